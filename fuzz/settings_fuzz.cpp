// The settings reader on any file content: a stored address written back reads as the same address.

#include "fuzz_check.hpp"
#include "settings.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto address = lurdek::app::read_stored_address(lurdek::fuzz::as_text(data, size));
  if (!address) return 0;
  const auto text = lurdek::app::settings_text(address);
  check(text.has_value(), "a stored address can be written");
  check(lurdek::app::read_stored_address(*text) == address, "a written address reads back");
  return 0;
}

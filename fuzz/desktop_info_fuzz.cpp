// The desktop information reader on any response body: a record it accepts keeps the record's rules.

#include "fuzz_check.hpp"
#include "lurdek/core/address.hpp"
#include "lurdek/core/desktop_info.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto info = lurdek::core::read_desktop_info(lurdek::fuzz::as_text(data, size));
  if (!info) return 0;
  check(info->product == "lurdek-ai", "the product is the program's");
  check(lurdek::core::is_safe_path(info->stavrik_path), "the Stavrik path stays on the Stavrik");
  check(!info->logo_path || lurdek::core::is_safe_path(*info->logo_path),
        "the logo path stays on the Stavrik");
  return 0;
}

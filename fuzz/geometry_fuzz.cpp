// The window geometry reader on any file content: accepted records encode and read back to themselves.

#include "fuzz_check.hpp"
#include "lurdek/shell/common/geometry_store.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lurdek::shell::common;
  const auto windows = decode_geometry(lurdek::fuzz::as_text(data, size));
  if (!windows) return 0;
  check(decode_geometry(encode_geometry(*windows)) == windows, "records read back to themselves");
  return 0;
}

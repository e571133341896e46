// Cleaning a download's file name: whatever the page suggests, the result names one file in the folder.

#include "fuzz_check.hpp"
#include "lurdek/core/files.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = lurdek::core::clean_file_name(lurdek::fuzz::as_text(data, size));
  check(!name.empty(), "never empty");
  check(name != "." && name != "..", "never a folder reference");
  check(name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos, "no separator or NUL");
  for (const char c : name) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control character");
  return 0;
}

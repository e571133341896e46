// The single-instance message reader on any message: an accepted message encodes and reads back to itself.

#include "fuzz_check.hpp"
#include "lurdek/shell/common/single_instance.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lurdek::shell::common;
  const auto start = decode_second_start(lurdek::fuzz::as_text(data, size));
  if (!start) return 0;
  const auto again = decode_second_start(encode_second_start(*start));
  check(again && again->args == start->args && again->cwd == start->cwd &&
            again->activation_token == start->activation_token,
        "a message reads back to itself");
  return 0;
}

#pragma once
// The benchmark's inputs by kind: the WPT urltestdata inputs and long inputs of each part of a URL.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lurdek::url::bench {

struct BenchInput {
  std::string text;
  std::optional<std::string> base;
};

struct InputKind {
  std::string name;
  std::vector<BenchInput> inputs;
  std::size_t bytes = 0;  // summed input length
};

// Every input of urltestdata.json with its base; empty when the data is not there.
std::vector<BenchInput> wpt_inputs();

// The long-input generators, each making a URL of about `n` bytes.
std::string long_plain_path(std::size_t n);
std::string long_dot_path(std::size_t n);
std::string long_plain_query(std::size_t n);
std::string long_mixed_query(std::size_t n);
std::string long_lower_host(std::size_t n);
std::string long_mixed_host(std::size_t n);
std::string long_unicode_host(std::size_t n);
std::string long_userinfo(std::size_t n);

// The WPT inputs and each long kind at 1 KiB, 64 KiB and 1 MiB.
std::vector<InputKind> comparison_kinds();

}  // namespace lurdek::url::bench

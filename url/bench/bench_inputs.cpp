/*
 * Builds the benchmark's inputs: the WPT test inputs read from the test data directory, and long
 * URLs made by repeating one piece until a byte target is reached. comparison_kinds groups them
 * into named kinds with their summed byte count and drops any kind with no inputs, so WPT data
 * that does not load removes only that kind.
 */
#include "bench_inputs.hpp"

#include "url_case.hpp"

namespace lurdek::url::bench {

std::vector<BenchInput> wpt_inputs() {
  std::vector<BenchInput> out;
  // The error text is not read here; the inputs come only from the cases returned.
  std::string error;
  for (const auto& c :
       testing::load_url_cases(std::string(LURDEK_TESTDATA_DIR) + "/wpt-url/urltestdata.json", error)) {
    out.push_back({c.input, c.base});
  }
  return out;
}

namespace {
// Whole pieces are appended until the size reaches at least n, so the result can overshoot by up
// to one piece less a byte; `end` is added once after. For n = 1024 with "segment/" after the
// 22-byte prefix, 126 pieces give 1030 bytes.
std::string repeat_until(std::string s, std::size_t n, std::string_view piece, std::string_view end = "") {
  while (s.size() < n) s += piece;
  return s += end;
}
}  // namespace

std::string long_plain_path(std::size_t n) { return repeat_until("https://firma.example/", n, "segment/"); }
std::string long_dot_path(std::size_t n) {
  return repeat_until("https://firma.example/", n, "seg/../a/./b%2e/%2e%2E/c/");
}
std::string long_plain_query(std::size_t n) {
  return repeat_until("https://firma.example/?", n, "key=value&");
}
std::string long_mixed_query(std::size_t n) {
  return repeat_until("https://firma.example/?", n, "k\xC3\xA4y=v a&l=\"<'>\"&", "#frag");
}
std::string long_lower_host(std::size_t n) { return repeat_until("https://", n, "label-1.", "example/"); }
std::string long_mixed_host(std::size_t n) { return repeat_until("https://", n, "Label-1.", "example/"); }
std::string long_unicode_host(std::size_t n) {
  return repeat_until("https://", n, "m\xC3\xBCller.", "example/");
}
std::string long_userinfo(std::size_t n) { return repeat_until("https://", n, "us:er@", "h.example/"); }

std::vector<InputKind> comparison_kinds() {
  std::vector<InputKind> kinds;
  const auto add = [&kinds](std::string name, std::vector<BenchInput> inputs) {
    std::size_t bytes = 0;
    for (const auto& input : inputs) bytes += input.text.size();
    if (!inputs.empty()) kinds.push_back({std::move(name), std::move(inputs), bytes});
  };
  add("wpt urltestdata (all inputs)", wpt_inputs());
  const struct {
    const char* name;
    std::string (*make)(std::size_t);
  } generators[] = {
      {"plain path", long_plain_path},
      {"path with dot segments", long_dot_path},
      {"plain query", long_plain_query},
      {"query, non-ASCII and specials", long_mixed_query},
      {"lower-case ASCII host", long_lower_host},
      {"mixed-case ASCII host", long_mixed_host},
      {"non-ASCII host", long_unicode_host},
      {"userinfo", long_userinfo},
  };
  for (const auto& g : generators) {
    for (const std::size_t n : {std::size_t{1} << 10, std::size_t{1} << 16, std::size_t{1} << 20}) {
      // n is one of three powers of two, so the label is "1 KiB", "64 KiB" or "1 MiB": 1 << 16
      // shifted right by 10 gives 64.
      const std::string size = n >= (1 << 20) ? "1 MiB" : std::to_string(n >> 10) + " KiB";
      add(std::string(g.name) + " " + size, {{g.make(n), std::nullopt}});
    }
  }
  return kinds;
}

}  // namespace lurdek::url::bench

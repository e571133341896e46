// Parsing speed on the WPT inputs, and the cost of long inputs (which must grow linearly).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lurdek/url/url.hpp"
#include "url_case.hpp"

namespace {

using lurdek::url::Url;

struct Input {
  std::string text;
  std::optional<Url> base;
};

const std::vector<Input>& wpt_inputs() {
  static const std::vector<Input> inputs = [] {
    std::vector<Input> out;
    std::string error;
    for (const auto& c : lurdek::url::testing::load_url_cases(
             std::string(LURDEK_TESTDATA_DIR) + "/wpt-url/urltestdata.json", error)) {
      out.push_back({c.input, c.base ? lurdek::url::parse(*c.base) : std::nullopt});
    }
    return out;
  }();
  return inputs;
}

void BM_ParseWptInputs(benchmark::State& state) {
  const auto& inputs = wpt_inputs();
  if (inputs.empty()) {
    state.SkipWithError("no WPT data");
    return;
  }
  for (auto _ : state) {
    for (const auto& input : inputs) {
      auto url = lurdek::url::parse(input.text, input.base ? &*input.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}
BENCHMARK(BM_ParseWptInputs);

std::string long_path(std::size_t n) {
  std::string s = "https://firma.example/";
  while (s.size() < n) s += "seg/../a/./b%2e/%2e%2E/c/";
  return s;
}
std::string long_query(std::size_t n) {
  std::string s = "https://firma.example/?";
  while (s.size() < n) s += "k\xC3\xA4y=v a&l=\"<'>\"&";
  return s + "#frag";
}
std::string long_ascii_host(std::size_t n) {
  std::string s = "https://";
  while (s.size() < n) s += "Label-1.";
  return s + "example/";
}
std::string long_unicode_host(std::size_t n) {
  std::string s = "https://";
  while (s.size() < n) s += "m\xC3\xBCller.";
  return s + "example/";
}
std::string long_userinfo(std::size_t n) {
  std::string s = "https://";
  while (s.size() < n) s += "us:er@";
  return s + "h.example/";
}

template <std::string (*Make)(std::size_t)>
void BM_LongInput(benchmark::State& state) {
  const std::string input = Make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto url = lurdek::url::parse(input);
    if (!url) state.SkipWithError("input failed to parse");
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.SetComplexityN(state.range(0));
}

#define LONG_INPUT_BENCHMARK(make) \
  BENCHMARK_TEMPLATE(BM_LongInput, make)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Complexity(benchmark::oN)

LONG_INPUT_BENCHMARK(long_path);
LONG_INPUT_BENCHMARK(long_query);
LONG_INPUT_BENCHMARK(long_ascii_host);
LONG_INPUT_BENCHMARK(long_unicode_host);
LONG_INPUT_BENCHMARK(long_userinfo);

}  // namespace

BENCHMARK_MAIN();

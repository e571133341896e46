// Parsing speed on the WPT inputs and on long inputs (which must grow linearly), and, when the
// comparison parser is built in, the time against it per input kind.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_inputs.hpp"
#include "lurdek/url/url.hpp"

#ifdef LURDEK_BENCH_ADA
#include "ada_side.hpp"
#endif

namespace {

using lurdek::url::Url;
using namespace lurdek::url::bench;

// The inputs with their bases parsed once, as the program holds a base.
class LurdekSide {
 public:
  // A base that fails to parse becomes nullopt and its input is then parsed without a base, as on
  // the ada side.
  explicit LurdekSide(const std::vector<BenchInput>& inputs) {
    for (const auto& input : inputs) {
      texts_.push_back(input.text);
      bases_.push_back(input.base ? lurdek::url::parse(*input.base) : std::nullopt);
    }
  }
  std::size_t parse_all() const {
    std::size_t parsed = 0;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      auto url = lurdek::url::parse(texts_[i], bases_[i] ? &*bases_[i] : nullptr);
      // Keeps the compiler from dropping a parse whose result would otherwise feed only the count.
      benchmark::DoNotOptimize(url);
      parsed += url.has_value() ? 1 : 0;
    }
    return parsed;
  }

 private:
  std::vector<std::string> texts_;
  std::vector<std::optional<Url>> bases_;
};

void BM_ParseWptInputs(benchmark::State& state) {
  // Static, so the test data is read once however many times the benchmark function runs.
  static const auto inputs = wpt_inputs();
  if (inputs.empty()) {
    state.SkipWithError("no WPT data");
    return;
  }
  const LurdekSide side(inputs);
  for (auto _ : state) benchmark::DoNotOptimize(side.parse_all());
  // Items are inputs, so the reported rate is inputs parsed per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}
BENCHMARK(BM_ParseWptInputs);

template <std::string (*Make)(std::size_t)>
void BM_LongInput(benchmark::State& state) {
  // Built before the timed loop, so only parsing is measured.
  const std::string input = Make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto url = lurdek::url::parse(input);
    // A generator whose URL fails to parse reports an error instead of a time for the failure
    // path.
    if (!url) state.SkipWithError("input failed to parse");
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  // With the oN fit set below, the three sizes are fitted as time growing linearly with n.
  state.SetComplexityN(state.range(0));
}

// Each generator at 1 KiB, 64 KiB and 1 MiB, with a linear complexity fit over the three.
#define LONG_INPUT_BENCHMARK(make) \
  BENCHMARK_TEMPLATE(BM_LongInput, make)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Complexity(benchmark::oN)

LONG_INPUT_BENCHMARK(long_plain_path);
LONG_INPUT_BENCHMARK(long_dot_path);
LONG_INPUT_BENCHMARK(long_plain_query);
LONG_INPUT_BENCHMARK(long_mixed_query);
LONG_INPUT_BENCHMARK(long_lower_host);
LONG_INPUT_BENCHMARK(long_mixed_host);
LONG_INPUT_BENCHMARK(long_unicode_host);
LONG_INPUT_BENCHMARK(long_userinfo);

#ifdef LURDEK_BENCH_ADA
// This thread's processor time in nanoseconds: on a shared machine, time spent waiting for a
// processor does not count.
double thread_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Nanoseconds per parse_all over `repeats` calls.
template <class Side>
double sample(const Side& side, int repeats) {
  const double start = thread_ns();
  for (int i = 0; i < repeats; ++i) benchmark::DoNotOptimize(side.parse_all());
  // Averaging over many calls spreads the clock's granularity across them.
  return (thread_ns() - start) / repeats;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // values must not be empty; with an odd count such as kRounds = 31 this is the middle value,
  // index 15.
  return values[values.size() / 2];
}

// Both parsers on the same inputs in this process, samples interleaved (the order alternating each
// round), the medians compared.
void compare_with_ada() {
  constexpr int kRounds = 31;
  // 2e6 ns: about 2 ms of processor time per sample.
  constexpr double kSampleNs = 2e6;
  std::printf(
      "Against ada (single-file form, -O3), same inputs, same process: per kind %d rounds, each one "
      "sample of about %.0f ms of thread processor time per parser, the two back to back with their "
      "order alternating; the fastest sample of each (time per parse of all the kind's inputs) and "
      "the median of the rounds' ratios lurdek / ada, which cancels the load of a shared machine. "
      "Where ada refuses an input that lurdek parses, the ratio compares unlike work (marked).\n",
      kRounds, kSampleNs / 1e6);
  std::printf("%-40s %14s %14s %8s %s\n", "input kind", "lurdek ns", "ada ns", "ratio",
              "parsed (lurdek/ada)");
  for (const auto& kind : comparison_kinds()) {
    const LurdekSide ours(kind.inputs);
    const AdaSide theirs(kind.inputs);
    const std::size_t parsed_ours = ours.parse_all(), parsed_theirs = theirs.parse_all();
    // The slower parser's single call sets the repeat count, so both parsers get the same number
    // of calls per sample.
    const double once = std::max(sample(ours, 1), sample(theirs, 1));
    // If one call takes 50,000 ns, repeats is 2e6 / 50,000 = 40; the inner max avoids dividing by
    // zero, the outer keeps one repeat when a call exceeds 2 ms.
    const int repeats = std::max(1, static_cast<int>(kSampleNs / std::max(once, 1.0)));
    std::vector<double> a, b, ratios;
    for (int round = 0; round < kRounds; ++round) {
      // Alternating which parser runs first keeps any advantage of going second from always
      // landing on one side.
      if (round % 2 == 0) {
        a.push_back(sample(ours, repeats));
        b.push_back(sample(theirs, repeats));
      } else {
        b.push_back(sample(theirs, repeats));
        a.push_back(sample(ours, repeats));
      }
    }
    // Each ratio pairs samples taken back to back under similar load; the median then discards
    // outlier rounds.
    for (int round = 0; round < kRounds; ++round) ratios.push_back(a[round] / b[round]);
    // The fastest sample is the one least disturbed by other work on the machine.
    const double ma = *std::min_element(a.begin(), a.end()), mb = *std::min_element(b.begin(), b.end());
    std::printf("%-40s %14.0f %14.0f %7.2fx %zu/%zu%s\n", kind.name.c_str(), ma, mb, median(ratios),
                parsed_ours, parsed_theirs,
                parsed_ours == parsed_theirs ? "" : "  (not comparable: ada refuses)");
  }
  std::fflush(stdout);
}
#endif

}  // namespace

// --comparison-only: only the comparison; --no-comparison: only the Google benchmarks.
int main(int argc, char** argv) {
  bool comparison = true, benchmarks = true;
  std::vector<char*> rest;
  // argv[0] also goes into rest, as benchmark::Initialize expects the program name first.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--comparison-only") == 0) {
      benchmarks = false;
    } else if (std::strcmp(argv[i], "--no-comparison") == 0) {
      comparison = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
#ifdef LURDEK_BENCH_ADA
  if (comparison) compare_with_ada();
#else
  if (comparison) std::printf("No comparison: ../shared/bench/ada is not beside this clone.\n");
#endif
  if (!benchmarks) return 0;
  int count = static_cast<int>(rest.size());
  // Initialize may consume the flags it recognises, changing count and rest.
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

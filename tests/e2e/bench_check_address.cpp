// Times check_address through the command path: the shell's test double hands a page call to the
// program's dispatcher, whose task runs the real desktop information request against whatever
// answers at the address (the fake Stavrik in the bench's world). Prints one line per call in
// milliseconds, then "median <ms>".
//
// usage: bench_check_address INPUT COUNT

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.hpp"
#include "lurdek/shell/testing/fake_shell.hpp"
#include "shared_state.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT COUNT\n", argv[0]);
    return 2;
  }
  const std::string input = argv[1];
  const int count = std::max(1, std::atoi(argv[2]));

  lurdek::shell::testing::FakeBackend backend;
  lurdek::shell::Builder builder(backend);
  lurdek::app::manage_shared_states(builder);
  builder.invoke_handler([](lurdek::shell::AppHandle& app, lurdek::shell::CommandRequest request) {
    return lurdek::app::dispatch_command(app, std::move(request));
  });
  auto built = builder.build(lurdek::config::AppContext{});
  if (!built) {
    std::fprintf(stderr, "the test double did not build: %s\n", built.error().c_str());
    return 1;
  }
  auto& app = *backend.app();

  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    auto result = app.invoke("main", "check_address", {{"input", input}});
    while (!result->answered && app.drain() > 0) {
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!result->answered || !result->ok) {
      std::fprintf(stderr, "call %d failed: %s\n", i, result->payload.c_str());
      return 1;
    }
    times.push_back(ms);
    std::printf("%.3f\n", ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("median %.3f\n", times[times.size() / 2]);
  return 0;
}

#pragma once
// Helpers for the program's tests on the shell's test double: a fake application and the log as text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lurdek/shell/testing/fake_shell.hpp"
#include "shared_state.hpp"

namespace lurdek::app::testing {

// A built fake application with the program's shared states, before any run event.
struct FakeProgram {
  shell::testing::FakeBackend backend;
  std::unique_ptr<shell::App> owner;
  shell::testing::FakeApp* app = nullptr;

  explicit FakeProgram(const std::function<void(shell::Builder&)>& configure = {}) {
    shell::Builder builder(backend);
    manage_shared_states(builder);
    if (configure) configure(builder);
    auto built = builder.build(config::AppContext{});
    EXPECT_TRUE(built) << (built ? "" : built.error());
    if (built) owner = std::move(built).value();
    app = backend.app();
  }

  std::shared_ptr<shell::testing::FakeWindow> window(const std::string& label, bool visible = true) {
    shell::WindowBuilder builder;
    builder.label = label;
    builder.url = *url::parse("https://firma.stavrik.lurdek.de/");
    builder.visible = visible;
    auto built = app->build_window(std::move(builder));
    EXPECT_TRUE(built);
    return app->window(label);
  }
};

// Captures what is written to standard error (where every log line goes) while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    file_ = std::tmpfile();
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string text() const {
    std::fflush(stderr);
    std::string all;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(::fileno(file_), buffer, sizeof buffer, offset)) > 0; offset += n) {
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }

  // Every line, a log line's leading "{seconds} " removed.
  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    const std::string all = text();
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      lines.push_back(strip_time(all.substr(start, end - start)));
      start = end + 1;
    }
    return lines;
  }

  static std::string strip_time(const std::string& line) {
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits > 0 && digits < line.size() && line[digits] == ' ') return line.substr(digits + 1);
    return line;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace lurdek::app::testing

#pragma once
// Fixtures shared by the program's tests: temporary folders, captured standard error, parsed addresses and
// a program set up on the shell's test double.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "lurdek/shell/testing/fake_shell.hpp"
#include "shared_state.hpp"

namespace lurdek::app::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lurdek-app-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `create` under the usual umask 022 and checks that each folder it made is private (0700).
inline void expect_private_folders(const std::function<bool()>& create,
                                   std::initializer_list<std::filesystem::path> folders) {
  const auto old_umask = ::umask(022);
  const bool created = create();
  ::umask(old_umask);
  ASSERT_TRUE(created);
  for (const auto& folder : folders) {
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << folder;
  }
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// An address the test relies on; a typo in it fails the test instead of crashing it.
inline url::Url parsed(std::string_view text) {
  auto url = url::parse(text);
  EXPECT_TRUE(url) << text;
  return url ? *url : url::Url{};
}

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

  std::shared_ptr<shell::testing::FakeWindow> window(
      const std::string& label, bool visible = true,
      const url::Url& address = *url::parse("https://firma." LURDEK_TRUSTED_DOMAIN "/")) {
    shell::WindowBuilder builder;
    builder.label = label;
    builder.url = address;
    builder.visible = visible;
    auto built = app->build_window(std::move(builder));
    EXPECT_TRUE(built);
    return built ? app->window(label) : nullptr;
  }

  // The main window on the program's own setup page.
  std::shared_ptr<shell::testing::FakeWindow> build_main_window() {
    return window("main", /*visible=*/true, *url::parse("lurdek://localhost/index.html"));
  }
};

// Lets FakeProgram answer the program's commands, asking `source` for desktop information.
inline std::function<void(shell::Builder&)> with_commands(DesktopInfoSource source) {
  return [source = std::move(source)](shell::Builder& builder) {
    builder.invoke_handler([source](shell::AppHandle& handle, shell::CommandRequest request) {
      return dispatch_command(handle, std::move(request), source);
    });
  };
}

// Sets the opened Stavrik's origin (and its sign-in origins) as if it had been opened.
inline void set_allowed(shell::AppHandle& app, std::string main_origin, std::vector<std::string> extra = {}) {
  ASSERT_TRUE(app.state<SharedAllowed>().with_write([&](core::Allowed& allowed) {
    allowed.main_origin = std::move(main_origin);
    allowed.extra_origins = std::move(extra);
  }));
}

// Captures what is written to standard error (where every log line goes) while it lives or until restore().
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    file_ = std::tmpfile();
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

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

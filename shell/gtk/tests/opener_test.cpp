// The opener hands the URL to xdg-open as one argument (no shell) and does not wait for it to end;
// without a file manager on the bus it opens the file's folder.
#include "desktop/opener.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace lurdek::shell::gtk {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the default main context (where xdg-open is reaped) until the condition holds or 10 s pass.
bool iterate_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  return true;
}

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lurdek-opener.XXXXXX";
    dir_ = mkdtemp(pattern);
    record_ = dir_ / "argv";
    release_ = dir_ / "release";
    // Records each argument on a line of its own, stays until the file "release" exists when the URL is
    // "hold:" (as a browser run in the foreground does), and fails for the URL "fail:".
    std::ofstream script(dir_ / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record_.string() << "'; done\n"
           << "if [ \"$1\" = hold: ]; then while [ ! -e '" << release_.string() << "' ] && [ -d '"
           << dir_.string() << "' ]; do sleep 0.02; done; fi\n"
           << "[ \"$1\" != fail: ]\n";
    script.close();
    chmod((dir_ / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    saved_bus_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  void TearDown() override {
    std::ofstream(release_) << "";
    setenv("PATH", saved_path_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  std::string recorded() const { return read_text(record_); }

  std::filesystem::path dir_, record_, release_;
  std::string saved_path_, saved_bus_;
};

TEST_F(OpenerTest, TheUrlIsOneArgumentWhateverItHolds) {
  const std::string url = "https://example.org/a b?x=1;touch /tmp/pwned&y=$(id)";
  ASSERT_TRUE(open_with_default_handler(url));
  EXPECT_TRUE(iterate_until([&] { return recorded() == url + "\n"; })) << recorded();
  EXPECT_FALSE(std::filesystem::exists("/tmp/pwned"));
}

TEST_F(OpenerTest, AHandlerThatStaysDoesNotHoldTheCaller) {
  ASSERT_TRUE(open_with_default_handler("hold:"));  // returns while xdg-open still runs
  EXPECT_TRUE(iterate_until([&] { return recorded() == "hold:\n"; }));
  ASSERT_TRUE(open_with_default_handler("https://example.org/zweite"));
  EXPECT_TRUE(iterate_until([&] { return recorded() == "hold:\nhttps://example.org/zweite\n"; }))
      << recorded();
  std::ofstream(release_) << "";
}

TEST_F(OpenerTest, FailuresAreReported) {
  // A failing xdg-open is known only once it ends: reported on standard error when it is reaped.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* captured = std::tmpfile();
  ::dup2(::fileno(captured), STDERR_FILENO);
  ASSERT_TRUE(open_with_default_handler("fail:"));
  const bool reported = iterate_until([&] {
    std::fflush(stderr);
    char buffer[256] = {};
    return ::pread(::fileno(captured), buffer, sizeof buffer - 1, 0) > 0 &&
           std::string(buffer).find("xdg-open failed") != std::string::npos;
  });
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  char buffer[256] = {};
  (void)::pread(::fileno(captured), buffer, sizeof buffer - 1, 0);
  std::fclose(captured);
  EXPECT_TRUE(reported);
  EXPECT_EQ(std::string(buffer).find("fail:"), std::string::npos) << "the URL reached standard error";

  EXPECT_FALSE(open_with_default_handler("--help"));  // never an option of xdg-open
  EXPECT_FALSE(open_with_default_handler(""));
  EXPECT_EQ(recorded(), "fail:\n");

  setenv("PATH", (dir_ / "leer").c_str(), 1);  // no xdg-open to be found
  auto missing = open_with_default_handler("https://example.org/");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("xdg-open could not be started"), std::string::npos) << missing.error();
}

TEST_F(OpenerTest, RevealOpensTheFolderWithoutAFileManager) {
  std::filesystem::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "datei.pdf") << "x";
  ASSERT_TRUE(reveal_in_file_manager(dir_ / "sub" / ".." / "sub" / "datei.pdf"));
  const std::string expected = std::filesystem::canonical(dir_ / "sub").string() + "\n";
  EXPECT_TRUE(iterate_until([&] { return recorded() == expected; })) << recorded();
  EXPECT_FALSE(reveal_in_file_manager(dir_ / "fehlt.pdf"));
}

}  // namespace
}  // namespace lurdek::shell::gtk

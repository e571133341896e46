// The opener hands the URL to xdg-open as one argument (no shell) and waits for it; without a file
// manager on the bus it opens the file's folder.
#include "opener.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lurdek::shell::gtk {
namespace {

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lurdek-opener.XXXXXX";
    dir_ = mkdtemp(pattern);
    record_ = dir_ / "argv";
    // Records each argument on a line of its own and fails for the URL "fail:".
    std::ofstream script(dir_ / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record_.string()
           << "'; done\n[ \"$1\" != fail: ]\n";
    script.close();
    chmod((dir_ / "xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    saved_bus_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  std::string recorded() const {
    std::ifstream in(record_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_, record_;
  std::string saved_path_, saved_bus_;
};

TEST_F(OpenerTest, TheUrlIsOneArgumentWhateverItHolds) {
  const std::string url = "https://example.org/a b?x=1;touch /tmp/pwned&y=$(id)";
  ASSERT_TRUE(open_with_default_handler(url));
  EXPECT_EQ(recorded(), url + "\n");
  EXPECT_FALSE(std::filesystem::exists("/tmp/pwned"));
}

TEST_F(OpenerTest, FailuresAreReported) {
  auto failed = open_with_default_handler("fail:");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("xdg-open failed"), std::string::npos) << failed.error();
  EXPECT_FALSE(open_with_default_handler("--help"));  // never an option of xdg-open
  EXPECT_EQ(recorded(), "fail:\n");
}

TEST_F(OpenerTest, RevealOpensTheFolderWithoutAFileManager) {
  std::filesystem::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "datei.pdf") << "x";
  ASSERT_TRUE(reveal_in_file_manager(dir_ / "sub" / ".." / "sub" / "datei.pdf"));
  EXPECT_EQ(recorded(), std::filesystem::canonical(dir_ / "sub").string() + "\n");
  EXPECT_FALSE(reveal_in_file_manager(dir_ / "fehlt.pdf"));
}

}  // namespace
}  // namespace lurdek::shell::gtk

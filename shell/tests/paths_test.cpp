// The folders follow the XDG rules, and the runtime folder is private to the user.
#include "lurdek/shell/common/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "temp_dir.hpp"

namespace lurdek::shell::common {
namespace {

namespace fs = std::filesystem;

// HOME is fixed so that every fallback path is known; an XDG value is taken as the base only when
// it is absolute.
TEST(Paths, XdgValuesWhenAbsoluteElseBelowHome) {
  test::ScopedEnv home("HOME", "/home/anna");
  // Optional fields tell an unset variable (nullopt) apart from an empty one; XDG_STATE_HOME is
  // the base that app_log_dir builds on.
  struct Case {
    std::optional<std::string> config, state;
    std::string expected_config, expected_log;
  };
  // In the third case both values fall back: "relative/conf" is relative and "" is empty, so both
  // give paths below /home/anna.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "/home/anna/.config/de.lurdek.ai", "/home/anna/.local/state/de.lurdek.ai"},
      {"/x/conf", "/x/state", "/x/conf/de.lurdek.ai", "/x/state/de.lurdek.ai"},
      {"relative/conf", "", "/home/anna/.config/de.lurdek.ai", "/home/anna/.local/state/de.lurdek.ai"},
  };
  for (const auto& c : cases) {
    // Both ScopedEnv objects end with each pass, so one case's variables never reach the next.
    test::ScopedEnv config("XDG_CONFIG_HOME", c.config);
    test::ScopedEnv state("XDG_STATE_HOME", c.state);
    EXPECT_EQ(app_config_dir("de.lurdek.ai").value(), fs::path(c.expected_config));
    EXPECT_EQ(app_log_dir("de.lurdek.ai").value(), fs::path(c.expected_log));
  }
  // Checked after the loop, when both XDG variables are back to their earlier state; here the
  // result is HOME plus "Downloads".
  EXPECT_EQ(fallback_download_dir().value(), fs::path("/home/anna/Downloads"));
}

TEST(Paths, ProgramBinaryIsTheFrontThatStartedThisProcessElseItsOwnFile) {
  // Reading /proc/self/exe ties this test to Linux; its target is the expected answer when the
  // variable is unset, relative or empty.
  const fs::path own = fs::read_symlink("/proc/self/exe");
  const std::pair<std::optional<std::string>, fs::path> cases[] = {
      {std::nullopt, own},
      {"/usr/bin/lurdek-ai", "/usr/bin/lurdek-ai"},
      {"bin/lurdek-ai", own},  // a relative value is not taken
      {"", own},
  };
  for (const auto& [front, expected] : cases) {
    test::ScopedEnv variable(front_binary_variable, front);
    // The streamed value names the failing case; "(unset)" stands for nullopt.
    EXPECT_EQ(program_binary().value(), expected) << front.value_or("(unset)");
  }
}

TEST(Paths, HomeFromTheUserDatabaseWhenHomeIsUnsetOrRelative) {
  // Covers both an unset and a relative HOME; the only check is that home_dir still yields an
  // absolute path.
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
    test::ScopedEnv home("HOME", value);
    auto dir = home_dir();
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->is_absolute());
  }
}

TEST(Paths, RuntimeFolderIsCreatedPrivateAndAForeignOneIsRefused) {
  test::TempDir temp;
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path().string());
  auto dir = runtime_dir("de.lurdek.ai");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, temp.path() / "de.lurdek.ai");
  struct stat info {};
  ASSERT_EQ(::stat(dir->c_str(), &info), 0);
  // Masking with 0777 drops the file type bits, so only the permission bits are compared.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(dir->c_str(), 0755);  // loosened by someone: tightened again
  // A second call on the existing folder sets its mode back to 0700.
  ASSERT_TRUE(runtime_dir("de.lurdek.ai"));
  ASSERT_EQ(::stat(dir->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A link in the folder's place (another user's trap in /tmp) is not followed.
  fs::create_directory(temp.path() / "elsewhere");
  // A link to a real directory in the folder's place must make runtime_dir return an error, not
  // the link target.
  fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "de.lurdek.other");
  EXPECT_FALSE(runtime_dir("de.lurdek.other"));
}

TEST(Paths, RuntimeFolderFallsBackToTmpWithTheUserId) {
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  // The process id in the name keeps parallel runs in the shared /tmp apart.
  const std::string id = "de.lurdek.shell-test-" + std::to_string(::getpid());
  auto dir = runtime_dir(id);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, fs::path("/tmp") / (id + "-" + std::to_string(::geteuid())));
  // Removed by hand, because this folder lies in /tmp and not inside a TempDir.
  fs::remove(*dir);
}

TEST(Paths, AtomicWriteReplacesTheFileAndLeavesNoTemporaryFile) {
  test::TempDir temp;
  // The folder "neu" does not exist yet, so the first write must create it.
  const fs::path target = temp.path() / "neu" / "datei.json";
  ASSERT_TRUE(write_file_atomically(target, "eins"));
  ASSERT_TRUE(write_file_atomically(target, "zwei"));
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "zwei");
  // Exactly one entry, the target itself; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  // A folder in the target's place: the write fails as a value and leaves nothing behind.
  fs::create_directory(temp.path() / "ordner");
  EXPECT_FALSE(write_file_atomically(temp.path() / "ordner", "x"));
  // Only "neu" and "ordner" remain in temp, giving 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace lurdek::shell::common

// The autostart entry starts this program with exactly "--autostart", and its switch round-trips.
#include "lurdek/shell/common/autostart.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "lurdek/shell/common/paths.hpp"
#include "temp_dir.hpp"

namespace lurdek::shell::common {
namespace {

namespace fs = std::filesystem;

// Reads the whole file; a missing file gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Plain arguments stay as they are. Arguments that need quoting are wrapped in double quotes, and
// the backslash escapes inside are doubled again. Percent signs are doubled, and an empty argument
// becomes a pair of quotes.
TEST(Autostart, ExecArgumentsAreQuotedAsDesktopEntriesWant) {
  struct Case {
    std::string argument, exec;
  };
  const Case cases[] = {
      {"/usr/bin/lurdek-ai", "/usr/bin/lurdek-ai"},
      {"--autostart", "--autostart"},
      {"/opt/Lurdek AI/lurdek", "\"/opt/Lurdek AI/lurdek\""},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},    // \" in the quoting, its backslash escaped again
      {"/opt/a$b", "\"/opt/a\\\\$b\""},      // the entry's own example: \\$
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},  // a literal backslash needs four
      {"/opt/100%", "/opt/100%%"},           // not a field code
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_exec_argument(c.argument), c.exec) << c.argument;
}

// is_enabled reads the entry on each call: false with no file, true after enable, and false again
// once a Hidden line with spaces around the equals sign is appended. Enabling twice leaves one
// file, and disable succeeds even when there is nothing to remove.
TEST(Autostart, EnableWritesTheEntryDisableRemovesItAndHiddenCountsAsOff) {
  test::TempDir temp;
  test::ScopedEnv config("XDG_CONFIG_HOME", temp.path().string());
  auto autostart = Autostart::for_this_program("de.lurdek.ai", "Lurdek AI", {"--autostart"});
  ASSERT_TRUE(autostart) << autostart.error();
  const fs::path entry = temp.path() / "autostart" / "de.lurdek.ai.desktop";
  EXPECT_EQ(autostart->entry_file(), entry);

  EXPECT_EQ(autostart->is_enabled().value(), false);
  ASSERT_TRUE(autostart->enable());
  EXPECT_EQ(autostart->is_enabled().value(), true);
  const std::string text = read_text(entry);
  // The expected Exec line is built from this test binary's own path, quoted the same way,
  // followed by the single configured argument.
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text.find("\nExec=" + quote_exec_argument(exe) + " --autostart\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

  ASSERT_TRUE(autostart->enable());  // again: still one entry
  // The directory entries are counted, so a second enable must rewrite the same file rather than
  // add another.
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);

  std::ofstream(entry, std::ios::app) << "Hidden = true\n";
  EXPECT_EQ(autostart->is_enabled().value(), false);

  ASSERT_TRUE(autostart->disable());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(autostart->is_enabled().value(), false);
  EXPECT_TRUE(autostart->disable());  // nothing to remove is fine
}

// When front_binary_variable is set, its path goes into Exec instead of this process's executable.
// It is quoted because it contains a space.
TEST(Autostart, TheEntryStartsTheFrontThatStartedThisProcess) {
  test::TempDir temp;
  test::ScopedEnv config("XDG_CONFIG_HOME", temp.path().string());
  test::ScopedEnv front(front_binary_variable, std::string("/opt/lurdek ai/bin/lurdek-ai"));
  auto autostart = Autostart::for_this_program("de.lurdek.ai", "Lurdek AI", {"--autostart"});
  ASSERT_TRUE(autostart) << autostart.error();
  ASSERT_TRUE(autostart->enable());
  const std::string text = read_text(autostart->entry_file());
  EXPECT_NE(text.find("\nExec=\"/opt/lurdek ai/bin/lurdek-ai\" --autostart\n"), std::string::npos) << text;
}

// Hidden=true under a Desktop Action group is outside the Desktop Entry group, so the entry still
// counts as enabled.
TEST(Autostart, HiddenInAnotherGroupDoesNotCount) {
  test::TempDir temp;
  const fs::path entry = temp.path() / "x.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nExec=x\n[Desktop Action neu]\nHidden=true\n";
  Autostart autostart(entry, "x", "/bin/x", {});
  EXPECT_EQ(autostart.is_enabled().value(), true);
}

}  // namespace
}  // namespace lurdek::shell::common

#include "log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>

#include "app_test_support.hpp"

namespace lurdek::app {
namespace {

using namespace std::chrono;
using testing::StderrCapture;
using testing::TempDir;

TEST(LogLine, SecondsBlankMessageLineFeed) {
  const system_clock::time_point at{seconds(1'700'000'123) + milliseconds(999)};
  EXPECT_EQ(log_line("Programm bereit", at), "1700000123 Programm bereit\n");
  // Unchanged UTF-8, nothing escaped.
  EXPECT_EQ(log_line("Größe \"x\"\t\\", at), "1700000123 Größe \"x\"\t\\\n");
  EXPECT_EQ(log_line("", at), "1700000123 \n");
}

TEST(LogLine, BeforeNineteenSeventyIsZero) {
  EXPECT_EQ(log_line("früh", system_clock::time_point{seconds(-5)}), "0 früh\n");
  EXPECT_EQ(log_line("früh", system_clock::time_point{milliseconds(-1)}), "0 früh\n");
  EXPECT_EQ(log_line("genau", system_clock::time_point{}), "0 genau\n");
}

TEST(PrepareLogFile, SizeLimitKeepsOneMillionAndRemovesOneMore) {
  struct Case {
    std::uintmax_t size;
    bool kept;
  };
  for (const Case& c :
       {Case{0, true}, Case{1'000'000, true}, Case{1'000'001, false}, Case{2'000'000, false}}) {
    TempDir dir;
    const auto file = dir.path() / "programm.log";
    testing::write_file(file, std::string(c.size, 'x'));
    const auto prepared = prepare_log_file_in(dir.path());
    ASSERT_EQ(prepared, file) << c.size;
    EXPECT_EQ(std::filesystem::exists(file), c.kept) << c.size;
  }
}

TEST(PrepareLogFile, CreatesMissingFoldersAndNoFile) {
  TempDir dir;
  const auto folder = dir.path() / "state" / "de.lurdek.ai";
  EXPECT_EQ(prepare_log_file_in(folder), folder / "programm.log");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(folder / "programm.log"));
}

TEST(PrepareLogFile, SymbolicLinkToLargeFileIsRemovedItself) {
  TempDir dir;
  const auto target = dir.path() / "elsewhere.log";
  testing::write_file(target, std::string(1'000'001, 'x'));
  const auto folder = dir.path() / "logs";
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(target, folder / "programm.log");
  ASSERT_TRUE(prepare_log_file_in(folder));
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder / "programm.log")));
  EXPECT_TRUE(std::filesystem::exists(target));

  // A link to a small file stays.
  testing::write_file(target, "small");
  std::filesystem::create_symlink(target, folder / "programm.log");
  ASSERT_TRUE(prepare_log_file_in(folder));
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder / "programm.log")));
}

TEST(PrepareLogFile, FolderUnderARegularFileCannotBeCreated) {
  TempDir dir;
  testing::write_file(dir.path() / "blocker", "");
  EXPECT_EQ(prepare_log_file_in(dir.path() / "blocker" / "logs"), std::nullopt);
}

TEST(LoggableUrl, DropsQueryAndFragment) {
  struct Case {
    const char* input;
    const char* logged;
  };
  for (const Case& c : {
           Case{"https://firma.stavrik.lurdek.de/a/b?code=geheim#frag",
                "https://firma.stavrik.lurdek.de/a/b"},
           Case{"https://firma.stavrik.lurdek.de/?", "https://firma.stavrik.lurdek.de/"},
           Case{"https://firma.stavrik.lurdek.de/x#", "https://firma.stavrik.lurdek.de/x"},
           Case{"https://firma.stavrik.lurdek.de/x#a?b", "https://firma.stavrik.lurdek.de/x"},
           Case{"https://user:pw@firma.stavrik.lurdek.de:8443/p", "https://firma.stavrik.lurdek.de:8443/p"},
           Case{"https://user@firma.stavrik.lurdek.de/p?q", "https://firma.stavrik.lurdek.de/p"},
           Case{"https://:geheim@firma.stavrik.lurdek.de/", "https://firma.stavrik.lurdek.de/"},
           Case{"http://a:b@fremd.example:8080/x/y#z", "http://fremd.example:8080/x/y"},
           Case{"ftp://nutzer:geheim@fremd.example/datei", "ftp://fremd.example/datei"},
           Case{"lurdek://localhost/index.html?x=1", "lurdek://localhost/index.html"},
           Case{"about:blank", "about:blank"},
       }) {
    const auto url = url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(loggable_url(*url), c.logged) << c.input;
    EXPECT_EQ(url->href(), url::parse(c.input)->href());  // the URL itself is unchanged
  }
}

TEST(LoggableUrl, LongUrlsAreCutAndMarked) {
  const std::string base = "https://firma.stavrik.lurdek.de/";
  for (std::size_t path_length : {std::size_t{100}, std::size_t{2048} - base.size(),
                                  std::size_t{2049} - base.size(), std::size_t{1'000'000}}) {
    const auto url = url::parse(base + std::string(path_length, 'p') + "?q=1");
    ASSERT_TRUE(url);
    const std::string logged = loggable_url(*url);
    const std::string whole = base + std::string(path_length, 'p');
    if (whole.size() <= max_logged_url_size) {
      EXPECT_EQ(logged, whole);
    } else {
      EXPECT_EQ(logged.size(), max_logged_url_size);
      EXPECT_TRUE(logged.ends_with(logged_url_cut_mark)) << logged.substr(logged.size() - 10);
      EXPECT_TRUE(whole.starts_with(logged.substr(0, logged.size() - logged_url_cut_mark.size())));
    }
  }
}

TEST(AppendToLogFile, FileStartsAnewBeforePassingTheLimit) {
  TempDir dir;
  const auto file = dir.path() / "programm.log";
  testing::write_file(file, std::string(max_log_file_size - 10, 'a'));
  append_to_log_file(file, "123456789\n");  // 10 bytes: exactly at the limit, kept
  EXPECT_EQ(std::filesystem::file_size(file), max_log_file_size);
  append_to_log_file(file, "x\n");
  EXPECT_EQ(testing::read_file(file), "x\n");

  // A run that writes 1.5 MB never has a file past the limit, and the newest line is always there.
  const std::string line = std::string(999, 'z') + "\n";
  for (int i = 0; i < 1500; ++i) {
    append_to_log_file(file, line);
    ASSERT_LE(std::filesystem::file_size(file), max_log_file_size) << i;
  }
  EXPECT_TRUE(testing::read_file(file).ends_with(line));
}

TEST(PrepareLogFile, CreatesMissingFoldersPrivate) {
  TempDir dir;
  const auto folder = dir.path() / "state" / "de.lurdek.ai";
  testing::expect_private_folders([&] { return prepare_log_file_in(folder).has_value(); },
                                  {dir.path() / "state", folder});
}

// The log file is recorded once per process, so its whole life is one test.
TEST(WriteLog, StderrOnlyUntilPreparedThenBothAndTheFirstPathStays) {
  TempDir dir;
  testing::FakeProgram program;
  ASSERT_NE(program.app, nullptr);

  // A logs folder that cannot be created: no file, lines still reach standard error.
  testing::write_file(dir.path() / "blocker", "");
  program.app->set_app_log_dir(dir.path() / "blocker" / "logs");
  {
    StderrCapture captured;
    prepare_log_file(*program.app);
    write_log("nur Fehlerausgabe");
    captured.restore();
    EXPECT_EQ(log_path(), std::nullopt);
    EXPECT_TRUE(std::regex_match(captured.text(), std::regex("[1-9][0-9]* nur Fehlerausgabe\n")))
        << captured.text();
  }

  // The resolver failing: also no file.
  program.app->set_app_log_dir(unexpected(std::string("kein Ordner")));
  prepare_log_file(*program.app);
  EXPECT_EQ(log_path(), std::nullopt);

  const auto folder = dir.path() / "state" / "de.lurdek.ai";
  program.app->set_app_log_dir(folder);
  std::filesystem::create_directories(folder);
  testing::write_file(folder / "programm.log", std::string(1'000'001, 'a'));
  const auto old_umask = ::umask(022);
  {
    StderrCapture captured;
    prepare_log_file(*program.app);
    write_log("Start: Version 0.1.0, Autostart false");
    std::string formatted = "Fenster main: lädt x";
    write_log(std::move(formatted));
    captured.restore();
    EXPECT_EQ(captured.messages(),
              (std::vector<std::string>{"Start: Version 0.1.0, Autostart false", "Fenster main: lädt x"}));
  }
  ::umask(old_umask);
  ASSERT_EQ(log_path(), folder / "programm.log");
  const std::string content = testing::read_file(folder / "programm.log");
  EXPECT_TRUE(std::regex_match(content, std::regex("[0-9]+ Start: Version 0\\.1\\.0, Autostart false\n"
                                                   "[0-9]+ Fenster main: lädt x\n")))
      << content.substr(0, 200);
  struct stat info {};
  ASSERT_EQ(::stat((folder / "programm.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);  // 0666 less the mask

  // A second preparation keeps the first path.
  const auto other = dir.path() / "other";
  program.app->set_app_log_dir(other);
  prepare_log_file(*program.app);
  EXPECT_EQ(log_path(), folder / "programm.log");

  // A file removed during the run is created again by the next line; a closed stderr is skipped.
  std::filesystem::remove(folder / "programm.log");
  const int saved = ::dup(STDERR_FILENO);
  ::close(STDERR_FILENO);
  write_log("ohne Fehlerausgabe");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_TRUE(std::regex_match(testing::read_file(folder / "programm.log"),
                               std::regex("[0-9]+ ohne Fehlerausgabe\n")));
}

}  // namespace
}  // namespace lurdek::app

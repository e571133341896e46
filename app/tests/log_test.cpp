#include "log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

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

TEST(AppendToLogFile, TheFullFilesLinesMoveToThePreviousFile) {
  TempDir dir;
  const auto file = dir.path() / "programm.log";
  const auto previous = dir.path() / "programm.log.1";
  testing::write_file(previous, "ältere Zeilen\n");
  const std::string earlier = std::string(max_log_file_size - 1, 'a') + "\n";
  testing::write_file(file, earlier);
  append_to_log_file(file, "neu\n");
  EXPECT_EQ(testing::read_file(file), "neu\n");
  EXPECT_EQ(testing::read_file(previous), earlier);  // the run's earlier lines, the older copy replaced

  // Threads that fill the file together lose no line: each is in the file or the previous one.
  testing::write_file(file, std::string(max_log_file_size - 5000, 'b') + "\n");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        append_to_log_file(file, "t" + std::to_string(t) + "-" + std::to_string(i) + "\n");
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string both = testing::read_file(previous) + testing::read_file(file);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 200; ++i) {
      const std::string line = "\nt" + std::to_string(t) + "-" + std::to_string(i) + "\n";
      EXPECT_NE(both.find(line), std::string::npos) << line;
    }
  }
}

// What a child process wrote to standard error and whether it ended well, within five seconds.
struct ChildRun {
  bool ended = false;
  int status = -1;
  std::string stderr_text;
};

ChildRun run_in_child(const std::function<bool()>& body) {
  TempDir out;
  const auto captured = out.path() / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::_exit(body() ? 0 : 1);
  }
  ChildRun run;
  for (int i = 0; i < 500 && !run.ended; ++i) {
    if (::waitpid(pid, &run.status, WNOHANG) == pid)
      run.ended = true;
    else
      ::usleep(10'000);
  }
  if (!run.ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &run.status, 0);
  }
  run.stderr_text = testing::read_file(captured);
  return run;
}

TEST(PrepareLogFile, NoRegularFileMeansStandardErrorOnlySaidOnce) {
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path&)> plant;
  };
  const Case cases[] = {
      {"a FIFO without a reader", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a folder", [](const auto& at) { std::filesystem::create_directory(at); }},
      {"a link to a FIFO",
       [](const auto& at) {
         ASSERT_EQ(::mkfifo((at.string() + "-fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink(at.string() + "-fifo", at);
       }},
      {"a link to itself", [](const auto& at) { std::filesystem::create_symlink(at, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto file = dir.path() / "programm.log";
    c.plant(file);
    const ChildRun run = run_in_child([&] {
      const bool unset = !prepare_log_file_in(dir.path()).has_value();
      // A line given the path anyway (the file changed after the start) is skipped just as fast.
      append_to_log_file(file, "eins\n");
      append_to_log_file(file, "zwei\n");
      return unset;
    });
    ASSERT_TRUE(run.ended) << "held up by what is at programm.log";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "the log file was recorded";
    const std::string said = " ist keine gewöhnliche Datei: Protokoll nur auf der Standardfehlerausgabe\n";
    EXPECT_TRUE(
        std::regex_match(run.stderr_text, std::regex("[0-9]+ Protokolldatei " + file.string() +
                                                     std::regex_replace(said, std::regex("[.]"), "\\."))))
        << run.stderr_text;
  }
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

/*
 * Checks the settings file. settings_text renders the Stavrik address, or null, as a fixed
 * three-line JSON record. save_settings writes it through a temporary file with the .neu suffix
 * beside the target, and that file is gone after a successful save. load_settings reads the record
 * back through the strict read_stored_address. settings_path derives the file from the app config
 * folder, so a failing folder lookup fails both save and load. Reading accepts only a regular
 * file, or a link to one, no larger than settings_read_limit; a child process with a deadline
 * checks that special files cannot make the reader hang.
 */
#include "settings.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_test_support.hpp"

namespace lurdek::app {
namespace {

using testing::TempDir;

TEST(SaveSettings, WritesThreeLinesWithoutFinalLineFeed) {
  TempDir dir;
  testing::FakeProgram program;
  const auto folder = dir.path() / "config" / "de.lurdek.ai";  // missing: created by the save
  program.app->set_app_config_dir(folder);
  // The file name is fixed and is appended to whatever folder the app reports.
  ASSERT_EQ(settings_path(*program.app), folder / "einstellungen.json");

  ASSERT_TRUE(save_settings(*program.app, std::string("https://firma.stavrik.lurdek.de/")));
  EXPECT_EQ(testing::read_file(folder / "einstellungen.json"),
            "{\n  \"stavrik\": \"https://firma.stavrik.lurdek.de/\"\n}");
  // A successful save leaves no temporary file behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "einstellungen.json.neu"));

  // Over an existing file, with null.
  ASSERT_TRUE(save_settings(*program.app, std::nullopt));
  EXPECT_EQ(testing::read_file(folder / "einstellungen.json"), "{\n  \"stavrik\": null\n}");
  EXPECT_FALSE(std::filesystem::exists(folder / "einstellungen.json.neu"));
  // A stored null loads as no address, the same as a missing file.
  EXPECT_EQ(load_settings(*program.app), std::nullopt);
}

TEST(SaveSettings, EscapesOnlyQuoteBackslashAndControlCharacters) {
  struct Case {
    std::string value;
    std::string written;
  };
  for (const Case& c : {
           Case{"a\"b\\c", "\"a\\\"b\\\\c\""},
           Case{"tab\tline\nnul" + std::string(1, '\0') + "x\x1f", "\"tab\\tline\\nnul\\u0000x\\u001f\""},
           Case{"del\x7f", "\"del\x7f\""},
           Case{"Größe/ä€😀", "\"Größe/ä€😀\""},
       }) {
    EXPECT_EQ(settings_text(c.value), "{\n  \"stavrik\": " + c.written + "\n}");
    // What is written reads back unchanged.
    EXPECT_EQ(read_stored_address(*settings_text(c.value)), c.value);
  }
  // A byte that is not valid UTF-8 makes settings_text return nothing, so such a value is never
  // written.
  EXPECT_EQ(settings_text(std::string("\xff")), std::nullopt);
}

TEST(SaveSettings, FailuresGiveTheOneSentenceAndKeepTheOldFile) {
  TempDir dir;
  testing::FakeProgram program;
  const std::string sentence = "Die Einstellung konnte nicht gespeichert werden.";

  // The app reports no config folder: save gives the fixed sentence, and settings_path and load
  // give nothing.
  program.app->set_app_config_dir(unexpected(std::string("kein Ordner")));
  auto saved = save_settings(*program.app, std::string("x"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), sentence);
  EXPECT_EQ(settings_path(*program.app), std::nullopt);
  EXPECT_EQ(load_settings(*program.app), std::nullopt);

  // A regular file sits where a parent folder must be created, so creating the folders fails.
  testing::write_file(dir.path() / "blocker", "");
  program.app->set_app_config_dir(dir.path() / "blocker" / "de.lurdek.ai");
  saved = save_settings(*program.app, std::string("x"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), sentence);

  // The temporary file's name taken by a folder: the write fails and the old record stays.
  const auto folder = dir.path() / "cfg";
  program.app->set_app_config_dir(folder);
  ASSERT_TRUE(save_settings(*program.app, std::string("alt")));
  // A folder now holds the temporary file's name, so writing it fails before the target is
  // touched.
  std::filesystem::create_directories(folder / "einstellungen.json.neu");
  saved = save_settings(*program.app, std::string("neu"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), sentence);
  // The previous record is still read back after the failed save.
  EXPECT_EQ(load_settings(*program.app), "alt");
}

TEST(SaveSettings, LeftOverTemporaryFileIsTruncated) {
  TempDir dir;
  testing::FakeProgram program;
  program.app->set_app_config_dir(dir.path());
  // The leftover file is 500 bytes, far longer than the new record; the exact content check below
  // shows it was truncated rather than partly overwritten.
  testing::write_file(dir.path() / "einstellungen.json.neu", std::string(500, 'z'));
  ASSERT_TRUE(save_settings(*program.app, std::string("kurz")));
  EXPECT_EQ(testing::read_file(dir.path() / "einstellungen.json"), "{\n  \"stavrik\": \"kurz\"\n}");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "einstellungen.json.neu"));
}

// Each row is read alone. The text must be one top-level JSON object with exactly one member named
// stavrik, matched case-sensitively after unescaping, and its value must be a string. Nested
// stavrik keys and duplicates of other names are ignored, and only space, tab, LF and CR may
// surround the object. Any of these gives nothing: invalid UTF-8 anywhere, lone surrogate escapes,
// trailing commas, comments, trailing data or truncation.
TEST(ReadStoredAddress, StrictReaderTable) {
  struct Case {
    std::string content;
    std::optional<std::string> address;
  };
  const std::optional<std::string> none;
  const std::string written = "{\n  \"stavrik\": \"https://firma.stavrik.lurdek.de/\"\n}";
  const std::string address = "https://firma.stavrik.lurdek.de/";
  for (const Case& c : {
           Case{written, address},
           Case{"", none},
           Case{" \n\t\r ", none},
           Case{"{}", none},
           Case{"{\"stavrik\": null}", none},
           Case{"{\"stavrik\": 5}", none},
           Case{"{\"stavrik\": true}", none},
           Case{"{\"stavrik\": [\"a\"]}", none},
           Case{"{\"stavrik\": {\"a\": 1}}", none},
           Case{"{\"stavrik\": \"a\", \"stavrik\": \"a\"}", none},
           Case{"{\"stavrik\": null, \"stavrik\": \"a\"}", none},
           Case{"{\"st\\u0061vrik\": \"a\", \"stavrik\": \"a\"}", none},  // the same name after unescaping
           Case{"{\"x\": [1, {\"stavrik\": 2}], \"stavrik\": \"a\", \"y\": {\"stavrik\": null}}", "a"},
           Case{"{\"Stavrik\": \"a\"}", none},
           Case{"{\"x\": 1, \"x\": 2, \"stavrik\": \"a\"}", "a"},
           Case{written + " \n\t\r\n", address},
           Case{" \r\n" + written, address},
           Case{written + "x", none},
           Case{written + "{}", none},
           Case{written + "\v", none},
           Case{written + std::string(1, '\0'), none},
           Case{"\xEF\xBB\xBF" + written, none},  // a byte order mark is no JSON white space
           Case{"{\"stavrik\": \"  firma \"}", "  firma "},
           Case{"{\"stavrik\": \"firma\\u00e4\\n\"}", "firmaä\n"},
           Case{"{\"stavrik\": \"a\xff\"}", none},
           Case{"{\"x\": \"\xc3\"}  ", none},
           Case{"{\"stavrik\": \"a\"} \xff", none},  // not UTF-8 outside any string
           Case{"{\"stavrik\": \"\\ud800\"}", none},
           Case{"\"https://firma.stavrik.lurdek.de/\"", none},
           Case{"null", none},
           Case{"[\"a\"]", none},
           Case{"{\"stavrik\": \"a\",}", none},
           Case{"{\"stavrik\": \"a\" /* c */}", none},
           Case{"{\"stavrik\": \"a\"", none},
       }) {
    // The content is streamed into the failure message, so a failing row names itself.
    EXPECT_EQ(read_stored_address(c.content), c.address) << c.content;
  }
}

TEST(LoadSettings, MissingOrUnreadableFileGivesNone) {
  TempDir dir;
  testing::FakeProgram program;
  program.app->set_app_config_dir(dir.path());
  // A missing file loads as no address.
  EXPECT_EQ(load_settings(*program.app), std::nullopt);
  std::filesystem::create_directories(dir.path() / "einstellungen.json");  // a folder in its place
  EXPECT_EQ(load_settings(*program.app), std::nullopt);
  std::filesystem::remove(dir.path() / "einstellungen.json");
  // The temporary file is never read.
  testing::write_file(dir.path() / "einstellungen.json.neu", "{\"stavrik\": \"a\"}");
  // Only the temporary file holds a record here, and load ignores it.
  EXPECT_EQ(load_settings(*program.app), std::nullopt);
  testing::write_file(dir.path() / "einstellungen.json", "{\"stavrik\": \"firma\"}");
  EXPECT_EQ(load_settings(*program.app), "firma");
}

// load_settings_at in a child with a deadline: "hung" when it did not answer in time, else "none"
// or the address, so a reader that blocks or reads for ever fails here instead of stalling the run.
std::string load_within_deadline(const std::filesystem::path& file) {
  // The child writes its answer into one end, and the parent reads the other under a timeout.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Runs in the child, so a reader that blocks or reads forever stalls only the child, which the
    // parent can kill.
    const auto address = load_settings_at(file);
    // The leading equals sign tells an address apart from the word none, even when the address is
    // empty or is itself that word.
    const std::string answer = address ? "=" + *address : "none";
    // A short or failed write only changes what the parent sees; the child exits either way.
    [[maybe_unused]] auto written = ::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  // Each poll waits up to 3000 ms; a timeout returns 0 and ends the loop with ended still false.
  pollfd entry{pipe_fds[0], POLLIN, 0};
  char buffer[4096];
  bool ended = false;  // the child closed its end: it answered and exits
  while (::poll(&entry, 1, 3000) > 0) {
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    // A read of 0 is end of file, meaning the child closed its end by exiting; a negative result
    // counts as hung.
    if (got <= 0) {
      ended = got == 0;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  // Without end of file there is no complete answer, so the child is killed; it is reaped below in
  // both cases so no zombie remains.
  if (!ended) {
    ::kill(child, SIGKILL);
    answer = "hung";
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipe_fds[0]);
  return answer;
}

TEST(LoadSettings, OnlyARegularFileWithinTheLimitIsRead) {
  TempDir dir;
  const auto file = dir.path() / "einstellungen.json";
  const std::string record = "{\"stavrik\": \"firma\"}";

  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);  // nobody writes: a blocking open would wait for ever
  // The reader must refuse the FIFO without blocking in open, so the child answers none before the
  // deadline.
  EXPECT_EQ(load_within_deadline(file), "none");
  std::filesystem::remove(file);

  // An endless source, a random one and an empty device are each refused when reached through a
  // link, since none is a regular file.
  for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
    std::filesystem::create_symlink(device, file);
    EXPECT_EQ(load_within_deadline(file), "none") << device;
    std::filesystem::remove(file);
  }

  // White space pads the record to exactly the limit, and then one byte past it.
  testing::write_file(file, record + std::string(settings_read_limit - record.size(), ' '));
  // The record is 20 bytes, so padding with settings_read_limit minus 20 spaces makes the file
  // exactly the limit, and it is still read; the limit is inclusive.
  EXPECT_EQ(load_within_deadline(file), "=firma");
  testing::write_file(file, record + std::string(settings_read_limit - record.size() + 1, ' '));
  // One byte over the limit is refused, even though the record itself is unchanged.
  EXPECT_EQ(load_within_deadline(file), "none");

  // A link to a regular file is read like the file itself.
  testing::write_file(dir.path() / "woanders.json", record);
  std::filesystem::remove(file);
  std::filesystem::create_symlink(dir.path() / "woanders.json", file);
  // The link is followed, so the target's type decides, not the link's.
  EXPECT_EQ(load_within_deadline(file), "=firma");
}

TEST(SaveSettings, CreatesMissingFoldersPrivate) {
  TempDir dir;
  const auto folder = dir.path() / "config" / "de.lurdek.ai";
  // Both listed folders are missing before the callback runs the save, and the helper checks the
  // two of them after it.
  testing::expect_private_folders(
      [&] {
        return static_cast<bool>(save_settings_at(folder / "einstellungen.json", std::string("firma")));
      },
      {dir.path() / "config", folder});
}

}  // namespace
}  // namespace lurdek::app

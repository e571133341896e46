// Saving survives being killed at any point: the settings file always holds a whole record.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>

#include "app_test_support.hpp"
#include "settings.hpp"

namespace lurdek::app {
namespace {

using testing::TempDir;

constexpr int kKills = 1000;

std::string record_address(int n) { return "https://betrieb-" + std::to_string(n) + ".stavrik.lurdek.de/"; }

// A saving process: saves the records 0, 1, 2, … one after the other until it is killed.
pid_t start_saving(const std::filesystem::path& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    for (int n = 0;; n = (n + 1) % 1000) (void)save_settings_at(file, record_address(n));
  }
  return child;
}

TEST(SettingsCrash, KilledSavesLeaveTheOldOrTheNewRecord) {
  TempDir dir;
  const auto file = dir.path() / "de.lurdek.ai" / "einstellungen.json";
  const auto temp = dir.path() / "de.lurdek.ai" / "einstellungen.json.neu";
  std::set<std::string> whole_records;
  for (int n = 0; n < 1000; ++n) whole_records.insert(*settings_text(record_address(n)));

  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> pause_us(0, 3000);
  const auto began = std::chrono::steady_clock::now();
  int temp_files_left = 0;
  ASSERT_TRUE(save_settings_at(file, std::string("https://alt.stavrik.lurdek.de/")));
  whole_records.insert(*settings_text("https://alt.stavrik.lurdek.de/"));
  for (int kill = 0; kill < kKills; ++kill) {
    const std::string before = testing::read_file(file);
    const pid_t saver = start_saving(file);
    ASSERT_GT(saver, 0);
    const timespec pause{0, pause_us(random) * 1000L};
    ::nanosleep(&pause, nullptr);
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The old record or a new whole one: never torn, empty or missing.
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "no settings file after kill " << kill;
    const std::string text = testing::read_file(file);
    ASSERT_TRUE(text == before || whole_records.contains(text)) << "kill " << kill << " left: " << text;
    ASSERT_TRUE(load_settings_at(file)) << "kill " << kill;
    if (std::filesystem::exists(temp)) ++temp_files_left;

    // A later start reads a whole record, and its next save goes through and leaves nothing behind.
    if (kill % 25 == 24) {
      ASSERT_TRUE(save_settings_at(file, std::string("https://danach.stavrik.lurdek.de/")))
          << "kill " << kill;
      whole_records.insert(*settings_text("https://danach.stavrik.lurdek.de/"));
      EXPECT_EQ(load_settings_at(file), "https://danach.stavrik.lurdek.de/");
      ASSERT_FALSE(std::filesystem::exists(temp)) << "kill " << kill;
    }
    // Bounded: well under a minute even on a loaded machine.
    ASSERT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(45))
        << "after " << kill << " kills";
  }
  std::cout << "[ kills ] " << kKills << ", temporary file left by " << temp_files_left << " of them, "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                   .count()
            << " ms\n";
}

}  // namespace
}  // namespace lurdek::app

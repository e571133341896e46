#include "download_reservation.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>
#include <vector>

#include "app_test_support.hpp"

namespace lurdek::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::string_view kSuffix = ".wkdownload";

bool is_empty_regular_file(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

TEST(ReserveDownloadPath, CreatesTheNameAsANewEmptyFileAndLeavesTheWorkingNameFree) {
  TempDir dir;
  const auto reserved = reserve_download_path(dir.path(), "Bericht.pdf", kSuffix);
  ASSERT_TRUE(reserved) << reserved.error();
  EXPECT_EQ(*reserved, dir.path() / "Bericht.pdf");
  EXPECT_TRUE(is_empty_regular_file(dir.path() / "Bericht.pdf"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Bericht.pdf.wkdownload")));

  // Reserved is taken: the next one of that name is numbered.
  const auto next = reserve_download_path(dir.path(), "Bericht.pdf", kSuffix);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(*next, dir.path() / "Bericht (2).pdf");

  // Without a working name an entry at "name.wkdownload" does not count.
  testing::write_file(dir.path() / "Liste.csv.wkdownload", "alt");
  const auto plain = reserve_download_path(dir.path(), "Liste.csv", "");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, dir.path() / "Liste.csv");
  EXPECT_TRUE(is_empty_regular_file(dir.path() / "Liste.csv"));
}

TEST(ReserveDownloadPath, AnyEntryAtEitherNameIsPassedOverAndLeftAlone) {
  struct Case {
    std::string planted;  // "x.txt" or "x.txt.wkdownload"
    std::string kind;     // "file", "folder", "link", "dangling"
  };
  const Case cases[] = {
      {"x.txt", "file"},
      {"x.txt", "folder"},
      {"x.txt", "link"},
      {"x.txt", "dangling"},
      {"x.txt.wkdownload", "file"},
      {"x.txt.wkdownload", "folder"},
      {"x.txt.wkdownload", "link"},
      {"x.txt.wkdownload", "dangling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " at " + c.planted);
    TempDir home;
    const fs::path folder = home.path() / "Downloads";
    fs::create_directory(folder);
    const fs::path target = home.path() / "ziel-des-verweises";  // outside Downloads
    testing::write_file(target, "fremd");
    const fs::path at = folder / c.planted;
    if (c.kind == "file") testing::write_file(at, "alt");
    if (c.kind == "folder") fs::create_directory(at);
    if (c.kind == "link") fs::create_symlink(target, at);
    if (c.kind == "dangling") fs::create_symlink(home.path() / "fehlt", at);

    const auto reserved = reserve_download_path(folder, "x.txt", kSuffix);
    ASSERT_TRUE(reserved) << reserved.error();
    EXPECT_EQ(*reserved, folder / "x (2).txt");
    EXPECT_TRUE(is_empty_regular_file(folder / "x (2).txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "x (2).txt.wkdownload")));
    // What was there is untouched, and nothing appeared outside the folder.
    EXPECT_EQ(testing::read_file(target), "fremd");
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.path() / "fehlt")));
    if (c.kind == "file") EXPECT_EQ(testing::read_file(at), "alt");
    if (c.kind == "link" || c.kind == "dangling") EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at)));
    // The other name of the planted pair stays free: a half-reserved name is given back.
    const fs::path partner = c.planted.ends_with(kSuffix) ? folder / "x.txt" : folder / "x.txt.wkdownload";
    EXPECT_FALSE(fs::exists(fs::symlink_status(partner)));
  }
}

TEST(ReserveDownloadPath, LongNamesFitWithTheWorkingName) {
  TempDir dir;
  const std::string name = std::string(300, 'n') + ".bin";
  for (const std::string& numbered : {std::string(".bin"), std::string(" (2).bin")}) {
    const auto reserved = reserve_download_path(dir.path(), name, kSuffix);
    ASSERT_TRUE(reserved) << reserved.error();
    const std::string file = reserved->filename().string();
    EXPECT_EQ(file.size() + kSuffix.size(), 255u) << file;
    EXPECT_TRUE(file.ends_with(numbered)) << file;
    EXPECT_TRUE(is_empty_regular_file(*reserved));
  }
}

TEST(ReserveDownloadPath, ConcurrentReservationsOfOneNameAreAllDistinct) {
  TempDir dir;
  constexpr int kThreads = 8;
  constexpr int kEach = 40;
  std::vector<std::vector<fs::path>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto reserved = reserve_download_path(dir.path(), "serie.bin", kSuffix);
        if (reserved) got[t].push_back(*reserved);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<fs::path> distinct;
  for (const auto& paths : got) distinct.insert(paths.begin(), paths.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_TRUE(distinct.contains(dir.path() / "serie.bin"));
  EXPECT_TRUE(distinct.contains(dir.path() / ("serie (" + std::to_string(kThreads * kEach) + ").bin")));
}

TEST(ReserveDownloadPath, AMissingFolderReservesNothingAndSaysWhy) {
  TempDir dir;
  const auto reserved = reserve_download_path(dir.path() / "Fehlt", "Bericht.pdf", kSuffix);
  ASSERT_FALSE(reserved);
  EXPECT_FALSE(reserved.error().empty());
  EXPECT_FALSE(fs::exists(dir.path() / "Fehlt"));
}

}  // namespace
}  // namespace lurdek::app

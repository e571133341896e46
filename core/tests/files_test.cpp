/*
 * Tests clean_file_name, which reduces a suggested download name to one last path piece with
 * control and reserved characters replaced. It also tests numbered_file_name, which inserts " (n)"
 * before the extension and shortens to a byte limit, and unique_file_path, which picks a free path
 * in a folder by numbering a taken name. The UniqueFilePath fixture gives each test its own folder
 * from mkdtemp. create plants entries there, so the tests can check which names count as taken.
 */
#include "lurdek/core/files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace lurdek::core {
namespace {

namespace fs = std::filesystem;

// The cases show the rules: only the text after the last "/" or "\" is kept, and blanks and dots
// are trimmed from both ends. When nothing usable remains, the result is "Lurdek-AI-Download". For
// example, "../../.bashrc" keeps ".bashrc", and its leading dot is trimmed to give "bashrc".
TEST(CleanFileName, KeepsOnlyASafeLastPiece) {
  struct Case {
    std::string name;
    std::string cleaned;
  };
  const Case cases[] = {
      {"Bericht.pdf", "Bericht.pdf"},
      {"  ..Bericht.pdf..  ", "Bericht.pdf"},
      {"a:b?.txt", "a_b_.txt"},
      {"Rechnung<1>.pdf", "Rechnung_1_.pdf"},
      {"\"*:<>?|", "_______"},
      {"ordner\\datei.txt", "datei.txt"},
      {"ordner/unter\\datei.txt", "datei.txt"},
      {"/etc/passwd", "passwd"},
      {"../../.bashrc", "bashrc"},
      {"..\\..\\x.exe", "x.exe"},
      {"ordner\\", "Lurdek-AI-Download"},
      {"ordner/", "Lurdek-AI-Download"},
      {"", "Lurdek-AI-Download"},
      {"...", "Lurdek-AI-Download"},
      {"..", "Lurdek-AI-Download"},
      {" . ", "Lurdek-AI-Download"},
      {".env", "env"},
      {"bericht.pdf\n", "bericht.pdf_"},
      {"\tbericht.pdf", "_bericht.pdf"},
      {"a\xC2\x85"
       "b\xC2\x9F",
       "a_b_"},  // C1 controls
      {"\xC2\xA0"
       "a\xC2\xA0",
       "a"},  // no-break spaces are trimmed, not replaced
      {"a\x7F"
       "b",
       "a_b"},
      {std::string("a\0b", 3), "a_b"},
      {". .x", ".x"},
      {". .. .", "Lurdek-AI-Download"},  // what the trimming leaves must not name the parent folder
      {". . . ", "Lurdek-AI-Download"},
      {". .\xE2\x80\x80. ", "Lurdek-AI-Download"},
      {"Übersicht März.xlsx", "Übersicht März.xlsx"},
      {"\xE3\x80\x80.bericht.\xE3\x80\x80", "bericht"},
      {"\xFF.pdf", "\xFF.pdf"},  // stray bytes stay
  };
  for (const Case& c : cases) EXPECT_EQ(clean_file_name(c.name), c.cleaned) << c.name;
}

// A fresh folder per test, removed afterwards.
class UniqueFilePath : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer from data().
    // The changed pattern is then the folder's name.
    std::string pattern = (fs::temp_directory_path() / "lurdek-files-XXXXXX").string();
    // A failed ASSERT in SetUp ends the test before any case can use an empty folder_.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The error_code overload keeps TearDown from throwing if removal fails.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // The temporary stream is closed at the end of the statement, so the file exists with one byte
  // before the next call looks for it.
  void create(const std::string& name) { std::ofstream(folder_ / name) << "x"; }
  fs::path in_folder(const std::string& name) const { return folder_ / name; }

  fs::path folder_;
};

// A taken numbered name does not matter while the plain name is free.
TEST_F(UniqueFilePath, UsesAFreeNameUnchanged) {
  create("Bericht (2).pdf");
  EXPECT_EQ(unique_file_path(folder_, "Bericht.pdf"), in_folder("Bericht.pdf"));
}

// Counting starts at 2 and stops at the first free number. With (2), (3) and (5) taken, the result
// is (4), not a number past the highest.
TEST_F(UniqueFilePath, NumbersATakenNameUntilItIsFree) {
  create("Bericht.pdf");
  EXPECT_EQ(unique_file_path(folder_, "Bericht.pdf"), in_folder("Bericht (2).pdf"));
  create("Bericht (2).pdf");
  EXPECT_EQ(unique_file_path(folder_, "Bericht.pdf"), in_folder("Bericht (3).pdf"));
  create("Bericht (3).pdf");
  create("Bericht (5).pdf");
  EXPECT_EQ(unique_file_path(folder_, "Bericht.pdf"), in_folder("Bericht (4).pdf"));
}

TEST_F(UniqueFilePath, NumbersBeforeTheLastExtension) {
  struct Case {
    std::string name;
    std::string numbered;
  };
  // The number goes before the last dot, but a dot at the start is no extension. So ".x" becomes
  // ".x (2)", while "..x" splits into "." and ".x".
  const Case cases[] = {
      {"archiv.tar.gz", "archiv.tar (2).gz"},           {"README", "README (2)"}, {".x", ".x (2)"},
      {"Lurdek-AI-Download", "Lurdek-AI-Download (2)"}, {"a.", "a (2)."},         {"..x", ". (2).x"},
  };
  // Each case first takes its own plain name, so (2) is expected. The names differ, so the cases
  // do not affect one another.
  for (const Case& c : cases) {
    create(c.name);
    EXPECT_EQ(unique_file_path(folder_, c.name), in_folder(c.numbered)) << c.name;
  }
}

TEST_F(UniqueFilePath, CountsAFolderAsTaken) {
  fs::create_directory(in_folder("Bilder"));
  EXPECT_EQ(unique_file_path(folder_, "Bilder"), in_folder("Bilder (2)"));
}

// The link itself is checked, not its target. Both links to a missing target count as taken, so
// "kaputt.txt" goes on to (3).
TEST_F(UniqueFilePath, CountsEverySymbolicLinkAsTaken) {
  create("ziel.txt");
  fs::create_symlink(in_folder("ziel.txt"), in_folder("link.txt"));
  EXPECT_EQ(unique_file_path(folder_, "link.txt"), in_folder("link (2).txt"));
  // A dangling link would let the download be written to wherever it points.
  fs::create_symlink("/nonexistent/lurdek-ziel.txt", in_folder("kaputt.txt"));
  fs::create_symlink(in_folder("fehlt.txt"), in_folder("kaputt (2).txt"));
  EXPECT_EQ(unique_file_path(folder_, "kaputt.txt"), in_folder("kaputt (3).txt"));
}

TEST_F(UniqueFilePath, StaysInTheFolderForAnUncleanedName) {
  // Even names that were never cleaned give a path directly inside the folder.
  for (std::string_view name : {"../x", "/etc/passwd", "..", ".", ""}) {
    EXPECT_EQ(unique_file_path(folder_, name).parent_path(), folder_) << name;
  }
}

// n of 1 adds no number. The stem is shortened so that " (n)" and the extension stay whole. For
// "Bericht.pdf" with n 2 and a limit of 10, " (2).pdf" takes 8 bytes and leaves "Be". If the
// extension alone does not fit, the whole name is cut, as with "Bericht.la".
TEST(NumberedFileName, ShortensToTheLimitKeepingNumberAndExtension) {
  struct Case {
    std::string name;
    std::uint64_t n;
    std::size_t max_bytes;
    std::string result;
  };
  const std::string a244(244, 'a');
  const std::string a300(300, 'a');
  std::string ue;  // 150 times "ü", 300 bytes
  for (int i = 0; i < 150; ++i) ue += "\xC3\xBC";
  // In "ab  x.pdf" at 7 bytes the stem gets 3 bytes, "ab ", and the trailing blank is dropped. For
  // ue at 243 bytes, 239 bytes would end inside a two-byte "ü", so 238 are kept.
  const Case cases[] = {
      {"Bericht.pdf", 1, 255, "Bericht.pdf"},
      {"Bericht.pdf", 2, 255, "Bericht (2).pdf"},
      {"archiv.tar.gz", 3, 255, "archiv.tar (3).gz"},
      {".x", 2, 255, ".x (2)"},
      {"Bericht.pdf", 1, 11, "Bericht.pdf"},  // exactly at the limit
      {"Bericht.pdf", 1, 10, "Berich.pdf"},
      {"Bericht.pdf", 2, 10, "Be (2).pdf"},
      {"Bericht.pdf", 12, 10, "B (12).pdf"},
      {"README", 2, 5, "R (2)"},
      {"Bericht.langeendung", 1, 10, "Bericht.la"},    // no room for the stem: cut as a whole
      {"ab  x.pdf", 1, 7, "ab.pdf"},                   // a cut ends in no blank or dot
      {"\xC3\xBC\xC3\xBC.txt", 1, 7, "\xC3\xBC.txt"},  // "üü.txt" cut at 7 bytes keeps "ü" whole
      {"\xE2\x82\xAC\xE2\x82\xAC.txt", 1, 9, "\xE2\x82\xAC.txt"},
      {a244 + ".bin", 1, 244, std::string(240, 'a') + ".bin"},
      {a300, 1, 244, a244},
      {a300 + ".pdf", 2, 244, std::string(236, 'a') + " (2).pdf"},
      {ue + ".pdf", 1, 244, ue.substr(0, 240) + ".pdf"},
      {ue + ".pdf", 1, 243, ue.substr(0, 238) + ".pdf"},             // 239 would split a character
      {std::string(300, '\x80'), 1, 244, std::string(244, '\x80')},  // stray bytes are cut where they lie
  };
  for (const Case& c : cases) {
    const std::string result = numbered_file_name(c.name, c.n, c.max_bytes);
    EXPECT_EQ(result, c.result) << c.name << " n=" << c.n << " max=" << c.max_bytes;
    // Every result must also stay within the limit, whatever the expected text.
    EXPECT_LE(result.size(), c.max_bytes) << c.name;
  }
}

// The returned name leaves room for the working suffix: name plus ".wkdownload" comes to exactly
// max_file_name_bytes. The second call must fit " (2)" into the same total, so it keeps ".pdf" and
// shortens the stem further.
TEST_F(UniqueFilePath, FitsTheLimitTogetherWithTheWorkingSuffix) {
  const std::string suffix = ".wkdownload";
  const std::string long_name = std::string(300, 'x') + ".pdf";
  const fs::path first = unique_file_path(folder_, long_name, suffix);
  EXPECT_EQ(first.filename().string().size() + suffix.size(), max_file_name_bytes);
  EXPECT_TRUE(first.filename().string().ends_with(".pdf"));
  create(first.filename().string());
  const fs::path second = unique_file_path(folder_, long_name, suffix);
  EXPECT_EQ(second.filename().string().size() + suffix.size(), max_file_name_bytes);
  EXPECT_TRUE(second.filename().string().ends_with(" (2).pdf")) << second;
}

// With a working suffix, a name counts as taken when either the name or the name plus suffix holds
// any entry: a file, a folder, a link or a dangling link.
TEST_F(UniqueFilePath, CountsAnyEntryAtTheWorkingNameAsTaken) {
  struct Case {
    std::string name;
    std::string planted;  // at "name.wkdownload", or at "name" when planted_at_name
    bool planted_at_name;
    std::string kind;  // "file", "folder", "link", "dangling"
  };
  const Case cases[] = {
      {"a.txt", "a.txt.wkdownload", false, "file"},
      {"b.txt", "b.txt.wkdownload", false, "folder"},
      {"c.txt", "c.txt.wkdownload", false, "link"},
      {"d.txt", "d.txt.wkdownload", false, "dangling"},
      {"e.txt", "e.txt", true, "link"},
      {"f.txt", "f.txt", true, "dangling"},
  };
  // "ziel" is the target of the live links.
  create("ziel");
  for (const Case& c : cases) {
    const fs::path at = in_folder(c.planted);
    if (c.kind == "file") create(c.planted);
    if (c.kind == "folder") fs::create_directory(at);
    if (c.kind == "link") fs::create_symlink(in_folder("ziel"), at);
    if (c.kind == "dangling") fs::create_symlink(in_folder("fehlt"), at);
    // Each case uses a single letter plus ".txt", so the first letter is the stem of the expected
    // numbered name.
    const std::string stem = c.name.substr(0, 1);
    EXPECT_EQ(unique_file_path(folder_, c.name, ".wkdownload"), in_folder(stem + " (2).txt"))
        << c.kind << " at " << c.planted;
  }
  // Without a working name only the name itself counts.
  EXPECT_EQ(unique_file_path(folder_, "a.txt"), in_folder("a.txt"));
}

}  // namespace
}  // namespace lurdek::core

#include "lurdek/core/files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace lurdek::core {
namespace {

namespace fs = std::filesystem;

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
    std::string pattern = (fs::temp_directory_path() / "lurdek-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  void create(const std::string& name) { std::ofstream(folder_ / name) << "x"; }
  fs::path in_folder(const std::string& name) const { return folder_ / name; }

  fs::path folder_;
};

TEST_F(UniqueFilePath, UsesAFreeNameUnchanged) {
  create("Bericht (2).pdf");
  EXPECT_EQ(unique_file_path(folder_, "Bericht.pdf"), in_folder("Bericht.pdf"));
}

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
  const Case cases[] = {
      {"archiv.tar.gz", "archiv.tar (2).gz"},           {"README", "README (2)"}, {".x", ".x (2)"},
      {"Lurdek-AI-Download", "Lurdek-AI-Download (2)"}, {"a.", "a (2)."},         {"..x", ". (2).x"},
  };
  for (const Case& c : cases) {
    create(c.name);
    EXPECT_EQ(unique_file_path(folder_, c.name), in_folder(c.numbered)) << c.name;
  }
}

TEST_F(UniqueFilePath, CountsAFolderAsTaken) {
  fs::create_directory(in_folder("Bilder"));
  EXPECT_EQ(unique_file_path(folder_, "Bilder"), in_folder("Bilder (2)"));
}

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
  for (std::string_view name : {"../x", "/etc/passwd", "..", ".", ""}) {
    EXPECT_EQ(unique_file_path(folder_, name).parent_path(), folder_) << name;
  }
}

}  // namespace
}  // namespace lurdek::core

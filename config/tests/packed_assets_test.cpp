/*
 * Checks the packed page table. It must hold exactly the four UI files, each decompressing back to
 * its file; lookups must match only an exact key; damaged streams must read as missing; and hash
 * sources must come in a fixed order. Expected bytes are read from the UI folder at test time. The
 * damage and hash tests build their own PackedAssets from local arrays, listed in ascending key
 * order as get's binary search needs.
 */
#include "lurdek/config/packed_assets.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lurdek::config {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_ui_file(const std::string& name) {
  std::ifstream in(std::string(LURDEK_UI_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A linear scan over the stored entries, used to reach the compressed bytes that get does not
// expose. A miss records a failure and returns an empty static entry.
const PackedEntry& entry(std::string_view key) {
  for (const auto& e : program_assets().entries()) {
    if (e.key == key) return e;
  }
  ADD_FAILURE() << "no entry " << key;
  static const PackedEntry none{};
  return none;
}

TEST(PackedAssets, HoldsExactlyThePageFilesAndEachDecompressesToItsFile) {
  // Listed in the ascending order keys() returns.
  const std::vector<std::string_view> expected = {"/index.html", "/lurdek-ai-logo.png", "/setup.css",
                                                  "/setup.js"};
  EXPECT_EQ(program_assets().keys(), expected);
  for (const auto key : expected) {
    const auto served = program_assets().get(key);
    ASSERT_TRUE(served.has_value()) << key;
    EXPECT_EQ(*served, read_ui_file(std::string(key.substr(1)))) << key;
    const auto& stored = entry(key).stored;
    // Each stored stream must be smaller than its file, so every asset is actually compressed.
    EXPECT_LT(stored.size(), served->size()) << key;
    // WBITS in the stream header: "1" then "101" (17 + 5) is the 22-bit window.
    EXPECT_EQ(stored[0] & 0x0F, 0x0B) << key;
    std::printf("%s: %zu bytes stored, %zu served\n", std::string(key).c_str(), stored.size(),
                served->size());
  }
}

TEST(PackedAssets, FindsOnlyTheExactKey) {
  struct Row {
    std::string_view key;
    bool found;
  };
  // Near-misses by case, slash, suffix, prefix and whitespace, plus the empty key, must all miss.
  const Row rows[] = {
      {"/index.html", true}, {"/setup.js", true},     {"/Index.html", false}, {"/index.html/", false},
      {"index.html", false}, {"/index.htm", false},   {"/", false},           {"", false},
      {"/tests/x", false},   {"//index.html", false}, {"/setup.js ", false},  {"/SETUP.JS", false},
  };
  for (const auto& row : rows) EXPECT_EQ(program_assets().get(row.key).has_value(), row.found) << row.key;
}

TEST(PackedAssets, DamagedStreamCountsAsMissing) {
  const auto& real = entry("/setup.css").stored;
  Bytes bad_header(real.begin(), real.end());
  // Keeps bit 7 and rewrites the low seven bits of the header byte.
  bad_header[0] = static_cast<std::uint8_t>((bad_header[0] & 0x80) | 0x11);  // reserved window size code
  // Half a stream leaves the decoder wanting input, trailing adds a zero byte after a complete
  // stream, and garbage is 64 bytes of 0xFF; each must end in one of decompress's refusing
  // branches.
  Bytes truncated(real.begin(), real.begin() + real.size() / 2);
  Bytes trailing(real.begin(), real.end());
  trailing.push_back(0x00);
  Bytes garbage(64, 0xFF);

  // In ascending key order, as get's lower_bound requires.
  const PackedEntry entries[] = {
      {"/bad-header", bad_header}, {"/garbage", garbage},     {"/intact", real},
      {"/trailing", trailing},     {"/truncated", truncated},
  };
  const PackedAssets assets(entries, {}, {});
  EXPECT_TRUE(assets.get("/intact").has_value());  // the copy itself is fine
  for (const auto key : {"/bad-header", "/garbage", "/trailing", "/truncated"}) {
    EXPECT_FALSE(assets.get(key).has_value()) << key;
  }
}

TEST(PackedAssets, HashSourcesAreTheScriptHashesThenThePagesOwn) {
  const auto& assets = program_assets();
  // The program table has one shared script hash, and every key receives it, even one that is not
  // a page.
  ASSERT_EQ(assets.script_hashes().size(), 1u);
  const std::vector<std::string_view> scripts(assets.script_hashes().begin(), assets.script_hashes().end());
  EXPECT_EQ(assets.hash_sources("/index.html"), scripts);
  EXPECT_EQ(assets.hash_sources("/not-a-page.html"), scripts);

  const std::string_view own[] = {"'sha256-own'"};
  const std::string_view shared[] = {"'sha256-shared'"};
  // A page record with an empty source list adds nothing beyond the shared hashes.
  const PageHashes pages[] = {{"/a.html", own}, {"/b.html", {}}};
  const PackedAssets custom({}, shared, pages);
  EXPECT_EQ(custom.hash_sources("/a.html"),
            (std::vector<std::string_view>{"'sha256-shared'", "'sha256-own'"}));
  EXPECT_EQ(custom.hash_sources("/b.html"), (std::vector<std::string_view>{"'sha256-shared'"}));
}

}  // namespace
}  // namespace lurdek::config

#pragma once
// The setup page's files, packed into the program image as brotli streams at build time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lurdek::config {

struct PackedEntry {
  std::string_view key;                  // "/" + path below ui/
  std::span<const std::uint8_t> stored;  // brotli stream, lives in the program image
};

struct PageHashes {
  std::string_view page_key;
  std::span<const std::string_view> sources;
};

class PackedAssets {
 public:
  // `entries` must be sorted by key, bytewise, and `page_hashes` likewise.
  PackedAssets(std::span<const PackedEntry> entries, std::span<const std::string_view> script_hashes,
               std::span<const PageHashes> page_hashes)
      : entries_(entries), script_hashes_(script_hashes), page_hashes_(page_hashes) {}

  // The entry whose key equals `key` byte for byte, decompressed into a fresh buffer; none when
  // there is no such entry or its stream does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::vector<std::string_view> keys() const;
  // script_hashes followed by the page's own list (empty for a key without one).
  std::vector<std::string_view> hash_sources(std::string_view page_key) const;

  std::span<const std::string_view> script_hashes() const { return script_hashes_; }
  std::span<const PackedEntry> entries() const { return entries_; }

 private:
  std::span<const PackedEntry> entries_;
  std::span<const std::string_view> script_hashes_;
  std::span<const PageHashes> page_hashes_;
};

// The program's own assets, generated at build time from ui/.
const PackedAssets& program_assets();

}  // namespace lurdek::config

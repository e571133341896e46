/*
 * Holds a key-sorted table of brotli-compressed assets and hands each one out decompressed on
 * request. get finds an entry by binary search and runs decompress on its stored bytes, so each
 * call decompresses again. keys lists the stored keys in table order. hash_sources assembles the
 * script-hash policy sources for one page.
 */
#include "lurdek/config/packed_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace lurdek::config {
namespace {

struct DecoderDeleter {
  // The unique_ptr calls this on every return path of decompress, so the decoder is released
  // whether the stream succeeds or fails.
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// One whole brotli stream; none when it is damaged, truncated or followed by further bytes.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stored) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  // Starts with room for the compressed size, at least 64 bytes, and doubles whenever the decoder
  // reports the output full: a 1000-byte stream gets 1000, then 2000, then 4000 bytes, and so on.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stored.size(), 64));
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  std::size_t produced = 0;
  while (true) {
    std::size_t available_out = out.size() - produced;
    std::uint8_t* next_out = out.data() + produced;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    // The decoder advanced next_out and shrank available_out, so the bytes written so far are the
    // buffer size minus what remains.
    produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes left over after a finished stream are trailing data, which counts as damage.
        if (available_in != 0) return std::nullopt;
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole stream was given: it is truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PackedAssets::get(std::string_view key) const {
  // Binary search requires entries_ sorted ascending by key. Only an exactly equal key counts, so
  // a neighbour found by lower_bound is rejected on the next line.
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const PackedEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return decompress(it->stored);
}

std::vector<std::string_view> PackedAssets::keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.key);
  return keys;
}

std::vector<std::string_view> PackedAssets::hash_sources(std::string_view page_key) const {
  // The shared script hashes come first, then the sources of every page record whose key matches;
  // an unknown page gets only the shared ones.
  std::vector<std::string_view> sources(script_hashes_.begin(), script_hashes_.end());
  for (const auto& page : page_hashes_) {
    if (page.page_key == page_key) sources.insert(sources.end(), page.sources.begin(), page.sources.end());
  }
  return sources;
}

}  // namespace lurdek::config

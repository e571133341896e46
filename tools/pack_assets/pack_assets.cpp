// Build-time packer: writes one C++ source holding the setup page's files as brotli streams, their
// content-security-policy hash sources, and the RGBA pixels of the default window icon.
//
// Usage: lurdek_pack_assets OUTPUT.cpp ICON.png PAGE_DIR FILE...
//   FILE is a path relative to PAGE_DIR; its key is "/" + FILE.

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes. A path that cannot be opened gives nullopt, while an empty
// file gives an empty vector.
std::optional<Bytes> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compresses in a single call into a buffer sized by the encoder's worst-case bound, so the output
// always fits. `text` selects the encoder's text mode, and run passes true for every file not
// ending in ".png". Returns nullopt when the encoder reports failure.
std::optional<Bytes> brotli(const Bytes& input, bool text) {
  Bytes out(BrotliEncoderMaxCompressedSize(input.size()));
  std::size_t size = out.size();
  // One stream, highest quality, a 22-bit window: what the run-time decoder and the tests expect.
  if (!BrotliEncoderCompress(11, 22, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, input.size(),
                             input.data(), &size, out.data())) {
    return std::nullopt;
  }
  // `size` now holds the number of bytes actually written, so resizing drops the unused worst-case
  // slack.
  out.resize(size);
  return out;
}

// "'sha256-<standard base64 with padding>'"
std::string hash_source(const std::uint8_t* data, std::size_t size) {
  // The buffer is sized for any OpenSSL digest; SHA-256 fills 32 bytes of it.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(data, size, digest, &digest_size, EVP_sha256(), nullptr);
  // Base64 takes 4 characters per 3 input bytes, rounded up, plus the NUL that EVP_EncodeBlock
  // appends. For the 32-byte digest that is 11 groups, or 44 characters, ending in one '=' of
  // padding.
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int encoded_size = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(encoded_size)) +
         "'";
}

// Changes case one byte at a time and keeps the length, so offsets found in the folded copy also
// index the original bytes.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Hash sources of the inline scripts of an HTML file (script elements without a src attribute).
std::vector<std::string> inline_script_hashes(const Bytes& html) {
  // Searches run on the folded copy, so "<SCRIPT" matches as well. The hashed bytes come from the
  // unfolded html, because a policy hash must cover the exact script text.
  const std::string text(html.begin(), html.end());
  const std::string folded = lower(text);
  std::vector<std::string> hashes;
  std::size_t at = 0;
  // Each pass finds a tag start, that tag's '>', and the next "</script". The bytes between the
  // '>' and the closing tag are the body, so "<script>a()</script>" hashes "a()".
  while ((at = folded.find("<script", at)) != std::string::npos) {
    const std::size_t tag_end = folded.find('>', at);
    // An unterminated tag or script body ends the scan, and no later script is hashed.
    if (tag_end == std::string::npos) break;
    const std::size_t close = folded.find("</script", tag_end);
    if (close == std::string::npos) break;
    const std::string tag = folded.substr(at, tag_end - at);
    // Only "src" preceded by a space and followed by '=' or a space counts, as in "<script src=x>"
    // or "<script src =x>". Such a script gets no hash.
    const bool external = tag.find(" src=") != std::string::npos || tag.find(" src ") != std::string::npos;
    if (!external) {
      hashes.push_back(hash_source(html.data() + tag_end + 1, close - tag_end - 1));
    }
    // Scanning resumes at the closing tag, so a "<script" text inside a script body is never
    // treated as a new tag.
    at = close;
  }
  return hashes;
}

// Uses libpng's simplified API to convert any PNG to 8-bit RGBA, 4 bytes per pixel. `width` and
// `height` are written only when decoding succeeds.
std::optional<Bytes> decode_png_rgba(const std::string& path, std::uint32_t& width, std::uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE uses the format set just above, so the buffer is width × height × 4 bytes,
  // which is 4096 for a 32 × 32 icon.
  Bytes pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 packs the rows back to back. On failure the image's internal state is freed
  // before returning.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  width = image.width;
  height = image.height;
  return pixels;
}

// Emits a constexpr byte array in decimal, 24 values per line, with a comma after each value.
void write_bytes(std::ostream& out, const std::string& name, const Bytes& bytes) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n    ";
    out << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n";
}

// Backslash-escapes only double quotes and backslashes; every other character is copied as it is.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// One packed file: its lookup key ("/" followed by the relative path) and the brotli stream stored
// for it.
struct Packed {
  std::string key;
  Bytes stored;
};

// Reads, compresses and hashes each page file, then checks the icon, then builds the whole
// generated source in memory. Every failure up to the final write returns 1 before the output file
// is opened.
int run(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp ICON.png PAGE_DIR FILE...\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1], icon_path = argv[2], page_dir = argv[3];

  // `script_hashes` gets one entry per .js file, in argument order. `page_hashes` maps each .html
  // key to its inline-script hashes, and std::map keeps those keys sorted.
  std::vector<Packed> entries;
  std::vector<std::string> script_hashes;
  std::map<std::string, std::vector<std::string>> page_hashes;
  for (int i = 4; i < argc; ++i) {
    const std::string relative = argv[i];
    const auto content = read_file(page_dir + "/" + relative);
    if (!content) {
      std::fprintf(stderr, "cannot read %s/%s\n", page_dir.c_str(), relative.c_str());
      return 1;
    }
    // Only .png files are compressed in generic mode; every other file is treated as text.
    const bool is_text = !relative.ends_with(".png");
    auto stored = brotli(*content, is_text);
    if (!stored) {
      std::fprintf(stderr, "cannot compress %s\n", relative.c_str());
      return 1;
    }
    const std::string key = "/" + relative;
    // Hashes are taken over the uncompressed content, not over the stored brotli stream.
    if (relative.ends_with(".js")) script_hashes.push_back(hash_source(content->data(), content->size()));
    if (relative.ends_with(".html")) page_hashes[key] = inline_script_hashes(*content);
    entries.push_back({key, std::move(*stored)});
    std::printf("%s: %zu bytes served, %zu stored\n", key.c_str(), content->size(),
                entries.back().stored.size());
  }
  // Sorted bytewise: PackedAssets finds a key by binary search.
  std::sort(entries.begin(), entries.end(), [](const Packed& a, const Packed& b) { return a.key < b.key; });

  // The icon is checked after every page file has been read and compressed.
  std::uint32_t width = 0, height = 0;
  const auto pixels = decode_png_rgba(icon_path, width, height);
  // The icon must decode and be exactly 32 × 32, because the generated default_window_icon
  // hard-codes those dimensions.
  if (!pixels || width != 32 || height != 32) {
    std::fprintf(stderr, "%s is not a readable 32 x 32 PNG\n", icon_path.c_str());
    return 1;
  }

  // The source is assembled in a string stream, and the output file is opened only once all of it
  // is built.
  std::ostringstream out;
  out << "// Generated by lurdek_pack_assets at build time; not a source file.\n"
         "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
         "#include \"lurdek/config/app_context.hpp\"\n#include \"lurdek/config/packed_assets.hpp\"\n\n"
         "namespace lurdek::config {\nnamespace {\n\n";
  // Array kStored<i> follows the sorted entry order, so row i of kEntries points at its own bytes.
  for (std::size_t i = 0; i < entries.size(); ++i)
    write_bytes(out, "kStored" + std::to_string(i), entries[i].stored);
  out << "\nconstexpr PackedEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "    {" << quoted(entries[i].key) << ", std::span<const std::uint8_t>(kStored" << i << ")},\n";
  }
  out << "};\n\n";
  // When no .js file was given, an empty span is emitted and no kScriptHashes array is declared.
  std::string script_span = "std::span<const std::string_view>()";
  if (!script_hashes.empty()) {
    out << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const auto& h : script_hashes) out << "    " << quoted(h) << ",\n";
    out << "};\n";
    script_span = "std::span<const std::string_view>(kScriptHashes)";
  }
  // `page_index` counts only pages that have hashes, so the kPageHashes names stay dense. A page
  // without inline scripts still gets a row, with an empty span.
  std::size_t page_index = 0;
  std::vector<std::string> page_rows;
  for (const auto& [key, hashes] : page_hashes) {
    std::string span = "std::span<const std::string_view>()";
    if (!hashes.empty()) {
      const std::string name = "kPageHashes" + std::to_string(page_index++);
      out << "constexpr std::string_view " << name << "[] = {\n";
      for (const auto& h : hashes) out << "    " << quoted(h) << ",\n";
      out << "};\n";
      span = "std::span<const std::string_view>(" + name + ")";
    }
    page_rows.push_back("    {" + quoted(key) + ", " + span + "},\n");
  }
  std::string pages_span = "std::span<const PageHashes>()";
  if (!page_rows.empty()) {
    out << "constexpr PageHashes kPages[] = {\n";
    for (const auto& row : page_rows) out << row;
    out << "};\n";
    pages_span = "std::span<const PageHashes>(kPages)";
  }
  out << '\n';
  write_bytes(out, "kIconPixels", *pixels);
  // The generated program_assets builds its function-local static once from the arrays and returns
  // that same object on every call.
  out << "\n}  // namespace\n\n"
         "const PackedAssets& program_assets() {\n"
         "  static const PackedAssets assets{std::span<const PackedEntry>(kEntries), "
      << script_span << ", " << pages_span
      << "};\n"
         "  return assets;\n}\n\n"
         "Icon default_window_icon() { return Icon{32, 32, std::span<const std::uint8_t>(kIconPixels)}; }\n\n"
         "}  // namespace lurdek::config\n";

  // `trunc` replaces any earlier output. Checking the stream after close catches a failure to
  // open, to write or to flush.
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Standard exceptions, such as an allocation failure in the byte vectors, are reported and give
// exit code 1, like the other failures.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lurdek_pack_assets: %s\n", e.what());
    return 1;
  }
}

// The basic URL parser's state machine (without state override: the setters are not offered).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "host.hpp"
#include "percent_encoding.hpp"
#include "url_record.hpp"
#include "utf8.hpp"

namespace lurdek::url {
namespace {

using detail::EncodeSet;
using detail::UrlRecord;

// Each step of run_parser's loop reads the code point at p and acts on it under one of these
// states; most states either move p forward themselves or hand the same code point to the next
// state with --p.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// A byte read as unsigned char is always 0 to 255, so -1 can never clash with real input.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Compares ASCII letters without regard to case and all other bytes as they are, so "%2E" matches
// "%2e".
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Matches exactly two bytes: "C:" and "c|" match, while "C:/" does not because its size is 3.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// "c:", "c:/x" and "c:#" count, but "c:x" does not, because the drive letter must end the text or
// be followed by a path, query or fragment delimiter.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The percent-encoded forms count as dots in either case, so "%2E" is a single dot and ".%2E" is a
// double dot.
bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

void shorten_path(UrlRecord& url) {
  if (url.is_file && url.has_one_segment() && is_normalized_windows_drive_letter(url.first_segment())) {
    return;
  }
  if (!url.has_segments()) return;
  url.pop_segment();
}

// Covers every C0 control (0x00 to 0x1F) and the space, which preprocess trims from both ends of
// the input.
bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

// Byte classes of a state's scan: copied as they are, percent-encoded, or ending the run.
enum ByteClass : std::uint8_t { kCopy, kEncode, kStop };
using ScanTable = std::array<std::uint8_t, 256>;

// Bytes in the encode set become kEncode and the rest kCopy, and then the stop bytes override
// either class; the tables are built at compile time.
constexpr ScanTable make_scan_table(EncodeSet set, std::string_view stops) {
  ScanTable t{};
  for (int b = 0; b < 256; ++b)
    t[b] = detail::in_encode_set(static_cast<unsigned char>(b), set) ? kEncode : kCopy;
  for (char c : stops) t[static_cast<unsigned char>(c)] = kStop;
  return t;
}

// Special schemes also end a path segment at a backslash; the opaque path table stops at a space
// so that the OpaquePath state can decide how to write it.
constexpr ScanTable kSpecialPathScan = make_scan_table(EncodeSet::Path, "/\\?#");
constexpr ScanTable kPathScan = make_scan_table(EncodeSet::Path, "/?#");
constexpr ScanTable kSpecialQueryScan = make_scan_table(EncodeSet::SpecialQuery, "#");
constexpr ScanTable kQueryScan = make_scan_table(EncodeSet::Query, "#");
constexpr ScanTable kFragmentScan = make_scan_table(EncodeSet::Fragment, "");
constexpr ScanTable kSpecialUserinfoScan = make_scan_table(EncodeSet::Userinfo, "/?#\\");
constexpr ScanTable kUserinfoScan = make_scan_table(EncodeSet::Userinfo, "/?#");
constexpr ScanTable kOpaquePathScan = make_scan_table(EncodeSet::C0Control, "?# ");

// The length of in[p..] up to the first stop byte once percent-encoded as the table says.
std::size_t scanned_length(std::string_view in, std::size_t p, const ScanTable& table) {
  // Each kEncode byte counts as 3 because it is written as "%XX", and each kCopy byte counts as 1;
  // this is the exact size that append_scanned will add.
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t length = 0;
  for (; p < in.size() && table[bytes[p]] != kStop; ++p) length += table[bytes[p]] == kEncode ? 3 : 1;
  return length;
}

// Appends in[p..] up to the first stop byte, percent-encoding as the table says; the stop's index
// (or the end).
std::size_t append_scanned(std::string& out, std::string_view in, std::size_t p, const ScanTable& table) {
  // Each run of kCopy bytes is appended with a single call, and the encoded bytes are escaped one
  // at a time between the runs.
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  while (p < n) {
    const std::size_t run = p;
    while (p < n && table[bytes[p]] == kCopy) ++p;
    out.append(in.data() + run, p - run);
    if (p == n || table[bytes[p]] == kStop) break;
    detail::append_escape(out, bytes[p++]);
  }
  return p;
}

// Every byte that is not a stop stays 0 (kCopy), so these tables serve only find_stop.
constexpr ScanTable make_stop_table(std::string_view stops) {
  ScanTable t{};
  for (char c : stops) t[static_cast<unsigned char>(c)] = kStop;
  return t;
}

// Where the authority's buffer and the host end (brackets and ":" matter to the host state).
constexpr ScanTable kSpecialAuthorityStops = make_stop_table("@/?#\\");
// The host tables also stop at ":", "[" and "]", so the Host state sees every bracket and every
// colon that could start a port.
constexpr ScanTable kAuthorityStops = make_stop_table("@/?#");
constexpr ScanTable kSpecialHostStops = make_stop_table(":[]/?#\\");
constexpr ScanTable kHostStops = make_stop_table(":[]/?#");

// The index of the first stop byte at or after p, or the end.
std::ptrdiff_t find_stop(std::string_view in, std::ptrdiff_t p, const ScanTable& table) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  while (p < n && table[bytes[p]] != kStop) ++p;
  return p;
}

// True when some 8-byte word of `input` holds a tab, line feed or carriage return; `non_ascii` tells
// whether any byte is above U+007F.
bool has_tab_or_newline(std::string_view input, bool& non_ascii) {
  // XOR-ing a word with a byte repeated eight times turns every matching byte into zero, and
  // has_zero detects whether any byte of the word is zero.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  // Collects every byte that was seen, so the top bit of any byte shows that some byte was
  // non-ASCII.
  std::uint64_t high = 0;
  bool found = false;
  std::size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, input.data() + i, 8);
    high |= w;
    // When a match is found the scan stops early, and the rest of the input has not been checked
    // for high bytes.
    if (has_zero(w ^ (kOnes * '\t')) || has_zero(w ^ (kOnes * '\n')) || has_zero(w ^ (kOnes * '\r'))) {
      found = true;
      break;
    }
  }
  for (; !found && i < input.size(); ++i) {
    const char c = input[i];
    high |= static_cast<unsigned char>(c) & 0x80;
    found = c == '\t' || c == '\n' || c == '\r';
  }
  // When a tab or newline was found, non_ascii is reported as true without being checked, so
  // preprocess then runs the UTF-8 check on the whole input.
  non_ascii = found || (high & kHigh) != 0;
  return found;
}

// Strips leading and trailing C0 controls and blanks, makes the text a scalar value string and then
// removes tabs and newlines (so a tab inside a broken sequence cannot join its pieces).
// The result is a view of `input` when nothing else needs doing, else of `storage`.
std::string_view preprocess(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.front()))) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.back()))) input.remove_suffix(1);
  // When the input has no tab or newline and is valid UTF-8 (or plain ASCII), the trimmed view of
  // the caller's input is returned and nothing is copied.
  bool non_ascii = false;
  const bool tabs = has_tab_or_newline(input, non_ascii);
  const bool valid = !non_ascii || detail::is_valid_utf8(input);
  if (!tabs && valid) return input;
  // Invalid UTF-8 goes through detail::to_scalar_values before tabs and newlines are erased, which
  // gives the order that the comment above describes.
  storage = valid ? std::string(input) : detail::to_scalar_values(input);
  std::erase_if(storage, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return storage;
}

// Copies every authority field from the base, including its absent or empty host.
void copy_authority(UrlRecord& url, const UrlRecord& base) {
  url.username = base.username;
  url.password = base.password;
  url.host_kind = base.host_kind;
  url.host = base.host;
  url.port = base.port;
}

// Also copies the opaque_path flag, so a path copied from a base is still treated as opaque or not
// in the same way.
void copy_path(UrlRecord& url, const UrlRecord& base) {
  url.opaque_path = base.opaque_path;
  url.path = base.path;
}

// Returns nullopt on any failure; base_url may be null, which makes the URL fail unless the input
// has a scheme.
std::optional<UrlRecord> run_parser(std::string_view in, const Url* base_url) {
  UrlRecord url;
  // The base's components are taken apart only when a relative state needs them.
  std::optional<UrlRecord> base_storage;
  // Stays null until need_base runs, and also stays null when no base URL was given.
  const UrlRecord* base = nullptr;
  const auto need_base = [&] {
    if (base == nullptr && base_url != nullptr) base = &base_storage.emplace(Parser::to_record(*base_url));
  };
  // Byte offsets into `in` where the authority and the host begin; -1 means that state has not
  // been entered yet.
  std::ptrdiff_t authority_begin = -1, host_begin = -1;
  bool segment_written = false;  // the path's current segment went into the path directly
  State state = State::SchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // -1 means no port digit has been seen since the last ":".
  long port_value = -1;
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  // Returns kEof for any index outside the input, so peeking past the end with p + 1 is allowed.
  const auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(i)]) : kEof;
  };
  const auto remaining_starts_with = [&](std::ptrdiff_t p, char c) { return at(p + 1) == c; };
  const auto rest = [&](std::ptrdiff_t p) {
    return p < n ? in.substr(static_cast<std::size_t>(p)) : std::string_view();
  };
  // Room for what the href holds before the path, and the part of the href written so far.
  const auto href_before_path = [&] {
    // The 16 extra bytes leave room for the separators and the port in front of the path.
    return url.scheme.size() + url.username.size() + url.password.size() + url.host.size() + 16;
  };
  const auto href_so_far = [&] {
    return href_before_path() + url.path.size() + (url.query ? url.query->size() + 1 : 0) + 1;
  };
  // A long component gets room at once for itself, so it never grows by copying, and for the rest of
  // the href, so that the href can be written into its buffer (Parser::to_url).
  const auto make_room = [](std::string& out, std::size_t needed) {
    if (out.capacity() < needed) out.reserve(needed);
  };
  const auto slice = [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    return in.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  };

  // `p` reaches one past the end (the end-of-file step); "decrease pointer" is `--p` before the `++p`.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      // A scheme must begin with an ASCII letter; anything else is read again from p in the
      // NoScheme state.
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer.push_back(to_lower(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(to_lower(c));
        } else if (c == ':') {
          url.set_scheme(buffer);
          buffer.clear();
          if (url.is_file) {
            state = State::File;
          } else if (url.special() && base_url != nullptr && base_url->scheme() == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // After the loop's ++p, the parser restarts at index 0 with the buffer cleared.
          p = -1;  // start over from the first code point
        }
        break;

      case State::NoScheme:
        need_base();
        // Without a base, or with a base that has an opaque path such as "mailto:x", only an input
        // that starts with "#" can be resolved.
        if (base == nullptr || (base->opaque_path && c != '#')) return std::nullopt;
        if (base->opaque_path && c == '#') {
          url.set_scheme(base->scheme);
          copy_path(url, *base);
          url.query = base->query;
          url.fragment.emplace();
          state = State::Fragment;
        } else if (!base->is_file) {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        need_base();
        // On "//" both slashes are used up, so the following state begins right after them.
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      // The scheme always comes from the base; the authority, path and query are copied only when
      // the input does not start with a slash.
      case State::Relative:
        need_base();
        url.set_scheme(base->scheme);
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          copy_authority(url, *base);
          copy_path(url, *base);
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      // A single slash against a special base, such as "/x", keeps the base's authority and
      // replaces its path.
      case State::RelativeSlash:
        need_base();
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          copy_authority(url, *base);
          state = State::Path;
          --p;
        }
        break;

      // Whether or not two slashes are present, the next state skips any run of slashes and
      // backslashes.
      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      // Each '@' ends a piece of userinfo: in "a:b@c@h" the first '@' gives username "a" and
      // password "b", and the second adds "%40c" to the password.
      case State::Authority:
        // The text since authority_begin is the standard's buffer; it is read in place.
        if (authority_begin < 0) authority_begin = p;
        if (c == '@') {
          std::string_view userinfo = slice(authority_begin, p);
          if (at_sign_seen) (password_token_seen ? url.password : url.username).append("%40");
          at_sign_seen = true;
          if (!password_token_seen) {
            const std::size_t colon = userinfo.find(':');
            detail::append_encoded_run(url.username, userinfo.substr(0, colon), EncodeSet::Userinfo);
            if (colon != std::string_view::npos) {
              password_token_seen = true;
              userinfo.remove_prefix(colon + 1);
            } else {
              userinfo = {};
            }
          }
          // The password takes every later piece: room for the rest of the authority, encoded, at once.
          if (!userinfo.empty() && url.password.empty()) {
            // Reserved once from the start of the password text up to the end of the authority,
            // since every later piece is added to the password.
            url.password.reserve(scanned_length(in, static_cast<std::size_t>(p) - userinfo.size(),
                                                url.special() ? kSpecialUserinfoScan : kUserinfoScan));
          }
          detail::append_encoded_run(url.password, userinfo, EncodeSet::Userinfo);
          authority_begin = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && p == authority_begin) return std::nullopt;
          // Moves back so the Host state begins right after the last '@', or at the start of the
          // authority when there was none.
          p = authority_begin - 1;
          state = State::Host;
        } else {
          p = find_stop(in, p, url.special() ? kSpecialAuthorityStops : kAuthorityStops) - 1;
        }
        break;

      // Colons are read as the start of a port only outside brackets, so "[::1]:80" splits at the
      // last colon.
      case State::Host:
        // The host is read in place, from host_begin.
        if (host_begin < 0) host_begin = p;
        if (c == ':' && !inside_brackets) {
          if (p == host_begin) return std::nullopt;
          auto host = detail::parse_host(slice(host_begin, p), !url.special());
          if (!host) return std::nullopt;
          url.host_kind = host->kind;
          url.host = std::move(host->text);
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (url.special() && p == host_begin) return std::nullopt;
          auto host = detail::parse_host(slice(host_begin, p), !url.special());
          if (!host) return std::nullopt;
          url.host_kind = host->kind;
          url.host = std::move(host->text);
          --p;
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          // Starts the search at p + 1 because c may itself be a bracket, which is a stop byte.
          p = find_stop(in, p + 1, url.special() ? kSpecialHostStops : kHostStops) - 1;
        }
        break;

      case State::Port:
        // With base 10, "0080" gives 80, and any run of digits above 65535 stays at 65536, so the
        // value cannot overflow.
        if (is_digit(c)) {
          // Any number of leading zeros is allowed; past 65535 it fails anyway, so it saturates there.
          port_value = std::min<long>((port_value < 0 ? 0 : port_value) * 10 + (c - '0'), 65536);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          // A ":" followed by no digits leaves the port unset instead of failing.
          if (port_value >= 0) {
            if (port_value > 65535) return std::nullopt;
            if (port_value == detail::default_port(url.scheme)) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port_value);
            }
            port_value = -1;
          }
          state = State::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      // The host starts out empty; a bare file path keeps it empty unless a file base provides
      // one.
      case State::File:
        need_base();
        url.set_scheme("file");
        url.host_kind = HostKind::Empty;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->is_file) {
          url.host_kind = base->host_kind;
          url.host = base->host;
          copy_path(url, *base);
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // A drive letter, as in "c:/x", starts a new path instead of shortening the base's
            // path.
            if (!starts_with_windows_drive_letter(rest(p))) {
              shorten_path(url);
            } else {
              url.clear_path();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        need_base();
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base != nullptr && base->is_file) {
            url.host_kind = base->host_kind;
            url.host = base->host;
            if (!starts_with_windows_drive_letter(rest(p)) && base->has_segments() &&
                is_normalized_windows_drive_letter(base->first_segment())) {
              url.append_segment(base->first_segment());
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            state = State::Path;  // the buffer becomes the path's first segment
          } else if (buffer.empty()) {
            url.host_kind = HostKind::Empty;
            url.host.clear();
            state = State::PathStart;
          } else {
            auto host = detail::parse_host(buffer, !url.special());
            if (!host) return std::nullopt;
            // A host that serializes to "localhost" is stored as an empty host.
            if (host->text == "localhost") {
              host->kind = HostKind::Empty;
              host->text.clear();
            }
            url.host_kind = host->kind;
            url.host = std::move(host->text);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      // For special URLs a leading slash or backslash is used up here, so the Path state does not
      // turn it into an empty first segment.
      case State::PathStart:
        if (url.special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      // The buffer holds the current segment until a slash, "?", "#" or kEof ends it and decides
      // whether it is a dot segment.
      case State::Path: {
        const bool slash = c == '/' || (url.special() && c == '\\');
        const ScanTable& table = url.special() ? kSpecialPathScan : kPathScan;
        if (c == kEof || slash || c == '?' || c == '#') {
          if (segment_written) {
            segment_written = false;
          } else if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash) url.append_segment("");
          } else if (is_single_dot(buffer) && !slash) {
            url.append_segment("");
          } else if (!is_single_dot(buffer)) {
            // Only the first segment of a file URL is normalized, so "C|" becomes "C:".
            if (url.is_file && !url.has_segments() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.append_segment(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else if (buffer.empty() && c != '.' && c != '%' && !(url.is_file && !url.has_segments())) {
          // Segments that cannot be dot segments or a drive letter go straight into the path, one run
          // of them at a time; the stop after the last is handled above without appending again.
          auto q = static_cast<std::size_t>(p);
          make_room(url.path, href_before_path() + url.path.size() + static_cast<std::size_t>(n - p));
          for (;;) {
            url.path.push_back('/');
            q = append_scanned(url.path, in, q, table);
            const std::size_t next = q + 1;
            // The run continues only while the next segment is not empty and also starts safely;
            // an empty segment, as in "a//b", falls back to the buffered path.
            const bool more = q < in.size() && (in[q] == '/' || (url.special() && in[q] == '\\')) &&
                              next < in.size() && table[static_cast<unsigned char>(in[next])] != kStop &&
                              in[next] != '.' && in[next] != '%';
            if (!more) break;
            q = next;
          }
          segment_written = true;
          // p is left just before the stop that ended the run; the loop's ++p moves onto it, and
          // the segment_written branch then skips appending that segment a second time.
          p = static_cast<std::ptrdiff_t>(q) - 1;
        } else {
          // Reads the rest of the segment into the buffer in one go and stops just before the byte
          // that ends it.
          p = static_cast<std::ptrdiff_t>(append_scanned(buffer, in, static_cast<std::size_t>(p), table)) - 1;
        }
        break;
      }

      // Opaque paths are only C0-percent-encoded, and "/" has no meaning inside them.
      case State::OpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c == ' ') {
          const int next = at(p + 1);
          url.path.append(next == '?' || next == '#' ? "%20" : " ");
        } else if (c != kEof) {
          p = static_cast<std::ptrdiff_t>(
                  append_scanned(url.path, in, static_cast<std::size_t>(p), kOpaquePathScan)) -
              1;
        }
        break;

      // The whole query up to "#" is encoded in one step; the ScanTable choice makes special
      // schemes encode the query with their own set.
      case State::Query:
        if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          const ScanTable& table = url.special() ? kSpecialQueryScan : kQueryScan;
          const std::size_t query_length = scanned_length(in, static_cast<std::size_t>(p), table);
          // The fragment, if any, follows raw in the input: its encoded length is not known yet.
          make_room(*url.query, href_so_far() + query_length + 16);
          const std::size_t end = append_scanned(*url.query, in, static_cast<std::size_t>(p), table);
          p = static_cast<std::ptrdiff_t>(end) - 1;
        }
        break;

      // The fragment runs to the end of the input, since its table has no stop bytes.
      case State::Fragment:
        if (c != kEof) {
          // href_so_far does not count the fragment, so its current size is added here.
          make_room(*url.fragment, href_so_far() + url.fragment->size() +
                                       scanned_length(in, static_cast<std::size_t>(p), kFragmentScan));
          p = static_cast<std::ptrdiff_t>(
                  append_scanned(*url.fragment, in, static_cast<std::size_t>(p), kFragmentScan)) -
              1;
        }
        break;
    }
    // States that see kEof and step back with --p bring p below n, so they run once more; the loop
    // ends only after a pass at p >= n.
    if (c == kEof && p >= n) break;
  }
  return url;
}

}  // namespace

// storage must outlive run_parser because preprocess may return a view into it.
std::optional<Url> parse(std::string_view input, const Url* base) {
  std::string storage;
  auto record = run_parser(preprocess(input, storage), base);
  if (!record) return std::nullopt;
  return Parser::to_url(std::move(*record));
}

}  // namespace lurdek::url

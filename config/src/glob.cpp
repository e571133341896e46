/*
 * Matches whole strings against shell-style patterns without recursion. is_valid_glob walks the
 * pattern once, skipping escaped bytes and whole bracket classes, and rejects a trailing backslash
 * or a class with no closing bracket. glob_matches calls it first, so match_from can assume every
 * '[' has a closing ']' and every backslash has a following byte. match_from compares byte by
 * byte, using class_length to measure classes and class_contains to test membership.
 */
#include "glob.hpp"

#include <cstddef>
#include <optional>

namespace lurdek::config {
namespace {

// Length of the class starting at pattern[at] == '[', including both brackets; none when unterminated.
std::optional<std::size_t> class_length(std::string_view pattern, std::size_t at) {
  std::size_t i = at + 1;
  if (i < pattern.size() && pattern[i] == '!') ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;  // a leading "]" is a member
  for (; i < pattern.size(); ++i) {
    // The first ']' after the optional '!' and the leading member closes the class. For "[!]a]" at
    // 0 this returns 4 - 0 + 1 = 5.
    if (pattern[i] == ']') return i - at + 1;
  }
  return std::nullopt;
}

bool class_contains(std::string_view body, unsigned char c) {
  bool negated = !body.empty() && body[0] == '!';
  if (negated) body.remove_prefix(1);
  bool found = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto low = static_cast<unsigned char>(body[i]);
    // A member followed by '-' and one more byte is a range. A '-' that comes first or last is a
    // literal, so "a-" holds 'a' and '-'.
    if (i + 2 < body.size() && body[i + 1] == '-') {
      const auto high = static_cast<unsigned char>(body[i + 2]);
      if (low <= c && c <= high) found = true;
      i += 2;
    } else if (low == c) {
      found = true;
    }
  }
  // Negation flips the result: for "!a-z", 'q' is found and so rejected.
  return found != negated;
}

bool match_from(std::string_view p, std::string_view t) {
  // Iterative matching with one backtrack point for the last "*": linear in practice, no recursion.
  std::size_t pi = 0, ti = 0;
  std::optional<std::size_t> star_p, star_t;
  while (ti < t.size()) {
    bool advanced = false;
    if (pi < p.size()) {
      const char c = p[pi];
      if (c == '*') {
        // Remembers where to resume the pattern and the text; a later '*' replaces an earlier one.
        star_p = ++pi;
        star_t = ti;
        continue;
      }
      std::size_t width = 0;  // pattern bytes consumed when this position matches t[ti]
      if (c == '?') {
        width = 1;
      } else if (c == '[') {
        // Dereferenced without a check, relying on is_valid_glob having accepted the pattern; the
        // escape branch likewise reads p[pi + 1] unchecked.
        const std::size_t length = *class_length(p, pi);
        if (class_contains(p.substr(pi + 1, length - 2), static_cast<unsigned char>(t[ti]))) width = length;
      } else if (c == '\\') {
        if (p[pi + 1] == t[ti]) width = 2;
      } else if (c == t[ti]) {
        width = 1;
      }
      if (width > 0) {
        pi += width;
        ++ti;
        advanced = true;
      }
    }
    // On a mismatch the star absorbs one more text byte and the pattern restarts just after it.
    // For "a*c" against "abc", 'c' fails on 'b', so ti becomes 2 and 'c' then matches.
    if (!advanced) {
      if (!star_p) return false;
      pi = *star_p;
      ti = ++*star_t;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Leftover stars match the empty rest, so "a**" matches "a", and an empty text matches only an
  // all-star pattern.
  return pi == p.size();
}

}  // namespace

bool is_valid_glob(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) return false;
      ++i;
    } else if (pattern[i] == '[') {
      const auto length = class_length(pattern, i);
      if (!length) return false;
      // Jumps to the closing ']' so that brackets and backslashes inside a class are not read as
      // escapes or new classes.
      i += *length - 1;
    }
  }
  return true;
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  return is_valid_glob(pattern) && match_from(pattern, text);
}

}  // namespace lurdek::config

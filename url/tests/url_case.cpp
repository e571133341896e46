/*
 * Loads the URL test data files into case structs for the parameterised tests. read_json opens a
 * file and parses it without exceptions, accepting only a top-level array; load_cases hands each
 * object in it to a per-kind reader lambda and skips other items. A required key that is missing
 * or mistyped throws a JSON exception, which empties the result and records the message, while
 * optional_string turns absent and non-string fields alike into no value.
 */
#include "url_case.hpp"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace lurdek::url::testing {
namespace {

std::optional<nlohmann::json> read_json(const std::string& path, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  // With exceptions off, bad syntax gives a discarded value instead of throwing.
  auto json = nlohmann::json::parse(file, nullptr, false);
  if (json.is_discarded() || !json.is_array()) {
    error = "not a JSON array: " + path;
    return std::nullopt;
  }
  return json;
}

std::optional<std::string> optional_string(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // A JSON null or number reads as no value, the same as an absent key.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Reads each object of the file's array into one case; plain strings are comments. Any item out of
// shape fails the whole file, so that a suite never runs on a partial list.
template <class Case, class ReadItem>
std::vector<Case> load_cases(const std::string& path, std::string& error, ReadItem read_item) {
  std::vector<Case> cases;
  auto json = read_json(path, error);
  if (!json) return cases;
  try {
    for (const auto& item : *json) {
      if (item.is_object()) cases.push_back(read_item(item));
    }
  } catch (const nlohmann::json::exception& e) {
    error = path + ": " + e.what();
    cases.clear();
  }
  return cases;
}

}  // namespace

std::vector<UrlCase> load_url_cases(const std::string& path, std::string& error) {
  return load_cases<UrlCase>(path, error, [](const nlohmann::json& item) {
    UrlCase c;
    // at() throws if the key is missing and get() if it is not a string; load_cases turns either
    // into a failed file.
    c.input = item.at("input").get<std::string>();
    c.base = optional_string(item, "base");
    // value() falls back to false only when the key is absent; a key of another type still throws.
    c.failure = item.value("failure", false);
    c.relative_to = optional_string(item, "relativeTo");
    c.href = optional_string(item, "href");
    c.protocol = optional_string(item, "protocol");
    c.username = optional_string(item, "username");
    c.password = optional_string(item, "password");
    c.host = optional_string(item, "host");
    c.hostname = optional_string(item, "hostname");
    c.port = optional_string(item, "port");
    c.pathname = optional_string(item, "pathname");
    c.search = optional_string(item, "search");
    c.hash = optional_string(item, "hash");
    c.origin = optional_string(item, "origin");
    c.search_params = optional_string(item, "searchParams");
    return c;
  });
}

std::vector<HostCase> load_host_cases(const std::string& path, std::string& error) {
  return load_cases<HostCase>(path, error, [](const nlohmann::json& item) {
    return HostCase{item.at("input").get<std::string>(), optional_string(item, "output")};
  });
}

std::vector<EncodingCase> load_encoding_cases(const std::string& path, std::string& error) {
  return load_cases<EncodingCase>(path, error, [](const nlohmann::json& item) {
    return EncodingCase{item.at("input").get<std::string>(),
                        item.at("output").at("utf-8").get<std::string>()};
  });
}

std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Control bytes, DEL, every byte from 0x80 up and the backslash itself are escaped, so byte
    // 0xC3 prints as the four characters \xC3 and a literal backslash cannot be mistaken for an
    // escape.
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace lurdek::url::testing

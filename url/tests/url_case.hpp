#pragma once
// Cases in the web-platform-tests URL JSON schema, read from the data files at run time.

#include <optional>
#include <string>
#include <vector>

namespace lurdek::url::testing {

struct UrlCase {
  std::string input;
  std::optional<std::string> base;
  bool failure = false;
  std::optional<std::string> relative_to;
  std::optional<std::string> href, protocol, username, password, host, hostname, port, pathname, search, hash,
      origin, search_params;
};

struct HostCase {
  std::string input;
  std::optional<std::string> output;  // none: the host must fail
};

struct EncodingCase {
  std::string input;
  std::string utf8_output;
};

// Each loader returns no cases and sets `error` when the file cannot be read.
std::vector<UrlCase> load_url_cases(const std::string& path, std::string& error);
std::vector<HostCase> load_host_cases(const std::string& path, std::string& error);
std::vector<EncodingCase> load_encoding_cases(const std::string& path, std::string& error);

// The input with control and non-ASCII bytes escaped, for naming a case.
std::string printable(const std::string& text);

}  // namespace lurdek::url::testing

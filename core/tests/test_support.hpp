#pragma once
// Small helpers shared by the rule tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lurdek/core/address.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::core::testing {

// The suffix as a std::string, so that cases can be written as "https://firma." + T + "/".
inline const std::string T(trusted_domain);

// Parses a URL that a test case relies on; a parse failure fails the test that asked for it.
inline url::Url parsed(std::string_view text) {
  std::optional<url::Url> url = url::parse(text);
  if (!url) {
    ADD_FAILURE() << "test URL does not parse: " << text;
    return url::Url();
  }
  return *url;
}

}  // namespace lurdek::core::testing

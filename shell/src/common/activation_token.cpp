/*
 * Reads the desktop's activation token from the first of two environment variables that gives a
 * non-empty value; taking it also unsets both, so later reads and child processes no longer see
 * it.
 */
#include "lurdek/shell/common/activation_token.hpp"

#include <cstdlib>

namespace lurdek::shell::common {

namespace {

constexpr const char* token_variables[] = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};

}  // namespace

std::string read_activation_token() {
  std::string token;
  for (const char* name : token_variables) {
    const char* value = std::getenv(name);
    // An empty first variable lets the second one through.
    if (token.empty() && value != nullptr) token = value;
  }
  return token;
}

std::string take_activation_token() {
  std::string token = read_activation_token();
  for (const char* name : token_variables) ::unsetenv(name);
  return token;
}

}  // namespace lurdek::shell::common

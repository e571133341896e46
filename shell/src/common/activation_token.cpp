#include "lurdek/shell/common/activation_token.hpp"

#include <cstdlib>

namespace lurdek::shell::common {

std::string take_activation_token() {
  std::string token;
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (token.empty() && value != nullptr) token = value;
    ::unsetenv(name);
  }
  return token;
}

}  // namespace lurdek::shell::common

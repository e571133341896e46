// The launcher's token is taken once from the environment and not left for children; read, it stays.
#include "lurdek/shell/common/activation_token.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lurdek::shell::common {
namespace {

void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(ActivationToken, XdgTokenFirstThenStartupIdAndNeitherLeftBehind) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> startup_id;
    std::string taken;
  };
  const Case cases[] = {
      {"wl-token-1", "host-42-0_TIME1234", "wl-token-1"},
      {std::nullopt, "host-42-0_TIME1234", "host-42-0_TIME1234"},
      {"", "_TIME99", "_TIME99"},  // an empty token is no token
      {"wl-token-2", std::nullopt, "wl-token-2"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    set_or_unset("XDG_ACTIVATION_TOKEN", c.xdg);
    set_or_unset("DESKTOP_STARTUP_ID", c.startup_id);
    EXPECT_EQ(read_activation_token(), c.taken) << c.taken;
    EXPECT_EQ(read_activation_token(), c.taken) << "read twice";  // reading leaves it in place
    EXPECT_EQ(take_activation_token(), c.taken) << c.taken;
    EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
    EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
    EXPECT_EQ(take_activation_token(), "");  // taken once
  }
}

}  // namespace
}  // namespace lurdek::shell::common

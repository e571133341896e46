// What travels with a request to come to front: kept for one present and not for long, handed to
// the programs the opener starts, and files of a burst shown together.
#include "desktop/activation.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "desktop/file_reveal.hpp"
#include "desktop/launch_context.hpp"

namespace lurdek::shell::gtk {
namespace {

using namespace std::chrono_literals;

TEST(PendingActivation, ServesOnePresentAndExpires) {
  PendingActivation pending(200ms);
  EXPECT_FALSE(pending.take());
  pending.keep({"token-1"});
  pending.keep({"token-2", true});  // the later request's token wins
  const auto taken = pending.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->token, "token-2");
  EXPECT_TRUE(taken->user_acted_now);
  EXPECT_FALSE(pending.take());  // a token is good for one present

  pending.keep({"token-3"});
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(pending.take());  // the desktop would refuse it by now
}

TEST(LaunchEnvironment, CarriesTheIdOrNoneOfOurs) {
  ::setenv("XDG_ACTIVATION_TOKEN", "left-over", 1);
  ::setenv("DESKTOP_STARTUP_ID", "left-over", 1);
  struct Case {
    std::string id;
    const char* expected;  // in both variables; null: absent
  };
  for (const Case& c : {Case{"host-1-0_TIME42", "host-1-0_TIME42"}, Case{"", nullptr}}) {
    GStrvPtr env = launch_environment(c.id);
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
      const char* value = g_environ_getenv(env.get(), name);
      if (c.expected) {
        EXPECT_STREQ(value, c.expected) << name;
      } else {
        EXPECT_EQ(value, nullptr) << name << " " << value;
      }
    }
    EXPECT_NE(g_environ_getenv(env.get(), "PATH"), nullptr);  // the rest of the environment stays
  }
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  ::unsetenv("DESKTOP_STARTUP_ID");
}

// Without a file manager on the bus each folder opens once for a burst, with the latest startup id.
TEST(FileReveal, ABurstIsShownTogetherAndAQuietGapStartsAnew) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved_bus = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  std::multimap<std::string, std::string> opened;  // folder -> startup id
  {
    FileReveal reveal([&](const std::string& folder, const std::string& id) { opened.emplace(folder, id); });
    const auto iterate_for = [](std::chrono::milliseconds span) {
      const auto end = std::chrono::steady_clock::now() + span;
      while (std::chrono::steady_clock::now() < end) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(5ms);
      }
    };
    reveal.add("file:///d/a/1.txt", "/d/a", "id_TIME1");
    iterate_for(100ms);
    reveal.add("file:///d/a/2.txt", "/d/a", "id_TIME2");
    reveal.add("file:///d/b/3.txt", "/d/b", "");
    EXPECT_TRUE(opened.empty());  // still gathering
    iterate_for(FileReveal::quiet + 600ms);
    EXPECT_EQ(opened, (std::multimap<std::string, std::string>{{"/d/a", "id_TIME2"}, {"/d/b", "id_TIME2"}}));

    opened.clear();
    reveal.add("file:///d/a/4.txt", "/d/a", "");
    iterate_for(FileReveal::quiet + 600ms);
    EXPECT_EQ(opened, (std::multimap<std::string, std::string>{{"/d/a", ""}}));
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
}

}  // namespace
}  // namespace lurdek::shell::gtk

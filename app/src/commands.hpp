#pragma once
// The setup page's three commands: check_address, connect and resume.

#include <optional>
#include <string>
#include <string_view>

#include "desktop_info_request.hpp"
#include "lurdek/shell/app.hpp"
#include "lurdek/shell/command.hpp"

namespace lurdek::app {

// The answer of check_address.
struct Business {
  std::string brand_name;
  bool demo = false;
  std::optional<std::string> logo_url;
  std::optional<std::string> update;
};

// The answer of resume.
struct ResumeState {
  enum class Kind { Setup, Opening, Offline, Update };
  Kind kind = Kind::Setup;
  std::optional<std::string> message;  // Offline and Update only
};

// Compact JSON: {"brand_name":…,"demo":…,"logo_url":…,"update":…}.
std::string to_json(const Business& business);
// Compact JSON: {"state":…} or {"state":…,"message":…}.
std::string to_json(const ResumeState& state);

// The business as check_address shows it: logo_path joined to canonical (null when absent or
// unparsable) and the version message.
Business business_for(const url::Url& canonical, const core::DesktopInfo& info);

inline constexpr std::string_view no_stavrik_configured_log =
    "Einrichtungsseite: noch kein Betrieb eingerichtet";

// Starts the named command as a detached task and returns at once; false for any other name.
bool dispatch_command(shell::AppHandle& app, shell::CommandRequest request);
// The same with another way to reach the desktop information endpoint.
bool dispatch_command(shell::AppHandle& app, shell::CommandRequest request, DesktopInfoSource source);

}  // namespace lurdek::app

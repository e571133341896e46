#pragma once
// The fixed configuration the shell is started with.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/config/packed_assets.hpp"
#include "lurdek/config/permissions.hpp"
#include "lurdek/expected.hpp"

namespace lurdek::config {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build_metadata;
};

struct WindowPattern {
  std::string pattern;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Icon {
  std::uint32_t width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // row by row, 4 bytes a pixel; lives in the program image
};

// Names of the shell's page scripts, in injection order.
enum class GlobalScript { Core, Autostart, LinkDelivery, Opener, WindowGeometry };

struct AppContext {
  std::string display_name;
  std::string program_version;
  std::string bundle_identifier;
  std::vector<std::string> declared_windows;
  bool global_bridge = true;
  std::vector<GlobalScript> global_scripts;
  std::string security_policy;
  bool policy_extension = true;
  bool freeze_prototypes = false;
  std::string isolation;  // empty: none
  std::string page_folder;
  std::vector<std::string> icon_paths;
  Icon default_window_icon;
  std::vector<std::string> url_schemes;
  PackageInfo package;
  WindowPattern main_window_pattern;
  PermissionTables permission_tables;
  const PackedAssets* page_assets = nullptr;
};

inline constexpr std::string_view bundle_identifier = "de.lurdek.ai";
inline constexpr std::string_view display_name = "Lurdek AI";
inline constexpr std::string_view ipc_origin = "http://ipc.localhost";

// The content security policy of the packed pages.
std::string security_policy();
// A page body with its nonce placeholders filled, and the policy made for this one response from the
// same filling: "script-src" gets the page's nonce and hash sources, "style-src" its nonce sources.
struct ServedPage {
  std::vector<std::uint8_t> body;
  std::string policy;
};
// Placeholders a packed page may hold where a nonce belongs, e.g. nonce="{{script-nonce}}".
inline constexpr std::string_view script_nonce_placeholder = "{{script-nonce}}";
inline constexpr std::string_view style_nonce_placeholder = "{{style-nonce}}";
// The packed page at `page_key` with fresh nonces in place of its placeholders; none without such a page.
std::optional<ServedPage> serve_page(const AppContext& context, std::string_view page_key);

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" as semantic versioning writes it; an error text otherwise.
Expected<SemanticVersion> parse_semantic_version(std::string_view text);
// A window-label glob ("*", "?", "[...]", "\" escapes); an error text for an unterminated class or escape.
Expected<WindowPattern> parse_window_pattern(std::string_view text);
// True when the whole label matches the pattern, byte for byte ("main" matches only "main").
bool matches(const WindowPattern& pattern, std::string_view label);

// Builds the whole record; an error when one of the two parsed values is invalid (fatal for the caller).
Expected<AppContext> build_app_context(const PackedAssets& assets);

// The 32 x 32 RGBA default icon decoded at build time from config/icons/32x32.png.
Icon default_window_icon();

}  // namespace lurdek::config

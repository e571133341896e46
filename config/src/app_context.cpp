/*
 * Assembles the AppContext the shell starts with. The program version and the window pattern main
 * are parsed first, and the first parse error is returned before any field is filled. Everything
 * else is fixed text and lists, the built-in icon, and the permission tables from
 * shell_permission_tables.
 */
#include "lurdek/config/app_context.hpp"

#include "lurdek/core/version.hpp"

namespace lurdek::config {

Expected<AppContext> build_app_context(const PackedAssets& assets) {
  auto version = parse_semantic_version(core::program_version);
  if (!version) return unexpected(version.error());
  auto main_pattern = parse_window_pattern("main");
  if (!main_pattern) return unexpected(main_pattern.error());

  AppContext context;
  context.display_name = std::string(display_name);
  context.program_version = std::string(core::program_version);
  context.bundle_identifier = std::string(bundle_identifier);
  context.global_bridge = true;
  context.global_scripts = {GlobalScript::Core, GlobalScript::Autostart, GlobalScript::LinkDelivery,
                            GlobalScript::Opener, GlobalScript::WindowGeometry};
  context.security_policy = security_policy();
  context.policy_extension = true;
  context.freeze_prototypes = false;
  context.isolation.clear();
  context.page_folder = "../ui";
  context.icon_paths = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"};
  context.default_window_icon = default_window_icon();
  context.url_schemes = {"zuvodazi"};
  // Dereferencing version is valid here because a failed parse already returned above.
  context.package = PackageInfo{
      .name = "Lurdek AI",
      .version = std::move(*version),
      .authors = "Lurdek AI",
      .description = "Lurdek AI \u2013 eigenes Programmfenster zum Stavrik",
      .package_name = "lurdek-ai-desktop",
  };
  context.main_window_pattern = std::move(*main_pattern);
  context.permission_tables = shell_permission_tables();
  // Only the address is stored, so the assets passed in must outlive the returned context.
  context.page_assets = &assets;
  return context;
}

}  // namespace lurdek::config

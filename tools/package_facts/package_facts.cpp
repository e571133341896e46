// Prints the package facts of the program's configuration, one "key=value" line each, for the
// Debian package's control data, so the package says what the program reports about itself.
#include <cstdio>
#include <string>

#include "lurdek/config/app_context.hpp"

int main() {
  auto context = lurdek::config::build_app_context(lurdek::config::program_assets());
  if (!context) {
    std::fprintf(stderr, "package_facts: %s\n", context.error().c_str());
    return 1;
  }
  const auto& package = context->package;
  const auto& v = package.version;
  const std::string version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                              std::to_string(v.patch) + (v.pre_release.empty() ? "" : "~" + v.pre_release);
  std::printf("package_name=%s\nversion=%s\nmaintainer=%s\ndescription=%s\nbundle_identifier=%s\n",
              package.package_name.c_str(), version.c_str(), package.authors.c_str(),
              package.description.c_str(), context->bundle_identifier.c_str());
  return 0;
}

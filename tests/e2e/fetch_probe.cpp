// Asks the program's own desktop information request for one address and prints what it gave,
// as one JSON line: {"ok":true,"info":{…},"ms":…} or {"ok":false,"error":"…","ms":…}.
// The end-to-end tests run it in the test world against the fake Stavrik's failure modes.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "desktop_info_request.hpp"
#include "lurdek/url/url.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
    return 2;
  }
  const auto address = lurdek::url::parse(argv[1]);
  if (!address) {
    std::fprintf(stderr, "not a URL: %s\n", argv[1]);
    return 2;
  }
  const auto begin = std::chrono::steady_clock::now();
  const auto result = lurdek::app::fetch_desktop_info(*address);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();

  nlohmann::json line;
  line["ok"] = result.has_value();
  if (result) {
    const auto& info = *result;
    line["info"] = {{"product", info.product},
                    {"brand_name", info.brand_name},
                    {"stavrik_path", info.stavrik_path},
                    {"logo_path", info.logo_path ? nlohmann::json(*info.logo_path) : nlohmann::json(nullptr)},
                    {"identity_origins", info.identity_origins},
                    {"demo", info.demo},
                    {"minimum_app_version", info.minimum_app_version}};
  } else {
    line["error"] = result.error();
  }
  line["ms"] = ms;
  std::cout << line.dump() << std::endl;
  return 0;
}

#include "curl_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace lurdek::app {
namespace {

// The name the build linked against: libcurl's ABI has carried this name since version 7.16.
constexpr const char* kCurlSoname = "libcurl.so.4";

template <class Function>
bool resolve(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(library, name));
  return out != nullptr;
}

const CurlLibrary* load() {
  void* library = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static CurlLibrary curl;
  decltype(&curl_global_init) global_init = nullptr;
  if (!resolve(library, "curl_global_init", global_init) ||
      !resolve(library, "curl_easy_init", curl.easy_init) ||
      !resolve(library, "curl_easy_setopt", curl.easy_setopt) ||
      !resolve(library, "curl_easy_perform", curl.easy_perform) ||
      !resolve(library, "curl_easy_cleanup", curl.easy_cleanup) ||
      global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    dlclose(library);
    return nullptr;
  }
  return &curl;  // the library stays loaded for the rest of the process
}

}  // namespace

const CurlLibrary* curl_library() {
  static std::once_flag once;
  static const CurlLibrary* loaded = nullptr;
  std::call_once(once, [] { loaded = load(); });
  return loaded;
}

}  // namespace lurdek::app

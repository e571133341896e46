#include "lurdek/core/sha256.hpp"

#include <dlfcn.h>
#include <openssl/evp.h>

namespace lurdek::core {
namespace {

struct Digest {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
};

template <class Function>
bool resolve(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(library, name));
  return out != nullptr;
}

// Loaded once, for the rest of the process; none when the library or one of its symbols is missing.
std::optional<Digest> load() {
  void* library = dlopen(LURDEK_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  Digest found;
  if (!resolve(library, "EVP_Digest", found.digest) || !resolve(library, "EVP_sha256", found.sha256)) {
    dlclose(library);
    return std::nullopt;
  }
  return found;
}

}  // namespace

std::optional<std::array<std::uint8_t, 32>> sha256(std::string_view data) {
  static const std::optional<Digest> library = load();
  if (!library) return std::nullopt;
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (library->digest(data.data(), data.size(), digest.data(), &length, library->sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace lurdek::core

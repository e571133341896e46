// The content security policy and its per-response extension for packed HTML pages.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "lurdek/config/app_context.hpp"
#include "lurdek/core/address.hpp"
#include "lurdek/core/base64.hpp"

namespace lurdek::config {
namespace {

// 128 random bits in standard base64; getentropy cannot fail for 16 bytes short of a broken kernel.
std::string fresh_nonce() {
  std::array<std::uint8_t, 16> random{};
  if (getentropy(random.data(), random.size()) != 0) std::abort();
  return core::encode_base64(random, core::Base64::standard);
}

// Replaces each placeholder with its own fresh nonce; returns the policy sources for them.
std::string fill_nonces(std::string& body, std::string_view placeholder) {
  std::string sources;
  std::size_t at = 0;
  while ((at = body.find(placeholder, at)) != std::string::npos) {
    const std::string nonce = fresh_nonce();
    body.replace(at, placeholder.size(), nonce);
    at += nonce.size();
    sources += " 'nonce-" + nonce + "'";
  }
  return sources;
}

// Appends `extra` to the directive named `name` ("script-src") of a "; "-joined policy.
std::string extend_directive(const std::string& policy, std::string_view name, const std::string& extra) {
  if (extra.empty()) return policy;
  std::string out;
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find("; ", start);
    if (end == std::string::npos) end = policy.size();
    std::string directive = policy.substr(start, end - start);
    if (directive.compare(0, name.size(), name) == 0 &&
        (directive.size() == name.size() || directive[name.size()] == ' ')) {
      directive += extra;
    }
    if (!out.empty()) out += "; ";
    out += directive;
    start = end + 2;
  }
  return out;
}

}  // namespace

std::string security_policy() {
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' https://*." +
         std::string(core::trusted_domain) + "; connect-src ipc: " + std::string(ipc_origin) +
         "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::optional<ServedPage> serve_page(const AppContext& context, std::string_view page_key) {
  if (context.page_assets == nullptr) return std::nullopt;
  auto bytes = context.page_assets->get(page_key);
  if (!bytes) return std::nullopt;
  if (!context.policy_extension) return ServedPage{std::move(*bytes), context.security_policy};
  std::string body(bytes->begin(), bytes->end());
  std::string script_sources = fill_nonces(body, script_nonce_placeholder);
  for (const auto source : context.page_assets->hash_sources(page_key))
    script_sources += " " + std::string(source);
  const std::string style_sources = fill_nonces(body, style_nonce_placeholder);
  std::string policy = extend_directive(context.security_policy, "script-src", script_sources);
  policy = extend_directive(policy, "style-src", style_sources);
  return ServedPage{std::vector<std::uint8_t>(body.begin(), body.end()), std::move(policy)};
}

}  // namespace lurdek::config

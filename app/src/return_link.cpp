/*
 * Reads the sign-in return links. read_links turns the event's JSON payload into URLs and rejects
 * the whole payload if any element is wrong. check_return_link accepts only zuvodazi links to the
 * host anmeldung whose stavrik value is exactly an https origin and whose code has an accepted
 * length and characters.
 */
#include "return_link.hpp"

#include <nlohmann/json.hpp>

#include "lurdek/core/navigation.hpp"
#include "lurdek/core/signin.hpp"

namespace lurdek::app {
namespace {

constexpr std::string_view kReturnScheme = "zuvodazi";
constexpr std::string_view kReturnHost = "anmeldung";
constexpr std::size_t kMinCodeLength = 32;
constexpr std::size_t kMaxCodeLength = 128;

}  // namespace

std::optional<std::vector<url::Url>> read_links(std::string_view payload) {
  // Without exceptions, malformed JSON yields a discarded value, which is not an array, so it ends
  // as none.
  const auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return std::nullopt;
  std::vector<url::Url> links;
  for (const auto& element : json) {
    if (!element.is_string()) return std::nullopt;
    auto link = url::parse(element.get_ref<const std::string&>());
    if (!link) return std::nullopt;
    links.push_back(std::move(*link));
  }
  return links;
}

std::optional<ReturnLink> check_return_link(const url::Url& link) {
  if (link.scheme() != kReturnScheme) return std::nullopt;
  // host() is optional, so a link with no host never matches.
  if (link.host() != std::optional<std::string_view>(kReturnHost)) return std::nullopt;
  auto stavrik = core::single_query_value(link, "stavrik");
  if (!stavrik) return std::nullopt;
  auto code = core::single_query_value(link, "code");
  if (!code) return std::nullopt;
  const auto stavrik_url = url::parse(*stavrik);
  if (!stavrik_url) return std::nullopt;
  const auto origin = core::https_origin(*stavrik_url);
  if (!origin) return std::nullopt;
  // Code lengths from 32 to 128 bytes pass: a code of 31 bytes is refused, one of 32 bytes goes on
  // to the character test.
  if (code->size() < kMinCodeLength || code->size() > kMaxCodeLength || core::has_bad_token_char(*code)) {
    return std::nullopt;
  }
  // Only the exact origin form: no path (not even "/"), lower-case host, no default port.
  if (*origin != *stavrik) return std::nullopt;
  return ReturnLink{std::move(*stavrik), std::move(*code)};
}

}  // namespace lurdek::app

#pragma once
// Replaces the Stavrik's sign-in page by a sign-in in the default browser with a proof key (S256).

#include <cstdint>
#include <functional>
#include <span>

#include "lurdek/shell/app.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::app {

// Fills the bytes with cryptographic randomness; false when the system has none to give.
using EntropySource = std::function<bool(std::span<std::uint8_t, 32>)>;

// The system's source: getentropy.
bool system_entropy(std::span<std::uint8_t, 32> bytes);

// Stores the pending sign-in and opens "{origin}{path_prefix}/desktop/start?challenge=…" in the browser.
void start_browser_sign_in(shell::AppHandle& app, const url::Url& sign_in_page,
                           const EntropySource& entropy = system_entropy);

}  // namespace lurdek::app

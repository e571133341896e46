#pragma once
// Fills the allow-list for a Stavrik and sends the main window to it.

#include <string>
#include <string_view>
#include <vector>

#include "lurdek/core/navigation.hpp"
#include "lurdek/expected.hpp"
#include "lurdek/shell/app.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::app {

inline constexpr std::string_view internal_error_sentence = "Interner Fehler im Programm.";
inline constexpr std::string_view main_window_missing_sentence = "Das Programmfenster fehlt.";
inline constexpr std::string_view open_failed_sentence = "Das Stavrik konnte nicht geöffnet werden.";
inline constexpr std::string_view main_window_label = "main";

// The allow-list for a Stavrik: its https origin and the https origins among the identity origins,
// in order, duplicates kept; entries that do not parse or are not https with a host are left out.
core::Allowed allowed_for(const url::Url& address, const std::vector<std::string>& identity_origins);

// Replaces the allow-list (released before any window is touched), then posts the navigation of
// "main" to target. Fails with one of the three sentences above.
Status open_stavrik(shell::AppHandle& app, const url::Url& address,
                    const std::vector<std::string>& identity_origins, url::Url target);

}  // namespace lurdek::app

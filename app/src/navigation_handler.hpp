#pragma once
// Every navigation of every web view passes here: allowed, refused, sent to the browser or turned into a
// sign-in.

#include "lurdek/shell/app.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::app {

// True when the view may load the target.
bool handle_navigation(shell::AppHandle& app, const url::Url& target);

}  // namespace lurdek::app

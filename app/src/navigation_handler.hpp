#pragma once
// Every navigation of every web view passes here: allowed, refused, sent to the browser or turned into a
// sign-in.

#include "lurdek/shell/app.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::app {

// True when the view may load the target. Only a navigation the user started opens the browser, so
// a frame's navigation never does; a sign-in also starts from a server's redirect.
bool handle_navigation(shell::AppHandle& app, const url::Url& target,
                       const shell::NavigationCause& cause = shell::user_navigation);

}  // namespace lurdek::app

#pragma once
// Every navigation of every web view passes here: allowed, refused, sent to the browser or turned into a
// sign-in.

#include "lurdek/shell/app.hpp"
#include "lurdek/url/url.hpp"

namespace lurdek::app {

// Whether the view may load the target. The page's own frame follows the navigation rule whether or
// not the user started it; a frame's navigation that the rule would send to the browser or to the
// sign-in is refused and logged as blocked. When that is so and the frame is not known yet, nothing is
// logged or done: the backend is asked to find out.
shell::NavigationAnswer handle_navigation(shell::AppHandle& app, const url::Url& target,
                                          const shell::NavigationCause& cause = shell::user_navigation);

}  // namespace lurdek::app

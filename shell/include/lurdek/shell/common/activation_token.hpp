#pragma once
// The token a launcher gave this process for bringing its window to front.

#include <string>

namespace lurdek::shell::common {

// XDG_ACTIVATION_TOKEN (Wayland's xdg-activation), else DESKTOP_STARTUP_ID (X11 startup
// notification), else empty. Both variables are removed, so that no child started later presents
// itself with a token that was not given to it. Changes the environment: call it before other
// threads start.
std::string take_activation_token();
// The same token, the environment left as it is: for the front binary, whose environment the windowed
// program inherits when no instance takes the start.
std::string read_activation_token();

}  // namespace lurdek::shell::common

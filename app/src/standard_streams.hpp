#pragma once
// The three standard descriptors, made safe before anything else opens a file or a connection.

namespace lurdek::app {

// Reopens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no later file or
// connection (the X display among them) takes one of them and receives log lines.
void open_missing_standard_streams();

}  // namespace lurdek::app

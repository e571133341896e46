// The installed `lurdek-ai`: hands this start to a running instance without loading any GUI library,
// and otherwise becomes the windowed program, whose own single-instance step settles a start racing it.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "lurdek/config/app_context.hpp"
#include "lurdek/shell/common/activation_token.hpp"
#include "lurdek/shell/common/paths.hpp"
#include "lurdek/shell/common/single_instance.hpp"
#include "lurdek/shell/common/start_trace.hpp"
#include "standard_streams.hpp"
#include "windowed_program.hpp"

int main(int argc, char** argv) {
  namespace common = lurdek::shell::common;
  common::trace_start_phase("front");
  lurdek::app::open_missing_standard_streams();
  // Without a runtime folder there is nobody to hand over to; the windowed program reports why.
  if (auto folder = common::runtime_dir(lurdek::config::bundle_identifier)) {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    // Read, not taken: the windowed program takes it when no instance answers.
    const common::SecondStart start{
        {argv, argv + argc}, ec ? std::string() : cwd.string(), common::read_activation_token()};
    common::SingleInstance running(*folder / common::single_instance_socket_name);
    if (running.try_hand_over(start)) {
      common::trace_start_phase("handed over");
      return 0;
    }
  }
  return lurdek::app::front::start_windowed_program(argv);
}

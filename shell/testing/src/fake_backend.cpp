/*
 * Builds one FakeApp per build call with a fresh shared journal and the backend's scenario. The
 * app becomes current only if its build succeeds. A build that fails with handed_over_error also
 * records the configured process arguments and working directory as a hand-over.
 */
#include "lurdek/shell/testing/fake_shell.hpp"

namespace lurdek::shell::testing {

Expected<std::unique_ptr<App>> FakeBackend::build(BuildSpec spec, config::AppContext context) {
  // Cleared first, so a failed build leaves no app from an earlier build reachable through app_.
  app_ = nullptr;
  journal_ = std::make_shared<std::vector<std::string>>();
  auto app = std::make_unique<FakeApp>(std::move(spec), std::move(context), journal_, options_.scenario);
  if (auto status = app->build(options_.earlier_instance_running); !status) {
    if (status.error() == handed_over_error)
      hand_overs_.emplace_back(options_.process_args, options_.process_cwd);
    return unexpected(status.error());
  }
  app_ = app.get();
  return std::unique_ptr<App>(std::move(app));
}

}  // namespace lurdek::shell::testing

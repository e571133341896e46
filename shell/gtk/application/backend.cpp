/*
 * Provides the GTK backend: build makes a GtkApp from the spec and context, starts it, and hands
 * it out as an App only when start succeeds, else returns start's error.
 */
#include "lurdek/shell/gtk/backend.hpp"

#include "application/gtk_app.hpp"

namespace lurdek::shell::gtk {
namespace {

class GtkBackend final : public Backend {
 public:
  Expected<std::unique_ptr<App>> build(BuildSpec spec, config::AppContext context) override {
    auto app = std::make_unique<GtkApp>(std::move(spec), std::move(context));
    if (auto started = app->start(); !started) return unexpected(started.error());
    return std::unique_ptr<App>(std::move(app));
  }
};

}  // namespace

std::unique_ptr<Backend> make_gtk_backend() { return std::make_unique<GtkBackend>(); }

}  // namespace lurdek::shell::gtk

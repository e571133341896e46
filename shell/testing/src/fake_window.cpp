/*
 * Imitates shell windows, script dialogs and a tray for tests. A FakeWindow keeps its state in
 * memory, records each applied operation in ops_, and lets tests inject failures by operation
 * name. Operations called off the main thread are posted to the FakeRuntime's main queue and take
 * effect only when that queue runs, while queries answer at once from the current state. A close
 * raises CloseRequested to the listeners. An unprevented close destroys the window, which raises
 * Destroyed and then calls the owner's on_destroyed callback.
 */
#include <atomic>

#include "lurdek/shell/testing/fake_shell.hpp"

namespace lurdek::shell::testing {

FakeScriptDialog::FakeScriptDialog(Kind kind, std::string message, std::optional<std::string> default_text)
    : kind_(kind), message_(std::move(message)), default_text_(std::move(default_text)) {}

// Only the first call's answer is kept; answers_ keeps counting calls, so every later answer is
// ignored.
void FakeScriptDialog::answer(bool confirmed, std::optional<std::string> text) {
  if (answers_++ > 0) return;  // a dialog is answered at most once
  confirmed_ = confirmed;
  text_ = std::move(text);
}

FakeWindow::FakeWindow(WindowBuilder builder, std::weak_ptr<FakeRuntime> runtime,
                       std::function<void(FakeWindow&)> on_destroyed)
    : builder_(std::move(builder)),
      runtime_(std::move(runtime)),
      on_destroyed_(std::move(on_destroyed)),
      related_view_(std::make_shared<FakeRelatedView>(builder_.label)) {
  state_.visible = builder_.visible;
  // Focus is granted only to a window that starts visible, so a hidden builder with focused set
  // starts unfocused.
  state_.focused = builder_.visible && builder_.focused;
  state_.title = builder_.title;
  // Size and position keep their defaults unless the builder gives them. The builder's values are
  // cast to the state's fixed-width integer types.
  if (builder_.inner_size) {
    state_.size = {static_cast<std::uint32_t>(builder_.inner_size->width),
                   static_cast<std::uint32_t>(builder_.inner_size->height)};
  }
  if (builder_.position) {
    state_.position = {static_cast<std::int32_t>(builder_.position->x),
                       static_cast<std::int32_t>(builder_.position->y)};
  }
  url_ = builder_.url;
}

// A given error makes every later call of that operation or query fail with it until the failure
// is cleared. Passing no error clears it, and clearing a name that was never set does nothing.
void FakeWindow::fail(const std::string& name, std::optional<std::string> error) {
  if (error) {
    failures_[name] = std::move(*error);
  } else {
    failures_.erase(name);
  }
}

// A destroyed window fails at once. Off the main thread, the effect is posted and success is
// returned even if the effect is skipped later. On the main thread, an injected failure is
// returned; otherwise the effect runs now.
Status FakeWindow::operate(const std::string& name, std::function<void()> effect) {
  if (destroyed_) return unexpected("the window " + label() + " is closed");
  // Without a live runtime, the call is treated as being on the main thread and the effect runs
  // immediately.
  auto runtime = runtime_.lock();
  if (runtime && !runtime->on_main_thread()) {
    // As the real shell: posted to the main loop, and the caller does not wait for the effect.
    std::weak_ptr<FakeWindow> weak = weak_from_this();
    runtime->post_main([weak, name, effect = std::move(effect)] {
      auto self = weak.lock();
      if (!self || self->destroyed_ || self->failures_.contains(name)) return;
      effect();
    });
    return {};
  }
  if (auto it = failures_.find(name); it != failures_.end()) return unexpected(it->second);
  effect();
  return {};
}

Status FakeWindow::show() {
  return operate("show", [this] {
    state_.visible = true;
    ops_.push_back("show");
  });
}

Status FakeWindow::hide() {
  // Hiding also drops focus, as the constructor does for a window that starts hidden.
  return operate("hide", [this] {
    state_.visible = false;
    state_.focused = false;
    ops_.push_back("hide");
  });
}

Status FakeWindow::unminimize() {
  return operate("unminimize", [this] {
    state_.minimized = false;
    ops_.push_back("unminimize");
  });
}

Status FakeWindow::set_focus() {
  return operate("set_focus", [this] {
    state_.focused = true;
    ops_.push_back("set_focus");
  });
}

Status FakeWindow::close() {
  return operate("close", [this] {
    ops_.push_back("close");
    // Listeners run inside the effect. Only an unprevented close destroys the window, the same
    // rule request_close applies, except that close never reports whether it was prevented.
    if (!raise(WindowEventKind::CloseRequested)) destroy();
  });
}

Status FakeWindow::navigate(const url::Url& url) {
  return operate("navigate", [this, url] {
    url_ = url;
    ops_.push_back("navigate " + url.href());
  });
}

Status FakeWindow::eval(std::string script) {
  // The script is only recorded, never run.
  return operate("eval", [this, script = std::move(script)] { ops_.push_back("eval " + script); });
}

template <class T>
Expected<T> FakeWindow::query(const std::string& name, T value) {
  // A query from a worker waits for the main thread's answer; here that answer is immediate.
  if (destroyed_) return unexpected("the window " + label() + " is closed");
  if (auto it = failures_.find(name); it != failures_.end()) return unexpected(it->second);
  return value;
}

Expected<bool> FakeWindow::is_visible() { return query("is_visible", state_.visible); }
Expected<bool> FakeWindow::is_focused() { return query("is_focused", state_.focused); }
Expected<bool> FakeWindow::is_minimized() { return query("is_minimized", state_.minimized); }
Expected<PhysicalPosition> FakeWindow::outer_position() { return query("outer_position", state_.position); }
Expected<PhysicalSize> FakeWindow::inner_size() { return query("inner_size", state_.size); }
Expected<std::string> FakeWindow::title() { return query("title", state_.title); }

void FakeWindow::on_window_event(WindowEventListener listener) { listeners_.push_back(std::move(listener)); }

Status FakeWindow::set_script_dialog_handler(ScriptDialogHandler handler) {
  // Installing the handler is main-thread only: off the main thread it fails at once instead of
  // posting.
  if (auto runtime = runtime_.lock(); runtime && !runtime->on_main_thread()) {
    return unexpected(std::string("set_script_dialog_handler off the main thread"));
  }
  if (auto it = failures_.find("set_script_dialog_handler"); it != failures_.end()) {
    return unexpected(it->second);
  }
  script_dialog_handler_ = std::move(handler);
  return {};
}

bool FakeWindow::raise(WindowEventKind kind) {
  auto prevented = std::make_shared<bool>(false);
  // Only a CloseRequested event gets the shared flag. For every other kind the returned value
  // therefore stays false.
  WindowEvent event(kind, kind == WindowEventKind::CloseRequested ? prevented : nullptr);
  // A copy: a listener may register another one.
  auto listeners = listeners_;
  for (auto& listener : listeners) {
    // Empty listener functions are skipped.
    if (listener) listener(event);
  }
  return *prevented;
}

bool FakeWindow::request_close() {
  // A destroyed window reports no prevention and raises nothing.
  if (destroyed_) return false;
  bool prevented = raise(WindowEventKind::CloseRequested);
  if (!prevented) destroy();
  return prevented;
}

void FakeWindow::destroy() {
  // Guarded so that Destroyed is raised and on_destroyed_ is called at most once, even if a
  // listener triggers another close.
  if (destroyed_) return;
  destroyed_ = true;
  state_.visible = false;
  state_.focused = false;
  raise(WindowEventKind::Destroyed);
  // Runs after the listeners have seen Destroyed, with destroyed_ already set.
  if (on_destroyed_) on_destroyed_(*this);
}

bool FakeWindow::decide_navigation(const url::Url& url, const NavigationCause& cause) {
  // Without an on_navigation callback, every navigation is allowed to load.
  return builder_.on_navigation ? builder_.on_navigation(url, cause) == NavigationAnswer::Load : true;
}

void FakeWindow::page_load(const url::Url& url, PageLoadEvent event) {
  // Only Started changes the URL; later events of the same load leave it as it is.
  if (event == PageLoadEvent::Started) url_ = url;
  if (builder_.on_page_load) builder_.on_page_load(*this, url, event);
}

NewWindowResponse FakeWindow::request_new_window(const url::Url& url, std::optional<LogicalSize> size,
                                                 std::optional<LogicalPosition> position,
                                                 std::optional<std::uint64_t> user_activation) {
  // Without an on_new_window callback, the default-constructed response is returned.
  if (!builder_.on_new_window) return {};
  // Every request from this window passes the same related_view_ object to the callback.
  NewWindowRequest request{url, size, position, related_view_, user_activation};
  return builder_.on_new_window(request);
}

std::uint64_t FakeWindow::fresh_user_activation() {
  // A process-wide counter starting at 1. It is atomic so that workers may draw tokens too, and
  // each call returns a distinct value.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

bool FakeWindow::download(DownloadEvent& event) {
  // A missing or empty download callback lets the download proceed.
  if (!builder_.on_download || !*builder_.on_download) return true;
  return (*builder_.on_download)(*this, event);
}

std::shared_ptr<FakeScriptDialog> FakeWindow::script_dialog(ScriptDialog::Kind kind, std::string message,
                                                            std::optional<std::string> default_text) {
  auto dialog = std::make_shared<FakeScriptDialog>(kind, std::move(message), std::move(default_text));
  // The handler gets the dialog before it is returned, so it may answer at once. Without a
  // handler, the dialog stays unanswered for the test to answer.
  if (script_dialog_handler_) script_dialog_handler_(*this, dialog);
  return dialog;
}

Status FakeTray::set_checked(std::string_view item_id, bool checked_now) {
  // An injected failure rejects every call and leaves checked unchanged. Otherwise the item's
  // state is inserted or overwritten.
  if (failure) return unexpected(*failure);
  checked.insert_or_assign(std::string(item_id), checked_now);
  return {};
}

}  // namespace lurdek::shell::testing

/*
 * Answers a page's command exactly once: a CommandRequest keeps the command name, its JSON
 * arguments, the window label and the responder in one shared State. resolve() and reject() both
 * go through take_responder, so the first answer wins and any later one is dropped. If every
 * holder of the State goes away before an answer, its destructor rejects the command, so the
 * caller never waits forever.
 */
#include "lurdek/shell/command.hpp"

#include <cstdio>
#include <exception>

#include "lurdek/config/permissions.hpp"

namespace lurdek::shell {

CommandRequest::CommandRequest(std::string command, nlohmann::json args, std::string window_label,
                               Responder responder)
    : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->args = std::move(args);
  state_->window_label = std::move(window_label);
  state_->responder = std::move(responder);
}

// Arguments that are not an object, a missing key and a non-string value all give the same
// argument error; e.g. {"path":3} asked for "path" fails.
Expected<std::string> CommandRequest::string_arg(std::string_view key) const {
  const nlohmann::json& args = state_->args;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return unexpected(config::argument_error(state_->command, key));
}

namespace {

// Takes the responder out under the lock, so exactly one answer goes out and it goes out unlocked.
CommandRequest::Responder take_responder(std::mutex& mutex, bool& answered,
                                         CommandRequest::Responder& responder) {
  std::lock_guard lock(mutex);
  // A second answer gets an empty responder, which the callers' if skips.
  if (answered) return {};
  answered = true;
  return std::move(responder);
}

}  // namespace

void CommandRequest::resolve(std::string json_text) const {
  // The responder runs after the lock is released, so it may take its time or touch this request
  // again without deadlocking.
  if (auto responder = take_responder(state_->mutex, state_->answered, state_->responder)) {
    responder(true, std::move(json_text));
  }
}

void CommandRequest::reject(std::string message) const {
  if (auto responder = take_responder(state_->mutex, state_->answered, state_->responder)) {
    responder(false, std::move(message));
  }
}

bool CommandRequest::answered() const {
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

// Runs when the last holder of the State lets go; it is a destructor, so every exception from the
// responder is caught and only reported.
CommandRequest::State::~State() {
  if (answered || !responder) return;
  try {
    responder(false, "command " + command + " was not answered");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lurdek: answering a dropped command failed: %s\n", e.what());
  } catch (...) {
    std::fputs("lurdek: answering a dropped command failed\n", stderr);
  }
}

}  // namespace lurdek::shell

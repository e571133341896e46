#pragma once
// One call of a page script through the bridge, answered exactly once.

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lurdek/expected.hpp"

namespace lurdek::shell {

class CommandRequest {
 public:
  // ok: the payload is a JSON text that resolves the page's promise; otherwise a text that rejects it.
  using Responder = std::function<void(bool ok, std::string payload)>;

  CommandRequest(std::string command, nlohmann::json args, std::string window_label, Responder responder);

  const std::string& command() const { return state_->command; }
  const nlohmann::json& args() const { return state_->args; }
  const std::string& window_label() const { return state_->window_label; }

  // The named argument as a string, or the shell's argument error naming the command and the key.
  Expected<std::string> string_arg(std::string_view key) const;

  // Each answers the call; only the first answer of all copies counts.
  void resolve(std::string json_text) const;
  void reject(std::string message) const;
  bool answered() const;

 private:
  struct State {
    std::string command;
    nlohmann::json args;
    std::string window_label;
    Responder responder;
    bool answered = false;
    std::mutex mutex;
    ~State();  // a call dropped unanswered is rejected, so no page waits for ever
  };
  std::shared_ptr<State> state_;
};

}  // namespace lurdek::shell

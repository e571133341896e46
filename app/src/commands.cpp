/*
 * Carries out the setup page's check_address, connect and resume commands. dispatch_command starts
 * one coroutine per call. It reads and checks its input on the shell's worker and moves to the
 * blocking pool only for the desktop-info request. Back on the worker, it resolves the request
 * with compact JSON or rejects it with a German sentence. check_address and connect share
 * run_with_described_address and differ only in the final answer; resume reads the stored address
 * instead of an argument.
 */
#include "commands.hpp"

#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>

#include "log.hpp"
#include "lurdek/core/address.hpp"
#include "lurdek/core/version.hpp"
#include "lurdek/shell/task.hpp"
#include "open_stavrik.hpp"
#include "settings.hpp"

namespace lurdek::app {
namespace {

using nlohmann::ordered_json;

// Indent -1 gives one line with no added whitespace.
std::string compact(const ordered_json& value) {
  // Replacing bad UTF-8 rather than throwing: a task must never end by an exception.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// An absent text becomes JSON null, so the key is still written.
ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

std::string_view state_name(ResumeState::Kind kind) {
  switch (kind) {
    case ResumeState::Kind::Setup:
      return "setup";
    case ResumeState::Kind::Opening:
      return "opening";
    case ResumeState::Kind::Offline:
      return "offline";
    case ResumeState::Kind::Update:
      return "update";
  }
  // Reached only for a value outside the four enumerators, which then answers as setup.
  return "setup";
}

// The typed address normalised, or the sentence of its error.
Expected<core::CheckedAddress, std::string> checked_input(std::string_view input) {
  auto checked = core::normalize_address(input);
  if (!checked) return unexpected(std::string(core::sentence(checked.error())));
  return std::move(*checked);
}

// Everything connect does once the Stavrik has answered: version, save, open.
Status finish_connect(shell::AppHandle& app, const core::CheckedAddress& checked,
                      const core::DesktopInfo& info) {
  // An outdated Stavrik stops connect before the save, so the stored address stays as it was.
  if (auto message = core::check_min_version(info)) return unexpected(std::move(*message));
  if (auto saved = save_settings(app, checked.canonical.href()); !saved) return saved;
  // A start URL given with the typed address wins; otherwise the Stavrik's own path is resolved
  // against the canonical address.
  url::Url target =
      checked.start ? *checked.start : core::resolve_against(info.stavrik_path, checked.canonical);
  return open_stavrik(app, checked.canonical, info.identity_origins, std::move(target));
}

// Everything resume does once the Stavrik has answered (or not); an error is a rejection.
Expected<ResumeState, std::string> finish_resume(shell::AppHandle& app, const url::Url& canonical,
                                                 const DesktopInfoResult& info) {
  // An unreachable Stavrik is not a rejection: resume answers with the Offline state and carries
  // the request's sentence as its message.
  if (!info) {
    write_log("Stavrik " + canonical.href() + " nicht erreichbar: " + info.error());
    return ResumeState{ResumeState::Kind::Offline, info.error()};
  }
  // A Stavrik too old for this program gives the Update state and is not opened.
  if (auto message = core::check_min_version(*info)) return ResumeState{ResumeState::Kind::Update, *message};
  write_log("Stavrik " + canonical.href() + " wird geöffnet");
  auto opened = open_stavrik(app, canonical, info->identity_origins,
                             core::resolve_against(info->stavrik_path, canonical));
  // Only a failure to open the Stavrik rejects the resume call.
  if (!opened) return unexpected(opened.error());
  return ResumeState{ResumeState::Kind::Opening, std::nullopt};
}

// The stored address's canonical form, or none (logged) when nothing usable is stored.
std::optional<url::Url> stored_canonical(shell::AppHandle& app) {
  // Both a missing setting and a stored value that no longer normalises lead the caller to the
  // Setup state.
  if (auto stored = load_settings(app)) {
    if (auto checked = core::normalize_address(*stored)) return std::move(checked->canonical);
  }
  write_log(no_stavrik_configured_log);
  return std::nullopt;
}

// A last guard: nothing a step throws may end the process through the task.
void reject_internal(const shell::CommandRequest& request) {
  request.reject(std::string(internal_error_sentence));
}

// The answer of a command once its typed address has been checked and its Stavrik has answered:
// a JSON text, or the sentence that rejects the call.
using DescribedAnswer =
    std::function<Expected<std::string>(const core::CheckedAddress&, const core::DesktopInfo&)>;

// check_address and connect: the argument, the address rule and the desktop information request,
// then the command's own answer.
shell::Task run_with_described_address(shell::AppHandle& app, shell::CommandRequest request,
                                       DesktopInfoSource source, DescribedAnswer answer) {
  co_await shell::on_worker(app);
  // An exception from any step, the answer callback included, becomes the internal-error rejection
  // instead of escaping the task.
  try {
    auto input = request.string_arg("input");
    if (!input) {
      request.reject(input.error());
      co_return;
    }
    auto checked = checked_input(*input);
    if (!checked) {
      request.reject(checked.error());
      co_return;
    }
    // Only the desktop-info request runs on the blocking pool, so its wait of up to ten seconds
    // never holds the worker.
    co_await shell::on_blocking_pool(app);
    auto info = source(checked->canonical);
    co_await shell::on_worker(app);
    if (!info) {
      request.reject(info.error());
      co_return;
    }
    // For connect this also saves and opens; a failure text from either rejects the call.
    auto answered = answer(*checked, *info);
    if (!answered) {
      request.reject(answered.error());
      co_return;
    }
    request.resolve(std::move(*answered));
  } catch (...) {
    reject_internal(request);
  }
}

// The answer always succeeds with the Business JSON; the Expected only fits the shared callback
// shape.
void run_check_address(shell::AppHandle& app, shell::CommandRequest request, DesktopInfoSource source) {
  run_with_described_address(
      app, std::move(request), std::move(source),
      [](const core::CheckedAddress& checked, const core::DesktopInfo& info) -> Expected<std::string> {
        return to_json(business_for(checked.canonical, info));
      });
}

// The answer holds app by reference, as the task does, so app must outlive the command.
void run_connect(shell::AppHandle& app, shell::CommandRequest request, DesktopInfoSource source) {
  run_with_described_address(
      app, std::move(request), std::move(source),
      [&app](const core::CheckedAddress& checked, const core::DesktopInfo& info) -> Expected<std::string> {
        if (auto done = finish_connect(app, checked, info); !done) return unexpected(done.error());
        // Success answers with the JSON text null.
        return std::string("null");
      });
}

shell::Task run_resume(shell::AppHandle& app, shell::CommandRequest request, DesktopInfoSource source) {
  co_await shell::on_worker(app);
  try {
    auto canonical = stored_canonical(app);
    if (!canonical) {
      // With nothing usable stored, resume answers {"state":"setup"} at once, without any request.
      request.resolve(to_json(ResumeState{ResumeState::Kind::Setup, std::nullopt}));
      co_return;
    }
    co_await shell::on_blocking_pool(app);
    auto info = source(*canonical);
    co_await shell::on_worker(app);
    auto state = finish_resume(app, *canonical, info);
    if (!state) {
      request.reject(state.error());
      co_return;
    }
    request.resolve(to_json(*state));
  } catch (...) {
    reject_internal(request);
  }
}

}  // namespace

// ordered_json keeps insertion order, so the output reads, for example,
// {"brand_name":"X","demo":false,"logo_url":null,"update":null}.
std::string to_json(const Business& business) {
  ordered_json value = ordered_json::object();
  value["brand_name"] = business.brand_name;
  value["demo"] = business.demo;
  value["logo_url"] = optional_text(business.logo_url);
  value["update"] = optional_text(business.update);
  return compact(value);
}

std::string to_json(const ResumeState& state) {
  ordered_json value = ordered_json::object();
  value["state"] = std::string(state_name(state.kind));
  // The key is left out when there is no message, as for the Setup and Opening states that
  // finish_resume and run_resume build.
  if (state.message) value["message"] = *state.message;
  return compact(value);
}

Business business_for(const url::Url& canonical, const core::DesktopInfo& info) {
  // update is the version check's message and is empty when the check raises nothing.
  Business business{info.brand_name, info.demo, std::nullopt, core::check_min_version(info)};
  if (info.logo_path) {
    // The logo path is parsed relative to the canonical address, so it ends up as an absolute URL;
    // an unparsable path leaves logo_url empty.
    if (auto logo = url::parse(*info.logo_path, &canonical)) business.logo_url = logo->href();
  }
  return business;
}

bool dispatch_command(shell::AppHandle& app, shell::CommandRequest request) {
  // The default source asks the endpoint through the app's system proxy; both lambdas hold app by
  // reference.
  return dispatch_command(app, std::move(request), [&app](const url::Url& address) {
    return fetch_desktop_info(address, [&app](std::string_view url) { return app.system_proxy_for(url); });
  });
}

bool dispatch_command(shell::AppHandle& app, shell::CommandRequest request, DesktopInfoSource source) {
  // The request is moved into a task only for a known name; for any other name, false tells the
  // caller the request was left unhandled here.
  const std::string& name = request.command();
  if (name == "check_address") {
    run_check_address(app, std::move(request), std::move(source));
  } else if (name == "connect") {
    run_connect(app, std::move(request), std::move(source));
  } else if (name == "resume") {
    run_resume(app, std::move(request), std::move(source));
  } else {
    return false;
  }
  return true;
}

}  // namespace lurdek::app

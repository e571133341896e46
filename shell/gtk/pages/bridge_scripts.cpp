#include "pages/bridge_scripts.hpp"

#include <string>

#include "pages/bridge.hpp"

namespace lurdek::shell::gtk {
namespace {

// The page world's side: `invoke` hands the call to the relay as a DOM event holding JSON text (only
// text crosses between script worlds) and settles its promise from the relay's answer event.
constexpr std::string_view kCorePrologue = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__LURDEK__')) return;
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const pending = new Map();
  const limit = LIMIT;
  let nextId = 1;
  listen.call(doc, 'lurdek-answer', function (event) {
    if (typeof event.detail !== 'string') return;
    let answer;
    try { answer = parse(event.detail); } catch (e) { return; }
    const call = answer && pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (!answer.ok) { call.reject(String(answer.payload)); return; }
    let value;
    try { value = parse(answer.payload); } catch (e) { call.reject(String(e)); return; }
    call.resolve(value);
  });
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      const detail = stringify({id: id, cmd: String(cmd), args: args === undefined ? {} : args});
      if (detail.length > limit) { reject('bridge call too large'); return; }
      pending.set(id, {resolve: resolve, reject: reject});
      dispatch.call(doc, new CustomEvent('lurdek-invoke', {detail: detail}));
    });
  }
  const bridge = {core: Object.freeze({invoke: invoke})};
)JS";

constexpr std::string_view kAutostart = R"JS(  bridge.autostart = Object.freeze({
    enable: function () { return invoke('autostart.enable'); },
    disable: function () { return invoke('autostart.disable'); },
    isEnabled: function () { return invoke('autostart.is_enabled'); },
  });
)JS";

constexpr std::string_view kLinkDelivery = R"JS(  bridge.deepLink = Object.freeze({
    getCurrent: function () { return invoke('deep-link.get_current'); },
  });
)JS";

// Offers opening on request only; link clicks are left to the page and the new-window road.
constexpr std::string_view kOpener = R"JS(  bridge.opener = Object.freeze({
    openUrl: function (url, openWith) { return invoke('opener.open_url', {url: url, with: openWith}); },
    revealItemInDir: function (path) { return invoke('opener.reveal_item_in_dir', {path: path}); },
  });
)JS";

constexpr std::string_view kWindowGeometry = R"JS(  bridge.windowState = Object.freeze({
    saveWindowState: function () { return invoke('window-state.save_window_state'); },
    restoreState: function (label) { return invoke('window-state.restore_state', {label: label}); },
    filename: function () { return invoke('window-state.filename'); },
  });
)JS";

constexpr std::string_view kCoreEpilogue =
    R"JS(  Object.defineProperty(window, '__LURDEK__', {value: Object.freeze(bridge), enumerable: false,
                                                writable: false, configurable: false});
})();
)JS";

// The relay world's side: stamps the calling document's own address and the per-start key and asks
// the native handler; the answer goes back to the page world as text.
constexpr std::string_view kRelayPrologue = R"JS((function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lurdek;
  if (!handler) return;
  const key = ')JS";

constexpr std::string_view kRelayEpilogue = R"JS(';
  function answer(id, ok, payload) {
    const detail = JSON.stringify({id: id, ok: ok, payload: payload});
    document.dispatchEvent(new CustomEvent('lurdek-answer', {detail: detail}));
  }
  document.addEventListener('lurdek-invoke', function (event) {
    if (typeof event.detail !== 'string' || event.detail.length > LIMIT) return;
    let call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (!call || typeof call.id !== 'number' || typeof call.cmd !== 'string') return;
    const message = JSON.stringify({key: key, cmd: call.cmd, args: call.args === undefined ? {} : call.args,
                                    url: String(location.href), origin: String(location.origin)});
    handler.postMessage(message).then(
      function (value) { answer(call.id, true, typeof value === 'string' ? value : 'null'); },
      function (error) {
        answer(call.id, false, error && typeof error.message === 'string' ? error.message : String(error));
      });
  });
})();
)JS";

// A text longer than the limit in UTF-16 code units is longer in UTF-8 bytes too: refused at once,
// before it crosses to the relay or the program.
std::string with_limit(std::string_view script) {
  std::string source(script);
  const std::string limit = std::to_string(bridge_message_limit);
  for (std::size_t at = source.find("LIMIT"); at != std::string::npos; at = source.find("LIMIT", at)) {
    source.replace(at, 5, limit);
  }
  return source;
}

}  // namespace

std::string page_world_script(const std::vector<config::GlobalScript>& scripts) {
  std::string source = with_limit(kCorePrologue);
  for (auto script : scripts) {
    switch (script) {
      case config::GlobalScript::Core:
        break;  // the prologue defines `core`
      case config::GlobalScript::Autostart:
        source += kAutostart;
        break;
      case config::GlobalScript::LinkDelivery:
        source += kLinkDelivery;
        break;
      case config::GlobalScript::Opener:
        source += kOpener;
        break;
      case config::GlobalScript::WindowGeometry:
        source += kWindowGeometry;
        break;
    }
  }
  source += kCoreEpilogue;
  return source;
}

std::string relay_world_script(std::string_view invoke_key) {
  std::string source(kRelayPrologue);
  // The key is hex: nothing in it needs escaping inside the string literal.
  source += invoke_key;
  source += with_limit(kRelayEpilogue);
  return source;
}

}  // namespace lurdek::shell::gtk

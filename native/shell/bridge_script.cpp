/*
 * Builds the script that gives the page its `window.shell` object. bridge_script turns the
 * application context into a JSON CONFIG object and wraps BRIDGE in an outer function in which
 * CONFIG is a local constant, so the script can read the handler name, the deliver function, the
 * drop event, the granted operations, the asset origin and the two links. Inside the script, every
 * call is posted through the message handler as [kind, name, argument JSON], and the answer is
 * parsed as JSON. Events come back in batches through the function defined on window under
 * CONFIG.deliver. Apart from invoke and app.config, a member exists only when the granted list
 * holds its operation.
 */
#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "context/security_policy.h"

namespace rs::shell {

namespace {

// Runs at document start in the page's own world, before any page script.
const char* const BRIDGE = R"JS(
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers[CONFIG.handler];
  const granted = new Set(CONFIG.granted);

  // Every call goes to the native side as [kind, name, argument JSON]; its answer is JSON text.
  // A refusal arrives as an Error whose message is the native text; the page gets that text.
  const post = (kind, name, args) =>
    handler.postMessage([kind, name, JSON.stringify(args === undefined ? {} : args)]).then(
      (text) => JSON.parse(text),
      (error) => {
        throw error && typeof error.message === "string" ? error.message : String(error);
      });

  const listeners = new Map();
  const addListener = (event, fn) => {
    let set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    const entry = { fn };
    set.add(entry);
    return () => set.delete(entry);
  };
  const listenTo = (event, fn) => {
    if (typeof fn !== "function") {
      return Promise.reject("The handler must be a function");
    }
    // Registered at once, so no event emitted after the call is missed.
    const remove = addListener(String(event), fn);
    return post("op", "event.listen", { event: String(event) }).then(
      () => () => {
        remove();
        post("op", "event.unlisten", { event: String(event) }).catch(() => {});
      },
      (reason) => {
        remove();
        throw reason;
      });
  };

  // A handler that throws must not stop the others; its error still reaches the page.
  const deliver = (batch) => {
    for (const [event, payload] of batch) {
      const set = listeners.get(event);
      if (!set) continue;
      for (const entry of [...set]) {
        try {
          entry.fn(payload);
        } catch (error) {
          setTimeout(() => { throw error; });
        }
      }
    }
  };
  Object.defineProperty(window, CONFIG.deliver, { value: deliver });

  const shell = {};
  const has = (operation) => granted.has(operation);
  shell.invoke = (command, args) => post("command", String(command), args);
  if (has("event.listen")) {
    shell.listen = listenTo;
  }
  if (has("window.fileDrop") && has("event.listen")) {
    shell.onFileDrop = (fn) => listenTo(CONFIG.dropEvent, fn);
  }
  if (has("asset.fileUrl")) {
    shell.fileUrl = (path) => CONFIG.assetOrigin + "/" + encodeURIComponent(path);
  }
  const dialog = {};
  if (has("dialog.open")) dialog.open = (options) => post("op", "dialog.open", options || {});
  if (has("dialog.save")) dialog.save = (options) => post("op", "dialog.save", options || {});
  if (Object.keys(dialog).length) shell.dialog = Object.freeze(dialog);
  const opener = {};
  if (has("opener.openUrl")) opener.openUrl = (url) => post("op", "opener.openUrl", { url: String(url) });
  if (has("opener.revealItemInDir")) {
    opener.revealItemInDir = (path) => post("op", "opener.revealItemInDir", { path: String(path) });
  }
  if (Object.keys(opener).length) shell.opener = Object.freeze(opener);
  const app = { config: Object.freeze({ website: CONFIG.website, feedback: CONFIG.feedback }) };
  if (has("app.getVersion")) app.getVersion = () => post("op", "app.getVersion", {});
  shell.app = Object.freeze(app);
  Object.defineProperty(window, "shell", { value: Object.freeze(shell), enumerable: true });
})();
)JS";

} // namespace

// The operation names are copied in permission order. A name listed twice does no harm, because
// the script loads the list into a Set.
std::string bridge_script(const context::AppContext& context) {
    nlohmann::json granted = nlohmann::json::array();
    for (const auto& permission : context.permissions) {
        granted.push_back(std::string(permission.operation));
    }
    // Each key here is read in BRIDGE as CONFIG.<key>. Renaming a key on one side only leaves the
    // script reading undefined.
    nlohmann::json config = {
        {"handler", MESSAGE_HANDLER},
        {"deliver", DELIVER_FUNCTION},
        {"dropEvent", FILE_DROP_EVENT},
        {"granted", granted},
        {"assetOrigin", std::string(context::ASSET_ORIGIN)},
        {"website", context.website},
        {"feedback", context.feedback},
    };
    // config.dump() yields a JSON literal, which is also a JavaScript expression, so website and
    // feedback enter the script as quoted strings rather than as code. Because the outer arrow
    // function holds CONFIG, CONFIG is not a page global; the inner function of BRIDGE closes over
    // it.
    return "(() => { const CONFIG = " + config.dump() + ";" + BRIDGE + "})();";
}

} // namespace rs::shell

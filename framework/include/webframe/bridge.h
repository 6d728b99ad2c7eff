#pragma once
// The page bridge, portable part: the wire format of invoke messages, the command dispatcher over
// the access checker, and the event bus. The backend delivers messages and runs the scripts that
// answer them; it decides CallOrigin::local_page from the web view's URI and its relay's report.
//
// Wire format (page -> native), one JSON text per message:
//   {"cmd": "plugin:window|title", "callback": 7, "error": 8, "payload": {...}}
// Answers (native -> page), evaluated in the page's main world:
//   window.__WEBFRAME_INTERNALS__.runCallback(7, <result JSON>)      on success
//   window.__WEBFRAME_INTERNALS__.runCallback(8, <error string JSON>) on refusal or failure
// Events: "plugin:event|listen" {event, target, handler} registers callback `handler`; an emit runs
//   window.__WEBFRAME_INTERNALS__.runCallback(handler, {"event": name, "id": eventId, "payload": p})
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webframe/acl.h"
#include "webframe/host.h"
#include "webframe/resources.h"

namespace webframe {

struct AppContext;

inline constexpr std::string_view kInternalsGlobal = "__WEBFRAME_INTERNALS__";
inline constexpr std::string_view kGlobalApi = "__WEBFRAME__";

struct InvokeMessage {
  std::string cmd;
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  nlohmann::json payload;  // an object
};

// nullopt for anything that is not a well-formed invoke message.
std::optional<InvokeMessage> parse_invoke(std::string_view json_text);

// Script that answers `callback_id` with `value` in the page.
std::string callback_script(std::uint64_t callback_id, const nlohmann::json& value);

class EventBus {
 public:
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::string window_label;
    std::uint64_t handler;  // page callback id
  };
  std::uint64_t listen(std::string event, std::string window_label, std::uint64_t handler);
  void unlisten(std::string_view event, std::uint64_t id);
  // Removes the listeners of `event` that call page callback `handler` (application listeners are
  // removed by handler, not by id).
  void unlisten_handler(std::string_view event, std::uint64_t handler);
  // Listeners that an emission of `event` reaches (to every window).
  std::vector<Listener> listeners_of(std::string_view event) const;
  // Forget every listener of a window (its page was reloaded or navigated).
  void drop_window(std::string_view window_label);

  // The bridge's other per-application state: resources handed to pages by id (images, menus).
  ResourceTable& resources() { return resources_; }

 private:
  std::uint64_t next_id_ = 1;
  std::vector<Listener> listeners_;
  ResourceTable resources_;
};

// Script that delivers one emission of `event` to one listener (see the wire format above).
std::string event_script(const EventBus::Listener& listener, std::string_view event,
                         const nlohmann::json& payload);

// Event names are limited to letters, digits and "-", "/", ":", "_".
bool valid_event_name(std::string_view name);

// Everything a command needs besides its arguments.
struct CommandEnv {
  const AppContext& ctx;
  WindowHost& window;
  EventBus& events;
  UrlLauncher& launcher;
  // Delivers an event to every listener (all windows); the backend provides it.
  std::function<void(std::string_view event, const nlohmann::json& payload)> emit;
};

struct CommandOutcome {
  bool ok = true;
  nlohmann::json value;  // result on success, the error text (a JSON string) otherwise
  static CommandOutcome success(nlohmann::json v) { return {true, std::move(v)}; }
  static CommandOutcome failure(std::string message) { return {false, nlohmann::json(std::move(message))}; }
};

// Checks the grant, then runs the command. Every granted command has a native implementation;
// tray commands answer that there is no tray; unknown or refused commands fail.
CommandOutcome dispatch_command(const InvokeMessage& msg, const CallOrigin& origin, CommandEnv& env);

// Page scripts of the framework and its two link-opening facilities, injected into every page:
// internals first (the internal bridge object, present in every page), then the context's
// PageApiScripts, then the shell facility's and the opener facility's click scripts.
std::string_view internals_script();
std::string_view shell_click_script();
std::string_view opener_click_script();

}  // namespace webframe

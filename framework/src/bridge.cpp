/*
 * Turns message text from the page into InvokeMessage values, builds the runCallback scripts that
 * go back, and keeps the list of event listeners. parse_invoke lets a message through when its
 * command, both callback ids and its payload have the right form. For an event, listeners_of gives
 * the targets and event_script makes the text for one of them from the handler id that listen
 * stored. Both script builders write their JSON through json_for_script.
 */
#include <algorithm>

#include "webframe/bridge.h"

namespace webframe {
namespace {

// Callback ids are numbers the page made; they go back into a script, so only plain integers that
// JavaScript represents exactly are accepted.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

// The parser stores a number without a minus sign as unsigned and a negative one as signed. So
// 9007199254740991 passes, while 9007199254740992, -1 and 7.0 all end in nullopt.
std::optional<std::uint64_t> callback_id(const nlohmann::json& j) {
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v <= kMaxSafeInteger) return v;
  } else if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if (v >= 0 && static_cast<std::uint64_t>(v) <= kMaxSafeInteger) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

// Invalid UTF-8 inside a string becomes U+FFFD; the default error handler would throw instead.
std::string json_for_script(const nlohmann::json& value) {
  // ASCII-only output: nothing in the text can end the script or be read as a line terminator.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<InvokeMessage> parse_invoke(std::string_view json_text) {
  // With exceptions turned off, malformed JSON comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(json_text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto cmd = j.find("cmd");
  const auto cb = j.find("callback");
  const auto err = j.find("error");
  if (cmd == j.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) return std::nullopt;
  if (cb == j.end() || err == j.end()) return std::nullopt;
  const auto cb_id = callback_id(*cb), err_id = callback_id(*err);
  if (!cb_id || !err_id) return std::nullopt;
  InvokeMessage m;
  m.cmd = cmd->get<std::string>();
  m.callback = *cb_id;
  m.error = *err_id;
  const auto payload = j.find("payload");
  // Handlers look arguments up by name, so a missing or null payload becomes an empty object, and
  // an array or a plain value is refused.
  if (payload == j.end() || payload->is_null()) {
    m.payload = nlohmann::json::object();
  } else if (payload->is_object()) {
    m.payload = std::move(*payload);
  } else {
    return std::nullopt;
  }
  return m;
}

std::string callback_script(std::uint64_t callback_id, const nlohmann::json& value) {
  return "window." + std::string(kInternalsGlobal) + ".runCallback(" + std::to_string(callback_id) + ", " +
         json_for_script(value) + ")";
}

std::string event_script(const EventBus::Listener& listener, std::string_view event,
                         const nlohmann::json& payload) {
  return callback_script(listener.handler,
                         nlohmann::json{{"event", event}, {"id", listener.id}, {"payload", payload}});
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

// Removal does not turn the counter back, so a late unlisten cannot hit a newer listener.
// Registering the same handler twice makes two entries.
std::uint64_t EventBus::listen(std::string event, std::string window_label, std::uint64_t handler) {
  const std::uint64_t id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(window_label), handler});
  return id;
}

void EventBus::unlisten(std::string_view event, std::uint64_t id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void EventBus::unlisten_handler(std::string_view event, std::uint64_t handler) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.handler == handler && l.event == event; });
}

// Returns copies in order of registration, so the result stays usable if the list changes during
// delivery.
std::vector<EventBus::Listener> EventBus::listeners_of(std::string_view event) const {
  std::vector<Listener> out;
  for (const Listener& l : listeners_) {
    if (l.event == event) out.push_back(l);
  }
  return out;
}

void EventBus::drop_window(std::string_view window_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label; });
}

}  // namespace webframe

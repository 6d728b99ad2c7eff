/*
 * Runs the commands that a page calls and packs each result, or the reason for a failure, into a
 * CommandOutcome. dispatch_command asks the access checker first, then sends whole families of
 * commands by prefix to the tray, path and menu code, and looks up the rest in the table of
 * handlers(). Handlers read their arguments from the JSON payload, mostly through helpers that
 * throw ArgumentError, which dispatch_command turns into a failure. They keep no state of their
 * own: listeners and resources live in env.events, and the window, the launcher and emit also
 * arrive through env.
 */
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "commands_internal.h"
#include "webframe/context.h"

namespace webframe {
namespace detail {

// The result refers into args, so it is valid only while the payload stays alive and unchanged.
// Handlers can rely on that because dispatch_command holds the message for the whole call. A
// missing argument and one of another type give the same error.
const std::string& string_arg(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_string())
    throw ArgumentError{std::string("missing text argument '") + name + "'"};
  return it->get_ref<const std::string&>();
}

std::uint32_t rid_arg(const nlohmann::json& args, const char* name) {
  const auto it = args.find(name);
  // The range test runs on the 64-bit value, before the narrowing below: 4294967296 is refused
  // here, where a cast to 32 bits would turn it into 0.
  if (it == args.end() || !detail::is_uint(*it) || it->get<std::uint64_t>() > 0xffffffffu) {
    throw ArgumentError{std::string("missing resource id '") + name + "'"};
  }
  return it->get<std::uint32_t>();
}

}  // namespace detail

namespace {

using detail::ArgumentError;
using detail::rid_arg;
using detail::string_arg;
using json = nlohmann::json;

// The key names in these conversions are what the page's scripts read, so renaming one changes the
// interface.
json to_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
json to_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
json to_json(const Monitor& m) {
  return {{"name", m.name},
          {"position", to_json(m.position)},
          {"size", to_json(m.size)},
          {"scaleFactor", m.scale_factor}};
}
// No monitor is a normal answer and reaches the page as null, not as a failure.
json to_json(const std::optional<Monitor>& m) { return m ? to_json(*m) : json(nullptr); }

using Handler = CommandOutcome (*)(const json& args, CommandEnv& env);

// Called without a value it answers null, which is the result of commands that only have an
// effect.
CommandOutcome ok(json v = nullptr) { return CommandOutcome::success(std::move(v)); }

// Window and web-view commands act on the calling window; naming another label finds nothing.
void require_own_window(const json& args, CommandEnv& env) {
  // A missing or null label means the calling window. A label that is not text counts as a wrong
  // one, and it has to be ruled out before get_ref, which throws on a type mismatch.
  const auto it = args.find("label");
  if (it != args.end() && !it->is_null() &&
      (!it->is_string() || it->get_ref<const std::string&>() != env.window.label())) {
    throw ArgumentError{"window not found"};
  }
}

// Checks each element before narrowing it, so 256 is an error and does not wrap to 0. One bad
// element rejects the whole array.
std::vector<std::uint8_t> byte_array(const json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_array())
    throw ArgumentError{std::string("missing byte array '") + name + "'"};
  std::vector<std::uint8_t> out;
  out.reserve(it->size());
  for (const json& b : *it) {
    if (!detail::is_uint(b) || b.get<std::uint64_t>() > 255)
      throw ArgumentError{"byte values must be 0 to 255"};
    out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return out;
}

// On success the decoded image belongs to the resource table and the page receives only its id,
// which it passes as "rid" to the size, rgba and close commands. The entry stays in the table
// until it is closed.
CommandOutcome image_from_png(std::span<const std::uint8_t> bytes, CommandEnv& env) {
  std::string why;
  std::optional<ImageResource> img = decode_png(bytes, &why);
  if (!img) return CommandOutcome::failure("cannot decode image (only PNG is supported): " + why);
  return ok(env.events.resources().add(std::move(*img)));
}

// The lookup gives null both for an unknown id and for an id that holds a menu, so both end in the
// same error. The reference points into the table and must not be used after that id is closed.
ImageResource& image_arg(const json& args, CommandEnv& env) {
  ImageResource* img = env.events.resources().get<ImageResource>(rid_arg(args, "rid"));
  if (!img) throw ArgumentError{"no image with this resource id"};
  return *img;
}

std::optional<Monitor> monitor_at(const CommandEnv& env, std::int64_t x, std::int64_t y) {
  for (const Monitor& m : env.window.available_monitors()) {
    // The left and top edges belong to the monitor, the right and bottom edges do not. With a
    // monitor at x = 1920 that is 1920 wide, 1920 to 3839 match and 3840 falls to a neighbour. The
    // sums are made in 64 bits because a 32-bit position plus an unsigned 32-bit size may not fit
    // in 32 bits. Where monitors overlap, the first in the list wins.
    if (x >= m.position.x && y >= m.position.y &&
        x < m.position.x + static_cast<std::int64_t>(m.size.width) &&
        y < m.position.y + static_cast<std::int64_t>(m.size.height)) {
      return m;
    }
  }
  return std::nullopt;
}

// Event targets: {kind: "Any"} or a kind with the label of a window or web view.
bool target_reaches_window(const json& target, std::string_view label) {
  // A plain text is short for a label.
  if (target.is_string()) return target.get_ref<const std::string&>() == label;
  if (!target.is_object()) return false;
  // An object without a kind counts as "Any". A kind that is not text makes value() throw, which
  // dispatch_command reports as invalid arguments.
  const std::string kind = target.value("kind", std::string("Any"));
  if (kind == "Any") return true;
  if (kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow") {
    return target.value("label", std::string()) == label;
  }
  return false;
}

// The event handlers take their names through here, so a name outside the permitted characters
// fails before it reaches the bus or an emission. The result refers into args, as with string_arg.
const std::string& event_arg(const json& args) {
  const std::string& name = string_arg(args, "event");
  if (!valid_event_name(name)) {
    throw ArgumentError{"invalid event name: only letters, digits and - / : _ are allowed"};
  }
  return name;
}

// Has the parameters of a Handler but is called directly for the whole tray prefix, so it needs no
// table entries.
CommandOutcome no_tray(const json&, CommandEnv&) {
  return CommandOutcome::failure("this application has no tray: tray icons are not available");
}

// The table is built on the first call and kept for the life of the program. Its keys are views of
// string literals, so they stay valid. The entries are plain function pointers, which is why the
// lambdas capture nothing and take all they need from their two parameters.
const std::unordered_map<std::string_view, Handler>& handlers() {
  static const std::unordered_map<std::string_view, Handler> table = {
      // application
      {"plugin:app|name", [](const json&, CommandEnv& e) { return ok(e.ctx.config.product_name); }},
      {"plugin:app|version", [](const json&, CommandEnv& e) { return ok(e.ctx.config.version); }},
      {"plugin:app|identifier", [](const json&, CommandEnv& e) { return ok(e.ctx.config.identifier); }},
      {"plugin:app|webframe_version", [](const json&, CommandEnv&) { return ok(kFrameworkVersion); }},
      // Not an installed bundle (no package format is known at run time): nothing to name.
      {"plugin:app|bundle_type", [](const json&, CommandEnv&) { return ok(); }},
      {"plugin:app|supports_multiple_windows", [](const json&, CommandEnv&) { return ok(false); }},
      {"plugin:app|register_listener",
       [](const json& a, CommandEnv& e) {
         const auto it = a.find("handler");
         if (it == a.end() || !detail::is_uint(*it)) throw ArgumentError{"missing callback 'handler'"};
         // Stored in the same list as other listeners but under a prefixed name: "resume" becomes
         // "app:resume". The new id is not returned, so the page later names the handler to remove
         // the listener.
         e.events.listen("app:" + event_arg(a), e.window.label(), it->get<std::uint64_t>());
         return ok();
       }},
      {"plugin:app|remove_listener",
       [](const json& a, CommandEnv& e) {
         const auto it = a.find("handler");
         if (it == a.end() || !detail::is_uint(*it)) throw ArgumentError{"missing callback 'handler'"};
         // The prefix must match the one used at registration, or nothing would be found. Every
         // entry with this name and handler goes, and finding none still counts as success.
         e.events.unlisten_handler("app:" + event_arg(a), it->get<std::uint64_t>());
         return ok();
       }},
      // events
      {"plugin:event|listen",
       [](const json& a, CommandEnv& e) {
         const auto it = a.find("handler");
         if (it == a.end() || !detail::is_uint(*it)) throw ArgumentError{"missing callback 'handler'"};
         // The returned id is what the page gives back as "eventId" to unlisten, and it also
         // appears as "id" in each delivery.
         return ok(e.events.listen(event_arg(a), e.window.label(), it->get<std::uint64_t>()));
       }},
      {"plugin:event|unlisten",
       [](const json& a, CommandEnv& e) {
         const auto it = a.find("eventId");
         if (it == a.end() || !detail::is_uint(*it)) throw ArgumentError{"missing 'eventId'"};
         // Both name and id must fit the same listener. If they do not, nothing is removed and the
         // answer is still success.
         e.events.unlisten(event_arg(a), it->get<std::uint64_t>());
         return ok();
       }},
      {"plugin:event|emit",
       [](const json& a, CommandEnv& e) {
         // An emission without a payload delivers null.
         e.emit(event_arg(a), a.value("payload", json()));
         return ok();
       }},
      {"plugin:event|emit_to",
       [](const json& a, CommandEnv& e) {
         const std::string& name = event_arg(a);
         // A missing target is read as null and reaches nobody. The page gets success either way,
         // so it cannot tell from the answer whether the event was sent.
         if (target_reaches_window(a.value("target", json()), e.window.label()))
           e.emit(name, a.value("payload", json()));
         return ok();
       }},
      // window queries
      {"plugin:window|get_all_windows",
       [](const json&, CommandEnv& e) { return ok(json::array({e.window.label()})); }},
      {"plugin:window|title",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.title()); }},
      {"plugin:window|scale_factor",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.scale_factor()); }},
      {"plugin:window|inner_position",
       [](const json& a, CommandEnv& e) {
         // The comma operator runs the label check first. If that throws, the window is never
         // queried. The other one-line window queries use the same form.
         return require_own_window(a, e), ok(to_json(e.window.inner_position()));
       }},
      {"plugin:window|outer_position",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(to_json(e.window.outer_position()));
       }},
      {"plugin:window|inner_size",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(to_json(e.window.inner_size()));
       }},
      {"plugin:window|outer_size",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(to_json(e.window.outer_size()));
       }},
      {"plugin:window|is_fullscreen",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_fullscreen()); }},
      {"plugin:window|is_minimized",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_minimized()); }},
      {"plugin:window|is_maximized",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_maximized()); }},
      {"plugin:window|is_focused",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_focused()); }},
      {"plugin:window|is_decorated",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_decorated()); }},
      {"plugin:window|is_resizable",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_resizable()); }},
      // A resizable, decorated top-level window can be maximized, minimized and closed.
      {"plugin:window|is_maximizable",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_resizable()); }},
      {"plugin:window|is_minimizable",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(true); }},
      {"plugin:window|is_closable",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(true); }},
      {"plugin:window|is_visible",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_visible()); }},
      {"plugin:window|is_enabled",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.is_enabled()); }},
      {"plugin:window|is_always_on_top",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(e.window.is_always_on_top());
       }},
      {"plugin:window|theme",
       [](const json& a, CommandEnv& e) { return require_own_window(a, e), ok(e.window.theme()); }},
      {"plugin:window|current_monitor",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(to_json(e.window.current_monitor()));
       }},
      {"plugin:window|primary_monitor",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(to_json(e.window.primary_monitor()));
       }},
      {"plugin:window|available_monitors",
       [](const json& a, CommandEnv& e) {
         // The list is built as an explicit array so that having no monitors gives [] and not
         // null.
         require_own_window(a, e);
         json list = json::array();
         for (const Monitor& m : e.window.available_monitors()) list.push_back(to_json(m));
         return ok(std::move(list));
       }},
      {"plugin:window|monitor_from_point",
       [](const json& a, CommandEnv& e) {
         require_own_window(a, e);
         // Fractional coordinates are accepted and cut towards zero: 1919.9 becomes 1919, which is
         // still on a monitor that spans 0 to 1919.
         const auto x = a.find("x"), y = a.find("y");
         if (x == a.end() || y == a.end() || !x->is_number() || !y->is_number())
           throw ArgumentError{"missing 'x' or 'y'"};
         return ok(to_json(monitor_at(e, static_cast<std::int64_t>(x->get<double>()),
                                      static_cast<std::int64_t>(y->get<double>()))));
       }},
      {"plugin:window|cursor_position",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(to_json(e.window.cursor_position()));
       }},
      // Android activities and iOS scenes do not exist on a desktop.
      {"plugin:window|activity_name",
       [](const json&, CommandEnv&) {
         return CommandOutcome::failure("activity_name is only available on Android");
       }},
      {"plugin:window|scene_identifier",
       [](const json&, CommandEnv&) {
         return CommandOutcome::failure("scene_identifier is only available on iOS");
       }},
      {"plugin:window|internal_toggle_maximize",
       [](const json& a, CommandEnv& e) {
         require_own_window(a, e);
         // A window of fixed size is left as it is and the call still succeeds. This is the same
         // condition that is_maximizable reports.
         if (e.window.is_resizable()) e.window.toggle_maximize();
         return ok();
       }},
      // web view
      {"plugin:webview|get_all_webviews",
       [](const json&, CommandEnv& e) {
         // The window holds a single web view that shares its label, so both fields carry the same
         // text.
         return ok(json::array({json{{"label", e.window.label()}, {"windowLabel", e.window.label()}}}));
       }},
      {"plugin:webview|webview_position",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(to_json(e.window.webview_position()));
       }},
      {"plugin:webview|webview_size",
       [](const json& a, CommandEnv& e) {
         return require_own_window(a, e), ok(to_json(e.window.webview_size()));
       }},
      // The web view is built without developer tools, so there is nothing to toggle.
      {"plugin:webview|internal_toggle_devtools", [](const json&, CommandEnv&) { return ok(); }},
      // resources
      {"plugin:resources|close",
       [](const json& a, CommandEnv& e) {
         // Whether the id existed is ignored, so closing a resource twice is not an error.
         e.events.resources().close(rid_arg(a, "rid"));
         return ok();
       }},
      // images
      {"plugin:image|new",
       [](const json& a, CommandEnv& e) {
         std::vector<std::uint8_t> rgba = byte_array(a, "rgba");
         const auto w = a.find("width"), h = a.find("height");
         if (w == a.end() || h == a.end() || !detail::is_uint(*w) || !detail::is_uint(*h)) {
           throw ArgumentError{"missing 'width' or 'height'"};
         }
         const std::uint64_t width = w->get<std::uint64_t>(), height = h->get<std::uint64_t>();
         if (width > 0xffffffffu || height > 0xffffffffu || width * height * 4 != rgba.size()) {
           throw ArgumentError{"rgba must hold width * height * 4 bytes"};
         }
         // The pixels are moved into the resource, so rgba must not be read after this point.
         return ok(e.events.resources().add(ImageResource{std::move(rgba), static_cast<std::uint32_t>(width),
                                                          static_cast<std::uint32_t>(height)}));
       }},
      {"plugin:image|from_bytes",
       [](const json& a, CommandEnv& e) { return image_from_png(byte_array(a, "bytes"), e); }},
      {"plugin:image|from_path",
       [](const json& a, CommandEnv& e) {
         // Binary mode matters on Windows, where text mode would translate line endings and so
         // damage the PNG data.
         std::ifstream in(string_arg(a, "path"), std::ios::binary);
         if (!in) return CommandOutcome::failure("cannot read the image file");
         // The extra parentheses around the first iterator keep this from being parsed as a
         // function declaration.
         const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                               std::istreambuf_iterator<char>());
         // From here a file takes the same path as bytes sent by the page, with the same errors
         // and the same kind of result.
         return image_from_png(bytes, e);
       }},
      {"plugin:image|rgba", [](const json& a, CommandEnv& e) { return ok(image_arg(a, e).rgba); }},
      {"plugin:image|size",
       [](const json& a, CommandEnv& e) {
         const ImageResource& img = image_arg(a, e);
         return ok(json{{"width", img.width}, {"height", img.height}});
       }},
      // opener and shell: the system's default handler through the launcher
      {"plugin:opener|open_url",
       [](const json& a, CommandEnv& e) {
         const std::string& url = string_arg(a, "url");
         // The scope is tested before the launcher is called. A deny entry beats an allow entry,
         // and with no opener scope in the grant every URL is refused.
         if (!e.ctx.permissions.checker.opener_url_allowed(url)) {
           return CommandOutcome::failure("refused: the URL is outside the opener's scope");
         }
         // Naming the program to open with would let a page start any program; only the default
         // handler is offered.
         if (a.contains("with") && !a["with"].is_null()) {
           return CommandOutcome::failure("opening with a named program is not supported");
         }
         // The launcher reports success as an empty text, so anything else is the error to pass
         // on.
         const std::string err = e.launcher.open_url(url);
         return err.empty() ? ok() : CommandOutcome::failure(err);
       }},
      {"plugin:opener|reveal_item_in_dir",
       [](const json& a, CommandEnv& e) {
         std::vector<std::string> paths;
         const auto it = a.find("paths");
         // One path may come as plain text and several as an array. Any other type leaves the list
         // empty and ends in the same error as an empty array.
         if (it != a.end() && it->is_string()) {
           paths.push_back(it->get<std::string>());
         } else if (it != a.end() && it->is_array()) {
           for (const json& p : *it) {
             // This throws before the launcher is called, so one bad entry means that nothing is
             // revealed.
             if (!p.is_string()) throw ArgumentError{"'paths' must hold texts"};
             paths.push_back(p.get<std::string>());
           }
         }
         if (paths.empty()) throw ArgumentError{"missing 'paths'"};
         const std::string err = e.launcher.reveal_items(paths);
         return err.empty() ? ok() : CommandOutcome::failure(err);
       }},
      {"plugin:shell|open",
       [](const json& a, CommandEnv& e) {
         const std::string& target = string_arg(a, "path");
         if (!shell_open_allowed(target)) {
           return CommandOutcome::failure(
               "refused: only mailto:, tel:, http:// and https:// targets followed by a word character open");
         }
         // An explicit null counts as not given, so a page may send the field without asking for a
         // program.
         if (a.contains("with") && !a["with"].is_null()) {
           return CommandOutcome::failure("opening with a named program is not supported");
         }
         const std::string err = e.launcher.open_url(target);
         return err.empty() ? ok() : CommandOutcome::failure(err);
       }},
  };
  return table;
}

}  // namespace

// Failures come back as outcomes: a refusal, an unknown command, an ArgumentError and a JSON
// library exception all end as failure texts. An exception of another type passes through to the
// caller.
CommandOutcome dispatch_command(const InvokeMessage& msg, const CallOrigin& origin, CommandEnv& env) {
  // This stays ahead of every lookup, so a command that is not granted gets the refusal whether or
  // not it exists, and no handler sees its arguments.
  if (std::optional<std::string> refusal = env.ctx.permissions.checker.check(msg.cmd, origin)) {
    return CommandOutcome::failure(std::move(*refusal));
  }
  try {
    const std::string_view cmd = msg.cmd;
    // The three families are matched by prefix because the table has no entries for them.
    if (cmd.starts_with("plugin:tray|")) return no_tray(msg.payload, env);
    // 12 is the length of "plugin:path|", and "plugin:menu|" is just as long, so
    // "plugin:path|join" is passed on as "join". A new prefix of another length needs its own
    // number.
    if (cmd.starts_with("plugin:path|")) return detail::path_command(cmd.substr(12), msg.payload, env.ctx);
    if (cmd.starts_with("plugin:menu|"))
      return detail::menu_command(cmd.substr(12), msg.payload, env.events.resources());
    const auto& table = handlers();
    const auto it = table.find(cmd);
    // Reached by a command that the grant lists but that has no entry in the table.
    if (it == table.end()) return CommandOutcome::failure(msg.cmd + " is not available in this application");
    return it->second(msg.payload, env);
  } catch (const ArgumentError& e) {
    // The command name goes in front, as in "plugin:image|size: no image with this resource id",
    // so the helpers need not know who called them.
    return CommandOutcome::failure(msg.cmd + ": " + e.message);
  } catch (const nlohmann::json::exception& e) {
    // Covers type mismatches that the helpers do not test for, such as an event target whose kind
    // is a number.
    return CommandOutcome::failure(msg.cmd + ": invalid arguments");
  }
}

}  // namespace webframe

// The command groups' vocabulary (one allow- and one deny- permission per command, the default
// sets) and the grant the program resolves from it.
#include <algorithm>
#include <stdexcept>

#include "context/app_context.h"

namespace torvanel {
namespace {

using webframe::CommandAllowList;
using webframe::CommandGrant;
using webframe::Permission;
using webframe::PermissionManifest;

// One row of the vocabulary table. Commands keep the underscore spelling that ends up in full
// command names, while the default set holds permission identifiers, which use hyphens; only the
// "core" row lists qualified names there. The pointers refer to string literals, so a row owns no
// text and can be copied freely.
struct GroupSpec {
  const char* group;
  std::vector<const char*> commands;
  std::vector<const char*> default_set;
};

// Turns a command name into the tail of its permission identifier: "is_always_on_top" becomes
// "is-always-on-top". A name without underscores comes back unchanged.
std::string hyphenated(std::string_view command) {
  std::string s(command);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Outside the "core" row, a default set entry must match an identifier that
// permission_manifests() makes for the same row; a misspelt one makes resolve() throw as soon as
// that set is expanded. A command left out of its default set still gets its two permissions but
// no grant from that set, as with "exit" in "core:app".
const std::vector<GroupSpec>& groups() {
  static const std::vector<GroupSpec> kGroups = {
      {"core",
       {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
        "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
        "set_dock_visibility", "supports_multiple_windows", "version", "webframe_version"},
       {"allow-version", "allow-name", "allow-webframe-version", "allow-identifier", "allow-bundle-type",
        "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-windows-menu-for-nsapp",
        "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
        "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-icon-with-as-template",
        "allow-set-show-menu-on-left-click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
        "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show",
        "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_fullscreen_on_monitor",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-get-all-windows",    "allow-scale-factor",
        "allow-inner-position",     "allow-outer-position",
        "allow-inner-size",         "allow-outer-size",
        "allow-is-fullscreen",      "allow-is-minimized",
        "allow-is-maximized",       "allow-is-focused",
        "allow-is-decorated",       "allow-is-resizable",
        "allow-is-maximizable",     "allow-is-minimizable",
        "allow-is-closable",        "allow-is-visible",
        "allow-is-enabled",         "allow-title",
        "allow-current-monitor",    "allow-primary-monitor",
        "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position",    "allow-theme",
        "allow-is-always-on-top",   "allow-activity-name",
        "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
      {"opener",
       {"open_path", "open_url", "reveal_item_in_dir"},
       {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"allow-open"}},
  };
  return kGroups;
}

// Searches by exact group name and throws when there is no match, so a misspelt group cannot pass
// for one that grants nothing. The returned reference points into ms, which therefore has to stay
// alive and unchanged while resolve() works with it.
const PermissionManifest& manifest_of(const std::vector<PermissionManifest>& ms, std::string_view group) {
  for (const PermissionManifest& m : ms) {
    if (m.group == group) return m;
  }
  throw std::runtime_error("unknown command group " + std::string(group));
}

// "plugin:" + group without the "core:" prefix + "|" + command.
std::string full_command(std::string_view group, std::string_view command) {
  // Only the 5 characters of "core:" are dropped: "core:window" and "title" give
  // "plugin:window|title", while "shell" and "open" give "plugin:shell|open". These strings are
  // the keys of the allow list, so the access check must be asked with the same form.
  if (group.starts_with("core:")) group.remove_prefix(5);
  return "plugin:" + std::string(group) + "|" + std::string(command);
}

// Expands a qualified permission ("core:window:allow-title", "core:default") into grants.
void resolve(const std::vector<PermissionManifest>& ms, std::string_view qualified, CommandAllowList& out) {
  // Both views point into the text behind qualified, which has to live until this call returns.
  // The recursive calls below keep to that: one passes a string owned by the manifest, the other a
  // temporary that lasts until the end of its statement.
  std::string_view group, id;
  // The suffix is 8 characters long, so "core:default" with its 12 leaves the first 4, "core", as
  // the group.
  if (qualified.ends_with(":default")) {
    group = qualified.substr(0, qualified.size() - 8);
    id = "default";
  } else {
    // The last colon is the one that separates, because a group name can hold a colon itself.
    // "core:window:allow-title" splits into "core:window" and "allow-title"; a search from the
    // front would give the group "core" and an identifier that no manifest has.
    const auto colon = qualified.rfind(':');
    if (colon == std::string_view::npos)
      throw std::runtime_error("unqualified permission " + std::string(qualified));
    group = qualified.substr(0, colon);
    id = qualified.substr(colon + 1);
  }
  const PermissionManifest& m = manifest_of(ms, group);
  if (id == "default") {
    // A default set is expanded by recursion, which ends only at single permissions, so the sets
    // must not name each other in a circle. "core:default" leads to "core:event:default" and from
    // there to "core:event:allow-listen", three levels deep.
    for (const std::string& entry : m.default_set) {
      // The core set names other groups' sets; the other sets name their own permissions.
      if (entry.find(':') != std::string::npos) {
        resolve(ms, entry, out);
      } else {
        // The group is put back in front, so "allow-listen" becomes "core:event:allow-listen" and
        // goes through the same lookup and the same unknown-name error as a permission asked for
        // directly.
        resolve(ms, std::string(group) + ":" + entry, out);
      }
    }
    return;
  }
  const auto it = m.permissions.find(id);
  if (it == m.permissions.end()) throw std::runtime_error("unknown permission " + std::string(qualified));
  const Permission& p = it->second;
  // A grant is appended each time a permission is reached, with no look at what the command
  // already holds. Reaching "core:event:allow-listen" by two routes therefore leaves two equal
  // grants under "plugin:event|listen".
  for (const std::string& cmd : p.commands_allow) {
    // Only the context and the window are set. The webview patterns and the scope id keep their
    // defaults, and the context test expects both to be empty.
    CommandGrant g;
    g.context = webframe::ExecutionContext::Local;
    g.window_patterns = {"main"};
    out.commands[full_command(group, cmd)].push_back(std::move(g));
  }
  // A permission that names no command carries its group's global scope.
  if (p.commands_allow.empty() && p.commands_deny.empty()) {
    // The key is the bare group name, such as "opener", and not the "plugin:" form used for
    // commands. The entry is created on first use and entries are appended to it, so scopes of
    // several permissions in one group would add up.
    webframe::Scope& s = out.global_scopes[std::string(group)];
    s.allow.insert(s.allow.end(), p.scope.allow.begin(), p.scope.allow.end());
    s.deny.insert(s.deny.end(), p.scope.deny.begin(), p.scope.deny.end());
  }
}

}  // namespace

// Derives the manifests afresh from groups(), in table order. A command yields two permissions, so
// the 4 event commands make 8, and the opener's 3 commands make 6 plus the one for URLs. The
// context test pins these counts, so adding or removing a command means changing them there too.
std::vector<PermissionManifest> permission_manifests() {
  std::vector<PermissionManifest> out;
  for (const GroupSpec& g : groups()) {
    PermissionManifest m;
    m.group = g.group;
    m.default_set.assign(g.default_set.begin(), g.default_set.end());
    for (const char* cmd : g.commands) {
      Permission allow, deny;
      allow.identifier = "allow-" + hyphenated(cmd);
      allow.commands_allow = {cmd};
      deny.identifier = "deny-" + hyphenated(cmd);
      deny.commands_deny = {cmd};
      // The map's key is copied from the identifier before the permission is moved into the value,
      // because a pair constructs its first member before its second. Key and identifier therefore
      // stay equal.
      m.permissions.emplace(allow.identifier, std::move(allow));
      m.permissions.emplace(deny.identifier, std::move(deny));
    }
    // The opener's extra permission leaves both command lists empty, which is how resolve() knows
    // to copy its scope instead of granting a command. Its identifier has to match the
    // "allow-default-urls" entry in the opener's default set, or resolving that set throws.
    if (m.group == "opener") {
      Permission urls;
      urls.identifier = "allow-default-urls";
      for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        // Calling json::object explicitly makes the braces a JSON object, {"url": "mailto:*"},
        // whatever the initializer list would otherwise be read as.
        urls.scope.allow.push_back(nlohmann::json::object({{"url", pattern}}));
      }
      m.permissions.emplace(urls.identifier, std::move(urls));
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Starts from an empty allow list and lets resolve() add to it, one capability entry after
// another. The manifests passed in must contain the groups named here and in the core set. The
// result covers 95 commands: 92 from the core groups, 2 from the opener and 1 from the shell.
CommandAllowList resolve_grant(const std::vector<PermissionManifest>& manifests) {
  CommandAllowList grant;
  // The main window's capability: every core default set, the event set once more on its own (so
  // each event command holds two identical grants), the opener's default set and the shell's open.
  for (std::string_view p : {"core:default", "core:event:default", "opener:default", "shell:allow-open"}) {
    // An unknown group or permission throws out of this loop, so the caller gets the complete
    // grant or none at all.
    resolve(manifests, p, grant);
  }
  return grant;
}

}  // namespace torvanel

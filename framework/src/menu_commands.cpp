// The menu command group over the in-memory resource table. The window has no menu bar and no menu
// is ever shown natively, so the commands keep the tree consistent and answer queries only.
#include <algorithm>
#include <iterator>

#include "commands_internal.h"

namespace webframe::detail {
namespace {

using json = nlohmann::json;

CommandOutcome ok(json v = nullptr) { return CommandOutcome::success(std::move(v)); }

// Returns a reference to the entry in the table, not a copy, so the setters below change the
// stored item directly. An unknown id or one of another resource type ends the command through
// ArgumentError.
MenuResource& menu_arg(ResourceTable& res, const json& args, const char* name = "rid") {
  MenuResource* m = res.get<MenuResource>(rid_arg(args, name));
  if (!m) throw ArgumentError{"no menu item with this resource id"};
  return *m;
}

bool is_container(const MenuResource& m) { return m.kind == "Menu" || m.kind == "Submenu"; }

MenuResource& container_arg(ResourceTable& res, const json& args) {
  MenuResource& m = menu_arg(res, args);
  if (!is_container(m)) throw ArgumentError{"the item is not a menu or submenu"};
  return m;
}

// Describes an item to the page as [rid, id, kind]. Menus hold their children by resource id, so
// an id that no longer resolves yields empty texts here instead of an error.
json item_ref(ResourceTable& res, std::uint32_t rid) {
  const MenuResource* m = res.get<MenuResource>(rid);
  return json::array({rid, m ? m->id : std::string(), m ? m->kind : std::string()});
}

// Items arrive as [rid, kind] pairs (or bare rids) of existing items.
std::vector<std::uint32_t> items_arg(ResourceTable& res, const json& args) {
  auto it = args.find("items");
  if (it == args.end()) it = args.find("item");
  if (it == args.end()) throw ArgumentError{"missing 'items'"};
  json list = *it;
  // A two-element array is ambiguous, so the types decide: [7, "Submenu"] is one item and gets
  // wrapped, while [7, 8] is a list of two bare ids. A lone number is wrapped as well.
  if (!list.is_array() || (list.size() == 2 && list[0].is_number() && list[1].is_string()))
    list = json::array({list});
  std::vector<std::uint32_t> out;
  for (const json& i : list) {
    const json& rid = i.is_array() && !i.empty() ? i[0] : i;
    // The whole list is checked before it is returned, so one bad id makes append, insert or
    // remove fail with the menu unchanged.
    if (!is_uint(rid) || !res.get<MenuResource>(rid.get<std::uint32_t>())) {
      throw ArgumentError{"no menu item with this resource id"};
    }
    out.push_back(rid.get<std::uint32_t>());
  }
  return out;
}

// Declared ahead because create and create_children call each other to build nested menus.
std::uint32_t create(ResourceTable& res, const std::string& kind, const json& opts);

// Stores an item after its children. The item stays a local value while the recursion adds
// children to the table, and it enters the table once its list of child ids is complete. Entries
// of "items" that are neither a non-empty array starting with an id nor an object are skipped.
std::uint32_t create_children(ResourceTable& res, MenuResource item, const json& opts) {
  if (opts.contains("items") && opts["items"].is_array()) {
    for (const json& child : opts["items"]) {
      if (child.is_array() && !child.empty() && is_uint(child[0])) {
        item.items.push_back(child[0].get<std::uint32_t>());  // an existing item
      } else if (child.is_object()) {
        item.items.push_back(create(res, child.value("kind", std::string("MenuItem")), child));
      }
    }
  }
  // Must be read before the move below. A generated id contains the resource id, which exists only
  // after add, so it is written into the stored entry: rid 12 becomes "item-12".
  const bool generated_id = item.id.empty();
  const std::uint32_t rid = res.add(std::move(item));
  if (generated_id) res.get<MenuResource>(rid)->id = "item-" + std::to_string(rid);
  return rid;
}

std::uint32_t create(ResourceTable& res, const std::string& kind, const json& opts) {
  static const char* const kKinds[] = {"Menu", "MenuItem", "Submenu", "Predefined", "Check", "Icon"};
  if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) {
    throw ArgumentError{"unknown menu item kind"};
  }
  MenuResource m;
  m.kind = kind;
  // An id that is absent or not a string is left empty here, which makes create_children generate
  // one.
  m.id = opts.is_object() && opts.contains("id") && opts["id"].is_string() ? opts["id"].get<std::string>()
                                                                           : std::string();
  if (opts.is_object()) {
    m.text = opts.value("text", std::string());
    m.enabled = opts.value("enabled", true);
    m.checked = opts.value("checked", false);
    if (opts.contains("accelerator") && opts["accelerator"].is_string())
      m.accelerator = opts["accelerator"].get<std::string>();
    // A predefined item without a text takes the name given in "item" as its text. If "item" is
    // not a string, the text stays empty.
    if (kind == "Predefined" && m.text.empty() && opts.contains("item")) {
      m.text = opts["item"].is_string() ? opts["item"].get<std::string>() : std::string();
    }
  }
  return create_children(res, std::move(m), opts);
}

// Drops every occurrence of the id from this parent's list. The item itself stays in the resource
// table and can be added to a menu again.
void detach(MenuResource& parent, std::uint32_t rid) { std::erase(parent.items, rid); }

}  // namespace

CommandOutcome menu_command(std::string_view command, const json& args, ResourceTable& res) {
  if (command == "new") {
    const std::uint32_t rid = create(res, string_arg(args, "kind"), args.value("options", json::object()));
    return ok(json::array({rid, res.get<MenuResource>(rid)->id}));
  }
  if (command == "create_default") {
    // A default menu: the usual top-level entries, empty, as there is no platform menu to mirror.
    json opts = {{"items", json::array()}};
    for (const char* text : {"File", "Edit", "View", "Window", "Help"}) {
      opts["items"].push_back({{"kind", "Submenu"}, {"text", text}});
    }
    const std::uint32_t rid = create(res, "Menu", opts);
    return ok(json::array({rid, res.get<MenuResource>(rid)->id}));
  }
  if (command == "append" || command == "prepend" || command == "insert") {
    MenuResource& menu = container_arg(res, args);
    const std::vector<std::uint32_t> items = items_arg(res, args);
    // The items go in as one block and keep their order: prepending [5, 6] to [1, 2] gives [5, 6,
    // 1, 2].
    std::size_t at = command == "append" ? menu.items.size() : 0;
    if (command == "insert") {
      const auto pos = args.find("position");
      // A position equal to the number of children is allowed and appends; with three children, 3
      // is valid and 4 is refused.
      if (pos == args.end() || !is_uint(*pos) || pos->get<std::size_t>() > menu.items.size()) {
        throw ArgumentError{"position out of range"};
      }
      at = pos->get<std::size_t>();
    }
    menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at), items.begin(), items.end());
    return ok();
  }
  if (command == "remove") {
    MenuResource& menu = container_arg(res, args);
    for (std::uint32_t rid : items_arg(res, args)) detach(menu, rid);
    return ok();
  }
  if (command == "remove_at") {
    MenuResource& menu = container_arg(res, args);
    const auto pos = args.find("position");
    if (pos == args.end() || !is_uint(*pos)) throw ArgumentError{"missing 'position'"};
    const std::size_t at = pos->get<std::size_t>();
    // Unlike insert, a position past the end is no error; the page gets null because nothing was
    // removed.
    if (at >= menu.items.size()) return ok();
    // The id is copied first because the erase below shifts or removes the element it came from.
    const std::uint32_t rid = menu.items[at];
    menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(at));
    return ok(item_ref(res, rid));
  }
  if (command == "items") {
    const MenuResource& menu = container_arg(res, args);
    json list = json::array();
    for (std::uint32_t rid : menu.items) list.push_back(item_ref(res, rid));
    return ok(std::move(list));
  }
  if (command == "get") {
    const MenuResource& menu = container_arg(res, args);
    const std::string& id = string_arg(args, "id");
    // Looks at direct children only and returns the first match, so an item inside a nested
    // submenu is not found. Without a match the result is null.
    for (std::uint32_t rid : menu.items) {
      const MenuResource* m = res.get<MenuResource>(rid);
      if (m && m->id == id) return ok(item_ref(res, rid));
    }
    return ok();
  }
  // No native menu exists to pop up or to install on the window or application; the calls succeed
  // without effect, which is what a page sees on a platform without menu bars.
  if (command == "popup" || command == "set_as_app_menu" || command == "set_as_window_menu" ||
      command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp") {
    // The item is still looked up so that an unknown resource id is reported as an error.
    menu_arg(res, args);
    return ok();
  }
  if (command == "text") return ok(menu_arg(res, args).text);
  if (command == "set_text") {
    menu_arg(res, args).text = string_arg(args, "text");
    return ok();
  }
  if (command == "is_enabled") return ok(menu_arg(res, args).enabled);
  if (command == "set_enabled") {
    const auto v = args.find("enabled");
    // The value has no default: a missing or non-boolean one is refused before the item is
    // touched.
    if (v == args.end() || !v->is_boolean()) throw ArgumentError{"missing 'enabled'"};
    menu_arg(res, args).enabled = v->get<bool>();
    return ok();
  }
  if (command == "set_accelerator") {
    MenuResource& m = menu_arg(res, args);
    const auto a = args.find("accelerator");
    // Leaving the accelerator out, or passing null or any other non-string, clears it.
    m.accelerator =
        a != args.end() && a->is_string() ? std::optional<std::string>(a->get<std::string>()) : std::nullopt;
    return ok();
  }
  if (command == "is_checked" || command == "set_checked") {
    MenuResource& m = menu_arg(res, args);
    // The kind test covers reading as well as writing, so asking for the state of a plain item is
    // an error rather than false.
    if (m.kind != "Check") throw ArgumentError{"the item is not a check item"};
    if (command == "is_checked") return ok(m.checked);
    const auto v = args.find("checked");
    if (v == args.end() || !v->is_boolean()) throw ArgumentError{"missing 'checked'"};
    m.checked = v->get<bool>();
    return ok();
  }
  if (command == "set_icon") {
    MenuResource& m = menu_arg(res, args);
    const auto icon = args.find("icon");
    // No icon or null removes the current one. Otherwise the id must name an image already in the
    // table, and the item stores that id rather than the image.
    if (icon == args.end() || icon->is_null()) {
      m.icon_rid.reset();
    } else {
      if (!is_uint(*icon) || !res.get<ImageResource>(icon->get<std::uint32_t>())) {
        throw ArgumentError{"no image with this resource id"};
      }
      m.icon_rid = icon->get<std::uint32_t>();
    }
    return ok();
  }
  return CommandOutcome::failure("plugin:menu|" + std::string(command) +
                                 " is not available in this application");
}

}  // namespace webframe::detail

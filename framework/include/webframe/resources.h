#pragma once
// Resources that commands hand to the page by id (rid): images and in-memory menus. The page holds
// only the number; "plugin:resources|close" drops the resource.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace webframe {

struct ImageResource {
  std::vector<std::uint8_t> rgba;  // width * height * 4
  std::uint32_t width = 0, height = 0;
};

// One node of a menu tree. No native menu is ever shown: the window has no menu bar, so menus live
// only here and answer the page's queries.
struct MenuResource {
  std::string kind;  // "Menu", "MenuItem", "Submenu", "Predefined", "Check", "Icon"
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::optional<std::uint32_t> icon_rid;
  std::vector<std::uint32_t> items;  // children (Menu and Submenu)
};

class ResourceTable {
 public:
  using Resource = std::variant<ImageResource, MenuResource>;
  std::uint32_t add(Resource r) {
    const std::uint32_t rid = next_rid_++;
    table_.emplace(rid, std::move(r));
    return rid;
  }
  template <class T>
  T* get(std::uint32_t rid) {
    const auto it = table_.find(rid);
    return it == table_.end() ? nullptr : std::get_if<T>(&it->second);
  }
  bool close(std::uint32_t rid) { return table_.erase(rid) > 0; }
  std::size_t size() const { return table_.size(); }

 private:
  std::uint32_t next_rid_ = 1;
  std::map<std::uint32_t, Resource> table_;
};

// Decodes a PNG (8- or 16-bit; grey, RGB, palette, with alpha or tRNS; not interlaced) to RGBA.
// On failure returns nullopt and, if given, sets `error` to a short reason.
std::optional<ImageResource> decode_png(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

}  // namespace webframe

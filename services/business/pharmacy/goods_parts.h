// What the drug record files share (goods.cpp: the editor, its checks and writes; goods_list.cpp:
// the list, the detail and the pickers' searches): the class tree's names, the stored record as the
// screens read it, and the reading handlers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "business.h"

namespace business::goods {

inline constexpr const char* kMissing = "药品不存在";

// The names of the class tree's values, by level: type, type/finance, type/finance/project.
struct ClassNames {
  std::map<std::string, std::string> names;

  explicit ClassNames(App& app);
  const std::string* find(const std::string& key) const;
  // Fills the names of a record read back; a value the tree no longer holds keeps its stored name.
  void fill(Json& record) const;
};

// The caller's institution's record, as the screens read it; nullopt when it has none of that id.
std::optional<Json> findRecord(App& app, const Identity& who, std::int64_t id);

Response goodsPage(App& app, const Request& req, const Identity& who);
Response goodsDetail(App& app, const Request& req, const Identity& who);
Response searchGoods(App& app, const Request& req, const Identity& who);
Response goodsByCode(App& app, const Request& req, const Identity& who);

}  // namespace business::goods

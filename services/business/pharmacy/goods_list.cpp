// The drug records as the screens read them: the basic data list and a record's detail, and the
// searches of the document editors' pickers (by keyword within a pharmacy's scope, by barcode).
#include <set>

#include "fields.h"
#include "helpers.h"
#include "pharmacy/goods_parts.h"
#include "pharmacy/pharmacy.h"

namespace business::goods {

namespace {

using svc::fail;
using svc::ok;

const Json& childrenOf(const Json& node) {
  static const Json none = Json::array();
  return node.is_object() && node.contains("children") && node["children"].is_array() ? node["children"]
                                                                                      : none;
}

}  // namespace

ClassNames::ClassNames(App& app) {
  for (const auto& t : app.tree("projectClassList")) {
    const std::string type = textOf(t, "value");
    names[type] = textOf(t, "dictName");
    for (const auto& fc : childrenOf(t)) {
      const std::string finance = type + "/" + textOf(fc, "value");
      names[finance] = textOf(fc, "dictName");
      for (const auto& pc : childrenOf(fc))
        names[finance + "/" + textOf(pc, "value")] = textOf(pc, "dictName");
    }
  }
}

const std::string* ClassNames::find(const std::string& key) const {
  auto it = names.find(key);
  return it == names.end() ? nullptr : &it->second;
}

void ClassNames::fill(Json& record) const {
  const std::string type = textOf(record, "type");
  const std::string finance = type + "/" + textOf(record, "financeType");
  if (auto* n = find(type)) record["typeName"] = *n;
  if (auto* n = find(finance)) record["financeTypeName"] = *n;
  if (auto* n = find(finance + "/" + textOf(record, "projectType"))) record["projectTypeName"] = *n;
}

namespace {

// A stored row as the screens read it: the body with the columns that rule over it and the class
// names of today's tree.
Json recordOf(const svc::Query& q, const ClassNames& names) {
  Json r = Json::parse(q.text(3), nullptr, false);
  if (!r.is_object()) r = Json::object();
  r["id"] = q.integer(0);
  r["projectCode"] = q.text(1);
  r["status"] = q.integer(2);
  names.fill(r);
  return r;
}

const char* const kSelect = "SELECT id, project_code, status, body FROM goods ";

}  // namespace

std::optional<Json> findRecord(App& app, const Identity& who, std::int64_t id) {
  auto q = app.store().db().query(std::string(kSelect) + "WHERE id = ? AND merchant_id = ? AND store_id = ?",
                                  {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  return recordOf(q, ClassNames(app));
}

namespace {

// The keyword condition shared by the list and the search: name, trade name, code, pinyin
// initials (any case) or barcode.
const char* const kKeyword = R"sql(
(?1 = '' OR project_name LIKE ?2 ESCAPE '\' OR product_name LIKE ?2 ESCAPE '\'
         OR project_code LIKE ?2 ESCAPE '\' OR pinyin LIKE ?2 ESCAPE '\' OR barcode LIKE ?2 ESCAPE '\')
)sql";

}  // namespace

Response goodsPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  const std::string cond = f.text("condition", nullptr, 100);
  const std::string finance = f.text("financeType", nullptr, 64);
  const std::string status = f.text("status", nullptr, 8);
  if (auto e = f.error()) return *e;
  if (!status.empty() && status != "0" && status != "1") return badRequest("状态参数错误");
  const std::string where = std::string("WHERE ") + kKeyword + R"sql(
   AND merchant_id = ?3 AND store_id = ?4 AND (?5 = '' OR finance_type = ?5)
   AND (?6 = '' OR status = CAST(?6 AS INTEGER))
)sql";
  const std::vector<svc::Value> args = {cond,  svc::likePattern(cond), who.merchantId, who.storeId, finance,
                                        status};
  auto& db = app.store().db();
  std::int64_t total = 0;
  {
    auto q = db.query("SELECT count(*) FROM goods " + where, args);
    if (q.next()) total = q.integer(0);
  }
  std::vector<svc::Value> pageArgs = args;
  pageArgs.push_back(paging->pageSize);
  pageArgs.push_back(paging->offset());
  auto q = db.query(kSelect + where + "ORDER BY id DESC LIMIT ?7 OFFSET ?8", pageArgs);
  const ClassNames names(app);
  Json list = Json::array();
  while (q.next()) list.push_back(recordOf(q, names));
  return ok(Json{{"list", list}, {"total", total}});
}

Response goodsDetail(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  auto record = id ? findRecord(app, who, *id) : std::nullopt;
  if (!record) return fail(404, kMissing);
  return ok(*record);
}

namespace {

// The scope of a pharmacy (its finance classes) narrows the search; a store id that names no
// pharmacy of the institution (a warehouse) searches every record.
std::set<std::string> pharmacyScope(App& app, const Identity& who, const std::string& pharmacyId) {
  std::set<std::string> scope;
  auto id = svc::asInt(Json(pharmacyId));
  if (!id) return scope;
  auto pharmacy = app.docs().get("pharmacy", who.storeScope(), *id);
  if (!pharmacy) return scope;
  const Json& s = (*pharmacy).contains("businessScope") ? (*pharmacy)["businessScope"] : Json();
  if (s.is_array()) {
    for (const auto& v : s) scope.insert(svc::asText(v));
  } else {
    std::string text = svc::asText(s);
    for (std::size_t pos = 0; pos <= text.size();) {
      std::size_t comma = text.find(',', pos);
      if (comma == std::string::npos) comma = text.size();
      if (comma > pos) scope.insert(text.substr(pos, comma - pos));
      pos = comma + 1;
    }
  }
  return scope;
}

}  // namespace

// The records a document line may pick: every status (the documents tell a disabled record by its
// status), the first matches in code order.
Response searchGoods(App& app, const Request& req, const Identity& who) {
  constexpr std::int64_t kMostHits = 50;
  Fields f = Fields::query(req);
  const std::string cond = f.text("condition", nullptr, 100);
  const std::string pharmacyId = f.text("pharmacyId", nullptr, 20);
  if (auto e = f.error()) return *e;
  const auto scope = pharmacyScope(app, who, pharmacyId);
  auto q = app.store().db().query(
      std::string(kSelect) + "WHERE " + kKeyword + " AND merchant_id = ?3 AND store_id = ?4 ORDER BY id",
      {cond, svc::likePattern(cond), who.merchantId, who.storeId});
  const ClassNames names(app);
  Json list = Json::array();
  while (q.next() && static_cast<std::int64_t>(list.size()) < kMostHits) {
    Json r = recordOf(q, names);
    if (scope.empty() || scope.count(textOf(r, "financeType"))) list.push_back(std::move(r));
  }
  return ok(list);
}

// The record of a barcode, or null: the documents fall back to the keyword search then.
Response goodsByCode(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::string code = f.text("code", "请输入条形码", 64);
  if (auto e = f.error()) return *e;
  auto q = app.store().db().query(
      std::string(kSelect) + "WHERE merchant_id = ? AND store_id = ? AND barcode = ? ORDER BY id LIMIT 1",
      {who.merchantId, who.storeId, code});
  if (!q.next()) return ok(nullptr);
  return ok(recordOf(q, ClassNames(app)));
}

}  // namespace business::goods

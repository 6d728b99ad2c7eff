// Stores area: the pharmacies and warehouses of the caller's institutions (the user centre's
// default pharmacies pick from the pharmacy list), and the demo stores behind them. They are master
// data in the document store; the stock they hold is the ledger's (ledger.h).
#include <fstream>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/pharmacy.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// What differs between the two kinds of store.
struct Kind {
  const char* collection;  // document kind, and the serial of its codes
  ledger::Holder holder;
  const char* nameField;
  const char* codeField;
  const char* codePrefix;
  const char* nameRequired;
  const char* missing;  // update or delete of an unknown id
  const char* holdsStock;
  const char* managerRequired;  // the editor's rules of 负责人 (仓管员) and its phone
  const char* phoneRequired;
};

const Kind kPharmacy = {"pharmacy",     ledger::Holder::Pharmacy, "pharmacyName", "pharmacyCode",
                        "YF",           "请输入药房名称",         "药房不存在",   "该药房尚有库存，不能删除",
                        "请输入负责人", "请输入联系电话"};
const Kind kWarehouse = {
    "warehouse",  ledger::Holder::Warehouse,  "warehouseName", "warehouseCode",       "CK", "请输入仓库名称",
    "仓库不存在", "该仓库尚有库存，不能删除", "请输入仓管员",  "请输入仓管员联系电话"};

// The next code of a kind of store: a serial that only grows, so a deleted store's code is never
// issued again.
std::string issueCode(svc::Db& db, const Kind& k) {
  auto q = db.query("UPDATE store_code_serials SET last = last + 1 WHERE kind = ? RETURNING last",
                    {std::string(k.collection)});
  if (!q.next()) throw std::runtime_error(std::string("no code serial for ") + k.collection);
  return k.codePrefix + std::to_string(q.integer(0));
}

std::string storeName(App& app, const Identity& who, std::int64_t id) {
  auto s = app.docs().get("store", who.merchantScope(), id);
  return s ? textOf(*s, "organizationName") : std::string();
}

// A stored store of the caller's institutions with the institution it belongs to.
std::optional<std::pair<Json, std::int64_t>> findPlace(App& app, const Identity& who, const Kind& k,
                                                       std::int64_t id) {
  for (auto s : who.storeIds)
    if (auto doc = app.docs().get(k.collection, {who.merchantId, s}, id)) return std::pair{*doc, s};
  return std::nullopt;
}

// The business scope's class values: a list, or one text joined by "," (empty pieces dropped).
std::vector<std::string> scopeValues(const Json& v) {
  std::vector<std::string> out;
  auto add = [&](std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (!s.empty()) out.push_back(std::move(s));
  };
  if (v.is_array()) {
    for (const auto& x : v) add(svc::asText(x));
  } else {
    std::string t = svc::asText(v);
    for (std::size_t pos = 0; pos <= t.size();) {
      std::size_t comma = t.find(',', pos);
      if (comma == std::string::npos) comma = t.size();
      add(t.substr(pos, comma - pos));
      pos = comma + 1;
    }
  }
  return out;
}

// The names of the scope's classes: the finance classes, level 2 of the class tree, of any type.
Json scopeNames(App& app, const std::vector<std::string>& values) {
  Json tree = app.tree("projectClassList");
  Json names = Json::array();
  for (const auto& v : values) {
    for (const auto& type : tree) {
      bool found = false;
      for (const auto& c : type.value("children", Json::array())) {
        if (svc::asText(c.value("value", Json())) == v) {
          names.push_back(textOf(c, "dictName"));
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  return names;
}

std::string warehouseTypeName(App& app, const std::string& value) {
  auto q = app.store().db().query(
      "SELECT text FROM dict_items WHERE family = 'general' AND code = 'WAREHOUSE_TYPE' AND value = ?",
      {value});
  return q.next() ? q.text(0) : std::string();
}

// The stores of the caller's institutions (or of the one asked for) that the filters keep: match
// names the code or name filter (pharmacy / warehouse), condition the keeper or phone.
Response placePage(App& app, const Request& req, const Identity& who, const Kind& k, const char* filterName) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  auto stores = askedStores(req, who);
  if (!stores) return fail(403, "无权访问该机构");
  std::string match = req.queryValue(filterName);
  std::string cond = req.queryValue("condition");
  Json rows = Json::array();
  for (auto s : *stores) {
    for (auto& p : app.docs().list(k.collection, {who.merchantId, s})) {
      if (!match.empty() && !contains(p, k.codeField, match) && !contains(p, k.nameField, match)) continue;
      if (!cond.empty() && !contains(p, "managerContact", cond) && !contains(p, "managerContactPhone", cond))
        continue;
      rows.push_back(std::move(p));
    }
  }
  return pageOf(rows, *paging);
}

Response pharmacyPage(App& app, const Request& req, const Identity& who) {
  return placePage(app, req, who, kPharmacy, "pharmacy");
}
Response warehousePage(App& app, const Request& req, const Identity& who) {
  return placePage(app, req, who, kWarehouse, "warehouse");
}

Response pharmacyList(App& app, const Request& req, const Identity& who) {
  std::string category = req.queryValue("category");
  if (!category.empty() && category != "1" && category != "2") return badRequest("药房类别错误");
  std::vector<svc::Filter> filters;
  if (!category.empty()) filters.push_back({"category", svc::Filter::Op::Equals, category});
  return ok(app.docs().list("pharmacy", who.storeScope(), filters));
}

// Saves a store of either kind; the fields of its own kind are read by fill, which answers its own
// refusal. The code is issued on creation and kept on update; the institution is fixed once
// stored, since the store's stock and documents are the institution's.
template <bool create>
Response savePlace(App& app, const Request& req, const Identity& who, const Kind& k,
                   std::optional<Response> (*fill)(App&, Fields&, const Json&, Json&, const Json* old)) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  Json p = Json::object();
  p[k.nameField] = f.text(k.nameField, k.nameRequired, 128);
  std::int64_t storeId = f.id("merchantStoreId", "请选择所属机构");
  f.texts(p, {"address", "remarks"});
  if (auto e = f.error()) return *e;
  if (!who.hasStore(storeId)) return fail(403, "无权访问该机构");

  std::optional<std::pair<Json, std::int64_t>> old;
  std::int64_t id = 0;
  if (!create) {
    auto given = idOf(*body);
    if (given) old = findPlace(app, who, k, *given);
    if (!old) return fail(404, k.missing);
    id = *given;
    if (old->second != storeId) return badRequest("所属机构不能修改");
  }
  if (auto refusal = fill(app, f, *body, p, old ? &old->first : nullptr)) return *refusal;
  p["merchantStoreId"] = storeId;
  p["merchantStoreName"] = storeName(app, who, storeId);

  app.store().write([&](svc::Db& db) {
    if (create) {
      p[k.codeField] = issueCode(db, k);
      app.docs().insert(db, k.collection, {who.merchantId, storeId}, p);
    } else {
      p[k.codeField] = old->first.value(k.codeField, Json(""));
      app.docs().update(db, k.collection, {who.merchantId, storeId}, id, p);
    }
  });
  return ok(nullptr, create ? "新增成功" : "修改成功");
}

// The keeper and its phone, required as the editors require them.
void readKeeper(Fields& f, const Kind& k, Json& p) {
  p["managerContact"] = f.text("managerContact", k.managerRequired, 128);
  p["managerContactPhone"] = f.text("managerContactPhone", k.phoneRequired, 64);
}

std::optional<Response> fillPharmacy(App& app, Fields& f, const Json& body, Json& p, const Json* old) {
  readKeeper(f, kPharmacy, p);
  std::int64_t category = f.integer("category", "请选择药房类型", 1, 2);
  if (auto e = f.error()) return e;
  // The category decides which drugs a pharmacy may dispense; it cannot change under its stock.
  if (old && svc::asInt(old->value("category", Json())) != category) return badRequest("药房类型不能修改");
  p["category"] = category;
  p["categoryName"] = category == 2 ? "中药房" : "西药房";
  auto values = scopeValues(body.value("businessScope", Json("")));
  if (values.empty()) return badRequest("请选择经营范围");
  std::string joined;
  for (const auto& v : values) joined += (joined.empty() ? "" : ",") + v;
  if (joined.size() > Fields::kTextBytes) return badRequest("经营范围过长");
  p["businessScope"] = joined;
  p["businessScopeNames"] = scopeNames(app, values);
  return std::nullopt;
}

std::optional<Response> fillWarehouse(App& app, Fields& f, const Json&, Json& p, const Json*) {
  std::string type = f.text("warehouseType", "请选择仓库类型", 32);
  if (auto e = f.error()) return e;
  std::string name = warehouseTypeName(app, type);
  if (name.empty()) return badRequest("仓库类型错误");
  readKeeper(f, kWarehouse, p);
  f.texts(p, {"area"});
  if (auto e = f.error()) return e;
  p["warehouseType"] = type;
  p["warehouseTypeName"] = name;
  return std::nullopt;
}

template <bool create>
Response savePharmacy(App& app, const Request& req, const Identity& who) {
  return savePlace<create>(app, req, who, kPharmacy, fillPharmacy);
}
template <bool create>
Response saveWarehouse(App& app, const Request& req, const Identity& who) {
  return savePlace<create>(app, req, who, kWarehouse, fillWarehouse);
}

// The refusal naming the first open stock document of a store, nullopt when none names it: an
// order waiting for its stock-in, a sheet not yet approved, a transfer not yet received (a rejected
// or revoked one may be sent again), a stocktake not yet passed would book stock into (or out of) a
// store that is gone.
std::optional<std::string> openDocumentOf(svc::Db& db, const Kind& k, std::int64_t id) {
  struct Open {
    const char* document;
    const char* sql;
  };
  static const Open kOpen[] = {
      {"采购单",
       "SELECT code FROM purchase_order WHERE holder_type = ?1 AND holder_id = ?2 AND "
       "warehousing_status <> 2 ORDER BY id LIMIT 1"},
      {"期初入库单",
       "SELECT code FROM opening_sheet WHERE holder_type = ?1 AND holder_id = ?2 AND status <> 2 "
       "ORDER BY id LIMIT 1"},
      {"调拨单",
       "SELECT code FROM transfer_order WHERE status <> 3 AND ((type = ?1 AND out_holder_id "
       "= ?2) OR (in_holder_type = ?1 AND in_holder_id = ?2)) ORDER BY id LIMIT 1"},
      {"盘点单",
       "SELECT code FROM stocktake WHERE holder_type = ?1 AND holder_id = ?2 AND status <> 2 ORDER BY "
       "id LIMIT 1"},
  };
  for (const Open& o : kOpen) {
    auto q = db.query(o.sql, {static_cast<std::int64_t>(k.holder), id});
    if (q.next()) return std::string(o.document) + q.text(0) + "未完成，不能删除";
  }
  return std::nullopt;
}

// A store still holding stock keeps it: deleting it would strand its batches; so does one that an
// open document names.
Response deletePlace(App& app, const Request& req, const Identity& who, const Kind& k) {
  auto id = queryId(req, "id");
  auto place = id ? findPlace(app, who, k, *id) : std::nullopt;
  if (!place) return fail(404, k.missing);
  std::optional<Response> refusal;
  app.store().write([&](svc::Db& db) {
    auto q = db.query(
        "SELECT 1 FROM inventory_batch WHERE holder_type = ? AND holder_id = ? AND quantity > 0 LIMIT 1",
        {static_cast<std::int64_t>(k.holder), *id});
    if (q.next()) {
      refusal = badRequest(k.holdsStock);
      return;
    }
    if (auto open = openDocumentOf(db, k, *id)) {
      refusal = badRequest(*open);
      return;
    }
    app.docs().remove(db, k.collection, {who.merchantId, place->second}, *id);
  });
  if (refusal) return *refusal;
  return ok(nullptr, "删除成功");
}

Response deletePharmacy(App& app, const Request& req, const Identity& who) {
  return deletePlace(app, req, who, kPharmacy);
}
Response deleteWarehouse(App& app, const Request& req, const Identity& who) {
  return deletePlace(app, req, who, kWarehouse);
}

}  // namespace

// Reading is every user's (the stock screens pick stores); writing is the settings page's.
void storesRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/pharmacy";
  route(r, app, "GET", p + "/list", Access::User, pharmacyList);
  route(r, app, "GET", p + "/page", Access::User, pharmacyPage);
  route(r, app, "POST", p + "/save", pages({"/pharmacy-m/pharmacy"}), savePharmacy<true>);
  route(r, app, "POST", p + "/update", pages({"/pharmacy-m/pharmacy"}), savePharmacy<false>);
  route(r, app, "POST", p + "/delete", pages({"/pharmacy-m/pharmacy"}), deletePharmacy);
  const std::string w = "/goods-api/v1/warehouse";
  route(r, app, "GET", w + "/page", Access::User, warehousePage);
  route(r, app, "POST", w + "/save", pages({"/storage-m/store"}), saveWarehouse<true>);
  route(r, app, "POST", w + "/update", pages({"/storage-m/store"}), saveWarehouse<false>);
  route(r, app, "POST", w + "/delete", pages({"/storage-m/store"}), deleteWarehouse);
}

void seedStores(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds,
                const Json& stores) {
  std::ifstream in(seedDir / "goods.json");
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file goods.json is missing or not valid JSON");
  auto storeName = [&](const std::string& key) {
    for (const auto& s : stores)
      if (s.value("key", "") == key) return s.value("organizationName", std::string());
    return std::string();
  };
  // Each place belongs to one store (named by its seed key); its code comes from the same serial
  // as the codes of stores made later.
  auto seedPlaces = [&](const char* list, const Kind& k, auto&& finish) {
    for (auto place : seed[list]) {
      std::string key = place["store"];
      place.erase("store");
      std::int64_t storeId = storeIds.at(key);
      place["merchantStoreId"] = storeId;
      place["merchantStoreName"] = storeName(key);
      place[k.codeField] = issueCode(db, k);
      finish(place);
      docs.insert(db, k.collection, {merchantId, storeId}, place);
    }
  };
  seedPlaces("pharmacies", kPharmacy, [&](Json& p) {
    p["categoryName"] = seed["categoryNames"].value(svc::asText(p["category"]), "");
  });
  seedPlaces("warehouses", kWarehouse, [](Json&) {});
}

}  // namespace business

// Inventory area: the stock batches of the pharmacies and warehouses, as the drug pickers of the
// desks, prescriptions, dispensing and transfers search them; and the demo and benchmark stock.
// Quantities are the ledger's (ledger.h); this file only reads them and opens seeded batches
// through it.
#include <fstream>
#include <map>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/pharmacy.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// A search answers at most this many drugs: the pickers show a short list and narrow as the user
// types.
constexpr std::int64_t kMaxDrugs = 20;

// The drug record fields a stock row carries, as the record holds them.
const char* const kDrugFields[] = {
    "projectName",   "productName", "projectType",     "projectTypeName", "type",
    "typeName",      "financeType", "financeTypeName", "approval",        "enterprise",
    "area",          "unit",        "minUnit",         "maxUnit",         "minConversion",
    "maxConversion", "split",       "defaultDosage",   "approach",        "frequency",
    "chsCode",       "chsName",     "classAb",         "curingCondition", "storageCondition",
    "prescription",  "drugs",       "maintenance",     "antibiotic",      "content",
    "contentUnit",   "code",        "gender",          "codeTrustSpec",   "hisCode",
    "hisName"};

bool present(const Json& v) { return !v.is_null() && !(v.is_string() && v.get<std::string>().empty()); }

// The spec text every screen shows: content, contentUnit, "*", minConversion, minUnit when all
// four are set, else the stored spec, else the traceability platform's reference spec.
std::string specText(const Json& g) {
  if (present(g.value("content", Json())) && present(g.value("contentUnit", Json())) &&
      present(g.value("minConversion", Json())) && present(g.value("minUnit", Json())))
    return textOf(g, "content") + textOf(g, "contentUnit") + "*" + textOf(g, "minConversion") +
           textOf(g, "minUnit");
  std::string spec = textOf(g, "spec");
  return spec.empty() ? textOf(g, "codeTrustSpec") : spec;
}

bool yes(const std::string& v) { return v == "1" || v == "true"; }

// A typed or scanned text without the spaces around it.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

bool alphanumeric(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// UTF-8 characters, not bytes.
std::size_t characters(const std::string& s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

struct Search {
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t merchantId = 0, storeId = 0;
  std::int64_t holderId = 0;  // 0: every store of that kind in the institution
  bool withEmpty = false;
  bool perBatch = true;
};

// One stock batch as the screens read it (InventoryBatch).
struct BatchRow {
  std::int64_t id = 0, holderId = 0, goodsId = 0, quantity = 0, locked = 0;
  std::string batchNo, productionDate, expiryDate, stockInCode;
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0, status = 1;
  bool traceCodes = false;
};

const char* const kBatchColumns =
    "b.id, b.holder_id, b.goods_id, b.quantity, b.locked, b.batch_no, b.production_date, b.expiry_date, "
    "b.stock_in_code, b.purchase_price, b.retail_price, b.split_price, b.status, "
    "EXISTS (SELECT 1 FROM inventory_trace_code t WHERE t.batch_id = b.id)";

BatchRow readBatch(svc::Query& q) {
  BatchRow r;
  r.id = q.integer(0);
  r.holderId = q.integer(1);
  r.goodsId = q.integer(2);
  r.quantity = q.integer(3);
  r.locked = q.integer(4);
  r.batchNo = q.text(5);
  r.productionDate = q.text(6);
  r.expiryDate = q.text(7);
  r.stockInCode = q.text(8);
  r.purchasePrice = q.integer(9);
  r.retailPrice = q.integer(10);
  r.splitPrice = q.integer(11);
  r.status = q.integer(12);
  r.traceCodes = q.integer(13) != 0;
  return r;
}

class Searcher {
 public:
  Searcher(App& app, const Search& s) : app_(app), db_(app.store().db()), s_(s) {}

  // The drugs of the institution matching the keyword that the searched stores hold, in the
  // order a user expects: exact codes and barcodes, then pinyin initials, then names.
  std::vector<std::int64_t> drugs(const std::string& keyword) {
    std::vector<std::int64_t> out;
    std::set<std::int64_t> seen;
    // Each lookup stops at the limit: the stocked test runs per candidate, in the lookup's order.
    auto collect = [&](const std::string& where, std::vector<svc::Value> args,
                       const std::string& from = "goods g") {
      if (static_cast<std::int64_t>(out.size()) >= kMaxDrugs) return;
      args.insert(args.begin(), {s_.merchantId, s_.storeId});
      for (auto& a : stocked()) args.push_back(a);
      // In place, as in every such list: moving a temporary svc::Value in makes GCC 12 at -O3 warn
      // that the variant's other alternatives may be used uninitialised.
      args.emplace_back(kMaxDrugs);
      auto q =
          db_.query("SELECT g.id FROM " + from + " WHERE g.merchant_id = ? AND g.store_id = ? AND " + where +
                        " AND EXISTS (SELECT 1 FROM inventory_batch b WHERE b.goods_id = g.id AND " +
                        kStocked + ") LIMIT ?",
                    args);
      while (q.next() && static_cast<std::int64_t>(out.size()) < kMaxDrugs)
        if (seen.insert(q.integer(0)).second) out.push_back(q.integer(0));
    };
    if (keyword.empty()) {
      collect("1", {});
      return out;
    }
    std::string upper = keyword;
    bool ascii = true;
    for (char& c : upper) {
      if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    collect("g.project_code IN (?, ?)", {keyword, upper});
    collect("g.barcode = ?", {keyword});
    if (ascii) {
      // A prefix of the upper-case initials as a range, so the pinyin index answers it.
      collect("g.pinyin >= ? AND g.pinyin < ?", {upper, upper + "\x7f"});
    }
    // Letters and digits alone are a code or initials; anything else is (part of) a name. Three
    // characters or more go through the trigram index, shorter ones through its small name table.
    if (!alphanumeric(keyword)) {
      if (characters(keyword) >= 3) {
        std::string phrase = "\"";
        for (char c : keyword) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
        phrase += "\"";
        collect("goods_name_search MATCH ?", {phrase}, kNames);
      } else {
        // The characters as a phrase of single-character tokens; the tokenizer drops punctuation on
        // both sides alike.
        std::string phrase = "\"";
        for (std::size_t i = 0; i < keyword.size(); ++i) {
          if (i > 0 && (static_cast<unsigned char>(keyword[i]) & 0xC0) != 0x80) phrase += ' ';
          phrase += keyword[i] == '"' ? std::string("\"\"") : std::string(1, keyword[i]);
        }
        phrase += "\"";
        collect("goods_name_chars MATCH ?", {phrase}, kCharacters);
      }
    }
    return out;
  }

  // CROSS JOIN keeps the name index the outer loop: the planner would otherwise scan the
  // institution's records and ask the index once for each.
  static constexpr const char* kNames = "goods_name_search s CROSS JOIN goods g ON g.id = s.rowid";
  static constexpr const char* kCharacters = "goods_name_chars c CROSS JOIN goods g ON g.id = c.rowid";

  // The searched stores' batches of one drug, the first to expire first.
  std::vector<BatchRow> batchesOf(std::int64_t goodsId) {
    std::vector<svc::Value> args = {goodsId};
    for (auto& a : stocked()) args.push_back(a);
    auto q = db_.query(std::string("SELECT ") + kBatchColumns +
                           " FROM inventory_batch b WHERE b.goods_id = ? AND " + kStocked +
                           " ORDER BY b.expiry_date, b.id",
                       args);
    std::vector<BatchRow> out;
    while (q.next()) out.push_back(readBatch(q));
    return out;
  }

  // The batch holding a trace code, when it is one of the searched stores'.
  std::optional<BatchRow> batchOfTraceCode(const std::string& code) {
    std::vector<svc::Value> args = {code};
    for (auto& a : stocked()) args.push_back(a);
    auto q = db_.query(std::string("SELECT ") + kBatchColumns +
                           " FROM inventory_trace_code c JOIN inventory_batch b ON b.id = c.batch_id "
                           "WHERE c.trace_code = ? AND " +
                           kStocked,
                       args);
    if (!q.next()) return std::nullopt;
    return readBatch(q);
  }

  // One stock batch as the screens read it (InventoryBatch), as JSON text: the pickers ask on every
  // keystroke, so the drug's part is written once per drug and the batch's part beside it.
  std::string row(const BatchRow& b, std::int64_t quantity) {
    const Drug& d = drug(b.goodsId);
    std::string r = "{" + d.fields;
    auto add = [&r](const char* key, const std::string& valueJson) {
      r.append(",\"").append(key).append("\":").append(valueJson);
    };
    auto text = [](const std::string& t) { return Json(t).dump(); };
    const std::string id = std::to_string(b.id), holder = std::to_string(b.holderId);
    add("id", id);
    add("inventoryId", id);
    add("projectId", std::to_string(b.goodsId));
    add("merchantStoreId", std::to_string(s_.storeId));
    add("pharmacyWarehouseType", std::to_string(static_cast<std::int64_t>(s_.holder)));
    add("pharmacyWarehouseId", holder);
    const std::string name = text(holderName(b.holderId));
    const bool pharmacy = s_.holder == ledger::Holder::Pharmacy;
    add(pharmacy ? "pharmacyId" : "warehouseId", holder);
    add(pharmacy ? "pharmacyName" : "warehouseName", name);
    add("pharmacyWarehouseName", name);
    add("batchNo", text(b.batchNo));
    add("startTime", text(b.productionDate));
    add("endTime", text(b.expiryDate));
    add("stockInCode", text(b.stockInCode));
    add("purchasePrice", ledger::priceJson(b.purchasePrice).dump());
    add("retailPrice", ledger::priceJson(b.retailPrice).dump());
    add("splitPrice", ledger::priceJson(b.splitPrice).dump());
    add("status", std::to_string(b.status));
    add("hasTraceCode", b.traceCodes ? "1" : "0");
    // The stock as a number of minUnits beside its text, and what is not locked by pending
    // documents.
    add("stockNum", ledger::minUnitCount(quantity).dump());
    add("availableNum", ledger::minUnitCount(quantity - b.locked).dump());
    add("bookNumStr", text(ledger::quantityText(d.units, quantity)));
    r += "}";
    return r;
  }

 private:
  // The condition on a batch alias b that it belongs to the searched stores and is shown.
  static constexpr const char* kStocked =
      "b.store_id = ? AND b.holder_type = ? AND (? = 0 OR b.holder_id = ?) AND b.status = 1 AND "
      "(? = 1 OR b.quantity > 0)";
  std::vector<svc::Value> stocked() const {
    return {s_.storeId, static_cast<std::int64_t>(s_.holder), s_.holderId, s_.holderId,
            static_cast<std::int64_t>(s_.withEmpty)};
  }

  struct Drug {
    std::string fields;  // the record's fields of a stock row, as JSON members without braces
    ledger::Units units;
  };

  const Drug& drug(std::int64_t id) {
    auto it = drugs_.find(id);
    if (it != drugs_.end()) return it->second;
    auto q = db_.query(
        "SELECT project_code, body, min_unit, unit, max_unit, min_conversion, coalesce(max_conversion, 1) "
        "FROM goods WHERE id = ?",
        {id});
    Drug d;
    Json out = Json::object();
    if (q.next()) {
      Json g = Json::parse(q.text(1), nullptr, false);
      if (!g.is_object()) g = Json::object();
      out["spec"] = specText(g);
      for (const char* f : kDrugFields)
        if (g.contains(f)) out[f] = std::move(g[f]);
      out["projectCode"] = q.text(0);
      d.units = {q.text(2), q.text(3), q.text(4), std::max<std::int64_t>(1, q.integer(5)),
                 std::max<std::int64_t>(1, q.integer(6))};
    }
    d.fields = out.dump();
    d.fields = d.fields.substr(1, d.fields.size() - 2);
    if (d.fields.empty()) d.fields = "\"projectCode\":\"\"";
    return drugs_[id] = std::move(d);
  }

  const std::string& holderName(std::int64_t id) {
    auto it = holderNames_.find(id);
    if (it != holderNames_.end()) return it->second;
    const bool pharmacy = s_.holder == ledger::Holder::Pharmacy;
    auto doc = app_.docs().get(pharmacy ? "pharmacy" : "warehouse", {s_.merchantId, s_.storeId}, id);
    return holderNames_[id] = doc ? textOf(*doc, pharmacy ? "pharmacyName" : "warehouseName") : "";
  }

  App& app_;
  svc::Db& db_;
  Search s_;
  std::map<std::int64_t, Drug> drugs_;
  std::map<std::int64_t, std::string> holderNames_;
};

// isSpecifyBatch: whether the caller lets the user pick the batch. Sent as 1/true (or absent), the
// answer has one row per batch, the first to expire first; sent as 0/false, it has one row per
// drug with the stores' batches summed, carrying the batch the ledger would take from first (the
// first to expire), so a desk that does not pick batches still names a real batch.
// isNoStocks 1/true adds the batches that hold nothing; by default only batches with stock show.
// Disabled batches never show.
Response searchInventory(App& app, const Request& req, const Identity& who, ledger::Holder holder) {
  const bool pharmacy = holder == ledger::Holder::Pharmacy;
  Search s;
  s.holder = holder;
  s.merchantId = who.merchantId;
  s.storeId = who.storeId;
  std::string store = req.queryValue("merchantStoreId");
  if (!store.empty()) {
    auto id = svc::asInt(Json(store));
    if (!id || !who.hasStore(*id)) return fail(403, "无权访问该机构");
    s.storeId = *id;
  }
  std::string place = req.queryValue(pharmacy ? "pharmacyId" : "warehouseId");
  if (!place.empty()) {
    auto id = svc::asInt(Json(place));
    if (!id || *id <= 0) return badRequest(pharmacy ? "药房参数错误" : "仓库参数错误");
    if (!app.docs().get(pharmacy ? "pharmacy" : "warehouse", {s.merchantId, s.storeId}, *id))
      return fail(404, pharmacy ? "药房不存在" : "仓库不存在");
    s.holderId = *id;
  }
  s.withEmpty = yes(req.queryValue("isNoStocks"));
  std::string specify = req.queryValue("isSpecifyBatch");
  s.perBatch = !(specify == "0" || specify == "false");

  ReadTransaction reading(app.store().db());
  Searcher searcher(app, s);
  std::string out;
  auto push = [&out](const std::string& row) { out.append(out.empty() ? "" : ",").append(row); };
  std::string traceCode = trimmed(req.queryValue("traceCode"));
  if (!traceCode.empty()) {
    if (auto b = searcher.batchOfTraceCode(traceCode)) push(searcher.row(*b, b->quantity));
    return svc::okText("[" + out + "]");
  }
  std::string condition = trimmed(req.queryValue("condition"));
  if (condition.size() > 200) return badRequest("查询条件过长");
  for (auto goodsId : searcher.drugs(condition)) {
    auto batches = searcher.batchesOf(goodsId);
    if (batches.empty()) continue;
    if (s.perBatch) {
      for (const auto& b : batches) push(searcher.row(b, b.quantity));
      continue;
    }
    std::int64_t total = 0, locked = 0;
    for (const auto& b : batches) {
      total += b.quantity;
      locked += b.locked;
    }
    // The first batch with stock is the one a sale takes from.
    BatchRow first = batches.front();
    for (const auto& b : batches)
      if (b.quantity > 0) {
        first = b;
        break;
      }
    first.locked = locked;
    first.traceCodes = false;
    for (const auto& b : batches) first.traceCodes = first.traceCodes || b.traceCodes;
    push(searcher.row(first, total));
  }
  return svc::okText("[" + out + "]");
}

Response searchPharmacy(App& app, const Request& req, const Identity& who) {
  return searchInventory(app, req, who, ledger::Holder::Pharmacy);
}
Response searchWarehouse(App& app, const Request& req, const Identity& who) {
  return searchInventory(app, req, who, ledger::Holder::Warehouse);
}

// A seeded count given as big packages, packs and smallest units (each a number or decimal
// text), as a base quantity.
std::int64_t seededQuantity(const ledger::Units& u, const Json& q, const std::string& code) {
  std::int64_t total = 0;
  for (auto [field, unit] : {std::pair{"maxNum", &u.maxUnit}, {"num", &u.unit}, {"minNum", &u.minUnit}}) {
    if (!q.contains(field)) continue;
    // Without a big package or a minUnit of its own, that part counts in the unit that is there.
    const std::string& name = !unit->empty() ? *unit : (u.minUnit.empty() ? u.unit : u.minUnit);
    auto n = ledger::baseQuantity(u, q[field], name);
    if (!n) throw std::runtime_error(std::string("stock.json: bad ") + field + " for " + code);
    total += *n;
  }
  return total;
}

// The prescription's stock check: does the batch still hold `count` `countUnit` beside what pending
// documents have locked? It only reads: nothing is reserved, and the doctor may prescribe anyway.
// The count is converted to the ledger's base quantity (a part of its thousandth of a minUnit
// counts as a whole one), so 1盒 of a 24-capsule box asks for 24粒. isEnough false and the message naming
// what is left when it does not.
Response checkInventory(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t batchId = f.id("inventoryId", "请选择药品批次");
  const std::int64_t goodsId = f.has("projectId") ? f.id("projectId", "药品参数错误") : 0;
  Json count = f.amount("count", "数量格式错误");
  const std::string countUnit = f.text("countUnit", "请选择单位", 32);
  if (auto e = f.error()) return *e;
  auto scaled = count.is_null() ? std::nullopt : ledger::scaledPrice(count);
  if (!scaled || *scaled <= 0) return badRequest("请输入数量");

  auto held = ledger::holdingOf(app.store().db(), batchId);
  // Another institution's batch answers as an unknown one: its existence is not the caller's.
  if (!held || held->merchantId != who.merchantId || held->storeId != who.storeId)
    return fail(404, "库存批次不存在");
  if (goodsId != 0 && goodsId != held->goodsId) return badRequest("药品与批次不符");

  const ledger::Units& u = held->units;
  auto per = ledger::perUnit(u, countUnit);
  if (!per) return badRequest("单位不属于该药品");

  const std::int64_t available = std::max<std::int64_t>(0, held->available());
  // scaled is count x 10000 and per the base quantity of one countUnit; a count beyond every
  // batch's reach is simply not enough.
  const __int128 wanted = (static_cast<__int128>(*scaled) * *per + 9999) / 10000;
  const bool enough = wanted <= available;
  std::string message = held->drugName + " 批号 " + held->batchNo;
  if (enough) {
    message += " 剩余可用 " + ledger::quantityText(u, available);
  } else {
    message += " 库存不足，剩余可用 " + ledger::quantityText(u, available);
    if (held->locked > 0) message += "（另有 " + ledger::quantityText(u, held->locked) + " 已锁定）";
  }
  return ok(Json{{"isEnough", enough}, {"message", message}});
}

}  // namespace

void inventoryRoutes(App& app, svc::Router& r) {
  route(r, app, "GET", "/goods-api/v1/pharmacy/inventory/search", Access::User, searchPharmacy);
  route(r, app, "GET", "/goods-api/v1/warehouse/inventory/search", Access::User, searchWarehouse);
  route(r, app, "POST", "/outpatient-api/v1/outpatient/checkInventory", pages({"/outpatient-m/outpatient"}),
        checkInventory);
}

void seedStock(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
               std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "stock.json");
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file stock.json is missing or not valid JSON");
  for (const auto& place : seed["places"]) {
    const std::int64_t storeId = storeIds.at(place.at("store").get<std::string>());
    const bool pharmacy = place.contains("pharmacy");
    const std::string name = place.at(pharmacy ? "pharmacy" : "warehouse");
    std::int64_t holderId = 0;
    for (const auto& p : docs.list(pharmacy ? "pharmacy" : "warehouse", {merchantId, storeId}))
      if (textOf(p, pharmacy ? "pharmacyName" : "warehouseName") == name) holderId = p["id"];
    if (!holderId) throw std::runtime_error("stock.json names an unknown store " + name);
    for (const auto& b : place["batches"]) {
      const std::string code = b.at("projectCode");
      auto g = db.query("SELECT id, store_id, body FROM goods WHERE project_code = ?", {code});
      if (!g.next() || g.integer(1) != storeId)
        throw std::runtime_error("stock.json names a drug " + code + " the institution does not keep");
      const std::int64_t goodsId = g.integer(0);
      Json record = Json::parse(g.text(2), nullptr, false);
      ledger::Units units = ledger::unitsOf(db, goodsId);
      auto price = [&](const char* field) {
        Json v = b.contains(field) ? b[field] : record.value(field, Json("0"));
        auto p = ledger::scaledPrice(v);
        if (!p) throw std::runtime_error(std::string("stock.json: bad ") + field + " for " + code);
        return *p;
      };
      ledger::NewBatch nb;
      nb.merchantId = merchantId;
      nb.storeId = storeId;
      nb.holder = pharmacy ? ledger::Holder::Pharmacy : ledger::Holder::Warehouse;
      nb.holderId = holderId;
      nb.goodsId = goodsId;
      nb.batchNo = b.at("batchNo");
      nb.productionDate = b.value("productionDate", "");
      nb.expiryDate = b.value("expiryDate", "");
      nb.purchasePrice = price("purchasePrice");
      nb.retailPrice = price("retailPrice");
      nb.splitPrice = price("splitPrice");
      nb.supplierName = b.value("supplierName", "");
      nb.stockInCode = b.value("stockInCode", "");
      const std::int64_t batchId = ledger::createBatch(db, nb);
      const ledger::Source opening{"opening", nb.stockInCode, 0, 0};
      const std::int64_t quantity = seededQuantity(units, b, code);
      ledger::apply(db, batchId, ledger::Kind::Opening, quantity, opening);
      // A batch shown as sold out: opened, then sold to nothing.
      if (b.value("soldOut", false))
        ledger::apply(db, batchId, ledger::Kind::DeskSale, -quantity, {"deskSale", "", 0, 0});
      // A trace code's num counts minUnits of its package.
      for (const auto& t : b.value("traceCodes", Json::array())) {
        auto num = ledger::baseQuantity(units, t.value("num", Json(0)),
                                        units.minUnit.empty() ? units.unit : units.minUnit);
        if (!num) throw std::runtime_error("stock.json: bad trace code num for " + code);
        ledger::addTraceCode(db, batchId, t.at("traceCode"), *num);
      }
    }
  }
}

void fillStock(App& app, std::int64_t drugs, std::int64_t batches) {
  // The generated stock goes to the first seeded institution and its pharmacies and warehouses.
  svc::Db& db = app.store().db();
  std::int64_t merchantId = 0, storeId = 0;
  {
    auto q = db.query("SELECT merchant_id, id FROM docs WHERE kind = 'store' ORDER BY id LIMIT 1");
    if (!q.next()) throw std::runtime_error("no institution to fill");
    merchantId = q.integer(0);
    storeId = q.integer(1);
  }
  std::vector<std::pair<ledger::Holder, std::int64_t>> holders;
  for (auto [kind, holder] :
       {std::pair{"pharmacy", ledger::Holder::Pharmacy}, {"warehouse", ledger::Holder::Warehouse}})
    for (const auto& p : app.docs().list(kind, {merchantId, storeId})) holders.push_back({holder, p["id"]});
  if (holders.empty()) throw std::runtime_error("the institution has no store to fill");

  static const char* const kNames[] = {"阿莫西林",   "头孢克肟", "布洛芬",   "对乙酰氨基酚",
                                       "氨溴索",     "奥美拉唑", "二甲双胍", "硝苯地平",
                                       "阿托伐他汀", "氯雷他定", "蒙脱石",   "维生素C"};
  static const char* const kInitials[] = {"AMXL", "TBKW", "BLF",   "DYXAJJF", "ALS", "AMLZ",
                                          "EJSG", "XBDP", "ATFTT", "LLTD",    "MTS", "WSSC"};
  static const char* const kForms[] = {"胶囊", "片", "颗粒", "口服液"};
  static const char* const kFormInitials[] = {"JN", "P", "KL", "KFY"};
  const std::int64_t chunk = 5000;
  std::vector<std::int64_t> goodsIds;
  for (std::int64_t done = 0; done < drugs; done += chunk) {
    app.store().write([&](svc::Db& w) {
      for (std::int64_t i = done; i < std::min(drugs, done + chunk); ++i) {
        const std::size_t n = static_cast<std::size_t>(i) % 12, f = static_cast<std::size_t>(i / 12) % 4;
        const std::string name = std::string(kNames[n]) + kForms[f] + std::to_string(i / 48 + 1) + "号";
        const std::string code = "BP" + std::to_string(100000 + i);
        // One record in five a patent medicine, so the class filter has a part of the stock to find.
        const bool patent = i % 5 == 4;
        const std::string type = patent ? "CHINESE_PATENT_MEDICINE" : "WESTERN_MEDICINE";
        Json body = {{"projectName", name},  {"productName", name},
                     {"projectType", type},  {"projectTypeName", patent ? "中成药" : "西药"},
                     {"unit", "盒"},         {"minUnit", "粒"},
                     {"minConversion", 12},  {"maxUnit", "箱"},
                     {"maxConversion", 20},  {"retailPrice", 18.5},
                     {"split", 1},           {"splitPrice", 1.6},
                     {"spec", "0.25g*12粒"}, {"status", 1}};
        body["projectCode"] = code;
        const std::int64_t now = nowSeconds();
        w.run(
            "INSERT INTO goods (merchant_id, store_id, project_code, project_name, product_name, pinyin, "
            "barcode, "
            "status, body, created_at, updated_at, project_type, unit, min_unit, max_unit, min_conversion, "
            "max_conversion, split, retail_price, split_price) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, '盒', '粒', '箱', 12, 20, 1, "
            "185000, 16000)",
            {merchantId, storeId, code, name, name,
             std::string(kInitials[n]) + kFormInitials[f] + std::to_string(i / 48 + 1),
             "69" + std::to_string(10000000000LL + i), body.dump(), now, now, type});
        goodsIds.push_back(w.lastInsertId());
      }
    });
  }
  if (goodsIds.empty()) return;
  for (std::int64_t done = 0; done < batches; done += chunk) {
    app.store().write([&](svc::Db& w) {
      for (std::int64_t i = done; i < std::min(batches, done + chunk); ++i) {
        ledger::NewBatch nb;
        nb.merchantId = merchantId;
        nb.storeId = storeId;
        const auto& h = holders[static_cast<std::size_t>(i) % holders.size()];
        nb.holder = h.first;
        nb.holderId = h.second;
        nb.goodsId = goodsIds[static_cast<std::size_t>(i) % goodsIds.size()];
        nb.batchNo = "F" + std::to_string(200000 + i);
        // The month, January to September, written over the date's digit: GCC 12 at -O3 misreads
        // "2025-0" + std::to_string(...) as an overlapping memcpy (-Wrestrict).
        nb.productionDate = "2025-01-01";
        nb.expiryDate = "2027-01-01";
        nb.productionDate[6] = nb.expiryDate[6] = static_cast<char>('1' + i % 9);
        nb.purchasePrice = 125000;
        nb.retailPrice = 185000;
        nb.splitPrice = 16000;
        std::int64_t id = ledger::createBatch(w, nb);
        ledger::apply(w, id, ledger::Kind::Opening, (1 + i % 500) * ledger::kQuantityScale,
                      {"opening", "", 0, 0});
      }
    });
  }
}

}  // namespace business

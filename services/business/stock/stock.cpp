// Stock area: the current stock of the pharmacies and warehouses batch by batch, the drug
// management lists (batches under their drug, with the warning stock per drug and side), the
// batch's enable switch, price and expiry changes, and the trace codes a batch still holds.
//
// Quantities are the ledger's (ledger.h) and are only read here. A price, expiry or status change
// is not a quantity change: those columns of inventory_batch are updated here directly, never
// quantity or locked.
#include <algorithm>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "stock/stock.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

using Holder = ledger::Holder;

constexpr const char* kNoBatch = "库存批次不存在";
constexpr const char* kNoDrug = "药品不存在";

// The drug record fields a current-stock row carries from the record's body.
const char* const kRecordFields[] = {
    "projectName",   "productName",     "projectType",      "projectTypeName",
    "approval",      "enterprise",      "classAb",          "chsName",
    "chsCode",       "curingCondition", "storageCondition", "spec",
    "codeTrustSpec", "content",         "contentUnit",      "split"};

struct Side {
  Holder holder;
  const char* docKind;    // the document kind of the stores: "pharmacy" or "warehouse"
  const char* idField;    // the filter and row field naming the store
  const char* nameField;  // the store's name in its document and on the row
};
constexpr Side kPharmacy{Holder::Pharmacy, "pharmacy", "pharmacyId", "pharmacyName"};
constexpr Side kWarehouse{Holder::Warehouse, "warehouse", "warehouseId", "warehouseName"};

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The keyword condition on goods alias g and batch alias b: a code, a barcode, a prefix of the
// pinyin initials, a part of a name, or a trace code the batch holds. Appends its arguments.
std::string keywordWhere(const std::string& keyword, std::vector<svc::Value>& args) {
  const std::string upper = upperAscii(keyword);
  args.insert(args.end(), {keyword, upper, keyword, upper, upper, keyword, keyword, keyword});
  return " AND (g.project_code = ? OR upper(g.project_code) = ? OR g.barcode = ? OR "
         "substr(g.pinyin, 1, length(?)) = ? OR instr(g.project_name, ?) > 0 OR instr(g.product_name, ?) > 0 "
         "OR "
         "EXISTS (SELECT 1 FROM inventory_trace_code t WHERE t.trace_code = ? AND t.batch_id = b.id))";
}

// The stores of one side in the caller's institution, id to name, for the rows' store names.
std::map<std::int64_t, std::string> storeNames(App& app, const Identity& who, const Side& side) {
  std::map<std::int64_t, std::string> out;
  for (const auto& p : app.docs().list(side.docKind, who.storeScope()))
    if (auto id = svc::asInt(p.value("id", Json()))) out[*id] = textOf(p, side.nameField);
  return out;
}

const char* const kBatchSelect =
    "SELECT b.id, b.holder_id, b.goods_id, b.batch_no, b.production_date, b.expiry_date, b.purchase_price, "
    "b.retail_price, b.split_price, b.quantity, b.status, b.stock_in_code, "
    "EXISTS (SELECT 1 FROM inventory_trace_code t WHERE t.batch_id = b.id), g.project_code, g.body, "
    "g.min_unit, g.unit, g.max_unit, g.min_conversion, coalesce(g.max_conversion, 1), g.split ";

ledger::Units unitsAt(const svc::Query& q, int first) {
  return {q.text(first), q.text(first + 1), q.text(first + 2),
          std::max<std::int64_t>(1, q.integer(first + 3)), std::max<std::int64_t>(1, q.integer(first + 4))};
}

// The drug record's part of a row: its body's display fields and its unit model.
void putRecord(Json& row, const std::string& projectCode, const std::string& body, const ledger::Units& u,
               std::int64_t split) {
  Json g = Json::parse(body, nullptr, false);
  if (!g.is_object()) g = Json::object();
  for (const char* f : kRecordFields)
    if (g.contains(f)) row[f] = std::move(g[f]);
  row["projectCode"] = projectCode;
  row["unit"] = u.unit;
  row["minUnit"] = u.minUnit;
  row["maxUnit"] = u.maxUnit;
  row["minConversion"] = u.minConversion;
  row["maxConversion"] = u.maxUnit.empty() ? Json(nullptr) : Json(u.maxConversion);
  row["split"] = split;
}

// One batch as the stock screens read it (InventoryBatch), from a row of kBatchSelect.
Json batchRow(const svc::Query& q, const Side& side, const std::map<std::int64_t, std::string>& names) {
  const ledger::Units u = unitsAt(q, 15);
  Json row = Json::object();
  putRecord(row, q.text(13), q.text(14), u, q.integer(20));
  const std::int64_t holderId = q.integer(1);
  auto name = names.find(holderId);
  row["id"] = q.integer(0);
  row["inventoryId"] = q.integer(0);
  row["projectId"] = q.integer(2);
  row["pharmacyWarehouseType"] = static_cast<std::int64_t>(side.holder);
  row["pharmacyWarehouseId"] = holderId;
  row[side.idField] = holderId;
  row[side.nameField] = name == names.end() ? "" : name->second;
  row["batchNo"] = q.text(3);
  row["startTime"] = q.text(4);
  row["endTime"] = q.text(5);
  row["purchasePrice"] = ledger::priceJson(q.integer(6));
  row["retailPrice"] = ledger::priceJson(q.integer(7));
  row["splitPrice"] = q.integer(20) == 1 ? ledger::priceJson(q.integer(8)) : Json(nullptr);
  row["stockNum"] = ledger::minUnitCount(q.integer(9));
  row["bookNumStr"] = ledger::quantityText(u, q.integer(9));
  row["status"] = q.integer(10);
  row["stockInCode"] = q.text(11);
  row["hasTraceCode"] = q.integer(12) != 0 ? 1 : 0;
  return row;
}

// The optional id filter of a query; refusal when present and not a positive whole number.
std::variant<std::int64_t, Response> idFilter(const Request& req, const char* name, const char* invalid) {
  std::string v = req.queryValue(name);
  if (v.empty()) return std::int64_t{0};
  auto id = svc::asInt(Json(v));
  if (!id || *id <= 0) return badRequest(invalid);
  return *id;
}

// The current stock of one side, batch by batch: the batches holding anything, filtered by keyword,
// store, project class and status, with the page's total cost (purchase price per unit times the
// stock, in units) as totalPrice.
Response inventoryPage(App& app, const Request& req, const Identity& who, const Side& side) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  const bool pharmacy = side.holder == Holder::Pharmacy;
  auto holder = idFilter(req, side.idField, pharmacy ? "药房参数错误" : "仓库参数错误");
  if (auto* e = std::get_if<Response>(&holder)) return *e;
  const std::string condition = trimmed(req.queryValue("condition"));
  if (condition.size() > 200) return badRequest("查询条件过长");
  const std::string projectType = req.queryValue("projectType");
  if (projectType.size() > 200) return badRequest("项目分类参数错误");
  const std::string status = req.queryValue("status");
  if (!status.empty() && status != "0" && status != "1") return badRequest("状态参数错误");

  std::string where =
      " FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.merchant_id = ? AND b.store_id = ? "
      "AND "
      "b.holder_type = ? AND b.quantity > 0";
  std::vector<svc::Value> args = {who.merchantId, who.storeId, static_cast<std::int64_t>(side.holder)};
  if (std::int64_t id = std::get<std::int64_t>(holder)) {
    where += " AND b.holder_id = ?";
    args.push_back(id);
  }
  if (!projectType.empty()) {
    where += " AND g.project_type = ?";
    args.push_back(projectType);
  }
  if (!status.empty()) {
    where += " AND b.status = ?";
    args.push_back(std::stoll(status));
  }
  if (!condition.empty()) where += keywordWhere(condition, args);

  svc::Db& db = app.store().db();
  // The cost of a batch: purchase price (1/10000 yuan per unit) times its stock in units, the
  // stock being base quantity over minConversion x kQuantityScale; each batch rounded half up to
  // 1/10000 yuan before the sum, so the total is exact for what the rows show.
  std::int64_t total = 0, cost = 0;
  {
    auto q = db.query(
        "SELECT count(*), coalesce(sum((b.purchase_price * b.quantity + g.min_conversion * ? / 2) / "
        "(g.min_conversion * ?)), 0)" +
            where,
        [&] {
          std::vector<svc::Value> a = {ledger::kQuantityScale, ledger::kQuantityScale};
          a.insert(a.end(), args.begin(), args.end());
          return a;
        }());
    if (q.next()) {
      total = q.integer(0);
      cost = q.integer(1);
    }
  }
  const auto names = storeNames(app, who, side);
  Json list = Json::array();
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  auto q = db.query(
      std::string(kBatchSelect) + where + " ORDER BY b.goods_id, b.expiry_date, b.id LIMIT ? OFFSET ?", args);
  while (q.next()) list.push_back(batchRow(q, side, names));
  // Shown with two decimals: the cost rounded half up to the fen.
  const std::int64_t fen = (cost + 50) / 100;
  return ok(Json{{"list", list}, {"total", total}, {"totalPrice", ledger::priceJson(fen * 100)}});
}

Response pharmacyInventoryPage(App& app, const Request& req, const Identity& who) {
  return inventoryPage(app, req, who, kPharmacy);
}
Response warehouseInventoryPage(App& app, const Request& req, const Identity& who) {
  return inventoryPage(app, req, who, kWarehouse);
}

// The warning stock of a drug on a side, as its text; "" when none is set.
std::string warningText(svc::Db& db, const Identity& who, const Side& side, std::int64_t goodsId,
                        const ledger::Units& u) {
  auto q =
      db.query("SELECT quantity FROM stock_warning WHERE store_id = ? AND holder_type = ? AND goods_id = ?",
               {who.storeId, static_cast<std::int64_t>(side.holder), goodsId});
  return q.next() ? ledger::quantityText(u, q.integer(0)) : std::string();
}

// The drug management list of one side: the institution's drugs that the side holds batches of
// (also empty ones: a drug sold out still has its warning stock set here), each with its stock
// summed, its warning stock and its batches, the first to expire first.
Response drugControl(App& app, const Request& req, const Identity& who, const Side& side) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  const std::string condition = trimmed(req.queryValue("condition"));
  if (condition.size() > 200) return badRequest("查询条件过长");
  std::string where =
      " FROM goods g WHERE g.merchant_id = ? AND g.store_id = ? AND EXISTS (SELECT 1 FROM inventory_batch b "
      "WHERE b.goods_id = g.id AND b.store_id = ? AND b.holder_type = ?";
  std::vector<svc::Value> args = {who.merchantId, who.storeId, who.storeId,
                                  static_cast<std::int64_t>(side.holder)};
  if (!condition.empty()) where += keywordWhere(condition, args);
  where += ")";

  svc::Db& db = app.store().db();
  std::int64_t total = 0;
  {
    auto q = db.query("SELECT count(*)" + where, args);
    if (q.next()) total = q.integer(0);
  }
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  auto drugs = db.query(
      "SELECT g.id, g.project_code, g.body, g.min_unit, g.unit, g.max_unit, g.min_conversion, "
      "coalesce(g.max_conversion, 1), g.split" +
          where + " ORDER BY g.project_code LIMIT ? OFFSET ?",
      args);
  const auto names = storeNames(app, who, side);
  Json list = Json::array();
  while (drugs.next()) {
    const std::int64_t goodsId = drugs.integer(0);
    const ledger::Units u = unitsAt(drugs, 3);
    Json row = Json::object();
    putRecord(row, drugs.text(1), drugs.text(2), u, drugs.integer(8));
    row["projectId"] = goodsId;
    Json children = Json::array();
    std::int64_t stock = 0;
    auto b = db.query(std::string(kBatchSelect) +
                          "FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.goods_id = ? AND "
                          "b.store_id = ? AND b.holder_type = ? ORDER BY b.expiry_date, b.id",
                      {goodsId, who.storeId, static_cast<std::int64_t>(side.holder)});
    while (b.next()) {
      stock += b.integer(9);
      children.push_back(batchRow(b, side, names));
    }
    row["bookNumStr"] = ledger::quantityText(u, stock);
    row["stockNum"] = ledger::minUnitCount(stock);
    row["inventoryWaringStr"] = warningText(db, who, side, goodsId, u);
    row["childrenList"] = std::move(children);
    list.push_back(std::move(row));
  }
  return ok(Json{{"list", list}, {"total", total}});
}

Response pharmacyDrugControl(App& app, const Request& req, const Identity& who) {
  return drugControl(app, req, who, kPharmacy);
}
Response warehouseDrugControl(App& app, const Request& req, const Identity& who) {
  return drugControl(app, req, who, kWarehouse);
}

// Sets the warning stock of a drug on a side: up to three counts (maxNum in maxUnit, num in unit,
// minNum in minUnit) summed into one base quantity; 0 is a count, and at least one is needed.
Response setWarning(App& app, const Request& req, const Identity& who, const Side& side) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t goodsId = f.id("projectId", "请选择药品");
  if (auto e = f.error()) return *e;
  auto given = [&](const char* name) {
    auto it = body->find(name);
    return it != body->end() && !it->is_null() && !(it->is_string() && it->get<std::string>().empty());
  };
  if (!given("maxNum") && !given("num") && !given("minNum")) return badRequest("请输入新的预警库存");

  svc::Db& db = app.store().db();
  auto g = db.query("SELECT 1 FROM goods WHERE id = ? AND merchant_id = ? AND store_id = ?",
                    {goodsId, who.merchantId, who.storeId});
  if (!g.next()) return fail(404, kNoDrug);
  const ledger::Units u = ledger::unitsOf(db, goodsId);
  std::int64_t quantity = 0;
  struct Part {
    const char* field;
    const std::string& unit;
  } parts[] = {{"maxNum", u.maxUnit}, {"num", u.unit}, {"minNum", u.minUnit}};
  for (const auto& p : parts) {
    if (!given(p.field)) continue;
    if (p.unit.empty()) return badRequest("该药品没有此单位，不能设置预警库存");
    auto base = ledger::baseQuantity(u, (*body)[p.field], p.unit);
    if (!base || __builtin_add_overflow(quantity, *base, &quantity)) return badRequest("预警库存格式错误");
  }
  app.store().write([&](svc::Db& w) {
    w.run(
        "INSERT INTO stock_warning (merchant_id, store_id, holder_type, goods_id, quantity, updated_by, "
        "updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (store_id, holder_type, goods_id) DO UPDATE SET "
        "quantity = excluded.quantity, updated_by = excluded.updated_by, updated_at = excluded.updated_at",
        {who.merchantId, who.storeId, static_cast<std::int64_t>(side.holder), goodsId, quantity, who.userId,
         svc::nowText()});
  });
  return ok(Json{{"inventoryWaringStr", ledger::quantityText(u, quantity)}}, "设置成功");
}

Response setPharmacyWarning(App& app, const Request& req, const Identity& who) {
  return setWarning(app, req, who, kPharmacy);
}
Response setWarehouseWarning(App& app, const Request& req, const Identity& who) {
  return setWarning(app, req, who, kWarehouse);
}

// The purchase editors' warning list (预警项目库存信息): the drugs of the side with a warning stock
// whose stock in the asked store is at or below it, by keyword, in code order. Each row is the drug
// (projectId, never a batch id) with the store's stock and the warning as texts.
Response warningInfo(App& app, const Request& req, const Identity& who, const Side& side) {
  const bool pharmacy = side.holder == Holder::Pharmacy;
  auto holder = idFilter(req, side.idField, pharmacy ? "药房参数错误" : "仓库参数错误");
  if (auto* e = std::get_if<Response>(&holder)) return *e;
  const std::int64_t holderId = std::get<std::int64_t>(holder);
  if (!holderId) return badRequest(pharmacy ? "请先选择入库药房" : "请先选择入库仓库");
  if (!app.docs().get(side.docKind, who.storeScope(), holderId))
    return fail(404, pharmacy ? "药房不存在" : "仓库不存在");
  const std::string condition = trimmed(req.queryValue("condition"));
  if (condition.size() > 200) return badRequest("查询条件过长");

  const auto kind = static_cast<std::int64_t>(side.holder);
  std::vector<svc::Value> args = {holderId, who.storeId, kind, who.merchantId, who.storeId, kind};
  std::string sql =
      "SELECT g.id, g.project_code, g.body, g.min_unit, g.unit, g.max_unit, g.min_conversion, "
      "coalesce(g.max_conversion, 1), g.split, w.quantity, coalesce((SELECT sum(b.quantity) FROM "
      "inventory_batch b WHERE b.goods_id = g.id AND b.holder_id = ? AND b.store_id = ? AND b.holder_type = "
      "?), "
      "0) AS stock FROM stock_warning w JOIN goods g ON g.id = w.goods_id WHERE g.merchant_id = ? AND "
      "w.store_id = ? AND w.holder_type = ?";
  // The keyword as the stock pages read it, a trace code of any of the drug's batches included.
  if (!condition.empty())
    sql += " AND g.id IN (SELECT g.id FROM goods g LEFT JOIN inventory_batch b ON b.goods_id = g.id WHERE 1" +
           keywordWhere(condition, args) + ")";
  sql += " AND stock <= w.quantity ORDER BY g.project_code LIMIT 500";
  Json list = Json::array();
  auto q = app.store().db().query(sql, args);
  while (q.next()) {
    const ledger::Units u = unitsAt(q, 3);
    Json row = Json::object();
    putRecord(row, q.text(1), q.text(2), u, q.integer(8));
    row["projectId"] = q.integer(0);
    row["bookNumStr"] = ledger::quantityText(u, q.integer(10));
    row["inventoryWaringStr"] = ledger::quantityText(u, q.integer(9));
    list.push_back(std::move(row));
  }
  return ok(list);
}

Response pharmacyWarningInfo(App& app, const Request& req, const Identity& who) {
  return warningInfo(app, req, who, kPharmacy);
}
Response warehouseWarningInfo(App& app, const Request& req, const Identity& who) {
  return warningInfo(app, req, who, kWarehouse);
}

// A pharmacy batch of the caller's institution with its drug's split flag; nullopt otherwise (another
// institution's batch answers as an unknown one).
struct OwnBatch {
  std::int64_t id = 0, split = 0;
};
std::optional<OwnBatch> ownPharmacyBatch(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT b.id, g.split FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.id = ? AND "
      "b.merchant_id = ? AND b.store_id = ? AND b.holder_type = ?",
      {id, who.merchantId, who.storeId, static_cast<std::int64_t>(Holder::Pharmacy)});
  if (!q.next()) return std::nullopt;
  return OwnBatch{q.integer(0), q.integer(1)};
}

// New retail and split prices of a batch, only those sent: a price sent empty is refused (it would
// blank the price), a split price only for a drug sold by its smallest unit.
Response adjustPrice(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  const bool retailSent = body->contains("retailPrice"), splitSent = body->contains("splitPrice");
  Json retail = f.amount("retailPrice", "零售价须为不小于0的数字", false, Fields::kMaxPrice);
  Json split = f.amount("splitPrice", "拆零售价须为不小于0的数字", false, Fields::kMaxPrice);
  if (auto e = f.error()) return *e;
  if (!retailSent && !splitSent) return badRequest("请输入新的价格");
  if (retailSent && retail.is_null()) return badRequest("新零售价不能为空");
  if (splitSent && split.is_null()) return badRequest("新拆零售价不能为空");
  auto retailE4 = retailSent ? ledger::scaledPrice(retail) : std::nullopt;
  auto splitE4 = splitSent ? ledger::scaledPrice(split) : std::nullopt;
  if (retailSent && !retailE4) return badRequest("零售价须为不小于0的数字");
  if (splitSent && !splitE4) return badRequest("拆零售价须为不小于0的数字");

  std::optional<Response> refusal;
  app.store().write([&](svc::Db& db) {
    auto batch = ownPharmacyBatch(db, who, id);
    if (!batch) {
      refusal = fail(404, kNoBatch);
      return;
    }
    if (splitE4 && batch->split != 1) {
      refusal = badRequest("该药品不支持拆零");
      return;
    }
    const std::string now = svc::nowText();
    if (retailE4)
      db.run("UPDATE inventory_batch SET retail_price = ?, updated_at = ? WHERE id = ?",
             {*retailE4, now, id});
    if (splitE4)
      db.run("UPDATE inventory_batch SET split_price = ?, updated_at = ? WHERE id = ?", {*splitE4, now, id});
  });
  if (refusal) return *refusal;
  return ok(nullptr, "修改成功");
}

// A new expiry date of a batch ("YYYY-MM-DD"; a date-time keeps its date).
Response updateExpireTime(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  std::string endTime = trimmed(f.text("endTime", "请输入项目有效期", 32));
  if (auto e = f.error()) return *e;
  // A day of the calendar from 1900 on.
  auto day = calendarDay(endTime);
  if (!day || day->compare(0, 4, "1900") < 0) return badRequest("有效期格式错误");
  endTime = *day;
  bool found = false;
  app.store().write([&](svc::Db& db) {
    if (!ownPharmacyBatch(db, who, id)) return;
    found = db.run("UPDATE inventory_batch SET expiry_date = ?, updated_at = ? WHERE id = ?",
                   {endTime, svc::nowText(), id}) > 0;
  });
  if (!found) return fail(404, kNoBatch);
  return ok(nullptr, "修改成功");
}

// Enables (1) or disables (0) a pharmacy batch: a disabled batch is left out of the stock searches.
Response changeStatus(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  const std::int64_t status = f.integer("status", "状态错误", 0, 1);
  if (auto e = f.error()) return *e;
  bool found = false;
  app.store().write([&](svc::Db& db) {
    if (!ownPharmacyBatch(db, who, id)) return;
    found = db.run("UPDATE inventory_batch SET status = ?, updated_at = ? WHERE id = ?",
                   {status, svc::nowText(), id}) > 0;
  });
  if (!found) return fail(404, kNoBatch);
  return ok(nullptr, "操作成功");
}

// The trace codes still held by the institution's batches of a drug and batch number. Each code's
// num is what is left of its package in the smallest unit; the package holds minConversion of them,
// so the pieces sold are the difference and a package no longer opened counts as sold whole.
Response inventoryTraceList(App& app, const Request& req, const Identity& who) {
  auto goodsId = queryId(req, "projectId");
  const std::string batchNo = trimmed(req.queryValue("batchNo"));
  if (!goodsId || batchNo.empty()) return badRequest("缺少追溯码查询条件");
  if (batchNo.size() > 200) return badRequest("批号过长");
  svc::Db& db = app.store().db();
  auto q = db.query(
      "SELECT t.trace_code, t.num, b.batch_no, g.project_name, g.body, g.min_unit, g.unit, g.min_conversion "
      "FROM inventory_trace_code t JOIN inventory_batch b ON b.id = t.batch_id JOIN goods g ON g.id = "
      "b.goods_id "
      "WHERE b.goods_id = ? AND b.batch_no = ? AND b.merchant_id = ? AND b.store_id = ? ORDER BY "
      "t.trace_code",
      {*goodsId, batchNo, who.merchantId, who.storeId});
  Json list = Json::array();
  while (q.next()) {
    Json g = Json::parse(q.text(4), nullptr, false);
    const std::string minUnit = q.text(5), unit = q.text(6);
    const std::int64_t perPackage = std::max<std::int64_t>(1, q.integer(7));
    const std::int64_t left = std::min(q.integer(1), perPackage * ledger::kQuantityScale);
    std::string packageSpec = std::to_string(perPackage);
    packageSpec.append(minUnit).append("/").append(unit);
    list.push_back(Json{
        {"traceCode", q.text(0)},
        {"produceBatchNo", q.text(2)},
        {"packageSpec", packageSpec},
        {"prepnAmount", perPackage},
        {"sellPieceNum", ledger::minUnitCount(perPackage * ledger::kQuantityScale - left)},
        {"sellBoxNum", 0},
        {"preparationsUnit", minUnit},
        {"physicName", q.text(3)},
        {"prepnSpec", textOf(g, "spec")},
        {"productEntName", textOf(g, "enterprise")},
    });
  }
  return ok(Json{{"traceCodeList", list}});
}

}  // namespace

void stockRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/pharmacy/inventory", w = "/goods-api/v1/warehouse/inventory";
  // Warnings, prices and expiry dates are set on the drug management pages, a batch's status on
  // the current stock pages.
  const Rule manage = pages({"/pharmacy-m/manage", "/storage-m/manage"});
  route(r, app, "GET", p + "/page", Access::User, pharmacyInventoryPage);
  route(r, app, "GET", w + "/page", Access::User, warehouseInventoryPage);
  route(r, app, "GET", p + "/drug/control", Access::User, pharmacyDrugControl);
  route(r, app, "GET", w + "/drug/control", Access::User, warehouseDrugControl);
  route(r, app, "POST", p + "/waring", manage, setPharmacyWarning);
  route(r, app, "POST", w + "/waring", manage, setWarehouseWarning);
  route(r, app, "GET", p + "/info", Access::User, pharmacyWarningInfo);
  route(r, app, "GET", w + "/info", Access::User, warehouseWarningInfo);
  route(r, app, "POST", p + "/adjustPrice", manage, adjustPrice);
  route(r, app, "POST", p + "/expireTime", manage, updateExpireTime);
  route(r, app, "POST", p + "/change",
        pages({"/pharmacy-m/inventory-m/current", "/storage-m/inventory-m/current"}), changeStatus);
  route(r, app, "GET", "/goods-api/v1/codeTrust/inventory/trace/list", Access::User, inventoryTraceList);
}

}  // namespace business

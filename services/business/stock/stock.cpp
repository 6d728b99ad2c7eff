// Stock area: the current stock of the pharmacies and warehouses batch by batch, the drug
// management lists (batches under their drug, with the warning stock per drug and side), and the
// trace codes a batch still holds. The rows and the kept figures the page is found by are in
// stock_rows.cpp and stock_kept.cpp, the batch's price, expiry and status changes in
// stock_changes.cpp.
//
// Quantities are the ledger's (ledger.h) and are only read here.
#include <algorithm>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "stock/stock.h"
#include "stock/stock_parts.h"

namespace business {

namespace {

using namespace stock;
using svc::fail;
using svc::ok;

// The current stock of one side, batch by batch: the batches holding anything, filtered by keyword,
// store, project class and status, with the page's total cost (purchase price per unit times the
// stock, in units) as totalPrice.
//
// Without a keyword the count and cost come from stock_total and the page's ids from an index in
// page order, a deep page starting at the record the kept figures name; with one, from the kept
// figures of the records the keyword's indexes find, the page's ids from the batches of the records
// it reaches. Either way the page's rows are read by id once picked. A batch's drug record is
// always one of its institution's.
Response inventoryPage(App& app, const Request& req, const Identity& who, const Side& side) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  const bool pharmacy = side.holder == Holder::Pharmacy;
  auto holder = idFilter(req, side.idField, pharmacy ? "药房参数错误" : "仓库参数错误");
  if (auto* e = std::get_if<Response>(&holder)) return *e;
  StockFilters f;
  f.condition = trimmed(req.queryValue("condition"));
  if (f.condition.size() > 200) return badRequest("查询条件过长");
  f.projectType = req.queryValue("projectType");
  if (f.projectType.size() > 200) return badRequest("项目分类参数错误");
  f.status = req.queryValue("status");
  if (!f.status.empty() && f.status != "0" && f.status != "1") return badRequest("状态参数错误");
  f.holderId = std::get<std::int64_t>(holder);
  f.kind = static_cast<std::int64_t>(side.holder);

  // The filters on batch alias b (and record alias g when a class is asked).
  std::string filters = " AND b.merchant_id = ? AND b.store_id = ? AND b.holder_type = ? AND b.quantity > 0";
  std::vector<svc::Value> filterArgs = {who.merchantId, who.storeId, f.kind};
  if (f.holderId) {
    filters += " AND b.holder_id = ?";
    filterArgs.emplace_back(f.holderId);
  }
  if (!f.projectType.empty()) {
    filters += " AND g.project_type = ?";
    filterArgs.emplace_back(f.projectType);
  }
  if (!f.status.empty()) {
    filters += " AND b.status = ?";
    filterArgs.emplace_back(std::stoll(f.status));
  }

  svc::Db& db = app.store().db();
  ReadTransaction reading(db);
  // The cost of a batch: purchase price (1/10000 yuan per unit) times its stock in units, the
  // stock being base quantity over minConversion x kQuantityScale; each batch rounded half up to
  // 1/10000 yuan before the sum, so the total is exact for what the rows show.
  std::int64_t total = 0, cost = 0;
  // The page's ids as a SELECT in page order, and its arguments.
  std::string page;
  std::vector<svc::Value> pageArgs;
  if (!f.condition.empty()) {
    const KeywordPage found = keywordPage(app, db, who, f, paging->offset(), paging->pageSize);
    total = found.total;
    cost = found.cost;
    const std::vector<RecordShare>& shares = found.shares;
    const std::int64_t skip = found.skip;
    std::string ids = "[";
    std::int64_t traceGoods = 0, traceBatch = 0;
    std::int64_t covered = 0;
    for (std::size_t i = 0; i < shares.size() && covered < skip + paging->pageSize; ++i) {
      ids += (ids.size() > 1 ? "," : "") + std::to_string(shares[i].goodsId);
      covered += shares[i].batches;
      if (shares[i].batchId) {
        traceGoods = shares[i].goodsId;
        traceBatch = shares[i].batchId;
      }
    }
    page = std::string(
               "SELECT b.id FROM json_each(?) j CROSS JOIN inventory_batch b INDEXED BY "
               "inventory_batch_store_goods "
               "ON b.store_id = ? AND b.holder_type = ? AND b.goods_id = j.value WHERE b.merchant_id = ? AND "
               "b.quantity > 0") +
           (f.holderId ? " AND b.holder_id = ?" : "") + (f.status.empty() ? "" : " AND b.status = ?") +
           " AND (b.goods_id <> ? OR b.id = ?) ORDER BY b.goods_id, b.expiry_date, b.id LIMIT ? OFFSET ?";
    pageArgs = {ids + "]", who.storeId, f.kind, who.merchantId};
    if (f.holderId) pageArgs.emplace_back(f.holderId);
    if (!f.status.empty()) pageArgs.emplace_back(std::stoll(f.status));
    pageArgs.insert(pageArgs.end(), {traceGoods, traceBatch, paging->pageSize, skip});
  } else {
    std::string sql =
        "SELECT coalesce(sum(batches), 0), coalesce(sum(cost), 0) FROM stock_total WHERE merchant_id = ? AND "
        "store_id = ? AND holder_type = ?";
    std::vector<svc::Value> totalArgs = {who.merchantId, who.storeId, f.kind};
    if (f.holderId) {
      sql += " AND holder_id = ?";
      totalArgs.emplace_back(f.holderId);
    }
    if (!f.status.empty()) {
      sql += " AND status = ?";
      totalArgs.emplace_back(std::stoll(f.status));
    }
    if (!f.projectType.empty()) {
      sql += " AND project_type = ?";
      totalArgs.emplace_back(f.projectType);
    }
    auto q = db.query(sql, totalArgs);
    if (q.next()) {
      total = q.integer(0);
      cost = q.integer(1);
    }

    // FROM and WHERE of the page's batches in page order: the class's records in id order, each
    // with its batches by the store index; or the batches alone by the store index, or by the store
    // filter's. The indexes are named: without statistics the planner would take a store's batches
    // by quantity and scan them per record.
    std::string order = "g.id";
    if (!f.projectType.empty()) {
      page =
          "SELECT b.id FROM goods g CROSS JOIN inventory_batch b INDEXED BY inventory_batch_store_goods ON "
          "b.goods_id = g.id WHERE g.merchant_id = ? AND g.store_id = ?";
      pageArgs = {who.merchantId, who.storeId};
    } else {
      order = "b.goods_id";
      page = std::string("SELECT b.id FROM inventory_batch b INDEXED BY ") +
             (f.holderId ? "inventory_batch_holder_goods" : "inventory_batch_store_goods") + " WHERE 1";
    }
    page += filters;
    pageArgs.insert(pageArgs.end(), filterArgs.begin(), filterArgs.end());
    std::int64_t skip = paging->offset();
    if (skip >= kSeekFrom && skip < total) {
      if (auto start = deepPageStart(db, who, f, skip)) {
        page += " AND " + order + " >= ?";
        pageArgs.emplace_back(start->goodsId);
        skip = start->skip;
      }
    }
    page += " ORDER BY " + order + ", b.expiry_date, b.id LIMIT ? OFFSET ?";
    pageArgs.emplace_back(paging->pageSize);
    pageArgs.emplace_back(skip);
  }

  std::string list = "[";
  if (paging->offset() < total) {
    list.reserve(static_cast<std::size_t>(paging->pageSize) * 1024);
    JsonWriter writer(list);
    StoreNames names(app, who, side);
    // The page's few batches in the list's order: by drug, then the earliest expiry first.
    auto q = db.query("WITH page(id) AS (" + page + ") " + kBatchSelect +
                          "FROM page p CROSS JOIN inventory_batch b ON b.id = p.id JOIN goods g ON g.id = "
                          "b.goods_id ORDER BY b.goods_id, b.expiry_date, b.id",
                      pageArgs);
    while (q.next()) {
      if (list.size() > 1) list += ',';
      appendBatchRow(writer, q, side, names);
    }
  }
  // Shown with two decimals: the cost rounded half up to the fen.
  const std::int64_t fen = (cost + 50) / 100;
  return svc::okText("{\"list\":" + list + "],\"total\":" + std::to_string(total) +
                     ",\"totalPrice\":" + ledger::priceJson(fen * 100).dump() + "}");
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
  StoreNames names(app, who, side);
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
  return ok(Json{{"list", std::move(list)}, {"total", total}});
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

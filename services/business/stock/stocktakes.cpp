// Stocktakes area: counting a store's batches; an audited sheet books its profit and loss.
//
// A sheet (stocktake) is made for one pharmacy or warehouse of the caller's institution the moment
// the store is chosen (待提交 0, under a "PD" number). The editor saves its lines (one per batch,
// the count in up to three units) while it is 待提交 or 驳回; 提交审核 ends the count (待审核 1) and
// fixes each line's book: the batch's quantity and purchase price at that moment. The audit passes
// (审核通过 2) or rejects (驳回 3, with a reason; the sheet is editable again).
//
// Which book a count is held against: the one at the submit. The count describes the shelf when it
// was taken; a dispensing between the submit and the audit took real packages from that shelf and is
// already in the ledger. Booking counted − book-at-submit keeps that dispensing, so the batch ends at
// the counted quantity less what left it since (exactly the counted quantity when nothing moved).
// Holding the count against the book at the audit would set the batch to the count and so undo the
// dispensing. A loss that the batch no longer covers is refused by the ledger and the audit with it.
//
// Amounts are integer fen, each line's by the purchase line rule (documents::amountFen) at the
// batch's purchase price per unit; the sheet's are the sums of its lines'.#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "rules.h"
#include "stock/documents.h"
#include "stock/stock.h"
#include "stock/stocktake_parts.h"

namespace business {

namespace stocktake {

std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n";
  std::size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(space) - a + 1);
}

std::optional<Sheet> readSheet(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(R"sql(
      SELECT id, code, merchant_id, store_id, holder_type, holder_id, holder_name, status
      FROM stocktake
      WHERE id = ? AND merchant_id = ? AND store_id = ?)sql",
                    {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  Sheet s;
  s.id = q.integer(0);
  s.code = q.text(1);
  s.merchantId = q.integer(2);
  s.storeId = q.integer(3);
  s.holder = static_cast<ledger::Holder>(q.integer(4));
  s.holderId = q.integer(5);
  s.holderName = q.text(6);
  s.status = static_cast<Status>(q.integer(7));
  return s;
}

}  // namespace stocktake

namespace {

using stocktake::readSheet;
using stocktake::Sheet;
using stocktake::Status;
using stocktake::trimmed;
using svc::fail;
using svc::ok;

// The not-counted panel lists at most this many batches; a condition narrows it.
constexpr std::int64_t kMaxNotTaken = 1000;

const char* statusName(std::int64_t s) {
  static const char* const names[] = {"待提交", "待审核", "审核通过", "驳回"};
  return s >= 0 && s <= 3 ? names[s] : "";
}

using ledger::countJson;

// --- the batch and drug fields every row carries ---------------------------------------------

// The spec text the stock screens show: the record's (its editor writes it from the content and the
// packing), else the traceability platform's.
std::string specText(const Json& g) {
  std::string spec = textOf(g, "spec");
  return spec.empty() ? textOf(g, "codeTrustSpec") : spec;
}

const char* const kBatchColumns =
    "b.id, b.goods_id, b.batch_no, b.production_date, b.expiry_date, b.purchase_price, b.retail_price, "
    "b.split_price, b.quantity, b.stock_in_code, g.project_code, g.project_name, g.body, g.project_type, "
    "EXISTS (SELECT 1 FROM inventory_trace_code t WHERE t.batch_id = b.id)";
constexpr int kBatchColumnCount = 15;

struct BatchFields {
  std::int64_t id = 0, goodsId = 0, quantity = 0, purchasePrice = 0;
  ledger::Units units;
  Json row;  // InventoryBatch as the screens read it, its stock the batch's quantity now
};

BatchFields batchFields(svc::Db& db, svc::Query& q, const Sheet& sheet) {
  BatchFields b;
  b.id = q.integer(0);
  b.goodsId = q.integer(1);
  b.purchasePrice = q.integer(5);
  b.quantity = q.integer(8);
  b.units = ledger::unitsOf(db, b.goodsId);
  Json g = Json::parse(q.text(12), nullptr, false);
  if (!g.is_object()) g = Json::object();
  const std::string projectType = q.text(13);
  const bool pharmacy = sheet.holder == ledger::Holder::Pharmacy;
  b.row = Json{{"id", b.id},
               {"inventoryId", b.id},
               {"projectId", b.goodsId},
               {"projectCode", q.text(10)},
               {"projectName", q.text(11)},
               {"productName", textOf(g, "productName")},
               {"projectTypeName", textOf(g, "projectTypeName")},
               {"spec", specText(g)},
               {"approval", textOf(g, "approval")},
               {"enterprise", textOf(g, "enterprise")},
               {"unit", b.units.unit},
               {"minUnit", b.units.minUnit},
               {"maxUnit", b.units.maxUnit},
               {"minConversion", b.units.minConversion},
               {"maxConversion", b.units.maxUnit.empty() ? Json(nullptr) : Json(b.units.maxConversion)},
               {"split", textOf(g, "split") == "1" ? 1 : 0},
               {"isChineseMedicine", projectType == "CHINESE_MEDICINE_DECOCTION_PIECES" ||
                                             projectType == "TRADITIONAL_CHINESE_MEDICINE_FORMULA"
                                         ? 1
                                         : 0},
               {"batchNo", q.text(2)},
               {"startTime", q.text(3)},
               {"endTime", q.text(4)},
               {"purchasePrice", ledger::priceJson(b.purchasePrice)},
               {"retailPrice", ledger::priceJson(q.integer(6))},
               {"splitPrice", ledger::priceJson(q.integer(7))},
               {"stockInCode", q.text(9)},
               {"hasTraceCode", q.integer(14) != 0 ? 1 : 0},
               {"pharmacyWarehouseId", sheet.holderId},
               {"pharmacyWarehouseType", static_cast<std::int64_t>(sheet.holder)},
               {pharmacy ? "pharmacyName" : "warehouseName", sheet.holderName},
               {"stockNum", ledger::minUnitCount(b.quantity)},
               {"bookNumStr", ledger::quantityText(b.units, b.quantity)}};
  return b;
}

// --- the sheet as the screens read it ---------------------------------------------------------

const char* const kHeaderColumns =
    "s.id, s.code, s.store_id, s.holder_type, s.holder_id, s.holder_name, s.status, s.remark, "
    "s.created_by_name, s.created_at, s.audit_name, s.audit_time, s.audit_remark, "
    "(SELECT count(*) FROM stocktake_line l WHERE l.stocktake_id = s.id)";

Json headerJson(svc::Query& q) {
  auto optionalText = [&q](int col) { return q.isNull(col) ? Json("") : Json(q.text(col)); };
  return Json{{"id", q.integer(0)},
              {"takeStockCode", q.text(1)},
              {"merchantStoreId", q.integer(2)},
              {"pharmacyWarehouseType", q.integer(3)},
              {"pharmacyWarehouseId", q.integer(4)},
              {"pharmacyWarehouseName", q.text(5)},
              {"status", q.integer(6)},
              {"statusName", statusName(q.integer(6))},
              {"remark", q.text(7)},
              {"createdByName", q.text(8)},
              {"createdAt", q.text(9)},
              {"auditName", q.text(10)},
              {"auditTime", optionalText(11)},
              {"auditRemark", q.text(12)},
              {"projectInfo", q.integer(13)}};
}

// A signed base quantity as text: "-2片" for a loss, "3盒" for a profit, "0盒" for none.
std::string differenceText(const ledger::Units& u, std::int64_t diff) {
  // Appended: GCC 12 at -O3 misreads "-" + std::string&& as an overlapping memcpy (-Wrestrict).
  std::string text = diff < 0 ? "-" : "";
  text += ledger::quantityText(u, diff < 0 ? -diff : diff);
  return text;
}

// The whole sheet with its lines and amounts; nullopt when it is not the caller's.
std::optional<Json> sheetJson(svc::Db& db, const Identity& who, std::int64_t id) {
  auto sheet = readSheet(db, who, id);
  if (!sheet) return std::nullopt;
  auto h = db.query(std::string("SELECT ") + kHeaderColumns + " FROM stocktake s WHERE s.id = ?", {id});
  h.next();
  Json out = headerJson(h);
  // Before the submit the book is the batch as it stands; from the submit on, the fixed one.
  const bool fixed = sheet->status == Status::Submitted || sheet->status == Status::Approved;
  auto l = db.query(std::string("SELECT ") + kBatchColumns +
                        ", l.max_num, l.num, l.min_num, l.counted, l.book_quantity, l.purchase_price, "
                        "l.remark, l.trace_codes, l.link_type, l.link_code FROM stocktake_line l "
                        "JOIN inventory_batch b ON b.id = l.batch_id JOIN goods g ON g.id = b.goods_id "
                        "WHERE l.stocktake_id = ? ORDER BY l.line_no",
                    {id});
  Json lines = Json::array();
  std::int64_t bookTotal = 0, countedTotal = 0, profitTotal = 0, lossTotal = 0;
  const int c = kBatchColumnCount;  // the first column after the batch's
  while (l.next()) {
    BatchFields b = batchFields(db, l, *sheet);
    Json row = std::move(b.row);
    const std::int64_t counted = l.integer(c + 3);
    const std::int64_t book = fixed && !l.isNull(c + 4) ? l.integer(c + 4) : b.quantity;
    const std::int64_t price = fixed && !l.isNull(c + 5) ? l.integer(c + 5) : b.purchasePrice;
    const std::int64_t diff = counted - book;
    const std::int64_t bookFen = documents::amountFen(b.units, book, price);
    const std::int64_t countedFen = documents::amountFen(b.units, counted, price);
    const std::int64_t diffFen = documents::amountFen(b.units, diff < 0 ? -diff : diff, price);
    bookTotal += bookFen;
    countedTotal += countedFen;
    (diff > 0 ? profitTotal : lossTotal) += diff != 0 ? diffFen : 0;
    for (auto [col, name] : {std::pair{c, "maxNum"}, {c + 1, "num"}, {c + 2, "minNum"}})
      row[name] = l.isNull(col) ? Json(nullptr) : countJson(l.integer(col));
    row["bookNumStr"] = ledger::quantityText(b.units, book);
    row["purchasePrice"] = ledger::priceJson(price);
    row["remark"] = l.text(c + 6);
    Json codes = Json::parse(l.text(c + 7), nullptr, false);
    row["traceCodeList"] = codes.is_array() ? codes : Json::array();
    row["takeStockNumStr"] = ledger::quantityText(b.units, counted);
    row["proditAndDeficitNumStr"] = differenceText(b.units, diff);
    row["bookPrice"] = fenJson(bookFen);
    row["takeStockPrice"] = fenJson(countedFen);
    row["profitAndDeficitPrice"] = fenJson(diff < 0 ? -diffFen : diffFen);
    const std::int64_t linkType = l.isNull(c + 8) ? 0 : l.integer(c + 8);
    const char* typeName = linkType == 1 ? "盘盈入库" : linkType == 2 ? "盘亏出库" : "";
    row["linkType"] = linkType ? std::to_string(linkType) : "";
    row["linkTypeName"] = typeName;
    row["type"] = typeName;
    row["linkCode"] = l.text(c + 9);
    lines.push_back(std::move(row));
  }
  out["price"] = fenJson(bookTotal);
  out["takeStockPrice"] = fenJson(countedTotal);
  out["inventoryProfitPrice"] = fenJson(profitTotal);
  out["inventoryDeficitPrice"] = fenJson(lossTotal);
  out["projectList"] = std::move(lines);
  return out;
}

// --- handlers ----------------------------------------------------------------------------------

// A date-time filter: "YYYY-MM-DD" or "YYYY-MM-DD HH:mm:ss".
std::optional<std::string> timeOf(const std::string& s) {
  if (s.size() != 10 && s.size() != 19) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    const bool sep = i == 4 || i == 7     ? ch == '-'
                     : i == 10            ? ch == ' '
                     : i == 13 || i == 16 ? ch == ':'
                                          : false;
    const bool digit = ch >= '0' && ch <= '9';
    if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16 ? !sep : !digit) return std::nullopt;
  }
  return s;
}

Response stocktakePage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  std::string where = "s.merchant_id = ? AND s.store_id = ?";
  std::vector<svc::Value> args = {who.merchantId, who.storeId};
  Fields f = Fields::query(req);
  if (!req.queryValue("pharmacyWarehouseType").empty()) {
    where += " AND s.holder_type = ?";
    args.push_back(f.integer("pharmacyWarehouseType", "参数错误", 1, 2));
  }
  if (!req.queryValue("pharmacyWarehouseId").empty()) {
    where += " AND s.holder_id = ?";
    args.push_back(f.id("pharmacyWarehouseId", "参数错误"));
  }
  if (!req.queryValue("status").empty()) {
    where += " AND s.status = ?";
    args.push_back(f.integer("status", "参数错误", 0, 3));
  }
  if (auto e = f.error()) return *e;
  for (auto [name, column] :
       {std::pair{"takeStockCode", "s.code"}, std::pair{"createdBy", "s.created_by_name"},
        std::pair{"auditUser", "s.audit_name"}})
    if (std::string v = trimmed(req.queryValue(name)); !v.empty()) {
      where += std::string(" AND ") + column + " LIKE ? ESCAPE '\\'";
      args.push_back(svc::likePattern(v));
    }
  // Whole days are sent as their first and last second; a bare day counts from its start or to its end.
  for (auto [name, column, from] :
       {std::tuple{"auditStart", "s.audit_time", true}, std::tuple{"auditEnd", "s.audit_time", false},
        std::tuple{"startTime", "s.created_at", true}, std::tuple{"endTime", "s.created_at", false}}) {
    std::string v = trimmed(req.queryValue(name));
    if (v.empty()) continue;
    auto t = timeOf(v);
    if (!t) return badRequest("日期格式错误");
    if (t->size() == 10) *t += from ? " 00:00:00" : " 23:59:59";
    where += std::string(" AND ") + column + (from ? " >= ?" : " <= ?");
    args.push_back(*t);
  }
  svc::Db& db = app.store().db();
  std::int64_t total = 0;
  {
    auto c = db.query("SELECT count(*) FROM stocktake s WHERE " + where, args);
    if (c.next()) total = c.integer(0);
  }
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  auto q = db.query(std::string("SELECT ") + kHeaderColumns + " FROM stocktake s WHERE " + where +
                        " ORDER BY s.created_at DESC, s.id DESC LIMIT ? OFFSET ?",
                    args);
  Json list = Json::array();
  while (q.next()) list.push_back(headerJson(q));
  return ok(svc::pageResult(std::move(list), total));
}

Response stocktakeDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return fail(404, "盘点单不存在");
  auto sheet = sheetJson(app.store().db(), who, *id);
  if (!sheet) return fail(404, "盘点单不存在");
  return ok(std::move(*sheet));
}

// The sheet's store's batches holding stock that are not on the sheet yet. Every batch stands for
// itself: a drug with one batch counted still shows its other batches.
Response notTakenStock(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择盘点单");
  const std::string condition = trimmed(req.queryValue("condition"));
  if (condition.size() > 200) return badRequest("查询条件过长");
  svc::Db& db = app.store().db();
  auto sheet = readSheet(db, who, *id);
  if (!sheet) return fail(404, "盘点单不存在");
  std::string where =
      "b.merchant_id = ? AND b.store_id = ? AND b.holder_type = ? AND b.holder_id = ? AND b.status = 1 AND "
      "b.quantity > 0 AND NOT EXISTS (SELECT 1 FROM stocktake_line l WHERE l.stocktake_id = ? AND l.batch_id "
      "= b.id)";
  std::vector<svc::Value> args = {sheet->merchantId, sheet->storeId, static_cast<std::int64_t>(sheet->holder),
                                  sheet->holderId, sheet->id};
  if (!condition.empty()) {
    std::string upper = condition;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    // A code, a barcode, pinyin initials, part of a name, a batch number or a package's trace code.
    where +=
        " AND (g.project_code IN (?, ?) OR g.barcode = ? OR g.pinyin LIKE ? ESCAPE '\\' OR g.project_name "
        "LIKE ? ESCAPE '\\' OR g.product_name LIKE ? ESCAPE '\\' OR b.batch_no = ? OR EXISTS (SELECT 1 FROM "
        "inventory_trace_code t WHERE t.batch_id = b.id AND t.trace_code = ?))";
    std::string prefix = svc::likePattern(upper);
    prefix = prefix.substr(1);  // the initials from their start
    for (const svc::Value& v :
         std::vector<svc::Value>{condition, upper, condition, prefix, svc::likePattern(condition),
                                 svc::likePattern(condition), condition, condition})
      args.push_back(v);
  }
  args.push_back(kMaxNotTaken);
  auto q = db.query(std::string("SELECT ") + kBatchColumns +
                        " FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE " + where +
                        " ORDER BY g.project_code, b.expiry_date, b.id LIMIT ?",
                    args);
  Json list = Json::array();
  while (q.next()) list.push_back(batchFields(db, q, *sheet).row);
  return ok(Json{{"list", std::move(list)}});
}

}  // namespace

void stocktakesRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/stock/take";
  route(r, app, "GET", p + "/page", Access::User, stocktakePage);
  route(r, app, "GET", p + "/not/take", Access::User, notTakenStock);
  route(r, app, "GET", p + "/:id", Access::User, stocktakeDetail);  // after the fixed paths
  stocktake::writeRoutes(app, r, p);
}

}  // namespace business

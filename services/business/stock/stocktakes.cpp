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
// batch's purchase price per unit; the sheet's are the sums of its lines'.
#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "rules.h"
#include "stock/documents.h"
#include "stock/stock.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// status: 0 待提交, 1 待审核, 2 审核通过, 3 驳回.
enum class Status : std::int64_t { Draft = 0, Submitted = 1, Approved = 2, Rejected = 3 };

// More lines than any store holds batches; more codes than any batch's packages.
constexpr std::size_t kMaxLines = 3000;
constexpr std::size_t kMaxCodesPerLine = 2000;
constexpr std::size_t kTraceCodeMinLength = 20;
constexpr std::size_t kTraceCodeMaxLength = 64;
// The not-counted panel lists at most this many batches; a condition narrows it.
constexpr std::int64_t kMaxNotTaken = 1000;

const char* statusName(std::int64_t s) {
  static const char* const names[] = {"待提交", "待审核", "审核通过", "驳回"};
  return s >= 0 && s <= 3 ? names[s] : "";
}

using ledger::countJson;

std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n";
  std::size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(space) - a + 1);
}

struct Sheet {
  std::int64_t id = 0;
  std::string code;
  std::int64_t merchantId = 0, storeId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t holderId = 0;
  std::string holderName;
  Status status = Status::Draft;
};

// The caller's sheet (their merchant and current institution); nullopt otherwise, so another
// institution's sheet reads as not found.
std::optional<Sheet> readSheet(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT id, code, merchant_id, store_id, holder_type, holder_id, holder_name, status FROM stocktake "
      "WHERE id = ? AND merchant_id = ? AND store_id = ?",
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

constexpr std::int64_t code(Status s) { return static_cast<std::int64_t>(s); }

// The sheet's edit and its 提交 (to 待审核) leave from 待提交 or 驳回; from the others both are
// refused in the words of an edit.
const Lifecycle& sheetLife() {
  static const Lifecycle table = [] {
    const std::vector<Lifecycle::Said> notEditable = {{code(Status::Submitted), "盘点单已提交审核，不能修改"},
                                                      {code(Status::Approved), "审核通过的盘点单不能修改"}};
    const std::vector<std::int64_t> editable = {code(Status::Draft), code(Status::Rejected)};
    return Lifecycle(
        "盘点单",
        {{code(Status::Draft), "待提交"},
         {code(Status::Submitted), "待审核"},
         {code(Status::Approved), "审核通过"},
         {code(Status::Rejected), "驳回"}},
        {{.verb = "修改", .from = editable, .said = notEditable},
         {.verb = "提交", .from = editable, .to = code(Status::Submitted), .said = notEditable}});
  }();
  return table;
}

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

// --- reading the editor's lines ---------------------------------------------------------------

struct FormLine {
  std::int64_t batchId = 0, goodsId = 0;
  std::optional<std::int64_t> counts[3];  // maxNum, num, minNum: thousandths of their unit
  std::int64_t counted = 0;               // base quantity
  std::int64_t countedFen = 0;            // the count at the batch's purchase price
  std::string remark;
  Json traceCodes = Json::array();
};

// A count as typed: nullopt for an empty input (absent, null or ""); a count that is not a number
// of at most three decimals (or is negative) fails.
std::optional<std::int64_t> typedCount(const Json& v, bool& bad) {
  if (v.is_null() || (v.is_string() && trimmed(v.get<std::string>()).empty())) return std::nullopt;
  auto count = documents::countOf(v.is_string() ? Json(trimmed(v.get<std::string>())) : v);
  if (!count) bad = true;
  return count;
}

std::variant<FormLine, Response> readLine(svc::Db& db, const Sheet& sheet, const Json& line,
                                          std::size_t index) {
  const std::string row = "第" + std::to_string(index + 1) + "行，";
  if (!line.is_object()) return badRequest("参数类型错误");
  Fields f(line);
  const char* idField = f.has("inventoryId") ? "inventoryId" : "id";
  const std::int64_t batchId = f.id(idField, (row + "库存批次不能为空").c_str());
  FormLine l;
  std::int64_t price = 0;
  l.remark = f.text("remark", nullptr, 500, (row + "备注过长").c_str());
  Json codes = f.list("traceCodeList");
  if (auto e = f.error()) return *e;
  l.batchId = batchId;
  {
    auto b = db.query(
        "SELECT merchant_id, store_id, holder_type, holder_id, goods_id, purchase_price FROM inventory_batch "
        "WHERE id = ?",
        {batchId});
    // A batch of another store is not this sheet's to count: it reads as unknown.
    if (!b.next() || b.integer(0) != sheet.merchantId || b.integer(1) != sheet.storeId ||
        b.integer(2) != static_cast<std::int64_t>(sheet.holder) || b.integer(3) != sheet.holderId)
      return badRequest(row + "库存批次不存在");
    l.goodsId = b.integer(4);
    price = b.integer(5);
  }
  const ledger::Units units = ledger::unitsOf(db, l.goodsId);
  const std::string* unitOf[3] = {&units.maxUnit, &units.unit, &units.minUnit};
  const char* names[3] = {"maxNum", "num", "minNum"};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    bool bad = false;
    auto count = typedCount(line.contains(names[i]) ? line[names[i]] : Json(), bad);
    if (bad) return badRequest(row + "盘点数量格式错误");
    if (!count) continue;
    any = true;
    l.counts[i] = count;
    if (*count == 0) continue;
    // A count in a unit the drug does not have cannot be booked.
    auto per = unitOf[i]->empty() ? std::nullopt : ledger::perUnit(units, *unitOf[i]);
    if (!per) return badRequest(row + "盘点数量格式错误");
    std::int64_t base = 0;
    if (__builtin_mul_overflow(*count, *per / ledger::kQuantityScale, &base) ||
        __builtin_add_overflow(l.counted, base, &l.counted))
      return badRequest(row + "盘点数量过大");
  }
  // 0 is a count (the batch was found empty); only inputs left empty are none.
  if (!any) return badRequest(row + "盘点数量不能为空");
  // The sheet's counted amount is a running total of its lines, priced as the page shows them
  // (documents::amountFen): a count worth more than a line may is refused before it is summed.
  const auto fen = Fields::lineFen(
      static_cast<__int128>(price) * l.counted,
      static_cast<__int128>(std::max<std::int64_t>(units.minConversion, 1)) * ledger::kQuantityScale * 100);
  if (!fen) return badRequest(row + "盘点数量过大");
  l.countedFen = *fen;
  if (codes.size() > kMaxCodesPerLine) return badRequest(row + "追溯码数量过多");
  std::set<std::string> seen;
  for (const auto& c : codes) {
    std::string code, createdAt;
    if (c.is_string()) {
      code = trimmed(c.get<std::string>());
    } else if (c.is_object()) {
      code = trimmed(textOf(c, "traceCode"));
      createdAt = textOf(c, "createdAt").substr(0, 19);
    } else {
      return badRequest("参数类型错误");
    }
    if (code.empty()) continue;
    if (code.size() < kTraceCodeMinLength || code.size() > kTraceCodeMaxLength)
      return badRequest(row + "追溯码" + code.substr(0, kTraceCodeMaxLength) + "格式错误");
    if (!seen.insert(code).second) continue;
    // A package of another batch counted here would be taken from that batch by the booking.
    auto held = db.query("SELECT batch_id FROM inventory_trace_code WHERE trace_code = ?", {code});
    if (held.next() && held.integer(0) != batchId) {
      std::string message = row;
      message += "追溯码" + code + "不属于该批次";
      return badRequest(message);
    }
    l.traceCodes.push_back(Json{{"traceCode", code}, {"createdAt", createdAt}});
  }
  return l;
}

struct Form {
  std::string remark;
  std::vector<FormLine> lines;
};

// The writable fields of the editor's body: the remark and the lines. The store, the number, the
// state, the book and every amount are the server's and are not read from it.
std::variant<Form, Response> readForm(svc::Db& db, const Sheet& sheet, const Json& body) {
  Fields f(body);
  Form form;
  form.remark = f.text("remark", nullptr, 500, "备注过长");
  Json lines = f.list("projectList");
  if (auto e = f.error()) return *e;
  if (lines.size() > kMaxLines) return badRequest("盘点明细过多");
  std::set<std::int64_t> batches;
  std::int64_t counted = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto got = readLine(db, sheet, lines[i], i);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    FormLine& l = std::get<FormLine>(got);
    if (!batches.insert(l.batchId).second)
      return badRequest("第" + std::to_string(i + 1) + "行，该批次已在盘点单中");
    const auto sum = Fields::addFen(counted, l.countedFen);
    if (!sum) return badRequest("单据金额过大");
    counted = *sum;
    form.lines.push_back(std::move(l));
  }
  return form;
}

void writeForm(svc::Db& db, const Sheet& sheet, const Form& form) {
  db.run("DELETE FROM stocktake_line WHERE stocktake_id = ?", {sheet.id});
  std::int64_t lineNo = 0;
  auto count = [](const std::optional<std::int64_t>& c) { return c ? svc::Value(*c) : svc::Value(nullptr); };
  for (const auto& l : form.lines)
    db.run(
        "INSERT INTO stocktake_line (stocktake_id, line_no, batch_id, goods_id, max_num, num, min_num, "
        "counted, remark, trace_codes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {sheet.id, ++lineNo, l.batchId, l.goodsId, count(l.counts[0]), count(l.counts[1]), count(l.counts[2]),
         l.counted, l.remark, l.traceCodes.dump()});
  db.run("UPDATE stocktake SET remark = ?, updated_at = ? WHERE id = ?", {form.remark, nowText(), sheet.id});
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

Response saveStocktake(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t type =
      f.has("pharmacyWarehouseType") ? f.integer("pharmacyWarehouseType", "参数错误", 1, 2) : std::int64_t{1};
  const bool pharmacy = type == 1;
  const std::int64_t holderId = f.id("pharmacyWarehouseId", pharmacy ? "请选择入库药房" : "请选择入库仓库");
  if (auto e = f.error()) return *e;
  // Only a store of the caller's current institution is theirs to count.
  auto place = app.docs().get(pharmacy ? "pharmacy" : "warehouse", who.storeScope(), holderId);
  if (!place) return badRequest(pharmacy ? "盘点药房不存在" : "盘点仓库不存在");
  const std::string holderName = textOf(*place, pharmacy ? "pharmacyName" : "warehouseName");
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    const std::string code = documents::issueNumber(db, "PD", who.merchantId);
    (void)documents::claimNumber(db, "PD", code, who.merchantId);
    const std::string now = nowText();
    db.run(
        "INSERT INTO stocktake (merchant_id, store_id, code, holder_type, holder_id, holder_name, status, "
        "created_by, created_by_name, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
        {who.merchantId, who.storeId, code, type, holderId, holderName, who.userId,
         documents::userName(db, who.userId), now, now});
    return ok(db.lastInsertId());
  });
}

// An edit of the caller's editable sheet that the body's id names, with its form read: f(db, sheet, form).
template <typename F>
Response withForm(App& app, const Request& req, const Identity& who, F f) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields fields(*body);
  const std::int64_t id = fields.id("id", "请选择盘点单");
  if (auto e = fields.error()) return *e;
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto sheet = readSheet(db, who, id);
    if (!sheet) return fail(404, "盘点单不存在");
    sheetLife().move("修改", code(sheet->status));
    auto got = readForm(db, *sheet, *body);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, *sheet, std::get<Form>(got));
  });
}

Response sheetAnswer(const Sheet& s) { return ok(Json{{"id", s.id}, {"takeStockCode", s.code}}); }

Response updateStocktake(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [](svc::Db& db, const Sheet& sheet, const Form& form) -> Response {
    writeForm(db, sheet, form);
    return sheetAnswer(sheet);
  });
}

Response submitStocktake(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [](svc::Db& db, const Sheet& sheet, const Form& form) -> Response {
    // A sheet without lines counts nothing and would book nothing.
    const std::int64_t to = sheetLife().move("提交", code(sheet.status));
    if (form.lines.empty()) return badRequest("请添加盘点药品");
    writeForm(db, sheet, form);
    const std::string now = nowText();
    db.run(
        "UPDATE stocktake_line SET book_quantity = (SELECT b.quantity FROM inventory_batch b WHERE b.id = "
        "stocktake_line.batch_id), purchase_price = (SELECT b.purchase_price FROM inventory_batch b WHERE "
        "b.id = stocktake_line.batch_id) WHERE stocktake_id = ?",
        {sheet.id});
    db.run("UPDATE stocktake SET status = ?, submitted_at = ?, updated_at = ? WHERE id = ? AND status = ?",
           {to, now, now, sheet.id, code(sheet.status)});
    return sheetAnswer(sheet);
  });
}

// Books the differences of a passed sheet: one 盘盈入库 stock-in for the lines counted above their
// book, one 盘亏出库 stock-out for those below, each line linked to its document.
void bookDifferences(svc::Db& db, const Sheet& sheet, std::int64_t userId) {
  struct Diff {
    std::int64_t lineId = 0, batchId = 0, quantity = 0;
    std::set<std::string> counted;  // the packages' codes found on the shelf
  };
  std::vector<Diff> profits, losses;
  {
    auto q = db.query(
        "SELECT id, batch_id, counted - book_quantity, trace_codes FROM stocktake_line WHERE stocktake_id = "
        "? "
        "ORDER BY line_no",
        {sheet.id});
    while (q.next()) {
      const std::int64_t diff = q.integer(2);
      Diff d{q.integer(0), q.integer(1), diff > 0 ? diff : -diff, {}};
      const Json codes = Json::parse(q.text(3), nullptr, false);
      if (codes.is_array())
        for (const auto& c : codes)
          if (std::string code = textOf(c, "traceCode"); !code.empty()) d.counted.insert(code);
      if (diff != 0) (diff > 0 ? profits : losses).push_back(std::move(d));
    }
  }
  for (auto [diffs, kind, linkType] : {std::tuple{&profits, ledger::Kind::StocktakeProfit, 1},
                                       std::tuple{&losses, ledger::Kind::StocktakeLoss, 2}}) {
    if (diffs->empty()) continue;
    documents::NewDocument doc;
    doc.kind = kind;
    doc.merchantId = sheet.merchantId;
    doc.storeId = sheet.storeId;
    doc.holder = sheet.holder;
    doc.holderId = sheet.holderId;
    doc.holderName = sheet.holderName;
    doc.linkCode = sheet.code;
    doc.userId = userId;
    for (const auto& d : *diffs) {
      auto b = db.query(
          "SELECT b.goods_id, b.purchase_price, b.retail_price, b.split_price FROM inventory_batch b WHERE "
          "b.id = ?",
          {d.batchId});
      if (!b.next()) refuse("库存批次不存在");
      const ledger::Units units = ledger::unitsOf(db, b.integer(0));
      documents::Line line;
      line.batchId = d.batchId;
      line.sourceId = d.lineId;
      line.unit = units.unit.empty() ? units.minUnit : units.unit;
      line.quantity = d.quantity;
      // A profit enters the batch at its own prices.
      line.purchasePrice = b.integer(1);
      line.retailPrice = b.integer(2);
      line.splitPrice = b.integer(3);
      // The counted codes move with the booking: a gain brings the packages found beyond the book onto
      // the batch (one unit each, as a stock-in's), and below the batch's codes are made the counted
      // ones. A line counted without codes leaves the batch's codes as they are.
      if (kind == ledger::Kind::StocktakeProfit && !d.counted.empty()) {
        const std::int64_t pack = ledger::perUnit(units, line.unit).value_or(ledger::kQuantityScale);
        for (const auto& code : d.counted) {
          auto held = db.query("SELECT batch_id FROM inventory_trace_code WHERE trace_code = ?", {code});
          if (!held.next())
            line.traceCodes.push_back({code, pack});
          else if (held.integer(0) != d.batchId)
            refuse("追溯码" + code + "不属于该批次");
        }
      }
      doc.lines.push_back(line);
    }
    const documents::Written written = documents::write(db, doc);
    for (const auto& d : *diffs) {
      if (d.counted.empty()) continue;
      std::vector<std::string> gone;
      auto q = db.query("SELECT trace_code FROM inventory_trace_code WHERE batch_id = ?", {d.batchId});
      while (q.next())
        if (!d.counted.count(q.text(0))) gone.push_back(q.text(0));
      for (const auto& code : gone) ledger::removeTraceCode(db, d.batchId, code);
    }
    for (const auto& d : *diffs)
      db.run("UPDATE stocktake_line SET link_type = ?, link_code = ? WHERE id = ?",
             {std::int64_t{linkType}, written.code, d.lineId});
  }
}

Response auditStocktake(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择盘点单");
  const std::int64_t decision = f.integer("status", "请选择状态", 2, 3);
  const std::string remark = trimmed(f.text("auditRemark", nullptr, 500, "审核原因过长"));
  if (auto e = f.error()) return *e;
  if (decision == 3 && remark.empty()) return badRequest("请填写审核原因");
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto sheet = readSheet(db, who, id);
    if (!sheet) return fail(404, "盘点单不存在");
    if (sheet->status != Status::Submitted) return badRequest("只有待审核的盘点单可以审核");
    const std::string now = nowText();
    db.run(
        "UPDATE stocktake SET status = ?, audit_user_id = ?, audit_name = ?, audit_remark = ?, audit_time "
        "= "
        "?, updated_at = ? WHERE id = ? AND status = 1",
        {decision, who.userId, documents::userName(db, who.userId), remark, now, now, id});
    if (decision == 2) {
      // The amounts follow the documents: priced at the batch's purchase price as it is booked.
      db.run(
          "UPDATE stocktake_line SET purchase_price = (SELECT b.purchase_price FROM inventory_batch b "
          "WHERE b.id = stocktake_line.batch_id) WHERE stocktake_id = ?",
          {id});
      bookDifferences(db, *sheet, who.userId);
    }
    return ok(nullptr);
  });
}

Response deleteStocktake(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择盘点单");
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto sheet = readSheet(db, who, *id);
    if (!sheet) return fail(404, "盘点单不存在");
    if (sheet->status == Status::Approved) return badRequest("审核通过的盘点单不能删除");
    // Its number stays used: numbers are never issued twice.
    db.run("DELETE FROM stocktake_line WHERE stocktake_id = ?", {*id});
    db.run("DELETE FROM stocktake WHERE id = ?", {*id});
    return ok(nullptr);
  });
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
  route(r, app, "POST", p + "/save", stocktakePages(), saveStocktake);
  route(r, app, "POST", p + "/update", stocktakePages(), updateStocktake);
  route(r, app, "POST", p + "/submit", stocktakePages(), submitStocktake);
  route(r, app, "POST", p + "/audit", stocktakePages(), auditStocktake);
  route(r, app, "POST", p + "/delete", stocktakePages(), deleteStocktake);
}

}  // namespace business

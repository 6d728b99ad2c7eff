// Stocktakes: the editor's saves of a sheet's lines while it is 待提交 or 驳回, the submit that
// fixes each line's book, the audit that books the differences (盘盈入库 / 盘亏出库), and the delete.
// What a count is held against and why: the top of stocktakes.cpp.
#include <algorithm>
#include <set>
#include <variant>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "rules.h"
#include "stock/documents.h"
#include "stock/stock.h"
#include "stock/stocktake_parts.h"

namespace business::stocktake {

namespace {

using svc::fail;
using svc::ok;

// More lines than any store holds batches; more codes than any batch's packages.
constexpr std::size_t kMaxLines = 3000;
constexpr std::size_t kMaxCodesPerLine = 2000;
constexpr std::size_t kTraceCodeMinLength = 20;
constexpr std::size_t kTraceCodeMaxLength = 64;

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
    auto b = db.query(R"sql(
        SELECT merchant_id, store_id, holder_type, holder_id, goods_id, purchase_price
        FROM inventory_batch
        WHERE id = ?)sql",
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
    db.run(R"sql(
        INSERT INTO stocktake_line (stocktake_id, line_no, batch_id, goods_id, max_num, num, min_num, counted,
          remark, trace_codes)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
           {sheet.id, ++lineNo, l.batchId, l.goodsId, count(l.counts[0]), count(l.counts[1]),
            count(l.counts[2]), l.counted, l.remark, l.traceCodes.dump()});
  db.run("UPDATE stocktake SET remark = ?, updated_at = ? WHERE id = ?", {form.remark, nowText(), sheet.id});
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
    db.run(R"sql(
        INSERT INTO stocktake (merchant_id, store_id, code, holder_type, holder_id, holder_name, status,
          created_by, created_by_name, created_at, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?))sql",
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
    db.run(R"sql(
        UPDATE stocktake_line
        SET book_quantity = (SELECT b.quantity FROM inventory_batch b WHERE b.id = stocktake_line.batch_id),
          purchase_price = (SELECT b.purchase_price FROM inventory_batch b WHERE b.id = stocktake_line.batch_id)
        WHERE stocktake_id = ?)sql",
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
    auto q = db.query(R"sql(
        SELECT id, batch_id, counted - book_quantity, trace_codes
        FROM stocktake_line
        WHERE stocktake_id = ?
        ORDER BY line_no)sql",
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
      auto b = db.query(R"sql(
          SELECT b.goods_id, b.purchase_price, b.retail_price, b.split_price
          FROM inventory_batch b
          WHERE b.id = ?)sql",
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
    db.run(R"sql(
        UPDATE stocktake
        SET status = ?, audit_user_id = ?, audit_name = ?, audit_remark = ?, audit_time = ?, updated_at = ?
        WHERE id = ? AND status = 1)sql",
           {decision, who.userId, documents::userName(db, who.userId), remark, now, now, id});
    if (decision == 2) {
      // The amounts follow the documents: priced at the batch's purchase price as it is booked.
      db.run(R"sql(
          UPDATE stocktake_line
          SET purchase_price = (SELECT b.purchase_price FROM inventory_batch b WHERE b.id =
            stocktake_line.batch_id)
          WHERE stocktake_id = ?)sql",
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
}  // namespace

void writeRoutes(App& app, svc::Router& r, const std::string& prefix) {
  route(r, app, "POST", prefix + "/save", stocktakePages(), saveStocktake);
  route(r, app, "POST", prefix + "/update", stocktakePages(), updateStocktake);
  route(r, app, "POST", prefix + "/submit", stocktakePages(), submitStocktake);
  route(r, app, "POST", prefix + "/audit", stocktakePages(), auditStocktake);
  route(r, app, "POST", prefix + "/delete", stocktakePages(), deleteStocktake);
}

}  // namespace business::stocktake

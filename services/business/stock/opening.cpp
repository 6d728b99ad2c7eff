// Opening area: a store's opening stock sheets (期初入库, "QC" numbers). A sheet is saved (0),
// submitted (1) and approved (2) or rejected (3, editable again); the approval writes the stock-in
// document of the sheet through documents::write, one new batch per line holding the line's trace
// codes. Sheets, lines and codes are relational rows; counts are thousandths of their unit, unit
// prices 1/10000 yuan and amounts fen, every amount recomputed here from prices and counts.
#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "pharmacy/pharmacy.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/opening_parts.h"
#include "stock/stock.h"

namespace business {

namespace opening {

// Runs the opening stock sheets from first save to booked stock, and answers the list page. Save,
// update and a submit with the whole form go through withForm, which hands a checked form to
// createSheet or rewriteSheet; a submit with only an id works on the stored lines. Approval turns
// those lines into one stock-in document through bookSheet and documents::write, and the sheet and
// the document then name each other by code. Each change runs in one write transaction, and sheets
// are looked up by merchant and store as well as id. Only saved and rejected sheets can be edited,
// submitted or deleted.
const char* statusName(std::int64_t s) {
  static const char* const names[] = {"待提交", "待审核", "审核通过", "驳回"};
  return s >= 0 && s <= 3 ? names[s] : "";
}

using ledger::countJson;

// Gives 0 when either side is zero or negative, so a zero divisor never reaches the division. For
// example 5 / 3 gives (5 + 1) / 3 = 2, and 4 / 3 gives 1.
std::int64_t divideHalfUp(__int128 numerator, __int128 denominator) {
  if (numerator <= 0 || denominator <= 0) return 0;
  return static_cast<std::int64_t>((numerator + denominator / 2) / denominator);
}

// The price is per counted unit and the quantity is in the ledger's base, so dividing by the base
// quantity of one unit leaves units times price; the 100 turns 1/10000 yuan into fen. Four units
// at 2.5 yuan are 25000 × 4 / 100 = 1000 fen. A unit the drug does not have gives 0, not an empty
// result.
std::optional<std::int64_t> lineTotal(const FormLine& l) {
  const auto per = ledger::perUnit(l.units, l.countUnit);
  if (!per) return 0;
  return Fields::lineFen(static_cast<__int128>(l.purchasePrice) * l.quantity,
                         static_cast<__int128>(*per) * 100);
}

// A price per counted unit as a price per the record's unit, which batches and documents keep.
std::int64_t perRecordUnit(const FormLine& l, std::int64_t price) {
  // If the record's unit holds ten of the counted unit, a price of 20000 per counted unit becomes
  // 200000 per record unit. The price comes back unchanged when the units are equal or either is
  // unknown.
  const auto count = ledger::perUnit(l.units, l.countUnit);
  // bookSheet picks the document line's unit by this same fallback to minUnit; the two must agree,
  // or price and unit would no longer match.
  const auto unit = ledger::perUnit(l.units, l.units.unit.empty() ? l.units.minUnit : l.units.unit);
  if (!count || !unit || *count == *unit) return price;
  return divideHalfUp(static_cast<__int128>(price) * *unit, *count);
}

// Never below 1, so it can serve as a divisor or a multiplier.
std::int64_t fullPack(const ledger::Units& u) { return u.minConversion > 1 ? u.minConversion : 1; }

}  // namespace opening

namespace {

using namespace opening;
using svc::fail;
using svc::ok;

// Only the header of a sheet; its lines and trace codes are read from their tables when needed. A
// supplierId of 0 means no supplier.
struct Sheet {
  std::int64_t id = 0, merchantId = 0, storeId = 0, holderId = 0, supplierId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::string code, holderName, supplierName, remark;
  Status status = Status::Saved;
};

// A sheet of another merchant or store gives no result, so callers answer it just like an id that
// does not exist.
std::optional<Sheet> readSheet(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT id, merchant_id, store_id, holder_type, holder_id, supplier_id, code, holder_name, "
      "supplier_name, remark, status FROM opening_sheet WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  Sheet s;
  s.id = q.integer(0);
  s.merchantId = q.integer(1);
  s.storeId = q.integer(2);
  s.holder = static_cast<ledger::Holder>(q.integer(3));
  s.holderId = q.integer(4);
  // NULL becomes 0 here, and documents::write turns 0 back into NULL for the stock-in document.
  s.supplierId = q.isNull(5) ? 0 : q.integer(5);
  s.code = q.text(6);
  s.holderName = q.text(7);
  s.supplierName = q.text(8);
  s.remark = q.text(9);
  s.status = static_cast<Status>(q.integer(10));
  return s;
}

// The body is parsed before the transaction opens, but the form is read inside it, so what
// readForm looks up and what f writes belong to the same transaction. f runs only when readForm
// gave a form; otherwise its Response is the answer.
template <typename F>
Response withForm(App& app, const Request& req, const Identity& who, F f) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto got = readForm(app, db, who, *body);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, *body, std::get<SheetForm>(got));
  });
}

// A new sheet (待提交) under a "QC" number the caller was issued; its id, or the refusal.
std::variant<std::int64_t, Response> createSheet(svc::Db& db, const Identity& who, const Json& body,
                                                 const SheetForm& form) {
  Fields f(body);
  const std::string code = f.text("stockInitialCode", "请先获取期初入库单号", 32, "单据编号无效，请重新获取");
  if (auto e = f.error()) return *e;
  // Claiming is the last step that can refuse and already writes, so it follows the check of the
  // field. A number issued for another type or merchant is refused too.
  if (auto refused = documents::claimNumber(db, "QC", code, who.merchantId)) return badRequest(*refused);
  const std::string now = nowText();
  db.run(
      "INSERT INTO opening_sheet (code, merchant_id, store_id, holder_type, holder_id, holder_name, "
      "supplier_id, supplier_name, remark, status, created_by, created_by_name, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
      {code, who.merchantId, form.storeId, static_cast<std::int64_t>(form.holder), form.holderId,
       form.holderName, form.supplierId, form.supplierName, form.remark, who.userId,
       documents::userName(db, who.userId), now, now});
  const std::int64_t id = db.lastInsertId();
  writeLines(db, id, form);
  return id;
}

// Lets saved and rejected sheets pass. The missing sheet is tested first, since the status is read
// through the optional. The verb completes the message, so editing and deleting share the rule.
std::optional<Response> editRefusal(const std::optional<Sheet>& s, const char* verb) {
  if (!s) return fail(404, "期初入库单不存在");
  if (s->status == Status::Submitted) return badRequest(std::string("待审核的期初入库单不能") + verb);
  if (s->status == Status::Approved) return badRequest(std::string("审核通过的期初入库单不能") + verb);
  return std::nullopt;
}

// Replaces the header fields and all lines, but leaves the code, the store and the status alone: a
// rejected sheet stays rejected until it is submitted again.
std::optional<Response> rewriteSheet(svc::Db& db, const Identity& who, std::int64_t id,
                                     const SheetForm& form) {
  auto s = readSheet(db, who, id);
  if (auto refused = editRefusal(s, "修改")) return refused;
  // The old lines go before the new ones are written, because the form holds the full set and
  // nothing is merged.
  clearLines(db, id);
  db.run(
      "UPDATE opening_sheet SET holder_type = ?, holder_id = ?, holder_name = ?, supplier_id = ?, "
      "supplier_name = ?, remark = ? WHERE id = ?",
      {static_cast<std::int64_t>(form.holder), form.holderId, form.holderName, form.supplierId,
       form.supplierName, form.remark, id});
  writeLines(db, id, form);
  return std::nullopt;
}

// The row must exist, as the result of next is not tested; callers come here after writing or
// finding the sheet in the same transaction.
Response sheetAnswer(svc::Db& db, std::int64_t id) {
  auto q = db.query("SELECT code FROM opening_sheet WHERE id = ?", {id});
  q.next();
  return ok(Json{{"id", id}, {"stockInitialCode", q.text(0)}});
}

Response saveOpening(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [&](svc::Db& db, const Json& body, const SheetForm& form) -> Response {
    auto made = createSheet(db, who, body, form);
    if (auto* r = std::get_if<Response>(&made)) return *r;
    return sheetAnswer(db, std::get<std::int64_t>(made));
  });
}

Response updateOpening(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [&](svc::Db& db, const Json& body, const SheetForm& form) -> Response {
    // Only the id is read here beyond the form. A stockInitialCode in the body changes nothing,
    // since a sheet keeps the number it was created with.
    Fields f(body);
    const std::int64_t id = f.id("id", "请选择期初入库单");
    if (auto e = f.error()) return *e;
    if (auto refused = rewriteSheet(db, who, id, form)) return *refused;
    return sheetAnswer(db, id);
  });
}

// The sheet's 提交: from 待提交 or 驳回 to 待审核; from the others refused in the sheet's own words.
constexpr std::int64_t code(Status s) { return static_cast<std::int64_t>(s); }

// Built once, on first use. submitRefusal and markSubmitted both read the rule from this table, so
// the check and the UPDATE cannot drift apart.
const Lifecycle& sheetLife() {
  static const Lifecycle table("期初入库单",
                               {{code(Status::Saved), "待提交"},
                                {code(Status::Submitted), "待审核"},
                                {code(Status::Approved), "审核通过"},
                                {code(Status::Rejected), "驳回"}},
                               {{.verb = "提交",
                                 .from = {code(Status::Saved), code(Status::Rejected)},
                                 .to = code(Status::Submitted),
                                 .said = {{code(Status::Submitted), "期初入库单已提交审核"},
                                          {code(Status::Approved), "期初入库单已审核通过"}}}});
  return table;
}

// Only a missing sheet comes back as a Response. The status is left to the table's move, whose
// outcome is not part of the return value.
std::optional<Response> submitRefusal(svc::Db& db, const Identity& who, std::int64_t id) {
  auto s = readSheet(db, who, id);
  if (!s) return fail(404, "期初入库单不存在");
  sheetLife().move("提交", static_cast<std::int64_t>(s->status));
  return std::nullopt;
}

void markSubmitted(svc::Db& db, std::int64_t id) {
  // The allowed statuses are tested again in the UPDATE, so a sheet in any other status is left
  // untouched. They are bound as one JSON list that json_each unfolds, which spares a placeholder
  // for each status.
  db.run(
      "UPDATE opening_sheet SET status = ?, updated_at = ? WHERE id = ? "
      "AND status IN (SELECT value FROM json_each(?))",
      {sheetLife().to("提交"), nowText(), id, sheetLife().fromList("提交")});
}

// The editor's 提交审核 sends the whole form (a new sheet has no id yet); a list may send the id alone.
Response submitOpening(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  // Either key marks a whole form, even with an empty list. A body such as {"id": 7} takes the
  // short way and submits the lines as stored.
  const bool wholeForm = body->contains("projectList") || body->contains("pharmacyWarehouseId");
  if (!wholeForm) {
    Fields f(*body);
    const std::int64_t id = f.id("id", "请选择期初入库单");
    if (auto e = f.error()) return *e;
    return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
      if (auto refused = submitRefusal(db, who, id)) return *refused;
      // The short way has no form to look at, so the rule that a sheet needs at least one line is
      // tested on the stored rows.
      auto lines = db.query("SELECT count(*) FROM opening_line WHERE sheet_id = ?", {id});
      if (!lines.next() || lines.integer(0) == 0) return badRequest("请添加入库药品");
      markSubmitted(db, id);
      return sheetAnswer(db, id);
    });
  }
  // Every check runs before the first write, so a refused submit leaves the sheet as it was.
  return withForm(app, req, who, [&](svc::Db& db, const Json& b, const SheetForm& form) -> Response {
    if (form.lines.empty()) return badRequest("请添加入库药品");
    std::int64_t id = 0;
    // An id that is absent or null means a sheet not saved yet, which is created and submitted in
    // one transaction.
    if (b.contains("id") && !b["id"].is_null()) {
      Fields f(b);
      id = f.id("id", "请选择期初入库单");
      if (auto e = f.error()) return *e;
      // Comes before rewriteSheet, which would also turn away a submitted or approved sheet but
      // with the words for editing.
      if (auto refused = submitRefusal(db, who, id)) return *refused;
      if (auto refused = rewriteSheet(db, who, id, form)) return *refused;
    } else {
      auto made = createSheet(db, who, b, form);
      if (auto* r = std::get_if<Response>(&made)) return *r;
      id = std::get<std::int64_t>(made);
    }
    // A sheet just created has status 0 and a rewritten one 0 or 3, so both pass the status test
    // of the UPDATE.
    markSubmitted(db, id);
    return sheetAnswer(db, id);
  });
}

// Books an approved sheet: one stock-in document of kind Opening, a new batch per line with the
// line's batch, dates, prices and trace codes. The stock-in's number, for the sheet's linkCode.
std::string bookSheet(svc::Db& db, const Sheet& s, std::int64_t userId) {
  documents::NewDocument doc;
  doc.kind = ledger::Kind::Opening;
  doc.merchantId = s.merchantId;
  doc.storeId = s.storeId;
  doc.holder = s.holder;
  doc.holderId = s.holderId;
  doc.holderName = s.holderName;
  doc.supplierId = s.supplierId;
  doc.supplierName = s.supplierName;
  // The document points back to the sheet by its code, and auditOpening stores the returned
  // document code in the sheet's link_code.
  doc.linkCode = s.code;
  doc.remark = s.remark;
  doc.userId = userId;
  auto q = db.query(
      "SELECT id, goods_id, count_unit, quantity, purchase_price, retail_price, split_price, batch_no, "
      "start_time, end_time FROM opening_line WHERE sheet_id = ? ORDER BY line_no",
      {s.id});
  while (q.next()) {
    FormLine l;
    l.goodsId = q.integer(1);
    // The units are those of the drug record at approval, not at the time of saving. Only the
    // fields perRecordUnit needs are filled in this FormLine.
    l.units = ledger::unitsOf(db, l.goodsId);
    l.countUnit = q.text(2);
    documents::Line line;
    // The sheet line's id is kept on the document line as its source, and it also selects the
    // trace codes below.
    line.sourceId = q.integer(0);
    line.unit = l.units.unit.empty() ? l.units.minUnit : l.units.unit;
    line.quantity = q.integer(3);
    // Only the purchase price is converted from the counted unit; retail and split price are
    // passed on as stored. The quantity needs no conversion, being in the ledger's base whatever
    // the unit.
    line.purchasePrice = perRecordUnit(l, q.integer(4));
    line.retailPrice = q.integer(5);
    line.splitPrice = q.integer(6);
    line.newBatch.goodsId = l.goodsId;
    line.newBatch.batchNo = q.text(7);
    line.newBatch.productionDate = q.text(8);
    line.newBatch.expiryDate = q.text(9);
    // The batch gets the same prices as the document line, so later stock-outs, which take their
    // prices from the batch, are valued on the same basis.
    line.newBatch.purchasePrice = line.purchasePrice;
    line.newBatch.retailPrice = line.retailPrice;
    line.newBatch.splitPrice = line.splitPrice;
    auto c = db.query("SELECT trace_code, num FROM opening_trace_code WHERE line_id = ? ORDER BY id",
                      {line.sourceId});
    while (c.next()) line.traceCodes.emplace_back(c.text(0), c.integer(1) * ledger::kQuantityScale);
    doc.lines.push_back(std::move(line));
  }
  // Tested here so that an empty sheet is refused with a message; documents::write would treat it
  // as a programming error.
  if (doc.lines.empty()) refuse("期初入库单没有入库药品");
  return documents::write(db, doc).code;
}

Response auditOpening(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择期初入库单");
  // The decision is itself the new status: 2 approves and 3 rejects.
  const std::int64_t decision = f.integer("status", "请选择状态", 2, 3);
  const std::string remark = f.text("auditRemark", nullptr, 500, "审核原因过长");
  if (auto e = f.error()) return *e;
  // Only a rejection must give a reason.
  if (decision == 3 && remark.empty()) return badRequest("请填写审核原因");
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto s = readSheet(db, who, id);
    if (!s) return fail(404, "期初入库单不存在");
    // Read inside the transaction and before booking, so a second approval finds the sheet already
    // approved and books no stock twice.
    if (s->status != Status::Submitted) return badRequest("只有待审核的期初入库单可以审核");
    // Booking runs before the sheet is updated, because its number is stored there; if it throws,
    // the status is never changed. A rejection stores an empty link code.
    const std::string linkCode = decision == 2 ? bookSheet(db, *s, who.userId) : "";
    const std::string now = nowText();
    db.run(
        "UPDATE opening_sheet SET status = ?, audit_user_id = ?, audit_name = ?, audit_remark = ?, "
        "audit_time = ?, link_code = ?, updated_at = ? WHERE id = ? AND status = 1",
        {decision, who.userId, documents::userName(db, who.userId), remark, now, linkCode, now, id});
    return ok(nullptr);
  });
}

Response deleteOpening(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择期初入库单");
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    if (auto refused = editRefusal(readSheet(db, who, *id), "删除")) return *refused;
    // Its number stays used: numbers are never issued twice.
    clearLines(db, *id);
    db.run("DELETE FROM opening_sheet WHERE id = ?", {*id});
    return ok(nullptr);
  });
}

Response openingPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  // The condition and its arguments grow side by side: each added question mark needs its value
  // pushed in the same order. Column names are literals from this function, and request values are
  // only ever bound.
  std::string where = "s.merchant_id = ? AND s.store_id = ?";
  std::vector<svc::Value> args = {who.merchantId, who.storeId};
  bool bad = false;
  // An empty parameter means no filter. The lambda cannot return the page's answer, so a value
  // that is no number or out of range, such as status 4, sets bad, which is tested once before the
  // first query.
  auto number = [&](const char* name, std::int64_t min, std::int64_t max) -> std::optional<std::int64_t> {
    std::string v = req.queryValue(name);
    if (v.empty()) return std::nullopt;
    auto n = svc::asInt(Json(v));
    if (!n || *n < min || *n > max) {
      bad = true;
      return std::nullopt;
    }
    return n;
  };
  auto equal = [&](const char* column, std::optional<std::int64_t> v) {
    if (!v) return;
    where += std::string(" AND ") + column + " = ?";
    args.push_back(*v);
  };
  auto like = [&](const char* name, const char* column) {
    std::string v = req.queryValue(name);
    if (v.empty()) return;
    where += std::string(" AND ") + column + " LIKE ? ESCAPE '\\'";
    // Built in place: moving a temporary svc::Value in makes GCC 12 at -O3 warn that the variant's
    // other alternatives may be used uninitialised (-Wmaybe-uninitialized).
    args.emplace_back(svc::likePattern(v));
  };
  equal("s.holder_type", number("pharmacyWarehouseType", 1, 2));
  equal("s.holder_id", number("pharmacyWarehouseId", 0, INT64_MAX));
  equal("s.supplier_id", number("supplierId", 0, INT64_MAX));
  equal("s.status", number("status", 0, 3));
  like("stockInitialCode", "s.code");
  like("createdByName", "s.created_by_name");
  like("linkCode", "s.link_code");
  like("auditUser", "s.audit_name");
  // Both ends are inclusive: comparing only the first ten characters, the date, lets an end of
  // 2024-03-05 include a sheet created that evening.
  const std::pair<const char*, const char*> ranges[] = {{"auditStart", "substr(s.audit_time, 1, 10) >= ?"},
                                                        {"auditEnd", "substr(s.audit_time, 1, 10) <= ?"},
                                                        {"createStart", "substr(s.created_at, 1, 10) >= ?"},
                                                        {"createEnd", "substr(s.created_at, 1, 10) <= ?"}};
  for (const auto& [name, test] : ranges) {
    std::string v = req.queryValue(name);
    if (v.empty()) continue;
    auto d = dateOf(v);
    if (!d) return badRequest("日期格式错误");
    where += std::string(" AND ") + test;
    args.push_back(*d);
  }
  if (bad) return badRequest("参数错误");

  svc::Db& db = app.store().db();
  std::int64_t total = 0;
  {
    // Counts with the filter arguments alone, so it must run before the page size and offset are
    // added.
    auto c = db.query("SELECT count(*) FROM opening_sheet s WHERE " + where, args);
    if (c.next()) total = c.integer(0);
  }
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  // Sheets created at the same moment are ordered by id; without that, a row could show up on two
  // pages or on none.
  auto q = db.query(std::string("SELECT ") + kHeaderColumns + " FROM opening_sheet s WHERE " + where +
                        " ORDER BY s.created_at DESC, s.id DESC LIMIT ? OFFSET ?",
                    args);
  Json list = Json::array();
  while (q.next()) list.push_back(headerJson(q));
  return ok(svc::pageResult(std::move(list), total));
}

}  // namespace

void openingRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/stock/initial";
  // The list is open to Access::User, while the routes that change a sheet ask for openingPages().
  route(r, app, "GET", p + "/page", Access::User, openingPage);
  route(r, app, "POST", p + "/save", openingPages(), saveOpening);
  route(r, app, "POST", p + "/update", openingPages(), updateOpening);
  route(r, app, "POST", p + "/submit", openingPages(), submitOpening);
  route(r, app, "POST", p + "/audit", openingPages(), auditOpening);
  route(r, app, "POST", p + "/delete", openingPages(), deleteOpening);
  opening::readRoutes(app, r);
}

}  // namespace business

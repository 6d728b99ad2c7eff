// The trace codes of purchase orders: pulled from the platform's ship bill, scanned or typed in,
// removed, and reported before the stock-in.
#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/purchasing_parts.h"
#include "stock/stock.h"

namespace business {

namespace {

using purchasing::AuditStatus;
using purchasing::callerOrder;
using purchasing::codeJson;
using purchasing::CodeStatus;
using purchasing::dateOf;
using purchasing::kMaxCodesPerCall;
using purchasing::kTraceCodeMaxLength;
using purchasing::kTraceCodeMinLength;
using purchasing::Order;
using purchasing::OrderLine;
using purchasing::trimmed;
using purchasing::Warehousing;
using svc::fail;
using svc::ok;

// --- trace codes -----------------------------------------------------------------------------

struct LineCall {
  // The line is a copy, not a pointer into order, so a LineCall can be moved without leaving
  // anything dangling.
  Order order;
  OrderLine line;
  std::vector<std::string> codes;  // trimmed, in the order sent, repeats dropped
};

// The line of purchaseOrderDetailsId with the codes of traceCodeList, checked for a call that
// changes the line's codes: the caller's line of an approved order not yet stocked in.
std::variant<LineCall, Response> lineCall(svc::Db& db, const Identity& who, const Json& body) {
  Fields f(body);
  std::int64_t lineId = f.id("purchaseOrderDetailsId", "请选择采购明细");
  Json list = f.list("traceCodeList");
  if (auto e = f.error()) return *e;
  // Tests the list as sent. One made up of blanks passes and leaves codes empty; the loops of the
  // callers then do nothing and answer with counts of 0.
  if (list.empty()) return badRequest("追溯码不能为空，请先扫码录入！");
  if (list.size() > kMaxCodesPerCall) return badRequest("追溯码数量过多");
  LineCall call;
  std::set<std::string> seen;
  for (const auto& v : list) {
    if (!v.is_string()) return badRequest("参数类型错误");
    std::string code = trimmed(v.get<std::string>());
    if (code.empty()) continue;
    // Dropping repeats here keeps the callers' counts honest: a code sent twice is scanned, saved
    // or removed once.
    if (seen.insert(code).second) call.codes.push_back(code);
  }
  std::int64_t orderId = 0;
  {
    // The order is found from the line, under the caller's merchant and store. A line of another
    // store gets the same 404 as an unknown one.
    auto q = db.query(
        "SELECT l.order_id FROM purchase_order_line l JOIN purchase_order o ON o.id = l.order_id "
        "WHERE l.id = ? AND o.merchant_id = ? AND o.store_id = ?",
        {lineId, who.merchantId, who.storeId});
    if (!q.next()) return fail(404, "采购明细不存在");
    orderId = q.integer(0);
  }
  auto o = purchasing::readOrder(db, who, orderId);
  if (!o) return fail(404, "采购明细不存在");
  // Stock-in is tested before approval, so a stocked-in order gets the message about its codes
  // being fixed whatever its approval state.
  if (o->warehousing == Warehousing::StockedIn) return badRequest("采购单已入库，追溯码不能修改");
  if (o->status != AuditStatus::Approved) return badRequest("采购单未审核通过，不能录入追溯码");
  for (auto& l : o->lines)
    if (l.id == lineId) call.line = l;
  // Moved last, because the loop above still reads the order's lines.
  call.order = std::move(*o);
  return call;
}

// A live code (not returned) wherever it is: its row id, line and state.
struct LiveCode {
  std::int64_t id = 0, lineId = 0;
  CodeStatus status = CodeStatus::Pulled;
  bool manual = false;
};
// The search is not narrowed to a merchant, store or order: a code in use elsewhere counts as live
// too, and callers compare lineId to tell. A returned code (status 3) is not found here, so it can
// be entered again with a later purchase.
std::optional<LiveCode> liveCode(svc::Db& db, const std::string& code) {
  auto q = db.query(
      "SELECT id, line_id, status, manual FROM purchase_trace_code WHERE trace_code = ? AND status < 3",
      {code});
  if (!q.next()) return std::nullopt;
  return LiveCode{q.integer(0), q.integer(1), static_cast<CodeStatus>(q.integer(2)), q.integer(3) != 0};
}

// A write on the caller's order that the body's purchaseOrderId names: f(db, order).
template <typename F>
Response onOrder(App& app, const Request& req, const Identity& who, F f) {
  // The body is parsed before the transaction opens, and a broken one ends there. Finding the
  // order and running f share one transaction, so f works on the state that was checked.
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    Fields fields(*body);
    auto got = callerOrder(db, who, fields);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, std::get<Order>(got));
  });
}

// A change of the codes of the line that the body names (see lineCall): f(db, call).
template <typename F>
Response onLine(App& app, const Json& body, const Identity& who, F f) {
  // The checks of lineCall and the write of f run in one transaction, so the order cannot be
  // stocked in between them by another write. A refusal from lineCall ends the call before f runs.
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto got = lineCall(db, who, body);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, std::get<LineCall>(got));
  });
}

Response pullTraceCodes(App& app, const Request& req, const Identity& who) {
  return onOrder(app, req, who, [&](svc::Db& db, const Order& o) -> Response {
    // Reasons why a pull cannot happen go back in a normal answer with success false and a
    // message, not as an error response; the client has to read the flag.
    auto answer = [](bool success, const std::string& error, std::int64_t saved, std::int64_t skipped) {
      return ok(Json{{"success", success},
                     {"errorMsg", error},
                     {"savedCodeCount", saved},
                     {"skippedCodeCount", skipped}});
    };
    // The order's own bill comes first. Without one, the first line that carries a bill code
    // decides, and lines naming a different bill are passed over below.
    std::string billCode = o.billCode;
    for (const auto& l : o.lines)
      if (billCode.empty()) billCode = l.billCode;
    if (billCode.empty()) return answer(false, "采购单未关联上游单据", 0, 0);
    // A stocked-in order keeps the codes it was booked with.
    if (o.warehousing == Warehousing::StockedIn) return answer(true, "", 0, 0);
    if (!codetrust::linkApproved(db, o.storeId)) return answer(false, "本机构未关联码上放心追溯平台", 0, 0);
    auto bill = codetrust::bill(db, o.storeId, billCode);
    if (!bill) return answer(false, "上游单据" + billCode + "不存在", 0, 0);
    // A bill line goes to the order line of the same drug (approval number, else name) and bill,
    // the one of its batch first.
    auto lineOf = [&](const codetrust::BillLine& b) -> const OrderLine* {
      // Remembers the first line of the right drug as the fallback. With two lines of one drug in
      // batches B1 and B2, a bill line of B2 goes to the second, and one of B3 goes to the first.
      const OrderLine* first = nullptr;
      for (const auto& l : o.lines) {
        if (!l.billCode.empty() && l.billCode != billCode) continue;
        // The approval number decides when both sides have one, so equal names do not join lines
        // whose numbers differ. The name is compared only if a number is missing.
        const bool same = !l.approval.empty() && !b.approvalNo.empty() ? l.approval == b.approvalNo
                                                                       : l.projectName == b.physicName;
        if (!same) continue;
        // A matching batch ends the search at once, even when an earlier line was already noted as
        // the fallback.
        if (!l.batchNo.empty() && l.batchNo == b.produceBatchNo) return &l;
        if (!first) first = &l;
      }
      return first;
    };
    std::int64_t saved = 0, skipped = 0;
    const std::string now = nowText();
    for (const auto& b : bill->lines) {
      const OrderLine* line = lineOf(b);
      // The codes of a bill line without a counterpart in the order are left out of both counts.
      if (!line) continue;
      for (const auto& code : b.traceCodes) {
        // A live code is skipped wherever it sits. Since the inserts of this loop are visible to
        // liveCode, a code repeated in the bill is saved once, and a second pull skips what the
        // first one saved.
        if (code.size() < kTraceCodeMinLength || code.size() > kTraceCodeMaxLength || liveCode(db, code)) {
          ++skipped;
          continue;
        }
        // Pulled codes start at status 0 with manual 0: they are known from the bill but still
        // have to be scanned. The bill's details are copied into the row, and a negative
        // prepnAmount is stored as 0.
        db.run(
            "INSERT INTO purchase_trace_code (order_id, line_id, trace_code, status, manual, "
            "produce_batch_no, "
            "produce_date, valid_end_date, package_spec, prepn_spec, physic_name, prod_name, "
            "product_ent_name, "
            "preparations_unit, pkg_unit_desc, code_level, prepn_amount, created_at, updated_at) "
            "VALUES (?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
            {o.id, line->id, code, b.produceBatchNo, b.produceDate, b.validEndDate, b.packageSpec,
             b.prepnSpec, b.physicName, b.prodName, b.productEntName, b.preparationsUnit, b.pkgUnitDesc,
             std::max<std::int64_t>(b.prepnAmount, 0), now, now});
        ++saved;
      }
    }
    return answer(true, "", saved, skipped);
  });
}

Response traceStatus(App& app, const Request& req, const Identity& who) {
  svc::Db& db = app.store().db();
  Fields f = Fields::query(req);
  auto got = callerOrder(db, who, f);
  if (auto* r = std::get_if<Response>(&got)) return *r;
  // SQLite yields 1 or 0 for a comparison, so each sum counts the codes in one state. Over no rows
  // a sum is NULL, which coalesce turns into 0. Returned codes are left out.
  auto q = db.query(
      "SELECT count(*), coalesce(sum(status = 0), 0), coalesce(sum(status = 1), 0), coalesce(sum(status = "
      "2), 0) "
      "FROM purchase_trace_code WHERE order_id = ? AND status < 3",
      {std::get<Order>(got).id});
  q.next();
  // True also for an order without codes, so totalCount is needed to tell that case apart. With 5
  // codes of which 2 are unscanned it is false.
  return ok(Json{{"allScanned", q.integer(1) == 0},
                 {"totalCount", q.integer(0)},
                 {"unscannedCount", q.integer(1)},
                 {"scannedCount", q.integer(2)},
                 {"reportedCount", q.integer(3)}});
}

Response traceList(App& app, const Request& req, const Identity& who) {
  svc::Db& db = app.store().db();
  const std::string lineText = req.queryValue("purchaseOrderDetailsId");
  const std::string sourceText = req.queryValue("stockInSourceId");
  const std::string projectText = req.queryValue("projectId");
  const std::string batchNo = req.queryValue("batchNo");
  // The codes of one purchase line (asked by its id, or as the source of a purchase stock-in line),
  // or of the lines of one drug's batch.
  std::vector<std::int64_t> lines;
  // Eighteen digits fit a 64-bit integer whatever they are, so stoll cannot overflow; a longer
  // text is refused as a bad parameter.
  auto idOfText = [](const std::string& s) -> std::optional<std::int64_t> {
    if (!allDigits(s) || s.size() > 18) return std::nullopt;
    return std::stoll(s);
  };
  // Ends in AND on purpose: the two branches append their own condition. The merchant and store
  // stay in front for both.
  const char* const scope =
      "SELECT l.id FROM purchase_order_line l JOIN purchase_order o ON o.id = l.order_id "
      "WHERE o.merchant_id = ? AND o.store_id = ? AND ";
  // The line id is used first if both are sent, and either one outranks the drug and batch. An
  // unknown or foreign line gives an empty list, not an error.
  if (!lineText.empty() || !sourceText.empty()) {
    auto id = idOfText(lineText.empty() ? sourceText : lineText);
    if (!id) return badRequest("参数错误");
    auto q = db.query(std::string(scope) + "l.id = ?", {who.merchantId, who.storeId, *id});
    if (q.next()) lines.push_back(q.integer(0));
  } else if (!projectText.empty() && !batchNo.empty()) {
    // The text is compared with goods_id, and the batch number has to match exactly. Several lines
    // can qualify; their codes are listed line after line.
    auto id = idOfText(projectText);
    if (!id) return badRequest("参数错误");
    auto q = db.query(std::string(scope) + "l.goods_id = ? AND l.batch_no = ? ORDER BY l.id",
                      {who.merchantId, who.storeId, *id, batchNo});
    while (q.next()) lines.push_back(q.integer(0));
  } else {
    return badRequest("缺少追溯码查询条件");
  }
  Json list = Json::array();
  for (auto id : lines)
    for (const auto& c : purchasing::lineCodes(db, id)) list.push_back(codeJson(c));
  // Taken before the list is moved into the answer; afterwards its size could no longer be relied
  // on.
  const auto total = static_cast<std::int64_t>(list.size());
  return ok(Json{{"traceCodeList", std::move(list)}, {"totalCount", total}});
}

Response scanTraceCodes(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return onLine(app, *body, who, [&](svc::Db& db, const LineCall& call) -> Response {
    // The rows are gathered first and written after the loop, so a code that does not belong here
    // refuses the whole call before one status has changed.
    std::vector<std::int64_t> toScan;
    for (const auto& code : call.codes) {
      auto live = liveCode(db, code);
      // A code that is live on another line gets the same refusal as one that is not known.
      if (!live || live->lineId != call.line.id) return badRequest("不是本批次追溯码/已保存过，请核对");
      // Already scanned: a retried save sends it again.
      if (live->status == CodeStatus::Scanned) continue;
      purchasing::codeLife().move("扫码", purchasing::code(live->status));
      toScan.push_back(live->id);
    }
    const std::string now = nowText();
    // The status in the condition limits the update to rows still in the pulled state. Codes that
    // were scanned before are not in this list and do not count towards scannedCount.
    for (auto id : toScan)
      db.run("UPDATE purchase_trace_code SET status = ?, updated_at = ? WHERE id = ? AND status = ?",
             {purchasing::codeLife().to("扫码"), now, id, purchasing::code(CodeStatus::Pulled)});
    return ok(Json{{"scannedCount", static_cast<std::int64_t>(toScan.size())}});
  });
}

Response saveManualCodes(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::string batchNo = f.text("batchNo", nullptr, 64, "批号过长");
  // Position 0 is the production date and 1 the expiry date; the insert below binds them by these
  // positions.
  std::string dates[2] = {f.text("produceDate"), f.text("validEndDate")};
  if (auto e = f.error()) return *e;
  // Taken by reference, so the day that dateOf returns replaces the text sent. An empty date stays
  // empty and is stored so.
  for (auto& d : dates) {
    if (d.empty()) continue;
    auto day = dateOf(d);
    if (!day) return badRequest("日期格式错误");
    d = *day;
  }
  return onLine(app, *body, who, [&](svc::Db& db, const LineCall& call) -> Response {
    // Unlike a scan, a code that cannot be saved does not stop the others: it is counted as
    // skipped, mostly with a reason, and the loop goes on.
    std::int64_t saved = 0, skipped = 0;
    Json reasons = Json::array();
    const std::string now = nowText();
    for (const auto& code : call.codes) {
      if (code.size() < kTraceCodeMinLength) {
        ++skipped;
        reasons.push_back("追溯码" + code + "格式错误，请输入20位及以上的字符");
        continue;
      }
      if (code.size() > kTraceCodeMaxLength) {
        ++skipped;
        // The message carries just the first part of an overlong code, which keeps the answer
        // short.
        reasons.push_back("追溯码" + code.substr(0, kTraceCodeMaxLength) + "…过长");
        continue;
      }
      // Must precede the insert, or the code would be live twice. One already on this line is
      // skipped without a reason, which keeps a repeated save quiet, and its row keeps the state
      // it had.
      if (auto live = liveCode(db, code)) {
        ++skipped;
        if (live->lineId != call.line.id) reasons.push_back("追溯码" + code + "已录入其他采购明细");
        continue;
      }
      // The pharmacist has the package in hand: a typed code counts as scanned.
      db.run(
          "INSERT INTO purchase_trace_code (order_id, line_id, trace_code, status, manual, produce_batch_no, "
          "produce_date, valid_end_date, prod_name, preparations_unit, pkg_unit_desc, code_level, "
          "prepn_amount, created_at, updated_at) VALUES (?, ?, ?, 1, 1, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
          {call.order.id, call.line.id, code, batchNo, dates[0], dates[1], call.line.projectName,
           call.line.units.minUnit, call.line.units.unit,
           std::max<std::int64_t>(call.line.units.minConversion, 1), now, now});
      ++saved;
    }
    // reverseFailedCount and goodsCreatedCount are constant here; this call does no work that
    // could raise them.
    return ok(Json{{"savedCount", saved},
                   {"skippedCount", skipped},
                   {"reverseFailedCount", 0},
                   {"goodsCreatedCount", 0},
                   {"failReasons", std::move(reasons)}});
  });
}

Response removeTraceCodes(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return onLine(app, *body, who, [&](svc::Db& db, const LineCall& call) -> Response {
    // Removal means two things: a typed code's row is deleted, while a code from the bill goes
    // back to unscanned and can be scanned again. As in a scan, the rows are changed after the
    // whole list has been checked.
    std::vector<std::int64_t> drop, reset;
    for (const auto& code : call.codes) {
      auto live = liveCode(db, code);
      if (!live) {
        // A returned code of this line cannot go; one found nowhere was removed before.
        auto q = db.query("SELECT 1 FROM purchase_trace_code WHERE trace_code = ? AND line_id = ?",
                          {code, call.line.id});
        // No live row exists at this point, so a row found for this line is a returned one and
        // refuses the call. Otherwise the code is passed over, which lets a repeated removal
        // succeed.
        if (q.next()) return badRequest("已上报入库/已退货的追溯码不能移除！");
        continue;
      }
      if (live->lineId != call.line.id) return badRequest("不是本批次追溯码/已保存过，请核对");
      // The step is put to codeLife for typed and pulled codes alike, before the choice between
      // deleting and resetting.
      purchasing::codeLife().move("移除", purchasing::code(live->status));
      // A code that neither branch takes is left as it is and appears in neither count.
      if (live->manual)
        drop.push_back(live->id);
      else if (purchasing::codeLife().allows("撤销扫码", purchasing::code(live->status)))
        reset.push_back(live->id);
    }
    const std::string now = nowText();
    // The condition spares a row that has reached status 2 or more, so a reported code is not
    // deleted by this statement.
    for (auto id : drop) db.run("DELETE FROM purchase_trace_code WHERE id = ? AND status < 2", {id});
    for (auto id : reset)
      db.run("UPDATE purchase_trace_code SET status = ?, updated_at = ? WHERE id = ? AND status = ?",
             {purchasing::codeLife().to("撤销扫码"), now, id, purchasing::code(CodeStatus::Scanned)});
    return ok(Json{{"removedCount", static_cast<std::int64_t>(drop.size())},
                   {"resetCount", static_cast<std::int64_t>(reset.size())}});
  });
}

Response reportTraceCodes(App& app, const Request& req, const Identity& who) {
  return onOrder(app, req, who, [&](svc::Db& db, const Order& o) -> Response {
    // Collects the scanned codes of the whole order, typed ones included, as these are stored with
    // status 1. Codes still unscanned are not sent.
    std::vector<std::string> codes;
    {
      auto q = db.query(
          "SELECT trace_code FROM purchase_trace_code WHERE order_id = ? AND status = 1 ORDER BY id", {o.id});
      while (q.next()) codes.push_back(q.text(0));
    }
    auto answer = [](bool success, const std::string& error, std::int64_t n) {
      return ok(Json{{"success", success}, {"errorMsg", error}, {"reportedCount", n}});
    };
    // Nothing to send counts as success, without a call to codetrust::report. Repeating a finished
    // report therefore answers 0.
    if (codes.empty()) return answer(true, "", 0);
    auto result = codetrust::report(db, o.storeId, codes);
    // Returns before the update, so after a failed report the codes stay scanned and the next call
    // sends them again. An empty message is replaced by a general one.
    if (!result.ok) return answer(false, result.message.empty() ? "追溯码上报失败" : result.message, 0);
    // Runs after the report has succeeded. The rows are chosen by order and by the states codeLife
    // allows, not by the list sent; reading and updating in one transaction keeps the two in step.
    db.run(
        "UPDATE purchase_trace_code SET status = ?, updated_at = ? WHERE order_id = ? "
        "AND status IN (SELECT value FROM json_each(?))",
        {purchasing::codeLife().to("上报"), nowText(), o.id, purchasing::codeLife().fromList("上报")});
    return answer(true, "", static_cast<std::int64_t>(codes.size()));
  });
}

}  // namespace

namespace purchasing {

// The calls that change codes ask for the rights of purchasePages(); status and list take
// Access::User and confine themselves to the caller's own orders and lines.
void traceRoutes(App& app, svc::Router& r) {
  const std::string t = "/goods-api/v1/codeTrust/purchase/trace";
  route(r, app, "POST", t + "/pull", purchasePages(), pullTraceCodes);
  route(r, app, "GET", t + "/status", Access::User, traceStatus);
  route(r, app, "GET", t + "/list", Access::User, traceList);
  route(r, app, "POST", t + "/scan", purchasePages(), scanTraceCodes);
  route(r, app, "POST", t + "/manual/save", purchasePages(), saveManualCodes);
  route(r, app, "POST", t + "/remove", purchasePages(), removeTraceCodes);
  route(r, app, "POST", t + "/report", purchasePages(), reportTraceCodes);
}

}  // namespace purchasing

}  // namespace business

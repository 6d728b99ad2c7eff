// Purchase returns: a return of stocked-in lines with their codes, its list and detail.
#include <algorithm>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "fields.h"
#include "helpers.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/purchasing_parts.h"
#include "stock/stock.h"

namespace business {

namespace {

using ledger::countJson;
using purchasing::countOf;
using purchasing::dateOf;
using purchasing::kCountScale;
using purchasing::kMaxCodesPerCall;
using purchasing::kMaxOrderLines;
using purchasing::OrderLine;
using purchasing::rowCount;
using purchasing::trimmed;
using purchasing::Warehousing;
using svc::fail;
using svc::ok;

// --- purchase returns ------------------------------------------------------------------------

// The batch that a stocked-in purchase line opened: the batch of its 采购入库 line.
std::optional<std::int64_t> stockedBatch(svc::Db& db, std::int64_t lineId) {
  // Several stock-in lines can name the same source line; ordering by id downwards with a limit of
  // one takes the newest. The type condition matters as well as the direction, because a source_id
  // is matched here by number alone. No row gives nullopt, which writeStockOut turns into a
  // refusal.
  auto q = db.query(
      "SELECT dl.batch_id FROM stock_document_line dl JOIN stock_document d ON d.id = dl.document_id "
      "WHERE dl.source_id = ? AND d.direction = 'in' AND d.type = ? ORDER BY dl.id DESC LIMIT 1",
      {lineId, documents::typeCode(ledger::Kind::Acceptance)});
  if (!q.next()) return std::nullopt;
  return q.integer(0);
}

// One accepted line on its way from checkLine to bookReturn. The pointer aims into the Order's own
// lines, so that Order must outlive this value and its lines must not be changed meanwhile.
// codeIds and codes run in parallel: index k in both is the same code.
struct ReturnLine {
  const OrderLine* line = nullptr;
  std::int64_t num = 0;     // thousandths of the line's stockInUnit
  std::int64_t amount = 0;  // fen
  std::string remark;
  std::vector<std::int64_t> codeIds;  // purchase_trace_code rows going back
  std::vector<std::string> codes;
};

// A line's traceCodeList: texts or entries with a traceCode.
std::optional<std::vector<std::string>> returnCodes(const Json& list) {
  std::vector<std::string> out;
  if (list.is_null()) return out;
  // The limit is taken on the entries as sent, before blanks and repeats are dropped. A missing
  // list has already passed as no codes.
  if (!list.is_array() || list.size() > kMaxCodesPerCall) return std::nullopt;
  std::set<std::string> seen;
  for (const auto& v : list) {
    std::string code;
    if (v.is_string())
      code = v.get<std::string>();
    else if (v.is_object() && v.contains("traceCode") && v["traceCode"].is_string())
      code = v["traceCode"].get<std::string>();
    else
      return std::nullopt;
    code = trimmed(code);
    // Blanks and repeats vanish silently and the first occurrence keeps its place. The list must
    // be free of repeats, since pickCodes compares its size with the count: one code sent twice
    // stands for one package.
    if (!code.empty() && seen.insert(code).second) out.push_back(code);
  }
  return out;
}

// A return as the dialog sends it, its fields read; the lines are checked against the order.
struct ReturnForm {
  std::int64_t orderId = 0;
  std::string code, returnTime, remark;
  Json lines;
};

// Reads the fields in one go and asks for the error once afterwards, so no value of the form may
// be used before that check. Nothing here touches the database.
std::variant<ReturnForm, Response> readReturn(const Request& req) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  ReturnForm form;
  form.orderId = f.id("purchaseOrderId", "请选择采购单");
  form.code = f.text("purchaseReturnCode", "请先获取退货单编号", 32, "单据编号无效，请重新获取");
  form.returnTime = f.text("returnTime", "请选择退货时间", 32);
  form.remark = f.text("remark", nullptr, 500, "备注过长");
  form.lines = f.list("projectList");
  if (auto e = f.error()) return *e;
  // The date is only tested here. The text is stored as it was sent, and purchaseReturnPage later
  // compares its first ten characters.
  if (!dateOf(form.returnTime)) return badRequest("日期格式错误");
  if (form.lines.size() > kMaxOrderLines) return badRequest("退货明细过多");
  return form;
}

// The sent count of a line in thousandths; a line of 0 is none (nullopt), unless codes were
// picked for it.
std::variant<std::optional<std::int64_t>, Response> returnCount(const Json& num, const std::string& row,
                                                                const std::vector<std::string>& codes) {
  // Tested ahead of countOf so that a minus gets its own message. The count may arrive as a number
  // or as text, hence the two forms of the test.
  const bool negative =
      num.is_number() ? num.get<double>() < 0 : num.is_string() && num.get<std::string>().starts_with("-");
  if (negative) return badRequest("退货数量需要大于0");
  std::int64_t count = 0;
  // A null count stays 0 and is handled like a typed 0: the line is left out, or refused if codes
  // came with it.
  if (!num.is_null()) {
    auto c = countOf(num);
    if (!c) return badRequest(row + "退货数量格式错误");
    count = *c;
  }
  // Thousandths from here on: a sent 2.5 leaves as 2500.
  if (count != 0) return std::optional(count);
  if (!codes.empty()) return badRequest(row + "已录入追溯码，请填写本次退货数量");
  // The empty optional tells checkLine to leave the line out, which is different from the Response
  // that ends the whole save.
  return std::optional<std::int64_t>();
}

// The codes picked for a returning line: each a code of the line scanned, reported or typed by
// hand, and not returned already; as many as the count's packages.
std::optional<Response> pickCodes(svc::Db& db, ReturnLine& r, const std::vector<std::string>& codes,
                                  const std::string& row) {
  // Fills r.codeIds and r.codes, and reads r.line and r.num, so checkLine must have set those two
  // first. The first code that fails ends the call with its row and text in the message.
  for (const auto& c : codes) {
    auto q = db.query(R"sql(
        SELECT id FROM purchase_trace_code
        WHERE trace_code = ? AND line_id = ? AND (status IN (1, 2) OR manual = 1) AND status <> 3)sql",
                      {c, r.line->id});
    // The query ties the code to this very order line. A code pulled from a bill but not yet
    // scanned (status 0, manual 0) finds no row and so cannot go back.
    if (!q.next()) {
      std::string message = "以下追溯码不属于本采购单或不能退货：";
      message += row;
      message += " ";
      message += c;
      return badRequest(message);
    }
    // Both lists are extended together, which keeps the shared index that bookReturn relies on.
    r.codeIds.push_back(q.integer(0));
    r.codes.push_back(c);
  }
  // One code stands for one whole package of the stock-in unit: 3 codes make 3 * 1000 = 3000 and
  // need a count of 3. A count of 2.5 (2500) can match no number of codes. With no codes picked
  // the comparison is skipped.
  if (!r.codes.empty() && static_cast<std::int64_t>(r.codes.size()) * kCountScale != r.num)
    return badRequest(row + "追溯码数量(" + std::to_string(r.codes.size()) + ")与本次退货数量(" +
                      countJson(r.num).dump() + ")不一致，请核对");
  return std::nullopt;
}

// Line i of the form checked against the order: the line going back, nullopt for a line of 0, or
// the refusal.
std::variant<std::optional<ReturnLine>, Response> checkLine(svc::Db& db, const purchasing::Order& o,
                                                            const Json& sent, std::size_t i,
                                                            std::set<std::int64_t>& seenLines) {
  // Rows are named from 1 in the messages, so index 0 reads as 第1行.
  const std::string row = "第" + std::to_string(i + 1) + "行";
  if (!sent.is_object()) return badRequest("参数类型错误");
  Fields lf(sent);
  // When both ids are sent, sourceId wins; id is the fallback. Either way it must be the id of a
  // purchase order line, as the search below shows.
  const std::int64_t lineId = lf.has("sourceId") ? lf.id("sourceId", "参数错误") : lf.id("id", "参数错误");
  const Json num = lf.amount("returnNum", (row + "退货数量格式错误").c_str(), true, Fields::kMaxCount);
  std::string lineRemark = lf.text("remark", nullptr, 500, "备注过长");
  if (auto e = lf.error()) return *e;
  // A line without the key yields a null Json, which returnCodes reads as no codes. nullopt
  // therefore means a malformed or overlong list, not a missing one.
  auto codes = returnCodes(sent.value("traceCodeList", Json()));
  if (!codes) return badRequest("参数类型错误");
  // The id comes from the request, so it counts only if it is found among the lines of the order
  // already read. The pointer found is what ReturnLine keeps.
  const OrderLine* line = nullptr;
  for (const auto& l : o.lines)
    if (l.id == lineId) line = &l;
  if (!line) return badRequest(row + "不是本采购单的明细");
  // Needed because the limit below is read from the database and knows nothing of earlier rows of
  // this form: with 10 left, two rows of 6 for one line would each pass. A row with a count of 0
  // also marks its line as seen.
  if (!seenLines.insert(lineId).second) return badRequest(row + "重复");
  auto counted = returnCount(num, row, *codes);
  if (auto* refused = std::get_if<Response>(&counted)) return *refused;
  const std::optional<std::int64_t> count = std::get<std::optional<std::int64_t>>(counted);
  // A line of 0 leaves here, after the checks on its id and codes but before the limit, the price
  // and the codes are looked at.
  if (!count) return std::optional<ReturnLine>();
  // What earlier returns took back, in the same thousandths as the count, read from the row within
  // this transaction.
  std::int64_t refunded = 0;
  {
    auto q = db.query("SELECT refunded FROM purchase_order_line WHERE id = ?", {lineId});
    if (q.next()) refunded = q.integer(0);
  }
  // With 10000 stocked in and 4000 already returned, a count of 6000 passes and 7000 is refused. A
  // line without a stock-in count is taken as 0, so nothing can go back from it.
  if (*count > line->stockInNum.value_or(0) - refunded) return badRequest("退货数量不能大于可退数量");
  // The pharmacy's return dialog asks which packages go back once the line's codes were scanned
  // or reported: without them the codes would stay on the batch the goods left.
  if (codes->empty() && o.holder == ledger::Holder::Pharmacy && !line->chineseMedicine &&
      db.query("SELECT 1 FROM purchase_trace_code WHERE line_id = ? AND status IN (1, 2) LIMIT 1", {lineId})
          .next())
    return badRequest(row + "药品已录入追溯码，请录入本次退货追溯码");
  ReturnLine r;
  r.line = line;
  r.num = *count;
  r.remark = std::move(lineRemark);
  // writeStockOut picks its unit by the same fallback. The two must agree, or the money would be
  // worked out for one unit and the stock for another.
  const std::string unit = line->stockInUnit.empty() ? line->purchaseUnit : line->stockInUnit;
  auto amount = purchasing::lineAmount(line->units, unit, *count, line->purchasePrice);
  if (!amount) return badRequest(row + "退货数量格式错误");
  r.amount = *amount;
  // Comes last because it compares the codes with r.num and looks them up by r.line.
  if (auto refused = pickCodes(db, r, *codes, row)) return *refused;
  return std::optional(std::move(r));
}

// The stock-out document of the lines going back, each from the batch its line stocked in; the
// batches, line by line.
std::pair<documents::Written, std::vector<std::int64_t>> writeStockOut(svc::Db& db, const Identity& who,
                                                                       const purchasing::Order& o,
                                                                       const ReturnForm& form,
                                                                       const std::vector<ReturnLine>& going) {
  // Builds one document line for each returning line, in the same order. This function cannot hand
  // back a Response, so it relies on refuse not coming back: the optionals are dereferenced
  // straight after the tests.
  documents::NewDocument doc = purchasing::orderDocument(o, ledger::Kind::PurchaseReturn, who.userId);
  doc.linkCode = form.code;
  doc.remark = form.remark;
  std::vector<std::int64_t> batches;
  for (const auto& r : going) {
    auto batch = stockedBatch(db, r.line->id);
    if (!batch) refuse("药品" + r.line->projectName + "没有入库批次，不能退货");
    const std::string unit = r.line->stockInUnit.empty() ? r.line->purchaseUnit : r.line->stockInUnit;
    // How many base units one stock-in unit holds. With 10 to the unit, a return of 2.5 gives 2500
    // * 10 / 1000 = 25 base units.
    auto per = ledger::perUnit(r.line->units, unit);
    if (!per) refuse("药品" + r.line->projectName + "的入库单位已不是其单位");
    documents::Line l;
    l.batchId = *batch;
    // One batch for each returning line, in step with going: bookReturn uses batches[i] for
    // going[i].
    batches.push_back(*batch);
    l.sourceId = r.line->id;
    l.unit = unit;
    // thousandths of the unit times the unit's base quantity, over the thousandths.
    l.quantity = r.num * *per / kCountScale;
    doc.lines.push_back(std::move(l));
  }
  return {documents::write(db, doc), std::move(batches)};
}

// Books the checked lines under the return's number: the stock-out, the return and its lines,
// the codes going back, and the order's return and what it still owes.
Response bookReturn(svc::Db& db, const Identity& who, const purchasing::Order& o, const ReturnForm& form,
                    const std::vector<ReturnLine>& going) {
  // The number: the order's return when it has one (extended), else a newly issued one.
  std::int64_t returnId = 0;
  // Stays empty, and returnId stays 0, when the order has no return yet; the steps below tell a
  // new return from an extended one by that 0.
  std::string existingCode;
  {
    auto q = db.query("SELECT id, code FROM purchase_return WHERE order_id = ?", {form.orderId});
    if (q.next()) returnId = q.integer(0), existingCode = q.text(1);
  }
  // An order keeps a single return number. A form with another one is refused, and the message
  // names the number to use.
  if (returnId && form.code != existingCode) return badRequest("该采购单已有退货单" + existingCode);
  // Only a new return claims its number. An extension arrives with the one its first save stored,
  // so it skips the claim. A text coming back from the claim is the refusal.
  if (!returnId)
    if (auto refused = documents::claimNumber(db, "TH", form.code, who.merchantId))
      return badRequest(*refused);
  // Must come before the return's rows, which store the code of the document written here.
  const auto [written, batches] = writeStockOut(db, who, o, form, going);

  const std::string now = nowText();
  // This save's amount in fen, not the whole return's. It is added to the sums already held by the
  // return and by the order.
  std::int64_t total = 0;
  // The order update at the end uses this sum to judge payment: with a total of 10000 fen and 7000
  // paid, a return of 3000 reaches the total and sets payment_status to 2. An order with nothing
  // paid keeps its status whatever goes back.
  for (const auto& r : going) total += r.amount;
  // The new row starts with a total of 0 and an empty link_code. The update that follows adds the
  // amount and the document code, so new and extended returns share one path and the amount is not
  // counted twice.
  if (!returnId) {
    db.run(R"sql(
        INSERT INTO purchase_return (order_id, code, merchant_id, store_id, holder_type, return_time,
          remark, total_price, link_code, created_by, created_by_name, created_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, 0, '', ?, ?, ?))sql",
           {form.orderId, form.code, o.merchantId, o.storeId, static_cast<std::int64_t>(o.holder),
            form.returnTime, form.remark, who.userId, documents::userName(db, who.userId), now});
    returnId = db.lastInsertId();
  }
  // The total grows while time and remark are replaced by the latest form's. link_code collects
  // documents: empty becomes A, and a later save makes it A、B.
  db.run(R"sql(
      UPDATE purchase_return SET total_price = total_price + ?, return_time = ?, remark = ?,
        link_code = CASE WHEN link_code = '' THEN ? ELSE link_code || '、' || ? END WHERE id = ?)sql",
         {total, form.returnTime, form.remark, written.code, written.code, returnId});
  // Numbering goes on after the lines of earlier saves: a return with 2 lines continues at 3, a
  // new one starts at 1.
  std::int64_t lineNo = 0;
  {
    auto q = db.query("SELECT coalesce(max(line_no), 0) FROM purchase_return_line WHERE return_id = ?",
                      {returnId});
    q.next();
    lineNo = q.integer(0);
  }
  // Counted by index because going[i] and batches[i] belong together.
  for (std::size_t i = 0; i < going.size(); ++i) {
    const ReturnLine& r = going[i];
    db.run(R"sql(
        INSERT INTO purchase_return_line (return_id, line_no, source_id, return_num, return_price,
          remark, stock_out_code) VALUES (?, ?, ?, ?, ?, ?, ?))sql",
           {returnId, ++lineNo, r.line->id, r.num, r.amount, r.remark, written.code});
    // Taken at once, before the inserts into purchase_return_code below move the last id on.
    const std::int64_t returnLineId = db.lastInsertId();
    // Repeats checkLine's limit inside the statement that raises refunded, so the column cannot
    // pass stock_in_num through this update. When the condition fails no row changes, and the
    // count of changed rows, not 1, leads to the refusal.
    if (db.run(R"sql(
            UPDATE purchase_order_line SET refunded = refunded + ?
            WHERE id = ? AND refunded + ? <= coalesce(stock_in_num, 0))sql",
               {r.num, r.line->id, r.num}) != 1)
      refuse("退货数量不能大于可退数量");
    // A line returned without codes skips this loop; its stock still leaves through the document.
    for (std::size_t k = 0; k < r.codeIds.size(); ++k) {
      // The states a code may be returned from come from codeLife as a JSON list that json_each
      // spreads into rows. The rule thus stays in one place instead of being written into the SQL.
      db.run(R"sql(
          UPDATE purchase_trace_code SET status = ?, updated_at = ?
          WHERE id = ? AND status IN (SELECT value FROM json_each(?)))sql",
             {purchasing::codeLife().to("退货"), now, r.codeIds[k], purchasing::codeLife().fromList("退货")});
      db.run("INSERT INTO purchase_return_code (return_line_id, trace_code) VALUES (?, ?)",
             {returnLineId, r.codes[k]});
      // The code must leave the batch its goods left, which is why the batches were handed back by
      // writeStockOut.
      ledger::removeTraceCode(db, batches[i], r.codes[k]);
    }
  }
  // Returned goods are not paid for: what is still to pay shrinks by the return.
  db.run(R"sql(
      UPDATE purchase_order SET return_status = 1, return_price = return_price + ?,
        payment_status = CASE WHEN payment_price > 0 AND payment_price + return_price + ? >= total_price
          THEN 2 ELSE payment_status END,
        updated_at = ?
      WHERE id = ?)sql",
         {total, total, now, form.orderId});
  // linkCode here is the document of this save alone; the page and the detail show the joined list
  // of the return.
  return ok(Json{{"id", returnId}, {"purchaseReturnCode", form.code}, {"linkCode", written.code}});
}

// A second return of an order carries the number of its first (the dialog opens with the order's
// purchaseReturnCode) and extends that return: its lines and total grow, and each save writes a
// stock-out document of its own, listed in the return's linkCode.
Response savePurchaseReturn(App& app, const Request& req, const Identity& who) {
  // A malformed form is refused before a transaction is opened. The form refers into read, which
  // therefore has to stay alive until the transaction ends.
  auto read = readReturn(req);
  if (auto* refused = std::get_if<Response>(&read)) return *refused;
  const ReturnForm& form = std::get<ReturnForm>(read);
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto o = purchasing::readOrder(db, who, form.orderId);
    if (!o) return fail(404, "采购单不存在");
    // Only a stocked-in order has the counts and batches that the steps below draw on.
    if (o->warehousing != Warehousing::StockedIn) return badRequest("采购单未入库，不能退货");
    // The lines collected here point into *o, so the order must stay unchanged until bookReturn is
    // done. Checking them all before the first booking write means a bad last row is found while
    // nothing has been booked.
    std::vector<ReturnLine> going;
    std::set<std::int64_t> seenLines;
    for (std::size_t i = 0; i < form.lines.size(); ++i) {
      auto checked = checkLine(db, *o, form.lines[i], i, seenLines);
      if (auto* refused = std::get_if<Response>(&checked)) return *refused;
      // The third outcome, an empty optional, falls through: that row had a count of 0.
      if (auto& r = std::get<std::optional<ReturnLine>>(checked)) going.push_back(std::move(*r));
    }
    // Reached when no row carried a count. Without this stop an empty stock-out and an empty
    // return would be booked.
    if (going.empty()) return badRequest("请填写本次退货数量");
    return bookReturn(db, who, *o, form, going);
  });
}

// returnJson reads these columns by position, so a change of order here needs the same change
// there. The statement around them must name purchase_return r and purchase_order o.
const char* const kReturnColumns =
    "r.id, r.code, o.code, o.supplier_name, o.contact, o.mobile, r.total_price, r.return_time, r.link_code, "
    "r.remark, (SELECT count(*) FROM purchase_return_line rl WHERE rl.return_id = r.id), o.id";

// Position 10 is the number of return lines, sent as productInfo, and position 11 the order's id.
// The total goes from fen through fenJson.
Json returnJson(svc::Query& q) {
  return Json{{"id", q.integer(0)},
              {"purchaseReturnCode", q.text(1)},
              {"purchaseOrderCode", q.text(2)},
              {"supplierName", q.text(3)},
              {"contact", q.text(4)},
              {"mobile", q.text(5)},
              {"totalPrice", fenJson(q.integer(6))},
              {"returnTime", q.text(7)},
              {"linkCode", q.text(8)},
              {"remark", q.text(9)},
              {"productInfo", q.integer(10)},
              {"purchaseOrderId", q.integer(11)}};
}

Response purchaseReturnPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  // The text and args grow in step: a condition that adds a question mark also pushes its value,
  // in the same order. The first two bind the result to the caller's merchant and store.
  std::string where = "r.merchant_id = ? AND r.store_id = ?";
  std::vector<svc::Value> args = {who.merchantId, who.storeId};
  Fields f = Fields::query(req);
  // An empty parameter means no filter. A bad value is pushed all the same, and f.error() below
  // stops the request before the statement runs.
  if (!req.queryValue("pharmacyWarehouseType").empty()) {
    where += " AND r.holder_type = ?";
    args.push_back(f.integer("pharmacyWarehouseType", "参数错误", 1, 2));
  }
  if (!req.queryValue("supplierId").empty()) {
    where += " AND o.supplier_id = ?";
    args.push_back(f.id("supplierId", "参数错误"));
  }
  if (auto e = f.error()) return *e;
  // Both codes match on a part of the text. The column names come from this fixed list and the
  // sent text is bound as a value; the ESCAPE clause makes the backslash the escape sign of the
  // pattern.
  for (auto [name, column] :
       {std::pair{"purchaseReturnCode", "r.code"}, std::pair{"purchaseOrderCode", "o.code"}})
    if (std::string v = req.queryValue(name); !v.empty()) {
      where += std::string(" AND ") + column + " LIKE ? ESCAPE '\\'";
      args.push_back(svc::likePattern(v));
    }
  // The seventh letter tells the two names apart: S in returnStart gives the lower bound, E in
  // returnEnd the upper. Comparing the first ten characters leaves a time of day out, so both end
  // days are included.
  for (const char* name : {"returnStart", "returnEnd"}) {
    std::string v = req.queryValue(name);
    if (v.empty()) continue;
    auto d = dateOf(v);
    if (!d) return badRequest("日期格式错误");
    where += std::string(" AND substr(r.return_time, 1, 10) ") + (name[6] == 'S' ? ">= ?" : "<= ?");
    args.push_back(*d);
  }
  svc::Db& db = app.store().db();
  const std::string from =
      " FROM purchase_return r JOIN purchase_order o ON o.id = r.order_id WHERE " + where;
  // Counted before the page size and offset are pushed: the counting statement has no placeholders
  // for those two.
  const std::int64_t total = rowCount(db, from, args);
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  // The id settles the order of returns with the same time, so that rows do not shift between
  // pages.
  auto q = db.query(std::string("SELECT ") + kReturnColumns + from +
                        " ORDER BY r.return_time DESC, r.id DESC "
                        "LIMIT ? OFFSET ?",
                    args);
  Json list = Json::array();
  while (q.next()) list.push_back(returnJson(q));
  return ok(svc::pageResult(std::move(list), total));
}

Response purchaseReturnDetail(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择退货单");
  svc::Db& db = app.store().db();
  // Merchant and store belong to the condition, so another store's return gives the same 404 as
  // one that does not exist.
  auto q =
      db.query(std::string("SELECT ") + kReturnColumns +
                   " FROM purchase_return r JOIN purchase_order o ON o.id = r.order_id WHERE r.id = ? AND "
                   "r.merchant_id = ? AND r.store_id = ?",
               {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "退货单不存在");
  Json out = returnJson(q);
  Json lines = Json::array();
  // The drug's data are read from the order line at the time of the call; the return line itself
  // holds the count, amount, remark and document code. line_no gives the order of booking across
  // several saves.
  auto l = db.query(
      "SELECT rl.id, rl.source_id, rl.return_num, rl.return_price, rl.remark, pl.project_code, "
      "pl.project_name, "
      "pl.spec, pl.approval, pl.enterprise, pl.stock_in_num, pl.purchase_price, pl.unit, pl.stock_in_unit "
      "FROM purchase_return_line rl JOIN purchase_order_line pl ON pl.id = rl.source_id WHERE rl.return_id = "
      "? "
      "ORDER BY rl.line_no",
      {*id});
  while (l.next()) {
    // The codes come from the return's own records, not from purchase_trace_code, so they do not
    // hang on what later happens to a code. Their status is therefore written as a constant.
    Json codes = Json::array();
    auto c = db.query(
        "SELECT rc.trace_code FROM purchase_return_code rc WHERE rc.return_line_id = ? ORDER BY rc.id",
        {l.integer(0)});
    while (c.next()) codes.push_back(Json{{"traceCode", c.text(0)}, {"status", 3}, {"statusName", "已退货"}});
    // The positions follow the SELECT above. A missing stock-in count stays null instead of
    // turning into 0.
    lines.push_back(Json{{"id", l.integer(0)},
                         {"sourceId", l.integer(1)},
                         {"returnNum", countJson(l.integer(2))},
                         {"returnPrice", fenJson(l.integer(3))},
                         {"remark", l.text(4)},
                         {"projectCode", l.text(5)},
                         {"projectName", l.text(6)},
                         {"spec", l.text(7)},
                         {"approval", l.text(8)},
                         {"enterprise", l.text(9)},
                         {"stockInNum", l.isNull(10) ? Json(nullptr) : countJson(l.integer(10))},
                         {"purchasePrice", ledger::priceJson(l.integer(11))},
                         {"unit", l.text(12)},
                         {"stockInUnit", l.text(13)},
                         {"traceCodeList", std::move(codes)}});
  }
  out["projectList"] = std::move(lines);
  return ok(std::move(out));
}

}  // namespace

namespace purchasing {

// Saving asks for the rights of purchasePages(), while the two reads take Access::User and narrow
// by merchant and store in their queries.
void returnRoutes(App& app, svc::Router& r) {
  const std::string back = "/goods-api/v1/purchase/return";
  route(r, app, "POST", back + "/save", purchasePages(), savePurchaseReturn);
  route(r, app, "GET", back + "/page", Access::User, purchaseReturnPage);
  route(r, app, "GET", back + "/detail", Access::User, purchaseReturnDetail);
}

}  // namespace purchasing

}  // namespace business

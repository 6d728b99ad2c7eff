// The opening sheets' list and detail, and the resolve of a trace code for the editor.
#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "pharmacy/pharmacy.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/opening_parts.h"
#include "stock/stock.h"

namespace business::opening {

using svc::fail;
using svc::ok;

using ledger::countJson;

// --- reading ---------------------------------------------------------------------------------

const char* const kHeaderColumns =
    "s.id, s.code, s.store_id, s.holder_type, s.holder_id, s.holder_name, s.supplier_id, s.supplier_name, "
    "s.remark, s.status, s.audit_name, s.audit_remark, s.audit_time, s.link_code, s.created_by_name, "
    "s.created_at, s.total_price, (SELECT count(*) FROM opening_line l WHERE l.sheet_id = s.id)";

// Reads the row q stands on, by position: the numbers are places in kHeaderColumns, so a column
// put in the middle there shifts those after it here. Place 17 is the count of the sheet's lines.
// A missing supplier answers null, while a missing audit time answers empty text.
Json headerJson(svc::Query& q) {
  return Json{{"id", q.integer(0)},
              {"stockInitialCode", q.text(1)},
              {"merchantStoreId", q.integer(2)},
              {"pharmacyWarehouseType", q.integer(3)},
              {"pharmacyWarehouseId", q.integer(4)},
              {"pharmacyWarehouseName", q.text(5)},
              {"supplierId", q.isNull(6) ? Json(nullptr) : Json(q.integer(6))},
              {"supplierName", q.text(7)},
              {"remark", q.text(8)},
              {"status", q.integer(9)},
              {"statusName", statusName(q.integer(9))},
              {"auditName", q.text(10)},
              {"auditRemark", q.text(11)},
              {"auditTime", q.isNull(12) ? Json("") : Json(q.text(12))},
              {"linkCode", q.text(13)},
              {"createdByName", q.text(14)},
              {"createdAt", q.text(15)},
              {"totalPrice", fenJson(q.integer(16))},
              {"projectInfo", q.integer(17)}};
}

namespace {

// The codes of one line in the order they were inserted. The select and the loop that fills the
// answer both walk kPlatformFields, so a field added there appears in both without a change here.
Json codesJson(svc::Db& db, std::int64_t lineId) {
  std::string columns = "trace_code, num, manual, created_at";
  for (const auto& p : kPlatformFields) columns += std::string(", ") + p.column;
  auto q = db.query("SELECT " + columns + " FROM opening_trace_code WHERE line_id = ? ORDER BY id", {lineId});
  Json out = Json::array();
  while (q.next()) {
    // status and statusName are constants and not columns: a code that was stored on a sheet is
    // answered as scanned.
    Json c = {{"traceCode", q.text(0)}, {"num", q.integer(1)}, {"manual", q.integer(2) != 0},
              {"createdAt", q.text(3)}, {"status", 1},         {"statusName", "已扫码"}};
    // The four fixed columns take places 0 to 3, so the platform's fields start at 4.
    int col = 4;
    for (const auto& p : kPlatformFields) c[p.name] = q.text(col++);
    out.push_back(std::move(c));
  }
  return out;
}

// The lines of a sheet in the order of the form they were written from. Each line runs its own
// query for its codes while this one is still open.
Json linesJson(svc::Db& db, std::int64_t sheetId) {
  auto q = db.query(
      "SELECT id, goods_id, project_code, project_name, product_name, spec, code_trust_spec, dosage_form, "
      "approval, enterprise, unit, min_unit, max_unit, min_conversion, max_conversion, split, "
      "is_chinese_medicine, count_unit, max_num, num, min_num, quantity, purchase_price, retail_price, "
      "split_price, total_price, batch_no, start_time, end_time FROM opening_line WHERE sheet_id = ? "
      "ORDER BY line_no",
      {sheetId});
  Json out = Json::array();
  while (q.next()) {
    // The units are rebuilt from the line's own columns, not from the drug record, so a sheet
    // keeps reading as it was written after the record's packing changes.
    ledger::Units u;
    u.unit = q.text(10);
    u.minUnit = q.text(11);
    u.maxUnit = q.text(12);
    u.minConversion = q.integer(13);
    u.maxConversion = q.integer(14);
    const std::string countUnit = q.text(17);
    // id is the line's row and projectId the drug. A line without a big package has 1 stored as
    // max_conversion; the empty maxUnit is what turns it into null here.
    out.push_back(Json{{"id", q.integer(0)},
                       {"projectId", q.integer(1)},
                       {"projectCode", q.text(2)},
                       {"projectName", q.text(3)},
                       {"productName", q.text(4)},
                       {"spec", q.text(5)},
                       {"codeTrustSpec", q.text(6)},
                       {"dosageForm", q.text(7)},
                       {"approval", q.text(8)},
                       {"enterprise", q.text(9)},
                       // The unit the counts and the purchase price are in: the record's unit on a
                       // pharmacy sheet, the chosen one on a warehouse sheet.
                       {"unit", countUnit},
                       {"minUnit", u.minUnit},
                       {"maxUnit", u.maxUnit},
                       {"minConversion", u.minConversion},
                       {"maxConversion", u.maxUnit.empty() ? Json(nullptr) : Json(u.maxConversion)},
                       {"split", q.integer(15)},
                       {"isChineseMedicine", q.integer(16)},
                       {"stockInMaxNum", countJson(q.integer(18))},
                       {"stockInNum", countJson(q.integer(19))},
                       {"stockInMinNum", countJson(q.integer(20))},
                       {"stockInNumStr", ledger::quantityText(u, q.integer(21))},
                       {"purchasePrice", ledger::priceJson(q.integer(22))},
                       {"retailPrice", ledger::priceJson(q.integer(23))},
                       {"splitPrice", ledger::priceJson(q.integer(24))},
                       {"totalPrice", fenJson(q.integer(25))},
                       {"batchNo", q.text(26)},
                       {"startTime", q.text(27)},
                       {"endTime", q.text(28)},
                       {"traceCodeList", codesJson(db, q.integer(0))}});
  }
  return out;
}

Response openingDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return fail(404, "期初入库单不存在");
  svc::Db& db = app.store().db();
  // Merchant and institution are part of the query, so a sheet of another institution answers the
  // same 404 as an id that does not exist. linesJson asks by sheet id alone and relies on this
  // check having passed.
  auto q = db.query(std::string("SELECT ") + kHeaderColumns +
                        " FROM opening_sheet s WHERE s.id = ? AND s.merchant_id = ? AND s.store_id = ?",
                    {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "期初入库单不存在");
  Json sheet = headerJson(q);
  sheet["projectList"] = linesJson(db, *id);
  return ok(std::move(sheet));
}

// --- trace codes -----------------------------------------------------------------------------

// A scanned package's code as the platform knows it, with the institution's drug record of that
// drug (matched by approval number, else by name and manufacturer; filed from the platform's data
// when there is none, goodsCreated). A code the platform does not know answers 404.
Response resolveTraceCode(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::string code = f.text("traceCode", "请输入追溯码", kTraceCodeMaxLength, "追溯码过长");
  if (auto e = f.error()) return *e;
  // The field reader was given only the upper bound, so the lower one is tested apart, with its
  // own message; a code of exactly 20 bytes passes.
  if (code.size() < kTraceCodeMinLength) return badRequest("追溯码长度不足20位");
  svc::Db& db = app.store().db();
  // The code leads to a bill, a line in it and the store the bill belongs to. The bill is then
  // loaded with that store, which need not be the caller's; the caller's institution matters only
  // for the drug record further down.
  auto where = db.query(
      "SELECT c.bill_code, c.line_no, b.store_id FROM codetrust_code c JOIN codetrust_bill b ON b.bill_code "
      "= "
      "c.bill_code WHERE c.trace_code = ?",
      {code});
  if (!where.next()) return fail(404, "追溯码查询失败，码上放心平台未查询到该追溯码");
  const std::int64_t lineNo = where.integer(1);
  auto bill = codetrust::bill(db, where.integer(2), where.text(0));
  if (!bill) return fail(404, "追溯码查询失败，码上放心平台未查询到该追溯码");
  // Points into bill->lines, so bill must stay alive and unchanged while line is used, which is
  // until the end of the function, the lambda included.
  const codetrust::BillLine* line = nullptr;
  for (const auto& l : bill->lines)
    if (l.lineNo == lineNo) line = &l;
  if (!line) return fail(404, "追溯码查询失败，码上放心平台未查询到该追溯码");

  Json result = codetrust::traceCodeEntry(*line, code);
  // The editor gets every platform field, blank where the entry lacks it. Values already there are
  // kept.
  for (const auto& p : kPlatformFields)
    if (!result.contains(p.name)) result[p.name] = "";
  // Takes the connection as a parameter so that the same question can be asked for a read and
  // again inside the write. The test for an empty approval number keeps a drug without one from
  // matching every record that has none either; it can then match by name and manufacturer only.
  // Of several matches the lowest id wins.
  auto matching = [&](svc::Db& d) -> std::optional<std::int64_t> {
    auto g = d.query(
        "SELECT id FROM goods WHERE merchant_id = ? AND store_id = ? AND status = 1 AND ((? <> '' AND "
        "json_extract(body, '$.approval') = ?) OR (project_name = ? AND json_extract(body, '$.enterprise') "
        "= ?)) ORDER BY id LIMIT 1",
        {who.merchantId, who.storeId, line->approvalNo, line->approvalNo, line->physicName,
         line->productEntName});
    if (g.next()) return g.integer(0);
    return std::nullopt;
  };
  std::optional<std::int64_t> goodsId = matching(db);
  bool created = false;
  // Without a name from the platform no record is filed, and the answer carries goods as null. A
  // drug that was matched above skips the write altogether.
  if (!goodsId && !line->physicName.empty()) {
    // A drug the institution has no record of yet gets one from the platform's data, so that its
    // opening stock can be entered at once; the match is asked again in the write, so two scans of
    // one drug file one record.
    app.store().write([&](svc::Db& d) {
      // When another request has filed the drug in the meantime, its record is used and created
      // stays false.
      goodsId = matching(d);
      if (goodsId) return;
      goodsId = fileGoodsFromPlatform(d, who, result);
      created = true;
    });
  }
  // Having an id does not settle it: goodsRecord can still give nothing. goods is then null, and
  // goodsCreated is false even if a record was filed, so the two agree.
  std::optional<Json> goods = goodsId ? goodsRecord(app, who, *goodsId) : std::nullopt;
  result["goods"] = goods ? *goods : Json(nullptr);
  result["goodsCreated"] = created && goods.has_value();
  return ok(std::move(result));
}

}  // namespace

// The detail is open to Access::User, while the resolve goes through openingPages(); although it
// reads like a query, it can file a drug record.
void readRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/stock/initial";
  route(r, app, "GET", p + "/:id", Access::User, openingDetail);  // after the fixed paths
  route(r, app, "POST", "/goods-api/v1/codeTrust/stockInitial/traceCode/resolve", openingPages(),
        resolveTraceCode);
}

}  // namespace business::opening

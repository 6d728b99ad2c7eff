// Dispense area: the pharmacy's dispense records, one per paid bill's drug groups. The records are
// made by the payment (createForCharge, dispense_filing.cpp); the pharmacy's screens read and move
// them here.
#include "pharmacy/dispense.h"
#include "pharmacy/dispense_rows.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fields.h"
#include "front-desk/charge_parts.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/pharmacy.h"
#include "rules.h"

namespace business {

namespace {

using svc::ok;

// These are the statuses of a whole record; an unknown one gives an empty name instead of failing.
const char* statusName(std::int64_t s) {
  switch (s) {
    case 1:
      return "待发药";
    case 2:
      return "已发药";
    case 3:
      return "已退药";
    case 4:
      return "取消发药";
    default:
      return "";
  }
}

// The type is the index into the list, so the order matters. linesOf treats 3 and 5, the two
// Chinese ones, as counted per dose.
const char* groupTypeName(std::int64_t t) {
  static const char* const names[] = {"医疗服务", "西药处方", "输注处方", "中药处方",
                                      "外治处方", "中药饮片", "药品耗材", "医疗服务"};
  return t >= 0 && t <= 7 ? names[t] : "";
}

// Operation log types: 1 审核, 2 调配, 3 发药, 4 退药 (the last two carry what moved as content).
const char* operationName(std::int64_t t) {
  // The empty first entry makes the type its own index. The numbers are the ones the callers of
  // logOperation pass, so both must change together.
  static const char* const names[] = {"", "审核", "调配", "发药", "退药"};
  return t >= 1 && t <= 4 ? names[t] : "";
}

// Callers pass the database of their write transaction, so an entry belongs to the same
// transaction as the change it describes.
void logOperation(svc::Db& db, const Identity& who, std::int64_t recordId, std::int64_t type,
                  const std::string& title, const std::string& content) {
  db.run(R"sql(
      INSERT INTO dispense_operations (record_id, user_id, operation_type, title, content, created_at)
      VALUES (?, ?, ?, ?, ?, ?))sql",
         {recordId, who.userId, type, title, content, nowText()});
}

using ledger::countJson;

// A return count (a number or its text, at most three decimals) in thousandths; nullopt when it
// is not one. Zero and below stay as they are for the caller to judge.
std::optional<std::int64_t> thousandthsOf(const Json& count) {
  // The range is tested before multiplying, because a whole number near the 64-bit limit would
  // overflow when turned into thousandths.
  if (auto n = svc::asInt(count))
    return *n > INT64_MAX / 1000 || *n < INT64_MIN / 1000 ? std::nullopt : std::optional(*n * 1000);
  // Decimals are left to the ledger's own quantity parser, with a made-up unit that converts one
  // to one, so 1.5 becomes 1500.
  const ledger::Units each{"件", "", "", 1, 1};
  return ledger::baseQuantity(each, count, "件");
}

using dispense::wholeYears;

// The code is that of the bill, not of the dispense record; the stock movements carry it as their
// reference.
struct Record {
  std::int64_t id = 0, chargeId = 0, status = 0, audit = 0, deploy = 0;
  std::string code;
};

// The caller's institution's record; every id of a body passes here first.
Record recordOrRefuse(svc::Db& db, const Identity& who, std::int64_t id) {
  // Another institution's record gets the same 404 as a missing one. The caller's later statements
  // find the record by id alone and depend on this check.
  auto q = db.query(R"sql(
      SELECT r.id, r.charge_id, r.status, r.audit_status, r.deploy_status, c.code
      FROM dispense_records r
      JOIN charges c ON c.id = r.charge_id
      WHERE r.id = ? AND r.merchant_id = ? AND r.store_id = ?)sql",
                    {id, who.merchantId, who.storeId});
  if (!q.next()) refuse("发药单不存在", 404);
  // Filled by position, so the selected columns must stay in the order of the fields of Record.
  return {q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4), q.text(5)};
}

// Holds the joins as well as the columns; callers append only their WHERE. recordRow reads the
// columns by index, 0 to 12. The patient is a LEFT JOIN, so a record without one is still listed,
// with empty texts.
const char* const kRecordColumns =
    "SELECT r.id, r.registration_id, coalesce(p.name, ''), p.gender, coalesce(p.birthday, ''), "
    "coalesce(p.mobile, ''), r.status, r.dispensed_at, r.created_at, r.audit_status, r.deploy_status, "
    "r.doctor_advice, c.code FROM dispense_records r JOIN charges c ON c.id = r.charge_id "
    "LEFT JOIN patients p ON p.id = r.patient_id ";

// A missing registration is sent as the text "0", a missing gender as null with an empty name, and
// a missing birthday gives an empty age rather than 0.
Json recordRow(svc::Query& q, const std::string& today) {
  const std::string birthday = q.text(4);
  Json gender = q.isNull(3) ? Json(nullptr) : Json(q.integer(3));
  return {{"id", q.integer(0)},
          {"registrationId", q.isNull(1) ? "0" : std::to_string(q.integer(1))},
          {"patientName", q.text(2)},
          {"gender", gender},
          {"genderName", q.isNull(3) ? "" : (q.integer(3) == 1 ? "男" : "女")},
          {"age", birthday.empty() ? Json("") : Json(wholeYears(birthday, today))},
          {"birthday", birthday},
          {"mobile", q.text(5)},
          {"dispenseStatus", q.integer(6)},
          {"dispenseStatusName", statusName(q.integer(6))},
          {"dispenseAt", q.isNull(7) ? "" : q.text(7)},
          {"createdAt", q.text(8)},
          {"auditStatus", q.integer(9)},
          {"deployStatus", q.integer(10)},
          {"doctorAdvice", q.text(11)},
          {"chargeCode", q.text(12)}};
}

// 待发药/已发药/已退药 records of the caller's institution created in a day range, matched by the
// patient's name or mobile or the bill's number; newest first, unpaged (a pharmacy's week).
Response dispenseList(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::string condition = f.text("condition", nullptr, 64);
  const std::string start = f.text("startTime"), end = f.text("endTime");
  const std::string state = f.text("dispenseStatus");
  if (auto e = f.error()) return *e;
  // Either end may be left empty, which leaves the range open on that side.
  if ((!start.empty() && !calendarDate(start)) || (!end.empty() && !calendarDate(end)))
    return badRequest("日期格式错误");
  if (!state.empty() && !allDigits(state)) return badRequest("发药状态错误");
  // The conditions and their arguments grow side by side; an argument added out of step with its
  // question mark would shift all the later ones.
  std::string sql = std::string(kRecordColumns) + "WHERE r.merchant_id = ? AND r.store_id = ?";
  std::vector<svc::Value> args = {who.merchantId, who.storeId};
  if (!state.empty()) {
    sql += " AND r.status = ?";
    // Three digits are enough for a status, and the cut keeps stoll from throwing on a very long
    // number. The check above has already refused anything but digits.
    args.emplace_back(std::stoll(state.substr(0, 3)));
  }
  if (!start.empty()) {
    sql += " AND r.created_at >= ?";
    args.emplace_back(start);
  }
  if (!end.empty()) {
    // Creation times carry a time of day, so comparing with the end date itself would lose nearly
    // all of that last day. Staying below the following day includes it whole.
    sql += " AND r.created_at < date(?, '+1 day')";
    args.emplace_back(end);
  }
  if (!condition.empty()) {
    // instr looks for the plain text, so a % or _ typed by the user has no special meaning. For a
    // record without a patient the first two tests are NULL, and the bill's number can still
    // match.
    sql += " AND (instr(p.name, ?) > 0 OR instr(p.mobile, ?) > 0 OR instr(c.code, ?) > 0)";
    for (int i = 0; i < 3; ++i) args.emplace_back(condition);
  }
  sql += " ORDER BY r.created_at DESC, r.id DESC";
  Json rows = Json::array();
  // Taken once, so that all rows compute their ages against the same moment.
  const std::string today = nowText();
  auto q = app.store().db().query(sql, args);
  while (q.next()) rows.push_back(recordRow(q, today));
  return ok(rows);
}

// Codes hang on the bill's line, not on the dispense line, so callers must pass the charge line
// id.
Json traceCodesOf(svc::Db& db, std::int64_t chargeLineId) {
  Json list = Json::array();
  auto q = db.query(R"sql(
      SELECT id, trace_code, split_flag, status, return_flag, created_at
      FROM charge_trace_codes
      WHERE line_id = ?
      ORDER BY id)sql",
                    {chargeLineId});
  while (q.next())
    list.push_back({{"id", q.integer(0)},
                    {"traceCode", q.text(1)},
                    {"splitFlag", q.integer(2)},
                    {"status", q.integer(3)},
                    {"returnFlag", q.integer(4)},
                    {"createdAt", q.text(5)}});
  return list;
}

// A line sold in the drug's smallest unit where that is not its selling unit (拆零).
bool splitSale(const std::string& lineUnit, const std::string& unit, const std::string& minUnit) {
  // A drug with a single unit has the same name in both places and is never a split sale. For one
  // sold by the box and counted in tablets, a line in tablets is; returnDrugs refuses those.
  return lineUnit == minUnit && minUnit != unit;
}

// How the doctor ordered a drug to be taken, as the 用法 column reads it: "口服 3次/日(tid) 3天".
// Chinese lines take their group's usage; desk sales have none.
std::string usageText(const std::string& visitLine, std::int64_t days) {
  const Json body = Json::parse(visitLine, nullptr, false);
  std::string text;
  // Empty parts are skipped along with their space: an approach and 3 days without a frequency
  // read "口服 3天". Days of 0 or less add nothing.
  for (const std::string& part : {textOf(body, "approach"), textOf(body, "frequency"),
                                  days > 0 ? std::to_string(days) + "天" : std::string()})
    if (!part.empty()) text += (text.empty() ? "" : " ") + part;
  return text;
}

// Doses must be at least 1, since the counts of Chinese groups are divided by it; dispenseDetail
// makes sure of that.
Json linesOf(svc::Db& db, std::int64_t groupId, std::int64_t groupType, std::int64_t doses) {
  Json lines = Json::array();
  // The visit line is a LEFT JOIN because a desk sale has none. Its columns come last, 17 and 18,
  // and are NULL for such a line.
  auto q = db.query(R"sql(
      SELECT l.id, l.charge_line_id, l.project_name, l.unit, l.price, l.num, l.total_price, l.remark,
        l.status, l.return_num, l.inventory_id, g.project_code, g.project_type, g.body, g.unit, g.min_unit,
        b.batch_no, v.body, v.days
      FROM dispense_lines l
      JOIN goods g ON g.id = l.goods_id
      JOIN inventory_batch b ON b.id = l.inventory_id
      JOIN charge_lines c ON c.id = l.charge_line_id
      LEFT JOIN visit_lines v ON v.id = c.visit_line_id
      WHERE l.group_id = ?
      ORDER BY l.id)sql",
                    {groupId});
  while (q.next()) {
    const Json body = Json::parse(q.text(13), nullptr, false);
    // Chinese groups count per dose on the page, which multiplies by the doses again.
    const std::int64_t perDose = groupType == 3 || groupType == 5 ? doses : 1;
    Json line = {{"id", q.integer(0)},
                 {"sourceId", q.integer(1)},
                 {"projectName", q.text(2)},
                 {"unit", q.text(3)},
                 {"price", ledger::priceJson(q.integer(4))},
                 {"num", countJson(q.integer(5) / perDose)},
                 {"totalNum", countJson(q.integer(5))},
                 {"totalPrice", fenToYuan(q.integer(6))},
                 {"remark", q.text(7)},
                 {"status", q.integer(8)},
                 {"returnNum", countJson(q.integer(9))},
                 {"inventoryId", q.integer(10)},
                 {"code", q.text(11)},
                 {"projectCategory", q.text(12)},
                 {"chsCode", textOf(body, "chsCode")},
                 {"countryCode", textOf(body, "countryCode")},
                 {"spec", textOf(body, "spec")},
                 {"enterprise", textOf(body, "enterprise")},
                 {"usageInfo", perDose == 1 && !q.isNull(17) ? usageText(q.text(17), q.integer(18)) : ""},
                 {"split", splitSale(q.text(3), q.text(14), q.text(15)) ? 1 : 0},
                 {"batchNo", q.text(16)},
                 {"traceCodeList", traceCodesOf(db, q.integer(1))}};
    // This is the batch's stock at the time of reading, not when the record was made. The key is
    // left out when the batch is not found.
    if (auto held = ledger::holdingOf(db, q.integer(10)))
      line["inventoryBookNumStr"] = ledger::quantityText(held->units, held->quantity);
    lines.push_back(std::move(line));
  }
  return lines;
}

Response dispenseDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("发药单不存在");
  std::optional<Json> record;
  // Runs at once. Leaving it early keeps the record empty, which becomes the 404 below for a
  // missing record and for another institution's alike.
  [&](svc::Db& db) {
    {
      auto q =
          db.query(std::string(kRecordColumns) + "WHERE r.id = ? AND r.merchant_id = ? AND r.store_id = ?",
                   {*id, who.merchantId, who.storeId});
      if (!q.next()) return;
      record = recordRow(q, nowText());
    }
    Json groups = Json::array();
    // Filters by the record id alone, which is enough because the query above has proved that the
    // record is the caller's.
    auto g = db.query(
        "SELECT id, type, usage_info, total_price FROM dispense_groups WHERE record_id = ? ORDER BY id",
        {*id});
    while (g.next()) {
      // Unreadable or non-object usage becomes an empty object. The doses then fall back to 1,
      // which linesOf needs for its division.
      Json usage = Json::parse(g.text(2), nullptr, false);
      if (!usage.is_object()) usage = Json::object();
      auto doses = svc::asInt(usage.value("doseCount", Json()));
      groups.push_back({{"id", g.integer(0)},
                        {"type", g.integer(1)},
                        {"typeName", groupTypeName(g.integer(1))},
                        {"usageInfo", usage},
                        {"totalPrice", fenToYuan(g.integer(3))},
                        {"dispenseProjectList",
                         linesOf(db, g.integer(0), g.integer(1), doses && *doses >= 1 ? *doses : 1)}});
    }
    (*record)["dispenseGroupList"] = std::move(groups);
  }(app.store().db());
  if (!record) return svc::fail(404, "发药单不存在");
  return ok(*record);
}

Response operationList(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择发药单");
  std::optional<Json> rows;
  [&](svc::Db& db) {
    // Ownership is settled first, as the log query knows only the record id. It also tells a
    // record without operations, which gives an empty list, from one the caller may not see, which
    // gives 404.
    auto own = db.query("SELECT 1 FROM dispense_records WHERE id = ? AND merchant_id = ? AND store_id = ?",
                        {*id, who.merchantId, who.storeId});
    if (!own.next()) return;
    rows = Json::array();
    // The name falls back from the real name to the nick name to an empty text; nullif makes a
    // blank real name count as missing. An entry whose user is gone is still listed.
    auto q = db.query(R"sql(
        SELECT o.id, coalesce(nullif(u.real_name, ''), u.nick_name, ''), o.created_at, o.operation_type,
          o.title, o.content
        FROM dispense_operations o
        LEFT JOIN users u ON u.id = o.user_id
        WHERE o.record_id = ?
        ORDER BY o.id DESC)sql",
                      {*id});
    while (q.next())
      rows->push_back({{"id", q.integer(0)},
                       {"merchantUserName", q.text(1)},
                       {"operationTime", q.text(2)},
                       {"operationType", q.integer(3)},
                       {"operationTypeName", operationName(q.integer(3))},
                       {"title", q.text(4)},
                       {"content", q.text(5)}});
  }(app.store().db());
  if (!rows) return svc::fail(404, "发药单不存在");
  return ok(*rows);
}

// 审核 and 调配: two flags, each set once (to 1) and logged under the caller.
Response updateDispense(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择发药单");
  const bool audit = f.has("auditStatus"), deploy = f.has("deployStatus");
  // The range 1 to 1 means a flag can be set but not cleared through this call.
  if (audit) f.integer("auditStatus", "审核状态错误", 1, 1);
  if (deploy) f.integer("deployStatus", "调配状态错误", 1, 1);
  if (auto e = f.error()) return *e;
  if (!audit && !deploy) return badRequest("请选择审核或调配");
  // Both flags may come in one request and share a transaction. The record is read inside it, so
  // the test for a repeat and the update see the same state.
  return writeTransaction(app.store(), "操作成功", [&](svc::Db& db) {
    const Record r = recordOrRefuse(db, who, id);
    // Only a cancelled record is shut out; one that is already dispensed can still be marked as
    // audited or deployed.
    if (r.status == 4) refuse("该发药单已取消发药");
    if (audit) {
      if (r.audit == 1) refuse("该发药单已审核，请勿重复操作");
      db.run("UPDATE dispense_records SET audit_status = 1, updated_at = ? WHERE id = ?", {nowText(), id});
      logOperation(db, who, id, 1, "完成审核", "");
    }
    if (deploy) {
      if (r.deploy == 1) refuse("该发药单已调配，请勿重复操作");
      db.run("UPDATE dispense_records SET deploy_status = 1, updated_at = ? WHERE id = ?", {nowText(), id});
      logOperation(db, who, id, 2, "完成调配", "");
    }
  });
}

struct Line {
  // num and returned are thousandths of the unit sold, while base is the same line in the batch's
  // own quantity. Stock moves by base; limits and refunds go by num.
  std::int64_t id = 0, chargeLineId = 0, batchId = 0, status = 0, num = 0, base = 0, returned = 0;
  std::int64_t price = 0, total = 0, groupType = 0;
  std::string name, unit, goodsUnit, minUnit;
};

// The line must belong to the given record, so recordOrRefuse's check of the institution covers it
// as well. The columns follow the order of the fields of Line.
Line lineOrRefuse(svc::Db& db, std::int64_t recordId, std::int64_t lineId) {
  auto q = db.query(R"sql(
      SELECT l.id, l.charge_line_id, l.inventory_id, l.status, l.num, l.base_quantity, l.return_num, l.price,
        l.total_price, g.type, l.project_name, l.unit, d.unit, d.min_unit
      FROM dispense_lines l
      JOIN dispense_groups g ON g.id = l.group_id
      JOIN goods d ON d.id = l.goods_id
      WHERE l.id = ? AND l.record_id = ?)sql",
                    {lineId, recordId});
  if (!q.next()) refuse("发药项目不存在");
  return {q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4), q.integer(5), q.integer(6),
          q.integer(7), q.integer(8), q.integer(9), q.text(10),   q.text(11),   q.text(12),   q.text(13)};
}

// A code as the trace-code dialogs send it: its text, or an entry {traceCode, splitFlag}.
struct SentCode {
  std::string code;
  std::int64_t splitFlag = 0;
};

// Checks the whole list before the caller writes any of it. A code sent twice counts once, with
// the flag of its first entry, so the package limits are not used up by a repeat.
std::vector<SentCode> codesIn(const Json& list) {
  if (!list.is_array()) refuse("参数类型错误");
  std::vector<SentCode> codes;
  for (const auto& c : list) {
    const std::string code = c.is_object() ? svc::asText(c.value("traceCode", Json())) : svc::asText(c);
    if (code.empty() || code.size() > 64) refuse("追溯码格式错误");
    const Json flag = c.is_object() ? c.value("splitFlag", Json()) : Json();
    // A missing or null flag means 0; a value that is present must be exactly 0 or 1.
    auto split = flag.is_null() ? std::optional<std::int64_t>(0) : svc::asInt(flag);
    if (!split || (*split != 0 && *split != 1)) refuse("拆零标志错误");
    if (std::none_of(codes.begin(), codes.end(), [&](const SentCode& s) { return s.code == code; }))
      codes.push_back({code, *split});
  }
  return codes;
}

// The codes the pharmacist kept or scanned become the charge line's, each with the 拆零 flag set in
// the dialog; a code kept keeps the time it was added. The ones already reported to the insurance
// or returned stay whatever was sent; one code per package of the line at most, and no code twice
// on the bill.
void keepCodes(svc::Db& db, const Identity& who, std::int64_t chargeId, const Line& l, const Json& list) {
  // Works in three steps: codes no longer sent are dropped, the sent ones are updated or added,
  // and the resulting number is checked. That last check can refuse after rows were written, so
  // this has to run inside the caller's transaction.
  const std::vector<SentCode> codes = codesIn(list);
  std::set<std::string> sent;
  for (const SentCode& c : codes) sent.insert(c.code);
  std::vector<std::string> dropped;
  {
    // Only codes not reported and not returned are candidates for dropping. They are gathered
    // first and deleted once the query is done.
    auto q = db.query(
        "SELECT trace_code FROM charge_trace_codes WHERE line_id = ? AND status = 0 AND return_flag = 0",
        {l.chargeLineId});
    while (q.next())
      if (!sent.count(q.text(0))) dropped.push_back(q.text(0));
  }
  for (const std::string& code : dropped)
    db.run("DELETE FROM charge_trace_codes WHERE line_id = ? AND trace_code = ?", {l.chargeLineId, code});
  const std::string now = nowText();
  for (const SentCode& c : codes) {
    // Searches the whole bill and not just this line, which is how a code already held by another
    // line is found and refused.
    auto held = db.query("SELECT line_id FROM charge_trace_codes WHERE charge_id = ? AND trace_code = ?",
                         {chargeId, c.code});
    if (held.next()) {
      if (held.integer(0) != l.chargeLineId) refuse("该追溯码已存在：" + c.code);
      // The conditions leave a reported or returned code as it is: the update then touches no row,
      // and the loop goes on without an error.
      db.run(R"sql(
          UPDATE charge_trace_codes
          SET split_flag = ?
          WHERE line_id = ? AND trace_code = ? AND status = 0 AND return_flag = 0)sql",
             {c.splitFlag, l.chargeLineId, c.code});
      continue;
    }
    db.run(R"sql(
        INSERT INTO charge_trace_codes (charge_id, line_id, trace_code, split_flag, created_by, created_at)
        VALUES (?, ?, ?, ?, ?, ?))sql",
           {chargeId, l.chargeLineId, c.code, c.splitFlag, who.userId, now});
  }
  // Counts the rows in the table, not the codes sent, so reported and returned ones use up the
  // limit too.
  auto n = db.query("SELECT count(*) FROM charge_trace_codes WHERE line_id = ?", {l.chargeLineId});
  n.next();
  // Rounds up to whole packages: a count of 2500 (2.5) allows 3 codes, and 500 allows 1.
  if (n.integer(0) > (l.num + 999) / 1000) refuse(l.name + "的追溯码数量不能大于发药数量");
}

// The trace-code lists a body carries per line id ({id, traceCodeList}); lines without one keep
// their codes.
std::map<std::int64_t, Json> codeListsOf(const Json& list) {
  std::map<std::int64_t, Json> out;
  for (const auto& e : list) {
    auto id = e.is_object() ? svc::asInt(e.value("id", Json())) : std::nullopt;
    if (!id) refuse("发药项目不存在");
    // An empty list and a missing one differ: the empty one is kept and makes keepCodes drop the
    // line's open codes, while a missing or null one leaves them alone.
    if (e.contains("traceCodeList") && !e["traceCodeList"].is_null()) out[*id] = e["traceCodeList"];
  }
  return out;
}

// 发药 of chosen 待发药 lines of a record: each batch gives the line's base quantity through the
// ledger, the line is 已发药 with a detail row, and the record is 已发药 once no line waits.
Response dispenseDrugs(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t recordId = f.id("dispenseId", "请选择发药单");
  const Json ids = f.list("dispenseProjectIds");
  const Json edited = f.list("dispenseProjectList");
  if (auto e = f.error()) return *e;
  // A set, so an id sent twice takes its stock once.
  std::set<std::int64_t> chosen;
  for (const auto& v : ids) {
    auto id = svc::asInt(v);
    if (!id) return badRequest("发药项目不存在");
    chosen.insert(*id);
  }
  if (chosen.empty()) return badRequest("请先选择发药数据");
  return writeTransaction(app.store(), "发药成功", [&](svc::Db& db) {
    const Record r = recordOrRefuse(db, who, recordId);
    // Worked out before any line is touched, but written only when no line waits any longer.
    // Dispensing part of the lines leaves the record's status as it was.
    const std::int64_t done = dispense::recordLife().move("发药", r.status);
    const auto codes = codeListsOf(edited);
    // Codes sent for a line that is not being dispensed are refused rather than silently ignored.
    for (const auto& [id, list] : codes)
      if (!chosen.count(id)) refuse("发药项目不存在");
    const std::string now = nowText();
    std::string content;
    for (std::int64_t id : chosen) {
      const Line l = lineOrRefuse(db, recordId, id);
      // Each line is tested on its own status, because a record with some lines already dispensed
      // can come here again for the rest.
      if (!dispense::lineLife().allows("发药", l.status)) refuse(l.name + "不是待发药项目，不能发药");
      if (auto c = codes.find(id); c != codes.end()) keepCodes(db, who, r.chargeId, l, c->second);
      // Negative, because the stock leaves the batch. The quantity is the line's base, not num,
      // which counts in the unit sold.
      ledger::apply(db, l.batchId, ledger::Kind::Dispensing, -l.base, {"dispense", r.code, l.id, who.userId});
      db.run("UPDATE dispense_lines SET status = ?, dispensed_at = ? WHERE id = ?",
             {dispense::lineLife().to("发药"), now, id});
      // The 1 marks a detail row of goods going out; returnDrugs writes 0 for goods coming back.
      dispense::addDetail(db, who, recordId, id, 1, l.num, l.base, l.total);
      content += (content.empty() ? "" : "，") + l.name + " " + countJson(l.num).dump() + l.unit;
    }
    // Runs after the updates in the same transaction, so it already sees the lines just dispensed.
    auto left = db.query("SELECT count(*) FROM dispense_lines WHERE record_id = ? AND status = ?",
                         {recordId, dispense::kLineAwaiting});
    left.next();
    if (left.integer(0) == 0)
      db.run(R"sql(
          UPDATE dispense_records
          SET status = ?, dispensed_by = ?, dispensed_at = ?, updated_at = ?
          WHERE id = ?)sql",
             {done, who.userId, now, now, recordId});
    logOperation(db, who, recordId, 3, "完成发药", content);
  });
}

// 退药 of dispensed lines: each count above 0 up to what is left of its line comes back to its
// batch through the ledger, the codes chosen are marked returned, and the charge line goes to the
// cashier in status 8 with the count to refund. Fully returned lines are 已退药, the record too once
// every line is. Split sales and Chinese herbs are not taken back.
Response returnDrugs(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t recordId = f.id("dispenseId", "请选择发药单");
  const Json list = f.list("dispenseProjectList");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "操作成功", [&](svc::Db& db) {
    const Record r = recordOrRefuse(db, who, recordId);
    // As in dispenseDrugs, the new status is only prepared here and is stored at the end if every
    // line has been returned.
    const std::int64_t returned = dispense::recordLife().move("退药", r.status);
    const std::string now = nowText();
    std::set<std::int64_t> seen;
    std::string content;
    for (const auto& e : list) {
      auto id = e.is_object() ? svc::asInt(e.value("id", Json())) : std::nullopt;
      if (!id) refuse("发药项目不存在");
      const Line l = lineOrRefuse(db, recordId, *id);
      // Comes before the count is looked at, so a line listed twice is refused even when one of
      // its entries has no count.
      if (!seen.insert(*id).second) refuse("退药项目重复");
      const Json sent = e.value("returnNum", Json());
      // The page may send lines the user left blank. Those are skipped, as is a count of 0 below,
      // while a negative count is an error.
      if (sent.is_null() || (sent.is_string() && sent.get<std::string>().empty())) continue;
      auto count = thousandthsOf(sent);
      if (!count) refuse(l.name + "退数量格式错误");
      if (*count == 0) continue;
      if (*count < 0) refuse("退数量需要大于0");
      if (!dispense::lineLife().allows("退药", l.status))
        refuse(l.name + (l.status == dispense::kLineReturned ? "已退药" : "未发药") + "，不能退药");
      if (splitSale(l.unit, l.goodsUnit, l.minUnit)) refuse(l.name + "为拆零药品，暂不支持退药");
      // Limited by what earlier returns left: with 3000 dispensed and 1000 already back, at most
      // 2000 is accepted.
      if (*count > l.num - l.returned) refuse(l.name + "退数量不能大于可退数量");
      // The bill's line has a say too: once its status no longer allows a return, the goods cannot
      // come back through here.
      auto charged = db.query("SELECT status FROM charge_lines WHERE id = ?", {l.chargeLineId});
      if (!charged.next() || !charge::lineLife().allows("退药", charged.integer(0)))
        refuse(l.name + "已退费，不能退药");
      // The batch gets back the share of the line's base quantity; the last part takes what is
      // left, so a line returned whole restores exactly what it gave.
      const std::int64_t base =
          l.returned + *count == l.num
              ? l.base - static_cast<std::int64_t>(static_cast<__int128>(l.base) * l.returned / l.num)
              : static_cast<std::int64_t>(static_cast<__int128>(l.base) * *count / l.num);
      // The share is cut down to a whole number and can be 0: a line with base 1, returned 1000
      // out of 3000, gives 0. No stock is moved then, but the line and the bill still record the
      // return.
      if (base > 0)
        ledger::apply(db, l.batchId, ledger::Kind::DispensingReturn, base,
                      {"dispense", r.code, l.id, who.userId});
      const std::vector<SentCode> codes = codesIn(e.value("traceCodeList", Json::array()));
      // Rounds up like the limit in keepCodes, so 1500 allows 2 codes. Sending fewer codes than
      // packages, or none, is accepted.
      if (static_cast<std::int64_t>(codes.size()) > (*count + 999) / 1000)
        refuse(l.name + "的追溯码数量不能大于退药数量");
      Json returnedCodes = Json::array();
      for (const SentCode& c : codes) {
        // An update that touches no row means the code is not on this line or was returned before;
        // either way the return is refused.
        if (db.run(R"sql(
            UPDATE charge_trace_codes
            SET return_flag = 1
            WHERE line_id = ? AND trace_code = ? AND return_flag = 0)sql",
                   {l.chargeLineId, c.code}) == 0)
          refuse("该溯源码在本次订单中不存在：" + c.code);
        returnedCodes.push_back(c.code);
      }
      // SQL evaluates both assignments on the old row, so return_num + ?1 in the CASE is the new
      // total. A line with num 3000 and 1000 returned turns 已退药 when 2000 more comes back, and
      // keeps its status for less.
      db.run(R"sql(
          UPDATE dispense_lines SET return_num = return_num + ?1,
            status = CASE WHEN return_num + ?1 = num THEN ?3 ELSE status END
          WHERE id = ?2)sql",
             {*count, *id, dispense::lineLife().to("退药")});
      // The count is added to what earlier returns left there, so several part returns build up to
      // one quantity to refund.
      db.run(R"sql(
          UPDATE charge_lines
          SET status = ?, drug_return_num = drug_return_num + ?, updated_at = ?
          WHERE id = ?)sql",
             {charge::lineLife().to("退药"), *count, now, l.chargeLineId});
      // The same share of the line's total as the count is of num, cut down to a whole fen: 1000
      // out of 3000 on a total of 1000 fen gives 333.
      const std::int64_t amount = static_cast<std::int64_t>(static_cast<__int128>(l.total) * *count / l.num);
      dispense::addDetail(db, who, recordId, *id, 0, *count, base, amount, returnedCodes);
      content += (content.empty() ? "" : "，") + l.name + " " + countJson(*count).dump() + l.unit;
    }
    // The text grows with each line actually returned, so it is still empty when all the entries
    // were blank or zero.
    if (content.empty()) refuse("没有可退药项目");
    // Counts lines in any status but returned. One that is still waiting or only partly returned
    // therefore keeps the record from becoming 已退药.
    auto open = db.query("SELECT count(*) FROM dispense_lines WHERE record_id = ? AND status <> ?",
                         {recordId, dispense::kLineReturned});
    open.next();
    if (open.integer(0) == 0)
      db.run("UPDATE dispense_records SET status = ?, updated_at = ? WHERE id = ?",
             {returned, now, recordId});
    logOperation(db, who, recordId, 4, "完成退药", content);
  });
}

}  // namespace

// Reading needs only a signed-in user, while the three writes are tied to the outpatient
// dispensing page. The /:id route comes last because its pattern would also fit /list.
void dispenseRoutes(App& app, svc::Router& r) {
  const std::string d = "/dispense-api/v1/dispense";
  route(r, app, "GET", d + "/list", Access::User, dispenseList);
  route(r, app, "GET", d + "/record/list", Access::User, operationList);
  route(r, app, "POST", d + "/update", pages({"/pharmacy-m/dispensing/outpatient"}), updateDispense);
  route(r, app, "POST", d + "/dispenseDrug", pages({"/pharmacy-m/dispensing/outpatient"}), dispenseDrugs);
  route(r, app, "POST", d + "/returnDrug", pages({"/pharmacy-m/dispensing/outpatient"}), returnDrugs);
  route(r, app, "GET", d + "/:id", Access::User, dispenseDetail);
}

}  // namespace business

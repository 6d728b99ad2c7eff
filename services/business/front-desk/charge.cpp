// Charge area: the cashier's bills. A bill is a row of the charges table with its number issued
// here, its patient, the registration it charges for, where it came from (1 the doctor station, 2
// the cashier's 登记, 3 a desk sale without a visit) and its amounts in fen. Its lines sit in
// groups: 0 the doctor's services, 1-4 the doctor's prescriptions (one group per block), 5-7 what
// the cashier adds at the desk. The cashier's quick registration opens an empty bill, 待收费; the
// doctor station's submit files the visit's lines on the registration's 待收费 bill
// (writeVisitBill).
//
// The bill's life cycle: 1 待收费 (the cashier's 挂单 keeps it there) -> 2 收费中 (submit: the ticked
// lines are locked for the payment) -> 3 已收费, or 6 记账 with the amount still due -> 7 已还 once
// repaid; 1 and 2 may be closed (0). Lines: 1 open, 0 its batch cannot cover it, 2 being charged,
// 3 paid, 4 refunded, 5 closed. Every amount is recomputed here from the stored prices and counts;
// the client sends only counts, ids, the discount, the 优惠 amount and the payment type, and a
// payable it sends must be the one computed here.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/dispense.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

constexpr std::int64_t kAwaitingPayment = 1;  // 待收费
constexpr std::int64_t kCharging = 2;         // 收费中
constexpr std::int64_t kPaid = 3;             // 已收费
constexpr std::int64_t kOnAccount = 6;        // 记账, repayment open
constexpr std::int64_t kRepaid = 7;           // 已还
constexpr std::int64_t kClosed = 0;

constexpr std::int64_t kOnAccountType = 2;  // PaymentType 记账
constexpr std::int64_t kInsuranceType = 6;  // PaymentType 医保
constexpr std::int64_t kDeskSale = 3;       // source: a desk sale without a visit

// A refusal inside the write, so everything the call wrote rolls back with it.
struct Refused {
  Response answer;
};

[[noreturn]] void refuse(const std::string& message, int code = 400) { throw Refused{fail(code, message)}; }

std::int64_t roundedDivision(__int128 n, __int128 d) { return static_cast<std::int64_t>((n + d / 2) / d); }

// Runs the call's write; a refusal inside it (the call's or the ledger's) answers instead of the
// success, and nothing of the write stays.
Response written(App& app, const char* done, const std::function<void(svc::Db&)>& write) {
  try {
    app.store().write(write);
  } catch (const Refused& r) {
    return r.answer;
  } catch (const ledger::Refused& e) {
    return badRequest(e.what());
  }
  return ok(nullptr, done);
}

// ---- amounts ----

using ledger::countJson;

std::string fenText(std::int64_t fen) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", fen < 0 ? "-" : "",
                static_cast<long long>(std::llabs(fen) / 100), static_cast<long long>(std::llabs(fen) % 100));
  return buf;
}

// An amount of yuan with at most two decimals, in fen; nullopt when it is not one.
std::optional<std::int64_t> fenOf(const Json& yuan) {
  auto scaled = ledger::scaledPrice(yuan);
  if (!scaled || *scaled % 100 != 0) return std::nullopt;
  return *scaled / 100;
}

// A count (a number or its text, at most three decimals, above zero) in thousandths.
std::optional<std::int64_t> countOf(const Json& count) {
  ledger::Units each{"件", "", "", 1, 1};
  auto n = ledger::baseQuantity(each, count, "件");
  if (!n || *n <= 0) return std::nullopt;
  return n;
}

// A line's amount in fen: unit price (1/10000 yuan) times count (thousandths) times the doses.
std::int64_t lineAmount(std::int64_t price, std::int64_t num, std::int64_t doses) {
  return roundedDivision(static_cast<__int128>(price) * num * doses, static_cast<__int128>(1000) * 100);
}

// The discounted total less the 优惠 amount: the payable of a bill. discount in tenths of 折
// (10-100), nullopt for none.
std::int64_t payableOf(std::int64_t total, std::optional<std::int64_t> discount, std::int64_t discountPrice) {
  const std::int64_t discounted =
      discount ? roundedDivision(static_cast<__int128>(total) * *discount, 100) : total;
  return discounted - discountPrice;
}

const char* const kStatusNames[] = {"已退", "待收费", "收费中", "已收费", "已退费",
                                    "记账", "记账",   "已还",   ""};
const char* const kPaymentTypeNames[] = {"", "现金", "记账", "银联", "微信", "支付宝", "医保"};

std::string statusName(std::int64_t status) { return status >= 0 && status <= 8 ? kStatusNames[status] : ""; }
std::string paymentTypeName(std::int64_t type) {
  return type >= 1 && type <= 6 ? kPaymentTypeNames[type] : "";
}

std::int64_t dosesOf(const Json& usage) {
  auto n = usage.is_object() ? svc::asInt(usage.value("doseCount", Json())) : std::nullopt;
  return n && *n >= 1 ? *n : 1;
}

// ---- the bill row ----

struct Bill {
  std::int64_t id = 0, status = 0, source = 0, total = 0, payment = 0, discountPrice = 0, refund = 0,
               repayment = 0;
  std::optional<std::int64_t> discount, paymentType, registrationId, patientId;
  std::string code, createdAt;
};

std::optional<Bill> billOf(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT id, status, source, total_price, payment_price, discount_price, refund_price, repayment_price, "
      "discount, payment_type, registration_id, patient_id, code, created_at FROM charges "
      "WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  Bill b;
  b.id = q.integer(0);
  b.status = q.integer(1);
  b.source = q.integer(2);
  b.total = q.integer(3);
  b.payment = q.integer(4);
  b.discountPrice = q.integer(5);
  b.refund = q.integer(6);
  b.repayment = q.integer(7);
  auto opt = [&](int col) {
    return q.isNull(col) ? std::nullopt : std::optional<std::int64_t>(q.integer(col));
  };
  b.discount = opt(8);
  b.paymentType = opt(9);
  b.registrationId = opt(10);
  b.patientId = opt(11);
  b.code = q.text(12);
  b.createdAt = q.text(13);
  return b;
}

Bill billOrRefuse(svc::Db& db, const Identity& who, std::int64_t id) {
  auto b = billOf(db, who, id);
  if (!b) refuse("收费单不存在", 404);
  return *b;
}

// The visit lines take the state of their charge lines: paid 已收费, refunded 已退费, closed 已关闭.
void followVisitLines(svc::Db& db, std::int64_t chargeId) {
  db.run(
      "UPDATE visit_lines SET status = (SELECT CASE c.status WHEN 3 THEN 2 WHEN 4 THEN 3 ELSE 4 END "
      "FROM charge_lines c WHERE c.visit_line_id = visit_lines.id), updated_at = ?2 "
      "WHERE id IN (SELECT visit_line_id FROM charge_lines WHERE charge_id = ?1 AND visit_line_id IS NOT "
      "NULL "
      "AND status IN (3, 4, 5))",
      {chargeId, nowText()});
}

// ---- trace codes ----

Json traceCodesOf(svc::Db& db, std::int64_t lineId) {
  Json list = Json::array();
  auto q = db.query(
      "SELECT id, trace_code, split_flag, created_at, return_flag, status FROM charge_trace_codes "
      "WHERE line_id = ? ORDER BY id DESC",
      {lineId});
  while (q.next())
    list.push_back({{"id", q.integer(0)},
                    {"traceCode", q.text(1)},
                    {"splitFlag", q.integer(2)},
                    {"createdAt", q.text(3)},
                    {"returnFlag", q.integer(4)},
                    {"status", q.integer(5)}});
  return list;
}

// Makes the sent list the line's codes: at most one code per unit of the line (a part of a unit
// takes its package's code), none twice on the bill. A code already reported to the insurance or
// returned stays on the line whether sent or not.
void storeTraceCodes(svc::Db& db, const Identity& who, std::int64_t chargeId, std::int64_t lineId,
                     std::int64_t num, std::int64_t projectType, const Json& list) {
  if (!list.is_array()) refuse("参数类型错误");
  struct Sent {
    std::string code;
    std::int64_t splitFlag = 0;
  };
  std::vector<Sent> sent;
  std::set<std::string> codes;
  for (const auto& e : list) {
    const std::string code = e.is_object() ? svc::asText(e.value("traceCode", Json())) : svc::asText(e);
    if (code.empty() || code.size() > 64) refuse("追溯码格式错误");
    if (!codes.insert(code).second) refuse("该追溯码已存在：" + code);
    auto split = e.is_object() ? svc::asInt(e.value("splitFlag", Json(0))) : std::optional<std::int64_t>(0);
    if (e.is_object() && e.value("splitFlag", Json()).is_null()) split = 0;
    if (!split || (*split != 0 && *split != 1)) refuse("拆零标志错误");
    sent.push_back({code, *split});
  }
  if (!sent.empty() && projectType != 1) refuse("该项目不是药品，不能添加追溯码");
  std::map<std::string, bool> held;  // code -> fixed (reported or returned)
  {
    auto q = db.query("SELECT trace_code, status, return_flag FROM charge_trace_codes WHERE line_id = ?",
                      {lineId});
    while (q.next()) held[q.text(0)] = q.integer(1) != 0 || q.integer(2) != 0;
  }
  std::size_t kept = 0;
  for (const auto& [code, fixed] : held) {
    if (codes.count(code)) continue;
    if (fixed)
      ++kept;
    else
      db.run("DELETE FROM charge_trace_codes WHERE line_id = ? AND trace_code = ?", {lineId, code});
  }
  const auto units = static_cast<std::size_t>((num + 999) / 1000);
  if (sent.size() + kept > units) refuse("溯源码数量不能大于项目数量，请删除后添加~");
  const std::string now = nowText();
  for (const Sent& s : sent) {
    if (held.count(s.code)) {
      db.run(
          "UPDATE charge_trace_codes SET split_flag = ? WHERE line_id = ? AND trace_code = ? AND status = 0",
          {s.splitFlag, lineId, s.code});
      continue;
    }
    auto q = db.query("SELECT 1 FROM charge_trace_codes WHERE charge_id = ? AND trace_code = ?",
                      {chargeId, s.code});
    if (q.next()) refuse("该追溯码已存在：" + s.code);
    db.run(
        "INSERT INTO charge_trace_codes (charge_id, line_id, trace_code, split_flag, created_by, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {chargeId, lineId, s.code, s.splitFlag, who.userId, now});
  }
}

// ---- the bill as the charging page reads it ----

Json chargeLine(App& app, svc::Db& db, const Identity& who, svc::Query& q, std::int64_t groupType,
                std::int64_t doses) {
  const std::int64_t type = q.integer(1);
  const std::int64_t num = q.integer(9);
  // The desk's herbs count per dose (the page multiplies by the doses); other lines their whole count.
  const std::int64_t whole = groupType == 5 ? num * doses : num;
  Json paid = nullptr;
  if (!q.isNull(13))
    paid = ledger::priceJson(roundedDivision(static_cast<__int128>(q.integer(13)) * 100 * 1000, whole));
  Json line = {{"id", q.integer(0)},
               {"type", groupType},
               {"projectType", type},
               {"projectName", q.text(5)},
               {"unit", q.text(6)},
               {"price", ledger::priceJson(q.integer(7))},
               {"num", countJson(num)},
               {"totalCount", countJson(whole)},
               {"countPrice", fenText(q.integer(8))},
               {"groupCode", q.text(10)},
               {"remark", q.text(11)},
               {"status", q.integer(12)},
               {"paymentPrice", paid},
               {"refundNum", countJson(q.integer(14))},
               {"traceCodeList", traceCodesOf(db, q.integer(0))}};
  // A line in 8 waits for the refund of what the pharmacy took back: the refund dialog opens it
  // with that count.
  if (q.integer(12) == 8) {
    auto back =
        db.query("SELECT drug_return_num - refund_num FROM charge_lines WHERE id = ?", {q.integer(0)});
    if (back.next()) line["refundNum"] = countJson(std::max<std::int64_t>(0, back.integer(0)));
  }
  if (type == 1) {
    const std::int64_t goodsId = q.integer(2), batchId = q.integer(3);
    line["projectId"] = goodsId;
    line["inventoryId"] = batchId;
    auto g = db.query(
        "SELECT g.project_code, g.unit, g.min_unit, g.split, g.min_conversion, g.project_type, g.body, "
        "b.batch_no, b.retail_price, b.split_price, b.production_date, b.expiry_date "
        "FROM goods g JOIN inventory_batch b ON b.goods_id = g.id WHERE b.id = ?",
        {batchId});
    if (g.next()) {
      Json body = Json::parse(g.text(6), nullptr, false);
      line["code"] = g.text(0);
      line["projectCode"] = g.text(0);
      line["middleUnit"] = g.text(1);
      line["minUnit"] = g.text(2);
      line["split"] = g.integer(3);
      line["minConversion"] = g.integer(4);
      line["projectCategory"] = g.text(5);
      line["chsCode"] = textOf(body, "chsCode");
      line["hisCode"] = textOf(body, "hisCode");
      line["spec"] = textOf(body, "spec");
      line["enterprise"] = textOf(body, "enterprise");
      line["batchNo"] = g.text(7);
      line["retailPrice"] = ledger::priceJson(g.integer(8));
      line["splitPrice"] = ledger::priceJson(g.integer(9));
      line["startTime"] = g.text(10);
      line["endTime"] = g.text(11);
    }
    if (auto held = ledger::holdingOf(db, batchId))
      line["minNum"] = ledger::minUnitCount(std::max<std::int64_t>(0, held->available()));
  } else {
    line["projectId"] = q.integer(4);
    line["serviceId"] = q.integer(4);
    if (auto s = app.docs().get("medicalService", who.storeScope(), q.integer(4))) {
      for (const char* k : {"chsCode", "countryCode", "projectCode", "hisCode"}) line[k] = textOf(*s, k);
      line["projectCategory"] = textOf(*s, "projectType");
    }
  }
  return line;
}

Json chargeGroups(App& app, svc::Db& db, const Identity& who, std::int64_t chargeId) {
  Json groups = Json::array();
  struct G {
    std::int64_t id, type, doses;
  };
  std::vector<G> ids;
  {
    auto q = db.query(
        "SELECT g.id, g.type, g.usage_info FROM charge_groups g LEFT JOIN visit_blocks b ON b.id = "
        "g.visit_block_id "
        "WHERE g.charge_id = ? ORDER BY g.type, coalesce(b.position, 0), g.id",
        {chargeId});
    while (q.next()) {
      Json usage = Json::parse(q.text(2), nullptr, false);
      groups.push_back({{"id", q.integer(0)},
                        {"type", q.integer(1)},
                        {"chargeId", chargeId},
                        {"usageInfo", usage.is_object() ? usage : Json::object()},
                        {"projectList", Json::array()}});
      ids.push_back({q.integer(0), q.integer(1), dosesOf(usage)});
    }
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto q = db.query(
        "SELECT c.id, c.project_type, c.goods_id, c.inventory_id, c.service_id, c.project_name, c.unit, "
        "c.price, "
        "c.amount, c.num, c.group_code, c.remark, c.status, c.paid_price, c.refund_num FROM charge_lines c "
        "LEFT JOIN visit_lines l ON l.id = c.visit_line_id LEFT JOIN visit_blocks b ON b.id = l.block_id "
        "WHERE c.group_id = ? ORDER BY coalesce(b.position, 0), coalesce(l.position, 0), c.id",
        {ids[i].id});
    while (q.next())
      groups[i]["projectList"].push_back(chargeLine(app, db, who, q, ids[i].type, ids[i].doses));
  }
  return groups;
}

Json chargeRecords(svc::Db& db, std::int64_t chargeId) {
  Json out = Json::array();
  auto q = db.query(
      "SELECT p.id, p.created_at, p.kind, p.amount, p.payment_type, "
      "coalesce(json_extract(u.profile, '$.userName'), u.real_name, '') FROM charge_payments p "
      "LEFT JOIN users u ON u.id = p.cashier_id WHERE p.charge_id = ? ORDER BY p.id",
      {chargeId});
  while (q.next()) {
    const std::string kind = q.text(2);
    out.push_back({{"id", q.integer(0)},
                   {"paymentTime", q.text(1)},
                   {"typeName", kind == "refund"      ? "退费"
                                : kind == "repayment" ? "还款"
                                                      : "收费"},
                   {"paymentPrice", fenText(q.integer(3))},
                   {"paymentType", q.integer(4)},
                   {"paymentTypeName", paymentTypeName(q.integer(4))},
                   {"operator", q.text(5)}});
  }
  return out;
}

// The bill with its visit, record, groups and payments (ChargeBill).
Response chargeInfo(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择收费单");
  svc::Db& db = app.store().db();
  auto q = db.query(
      "SELECT c.id, c.code, c.status, c.registration_id, c.total_price, c.payment_price, c.discount_price, "
      "c.refund_price, c.created_at, v.code, v.clinic_time, v.visit_status, v.insurance_type_name, "
      "v.case_content, "
      "coalesce(json_extract(u.profile, '$.userName'), u.real_name), json_extract(d.body, "
      "'$.departmentName'), "
      "v.id, c.discount, c.payment_type, c.payment_time, c.repayment_price, c.patient_id "
      "FROM charges c LEFT JOIN outpatient_visits v ON v.registration_id = c.registration_id "
      "LEFT JOIN users u ON u.id = v.doctor_id LEFT JOIN docs d ON d.id = v.department_id AND d.kind = "
      "'department' "
      "WHERE c.id = ? AND c.merchant_id = ? AND c.store_id = ?",
      {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "收费单不存在");
  const std::int64_t status = q.integer(2);
  Json discount = 0;
  if (!q.isNull(17))
    discount =
        q.integer(17) % 10 == 0 ? Json(q.integer(17) / 10) : Json(static_cast<double>(q.integer(17)) / 10);
  Json bill = {{"id", q.integer(0)},
               {"chargeId", q.integer(0)},
               {"code", q.text(1)},
               {"status", status},
               {"statusName", statusName(status)},
               {"registrationId", q.isNull(3) ? Json(nullptr) : Json(q.integer(3))},
               {"patientId", q.isNull(21) ? Json(nullptr) : Json(q.integer(21))},
               {"registration", q.isNull(3) ? Json(nullptr) : registrationRow(app, who, q.integer(3))},
               {"totalPrice", fenText(q.integer(4))},
               {"paymentPrice", fenText(q.integer(5))},
               {"discount", discount},
               {"discountPrice", fenText(q.integer(6))},
               {"refundPrice", fenText(q.integer(7))},
               {"repaymentPrice", fenText(q.integer(20))},
               {"paymentType", q.isNull(18) ? Json(nullptr) : Json(q.integer(18))},
               {"paymentTime", q.isNull(19) ? Json(nullptr) : Json(q.text(19))},
               {"createdAt", q.text(8)},
               {"chargeRecords", chargeRecords(db, *id)},
               {"chargeGroups", chargeGroups(app, db, who, *id)}};
  if (!q.isNull(16)) {
    Json content = Json::parse(q.text(13), nullptr, false);
    bill["outpatientId"] = q.integer(16);
    bill["outpatientCode"] = q.text(9);
    bill["clinicTime"] = q.text(10);
    bill["medicalRecord"] = {{"code", q.text(9)},
                             {"doctorName", q.text(14)},
                             {"departmentName", q.text(15)},
                             {"visitStatus", q.integer(11)},
                             {"insuranceTypeName", q.text(12)},
                             {"caseContent", content.is_object() ? content : Json::object()}};
  }
  return ok(bill);
}

// The bills of a period: "1" those charged at the desk, "2" those charged to account (记账).
Response chargeList(App& app, const Request& req, const Identity& who) {
  const std::string type = req.queryValue("type").empty() ? "1" : req.queryValue("type");
  if (type != "1" && type != "2") return badRequest("收费类型错误");
  auto bound = [](std::string t, const char* time) {
    if (t.size() == 10) t += time;
    return t;
  };
  const std::string start = bound(req.queryValue("startTime"), " 00:00:00");
  std::string end = bound(req.queryValue("endTime"), " 23:59:59");
  if (end.empty()) end = "9999";
  const std::string condition = req.queryValue("condition");
  if (condition.size() > 64) return badRequest("查询条件过长");
  auto q = app.store().db().query(
      "SELECT c.id, c.code, coalesce(p.name, ''), p.gender, coalesce(p.birthday, ''), "
      "coalesce(json_extract(p.body, '$.age'), ''), coalesce(p.mobile, ''), c.payment_time, c.status, "
      "c.created_at FROM charges c LEFT JOIN patients p ON p.id = c.patient_id "
      "WHERE c.merchant_id = ?1 AND c.store_id = ?2 AND c.created_at >= ?3 AND c.created_at <= ?4 "
      "AND ((?5 = '2') = (coalesce(c.payment_type, 0) = 2)) "
      "AND (?6 = '' OR instr(p.name, ?6) > 0 OR instr(p.mobile, ?6) > 0 OR instr(c.code, ?6) > 0 "
      "OR instr(upper(coalesce(json_extract(p.body, '$.pinyin'), '')), upper(?6)) > 0) "
      "ORDER BY c.created_at DESC, c.id DESC LIMIT 1000",
      {who.merchantId, who.storeId, start, end, type, condition});
  Json rows = Json::array();
  while (q.next())
    rows.push_back({{"id", q.integer(0)},
                    {"code", q.text(1)},
                    {"patientName", q.text(2)},
                    {"gender", q.isNull(3) ? Json(nullptr) : Json(q.integer(3))},
                    {"birthday", q.text(4)},
                    {"age", q.text(5)},
                    {"mobile", q.text(6)},
                    {"paymentTime", q.isNull(7) ? Json(nullptr) : Json(q.text(7))},
                    {"status", q.integer(8)},
                    {"statusName", statusName(q.integer(8))},
                    {"createdAt", q.text(9)}});
  return ok(rows);
}

// The cashier's 登记: patient, registration (source 2, the cashier as its doctor) and an empty
// bill, in one transaction.
Response storeCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  FiledRegistration filed;
  std::int64_t chargeId = 0;
  std::string code;
  try {
    app.store().write([&](svc::Db& db) {
      auto reg = fileQuickRegistration(app, db, who, *body);
      if (auto* e = std::get_if<Response>(&reg)) throw Refused{*e};
      filed = std::get<FiledRegistration>(reg);
      code = issueVisitCode(db, "charge", "SF");
      const std::string now = nowText();
      db.run(
          "INSERT INTO charges (merchant_id, store_id, code, patient_id, registration_id, source, status, "
          "created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 2, ?, ?, ?, ?)",
          {who.merchantId, who.storeId, code, filed.patientId, filed.id, kAwaitingPayment, who.userId, now,
           now});
      chargeId = db.lastInsertId();
    });
  } catch (const Refused& r) {
    return r.answer;
  }
  return ok(Json{{"id", chargeId},
                 {"chargeId", chargeId},
                 {"code", code},
                 {"status", kAwaitingPayment},
                 {"statusName", "待收费"},
                 {"totalPrice", "0.00"},
                 {"paymentPrice", "0.00"},
                 {"registrationId", filed.id},
                 {"registration", registrationRow(app, who, filed.id)}},
            "登记成功");
}  // namespace

// ---- the doctor station's lines on the bill ----

void recount(svc::Db& db, std::int64_t chargeId) {
  db.run(
      "UPDATE charges SET total_price = (SELECT coalesce(sum(amount), 0) FROM charge_lines "
      "WHERE charge_id = ?1 AND status = 1), updated_at = ?2 WHERE id = ?1",
      {chargeId, nowText()});
}

void dropEmptyGroups(svc::Db& db, std::int64_t chargeId) {
  db.run(
      "DELETE FROM charge_groups WHERE charge_id = ? AND type BETWEEN 0 AND 4 AND NOT EXISTS "
      "(SELECT 1 FROM charge_lines c WHERE c.group_id = charge_groups.id)",
      {chargeId});
}

std::int64_t groupFor(svc::Db& db, std::int64_t chargeId, const BillLine& l, const std::string& now) {
  const bool services = l.groupType == 0;
  auto q =
      services
          ? db.query(
                "SELECT id FROM charge_groups WHERE charge_id = ? AND type = 0 AND visit_block_id IS NULL",
                {chargeId})
          : db.query("SELECT id FROM charge_groups WHERE charge_id = ? AND visit_block_id = ?",
                     {chargeId, l.blockId});
  if (q.next()) {
    const std::int64_t id = q.integer(0);
    if (l.groupType == 3)
      db.run("UPDATE charge_groups SET usage_info = ?, updated_at = ? WHERE id = ?",
             {l.usageInfo.dump(), now, id});
    return id;
  }
  db.run(
      "INSERT INTO charge_groups (charge_id, type, visit_block_id, usage_info, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {chargeId, l.groupType, services ? svc::Value(nullptr) : svc::Value(l.blockId), l.usageInfo.dump(), now,
       now});
  return db.lastInsertId();
}

// ---- save and submit ----

// What a desk line charges: its batch or service of the caller's institution, priced from what is
// stored (the unit's retail price, the smallest unit's split price, the service's price).
struct DeskPrice {
  std::int64_t projectType = 1, price = 0;
  std::optional<std::int64_t> goodsId, inventoryId, serviceId;
  std::string name, unit;
};

DeskPrice deskPrice(App& app, svc::Db& db, const Identity& who, std::int64_t groupType, const Json& line) {
  DeskPrice p;
  const std::string unit = svc::asText(line.value("unit", Json()));
  if (groupType == 7) {
    p.projectType = 2;
    auto id = svc::asInt(line.value("serviceId", Json()));
    if (!id) id = svc::asInt(line.value("projectId", Json()));
    auto s = id ? app.docs().get("medicalService", who.storeScope(), *id) : std::nullopt;
    if (!s) refuse("医疗服务项目不存在");
    p.serviceId = *id;
    p.name = textOf(*s, "projectName");
    const std::string priceUnit = textOf(*s, "priceUnit");
    p.unit = priceUnit.empty() ? textOf(*s, "unit") : priceUnit;
    const Json separate = s->value("isSeparate", Json());
    const bool bySeparate = (separate == true || svc::asInt(separate) == 1) && !unit.empty() &&
                            unit == textOf(*s, "retailUnit") && s->contains("separateRetailPrice");
    if (bySeparate) p.unit = unit;
    p.price = ledger::scaledPrice(bySeparate ? (*s)["separateRetailPrice"] : s->value("price", Json(0)))
                  .value_or(0);
    return p;
  }
  auto batch = svc::asInt(line.value("inventoryId", Json()));
  auto held = batch ? ledger::holdingOf(db, *batch) : std::nullopt;
  if (!held || held->merchantId != who.merchantId || held->storeId != who.storeId) refuse("药品批次不存在");
  p.inventoryId = *batch;
  p.goodsId = held->goodsId;
  p.name = held->drugName;
  auto q = db.query(
      "SELECT b.retail_price, b.split_price, g.split FROM inventory_batch b JOIN goods g ON g.id = "
      "b.goods_id "
      "WHERE b.id = ?",
      {*batch});
  q.next();
  const ledger::Units& u = held->units;
  // The desk's herbs sell by the smallest unit, other drugs by their unit unless the line names another.
  p.unit = unit.empty() ? (groupType == 5 ? u.minUnit : u.unit) : unit;
  // The herbs' unit is their smallest unit too: they sell at the split price, as the page prices them.
  const bool byUnit = p.unit == u.unit && !(groupType == 5 && u.unit == u.minUnit);
  if (byUnit)
    p.price = q.integer(0);
  else if (p.unit == u.minUnit && (q.integer(2) == 1 || u.minUnit == u.unit))
    p.price = q.integer(1);
  else
    refuse(held->drugName + "不能按" + p.unit + "销售");
  return p;
}

std::int64_t deskGroup(svc::Db& db, std::int64_t chargeId, std::int64_t type, const Json& usage,
                       const std::string& now) {
  auto q = db.query("SELECT id FROM charge_groups WHERE charge_id = ? AND type = ?", {chargeId, type});
  if (q.next()) {
    const std::int64_t id = q.integer(0);
    if (type == 5)
      db.run("UPDATE charge_groups SET usage_info = ?, updated_at = ? WHERE id = ?", {usage.dump(), now, id});
    return id;
  }
  db.run(
      "INSERT INTO charge_groups (charge_id, type, usage_info, created_at, updated_at) VALUES (?, ?, ?, ?, "
      "?)",
      {chargeId, type, usage.dump(), now, now});
  return db.lastInsertId();
}

// The desk herbs' usage: the dose count (a whole number, at least 1) and the texts of the usage.
Json deskUsage(const Json& group) {
  Json sent = group.value("usageInfo", Json::object());
  if (!sent.is_object()) sent = Json::object();
  Json usage = Json::object();
  const Json doses = sent.value("doseCount", Json(1));
  auto n = svc::asInt(doses.is_null() ? Json(1) : doses);
  if (!n || *n < 1 || *n > 999) refuse("剂数须为1到999的整数");
  usage["doseCount"] = *n;
  for (const char* k : {"frequency", "requirement", "remark"}) {
    const std::string t = svc::asText(sent.value(k, Json()));
    if (t.size() > 200) refuse("用法内容过长");
    usage[k] = t;
  }
  return usage;
}

// Writes one desk line of the save: a saved one (its id) changed, else a new one.
std::int64_t writeDeskLine(App& app, svc::Db& db, const Identity& who, std::int64_t chargeId,
                           std::int64_t groupId, std::int64_t groupType, std::int64_t doses, const Json& line,
                           const std::string& now) {
  if (!line.is_object()) refuse("参数类型错误");
  const DeskPrice p = deskPrice(app, db, who, groupType, line);
  // The page edits num (the herbs' per-dose count); totalCount is its copy for the other desk lines.
  Json count = line.value("num", Json());
  if (count.is_null() || count == "") count = line.value("totalCount", Json());
  auto num = countOf(count);
  if (!num) refuse(p.name + "的数量须大于0");
  const std::string remark = svc::asText(line.value("remark", Json()));
  if (remark.size() > 200) refuse("备注内容过长");
  const std::int64_t amount = lineAmount(p.price, *num, doses);
  auto sentId = svc::asInt(line.value("id", Json()));
  if (sentId) {
    auto q = db.query(
        "SELECT c.status FROM charge_lines c JOIN charge_groups g ON g.id = c.group_id "
        "WHERE c.id = ? AND c.charge_id = ? AND g.type = ?",
        {*sentId, chargeId, groupType});
    if (!q.next()) refuse("收费项目不存在");
    if (q.integer(0) != 0 && q.integer(0) != 1) refuse("该项目" + statusName(q.integer(0)) + "，不能修改");
    db.run(
        "UPDATE charge_lines SET project_type = ?, goods_id = ?, inventory_id = ?, service_id = ?, "
        "project_name = ?, "
        "unit = ?, price = ?, num = ?, amount = ?, remark = ?, updated_at = ? WHERE id = ?",
        {p.projectType, p.goodsId ? svc::Value(*p.goodsId) : svc::Value(nullptr),
         p.inventoryId ? svc::Value(*p.inventoryId) : svc::Value(nullptr),
         p.serviceId ? svc::Value(*p.serviceId) : svc::Value(nullptr), p.name, p.unit, p.price, *num, amount,
         remark, now, *sentId});
  } else {
    db.run(
        "INSERT INTO charge_lines (charge_id, group_id, project_type, goods_id, inventory_id, service_id, "
        "project_name, unit, price, num, amount, remark, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {chargeId, groupId, p.projectType, p.goodsId ? svc::Value(*p.goodsId) : svc::Value(nullptr),
         p.inventoryId ? svc::Value(*p.inventoryId) : svc::Value(nullptr),
         p.serviceId ? svc::Value(*p.serviceId) : svc::Value(nullptr), p.name, p.unit, p.price, *num, amount,
         remark, now, now});
    sentId = db.lastInsertId();
  }
  if (line.contains("traceCodeList") && !line["traceCodeList"].is_null())
    storeTraceCodes(db, who, chargeId, *sentId, *num * doses, p.projectType, line["traceCodeList"]);
  return *sentId;
}

// Lines 0 and 1 of the bill: a drug line whose batch cannot give it (beside what is locked, and
// after the bill's earlier lines of the same batch) is 0, every other 1.
void markCoverage(svc::Db& db, std::int64_t chargeId) {
  struct L {
    std::int64_t id, batch, base;
  };
  std::vector<L> lines;
  {
    auto q = db.query(
        "SELECT c.id, c.inventory_id, c.num, c.unit, g.type, g.usage_info FROM charge_lines c "
        "JOIN charge_groups g ON g.id = c.group_id WHERE c.charge_id = ? AND c.status IN (0, 1) "
        "AND c.project_type = 1 ORDER BY c.id",
        {chargeId});
    while (q.next()) {
      auto held = ledger::holdingOf(db, q.integer(1));
      auto per = held ? ledger::perUnit(held->units, q.text(3)) : std::nullopt;
      const std::int64_t doses = q.integer(4) == 5 ? dosesOf(Json::parse(q.text(5), nullptr, false)) : 1;
      lines.push_back({q.integer(0), q.integer(1),
                       per ? q.integer(2) * doses * (*per / ledger::kQuantityScale) : INT64_MAX});
    }
  }
  std::map<std::int64_t, std::int64_t> left;  // batch -> available
  for (const L& l : lines) {
    if (!left.count(l.batch)) {
      auto held = ledger::holdingOf(db, l.batch);
      left[l.batch] = held ? std::max<std::int64_t>(0, held->available()) : 0;
    }
    const bool covered = l.base <= left[l.batch];
    if (covered) left[l.batch] -= l.base;
    db.run("UPDATE charge_lines SET status = ? WHERE id = ?", {covered ? 1 : 0, l.id});
  }
}

std::string chsCodeOf(App& app, svc::Db& db, const Identity& who, std::int64_t projectType, std::int64_t id) {
  if (projectType == 2) {
    auto s = app.docs().get("medicalService", who.storeScope(), id);
    return s ? textOf(*s, "chsCode") : "";
  }
  auto q =
      db.query("SELECT g.body FROM goods g JOIN inventory_batch b ON b.goods_id = g.id WHERE b.id = ?", {id});
  return q.next() ? textOf(Json::parse(q.text(0), nullptr, false), "chsCode") : "";
}

// The insurance takes only lines with an insurance code: the first locked line without one is named.
void refuseUninsured(App& app, svc::Db& db, const Identity& who, std::int64_t chargeId) {
  auto q = db.query(
      "SELECT project_type, coalesce(inventory_id, service_id), project_name FROM charge_lines "
      "WHERE charge_id = ? AND status = 2 ORDER BY id",
      {chargeId});
  while (q.next())
    if (chsCodeOf(app, db, who, q.integer(0), q.integer(1)).empty())
      refuse("项目【" + q.text(2) + "】不支持医保，请选择其他支付方式");
}

void setTotal(svc::Db& db, std::int64_t chargeId, std::int64_t lineStatus) {
  db.run(
      "UPDATE charges SET total_price = (SELECT coalesce(sum(amount), 0) FROM charge_lines WHERE charge_id = "
      "?1 "
      "AND status = ?2), payment_price = 0, updated_at = ?3 WHERE id = ?1",
      {chargeId, lineStatus, nowText()});
}

// A submit for the insurance marks the bill as waiting for its settlement (the insurance list shows
// it 待结算); a submit for another payment type takes the mark off. The payment overwrites it.
void markInsuranceAsked(svc::Db& db, std::int64_t chargeId, std::optional<std::int64_t> paymentType) {
  if (!paymentType) return;
  db.run("UPDATE charges SET payment_type = ? WHERE id = ? AND status IN (1, 2)",
         {*paymentType == kInsuranceType ? svc::Value(kInsuranceType) : svc::Value(nullptr), chargeId});
}

// 挂单 ("save") keeps the bill 待收费 with the desk lines sent; "submit" also locks the ticked lines
// (those sent) for the payment, 收费中. An empty id opens a desk bill without a visit. Only counts,
// units, remarks, the herbs' usage and trace codes are read from the lines: prices come from the
// stored batch or service. With paymentType 6 a line the insurance cannot take is refused before
// the bill is locked.
Response saveCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::string flag = f.text("operateFlag", "操作类型错误");
  Json groups = f.list("chargeGroups");
  std::optional<std::int64_t> paymentType;
  if (f.has("paymentType")) paymentType = f.integer("paymentType", "支付方式错误", 1, 6);
  if (auto e = f.error()) return *e;
  if (flag != "save" && flag != "submit") return badRequest("操作类型错误");
  const Json sentId = body->value("id", Json());
  const bool desk = sentId.is_null() || sentId == "";
  auto id = desk ? std::optional<std::int64_t>(0) : svc::asInt(sentId);
  if (!id) return badRequest("收费单不存在");
  Json answer;
  try {
    app.store().write([&](svc::Db& db) {
      const std::string now = nowText();
      std::int64_t chargeId = *id;
      if (desk) {
        const std::string code = issueVisitCode(db, "charge", "SF");
        db.run(
            "INSERT INTO charges (merchant_id, store_id, code, source, status, created_by, created_at, "
            "updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {who.merchantId, who.storeId, code, kDeskSale, kAwaitingPayment, who.userId, now, now});
        chargeId = db.lastInsertId();
      }
      Bill bill = billOrRefuse(db, who, chargeId);
      // A submitted bill submitted again (the page saves before every payment) stays as it is.
      if (bill.status == kCharging && flag == "submit") {
        if (paymentType == kInsuranceType) refuseUninsured(app, db, who, chargeId);
        markInsuranceAsked(db, chargeId, paymentType);
        answer = {{"id", bill.id},
                  {"code", bill.code},
                  {"createdAt", bill.createdAt},
                  {"paymentPrice", fenText(bill.total)},
                  {"totalPrice", fenText(bill.total)},
                  {"status", bill.status}};
        return;
      }
      if (bill.status != kAwaitingPayment) refuse("该收费单" + statusName(bill.status) + "，不能修改");
      std::set<std::int64_t> ticked;
      for (const auto& g : groups) {
        if (!g.is_object()) refuse("参数类型错误");
        auto type = svc::asInt(g.value("type", Json()));
        if (!type || *type < 0 || *type > 7) refuse("收费分组类型错误");
        const Json lines = g.value("projectList", Json::array());
        if (!lines.is_array()) refuse("参数类型错误");
        if (*type <= 4) {
          // The doctor's lines are charged as the doctor station filed them: only the tick counts.
          for (const auto& l : lines) {
            auto lineId = l.is_object() ? svc::asInt(l.value("id", Json())) : std::nullopt;
            auto q = db.query(
                "SELECT c.status, c.num, c.project_type FROM charge_lines c JOIN charge_groups g ON g.id = "
                "c.group_id "
                "WHERE c.id = ? AND c.charge_id = ? AND g.type = ?",
                {lineId.value_or(0), chargeId, *type});
            if (!q.next()) refuse("收费项目不存在");
            const std::int64_t status = q.integer(0), num = q.integer(1), projectType = q.integer(2);
            if (status != 0 && status != 1) refuse("该项目" + statusName(status) + "，不能修改");
            if (l.contains("traceCodeList") && !l["traceCodeList"].is_null())
              storeTraceCodes(db, who, chargeId, *lineId, num, projectType, l["traceCodeList"]);
            ticked.insert(*lineId);
          }
          continue;
        }
        if (lines.empty()) continue;
        const Json usage = *type == 5 ? deskUsage(g) : Json::object();
        const std::int64_t groupId = deskGroup(db, chargeId, *type, usage, now);
        const std::int64_t doses = *type == 5 ? usage["doseCount"].get<std::int64_t>() : 1;
        if (*type == 5)
          // The dose count is the group's: every herb line of it is priced again with it.
          db.run(
              "UPDATE charge_lines SET amount = (price * num * ?1 + 50000) / 100000 WHERE group_id = ?2 AND "
              "status IN (0, 1)",
              {doses, groupId});
        for (const auto& l : lines)
          ticked.insert(writeDeskLine(app, db, who, chargeId, groupId, *type, doses, l, now));
      }
      if (desk && ticked.empty()) refuse("暂无收费项目");
      markCoverage(db, chargeId);
      if (flag == "submit") {
        std::size_t chargeable = 0;
        for (auto lineId : ticked)
          chargeable +=
              db.run("UPDATE charge_lines SET status = 2, updated_at = ? WHERE id = ? AND status = 1",
                     {now, lineId});
        if (chargeable == 0) refuse("暂无收费项目");
        if (paymentType == kInsuranceType) refuseUninsured(app, db, who, chargeId);
        markInsuranceAsked(db, chargeId, paymentType);
        db.run("UPDATE charges SET status = ?, updated_at = ? WHERE id = ?", {kCharging, now, chargeId});
        setTotal(db, chargeId, 2);
      } else {
        setTotal(db, chargeId, 1);
      }
      bill = billOrRefuse(db, who, chargeId);
      answer = {{"id", bill.id},
                {"code", bill.code},
                {"createdAt", bill.createdAt},
                {"paymentPrice", fenText(bill.total)},
                {"totalPrice", fenText(bill.total)},
                {"status", bill.status}};
    });
  } catch (const Refused& r) {
    return r.answer;
  }
  return ok(answer, flag == "save" ? "挂单成功" : "提交成功");
}

// ---- payment ----

// Books the submitted bill paid: its locked lines 3 with their share of the payable, the bill 3
// (记账: 6 with the payable due), a payment row under the cashier, the visit lines following, and
// the drug groups filed as the dispense record (dispensed at once with dispenseNow).
void bookPayment(svc::Db& db, const Identity& who, const Bill& bill, std::int64_t paymentType,
                 std::optional<std::int64_t> discount, std::int64_t discountPrice, std::int64_t payable,
                 bool dispenseNow) {
  const std::string now = nowText();
  // Each line's share of the payable in proportion to its amount; the last takes what rounding left,
  // so the shares sum to the payable exactly.
  std::vector<std::pair<std::int64_t, std::int64_t>> lines;
  {
    auto q = db.query("SELECT id, amount FROM charge_lines WHERE charge_id = ? AND status = 2 ORDER BY id",
                      {bill.id});
    while (q.next()) lines.emplace_back(q.integer(0), q.integer(1));
  }
  std::int64_t given = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::int64_t share =
        i + 1 == lines.size()
            ? payable - given
            : (bill.total == 0 ? 0
                               : static_cast<std::int64_t>(static_cast<__int128>(lines[i].second) * payable /
                                                           bill.total));
    given += share;
    db.run("UPDATE charge_lines SET status = 3, paid_price = ?, updated_at = ? WHERE id = ?",
           {share, now, lines[i].first});
  }
  const bool onAccount = paymentType == kOnAccountType;
  db.run(
      "UPDATE charges SET status = ?, payment_price = ?, discount = ?, discount_price = ?, payment_type = ?, "
      "payment_time = ?, repayment_price = ?, paid_by = ?, updated_at = ? WHERE id = ?",
      {onAccount ? kOnAccount : kPaid, payable, discount ? svc::Value(*discount) : svc::Value(nullptr),
       discountPrice, paymentType, now, onAccount ? payable : 0, who.userId, now, bill.id});
  db.run(
      "INSERT INTO charge_payments (merchant_id, store_id, charge_id, kind, payment_type, amount, "
      "cashier_id, "
      "created_at) VALUES (?, ?, ?, 'payment', ?, ?, ?, ?)",
      {who.merchantId, who.storeId, bill.id, paymentType, payable, who.userId, now});
  followVisitLines(db, bill.id);
  dispense::createForCharge(db, who, bill.id, dispenseNow);
}

// The discount: empty or 0 is none; else 1 to 10 with one decimal, in tenths.
std::optional<std::int64_t> discountOf(const Json& v) {
  if (v.is_null() || v == "") return std::nullopt;
  auto scaled = ledger::scaledPrice(v);
  if (scaled == 0) return std::nullopt;
  if (!scaled || *scaled % 1000 != 0 || *scaled < 10000 || *scaled > 100000)
    refuse("折扣须为1到10之间的数，最多一位小数");
  return *scaled / 1000;
}

Response payCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t chargeId = f.id("chargeId", "请选择收费单");
  const std::int64_t paymentType = f.integer("paymentType", "请选择支付方式", 1, 6);
  if (auto e = f.error()) return *e;
  if (paymentType == kInsuranceType) return badRequest("医保支付请通过医保结算完成");
  const Json rawDiscountPrice = body->value("discountPrice", Json());
  auto discountPrice = rawDiscountPrice.is_null() || rawDiscountPrice == "" ? std::optional<std::int64_t>(0)
                                                                            : fenOf(rawDiscountPrice);
  if (!discountPrice) return badRequest("优惠金额须大于等于0且小于合计金额");
  auto sentPayable = fenOf(body->value("paymentPrice", Json()));
  if (!sentPayable) return badRequest("应收金额格式错误");
  const Json dispenseFlag = body->value("isDispense", Json(false));
  const bool dispenseNow = dispenseFlag == true || svc::asInt(dispenseFlag) == 1;
  return written(app, "支付成功", [&](svc::Db& db) {
    const Bill bill = billOrRefuse(db, who, chargeId);
    if (bill.status != kCharging)
      refuse(bill.status == kAwaitingPayment ? "该收费单尚未提交，请先提交后再收费"
                                             : "该收费单" + statusName(bill.status) + "，不能收费");
    const auto discount = discountOf(body->value("discount", Json()));
    const std::int64_t discounted = payableOf(bill.total, discount, 0);
    if (*discountPrice > discounted) refuse("优惠金额须大于等于0且小于合计金额");
    const std::int64_t payable = discounted - *discountPrice;
    if (*sentPayable != payable)
      refuse("应收金额与收费单不符（应收 " + fenText(payable) + "），请刷新后重试");
    bookPayment(db, who, bill, paymentType, discount, *discountPrice, payable, dispenseNow);
  });
}

// 还款 of a bill charged to account, up to what is still due; paid off it is 已还.
Response repayCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t chargeId = f.id("chargeId", "请选择收费单");
  const std::int64_t paymentType = f.integer("paymentType", "请选择还款方式", 1, 5);
  if (auto e = f.error()) return *e;
  if (paymentType == kOnAccountType) return badRequest("还款方式不能为记账");
  auto amount = fenOf(body->value("paymentPrice", Json()));
  if (!amount || *amount <= 0) return badRequest("请输入还款金额");
  return written(app, "还款成功", [&](svc::Db& db) {
    const Bill bill = billOrRefuse(db, who, chargeId);
    if (bill.status != kOnAccount) refuse("该收费单无待还金额");
    if (*amount > bill.repayment) refuse("还款金额不能大于待还金额");
    const std::int64_t due = bill.repayment - *amount;
    const std::string now = nowText();
    db.run("UPDATE charges SET repayment_price = ?, status = ?, updated_at = ? WHERE id = ?",
           {due, due == 0 ? kRepaid : kOnAccount, now, chargeId});
    db.run(
        "INSERT INTO charge_payments (merchant_id, store_id, charge_id, kind, payment_type, amount, "
        "cashier_id, "
        "created_at) VALUES (?, ?, ?, 'repayment', ?, ?, ?, ?)",
        {who.merchantId, who.storeId, chargeId, paymentType, *amount, who.userId, now});
  });
}

// 关闭处方: a bill 待收费 or 收费中 is closed with its open lines (the visit's lines follow).
Response closeCharge(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) {
    auto body = svc::jsonObjectBody(req);
    if (body) id = idOf(*body);
  }
  if (!id) return badRequest("请选择收费单");
  return written(app, "关闭成功", [&](svc::Db& db) {
    const Bill bill = billOrRefuse(db, who, *id);
    if (bill.status != kAwaitingPayment && bill.status != kCharging)
      refuse("该收费单" + statusName(bill.status) + "，不能关闭");
    const std::string now = nowText();
    db.run("UPDATE charge_lines SET status = 5, updated_at = ? WHERE charge_id = ? AND status IN (0, 1, 2)",
           {now, *id});
    db.run("UPDATE charges SET status = ?, updated_at = ? WHERE id = ?", {kClosed, now, *id});
    followVisitLines(db, *id);
  });
}

// Deletes a saved desk line of a 待收费 bill (the doctor's lines are the doctor station's).
Response deleteChargeProject(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择收费项目");
  if (auto e = f.error()) return *e;
  return written(app, "删除成功", [&](svc::Db& db) {
    auto q = db.query(
        "SELECT c.charge_id, g.type, c.group_id FROM charge_lines c JOIN charge_groups g ON g.id = "
        "c.group_id "
        "JOIN charges ch ON ch.id = c.charge_id WHERE c.id = ? AND ch.merchant_id = ? AND ch.store_id = ?",
        {id, who.merchantId, who.storeId});
    if (!q.next()) refuse("收费项目不存在", 404);
    const std::int64_t chargeId = q.integer(0), type = q.integer(1), groupId = q.integer(2);
    if (type < 5) refuse("医生开具的项目不能在收费台删除");
    const Bill bill = billOrRefuse(db, who, chargeId);
    if (bill.status != kAwaitingPayment) refuse("该收费单" + statusName(bill.status) + "，不能删除项目");
    db.run("DELETE FROM charge_trace_codes WHERE line_id = ?", {id});
    db.run("DELETE FROM charge_lines WHERE id = ?", {id});
    db.run(
        "DELETE FROM charge_groups WHERE id = ? AND NOT EXISTS (SELECT 1 FROM charge_lines WHERE group_id "
        "= ?1)",
        {groupId});
    setTotal(db, chargeId, 1);
  });
}

// ---- trace codes of a line ----

Response saveTraceCodes(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t lineId = f.id("chargeProjectId", "请选择收费项目");
  Json list = f.list("traceCodeList");
  if (auto e = f.error()) return *e;
  return written(app, "溯源码添加成功", [&](svc::Db& db) {
    auto q = db.query(
        "SELECT c.charge_id, c.num, c.project_type, ch.status, g.type, g.usage_info FROM charge_lines c "
        "JOIN charges ch ON ch.id = c.charge_id JOIN charge_groups g ON g.id = c.group_id "
        "WHERE c.id = ? AND ch.merchant_id = ? AND ch.store_id = ?",
        {lineId, who.merchantId, who.storeId});
    if (!q.next()) refuse("收费项目不存在", 404);
    // Before the submit the codes travel with the bill's save; after the payment they are the
    // dispensing's.
    if (q.integer(3) != kCharging) refuse("仅收费中的收费单可以保存追溯码");
    const std::int64_t doses = q.integer(4) == 5 ? dosesOf(Json::parse(q.text(5), nullptr, false)) : 1;
    storeTraceCodes(db, who, q.integer(0), lineId, q.integer(1) * doses, q.integer(2), list);
  });
}

Response traceCodeList(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "projectId");
  if (!id) return badRequest("请选择收费项目");
  svc::Db& db = app.store().db();
  auto q = db.query(
      "SELECT 1 FROM charge_lines c JOIN charges ch ON ch.id = c.charge_id WHERE c.id = ? AND "
      "ch.merchant_id "
      "= ? "
      "AND ch.store_id = ?",
      {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "收费项目不存在");
  return ok(traceCodesOf(db, *id));
}

// Marks codes reported to the insurance: the body is one list of trace-code ids per line.
Response updateTraceCodeStatus(App& app, const Request& req, const Identity& who) {
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_object()) body = body.value("list", Json());
  if (!body.is_array()) return badRequest("请求格式错误");
  std::vector<std::int64_t> ids;
  for (const auto& line : body) {
    if (!line.is_array()) return badRequest("参数类型错误");
    for (const auto& v : line) {
      auto id = svc::asInt(v.is_object() ? v.value("id", Json()) : v);
      if (!id) return badRequest("参数类型错误");
      ids.push_back(*id);
    }
  }
  int changed = 0;
  app.store().write([&](svc::Db& db) {
    const std::string now = nowText();
    for (auto id : ids)
      changed += db.run(
          "UPDATE charge_trace_codes SET status = 1, reported_at = ?1 WHERE id = ?2 AND status = 0 AND "
          "charge_id IN "
          "(SELECT id FROM charges WHERE merchant_id = ?3 AND store_id = ?4)",
          {now, id, who.merchantId, who.storeId});
  });
  return ok(Json{{"updated", changed}}, "操作成功");
}

// ---- refunds ----

// 退费 of part or all of a paid bill: each count against what is left of its line (num less what
// was refunded), priced from the line's paid share (the last part takes what is left of it, so a
// line refunded whole gives back exactly what it was paid). Fully refunded lines are 已退费, and the
// bill too once every paid line is. The codes received are marked returned. A bill paid by the
// insurance is refunded only after its settlement was revoked.
Response refundCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t chargeId = f.id("chargeId", "请选择收费单");
  Json list = f.list("refundList");
  if (auto e = f.error()) return *e;
  if (list.empty()) return badRequest("请输入退款数量");
  return written(app, "操作成功", [&](svc::Db& db) {
    const Bill bill = billOrRefuse(db, who, chargeId);
    if (bill.status != kPaid && bill.status != kOnAccount && bill.status != kRepaid && bill.status != 8)
      refuse("该收费单" + statusName(bill.status) + "，不能退费");
    if (bill.paymentType == kInsuranceType) {
      auto q = db.query("SELECT 1 FROM chs_settlements WHERE charge_id = ? AND status = 1", {chargeId});
      if (q.next()) refuse("该收费单的医保结算尚未撤销，请先撤销医保结算后再退费");
    }
    const std::string now = nowText();
    db.run(
        "INSERT INTO charge_payments (merchant_id, store_id, charge_id, kind, payment_type, amount, "
        "cashier_id, "
        "created_at) VALUES (?, ?, ?, 'refund', ?, 0, ?, ?)",
        {who.merchantId, who.storeId, chargeId, bill.paymentType.value_or(1), who.userId, now});
    const std::int64_t refundId = db.lastInsertId();
    std::int64_t total = 0;
    std::set<std::int64_t> seen;
    for (const auto& e : list) {
      auto lineId = e.is_object() ? svc::asInt(e.value("id", Json())) : std::nullopt;
      auto q = db.query(
          "SELECT c.num, c.refund_num, c.paid_price, c.status, g.type, c.project_name FROM charge_lines c "
          "JOIN charge_groups g ON g.id = c.group_id WHERE c.id = ? AND c.charge_id = ?",
          {lineId.value_or(0), chargeId});
      if (!q.next()) refuse("收费项目不存在");
      if (!seen.insert(*lineId).second) refuse("收费项目重复");
      const std::int64_t num = q.integer(0), refunded = q.integer(1), paid = q.isNull(2) ? 0 : q.integer(2);
      const std::string name = q.text(5);
      if (q.integer(3) != 3 && q.integer(3) != 8) refuse(name + statusName(q.integer(3)) + "，不能退费");
      if (q.integer(4) == 5) refuse("暂不支持中药材退费");
      auto count = countOf(e.value("refundNum", Json()));
      if (!count) refuse("退款数量需要大于0");
      if (*count > num - refunded) refuse(name + "退款数量不能大于可退数量");
      std::int64_t amount = 0;
      if (refunded + *count == num) {
        auto given =
            db.query("SELECT coalesce(sum(amount), 0) FROM charge_refund_lines WHERE line_id = ?", {*lineId});
        given.next();
        amount = paid - given.integer(0);
      } else {
        amount = static_cast<std::int64_t>(static_cast<__int128>(paid) * *count / num);
      }
      total += amount;
      db.run("INSERT INTO charge_refund_lines (payment_id, line_id, num, amount) VALUES (?, ?, ?, ?)",
             {refundId, *lineId, *count, amount});
      dispense::takeOffRefunded(db, *lineId, *count, num - refunded);
      db.run(
          "UPDATE charge_lines SET refund_num = refund_num + ?1, status = CASE WHEN refund_num + ?1 = num "
          "THEN 4 WHEN status = 8 AND refund_num + ?1 >= drug_return_num THEN 3 ELSE status END, "
          "updated_at = ?2 WHERE id = ?3",
          {*count, now, *lineId});
      const Json codes = e.value("traceCodeList", Json::array());
      if (!codes.is_array()) refuse("参数类型错误");
      for (const auto& c : codes) {
        const std::string code = c.is_object() ? svc::asText(c.value("traceCode", Json())) : svc::asText(c);
        if (db.run("UPDATE charge_trace_codes SET return_flag = 1 WHERE line_id = ? AND trace_code = ?",
                   {*lineId, code}) == 0)
          refuse("该溯源码在本次订单中不存在：" + code);
      }
    }
    db.run("UPDATE charge_payments SET amount = ? WHERE id = ?", {total, refundId});
    // What is still due on account is owed no more for what comes back; the rest is paid out.
    const std::int64_t due = std::max<std::int64_t>(0, bill.repayment - total);
    auto open =
        db.query("SELECT count(*) FROM charge_lines WHERE charge_id = ? AND status IN (3, 8)", {chargeId});
    open.next();
    db.run(
        "UPDATE charges SET refund_price = refund_price + ?, repayment_price = ?, status = ?, updated_at = ? "
        "WHERE id = ?",
        {total, due,
         open.integer(0) == 0 ? 4 : (bill.status == kOnAccount && due == 0 ? kRepaid : bill.status), now,
         chargeId});
    followVisitLines(db, chargeId);
  });
}

}  // namespace

std::optional<std::string> settleChargeByInsurance(svc::Db& db, const Identity& who, std::int64_t chargeId) {
  auto bill = billOf(db, who, chargeId);
  if (!bill) return "收费单不存在";
  if (bill->status == kCharging) {
    try {
      bookPayment(db, who, *bill, kInsuranceType, std::nullopt, 0, bill->total, false);
    } catch (const ledger::Refused& e) {
      return e.what();
    }
    return std::nullopt;
  }
  // A bill paid by the insurance whose settlement was revoked is settled again without a second payment.
  if (bill->paymentType == kInsuranceType && bill->status == kPaid) return std::nullopt;
  if (bill->status == kAwaitingPayment) return "该收费单尚未提交，不能医保结算";
  return "该收费单" + statusName(bill->status) + "，不能医保结算";
}

bool billedPastPayment(svc::Db& db, std::int64_t visitLineId) {
  auto q = db.query(
      "SELECT 1 FROM charge_lines c JOIN charges ch ON ch.id = c.charge_id "
      "WHERE c.visit_line_id = ? AND (c.status NOT IN (0, 1) OR ch.status <> ?)",
      {visitLineId, kAwaitingPayment});
  return q.next();
}

void dropBillLines(svc::Db& db, const std::vector<std::int64_t>& visitLineIds) {
  std::set<std::int64_t> charges;
  for (auto id : visitLineIds) {
    auto q =
        db.query("SELECT charge_id, id FROM charge_lines WHERE visit_line_id = ? AND status IN (0, 1)", {id});
    if (!q.next()) continue;
    charges.insert(q.integer(0));
    db.run("DELETE FROM charge_trace_codes WHERE line_id = ?", {q.integer(1)});
    db.run("DELETE FROM charge_lines WHERE id = ?", {q.integer(1)});
  }
  for (auto c : charges) {
    dropEmptyGroups(db, c);
    recount(db, c);
  }
}

WrittenBill writeVisitBill(svc::Db& db, const Identity& who, std::int64_t registrationId,
                           std::int64_t patientId, const std::vector<BillLine>& lines) {
  const std::string now = nowText();
  WrittenBill open;
  {
    auto q = db.query(
        "SELECT id, code FROM charges WHERE registration_id = ? AND source = 1 AND status = ? ORDER BY id "
        "DESC "
        "LIMIT 1",
        {registrationId, kAwaitingPayment});
    if (q.next()) open = {q.integer(0), q.text(1)};
  }
  auto openBill = [&] {
    if (open.id != 0) return open.id;
    open.code = issueVisitCode(db, "charge", "SF");
    db.run(
        "INSERT INTO charges (merchant_id, store_id, code, patient_id, registration_id, source, status, "
        "created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?)",
        {who.merchantId, who.storeId, open.code, patientId, registrationId, kAwaitingPayment, who.userId, now,
         now});
    open.id = db.lastInsertId();
    return open.id;
  };
  std::set<std::int64_t> touched, filed;
  for (const BillLine& l : lines) {
    filed.insert(l.visitLineId);
    std::int64_t chargeId = 0;
    std::optional<std::int64_t> existing;
    {
      auto q = db.query(
          "SELECT c.id, c.charge_id, c.status, ch.status FROM charge_lines c JOIN charges ch ON ch.id = "
          "c.charge_id "
          "WHERE c.visit_line_id = ?",
          {l.visitLineId});
      if (q.next()) {
        // Past 待收费 the line is the cashier's: the doctor's copy is not filed again. A line its batch
        // could not cover (0) is still the doctor's.
        if ((q.integer(2) != 0 && q.integer(2) != 1) || q.integer(3) != kAwaitingPayment) continue;
        existing = q.integer(0);
        chargeId = q.integer(1);
      }
    }
    if (!existing) chargeId = openBill();
    const std::int64_t groupId = groupFor(db, chargeId, l, now);
    // The columns both writes set, in this order.
    auto columns = [&](std::vector<svc::Value>& v) {
      v.emplace_back(groupId);
      v.emplace_back(l.projectType);
      v.emplace_back(l.goodsId ? svc::Value(*l.goodsId) : svc::Value(nullptr));
      v.emplace_back(l.inventoryId ? svc::Value(*l.inventoryId) : svc::Value(nullptr));
      v.emplace_back(l.serviceId ? svc::Value(*l.serviceId) : svc::Value(nullptr));
      v.emplace_back(l.name);
      v.emplace_back(l.unit);
      v.emplace_back(l.price);
      v.emplace_back(l.num);
      v.emplace_back(l.amount);
      v.emplace_back(l.groupCode);
      v.emplace_back(l.remark);
      v.emplace_back(now);
    };
    std::vector<svc::Value> args;
    if (existing) {
      columns(args);
      args.emplace_back(*existing);
      db.run(
          "UPDATE charge_lines SET group_id = ?, project_type = ?, goods_id = ?, inventory_id = ?, "
          "service_id = ?, "
          "project_name = ?, unit = ?, price = ?, num = ?, amount = ?, group_code = ?, remark = ?, "
          "updated_at = ? "
          "WHERE id = ?",
          args);
    } else {
      args.emplace_back(chargeId);
      columns(args);
      args.emplace_back(l.visitLineId);
      args.emplace_back(now);
      db.run(
          "INSERT INTO charge_lines (charge_id, group_id, project_type, goods_id, inventory_id, service_id, "
          "project_name, unit, price, num, amount, group_code, remark, updated_at, visit_line_id, "
          "created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          args);
    }
    touched.insert(chargeId);
  }
  // The doctor's unpaid lines on this registration's open bills that the visit no longer holds.
  {
    std::vector<std::pair<std::int64_t, std::int64_t>> stale;  // line, charge
    auto q = db.query(
        "SELECT c.id, c.charge_id, c.visit_line_id FROM charge_lines c JOIN charges ch ON ch.id = "
        "c.charge_id "
        "WHERE ch.registration_id = ? AND ch.source = 1 AND ch.status = ? AND c.status IN (0, 1) "
        "AND c.visit_line_id IS NOT NULL",
        {registrationId, kAwaitingPayment});
    while (q.next())
      if (!filed.count(q.integer(2))) stale.emplace_back(q.integer(0), q.integer(1));
    for (auto [line, charge] : stale) {
      db.run("DELETE FROM charge_trace_codes WHERE line_id = ?", {line});
      db.run("DELETE FROM charge_lines WHERE id = ?", {line});
      touched.insert(charge);
    }
  }
  for (auto c : touched) {
    dropEmptyGroups(db, c);
    recount(db, c);
  }
  if (open.id == 0 && !touched.empty()) {
    auto q = db.query("SELECT code FROM charges WHERE id = ?", {*touched.begin()});
    if (q.next()) open = {*touched.begin(), q.text(0)};
  }
  return open;
}

void chargeRoutes(App& app, svc::Router& r) {
  const std::string c = "/charge-api/v1/charge";
  route(r, app, "POST", c + "/store", Access::User, storeCharge);
  route(r, app, "GET", c + "/info", Access::User, chargeInfo);
  route(r, app, "GET", c + "/list", Access::User, chargeList);
  route(r, app, "POST", c + "/save", Access::User, saveCharge);
  route(r, app, "POST", c + "/payment", Access::User, payCharge);
  route(r, app, "POST", c + "/repayment", Access::User, repayCharge);
  route(r, app, "POST", c + "/refund", Access::User, refundCharge);
  route(r, app, "POST", c + "/close", Access::User, closeCharge);
  route(r, app, "POST", c + "/project/delete", Access::User, deleteChargeProject);
  route(r, app, "POST", c + "/project/traceCode/save", Access::User, saveTraceCodes);
  route(r, app, "GET", c + "/project/traceCode/list", Access::User, traceCodeList);
  route(r, app, "POST", c + "/project/traceCode/status/update", Access::User, updateTraceCodeStatus);
}

}  // namespace business

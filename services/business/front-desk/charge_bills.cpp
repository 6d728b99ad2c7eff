// The cashier's bills as the charging page reads and lists them, the cashier's 登记 that opens
// one, and 挂单 and submit with the lines the cashier adds at the desk.
#include <algorithm>
#include <map>
#include <set>

#include "fields.h"
#include "front-desk/charge_parts.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/dispense.h"

namespace business::charge {

namespace {

using ledger::countJson;
using svc::fail;
using svc::ok;

// The bill with its visit, record, groups and payments (ChargeBill).
Response chargeInfo(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择收费单");
  svc::Db& db = app.store().db();
  // The visit, doctor and department are LEFT joins, so a bill without a registration still comes
  // back with those columns null. The merchant and store in the WHERE make another shop's bill
  // answer 404 exactly like a missing one. Columns are read by position further down, so a new one
  // belongs at the end of the list, after patient_id at 21.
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
  // The discount is stored in tenths: 80 is sent as the integer 8, 85 as 8.5. A bill without a
  // stored discount sends 0, not null.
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
               {"totalPrice", fenToYuan(q.integer(4))},
               {"paymentPrice", fenToYuan(q.integer(5))},
               {"discount", discount},
               {"discountPrice", fenToYuan(q.integer(6))},
               {"refundPrice", fenToYuan(q.integer(7))},
               {"repaymentPrice", fenToYuan(q.integer(20))},
               {"paymentType", q.isNull(18) ? Json(nullptr) : Json(q.integer(18))},
               {"paymentTime", q.isNull(19) ? Json(nullptr) : Json(q.text(19))},
               {"createdAt", q.text(8)},
               {"chargeRecords", chargeRecords(db, *id)},
               {"chargeGroups", chargeGroups(app, db, who, *id)}};
  // Column 16 is the visit's id, null when the join found no visit. These keys are then absent
  // from the answer, while registration and the payment fields above are sent as null.
  if (!q.isNull(16)) {
    // Parsing runs with exceptions off, so broken or empty case text gives a discarded value
    // instead of a throw. That value is not an object, and the record goes out with an empty
    // caseContent.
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
  // Ten characters are taken as a bare date and completed with a time, so that a period of one day
  // covers the whole day: 2024-05-01 becomes 2024-05-01 00:00:00 as a start and 2024-05-01
  // 23:59:59 as an end. Other lengths pass unchanged, the empty text included.
  auto bound = [](std::string t, const char* time) {
    if (t.size() == 10) t += time;
    return t;
  };
  const std::string start = bound(req.queryValue("startTime"), " 00:00:00");
  std::string end = bound(req.queryValue("endTime"), " 23:59:59");
  // The times are compared as text. An empty start already sorts before every other text, but an
  // empty end would exclude every bill, so it becomes a text that sorts after the years before
  // 9999.
  if (end.empty()) end = "9999";
  const std::string condition = req.queryValue("condition");
  // The size is in bytes: in UTF-8 a common Chinese character takes three, so about 21 of them
  // fit.
  if (condition.size() > 64) return badRequest("查询条件过长");
  // Type 2 takes the bills with payment_type 2 and type 1 takes the rest, unpaid bills too,
  // because a null payment type counts as 0. An empty condition matches everything; otherwise it
  // is a substring test, case-blind only for the pinyin. For a bill without a patient the name and
  // mobile tests are null, so only its code can match. Above 1000 matches the oldest bills are
  // left out.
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
  // The results are kept in variables outside the lambda because the answer is built after the
  // write has ended. A refusal at any step comes back here as the response, and no bill is
  // answered.
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        auto reg = fileQuickRegistration(app, db, who, *body);
        // The code relies on refuse not returning: the std::get on the next line needs the variant
        // to hold the registration.
        if (auto* e = std::get_if<Response>(&reg)) refuse(*e);
        filed = std::get<FiledRegistration>(reg);
        code = issueVisitCode(db, "charge", "SF");
        const std::string now = nowText();
        // The prices are not set here; the bill has no lines yet, which is why the answer below
        // can give 0.00 without reading it back.
        db.run(
            "INSERT INTO charges (merchant_id, store_id, code, patient_id, registration_id, source, status, "
            "created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 2, ?, ?, ?, ?)",
            {who.merchantId, who.storeId, code, filed.patientId, filed.id, kAwaitingPayment, who.userId, now,
             now});
        chargeId = db.lastInsertId();
      }))
    return *refused;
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
}

// ---- save and submit ----

// What a desk line charges: its batch or service of the caller's institution, priced from what is
// stored (the unit's retail price, the smallest unit's split price, the service's price).
struct DeskPrice {
  // projectType is 1 for a drug and 2 for a service. A drug fills goodsId and inventoryId, a
  // service only serviceId, and the unused ids are stored as null; refuseUninsured depends on this
  // when it takes the first non-null of the batch and the service.
  std::int64_t projectType = 1, price = 0;
  std::optional<std::int64_t> goodsId, inventoryId, serviceId;
  std::string name, unit;
};

// Group type 7 is priced from the service catalogue, every other type from a stock batch. Nothing
// the line says about price or name is used; it only chooses the item and, where allowed, the
// unit. An item that cannot be sold ends the whole save through refuse.
DeskPrice deskPrice(App& app, svc::Db& db, const Identity& who, std::int64_t groupType, const Json& line) {
  DeskPrice p;
  const std::string unit = svc::asText(line.value("unit", Json()));
  if (groupType == 7) {
    p.projectType = 2;
    // serviceId is preferred, and projectId is read only when serviceId is missing or not a
    // number.
    auto id = svc::asInt(line.value("serviceId", Json()));
    if (!id) id = svc::asInt(line.value("projectId", Json()));
    auto s = id ? app.docs().get("medicalService", who.storeScope(), *id) : std::nullopt;
    if (!s) refuse("医疗服务项目不存在");
    p.serviceId = *id;
    p.name = textOf(*s, "projectName");
    const std::string priceUnit = textOf(*s, "priceUnit");
    p.unit = priceUnit.empty() ? textOf(*s, "unit") : priceUnit;
    const Json separate = s->value("isSeparate", Json());
    // The separate price needs all of it: the flag (true or 1), a unit named by the line, that
    // unit being the service's retailUnit, and a stored separate price. If one is missing the line
    // is not refused but charged at the normal price, in priceUnit or, when that is empty, in
    // unit.
    const bool bySeparate = (separate == true || svc::asInt(separate) == 1) && !unit.empty() &&
                            unit == textOf(*s, "retailUnit") && s->contains("separateRetailPrice");
    if (bySeparate) p.unit = unit;
    p.price = ledger::scaledPrice(bySeparate ? (*s)["separateRetailPrice"] : s->value("price", Json(0)))
                  .value_or(0);
    return p;
  }
  auto batch = svc::asInt(line.value("inventoryId", Json()));
  auto held = batch ? ledger::holdingOf(db, *batch) : std::nullopt;
  // A batch of another merchant or store gets the same answer as one that does not exist, so the
  // reply does not tell them apart.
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
  // With 盒 and 片 again, 盒 takes the retail price, 片 the split price if the drug's split flag is 1,
  // and a 片 line of a drug without the flag is refused, as is any third unit. The test for equal
  // units lets herbs with one unit through without the flag.
  if (byUnit)
    p.price = q.integer(0);
  else if (p.unit == u.minUnit && (q.integer(2) == 1 || u.minUnit == u.unit))
    p.price = q.integer(1);
  else
    refuse(held->drugName + "不能按" + p.unit + "销售");
  return p;
}

// Looks for the group before inserting it, so repeated saves keep adding to one group per type on
// a bill. On an existing group only the herbs' usage is replaced; for other types the caller
// passes an empty object, and what is stored stays.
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
  // A missing or null dose count means 1. An empty text or a fraction does not get this default
  // and goes on to the check below.
  const Json doses = sent.value("doseCount", Json(1));
  auto n = svc::asInt(doses.is_null() ? Json(1) : doses);
  if (!n || *n < 1 || *n > 999) refuse("剂数须为1到999的整数");
  usage["doseCount"] = *n;
  // Only these three texts are kept, each at most 200 bytes; other keys the page puts in usageInfo
  // are dropped. A missing one is stored too, in the text form asText gives it.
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
  // The price comes first because the refusals for a bad count name the item.
  const DeskPrice p = deskPrice(app, db, who, groupType, line);
  // The page edits num (the herbs' per-dose count); totalCount is its copy for the other desk lines.
  Fields f(line);
  // An emptied num counts as not sent, so the count is then read from totalCount.
  const char* const countField = f.has("num") && line["num"] != "" ? "num" : "totalCount";
  const std::int64_t num = f.count(countField, "数量须大于0");
  if (f.failed() || num == 0) refuse(p.name + "的数量须大于0");
  const std::string remark = svc::asText(line.value("remark", Json()));
  if (remark.size() > 200) refuse("备注内容过长");
  // The amount covers all doses, but num is stored per dose. For herbs with 10 per dose and 7
  // doses, the line keeps num 10, its amount is for 7 doses, and the trace codes further down get
  // 70. Other types pass 1 as doses.
  const auto lineFen = lineAmount(p.price, num, doses);
  if (!lineFen) refuse(p.name + "的数量须大于0");
  const std::int64_t amount = *lineFen;
  auto sentId = svc::asInt(line.value("id", Json()));
  if (sentId) {
    // The id must belong to this bill and to a group of the same type, so a line cannot be changed
    // through another bill, nor a herb line turned into a service line.
    auto q = db.query(
        R"sql(
SELECT c.status FROM charge_lines c JOIN charge_groups g ON g.id = c.group_id
 WHERE c.id = ? AND c.charge_id = ? AND g.type = ?
)sql",
        {*sentId, chargeId, groupType});
    if (!q.next()) refuse("收费项目不存在");
    // Only statuses 0 and 1 may be edited; a line already locked for payment or further along
    // keeps its price and count.
    if (q.integer(0) != 0 && q.integer(0) != 1) refuse("该项目" + statusName(q.integer(0)) + "，不能修改");
    // Item, unit and price are all written again, so saving an old line moves it to the price
    // stored now. The status is left alone, since markCoverage sets it for drugs afterwards.
    db.run(
        R"sql(
UPDATE charge_lines
   SET project_type = ?, goods_id = ?, inventory_id = ?, service_id = ?, project_name = ?, unit = ?,
       price = ?, num = ?, amount = ?, remark = ?, updated_at = ?
 WHERE id = ?
)sql",
        {p.projectType, p.goodsId ? svc::Value(*p.goodsId) : svc::Value(nullptr),
         p.inventoryId ? svc::Value(*p.inventoryId) : svc::Value(nullptr),
         p.serviceId ? svc::Value(*p.serviceId) : svc::Value(nullptr), p.name, p.unit, p.price, num, amount,
         remark, now, *sentId});
  } else {
    db.run(
        R"sql(
INSERT INTO charge_lines (charge_id, group_id, project_type, goods_id, inventory_id, service_id,
                          project_name, unit, price, num, amount, remark, created_at, updated_at)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
)sql",
        {chargeId, groupId, p.projectType, p.goodsId ? svc::Value(*p.goodsId) : svc::Value(nullptr),
         p.inventoryId ? svc::Value(*p.inventoryId) : svc::Value(nullptr),
         p.serviceId ? svc::Value(*p.serviceId) : svc::Value(nullptr), p.name, p.unit, p.price, num, amount,
         remark, now, now});
    sentId = db.lastInsertId();
  }
  // A missing or null list leaves the line's stored trace codes untouched, while an empty list is
  // still passed on. The line must be written first, because a new line has its id only after the
  // insert.
  if (line.contains("traceCodeList") && !line["traceCodeList"].is_null())
    storeTraceCodes(db, who, chargeId, *sentId, num * doses, p.projectType, line["traceCodeList"]);
  return *sentId;
}

// Lines 0 and 1 of the bill: a drug line whose batch cannot give it (beside what is locked, and
// after the bill's earlier lines of the same batch) is 0, every other 1.
void markCoverage(svc::Db& db, std::int64_t chargeId) {
  struct L {
    std::int64_t id, batch, base;
  };
  // The lines are collected first and the query closed with its block, because the loop below
  // updates the same table the query reads.
  std::vector<L> lines;
  {
    // Locked lines are left out, so their status is not reset here, and so are services, which
    // have no batch. The order by id decides who gets scarce stock: the earlier line.
    auto q = db.query(
        "SELECT c.id, c.inventory_id, c.num, c.unit, g.type, g.usage_info FROM charge_lines c "
        "JOIN charge_groups g ON g.id = c.group_id WHERE c.charge_id = ? AND c.status IN (0, 1) "
        "AND c.project_type = 1 ORDER BY c.id",
        {chargeId});
    while (q.next()) {
      auto held = ledger::holdingOf(db, q.integer(1));
      auto per = held ? ledger::perUnit(held->units, q.text(3)) : std::nullopt;
      const std::int64_t doses = q.integer(4) == 5 ? dosesOf(Json::parse(q.text(5), nullptr, false)) : 1;
      // The count is turned into the batch's base quantity, herbs multiplied by their doses. The
      // division comes first, so a perUnit of 24 times the scale gives the factor 24. A batch or
      // unit that cannot be resolved gets the largest integer, which marks the line as not
      // covered.
      lines.push_back({q.integer(0), q.integer(1),
                       per ? q.integer(2) * doses * (*per / ledger::kQuantityScale) : INT64_MAX});
    }
  }
  std::map<std::int64_t, std::int64_t> left;  // batch -> available
  for (const L& l : lines) {
    if (!left.count(l.batch)) {
      auto held = ledger::holdingOf(db, l.batch);
      // A batch with more locked than held would give a negative rest; it is treated as 0.
      left[l.batch] = held ? std::max<std::int64_t>(0, held->available()) : 0;
    }
    // An uncovered line takes nothing, so a smaller later one may still fit. With 10 available and
    // lines of 6, 5 and 4, the 6 is covered and leaves 4, the 5 gets status 0, and the 4 gets
    // status 1.
    const bool covered = l.base <= left[l.batch];
    if (covered) left[l.batch] -= l.base;
    db.run("UPDATE charge_lines SET status = ? WHERE id = ?", {covered ? 1 : 0, l.id});
  }
}

// The id is a service's for projectType 2 and a batch's otherwise, with the goods reached through
// the batch. An item that is not found gives an empty code, the same as one without a code, so
// both are refused for insurance.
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
  // Only lines in status 2 are looked at, so a submit has to lock its lines before calling this;
  // called earlier it would find nothing to refuse.
  auto q = db.query(
      "SELECT project_type, coalesce(inventory_id, service_id), project_name FROM charge_lines "
      "WHERE charge_id = ? AND status = 2 ORDER BY id",
      {chargeId});
  while (q.next())
    if (chsCodeOf(app, db, who, q.integer(0), q.integer(1)).empty())
      refuse("项目【" + q.text(2) + "】不支持医保，请选择其他支付方式");
}

// A submit for the insurance marks the bill as waiting for its settlement (the insurance list shows
// it 待结算); a submit for another payment type takes the mark off. The payment overwrites it.
void markInsuranceAsked(svc::Db& db, std::int64_t chargeId, std::optional<std::int64_t> paymentType) {
  // A submit that names no payment type leaves an earlier mark as it is.
  if (!paymentType) return;
  // Only the insurance type is written; any other choice stores null. A bill asked for with type 6
  // and then submitted with type 1 therefore ends with no payment type, not with 1. The status
  // test keeps the type of a bill beyond these two states from being overwritten.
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
  // The field errors are gathered and answered here, before anything is written.
  if (auto e = f.error()) return *e;
  if (flag != "save" && flag != "submit") return badRequest("操作类型错误");
  const Json sentId = body->value("id", Json());
  // A missing, null or empty id all open a new desk bill. The 0 on the next line only fills the
  // variable and is replaced by the inserted row's id.
  const bool desk = sentId.is_null() || sentId == "";
  auto id = desk ? std::optional<std::int64_t>(0) : svc::asInt(sentId);
  if (!id) return badRequest("收费单不存在");
  Json answer;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        const std::string now = nowText();
        std::int64_t chargeId = *id;
        if (desk) {
          // The bill is inserted inside the same write as its lines, so a later refusal, such as
          // for having no items, leaves no empty bill behind.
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
                    {"paymentPrice", fenToYuan(bill.total)},
                    {"totalPrice", fenToYuan(bill.total)},
                    {"status", bill.status}};
          return;
        }
        // The result is not used; the call stands as the check that a bill in this status may be
        // changed, and so comes before the first line is written.
        billLife().move("修改", bill.status);
        // Holds the ids of the lines sent, doctor's and desk's alike. Being a set, it counts a
        // line sent twice once.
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
              // A line without a usable id is looked up as 0, which matches no row, as SQLite
              // numbers its rows from 1. It is refused there, so the uses of lineId below always
              // have a value.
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
          // A group without lines creates nothing and changes nothing: herbs sent with a new dose
          // count but no lines keep their old count.
          if (lines.empty()) continue;
          const Json usage = *type == 5 ? deskUsage(g) : Json::object();
          const std::int64_t groupId = deskGroup(db, chargeId, *type, usage, now);
          const std::int64_t doses = *type == 5 ? usage["doseCount"].get<std::int64_t>() : 1;
          // This also reaches saved herb lines that the page did not send. Each dose is rounded
          // half up before multiplying: a price times num of 250000 gives 3 per dose, so 7 doses
          // cost 21, not the 18 that rounding at the end would give. Locked lines keep their
          // amount.
          if (*type == 5)
            // The dose count is the group's: every herb line of it is priced again with it.
            db.run(
                "UPDATE charge_lines SET amount = ((price * num + 50000) / 100000) * ?1 WHERE group_id = ?2 "
                "AND "
                "status IN (0, 1)",
                {doses, groupId});
          for (const auto& l : lines)
            ticked.insert(writeDeskLine(app, db, who, chargeId, groupId, *type, doses, l, now));
        }
        // Only a new desk bill needs a line; an existing bill may be saved with none ticked.
        if (desk && ticked.empty()) refuse("暂无收费项目");
        // Runs after all lines are written, because each line's coverage depends on the bill's
        // other lines of the same batch, and before the submit, which picks lines by their status.
        markCoverage(db, chargeId);
        if (flag == "submit") {
          std::size_t chargeable = 0;
          // A ticked line whose status does not allow the submit is passed over, not refused. The
          // submit fails only when the changed rows add up to zero.
          for (auto lineId : ticked)
            chargeable += db.run(
                "UPDATE charge_lines SET status = ?, updated_at = ? WHERE id = ? "
                "AND status IN (SELECT value FROM json_each(?))",
                {lineLife().to("提交"), now, lineId, lineLife().fromList("提交")});
          if (chargeable == 0) refuse("暂无收费项目");
          if (paymentType == kInsuranceType) refuseUninsured(app, db, who, chargeId);
          markInsuranceAsked(db, chargeId, paymentType);
          db.run("UPDATE charges SET status = ?, updated_at = ? WHERE id = ?",
                 {billLife().to("提交"), now, chargeId});
          setTotal(db, chargeId, 2);
        } else {
          setTotal(db, chargeId, 1);
        }
        // Read again because the status and total were changed in the database, not in the bill
        // held here.
        bill = billOrRefuse(db, who, chargeId);
        answer = {{"id", bill.id},
                  {"code", bill.code},
                  {"createdAt", bill.createdAt},
                  {"paymentPrice", fenToYuan(bill.total)},
                  {"totalPrice", fenToYuan(bill.total)},
                  {"status", bill.status}};
      }))
    return *refused;
  return ok(answer, flag == "save" ? "挂单成功" : "提交成功");
}

}  // namespace

// The two writes are bound to pages: opening a bill is allowed from the charging and the
// outpatient page, saving only from the charging page. The two reads ask for Access::User and no
// page.
void billRoutes(App& app, svc::Router& r) {
  const std::string c = "/charge-api/v1/charge";
  route(r, app, "POST", c + "/store", pages({"/charge-m/charge", "/outpatient-m/outpatient"}), storeCharge);
  route(r, app, "GET", c + "/info", Access::User, chargeInfo);
  route(r, app, "GET", c + "/list", Access::User, chargeList);
  route(r, app, "POST", c + "/save", pages({"/charge-m/charge"}), saveCharge);
}

}  // namespace business::charge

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
//
// This file keeps what the bill's files share (charge_parts.h), the lines' trace codes and the
// visit's bill; charge_bills.cpp reads, opens and saves bills, charge_payments.cpp takes payments
// and closes bills, charge_refunds.cpp refunds them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "fields.h"
#include "front-desk/charge_parts.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "ledger.h"

namespace business {

namespace charge {

using ledger::countJson;
using svc::fail;
using svc::ok;

namespace {

const char* const kStatusNames[] = {"已退", "待收费", "收费中", "已收费", "已退费",
                                    "记账", "记账",   "已还",   ""};
const char* const kPaymentTypeNames[] = {"", "现金", "记账", "银联", "微信", "支付宝", "医保"};

}  // namespace

const Lifecycle& billLife() {
  static const Lifecycle table = [] {
    std::vector<Lifecycle::State> states;
    states.reserve(std::size(kStatusNames));
    for (std::int64_t code = 0; code < static_cast<std::int64_t>(std::size(kStatusNames)); ++code)
      states.push_back({code, kStatusNames[code]});
    using Move = Lifecycle::Move;
    return Lifecycle("收费单", states,
                     {Move{.verb = "修改", .from = {kAwaitingPayment}},
                      Move{.verb = "删除项目", .from = {kAwaitingPayment}},
                      Move{.verb = "提交", .from = {kAwaitingPayment}, .to = kCharging},
                      Move{.verb = "收费",
                           .from = {kCharging},
                           .said = {{kAwaitingPayment, "该收费单尚未提交，请先提交后再收费"}}},
                      Move{.verb = "关闭", .from = {kAwaitingPayment, kCharging}, .to = kClosed},
                      Move{.verb = "退费", .from = {kPaid, kOnAccount, kRepaid, kBillReturned}}});
  }();
  return table;
}

const Lifecycle& lineLife() {
  static const Lifecycle table("收费项目",
                               {{kLineUnticked, "不可收费"},
                                {kLineAwaiting, "待收费"},
                                {kLineCharging, "收费中"},
                                {kLinePaid, "已收费"},
                                {kLineRefunded, "已退费"},
                                {kLineClosed, "已关闭"},
                                {kLineReturned, "已退药"}},
                               {{"提交", {kLineAwaiting}, kLineCharging},
                                {"收费", {kLineCharging}, kLinePaid},
                                {"关闭", {kLineUnticked, kLineAwaiting, kLineCharging}, kLineClosed},
                                {"退药", {kLinePaid, kLineReturned}, kLineReturned},
                                {"退费", {kLinePaid, kLineReturned}, kLineRefunded}});
  return table;
}

// ---- amounts ----

// An amount of yuan with at most two decimals, in fen; nullopt when it is not one.
std::optional<std::int64_t> fenOf(const Json& yuan) {
  auto scaled = ledger::scaledPrice(yuan);
  if (!scaled || *scaled % 100 != 0) return std::nullopt;
  return *scaled / 100;
}

// A line's amount in fen: unit price (1/10000 yuan) times count (thousandths) rounded to the fen,
// then times the doses (a desk herb's per-dose amount is rounded once, as the charging page shows
// it, so what the page asks is what is booked); nullopt beyond the bound of a line
// (Fields::kMostLineFen).
std::optional<std::int64_t> lineAmount(std::int64_t price, std::int64_t num, std::int64_t doses) {
  auto once = Fields::lineFen(static_cast<__int128>(price) * num, static_cast<__int128>(1000) * 100);
  if (!once) return std::nullopt;
  return Fields::lineFen(static_cast<__int128>(*once) * doses, 1);
}

// The discounted total less the 优惠 amount: the payable of a bill. discount in tenths of 折
// (10-100), nullopt for none.
std::int64_t payableOf(std::int64_t total, std::optional<std::int64_t> discount, std::int64_t discountPrice) {
  const std::int64_t discounted =
      discount ? roundedDivision(static_cast<__int128>(total) * *discount, 100) : total;
  return discounted - discountPrice;
}

std::string statusName(std::int64_t status) { return status >= 0 && status <= 8 ? kStatusNames[status] : ""; }
std::string paymentTypeName(std::int64_t type) {
  return type >= 1 && type <= 6 ? kPaymentTypeNames[type] : "";
}

std::int64_t dosesOf(const Json& usage) {
  auto n = usage.is_object() ? svc::asInt(usage.value("doseCount", Json())) : std::nullopt;
  return n && *n >= 1 ? *n : 1;
}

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

namespace {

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
               {"countPrice", fenToYuan(q.integer(8))},
               {"groupCode", q.text(10)},
               {"remark", q.text(11)},
               {"status", q.integer(12)},
               {"paymentPrice", paid},
               {"traceCodeList", traceCodesOf(db, q.integer(0))}};
  // A line in 8 waits for the refund of what the pharmacy took back: the refund dialog opens it
  // with that count as refundNum. refundedNum is what was refunded in every status, so that what is
  // left of a line (settled again after a revocation) can be told in status 8 too.
  // A desk herb's refunds are kept per dose and answered, like its dispensing, whole.
  const std::int64_t refunded = groupType == 5 ? q.integer(14) * doses : q.integer(14);
  line["refundNum"] = countJson(refunded);
  line["refundedNum"] = countJson(refunded);
  if (q.integer(12) == 8) {
    auto back = db.query("SELECT drug_return_num FROM charge_lines WHERE id = ?", {q.integer(0)});
    if (back.next()) line["refundNum"] = countJson(std::max<std::int64_t>(0, back.integer(0) - refunded));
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

}  // namespace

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
                   {"paymentPrice", fenToYuan(q.integer(3))},
                   {"paymentType", q.integer(4)},
                   {"paymentTypeName", paymentTypeName(q.integer(4))},
                   {"operator", q.text(5)}});
  }
  return out;
}

namespace {

// A bill's total is a running total its lines add to, request after request: held to what the
// columns and the pages' two-decimal amounts keep exact, so that no later sum overflows.
void boundTotal(svc::Db& db, std::int64_t chargeId) {
  auto q = db.query("SELECT total_price FROM charges WHERE id = ?", {chargeId});
  if (q.next() && q.integer(0) > Fields::kMostTotalFen) refuse("收费金额过大");
}

}  // namespace

void setTotal(svc::Db& db, std::int64_t chargeId, std::int64_t lineStatus) {
  db.run(
      "UPDATE charges SET total_price = (SELECT coalesce(sum(amount), 0) FROM charge_lines WHERE charge_id = "
      "?1 "
      "AND status = ?2), payment_price = 0, updated_at = ?3 WHERE id = ?1",
      {chargeId, lineStatus, nowText()});
  boundTotal(db, chargeId);
}

namespace {

// ---- the doctor station's lines on the bill ----

void recount(svc::Db& db, std::int64_t chargeId) {
  db.run(
      "UPDATE charges SET total_price = (SELECT coalesce(sum(amount), 0) FROM charge_lines "
      "WHERE charge_id = ?1 AND status = 1), updated_at = ?2 WHERE id = ?1",
      {chargeId, nowText()});
  boundTotal(db, chargeId);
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

// ---- trace codes of a line ----

Response saveTraceCodes(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t lineId = f.id("chargeProjectId", "请选择收费项目");
  Json list = f.list("traceCodeList");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "溯源码添加成功", [&](svc::Db& db) {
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

// A bill's trace code is reported to the insurance once.
const Lifecycle& traceCodeLife() {
  static const Lifecycle table("追溯码", {{0, "未上报"}, {1, "已上报"}}, {{"上报", {0}, 1}});
  return table;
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
      changed += db.run(R"sql(
          UPDATE charge_trace_codes SET status = ?5, reported_at = ?1
          WHERE id = ?2 AND status IN (SELECT value FROM json_each(?6))
            AND charge_id IN (SELECT id FROM charges WHERE merchant_id = ?3 AND store_id = ?4))sql",
                        {now, id, who.merchantId, who.storeId, traceCodeLife().to("上报"),
                         traceCodeLife().fromList("上报")});
  });
  return ok(Json{{"updated", changed}}, "操作成功");
}

}  // namespace

}  // namespace charge

using charge::dropEmptyGroups;
using charge::groupFor;
using charge::kAwaitingPayment;
using charge::recount;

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
  charge::billRoutes(app, r);
  charge::paymentRoutes(app, r);
  charge::refundRoutes(app, r);
  route(r, app, "POST", c + "/project/traceCode/save",
        pages({"/charge-m/charge", "/pharmacy-m/dispensing/outpatient"}), charge::saveTraceCodes);
  route(r, app, "GET", c + "/project/traceCode/list", Access::User, charge::traceCodeList);
  route(r, app, "POST", c + "/project/traceCode/status/update",
        pages({"/charge-m/charge", "/chs/outpatient/settlement"}), charge::updateTraceCodeStatus);
}

}  // namespace business
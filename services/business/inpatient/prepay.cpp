// The deposit account (预交款) of a stay in hospital: records appended in integer fen, a receipt
// above zero and a refund below, each by the logged-in user. The account is summed from the records
// and the stay's fee lines on every read. A refund is held, inside the write's transaction, to what
// the account can pay back (deposits less what the stay used), so two refunds sent at once cannot
// together pay back more than was there.
#include <cmath>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "inpatient/admission_parts.h"
#include "inpatient/inpatient.h"
#include "rules.h"

namespace business::admission {

AccountFigures accountFigures(svc::Db& db, std::int64_t admissionId) {
  const Figures f = figuresOf(db, admissionId);
  AccountFigures a;
  // Until executions are booked as they fall due, no fee waits to be booked: the estimate is what
  // was used.
  a.estimated = f.used;
  a.used = f.used;
  a.total = f.total;
  a.balance = f.balance();
  auto q = db.query(
      "SELECT coalesce(sum(amount), 0) FROM inpatient_fee_lines WHERE admission_id = ? AND status IN (1, 2) "
      "AND fee_time BETWEEN ? AND ?",
      {admissionId, nowText().substr(0, 10) + " 00:00:00", nowText().substr(0, 10) + " 23:59:59"});
  q.next();
  a.today = q.integer(0);
  return a;
}

namespace {

using svc::fail;
using svc::ok;

constexpr const char* kBadAmount = "金额格式错误，最多两位小数且不超过九位整数";
// Below 10^9 yuan: ten or more integer digits are refused.
constexpr std::int64_t kAmountLimitYuan = 1'000'000'000;

// An amount in yuan (a number or a plain decimal text, a minus allowed) as fen; nullopt for more
// than two decimals, ten or more integer digits, or anything that is no plain amount.
std::optional<std::int64_t> amountFen(const Json& v) {
  if (v.is_number_integer()) {
    const std::int64_t y = v.get<std::int64_t>();
    if (y <= -kAmountLimitYuan || y >= kAmountLimitYuan) return std::nullopt;
    return y * 100;
  }
  if (v.is_number_float()) {
    const double y = v.get<double>();
    if (!std::isfinite(y) || std::fabs(y) >= static_cast<double>(kAmountLimitYuan)) return std::nullopt;
    const double cents = y * 100;
    const auto fen = std::llround(cents);
    if (std::fabs(cents - static_cast<double>(fen)) > 1e-6) return std::nullopt;
    return fen;
  }
  if (!v.is_string()) return std::nullopt;
  std::string s = v.get<std::string>();
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  const auto point = s.find('.');
  const std::string whole = s.substr(0, point);
  const std::string decimals = point == std::string::npos ? "" : s.substr(point + 1);
  if (whole.empty() || whole.size() > 9 || !allDigits(whole)) return std::nullopt;
  if (point != std::string::npos && (decimals.empty() || decimals.size() > 2 || !allDigits(decimals)))
    return std::nullopt;
  std::string cents = decimals;
  cents.resize(2, '0');
  const std::int64_t fen = std::stoll(whole) * 100 + std::stoll(cents);
  return negative ? -fen : fen;
}

Response account(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req, "admissionId");
  if (!id) return badRequest("住院编号错误");
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  auto stay = stayJson(app, who, *id, seesPatientIdCards(app, who));
  if (!stay) return fail(404, "住院登记不存在");
  const Figures f = figuresOf(db, *id);
  const AccountFigures figures = accountFigures(db, *id);
  Json records = Json::array();
  auto q = db.query(
      "SELECT r.id, r.amount, r.change_type, r.pay_type, r.print_receipt, r.created_at, r.user_name "
      "FROM prepay_records r WHERE r.admission_id = ? ORDER BY r.id",
      {*id});
  while (q.next())
    records.push_back({{"id", q.integer(0)},
                       {"inpatientAdmissionId", *id},
                       {"inpatientNo", (*stay)["inpatientNo"]},
                       {"amount", fenJson(q.integer(1))},
                       {"changeType", q.integer(2)},
                       {"type", q.integer(2)},
                       {"payType", q.text(3)},
                       {"printReceipt", q.integer(4)},
                       {"createdAt", q.text(5)},
                       {"createName", q.text(6)}});
  return ok(Json{{"inpatientAdmissionId", *id},
                 {"inpatientNo", (*stay)["inpatientNo"]},
                 {"bedNo", (*stay)["bedNo"]},
                 {"admissionDate", (*stay)["admissionDate"]},
                 {"patientDetail", (*stay)["patientDetail"]},
                 {"hospitalDays", (*stay)["hospitalDays"]},
                 {"inpatientStatus", (*stay)["inpatientStatus"]},
                 {"estimatedAmount", fenJson(figures.estimated)},
                 {"usedAmount", fenJson(figures.used)},
                 {"totalAmount", fenJson(figures.total)},
                 {"balanceAmount", fenJson(figures.balance)},
                 {"status", prepayStatus(f, (*stay)["inpatientStatus"].get<std::int64_t>())},
                 {"inpatientPrepayRecordModels", records}});
}

// InpatientSettlementStatus 3 已结算.
constexpr std::int64_t kSettledStay = 3;

// The deposit moves a settled stay still takes, read under the write lock: the refund its
// settlement left due (待退费), paid once for exactly that amount, and the receipt that takes such a
// refund back before a recall. Anything else is refused as the seal refuses it.
void settledDeposit(svc::Db& db, std::int64_t admissionId, std::int64_t changeType, std::int64_t fen,
                    const char* verb) {
  auto s = db.query("SELECT refund_fen FROM inpatient_settlements WHERE admission_id = ? AND status = 1",
                    {admissionId});
  const std::int64_t due = s.next() ? s.integer(0) : 0;
  const std::int64_t balance = figuresOf(db, admissionId).balance();
  if (changeType == 1 && due > 0 && balance == due) {
    if (-fen != due) refuse("退款金额须为结算应退金额" + fenToYuan(due) + "元");
    return;
  }
  if (changeType == 0 && due > 0 && balance == 0) {
    if (fen != due) refuse("收回退款金额须为已退金额" + fenToYuan(due) + "元");
    return;
  }
  refuseSealedStay(db, admissionId, verb);
}

Response saveRecord(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  if (!f.has("inpatientAdmissionId") || (*body)["inpatientAdmissionId"] == "") f.fail("请选择住院登记");
  const std::int64_t admissionId = f.id("inpatientAdmissionId", "请选择住院登记");
  const std::string number = f.text("inpatientNo", nullptr, 32);
  const std::int64_t changeType = f.integer("changeType", "变更方式不正确", 0, 1);
  std::string payType = f.text("payType", nullptr, 16, "支付方式不正确");
  if (payType.empty()) payType = "0";
  std::int64_t printReceipt = 0;
  if (f.has("printReceipt")) {
    const Json& p = (*body)["printReceipt"];
    printReceipt =
        p.is_boolean() ? (p.get<bool>() ? 1 : 0) : f.integer("printReceipt", "打印收据不正确", 0, 1);
  }
  if (!f.has("amount") || (*body)["amount"] == "") f.fail("请输入预交金额");
  if (auto e = f.error()) return *e;
  auto fen = amountFen((*body)["amount"]);
  if (!fen) return badRequest(kBadAmount);
  if (changeType == 0 && *fen <= 0) return badRequest("预交金额必须大于0");
  if (changeType == 1 && *fen >= 0) return badRequest("退款金额不正确");
  std::string userName;
  {
    auto u = app.store().db().query(
        "SELECT coalesce(nullif(real_name, ''), username) FROM users WHERE id = ?", {who.userId});
    if (u.next()) userName = u.text(0);
  }
  std::int64_t recordId = 0;
  Figures after;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        auto q = db.query(
            "SELECT a.inpatient_status, coalesce(a.inpatient_no, ''), coalesce(c.settlement_status, 1) "
            "FROM admissions a LEFT JOIN admission_care c ON c.admission_id = a.id "
            "WHERE a.id = ? AND a.merchant_id = ? AND a.store_id = ?",
            {admissionId, who.merchantId, who.storeId});
        if (!q.next()) refuse("住院登记不存在", 404);
        if (!number.empty() && number != q.text(1)) refuse("住院号与住院登记不符");
        // The page sends "0" when no way of paying was picked; anything else names one of the
        // institution's ways of paying.
        if (payType != "0" && !dictItem(db, "PAYMENT_TYPE", payType)) refuse("支付方式不正确");
        // The stay's deposits are a running total the account and the settlement read back.
        if (!Fields::addFen(figuresOf(db, admissionId).total, *fen)) refuse("预交金额过大");
        const char* verb = changeType == 0 ? "收预交款" : "退预交款";
        if (q.integer(2) == kSettledStay) {
          settledDeposit(db, admissionId, changeType, *fen, verb);
        } else {
          refuseSealedStay(db, admissionId, verb);
          if (q.integer(0) != kInHospital) refuse("该患者不在院，不能办理预交款");
          if (changeType == 1) {
            // Read under the write lock: a refund committed a moment ago counts.
            const Figures now = figuresOf(db, admissionId);
            if (now.balance() <= 0) refuse("当前没有可退款金额");
            if (-*fen > now.balance()) refuse("退款金额超过可退款金额" + fenToYuan(now.balance()) + "元");
          }
        }
        db.run(
            "INSERT INTO prepay_records (admission_id, amount, change_type, pay_type, print_receipt, "
            "user_id, "
            "user_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {admissionId, *fen, changeType, payType, printReceipt, who.userId, userName, nowText()});
        recordId = db.lastInsertId();
        after = figuresOf(db, admissionId);
      }))
    return *refused;
  return ok(Json{{"id", recordId},
                 {"inpatientAdmissionId", admissionId},
                 {"amount", fenJson(*fen)},
                 {"totalAmount", fenJson(after.total)},
                 {"balanceAmount", fenJson(after.balance())}},
            changeType == 0 ? "操作成功" : "退款成功");
}

}  // namespace

void prepayRoutes(App& app, svc::Router& r) {
  const std::string p = "/inpatient-api/v1/inpatient";
  route(r, app, "GET", p + "/inpatientPrepayAccount/:admissionId", Access::User, account);
  route(r, app, "POST", p + "/inpatientPrepayRecord/save", admissionPages(), saveRecord);
}

}  // namespace business::admission

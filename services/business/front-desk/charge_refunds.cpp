// Refunds of paid bills.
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
  return writeTransaction(app.store(), "操作成功", [&](svc::Db& db) {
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
      // No id names no line of the bill: refused as the lookup below would.
      if (!lineId) refuse("收费项目不存在");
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

void refundRoutes(App& app, svc::Router& r) {
  const std::string c = "/charge-api/v1/charge";
  route(r, app, "POST", c + "/refund", pages({"/charge-m/charge", "/charge-m/charge-query"}), refundCharge);
}

}  // namespace business::charge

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

// 退费 of part or all of a paid bill: each count (whole units, or all that is left) against what is
// left of its line (num less what was refunded) and, for a quantity the pharmacy handed out, against
// what it took back and was not refunded yet. The refund gives back the paid share the line no
// longer keeps (its remaining quantity's share, rounded to the fen; a line refunded whole gives back
// exactly what it was paid). Fully refunded lines are 已退费, and the bill too once every paid line
// is. The codes received are marked returned. A bill paid by the insurance is refunded only while it
// has no effective settlement (never settled again after a revocation, or revoked by the refund).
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
    billLife().move("退费", bill.status);
    if (bill.paymentType == kInsuranceType) {
      auto q = db.query("SELECT 1 FROM chs_settlements WHERE charge_id = ? AND status = 1", {chargeId});
      if (q.next()) refuse("该收费单的医保结算尚未撤销，请先撤销医保结算后再退费");
    }
    const std::string now = nowText();
    db.run(
        R"sql(
INSERT INTO charge_payments (merchant_id, store_id, charge_id, kind, payment_type, amount, cashier_id,
                             created_at)
VALUES (?, ?, ?, 'refund', ?, 0, ?, ?)
)sql",
        {who.merchantId, who.storeId, chargeId, bill.paymentType.value_or(1), who.userId, now});
    const std::int64_t refundId = db.lastInsertId();
    std::int64_t total = 0;
    std::set<std::int64_t> seen;
    for (const auto& e : list) {
      auto lineId = e.is_object() ? svc::asInt(e.value("id", Json())) : std::nullopt;
      // No id names no line of the bill: refused as the lookup below would.
      if (!lineId) refuse("收费项目不存在");
      auto q = db.query(
          R"sql(
SELECT c.num, c.refund_num, c.paid_price, c.status, g.type, c.project_name, g.usage_info, c.drug_return_num
  FROM charge_lines c JOIN charge_groups g ON g.id = c.group_id
 WHERE c.id = ? AND c.charge_id = ?
)sql",
          {lineId.value_or(0), chargeId});
      if (!q.next()) refuse("收费项目不存在");
      if (!seen.insert(*lineId).second) refuse("收费项目重复");
      const std::int64_t status = q.integer(3), groupType = q.integer(4);
      // A desk herb counts per dose on its line (num and refund_num); its refunds, like its
      // dispensing and returns, count the whole quantity (per dose times the doses).
      const std::int64_t doses = groupType == 5 ? dosesOf(Json::parse(q.text(6), nullptr, false)) : 1;
      const std::int64_t num = q.integer(0) * doses, refunded = q.integer(1) * doses,
                         paid = q.isNull(2) ? 0 : q.integer(2), returned = q.integer(7);
      const std::string name = q.text(5);
      if (!lineLife().allows("退费", status)) refuse(name + statusName(status) + "，不能退费");
      // The cashier does not start a refund of herbs; what the pharmacy took back (8) is refunded
      // like any line, the goods being back.
      if (groupType == 5 && status != kLineReturned) refuse("暂不支持中药材退费");
      Fields line(e);
      const std::int64_t count = line.count("refundNum", "退款数量需要大于0");
      if (line.failed() || count == 0) refuse("退款数量需要大于0");
      if (count > num - refunded) refuse(name + "退款数量不能大于可退数量");
      // Whole units of the line, or all that is left of it (a herb's 7.5 g).
      if (count % 1000 != 0 && count != num - refunded) refuse(name + "的退款数量须为整数");
      // A herb's refund is kept per dose, so it comes in whole doses' worth.
      if (count % doses != 0) refuse(name + "的退款数量须为剂数的整数倍");
      // What the pharmacy handed out comes back through its return first: a dispensed quantity is
      // refunded only as far as it was returned; what was never handed out is refunded at once.
      const std::int64_t out = dispense::handedOut(db, *lineId);
      const std::int64_t refundable = num - refunded - std::max<std::int64_t>(0, out - returned);
      if (count > refundable)
        refuse(name + "已发药，" +
               (refundable > 0 ? "最多可退" + countJson(refundable).dump() + "，" : std::string()) +
               "请先退药再退费");
      // The line keeps the share of its paid amount that its remaining quantity is worth (rounded
      // to the fen), so what an insurance settles again of it is that share exactly.
      auto given =
          db.query("SELECT coalesce(sum(amount), 0) FROM charge_refund_lines WHERE line_id = ?", {*lineId});
      given.next();
      const std::int64_t left = num - refunded - count;
      const std::int64_t keep = static_cast<std::int64_t>((static_cast<__int128>(paid) * left * 2 + num) /
                                                          (static_cast<__int128>(num) * 2));
      const std::int64_t amount = std::max<std::int64_t>(0, paid - given.integer(0) - keep);
      total += amount;
      db.run("INSERT INTO charge_refund_lines (payment_id, line_id, num, amount) VALUES (?, ?, ?, ?)",
             {refundId, *lineId, count, amount});
      dispense::takeOffRefunded(db, *lineId, count, num - refunded);
      // Refunded whole, the line is 已退费; a returned line whose refunds cover what came back is
      // 已收费 again for the rest.
      db.run(R"sql(
          UPDATE charge_lines SET refund_num = refund_num + ?1,
            status = CASE WHEN refund_num + ?1 = num THEN ?5
                          WHEN status = ?6 AND (refund_num + ?1) * ?4 >= drug_return_num THEN ?7
                          ELSE status END,
            updated_at = ?2
          WHERE id = ?3)sql",
             {count / doses, now, *lineId, doses, lineLife().to("退费"), kLineReturned, kLinePaid});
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

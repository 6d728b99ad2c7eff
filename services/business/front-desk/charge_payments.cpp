// Payments of submitted bills, repayments of 记账 bills, closing a bill and taking a line off it,
// and the settlement of a bill by the insurance.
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

// ---- payment ----

// Books the submitted bill paid: its locked lines 3 with their share of the payable, the bill 3
// (记账: 6 with the payable due), a payment row under the cashier, the visit lines following, and
// the drug groups filed as the dispense record (dispensed at once with dispenseNow).
void bookPayment(svc::Db& db, const Identity& who, const Bill& bill, std::int64_t paymentType,
                 std::optional<std::int64_t> discount, std::int64_t discountPrice, std::int64_t payable,
                 bool dispenseNow) {
  // One timestamp serves the lines, the bill and the payment row, so the rows of one payment carry
  // the same time.
  const std::string now = nowText();
  // Each line's share of the payable in proportion to its amount; the last takes what rounding left,
  // so the shares sum to the payable exactly.
  std::vector<std::pair<std::int64_t, std::int64_t>> lines;
  {
    // Only lines in a state that 收费 starts from take a share; an unticked line keeps its state and
    // gets no paid price. The order by id fixes which line is last and so takes the rounding
    // remainder.
    auto q = db.query(
        "SELECT id, amount FROM charge_lines WHERE charge_id = ? "
        "AND status IN (SELECT value FROM json_each(?)) ORDER BY id",
        {bill.id, lineLife().fromList("收费")});
    while (q.next()) lines.emplace_back(q.integer(0), q.integer(1));
  }
  std::int64_t given = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // With total 1000, payable 900 and lines of 333, 333 and 334 fen, the first two get 299 each
    // (299.7 cut down) and the last gets 900 - 598 = 302. The product is taken in 128 bits so that
    // it cannot overflow, and a bill with total 0 skips the division.
    const std::int64_t share =
        i + 1 == lines.size()
            ? payable - given
            : (bill.total == 0 ? 0
                               : static_cast<std::int64_t>(static_cast<__int128>(lines[i].second) * payable /
                                                           bill.total));
    given += share;
    db.run("UPDATE charge_lines SET status = ?, paid_price = ?, updated_at = ? WHERE id = ?",
           {lineLife().to("收费"), share, now, lines[i].first});
  }
  const bool onAccount = paymentType == kOnAccountType;
  // payment_price holds the whole payable even for 记账, where repayment_price starts at the same
  // amount and is what repayCharge and refundCharge count down. Other payment types leave nothing
  // due.
  db.run(
      "UPDATE charges SET status = ?, payment_price = ?, discount = ?, discount_price = ?, payment_type = ?, "
      "payment_time = ?, repayment_price = ?, paid_by = ?, updated_at = ? WHERE id = ?",
      {onAccount ? kOnAccount : kPaid, payable, discount ? svc::Value(*discount) : svc::Value(nullptr),
       discountPrice, paymentType, now, onAccount ? payable : 0, who.userId, now, bill.id});
  // A 记账 bill gets its payment row too, with type 2 and the full payable, although the debt is
  // still open; the money later taken for it is filed under the kind 'repayment'.
  db.run(
      "INSERT INTO charge_payments (merchant_id, store_id, charge_id, kind, payment_type, amount, "
      "cashier_id, "
      "created_at) VALUES (?, ?, ?, 'payment', ?, ?, ?, ?)",
      {who.merchantId, who.storeId, bill.id, paymentType, payable, who.userId, now});
  // Runs after the loop above, because the visit lines copy the states the charge lines have by
  // now.
  followVisitLines(db, bill.id);
  dispense::createForCharge(db, who, bill.id, dispenseNow);
}

// The discount: empty or 0 is none; else 1 to 10 with one decimal, in tenths.
std::optional<std::int64_t> discountOf(const Json& v) {
  if (v.is_null() || v == "") return std::nullopt;
  // The scaled value is in 1/10000, so 8.5 gives 85000 and returns 85, while 8.55 gives 85500,
  // which leaves 500 over 1000 and is refused. Text that is no number yields no value, which does
  // not equal 0 and so reaches the refusal instead of passing as no discount.
  auto scaled = ledger::scaledPrice(v);
  if (scaled == 0) return std::nullopt;
  if (!scaled || *scaled % 1000 != 0 || *scaled < 10000 || *scaled > 100000)
    refuse("折扣须为1到10之间的数，最多一位小数");
  return *scaled / 1000;
}

// The amount booked is computed from the stored total, and the one sent is only compared with it.
// For a total of 10000 fen, discount 8.5 and 优惠 5 yuan, the payable is 8500 - 500 = 8000 fen, so
// the page must send 80.
Response payCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t chargeId = f.id("chargeId", "请选择收费单");
  // The range admits 医保 (6) so that it gets its own answer below; such a bill is booked through
  // settleChargeByInsurance.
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
  return writeTransaction(app.store(), "支付成功", [&](svc::Db& db) {
    const Bill bill = billOrRefuse(db, who, chargeId);
    // Called for its check alone: the state the bill ends in depends on the payment type and is
    // set by bookPayment.
    billLife().move("收费", bill.status);
    const auto discount = discountOf(body->value("discount", Json()));
    // The 优惠 amount is passed as 0 here to get the discounted total by itself, which is the limit
    // the 优惠 amount is held against.
    const std::int64_t discounted = payableOf(bill.total, discount, 0);
    if (*discountPrice > discounted) refuse("优惠金额须大于等于0且小于合计金额");
    const std::int64_t payable = discounted - *discountPrice;
    if (*sentPayable != payable)
      refuse("应收金额与收费单不符（应收 " + fenToYuan(payable) + "），请刷新后重试");
    bookPayment(db, who, bill, paymentType, discount, *discountPrice, payable, dispenseNow);
  });
}

// 还款 of a bill charged to account, up to what is still due; paid off it is 已还.
Response repayCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t chargeId = f.id("chargeId", "请选择收费单");
  // Repayment stops at 5, so 医保 cannot repay a debt, and 记账 is refused below since it would pay
  // one debt with another.
  const std::int64_t paymentType = f.integer("paymentType", "请选择还款方式", 1, 5);
  if (auto e = f.error()) return *e;
  if (paymentType == kOnAccountType) return badRequest("还款方式不能为记账");
  auto amount = fenOf(body->value("paymentPrice", Json()));
  if (!amount || *amount <= 0) return badRequest("请输入还款金额");
  return writeTransaction(app.store(), "还款成功", [&](svc::Db& db) {
    const Bill bill = billOrRefuse(db, who, chargeId);
    if (bill.status != kOnAccount) refuse("该收费单无待还金额");
    if (*amount > bill.repayment) refuse("还款金额不能大于待还金额");
    // The check above keeps this from going below zero. Of 5000 fen due, paying 3000 leaves 2000
    // and the bill stays 记账; paying the other 2000 makes it 已还.
    const std::int64_t due = bill.repayment - *amount;
    const std::string now = nowText();
    db.run("UPDATE charges SET repayment_price = ?, status = ?, updated_at = ? WHERE id = ?",
           {due, due == 0 ? kRepaid : kOnAccount, now, chargeId});
    // The method of this repayment is kept only in this row; the bill's own payment_type stays 记账.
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
  // The id may come in the query or in the body; a body that cannot be read ends in the same
  // answer as a missing id.
  if (!id) {
    auto body = svc::jsonObjectBody(req);
    if (body) id = idOf(*body);
  }
  if (!id) return badRequest("请选择收费单");
  return writeTransaction(app.store(), "关闭成功", [&](svc::Db& db) {
    const Bill bill = billOrRefuse(db, who, *id);
    // The move is checked before any line is touched, and it also gives the state written to the
    // bill below.
    const std::int64_t closed = billLife().move("关闭", bill.status);
    const std::string now = nowText();
    db.run(
        "UPDATE charge_lines SET status = ?, updated_at = ? WHERE charge_id = ? "
        "AND status IN (SELECT value FROM json_each(?))",
        {lineLife().to("关闭"), now, *id, lineLife().fromList("关闭")});
    db.run("UPDATE charges SET status = ?, updated_at = ? WHERE id = ?", {closed, now, *id});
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
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    // The join to the bill limits the line to the caller's merchant and store, so another store's
    // line is answered like one that does not exist.
    auto q = db.query(
        "SELECT c.charge_id, g.type, c.group_id FROM charge_lines c JOIN charge_groups g ON g.id = "
        "c.group_id "
        "JOIN charges ch ON ch.id = c.charge_id WHERE c.id = ? AND ch.merchant_id = ? AND ch.store_id = ?",
        {id, who.merchantId, who.storeId});
    if (!q.next()) refuse("收费项目不存在", 404);
    const std::int64_t chargeId = q.integer(0), type = q.integer(1), groupId = q.integer(2);
    // Group types 0 to 4 come from the doctor station, 5 to 7 are the desk's own.
    if (type < 5) refuse("医生开具的项目不能在收费台删除");
    const Bill bill = billOrRefuse(db, who, chargeId);
    billLife().move("删除项目", bill.status);
    // The trace codes reference the line and the line references its group, so rows are deleted in
    // that order to satisfy the foreign keys.
    db.run("DELETE FROM charge_trace_codes WHERE line_id = ?", {id});
    db.run("DELETE FROM charge_lines WHERE id = ?", {id});
    // The group goes only when this was its last line; ?1 reuses the group id bound to the first
    // placeholder.
    db.run(
        "DELETE FROM charge_groups WHERE id = ? AND NOT EXISTS (SELECT 1 FROM charge_lines WHERE group_id "
        "= ?1)",
        {groupId});
    // Summed after the delete, so the total no longer holds the removed line.
    setTotal(db, chargeId, 1);
  });
}

}  // namespace

void paymentRoutes(App& app, svc::Router& r) {
  const std::string c = "/charge-api/v1/charge";
  route(r, app, "POST", c + "/payment", pages({"/charge-m/charge"}), payCharge);
  route(r, app, "POST", c + "/repayment", pages({"/charge-m/charge"}), repayCharge);
  route(r, app, "POST", c + "/close", pages({"/charge-m/charge"}), closeCharge);
  route(r, app, "POST", c + "/project/delete", pages({"/charge-m/charge"}), deleteChargeProject);
}

}  // namespace business::charge

namespace business {

using charge::billOf;
using charge::bookPayment;
using charge::kAwaitingPayment;
using charge::kCharging;
using charge::kInsuranceType;
using charge::kPaid;
using charge::statusName;

// Returns nothing on success and the reason as text otherwise. It opens no transaction itself, and
// a refusal caught from bookPayment may follow writes already made, so the caller must keep the
// writes only when nothing is returned.
std::optional<std::string> settleChargeByInsurance(svc::Db& db, const Identity& who, std::int64_t chargeId,
                                                   std::optional<std::int64_t> medfee) {
  auto bill = billOf(db, who, chargeId);
  if (!bill) return "收费单不存在";
  const bool again = bill->paymentType == kInsuranceType && bill->status == kPaid;
  if (bill->status == kCharging || again) {
    // A first settlement covers the whole total; a repeated one covers what refunds left, so 10000
    // fen paid with 3000 refunded must be settled at 7000. A missing medfee equals no amount and
    // is refused as 为空.
    const std::int64_t left = again ? bill->payment - bill->refund : bill->total;
    if (medfee != left)
      return "医疗费总额" + (medfee ? fenToYuan(*medfee) : std::string("为空")) + "与收费单待结算金额" +
             fenToYuan(left) + "不一致";
  }
  if (bill->status == kCharging) {
    try {
      // Insurance takes no discount, so the payable is the total. The drugs are filed but not
      // dispensed at once.
      bookPayment(db, who, *bill, kInsuranceType, std::nullopt, 0, bill->total, false);
    } catch (const ledger::Refused& e) {
      return e.what();
    }
    return std::nullopt;
  }
  // A bill paid by the insurance whose settlement was revoked is settled again without a second payment.
  if (again) return std::nullopt;
  if (bill->status == kAwaitingPayment) return "该收费单尚未提交，不能医保结算";
  return "该收费单" + statusName(bill->status) + "，不能医保结算";
}

}  // namespace business

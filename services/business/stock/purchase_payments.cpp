// Payments of accepted purchase orders and the purchase history of a drug.
#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/purchasing_parts.h"
#include "stock/stock.h"

namespace business {

namespace {

using ledger::countJson;
using purchasing::callerOrder;
using purchasing::Order;
using purchasing::rowCount;
using purchasing::Warehousing;
using svc::fail;
using svc::ok;

// --- payments and the purchase history -------------------------------------------------------

// paymentType: "1" 银行卡支付, "2" 支付宝支付, "3" 微信支付, "4" 线下支付, "5" 其他.
bool isPaymentType(const std::string& t) { return t.size() == 1 && t[0] >= '1' && t[0] <= '5'; }

// Records one payment against a stocked-in order. The request is checked in full before the
// transaction opens; the checks that depend on the order's state run inside it, next to the writes
// that rely on them.
Response savePurchasePayment(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t orderId = f.id("purchaseOrderId", "请选择采购单");
  const Json amount = f.amount("paymentPrice", "付款金额格式错误", true);
  const std::string channel = f.text("paymentType", "请选择付款方式", 8);
  const std::string payee = f.text("payee", "请输入领款人", 64, "领款人过长");
  const std::string remark = f.text("remark", nullptr, 500, "备注过长");
  // Field errors are gathered by f and answered here in one place, so the values read above must
  // not be acted on before this line.
  if (auto e = f.error()) return *e;
  // Null has to be turned away first, because the sign test below treats whatever is not a number
  // as a string.
  if (amount.is_null()) return badRequest("请输入付款金额");
  // The amount may arrive as a JSON number or as a string, so the sign is read from the value or
  // from a leading '-'. This gives negatives their own message ahead of the format check.
  const bool negative = amount.is_number() ? amount.get<double>() < 0 : amount.get<std::string>()[0] == '-';
  if (negative) return badRequest("付款金额必须大于0");
  auto scaled = ledger::scaledPrice(amount);
  if (!scaled) return badRequest("付款金额格式错误");
  // Payments are kept in fen: a fraction of a fen cannot be paid out.
  if (*scaled % 100 != 0) return badRequest("付款金额最多保留两位小数");
  // The scaled amount counts hundredths of a fen: 12.34 becomes 123400 and then 1234 fen, while
  // 12.345 becomes 123450 and was refused above for its remainder of 50. The division is therefore
  // exact.
  const std::int64_t fen = *scaled / 100;
  // With negatives already refused, this catches a zero amount.
  if (fen <= 0) return badRequest("付款金额必须大于0");
  if (!isPaymentType(channel)) return badRequest("付款方式错误");
  // The balance check, the payment row and the order's running total belong in one transaction;
  // split apart, the order could disagree with the sum of its payments.
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto o = purchasing::readOrder(db, who, orderId);
    if (!o) return fail(404, "采购单不存在");
    if (o->warehousing != Warehousing::StockedIn) return badRequest("采购单未入库，不能付款");
    std::int64_t paid = 0, returned = 0;
    {
      // The order was found just above in the same transaction, so a row is expected here. The
      // inner block ends the query before the writes start.
      auto q = db.query("SELECT payment_price, return_price FROM purchase_order WHERE id = ?", {orderId});
      q.next();
      paid = q.integer(0);
      returned = q.integer(1);
    }
    // All in fen. A total of 10000 with 3000 paid and 2000 returned leaves 5000 pending, so a
    // payment of 5001 is refused.
    const std::int64_t pending = o->totalPrice - paid - returned;
    if (pending <= 0) return badRequest("采购单已付清");
    if (fen > pending) return badRequest("付款金额不能超过待付采购金额");
    // A bank transfer goes to the supplier's account as it stands now.
    std::string bankName, bankCard;
    // The account is copied into the payment row, so the payment list shows it without consulting
    // the supplier again. For other channels, or when the supplier document is not found, both
    // fields stay empty and the payment is still saved.
    if (channel == "1")
      if (auto s = app.docs().get("provider", who.merchantScope(), o->supplierId)) {
        bankName = textOf(*s, "bankName");
        bankCard = textOf(*s, "bankCard");
      }
    const std::string code = documents::issueNumber(db, "FK", who.merchantId);
    (void)documents::claimNumber(db, "FK", code, who.merchantId);
    db.run(
        "INSERT INTO purchase_payment (order_id, code, amount, payment_type, bank_name, bank_card_number, "
        "payee, "
        "remark, created_by, created_by_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {orderId, code, fen, channel, bankName, bankCard, payee, remark, who.userId,
         documents::userName(db, who.userId), nowText()});
    // The paid sum grows by this payment, and the status becomes 2 when it clears the pending
    // amount exactly, otherwise 1. With 5000 pending, paying 4000 gives 1 and a later 1000 gives
    // 2.
    db.run(
        "UPDATE purchase_order SET payment_price = payment_price + ?, payment_status = ?, updated_at = ? "
        "WHERE id = ?",
        {fen, std::int64_t{fen == pending ? 2 : 1}, nowText(), orderId});
    return ok(Json{{"paymentCode", code}});
  });
}

Response purchasePaymentList(App& app, const Request& req, const Identity& who) {
  svc::Db& db = app.store().db();
  Fields f = Fields::query(req);
  // callerOrder yields either an order or a ready error response; the response is passed on as it
  // is, and std::get below is valid only after that test.
  auto got = callerOrder(db, who, f);
  if (auto* r = std::get_if<Response>(&got)) return *r;
  auto q = db.query(
      "SELECT id, code, amount, payment_type, bank_name, bank_card_number, payee, remark, created_by_name, "
      "created_at FROM purchase_payment WHERE order_id = ? ORDER BY id",
      {std::get<Order>(got).id});
  // Starting from an explicit array makes an order without payments answer with an empty list
  // rather than null.
  Json list = Json::array();
  while (q.next())
    list.push_back(Json{{"id", q.integer(0)},
                        {"paymentCode", q.text(1)},
                        {"paymentPrice", fenJson(q.integer(2))},
                        {"paymentType", q.text(3)},
                        {"bankName", q.text(4)},
                        {"bankCardNumber", q.text(5)},
                        {"payee", q.text(6)},
                        {"remark", q.text(7)},
                        {"createdByName", q.text(8)},
                        {"createdAt", q.text(9)}});
  return ok(std::move(list));
}

// What one drug was bought at before, newest first: the lines of the institution's approved orders
// on the asked side (pharmacies or warehouses).
Response purchaseHistory(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  const std::int64_t projectId = f.id("projectId", "请选择药品");
  // An absent or empty parameter becomes 0, meaning both sides; otherwise the value must be 1 or
  // 2.
  const std::int64_t type = f.has("pharmacyWarehouseType") && !req.queryValue("pharmacyWarehouseType").empty()
                                ? f.integer("pharmacyWarehouseType", "参数错误", 1, 2)
                                : std::int64_t{0};
  if (auto e = f.error()) return *e;
  // Shared by the count and the page query so that the total matches the listed rows. The type is
  // bound twice: with 0 the first comparison lets every holder type through, with 1 or 2 the
  // second one decides.
  const std::string where =
      " FROM purchase_order_line l JOIN purchase_order o ON o.id = l.order_id WHERE o.merchant_id = ? AND "
      "o.store_id = ? AND o.status = 2 AND l.goods_id = ? AND (? = 0 OR o.holder_type = ?)";
  const std::vector<svc::Value> args = {who.merchantId, who.storeId, projectId, type, type};
  svc::Db& db = app.store().db();
  const std::int64_t total = rowCount(db, where, args);
  // The count binds just the five filter values, so the page size and offset go onto a copy, in
  // the order of LIMIT and OFFSET.
  auto page = args;
  page.emplace_back(paging->pageSize);
  page.emplace_back(paging->offset());
  // The line id breaks ties between orders created at the same time, and between lines of one
  // order; without it, rows could repeat or go missing across pages.
  auto q = db.query(
      "SELECT l.id, o.id, o.code, o.supplier_name, l.project_name, l.spec, l.approval, l.enterprise, "
      "l.purchase_unit, l.num, l.purchase_price, l.total_price, l.batch_no, o.created_at, l.unit" +
          where + " ORDER BY o.created_at DESC, l.id DESC LIMIT ? OFFSET ?",
      page);
  Json list = Json::array();
  // Columns are read by position, so a change to the SELECT must be matched here. The unit price
  // and the line total use different converters, priceJson and fenJson, which are not
  // interchangeable.
  while (q.next())
    list.push_back(Json{{"id", q.integer(0)},
                        {"purchaseOrderId", q.integer(1)},
                        {"purchaseOrderCode", q.text(2)},
                        {"supplierName", q.text(3)},
                        {"projectName", q.text(4)},
                        {"spec", q.text(5)},
                        {"approval", q.text(6)},
                        {"enterprise", q.text(7)},
                        {"purchaseUnit", q.text(8)},
                        {"num", countJson(q.integer(9))},
                        {"purchasePrice", ledger::priceJson(q.integer(10))},
                        {"totalPrice", fenJson(q.integer(11))},
                        {"batchNo", q.text(12)},
                        {"createdAt", q.text(13)},
                        {"unit", q.text(14)}});
  return ok(svc::pageResult(std::move(list), total));
}

}  // namespace

namespace purchasing {

// The two reads are open with Access::User, while saving a payment takes the access given by
// purchasePages().
void paymentRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/purchase/order";
  route(r, app, "GET", p + "/project/detail", Access::User, purchaseHistory);
  route(r, app, "GET", p + "/payment/list", Access::User, purchasePaymentList);
  route(r, app, "POST", p + "/payment/save", purchasePages(), savePurchasePayment);
}

}  // namespace purchasing

}  // namespace business

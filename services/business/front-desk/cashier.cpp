// Cashier area: each cashier's takings and their settlement at the end of a shift. Every payment,
// repayment and refund the charge area books is a charge_payments row under the cashier who booked
// it (from the token); the rows no settlement holds yet are the cashier's open takings. A
// settlement closes exactly the open takings its accountUuId names, the caller's own, and keeps
// their summary per settlement type as it stood then.
#include <map>
#include <set>

#include "common/crypto.h"
#include "fields.h"
#include "front-desk/front_desk.h"
#include "rules.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

constexpr std::int64_t kDeskSale = 3;      // bill source: a desk sale without a visit
constexpr std::int64_t kRetail = 1;        // settlement type 药品零售
constexpr std::int64_t kPriced = 2;        // settlement type 划价收费
constexpr std::int64_t kRefundedLine = 4;  // charge line 已退费

// One row of the open takings with the amount it counts with.
struct Entry {
  std::int64_t id = 0, chargeId = 0, paymentType = 0, amount = 0, counted = 0, discount = 0;
  std::string kind;
  std::int64_t accountType = kPriced;
};

// The caller's open takings in the order they were booked. A line refunded whole (已退费) whose
// payment and every refund of it are among these rows is left out: its paid share leaves the
// payment and its refunds leave the refunds, so a bill paid and refunded within one shift settles
// as nothing. A refund of a line paid in an earlier settlement still counts: that money went out
// during this shift.
std::vector<Entry> openTakings(svc::Db& db, const Identity& who) {
  std::vector<Entry> rows;
  auto q = db.query(
      "SELECT p.id, p.charge_id, p.kind, p.payment_type, p.amount, c.source, "
      "c.total_price - c.payment_price FROM charge_payments p JOIN charges c ON c.id = p.charge_id "
      "WHERE p.merchant_id = ? AND p.store_id = ? AND p.cashier_id = ? AND NOT EXISTS "
      "(SELECT 1 FROM cashier_settlement_payments s WHERE s.payment_id = p.id) ORDER BY p.id",
      {who.merchantId, who.storeId, who.userId});
  while (q.next()) {
    Entry e;
    e.id = q.integer(0);
    e.chargeId = q.integer(1);
    e.kind = q.text(2);
    e.paymentType = q.integer(3);
    e.amount = e.counted = q.integer(4);
    e.accountType = q.integer(5) == kDeskSale ? kRetail : kPriced;
    e.discount = e.kind == "payment" ? std::max<std::int64_t>(0, q.integer(6)) : 0;
    rows.push_back(e);
  }
  std::map<std::int64_t, std::size_t> byId, paymentOfCharge;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    byId[rows[i].id] = i;
    if (rows[i].kind == "payment") paymentOfCharge[rows[i].chargeId] = i;
  }
  for (const auto& [chargeId, payment] : paymentOfCharge) {
    auto lines =
        db.query("SELECT id, coalesce(paid_price, 0) FROM charge_lines WHERE charge_id = ? AND status = ?",
                 {chargeId, kRefundedLine});
    while (lines.next()) {
      std::vector<std::pair<std::size_t, std::int64_t>> refunds;
      bool within = true;
      auto r = db.query("SELECT payment_id, amount FROM charge_refund_lines WHERE line_id = ?",
                        {lines.integer(0)});
      while (r.next()) {
        auto it = byId.find(r.integer(0));
        if (it == byId.end()) {
          within = false;
          break;
        }
        refunds.emplace_back(it->second, r.integer(1));
      }
      if (!within || refunds.empty()) continue;
      rows[payment].counted -= std::min(rows[payment].counted, lines.integer(1));
      for (auto [row, amount] : refunds) rows[row].counted -= std::min(rows[row].counted, amount);
    }
  }
  return rows;
}

// Names exactly the rows a start closes: a row booked since, or another cashier's rows, give
// another id.
std::string takingsId(const Identity& who, const std::vector<Entry>& rows) {
  std::string names =
      std::to_string(who.merchantId) + ":" + std::to_string(who.storeId) + ":" + std::to_string(who.userId);
  for (const Entry& e : rows) {
    names += ',';
    names += std::to_string(e.id);
  }
  return svc::sha256Hex(names).substr(0, 32);
}

// The summary of one settlement type, in fen.
struct Summary {
  std::int64_t cash = 0, member = 0, unionPay = 0, weChat = 0, aliPay = 0, medical = 0, bookKeep = 0,
               refund = 0, discount = 0;
  std::set<std::int64_t> bills;
  std::int64_t price() const {
    return cash + member + unionPay + weChat + aliPay + medical + bookKeep - refund;
  }
};

std::map<std::int64_t, Summary> summarise(const std::vector<Entry>& rows) {
  std::map<std::int64_t, Summary> out;
  for (const Entry& e : rows) {
    // A row left out whole (its lines refunded within the takings) does not count its bill either.
    if (e.amount > 0 && e.counted == 0) continue;
    Summary& s = out[e.accountType];
    s.bills.insert(e.chargeId);
    if (e.kind == "refund") {
      s.refund += e.counted;
      continue;
    }
    s.discount += e.discount;
    // A repayment is money in the drawer for an amount 记账③ counted when the bill went on
    // account: it joins its payment column and leaves 记账③, so 结算金额 (①+②+③ less the refunds)
    // counts each bill once, and 记账③ is what is owed anew (below 0 when more of an earlier
    // shift's accounts was repaid).
    if (e.kind == "repayment") s.bookKeep -= e.counted;
    switch (e.paymentType) {
      case 1:
        s.cash += e.counted;
        break;
      case 2:
        s.bookKeep += e.counted;
        break;
      case 3:
        s.unionPay += e.counted;
        break;
      case 4:
        s.weChat += e.counted;
        break;
      case 5:
        s.aliPay += e.counted;
        break;
      case 6:
        s.medical += e.counted;
        break;
      default:
        s.cash += e.counted;
        break;
    }
  }
  return out;
}

// A summary row as CashierSettleTable reads it; both settlement-type fields, as the charge query
// reads accountType (1, 2) and the cashier settlement source (1, 0).
Json summaryRow(const std::string& cashier, std::int64_t accountType, const Summary& s, std::int64_t price,
                std::int64_t count, const Json& time) {
  return {{"merchantUserName", cashier},
          {"accountType", accountType},
          {"source", accountType == kRetail ? 1 : 0},
          {"accountTime", time},
          {"accountPrice", fenToYuan(price)},
          {"accountCount", count},
          {"cashCount", fenToYuan(s.cash)},
          {"userCount", fenToYuan(s.member)},
          {"unionPayCount", fenToYuan(s.unionPay)},
          {"weChatPayCount", fenToYuan(s.weChat)},
          {"aliPayCount", fenToYuan(s.aliPay)},
          {"medicalCount", fenToYuan(s.medical)},
          {"bookKeepCount", fenToYuan(s.bookKeep)},
          {"refundPrice", fenToYuan(s.refund)},
          {"discountPrice", fenToYuan(s.discount)}};
}

std::string cashierName(svc::Db& db, std::int64_t userId) {
  auto q = db.query(
      "SELECT coalesce(json_extract(profile, '$.userName'), real_name, username) FROM users WHERE id = ?",
      {userId});
  return q.next() ? q.text(0) : "";
}

// The caller's open takings, one row per settlement type, and the id a start must name.
Response unsettledGroups(App& app, const Request&, const Identity& who) {
  svc::Db& db = app.store().db();
  const std::vector<Entry> rows = openTakings(db, who);
  Json children = Json::array();
  const std::string name = cashierName(db, who.userId);
  for (const auto& [type, s] : summarise(rows))
    children.push_back(
        summaryRow(name, type, s, s.price(), static_cast<std::int64_t>(s.bills.size()), nullptr));
  return ok(Json{{"accountUuId", rows.empty() ? Json(nullptr) : Json(takingsId(who, rows))},
                 {"children", children}});
}

// Closes the caller's open takings named by accountUuid, in one transaction: refused when the id
// is not that of the caller's takings as they stand now (another's, or rows booked since).
Response startSettlement(App& app, const Request& req, const Identity& who) {
  const std::string uuid = req.queryValue("accountUuid");
  if (uuid.empty()) return badRequest("暂无待结算的收费记录");
  return writeTransaction(app.store(), "结算成功", [&](svc::Db& db) {
    const std::vector<Entry> rows = openTakings(db, who);
    if (rows.empty()) refuse("暂无待结算的收费记录");
    if (uuid != takingsId(who, rows)) refuse("结算数据已变化，请刷新后重试");
    db.run(
        "INSERT INTO cashier_settlements (merchant_id, store_id, cashier_id, uuid, settled_at) VALUES (?, "
        "?, ?, ?, ?)",
        {who.merchantId, who.storeId, who.userId, uuid, nowText()});
    const std::int64_t id = db.lastInsertId();
    for (const Entry& e : rows)
      db.run(
          "INSERT INTO cashier_settlement_payments (settlement_id, payment_id, counted_amount) VALUES (?, "
          "?, ?)",
          {id, e.id, e.counted});
    for (const auto& [type, s] : summarise(rows))
      db.run(
          "INSERT INTO cashier_settlement_groups (settlement_id, account_type, account_price, "
          "account_count, "
          "cash, member, union_pay, we_chat, ali_pay, medical, book_keep, refund_price, discount_price) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {id, type, s.price(), static_cast<std::int64_t>(s.bills.size()), s.cash, s.member, s.unionPay,
           s.weChat, s.aliPay, s.medical, s.bookKeep, s.refund, s.discount});
  });
}

// The institution's settled summaries, newest first. The settlement type comes as accountType
// ("1" 药品零售, "2" 划价收费: the charge query) or source ("1", "0": the cashier settlement);
// userName is part of the cashier's name; the time range bounds the settlement time, a plain date
// standing for its whole day.
Response settledGroupPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  const std::string status = req.queryValue("status");
  if (!status.empty() && status != "2") return badRequest("结算状态错误");
  std::int64_t type = 0;
  const std::string accountType = req.queryValue("accountType"), source = req.queryValue("source");
  if (!accountType.empty()) {
    if (accountType != "1" && accountType != "2") return badRequest("结算类型错误");
    type = accountType == "1" ? kRetail : kPriced;
  } else if (!source.empty()) {
    if (source != "1" && source != "0") return badRequest("结算类型错误");
    type = source == "1" ? kRetail : kPriced;
  }
  const std::string userName = req.queryValue("userName");
  if (userName.size() > 64) return badRequest("查询条件过长");
  auto start = calendarBound(req.queryValue("startTime"), false);
  auto end = calendarBound(req.queryValue("endTime"), true);
  if (!start || !end) return badRequest("结算时间格式错误");
  const std::string where =
      "FROM cashier_settlement_groups g JOIN cashier_settlements s ON s.id = g.settlement_id "
      "LEFT JOIN users u ON u.id = s.cashier_id WHERE s.merchant_id = ?1 AND s.store_id = ?2 "
      "AND (?3 = 0 OR g.account_type = ?3) "
      "AND (?4 = '' OR instr(coalesce(json_extract(u.profile, '$.userName'), u.real_name, u.username, ''), "
      "?4) > 0) "
      "AND (?5 = '' OR s.settled_at >= ?5) AND (?6 = '' OR s.settled_at <= ?6) ";
  const std::vector<svc::Value> args = {who.merchantId, who.storeId, type, userName, *start, *end};
  svc::Db& db = app.store().db();
  auto counted = db.query("SELECT count(*) " + where, args);
  counted.next();
  std::vector<svc::Value> pageArgs = args;
  pageArgs.emplace_back(paging->pageSize);
  pageArgs.emplace_back(paging->offset());
  auto q = db.query(
      "SELECT coalesce(json_extract(u.profile, '$.userName'), u.real_name, u.username, ''), g.account_type, "
      "s.settled_at, g.account_price, g.account_count, g.cash, g.member, g.union_pay, g.we_chat, g.ali_pay, "
      "g.medical, g.book_keep, g.refund_price, g.discount_price, s.id " +
          where + "ORDER BY s.settled_at DESC, s.id DESC, g.account_type LIMIT ?7 OFFSET ?8",
      pageArgs);
  Json list = Json::array();
  while (q.next()) {
    Summary s;
    s.cash = q.integer(5);
    s.member = q.integer(6);
    s.unionPay = q.integer(7);
    s.weChat = q.integer(8);
    s.aliPay = q.integer(9);
    s.medical = q.integer(10);
    s.bookKeep = q.integer(11);
    s.refund = q.integer(12);
    s.discount = q.integer(13);
    Json row = summaryRow(q.text(0), q.integer(1), s, q.integer(3), q.integer(4), q.text(2));
    row["id"] = q.integer(14);
    list.push_back(row);
  }
  return ok(Json{{"list", list}, {"total", counted.integer(0)}});
}

}  // namespace

void cashierRoutes(App& app, svc::Router& r) {
  const std::string c = "/charge-api/v1/charge";
  route(r, app, "GET", c + "/chs/unsettled/group", Access::User, unsettledGroups);
  // The start is a GET with the id, as the cashier pages send it; it writes once per id.
  route(r, app, "GET", c + "/chs/page", pages({"/charge-m/charge-settle"}), startSettlement);
  route(r, app, "GET", c + "/settled/group/page", Access::User, settledGroupPage);
}

}  // namespace business

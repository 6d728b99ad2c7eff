// What the cashier's bill files share (charge.cpp, charge_bills.cpp, charge_payments.cpp,
// charge_refunds.cpp): the bill's states, the refusal and write wrapper, the amounts, the bill row,
// its trace codes and its answer pieces, and each file's routes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "business.h"
#include "rules.h"

namespace business::charge {

inline constexpr std::int64_t kAwaitingPayment = 1;  // 待收费
inline constexpr std::int64_t kCharging = 2;         // 收费中
inline constexpr std::int64_t kPaid = 3;             // 已收费
inline constexpr std::int64_t kOnAccount = 6;        // 记账, repayment open
inline constexpr std::int64_t kRepaid = 7;           // 已还
inline constexpr std::int64_t kClosed = 0;
inline constexpr std::int64_t kRefunded = 4;  // 已退费
// No write leads a bill to 8; a refund takes one there as it takes the lines' 8 (已退药).
inline constexpr std::int64_t kBillReturned = 8;
// The bill's moves, refused in the cashier's words ("该收费单已收费，不能关闭"): 修改 and 删除项目 of
// a bill 待收费, 提交 (to 收费中), 收费 (the payment names 已收费 or 记账), 关闭 (to 0) and 退费 of a
// charged bill (the refund names where it ends).
const Lifecycle& billLife();

// A bill line's states: 0 not chargeable (unticked, or its stock short), 1 待收费, 2 收费中,
// 3 已收费, 4 已退费, 5 已关闭, 8 已退药 (a drug back at the pharmacy, its refund still due).
inline constexpr std::int64_t kLineUnticked = 0, kLineAwaiting = 1, kLineCharging = 2, kLinePaid = 3,
                              kLineRefunded = 4, kLineClosed = 5, kLineReturned = 8;
// The lines' moves: 提交 (待收费 to 收费中), 收费 (收费中 to 已收费), 关闭 (an open line to 已关闭),
// 退药 (a charged line to 已退药) and 退费 (a charged or returned line, 已退费 once refunded whole).
const Lifecycle& lineLife();

inline constexpr std::int64_t kOnAccountType = 2;  // PaymentType 记账
inline constexpr std::int64_t kInsuranceType = 6;  // PaymentType 医保
inline constexpr std::int64_t kDeskSale = 3;       // source: a desk sale without a visit

// Amounts (fenToYuan gives the yuan text of fen; counts are read by Fields::count): yuan with at
// most two decimals in fen; a line's amount in fen from its unit price (1/10000 yuan), count
// (thousandths) and doses; the discounted total less the 优惠 amount (discount in tenths of 折,
// 10-100).
std::optional<std::int64_t> fenOf(const Json& yuan);
std::optional<std::int64_t> lineAmount(std::int64_t price, std::int64_t num, std::int64_t doses);
std::int64_t payableOf(std::int64_t total, std::optional<std::int64_t> discount, std::int64_t discountPrice);
std::string statusName(std::int64_t status);
std::string paymentTypeName(std::int64_t type);
std::int64_t dosesOf(const Json& usage);

// The bill row, when it is the caller's; billOrRefuse refuses "收费单不存在" (404) otherwise.
struct Bill {
  std::int64_t id = 0, status = 0, source = 0, total = 0, payment = 0, discountPrice = 0, refund = 0,
               repayment = 0;
  std::optional<std::int64_t> discount, paymentType, registrationId, patientId;
  std::string code, createdAt;
};
std::optional<Bill> billOf(svc::Db& db, const Identity& who, std::int64_t id);
Bill billOrRefuse(svc::Db& db, const Identity& who, std::int64_t id);
// The visit lines take the state of their charge lines: paid 已收费, refunded 已退费, closed 已关闭.
void followVisitLines(svc::Db& db, std::int64_t chargeId);
// The total of the bill's lines of lineStatus, its payment cleared.
void setTotal(svc::Db& db, std::int64_t chargeId, std::int64_t lineStatus);

// A line's trace codes as the lists answer them, and the codes a call files on a line.
Json traceCodesOf(svc::Db& db, std::int64_t lineId);
void storeTraceCodes(svc::Db& db, const Identity& who, std::int64_t chargeId, std::int64_t lineId,
                     std::int64_t num, std::int64_t projectType, const Json& list);
// The bill's groups with their lines, and its payment records, as the charging page reads them.
Json chargeGroups(App& app, svc::Db& db, const Identity& who, std::int64_t chargeId);
Json chargeRecords(svc::Db& db, std::int64_t chargeId);

// The routes of each file; chargeRoutes calls them.
void billRoutes(App& app, svc::Router& r);
void paymentRoutes(App& app, svc::Router& r);
void refundRoutes(App& app, svc::Router& r);

}  // namespace business::charge

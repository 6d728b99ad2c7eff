// Purchase orders as the stock-in reads and closes them. An order (purchase_order) is bought by one
// institution for one of its pharmacies or warehouses from one supplier; its lines
// (purchase_order_line) keep the drug record's fields as they were when the line was written, and
// the drug trace codes delivered with a line live in purchase_trace_code.
//
// Scales: unit prices are integers of 1/10000 yuan (the goods table's and the ledger's scale),
// amounts (line totals, order total, payments, returns) integer fen, counts integers of
// 1/kCountScale of their unit (a Chinese-medicine store buys 1.5 kg). Everything here runs inside
// the caller's transaction (the Db of App::store().write()); nothing opens one of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "business.h"
#include "ledger.h"
#include "rules.h"
#include "stock/documents.h"

namespace business::purchasing {

// Counts of purchase lines are thousandths of their unit, as the ledger's counts are.
inline constexpr std::int64_t kCountScale = 1000;

// status: 0 待提交, 1 待审核, 2 审核通过, 3 驳回.
enum class AuditStatus : std::int64_t { Draft = 0, Submitted = 1, Approved = 2, Rejected = 3 };
// warehousingStatus: 0 and 1 未入库 (0 before approval), 2 已入库.
enum class Warehousing : std::int64_t { None = 0, Pending = 1, StockedIn = 2 };
// Trace code status: 0 未扫码 (pulled), 1 已扫码, 2 已上报入库, 3 已退货.
enum class CodeStatus : std::int64_t { Pulled = 0, Scanned = 1, Reported = 2, Returned = 3 };
// The stored code of a state, for the life-cycle tables and the writes.
constexpr std::int64_t code(AuditStatus s) { return static_cast<std::int64_t>(s); }
constexpr std::int64_t code(CodeStatus s) { return static_cast<std::int64_t>(s); }
// The trace codes' life: 扫码 (未扫码 to 已扫码), 撤销扫码 (back), 移除 (a code not yet reported
// leaves its line), 上报 (已扫码 to 已上报入库) and 退货 (any but 已退货).
const Lifecycle& codeLife();

struct TraceCode {
  std::int64_t id = 0, lineId = 0;
  std::string traceCode;
  CodeStatus status = CodeStatus::Pulled;
  bool manual = false;
  // What the platform knows of the package (empty for a manual code).
  std::string produceBatchNo, produceDate, validEndDate;
  std::string packageSpec, prepnSpec, physicName, prodName, productEntName;
  std::string preparationsUnit, pkgUnitDesc;
  std::int64_t codeLevel = 1, prepnAmount = 0;
  std::string createdAt;
};

struct OrderLine {
  std::int64_t id = 0, orderId = 0;
  std::int64_t goodsId = 0;  // the drug record (goods.id) of the order's institution
  // The record's fields as the line was written.
  std::string projectCode, projectName, productName, spec, codeTrustSpec, dosageForm, approval, enterprise;
  ledger::Units units;  // unit, minUnit, maxUnit and their conversions
  bool split = false, chineseMedicine = false;
  std::string purchaseUnit;                                         // one of units' names
  std::int64_t num = 0;                                             // in purchaseUnit, thousandths
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0;  // per unit (split: per minUnit)
  std::int64_t totalPrice = 0;                                      // fen
  std::string batchNo, startTime, endTime;                          // "YYYY-MM-DD" or ""
  std::string remark, billCode;
  std::int64_t checkResult = 1;            // 1 合格, 0 不合格
  std::optional<std::int64_t> stockInNum;  // thousandths of stockInUnit, once stocked in
  std::string stockInUnit;
};

struct Order {
  std::int64_t id = 0;
  std::string code;  // "CG…"
  std::int64_t merchantId = 0, storeId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t holderId = 0;
  std::string holderName;
  std::int64_t supplierId = 0;
  std::string supplierName;
  AuditStatus status = AuditStatus::Draft;
  Warehousing warehousing = Warehousing::None;
  std::string billCode;
  std::int64_t totalPrice = 0;   // fen
  std::vector<OrderLine> lines;  // in line order
};

// The order with its lines when it is the caller's (their merchant and their current institution,
// who.storeScope()); nullopt otherwise, so another institution's order reads as not found.
std::optional<Order> readOrder(svc::Db& db, const Identity& who, std::int64_t orderId);

// The codes of one line in every state (a removed manual code is gone), oldest first.
std::vector<TraceCode> lineCodes(svc::Db& db, std::int64_t lineId);

// What the stock-in booked on one line; written back so the order's detail shows it.
struct LineStockIn {
  std::int64_t stockInNum = 0;  // thousandths of stockInUnit
  std::string stockInUnit;
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0;  // 1/10000 yuan
  std::string batchNo, startTime, endTime, remark;
  std::int64_t checkResult = 1;
};
// Records the booked values on a line of the order; false when the line is not the order's.
bool recordLineStockIn(svc::Db& db, std::int64_t orderId, std::int64_t lineId, const LineStockIn& in);

// Marks the order stocked in (warehousingStatus 2) by the caller, now. nullopt when done, else the
// message of the refusal: not the caller's order ("采购单不存在"), not approved
// ("采购单未审核通过，不能入库") or already stocked in ("采购单已入库，请勿重复入库").
std::optional<std::string> markStockedIn(svc::Db& db, const Identity& who, std::int64_t orderId);

// The amount of a purchase line in fen: price per unit times the count, the count converted from
// purchaseUnit to unit (divided by minConversion for minUnit, times maxConversion for maxUnit),
// rounded half up to the fen; nullopt beyond the bound of a line (Fields::kMostLineFen).
std::optional<std::int64_t> lineAmount(const ledger::Units& units, const std::string& purchaseUnit,
                                       std::int64_t num, std::int64_t purchasePrice);

// The stock document an order's stock movement writes (its acceptance, a return): the order's
// institution, store and supplier, linked to the order's number, by userId; lines left to fill.
documents::NewDocument orderDocument(const Order& o, ledger::Kind kind, std::int64_t userId);

// The demo purchase orders (seed/purchasing.json): approved and waiting for their stock-in, after
// the stores, suppliers, users and drug records are seeded.
void seedPurchaseOrders(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                        std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds);

}  // namespace business::purchasing

// The one stock ledger. A batch (inventory_batch) is one drug batch held by one pharmacy or
// warehouse; its quantity is an exact count of the drug record's smallest unit (minUnit) in
// thousandths (kQuantityScale), so that a Chinese-medicine store's 12.5 g is held exactly. Every
// change of a quantity is a movement row (stock_movement) written here, in the caller's
// transaction, together with the batch update, so a batch always equals the sum of its movements.
// No other code writes inventory_batch.quantity or inventory_batch.locked.
//
// Prices on batches are integers of 1/10000 yuan (purchase and retail per unit, split per
// minUnit), the scale of the stock documents' unit prices.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/store.h"

namespace business::ledger {

using svc::Json;

// Quantities (inventory_batch.quantity and locked, stock_movement.quantity and balance,
// inventory_trace_code.num) are integers of 1/kQuantityScale minUnit: the "base quantity" below.
inline constexpr std::int64_t kQuantityScale = 1000;
// The most a batch may hold, in base quantity: a receipt beyond it is refused "库存数量过大". A
// hundredth of the column's range, so that sums over the batches of a drug stay inside it.
inline constexpr std::int64_t kMostBatchQuantity = 90'000'000'000'000'000;

// Who holds a batch (pharmacyWarehouseType of the stock documents).
enum class Holder : std::int64_t { Pharmacy = 1, Warehouse = 2 };

// Why a quantity changes. Receipts add, issues take; the table holds each kind to its sign.
enum class Kind {
  Opening,           // opening stock
  Acceptance,        // purchase stock-in
  TransferIn,        // transfer received
  TransferOut,       // transfer sent
  StocktakeProfit,   // counted more than the book
  StocktakeLoss,     // counted less than the book
  PurchaseReturn,    // returned to the supplier
  DeskSale,          // sold at the retail desk
  DeskSaleReturn,    // a desk sale taken back
  Dispensing,        // dispensed to a patient (outpatient or ward)
  DispensingReturn,  // a dispensing taken back
};
const char* kindName(Kind k);
bool isReceipt(Kind k);

// A movement refused because the batch does not hold enough; what() is the message the screens
// show ("阿莫西林胶囊 批号 B2301 库存不足，剩余 3盒2粒"). The caller's transaction rolls back.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The counting units of a drug record: minConversion minUnits make one unit, maxConversion units
// one maxUnit (no big package when maxUnit is empty).
struct Units {
  std::string minUnit, unit, maxUnit;
  std::int64_t minConversion = 1, maxConversion = 1;
};
// The unit model of a drug record, from the columns of the goods table that rule over its body.
Units unitsOf(svc::Db& db, std::int64_t goodsId);
// A base quantity in the record's units, largest first, zero parts left out, a part of a minUnit
// as decimals of the minUnit: "1箱3盒", "3盒2粒", "12.5g", "2箱0.5粒", "0盒" for nothing.
std::string quantityText(const Units& u, std::int64_t quantity);
// The base quantity of one unitName of the record (minUnit, unit or maxUnit); nullopt for a name
// that is none of the record's units.
std::optional<std::int64_t> perUnit(const Units& u, const std::string& unitName);
// A count in a named unit of the record (a number or decimal text, at most three decimals, not
// negative) as a base quantity; nullopt when the count is not one, the unit is not the record's,
// or the result would not fit.
std::optional<std::int64_t> baseQuantity(const Units& u, const Json& count, const std::string& unitName);
// A base quantity as a count of unitName for the answers: a whole number when it is one, else a
// number rounded half up to three decimals (1粒 of a box of 24 is 0.042盒). nullopt for a name that
// is none of the record's units.
std::optional<Json> countIn(const Units& u, std::int64_t quantity, const std::string& unitName);
// A base quantity as a number of minUnits (the screens' stockNum): 1248, 12.5.
Json minUnitCount(std::int64_t quantity);
// Any count held in thousandths (of whatever unit) as the number the answers carry: whole when it is
// one, else its decimal (1500 -> 1.5).
Json countJson(std::int64_t thousandths);

// An amount in yuan (a number or decimal text, at most four decimals, not negative) in 1/10000
// yuan; nullopt when it is not one.
std::optional<std::int64_t> scaledPrice(const Json& yuan);
// 1/10000 yuan back to a number of yuan for the answers.
Json priceJson(std::int64_t scaled);

struct NewBatch {
  std::int64_t merchantId = 0;
  std::int64_t storeId = 0;  // the institution
  Holder holder = Holder::Pharmacy;
  std::int64_t holderId = 0;
  std::int64_t goodsId = 0;
  std::string batchNo, productionDate, expiryDate;  // dates "YYYY-MM-DD"
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0;
  std::string supplierName, stockInCode;
};

// Where a movement comes from: the document and its line, and who made it.
struct Source {
  std::string documentType;  // e.g. "opening", "stockIn", "transfer"
  std::string documentNo;
  std::int64_t documentLine = 0;
  std::int64_t userId = 0;
};

// A new batch holding nothing yet: its stock enters through apply().
std::int64_t createBatch(svc::Db& db, const NewBatch& b);
// Adds a package's trace code to a batch (num: what is left of the package, a base quantity). A code
// already held by a batch is refused.
void addTraceCode(svc::Db& db, std::int64_t batchId, const std::string& code, std::int64_t num);
// Takes a package's code off its batch once the package left the store (returned to the supplier),
// so that a later delivery may bring the code back.
void removeTraceCode(svc::Db& db, std::int64_t batchId, const std::string& code);

// Applies a signed base quantity (positive for receipts, negative for issues) to a batch
// and records it. Refused (throws Refused) when the batch would fall below zero or below its
// locked part; throws std::invalid_argument for a sign that does not fit the kind or an unknown
// batch.
void apply(svc::Db& db, std::int64_t batchId, Kind kind, std::int64_t quantity, const Source& source);
// Reserves (delta > 0) or releases (delta < 0) part of a batch for a pending document; refused
// when more than the batch holds would be locked, or less than nothing.
void lock(svc::Db& db, std::int64_t batchId, std::int64_t delta);

// What a batch holds, for the checks that ask before anything is taken (the prescription's stock
// check): its owner, its drug, its quantity and the locked part, as base quantities.
struct Holding {
  std::int64_t merchantId = 0, storeId = 0, goodsId = 0;
  std::int64_t quantity = 0, locked = 0;
  std::string drugName, batchNo;
  Units units;
  std::int64_t available() const { return quantity - locked; }
};
// nullopt for an unknown batch.
std::optional<Holding> holdingOf(svc::Db& db, std::int64_t batchId);

// The batches whose quantity is not the sum of their movements (empty when the ledger holds).
std::vector<std::int64_t> inconsistentBatches(svc::Db& db);

}  // namespace business::ledger

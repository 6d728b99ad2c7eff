// The dispense records that a paid bill creates: the charge area calls this inside the payment's
// transaction; the dispense area lists, audits, dispenses and takes returns of them.
#pragma once

#include <cstdint>
#include <optional>

#include "business.h"
#include "rules.h"

namespace business::dispense {

// DispenseStatus of a record: 1 待发药, 2 已发药, 3 已退药, 4 取消发药.
inline constexpr std::int64_t kAwaiting = 1;
inline constexpr std::int64_t kDispensed = 2;
inline constexpr std::int64_t kReturned = 3;
inline constexpr std::int64_t kCancelled = 4;
// A record line's: 0 taken off (refunded before it was handed out), 1 待发药, 2 已发药, 3 已退药.
inline constexpr std::int64_t kLineOff = 0, kLineAwaiting = 1, kLineDispensed = 2, kLineReturned = 3;

// The record's moves: 发药 (待发药 to 已发药 once no line waits) and 退药 (an 已发药 record takes
// returns, 已退药 once every line is back), refused "该发药单已退药，不能发药".
const Lifecycle& recordLife();
// The lines': 发药 (待发药 to 已发药), 退药 (已发药 to 已退药 once all of it is back) and 撤下 (a
// refund takes a waiting line off).
const Lifecycle& lineLife();
// A dispensing detail row's: 0 待退药, 1 已发药, 2 已退药. 审核 of a return leads to 已退药; a row
// of a dispensing is refused "该记录不是退药记录，不能审核" (an audited return by its audit flag).
inline constexpr std::int64_t kDetailReturning = 0, kDetailDispensed = 1, kDetailReturned = 2;
const Lifecycle& detailLife();

// Files the dispense record of a paid bill in the caller's transaction: one group per charge group
// holding paid drug lines (status 3, a batch), each line with its whole quantity (a desk herb's
// per-dose count times the doses) in thousandths of its unit and as the ledger's base quantity.
// With dispenseNow (同时发药) the stock leaves the batches at once through the ledger, as a desk sale
// for the desk's groups (5, 6) and a dispensing for the doctor's, and the record is 已发药; else it
// waits for the pharmacy (待发药). Throws ledger::Refused when a batch cannot give what is
// dispensed, so the payment rolls back. The record's id; nullopt when the bill paid no drug.
std::optional<std::int64_t> createForCharge(svc::Db& db, const Identity& who, std::int64_t chargeId,
                                            bool dispenseNow);

// A refund of `count` of a charge line's `remaining` units (before the refund), in the refund's
// transaction: a line still waiting for the pharmacy gives up that share of its quantity, or is
// taken off the record (line status 0) when nothing of it is left to hand out. Once no line waits,
// the record is 已发药 when something was handed out, else 取消发药. A line already dispensed is
// left to the pharmacy's return.
// What of a charge line the pharmacy handed out (dispensed, returned since or not), in thousandths
// of the line's whole quantity.
std::int64_t handedOut(svc::Db& db, std::int64_t chargeLineId);

void takeOffRefunded(svc::Db& db, std::int64_t chargeLineId, std::int64_t count, std::int64_t remaining);

// One row of the dispensing details: a line dispensed (status 1) or returned (0, 待退药 until
// its audit), its count in thousandths of the line's unit, base quantity and amount in fen, with
// the line's drug and its batch's pharmacy that the lists filter and sum by.
void addDetail(svc::Db& db, const Identity& who, std::int64_t recordId, std::int64_t lineId,
               std::int64_t status, std::int64_t num, std::int64_t base, std::int64_t amount,
               const Json& codes = Json::array());

}  // namespace business::dispense

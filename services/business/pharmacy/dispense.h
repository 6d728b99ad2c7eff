// The dispense records that a paid bill creates: the charge area calls this inside the payment's
// transaction; the dispense area lists, audits, dispenses and takes returns of them.
#pragma once

#include <cstdint>
#include <optional>

#include "business.h"

namespace business::dispense {

// DispenseStatus of a record: 1 待发药, 2 已发药, 3 已退药, 4 取消发药.
inline constexpr std::int64_t kAwaiting = 1;
inline constexpr std::int64_t kDispensed = 2;
inline constexpr std::int64_t kCancelled = 4;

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

}  // namespace business::dispense

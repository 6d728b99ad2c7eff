// What the settlement office's files share: the stay as the fee calls find it, and the routes of the
// fee views (fee_views.cpp) registered beside the writes (fees.cpp).
#pragma once

#include <cstdint>

#include "business.h"

namespace business::fees {

// InpatientSettlementStatus: a stay without a record of the ward reads 1.
inline constexpr std::int64_t kOpen = 1, kSealed = 2, kSettled = 3;

// The stay of the caller's institution as the fee calls need it; refuses "住院登记不存在" (404).
struct Stay {
  std::int64_t id = 0, inpatientStatus = 0, settlementStatus = kOpen;
  std::string inpatientNo, admissionDate;
};
Stay stayOrRefuse(svc::Db& db, const Identity& who, std::int64_t admissionId);

// GET fee/page and fee/groups.
void viewRoutes(App& app, svc::Router& r, const std::string& prefix);

}  // namespace business::fees

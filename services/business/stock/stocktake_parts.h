// What the stocktake files share (stocktakes.cpp: the reads and the routes; stocktake_writes.cpp:
// the editor's saves, the submit, the audit that books the differences, the delete): the sheet's
// states and row, and the writes' routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "business.h"
#include "ledger.h"

namespace business::stocktake {

// status: 0 待提交, 1 待审核, 2 审核通过, 3 驳回.
enum class Status : std::int64_t { Draft = 0, Submitted = 1, Approved = 2, Rejected = 3 };
constexpr std::int64_t code(Status s) { return static_cast<std::int64_t>(s); }

struct Sheet {
  std::int64_t id = 0;
  std::string code;
  std::int64_t merchantId = 0, storeId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t holderId = 0;
  std::string holderName;
  Status status = Status::Draft;
};

// The caller's sheet (their merchant and current institution); nullopt otherwise, so another
// institution's sheet reads as not found.
std::optional<Sheet> readSheet(svc::Db& db, const Identity& who, std::int64_t id);
// The text without the blanks around it.
std::string trimmed(const std::string& s);

// The writes' routes under the stocktakes' prefix (stocktake_writes.cpp): save, update, submit,
// audit and delete, open to the stocktake pages' grant.
void writeRoutes(App& app, svc::Router& r, const std::string& prefix);

}  // namespace business::stocktake

// What the opening area's files share (opening.cpp, opening_form.cpp, opening_reads.cpp): the
// bounds, the states, the form's line and codes, the amounts, and what each file does for the
// others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "business.h"
#include "ledger.h"
#include "rules.h"
#include "stock/documents.h"

namespace business::opening {

inline constexpr std::int64_t kCountScale = 1000;  // counts of the form are thousandths of their unit
inline constexpr std::size_t kMaxLines = 500;
inline constexpr std::size_t kMaxCodesPerLine = 5000;
inline constexpr std::size_t kTraceCodeMinLength = 20;
inline constexpr std::size_t kTraceCodeMaxLength = 64;
// Counts beyond this many minimum units are no store's stock; the bound keeps products in range.
inline constexpr __int128 kMaxBaseQuantity =
    static_cast<__int128>(1'000'000'000'000) * ledger::kQuantityScale;

enum class Status : std::int64_t { Saved = 0, Submitted = 1, Approved = 2, Rejected = 3 };

const char* statusName(std::int64_t s);

// The platform's fields an opening code keeps, as the resolve answers them: JSON name and column.
struct PlatformField {
  const char* name;
  const char* column;
};
inline constexpr PlatformField kPlatformFields[] = {
    {"produceBatchNo", "produce_batch_no"},
    {"produceDate", "produce_date"},
    {"validEndDate", "valid_end_date"},
    {"packageSpec", "package_spec"},
    {"prepnSpec", "prepn_spec"},
    {"codeLevel", "code_level"},
    {"physicName", "physic_name"},
    {"productEntName", "product_ent_name"},
    {"prodName", "prod_name"},
    {"prepnAmount", "prepn_amount"},
    {"preparationsUnit", "preparations_unit"},
    {"pkgUnitDesc", "pkg_unit_desc"},
    {"leastPrepnAmount", "least_prepn_amount"},
    {"leastPkgAmount", "least_pkg_amount"},
    {"pkgAmount", "pkg_amount"},
    {"approvalNo", "approval_no"},
    {"prepnTypeDesc", "prepn_type_desc"},
    {"physicTypeName", "physic_type_name"},
};

struct Code {
  std::string traceCode;
  std::int64_t num = 0;  // what is left of the package, in minimum units
  std::string createdAt;
  bool manual = false;
  std::vector<std::string> platform;  // in the order of kPlatformFields
};

// One line of the form, checked against the drug record it names.
struct FormLine : documents::DrugSnapshot {
  std::string countUnit;                         // the unit stockInNum and the purchase price are in
  std::int64_t maxNum = 0, num = 0, minNum = 0;  // thousandths of maxUnit, countUnit, minUnit
  std::int64_t quantity = 0;                     // base quantity
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0;
  std::int64_t total = 0;  // fen
  std::string batchNo, startTime, endTime;
  std::vector<Code> codes;
};

// The writable fields of the editor's form. Number, status, amounts, audit fields and the linked
// stock-in are the server's and never read from it.
struct SheetForm {
  std::int64_t merchantId = 0, storeId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t holderId = 0;
  std::string holderName;
  std::int64_t supplierId = 0;
  std::string supplierName, remark;
  std::vector<FormLine> lines;
  std::int64_t total = 0;  // fen
};

// --- the amounts and counts of the form (opening.cpp) ---

using documents::countOf;
using documents::dateOf;
// The line amount in fen: the price per counted unit times the line's whole quantity in that unit
// (big packages, packs and minimum units together), rounded once, half up.
std::optional<std::int64_t> lineTotal(const FormLine& l);
// What a package of the line holds at most, in minimum units.
std::int64_t fullPack(const ledger::Units& u);

// --- the form (opening_form.cpp) ---

// Reads and checks the editor's form: the institution must be one of the caller's, the store and
// the supplier their merchant's, every line a drug record of that institution, and no trace code
// twice on the sheet or already held by a batch.
std::variant<SheetForm, Response> readForm(App& app, svc::Db& db, const Identity& who, const Json& body);
void writeLines(svc::Db& db, std::int64_t sheetId, const SheetForm& form);
void clearLines(svc::Db& db, std::int64_t sheetId);

// --- the reads and the trace code resolve (opening_reads.cpp) ---

// The columns of a sheet's header (alias s) that headerJson reads, and the header of such a row.
extern const char* const kHeaderColumns;
Json headerJson(svc::Query& q);

// The routes of the detail and the trace code resolve; openingRoutes calls them after
// its fixed paths, so "/:id" takes none of them.
void readRoutes(App& app, svc::Router& r);

}  // namespace business::opening

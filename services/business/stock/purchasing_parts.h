// What the purchasing area's files share (purchasing.cpp, purchase_orders.cpp,
// purchase_payments.cpp, purchase_returns.cpp, purchase_traces.cpp): the editor's line, the
// answers' pieces, the readers and the write wrapper, and each file's routes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fields.h"
#include "rules.h"
#include "stock/documents.h"
#include "stock/purchasing.h"

namespace business::purchasing {

// Codes a single call may carry: more than any delivery line holds.
// Lines one order may hold: more than any delivery brings.
inline constexpr std::size_t kMaxOrderLines = 500;
inline constexpr std::size_t kMaxCodesPerCall = 5000;
inline constexpr std::size_t kTraceCodeMinLength = 20;
inline constexpr std::size_t kTraceCodeMaxLength = 64;

// One line of the editor's form, checked against the drug record it names.
struct FormLine : documents::DrugSnapshot {
  std::string purchaseUnit;
  std::int64_t num = 0;  // thousandths of purchaseUnit
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0;
  std::string batchNo, startTime, endTime, remark, billCode;
};

// The columns of purchase_order_line that readLine reads (alias l), and the line of such a row.
extern const char* const kLineColumns;
OrderLine readLine(svc::Query& q);

// A line of a drug record with the record's fields as they are now.
FormLine recordLine(std::int64_t goodsId, const Json& record, const std::string& projectType);
// Writes the lines of an order that has none, and its total, each amount by the line rule.
void writeLines(svc::Db& db, std::int64_t orderId, const std::vector<FormLine>& lines);

// The text without its leading and trailing blanks.
std::string trimmed(const std::string& s);
// A trace code as the lists answer it.
Json codeJson(const TraceCode& c);
// The rows a list's FROM … WHERE … counts, for its pager.
std::int64_t rowCount(svc::Db& db, const std::string& from, const std::vector<svc::Value>& args);
using documents::countOf;
using documents::dateOf;
// The order of a body's or query's purchaseOrderId, when it is the caller's.
std::variant<Order, Response> callerOrder(svc::Db& db, const Identity& who, Fields& f);

// The routes of each file; purchasingRoutes calls them in an order where no "/:id" path comes
// before a fixed path it would take.
void orderRoutes(App& app, svc::Router& r);
void paymentRoutes(App& app, svc::Router& r);
void returnRoutes(App& app, svc::Router& r);
void traceRoutes(App& app, svc::Router& r);

}  // namespace business::purchasing

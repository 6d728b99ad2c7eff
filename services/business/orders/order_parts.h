// What the order area's files share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "business.h"
#include "helpers.h"
#include "row_text.h"

namespace business::orders {

// OrderType
inline constexpr std::int64_t kDrug = 1, kMaterial = 2, kService = 3, kText = 4;
// The entrust of a drug the patient brings: never taken from stock, and it may count 0.
inline constexpr const char* kSelfSupplied = "自备药品";
// The staff post of the nurses, named here too for the areas that read it as the orders' (helpers.h).
using business::kNurseJob;

// One row as sent, read and typed; what it names is checked in the write.
struct Row {
  std::int64_t admissionId = 0, type = 0, mode = 0;
  std::string inpatientNo, subType, name, financeType, projectType, entrust, countUnit;
  std::optional<std::int64_t> patientId, inventoryId, projectId, pharmacyId, executiveDeptId;
  std::optional<std::int64_t> count;  // thousandths
  std::int64_t skin = 0;
  Json administration = Json::object();
};

// What the server stores for a checked row: the item as it holds it (names, classes, spec, the
// unit price in the counted unit), the usage as its JSON text with the approach, the count.
struct Priced {
  std::string name, spec, financeType, financeTypeName, projectType, projectTypeName, countUnit, usageText,
      approach;
  std::int64_t price = 0, count = 0, skin = 0;
  std::optional<std::int64_t> inventoryId, goodsId, serviceId, pharmacyId, executiveDeptId;
};
// What pricing reads once per request: the institution's level and the class tree's names.
struct Pricing {
  std::optional<std::int64_t> level;
  std::map<std::string, std::string> classes;
};
Pricing pricingOf(App& app, const Identity& who);
// The create's checks of one row against what the server holds, with its price: the stay is the
// institution's and in hospital, the batch or service and its unit, the count. `at` starts each
// refusal ("第2行，", or "" for a change of one order).
Priced priceRow(App& app, svc::Db& db, const Identity& who, const Row& r, const std::string& at,
                const Pricing& pricing);
// One row of the panel's payload shape, read and typed (the change of an order reads its merged
// payload through it).
std::variant<Row, Response> readOneRow(const Json& sent);
// The user's staff post (profile jobName, "" when none) and their name.
std::string jobOf(svc::Db& db, std::int64_t userId, std::string& realName);
svc::Value optionalValue(const std::optional<std::int64_t>& v);

// The rows of a create's body (an array of the order panel's payloads), read and typed; the first
// fault answers, naming its row.
std::variant<std::vector<Row>, Response> readRows(Json sent);
// Checks the rows against what the server holds and writes them, in the caller's transaction, as
// the caller's (who: the logged-in user); refuses naming the first row that fails. The created
// orders' {id, orderNo}.
std::vector<Json> writeOrders(App& app, svc::Db& db, const Identity& who, const std::vector<Row>& rows);

// The demo data's orders answer to the drug editor's rule: a drug split by the piece and counted
// in its minimum unit counts ceil(dose / content) pieces a dose times the doses of a day (24 hours
// over the frequency's, dictionary PC). Throws naming the seed file and the row that does not.
void checkSeededCounts(svc::Db& db, const std::vector<Row>& rows, const std::string& file);

// The create of doctorStation/createOrder and nursingStation/order/createOrder (order_create.cpp):
// the whole array in one transaction, or refused naming the row.
Response createOrders(App& app, const Request& req, const Identity& who);

// The order rows of the lists and the detail (order_lists.cpp) end with the life cycle's columns,
// from kLifeColumn on (written by writeLifeMembers of order_exec.cpp): the checking
// nurse, the rejection's reason, the first processing, the stop's person, the skin test, the days.
inline constexpr int kLifeColumn = 28;
inline constexpr int kLifeColumnCount = 9;
void writeLifeMembers(RowText& t, const svc::Query& q);

// The where clause of an order list body as the lists read it (the stay and the panels'
// filters, voided orders left out), without its states: the execution list reads those itself.
struct OrderWhere {
  std::string where;
  std::vector<svc::Value> args;
  bool none = false;  // nothing can match
};
std::variant<OrderWhere, Response> orderWhere(App& app, Json body, const Identity& who);
// The select of the list rows with `extra` columns after the life cycle's; the rest of the
// statement (joins, where, order) follows it.
std::string orderSelect(const std::string& extra);
// Runs the statement and appends each row to out as an order object (comma-separated), `more`
// adding members inside each object after the order's (its text starts with ",").
void writeOrderList(svc::Db& db, const std::string& sql, const std::vector<svc::Value>& args,
                    std::string& out, const std::function<void(std::string&, const svc::Query&)>& more);

// The batch execution page's order list of a stay (order_exec.cpp): with executeStatus, the
// stay's executions at that page code, one row each (the order's members and the execution's).
Response executionCodedList(App& app, const Json& body, const Identity& who, const svc::Paging& pg);

// The names of the project class tree's nodes by their values (the finance and project classes).
std::map<std::string, std::string> classNames(App& app);

}  // namespace business::orders

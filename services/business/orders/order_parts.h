// What the order area's files share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "business.h"

namespace business::orders {

// OrderType
inline constexpr std::int64_t kDrug = 1, kMaterial = 2, kService = 3, kText = 4;
// The entrust of a drug the patient brings: never taken from stock, and it may count 0.
inline constexpr const char* kSelfSupplied = "自备药品";

// One row as sent, read and typed; what it names is checked in the write.
struct Row {
  std::int64_t admissionId = 0, type = 0, mode = 0;
  std::string inpatientNo, subType, name, financeType, projectType, entrust, countUnit;
  std::optional<std::int64_t> patientId, inventoryId, projectId, pharmacyId, executiveDeptId;
  std::optional<std::int64_t> count;  // thousandths
  std::int64_t skin = 0;
  Json administration = Json::object();
};

// The rows of a create's body (an array of the order panel's payloads), read and typed; the first
// fault answers, naming its row.
std::variant<std::vector<Row>, Response> readRows(Json sent);
// Checks the rows against what the server holds and writes them, in the caller's transaction, as
// the caller's (who: the logged-in user); refuses naming the first row that fails. The created
// orders' {id, orderNo}.
std::vector<Json> writeOrders(App& app, svc::Db& db, const Identity& who, const std::vector<Row>& rows);

// The create of doctorStation/createOrder and nursingStation/order/createOrder (order_create.cpp):
// the whole array in one transaction, or refused naming the row.
Response createOrders(App& app, const Request& req, const Identity& who);

// The names of the project class tree's nodes by their values (the finance and project classes).
std::map<std::string, std::string> classNames(App& app);

}  // namespace business::orders

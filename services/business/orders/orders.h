// The order area: the medical orders of the stays, created by the doctors and nurses of the ward
// and listed by the order panels and the batch execution page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "business.h"
#include "schema.h"

namespace business {

void ordersRoutes(App& app, svc::Router& r);

// The demo stays' orders (seed/orders.json), in the seeding transaction, after the stays and the
// stock.
void seedOrders(App& app, svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                const std::map<std::string, std::int64_t>& storeIds);

// Writes `count` generated orders of every type and mode to the stay as the doctor's (benchmark
// data), in the caller's transaction, through the create's checks and prices: drugs and
// consumables from the institution's pharmacy batches, services from its catalogue, free texts.
void fillOrders(App& app, svc::Db& db, const Identity& doctor, std::int64_t admissionId, std::int64_t count);

// Benchmark data of the life cycle: a ward of `beds` beds with `orders` orders a stay (fillStations),
// and in three of its stays `batch` temporary orders to submit, `batch` to check (at 1) and
// `longTerm` long-term orders at 4, started yesterday; the demo nurse works in its institution.
void fillOrderLife(App& app, std::int64_t beds, std::int64_t orders, std::int64_t batch,
                   std::int64_t longTerm);

// Benchmark data of the batch execution page: a ward of `beds` beds (fillStations) whose stays hold
// `orders` orders in all, every one at 4 (待处理) since yesterday; the demo nurse works in its
// institution.
void fillBatchExecution(App& app, std::int64_t beds, std::int64_t orders);

// The batch execution tree's narrowing of the stays (a.id of the station list) to those with
// executions at the batch page's code (4 待处理, 5 已处理, 8 执行中, 6 已完成) on `day`: for 4 the
// waiting ones of the day and earlier, with the stays whose orders would make the day's when it is
// first listed; with a pharmacy, executions of orders of that pharmacy or of none. A condition
// starting "AND " with its values; nullopt for a code that is none.
struct StayCondition {
  std::string sql;
  std::vector<svc::Value> args;
};
std::optional<StayCondition> stayExecutionCondition(std::int64_t code, const std::string& day,
                                                    const std::optional<std::int64_t>& pharmacyId);

SchemaSteps ordersSchema();

}  // namespace business

// The order area: the medical orders of the stays, created by the doctors and nurses of the ward
// and listed by the order panels and the batch execution page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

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

SchemaSteps ordersSchema();

}  // namespace business

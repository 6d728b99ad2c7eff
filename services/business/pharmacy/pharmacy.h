// The pharmacy's areas: drug records, pharmacies and warehouses, the stock pickers' search and
// the dispensing of paid bills (its calls for the charge area are in dispense.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "business.h"
#include "schema.h"

namespace business {

void goodsRoutes(App& app, svc::Router& r);      // drug and consumable records
void storesRoutes(App& app, svc::Router& r);     // pharmacies and warehouses
void inventoryRoutes(App& app, svc::Router& r);  // stock batches of the stores
void dispenseRoutes(App& app, svc::Router& r);   // the pharmacy's dispense records of paid bills
// The inpatient pharmacy station: the audit of the wards' drug and consumable orders, the
// preparation and the dispensing of their executions (pharmacy_station*.cpp).
void wardPharmacyRoutes(App& app, svc::Router& r);

// Drug records (goods.cpp). goodsRecord: the record of the caller's institution as the screens read
// it (nullopt when it is not theirs). setGoodsFields: sets top-level fields of that record and stamps
// it; false when it is not theirs. seedGoodsRecord: stores a demo record under a fixed drug code
// through the checks of the editor's save (a seed the checks refuse stops the seeding); its id.
std::optional<Json> goodsRecord(App& app, const Identity& who, std::int64_t id);
bool setGoodsFields(App& app, const Identity& who, std::int64_t id, const Json& fields);
// Files an enabled western-medicine record of the caller's institution from a traceability
// platform code's fields (physicName, prodName, productEntName, approvalNo, packageSpec, pkgUnitDesc,
// preparationsUnit, prepnAmount), without prices, in the caller's transaction; its id. For a
// package scanned in a store that has no record of its drug yet.
std::int64_t fileGoodsFromPlatform(svc::Db& db, const Identity& who, const Json& platform);
std::int64_t seedGoodsRecord(App& app, svc::Db& db, std::int64_t merchantId, std::int64_t storeId,
                             const std::string& projectCode, const Json& entry);

// Demo pharmacies and warehouses of the seeded institutions.
void seedStores(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds,
                const Json& stores);

// The demo stock of the seeded pharmacies and warehouses (seed/stock.json), each batch entering
// through an opening movement of the ledger; after the drug records are seeded.
void seedStock(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
               std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds);
// Adds generated drug records and stock batches to the first institution (benchmark data).
void fillStock(App& app, std::int64_t drugs, std::int64_t batches);

// The inpatient pharmacy's demo work (seed/pharmacy_station.json): its pharmacist in the hospital's
// 药剂科 and orders of the demo stays waiting at each of the station's steps; in the seeding
// transaction, after the orders.
void seedPharmacyStation(App& app, svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                         const std::map<std::string, std::int64_t>& storeIds);
// Benchmark data of the station: a ward of `beds` stays (fillStations) whose `orders` drug orders
// in all, of one uncoded batch of the ward's institution's first pharmacy, each have an execution
// of today waiting for preparation (101), and `dispense` of them prepared (102); the demo
// pharmacist works in its institution.
void fillPharmacyStation(App& app, std::int64_t beds, std::int64_t orders, std::int64_t dispense);

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps goodsSchema();
SchemaSteps storesSchema();
SchemaSteps inventorySchema();
SchemaSteps dispenseSchema();
SchemaSteps wardPharmacySchema();

}  // namespace business

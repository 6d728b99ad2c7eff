// What the inpatient pharmacy station's files share: its page rule, the pharmacists' post, and how
// much of its batch an execution takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "business.h"
#include "ledger.h"

namespace business::station {

// The station's page: its grant opens the three writes and the reads of the tree and the lists.
inline Rule stationPages() { return pages({"/pharmacy-m/dispensing/inpatient"}); }
// The staff post of the pharmacists named for an audit, a preparation or a dispensing.
inline constexpr const char* kPharmacistJob = "药剂";

// The base quantity an execution takes from its batch: its quantity (thousandths of its count unit)
// in the drug record's smallest unit, a part of a smallest unit rounded up; nullopt when the count
// unit is none of the record's.
std::optional<std::int64_t> executionBase(const ledger::Units& u, std::int64_t quantity,
                                          const std::string& countUnit);
// The packages (the record's unit: 盒, 瓶) an execution opens: its base quantity in whole packages,
// rounded up; a package carries one code.
std::int64_t packagesOf(const ledger::Units& u, std::int64_t base);

// The routes of the reads (pharmacy_station_reads.cpp), under the station's prefix.
void readRoutes(App& app, svc::Router& r, const std::string& prefix);

}  // namespace business::station

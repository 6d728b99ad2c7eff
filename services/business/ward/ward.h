// The ward workstations' station area: the stays of an institution as the nursing and doctor
// stations list them, a stay's detail with its responsible staff, beds, vital signs and fees, and
// the wards of a department.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "business.h"
#include "row_text.h"
#include "schema.h"

namespace business {

void stationsRoutes(App& app, svc::Router& r);
// The nurse's writes of the station (station_beds.cpp): patient data, staff, beds and transfers;
// registered by stationsRoutes.
void stationBedsRoutes(App& app, svc::Router& r);

// The menu pages whose grant opens the station lists (sent as POSTs): the nursing station, the
// batch execution and the settlement screens list through the nursing family; the doctor station
// and the lab and checkup report pages through the doctor family.
inline Rule nursingListPages() {
  return pages({"/nurse-m/nursing-station", "/nurse-m/batch-execution", "/nurse-m/fee-management",
                "/inpatient-m/settlement"});
}
inline Rule doctorPages() {
  return pages({"/doctor-m/clinical-care", "/lab/report/outpatient", "/lab/report/inpatient",
                "/checkup/report/outpatient", "/checkup/report/inpatient"});
}
inline Rule nursingPages() { return pages({"/nurse-m/nursing-station"}); }

// The paging of a station or order list, read from its body (pageNum from 1, pageSize 20 unless
// sent): the patient list pages by 20, the ward tree asks 999 and the order lists 1000; a larger
// page is refused ("每页最多1000条").
inline constexpr std::int64_t kMostStationPageSize = 1000;
std::variant<svc::Paging, Response> stationPaging(const Json& body);

// The rows of the station list (as pageNursingStation answers them) of the stays that the list's
// filters in body choose and `narrow` narrows further (conditions on the stay `a`, each starting
// with "AND ", with their values), in the list's order (by ward, then bed), at most a list's page:
// before each row `before` is told its ward (0 for none) and the ward's name. The answer of a faulty
// filter, else nullopt; in the caller's read.
using StationRowStart = std::function<void(std::int64_t wardId, std::string_view wardName)>;
std::optional<Response> writeStationRows(App& app, svc::Db& db, const Identity& who, const Json& body,
                                         const std::string& narrow, const std::vector<svc::Value>& args,
                                         RowText& t, const StationRowStart& before);

// The demo stays' staff and bed histories, nurse levels and admission vital signs
// (seed/stations.json), in the seeding transaction, after the stays.
void seedStations(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                  const std::map<std::string, std::int64_t>& storeIds);
// Benchmark data: `wards` wards of `beds` beds each in the first inpatient institution of the
// first merchant, one stay in hospital in every bed with a staff and a bed history, `orders`
// orders each, and one stay with `bigOrders`.
void fillStations(App& app, std::int64_t wards, std::int64_t beds, std::int64_t orders,
                  std::int64_t bigOrders);

SchemaSteps stationsSchema();

}  // namespace business

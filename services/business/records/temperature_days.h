// The temperature days as the list, the detail and the chart read them (temperature.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "business.h"

namespace business::records {

// The days of a stay's 手术 and 分娩 events ("YYYY-MM-DD", in order).
struct StayEvents {
  std::vector<std::string> operations, births;
};
StayEvents stayEvents(svc::Db& db, std::int64_t admissionId);
// The days since the latest of those days that lies 1 to 14 days before `day`; 0 when none does.
std::int64_t daysSince(const std::vector<std::string>& days, const std::string& day);
// The inclusive count of the day in hospital: the admission day is day 1 (0 before it).
std::int64_t hospitalDay(const std::string& admissionDay, const std::string& day);

// The full day records of the stay that the condition picks ("record_date BETWEEN ? AND ?", with
// its values after the admission id), in date order, with the day counts, the blood pressures as
// "收缩/舒张", the measurements (vitalList) and the events (eventList).
Json readDays(svc::Db& db, std::int64_t admissionId, const std::string& admissionDay,
              const std::string& condition, std::vector<svc::Value> values);

}  // namespace business::records

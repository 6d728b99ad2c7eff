// The discharged inpatient cases of the hospital system, as the grouper's data update fetches them:
// read once at start from seed/cases.json, each with its diagnoses, operations, cost items and
// settlement id, kept by admission time. The seed's times are written as of its seedDay and moved by
// whole days to today, so the last three months always hold them and today's discharges exist.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "drgview/drgview.h"

namespace drgview {

namespace {

using namespace std::chrono;

// "YYYY-MM-DD" as a day, else nothing.
std::optional<sys_days> dayOf(const std::string& text) {
  if (text.size() < 10 || !readTime(text.substr(0, 10) + " 00:00:00")) return std::nullopt;
  return sys_days{year_month_day{year{std::stoi(text.substr(0, 4))},
                                 month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))},
                                 day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}}};
}

std::string movedBy(const std::string& time, days by) {
  const auto d = dayOf(time);
  if (!d) return time;
  const year_month_day moved{*d + by};
  char head[16];
  std::snprintf(head, sizeof head, "%04d-%02u-%02u", static_cast<int>(moved.year()),
                static_cast<unsigned>(moved.month()), static_cast<unsigned>(moved.day()));
  return head + time.substr(10);
}

}  // namespace

std::vector<InpatientCase> loadCases(const std::filesystem::path& seedDir, year_month_day today) {
  const auto file = seedDir / "cases.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("seed file missing: " + file.string());
  Json seed = Json::parse(in, nullptr, false);
  if (!seed.is_object() || !seed.contains("cases") || !seed["cases"].is_array())
    throw std::runtime_error("seed file is not a list of cases: " + file.string());
  const auto seedDay = dayOf(seed.value("seedDay", std::string()));
  if (!seedDay) throw std::runtime_error("seed file has no seedDay (YYYY-MM-DD): " + file.string());
  const days by = sys_days{today} - *seedDay;
  std::vector<InpatientCase> out;
  for (Json row : seed["cases"]) {
    for (const char* name : {"admissionTime", "dischargeTime", "billingEndDate"})
      if (row.contains(name) && row[name].is_string()) row[name] = movedBy(row[name].get<std::string>(), by);
    auto text = [&](const char* name) {
      auto it = row.find(name);
      if (it == row.end() || !it->is_string())
        throw std::runtime_error("case " + std::to_string(out.size() + 1) + ": missing text field " + name);
      return it->get<std::string>();
    };
    InpatientCase c{text("storeName"), text("admissionTime"), text("patientCode"), text("name"), row};
    if (!readTime(c.admissionTime)) throw std::runtime_error("case " + c.patientCode + ": bad admissionTime");
    for (const char* list : {"diagnosisModelList", "operationModelList", "costItemList"})
      if (!row.contains(list) || !row[list].is_array())
        throw std::runtime_error("case " + c.patientCode + ": " + list + " is not a list");
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const InpatientCase& a, const InpatientCase& b) {
    return a.admissionTime != b.admissionTime ? a.admissionTime < b.admissionTime
                                              : a.patientCode < b.patientCode;
  });
  return out;
}

}  // namespace drgview

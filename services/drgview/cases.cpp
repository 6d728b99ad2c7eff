// The discharged inpatient cases of the hospital system, as the grouper's data update fetches them:
// read once at start from seed/cases.json, each with its diagnoses, operations, cost items and
// settlement id, kept by admission time.
#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "drgview/drgview.h"

namespace drgview {

std::vector<InpatientCase> loadCases(const std::filesystem::path& seedDir) {
  const auto file = seedDir / "cases.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("seed file missing: " + file.string());
  Json seed = Json::parse(in, nullptr, false);
  if (!seed.is_object() || !seed.contains("cases") || !seed["cases"].is_array())
    throw std::runtime_error("seed file is not a list of cases: " + file.string());
  std::vector<InpatientCase> out;
  for (const auto& row : seed["cases"]) {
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

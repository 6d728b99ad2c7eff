// The clinical records of a stay: the admission record (住院志) with its western and Chinese
// diagnoses and its operations (diagnoses.cpp), and the nurses' temperature days with the chart
// answer the temperature sheet reads (temperature.cpp, temperature_chart.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "business.h"
#include "fields.h"
#include "schema.h"

namespace business {

void recordsRoutes(App& app, svc::Router& r);

// The clinical documents (emr.cpp): a body is bounded at 4 MiB, and the one route that saves it
// takes a JSON body of up to twice that (escaped quotes and the data beside it); every other route
// keeps the shared limit.
inline constexpr std::size_t kEmrHtmlBytes = 4U << 20;
inline constexpr std::size_t kEmrHtmlBodyLimit = 10U << 20;
inline constexpr const char* kEmrHtmlSavePath = "/emr-api/v1/emr/html/save";
void emrRoutes(App& app, svc::Router& r);
// The document template tree and the demo stays' documents (seed/emr.json), after the records.
void seedEmr(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
             const std::map<std::string, std::int64_t>& storeIds);
// Benchmark data: `templates` more templates (in groups of 20) and `documents` documents with
// their bodies on the demo stay of the hospital.
void fillEmr(App& app, std::int64_t documents, std::int64_t templates);

// The demo stays' operations and temperature days (seed/records.json), in the seeding transaction,
// after the stays and their staff.
void seedRecords(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                 const std::map<std::string, std::int64_t>& storeIds);

SchemaSteps recordsSchema();

namespace records {

// The stay a record belongs to: the caller's institution's, else refused 404 "住院登记不存在".
struct Stay {
  std::int64_t id = 0;
  std::string admissionDay;  // "YYYY-MM-DD"
};
Stay stayOrRefuse(svc::Db& db, const Identity& who, std::int64_t admissionId);
// The answer of a read, or the refusal a check inside it threw.
Response refusedRead(const std::function<Response()>& read);
// A read of one stay: in one read transaction, the stay checked as the caller's (stayOrRefuse),
// then `read`'s result as the answer; a refusal thrown inside is the answer instead.
Response stayRead(App& app, const Identity& who, std::int64_t admissionId,
                  const std::function<Json(svc::Db&, const Stay&)>& read);
// The admissionId of the query (or body), refused "缺少住院记录 ID" when absent or not an id.
std::int64_t admissionIdOf(Fields& f);

// A person named beside the act (surgeonId, executeNurseId, ...): staff of the institution with
// that post, else refused "所选<role>不是本机构的<job>"; the name is the store's, never the one sent.
struct Person {
  std::int64_t id = 0;
  std::string name;
};
Person staffPerson(svc::Db& db, const Identity& who, std::int64_t id, const char* role,
                   const std::string& job);
// The logged-in user's name and post.
Person actingUser(svc::Db& db, const Identity& who, std::string& job);

// Whole days from day a to day b ("YYYY-MM-DD"), b - a.
std::int64_t daysBetween(const std::string& a, const std::string& b);
// The day n days after "YYYY-MM-DD".
std::string dayAfter(const std::string& day, std::int64_t n);

void diagnosisRoutes(App& app, svc::Router& r, const std::string& doctor, const std::string& nurse);
void temperatureRoutes(App& app, svc::Router& r, const std::string& doctor, const std::string& nurse);
// GET temperature/chart (temperature_chart.cpp).
Response temperatureChart(App& app, const Request& req, const Identity& who);

// An exact decimal of a vital value (a number or its plain decimal text) in units of 10^-decimals:
// 36.5 with 1 decimal is 365. nullopt for an empty value; -1 stands for itself (不升, 卧床) when
// minusOne. Anything else (more decimals, "1e3", a negative) refuses `invalid`.
std::optional<std::int64_t> scaledValue(const Json& v, int decimals, bool minusOne,
                                        const std::string& invalid);
// The stored value back as the number the answers carry (365 -> 36.5, -1 -> -1).
Json scaledJson(const svc::Query& q, int col, int decimals);

}  // namespace records

}  // namespace business

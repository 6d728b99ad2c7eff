// The DRG grouper of the inpatient cases: the case repository with its diagnoses, operations and
// cost items (cases.cpp, case_input.cpp, case_file.cpp), the grouper and its rules of seed/drg.json
// (grouper.cpp), the grouping list, forecast and save (grouping.cpp) and the analysis per group
// (analysis.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "business.h"
#include "fields.h"
#include "schema.h"

namespace business {

void drgRoutes(App& app, svc::Router& r);
SchemaSteps drgSchema();
// The demo cases of seed/drg_cases.json, in the seeding transaction.
void seedDrgCases(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                  const std::map<std::string, std::int64_t>& storeIds);

namespace drg {

// Every write of the area opens with the grant of the grouping page.
inline constexpr const char* kGroupingPage = "/drg/grouping";
inline constexpr const char* kApi = "/drg-api/v1";
// The most cases one file preview or one batch of a request brings in.
inline constexpr std::size_t kMostFileCases = 5000;
inline constexpr std::size_t kMostBatchCases = 500;

struct Diagnosis {
  std::string code, name, condition;
};
struct Operation {
  std::string code, name, surgeonCode;
};
struct Cost {
  std::string name;
  std::int64_t fen = 0;
};

// A case as a save, a batch or a file line sends it, checked.
struct CaseInput {
  std::string admissionNo, name, idCard, birthDate, chsType, admissionTime, dischargeTime, dischargeMethod;
  std::string physicianCode, physicianName, admittingDeptCode, dischargingDept, dischargingDeptCode,
      dischargingDeptName, billingEndDate, setlId;
  std::int64_t gender = 0;
  std::optional<std::int64_t> age, lessAge, neonatalWeight;
  std::int64_t lengthOfStay = 0, totalFen = 0;
  std::vector<Diagnosis> diagnoses;
  std::vector<Operation> operations;
  std::vector<Cost> costs;
};

// Reads one case from its fields (the case form's and the view service's names); failures go to f.
CaseInput readCase(Fields& f);
// The answer shape of an input (a file preview's row).
Json caseJson(const CaseInput& c);
// Seconds since the epoch of a "YYYY-MM-DD HH:mm:ss" read as UTC, else nothing.
std::optional<std::int64_t> epochOfTime(const std::string& t);
// Whole 24-hour periods from admission to discharge ("YYYY-MM-DD HH:mm:ss"); 0 when either is
// absent or the discharge comes first.
std::int64_t stayDays(const std::string& admission, const std::string& discharge);
// Inserts the case or overwrites the institution's case of that admission number (its lists
// replaced); the case's id. The saved group holds unless what the grouper reads changed: then it is
// cleared, logged, and groupCleared (when given) is set when there was one.
std::int64_t upsertCase(svc::Db& db, const Json& rules, const Identity& who, const CaseInput& c,
                        std::optional<std::int64_t> caseId = std::nullopt, bool* groupCleared = nullptr);
// The words of an answer and a log row when an overwrite cleared the case's group.
inline constexpr const char* kRegroup = "病例信息已变更，请重新分组";
// One row of a case's grouping log (type 1 分组预测, 2 保存, 3 提交, 4 撤销; status 1 成功).
void logGrouping(svc::Db& db, const Identity& who, std::int64_t groupingId, std::int64_t type,
                 std::int64_t status, const std::string& content);
// The case of the caller's institution, else refused 404 "病例不存在".
std::int64_t caseOrRefuse(svc::Db& db, const Identity& who, std::int64_t caseId);
// The case named by its admission number, else refused 404 "病例不存在".
std::int64_t caseByNumber(svc::Db& db, const Identity& who, const std::string& admissionNo);
// Numbers the case's diagnoses and operations 1..n in their order, the first the main one; a row
// named as the new main one moves before the others.
void renumber(svc::Db& db, std::int64_t caseId, std::int64_t mainDiagnosis = 0,
              std::int64_t mainOperation = 0);
// The WHERE text of a list over the cases (c) joined with their groupings (g), and its arguments.
struct CaseFilter {
  std::string sql;
  std::vector<svc::Value> args;
};
// A page of such a list: countSql and listSql (its last two arguments the page size and offset)
// read under the filter's arguments, each row made by `row`. Answers of an unchanged snapshot are
// kept per serving thread under `kind`: the pages reload them while nothing changed.
Response keptCasePage(App& app, const char* kind, const CaseFilter& filter, const svc::Paging& paging,
                      const std::string& countSql, const std::string& listSql,
                      const std::function<Json(svc::Query&)>& row);
// The file preview (multipart {file, pageNum, pageSize}).
Response previewCaseFile(App& app, const Request& req, const Identity& who);

// The grouper. Its rules are the fixed file drg.json (rulesOf).
const Json& rulesOf(const App& app);
struct Group {
  std::string code, name, type;
  std::int64_t weight = 0;  // ten-thousandths
  std::int64_t benchmarkFen = 0;
};
struct Forecast {
  std::vector<Group> groups;  // the recommended first, then the other severities of its ADRG
  std::string tips, suggest;
};
Forecast forecast(const App& app, const std::vector<std::string>& diagnoses,
                  const std::vector<std::string>& operations);
Forecast forecast(const Json& rules, const std::vector<std::string>& diagnoses,
                  const std::vector<std::string>& operations);
std::optional<Group> groupOf(const App& app, const std::string& drgCode);
std::optional<Group> groupOf(const Json& rules, const std::string& drgCode);
// The parts of a case's cost that count as drugs and as consumables, by cost item name.
void costShares(const Json& rules, const std::vector<Cost>& costs, std::int64_t& drugFen,
                std::int64_t& consumableFen);
// The dictionaries of the pickers.
Response adrgDiagnoses(App& app, const Request& req, const Identity& who);
Response adrgOperations(App& app, const Request& req, const Identity& who);
Response mccPage(App& app, const Request& req, const Identity& who);
Response ccPage(App& app, const Request& req, const Identity& who);
// "0.9000" style weight text of ten-thousandths, as a number.
Json weightJson(std::int64_t weight);

void caseRoutes(App& app, svc::Router& r);
void groupingRoutes(App& app, svc::Router& r);
void analysisRoutes(App& app, svc::Router& r);

}  // namespace drg

}  // namespace business

namespace business::drg {

// The columns of a case with its grouping record, as caseRow reads them (FROM drg_cases c JOIN
// drg_groupings g ON g.case_id = c.id).
extern const char* const kCaseColumns;
Json caseRow(const svc::Query& q);
// A stored case with its grouping fields and its diagnoses, operations and cost items.
Json storedCase(svc::Db& db, std::int64_t caseId);
// The staff doctor of the institution holding that doctor code: user id and the store's name;
// refused "所选<role>不是本机构的医生" otherwise.
std::pair<std::int64_t, std::string> doctorByCode(svc::Db& db, const Identity& who, const std::string& code,
                                                  const char* role);

}  // namespace business::drg

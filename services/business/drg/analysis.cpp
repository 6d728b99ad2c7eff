// The analysis per DRG group of the saved groups of the cases discharged in a period: benchmark,
// weight, total cost, profit or loss, cases, average stay and the average drug and consumable
// shares; and the cases of one group.
#include <cmath>

#include "drg/drg.h"
#include "helpers.h"
#include "rules.h"

namespace business::drg {

namespace {

constexpr const char* kAnalysisPage = "/drg/analysis/disease-group";

// Builds the condition shared by both queries. Each placeholder is added together with its
// argument, since they are matched by position. Faulty input is recorded in f, so callers must
// check f.error() before using the filter.
CaseFilter analysisFilter(const Identity& who, Fields& f) {
  // The aliases c and g are fixed here, so every query that uses this filter must name drg_cases c
  // and drg_groupings g.
  CaseFilter out{"c.merchant_id = ? AND c.store_id = ? AND g.group_status = 1",
                 {who.merchantId, who.storeId}};
  const std::string a = f.timeBound("startTime", "出院时间格式不正确", false),
                    b = f.timeBound("endTime", "出院时间格式不正确", true);
  if (!a.empty()) {
    out.sql += " AND c.discharge_time >= ?";
    out.args.emplace_back(a);
  }
  if (!b.empty()) {
    // An empty discharge time sorts before every date and would pass the upper bound, so it is
    // excluded explicitly. The lower bound needs no such test, because an empty text already fails
    // it.
    out.sql += " AND c.discharge_time <= ? AND c.discharge_time <> ''";
    out.args.emplace_back(b);
  }
  const std::string condition = f.text("condition", nullptr, 100);
  if (!condition.empty()) {
    // The pattern is bound twice, once for the code and once for the name. The ESCAPE clause lets
    // a literal % or _ in the search text be matched as itself.
    out.sql += " AND (g.drg_code LIKE ? ESCAPE '\\' OR g.drg_name LIKE ? ESCAPE '\\')";
    out.args.emplace_back(svc::likePattern(condition));
    out.args.emplace_back(svc::likePattern(condition));
  }
  return out;
}

// Halves round away from zero: 7.25 with one decimal becomes 72.5, then 73, and gives 7.3.
Json rounded(double v, int decimals) {
  const double k = std::pow(10.0, decimals);
  return std::round(v * k) / k;
}

// Zero is a case of its own, neither surplus nor overrun.
const char* explain(std::int64_t profit) { return profit > 0 ? "结余" : profit < 0 ? "超支" : "持平"; }
const char* genderName(std::int64_t g) { return g == 1 ? "男" : g == 2 ? "女" : "未知"; }

constexpr const char* kShares =
    "CASE WHEN c.total_fen > 0 THEN c.drug_fen * 100.0 / c.total_fen ELSE 0 END AS drugs, "
    "CASE WHEN c.total_fen > 0 THEN c.consumable_fen * 100.0 / c.total_fen ELSE 0 END AS consumables";

Response diseaseGroups(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  const CaseFilter filter = analysisFilter(who, f);
  if (auto e = f.error()) return *e;
  // The total counts distinct group codes, since a row is a group and not a case. The inner query
  // works out each case's shares and the outer one averages them, so cases weigh equally: drug
  // costs of 10 out of 100 and 90 out of 300 give 20 percent, not the 25 percent of the summed
  // costs.
  return keptCasePage(
      app, "drg-groups", filter, *paging,
      "SELECT count(DISTINCT g.drg_code) FROM drg_cases c JOIN drg_groupings g ON g.case_id = c.id WHERE " +
          filter.sql,
      "SELECT drg_code, max(drg_name), max(drg_type), max(benchmark_fen), max(weight), sum(total_fen), "
      "sum(profit_fen), count(*), avg(length_of_stay), avg(drugs), avg(consumables) FROM (SELECT g.drg_code, "
      "g.drg_name, g.drg_type, g.benchmark_fen, g.weight, c.total_fen, g.profit_fen, c.length_of_stay, " +
          std::string(kShares) + " FROM drg_cases c JOIN drg_groupings g ON g.case_id = c.id WHERE " +
          filter.sql + ") GROUP BY drg_code ORDER BY count(*) DESC, drg_code LIMIT ? OFFSET ?",
      [](svc::Query& q) {
        // Column numbers follow the outer SELECT, so a column added there shifts the ones after
        // it.
        const std::int64_t profit = q.integer(6);
        return Json{{"drgCode", q.text(0)},
                    {"drgName", q.text(1)},
                    {"drgType", q.text(2)},
                    {"benchmarkCost", fenJson(q.integer(3))},
                    {"weights", weightJson(q.integer(4))},
                    {"summaryTotalCost", fenJson(q.integer(5))},
                    {"profitOrLossCost", fenJson(profit)},
                    {"profitOrLossExplain", explain(profit)},
                    {"casesNum", q.integer(7)},
                    {"averageHospitalNum", rounded(q.real(8), 1)},
                    {"drugsAveragePercentage", rounded(q.real(9), 2)},
                    {"consumablesAveragePercentage", rounded(q.real(10), 2)}};
      });
}

Response groupCases(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  CaseFilter filter = analysisFilter(who, f);
  // Read before the error check so that a missing code is reported together with the faults of the
  // shared filter.
  const std::string code = f.text("drgCode", "请选择DRG分组", 16);
  if (auto e = f.error()) return *e;
  // Appended last in both the text and the arguments, which keeps them aligned; the LIMIT and
  // OFFSET placeholders come after it in the page query.
  filter.sql += " AND g.drg_code = ?";
  filter.args.emplace_back(code);
  // The id breaks ties between equal discharge times, so the order is fixed and a case does not
  // move between pages.
  return keptCasePage(
      app, "drg-group-cases", filter, *paging,
      "SELECT count(*) FROM drg_cases c JOIN drg_groupings g ON g.case_id = c.id WHERE " + filter.sql,
      "SELECT c.admission_no, c.name, c.gender, c.age, c.length_of_stay, g.profit_fen, " +
          std::string(kShares) + " FROM drg_cases c JOIN drg_groupings g ON g.case_id = c.id WHERE " +
          filter.sql + " ORDER BY c.discharge_time DESC, c.id DESC LIMIT ? OFFSET ?",
      [](svc::Query& q) {
        // An unknown age stays null instead of turning into 0, which would read as a newborn.
        return Json{{"patientCode", q.text(0)},
                    {"userName", q.text(1)},
                    {"genderName", genderName(q.integer(2))},
                    {"age", q.isNull(3) ? Json(nullptr) : Json(q.integer(3))},
                    {"lengthOfStay", q.integer(4)},
                    {"profitOrLossCost", fenJson(q.integer(5))},
                    {"profitOrLossExplain", explain(q.integer(5))},
                    {"drugsPercentage", rounded(q.real(6), 2)},
                    {"consumablesPercentage", rounded(q.real(7), 2)}};
      });
}

}  // namespace

void analysisRoutes(App& app, svc::Router& r) {
  // Both routes share one rule, built from the analysis page and the grouping page.
  const Rule reads = pages({kAnalysisPage, kGroupingPage});
  const std::string a = std::string(kApi) + "/drg/analysis/diseaseGroup";
  route(r, app, "GET", a, reads, diseaseGroups);
  route(r, app, "GET", a + "/items", reads, groupCases);
}

}  // namespace business::drg

namespace business {

void drgRoutes(App& app, svc::Router& r) {
  drg::caseRoutes(app, r);
  drg::groupingRoutes(app, r);
  drg::analysisRoutes(app, r);
}

}  // namespace business

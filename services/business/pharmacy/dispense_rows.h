// The rows of the dispensing details as the detail, summary and retail lists filter them: one query
// of the filters every list of the pharmacy's dispensing pages sends, and the one SELECT of the rows
// those lists read. The rows come from two sources, the outpatient dispensing (dispense_details)
// and the inpatient one (inpatient_dispense_details), as one UNION of the same columns. Their ids
// share one space with the retail orders' ("R" + number): an outpatient row is its number, an
// inpatient row "I" + its number.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "business.h"

namespace business::dispense {

// The id prefix of an inpatient detail row.
constexpr const char* kInpatientPrefix = "I";

// The filters of the lists, read from the query; every one is optional.
struct DetailQuery {
  std::int64_t merchantId = 0, storeId = 0;  // the caller's institution
  std::optional<std::int64_t> pharmacyId;    // storeId of the query: the pharmacy
  std::string visitType;                     // "1" 门诊, "2" 住院
  std::string projectCategory;               // "1" 药品, "2" 耗材
  std::string feeCategory;                   // a finance class's name
  std::optional<std::int64_t> dispenseStatus, uploadStatus;
  std::string source, keyword, code;
  std::string startDate, endDate;  // "YYYY-MM-DD"
  // The finance class codes the category and class names allow (filled by readDetailQuery); an
  // empty list with classFilter set matches nothing.
  bool classFilter = false;
  std::vector<std::string> financeCodes;
  // Only the rows at or after this time and id in the newest-first order (a page's starting mark;
  // not for the day buckets).
  std::optional<std::pair<std::string, std::int64_t>> from;
};

// The filters of the request, or the 400 answer of the first bad one.
std::variant<DetailQuery, Response> readDetailQuery(App& app, const Request& req, const Identity& who);

// What a source gives for the query: its whole rows (the columns detailColumns() reads), the
// rows' keys with what the filters (but the keyword) and the order read (id, visit_type, source,
// status, upload_status, dispense_time, pharmacy_id, goods_id), or its per-day buckets for counts
// and sums (the same but id and dispense_time, with day). Every set has row_count (1 for a row,
// the rows a bucket stands for), base_quantity and amount. A keyword reads whole rows.
enum class RowSet { Whole, Keys, Days };

// The rows of the query as a UNION ALL over the sources, one "SELECT <select> FROM (<source>) AS
// d WHERE <filters><tail>" each (a visit type keeps to its source); select and tail name the
// set's columns as d.<column>. args receives the bound values of every arm.
std::string detailRowsUnion(const DetailQuery& q, const std::string& select, const std::string& tail,
                            std::vector<svc::Value>& args, RowSet set);

// The class tree's names: a type value to its name, a finance class value to its type and name.
struct ClassNames {
  std::map<std::string, std::string> types;
  std::map<std::string, std::pair<std::string, std::string>> finances;
  explicit ClassNames(App& app);
};

// The columns of one row in the order detailRow() reads them, to select from detailRowsFrom().
const std::string& detailColumns();
// The codes of an inpatient row's trace_codes ({code, splitFlag} entries, or plain codes).
std::vector<std::string> inpatientCodes(const std::string& codes);
// A row's id in the lists' id space: its number, "I" + number for an inpatient row.
Json rowId(const std::string& visitType, std::int64_t id);
// One row as the details page and the sales detail read it (today: "YYYY-MM-DD ..." for the age).
Json detailRow(svc::Query& row, const ClassNames& names, const std::string& today);

// A row by its source's visit type and its id there.
using RowKey = std::pair<std::string, std::int64_t>;
// The rows of the keys, as detailRow() reads them, in the keys' order (a key not found is left out).
Json detailRowsOf(svc::Db& db, const std::vector<RowKey>& keys, const ClassNames& names,
                  const std::string& today);

// Whole years from a birthday "YYYY-MM-DD" to today; 0 when either is not a date.
std::int64_t wholeYears(const std::string& birthday, const std::string& today);

}  // namespace business::dispense

// The rows of the dispensing details as the detail, summary and retail lists filter them: one query
// of the filters every list of the pharmacy's dispensing pages sends, and the one SELECT of the rows
// those lists read. The rows' source is the outpatient dispensing (dispense_details); another
// source (the inpatient lines) joins as one more SELECT of the same columns in kDetailSources, and
// its ids keep apart from these by a prefix of their own, as the retail orders' "R" does.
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
};

// The filters of the request, or the 400 answer of the first bad one.
std::variant<DetailQuery, Response> readDetailQuery(App& app, const Request& req, const Identity& who);

// The rows of the query, as a FROM clause with its WHERE: "FROM (<sources>) AS d WHERE ...", the
// source's columns named as detailColumns() reads them. With totals, the rows have only what the
// counts and sums read: id, status, upload_status, dispense_time, base_quantity, amount, goods_id,
// pharmacy_id, code, finance_type. args receives the bound values.
std::string detailRowsFrom(const DetailQuery& q, std::vector<svc::Value>& args, bool totals = false);

// The class tree's names: a type value to its name, a finance class value to its type and name.
struct ClassNames {
  std::map<std::string, std::string> types;
  std::map<std::string, std::pair<std::string, std::string>> finances;
  explicit ClassNames(App& app);
};

// The columns of one row in the order detailRow() reads them, to select from detailRowsFrom().
const std::string& detailColumns();
// One row as the details page and the sales detail read it (today: "YYYY-MM-DD ..." for the age).
Json detailRow(svc::Query& row, const ClassNames& names, const std::string& today);

// Whole years from a birthday "YYYY-MM-DD" to today; 0 when either is not a date.
std::int64_t wholeYears(const std::string& birthday, const std::string& today);

}  // namespace business::dispense

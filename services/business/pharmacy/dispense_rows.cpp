// The dispensing detail rows: the filters of the lists and the one SELECT of their rows.
#include "pharmacy/dispense_rows.h"

#include <map>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/dispense.h"
#include "rules.h"

namespace business::dispense {

namespace {

// The name of the user whose id the column holds ("" for none).
std::string userOf(const std::string& column) {
  return "(SELECT coalesce(nullif(u.real_name, ''), u.nick_name, '') FROM users u WHERE u.id = " + column +
         ")";
}

// The outpatient dispensing: one row per line dispensed (status 1) or returned (0, 2). A dispensed
// row carries its line's codes still held by the patient, a return the codes it brought back. Every
// row has its line, record, bill, drug and batch; they are LEFT JOINs so that a count or a sum that
// reads none of their columns leaves them out of its plan.
const std::string kOutpatientRows =
    "SELECT d.id AS id, 'local' AS source, '1' AS visit_type, 1 AS row_count, d.merchant_id AS merchant_id, "
    "d.store_id AS store_id, d.pharmacy_id AS pharmacy_id, d.status AS status, d.audit_status AS "
    "audit_status, "
    "d.upload_status AS upload_status, d.created_at AS dispense_time, d.num AS num, "
    "d.base_quantity AS base_quantity, d.amount AS amount, d.line_id AS line_id, "
    "CASE WHEN d.status = 1 THEN (SELECT json_group_array(trace_code) FROM (SELECT t.trace_code FROM "
    "charge_trace_codes t WHERE t.line_id = l.charge_line_id AND t.return_flag = 0 ORDER BY t.id)) "
    "ELSE d.trace_codes END AS trace_codes, "
    "l.project_name AS project_name, l.unit AS unit, l.price AS price, l.remark AS remark, "
    "l.return_num AS return_num, d.goods_id AS goods_id, g.project_code AS code, g.finance_type AS "
    "finance_type, "
    "coalesce(json_extract(g.body, '$.type'), '') AS project_category, "
    "coalesce(json_extract(g.body, '$.spec'), '') AS spec, "
    "coalesce(json_extract(g.body, '$.enterprise'), '') AS manufacturer, "
    "coalesce(json_extract(g.body, '$.approval'), '') AS approval_no, "
    "coalesce(json_extract(g.body, '$.chsName'), '') AS insurance_name, "
    "coalesce(json_extract(g.body, '$.chsCode'), '') AS insurance_code, "
    "b.batch_no AS batch_no, b.expiry_date AS expiry_date, "
    "coalesce(p.name, '') AS patient_name, p.gender AS gender, coalesce(p.birthday, '') AS birthday, "
    "c.code AS bill_no, coalesce(reg.code, '') AS visit_no, '' AS inpatient_no, "
    "reg.department_id AS dept_id, reg.doctor_id AS doctor_id, c.paid_by AS charge_user, r.id AS record_id, "
    "d.user_id AS dispense_user, "
    "(SELECT o.user_id FROM dispense_operations o WHERE o.record_id = r.id AND o.operation_type = 1 "
    "ORDER BY o.id LIMIT 1) AS review_user, "
    "CASE WHEN l.return_num > 0 THEN (SELECT max(x.created_at) FROM dispense_details x WHERE x.line_id = "
    "d.line_id AND x.status IN (0, 2)) END AS return_time "
    "FROM dispense_details d LEFT JOIN dispense_lines l ON l.id = d.line_id "
    "LEFT JOIN dispense_records r ON r.id = d.record_id LEFT JOIN charges c ON c.id = r.charge_id "
    "LEFT JOIN goods g ON g.id = d.goods_id LEFT JOIN inventory_batch b ON b.id = l.inventory_id "
    "LEFT JOIN patients p ON p.id = r.patient_id LEFT JOIN registrations reg ON reg.id = r.registration_id";

// The inpatient dispensing: one row per execution handed to the ward (status 1) or returned (0,
// 2), with the item's names, spec, batch and maker as they were then; its number and bill are the
// order's, its doctor the order's writer, its reviewer the pharmacist who audited the order and its
// dispenser the pharmacist named. Its codes are {code, splitFlag} entries: the list shows the codes.
const std::string kInpatientRows =
    "SELECT i.id AS id, 'local' AS source, '2' AS visit_type, 1 AS row_count, i.merchant_id AS merchant_id, "
    "i.store_id AS store_id, i.pharmacy_id AS pharmacy_id, i.status AS status, i.audit_status AS "
    "audit_status, i.upload_status AS upload_status, i.created_at AS dispense_time, i.num AS num, "
    "i.base_quantity AS base_quantity, i.amount AS amount, NULL AS line_id, "
    "(SELECT json_group_array(CASE WHEN c.type = 'object' THEN json_extract(c.value, '$.code') ELSE "
    "c.value END) FROM json_each(i.trace_codes) c) AS trace_codes, "
    "i.project_name AS project_name, i.unit AS unit, i.price AS price, '' AS remark, 0 AS return_num, "
    "i.goods_id AS goods_id, g.project_code AS code, g.finance_type AS finance_type, "
    "coalesce(json_extract(g.body, '$.type'), '') AS project_category, i.spec AS spec, "
    "i.manufacturer AS manufacturer, coalesce(json_extract(g.body, '$.approval'), '') AS approval_no, "
    "coalesce(json_extract(g.body, '$.chsName'), '') AS insurance_name, "
    "coalesce(json_extract(g.body, '$.chsCode'), '') AS insurance_code, "
    "i.batch_no AS batch_no, b.expiry_date AS expiry_date, "
    "coalesce(p.name, '') AS patient_name, p.gender AS gender, coalesce(p.birthday, '') AS birthday, "
    "o.order_no AS bill_no, '' AS visit_no, coalesce(a.inpatient_no, '') AS inpatient_no, "
    "a.dept_id AS dept_id, o.created_by AS doctor_id, NULL AS charge_user, NULL AS record_id, "
    "i.dispenser_id AS dispense_user, o.audit_by AS review_user, NULL AS return_time "
    "FROM inpatient_dispense_details i LEFT JOIN goods g ON g.id = i.goods_id "
    "LEFT JOIN inventory_batch b ON b.id = i.inventory_id LEFT JOIN patients p ON p.id = i.patient_id "
    "LEFT JOIN medical_orders o ON o.id = i.order_id LEFT JOIN admissions a ON a.id = i.admission_id";

// The same rows for the page's order: only the columns the filters (but the keyword) and the order
// read, all in the rows' month index. The item's code and class are the drug's own, asked of the
// goods by its id (see filters()).
const std::string kKeyColumns =
    "id, 'local' AS source, 1 AS row_count, merchant_id, store_id, pharmacy_id, status, upload_status, "
    "created_at AS dispense_time, base_quantity, amount, goods_id";
const std::string kOutpatientKeys = "SELECT '1' AS visit_type, " + kKeyColumns + " FROM dispense_details";
const std::string kInpatientKeys =
    "SELECT '2' AS visit_type, " + kKeyColumns + " FROM inpatient_dispense_details";

// The rows' per-day buckets for counts and sums (dispense_day_totals): a bucket stands for row_count
// rows of one day, state, upload state, pharmacy and drug, with their base quantity and amount.
const std::string kDayColumns =
    "visit_type, 'local' AS source, row_count, merchant_id, store_id, pharmacy_id, status, upload_status, "
    "day, base_quantity, amount, goods_id FROM dispense_day_totals WHERE visit_type = ";
const std::string kOutpatientDays = "SELECT " + kDayColumns + "'1'";
const std::string kInpatientDays = "SELECT " + kDayColumns + "'2'";

// Every source of rows by its visit type: a SELECT of the rows' whole columns, one of the keys'
// columns and one of its day buckets. Each is queried with the filters of its own (a UNION ALL of
// filtered sources, so that each walks its own index).
struct Source {
  const char* visitType;
  const std::string* whole;
  const std::string* keys;
  const std::string* days;
};
const Source kSources[] = {{"1", &kOutpatientRows, &kOutpatientKeys, &kOutpatientDays},
                           {"2", &kInpatientRows, &kInpatientKeys, &kInpatientDays}};

// The names of the class tree's roots that count as each project category.
bool rootOfCategory(const std::string& category, const std::string& rootName) {
  if (category == "1") return rootName == "药品";
  if (category == "2") return rootName == "耗材" || rootName == "物资";
  return false;
}

}  // namespace

ClassNames::ClassNames(App& app) {
  for (const auto& t : app.tree("projectClassList")) {
    const std::string type = textOf(t, "value");
    types[type] = textOf(t, "dictName");
    if (t.contains("children") && t["children"].is_array())
      for (const auto& f : t["children"]) finances[textOf(f, "value")] = {type, textOf(f, "dictName")};
  }
}

std::variant<DetailQuery, Response> readDetailQuery(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  DetailQuery q;
  q.merchantId = who.merchantId;
  q.storeId = who.storeId;
  const std::string pharmacy = f.text("storeId", nullptr, 20);
  q.visitType = f.text("visitType", nullptr, 2);
  q.projectCategory = f.text("projectCategory", nullptr, 2);
  q.feeCategory = f.text("feeCategory", nullptr, 64);
  const std::string status = f.text("dispenseStatus", nullptr, 2);
  const std::string upload = f.text("uploadStatus", nullptr, 2);
  q.source = f.text("source", nullptr, 16);
  q.keyword = f.text("keyword", nullptr, 64);
  q.code = f.text("code", nullptr, 64);
  q.startDate = f.date("startDate", "开始日期格式错误");
  q.endDate = f.date("endDate", "结束日期格式错误");
  if (auto e = f.error()) return *e;
  if (!pharmacy.empty()) {
    if (!allDigits(pharmacy)) return svc::fail(400, "药房不存在");
    q.pharmacyId = std::stoll(pharmacy);
  }
  if (!q.visitType.empty() && q.visitType != "1" && q.visitType != "2") return svc::fail(400, "就诊类型错误");
  if (!q.projectCategory.empty() && q.projectCategory != "1" && q.projectCategory != "2")
    return svc::fail(400, "类别错误");
  for (auto [text, out] : {std::pair{&status, &q.dispenseStatus}, std::pair{&upload, &q.uploadStatus}}) {
    if (text->empty()) continue;
    if (!allDigits(*text)) return svc::fail(400, "状态错误");
    *out = std::stoll(*text);
  }
  if (!q.startDate.empty() && !q.endDate.empty() && q.endDate < q.startDate)
    return svc::fail(400, "结束日期不能早于开始日期");
  auto trim = [](const std::string& s) {
    const auto a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  q.keyword = trim(q.keyword);
  q.code = trim(q.code);
  if (!q.projectCategory.empty() || !q.feeCategory.empty()) {
    q.classFilter = true;
    for (const auto& t : app.tree("projectClassList")) {
      if (!q.projectCategory.empty() && !rootOfCategory(q.projectCategory, textOf(t, "dictName"))) continue;
      if (!t.contains("children") || !t["children"].is_array()) continue;
      for (const auto& c : t["children"])
        if (q.feeCategory.empty() || textOf(c, "dictName") == q.feeCategory)
          q.financeCodes.push_back(textOf(c, "value"));
    }
  }
  return q;
}

namespace {

// The WHERE clause of the query's filters over one source's rows named d (but its visit type,
// which chooses the sources).
std::string filters(const DetailQuery& q, std::vector<svc::Value>& args, bool days) {
  std::string sql = " WHERE d.merchant_id = ? AND d.store_id = ?";
  args.emplace_back(q.merchantId);
  args.emplace_back(q.storeId);
  auto equal = [&](const char* column, svc::Value v) {
    sql += std::string(" AND d.") + column + " = ?";
    args.push_back(std::move(v));
  };
  if (q.pharmacyId) equal("pharmacy_id", *q.pharmacyId);
  if (q.dispenseStatus) equal("status", *q.dispenseStatus);
  if (q.uploadStatus) equal("upload_status", *q.uploadStatus);
  if (!q.source.empty()) equal("source", q.source);
  // The item's code and class are its drug's now (an edited class moves its past sales with it):
  // the goods they name, looked up once, stand for them.
  if (!q.code.empty()) {
    sql += " AND d.goods_id IN (SELECT g.id FROM goods g WHERE g.project_code = ?)";
    args.emplace_back(q.code);
  }
  if (q.classFilter) {
    if (q.financeCodes.empty()) return sql + " AND 0";
    sql += " AND d.goods_id IN (SELECT g.id FROM goods g WHERE g.finance_type IN (";
    for (std::size_t i = 0; i < q.financeCodes.size(); ++i) {
      sql += i ? ", ?" : "?";
      args.emplace_back(q.financeCodes[i]);
    }
    sql += "))";
  }
  if (!q.startDate.empty()) {
    sql += days ? " AND d.day >= ?" : " AND d.dispense_time >= ?";
    args.emplace_back(q.startDate);
  }
  // A page's mark lies in the range: its time bounds the index walk in place of the range's end.
  if (!q.endDate.empty() && !(q.from && !days)) {
    sql += days ? " AND d.day <= ?" : " AND d.dispense_time < date(?, '+1 day')";
    args.emplace_back(q.endDate);
  }
  if (q.from && !days) {
    sql += " AND d.dispense_time <= ? AND (d.dispense_time < ? OR d.id <= ?)";
    args.insert(args.end(), {q.from->first, q.from->first, q.from->second});
  }
  if (!q.keyword.empty()) {
    sql += " AND (";
    const char* columns[] = {"patient_name", "project_name", "bill_no",  "visit_no",
                             "inpatient_no", "code",         "batch_no", "manufacturer"};
    for (std::size_t i = 0; i < std::size(columns); ++i) {
      sql += std::string(i ? " OR " : "") + "instr(d." + columns[i] + ", ?) > 0";
      args.emplace_back(q.keyword);
    }
    sql += ")";
  }
  return sql;
}

}  // namespace

std::string detailRowsUnion(const DetailQuery& q, const std::string& select, const std::string& tail,
                            std::vector<svc::Value>& args, RowSet set) {
  // The keyword reads the rows' names: only whole rows have them.
  if (!q.keyword.empty()) set = RowSet::Whole;
  std::string sql;
  for (const Source& s : kSources) {
    if (!q.visitType.empty() && q.visitType != s.visitType) continue;
    const std::string& from = set == RowSet::Whole ? *s.whole : set == RowSet::Keys ? *s.keys : *s.days;
    if (!sql.empty()) sql += " UNION ALL ";
    sql.append("SELECT ").append(select).append(" FROM (").append(from).append(") AS d");
    sql += filters(q, args, set == RowSet::Days);
    sql += tail;
  }
  return sql;
}

Json detailRowsOf(svc::Db& db, const std::vector<RowKey>& keys, const ClassNames& names,
                  const std::string& today) {
  std::map<RowKey, Json> found;
  for (const Source& s : kSources) {
    std::vector<svc::Value> ids;
    for (const auto& [visitType, id] : keys)
      if (visitType == s.visitType) ids.emplace_back(id);
    if (ids.empty()) continue;
    std::string in;
    for (std::size_t i = 0; i < ids.size(); ++i) in += i ? ", ?" : "?";
    auto rows = db.query(
        "SELECT " + detailColumns() + " FROM (" + *s.whole + ") AS d WHERE d.id IN (" + in + ")", ids);
    while (rows.next()) found[{s.visitType, rows.integer(0)}] = detailRow(rows, names, today);
  }
  Json list = Json::array();
  for (const RowKey& k : keys)
    if (auto f = found.find(k); f != found.end()) list.push_back(std::move(f->second));
  return list;
}

const std::string& detailColumns() {
  static const std::string columns =
      "d.id, d.source, d.visit_type, d.status, d.audit_status, d.upload_status, d.dispense_time, d.num, "
      "d.amount, d.trace_codes, d.project_name, d.unit, d.price, d.remark, d.return_num, d.code, "
      "d.finance_type, d.project_category, d.spec, d.manufacturer, d.approval_no, d.insurance_name, "
      "d.insurance_code, d.batch_no, d.expiry_date, d.patient_name, d.gender, d.birthday, d.bill_no, "
      "d.visit_no, d.inpatient_no, d.return_time, "
      "(SELECT json_extract(x.body, '$.departmentName') FROM docs x WHERE x.id = d.dept_id AND "
      "x.kind = 'department'), "
      "(SELECT json_extract(x.body, '$.pharmacyName') FROM docs x WHERE x.id = d.pharmacy_id AND "
      "x.kind = 'pharmacy'), " +
      userOf("d.doctor_id") + ", " + userOf("d.charge_user") + ", " + userOf("d.review_user") + ", " +
      userOf("d.dispense_user");
  return columns;
}

std::vector<std::string> inpatientCodes(const std::string& codes) {
  std::vector<std::string> out;
  const Json list = Json::parse(codes, nullptr, false);
  if (!list.is_array()) return out;
  for (const auto& c : list) {
    const std::string code = c.is_object() ? textOf(c, "code") : svc::asText(c);
    if (!code.empty()) out.push_back(code);
  }
  return out;
}

Json rowId(const std::string& visitType, std::int64_t id) {
  return visitType == "2" ? Json(kInpatientPrefix + std::to_string(id)) : Json(id);
}

Json detailRow(svc::Query& q, const ClassNames& names, const std::string& today) {
  const std::int64_t status = q.integer(3), upload = q.integer(5);
  Json codes = Json::parse(q.text(9), nullptr, false);
  if (!codes.is_array()) codes = Json::array();
  std::string joined;
  for (const auto& c : codes) joined += (joined.empty() ? "" : ",") + svc::asText(c);
  const std::string finance = q.text(16), category = q.text(17);
  auto type = names.types.find(category);
  auto fee = names.finances.find(finance);
  const std::string birthday = q.text(27);
  const bool dispensed = status == 1;
  // Set one by one: a braced list would copy every value once more.
  Json r = Json::object();
  r["id"] = rowId(q.text(2), q.integer(0));
  r["source"] = q.text(1);
  r["visitType"] = q.text(2);
  r["visitTypeName"] = q.text(2) == "2" ? "住院" : "门诊";
  r["dispenseStatus"] = status;
  r["auditStatus"] = q.integer(4);
  r["traceCodeStatus"] = upload;
  r["traceCodeStatusName"] = upload == 1 ? "已上传" : "未上传";
  r["dispenseTime"] = q.text(6);
  r["quantity"] = ledger::countJson(q.integer(7));
  r["unit"] = q.text(11);
  r["amount"] = fenJson(q.integer(8));
  r["traceCodeList"] = codes;
  r["traceCode"] = joined;
  r["projectName"] = q.text(10);
  r["price"] = ledger::priceJson(q.integer(12));
  r["remark"] = q.text(13);
  r["returnStatus"] = dispensed && q.integer(14) > 0 ? 1 : 0;
  r["returnTime"] = dispensed && !q.isNull(31) ? q.text(31) : "";
  r["code"] = q.text(15);
  r["feeCategory"] = finance;
  r["feeCategoryName"] = fee == names.finances.end() ? "" : fee->second.second;
  r["projectCategory"] = category;
  r["projectCategoryName"] = type == names.types.end() ? "" : type->second;
  r["spec"] = q.text(18);
  r["manufacturer"] = q.text(19);
  r["approvalNo"] = q.text(20);
  r["insuranceName"] = q.text(21);
  r["insuranceCode"] = q.text(22);
  r["batchNo"] = q.text(23);
  r["expiryDate"] = q.text(24);
  r["patientName"] = q.text(25);
  r["gender"] = q.isNull(26) ? Json(nullptr) : Json(q.integer(26));
  r["birthday"] = birthday;
  r["age"] = birthday.empty() ? Json("") : Json(wholeYears(birthday, today));
  r["billNo"] = q.text(28);
  r["prescriptionNo"] = q.text(28);
  r["visitNo"] = q.text(29);
  r["inpatientNo"] = q.text(30);
  r["deptName"] = q.text(32);
  r["pharmacyName"] = q.text(33);
  r["doctorName"] = q.text(34);
  r["chargeOperator"] = q.text(35);
  r["reviewOperator"] = q.text(36);
  r["dispenseOperator"] = q.text(37);
  return r;
}

}  // namespace business::dispense

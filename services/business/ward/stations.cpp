// Station area: the stays of an institution as the ward workstations see them. The nursing station,
// the doctor station, the lab and checkup report pages, the batch execution tree and the settlement
// screens list the stays in hospital or discharged with their filters; the frame opens one stay's
// detail (the admission with its patient, the responsible staff and bed histories, the vital signs
// taken at admission and the fee line of its deposit account); the bed and transfer dialogs list a
// department's wards. The nurse's writes of the station are station_beds.cpp's.
//
// The stay itself is the admission office's record (inpatient/admissions.cpp); what the ward keeps
// beside it, the staff and bed histories and the ward's record of the stay, are this area's tables.
// The fee line is the deposit account's figures, read through the admission area's account.
#include <algorithm>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "inpatient/admission_parts.h"
#include "inpatient/inpatient.h"
#include "kept_pages.h"
#include "orders/orders.h"
#include "row_text.h"
#include "rules.h"
#include "ward/ward.h"

namespace business {

std::variant<svc::Paging, Response> stationPaging(const Json& body) {
  svc::Paging p;
  Fields f(body);
  if (f.has("pageNum") && body["pageNum"] != "")
    p.pageNum = f.integer("pageNum", "分页参数错误", 1, 1000000000);
  if (f.has("pageSize") && body["pageSize"] != "") p.pageSize = f.integer("pageSize", "分页参数错误", 1);
  if (auto e = f.error()) return *e;
  if (p.pageSize > kMostStationPageSize) return badRequest("每页最多1000条");
  return p;
}

namespace {

using svc::fail;
using svc::ok;

constexpr std::size_t kDetailBytes = 64;
constexpr std::size_t kCodeBytes = 16;
// More wards than a tree's choice holds.
constexpr std::size_t kMostWards = 200;

// The stays' columns a list row and the detail's diagnosis read; the diagnosis names of the
// admission's first diagnoses joined by "，", and the first one's code.
constexpr const char* kDiagnosisNames =
    "(SELECT group_concat(coalesce(json_extract(value, '$.diagnoseName'), json_extract(value, '$.hisName')), "
    "'，') FROM json_each(a.related_diag_json))";
constexpr const char* kFirstIcd =
    "coalesce(json_extract(a.related_diag_json, '$[0].diagnoseCode'), json_extract(a.related_diag_json, "
    "'$[0].hisCode'), '')";

// The list's row: columns 0 to 24 the stay's, 25 to 35 its patient's, 36 to 38 the ward's record,
// 39 to 47 the current staff entry.
// The stay's nursing level: its latest nursing order of the 护理级别 category that is not stopped
// (the order's name, e.g. 一级护理), else the level kept with its care record.
constexpr const char* kLiveNurseLevel =
    "SELECT o.order_name FROM medical_orders o WHERE o.order_type = 4 AND o.finance_type_name = '护理级别' "
    "AND o.status <> 7 AND o.admission_id = ";
constexpr const char* kLatest = " ORDER BY o.id DESC LIMIT 1";

const std::string kRowSelect =
    std::string(
        "SELECT a.id, a.inpatient_no, a.patient_id, a.dept_id, json_extract(d.body, '$.departmentName'), "
        "a.ward_id, w.name, b.bed_no, a.bed_status, a.payment_type, a.admission_date, a.discharge_date, "
        "a.admission_status, a.admission_type, a.inpatient_status, ") +
    kDiagnosisNames + ", " + kFirstIcd +
    ", a.diagnosis_type, json_extract(a.body, '$.diagnosis'), json_extract(a.body, '$.insutype'), "
    "json_extract(a.body, '$.patientAddress'), json_extract(a.body, '$.contactName'), "
    "json_extract(a.body, '$.contactPhone'), json_extract(a.body, '$.contactRelation'), u.real_name, "
    "p.name, p.gender, p.birthday, p.id_card, p.insurance_type, p.marital_status, json_extract(p.body, "
    "'$.age'), "
    "json_extract(p.body, '$.province'), json_extract(p.body, '$.city'), json_extract(p.body, '$.district'), "
    "json_extract(p.body, '$.address'), "
    "coalesce((" +
    kLiveNurseLevel + "a.id" + kLatest +
    "), c.nurse_level), coalesce(c.settlement_status, 1), "
    "c.medical_category, "
    "s.id, s.chief_doctor_id, s.chief_doctor_name, s.attending_doctor_id, s.attending_doctor_name, "
    "s.primary_nurse_id, s.primary_nurse_name, s.head_nurse_id, s.head_nurse_name ";

// What the rows and the count read from: the stay, its patient, department, ward, bed and
// referring doctor, the ward's record and the current staff entry.
constexpr const char* kFrom =
    "FROM admissions a JOIN patients p ON p.id = a.patient_id "
    "LEFT JOIN docs d ON d.id = a.dept_id AND d.kind = 'department' "
    "LEFT JOIN wards w ON w.id = a.ward_id LEFT JOIN ward_beds b ON b.id = a.bed_id "
    "LEFT JOIN users u ON u.id = a.outpatient_doctor_id LEFT JOIN admission_care c ON c.admission_id = a.id "
    "LEFT JOIN admission_staff s ON s.admission_id = a.id AND s.is_current = 1 ";

struct Filter {
  std::string where;
  std::vector<svc::Value> args;
  void add(const char* condition, svc::Value v) {
    where += condition;
    args.push_back(std::move(v));
  }
};

bool present(const Json& body, const char* name) {
  return body.contains(name) && !body[name].is_null() && body[name] != "";
}

// The filters every list of the stations sends, each left out when empty. The lab and checkup
// pages' report states are derived from the stay's orders and documents. The batch execution tree's tab (its
// execution code) keeps the stays with executions at it on the tree's day, of its pharmacy's orders or of
// orders of none; without the tab the pharmacy and the day narrow nothing.
std::variant<Filter, Response> filterOf(const Json& body, const Identity& who) {
  Fields f(body);
  Filter out;
  out.where = "WHERE a.merchant_id = ? AND a.store_id = ? AND a.inpatient_status IN (1, 2) ";
  out.args = {who.merchantId, who.storeId};
  if (present(body, "inpatientStatus"))
    out.add("AND a.inpatient_status = ? ", f.integer("inpatientStatus", "住院状态不正确", 1, 2));
  if (present(body, "deptId")) out.add("AND a.dept_id = ? ", f.id("deptId", "科室不正确"));
  if (present(body, "wardId")) {
    const Json& v = body["wardId"];
    if (v.is_array()) {
      if (v.size() > kMostWards) f.fail("病区不正确");
      std::string in;
      for (const auto& e : v) {
        auto id = svc::asInt(e);
        if (!id) {
          f.fail("病区不正确");
          break;
        }
        in += in.empty() ? "?" : ", ?";
        out.args.emplace_back(*id);
      }
      if (!in.empty()) out.where += "AND a.ward_id IN (" + in + ") ";
    } else {
      out.add("AND a.ward_id = ? ", f.id("wardId", "病区不正确"));
    }
    // A ward's few stays come through the ward's index. Without statistics the planner prefers the
    // institution's indexes (three equal columns with the status) and walks every stay of the
    // institution; the unary plus keeps those columns off any index.
    out.where.replace(0, std::string_view("WHERE a.merchant_id = ? AND a.store_id = ?").size(),
                      "WHERE +a.merchant_id = ? AND +a.store_id = ?");
  }
  if (present(body, "bedStatus")) {
    const std::string bed = f.text("bedStatus", nullptr, kCodeBytes);
    if (bed != "1" && bed != "2" && bed != "3" && bed != "4") f.fail("床位状态不正确");
    out.add("AND a.bed_status = ? ", bed);
  }
  // Codes of InpatientSettlementStatus, a stay without a record of the ward reading 1: the
  // discharged list's 待结算 (1) holds the stays not yet sealed, its 已结算 (2) the sealed ones.
  if (present(body, "settlementStatus"))
    out.add("AND coalesce(c.settlement_status, 1) = ? ",
            f.integer("settlementStatus", "结算状态不正确", 1, 3));
  if (present(body, "chiefDoctorId"))
    out.add("AND s.chief_doctor_id = ? ", f.id("chiefDoctorId", "医生不正确"));
  if (present(body, "paymentType"))
    out.add("AND a.payment_type = ? ", f.text("paymentType", nullptr, kCodeBytes, "付费类型不正确"));
  if (present(body, "insuranceType"))
    out.add("AND json_extract(a.body, '$.insutype') = ? ",
            f.text("insuranceType", nullptr, kCodeBytes, "险种类型不正确"));
  if (present(body, "medicalCategory"))
    out.add("AND coalesce(c.medical_category, '') = ? ",
            f.text("medicalCategory", nullptr, kCodeBytes, "医疗类别不正确"));
  const std::string from = f.timeBound("dischargeDateStart", "出院开始日期格式不正确", false);
  const std::string to = f.timeBound("dischargeDateEnd", "出院结束日期格式不正确", true);
  if (!from.empty()) out.add("AND a.discharge_date >= ? ", from);
  if (!to.empty()) out.add("AND a.discharge_date <= ? ", to);
  // In hospital on the day: admitted by its end, not discharged before its start.
  const std::string day = f.day("queryDate", "查询日期格式不正确");
  if (!day.empty()) {
    out.add("AND a.admission_date <= ? ", day + " 23:59:59");
    out.add("AND (a.discharge_date IS NULL OR a.discharge_date >= ?) ", day + " 00:00:00");
  }
  // The report state of a stay, derived from its orders of the finance class (检验 for labStatus,
  // 检查 for checkStatus; a stay without a live one has none) and its documents: 4 已发布 once a
  // document of the stay is signed, else 3 检测中/报告中 once an execution of such an order was
  // carried out, else 2 待检验/待检查 once a nurse checked one (待处理 or later), else 1 待送检
  // while one waits for the check (待核对, 待审核).
  for (const auto& [code, financeClass] :
       {std::pair{"labStatus", "检验"}, std::pair{"checkStatus", "检查"}}) {
    if (!present(body, code)) continue;
    const std::int64_t state = f.integer(code, "报告状态不正确", 1, 4);
    const std::string live =
        "EXISTS (SELECT 1 FROM medical_orders o WHERE o.admission_id = a.id AND o.finance_type_name = ? AND "
        "o.void_time IS NULL ";
    std::string reportState = "AND (CASE WHEN NOT ";
    reportState.append(live).append("AND o.status BETWEEN 1 AND 7) THEN 0 ");
    reportState.append(
        "WHEN EXISTS (SELECT 1 FROM emr_documents e WHERE e.admission_id = a.id AND e.doc_signature = '1') ");
    reportState.append("THEN 4 WHEN ").append(live);
    reportState.append(
        "AND EXISTS (SELECT 1 FROM order_executions x WHERE x.order_id = o.id AND x.status > 100)) ");
    reportState.append("THEN 3 WHEN ").append(live).append("AND o.status BETWEEN 4 AND 7) THEN 2 WHEN ");
    reportState.append(live).append("AND o.status IN (1, 2)) THEN 1 ELSE 0 END) = ? ");
    out.where += reportState;
    for (int i = 0; i < 4; ++i) out.args.emplace_back(std::string(financeClass));
    out.args.emplace_back(state);
  }
  // The execution tree (its tab sent in place of a status) lists the stays whose orders are
  // carried out: those in hospital.
  std::optional<std::int64_t> tab, pharmacy;
  if (present(body, "tabStatus")) {
    tab = f.integer("tabStatus", "状态不正确", 0, 999);
    if (!present(body, "inpatientStatus")) out.where += "AND a.inpatient_status = 1 ";
  }
  if (present(body, "dispenseStatus")) f.integer("dispenseStatus", "状态不正确", 0, 999);
  if (present(body, "pharmacyId")) pharmacy = f.id("pharmacyId", "药房不正确");
  const std::string treeDay = f.day("date", "日期格式不正确");
  std::string detail = f.text("detail", nullptr, kDetailBytes, "查询条件过长");
  if (auto e = f.error()) return *e;
  if (tab) {
    auto executions =
        stayExecutionCondition(*tab, treeDay.empty() ? nowText().substr(0, 10) : treeDay, pharmacy);
    if (!executions) return badRequest("状态不正确");
    out.where += executions->sql;
    out.args.insert(out.args.end(), executions->args.begin(), executions->args.end());
  }
  detail.erase(0, std::min(detail.find_first_not_of(' '), detail.size()));
  while (!detail.empty() && detail.back() == ' ') detail.pop_back();
  if (!detail.empty()) {
    // The inpatient number or the name holding the text, the bed by its number, the identity card
    // as typed (the settlement tabs search by it).
    out.where +=
        "AND (a.inpatient_no LIKE ? ESCAPE '\\' OR p.name LIKE ? ESCAPE '\\' OR b.bed_no = ? OR p.id_card = "
        "?) ";
    const std::string like = svc::likePattern(detail);
    out.args.insert(out.args.end(), {like, like, detail, detail});
  }
  return out;
}

void writeStaff(RowText& t, const svc::Query& q, int at) {
  t.integerAt("chiefDoctorId", q, at);
  t.textAt("chiefDoctorName", q, at + 1);
  t.integerAt("attendingDoctorId", q, at + 2);
  t.textAt("attendingDoctorName", q, at + 3);
  t.integerAt("primaryNurseId", q, at + 4);
  t.textAt("primaryNurseName", q, at + 5);
  t.integerAt("headNurseId", q, at + 6);
  t.textAt("headNurseName", q, at + 7);
}

std::string diagnosisOf(const svc::Query& q) {
  const std::string_view typed = q.isNull(18) ? std::string_view() : q.view(18);
  if (!typed.empty()) return std::string(typed);
  return q.isNull(15) ? "" : q.text(15);
}

void writeRow(RowText& t, const svc::Query& q, bool idCards) {
  t.beginObject();
  t.integer("id", q.integer(0));
  t.integer("admissionId", q.integer(0));
  t.textAt("inpatientNo", q, 1);
  t.idTextAt("patientId", q, 2);
  t.idTextAt("deptId", q, 3);
  t.textAt("deptName", q, 4);
  t.idTextAt("wardId", q, 5);
  t.textAt("wardName", q, 6);
  t.textAt("bedNo", q, 7);
  t.textAt("bedStatus", q, 8);
  t.textAt("paymentType", q, 9);
  t.textAt("insuranceType", q, 19);
  t.textAt("admissionDate", q, 10);
  t.textAt("dischargeDate", q, 11);
  t.textAt("admissionStatus", q, 12);
  t.textAt("admissionType", q, 13);
  t.integer("inpatientStatus", q.integer(14));
  t.integer("settlementStatus", q.integer(37));
  t.textAt("medicalCategory", q, 38);
  t.textAt("nurseLevel", q, 36);
  const std::string diagnosis = diagnosisOf(q);
  t.text("diagnosis", diagnosis);
  t.text("diagName", diagnosis);
  t.textAt("icdCode", q, 16);
  t.integer("diagCategory", q.view(17) == "1" ? 1 : 2);
  t.textAt("clinicDoctor", q, 24);
  t.textAt("outpatientDoctorName", q, 24);
  t.textAt("patientAddress", q, 20);
  t.textAt("contactName", q, 21);
  t.textAt("contactPhone", q, 22);
  t.textAt("contactRelation", q, 23);
  t.textAt("patientName", q, 25);
  t.integerAt("gender", q, 26);
  t.beginObject("patientDetail");
  t.idTextAt("id", q, 2);
  t.textAt("name", q, 25);
  t.integerAt("gender", q, 26);
  t.textAt("age", q, 31);
  t.textAt("birthday", q, 27);
  t.text("idCard", idCards ? q.text(28) : maskedText(q.text(28)));
  t.integerAt("maritalStatus", q, 30);
  t.textAt("insuranceType", q, 29);
  t.textAt("province", q, 32);
  t.textAt("city", q, 33);
  t.textAt("district", q, 34);
  t.textAt("address", q, 35);
  t.textAt("contactRelation", q, 23);
  t.endObject();
  t.beginArray("inpatientAdmissionStaffModelList");
  if (!q.isNull(39)) {
    t.beginObject();
    t.integer("id", q.integer(39));
    t.integer("isCurrent", 1);
    writeStaff(t, q, 40);
    t.endObject();
  }
  t.endArray();
  t.endObject();
}

// pageNursingStation and pageDoctorStation: one list for both families (the doctors' pages and
// the nurses' pages send the same filters).
Response stationPage(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  auto paging = stationPaging(*body);
  if (auto* e = std::get_if<Response>(&paging)) return *e;
  const svc::Paging& pg = std::get<svc::Paging>(paging);
  auto filter = filterOf(*body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  Filter& fl = std::get<Filter>(filter);
  const bool idCards = seesPatientIdCards(app, who);
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  thread_local KeptPages kept;
  const KeptPages::Stamp stamp = db.version();  // the transaction's first read
  std::string key = pageKey(idCards ? "stays/cards" : "stays", fl.where, fl.args, pg);
  if (auto page = kept.find(db, key, stamp)) return sharedAnswer(std::move(page));
  // The rows first; the stays are counted only when the page may not hold the last of them (the
  // tree's page of 999 holds a ward's, and the count would walk the filter a second time).
  std::string text = "{\"list\":";
  RowText t(text);
  t.beginArray();
  std::vector<svc::Value> args = fl.args;
  args.emplace_back(pg.pageSize);
  args.emplace_back(pg.offset());
  std::int64_t listed = 0;
  {
    auto q = db.query(kRowSelect + kFrom + fl.where +
                          "ORDER BY a.inpatient_status, coalesce(a.ward_id, 0), b.bed_no IS NULL, b.bed_no, "
                          "a.admission_date, a.id LIMIT ? OFFSET ?",
                      args);
    for (; q.next(); ++listed) writeRow(t, q, idCards);
  }
  t.endArray();
  std::int64_t total = pg.offset() + listed;
  if (listed == 0 ? pg.offset() > 0 : listed == pg.pageSize) {
    auto count = db.query(std::string("SELECT count(*) ") + kFrom + fl.where, fl.args);
    count.next();
    total = count.integer(0);
  }
  text += ",\"total\":" + std::to_string(total) + "}";
  return keptAnswer(kept, db, std::move(key), stamp, svc::okText(text).body);
}

}  // namespace

std::optional<Response> writeStationRows(App& app, svc::Db& db, const Identity& who, const Json& body,
                                         const std::string& narrow, const std::vector<svc::Value>& args,
                                         RowText& t, const StationRowStart& before) {
  auto filter = filterOf(body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  Filter& fl = std::get<Filter>(filter);
  fl.where += narrow;
  fl.args.insert(fl.args.end(), args.begin(), args.end());
  const bool idCards = seesPatientIdCards(app, who);
  auto q = db.query(kRowSelect + kFrom + fl.where +
                        "ORDER BY a.inpatient_status, coalesce(a.ward_id, 0), b.bed_no IS NULL, b.bed_no, "
                        "a.admission_date, a.id LIMIT ?",
                    [&] {
                      std::vector<svc::Value> all = fl.args;
                      all.emplace_back(kMostStationPageSize);
                      return all;
                    }());
  while (q.next()) {
    before(q.isNull(5) ? 0 : q.integer(5), q.view(6));
    writeRow(t, q, idCards);
  }
  return std::nullopt;
}

namespace {

Response pageDoctorStation(App& app, const Request& req, const Identity& who) {
  return stationPage(app, req, who);
}
Response pageNursingStation(App& app, const Request& req, const Identity& who) {
  return stationPage(app, req, who);
}

// ---- the detail ----

Json nullableInt(const svc::Query& q, int col) {
  return q.isNull(col) ? Json(nullptr) : Json(q.integer(col));
}
std::string textAt(const svc::Query& q, int col) { return q.isNull(col) ? "" : q.text(col); }

// A tenth or hundredth of a unit kept as an integer, as the number the forms show (365 -> 36.5).
Json scaled(const svc::Query& q, int col, std::int64_t scale) {
  if (q.isNull(col)) return nullptr;
  const std::int64_t v = q.integer(col);
  if (v % scale == 0) return v / scale;
  return static_cast<double>(v) / static_cast<double>(scale);
}

Json staffHistory(svc::Db& db, std::int64_t admissionId) {
  Json out = Json::array();
  auto q = db.query(
      "SELECT s.id, s.is_current, s.dept_id, json_extract(d.body, '$.departmentName'), s.chief_doctor_id, "
      "s.chief_doctor_name, s.attending_doctor_id, s.attending_doctor_name, s.primary_nurse_id, "
      "s.primary_nurse_name, s.head_nurse_id, s.head_nurse_name, s.created_at, s.created_name "
      "FROM admission_staff s LEFT JOIN docs d ON d.id = s.dept_id AND d.kind = 'department' "
      "WHERE s.admission_id = ? ORDER BY s.id",
      {admissionId});
  while (q.next())
    out.push_back({{"id", q.integer(0)},
                   {"isCurrent", q.integer(1)},
                   {"deptId", q.isNull(2) ? Json("") : Json(std::to_string(q.integer(2)))},
                   {"deptName", textAt(q, 3)},
                   {"chiefDoctorId", nullableInt(q, 4)},
                   {"chiefDoctorName", q.text(5)},
                   {"attendingDoctorId", nullableInt(q, 6)},
                   {"attendingDoctorName", q.text(7)},
                   {"primaryNurseId", nullableInt(q, 8)},
                   {"primaryNurseName", q.text(9)},
                   {"headNurseId", nullableInt(q, 10)},
                   {"headNurseName", q.text(11)},
                   {"createdAt", q.text(12)},
                   {"createdName", q.text(13)}});
  return out;
}

Json bedHistory(svc::Db& db, std::int64_t admissionId) {
  Json out = Json::array();
  auto q = db.query(
      "SELECT r.id, r.is_current, r.dept_id, json_extract(d.body, '$.departmentName'), r.ward_id, w.name, "
      "r.bed_id, r.building, r.floor, r.room_no, r.bed_no, r.description, r.created_at, r.created_name "
      "FROM admission_beds r LEFT JOIN docs d ON d.id = r.dept_id AND d.kind = 'department' "
      "LEFT JOIN wards w ON w.id = r.ward_id WHERE r.admission_id = ? ORDER BY r.id",
      {admissionId});
  while (q.next())
    out.push_back({{"id", q.integer(0)},
                   {"isCurrent", q.integer(1)},
                   {"deptId", q.isNull(2) ? Json("") : Json(std::to_string(q.integer(2)))},
                   {"deptName", textAt(q, 3)},
                   {"wardId", q.isNull(4) ? Json("") : Json(std::to_string(q.integer(4)))},
                   {"wardName", textAt(q, 5)},
                   {"bedId", nullableInt(q, 6)},
                   {"building", q.text(7)},
                   {"floor", q.text(8)},
                   {"roomNo", q.text(9)},
                   {"bedNo", q.text(10)},
                   {"desc", q.text(11)},
                   {"createdAt", q.text(12)},
                   {"changeTime", q.text(12)},
                   {"createdName", q.text(13)}});
  return out;
}

// The fee line of the header: the deposit account's figures as yuan texts, the balance red while
// it is below zero.
Json feeInfo(svc::Db& db, std::int64_t admissionId) {
  const admission::AccountFigures a = admission::accountFigures(db, admissionId);
  return {{"estimatedFee", fenToYuan(a.estimated)}, {"usedFee", fenToYuan(a.used)},
          {"todayFee", fenToYuan(a.today)},         {"prepayFee", fenToYuan(a.total)},
          {"balanceFee", fenToYuan(a.balance)},     {"balanceColor", a.balance < 0 ? "#f56c6c" : "#303133"}};
}

Response nursingStationDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req, "admissionId");
  if (!id) return badRequest("住院编号错误");
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  auto stay = admission::stayJson(app, who, *id, seesPatientIdCards(app, who));
  if (!stay) return fail(404, "住院登记不存在");
  Json& s = *stay;
  s["admissionId"] = *id;
  s["clinicDoctor"] = s["outpatientDoctorName"];
  {
    auto q = db.query(std::string("SELECT ") + kDiagnosisNames + ", " + kFirstIcd +
                          ", a.diagnosis_type FROM admissions a WHERE a.id = ?",
                      {*id});
    q.next();
    std::string diagnosis = s.value("diagnosis", "");
    if (diagnosis.empty()) diagnosis = textAt(q, 0);
    s["diagnosis"] = diagnosis;
    s["diagName"] = diagnosis;
    s["icdCode"] = q.text(1);
    s["diagCategory"] = q.text(2) == "1" ? 1 : 2;
  }
  {
    Json& p = s["patientDetail"];
    auto q = db.query(
        "SELECT json_extract(body, '$.province'), json_extract(body, '$.city'), "
        "json_extract(body, '$.district') FROM patients WHERE id = ?",
        {std::stoll(s["patientId"].get<std::string>())});
    if (q.next()) {
      p["province"] = textAt(q, 0);
      p["city"] = textAt(q, 1);
      p["district"] = textAt(q, 2);
    }
    p["contactRelation"] = s["contactRelation"];
  }
  Json ext = nullptr;
  s["nurseLevel"] = "";
  s["settlementStatus"] = 1;
  s["medicalCategory"] = "";
  {
    auto q = db.query(
        "SELECT nurse_level, settlement_status, medical_category, temperature, pulse, respiration, "
        "systolic_pressure, diastolic_pressure, weight FROM admission_care WHERE admission_id = ?",
        {*id});
    if (q.next()) {
      s["nurseLevel"] = q.text(0);
      s["settlementStatus"] = q.integer(1);
      s["medicalCategory"] = q.text(2);
      ext = {{"id", *id},
             {"temperature", scaled(q, 3, 10)},
             {"pulse", nullableInt(q, 4)},
             {"respiration", nullableInt(q, 5)},
             {"systolicPressure", nullableInt(q, 6)},
             {"diastolicPressure", nullableInt(q, 7)},
             {"weight", scaled(q, 8, 100)}};
    }
  }
  {
    auto q = db.query(std::string(kLiveNurseLevel) + "?" + kLatest, {*id});
    if (q.next()) s["nurseLevel"] = q.text(0);
  }
  if (ext.is_null())
    ext = {{"id", nullptr},          {"temperature", nullptr},      {"pulse", nullptr},
           {"respiration", nullptr}, {"systolicPressure", nullptr}, {"diastolicPressure", nullptr},
           {"weight", nullptr}};
  s["inpatientAdmissionExtModel"] = std::move(ext);
  s["inpatientAdmissionStaffModelList"] = staffHistory(db, *id);
  s["inpatientBedRecordModelList"] = bedHistory(db, *id);
  s["feeInfo"] = feeInfo(db, *id);
  return ok(s);
}

// ---- the wards of a department ----

Response wardsByDept(App& app, const Request& req, const Identity& who) {
  auto dept = pathId(req, "deptId");
  if (!dept) return badRequest("科室编号错误");
  svc::Db& db = app.store().db();
  Json out = Json::array();
  auto q = db.query(
      "SELECT w.id, w.name FROM ward_departments d JOIN wards w ON w.id = d.ward_id "
      "WHERE d.dept_id = ? AND w.merchant_id = ? AND w.store_id = ? AND w.status = 1 ORDER BY w.id",
      {*dept, who.merchantId, who.storeId});
  while (q.next())
    out.push_back(
        {{"id", q.integer(0)}, {"wardId", q.integer(0)}, {"name", q.text(1)}, {"wardName", q.text(1)}});
  return ok(out);
}

}  // namespace

void stationsRoutes(App& app, svc::Router& r) {
  const std::string p = "/inpatient-api/v1/inpatient";
  // The lists are reads sent as POSTs (their filters are a body): they name the pages that read them.
  route(r, app, "POST", p + "/doctorStation/pageDoctorStation", doctorPages(), pageDoctorStation);
  route(r, app, "POST", p + "/nursingStation/pageNursingStation", nursingListPages(), pageNursingStation);
  // The literal paths before the stay id that would take them.
  route(r, app, "GET", p + "/nursingStation/getWard/:deptId", Access::User, wardsByDept);
  route(r, app, "GET", p + "/nursingStation/:admissionId", Access::User, nursingStationDetail);
  stationBedsRoutes(app, r);
}

}  // namespace business

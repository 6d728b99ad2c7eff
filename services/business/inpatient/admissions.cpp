// Admission area: the stays in hospital (住院登记) of an institution. A stay is a row of the
// admissions table, pointing at its patient archive, the admitting department and a ward serving
// it. Its inpatient number (住院号) is issued by the first save of the admission office, from a
// serial that only grows, so a number is never held twice nor reused.
//
// States: 0 待确认 (pending: made elsewhere, not yet registered here), 1 在院, 2 出院. A save
// makes 1; 登记 (the update of a pending stay) completes it to 1 as well, since nothing else moves a
// pending stay and the page takes deposits for stays in hospital only; a discharged stay is not
// changed here. A patient has at most one stay in hospital. Only a pending stay is deleted.
//
// The dialog's locks hold here too: once numbered, the department, ward, admission time and
// condition stay; once a bed was assigned (bedStatus above 1), the payment type and admission
// route stay. The bed status is the ward's, never the dialog's.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "inpatient/admission_parts.h"
#include "inpatient/inpatient.h"
#include "rules.h"

namespace business {

namespace admission {

// An optional id field: absent, null or "" is none.
std::optional<std::int64_t> optionalId(Fields& f, const Json& body, const char* name, const char* invalid) {
  if (!f.has(name) || body[name] == "") return std::nullopt;
  return f.id(name, invalid);
}

}  // namespace admission

namespace {

using namespace admission;
using svc::fail;
using svc::ok;

constexpr std::size_t kTextBytes = 512;
constexpr std::size_t kDiagnosisBytes = 16384;

// 18 characters: 18 digits, or 17 digits and a final X or x.
bool admissionIdCard(const std::string& s) {
  if (s.size() != 18 || !allDigits(s.substr(0, 17))) return false;
  const char last = s[17];
  return (last >= '0' && last <= '9') || last == 'X' || last == 'x';
}

bool dictValue(svc::Db& db, const char* code, const std::string& value) {
  auto q = db.query("SELECT 1 FROM dict_items WHERE family = 'general' AND code = ? AND value = ?",
                    {std::string(code), value});
  return q.next();
}

struct Form {
  std::int64_t patientId = 0, deptId = 0;
  std::optional<std::int64_t> wardId, outpatientDeptId, outpatientDoctorId;
  std::string paymentType, admissionDate, admissionStatus, admissionType, inStatus = "0", diagnosisType = "1";
  std::int64_t infectiousFlag = 0, printCarry = 0;
  Json diagnoses = Json::array();
  Json body = Json::object();
};

// A 0/1 flag (a number, its digits or a boolean); absent is 0.
std::int64_t flag(Fields& f, const Json& body, const char* name, const char* invalid) {
  if (!f.has(name) || body[name] == "") return 0;
  if (body[name].is_boolean()) return body[name].get<bool>() ? 1 : 0;
  return f.integer(name, invalid, 0, 1);
}

// The dialog's fields, checked in the order the dialog checks them (the patient, the identity card
// number of the patient's archive, the payment type, department, time, route and condition).
std::variant<Form, Response> readForm(App& app, const Identity& who, const Json& body) {
  Fields f(body);
  Form r;
  if (!f.has("patientId") || body["patientId"] == "") f.fail("请选择患者");
  r.patientId = f.id("patientId", "请选择患者");
  if (!f.failed()) {
    auto patient = findArchive(app, who, r.patientId, true);
    if (!patient) {
      f.fail("患者不属于当前机构");
    } else {
      const std::string card = textOf(*patient, "idCard");
      if (card.empty()) f.fail("请输入身份证号");
      if (!admissionIdCard(card)) f.fail("请输入正确的身份证号");
    }
  }
  r.paymentType = f.text("paymentType", "请选择付费类型", kCodeBytes, "付费类型不正确");
  if (!f.has("deptId") || body["deptId"] == "") f.fail("请选择入院科室");
  r.deptId = f.id("deptId", "请选择入院科室");
  r.admissionDate = f.text("admissionDate", "请选择入院时间", 32, "入院时间格式不正确");
  if (!f.failed() && !calendarDateTime(r.admissionDate)) f.fail("入院时间格式不正确");
  r.admissionType = f.text("admissionType", "请选择入院类型", kCodeBytes, "入院途径不正确");
  r.admissionStatus = f.text("admissionStatus", "请选择入院状态", kCodeBytes, "入院状态不正确");
  r.wardId = optionalId(f, body, "wardId", "病区不存在");
  r.outpatientDeptId = optionalId(f, body, "outpatientDeptId", "门诊科室不属于当前机构");
  r.outpatientDoctorId = optionalId(f, body, "outpatientDoctorId", "门诊医生不是本机构的医生");
  r.infectiousFlag = flag(f, body, "infectiousFlag", "是否传染者不正确");
  r.printCarry = flag(f, body, "printCarry", "打印腕带不正确");
  const std::string diagType = f.text("diagnosisType", nullptr, kCodeBytes);
  if (!diagType.empty()) r.diagnosisType = diagType;
  const std::string inStatus = f.text("inStatus", nullptr, 4, "入院状态不正确");
  if (!inStatus.empty()) r.inStatus = inStatus;
  for (const char* t : kBodyTexts) r.body[t] = f.text(t, nullptr, kTextBytes);
  if (auto e = f.error()) return *e;
  if (r.diagnosisType != "1" && r.diagnosisType != "2" && r.diagnosisType != "3")
    return badRequest("诊断类别不正确");
  if (body.contains("relatedDiagJson") && !body["relatedDiagJson"].is_null() &&
      body["relatedDiagJson"] != "") {
    const Json& v = body["relatedDiagJson"];
    if (v.is_string() && v.get<std::string>().size() > kDiagnosisBytes) return badRequest("初步诊断过长");
    Json list = v.is_string() ? Json::parse(v.get<std::string>(), nullptr, false) : v;
    if (!list.is_array() || list.dump().size() > kDiagnosisBytes) return badRequest("初步诊断格式不正确");
    for (const auto& d : list)
      if (!d.is_object()) return badRequest("初步诊断格式不正确");
    r.diagnoses = list;
  }
  svc::Db& db = app.store().db();
  if (!dictValue(db, "CHS_TYPE", r.paymentType)) return badRequest("付费类型不正确");
  if (!dictValue(db, "RC026", r.admissionType)) return badRequest("入院途径不正确");
  if (!dictValue(db, "RC005", r.admissionStatus)) return badRequest("入院状态不正确");
  return r;
}

// The department is the institution's, the ward one of its wards serving it, the referring
// doctor a 医生 of the institution.
void checkPlacement(App& app, svc::Db& db, const Identity& who, const Form& r) {
  if (!app.docs().get("department", who.storeScope(), r.deptId)) refuse("入院科室不属于当前机构");
  if (r.wardId) {
    auto q = db.query(
        "SELECT 1 FROM wards w JOIN ward_departments d ON d.ward_id = w.id AND d.dept_id = ? "
        "WHERE w.id = ? AND w.merchant_id = ? AND w.store_id = ?",
        {r.deptId, *r.wardId, who.merchantId, who.storeId});
    if (!q.next()) refuse("入院病区不属于该入院科室");
  }
  if (r.outpatientDeptId && !app.docs().get("department", who.storeScope(), *r.outpatientDeptId))
    refuse("门诊科室不属于当前机构");
  if (r.outpatientDoctorId && !staffWithJob(db, who, *r.outpatientDoctorId, kDoctorJob))
    refuse("门诊医生不是本机构的医生");
}

// A second stay in hospital of the same patient is refused (the unique index holds it under
// concurrent saves; this answers it in words).
void checkOneStay(svc::Db& db, std::int64_t patientId, std::int64_t exceptId) {
  auto q = db.query("SELECT 1 FROM admissions WHERE patient_id = ? AND inpatient_status = 1 AND id <> ?",
                    {patientId, exceptId});
  if (q.next()) refuse("该患者已在院，不能重复办理入院");
}

svc::Value optionalValue(const std::optional<std::int64_t>& v) {
  return v ? svc::Value(*v) : svc::Value(nullptr);
}

std::int64_t patientGender(svc::Db& db, std::int64_t patientId) {
  auto q = db.query("SELECT gender FROM patients WHERE id = ?", {patientId});
  return q.next() && !q.isNull(0) ? q.integer(0) : 0;
}

Response saveAdmission(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  if (body->contains("id") && !(*body)["id"].is_null() && (*body)["id"] != "")
    return badRequest("已保存的住院登记请修改");
  std::int64_t status = kInHospital;
  if (body->contains("inpatientStatus") && !(*body)["inpatientStatus"].is_null() &&
      (*body)["inpatientStatus"] != "") {
    auto s = svc::asInt((*body)["inpatientStatus"]);
    if (!s || (*s != kPending && *s != kInHospital)) return badRequest("住院状态不正确");
    status = *s;
  }
  auto form = readForm(app, who, *body);
  if (auto* e = std::get_if<Response>(&form)) return *e;
  const Form& r = std::get<Form>(form);
  std::int64_t id = 0;
  std::string number;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        checkPlacement(app, db, who, r);
        if (status == kInHospital) checkOneStay(db, r.patientId, 0);
        number = issueVisitCode(db, "inpatient", "ZY");
        const std::string now = nowText();
        const std::int64_t gender = patientGender(db, r.patientId);
        db.run(
            "INSERT INTO admissions (merchant_id, store_id, inpatient_no, patient_id, gender, dept_id, "
            "ward_id, "
            "payment_type, admission_date, admission_status, admission_type, outpatient_dept_id, "
            "outpatient_doctor_id, inpatient_status, in_status, infectious_flag, print_carry, "
            "diagnosis_type, "
            "related_diag_json, created_by, created_at, updated_at, body) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {who.merchantId,
             who.storeId,
             number,
             r.patientId,
             gender ? svc::Value(gender) : svc::Value(nullptr),
             r.deptId,
             optionalValue(r.wardId),
             r.paymentType,
             r.admissionDate,
             r.admissionStatus,
             r.admissionType,
             optionalValue(r.outpatientDeptId),
             optionalValue(r.outpatientDoctorId),
             status,
             r.inStatus,
             r.infectiousFlag,
             r.printCarry,
             r.diagnosisType,
             r.diagnoses.dump(),
             who.userId,
             now,
             now,
             r.body.dump()});
        id = db.lastInsertId();
      }))
    return *refused;
  return ok(Json{{"id", id}, {"inpatientNo", number}}, "新增成功");
}

struct Stored {
  std::int64_t patientId = 0, deptId = 0, status = 0;
  std::optional<std::int64_t> wardId;
  std::string inpatientNo, paymentType, admissionDate, admissionStatus, admissionType, bedStatus;
};

std::optional<Stored> storedStay(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT patient_id, dept_id, ward_id, inpatient_status, coalesce(inpatient_no, ''), payment_type, "
      "admission_date, admission_status, admission_type, bed_status FROM admissions "
      "WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  Stored s;
  s.patientId = q.integer(0);
  s.deptId = q.integer(1);
  if (!q.isNull(2)) s.wardId = q.integer(2);
  s.status = q.integer(3);
  s.inpatientNo = q.text(4);
  s.paymentType = q.text(5);
  s.admissionDate = q.text(6);
  s.admissionStatus = q.text(7);
  s.admissionType = q.text(8);
  s.bedStatus = q.text(9);
  return s;
}

// The locks of the dialog: what a numbered stay or a stay with a bed keeps.
void checkLocks(const Stored& s, const Form& r) {
  if (!s.inpatientNo.empty()) {
    if (r.deptId != s.deptId) refuse("已生成住院号，不能修改入院科室");
    if (r.wardId != s.wardId) refuse("已生成住院号，不能修改入院病区");
    if (r.admissionDate != s.admissionDate) refuse("已生成住院号，不能修改入院时间");
    if (r.admissionStatus != s.admissionStatus) refuse("已生成住院号，不能修改入院状态");
  }
  if (s.bedStatus > "1") {
    if (r.paymentType != s.paymentType) refuse("已分床，不能修改付费类型");
    if (r.admissionType != s.admissionType) refuse("已分床，不能修改入院途径");
  }
}

Response updateAdmission(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id) return badRequest("请选择住院登记");
  auto form = readForm(app, who, *body);
  if (auto* e = std::get_if<Response>(&form)) return *e;
  const Form& r = std::get<Form>(form);
  return writeTransaction(app.store(), "修改成功", [&](svc::Db& db) {
    auto s = storedStay(db, who, *id);
    if (!s) refuse("住院登记不存在", 404);
    if (s->status == kDischarged) refuse("该患者已出院，不能修改");
    if (r.patientId != s->patientId) refuse("不能更换住院登记的患者");
    checkLocks(*s, r);
    checkPlacement(app, db, who, r);
    checkOneStay(db, s->patientId, *id);
    // A pending stay made elsewhere is numbered by its registration here.
    const std::string number =
        s->inpatientNo.empty() ? issueVisitCode(db, "inpatient", "ZY") : s->inpatientNo;
    db.run(
        "UPDATE admissions SET inpatient_no = ?, dept_id = ?, ward_id = ?, payment_type = ?, admission_date "
        "= ?, "
        "admission_status = ?, admission_type = ?, outpatient_dept_id = ?, outpatient_doctor_id = ?, "
        "inpatient_status = 1, in_status = ?, infectious_flag = ?, print_carry = ?, diagnosis_type = ?, "
        "related_diag_json = ?, updated_at = ?, body = CASE WHEN json_extract(body, '$.admissionDeptId') "
        "IS NULL THEN ?16 ELSE json_set(?16, '$.admissionDeptId', json_extract(body, '$.admissionDeptId')) "
        "END WHERE id = ? AND inpatient_status IN (0, 1)",
        {number, r.deptId, optionalValue(r.wardId), r.paymentType, r.admissionDate, r.admissionStatus,
         r.admissionType, optionalValue(r.outpatientDeptId), optionalValue(r.outpatientDoctorId), r.inStatus,
         r.infectiousFlag, r.printCarry, r.diagnosisType, r.diagnoses.dump(), nowText(), r.body.dump(), *id});
  });
}

Response deleteAdmission(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id) return badRequest("请选择住院登记");
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    auto s = storedStay(db, who, *id);
    if (!s) refuse("住院登记不存在", 404);
    if (s->status != kPending) refuse("仅待确认的住院登记可以删除");
    auto q = db.query(
        "SELECT EXISTS (SELECT 1 FROM prepay_records WHERE admission_id = ?1) "
        "OR EXISTS (SELECT 1 FROM inpatient_fee_lines WHERE admission_id = ?1)",
        {*id});
    q.next();
    if (q.integer(0) == 1) refuse("该住院登记已有预交款或费用，不能删除");
    db.run("DELETE FROM admissions WHERE id = ? AND inpatient_status = 0", {*id});
  });
}

Response admissionInfo(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("住院编号错误");
  ReadTransaction read(app.store().db());
  auto s = stayJson(app, who, *id, seesPatientIdCards(app, who));
  if (!s) return fail(404, "住院登记不存在");
  return ok(*s);
}

}  // namespace

void admissionsRoutes(App& app, svc::Router& r) {
  const std::string p = "/inpatient-api/v1/inpatient/inpatientAdmission";
  // The literal paths before the stay id that would take them.
  // A read sent as a POST (its filters are a body): it names the page that reads it.
  route(r, app, "POST", p + "/page", admissionPages(), admissionPage);
  route(r, app, "POST", p + "/save", admissionPages(), saveAdmission);
  route(r, app, "POST", p + "/update", admissionPages(), updateAdmission);
  route(r, app, "POST", p + "/delete", admissionPages(), deleteAdmission);
  route(r, app, "GET", p + "/:id", Access::User, admissionInfo);
  admission::prepayRoutes(app, r);
  feesRoutes(app, r);
}

void boundStayFees(svc::Db& db, std::int64_t admissionId) {
  if (admission::figuresOf(db, admissionId).used > Fields::kMostTotalFen) refuse("记账金额过大");
}

}  // namespace business

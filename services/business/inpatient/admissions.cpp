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

Figures figuresOf(svc::Db& db, std::int64_t admissionId) {
  Figures f;
  auto r = db.query(
      "SELECT coalesce(sum(amount), 0), count(*), coalesce(max(change_type), 0) FROM prepay_records "
      "WHERE admission_id = ?",
      {admissionId});
  r.next();
  f.total = r.integer(0);
  f.anyRecord = r.integer(1) > 0;
  f.anyRefund = r.integer(2) == 1;
  auto u = db.query(
      "SELECT coalesce(sum(amount), 0) FROM inpatient_fee_lines WHERE admission_id = ? AND status IN (1, 2)",
      {admissionId});
  u.next();
  f.used = u.integer(0);
  return f;
}

std::int64_t prepayStatus(const Figures& f, std::int64_t inpatientStatus) {
  if (!f.anyRecord) return 0;
  const bool discharged = inpatientStatus == kDischarged;
  if (discharged && f.balance() > 0) return 2;
  if (f.anyRefund && (f.total <= 0 || (discharged && f.balance() <= 0))) return 3;
  return 1;
}

namespace {

// Days since 0000-03-01 of a checked "YYYY-MM-DD" (the civil-calendar count).
std::int64_t dayNumber(const std::string& day) {
  std::int64_t y = std::stoll(day.substr(0, 4));
  const std::int64_t m = std::stoll(day.substr(5, 2)), d = std::stoll(day.substr(8, 2));
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = y / 400, yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

}  // namespace

std::int64_t hospitalDays(const std::string& admissionDate, const std::string& dischargeDate) {
  auto from = calendarDay(admissionDate);
  auto to = calendarDay(dischargeDate.empty() ? nowText() : dischargeDate);
  if (!from || !to) return 0;
  return std::max<std::int64_t>(0, dayNumber(*to) - dayNumber(*from) + 1);
}

namespace {

// The dialog's free texts, kept in the stay's body as sent.
const char* const kBodyTexts[] = {"marriageStatus",  "occupation",   "insutype",       "nationality",
                                  "nation",          "birthPlace",   "patientAddress", "contactName",
                                  "contactRelation", "contactPhone", "contactAddress", "diagnosis"};

// The first diagnoses' display text: code and name of each, joined by "，".
std::string diagnosisText(const Json& list) {
  std::string out;
  for (const auto& d : list) {
    if (!d.is_object()) continue;
    std::string code = textOf(d, "hisCode"), name = textOf(d, "hisName");
    if (code.empty()) code = textOf(d, "diagnoseCode");
    if (name.empty()) name = textOf(d, "diagnoseName");
    if (!out.empty()) out += "，";
    out += code + name;
  }
  return out;
}

}  // namespace

// The stay's columns, its ward, bed and referring doctor, and its patient's archive: one row of a
// stay as every answer shows it. Columns 0 to 24 the stay's, 25 to 35 the patient's, 36 and 37 the
// kept deposit and used sums, 38 and 39 whether it has a record and a refund.
const char* const kStaySelect =
    "SELECT a.id, a.inpatient_no, a.patient_id, a.dept_id, a.ward_id, w.name, b.bed_no, a.payment_type, "
    "a.admission_date, a.discharge_date, a.admission_status, a.admission_type, a.outpatient_dept_id, "
    "a.outpatient_doctor_id, a.inpatient_status, a.in_status, a.bed_status, a.infectious_flag, "
    "a.print_carry, "
    "a.diagnosis_type, a.related_diag_json, a.created_at, a.updated_at, a.body, u.real_name, "
    "p.patient_code, p.name, p.gender, p.birthday, p.id_type, p.id_card, p.mobile, p.insurance_type, "
    "p.marital_status, p.body, p.id, a.prepay_fen, a.used_fen, "
    "EXISTS (SELECT 1 FROM prepay_records r WHERE r.admission_id = a.id), "
    "EXISTS (SELECT 1 FROM prepay_records r WHERE r.admission_id = a.id AND r.change_type = 1) "
    "FROM admissions a JOIN patients p ON p.id = a.patient_id LEFT JOIN wards w ON w.id = a.ward_id "
    "LEFT JOIN ward_beds b ON b.id = a.bed_id LEFT JOIN users u ON u.id = a.outpatient_doctor_id ";

namespace {

// The archive's texts the admission screens show beside its columns.
const char* const kPatientTexts[] = {"address", "nation", "job", "companyName", "age", "remark"};

}  // namespace

namespace {

// Appends s as a JSON string, as dump writes it (non-ASCII kept, control characters escaped); a
// text that is no valid UTF-8 is written by dump itself, which replaces what it cannot read.
void appendQuoted(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; valid && k < n; ++k)
      valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
    i += n;
  }
  out += '"';
  std::size_t plain = 0;  // the start of the run of characters written as they are
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}

// The fields of one JSON object gathered in any order and written in the order of their keys, as
// dump writes an object. Keys are literals (or names of static storage) and plain identifiers. The
// value texts keep their storage from row to row, so a page's rows are written without building
// an object per field.
class ObjectText {
 public:
  void text(std::string_view key, std::string_view v) { appendQuoted(slot(key), v); }
  void integer(std::string_view key, std::int64_t v) { slot(key) += std::to_string(v); }
  void json(std::string_view key, const Json& v) {
    slot(key) += v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  void raw(std::string_view key, std::string_view jsonText) { slot(key) += jsonText; }
  void idText(std::string_view key, svc::Query& q, int col) {
    if (q.isNull(col))
      slot(key) += "\"\"";
    else
      slot(key) += '"' + std::to_string(q.integer(col)) + '"';
  }
  void nullableInt(std::string_view key, svc::Query& q, int col) {
    if (q.isNull(col))
      slot(key) += "null";
    else
      slot(key) += std::to_string(q.integer(col));
  }
  // The value text of key, as last given.
  const std::string& operator[](std::string_view key) const {
    for (std::size_t i = 0; i < used_; ++i)
      if (fields_[i].key == key) return fields_[i].value;
    static const std::string none;
    return none;
  }
  // Appends the object and starts the next one.
  void writeTo(std::string& out) {
    std::sort(fields_.begin(), fields_.begin() + static_cast<std::ptrdiff_t>(used_),
              [](const Field& a, const Field& b) { return a.key < b.key; });
    char open = '{';
    for (std::size_t i = 0; i < used_; ++i) {
      out += open;
      open = ',';
      out += '"';
      out += fields_[i].key;
      out += "\":";
      out += fields_[i].value;
    }
    out += open == '{' ? "{}" : "}";
    used_ = 0;
  }

 private:
  struct Field {
    std::string_view key;
    std::string value;
  };
  std::string& slot(std::string_view key) {
    if (used_ == fields_.size()) fields_.emplace_back();
    Field& f = fields_[used_++];
    f.key = key;
    f.value.clear();
    return f.value;
  }
  std::vector<Field> fields_;
  std::size_t used_ = 0;
};

// A stored JSON text parsed, or empty of its kind when it is the empty one or unreadable.
Json parsedOr(std::string_view text, bool array) {
  if (text == (array ? "[]" : "{}")) return array ? Json::array() : Json::object();
  Json v = Json::parse(text, nullptr, false);
  if (array ? !v.is_array() : !v.is_object()) v = array ? Json::array() : Json::object();
  return v;
}

}  // namespace

void appendStayRow(std::string& out, App& app, const Identity& who, svc::Query& q, bool idCards,
                   const Figures& f, std::map<std::int64_t, std::string>& deptNames) {
  thread_local ObjectText s, patient;
  const Json body = parsedOr(q.text(23), false);
  const Json diags = parsedOr(q.text(20), true);
  const std::int64_t status = q.integer(14);
  const std::string dischargeDate = q.isNull(9) ? "" : q.text(9);
  const std::int64_t deptId = q.integer(3);
  auto nameOf = [&](std::int64_t id) -> const std::string& {
    auto name = deptNames.find(id);
    if (name == deptNames.end()) {
      auto dept = app.docs().get("department", who.storeScope(), id);
      name = deptNames.emplace(id, dept ? textOf(*dept, "departmentName") : "").first;
    }
    return name->second;
  };
  // A transferred stay shows its admitting department (入院科室) and the one it moved to (转科科室).
  std::int64_t admitted = 0;
  if (body.is_object() && body.contains("admissionDeptId"))
    admitted = svc::asInt(body["admissionDeptId"]).value_or(0);
  const bool transferred = admitted != 0 && admitted != deptId;
  s.integer("id", q.integer(0));
  s.text("inpatientNo", q.isNull(1) ? "" : q.text(1));
  s.idText("patientId", q, 2);
  s.idText("deptId", q, 3);
  s.text("deptName", nameOf(transferred ? admitted : deptId));
  s.text("transferDeptName", transferred ? nameOf(deptId) : std::string());
  s.idText("wardId", q, 4);
  s.text("wardName", q.isNull(5) ? "" : q.text(5));
  s.text("bedNo", q.isNull(6) ? "" : q.text(6));
  s.text("paymentType", q.text(7));
  s.text("admissionDate", q.text(8));
  s.text("dischargeDate", dischargeDate);
  s.text("admissionStatus", q.text(10));
  s.text("admissionType", q.text(11));
  s.idText("outpatientDeptId", q, 12);
  s.idText("outpatientDoctorId", q, 13);
  s.text("outpatientDoctorName", q.isNull(24) ? "" : q.text(24));
  s.integer("inpatientStatus", status);
  s.text("inStatus", q.text(15));
  s.text("bedStatus", q.text(16));
  s.integer("infectiousFlag", q.integer(17));
  s.integer("printCarry", q.integer(18));
  s.text("diagnosisType", q.text(19));
  s.text("relatedDiagJson", diags.empty() ? std::string("[]") : diags.dump());
  s.text("relatedDiag", diagnosisText(diags));
  s.text("createdAt", q.text(21));
  s.text("updatedAt", q.text(22));
  s.integer("hospitalDays", hospitalDays(q.text(8), dischargeDate));
  std::string insutype, address;
  for (const char* t : kBodyTexts) {
    const std::string v = textOf(body, t);
    if (std::string_view(t) == "insutype") insutype = v;
    if (std::string_view(t) == "patientAddress") {
      address = v;
      continue;  // the archive's address when the stay has none
    }
    s.text(t, v);
  }
  s.text("insuranceType", insutype);
  const Json archive = parsedOr(q.text(34), false);
  patient.integer("id", q.integer(35));
  patient.text("patientCode", q.text(25));
  patient.text("name", q.text(26));
  patient.nullableInt("gender", q, 27);
  patient.text("birthday", q.text(28));
  patient.text("idType", q.text(29));
  const std::string idCard = idCards ? q.text(30) : maskedText(q.text(30));
  patient.text("idCard", idCard);
  patient.text("mobile", q.text(31));
  patient.text("insuranceType", q.text(32));
  patient.nullableInt("maritalStatus", q, 33);
  for (const char* t : kPatientTexts) patient.text(t, textOf(archive, t));
  if (address.empty()) address = textOf(archive, "address");
  s.text("patientAddress", address);
  s.text("patientName", q.text(26));
  s.raw("gender", patient["gender"]);
  s.text("birthday", q.text(28));
  s.text("idCard", idCard);
  s.text("mobile", q.text(31));
  s.text("patientCode", q.text(25));
  s.raw("maritalStatus", patient["maritalStatus"]);
  std::string detail;
  patient.writeTo(detail);
  s.raw("patientDetail", detail);
  s.json("totalAmount", fenJson(f.total));
  s.json("usedAmount", fenJson(f.used));
  s.json("balanceAmount", fenJson(f.balance()));
  s.integer("prepayStatus", prepayStatus(f, status));
  s.writeTo(out);
}

std::optional<Json> stayJson(App& app, const Identity& who, std::int64_t id, bool idCards) {
  svc::Db& db = app.store().db();
  auto q = db.query(std::string(kStaySelect) + "WHERE a.id = ? AND a.merchant_id = ? AND a.store_id = ?",
                    {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  std::map<std::int64_t, std::string> deptNames;
  std::string text;
  appendStayRow(text, app, who, q, idCards, figuresOf(db, id), deptNames);
  return Json::parse(text);
}

}  // namespace admission

namespace {

using namespace admission;
using svc::fail;
using svc::ok;

constexpr std::size_t kCodeBytes = 16;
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

// An optional id field: absent, null or "" is none.
std::optional<std::int64_t> optionalId(Fields& f, const Json& body, const char* name, const char* invalid) {
  if (!f.has(name) || body[name] == "") return std::nullopt;
  return f.id(name, invalid);
}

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

// ---- the list and its statistics ----

struct Filter {
  std::int64_t merchantId = 0, storeId = 0;
  std::optional<std::int64_t> deptId, wardId, status;
  std::string payment;
  std::string number, name;  // a keyword as a number prefix (upper case) and as a name prefix
  std::string start, end;    // admission (出院: discharge) time bounds, open ones the extremes
  bool dated = false;        // a bound was given
  bool keyword() const { return !name.empty(); }
  // A keyword or a date range: the kept group sums cannot answer it.
  bool narrow = false;

  // The column filters and the date range (unless without dates) on the stays as `alias`, each
  // bound in order.
  std::string columns(const char* alias, std::vector<svc::Value>& args, bool dates = true) const {
    const std::string a = std::string(alias) + ".";
    std::string sql = a + "merchant_id = ? AND " + a + "store_id = ?";
    args.emplace_back(merchantId);
    args.emplace_back(storeId);
    auto equal = [&](const char* column, svc::Value v) {
      sql += " AND " + a + column + " = ?";
      args.push_back(std::move(v));
    };
    if (deptId) equal("dept_id", *deptId);
    if (wardId) equal("ward_id", *wardId);
    if (status) equal("inpatient_status", *status);
    if (!payment.empty()) equal("payment_type", payment);
    // Every stored time lies between the open bounds: without a bound the range is not tested.
    if (!dates || !dated) return sql;
    // The 出院 list finds its stays by the time they left.
    sql += " AND " + a + (status == kDischarged ? "discharge_date" : "admission_date") + " BETWEEN ? AND ?";
    args.emplace_back(start);
    args.emplace_back(end);
    return sql;
  }
  // Whether the stay's number starts with the keyword (a stay without one does not).
  std::string numberTest(const char* alias, std::vector<svc::Value>& args) const {
    args.emplace_back(number);
    args.emplace_back(number + "\xFF");
    const std::string a = std::string(alias) + ".";
    return "coalesce(" + a + "inpatient_no >= ? AND " + a + "inpatient_no < ?, 0)";
  }
  // The institution's archives whose name starts with the keyword, through the name index.
  std::string namedPatients(std::vector<svc::Value>& args) const {
    args.emplace_back(merchantId);
    args.emplace_back(storeId);
    args.emplace_back(name);
    args.emplace_back(name + "\xFF");
    return "SELECT id FROM patients WHERE merchant_id = ? AND store_id = ? AND name >= ? AND name < ?";
  }
  // The filter's stays whose number lies in a range of the number index (`range` tests
  // a.inpatient_no with the arguments given), selecting `columns` of the stay a.
  std::string numbered(const char* columns, const std::string& range, std::vector<svc::Value>& args,
                       const std::vector<svc::Value>& rangeArgs) const {
    std::string sql =
        std::string("SELECT ") + columns + " FROM admissions a INDEXED BY admissions_number WHERE ";
    sql += this->columns("a", args);
    sql += " AND " + range;
    args.insert(args.end(), rangeArgs.begin(), rangeArgs.end());
    return sql;
  }
  // The stays the keyword finds, as two parts that never hold one stay twice: those whose number
  // starts with it (through the number index) and those of the archives named by it whose number
  // does not. `columns` are what each part selects of the stay a.
  std::string keywordStays(const char* columns, std::vector<svc::Value>& args) const {
    std::string sql =
        numbered(columns, "a.inpatient_no >= ? AND a.inpatient_no < ?", args, {number, number + "\xFF"});
    sql += " UNION ALL ";
    return sql + namedStays(columns, args);
  }
  // The stays of the archives the keyword names whose number does not start with it.
  std::string namedStays(const char* columns, std::vector<svc::Value>& args) const {
    // Each part appends its arguments as it is written, so the text is built in their order.
    std::string sql = std::string("SELECT ") + columns + " FROM (";
    sql += namedPatients(args);
    sql += ") p CROSS JOIN admissions a INDEXED BY admissions_patient ON a.patient_id = p.id WHERE ";
    sql += this->columns("a", args);
    sql += " AND NOT ";
    sql += numberTest("a", args);
    return sql;
  }
};

// Above this many stays found by a keyword the page walks the date order testing each stay (they
// are common enough to fill a page soon); up to it the stays found are sorted.
constexpr std::int64_t kSortedMatches = 1000;

std::variant<Filter, Response> filterOf(const Json& body, const Identity& who) {
  Fields f(body);
  Filter out;
  out.merchantId = who.merchantId;
  out.storeId = who.storeId;
  out.deptId = optionalId(f, body, "deptId", "查询条件不正确");
  out.wardId = optionalId(f, body, "wardId", "查询条件不正确");
  if (f.has("inpatientStatus") && body["inpatientStatus"] != "")
    out.status = f.integer("inpatientStatus", "住院状态不正确", 0, 2);
  out.payment = f.text("paymentType", nullptr, kCodeBytes, "付费类型不正确");
  std::string condition = f.text("condition", nullptr, 64, "查询条件过长");
  while (!condition.empty() && condition.back() == ' ') condition.pop_back();
  while (!condition.empty() && condition.front() == ' ') condition.erase(0, 1);
  const std::string start = f.timeBound("startDate", "开始日期格式不正确", false);
  const std::string end = f.timeBound("endDate", "结束日期格式不正确", true);
  if (auto e = f.error()) return *e;
  // A keyword is the start of a name as typed or of a number (issued in upper case), as the
  // front desk's patient search takes it, so the indexes answer it.
  out.name = condition;
  out.number = condition;
  for (char& c : out.number)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Open bounds as the extremes of the stored form, so the date index answers a range.
  out.start = start;
  out.end = end.empty() ? std::string("9999-12-31 23:59:59") : end;
  out.dated = !start.empty() || !end.empty();
  out.narrow = out.keyword() || out.dated;
  return out;
}

// count, in hospital, of them men and women, deposits, used: over the filter's stays.
constexpr const char* kSums =
    "SELECT count(*), coalesce(sum(inpatient_status = 1), 0), "
    "coalesce(sum(inpatient_status = 1 AND gender = 1), 0), coalesce(sum(inpatient_status = 1 AND gender = "
    "2), 0), "
    "coalesce(sum(prepay_fen), 0), coalesce(sum(used_fen), 0) FROM ";
constexpr const char* kSummed = "a.inpatient_status, a.gender, a.prepay_fen, a.used_fen";

// The statistics statement of a filter: the kept group sums without a keyword or a date range,
// else the filter's stays read from the covering indexes.
std::string sumsOf(const Filter& fl, std::vector<svc::Value>& args) {
  if (fl.keyword()) return std::string(kSums) + "(" + fl.keywordStays(kSummed, args) + ")";
  if (fl.narrow)
    return std::string(kSums) + "admissions a INDEXED BY admissions_date WHERE " + fl.columns("a", args);
  // The groups hold no dates (the range is open here).
  return "SELECT coalesce(sum(n), 0), coalesce(sum(CASE WHEN inpatient_status = 1 THEN n END), 0), "
         "coalesce(sum(CASE WHEN inpatient_status = 1 AND gender = 1 THEN n END), 0), "
         "coalesce(sum(CASE WHEN inpatient_status = 1 AND gender = 2 THEN n END), 0), "
         "coalesce(sum(prepay_fen), 0), coalesce(sum(used_fen), 0) FROM admission_totals a WHERE " +
         fl.columns("a", args, false);
}

// The ids of the page's stays in the list's order (newest admission first), walked in an index's
// date order (a keyword's few stays are sorted once and kept instead).
std::string pageIdsOf(const Filter& fl, std::vector<svc::Value>& args) {
  constexpr const char* kOrder = " ORDER BY a.admission_date DESC, a.id DESC LIMIT ? OFFSET ?";
  std::string sql = "SELECT a.id FROM admissions a";
  // A status walks its own date order; otherwise the date order holds every column tested.
  sql += fl.status ? " INDEXED BY admissions_status WHERE " : " INDEXED BY admissions_date WHERE ";
  sql += fl.columns("a", args);
  if (fl.keyword()) {
    sql += " AND (";
    sql += fl.numberTest("a", args);
    sql += " OR a.patient_id IN (";
    sql += fl.namedPatients(args);
    sql += "))";
  }
  return sql + kOrder;
}

// The statistics of a keyword or a date range, with a keyword's stays in page order, kept until
// a stay or an archive's name is written. A number prefix as common as the numbers' own ("ZY")
// finds nearly every stay, and summing the stays a range or a keyword finds on every page turn or
// reload would cost milliseconds a request; admission_generation, which triggers raise on every
// write of a stay (a deposit or a fee line writes its stay's sums) and of an archive's name, says
// when an entry is stale. The ids are kept for a keyword finding at most kSortedMatches stays (more
// are walked in the date order); the whole map goes when it holds kCapacity entries.
struct KeptStatistics {
  std::int64_t generation = 0;
  std::int64_t sums[6] = {};                             // count, in hospital, men, women, deposits, used
  std::shared_ptr<const std::vector<std::int64_t>> ids;  // in page order; null when not kept
};
class StatisticsKept {
 public:
  std::optional<KeptStatistics> find(const std::string& key, std::int64_t generation) {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(key);
    if (it == kept_.end() || it->second.generation != generation) return std::nullopt;
    return it->second;
  }
  void keep(const std::string& key, const KeptStatistics& entry) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kCapacity) kept_.clear();
    kept_[key] = entry;
  }

 private:
  static constexpr std::size_t kCapacity = 4096;
  std::mutex mutex_;
  std::unordered_map<std::string, KeptStatistics> kept_;
};
StatisticsKept& statisticsKept() {
  static StatisticsKept kept;
  return kept;
}

// Every value the statistics depend on, each behind its length so no two filters meet.
std::string keyOf(const App& app, const Filter& fl) {
  auto id = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string(); };
  std::string key;
  for (const std::string& part : {std::to_string(reinterpret_cast<std::uintptr_t>(&app)),
                                  std::to_string(fl.merchantId), std::to_string(fl.storeId), id(fl.deptId),
                                  id(fl.wardId), id(fl.status), fl.payment, fl.name, fl.start, fl.end})
    key += std::to_string(part.size()) + ':' + part;
  return key;
}

// Whether more than kCommonNumber of the filter's stays have a number starting with the keyword,
// counted no further than that through the number index.
constexpr std::int64_t kCommonNumber = 2000;
bool commonNumber(svc::Db& db, const Filter& fl) {
  std::vector<svc::Value> args;
  std::string sql = "SELECT count(*) FROM (" + fl.numbered("1", "a.inpatient_no >= ? AND a.inpatient_no < ?",
                                                           args, {fl.number, fl.number + "\xFF"});
  args.emplace_back(kCommonNumber + 1);
  auto q = db.query(sql + " LIMIT ?)", args);
  return q.next() && q.integer(0) > kCommonNumber;
}

// The filter's statistics, and a keyword's stays in page order when they are few: kept ones while
// no stay or name was written since, else read (and kept for a keyword or a date range).
KeptStatistics statisticsOf(App& app, svc::Db& db, const Filter& fl) {
  std::string key;
  std::int64_t generation = 0;
  if (fl.narrow) {
    if (auto g = db.query("SELECT n FROM admission_generation"); g.next()) generation = g.integer(0);
    key = keyOf(app, fl);
    if (auto kept = statisticsKept().find(key, generation)) return *kept;
  }
  KeptStatistics out;
  out.generation = generation;
  auto add = [&](const std::string& sql, const std::vector<svc::Value>& args, std::int64_t sign) {
    auto t = db.query(sql, args);
    t.next();
    for (int i = 0; i < 6; ++i) out.sums[i] += sign * t.integer(i);
  };
  if (fl.keyword() && !fl.dated && commonNumber(db, fl)) {
    // A number prefix most stays share: the filter's group totals, less the stays whose number
    // does not start with it (few, and read from the number index), with the stays the keyword
    // names by their archive.
    Filter columnsOnly = fl;
    columnsOnly.name.clear();
    columnsOnly.narrow = false;
    std::vector<svc::Value> totals, others, named;
    add(sumsOf(columnsOnly, totals), totals, 1);
    std::string sql = std::string(kSums) + "(" + fl.numbered(kSummed, "a.inpatient_no IS NULL", others, {});
    sql += " UNION ALL " + fl.numbered(kSummed, "a.inpatient_no < ?", others, {fl.number});
    sql += " UNION ALL " + fl.numbered(kSummed, "a.inpatient_no >= ?", others, {fl.number + "\xFF"}) + ")";
    add(sql, others, -1);
    add(std::string(kSums) + "(" + fl.namedStays(kSummed, named) + ")", named, 1);
  } else {
    std::vector<svc::Value> args;
    add(sumsOf(fl, args), args, 1);
  }
  if (!fl.narrow) return out;
  if (fl.keyword() && out.sums[0] <= kSortedMatches) {
    auto ids = std::make_shared<std::vector<std::int64_t>>();
    ids->reserve(static_cast<std::size_t>(out.sums[0]));
    std::vector<svc::Value> idArgs;
    for (auto q = db.query("SELECT a.id FROM (" + fl.keywordStays("a.id, a.admission_date", idArgs) +
                               ") a ORDER BY a.admission_date DESC, a.id DESC",
                           idArgs);
         q.next();)
      ids->push_back(q.integer(0));
    out.ids = std::move(ids);
  }
  statisticsKept().keep(key, out);
  return out;
}

Response admissionPage(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  // The page sends its paging in the body beside the filters; a query's paging is taken as well.
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  {
    Fields f(*body);
    if (f.has("pageNum") && (*body)["pageNum"] != "")
      paging->pageNum = f.integer("pageNum", "分页参数错误", 1, 1000000000);
    if (f.has("pageSize") && (*body)["pageSize"] != "")
      paging->pageSize = std::min<std::int64_t>(100, f.integer("pageSize", "分页参数错误", 1));
    if (auto e = f.error()) return *e;
  }
  auto filter = filterOf(*body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  const Filter& fl = std::get<Filter>(filter);
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  const KeptStatistics st = statisticsOf(app, db, fl);
  const std::int64_t total = st.sums[0];
  ObjectText result;
  result.integer("total", total);
  result.integer("inPatientCount", st.sums[1]);
  result.integer("maleCount", st.sums[2]);
  result.integer("femaleCount", st.sums[3]);
  result.json("totalPrepayAmount", fenJson(st.sums[4]));
  result.json("totalUsedAmount", fenJson(st.sums[5]));
  result.json("totalBalance", fenJson(st.sums[4] - st.sums[5]));
  // The page's ids (a slice of the kept order, else from an index), then their rows read whole by
  // one statement; their figures are the sums the triggers keep with every record and fee line
  // (the account sums them again).
  std::string list = "[";
  if (paging->offset() < total) {
    std::vector<svc::Value> args;
    std::string ids;
    if (st.ids) {
      std::string slice = "[";
      const auto end =
          std::min(st.ids->size(), static_cast<std::size_t>(paging->offset() + paging->pageSize));
      for (auto i = static_cast<std::size_t>(paging->offset()); i < end; ++i)
        slice += (slice.size() > 1 ? "," : "") + std::to_string((*st.ids)[i]);
      ids = "SELECT value FROM json_each(?)";
      args.emplace_back(slice + "]");
    } else {
      ids = pageIdsOf(fl, args);
      args.emplace_back(paging->pageSize);
      args.emplace_back(paging->offset());
    }
    const bool idCards = seesPatientIdCards(app, who);
    std::map<std::int64_t, std::string> deptNames;
    auto q = db.query("WITH page(id) AS (" + ids + ") " + kStaySelect +
                          "WHERE a.id IN (SELECT id FROM page) ORDER BY a.admission_date DESC, a.id DESC",
                      args);
    while (q.next()) {
      Figures f;
      f.total = q.integer(36);
      f.used = q.integer(37);
      f.anyRecord = q.integer(38) == 1;
      f.anyRefund = q.integer(39) == 1;
      if (list.size() > 1) list += ',';
      appendStayRow(list, app, who, q, idCards, f, deptNames);
    }
  }
  list += ']';
  result.raw("list", list);
  std::string text;
  result.writeTo(text);
  return svc::okText(text);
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

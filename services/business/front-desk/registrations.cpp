// Registrations area: the outpatient registrations (挂号) of an institution and their life cycle.
// A registration is a row of the registrations table, scoped to the caller's merchant and
// institution, pointing at its patient archive, department and doctor. Its code (登记号) is issued
// here from a serial that only grows, except that an insured save brings the code it already sent
// to the insurance; either way a code is never held by two registrations.
//
// States: 0 待诊 (saved), 1 就诊中 (the doctor received the patient), 2 完成, 3 退号. A save
// makes 0; a cancellation leaves 0 or 1 for 3; the doctor station's reception and completion move
// 0 → 1 → 2, and reopening a finished visit 2 → 1 (moveRegistration). Anything else is refused
// with a message.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "fields.h"
#include "front-desk/charge_parts.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "rules.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

const char* const kClinicTypes[] = {"普通门诊", "急诊", "专家门诊", "免费门诊"};

// The screens whose users work with a patient's ID number; anyone else reads it starred.
const char* const kIdCardPages[] = {"/register-m/register", "/outpatient-m/outpatient", "/charge-m/charge"};

// The doctor's queue is one day of one institution: more rows than any clinic registers in a day.
constexpr std::int64_t kQueueLimit = 500;

constexpr std::size_t kShortBytes = 32;
constexpr std::size_t kDiagnosisBytes = 1000;

}  // namespace

std::string issueVisitCode(svc::Db& db, const std::string& kind, const std::string& prefix) {
  db.run(
      "INSERT INTO visit_serials (name, value) VALUES (?, 1) "
      "ON CONFLICT (name) DO UPDATE SET value = value + 1",
      {kind});
  auto q = db.query("SELECT value FROM visit_serials WHERE name = ?", {kind});
  q.next();
  const std::string now = nowText();
  char code[48];
  std::snprintf(code, sizeof code, "%s%s%s%s%06lld", prefix.c_str(), now.substr(0, 4).c_str(),
                now.substr(5, 2).c_str(), now.substr(8, 2).c_str(), static_cast<long long>(q.integer(0)));
  return code;
}

namespace {

// The code the insured save made on the page and registered with the insurance: "REG", the time
// in milliseconds (13 digits) and three digits.
bool insuredCode(const std::string& s) {
  return s.size() == 19 && s.rfind("REG", 0) == 0 && allDigits(s.substr(3));
}

// A fee in yuan with at most two decimals, as fen. The checks run in the order the dialog shows
// them: required, the form of the amount, not negative.
std::optional<std::int64_t> feeOf(Fields& f, const Json& reg, bool required) {
  constexpr const char* kBadAmount = "请输入合法金额，最多两位小数";
  if (!f.has("registrationFee") || (reg["registrationFee"].is_string() && reg["registrationFee"] == "")) {
    if (required) f.fail("请输入费用");
    return required ? std::nullopt : std::optional<std::int64_t>(0);
  }
  Json v = f.amount("registrationFee", kBadAmount, true);
  if (v.is_null()) return std::nullopt;
  std::int64_t fen = 0;
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const auto point = s.find('.');
    const std::string whole = s.substr(0, point);
    std::string decimals = point == std::string::npos ? "" : s.substr(point + 1);
    if (decimals.size() > 2) {
      f.fail(kBadAmount);
      return std::nullopt;
    }
    decimals.resize(2, '0');
    fen = std::stoll(whole) * 100 + std::stoll(decimals);
    if (negative) fen = -fen;
  } else {
    const double d = v.get<double>() * 100;
    fen = std::llround(d);
    if (std::fabs(d - static_cast<double>(fen)) > 1e-6) {
      f.fail(kBadAmount);
      return std::nullopt;
    }
  }
  // "-0" and -0.0 are written as negatives too, whatever they amount to.
  if (fen < 0 || (v.is_string() && v.get<std::string>()[0] == '-') ||
      (v.is_number() && std::signbit(v.get<double>()))) {
    f.fail("费用不能为负数");
    return std::nullopt;
  }
  return fen;
}

// The registration part of a save or an update, checked. doctorId and departmentId are nullopt
// when the kind of registration takes them from elsewhere (a quick registration's doctor is the
// caller; the cashier's has no department field).
struct Form {
  std::string code, clinicType, appointmentTime, clinicStatus, paymentType, initialDiagnosis, certType,
      certNo;
  std::optional<std::int64_t> departmentId, doctorId;
  std::int64_t fee = 0, visitStatus = 1, source = 3, type = 1;
  Json agent = Json::object();
};

// Who files the registration: the registration dialog (type 1, source 3), the doctor station's
// quick registration (type 2, source 1) or the cashier's (type 2, source 2, storeCharge).
enum class Desk { Dialog, DoctorStation, Cashier };

std::variant<Form, Response> readForm(const Json& body, Desk desk) {
  static const Json kEmpty = Json::object();
  const Json& reg =
      body.contains("registration") && body["registration"].is_object() ? body["registration"] : kEmpty;
  const Json& agent = body.contains("agent") && body["agent"].is_object() ? body["agent"] : kEmpty;
  if (body.contains("registration") && !body["registration"].is_null() && !body["registration"].is_object())
    return badRequest("参数类型错误");
  Fields f(reg);
  Form r;
  const bool quick = desk != Desk::Dialog;
  // The cashier's dialog has no department field: without one the caller's own is taken.
  if (desk != Desk::Cashier || (f.has("departmentId") && reg["departmentId"] != "")) {
    const char* missing = quick ? "请选择科室" : "请选择挂号科室";
    r.departmentId = f.id("departmentId", missing);
  }
  r.clinicType = f.text("clinicType", "请选择门诊类型", kShortBytes, "门诊类型不正确");
  if (!quick) r.doctorId = f.id("doctorId", "请选择接诊医生");
  if (auto fee = feeOf(f, reg, !quick)) r.fee = *fee;
  r.code = f.text("code", nullptr, kShortBytes, "登记号格式不正确");
  r.appointmentTime = f.text("appointmentTime", nullptr, kShortBytes, "预约时间格式不正确");
  r.clinicStatus = f.text("clinicStatus", nullptr, kShortBytes);
  r.paymentType = f.text("paymentType", nullptr, kShortBytes);
  r.initialDiagnosis = f.text("initialDiagnosis", nullptr, kDiagnosisBytes, "症状描述过长");
  r.certType = f.text("mdtrt_cert_type", nullptr, kShortBytes);
  r.certNo = f.text("mdtrt_cert_no", nullptr, 64);
  if (f.has("visitStatus") && reg["visitStatus"] != "")
    r.visitStatus = f.integer("visitStatus", "初(复)诊格式不正确", 1, 2);
  if (auto e = f.error()) return *e;
  bool knownType = false;
  for (const char* t : kClinicTypes) knownType = knownType || r.clinicType == t;
  if (!knownType) return badRequest("门诊类型不正确");
  if (!r.appointmentTime.empty() && !calendarDateTime(r.appointmentTime))
    return badRequest("预约时间格式不正确");
  if (!r.code.empty() && (quick || !insuredCode(r.code))) return badRequest("登记号格式不正确");
  r.type = quick ? 2 : 1;
  r.source = desk == Desk::Dialog ? 3 : (desk == Desk::DoctorStation ? 1 : 2);

  Fields a(agent);
  const std::string agentCard = a.text("idCard", nullptr, kShortBytes, "证件号码格式不正确");
  for (const char* t : {"name", "relationship", "birthday", "mobile"}) r.agent[t] = a.text(t, nullptr, 64);
  if (a.has("gender") && agent["gender"] != "")
    r.agent["gender"] = a.integer("gender", "性别格式不正确", 1, 2);
  if (auto e = a.error()) return *e;
  if (!agentCard.empty()) {
    const bool good = agentCard.size() == 15 ? allDigits(agentCard)
                                             : agentCard.size() == 18 && allDigits(agentCard.substr(0, 17)) &&
                                                   (std::isdigit(static_cast<unsigned char>(agentCard[17])) ||
                                                    agentCard[17] == 'X' || agentCard[17] == 'x');
    if (!good) return badRequest("证件号码格式不正确");
  }
  r.agent["idCard"] = agentCard;
  return r;
}

// The form's coded fields against their sets, each when given: the visit's state (RC005), the way
// of paying (PAYMENT_TYPE) and the voucher type of the last reading (the medical MDTRT_CERT_TYPE).
std::optional<Response> formCodesRefused(svc::Db& db, const Form& r) {
  if (!r.clinicStatus.empty() && !dictItem(db, "RC005", r.clinicStatus)) return badRequest("就诊状态不正确");
  if (!r.paymentType.empty() && !dictItem(db, "PAYMENT_TYPE", r.paymentType))
    return badRequest("支付方式不正确");
  if (!r.certType.empty() && !dictItem(db, "MDTRT_CERT_TYPE", r.certType, "medical"))
    return badRequest("凭证类型不正确");
  return std::nullopt;
}

// The type and source a save names must agree with the desk it came from.
std::variant<Desk, Response> deskOf(const Json& body) {
  const Json reg = body.contains("registration") && body["registration"].is_object() ? body["registration"]
                                                                                     : Json::object();
  // Absent: the registration dialog's type 1 and source 3.
  const std::int64_t type = reg.contains("type") ? svc::asInt(reg["type"]).value_or(0) : 1;
  const std::int64_t source =
      reg.contains("source") && !reg["source"].is_null() ? svc::asInt(reg["source"]).value_or(0) : 3;
  if (type == 1 && source == 3) return Desk::Dialog;
  if (type == 2 && source == 1) return Desk::DoctorStation;
  if (type == 2 && source == 2) return badRequest("收费处登记请通过收费登记办理");
  return badRequest("挂号类型或来源不正确");
}

// The department is the institution's and the doctor its staff. The dialog names its doctor, who
// must be a doctor of the chosen department; a quick registration's doctor is the caller, at
// whatever department the dialog chose.
void checkPlacement(App& app, svc::Db& db, const Identity& who, const Form& r, std::int64_t doctorId) {
  if (r.departmentId && !app.docs().get("department", who.storeScope(), *r.departmentId))
    refuse("挂号科室不属于当前机构");
  auto q = db.query(
      "SELECT 1 FROM users u JOIN user_stores us ON us.user_id = u.id "
      "WHERE u.id = ? AND u.merchant_id = ? AND us.store_id = ?",
      {doctorId, who.merchantId, who.storeId});
  if (!q.next()) refuse("接诊医生不属于当前机构");
  if (r.type == 1 && !staffWithJob(db, who, doctorId, kDoctorJob, r.departmentId))
    refuse("接诊医生不是该挂号科室的医生");
}

// The department a quick registration without one is filed under: the caller's own in this
// institution, if they have one.
std::optional<std::int64_t> ownDepartment(svc::Db& db, const Identity& who) {
  auto q = db.query("SELECT dept_id FROM user_stores WHERE user_id = ? AND store_id = ?",
                    {who.userId, who.storeId});
  if (!q.next() || q.isNull(0)) return std::nullopt;
  return q.integer(0);
}

// The archive of the save: filed (new or changed) in the same transaction as the registration. The
// registration dialogs require the patient's certificate number (idCardRequired, the saves); a change
// of a registration keeps what the archive holds.
std::int64_t archiveOf(App& app, svc::Db& db, const Identity& who, const Json& body, bool idCardRequired) {
  if (!body.contains("patient") || !body["patient"].is_object()) refuse("请填写患者信息");
  auto filed = fileArchive(app, db, who, body["patient"], idCardRequired);
  if (auto* e = std::get_if<Response>(&filed)) refuse(*e);
  return std::get<std::int64_t>(filed);
}

struct Filed {
  std::int64_t id = 0, patientId = 0;
  std::string code;
};

Filed insertRegistration(App& app, svc::Db& db, const Identity& who, const Json& body, Form r) {
  const std::int64_t doctorId = r.type == 2 ? who.userId : *r.doctorId;
  if (!r.departmentId) r.departmentId = ownDepartment(db, who);
  checkPlacement(app, db, who, r, doctorId);
  if (!r.code.empty()) {
    auto q = db.query("SELECT 1 FROM registrations WHERE code = ?", {r.code});
    if (q.next()) refuse("登记号已存在");
  }
  Filed out;
  out.patientId = archiveOf(app, db, who, body, true);
  out.code = r.code.empty() ? issueVisitCode(db, "registration", "GH") : r.code;
  const std::string now = nowText();
  db.run(
      "INSERT INTO registrations (merchant_id, store_id, code, patient_id, department_id, doctor_id, "
      "clinic_type, registration_fee, appointment_time, clinic_status, payment_type, visit_status, "
      "initial_diagnosis, source, type, status, agent, mdtrt_cert_type, mdtrt_cert_no, created_at, "
      "updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)",
      {who.merchantId,
       who.storeId,
       out.code,
       out.patientId,
       r.departmentId ? svc::Value(*r.departmentId) : svc::Value(nullptr),
       doctorId,
       r.clinicType,
       r.fee,
       r.appointmentTime,
       r.clinicStatus,
       r.paymentType,
       r.visitStatus,
       r.initialDiagnosis,
       r.source,
       r.type,
       r.agent.dump(),
       r.certType,
       r.certNo,
       now,
       now});
  out.id = db.lastInsertId();
  return out;
}

// ---- reading ----

const char* const kSelect =
    "SELECT r.id, r.code, r.status, r.source, r.type, r.clinic_type, r.registration_fee, "
    "r.appointment_time, r.clinic_status, r.payment_type, r.visit_status, r.initial_diagnosis, r.agent, "
    "r.clinic_time, r.created_at, r.updated_at, r.department_id, json_extract(d.body, '$.departmentName'), "
    "r.doctor_id, coalesce(json_extract(u.profile, '$.userName'), u.real_name), r.mdtrt_cert_type, "
    "r.mdtrt_cert_no, p.id, p.patient_code, p.name, p.gender, p.birthday, p.mobile, p.id_type, p.id_card, "
    "p.insurance_type, p.body "
    "FROM registrations r JOIN patients p ON p.id = r.patient_id "
    "LEFT JOIN docs d ON d.id = r.department_id AND d.kind = 'department' "
    "LEFT JOIN users u ON u.id = r.doctor_id ";

// The filters of the page and the queue, one statement whatever is set: an unset filter is ""
// (or NULL) and passes every row. The condition (?4) is a part of the name, of the mobile number or
// of the pinyin initials of the name (the queue's "拼音码", any case), or the archive number. The
// doctor filter (?7) is the page's typed text: the doctor's id (?8, its number) or a part of their
// name.
const char* const kWhere =
    "WHERE r.merchant_id = ?1 AND r.store_id = ?2 "
    "AND (?3 = '' OR r.code = ?3) "
    "AND (?4 = '' OR instr(p.name, ?4) > 0 OR instr(p.mobile, ?4) > 0 OR p.patient_code = upper(?4) "
    "  OR instr(coalesce(json_extract(p.body, '$.pinyin'), ''), upper(?4)) > 0) "
    "AND (?5 = '' OR p.insurance_type = ?5) "
    "AND (?6 IS NULL OR r.department_id = ?6) "
    "AND (?7 = '' OR r.doctor_id = ?8 "
    "  OR instr(coalesce(json_extract(u.profile, '$.userName'), u.real_name), ?7) > 0) "
    "AND (?9 = '' OR r.created_at >= ?9) AND (?10 = '' OR r.created_at <= ?10) "
    "AND (?11 = '' OR r.clinic_time >= ?11) AND (?12 = '' OR r.clinic_time <= ?12) "
    "AND (?13 IS NULL OR r.status = ?13) ";

const char* const kStatusNames[] = {"待诊", "就诊中", "完成", "退号"};
constexpr std::int64_t kAwaitingVisit = 0, kInVisit = 1, kVisitDone = 2, kCancelled = 3;

// 退号: from 待诊 or 就诊中 to 退号; from the others refused in the registration's own words.
const Lifecycle& registrationLife() {
  static const Lifecycle table(
      "挂号", {{kAwaitingVisit, "待诊"}, {kInVisit, "就诊中"}, {kVisitDone, "完成"}, {kCancelled, "退号"}},
      {{.verb = "退号",
        .from = {kAwaitingVisit, kInVisit},
        .to = kCancelled,
        .said = {{kVisitDone, "该挂号已完成就诊，不能退号"}, {kCancelled, "该挂号已退号"}}}});
  return table;
}

struct Row {
  Json registration, patient, agent;
};

Json patientOf(svc::Query& q, bool idCards) {
  Json body = Json::parse(q.text(31), nullptr, false);
  if (!body.is_object()) body = Json::object();
  Json p = {
      {"id", q.integer(22)},         {"patientCode", q.text(23)},
      {"name", q.text(24)},          {"gender", q.isNull(25) ? Json(nullptr) : Json(q.integer(25))},
      {"birthday", q.text(26)},      {"mobile", q.text(27)},
      {"idType", q.text(28)},        {"idCard", idCards ? q.text(29) : maskedText(q.text(29))},
      {"insuranceType", q.text(30)},
  };
  for (const char* t : {"age", "nation", "address"}) p[t] = textOf(body, t);
  return p;
}

Row rowOf(svc::Query& q, bool idCards) {
  const std::int64_t status = q.integer(2);
  Json agent = Json::parse(q.text(12), nullptr, false);
  Row row;
  row.agent = agent.is_object() ? agent : Json::object();
  row.patient = patientOf(q, idCards);
  row.registration = {
      {"id", q.integer(0)},
      {"code", q.text(1)},
      {"status", status},
      {"statusName", status >= 0 && status <= 3 ? kStatusNames[status] : ""},
      {"source", q.integer(3)},
      {"type", q.integer(4)},
      {"clinicType", q.text(5)},
      {"registrationFee", fenToYuan(q.integer(6))},
      {"appointmentTime", q.text(7)},
      {"clinicStatus", q.text(8)},
      {"paymentType", q.text(9)},
      {"visitStatus", q.integer(10)},
      {"initialDiagnosis", q.text(11)},
      {"clinicTime", q.isNull(13) ? Json(nullptr) : Json(q.text(13))},
      {"createdAt", q.text(14)},
      {"updatedAt", q.text(15)},
      {"departmentId", q.isNull(16) ? Json(nullptr) : Json(q.integer(16))},
      {"doctorId", q.integer(18)},
      {"mdtrt_cert_type", q.text(20)},
      {"mdtrt_cert_no", q.text(21)},
  };
  row.registration["department"] =
      q.isNull(16) ? Json(nullptr) : Json{{"id", q.integer(16)}, {"departmentName", q.text(17)}};
  row.registration["doctor"] = {{"id", q.integer(18)}, {"userName", q.text(19)}};
  return row;
}

// A list row: the registration with its patient inside.
Json listRow(svc::Query& q, bool idCards) {
  Row row = rowOf(q, idCards);
  row.registration["patient"] = std::move(row.patient);
  return row.registration;
}

bool seesIdCards(App& app, const Identity& who) {
  for (const char* page : kIdCardPages)
    if (app.mayOpen(who, page)) return true;
  return false;
}

std::optional<Json> findRow(App& app, const Identity& who, std::int64_t id, bool idCards) {
  auto q =
      app.store().db().query(std::string(kSelect) + "WHERE r.id = ? AND r.merchant_id = ? AND r.store_id = ?",
                             {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  return listRow(q, idCards);
}

std::variant<std::vector<svc::Value>, Response> filtersOf(const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::string code = f.text("code", nullptr, kShortBytes, "登记号过长");
  std::string condition = f.text("condition", nullptr, 64, "搜索内容过长");
  const std::string insurance = f.text("insuranceType", nullptr, kShortBytes);
  const std::string dept = f.text("departmentId", nullptr, kShortBytes);
  std::string doctor = f.text("doctorId", nullptr, 64, "接诊医生过长");
  const std::string status = f.text("status", nullptr, kShortBytes);
  std::string bounds[4];
  const char* names[4] = {"startTime", "endTime", "startClinicTime", "endClinicTime"};
  for (int i = 0; i < 4; ++i) bounds[i] = f.text(names[i], nullptr, kShortBytes, "时间格式不正确");
  if (auto e = f.error()) return *e;
  for (auto* s : {&condition, &doctor}) {
    s->erase(0, s->find_first_not_of(' '));
    s->erase(s->find_last_not_of(' ') + 1);
  }
  std::vector<svc::Value> args = {who.merchantId, who.storeId, code, condition, insurance};
  if (dept.empty()) {
    args.emplace_back(nullptr);
  } else if (auto d = svc::asInt(Json(dept))) {
    args.emplace_back(*d);
  } else {
    return badRequest("科室参数错误");
  }
  // The page's doctor filter is a typed text: a doctor's id or a part of their name.
  args.emplace_back(doctor);
  auto doctorId = allDigits(doctor) && doctor.size() < 18 ? svc::asInt(Json(doctor)) : std::nullopt;
  args.emplace_back(doctorId ? svc::Value(*doctorId) : svc::Value(nullptr));
  for (int i = 0; i < 4; ++i) {
    auto b = calendarBound(bounds[i], i % 2 == 1);
    if (!b) return badRequest("时间格式不正确");
    args.emplace_back(*b);
  }
  if (status.empty()) {
    args.emplace_back(nullptr);
  } else if (auto s = svc::asInt(Json(status)); s && *s >= 0 && *s <= 3) {
    args.emplace_back(*s);
  } else {
    return badRequest("挂号状态不正确");
  }
  return args;
}

Response registrationPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  auto filters = filtersOf(req, who);
  if (auto* e = std::get_if<Response>(&filters)) return *e;
  auto args = std::get<std::vector<svc::Value>>(filters);
  svc::Db& db = app.store().db();
  std::int64_t total = 0;
  {
    auto q = db.query(
        "SELECT count(*) FROM registrations r JOIN patients p ON p.id = r.patient_id "
        "LEFT JOIN users u ON u.id = r.doctor_id " +
            std::string(kWhere),
        args);
    q.next();
    total = q.integer(0);
  }
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  const bool idCards = seesIdCards(app, who);
  Json list = Json::array();
  auto q = db.query(
      std::string(kSelect) + kWhere + "ORDER BY r.created_at DESC, r.id DESC LIMIT ?14 OFFSET ?15", args);
  while (q.next()) list.push_back(listRow(q, idCards));
  return ok(svc::pageResult(std::move(list), total));
}

// The doctor's queue: the registrations of the range in the order they came.
Response registrationList(App& app, const Request& req, const Identity& who) {
  auto filters = filtersOf(req, who);
  if (auto* e = std::get_if<Response>(&filters)) return *e;
  auto args = std::get<std::vector<svc::Value>>(filters);
  args.emplace_back(kQueueLimit);
  const bool idCards = seesIdCards(app, who);
  Json list = Json::array();
  auto q =
      app.store().db().query(std::string(kSelect) + kWhere + "ORDER BY r.created_at, r.id LIMIT ?14", args);
  while (q.next()) list.push_back(listRow(q, idCards));
  return ok(list);
}

Response registrationInfo(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("挂号编号错误");
  auto q =
      app.store().db().query(std::string(kSelect) + "WHERE r.id = ? AND r.merchant_id = ? AND r.store_id = ?",
                             {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "挂号记录不存在");
  Row row = rowOf(q, seesIdCards(app, who));
  return ok(
      Json{{"id", *id}, {"patient", row.patient}, {"registration", row.registration}, {"agent", row.agent}});
}

Response saveRegistration(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto desk = deskOf(*body);
  if (auto* e = std::get_if<Response>(&desk)) return *e;
  auto form = readForm(*body, std::get<Desk>(desk));
  if (auto* e = std::get_if<Response>(&form)) return *e;
  if (auto e = formCodesRefused(app.store().db(), std::get<Form>(form))) return *e;
  Filed filed;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        filed = insertRegistration(app, db, who, *body, std::get<Form>(form));
      }))
    return *refused;
  return ok(*findRow(app, who, filed.id, seesIdCards(app, who)), "挂号成功");
}

// A change keeps the code, the kind, the source, the status and the patient; the patient's
// archive is changed with the fields sent. A finished or cancelled registration is not changed.
Response updateRegistration(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id) return badRequest("请选择挂号记录");
  std::int64_t type = 0, source = 0, patientId = 0, status = 0, doctorId = 0;
  {
    auto q = app.store().db().query(
        "SELECT type, source, patient_id, status, doctor_id FROM registrations "
        "WHERE id = ? AND merchant_id = ? AND store_id = ?",
        {*id, who.merchantId, who.storeId});
    if (!q.next()) return fail(404, "挂号记录不存在");
    type = q.integer(0);
    source = q.integer(1);
    patientId = q.integer(2);
    status = q.integer(3);
    doctorId = q.integer(4);
  }
  if (status != 0 && status != 1)
    return badRequest(status == 3 ? "该挂号已退号，不能修改" : "该挂号已完成，不能修改");
  const Desk desk = type == 1 ? Desk::Dialog : (source == 1 ? Desk::DoctorStation : Desk::Cashier);
  // A change keeps the registration's code: the form sends back the code it read (an issued "GH"
  // one too), which is not a code a save could bring, so it is not read at all.
  if (body->contains("registration") && (*body)["registration"].is_object())
    (*body)["registration"].erase("code");
  auto form = readForm(*body, desk);
  if (auto* e = std::get_if<Response>(&form)) return *e;
  if (auto e = formCodesRefused(app.store().db(), std::get<Form>(form))) return *e;
  Form r = std::get<Form>(form);
  Json patient =
      body->contains("patient") && (*body)["patient"].is_object() ? (*body)["patient"] : Json::object();
  if (patient.contains("id") && !patient["id"].is_null() && svc::asInt(patient["id"]) != patientId)
    return badRequest("不能更换挂号的患者");
  patient["id"] = patientId;
  Json withPatient = *body;
  withPatient["patient"] = patient;
  return writeTransaction(app.store(), "修改成功", [&](svc::Db& db) {
    if (!r.departmentId) {
      auto q = db.query("SELECT department_id FROM registrations WHERE id = ?", {*id});
      if (q.next() && !q.isNull(0)) r.departmentId = q.integer(0);
    }
    const std::int64_t doctor = type == 1 ? *r.doctorId : doctorId;
    checkPlacement(app, db, who, r, doctor);
    archiveOf(app, db, who, withPatient, false);
    // The status is read again under the write lock: a cancellation between the read above and
    // this write must not be undone.
    const int changed = db.run(
        "UPDATE registrations SET department_id = ?, doctor_id = ?, clinic_type = ?, registration_fee = ?, "
        "appointment_time = ?, clinic_status = ?, payment_type = ?, visit_status = ?, initial_diagnosis = "
        "?, "
        "agent = ?, updated_at = ? WHERE id = ? AND status IN (0, 1)",
        {r.departmentId ? svc::Value(*r.departmentId) : svc::Value(nullptr), doctor, r.clinicType, r.fee,
         r.appointmentTime, r.clinicStatus, r.paymentType, r.visitStatus, r.initialDiagnosis, r.agent.dump(),
         nowText(), *id});
    if (changed == 0) refuse("该挂号已完成或已退号，不能修改");
  });
}

// 退号: from 待诊 or 就诊中 only, and only while no bill of the registration is being charged, charged
// or settled by the insurance (those are undone at the cashier first). The registration's bills still
// 待收费 (what the doctor submitted, the cashier's empty one) are closed with it, as 关闭处方 closes
// them, so that nothing of a cancelled visit stays chargeable.
Response cancelRegistration(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("挂号编号错误");
  return writeTransaction(app.store(), "退号成功", [&](svc::Db& db) {
    auto q = db.query("SELECT status FROM registrations WHERE id = ? AND merchant_id = ? AND store_id = ?",
                      {*id, who.merchantId, who.storeId});
    if (!q.next()) refuse("挂号记录不存在", 404);
    const std::int64_t to = registrationLife().move("退号", q.integer(0));
    auto settled = db.query(R"sql(
        SELECT 1 FROM chs_settlements s JOIN charges c ON c.id = s.charge_id
        WHERE c.registration_id = ? AND s.status = 1)sql",
                            {*id});
    auto charged = db.query(
        "SELECT max(status = 2), max(status IN (3, 5, 6, 7, 8)) FROM charges WHERE registration_id = ?",
        {*id});
    charged.next();
    if (settled.next()) refuse("该挂号已完成医保结算，请先在收费页撤销结算（2208）后再退号");
    if (charged.integer(1) == 1) refuse("该挂号已收费，请先在收费页退费后再退号");
    if (charged.integer(0) == 1) refuse("该挂号的收费单正在收费中，不能退号");
    const std::string now = nowText();
    db.run("UPDATE registrations SET status = ?, updated_at = ? WHERE id = ?", {to, now, *id});
    std::vector<std::int64_t> open;
    {
      auto bills = db.query("SELECT id FROM charges WHERE registration_id = ? AND status = ?",
                            {*id, charge::kAwaitingPayment});
      while (bills.next()) open.push_back(bills.integer(0));
    }
    for (std::int64_t bill : open) {
      db.run(
          "UPDATE charge_lines SET status = ?, updated_at = ? WHERE charge_id = ? "
          "AND status IN (SELECT value FROM json_each(?))",
          {charge::lineLife().to("关闭"), now, bill, charge::lineLife().fromList("关闭")});
      db.run("UPDATE charges SET status = ?, updated_at = ? WHERE id = ?",
             {charge::billLife().to("关闭"), now, bill});
      charge::followVisitLines(db, bill);
    }
  });
}

}  // namespace

std::variant<FiledRegistration, Response> fileQuickRegistration(App& app, svc::Db& db, const Identity& who,
                                                                const Json& body) {
  auto form = readForm(body, Desk::Cashier);
  if (auto* e = std::get_if<Response>(&form)) return *e;
  if (auto e = formCodesRefused(db, std::get<Form>(form))) return *e;
  try {
    Filed f = insertRegistration(app, db, who, body, std::get<Form>(form));
    return FiledRegistration{f.id, f.patientId, f.code};
  } catch (const Refusal& r) {
    return r.answer();
  }
}

std::optional<std::int64_t> moveRegistration(svc::Db& db, const Identity& who, std::int64_t id,
                                             std::initializer_list<std::int64_t> from, std::int64_t to) {
  auto q = db.query("SELECT status FROM registrations WHERE id = ? AND merchant_id = ? AND store_id = ?",
                    {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  const std::int64_t status = q.integer(0);
  for (std::int64_t f : from) {
    if (f != status) continue;
    const std::string now = nowText();
    // The reception stamps the time the doctor first saw the patient; later moves keep it.
    db.run(
        "UPDATE registrations SET status = ?, clinic_time = CASE WHEN ? = 1 THEN coalesce(clinic_time, ?) "
        "ELSE clinic_time END, updated_at = ? WHERE id = ?",
        {to, to, now, now, id});
    break;
  }
  return status;
}

Json registrationRow(App& app, const Identity& who, std::int64_t id) {
  auto row = findRow(app, who, id, seesIdCards(app, who));
  return row ? *row : Json(nullptr);
}

void registrationsRoutes(App& app, svc::Router& r) {
  const std::string p = "/outpatient-api/v1/patient/registration";
  route(r, app, "GET", p + "/page", Access::User, registrationPage);
  route(r, app, "GET", p + "/list", Access::User, registrationList);
  route(r, app, "POST", p + "/save",
        pages({"/register-m/register", "/charge-m/charge", "/outpatient-m/outpatient"}), saveRegistration);
  route(r, app, "POST", p + "/update", pages({"/register-m/register"}), updateRegistration);
  route(r, app, "POST", p + "/cancel/:id", pages({"/register-m/register"}), cancelRegistration);
  route(r, app, "GET", p + "/:id", Access::User, registrationInfo);
}

}  // namespace business

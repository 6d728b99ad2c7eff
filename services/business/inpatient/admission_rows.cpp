// The stay as the admission answers show it: its account figures, days in hospital, and the row
// text of a stay (its columns, its patient's archive nested) written as dump writes it.
#include <algorithm>
#include <map>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "inpatient/admission_parts.h"
#include "inpatient/inpatient.h"
#include "rules.h"

namespace business {

namespace admission {

// Two sums over the stay's rows. An aggregate without GROUP BY yields one row even when nothing
// matches, and coalesce turns the empty sum into 0, so a stay without records reads as all zeros
// and false.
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

// The order of the tests decides. Deposits of 50000 and fees of 30000 give 2 at discharge; a
// refund of 20000 brings the balance to 0 and gives 3. Discharged with nothing left but never
// refunded stays 1.
std::int64_t prepayStatus(const Figures& f, std::int64_t inpatientStatus) {
  if (!f.anyRecord) return 0;
  const bool discharged = inpatientStatus == kDischarged;
  // Tested before the refund: after a partial refund that still leaves money, the stay is 2, not
  // 3.
  if (discharged && f.balance() > 0) return 2;
  if (f.anyRefund && (f.total <= 0 || (discharged && f.balance() <= 0))) return 3;
  return 1;
}

namespace {

// Days since 0000-03-01 of a checked "YYYY-MM-DD" (the civil-calendar count).
std::int64_t dayNumber(const std::string& day) {
  // The fixed positions need the zero-padded form; stoll throws on text that is no number, so
  // callers pass only what calendarDay returned.
  std::int64_t y = std::stoll(day.substr(0, 4));
  const std::int64_t m = std::stoll(day.substr(5, 2)), d = std::stoll(day.substr(8, 2));
  // January and February count to the year before, which puts the leap day at the end of the
  // counted year.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = y / 400, yoe = y - era * 400;
  // Day of the year from 1 March, 0-based. 2024-02-29 counts as year 2023, day 365, and gives
  // 739250; 2024-03-01 is year 2024, day 0, and gives 739251.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

}  // namespace

std::int64_t hospitalDays(const std::string& admissionDate, const std::string& dischargeDate) {
  auto from = calendarDay(admissionDate);
  auto to = calendarDay(dischargeDate.empty() ? nowText() : dischargeDate);
  if (!from || !to) return 0;
  // The 1 counts both ends: 2024-02-28 to 2024-03-01 is 3 days, the same day is 1. An admission
  // more than a day ahead would go negative, hence the floor at 0.
  return std::max<std::int64_t>(0, dayNumber(*to) - dayNumber(*from) + 1);
}

namespace {

// The first diagnoses' display text: code and name of each, joined by "，".
std::string diagnosisText(const Json& list) {
  std::string out;
  for (const auto& d : list) {
    if (!d.is_object()) continue;
    // Code and name fall back separately, so one entry may join a hisCode with a diagnoseName.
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

// The whole text is checked before anything is appended, so the fallback to dump never follows a
// half-written string. The second loop then copies runs of plain characters and breaks them only
// at an escape.
void appendQuoted(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte: 0xE5 gives 3, while a continuation byte such as 0x85 in
    // lead position gives 0 and fails.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length test comes first, so a sequence cut off at the end is not read past s.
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
    // c is unsigned, so bytes from 0x80 up pass as plain and non-ASCII text stays as it is.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the run before the escape. For a"b, a is written here, then the escaped quote, and b
    // by the append after the loop.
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

namespace {

// A stored JSON text parsed, or empty of its kind when it is the empty one or unreadable.
Json parsedOr(std::string_view text, bool array) {
  if (text == (array ? "[]" : "{}")) return array ? Json::array() : Json::object();
  // Parsing without exceptions gives a discarded value on bad text, which is neither array nor
  // object and so becomes the empty one below.
  Json v = Json::parse(text, nullptr, false);
  if (array ? !v.is_array() : !v.is_object()) v = array ? Json::array() : Json::object();
  return v;
}

}  // namespace

// q must stand on a row of kStaySelect: columns are read by number, so a change to its column list
// must be carried through here. The figures come from f, not from columns 36 to 39.
void appendStayRow(std::string& out, App& app, const Identity& who, svc::Query& q, bool idCards,
                   const Figures& f, std::map<std::int64_t, std::string>& deptNames) {
  // Kept per thread so the value strings reuse their storage; writeTo empties each one for the
  // next row.
  thread_local ObjectText s, patient;
  const Json body = parsedOr(q.text(23), false);
  const Json diags = parsedOr(q.text(20), true);
  const std::int64_t status = q.integer(14);
  const std::string dischargeDate = q.isNull(9) ? "" : q.text(9);
  const std::int64_t deptId = q.integer(3);
  // A missing department is cached as "" too, so it is not looked up again. The returned reference
  // stays good because map insertions don't move entries.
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
  // With dept_id 7 and admissionDeptId 3, deptName is that of 3 and transferDeptName that of 7.
  // Without an admissionDeptId, deptName is that of 7 and the other is empty.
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
  // Sent as a string holding JSON text, not as a nested array.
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
      // ObjectText doesn't merge equal keys, so patientAddress must be written just once, after
      // the archive is read.
      address = v;
      continue;  // the archive's address when the stay has none
    }
    s.text(t, v);
  }
  // The stay's own insurance type, also sent as insutype; the one inside patientDetail is the
  // archive's.
  s.text("insuranceType", insutype);
  const Json archive = parsedOr(q.text(34), false);
  patient.integer("id", q.integer(35));
  patient.text("patientCode", q.text(25));
  patient.text("name", q.text(26));
  patient.nullableInt("gender", q, 27);
  patient.text("birthday", q.text(28));
  patient.text("idType", q.text(29));
  // Masked once and used for both the nested and the outer idCard, so the two can't differ.
  const std::string idCard = idCards ? q.text(30) : maskedText(q.text(30));
  patient.text("idCard", idCard);
  patient.text("mobile", q.text(31));
  patient.text("insuranceType", q.text(32));
  patient.nullableInt("maritalStatus", q, 33);
  for (const char* t : kPatientTexts) patient.text(t, textOf(archive, t));
  if (address.empty()) address = textOf(archive, "address");
  s.text("patientAddress", address);
  s.text("patientName", q.text(26));
  // Copies the finished value text, a number or null. This must come before patient.writeTo, after
  // which the lookup finds nothing.
  s.raw("gender", patient["gender"]);
  s.text("birthday", q.text(28));
  s.text("idCard", idCard);
  s.text("mobile", q.text(31));
  s.text("patientCode", q.text(25));
  s.raw("maritalStatus", patient["maritalStatus"]);
  std::string detail;
  patient.writeTo(detail);
  // raw, since detail is already JSON; text would quote it as a string.
  s.raw("patientDetail", detail);
  s.json("totalAmount", fenJson(f.total));
  s.json("usedAmount", fenJson(f.used));
  s.json("balanceAmount", fenJson(f.balance()));
  s.integer("prepayStatus", prepayStatus(f, status));
  s.writeTo(out);
}

std::optional<Json> stayJson(App& app, const Identity& who, std::int64_t id, bool idCards) {
  svc::Db& db = app.store().db();
  // The institution is part of the condition, so another one's stay gives nullopt just like an
  // unknown id.
  auto q = db.query(std::string(kStaySelect) + "WHERE a.id = ? AND a.merchant_id = ? AND a.store_id = ?",
                    {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  std::map<std::int64_t, std::string> deptNames;
  std::string text;
  // The figures are summed afresh from records and fee lines, not taken from the sums kept on the
  // stay.
  appendStayRow(text, app, who, q, idCards, figuresOf(db, id), deptNames);
  return Json::parse(text);
}

}  // namespace admission

}  // namespace business

// The nurses' temperature days of a stay: one record per stay and day with its measurements and
// events, written on the nursing station by nurses; both stations read the list and the detail.
#include <set>
#include <string>
#include <vector>

#include "helpers.h"
#include "orders/order_parts.h"
#include "records/records.h"
#include "records/temperature_days.h"
#include "rules.h"

namespace business::records {

// Collects the days of the operations (type 3) and births (type 4) of the whole stay, cut to ten
// characters so that daysSince can count from them.
StayEvents stayEvents(svc::Db& db, std::int64_t admissionId) {
  StayEvents out;
  auto q = db.query(
      "SELECT e.event_type, substr(e.event_time, 1, 10) FROM temperature_events e JOIN temperature_days d "
      "ON d.id = e.day_id WHERE d.admission_id = ? AND e.event_type IN (3, 4) AND e.event_time IS NOT NULL "
      "ORDER BY e.event_time",
      {admissionId});
  while (q.next()) (q.integer(0) == 3 ? out.operations : out.births).push_back(q.text(1));
  return out;
}

// Days since the nearest earlier event, counted for 14 days; 0 means there is none to show. With
// operations on 05-01 and 05-04, the day 05-06 has gaps of 5 and 2 and gives 2. The day of the
// event itself gives 0, and later events are passed over because their gap is negative.
std::int64_t daysSince(const std::vector<std::string>& days, const std::string& day) {
  std::int64_t best = 0;
  for (const auto& d : days) {
    const std::int64_t n = daysBetween(d, day);
    // 0 can stand for "none yet" because an accepted gap is at least 1.
    if (n >= 1 && n <= 14 && (best == 0 || n < best)) best = n;
  }
  return best;
}

// The admission day is day 1, so 05-03 is day 3 of a stay that began on 05-01. A day before
// admission gives 0, not a negative number.
std::int64_t hospitalDay(const std::string& admissionDay, const std::string& day) {
  const std::int64_t n = daysBetween(admissionDay, day) + 1;
  return n < 0 ? 0 : n;
}

namespace {

// readDays reads these columns by position (15 is amounts, 16 is start_hour), so a column added in
// the middle shifts the indexes after it.
constexpr const char* kDayColumns =
    "SELECT id, record_date, systolic_pressure1, diastolic_pressure1, systolic_pressure2, "
    "diastolic_pressure2, "
    "height, weight, bedridden, skin_test_drug, skin_test_result, drug_allergy, allergy_level, "
    "special_treatment, "
    "other_remark, amounts, start_hour, execute_nurse_id, execute_nurse, saved_name, created_at, updated_at "
    "FROM temperature_days ";

// The members of the amounts (intake, output, stool, urine, other): each a type (not urine), a
// value in thousandths of its unit and a unit.
struct AmountKind {
  // The prefix of the members in the body, the stored object and the answer: "intake" makes
  // intakeType, intakeValue and intakeUnit.
  const char* name;
  // The accepted codes, without the empty one, which readDay adds. An empty `types` means the kind
  // has no Type member at all.
  std::set<std::string> types, units;
  // Opens the refusal texts for this kind.
  const char* label;
};
// Built once and shared by readDay and readDays, so a kind added here is both checked on writing
// and answered on reading.
const std::vector<AmountKind>& amountKinds() {
  static const std::vector<AmountKind> kinds = {
      {"intake", {"1", "2", "3", "4"}, {"ml"}, "入量"}, {"output", {"1", "2", "3", "4"}, {"ml"}, "出量"},
      {"stool", {"0", "1", "2", "3"}, {"次"}, "大便"},  {"urine", {}, {"次", "ml"}, "尿量"},
      {"other", {"2", "3", "4"}, {"ml", "次"}, "其他"},
  };
  return kinds;
}

// Whole amounts are answered as integers: 1500000 gives 1500, while 1500 gives 1.5.
Json thousandths(std::int64_t v) {
  if (v % 1000 == 0) return v / 1000;
  return static_cast<double>(v) / 1000.0;
}

// Needs both values, "120/80"; with either one missing the text is empty rather than half a pair.
std::string pressure(const Json& systolic, const Json& diastolic) {
  if (systolic.is_null() || diastolic.is_null()) return "";
  return systolic.dump() + "/" + diastolic.dump();
}

// Takes the two hour digits after the date, and stoi drops the leading zero: "06" gives "6时". stoi
// throws on other text, so the time must have passed calendarDateTime first.
std::string hourLabel(const std::string& time) {
  return std::to_string(std::stoi(time.substr(11, 2))) + "时";
}

}  // namespace

// `condition` is pasted into the SQL as text, so it must be a fixed string from the code; what
// varies goes in `values`, in the order of its placeholders. When no day matches, the result is an
// empty array.
Json readDays(svc::Db& db, std::int64_t admissionId, const std::string& admissionDay,
              const std::string& condition, std::vector<svc::Value> values) {
  // Read for the whole stay, not just for the chosen days, so a page still counts from an
  // operation recorded on another page.
  const StayEvents events = stayEvents(db, admissionId);
  // The stay's id fills the first placeholder, ahead of those in `condition`.
  values.insert(values.begin(), admissionId);
  Json out = Json::array();
  auto q = db.query(
      std::string(kDayColumns) + "WHERE admission_id = ? AND " + condition + " ORDER BY record_date", values);
  while (q.next()) {
    const std::string day = q.text(1);
    Json r = {{"id", q.integer(0)},
              {"admissionId", admissionId},
              {"recordDate", day},
              {"admissionDay", hospitalDay(admissionDay, day)},
              {"postoperativeDay", daysSince(events.operations, day)},
              {"postpartumDay", daysSince(events.births, day)},
              {"systolicPressure1", scaledJson(q, 2, 0)},
              {"diastolicPressure1", scaledJson(q, 3, 0)},
              {"systolicPressure2", scaledJson(q, 4, 0)},
              {"diastolicPressure2", scaledJson(q, 5, 0)},
              {"height", scaledJson(q, 6, 0)},
              {"weight", q.integer(8) == 1 ? Json(-1) : scaledJson(q, 7, 2)},
              {"skinTestDrug", q.text(9)},
              {"skinTestResult", q.text(10)},
              {"drugAllergy", q.text(11)},
              {"allergyLevel", q.text(12)},
              {"specialTreatment", q.text(13)},
              {"otherRemark", q.text(14)},
              {"startHour", q.integer(16)},
              {"executeNurseId", q.integer(17)},
              {"executeNurse", q.text(18)},
              {"savedName", q.text(19)},
              {"createTime", q.text(20)},
              {"updateTime", q.text(21)}};
    // Built from the members already converted above, so a NULL column arrives here as a JSON
    // null.
    r["bloodPressure1"] = pressure(r["systolicPressure1"], r["diastolicPressure1"]);
    r["bloodPressure2"] = pressure(r["systolicPressure2"], r["diastolicPressure2"]);
    // The column's CHECK accepts only a valid JSON object, so a stored row parses without an error
    // branch.
    const Json amounts = Json::parse(q.text(15));
    for (const auto& k : amountKinds()) {
      const std::string n = k.name;
      if (!k.types.empty()) r[n + "Type"] = amounts.value(n + "Type", "");
      const Json v = amounts.value(n + "Value", Json(""));
      // An amount that was not entered is stored as "" and answered as "", unlike the other
      // readings, which are null when absent.
      r[n + "Value"] = v.is_number_integer() ? thousandths(v.get<std::int64_t>()) : Json("");
      r[n + "Unit"] = amounts.value(n + "Unit", "");
    }
    const std::int64_t dayId = q.integer(0);
    Json vitals = Json::array();
    auto m = db.query(
        "SELECT id, measure_time, measure_status, pulse, heart_rate, temp_oral, temp_axillary, temp_anal, "
        "breathing, pain_score, cooling_temp, cooling_temp_after FROM temperature_measurements WHERE day_id "
        "= ? "
        "ORDER BY measure_time",
        {dayId});
    while (m.next())
      vitals.push_back({{"id", m.integer(0)},
                        {"measureTime", m.text(1)},
                        {"measureStatus", m.text(2)},
                        {"pulse", scaledJson(m, 3, 0)},
                        {"heartRate", scaledJson(m, 4, 0)},
                        {"tempOral", scaledJson(m, 5, 1)},
                        {"tempAxillary", scaledJson(m, 6, 1)},
                        {"tempAnal", scaledJson(m, 7, 1)},
                        {"breathing", scaledJson(m, 8, 0)},
                        {"painScore", scaledJson(m, 9, 0)},
                        {"coolingTemp", scaledJson(m, 10, 1)},
                        {"coolingTempAfter", scaledJson(m, 11, 1)}});
    Json list = Json::array();
    // `event_time IS NULL` is 0 for timed events and 1 for the others, so the untimed type 9 comes
    // last; id settles equal times.
    auto e = db.query(
        "SELECT id, event_type, event_time, remark FROM temperature_events WHERE day_id = ? "
        "ORDER BY event_time IS NULL, event_time, id",
        {dayId});
    while (e.next())
      list.push_back({{"id", e.integer(0)},
                      {"admissionId", admissionId},
                      {"eventType", e.integer(1)},
                      {"eventTime", e.isNull(2) ? Json(nullptr) : Json(e.text(2))},
                      {"remark", e.text(3)}});
    r["vitalList"] = std::move(vitals);
    r["eventList"] = std::move(list);
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

// One day as sent, read and checked against the calendar, the ranges and its own day.
struct Measurement {
  std::string time, status;
  // Scaled integers as the table stores them, temperatures in tenths. They stay empty when the
  // status is not "0".
  std::optional<std::int64_t> pulse, heartRate, oral, axillary, anal, breathing, pain, cooling, coolingAfter;
};
struct Event {
  std::int64_t type = 0;
  // `time` stays empty for type 9.
  std::string time, remark;
};
struct Day {
  std::int64_t admissionId = 0, startHour = 0;
  std::string date, skinDrug, skinResult, allergy, allergyLevel, treatment, remark;
  // `weight` is in hundredths of a kilogram and is empty whenever `bedridden` is true.
  std::optional<std::int64_t> systolic1, diastolic1, systolic2, diastolic2, height, weight;
  bool bedridden = false;
  Json amounts = Json::object();
  // Empty when the body names no nurse; nurseWriter then takes the logged-in user.
  std::optional<std::int64_t> nurseId;
  std::vector<Measurement> vitals;
  std::vector<Event> events;
};

// `low` and `high` are in the scaled unit, so 340 to 430 with 1 decimal means 34.0 to 43.0.
// `range` is only the text shown in the refusal, so it must be changed together with the bounds.
// An empty value passes.
std::optional<std::int64_t> ranged(const Json& v, int decimals, bool minusOne, const std::string& label,
                                   std::int64_t low, std::int64_t high, const std::string& range) {
  const auto value = scaledValue(v, decimals, minusOne, label + "必须为数字");
  // -1 skips the range. It can get this far only where minusOne is set, since scaledValue refuses
  // a negative number otherwise.
  if (value && *value != -1 && (*value < low || *value > high)) refuse(label + "范围:" + range);
  return value;
}

// Reads a short code. An absent or empty one becomes `fallback` before the check, so the fallback
// must itself be in `allowed`.
std::string code(Fields& f, const char* name, const std::set<std::string>& allowed, const char* fallback,
                 const std::string& invalid) {
  std::string v = f.text(name, nullptr, 8, invalid.c_str());
  if (v.empty()) v = fallback;
  if (!f.failed() && !allowed.count(v)) f.fail(invalid);
  return v;
}

// A missing member reads as null, which scaledValue takes as no value. The test also copes with a
// body that is not an object.
Json at(const Json& body, const char* name) { return body.contains(name) ? body[name] : Json(nullptr); }

// Works in stages: codes and texts first, then the day's numbers, then the lists, then the values
// of each measurement. Each stage refuses before the next starts, because later ones rely on what
// earlier ones checked, such as the date and the measurement times.
Day readDay(const Json& body) {
  Fields f(body);
  Day d;
  d.admissionId = f.id("admissionId", "缺少住院记录 ID,请选择患者");
  d.date = f.date("recordDate", "记录日期不正确");
  if (!f.failed() && d.date.empty()) f.fail("请先选择记录日期");
  d.skinDrug = code(f, "skinTestDrug", {"0", "1", "2"}, "0", "过敏试验药物不正确");
  d.skinResult = code(f, "skinTestResult", {"", "1", "2"}, "", "过敏试验结果不正确");
  // A result without a test has no meaning, so it is dropped rather than refused; the allergy
  // level below is treated the same way when no allergy is written.
  if (d.skinDrug == "0") d.skinResult.clear();
  d.allergy = f.text("drugAllergy", nullptr, 500, "药物过敏内容过长");
  d.allergyLevel = code(f, "allergyLevel", {"", "1", "2"}, "", "药物过敏程度不正确");
  if (d.allergy.empty()) d.allergyLevel.clear();
  d.treatment = code(f, "specialTreatment", {"0", "1", "2"}, "0", "特殊治疗不正确");
  d.remark = f.text("otherRemark", nullptr, 500, "其他内容过长");
  if (f.has("startHour")) d.startHour = f.integer("startHour", "开始时间不正确", 0, 3);
  // An empty text counts as no nurse named, so a form with the field left blank is accepted.
  if (f.has("executeNurseId") && f.text("executeNurseId") != "")
    d.nurseId = f.id("executeNurseId", "所选当班护士不是本机构的护士");
  for (const auto& k : amountKinds()) {
    const std::string n = k.name;
    if (!k.types.empty()) {
      // A copy, because the kinds are shared and constant; the empty code is added so that a kind
      // may be left unfilled.
      std::set<std::string> types = k.types;
      types.insert("");
      d.amounts[n + "Type"] = code(f, (n + "Type").c_str(), types, "", std::string(k.label) + "类型不正确");
    }
    std::set<std::string> units = k.units;
    units.insert("");
    d.amounts[n + "Unit"] = code(f, (n + "Unit").c_str(), units, "", std::string(k.label) + "单位不正确");
  }
  // Errors gathered in `f` are thrown here, before d.date is used to judge the times below.
  if (auto e = f.error()) refuse(*e);
  d.systolic1 = ranged(at(body, "systolicPressure1"), 0, false, "收缩压", 30, 180, "30-180mmHg");
  d.diastolic1 = ranged(at(body, "diastolicPressure1"), 0, false, "舒张压", 30, 180, "30-180mmHg");
  d.systolic2 = ranged(at(body, "systolicPressure2"), 0, false, "收缩压2", 30, 180, "30-180mmHg");
  d.diastolic2 = ranged(at(body, "diastolicPressure2"), 0, false, "舒张压2", 30, 180, "30-180mmHg");
  d.height = ranged(at(body, "height"), 0, false, "身高", 30, 250, "30-250cm");
  d.weight = ranged(at(body, "weight"), 2, true, "体重", 0, 50000, "0-500kg");
  // An empty optional does not equal -1, so only the mark sets the flag. The weight is then
  // cleared, because the table accepts no weight for a bedridden day.
  if (d.weight == -1) {
    d.bedridden = true;
    d.weight.reset();
  }
  for (const auto& k : amountKinds()) {
    const std::string n = k.name;
    const auto v =
        scaledValue(at(body, (n + "Value").c_str()), 3, false, std::string(k.label) + "必须为数字");
    // Kept as an integer in thousandths: 1.5 is stored as 1500. No value is stored as "", which
    // readDays answers unchanged.
    d.amounts[n + "Value"] = v ? Json(*v) : Json("");
  }
  Fields lists(body);
  std::set<std::string> times;
  lists.lines("vitalList", [&](Fields& line, std::size_t) {
    Measurement m;
    m.time = line.text("measureTime", "测量时间不能为空", 32, "测量时间不正确");
    // The time must be a real date and time whose first ten characters are the record's day: with
    // 2024-05-01, "2024-05-02 06:00:00" is refused.
    if (!line.failed() && (!calendarDateTime(m.time) || m.time.substr(0, 10) != d.date))
      line.fail("测量时间不在记录日期内");
    // insert reports false for a time already seen. The table has the same rule as a UNIQUE
    // constraint; testing here gives the nurse a message on the line concerned.
    if (!line.failed() && !times.insert(m.time).second) line.fail("测量时间重复");
    m.status = code(line, "measureStatus", {"0", "1", "2", "3"}, "0", "测量情况不正确");
    // Added whatever the checks found, so that entry i here stays entry i of vitalList for the
    // value loop below.
    d.vitals.push_back(std::move(m));
  });
  lists.lines("eventList", [&](Fields& line, std::size_t) {
    Event e;
    e.type = line.integer("eventType", "事件类型不正确", 1, 9);
    // The range 1 to 9 still contains 8, which the table's CHECK does not accept.
    if (!line.failed() && e.type == 8) line.fail("事件类型不正确");
    e.remark = line.text("remark", nullptr, 200, "事件说明过长");
    // Type 9 has no time: one that is sent is ignored, and writeChildren stores NULL.
    if (e.type != 9) {
      // The event keeps the hour and minute the nurse picked, on the record's own day.
      e.time = line.text("eventTime", "请选择事件时间", 32, "事件时间不正确");
      if (!line.failed() && (!calendarDateTime(e.time) || e.time.substr(0, 10) != d.date))
        line.fail("事件时间不在记录日期内");
    }
    d.events.push_back(std::move(e));
  });
  // Must come before the loop below, where hourLabel parses each time and would throw on a
  // malformed one.
  if (auto e = lists.error()) refuse(*e);
  // The values of each measurement, checked only where it was taken (status 0 正常).
  const Json vitalList = at(body, "vitalList");
  for (std::size_t i = 0; i < d.vitals.size(); ++i) {
    Measurement& m = d.vitals[i];
    // Values sent with another status are ignored, not refused. They stay empty, as the table's
    // CHECK demands for a measurement that was not taken.
    if (m.status != "0") continue;
    const Json& v = vitalList[i];
    // Puts the hour into the refusal so that the nurse can find the entry, as in
    // "脉搏(6时)范围:30-200次/分".
    const std::string l = "(" + hourLabel(m.time) + ")";
    m.pulse = ranged(at(v, "pulse"), 0, false, "脉搏" + l, 30, 200, "30-200次/分");
    m.heartRate = ranged(at(v, "heartRate"), 0, false, "心率" + l, 0, 300, "0-300次/分");
    // Tenths of a degree: 36.6 becomes 366 and lies within 340 to 430, and -1 is let through as
    // the mark.
    m.oral = ranged(at(v, "tempOral"), 1, true, "口表" + l, 340, 430, "34-43℃");
    m.axillary = ranged(at(v, "tempAxillary"), 1, true, "腋表" + l, 340, 430, "34-43℃");
    m.anal = ranged(at(v, "tempAnal"), 1, true, "肛表" + l, 340, 430, "34-43℃");
    m.breathing = ranged(at(v, "breathing"), 0, false, "呼吸" + l, 8, 60, "8-60次/分");
    m.pain = ranged(at(v, "painScore"), 0, false, "疼痛指数" + l, 1, 10, "1-10级");
    m.cooling = ranged(at(v, "coolingTemp"), 1, true, "物理降温" + l, 0, 500, "0-50℃");
    m.coolingAfter = ranged(at(v, "coolingTempAfter"), 1, true, "物理降温" + l, 0, 500, "0-50℃");
  }
  return d;
}

// An empty optional is bound as SQL NULL, which the range CHECKs let pass.
svc::Value opt(const std::optional<std::int64_t>& v) { return v ? svc::Value(*v) : svc::Value(nullptr); }

// Checks the writer, the stay, the day and the nurse of the shift; writes the day's children.
void writeChildren(svc::Db& db, std::int64_t dayId, const Day& d) {
  // The lists replace what was stored, so an entry left out of the body is removed and those kept
  // get new ids with each save. For a new day the two deletes find nothing.
  db.run("DELETE FROM temperature_measurements WHERE day_id = ?", {dayId});
  db.run("DELETE FROM temperature_events WHERE day_id = ?", {dayId});
  for (const auto& m : d.vitals)
    db.run(
        "INSERT INTO temperature_measurements (day_id, measure_time, measure_status, pulse, heart_rate, "
        "temp_oral, "
        "temp_axillary, temp_anal, breathing, pain_score, cooling_temp, cooling_temp_after) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {dayId, m.time, m.status, opt(m.pulse), opt(m.heartRate), opt(m.oral), opt(m.axillary), opt(m.anal),
         opt(m.breathing), opt(m.pain), opt(m.cooling), opt(m.coolingAfter)});
  for (const auto& e : d.events)
    db.run("INSERT INTO temperature_events (day_id, event_type, event_time, remark) VALUES (?, ?, ?, ?)",
           {dayId, e.type, e.type == 9 ? svc::Value(nullptr) : svc::Value(e.time), e.remark});
}

struct Writer {
  // `me` is the user who saves and `nurse` the nurse of the shift; they are stored apart and may
  // be the same person.
  Person me, nurse;
};
// Called twice by the writes that take a body: with null to check the caller's post before
// anything else is revealed, then with the day to settle the nurse of the shift.
Writer nurseWriter(svc::Db& db, const Identity& who, const Day* d) {
  std::string job;
  Writer w;
  w.me = actingUser(db, who, job);
  if (job != orders::kNurseJob) refuse("仅护士可记录体温", 403);
  // A nurse named in the body must pass staffPerson, so a doctor's id or one from another
  // institution is refused.
  w.nurse = d && d->nurseId ? staffPerson(db, who, *d->nurseId, "当班护士", orders::kNurseJob) : w.me;
  return w;
}

// `self` is the row being updated, left out of the search so that a day can be saved again under
// its own date. A new day passes 0, which no row has, as the ids start at 1.
void checkDay(svc::Db& db, const Stay& stay, const Day& d, std::int64_t self) {
  // Zero-padded dates compare as text in calendar order. The admission day itself is accepted.
  if (d.date < stay.admissionDay) refuse("记录日期不能早于入院日期");
  auto q = db.query("SELECT 1 FROM temperature_days WHERE admission_id = ? AND record_date = ? AND id <> ?",
                    {stay.id, d.date, self});
  // UNIQUE (admission_id, record_date) holds the same rule in the table; this check turns it into
  // a readable refusal.
  if (q.next()) refuse("该日期已有体温记录");
}

// The 19 values stand in the order of kDayFields and of the SET list in updateDay. All three must
// change together, or values land in the wrong columns.
std::vector<svc::Value> dayValues(const Day& d, const Writer& w) {
  return {opt(d.systolic1), opt(d.diastolic1),   opt(d.systolic2), opt(d.diastolic2), opt(d.height),
          opt(d.weight),    d.bedridden ? 1 : 0, d.skinDrug,       d.skinResult,      d.allergy,
          d.allergyLevel,   d.treatment,         d.remark,         d.amounts.dump(),  d.startHour,
          w.nurse.id,       w.nurse.name,        w.me.id,          w.me.name};
}

// The insert's columns between record_date and created_at, matched by position with dayValues.
constexpr const char* kDayFields =
    "systolic_pressure1, diastolic_pressure1, systolic_pressure2, diastolic_pressure2, height, weight, "
    "bedridden, "
    "skin_test_drug, skin_test_result, drug_allergy, allergy_level, special_treatment, other_remark, "
    "amounts, "
    "start_hour, execute_nurse_id, execute_nurse, saved_by, saved_name";

Json bodyOf(const Request& req) {
  auto body = svc::jsonObjectBody(req);
  if (!body) refuse("请求格式错误");
  return *body;
}

Response createDay(App& app, const Request& req, const Identity& who) {
  return writeTransaction(app.store(), "新增成功", [&](svc::Db& db) {
    nurseWriter(db, who, nullptr);  // a caller who is no nurse learns nothing of the body or the stay
    const Day d = readDay(bodyOf(req));
    // The stay comes from the body, so it has to be checked as the caller's institution's before
    // anything is written to it.
    const Stay stay = stayOrRefuse(db, who, d.admissionId);
    // The second call needs the body, as it looks up the nurse named there.
    const Writer w = nurseWriter(db, who, &d);
    checkDay(db, stay, d, 0);
    // Two values here, 19 from dayValues and two times make the 23 placeholders of the insert.
    std::vector<svc::Value> values = {d.admissionId, d.date};
    for (auto& v : dayValues(d, w)) values.push_back(std::move(v));
    const std::string now = nowText();
    values.emplace_back(now);
    values.emplace_back(now);
    db.run(std::string("INSERT INTO temperature_days (admission_id, record_date, ") + kDayFields +
               ", created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
               "?, ?, "
               "?, ?)",
           values);
    // The id is read before writeChildren starts, so its own inserts cannot change it.
    writeChildren(db, db.lastInsertId(), d);
  });
}

// The stored day of the institution, else refused 404.
struct Stored {
  std::int64_t id = 0, admissionId = 0;
};
// A temperature day has no merchant or store of its own, so the institution is checked through its
// admission. A malformed id, an unknown one and another institution's give the same 404.
Stored storedOrRefuse(svc::Db& db, const Identity& who, const Request& req) {
  const auto id = pathId(req);
  if (!id) refuse("体温记录不存在", 404);
  auto q = db.query(
      "SELECT d.admission_id FROM temperature_days d JOIN admissions a ON a.id = d.admission_id "
      "WHERE d.id = ? AND a.merchant_id = ? AND a.store_id = ?",
      {*id, who.merchantId, who.storeId});
  if (!q.next()) refuse("体温记录不存在", 404);
  return {*id, q.integer(0)};
}

Response updateDay(App& app, const Request& req, const Identity& who) {
  return writeTransaction(app.store(), "更新成功", [&](svc::Db& db) {
    nurseWriter(db, who, nullptr);
    // Found before the body is read, so a wrong id answers 404 whatever the body holds.
    const Stored s = storedOrRefuse(db, who, req);
    const Day d = readDay(bodyOf(req));
    // The stay in the body must be the stored one, so an update cannot move a day to another stay.
    // The date may change, subject to checkDay.
    if (d.admissionId != s.admissionId) refuse("体温记录不属于该住院记录");
    const Stay stay = stayOrRefuse(db, who, d.admissionId);
    const Writer w = nurseWriter(db, who, &d);
    checkDay(db, stay, d, s.id);
    std::vector<svc::Value> values = {d.date};
    for (auto& v : dayValues(d, w)) values.push_back(std::move(v));
    // The time and the row's id fill the last two placeholders; created_at is not in the statement
    // and keeps its value.
    values.emplace_back(nowText());
    values.emplace_back(s.id);
    db.run(
        "UPDATE temperature_days SET record_date = ?, systolic_pressure1 = ?, diastolic_pressure1 = ?, "
        "systolic_pressure2 = ?, diastolic_pressure2 = ?, height = ?, weight = ?, bedridden = ?, "
        "skin_test_drug = ?, "
        "skin_test_result = ?, drug_allergy = ?, allergy_level = ?, special_treatment = ?, other_remark = ?, "
        "amounts = ?, start_hour = ?, execute_nurse_id = ?, execute_nurse = ?, saved_by = ?, saved_name = ?, "
        "updated_at = ? WHERE id = ?",
        values);
    writeChildren(db, s.id, d);
  });
}

Response deleteDay(App& app, const Request& req, const Identity& who) {
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    nurseWriter(db, who, nullptr);
    const Stored s = storedOrRefuse(db, who, req);
    // Measurements and events go with the day through ON DELETE CASCADE, which SQLite carries out
    // only while foreign keys are switched on for the connection.
    db.run("DELETE FROM temperature_days WHERE id = ?", {s.id});
  });
}

Response getDay(App& app, const Request& req, const Identity& who) {
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  return refusedRead([&] {
    const Stored s = storedOrRefuse(db, who, req);
    // Needed for the admission day, from which readDays counts the day of the stay.
    const Stay stay = stayOrRefuse(db, who, s.admissionId);
    Json days = readDays(db, s.admissionId, stay.admissionDay, "id = ?", {s.id});
    // The row exists: storedOrRefuse has just found it in the same read transaction, so the list
    // has one entry.
    return svc::ok(days.at(0));
  });
}

Response pageDays(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t admissionId = admissionIdOf(f);
  // Bad parameters are answered before the transaction is opened.
  if (auto e = f.error()) return *e;
  const auto paging = svc::readPaging(req, 1000);
  if (!paging) return svc::fail(400, "分页参数不正确");
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  return refusedRead([&] {
    const Stay stay = stayOrRefuse(db, who, admissionId);
    // Counts the whole stay, not the page. It shares the read transaction with the list, so the
    // two agree even if a day is written meanwhile.
    auto q = db.query("SELECT count(*) FROM temperature_days WHERE admission_id = ?", {admissionId});
    q.next();
    const std::int64_t total = q.integer(0);
    // The page's days: by date, newest last, as the sheet reads them.
    Json list = readDays(db, admissionId, stay.admissionDay,
                         "id IN (SELECT id FROM temperature_days WHERE admission_id = ? ORDER BY record_date "
                         "LIMIT ? OFFSET ?)",
                         {admissionId, paging->pageSize, paging->offset()});
    // A page past the end gives an empty list with the true total.
    return svc::ok({{"list", std::move(list)}, {"total", total}});
  });
}

}  // namespace

void temperatureRoutes(App& app, svc::Router& r, const std::string& doctor, const std::string& nurse) {
  // The literal paths come before the capture, so that page and chart are never read as an id.
  for (const std::string& family : {doctor, nurse}) {
    route(r, app, "GET", family + "/temperature/page", Access::User, pageDays);
    route(r, app, "GET", family + "/temperature/chart", Access::User, temperatureChart);
    route(r, app, "GET", family + "/temperature/:id", Access::User, getDay);
  }
  // The write routes exist for the nurse family alone. This rule comes in addition to the post
  // check in nurseWriter, which each of the three handlers makes first.
  const Rule writes = pages({"/nurse-m/nursing-station"});
  route(r, app, "POST", nurse + "/temperature", writes, createDay);
  route(r, app, "PUT", nurse + "/temperature/:id", writes, updateDay);
  route(r, app, "DELETE", nurse + "/temperature/:id", writes, deleteDay);
}

}  // namespace business::records

// The demo stays' clinical records (seed/records.json): diagnoses, an operation with its staff, and
// a week of temperature days dated back from the start day, written as the stay's doctor and nurse.
#include <fstream>
#include <stdexcept>

#include "records/records.h"

namespace business {

namespace {

// Reads the first column of the first row. No row or a NULL stops the seeding with an error that
// names what was sought, so later inserts cannot refer to a missing row.
std::int64_t one(svc::Db& db, const std::string& sql, const std::vector<svc::Value>& args,
                 const std::string& what) {
  auto q = db.query(sql, args);
  if (!q.next() || q.isNull(0)) throw std::runtime_error("records.json: no " + what);
  return q.integer(0);
}

// SQLite does the date arithmetic in local time, with the offset bound as a modifier: 3 becomes
// "-3 days", and 0 gives today.
std::string daysAgo(svc::Db& db, std::int64_t n) {
  auto q = db.query("SELECT date('now', 'localtime', ?)", {"-" + std::to_string(n) + " days"});
  q.next();
  return q.text(0);
}

struct Staff {
  std::int64_t id = 0;
  std::string name;
};
// An unknown username throws a runtime_error rather than a Refusal, since no request is waiting
// for an answer here. The name falls back to the username as in staffPerson.
Staff staffOf(svc::Db& db, const std::string& username) {
  auto q = db.query("SELECT id, coalesce(nullif(real_name, ''), username) FROM users WHERE username = ?",
                    {username});
  if (!q.next()) throw std::runtime_error("records.json: no user " + username);
  return {q.integer(0), q.text(1)};
}

// Turns a seed member into the integer its column stores: 36.5 with 1 decimal becomes 365. An
// absent or empty member becomes NULL. -1 is let through unscaled, and the column's CHECK decides
// whether it may stand.
svc::Value scaled(const Json& s, const char* name, int decimals) {
  // Tested first because `s` is const, and indexing a const Json by a key it lacks is undefined.
  if (!s.contains(name)) return nullptr;
  const auto v = records::scaledValue(s[name], decimals, true, std::string("records.json: bad ") + name);
  return v ? svc::Value(*v) : svc::Value(nullptr);
}

// Two entries with the same daysAgo in one stay would break UNIQUE (admission_id, record_date) and
// fail the insert.
void seedDays(svc::Db& db, const Json& stay, std::int64_t admissionId, const Staff& nurse) {
  const std::string now = nowText();
  for (const auto& d : stay.value("days", Json::array())) {
    const std::string day = daysAgo(db, d.at("daysAgo").get<std::int64_t>());
    // A weight of -1 marks a bedridden patient. The flag is then 1 and the weight NULL, as the
    // table's CHECK does not accept both a flag and a weight.
    const bool bedridden = d.value("weight", Json()) == -1;
    Json amounts = Json::object();
    // The seed fills these three kinds only; readDays answers the members missing from the stored
    // object as empty text.
    for (const char* k : {"intake", "output", "stool"}) {
      const std::string n = k;
      amounts[n + "Type"] = d.value(n + "Type", "");
      amounts[n + "Unit"] = d.value(n + "Unit", "");
      const Json v = d.value(n + "Value", Json(""));
      // A number is stored in thousandths, 1500 as 1500000, and anything else as "". The is_number
      // test also ensures that scaled returns an integer, which std::get needs.
      amounts[n + "Value"] =
          v.is_number() ? Json(std::get<std::int64_t>(scaled(d, (n + "Value").c_str(), 3))) : Json("");
    }
    db.run(
        "INSERT INTO temperature_days (admission_id, record_date, systolic_pressure1, diastolic_pressure1, "
        "height, "
        "weight, bedridden, skin_test_drug, skin_test_result, special_treatment, amounts, execute_nurse_id, "
        "execute_nurse, saved_by, saved_name, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {admissionId, day, scaled(d, "systolicPressure1", 0), scaled(d, "diastolicPressure1", 0),
         scaled(d, "height", 0), bedridden ? svc::Value(nullptr) : scaled(d, "weight", 2), bedridden ? 1 : 0,
         d.value("skinTestDrug", "0"), d.value("skinTestResult", ""), d.value("specialTreatment", "0"),
         amounts.dump(), nurse.id, nurse.name, nurse.id, nurse.name, now, now});
    // Taken before the child inserts, since each of them changes the last inserted id.
    const std::int64_t dayId = db.lastInsertId();
    for (const auto& v : d.value("vitals", Json::array())) {
      char time[32];
      // The two-digit hour keeps text order equal to time order and puts the hour where hourLabel
      // looks for it: hour 6 gives "06:00:00". The insert leaves measure_status at its default
      // '0', the one status for which the table accepts values.
      std::snprintf(time, sizeof time, "%s %02d:00:00", day.c_str(), v.at("hour").get<int>());
      db.run(
          "INSERT INTO temperature_measurements (day_id, measure_time, pulse, temp_axillary, breathing, "
          "cooling_temp_after) VALUES (?, ?, ?, ?, ?, ?)",
          {dayId, std::string(time), scaled(v, "pulse", 0), scaled(v, "tempAxillary", 1),
           scaled(v, "breathing", 0), scaled(v, "coolingTempAfter", 1)});
    }
    // The time is required here, so the list can hold the timed types but not type 9, which the
    // table accepts only without a time.
    for (const auto& e : d.value("events", Json::array()))
      db.run("INSERT INTO temperature_events (day_id, event_type, event_time) VALUES (?, ?, ?)",
             {dayId, e.at("eventType").get<std::int64_t>(), day + " " + e.at("time").get<std::string>()});
  }
}

}  // namespace

void seedRecords(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                 const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "records.json");
  // The parse is told not to throw: bad JSON gives a discarded value and a file that did not open
  // gives null, so the one is_object test catches both.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file records.json is missing or not valid JSON");
  const std::string now = nowText();
  for (const auto& s : seed.value("stays", Json::array())) {
    // A store name that is not in the map throws and ends the seeding.
    const std::int64_t storeId = storeIds.at(s.at("store").get<std::string>());
    const std::string idCard = s.at("idCard");
    const std::int64_t admissionId =
        one(db,
            "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id "
            "WHERE a.merchant_id = ? AND a.store_id = ? AND p.id_card = ? AND a.inpatient_status = 1",
            {merchantId, storeId, idCard}, "stay in hospital of " + idCard);
    // Both are looked up before the stay's rows are written. The doctor is recorded as the saver
    // of the diagnoses and operations, the nurse as that of the temperature days.
    const Staff doctor = staffOf(db, s.at("doctor")), nurse = staffOf(db, s.at("nurse"));
    // The stage is fixed at 2 and diagnosis_type is left NULL, which the table's CHECK accepts for
    // category 1 alone, so these diagnoses must be western. Members read with `at` are required;
    // those read with `value` have a default.
    for (const auto& d : s.value("diagnoses", Json::array()))
      db.run(
          "INSERT INTO inpatient_diagnoses (admission_id, diag_category, diag_stage, diagnosis_name, "
          "icd_code, "
          "primary_flag, admission_condition, diagnosis_time, saved_by, saved_name, created_at, updated_at) "
          "VALUES (?, ?, 2, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {admissionId, d.at("diagCategory").get<std::int64_t>(), d.at("diagnosisName").get<std::string>(),
           d.at("icdCode").get<std::string>(), d.value("primaryFlag", std::int64_t{0}),
           d.value("admissionCondition", std::int64_t{1}), now, doctor.id, doctor.name, now, now});
    for (const auto& o : s.value("operations", Json::array())) {
      // Operation staff are given by username. The id and the present name are both copied into
      // the row, so the record keeps the name even if the user is renamed later.
      const Staff surgeon = staffOf(db, o.at("surgeon")), anesthetist = staffOf(db, o.at("anesthetist"));
      db.run(
          "INSERT INTO inpatient_operations (admission_id, operation_date, operation_name, icd_code, "
          "primary_flag, "
          "operation_level, healing_grade, anesthesia_type, surgeon_id, surgeon_name, anesthesia_doctor_id, "
          "anesthesia_doctor, saved_by, saved_name, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {admissionId,
           daysAgo(db, o.at("daysAgo").get<std::int64_t>()) + " " + o.at("time").get<std::string>(),
           o.at("operationName").get<std::string>(), o.at("icdCode").get<std::string>(),
           o.value("primaryFlag", std::int64_t{0}), o.value("operationLevel", ""),
           o.value("healingGrade", ""), o.value("anesthesiaType", ""), surgeon.id, surgeon.name,
           anesthetist.id, anesthetist.name, doctor.id, doctor.name, now, now});
    }
    seedDays(db, s, admissionId, nurse);
  }
}

}  // namespace business

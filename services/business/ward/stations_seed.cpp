// The station area's demo and benchmark data: the demo stays' responsible staff and beds with their
// histories, nurse levels and admission vital signs (seed/stations.json), and the generated wards
// of the station benchmark with a stay in every bed and their orders.
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "front-desk/front_desk.h"
#include "inpatient/inpatient.h"
#include "orders/orders.h"
#include "ward/ward.h"

namespace business {

namespace {

// Until filled in, id holds null and name is empty, so a role nobody holds is stored as a NULL id
// with an empty name.
struct Person {
  svc::Value id = nullptr;
  std::string name;
};

// Looks the user up by the username under key and takes the id with the real name as it reads now.
// A missing key gives the empty Person, while a username that is present but unknown throws, so a
// typing error in the seed file cannot pass for an empty role.
Person person(svc::Db& db, const Json& entry, const char* key) {
  if (!entry.contains(key)) return {};
  const std::string username = entry.at(key);
  auto q = db.query("SELECT id, real_name FROM users WHERE username = ?", {username});
  if (!q.next()) throw std::runtime_error("stations.json: no user " + username);
  return {q.integer(0), q.text(1)};
}

// Adds one entry of the staff history and leaves the earlier ones untouched. The table's partial
// unique index allows a single current entry per stay, so a caller may pass current as true for
// just one of them.
void insertStaff(svc::Db& db, std::int64_t admissionId, const svc::Value& deptId, const Person& chief,
                 const Person& attending, const Person& primary, const Person& head, bool current,
                 std::int64_t by, const std::string& byName, const std::string& at) {
  db.run(
      "INSERT INTO admission_staff (admission_id, dept_id, chief_doctor_id, chief_doctor_name, "
      "attending_doctor_id, attending_doctor_name, primary_nurse_id, primary_nurse_name, head_nurse_id, "
      "head_nurse_name, is_current, created_by, created_name, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {admissionId, deptId, chief.id, chief.name, attending.id, attending.name, primary.id, primary.name,
       head.id, head.name, std::int64_t{current ? 1 : 0}, by, byName, at});
}

// Copies the building, floor, room and bed number out of the ward tables, so the entry keeps them
// as they read at this moment. bedId is bound last because its placeholder stands in the WHERE
// clause. An id that matches no bed selects no row, and nothing is inserted.
void insertBedRecord(svc::Db& db, std::int64_t admissionId, const svc::Value& deptId, std::int64_t bedId,
                     const std::string& description, bool current, std::int64_t by, const std::string& byName,
                     const std::string& at) {
  db.run(
      "INSERT INTO admission_beds (admission_id, dept_id, ward_id, bed_id, building, floor, room_no, bed_no, "
      "description, is_current, created_by, created_name, created_at) "
      "SELECT ?, ?, w.id, b.id, w.building, r.floor, r.room_no, b.bed_no, ?, ?, ?, ?, ? "
      "FROM ward_beds b JOIN ward_rooms r ON r.id = b.room_id JOIN wards w ON w.id = r.ward_id WHERE b.id = "
      "?",
      {admissionId, deptId, description, std::int64_t{current ? 1 : 0}, by, byName, at, bedId});
}

}  // namespace

void seedStations(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                  const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "stations.json");
  // Parsing runs without exceptions: a missing file leaves a null value and bad JSON a discarded
  // one, and neither passes the object test below.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file stations.json is missing or not valid JSON");
  for (const auto& s : seed.value("stays", Json::array())) {
    const std::int64_t storeId = storeIds.at(s.at("store").get<std::string>());
    const std::string idCard = s.at("idCard");
    // A patient may have been admitted more than once; the highest id picks the latest stay.
    auto q = db.query(
        "SELECT a.id, a.dept_id FROM admissions a JOIN patients p ON p.id = a.patient_id "
        "WHERE a.merchant_id = ? AND a.store_id = ? AND p.id_card = ? ORDER BY a.id DESC LIMIT 1",
        {merchantId, storeId, idCard});
    if (!q.next()) throw std::runtime_error("stations.json: no stay of " + idCard);
    const std::int64_t admissionId = q.integer(0);
    // Kept as a Value, so a stay without a department carries its NULL on into the histories.
    const svc::Value deptId = q.integer(1);
    // The ward's entries are the nurse's of the hospital.
    const Person by = person(db, Json{{"u", "lixm"}}, "u");
    // person() was given an object that does contain its key, so it has either thrown or filled in
    // an integer id, and this get cannot meet the null.
    const std::int64_t byId = std::get<std::int64_t>(by.id);
    const Json staff = s.value("staff", Json::array());
    // The seed file has to list the entries oldest first, because the last one becomes current:
    // three entries are stored with 0, 0 and 1. An empty list leaves the stay without a staff
    // history.
    for (std::size_t i = 0; i < staff.size(); ++i) {
      const Json& e = staff[i];
      insertStaff(db, admissionId, deptId, person(db, e, "chief"), person(db, e, "attending"),
                  person(db, e, "primaryNurse"), person(db, e, "headNurse"), i + 1 == staff.size(), byId,
                  by.name, daysAgoAt(e.value("daysAgo", std::int64_t{0}), "10:00:00"));
    }
    const Json beds = s.value("beds", Json::array());
    for (std::size_t i = 0; i < beds.size(); ++i) {
      const Json& b = beds[i];
      // The seed file names a bed by ward name, room number and bed number, which are looked up
      // within the stay's own institution.
      auto bed = db.query(
          "SELECT b.id FROM ward_beds b JOIN ward_rooms r ON r.id = b.room_id JOIN wards w ON w.id = "
          "r.ward_id "
          "WHERE w.merchant_id = ? AND w.store_id = ? AND w.name = ? AND r.room_no = ? AND b.bed_no = ?",
          {merchantId, storeId, b.at("ward").get<std::string>(), b.at("room").get<std::string>(),
           b.at("bed").get<std::string>()});
      if (!bed.next()) throw std::runtime_error("stations.json: no bed " + b.dump());
      insertBedRecord(db, admissionId, deptId, bed.integer(0), b.value("desc", ""), i + 1 == beds.size(),
                      byId, by.name, daysAgoAt(b.value("daysAgo", std::int64_t{0}), "10:30:00"));
    }
    const Json v = s.value("vitals", Json::object());
    // Turns a reading into the whole units of the table, or NULL when it was not taken. Rounding
    // matters: 4.35 kg times 100 comes out just below 435 in binary floating point, and a plain
    // cast would store 434.
    auto scaled = [&](const char* name, double scale) {
      return v.contains(name)
                 ? svc::Value(static_cast<std::int64_t>(std::llround(v[name].get<double>() * scale)))
                 : svc::Value(nullptr);
    };
    // The settlement state is left to its column default of 1. The stay's id is the primary key
    // here, so a stay may appear just once in the seed file.
    db.run(
        "INSERT INTO admission_care (admission_id, nurse_level, temperature, pulse, respiration, "
        "systolic_pressure, diastolic_pressure, weight, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {admissionId, s.value("nurseLevel", ""), scaled("temperature", 10), scaled("pulse", 1),
         scaled("respiration", 1), scaled("systolicPressure", 1), scaled("diastolicPressure", 1),
         scaled("weight", 100), nowText()});
  }
}

// Asks for the patients first, then builds ward after ward, giving each new bed the next patient
// who has no stay yet. It ends early when the patients run out, so fewer beds than wards * beds
// may result.
void fillStations(App& app, std::int64_t wards, std::int64_t beds, std::int64_t orders,
                  std::int64_t bigOrders) {
  fillPatients(app, wards * beds);
  svc::Db& db = app.store().db();
  std::int64_t storeId = 0, deptId = 0;
  {
    // min() answers one row even when nothing matches, with NULL in it, hence the isNull test
    // besides next(). The id then stays 0 and the check below throws.
    auto q = db.query("SELECT min(id) FROM docs WHERE kind = 'store' AND merchant_id = 1");
    if (q.next() && !q.isNull(0)) storeId = q.integer(0);
    auto d = db.query(
        "SELECT min(id) FROM docs WHERE kind = 'department' AND merchant_id = 1 AND store_id = ?", {storeId});
    if (d.next() && !d.isNull(0)) deptId = d.integer(0);
  }
  if (storeId == 0 || deptId == 0) throw std::runtime_error("no institution to admit the stays to");
  // The orders are the doctor's; the staff entries name the doctors and nurses of the demo.
  Identity doctor;
  doctor.merchantId = 1;
  doctor.storeId = storeId;
  Person chief, attending, nurse;
  {
    // Unlike person(), this has no empty result: each of the three users must exist before
    // anything is written to the wards.
    auto pick = [&](const char* username) {
      auto q = db.query("SELECT id, real_name FROM users WHERE username = ?", {std::string(username)});
      if (!q.next()) throw std::runtime_error(std::string("no user ") + username);
      return Person{q.integer(0), q.text(1)};
    };
    chief = pick("admin");
    attending = pick("wangjg");
    nurse = pick("lixm");
    doctor.userId = std::get<std::int64_t>(attending.id);
    doctor.storeIds = {storeId};
  }
  std::vector<std::int64_t> patients;
  {
    // Highest ids come first, so recently added patients are preferred to older ones. The ids are
    // gathered before the writing starts, as the loop below adds to the very admissions table that
    // this query reads.
    auto q = db.query(
        "SELECT id FROM patients WHERE merchant_id = 1 AND store_id = ? AND id NOT IN "
        "(SELECT patient_id FROM admissions) ORDER BY id DESC LIMIT ?",
        {storeId, wards * beds});
    while (q.next()) patients.push_back(q.integer(0));
  }
  constexpr std::int64_t kBedsPerRoom = 6;
  const std::int64_t nurseId = std::get<std::int64_t>(nurse.id);
  // Counts across all wards, so no patient is given two beds.
  std::size_t next = 0;
  bool big = true;
  for (std::int64_t w = 0; w < wards && next < patients.size(); ++w) {
    // A ward goes in through one write call with its rooms, beds, stays and orders, and its rows
    // share a single value of now.
    app.store().write([&](svc::Db& tx) {
      const std::string now = nowText();
      tx.run(
          "INSERT INTO wards (merchant_id, store_id, name, status, building, floors, remark, created_at, "
          "updated_at) VALUES (1, ?, ?, 1, '住院部', '[\"1\",\"2\"]', '', ?, ?)",
          {storeId, "病区" + std::to_string(w + 1), now, now});
      // Has to be read before the next insert, which would replace it; the room, bed and stay ids
      // below follow the same rule.
      const std::int64_t wardId = tx.lastInsertId();
      tx.run("INSERT INTO ward_departments (ward_id, dept_id) VALUES (?, ?)", {wardId, deptId});
      std::int64_t roomId = 0;
      for (std::int64_t b = 0; b < beds && next < patients.size(); ++b) {
        // Beds 0, 6, 12 and so on open a new room. Bed 0 does so in each ward, so roomId is set
        // before the first bed uses it.
        if (b % kBedsPerRoom == 0) {
          // The room's first bed decides its floor. With 40 beds in the first ward, b = 18 is
          // below 20 and opens room "1-4" on floor 1, which also takes beds 20 to 23.
          tx.run(
              "INSERT INTO ward_rooms (ward_id, floor, room_no, room_type, remark, created_at, updated_at) "
              "VALUES (?, ?, ?, '1', '', ?, ?)",
              {wardId, std::string(b < beds / 2 ? "1" : "2"),
               std::to_string(w + 1) + "-" + std::to_string(b / kBedsPerRoom + 1), now, now});
          roomId = tx.lastInsertId();
        }
        // Two digits at least: b = 8 gives "09" and b = 9 gives "10".
        const std::string bedNo = (b < 9 ? "0" : "") + std::to_string(b + 1);
        tx.run(
            "INSERT INTO ward_beds (room_id, bed_no, status, remark, position, created_at, updated_at) "
            "VALUES (?, ?, 1, '', ?, ?, ?)",
            {roomId, bedNo, b + 1, now, now});
        const std::int64_t bedId = tx.lastInsertId();
        const std::int64_t patientId = patients[next++];
        // Spreads the admissions over 1 to 20 days back: with 40 beds, w = 1 and b = 5 give 45 %
        // 20 + 1 = 6 days.
        const std::string admitted = daysAgoAt(1 + (w * beds + b) % 20, "09:30:00");
        // Selecting from patients copies the gender of the patient's own record; patientId is
        // bound last, for the WHERE clause.
        tx.run(
            "INSERT INTO admissions (merchant_id, store_id, inpatient_no, patient_id, gender, dept_id, "
            "ward_id, "
            "bed_id, payment_type, admission_date, admission_status, admission_type, inpatient_status, "
            "bed_status, created_by, created_at, updated_at) "
            "SELECT 1, ?, ?, id, gender, ?, ?, ?, ?, ?, '1', '1', 1, '2', ?, ?, ? FROM patients WHERE id = ?",
            {storeId, issueVisitCode(tx, "inpatient", "ZY"), deptId, wardId, bedId,
             std::string(b % 3 == 0 ? "390" : "310"), admitted, nurseId, admitted, admitted, patientId});
        const std::int64_t stay = tx.lastInsertId();
        const svc::Value dept = deptId;
        const Person none;
        // An entry of the admission, then the one of today's change of nurses.
        insertStaff(tx, stay, dept, chief, attending, nurse, nurse, false, nurseId, nurse.name, admitted);
        // Just this second entry is current, as the unique index demands, and it leaves the head
        // nurse empty.
        insertStaff(tx, stay, dept, chief, attending, nurse, none, true, nurseId, nurse.name, now);
        insertBedRecord(tx, stay, dept, bedId, "分配床位", true, nurseId, nurse.name, admitted);
        // These values are already in the table's units: 366 is 36.6 degrees and 6500 is 65 kg.
        tx.run(
            "INSERT INTO admission_care (admission_id, nurse_level, temperature, pulse, respiration, "
            "systolic_pressure, diastolic_pressure, weight, updated_at) VALUES (?, '二级护理', 366, 76, 18, "
            "120, "
            "80, 6500, ?)",
            {stay, now});
        // Uses the same tx, in which the stay was just inserted. big is declared outside the ward
        // loop, so one stay of the whole run, the first, gets bigOrders.
        fillOrders(app, tx, doctor, stay, big ? bigOrders : orders);
        big = false;
      }
    });
  }
}

}  // namespace business

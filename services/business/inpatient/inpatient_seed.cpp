// The inpatient areas' demo and benchmark data: the demo hospital's wards, rooms, beds and stays
// with their deposits and fee lines (seed/inpatient.json), and the generated stays of the
// admission benchmark.
#include <cmath>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "inpatient/inpatient.h"

namespace business {

// Returns a line's amount in fen. The product is formed in 128 bits, where two 64-bit factors
// cannot overflow, and only then handed to Fields::lineFen with the divisor. Two units at 25 yuan:
// 2000 × 250000 = 500000000, divided by 100000 gives 5000 fen, that is 50 yuan.
std::optional<std::int64_t> feeLineFen(std::int64_t quantity, std::int64_t unitPrice) {
  // thousandths × ten-thousandths of a yuan = 10^-7 yuan; a fen is 10^5 of them.
  return Fields::lineFen(static_cast<__int128>(quantity) * unitPrice, 100000);
}

// Steps back whole days in seconds, turns the result into local time and keeps only its date; the
// clock text is appended unchecked, so the caller must pass it as "HH:MM:SS". The result reads
// like "2024-03-10 09:30:00", a form whose text order is also its time order.
std::string daysAgoAt(std::int64_t daysAgo, const char* clock) {
  const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysAgo * kDaySeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  return std::string(day) + " " + clock;
}

namespace {

// Returns the first column of the first row, for lookups the seed cannot go on without: no row and
// a NULL both throw, with `what` naming the missing thing. Further rows are ignored, so a query
// that can match several must order them itself.
std::int64_t one(svc::Db& db, const std::string& sql, const std::vector<svc::Value>& args,
                 const std::string& what) {
  auto q = db.query(sql, args);
  if (!q.next() || q.isNull(0)) throw std::runtime_error("inpatient.json: no " + what);
  return q.integer(0);
}

// Books one charged service line for the seed and for the benchmark. Name, classes, unit and price
// are copied from the service into the line, and `time` serves as both fee time and creation time.
// item_type and item_code are not bound here: the insert trigger of feesSchema derives them from
// item_kind and service_id.
void insertFeeLine(svc::Db& db, std::int64_t admissionId, const std::string& billNo, const std::string& time,
                   std::int64_t serviceId, const Json& service, std::int64_t quantity, std::int64_t userId) {
  // Yuan to ten-thousandths: 12.5 becomes 125000. Rounding keeps a product that lands just under a
  // whole number from losing one; a service without a price counts as 0.
  const std::int64_t price = std::llround(service.value("price", 0.0) * 10000);
  const std::int64_t amount = feeLineFen(quantity, price).value_or(0);
  db.run(
      "INSERT INTO inpatient_fee_lines (admission_id, source, bill_no, fee_time, item_kind, service_id, "
      "item_name, "
      "common_name, finance_class, project_class, unit, quantity, unit_price, amount, status, user_id, "
      "created_at) "
      "VALUES (?, 'bill', ?, ?, 'service', ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
      {admissionId, billNo, time, serviceId, textOf(service, "projectName"), textOf(service, "chsName"),
       textOf(service, "financeType"), textOf(service, "projectType"), textOf(service, "unit"), quantity,
       price, amount, userId, time});
}

}  // namespace

// Works in two passes: the wards first, noting each new ward and bed id under its path, then the
// stays, which find their ward and bed by the same paths. Staff and medical services must exist
// beforehand as well, since the stays look them up. A name that cannot be resolved throws and ends
// the seeding.
void seedInpatient(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                   const std::map<std::string, std::int64_t>& storeIds,
                   const std::map<std::string, std::int64_t>& deptIds) {
  std::ifstream in(seedDir / "inpatient.json");
  // Parsing runs without exceptions: a missing file gives null and bad JSON a discarded value, and
  // neither is an object, so the one check below covers both.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file inpatient.json is missing or not valid JSON");
  const std::string created = daysAgoAt(30, "08:00:00");
  std::map<std::string, std::int64_t> wardIds, bedIds;  // "store/ward", "store/ward/room/bed"
  for (const auto& w : seed["wards"]) {
    const std::string store = w.at("store");
    const std::int64_t storeId = storeIds.at(store);
    Json floors = Json::array();
    for (const auto& f : w.at("floors")) floors.push_back(f.get<std::string>());
    db.run(
        "INSERT INTO wards (merchant_id, store_id, name, status, building, floors, remark, created_at, "
        "updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {merchantId, storeId, w.at("name").get<std::string>(), w.value("status", std::int64_t{1}),
         w.at("building").get<std::string>(), floors.dump(), w.value("remark", ""), created, created});
    // Read at once, because the department and room inserts below replace the last insert id.
    const std::int64_t wardId = db.lastInsertId();
    const std::string wardKey = store + "/" + w.at("name").get<std::string>();
    wardIds[wardKey] = wardId;
    // Departments are looked up under the ward's own store, so one known only in another store
    // throws.
    for (const auto& d : w.at("departments"))
      db.run("INSERT INTO ward_departments (ward_id, dept_id) VALUES (?, ?)",
             {wardId, deptIds.at(store + "/" + d.get<std::string>())});
    for (const auto& r : w.at("rooms")) {
      db.run(
          "INSERT INTO ward_rooms (ward_id, floor, room_no, room_type, remark, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {wardId, r.at("floor").get<std::string>(), r.at("roomNo").get<std::string>(),
           r.at("roomType").get<std::string>(), r.value("remark", ""), created, created});
      const std::int64_t roomId = db.lastInsertId();
      // Beds are numbered from 1 in file order, afresh in each room.
      std::int64_t position = 0;
      for (const auto& b : r.at("beds")) {
        db.run(
            "INSERT INTO ward_beds (room_id, bed_no, status, remark, position, created_at, updated_at) "
            "VALUES (?, ?, 0, '', ?, ?, ?)",
            {roomId, b.get<std::string>(), ++position, created, created});
        // The floor is not part of the key, so a room number has to be unique within its ward in
        // the seed file; a repeated path would point to the later bed.
        bedIds[wardKey + "/" + r.at("roomNo").get<std::string>() + "/" + b.get<std::string>()] =
            db.lastInsertId();
      }
    }
  }

  for (const auto& s : seed["stays"]) {
    const std::string store = s.at("store");
    const std::int64_t storeId = storeIds.at(store);
    const std::string idCard = s.at("idCard");
    // The patient is sought within the stay's own store, so the same identity number in another
    // store does not match.
    const std::int64_t patientId = one(db, "SELECT id FROM patients WHERE store_id = ? AND id_card = ?",
                                       {storeId, idCard}, "patient " + idCard);
    auto g = db.query("SELECT gender FROM patients WHERE id = ?", {patientId});
    g.next();
    const svc::Value gender = g.isNull(0) ? svc::Value(nullptr) : svc::Value(g.integer(0));
    // The comparison yields 1 for nurses and 0 for other roles, so the nurse with the lowest id is
    // taken, or failing a nurse the staff member with the lowest id. This user is then recorded on
    // the stay, its deposits and its fees.
    const std::int64_t userId = one(db,
                                    "SELECT u.id FROM users u JOIN user_stores us ON us.user_id = u.id "
                                    "WHERE us.store_id = ? ORDER BY u.role = 'nurse' DESC, u.id LIMIT 1",
                                    {storeId}, "staff of " + store);
    const std::int64_t status = s.at("status");
    const std::string admitted = daysAgoAt(s.value("admittedDaysAgo", std::int64_t{0}), "09:30:00");
    // Only a discharged stay (status 2) gets a discharge time; for the others the column stays
    // NULL.
    const svc::Value discharged =
        status == 2 ? svc::Value(daysAgoAt(s.value("dischargedDaysAgo", std::int64_t{0}), "10:00:00"))
                    : svc::Value(nullptr);
    const std::string wardKey = store + "/" + s.value("ward", "");
    const svc::Value wardId = s.contains("ward") ? svc::Value(wardIds.at(wardKey)) : svc::Value(nullptr);
    svc::Value bedId = nullptr;
    // A bed needs its ward and room in the seed entry too: without them the path cannot be built
    // or found, and the lookup throws.
    if (s.contains("bed")) {
      const std::int64_t bed =
          bedIds.at(wardKey + "/" + s.at("room").get<std::string>() + "/" + s.at("bed").get<std::string>());
      bedId = bed;
      // Only a stay now in hospital takes its bed. A discharged one keeps the bed id on its record
      // while the bed stays free for others.
      if (status == 1) db.run("UPDATE ward_beds SET status = 1 WHERE id = ?", {bed});
    }
    // A stay marked as not numbered gets NULL and uses up no number.
    const svc::Value number =
        s.value("numbered", true) ? svc::Value(issueVisitCode(db, "inpatient", "ZY")) : svc::Value(nullptr);
    Json body = Json::object();
    for (const char* t : {"insutype", "contactName", "contactRelation", "contactPhone", "contactAddress"})
      body[t] = s.value(t, "");
    body["nationality"] = "中国";
    db.run(
        "INSERT INTO admissions (merchant_id, store_id, inpatient_no, patient_id, gender, dept_id, ward_id, "
        "bed_id, "
        "payment_type, admission_date, discharge_date, admission_status, admission_type, inpatient_status, "
        "bed_status, diagnosis_type, related_diag_json, created_by, created_at, updated_at, body) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1', ?, ?, ?, ?, ?)",
        {merchantId,
         storeId,
         number,
         patientId,
         gender,
         deptIds.at(store + "/" + s.at("dept").get<std::string>()),
         wardId,
         bedId,
         s.at("paymentType").get<std::string>(),
         admitted,
         discharged,
         s.at("admissionStatus").get<std::string>(),
         s.at("admissionType").get<std::string>(),
         status,
         s.value("bedStatus", "1"),
         s.value("diagnoses", Json::array()).dump(),
         userId,
         admitted,
         admitted,
         body.dump()});
    // Kept before the deposits and fee lines are inserted, since both refer to the stay by this
    // id.
    const std::int64_t admissionId = db.lastInsertId();
    auto staffName = db.query("SELECT real_name FROM users WHERE id = ?", {userId});
    staffName.next();
    const std::string userName = staffName.text(0);
    for (const auto& d : s.value("deposits", Json::array())) {
      const std::int64_t fen = std::llround(d.at("amount").get<double>() * 100);
      const std::string time = daysAgoAt(d.value("daysAgo", std::int64_t{0}), "10:15:00");
      // The change type follows from the sign: 500 yuan is stored as 50000 with type 0, a refund
      // of -200 as -20000 with type 1. Amounts stay signed, so a plain sum of the records nets
      // refunds against receipts.
      db.run(
          "INSERT INTO prepay_records (admission_id, amount, change_type, pay_type, print_receipt, user_id, "
          "user_name, created_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?)",
          {admissionId, fen, std::int64_t{fen < 0 ? 1 : 0}, d.value("payType", "1"), userId, userName, time});
    }
    for (const auto& f : s.value("fees", Json::array())) {
      const std::string name = f.at("service");
      // The seed gives only a service name and a quantity; price, unit and classes come from the
      // store's own service record.
      auto q = db.query(
          "SELECT id, body FROM docs WHERE kind = 'medicalService' AND merchant_id = ? AND store_id = ? "
          "AND json_extract(body, '$.projectName') = ?",
          {merchantId, storeId, name});
      if (!q.next()) throw std::runtime_error("inpatient.json: no service " + name);
      const std::int64_t serviceId = q.integer(0);
      const Json service = Json::parse(q.text(1));
      const std::string time = daysAgoAt(f.value("daysAgo", std::int64_t{0}), "16:00:00");
      // The seed counts whole units, while a line stores thousandths: 2 becomes 2000.
      const std::int64_t quantity = f.at("quantity").get<std::int64_t>() * Fields::kCountScale;
      // A bill number is issued for each line, so every seeded line is a bill of its own.
      insertFeeLine(db, admissionId, issueVisitCode(db, "inpatientBill", "ZF"), time, serviceId, service,
                    quantity, userId);
    }
  }
}

// Looks up what the stays hang on, then writes the ward and all stays in one transaction, and the
// deposits and fee lines in batches after it. Each call adds another ward, and only patients
// without a stay are admitted.
void fillInpatient(App& app, std::int64_t stays, std::int64_t records, std::int64_t feeLines) {
  // The archives of the stays, generated as the patient benchmark makes them.
  fillPatients(app, stays);
  svc::Db& db = app.store().db();
  // Zero stands for "not found" in these ids.
  std::int64_t storeId = 0, deptId = 0, userId = 0, serviceId = 0;
  Json service = Json::object();
  {
    // min() over no rows still returns one row, holding NULL, so next() alone would not show that
    // nothing was found.
    auto q = db.query("SELECT min(id) FROM docs WHERE kind = 'store' AND merchant_id = 1");
    if (q.next() && !q.isNull(0)) storeId = q.integer(0);
    auto d = db.query(
        "SELECT min(id) FROM docs WHERE kind = 'department' AND merchant_id = 1 AND store_id = ?", {storeId});
    if (d.next() && !d.isNull(0)) deptId = d.integer(0);
    auto u = db.query("SELECT min(id) FROM users WHERE merchant_id = 1");
    if (u.next() && !u.isNull(0)) userId = u.integer(0);
    auto s = db.query(
        "SELECT id, body FROM docs WHERE kind = 'medicalService' AND merchant_id = 1 AND store_id = ? "
        "ORDER BY id LIMIT 1",
        {storeId});
    if (s.next()) {
      serviceId = s.integer(0);
      // An unreadable body is replaced by an empty object, which the defaults below then fill.
      service = Json::parse(s.text(1), nullptr, false);
      if (!service.is_object()) service = Json::object();
    }
  }
  if (storeId == 0 || deptId == 0 || userId == 0)
    throw std::runtime_error("no institution to admit the stays to");
  // The fallback gives the generated lines an amount above zero: 25 yuan is a unit price of
  // 250000.
  if (service.value("price", 0.0) <= 0) service["price"] = 25;
  if (textOf(service, "projectName").empty()) service["projectName"] = "普通病房床位费";
  std::vector<std::int64_t> patients;
  {
    // Highest ids first, leaving out patients who already have a stay. Fewer than `stays` may come
    // back, and the loops below go by what was found.
    auto q = db.query(
        "SELECT id FROM patients WHERE merchant_id = 1 AND store_id = ? AND id NOT IN "
        "(SELECT patient_id FROM admissions) ORDER BY id DESC LIMIT ?",
        {storeId, stays});
    while (q.next()) patients.push_back(q.integer(0));
  }
  std::vector<std::int64_t> stayIds;
  // Rows per transaction for deposits and fee lines: 12000 records are committed as 5000, 5000 and
  // 2000, so no single transaction grows with the requested total.
  const std::int64_t batch = 5000;
  app.store().write([&](svc::Db& w) {
    const std::string now = nowText();
    w.run(
        "INSERT INTO wards (merchant_id, store_id, name, status, building, floors, remark, created_at, "
        "updated_at) "
        "VALUES (1, ?, '综合病区', 1, '住院部', '[\"1\",\"2\",\"3\"]', '', ?, ?)",
        {storeId, now, now});
    const std::int64_t wardId = w.lastInsertId();
    w.run("INSERT INTO ward_departments (ward_id, dept_id) VALUES (?, ?)", {wardId, deptId});
    // Over the last two years: most stays discharged, a quarter in hospital, a few pending.
    std::int64_t i = 0;
    for (std::int64_t patientId : patients) {
      // The pending test comes first. Of every 20 stays, one is pending (i = 0), five are in
      // hospital (1, 5, 9, 13, 17) and fourteen are discharged.
      const std::int64_t status = i % 20 == 0 ? 0 : (i % 4 == 1 ? 1 : 2);
      // Stays in hospital began 0 to 29 days ago, the others 30 to 729. Discharge comes five days
      // after admission, so it is always in the past: i = 2 is admitted 32 days ago and discharged
      // 27 days ago.
      const std::int64_t daysAgo = status == 1 ? i % 30 : 30 + i % 700;
      const std::string admitted = daysAgoAt(daysAgo, "09:30:00");
      const svc::Value discharged =
          status == 2 ? svc::Value(daysAgoAt(daysAgo - 5, "10:00:00")) : svc::Value(nullptr);
      const svc::Value number =
          status == 0 ? svc::Value(nullptr) : svc::Value(issueVisitCode(w, "inpatient", "ZY"));
      // Selecting from the patient's row copies the gender without a separate read. The patient id
      // is bound last because its placeholder stands in the WHERE clause. No bed is assigned.
      w.run(
          "INSERT INTO admissions (merchant_id, store_id, inpatient_no, patient_id, gender, dept_id, "
          "ward_id, "
          "payment_type, admission_date, discharge_date, admission_status, admission_type, inpatient_status, "
          "bed_status, created_by, created_at, updated_at) "
          "SELECT 1, ?, ?, id, gender, ?, ?, ?, ?, ?, '1', '1', ?, ?, ?, ?, ? FROM patients WHERE id = ?",
          {storeId, number, deptId, wardId, std::string(i % 3 == 0 ? "390" : "310"), admitted, discharged,
           status, std::string(status == 2 ? "4" : (status == 1 ? "2" : "1")), userId, admitted, admitted,
           patientId});
      stayIds.push_back(w.lastInsertId());
      ++i;
    }
  });
  // Without stays the modulo by stayIds.size() below would divide by zero.
  if (stayIds.empty()) return;
  for (std::int64_t done = 0; done < records; done += batch) {
    app.store().write([&](svc::Db& w) {
      for (std::int64_t k = done; k < std::min(records, done + batch); ++k) {
        // Deals the records out in turn: with 300 stays, records 0 and 300 both go to the first.
        const std::int64_t stay = stayIds[static_cast<std::size_t>(k) % stayIds.size()];
        // Amounts cycle through 97 steps of 10 yuan, from 500 yuan (k = 0) to 1460 yuan (k = 96).
        const std::int64_t fen = 50000 + (k % 97) * 1000;
        w.run(
            "INSERT INTO prepay_records (admission_id, amount, change_type, pay_type, print_receipt, "
            "user_id, "
            "user_name, created_at) VALUES (?, ?, 0, '1', 1, ?, '林志远', ?)",
            {stay, fen, userId, nowText()});
      }
    });
  }
  for (std::int64_t done = 0; done < feeLines; done += batch) {
    app.store().write([&](svc::Db& w) {
      const std::string now = nowText();
      for (std::int64_t k = done; k < std::min(feeLines, done + batch); ++k) {
        const std::int64_t stay = stayIds[static_cast<std::size_t>(k) % stayIds.size()];
        // Bill numbers are built from k instead of being issued, which keeps them distinct within
        // a run. Quantities cycle through 1, 2 and 3 units.
        insertFeeLine(w, stay, "ZF" + std::to_string(100000000 + k), now, serviceId, service,
                      (1 + k % 3) * Fields::kCountScale, userId);
      }
    });
  }
}

}  // namespace business

// The inpatient pharmacy station's demo and benchmark data. The demo orders (seed/pharmacy_station.json)
// are the order panel's payloads, their drugs named by batch number, written through the create's
// checks and prices as their doctor's and then moved to the step of the station they wait at:
// audit (2, checked by the nurse), dispatch (5, today's execution processed by the nurse: 101) or
// dispense (today's execution prepared by the pharmacist with its codes: 102).
#include <fstream>
#include <stdexcept>

#include "common/crypto.h"
#include "inpatient/inpatient.h"
#include "ledger.h"
#include "orders/order_parts.h"
#include "orders/orders.h"
#include "pharmacy/pharmacy.h"
#include "ward/ward.h"

namespace business {

namespace {

// Looks up one integer, in practice an id, for the seed. No row and a NULL first column are both
// errors, so a wrong name in the JSON stops the seeding with a message instead of passing 0 on as
// an id. When several rows match, the first one is taken.
std::int64_t one(svc::Db& db, const std::string& sql, const std::vector<svc::Value>& args,
                 const std::string& what) {
  auto q = db.query(sql, args);
  if (!q.next() || q.isNull(0)) throw std::runtime_error("pharmacy_station.json: no " + what);
  return q.integer(0);
}

struct Person {
  std::int64_t id = 0;
  std::string name;
};
// Turns a login name into the id and real name that the order columns store side by side; an
// unknown login throws.
Person personOf(svc::Db& db, const std::string& username) {
  auto q = db.query("SELECT id, real_name FROM users WHERE username = ?", {username});
  if (!q.next()) throw std::runtime_error("pharmacy station data: no user " + username);
  return {q.integer(0), q.text(1)};
}

// Moves a written order to the step it waits at: checked by the nurse and, past the audit, passed
// by the pharmacist with today's execution processed (101) or also prepared (102, with its codes).
void moveToStep(svc::Db& db, std::int64_t orderId, const std::string& step, const Person& doctor,
                const Person& nurse, const Person& pharmacist, const Json& codes) {
  // Four fixed times of today, kept in the order the steps happen: start 08:30, nurse's check
  // 09:00, audit 09:30, processing 10:00. The first ten characters of start also serve as the
  // execution's and the preparation's day, in the YYYY-MM-DD form the dispatch_date check demands.
  const std::string start = daysAgoAt(0, "08:30:00"), checked = daysAgoAt(0, "09:00:00"),
                    audited = daysAgoAt(0, "09:30:00"), processed = daysAgoAt(0, "10:00:00");
  const bool audit = step == "audit";
  // An unknown step is refused before the first update, so a misspelt one leaves the order as it
  // was written.
  if (!audit && step != "dispatch" && step != "dispense")
    throw std::runtime_error("pharmacy station data: unknown step " + step);
  db.run(
      "UPDATE medical_orders SET status = ?, start_time = ?, submit_by = ?, submit_name = ?, verify_by = ?, "
      "verify_name = ?, verify_time = ? WHERE id = ?",
      {std::int64_t{audit ? 2 : 5}, start, doctor.id, doctor.name, nurse.id, nurse.name, checked, orderId});
  // An order still waiting for its audit gets no audit columns and no execution row.
  if (audit) return;
  db.run(
      "UPDATE medical_orders SET audit_by = ?, audit_name = ?, audit_time = ?, first_process_time = ?, "
      "first_process_by = ?, first_process_name = ? WHERE id = ?",
      {pharmacist.id, pharmacist.name, audited, processed, nurse.id, nurse.name, orderId});
  const bool prepared = step == "dispense";
  // The stay, count and unit are copied from the order by the SELECT, so the execution cannot
  // differ from it. The order id is bound last, for the WHERE; the values before it fill the
  // selected columns from left to right.
  db.run(
      "INSERT INTO order_executions (order_id, admission_id, execute_date, status, quantity, count_unit, "
      "process_time, process_by, process_name, process_actor, created_at) "
      "SELECT id, admission_id, ?, ?, count, count_unit, ?, ?, ?, ?, ? FROM medical_orders WHERE id = ?",
      {start.substr(0, 10), std::int64_t{prepared ? 102 : 101}, processed, nurse.id, nurse.name, nurse.id,
       processed, orderId});
  if (!prepared) return;
  Json kept = Json::array();
  for (const auto& c : codes) kept.push_back({{"code", c}, {"splitFlag", 0}});
  // lastInsertId is the execution just inserted, so no other insert may come between the two
  // statements. Without codes, kept is written as "[]", which the column's array check accepts.
  db.run(
      "INSERT INTO inpatient_dispatch (execution_id, dispatcher_id, dispatcher_name, actor_id, "
      "dispatch_date, "
      "trace_codes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {db.lastInsertId(), pharmacist.id, pharmacist.name, pharmacist.id, start.substr(0, 10), kept.dump(),
       processed});
}

}  // namespace

// Adds the pharmacist first, then takes the stays one by one: the rows are completed with database
// ids, written as orders in one call and moved to their steps. The users, stays, batches and
// department named in the JSON must already be in the database, as each is looked up and a missing
// one throws.
void seedPharmacyStation(App& app, svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                         const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "pharmacy_station.json");
  // Parsing does not throw here: a missing file gives null and a malformed one a discarded value,
  // and both fail the object check below.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object())
    throw std::runtime_error("seed file pharmacy_station.json is missing or not valid JSON");
  const std::int64_t storeId = storeIds.at(seed.at("store").get<std::string>());
  // The inpatient pharmacy's pharmacist, a staff user of the hospital's 药剂科 with a login of the
  // demo staff's password.
  const Json& staff = seed.at("pharmacist");
  const std::int64_t dept =
      one(db,
          "SELECT id FROM docs WHERE kind = 'department' AND store_id = ? AND json_extract(body, "
          "'$.departmentCode') = ?",
          {storeId, staff.at("dept").get<std::string>()}, "department " + staff.at("dept").dump());
  Json profile = staff.value("profile", Json::object());
  profile["userName"] = staff.at("realName");
  profile["mobile"] = staff.at("mobile");
  profile["adminSign"] = 0;
  db.run(
      "INSERT INTO users (merchant_id, username, mobile, password_hash, pwd_reset_time, role, real_name, "
      "his_code, profile) VALUES (?, ?, ?, ?, '2026-01-05 09:00:00', ?, ?, ?, ?)",
      {merchantId, staff.at("username").get<std::string>(), staff.at("mobile").get<std::string>(),
       svc::hashPassword(staff.at("password").get<std::string>()), staff.at("role").get<std::string>(),
       staff.at("realName").get<std::string>(), staff.value("hisCode", ""), profile.dump()});
  // The new user's id is read before the user_stores insert, which would replace the last insert
  // id.
  const Person pharmacist{db.lastInsertId(), staff.at("realName")};
  db.run("INSERT INTO user_stores (user_id, store_id, dept_id) VALUES (?, ?, ?)",
         {pharmacist.id, storeId, dept});
  const Person nurse = personOf(db, seed.at("nurse"));
  for (const auto& s : seed.at("stays")) {
    const std::string idCard = s.at("idCard");
    const std::int64_t admissionId =
        one(db,
            "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id "
            "WHERE a.store_id = ? AND p.id_card = ? AND a.inpatient_status = 1",
            {storeId, idCard}, "stay in hospital of " + idCard);
    const Person doctor = personOf(db, s.at("creator"));
    // The orders are written under the doctor's identity, limited to this one store.
    Identity who;
    who.merchantId = merchantId;
    who.storeId = storeId;
    who.storeIds = {storeId};
    who.userId = doctor.id;
    Json payloads = Json::array();
    // Each row is copied on purpose: the keys erased below are still needed from the seed's own
    // rows when the orders are moved to their steps.
    for (auto row : s.at("rows")) {
      row["admissionId"] = admissionId;
      // A batch number counts only within the named pharmacy of this store, so the same number
      // held elsewhere is not picked up.
      row["inventoryId"] = one(
          db,
          "SELECT b.id FROM inventory_batch b WHERE b.store_id = ? AND b.batch_no = ? AND b.holder_type = 1 "
          "AND b.holder_id = (SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = ? AND "
          "json_extract(body, '$.pharmacyName') = ?)",
          {storeId, row.at("drug").get<std::string>(), storeId, seed.at("pharmacy").get<std::string>()},
          "batch " + row.at("drug").dump());
      for (const char* kept : {"drug", "step", "codes"}) row.erase(kept);
      // The payload carries the administration as JSON text, while the seed file may spell it out
      // as an object.
      if (row.contains("administration")) row["administration"] = row["administration"].dump();
      payloads.push_back(std::move(row));
    }
    auto rows = orders::readRows(payloads);
    if (auto* e = std::get_if<Response>(&rows)) throw std::runtime_error("pharmacy_station.json: " + e->body);
    orders::checkSeededCounts(db, std::get<std::vector<orders::Row>>(rows), "pharmacy_station.json");
    const std::vector<Json> created =
        orders::writeOrders(app, db, who, std::get<std::vector<orders::Row>>(rows));
    // Orders and seed rows are paired by position, so writeOrders has to return the orders in the
    // order of the rows it was given.
    for (std::size_t i = 0; i < created.size(); ++i) {
      const Json& row = s.at("rows")[i];
      moveToStep(db, created[i]["id"].get<std::int64_t>(), row.at("step"), doctor, nurse, pharmacist,
                 row.value("codes", Json::array()));
    }
  }
}

// Fills a ward through fillStations, then writes the given number of orders against a single batch
// and spreads them over the ward's stays. The first "dispense" orders end up prepared (102), the
// others only processed (101). The logins wangjg, lixm and zhanghaifeng must exist.
void fillPharmacyStation(App& app, std::int64_t beds, std::int64_t orders, std::int64_t dispense) {
  fillStations(app, 1, beds, 0, 0);
  svc::Db& db = app.store().db();
  std::vector<std::int64_t> stays;
  std::int64_t storeId = 0;
  {
    // The ward with the highest id is taken as the one just filled.
    auto q = db.query(
        "SELECT id, store_id FROM admissions WHERE ward_id = (SELECT max(id) FROM wards) AND "
        "inpatient_status = 1 "
        "ORDER BY id");
    while (q.next()) {
      stays.push_back(q.integer(0));
      storeId = q.integer(1);
    }
  }
  // Besides giving a clear message, this keeps the modulo by stays.size() below from dividing by
  // zero.
  if (stays.empty()) throw std::runtime_error("the ward holds no stay");
  const Person doctor = personOf(db, "wangjg"), nurse = personOf(db, "lixm"),
               pharmacist = personOf(db, "zhanghaifeng");
  Identity who;
  who.merchantId = 1;
  who.storeId = storeId;
  who.storeIds = {storeId};
  who.userId = doctor.id;
  app.store().write([&](svc::Db& tx) {
    tx.run("INSERT OR IGNORE INTO user_stores (user_id, store_id) VALUES (?, ?)", {pharmacist.id, storeId});
    // A batch of its own, without codes, large enough for every execution: the first uncoded batch of
    // a split western drug in the institution's pharmacies lends its drug, pharmacy and prices.
    auto q = tx.query(
        "SELECT b.holder_id, b.goods_id, b.purchase_price, b.retail_price, b.split_price, g.min_unit FROM "
        "inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.store_id = ? AND b.holder_type = 1 AND "
        "g.split = 1 AND json_extract(g.body, '$.type') = '01' AND NOT EXISTS (SELECT 1 FROM "
        "inventory_trace_code c WHERE c.batch_id = b.id) ORDER BY b.id LIMIT 1",
        {storeId});
    if (!q.next()) throw std::runtime_error("no uncoded drug batch to order");
    ledger::NewBatch nb;
    nb.merchantId = 1;
    nb.storeId = storeId;
    nb.holderId = q.integer(0);
    nb.goodsId = q.integer(1);
    nb.batchNo = "BPS0001";
    // A negative number of days ago lies ahead, so the batch expires 720 days from today.
    nb.expiryDate = daysAgoAt(-720, "00:00:00").substr(0, 10);
    nb.purchasePrice = q.integer(2);
    nb.retailPrice = q.integer(3);
    nb.splitPrice = q.integer(4);
    // The orders count in the drug's min_unit, which is why the query asks for a drug that can be
    // split.
    const std::string unit = q.text(5);
    const std::int64_t batch = ledger::createBatch(tx, nb);
    // The opening stock is ten units per order, while an order below asks for three at most.
    ledger::apply(tx, batch, ledger::Kind::Opening, orders * 10 * ledger::kQuantityScale,
                  {"opening", "BPS0001", 0, doctor.id});
    std::vector<orders::Row> rows;
    for (std::int64_t i = 0; i < orders; ++i) {
      orders::Row r;
      // Stays are assigned in turn: with 3 stays, orders 0 to 4 go to stays 0, 1, 2, 0, 1.
      r.admissionId = stays[static_cast<std::size_t>(i) % stays.size()];
      r.type = orders::kDrug;
      r.mode = 2;
      r.subType = "1";
      r.inventoryId = batch;
      r.countUnit = unit;
      // Counts are in thousandths and cycle through 1000, 2000 and 3000, that is 1, 2 and 3 units.
      r.count = (1 + i % 3) * 1000;
      // The row is built directly and does not pass through readRows, so the administration is an
      // object here and not text.
      r.administration = {{"approach", "口服"}, {"frequency", "3次/日(tid)"}, {"days", "1"}};
      rows.push_back(std::move(r));
    }
    const std::vector<Json> created = orders::writeOrders(app, tx, who, rows);
    // With 10 orders and dispense = 4, orders 0 to 3 are prepared with an empty code list and 4 to
    // 9 stay at dispatch; a dispense of 10 or more prepares them all.
    for (std::size_t i = 0; i < created.size(); ++i)
      moveToStep(tx, created[i]["id"].get<std::int64_t>(),
                 static_cast<std::int64_t>(i) < dispense ? "dispense" : "dispatch", doctor, nurse, pharmacist,
                 Json::array());
  });
}

}  // namespace business

// The order area's demo and benchmark data. The demo orders (seed/orders.json) are the order panel's
// payloads, their items named by batch number or service name; they are written through the
// create's checks and prices as their creator's, then moved to the state the demo shows.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "front-desk/front_desk.h"
#include "inpatient/inpatient.h"
#include "orders/order_parts.h"
#include "orders/orders.h"
#include "rules.h"
#include "ward/ward.h"

namespace business {

namespace {

// Seeds the order area with demo orders and generates the benchmark loads. The demo path resolves
// the names in the seed file to ids, hands the payloads to orders::readRows and
// orders::writeOrders, then updates the written rows directly to their shown state, so those
// states pass through no life cycle handler. fillOrders and fillOrderLife also write through
// orders::writeOrders before setting states, while fillBatchExecution only trims and updates the
// orders that fillStations made. A lookup that finds nothing it needs throws std::runtime_error,
// so a broken seed stops the run instead of leaving gaps.
std::int64_t one(svc::Db& db, const std::string& sql, const std::vector<svc::Value>& args,
                 const std::string& what) {
  auto q = db.query(sql, args);
  if (!q.next() || q.isNull(0)) throw std::runtime_error("orders.json: no " + what);
  return q.integer(0);
}

// A decimal of the usage or a record in ten-thousandths, nullopt when it is none or not above 0.
std::optional<std::int64_t> tenThousandths(const Json& v) {
  // d stays 0 for a value that is neither number nor string, which the test below turns into
  // nullopt. strtod reads a leading number and ignores what follows, so "0.5g" gives 0.5 and then
  // 5000.
  double d = 0;
  if (v.is_number())
    d = v.get<double>();
  else if (v.is_string())
    d = std::strtod(v.get<std::string>().c_str(), nullptr);
  // Written as a negated comparison so that NaN is refused too.
  if (!(d > 0)) return std::nullopt;
  // Rounds instead of truncating, because a decimal times 10000 can land just under the whole
  // number in binary floating point.
  return static_cast<std::int64_t>(std::llround(d * 10000));
}

}  // namespace

namespace orders {

// Recomputes how many smallest units a split drug needs for 24 hours and throws when the seeded
// count differs. With a dose of 0.5, a content of 0.25 and a frequency of every 8 hours, a dose
// takes 2 units and the day 6, so the row must count 6000 thousandths. Rows that lack the data for
// this sum are passed over.
void checkSeededCounts(svc::Db& db, const std::vector<Row>& rows, const std::string& file) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    if (r.type != kDrug || !r.inventoryId || !r.count) continue;
    auto g = db.query(
        "SELECT g.split, g.min_unit, coalesce(json_extract(g.body, '$.content'), 0) FROM inventory_batch b "
        "JOIN goods g ON g.id = b.goods_id WHERE b.id = ?",
        {*r.inventoryId});
    // The content is applied per smallest unit, so the sum only holds for a split drug counted in
    // that unit; a row counted in another unit is skipped.
    if (!g.next() || g.integer(0) != 1 || g.text(1) != r.countUnit) continue;
    // The non-throwing parse yields a discarded value for text that is not JSON; that is neither
    // number nor string, so such a row is skipped as one without content.
    const auto content = tenThousandths(Json::parse(g.text(2), nullptr, false));
    if (!content) continue;
    const auto dose = tenThousandths(r.administration.value("dose", Json()));
    // Rounds up, as a part of a unit uses a whole one: a dose of 0.3 with a content of 0.25 gives
    // (3000 + 2499) / 2500 = 2. Without a readable dose the result is 0, and then only a count of
    // 0 passes.
    const std::int64_t perDose = dose ? (*dose + *content - 1) / *content : 0;
    // Hours between two doses; 24 stands when the frequency has no dictionary entry or its value
    // is not a whole number above 0.
    std::int64_t hours = 24;
    auto pc = db.query("SELECT value FROM dict_items WHERE family = 'general' AND code = 'PC' AND text = ?",
                       {svc::asText(r.administration.value("frequency", Json()))});
    if (pc.next())
      if (auto h = svc::asInt(Json(pc.text(0))); h && *h > 0) hours = *h;
    // Rounds up once more after multiplying, so intervals longer than a day work: 3 units every 48
    // hours give (72 + 47) / 48 = 2.
    const std::int64_t expected = (perDose * 24 + hours - 1) / hours;
    if (*r.count != expected * 1000)
      throw std::runtime_error(file + ": row " + std::to_string(i + 1) + " counts " +
                               std::to_string(*r.count / 1000) + r.countUnit + ", the editor gives " +
                               std::to_string(expected));
  }
}

}  // namespace orders

// Handles one stay at a time: builds its payloads, reads, checks and writes them, then sets states
// by position. The last step needs created[i] to belong to payloads[i], so rows must be neither
// dropped nor reordered between the two.
void seedOrders(App& app, svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "orders.json");
  // A missing file gives null and malformed text a discarded value; neither is an object, so the
  // one test below catches both.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file orders.json is missing or not valid JSON");
  for (const auto& s : seed.value("stays", Json::array())) {
    const std::int64_t storeId = storeIds.at(s.at("store").get<std::string>());
    const std::string idCard = s.at("idCard"), creator = s.at("creator");
    const std::int64_t admissionId =
        one(db,
            "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id "
            "WHERE a.store_id = ? AND p.id_card = ? AND a.inpatient_status = 1",
            {storeId, idCard}, "stay in hospital of " + idCard);
    // There is no login here, so the identity is assembled by hand, limited to the stay's
    // institution and carrying the creator's user id.
    Identity who;
    who.merchantId = merchantId;
    who.storeId = storeId;
    who.storeIds = {storeId};
    who.userId = one(db, "SELECT id FROM users WHERE username = ?", {creator}, "user " + creator);
    Json payloads = Json::array();
    // Iterates by copy, since the row is rewritten into a payload by adding ids and erasing the
    // keys that only the seed file uses.
    for (auto row : s.at("rows")) {
      row["admissionId"] = admissionId;
      if (row.contains("drug")) {
        // The batch number is looked up within the stay's institution, so the same number held
        // elsewhere does not match.
        row["inventoryId"] = one(db, "SELECT id FROM inventory_batch WHERE store_id = ? AND batch_no = ?",
                                 {storeId, row["drug"].get<std::string>()}, "batch " + row["drug"].dump());
        row.erase("drug");
      }
      if (row.contains("service")) {
        row["projectId"] =
            one(db,
                "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = ? "
                "AND json_extract(body, '$.projectName') = ?",
                {storeId, row["service"].get<std::string>()}, "service " + row["service"].dump());
        row.erase("service");
      }
      // The seed file holds the usage as an object; the payload carries it as JSON text.
      if (row.contains("administration")) row["administration"] = row["administration"].dump();
      payloads.push_back(std::move(row));
    }
    auto rows = orders::readRows(payloads);
    // readRows answers either the rows or a refusal; a refusal's body becomes the exception text,
    // so the failing rule is visible when seeding stops.
    if (auto* e = std::get_if<Response>(&rows)) throw std::runtime_error("orders.json: " + e->body);
    orders::checkSeededCounts(db, std::get<std::vector<orders::Row>>(rows), "orders.json");
    const std::vector<Json> created =
        orders::writeOrders(app, db, who, std::get<std::vector<orders::Row>>(rows));
    auto name = db.query("SELECT real_name FROM users WHERE id = ?", {who.userId});
    name.next();
    const std::string submitter = name.text(0);
    // The nurse who checked the stay's orders past the check, rejected one and processed the
    // processed ones, on their start day.
    std::int64_t checkerId = 0;
    // A checkerId of 0 means the stay names no checker, and the loop below then leaves out the
    // check and processing fields.
    std::string checker;
    if (s.contains("checker")) {
      auto c =
          db.query("SELECT id, real_name FROM users WHERE username = ?", {s["checker"].get<std::string>()});
      if (!c.next()) throw std::runtime_error("orders.json: no user " + s["checker"].dump());
      checkerId = c.integer(0);
      checker = c.text(1);
    }
    for (std::size_t i = 0; i < created.size(); ++i) {
      const Json& row = payloads[i];
      const std::int64_t status = row.value("status", std::int64_t{0});
      // An order at 0 is not submitted yet, so it keeps what writeOrders gave it, without
      // submitter or start time.
      if (status == 0) continue;
      const std::int64_t id = created[i]["id"].get<std::int64_t>();
      const std::int64_t daysAgo = row.value("startDaysAgo", std::int64_t{0});
      // Without stopDaysAgo the stop time is SQL NULL, not an empty text.
      const svc::Value stop = row.contains("stopDaysAgo")
                                  ? svc::Value(daysAgoAt(row["stopDaysAgo"].get<std::int64_t>(), "17:00:00"))
                                  : svc::Value(nullptr);
      db.run(
          "UPDATE medical_orders SET status = ?, start_time = ?, stop_time = ?, submit_by = ?, submit_name = "
          "? "
          "WHERE id = ?",
          {status, daysAgoAt(daysAgo, "08:30:00"), stop, who.userId, submitter, id});
      // Status 1 is submitted but still waiting for the check, so it must not carry a checker.
      if (checkerId == 0 || status == 1) continue;
      // Check and rejection share these columns; the remark stays empty unless the row gives one.
      // The fixed hours keep a day's steps in order: start 08:30, check 09:00, processing 10:00.
      db.run(
          "UPDATE medical_orders SET verify_by = ?, verify_name = ?, verify_time = ?, reject_remark = ? "
          "WHERE "
          "id = ?",
          {checkerId, checker, daysAgoAt(daysAgo, "09:00:00"), row.value("rejectRemark", std::string()), id});
      if (status == 5 || status == 6)
        db.run(
            "UPDATE medical_orders SET first_process_time = ?, first_process_by = ?, first_process_name = ? "
            "WHERE id = ?",
            {daysAgoAt(daysAgo, "10:00:00"), checkerId, checker, id});
    }
  }
}

// Needs a split drug batch, a consumable batch and a service in the doctor's institution, and
// takes the lowest id of each so that runs on the same data order the same items. The final update
// spreads the states by id over all orders of the stay, including any it held before, and changes
// nothing but the status.
void fillOrders(App& app, svc::Db& db, const Identity& doctor, std::int64_t admissionId, std::int64_t count) {
  using orders::Row;
  // One split drug, one consumable, one service of the institution.
  auto q = db.query(
      "SELECT b.id, g.min_unit FROM inventory_batch b JOIN goods g ON g.id = b.goods_id "
      "WHERE b.store_id = ? AND b.holder_type = 1 AND g.split = 1 AND json_extract(g.body, '$.type') = '01' "
      "ORDER BY b.id LIMIT 1",
      {doctor.storeId});
  if (!q.next()) throw std::runtime_error("no drug batch to order");
  const std::int64_t drug = q.integer(0);
  const std::string drugUnit = q.text(1);
  auto m = db.query(
      "SELECT b.id, g.unit FROM inventory_batch b JOIN goods g ON g.id = b.goods_id "
      "WHERE b.store_id = ? AND b.holder_type = 1 AND json_extract(g.body, '$.type') = '材料' ORDER BY b.id "
      "LIMIT 1",
      {doctor.storeId});
  if (!m.next()) throw std::runtime_error("no consumable batch to order");
  const std::int64_t material = m.integer(0);
  const std::string materialUnit = m.text(1);
  auto s = db.query(
      "SELECT id, json_extract(body, '$.unit') FROM docs WHERE kind = 'medicalService' AND store_id = ? "
      "ORDER BY id LIMIT 1",
      {doctor.storeId});
  if (!s.next()) throw std::runtime_error("no service to order");
  const std::int64_t service = s.integer(0);
  const std::string serviceUnit = s.text(1);
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    Row r;
    r.admissionId = admissionId;
    // The mode repeats every 3 rows and the type every 4, so 12 rows cover each pairing of the
    // two. Row i = 5 is a long-term consumable with a count of 3000; temporary rows count 1000
    // throughout, as count and mode both follow i % 3.
    r.mode = i % 3 == 0 ? 2 : 1;
    r.subType = "1";
    r.type = i % 4 + 1;
    r.count = (1 + i % 3) * 1000;
    if (r.type == orders::kDrug) {
      r.inventoryId = drug;
      r.countUnit = drugUnit;
      r.administration = {
          {"approach", "口服"}, {"frequency", "3次/日(tid)"}, {"dose", 0.5}, {"doseUnit", "g"}};
      if (r.mode == 2) r.administration["days"] = "1";
    } else if (r.type == orders::kMaterial) {
      r.inventoryId = material;
      r.countUnit = materialUnit;
    } else if (r.type == orders::kService) {
      r.projectId = service;
      r.countUnit = serviceUnit;
    } else {
      r.name = "测试医嘱" + std::to_string(i + 1);
      r.financeType = "0601";
      // A free text orders no quantity, and the table accepts such an order only with a count of
      // 0, so the count set above is taken back.
      r.count.reset();
    }
    rows.push_back(std::move(r));
  }
  orders::writeOrders(app, db, doctor, rows);
  // The panel's states spread over the list.
  db.run("UPDATE medical_orders SET status = id % 8 WHERE admission_id = ?", {admissionId});
}

}  // namespace business

namespace business {

// Builds on fillStations, then finds the ward by its highest id, so no other ward may be created
// in between. batch and longTerm must be at least 1, because the first written order of two stays
// is read back with front().
void fillOrderLife(App& app, std::int64_t beds, std::int64_t orders, std::int64_t batch,
                   std::int64_t longTerm) {
  fillStations(app, 1, beds, orders, 0);
  svc::Db& db = app.store().db();
  std::vector<std::int64_t> stays;
  std::int64_t storeId = 0;
  {
    auto q = db.query(
        "SELECT id, store_id FROM admissions WHERE ward_id = (SELECT max(id) FROM wards) AND "
        "inpatient_status = "
        "1 ORDER BY id LIMIT 3");
    while (q.next()) {
      stays.push_back(q.integer(0));
      storeId = q.integer(1);
    }
  }
  // Each of the three groups of orders gets a stay of its own, so fewer stays cannot hold the
  // data.
  if (stays.size() < 3) throw std::runtime_error("the ward holds fewer than three stays");
  Identity doctor;
  doctor.merchantId = 1;
  doctor.storeId = storeId;
  doctor.storeIds = {storeId};
  auto person = [&](const char* username) {
    auto q = db.query("SELECT id FROM users WHERE username = ?", {std::string(username)});
    if (!q.next()) throw std::runtime_error(std::string("no user ") + username);
    return q.integer(0);
  };
  doctor.userId = person("wangjg");
  const std::int64_t nurse = person("lixm");
  auto s = db.query("SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = ? ORDER BY id LIMIT 1",
                    {storeId});
  if (!s.next()) throw std::runtime_error("no service to order");
  const std::int64_t service = s.integer(0);
  app.store().write([&](svc::Db& tx) {
    // The ward's nurse works in the institution of the generated ward.
    tx.run("INSERT OR IGNORE INTO user_stores (user_id, store_id) VALUES (?, ?)", {nurse, storeId});
    // Builds n identical orders of one unit of the service (1000 thousandths), differing between
    // calls only in stay and mode.
    auto rows = [&](std::int64_t admissionId, std::int64_t n, std::int64_t mode) {
      std::vector<orders::Row> out;
      for (std::int64_t i = 0; i < n; ++i) {
        orders::Row r;
        r.admissionId = admissionId;
        r.mode = mode;
        r.type = orders::kService;
        r.projectId = service;
        r.count = 1000;
        out.push_back(std::move(r));
      }
      return out;
    };
    const std::string yesterday = daysAgoAt(1, "08:00:00");
    // The stays already hold orders from fillStations, so the update is bounded by the id of the
    // first order just written; ids only grow, which leaves the older orders untouched.
    auto mark = [&](std::int64_t admissionId, std::int64_t fromId, std::int64_t status) {
      tx.run(
          "UPDATE medical_orders SET status = ?, start_time = ?, submit_by = ?, submit_name = '王建国' "
          "WHERE admission_id = ? AND id >= ?",
          {status, yesterday, doctor.userId, admissionId, fromId});
    };
    // A stay with `batch` orders to submit, one with `batch` to check, one with `longTerm` long-term
    // orders at 4 whose day the nurse lists.
    orders::writeOrders(app, tx, doctor, rows(stays[0], batch, 2));
    const auto checks = orders::writeOrders(app, tx, doctor, rows(stays[1], batch, 2));
    mark(stays[1], checks.front()["id"].get<std::int64_t>(), 1);
    const auto daily = orders::writeOrders(app, tx, doctor, rows(stays[2], longTerm, 1));
    mark(stays[2], daily.front()["id"].get<std::int64_t>(), 4);
  });
}

}  // namespace business

namespace business {

void fillBatchExecution(App& app, std::int64_t beds, std::int64_t orders) {
  // Rounds up so that the ward starts with at least the orders asked for and the surplus stays
  // below one per bed: 1000 orders over 300 beds give 4 each, 1200 in all, of which 200 are
  // removed below.
  const std::int64_t each = (orders + beds - 1) / beds;
  fillStations(app, 1, beds, each, each);  // the first stay as many as the others
  svc::Db& db = app.store().db();
  auto ward = db.query(
      "SELECT max(id), (SELECT min(id) FROM docs WHERE kind = 'store' AND merchant_id = 1) FROM wards");
  // An aggregate query returns a row even for an empty table, with NULL as the maximum, so both
  // tests are needed.
  if (!ward.next() || ward.isNull(0)) throw std::runtime_error("no ward was made");
  const std::int64_t wardId = ward.integer(0), storeId = ward.integer(1);
  app.store().write([&](svc::Db& tx) {
    // Selecting the user inside the insert adds nothing when the name is unknown, and OR IGNORE
    // leaves an existing assignment alone.
    tx.run(
        "INSERT OR IGNORE INTO user_stores (user_id, store_id) SELECT id, ? FROM users WHERE username = "
        "'lixm'",
        {storeId});
    // The last order of as many stays as there are orders beyond `orders` goes; the others wait
    // since yesterday, checked.
    auto n = tx.query(
        "SELECT count(*) FROM medical_orders o JOIN admissions a ON a.id = o.admission_id WHERE a.ward_id = "
        "?",
        {wardId});
    n.next();
    // Must not be negative: SQLite reads a negative LIMIT as no limit, and the delete would then
    // take an order from every stay.
    const std::int64_t excess = n.integer(0) - orders;
    // Grouping by stay with max(o.id) picks one order from each, so the surplus is spread over as
    // many stays and none loses more than one.
    tx.run(
        "DELETE FROM medical_orders WHERE id IN (SELECT max(o.id) FROM medical_orders o JOIN admissions a ON "
        "a.id = o.admission_id WHERE a.ward_id = ? GROUP BY o.admission_id ORDER BY o.admission_id LIMIT ?)",
        {wardId, excess});
    // Each order's creator is copied as its submitter, and the check is set an hour after the
    // start.
    tx.run(
        "UPDATE medical_orders SET status = 4, start_time = ?, submit_by = created_by, submit_name = "
        "created_name, "
        "verify_time = ? WHERE admission_id IN (SELECT id FROM admissions WHERE ward_id = ?)",
        {daysAgoAt(1, "08:00:00"), daysAgoAt(1, "09:00:00"), wardId});
  });
}

}  // namespace business

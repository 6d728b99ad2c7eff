// The schema's versions across builds: a database written by an earlier build (the seeded demo
// database at schema version 22, and at 23 with a registration received by a doctor and a
// cashier's quick registration, kept as SQL dumps in fixtures/) opens with this server, reaches the
// newest version, serves its stored records, and ends with exactly the schema a new database gets.
// A step renumbered, dropped or run twice while the areas' migrations move shows here.
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "pharmacy/pharmacy.h"

namespace {

using bustest::Headers;
using bustest::json;
namespace fs = std::filesystem;

// The tables, indexes, triggers and views of a database, one line each, in name order.
std::string schemaOf(const fs::path& db) {
  svc::Store store(db.string(), {});
  auto q = store.db().query(
      "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
  std::string out;
  while (q.next()) out += q.text(0) + " " + q.text(1) + " " + q.text(2) + " " + q.text(3) + "\n";
  return out;
}

int versionOf(const fs::path& db) {
  svc::Store store(db.string(), {});
  return store.schemaVersion();
}

class Schema : public bustest::BusinessServer {
 protected:
  // Replaces the data folder's database by the fixture's, as an earlier build left it.
  void loadFixture(const char* name = "business-v22.sql") {
    server_.reset();
    for (const char* f : {"business.db", "business.db-wal", "business.db-shm"}) fs::remove(dir_ / f);
    std::ifstream in(fs::path(TORVANEL_BUSINESS_FIXTURE_DIR) / name);
    ASSERT_TRUE(in) << "fixture missing";
    std::stringstream dump;
    dump << in.rdbuf();
    svc::Db db((dir_ / "business.db").string());
    db.script(dump.str());
  }
};

TEST_F(Schema, EarlierDatabaseOpensUpgradedAndServesItsRecords) {
  // This fixture's own folder holds a database the current build made, seeded.
  const fs::path fresh = dir_ / "business.db";
  server_.reset();
  const std::string freshSchema = schemaOf(fresh);
  const int newest = versionOf(fresh);
  ASSERT_GE(newest, 22);
  ASSERT_NE(freshSchema.find("CREATE TABLE users"), std::string::npos) << freshSchema;

  loadFixture();
  start();
  Headers h = as("admin", "1");
  ASSERT_FALSE(h["Authorization"].empty());
  json patients = get("/outpatient-api/v1/patient/page?pageNum=1&pageSize=10", h);
  ASSERT_EQ(patients["code"], 200) << patients.dump();
  EXPECT_GT(patients["result"]["total"].get<int>(), 0);
  json stock = get("/goods-api/v1/pharmacy/inventory/page?condition=%E9%98%BF%E8%8E%AB%E8%A5%BF%E6%9E%97", h);
  ASSERT_EQ(stock["code"], 200) << stock.dump();
  bool seen = false;
  for (const auto& r : stock["result"]["list"]) seen = seen || r["batchNo"] == "B2504001";
  EXPECT_TRUE(seen) << stock.dump();
  // The one merchant record of that build is now the first merchant's own.
  json merchant = get("/merchant-api/v1/merchant/detail", h);
  ASSERT_EQ(merchant["code"], 200) << merchant.dump();
  EXPECT_EQ(merchant["result"]["merchantName"], "安康医疗健康管理有限公司");
  EXPECT_EQ(sqlite("SELECT count(*) FROM trees WHERE name = 'merchant'"), "0");

  server_.reset();
  EXPECT_EQ(versionOf(dir_ / "business.db"), newest);
  EXPECT_EQ(schemaOf(dir_ / "business.db"), freshSchema);
}

// The patients table is rebuilt under its own name while registrations, bills and visits point at
// it: every row keeps its id and its references, and the short searches are counted at the start.
TEST_F(Schema, APatientsTableOfTheLastBuildIsRebuiltWithItsReferences) {
  const fs::path fresh = dir_ / "business.db";
  server_.reset();
  const std::string freshSchema = schemaOf(fresh);
  loadFixture("business-v23.sql");
  ASSERT_EQ(versionOf(fresh), 23);
  const std::string before = sqlite(
      "SELECT group_concat(row, ',') FROM (SELECT id || ':' || name || ':' || id_card AS row FROM patients "
      "ORDER BY id)");
  start();
  EXPECT_EQ(sqlite("SELECT group_concat(row, ',') FROM (SELECT id || ':' || name || ':' || id_card AS row "
                   "FROM patients ORDER BY id)"),
            before);
  EXPECT_EQ(sqlite("SELECT count(*) FROM pragma_foreign_key_check"), "0");
  EXPECT_EQ(sqlite("SELECT count(*) FROM registrations r JOIN patients p ON p.id = r.patient_id"), "2");
  Headers h = as("qiantai", "1");
  json reg = get("/outpatient-api/v1/patient/registration/page?pageNum=1&pageSize=10", h);
  ASSERT_EQ(reg["code"], 200) << reg.dump();
  ASSERT_EQ(reg["result"]["total"], 2) << reg.dump();
  // The archive of the received registration shows its visit; a passport number is kept now.
  const std::string visited =
      sqlite("SELECT p.id FROM registrations r JOIN patients p ON p.id = r.patient_id WHERE r.status = 1");
  json archive = get("/outpatient-api/v1/patient/" + visited, h)["result"];
  EXPECT_FALSE(archive["lastVisitTime"].is_null()) << archive.dump();
  json saved =
      post("/outpatient-api/v1/patient/save",
           {{"name", "持照人"}, {"mobile", "13800138000"}, {"idType", "08"}, {"idCard", "E12345678"}}, h);
  EXPECT_EQ(saved["code"], 200) << saved.dump();
  json all = get("/outpatient-api/v1/patient/page?pageNum=1&pageSize=10&condition=1", h);
  EXPECT_EQ(all["result"]["total"].get<std::int64_t>(),
            std::stoll(sqlite("SELECT count(*) FROM patients WHERE store_id = 1 AND (mobile LIKE '1%' OR "
                              "mobile LIKE '%1' OR id_card LIKE '1%')")))
      << all.dump();
  server_.reset();
  EXPECT_EQ(schemaOf(fresh), freshSchema);
}

// A database of the build before the inpatient areas (version 25) gains their empty tables: the
// ward and admission lists answer nothing, and the first ward, stay and deposit written to it are
// kept with their sums and shown by the ward stations.
TEST_F(Schema, ADatabaseBeforeTheInpatientAreasGainsThem) {
  const fs::path fresh = dir_ / "business.db";
  server_.reset();
  const std::string freshSchema = schemaOf(fresh);
  loadFixture("business-v25.sql");
  ASSERT_EQ(versionOf(fresh), 25);
  start();
  Headers h = as("admin", "3");
  const std::string api = "/inpatient-api/v1/inpatient";
  EXPECT_EQ(get(api + "/ward/list", h)["result"], json::array());
  json page = post(api + "/inpatientAdmission/page", json::object(), h);
  ASSERT_EQ(page["code"], 200) << page.dump();
  EXPECT_EQ(page["result"]["total"], 0);
  EXPECT_EQ(page["result"]["totalPrepayAmount"], 0);
  const std::string nk = sqlite(
      "SELECT id FROM docs WHERE kind = 'department' AND store_id = 3 AND json_extract(body, "
      "'$.departmentCode') = "
      "'NK'");
  json ward = post(api + "/ward/save",
                   {{"name", "内科病区"},
                    {"building", "A栋"},
                    {"floors", "[\"1\"]"},
                    {"relatedDeptIds", json::array({nk})}},
                   h);
  ASSERT_EQ(ward["code"], 200) << ward.dump();
  const std::string patient = sqlite("SELECT id FROM patients WHERE id_card = '330106194510108824'");
  json stay = post(api + "/inpatientAdmission/save",
                   {{"patientId", patient},
                    {"paymentType", "310"},
                    {"deptId", nk},
                    {"wardId", ward["result"]["id"]},
                    {"admissionDate", "2026-12-01 08:00:00"},
                    {"admissionStatus", "1"},
                    {"admissionType", "1"}},
                   h);
  ASSERT_EQ(stay["code"], 200) << stay.dump();
  json paid =
      post(api + "/inpatientPrepayRecord/save",
           {{"inpatientAdmissionId", stay["result"]["id"]}, {"amount", "88.8"}, {"changeType", "0"}}, h);
  ASSERT_EQ(paid["code"], 200) << paid.dump();
  page = post(api + "/inpatientAdmission/page", json::object(), h)["result"];
  EXPECT_EQ(page["total"], 1);
  EXPECT_EQ(page["inPatientCount"], 1);
  EXPECT_EQ(page["totalBalance"], 88.8);
  // The ward stations list it, with its deposit in the detail's fee line.
  json station = post(api + "/nursingStation/pageNursingStation", json::object(), h);
  ASSERT_EQ(station["code"], 200) << station.dump();
  EXPECT_EQ(station["result"]["total"], 1);
  json detail = get(api + "/nursingStation/" + std::to_string(stay["result"]["id"].get<std::int64_t>()), h);
  EXPECT_EQ(detail["result"]["feeInfo"]["prepayFee"], "88.80") << detail.dump();
  server_.reset();
  EXPECT_EQ(schemaOf(fresh), freshSchema);
}

// The dispensing's day totals arrive with dispensed rows already written: a database of the build
// before them (its detail rows without drug and pharmacy columns, no totals, the plain date indexes)
// gains the totals of every row, day by day and by state, upload, pharmacy and drug, exactly as the
// running server keeps them, and lists and sums as before.
TEST_F(Schema, DispensedRowsWrittenBeforeTheDayTotalsAreSummedIntoThem) {
  const fs::path fresh = dir_ / "business.db";
  // Two desk sales handed out at once (one of them moved to an earlier day, reported) and one
  // ward dispensing, written through the server.
  const Headers cashier = as("liuxr", "1");
  const std::int64_t batch = std::stoll(sqlite("SELECT id FROM inventory_batch WHERE batch_no = 'B2504001'"));
  for (int num : {1, 2}) {
    json group = {{"id", ""},
                  {"type", 6},
                  {"usageInfo", json::object()},
                  {"projectList", {{{"inventoryId", batch}, {"projectType", 1}, {"num", num}}}}};
    json saved = post("/charge-api/v1/charge/save",
                      {{"operateFlag", "submit"}, {"id", ""}, {"chargeGroups", {group}}}, cashier);
    ASSERT_EQ(saved["code"], 200) << saved.dump();
    json paid = post("/charge-api/v1/charge/payment",
                     {{"chargeId", saved["result"]["id"]},
                      {"paymentType", 1},
                      {"discount", ""},
                      {"discountPrice", ""},
                      {"paymentPrice", saved["result"]["paymentPrice"]},
                      {"isDispense", true}},
                     cashier);
    ASSERT_EQ(paid["code"], 200) << paid.dump();
  }
  const std::string today = sqlite("SELECT date('now', 'localtime')");
  const Headers pharmacist = as("zhanghaifeng", "3");
  json ward =
      post("/inpatient-api/v1/inpatient/pharmacyStation/dispenseDetail",
           {{"admissionId",
             {std::stoll(sqlite("SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id "
                                "WHERE p.id_card = '330105195507071131' AND a.inpatient_status = 1"))}},
            {"executeStatus", 102},
            {"executeDate", today}},
           pharmacist);
  ASSERT_EQ(ward["code"], 200) << ward.dump();
  std::int64_t execution = 0;
  for (const auto& row : ward["result"]["list"])
    if (row["batchNo"] == "B2409211") execution = row["executeId"];
  ASSERT_NE(execution, 0) << ward.dump();
  json dispensed = post("/inpatient-api/v1/inpatient/pharmacyStation/dispenseOrders",
                        {{"orderIds", {execution}}, {"date", today}}, pharmacist);
  ASSERT_EQ(dispensed["code"], 200) << dispensed.dump();
  server_.reset();
  {
    svc::Store store(fresh.string(), {});
    store.write([](svc::Db& db) {
      db.run(
          "UPDATE dispense_details SET created_at = '2026-03-05 09:30:00', upload_status = 1 WHERE id = "
          "(SELECT min(id) FROM dispense_details WHERE num = 1000)",
          {});
    });
  }
  ASSERT_GE(std::stoi(sqlite("SELECT count(*) FROM dispense_details")), 2);
  ASSERT_EQ(sqlite("SELECT count(*) FROM inpatient_dispense_details"), "1");
  const std::string freshSchema = schemaOf(fresh);
  const char* const totals =
      "SELECT group_concat(b, ';') FROM (SELECT merchant_id || ',' || store_id || ',' || visit_type || ',' "
      "|| day || ',' || status || ',' || upload_status || ',' || pharmacy_id || ',' || goods_id || ',' || "
      "row_count || ',' || base_quantity || ',' || amount AS b FROM dispense_day_totals ORDER BY b)";
  const char* const placed =
      "SELECT group_concat(id || ':' || goods_id || ':' || pharmacy_id || ':' || upload_status, ',') FROM "
      "(SELECT * FROM dispense_details ORDER BY id)";
  const std::string keptTotals = sqlite(totals), keptPlaces = sqlite(placed);
  ASSERT_NE(keptTotals.find(",2026-03-05,"), std::string::npos) << keptTotals;
  ASSERT_NE(keptTotals.find(",2,"), std::string::npos) << keptTotals;

  // The build before the totals: the step's triggers, table, indexes and columns were not there.
  {
    svc::Db db(fresh.string());
    db.script(R"(
DROP TRIGGER dispense_details_day_add;
DROP TRIGGER dispense_details_day_move;
DROP TRIGGER dispense_details_day_drop;
DROP TRIGGER inpatient_dispense_details_day_add;
DROP TRIGGER inpatient_dispense_details_day_move;
DROP TRIGGER inpatient_dispense_details_day_drop;
DROP TABLE dispense_day_totals;
DROP INDEX dispense_details_month;
DROP INDEX inpatient_dispense_details_month;
ALTER TABLE dispense_details DROP COLUMN goods_id;
ALTER TABLE dispense_details DROP COLUMN pharmacy_id;
ALTER TABLE inpatient_dispense_details DROP COLUMN upload_status;
ALTER TABLE inpatient_dispense_details DROP COLUMN audited_by;
ALTER TABLE inpatient_dispense_details DROP COLUMN audited_at;
CREATE INDEX dispense_details_list ON dispense_details (merchant_id, store_id, created_at);
CREATE INDEX inpatient_dispense_details_list ON inpatient_dispense_details (merchant_id, store_id, created_at);
)");
    // The step runs on it as the upgrade would. Only this step: the later ones are in place already.
    bool ran = false;
    for (const auto& step : business::dispenseSchema())
      if (step.version == 34) db.script(step.script), ran = true;
    ASSERT_TRUE(ran);
  }
  const int version = versionOf(fresh);

  start();
  // The reported row's upload state was the outpatient table's before; the ward's starts at 0.
  EXPECT_EQ(sqlite(totals), keptTotals);
  EXPECT_EQ(sqlite(placed), keptPlaces);
  EXPECT_EQ(sqlite(bustest::kDispenseBucketDrift), "0");
  json sums = get(
      "/dispense-api/v1/dispense/summary/page?pageNum=1&pageSize=20&startDate=2026-03-01&endDate=" + today,
      as("admin", "1"));
  ASSERT_EQ(sums["code"], 200) << sums.dump();
  EXPECT_EQ(sums["result"]["summary"]["salesCount"],
            std::stoi(sqlite("SELECT count(*) FROM dispense_details WHERE store_id = 1 AND status = 1")))
      << sums.dump();
  server_.reset();
  EXPECT_EQ(versionOf(fresh), version);
  EXPECT_EQ(schemaOf(fresh), freshSchema);
}

}  // namespace

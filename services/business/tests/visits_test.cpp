// The doctor station's visit over real HTTP: reception from the queue, the record and its blocks
// saved and submitted, the bill the submit files for the cashier, the institution's settings that
// bound the changes, finishing and reopening, and the deletions.
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// The prefix of the visit's own endpoints; registration, charge, dispense and settings calls spell
// out their paths because they belong to other services' prefixes.
const std::string kApi = "/outpatient-api/v1/outpatient";

// Fixture for the visit tests. The helpers build on one another: registration() makes a waiting
// registration, received() turns it into a visit, body() with western() builds the request, save()
// posts it and info() reads the result back. They return the whole answer envelope or a bare id,
// so a test can check refusals as well as successes.
class Visits : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since the two logins below are made through its as(). The
    // second argument is the institution: tests pass "3" to act from another one.
    BusinessServer::SetUp();
    desk_ = as("qiantai", "1");
    doctor_ = as("wangjg", "1");
  }

  // Reads one value as an integer. An empty answer becomes 0, so a query that finds nothing looks
  // the same as a stored 0; a test that depends on the row being there has to check for that
  // itself. stoll throws on text that does not start with a number and drops the fraction of one
  // that has it.
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    const std::string v = sqlite(sql, args);
    return v.empty() ? 0 : std::stoll(v);
  }
  std::int64_t department() {
    // The id is looked up by the name inside the JSON body, so the tests do not depend on the
    // order in which the documents were seeded.
    return number(
        "SELECT id FROM docs WHERE kind = 'department' AND store_id = 1 AND "
        "json_extract(body, '$.departmentName') = '内科'");
  }
  // A 待诊 registration at the desk.
  std::int64_t registration() {
    // Each call makes a new registration for the same patient, the lowest id of institution 1, so
    // one test can hold several side by side. The doctor named is wangjg, whoever receives it
    // later.
    json r = post("/outpatient-api/v1/patient/registration/save",
                  {{"patient", {{"id", number("SELECT min(id) FROM patients WHERE store_id = 1")}}},
                   {"registration",
                    {{"departmentId", department()},
                     {"doctorId", userId("wangjg")},
                     {"clinicType", "普通门诊"},
                     {"registrationFee", "10"},
                     {"paymentType", "1"},
                     {"source", 3},
                     {"type", 1}}}},
                  desk_);
    // EXPECT and not ASSERT: a fatal assertion can only be used in a function returning void, and
    // this one returns the id. If the call failed, the failure is recorded with the answer, and
    // reading the id from a missing result then throws and ends the test.
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"]["id"];
  }
  std::int64_t received() {
    // Makes its own registration first, so a call gives a fresh visit in progress that belongs to
    // doctor_. What it returns is the visit's id, not the registration's.
    json r = post(kApi + "/reception", {{"registrationId", registration()}}, doctor_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"]["id"];
  }
  json info(std::int64_t visit) {
    // The endpoint finds a visit by its registration, while the tests carry the visit's id, so the
    // registration is looked up in the table first. The whole envelope is returned; callers take
    // "result" from it.
    const std::string reg = sqlite("SELECT registration_id FROM outpatient_visits WHERE id = ?", {visit});
    return get(kApi + "/info?registrationId=" + reg, doctor_);
  }
  std::int64_t registrationStatus(std::int64_t visit) {
    // Read from the table and not through the API, so the tests see what was stored. The values
    // they rely on are 0 for waiting, 1 for received and 2 for finished.
    return number(
        "SELECT r.status FROM registrations r JOIN outpatient_visits v ON v.registration_id = r.id WHERE "
        "v.id = ?",
        {visit});
  }

  // A save body: a full record and the blocks given, each list under its part of the visit.
  json body(std::int64_t visit, const std::string& flag, const json& services, const json& prescriptions) {
    // The flag is "save" to keep the work or "submit" to file the bill as well. Ids of the doctor
    // and the department go out as text, though the visit answers the doctor's id as a number. An
    // empty object for services or prescriptions sends no blocks of that part.
    return {{"id", visit},
            {"operateFlag", flag},
            {"medicalRecord",
             {{"caseType", 1},
              {"caseContent", {{"chiefComplaint", "咳嗽三天"}, {"diagnosis", "J06.900急性上呼吸道感染"}}},
              {"doctorAdvice", "多喝水"},
              {"visitStatus", 1},
              {"doctorId", std::to_string(userId("wangjg"))},
              {"departmentId", std::to_string(department())}}},
            {"medicalService", services},
            {"outpatientPrescription", prescriptions}};
  }
  json westernLine(const std::string& batchNo, json count, const std::string& unit = "盒") {
    // The count is taken as json so that a test can send a number or an empty text for a missing
    // count. Frequency and 3 days are defaults that a test overwrites or erases on the returned
    // object.
    return {{"inventoryId", batch(batchNo)}, {"projectType", 1}, {"count", count}, {"countUnit", unit},
            {"frequency", "3次/日(tid)"},    {"days", 3}};
  }
  json western(const json& lines, json id = "") {
    // Wraps the lines in one western prescription; the empty id marks a block not stored yet. A
    // caller with a single line passes json::array({line}), because a brace list of one element
    // may be taken as the element itself instead of a list holding it.
    return {{"prescriptionWesternList", {{{"id", id}, {"subType", "1"}, {"prescriptionItems", lines}}}}};
  }
  // Posts as the doctor who received the visit. The answer is not checked here, since many callers
  // expect a refusal.
  json save(const json& b) { return post(kApi + "/save", b, doctor_); }
  json charge(std::int64_t id) {
    // The bill is read as the cashier, so the checks see what the charge desk sees and not the
    // doctor's view of the visit.
    return get("/charge-api/v1/charge/info?id=" + std::to_string(id), as("liuxr", "1"));
  }

  Headers desk_, doctor_;
};

TEST_F(Visits, ReceptionTakesOnlyAWaitingRegistration) {
  const std::int64_t reg = registration();
  json r = post(kApi + "/reception", {{"registrationId", reg}}, doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::int64_t visit = r["result"]["id"];
  EXPECT_EQ(registrationStatus(visit), 1);
  json v = get(kApi + "/info?registrationId=" + std::to_string(reg), doctor_);
  ASSERT_EQ(v["code"], 200) << v.dump();
  EXPECT_EQ(v["result"]["id"], visit);
  EXPECT_EQ(v["result"]["status"], 1);
  // rfind with position 0 only tries the start of the text, so a result of 0 means that the code
  // begins with MZ.
  EXPECT_EQ(v["result"]["code"].get<std::string>().rfind("MZ", 0), 0u);
  EXPECT_FALSE(v["result"]["clinicTime"].get<std::string>().empty());
  EXPECT_EQ(v["result"]["medicalRecord"]["doctorId"], userId("wangjg"));
  // The visit starts under the patient's insurance type, named as the insurance dictionary does.
  EXPECT_EQ(v["result"]["medicalRecord"]["insuranceType"], "310");
  EXPECT_EQ(v["result"]["medicalRecord"]["insuranceTypeName"], "职工基本医疗保险");

  const std::int64_t cancelled = registration();
  // Cancelled by the front desk before any doctor received it, to have a registration that
  // reception must refuse for a reason other than being already taken.
  ASSERT_EQ(post("/outpatient-api/v1/patient/registration/cancel/" + std::to_string(cancelled),
                 json::object(), desk_)["code"],
            200);
  // The id is json because the cases send both numbers and an empty text, which must be answered
  // as a missing choice and not as an unknown registration.
  struct Case {
    json registrationId;
    int code;
    std::string message;
  };
  // The first two ids exist but are past waiting and answer 400 with their own reason; the third
  // matches nothing and answers 404; the last names no registration at all.
  for (const Case& c : std::vector<Case>{{reg, 400, "该患者已接诊"},
                                         {cancelled, 400, "该患者已退号"},
                                         {999999, 404, "挂号记录不存在"},
                                         {"", 400, "请选择患者"}}) {
    json again = post(kApi + "/reception", {{"registrationId", c.registrationId}}, doctor_);
    EXPECT_EQ(again["code"], c.code) << c.registrationId;
    EXPECT_EQ(again["message"], c.message) << c.registrationId;
  }
  // Another institution's doctor does not see the registration.
  EXPECT_EQ(get(kApi + "/info?registrationId=" + std::to_string(reg), as("wangjg", "3"))["code"], 404);

  // The queue's end bound holds to its last second: a registration of 23:59:59 is in the day.
  const std::int64_t late = registration();
  // A second store on the server's own database file sets a creation time that the registration
  // request does not carry. The server keeps running, and its next request has to see the change.
  svc::Store store((dir_ / "business.db").string(), {});
  store.write([&](svc::Db& db) {
    db.run("UPDATE registrations SET created_at = '2026-12-01 23:59:59' WHERE id = ?", {late});
  });
  json queue =
      get("/outpatient-api/v1/patient/registration/"
          "list?startTime=2026-12-01%2000:00:00&endTime=2026-12-01%2023:59:59",
          doctor_);
  // Exactly one entry: the test's other registrations keep the time they were made at, so only the
  // moved one falls in the queried day. A bound that stopped short of the last second would return
  // none.
  ASSERT_EQ(queue["result"].size(), 1u) << queue.dump();
  EXPECT_EQ(queue["result"][0]["id"], late);
}

// Follows one visit through its whole life: saved without a bill, submitted with one, submitted
// again, shown in the history and finally cancelled. The steps build on one another, so the ids
// and counts of an earlier step are the expectations of the later ones.
TEST_F(Visits, SaveAndSubmitKeepEveryBlockKindAndFileItsBill) {
  const std::int64_t visit = received();
  const std::int64_t service = number(
      "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 1 AND "
      "json_extract(body, '$.category') = 1 ORDER BY id LIMIT 1");
  // The price is read from the catalogue so that the expected amounts below follow the seeded data
  // instead of repeating it.
  const std::string servicePrice =
      sqlite("SELECT json_extract(body, '$.price') FROM docs WHERE id = ?", {service});
  // number() gives 0 when it gets nothing back, so without this check a missing seed would show up
  // later as a confusing refusal of the save.
  ASSERT_NE(service, 0);
  json services = {
      {"checkItemList",
       {{{"id", ""},
         {"prescriptionItems",
          {{{"projectId", service},
            {"projectType", 2},
            {"count", 3},
            {"countUnit", "次"},
            {"partList", {{{"name", "左膝"}, {"num", 1}}, {{"name", "双髋"}, {"num", 2}}}}}}}}}}};
  // The same batch is ordered twice in different units, by the box and by the single capsule, so
  // that the bill has to price one drug both ways.
  json prescriptions = western({westernLine("B2504001", 2), westernLine("B2504001", 5, "粒")});
  prescriptions["prescriptionInfusionList"] = {
      {{"id", ""},
       {"subType", "1"},
       {"prescriptionItems",
        {{{"inventoryId", batch("B2401031")},
          {"count", 2},
          {"countUnit", "袋"},
          {"groupCode", "1"},
          {"approach", "静滴(ivgtt)"},
          {"frequency", "1次/日(qd)"},
          {"days", 2}},
         // A group without drugs: its fields alone, nothing to order.
         {{"approach", "静滴(ivgtt)"}, {"frequency", "1次/日(qd)"}, {"days", 1}}}}}};
  // One herb's count goes out as text and the other's as a fraction; both forms must be accepted,
  // and 2.5 must come back as 2.5.
  prescriptions["prescriptionChineseList"] = {
      {{"id", ""},
       {"extendContent", {{"doseCount", 7}, {"frequency", "2次/日(bid)"}, {"requirement", "先煎"}}},
       {"prescriptionItems",
        {{{"inventoryId", batch("B2510066")}, {"count", "10"}, {"countUnit", "克"}},
         {{"inventoryId", batch("B2401067")}, {"count", 2.5}, {"countUnit", "克"}}}}}};
  prescriptions["prescriptionExternalList"] = {
      {{"id", ""},
       {"prescriptionItems",
        {{{"projectType", "1"},
          {"inventoryId", batch("B2504001")},
          {"count", 2},
          {"countUnit", "粒"},
          {"price", "30.00"},
          {"days", 5},
          {"groupCode", "1"},
          {"acupointList", {{{"name", "足三里"}, {"num", 2}, {"position", "双"}}}}}}}}};

  json saved = save(body(visit, "save", services, prescriptions));
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  EXPECT_EQ(saved["message"], "信息已保存");
  json v = info(visit)["result"];
  // check, west and ch refer into v, which is assigned anew further down for the history. They may
  // be read only before that point, so the ids needed for the submit are copied out of check
  // first.
  const json& check = v["medicalService"]["checkItemList"][0];
  EXPECT_EQ(check["prescriptionItems"][0]["count"], 3);
  EXPECT_EQ(check["prescriptionItems"][0]["partList"].size(), 2u);
  const json& west = v["outpatientPrescription"]["prescriptionWesternList"][0];
  ASSERT_EQ(west["prescriptionItems"].size(), 2u);
  EXPECT_EQ(west["prescriptionItems"][0]["status"], 1);
  // The request names only the batch. The goods id in the answer was filled in by the server from
  // that batch.
  EXPECT_EQ(west["prescriptionItems"][0]["projectId"],
            number("SELECT goods_id FROM inventory_batch WHERE batch_no = 'B2504001'"));
  // Two infusion lines were sent and one comes back: the one that only describes a group names no
  // drug, so it is not kept as an order line.
  EXPECT_EQ(v["outpatientPrescription"]["prescriptionInfusionList"][0]["prescriptionItems"].size(), 1u);
  const json& ch = v["outpatientPrescription"]["prescriptionChineseList"][0];
  EXPECT_EQ(ch["extendContent"]["doseCount"], 7);
  EXPECT_EQ(ch["prescriptionItems"][1]["count"], 2.5);
  EXPECT_EQ(v["outpatientPrescription"]["prescriptionExternalList"][0]["prescriptionItems"][0]["acupointList"]
             [0]["name"],
            "足三里");
  EXPECT_EQ(v["medicalRecord"]["doctorAdvice"], "多喝水");
  EXPECT_TRUE(v["chargeId"].is_null());  // a save files no bill

  // The page sends back what it loaded, with ids: a submit stores it again and files the bill.
  services["checkItemList"][0]["id"] = check["id"];
  services["checkItemList"][0]["prescriptionItems"][0]["id"] = check["prescriptionItems"][0]["id"];
  prescriptions = v["outpatientPrescription"];
  json submitted = save(body(visit, "submit", services, prescriptions));
  ASSERT_EQ(submitted["code"], 200) << submitted.dump();
  const std::int64_t chargeId = submitted["result"]["chargeId"];
  json bill = charge(chargeId)["result"];
  EXPECT_EQ(bill["status"], 1);
  EXPECT_EQ(bill["outpatientCode"], v["code"]);
  // Keyed by type so that the checks do not depend on the order of the groups. From the rows
  // below, 0 is services, 1 western, 2 infusion, 3 Chinese and 4 external.
  std::map<int, json> groups;
  for (const auto& g : bill["chargeGroups"]) groups[g["type"].get<int>()] = g;
  ASSERT_EQ(groups.size(), 5u) << bill.dump();
  // Count and price are json because they are compared with json numbers, where 3 and 3.0 are
  // equal. The amount is text, as the bill answers it with two decimals.
  struct Want {
    int group;
    std::size_t line;
    json num;
    json price;
    std::string amount;
  };
  const double serviceYuan = std::stod(servicePrice);
  char serviceAmount[32];
  // The bill gives amounts as text with two decimals, so the expected one is formatted the same
  // way: the catalogue price times the 3 ordered.
  std::snprintf(serviceAmount, sizeof serviceAmount, "%.2f", serviceYuan * 3);
  // Days multiply only the external line: the western lines carry 3 days, yet the 2 boxes stay 2.
  // The external line's unit price is derived from the price typed for one time: 30.00 over 2
  // capsules is 15, and 2 x 5 = 10 capsules at 15 make 150.00.
  for (const Want& w : std::vector<Want>{
           {0, 0, 3, serviceYuan, serviceAmount},
           {1, 0, 2, 12.8, "25.60"},    // 2盒 at the batch's retail price
           {1, 1, 5, 0.55, "2.75"},     // 5粒 at its split price
           {2, 0, 2, 4.2, "8.40"},      // the infusion's total, not per day
           {3, 0, 70, 0.12, "8.40"},    // 10克 a dose, 7 doses
           {3, 1, 17.5, 0.25, "4.38"},  // 2.5克 x 7 = 17.5克, 4.375 rounded half up
           {4, 0, 10, 15, "150.00"},    // 2粒 a time, 5 times, at the typed 30.00 a time
       }) {
    const json& line = groups[w.group]["projectList"][w.line];
    EXPECT_EQ(line["num"], w.num) << w.group << "/" << w.line;
    EXPECT_EQ(line["totalCount"], w.num) << w.group << "/" << w.line;
    EXPECT_EQ(line["price"], w.price) << w.group << "/" << w.line;
    EXPECT_EQ(line["countPrice"], w.amount) << w.group << "/" << w.line;
    EXPECT_EQ(line["status"], 1);
  }
  EXPECT_EQ(groups[1]["projectList"][0]["unit"], "盒");
  EXPECT_EQ(groups[3]["usageInfo"]["doseCount"], 7);
  EXPECT_EQ(groups[3]["usageInfo"]["requirement"], "先煎");

  // A second submit with a changed count updates the same bill line: no second bill, no copy.
  prescriptions["prescriptionWesternList"][0]["prescriptionItems"][0]["count"] = 3;
  // Getting the same bill id back is what shows that the open bill was updated and not replaced by
  // another.
  ASSERT_EQ(save(body(visit, "submit", services, prescriptions))["result"]["chargeId"], chargeId);
  bill = charge(chargeId)["result"];
  for (const auto& g : bill["chargeGroups"]) {
    if (g["type"] == 1) {
      // 3 boxes at 12.80 make 38.40, where the first submit had 25.60.
      EXPECT_EQ(g["projectList"][0]["countPrice"], "38.40");
    }
  }
  EXPECT_EQ(number("SELECT count(*) FROM charges WHERE registration_id = (SELECT registration_id FROM "
                   "outpatient_visits WHERE id = ?)",
                   {visit}),
            1);
  // One service, two western lines, one infusion, two herbs and one external line make seven, the
  // same as after the first submit.
  EXPECT_EQ(number("SELECT count(*) FROM charge_lines WHERE charge_id = ?", {chargeId}), 7);

  // The history pane reads the visit with its services in one list, each line's amount and each
  // prescription's total and state: what the bill charges.
  v = info(visit)["result"];
  const json& shownServices = v["medicalService"];
  ASSERT_EQ(shownServices["productItems"].size(), 1u) << shownServices.dump();
  EXPECT_EQ(shownServices["productItems"][0]["countPrice"], serviceAmount);
  // The line was sent without a name: it answers the catalogue's name, unit and price.
  const json& shownLine = shownServices["productItems"][0];
  EXPECT_EQ(shownLine["projectName"],
            sqlite("SELECT json_extract(body, '$.projectName') FROM docs WHERE id = ?", {service}));
  EXPECT_FALSE(shownLine["projectName"].get<std::string>().empty());
  EXPECT_EQ(shownLine["unit"],
            sqlite("SELECT json_extract(body, '$.priceUnit') FROM docs WHERE id = ?", {service}));
  // The number is wrapped in json so that both sides are compared as json values, whether the
  // answer holds a whole number or a fraction.
  EXPECT_EQ(shownLine["price"], json(serviceYuan));
  EXPECT_TRUE(shownLine["spec"].is_string());
  EXPECT_EQ(shownServices["totalPrice"], serviceAmount);
  EXPECT_EQ(shownServices["statusName"], "未收费");
  const json& herbs = v["outpatientPrescription"]["prescriptionChineseList"][0];
  EXPECT_EQ(herbs["prescriptionItems"][0]["countPrice"], "8.40");
  EXPECT_EQ(herbs["prescriptionItems"][1]["countPrice"], "4.38");
  // The sum of the two line amounts, 8.40 + 4.38.
  EXPECT_EQ(herbs["totalPrice"], "12.78");
  EXPECT_EQ(herbs["statusName"], "未收费");
  // The changed box line and the capsules: 38.40 + 2.75 = 41.15.
  EXPECT_EQ(v["outpatientPrescription"]["prescriptionWesternList"][0]["totalPrice"], "41.15");
  EXPECT_EQ(v["outpatientPrescription"]["prescriptionExternalList"][0]["totalPrice"], "150.00");

  // 退号 closes the bill still 待收费 with its lines: nothing of the cancelled visit stays
  // chargeable, and the visit shows its prescriptions closed.
  const std::string reg = sqlite("SELECT registration_id FROM outpatient_visits WHERE id = ?", {visit});
  json cancelled = post("/outpatient-api/v1/patient/registration/cancel/" + reg, json::object(), desk_);
  ASSERT_EQ(cancelled["code"], 200) << cancelled.dump();
  EXPECT_EQ(sqlite("SELECT status FROM charges WHERE id = ?", {chargeId}), "0");
  // DISTINCT folds equal states together, so the answer is the single "5" only if every line of
  // the bill was closed; one line left open would add a second value.
  EXPECT_EQ(sqlite("SELECT group_concat(DISTINCT status) FROM charge_lines WHERE charge_id = ?", {chargeId}),
            "5");
  // Only the refusal matters here, not its code or wording: a bill closed by the cancellation must
  // not be payable.
  json pay = post("/charge-api/v1/charge/payment", {{"id", chargeId}, {"paymentType", 1}}, as("liuxr", "1"));
  EXPECT_NE(pay["code"], 200) << pay.dump();
  EXPECT_EQ(info(visit)["result"]["outpatientPrescription"]["prescriptionChineseList"][0]["statusName"],
            "已关闭");
}

// Sends one faulty save after another to the same visit and compares the exact message, which has
// to lead the doctor to the block and line at fault. The rows are counted once at the end, so a
// block kept by any of the refused saves would show.
TEST_F(Visits, BadBlocksAreRefusedWithTheLineNamed) {
  const std::int64_t visit = received();
  json noCount = westernLine("B2504001", "");
  struct Case {
    json services, prescriptions;
    std::string message;
  };
  json twoChecks = {{"checkItemList",
                     {{{"prescriptionItems", json::array()}},
                      {{"prescriptionItems",
                        {{{"projectId", 1}, {"count", 1}, {"countUnit", "次"}},
                         {{"projectId", 1}, {"count", 1}, {"countUnit", "次"}},
                         {{"projectId", 1}, {"count", 0}, {"countUnit", "次"}}}}}}}};
  for (const Case& c : std::vector<Case>{
           {twoChecks, json::object(), "请输入医疗服务-检查第【3】行【数量】"},
           {json::object(), western({westernLine("B2504001", 1), noCount}), "请输入西药处方(1)第2行【总量】"},
           {json::object(), western(json::array({westernLine("B2504001", 1, "瓶")})),
            "阿莫西林胶囊不能按瓶开具"},
           {json::object(),
            {{"prescriptionChineseList",
              {{{"extendContent", {{"doseCount", 3}}}, {"prescriptionItems", json::array()}}}}},
            "请输入中药处方(1)【频次】"},
           {json::object(),
            {{"prescriptionExternalList",
              {{{"prescriptionItems",
                 {{{"projectType", "1"},
                   {"inventoryId", batch("B2504001")},
                   {"count", 1},
                   {"countUnit", "粒"},
                   {"days", 1}}}}}}}},
            "请输入外治处方(1)第1行【总价】"},
           // Beyond the bounds that keep a bill's amounts exact: a herb's count over all the doses, a
           // typed price of ten million yuan.
           {json::object(),
            {{"prescriptionChineseList",
              {{{"extendContent", {{"doseCount", 1000}, {"frequency", "一日一次"}}},
                {"prescriptionItems",
                 {{{"projectType", 1},
                   {"inventoryId", batch("B2504001")},
                   {"count", 1001},
                   {"countUnit", "粒"}}}}}}}},
            "请输入中药处方(1)第1项【总量】"},
           {json::object(),
            {{"prescriptionExternalList",
              {{{"prescriptionItems",
                 {{{"projectType", "1"},
                   {"inventoryId", batch("B2504001")},
                   {"count", 1},
                   {"countUnit", "粒"},
                   {"days", 1},
                   {"price", "10000000"}}}}}}}},
            "请输入外治处方(1)第1行【总价】"},
           {json::object(), western(json::array({westernLine("B2504094", 1)})),
            "西药处方(1)第1行的药品批次不存在"},
       }) {
    json r = save(body(visit, "save", c.services, c.prescriptions));
    EXPECT_EQ(r["code"], 400) << c.message;
    EXPECT_EQ(r["message"], c.message);
  }
  // Nothing of a refused save was kept.
  EXPECT_EQ(number("SELECT count(*) FROM visit_blocks WHERE visit_id = ?", {visit}), 0);
}

// Only a doctor receives, and the visit is the receiving doctor's: another doctor and the cashier
// cannot write it, and the doctor a save names changes nothing.
TEST_F(Visits, TheVisitIsWrittenByTheDoctorWhoReceived) {
  const std::int64_t waiting = registration();
  // The cashier and the front desk lack the station's page; the administrator opens every page
  // but is no doctor.
  for (const auto& [user, message] : std::vector<std::pair<const char*, const char*>>{
           {"liuxr", "无权操作"}, {"qiantai", "无权操作"}, {"admin", "仅医生可接诊患者"}}) {
    json r = post(kApi + "/reception", {{"registrationId", waiting}}, as(user, "1"));
    EXPECT_EQ(r["code"], 403) << user;
    EXPECT_EQ(r["message"], message) << user;
  }
  // A refused reception must leave the registration waiting and create no visit, or the right
  // doctor could no longer receive it.
  EXPECT_EQ(number("SELECT status FROM registrations WHERE id = ?", {waiting}), 0);
  EXPECT_EQ(number("SELECT count(*) FROM outpatient_visits WHERE registration_id = ?", {waiting}), 0);

  const std::int64_t visit = received();
  ASSERT_EQ(
      save(body(visit, "save", json::object(), western(json::array({westernLine("B2504001", 1)}))))["code"],
      200);
  // The whole answer is kept as a snapshot. Comparing it after the refused writes catches a change
  // in any field, not only in those the intruder sent.
  const json before = info(visit)["result"];
  const std::int64_t block = before["outpatientPrescription"]["prescriptionWesternList"][0]["id"];
  // Changes the count and the diagnosis and asks for a submit, so that a write let through would
  // show both in the visit and as a bill.
  json intruding = body(visit, "submit", json::object(), western(json::array({westernLine("B2504001", 5)})));
  intruding["medicalRecord"]["caseContent"]["diagnosis"] = "改写的诊断";
  for (const char* user : {"sunhm", "liuxr"}) {
    const Headers other = as(user, "1");
    // The intruder names himself as the visit's doctor. The refusal must come from the doctor
    // stored at reception, not from the one in the request.
    intruding["medicalRecord"]["doctorId"] = std::to_string(userId(user));
    struct Write {
      std::string path;
      json body;
    };
    // The three ways to write a visit: its content, its status and the deletion of a block. Each
    // has to check the doctor on its own.
    for (const Write& w : std::vector<Write>{{"/save", intruding},
                                             {"/updateStatus", {{"id", visit}, {"status", 2}}},
                                             {"/prescription/delete", {{"id", block}}}}) {
      json r = post(kApi + w.path, w.body, other);
      EXPECT_EQ(r["code"], 403) << user << " " << w.path;
      EXPECT_EQ(r["message"], "无权操作") << user << " " << w.path;
    }
  }
  EXPECT_EQ(info(visit)["result"], before);
  EXPECT_EQ(number("SELECT count(*) FROM charges WHERE registration_id = ?",
                   {before["registrationId"].get<std::int64_t>()}),
            0);

  // The visit's own doctor submits naming the cashier, or no doctor at all: the doctor stays.
  json named = body(visit, "save", json::object(), json::object());
  // The first request names another user and the second leaves the field out. Both succeed, as the
  // request's doctor is passed over and not treated as an error.
  named["medicalRecord"]["doctorId"] = std::to_string(userId("liuxr"));
  ASSERT_EQ(save(named)["code"], 200);
  named["medicalRecord"].erase("doctorId");
  named["operateFlag"] = "submit";
  EXPECT_EQ(save(named)["message"], "提交成功");
  const json record = info(visit)["result"]["medicalRecord"];
  EXPECT_EQ(record["doctorId"], userId("wangjg"));
  EXPECT_EQ(record["doctorName"], "王建国");

  // Another doctor who receives a registration made for 王建国 is the doctor of that visit.
  const Headers sun = as("sunhm", "1");
  // registration() names wangjg as the doctor, so this visit shows that reception decides whose
  // visit it is. The save that follows comes from wangjg and is refused.
  const std::int64_t reg = registration();
  json taken = post(kApi + "/reception", {{"registrationId", reg}}, sun);
  ASSERT_EQ(taken["code"], 200) << taken.dump();
  EXPECT_EQ(
      get(kApi + "/info?registrationId=" + std::to_string(reg), sun)["result"]["medicalRecord"]["doctorId"],
      userId("sunhm"));
  EXPECT_EQ(post(kApi + "/save", body(taken["result"]["id"], "save", json::object(), json::object()),
                 doctor_)["code"],
            403);
}

// A western line's days may be left out (the line takes 1); sent, they are a whole number of days
// the visit keeps, or the save is refused.
TEST_F(Visits, WesternDaysAreCheckedAndKept) {
  const std::int64_t visit = received();
  // Zero, a negative, a fraction, text, a number above the upper bound and a list: each must be
  // refused and not rounded, cut or replaced by the default of 1.
  for (const json& days : {json(0), json(-1), json(1.5), json("abc"), json(3651), json::array()}) {
    json line = westernLine("B2504001", 1);
    line["days"] = days;
    json r = save(body(visit, "save", json::object(), western(json::array({line}))));
    EXPECT_EQ(r["code"], 400) << days.dump();
    EXPECT_EQ(r["message"], "请输入西药处方(1)第1行【天数】") << days.dump();
  }
  EXPECT_EQ(number("SELECT count(*) FROM visit_blocks WHERE visit_id = ?", {visit}), 0);
  json kept = westernLine("B2504001", 1);
  // Whole days sent as text are accepted and stored as the number 7; the second line leaves the
  // field out and takes 1, which gives the expected 7,1.
  kept["days"] = "7";
  json untold = westernLine("B2504001", 1);
  untold.erase("days");
  ASSERT_EQ(save(body(visit, "save", json::object(), western(json::array({kept, untold}))))["code"], 200);
  EXPECT_EQ(sqlite("SELECT group_concat(l.days) FROM visit_lines l JOIN visit_blocks b ON b.id = l.block_id "
                   "WHERE b.visit_id = ? ORDER BY l.position",
                   {visit}),
            "7,1");
}

// What the cashier holds is not the doctor's any more; the visit's other lines still are.
TEST_F(Visits, LinesPastOpenCannotChange) {
  const std::int64_t visit = received();
  ASSERT_EQ(save(body(visit, "submit", json::object(),
                      western({westernLine("B2504001", 2), westernLine("B2502003", 1)})))["code"],
            200);
  json pres = info(visit)["result"]["outpatientPrescription"];
  json lines = pres["prescriptionWesternList"][0]["prescriptionItems"];
  // The ids are the visit lines' own, taken from the loaded visit. The first line will be moved on
  // at the cashier's and the second left open.
  const std::int64_t charged = lines[0]["id"], open = lines[1]["id"];
  svc::Store store((dir_ / "business.db").string(), {});
  // The bill line is moved on directly in the table, found through the visit line it was filed
  // for. Status 3 is one that the visit treats as charged, as the message below shows.
  store.write(
      [&](svc::Db& db) { db.run("UPDATE charge_lines SET status = 3 WHERE visit_line_id = ?", {charged}); });

  json changed = pres;
  changed["prescriptionWesternList"][0]["prescriptionItems"][0]["count"] = 4;
  json r = save(body(visit, "save", json::object(), changed));
  EXPECT_EQ(r["code"], 400);
  EXPECT_EQ(r["message"], "西药处方(1)第1行已收费，不能修改");
  // Sent unchanged, or not sent at all, the charged line stays; the open one changes.
  json onlyOpen = pres;
  // Leaves the charged line out of the list and changes only the open one. A missing open line
  // could be read as removed, but a charged one has to survive being left out.
  onlyOpen["prescriptionWesternList"][0]["prescriptionItems"] = json::array({lines[1]});
  onlyOpen["prescriptionWesternList"][0]["prescriptionItems"][0]["count"] = 2;
  ASSERT_EQ(save(body(visit, "save", json::object(), onlyOpen))["code"], 200);
  // Counts are stored in thousandths, which keeps fractions such as 2.5 whole. The charged line
  // still holds the 2 it was submitted with, and the open one went from 1 to 2, so both read 2000.
  EXPECT_EQ(number("SELECT count FROM visit_lines WHERE id = ?", {charged}), 2000);
  EXPECT_EQ(number("SELECT count FROM visit_lines WHERE id = ?", {open}), 2000);

  // The charged line alone, a list that mixes it with the open one, and the whole block. A
  // deletion is all or nothing: the open line named beside the charged one must stay too, as the
  // count of 2 below checks.
  for (const json& del : {json{{"projectId", charged}}, json{{"projectIds", {open, charged}}},
                          json{{"id", pres["prescriptionWesternList"][0]["id"]}}}) {
    json d = post(kApi + "/prescription/delete", del, doctor_);
    EXPECT_EQ(d["code"], 400) << del;
  }
  EXPECT_EQ(number("SELECT count(*) FROM visit_lines WHERE id IN (?, ?)", {charged, open}), 2);
}

TEST_F(Visits, SettingsBoundTheChangesAndTheSubmit) {
  Headers admin = as("admin", "1");
  // Sends only the setting under test, for institution 1. The ASSERT is allowed here because the
  // lambda returns nothing, but it ends just the lambda and not the test.
  auto setting = [&](const json& s) {
    json b = s;
    b["merchantStoreId"] = 1;
    ASSERT_EQ(post("/merchant-api/v1/merchant/outpatient/setting/update", b, admin)["code"], 200);
  };
  const std::int64_t visit = received();
  // 6盒 are held of this batch: 7 are short.
  json shortStock = western(json::array({westernLine("B2510005", 7)}));
  setting({{"prescriptionInventoryNotEnough", false}});
  // A plain save passes with too little in stock; the stock is checked at the submit, the step
  // that files the bill.
  ASSERT_EQ(save(body(visit, "save", json::object(), shortStock))["code"], 200);
  json refused = save(body(visit, "submit", json::object(), info(visit)["result"]["outpatientPrescription"]));
  EXPECT_EQ(refused["code"], 400);
  // Looks for the sentence inside the message, so text around it does not matter. It has to name
  // the drug, the batch and the 6 boxes still available.
  EXPECT_NE(refused["message"].get<std::string>().find("阿奇霉素片 批号 B2510005 库存不足，剩余可用 6盒"),
            std::string::npos)
      << refused.dump();
  EXPECT_EQ(number("SELECT count(*) FROM charges WHERE source = 1"), 0);
  setting({{"prescriptionInventoryNotEnough", true}});
  // The same prescription as before is sent, so the setting alone makes the difference between
  // refusal and success.
  EXPECT_EQ(
      save(body(visit, "submit", json::object(), info(visit)["result"]["outpatientPrescription"]))["code"],
      200);

  // A visit of yesterday under "仅限当天": its prescriptions are fixed, its record is not.
  setting({{"prescriptionModifyTimeScope", 1}});
  svc::Store store((dir_ / "business.db").string(), {});
  store.write([&](svc::Db& db) {
    // Moves the visit itself back one day, in local time, since the limit is measured from the
    // visit's time and a test cannot wait a day.
    db.run("UPDATE outpatient_visits SET clinic_time = datetime('now', 'localtime', '-1 day') WHERE id = ?",
           {visit});
  });
  json pres = info(visit)["result"]["outpatientPrescription"];
  // The prescriptions go back just as they were loaded. They must count as unchanged, or the
  // record could not be saved once the time for changing prescriptions is over.
  json b = body(visit, "save", json::object(), pres);
  b["medicalRecord"]["doctorAdvice"] = "按时服药";
  EXPECT_EQ(save(b)["code"], 200);
  json more = pres;
  more["prescriptionWesternList"][0]["prescriptionItems"][0]["count"] = 1;
  EXPECT_EQ(save(body(visit, "save", json::object(), more))["message"], "已超过处方可修改时间，不能修改处方");
  json d = post(kApi + "/prescription/delete", {{"id", pres["prescriptionWesternList"][0]["id"]}}, doctor_);
  EXPECT_EQ(d["message"], "已超过处方可修改时间，不能修改处方");
  // The request refused a moment ago passes under the wider scope, which shows that the visit's
  // age was the only thing in its way.
  setting({{"prescriptionModifyTimeScope", 2}});
  EXPECT_EQ(save(body(visit, "save", json::object(), more))["code"], 200);
}

// The visit's prescription reaches the pharmacy with its usage and the doctor's advice, and the
// dispense record's registration finds the visit's record for the dispensing page's patient
// header; a registration never received answers its own department with an empty record.
TEST_F(Visits, APaidVisitReachesThePharmacyWithItsUsageAndRecord) {
  const std::int64_t visit = received();
  json line = westernLine("B2504001", 2);
  line["approach"] = "口服";
  json submitted = save(body(visit, "submit", json::object(), western(json::array({line}))));
  ASSERT_EQ(submitted["code"], 200) << submitted.dump();
  const std::int64_t bill = submitted["result"]["chargeId"];
  const Headers pharmacist = as("liuxr", "1");
  // The visit has only a western prescription, so the first group is the one to charge.
  const json group = charge(bill)["result"]["chargeGroups"][0];
  // The cashier submits the bill before paying it, naming the group and its line by their ids
  // alone; prices and counts stay as the doctor's submit filed them.
  ASSERT_EQ(post("/charge-api/v1/charge/save",
                 {{"operateFlag", "submit"},
                  {"id", bill},
                  {"chargeGroups",
                   {{{"id", group["id"]},
                     {"type", 1},
                     {"projectList", {{{"id", group["projectList"][0]["id"]}}}}}}}},
                 pharmacist)["code"],
            200);
  // The sum matches the bill exactly: 2 boxes at 12.80 make 25.60. The dispense record looked up
  // next is found by this bill's id.
  json paid = post("/charge-api/v1/charge/payment",
                   {{"chargeId", bill}, {"paymentType", 1}, {"paymentPrice", "25.60"}, {"isDispense", false}},
                   pharmacist);
  ASSERT_EQ(paid["code"], 200) << paid.dump();
  const std::string record = sqlite("SELECT id FROM dispense_records WHERE charge_id = ?", {bill});
  const json d = get("/dispense-api/v1/dispense/" + record, pharmacist)["result"];
  EXPECT_EQ(d["doctorAdvice"], "多喝水");
  // The usage is put together from the line's approach, frequency and days, separated by spaces;
  // the 3 days are the default of westernLine().
  EXPECT_EQ(d["dispenseGroupList"][0]["dispenseProjectList"][0]["usageInfo"], "口服 3次/日(tid) 3天");

  // The dispense record gives the registration as text, which goes into the query below as it is.
  // The conversion would throw if it were a number.
  const std::string reg = d["registrationId"];
  EXPECT_EQ(reg, sqlite("SELECT registration_id FROM outpatient_visits WHERE id = ?", {visit}));
  json r = get(kApi + "/medicalRecord/info?registrationId=" + reg, pharmacist);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const json& a = r["result"];
  // The same choice as in registration(), so the patient expected here is the one the visit was
  // made for.
  const std::string patient = "SELECT min(id) FROM patients WHERE store_id = 1";
  EXPECT_EQ(a["patientName"], sqlite("SELECT name FROM patients WHERE id = (" + patient + ")"));
  EXPECT_EQ(a["mobile"], sqlite("SELECT mobile FROM patients WHERE id = (" + patient + ")"));
  // The year difference less one while this year's birthday is still to come, as SQLite's
  // comparison gives 1 or 0. Someone born on 1990-08-15 is 36 - 1 = 35 on 2026-05-01 and 36 from
  // 2026-08-15.
  EXPECT_EQ(a["age"], number("SELECT (strftime('%Y', 'now', 'localtime') - strftime('%Y', birthday)) - "
                             "(strftime('%m-%d', 'now', 'localtime') < strftime('%m-%d', birthday)) "
                             "FROM patients WHERE id = (" +
                             patient + ")"));
  EXPECT_EQ(a["departmentName"], "内科");
  EXPECT_EQ(a["doctorName"], "王建国");
  EXPECT_EQ(a["clinicTime"], sqlite("SELECT clinic_time FROM outpatient_visits WHERE id = ?", {visit}));
  EXPECT_EQ(a["caseContent"]["chiefComplaint"], "咳嗽三天");
  EXPECT_EQ(a["caseContent"]["diagnosis"], "J06.900急性上呼吸道感染");
  // A field that the save did not send answers as an empty text and not as null.
  EXPECT_EQ(a["caseContent"]["presentHistory"], "");

  json waiting =
      get(kApi + "/medicalRecord/info?registrationId=" + std::to_string(registration()), pharmacist);
  ASSERT_EQ(waiting["code"], 200) << waiting.dump();
  EXPECT_EQ(waiting["result"]["departmentName"], "内科");
  EXPECT_EQ(waiting["result"]["caseContent"]["chiefComplaint"], "");
  // There is no visit yet to take a time from, but the patient header still has to show one.
  EXPECT_FALSE(waiting["result"]["clinicTime"].get<std::string>().empty());

  struct Case {
    std::string query;
    Headers who;
    int code;
    std::string message;
  };
  // The last case asks for the registration that was just read successfully, from another
  // institution. It must answer exactly like one that does not exist.
  for (const Case& c :
       std::vector<Case>{{"", pharmacist, 400, "请选择患者"},
                         {"?registrationId=999999", pharmacist, 404, "挂号记录不存在"},
                         {"?registrationId=" + reg, as("liuxr", "3"), 404, "挂号记录不存在"}}) {
    json refused = get(kApi + "/medicalRecord/info" + c.query, c.who);
    EXPECT_EQ(refused["code"], c.code) << c.query;
    EXPECT_EQ(refused["message"], c.message) << c.query;
  }
}

TEST_F(Visits, FinishingAndReopeningMoveTheRegistration) {
  const std::int64_t visit = received();
  // Posts the wanted state for this visit as its own doctor. The calls below depend on their
  // order, since each move is allowed only from the right state.
  auto status = [&](int to) {
    return post(kApi + "/updateStatus", {{"id", visit}, {"status", to}}, doctor_);
  };
  EXPECT_EQ(status(1)["code"], 400);  // not finished: nothing to reopen
  ASSERT_EQ(status(2)["code"], 200);
  EXPECT_EQ(registrationStatus(visit), 2);
  EXPECT_EQ(info(visit)["result"]["status"], 2);
  EXPECT_EQ(status(2)["message"], "该就诊已完成");
  // A finished visit refuses even a save without any blocks, and the message tells the doctor to
  // reopen it first.
  EXPECT_EQ(save(body(visit, "save", json::object(), json::object()))["message"], "该就诊已完成，请先修改");
  ASSERT_EQ(status(1)["code"], 200);
  EXPECT_EQ(registrationStatus(visit), 1);
  EXPECT_EQ(save(body(visit, "save", json::object(), json::object()))["code"], 200);
  // Only 1 and 2 are states that can be asked for; the visit is open again here, so the refusal is
  // due to the value.
  EXPECT_EQ(status(3)["code"], 400);
}

TEST_F(Visits, DeletingRemovesOpenBlocksAndLinesWithTheirUnpaidBillLines) {
  const std::int64_t visit = received();
  // The first block has three lines and a second block with one line is added next, so that each
  // form of deletion below has something of its own to remove.
  json pres = western({westernLine("B2504001", 1), westernLine("B2504001", 2), westernLine("B2502003", 1)});
  pres["prescriptionWesternList"].push_back(
      {{"id", ""}, {"subType", "1"}, {"prescriptionItems", json::array({westernLine("B2502003", 3)})}});
  json submitted = save(body(visit, "submit", json::object(), pres));
  ASSERT_EQ(submitted["code"], 200) << submitted.dump();
  const std::int64_t chargeId = submitted["result"]["chargeId"];
  json loaded = info(visit)["result"]["outpatientPrescription"]["prescriptionWesternList"];
  json lines = loaded[0]["prescriptionItems"];

  // projectId here carries the id of the visit's line and not of the drug. Two lines of the block
  // hold the same batch, so only the line's own id tells them apart.
  json one = post(kApi + "/prescription/delete", {{"projectId", lines[0]["id"]}}, doctor_);
  ASSERT_EQ(one["code"], 200) << one.dump();
  // The list mixes a number and a text, and both forms of the id must be understood.
  ASSERT_EQ(post(kApi + "/prescription/delete",
                 {{"projectIds", {lines[1]["id"], std::to_string(lines[2]["id"].get<std::int64_t>())}}},
                 doctor_)["code"],
            200);
  ASSERT_EQ(post(kApi + "/prescription/delete", {{"id", loaded[1]["id"]}}, doctor_)["code"], 200);
  json after = info(visit)["result"]["outpatientPrescription"]["prescriptionWesternList"];
  // Deleting a block by its id removes it, while the block whose lines were deleted one by one
  // stays as an empty prescription.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0]["prescriptionItems"].empty());
  EXPECT_TRUE(charge(chargeId)["result"]["chargeGroups"].empty());
  // The bill itself also stays, with no groups left and its total brought down to 0.
  EXPECT_EQ(sqlite("SELECT total_price FROM charges WHERE id = ?", {chargeId}), "0");

  // The line is already gone, so deleting it again answers 404; a request that names nothing to
  // delete is a 400.
  EXPECT_EQ(post(kApi + "/prescription/delete", {{"projectId", lines[0]["id"]}}, doctor_)["code"], 404);
  EXPECT_EQ(post(kApi + "/prescription/delete", json::object(), doctor_)["code"], 400);
  // Another institution's doctor cannot reach the block.
  EXPECT_EQ(post(kApi + "/prescription/delete", {{"id", after[0]["id"]}}, as("wangjg", "3"))["code"], 404);
}

// The seeded rules flag a demo visit of an upper respiratory infection on both levels through the
// insurance codes of seeded drugs: a drug outside its indications (两库) and an antibiotic the
// province does not want first (省医保).
TEST_F(Visits, SeededRulesFlagADemoVisitOnBothLevels) {
  // The rules are matched by insurance code, so the test starts from the goods' project code and
  // reads the insurance code from the seeded data.
  auto code = [&](const std::string& projectCode) {
    return sqlite("SELECT json_extract(body, '$.chsCode') FROM goods WHERE project_code = ?", {projectCode});
  };
  const std::string nifedipine = code("YP1008"), cefixime = code("YP1002");
  json r = post("/chs-api/v1/chs/ruleVersion/checkRule",
                {{"mainItemCodes", {nifedipine, cefixime}}, {"diagCodes", {"J06.900"}}}, doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  std::map<std::string, json> rows;
  // Keyed by the item's code so that the order of the answer does not matter. Both drugs must have
  // a row, even though each breaks a rule on one level only.
  for (const auto& row : r["result"]) rows[row["mainItemCode"]] = row;
  ASSERT_EQ(rows.size(), 2u) << r.dump();
  // Each drug is checked on both levels: violations holds the finding on the indications and
  // sxViolations the provincial one. The empty lists matter as much as the full ones, since they
  // show that a rule does not spill over to the other level.
  EXPECT_EQ(rows[nifedipine]["violations"].size(), 1u);
  EXPECT_TRUE(rows[nifedipine]["sxViolations"].empty());
  EXPECT_TRUE(rows[cefixime]["violations"].empty());
  EXPECT_EQ(rows[cefixime]["sxViolations"].size(), 1u);
}

}  // namespace

// A sealed or settled stay's money over real HTTP against the seeded demo hospital (institution 3):
// every writer of its fee lines and deposits refused naming the state, 解封 and 召回 reopening them,
// 结算 discharging the stay and freeing its bed with exactly the refund due left on the account, and
// processings racing a seal.
#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/inpatient-api/v1/inpatient";
const std::string kSettle = kApi + "/settlement";
// 王 (外科病区 B201 02): orders waiting for the nurse and drug executions at the pharmacy.
const std::string kWang = "330105198511119915";
// 林秀英 (内科一病区 A301 01): 1000.00 deposited, 400.00 used.
const std::string kLin = "330106194510108824";

class Seal : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    nurse_ = as("lixm", "3");
    doctor_ = as("wangjg", "3");
    pharmacist_ = as("zhanghaifeng", "3");
    admin_ = as("admin", "3");
    now_ = sqlite("SELECT datetime('now', 'localtime')");
  }
  std::int64_t inHospital(const std::string& idCard) {
    return number(
        "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = ? AND "
        "a.inpatient_status = 1",
        {idCard});
  }
  json move(const std::string& verb, std::int64_t stay) {
    return post(kSettle + "/" + verb,
                {{"admissionId", stay},
                 {"dischargeTime", now_},
                 {"applyTime", now_},
                 {"settlementType", "正常出院"},
                 {"payType", "07"}},
                nurse_);
  }
  json deposit(std::int64_t stay, const std::string& amount, int changeType) {
    return post(
        kApi + "/inpatientPrepayRecord/save",
        {{"inpatientAdmissionId", stay}, {"amount", amount}, {"changeType", changeType}, {"payType", "1"}},
        admin_);
  }
  json account(std::int64_t stay) {
    json r = get(kApi + "/inpatientPrepayAccount/" + std::to_string(stay), admin_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  }
  // The stay's executions waiting for the nurse (made by listing them), and at a pharmacy state.
  std::vector<std::int64_t> waiting(std::int64_t stay) {
    json r = post(kApi + "/doctorStation/pageOrderList",
                  {{"patientId", stay}, {"executeStatus", 4}, {"pageSize", 1000}}, nurse_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    std::vector<std::int64_t> ids;
    for (const auto& row : r["result"]["list"])
      if (row.contains("executeId") && row["executeId"].is_number()) ids.push_back(row["executeId"]);
    return ids;
  }
  std::int64_t atPharmacy(std::int64_t stay, int status) {
    return number(
        "SELECT min(id) FROM order_executions WHERE admission_id = ? AND status = ? AND cancelled_at IS NULL",
        {stay, status});
  }
  std::int64_t service(const std::string& name) {
    return number(
        "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 3 AND json_extract(body, "
        "'$.projectName') = ?",
        {name});
  }
  // The stay's money to the fen: deposits, fee lines, and what its batches hold.
  std::string money(std::int64_t stay) {
    return sqlite(
        "SELECT (SELECT coalesce(sum(amount), 0) FROM prepay_records WHERE admission_id = ?1) || '/' || "
        "(SELECT coalesce(sum(amount), 0) || ':' || count(*) FROM inpatient_fee_lines WHERE admission_id = "
        "?1) "
        "|| '/' || (SELECT group_concat(status) FROM order_executions WHERE admission_id = ?1) || '/' || "
        "(SELECT count(*) FROM medical_orders WHERE admission_id = ?1) || '/' || "
        "(SELECT sum(quantity) FROM inventory_batch)",
        {stay});
  }

  Headers nurse_, doctor_, pharmacist_, admin_;
  std::string now_;
};

// For a stay at 2 待结算 and at 3 已结算, each writer of its money is refused naming the state and
// the stay's deposits, fee lines, executions and stock are unchanged; 解封 (and 召回 then 解封)
// opens them again.
TEST_F(Seal, EveryWriterAsksTheSettlementState) {
  const std::int64_t stay = inHospital(kWang);
  const std::vector<std::int64_t> toProcess = waiting(stay);
  ASSERT_FALSE(toProcess.empty());
  const std::int64_t toDispatch = atPharmacy(stay, 101), toDispense = atPharmacy(stay, 102);
  const std::int64_t order =
      number("SELECT min(id) FROM medical_orders WHERE admission_id = ? AND order_type = 3", {stay});
  const std::string patient =
      sqlite("SELECT p.name FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE a.id = ?", {stay});
  struct Writer {
    const char* name;
    std::function<json()> call;
    std::string verb;
    bool batch;
  };
  const std::vector<Writer> writers = {
      {"billing",
       [&] {
         return post(
             kSettle + "/billing",
             {{"admissionId", stay},
              {"bills", json::array({{{"billTime", now_},
                                      {"rows", json::array({{{"type", 3},
                                                             {"projectId", service("腹部彩色多普勒超声")},
                                                             {"quantity", 1}}})}}})}},
             nurse_);
       },
       "记账", false},
      {"processOrder",
       [&] {
         return post(kApi + "/nursingStation/order/processOrder",
                     {{"executeIds", toProcess}, {"processTime", now_}}, nurse_);
       },
       "处理", true},
      {"dispatchOrders",
       [&] {
         return post(kApi + "/pharmacyStation/dispatchOrders",
                     {{"orderIds", json::array({toDispatch})}, {"executeDate", now_.substr(0, 10)}},
                     pharmacist_);
       },
       "调配", true},
      {"dispenseOrders",
       [&] {
         return post(kApi + "/pharmacyStation/dispenseOrders",
                     {{"orderIds", json::array({toDispense})}, {"executeDate", now_.substr(0, 10)}},
                     pharmacist_);
       },
       "发药", true},
      {"createOrder",
       [&] {
         return post(kApi + "/doctorStation/createOrder",
                     json::array({{{"admissionId", stay},
                                   {"orderMode", 2},
                                   {"orderSubType", 1},
                                   {"orderType", 3},
                                   {"orderName", "肌肉注射"},
                                   {"projectId", service("肌肉注射")},
                                   {"count", 1},
                                   {"price", 1}}}),
                     doctor_);
       },
       "开具医嘱", false},
      {"updateProject",
       [&] {
         return post(kApi + "/doctorStation/updateProject", {{"id", order}, {"count", 2}}, doctor_);
       },
       "修改医嘱", false},
      {"deposit", [&] { return deposit(stay, "100.00", 0); }, "收预交款", false},
      {"refund", [&] { return deposit(stay, "-0.01", 1); }, "退预交款", false},
  };
  auto allRefused = [&](const std::string& state) {
    const std::string before = money(stay);
    const json figures = account(stay);
    for (const auto& w : writers) {
      json r = w.call();
      std::string expected = w.batch ? patient + "：" : std::string();
      expected += "该患者";
      expected += state;
      expected += "，不能";
      expected += w.verb;
      EXPECT_EQ(r["message"], expected) << w.name << " " << r.dump();
      EXPECT_EQ(money(stay), before) << w.name;
    }
    const json after = account(stay);
    EXPECT_EQ(after["usedAmount"], figures["usedAmount"]);
    EXPECT_EQ(after["totalAmount"], figures["totalAmount"]);
  };

  ASSERT_EQ(move("close", stay)["code"], 200);
  allRefused("已封账");
  ASSERT_EQ(move("settle", stay)["code"], 200);
  allRefused("已结算");
  ASSERT_EQ(move("recall", stay)["code"], 200);
  allRefused("已封账");
  ASSERT_EQ(move("unseal", stay)["code"], 200);

  // Open again: the nurse processes, the doctor orders, a deposit is taken.
  json processed = post(kApi + "/nursingStation/order/processOrder",
                        {{"executeIds", toProcess}, {"processTime", now_}}, nurse_);
  EXPECT_EQ(processed["code"], 200) << processed.dump();
  EXPECT_EQ(writers[4].call()["code"], 200);
  EXPECT_EQ(deposit(stay, "100.00", 0)["code"], 200);
}

// 结算 discharges: 出院 at the dialog's time, bed status 4, the bed free; the refund due is paid
// once through the deposit refund, for exactly that amount; the patient is admissible again and the
// freed bed is given to another, after which 召回 is refused naming the bed and who lies in it.
TEST_F(Seal, SettlementDischargesAndLeavesTheRefundDue) {
  const std::int64_t stay = inHospital(kLin);
  const std::int64_t bed = number("SELECT bed_id FROM admissions WHERE id = ?", {stay});
  ASSERT_EQ(move("close", stay)["code"], 200);
  json future = post(kSettle + "/settle",
                     {{"admissionId", stay},
                      {"dischargeTime", "2999-01-01 00:00:00"},
                      {"settlementType", "正常出院"},
                      {"payType", "07"}},
                     nurse_);
  EXPECT_EQ(future["message"], "出院时间不能晚于当前时间");
  ASSERT_EQ(move("settle", stay)["code"], 200);
  EXPECT_EQ(sqlite("SELECT inpatient_status || '/' || discharge_date || '/' || bed_status FROM admissions "
                   "WHERE id = ?",
                   {stay}),
            "2/" + now_ + "/4");
  EXPECT_EQ(sqlite("SELECT status FROM ward_beds WHERE id = ?", {bed}), "0");
  EXPECT_EQ(sqlite("SELECT count(*) FROM admission_beds WHERE admission_id = ? AND is_current = 1", {stay}),
            "0");
  json a = account(stay);
  EXPECT_EQ(a["status"], 2);
  EXPECT_EQ(a["balanceAmount"], 600);
  // Found by the day it left: the admission list's 出院 and the settlement frame's 已结算.
  const std::string today = now_.substr(0, 10);
  auto ids = [](const json& r) {
    std::vector<std::int64_t> out;
    for (const auto& row : r["result"]["list"]) out.push_back(row["id"]);
    return out;
  };
  const std::vector<std::int64_t> justStay = {stay};
  EXPECT_EQ(ids(post(kApi + "/inpatientAdmission/page",
                     {{"inpatientStatus", 2},
                      {"startDate", today},
                      {"endDate", today},
                      {"pageNum", 1},
                      {"pageSize", 20}},
                     admin_)),
            justStay);
  EXPECT_EQ(ids(post(kApi + "/nursingStation/pageNursingStation",
                     {{"inpatientStatus", 2},
                      {"settlementStatus", 3},
                      {"dischargeDateStart", today},
                      {"dischargeDateEnd", today},
                      {"pageNum", 1},
                      {"pageSize", 20}},
                     nurse_)),
            justStay);

  EXPECT_EQ(deposit(stay, "-599.99", 1)["message"], "退款金额须为结算应退金额600.00元");
  EXPECT_EQ(deposit(stay, "10.00", 0)["message"], "该患者已结算，不能收预交款");
  json refunded = deposit(stay, "-600.00", 1);
  ASSERT_EQ(refunded["code"], 200) << refunded.dump();
  a = account(stay);
  EXPECT_EQ(a["status"], 3);
  EXPECT_EQ(a["balanceAmount"], 0);
  EXPECT_EQ(deposit(stay, "-600.00", 1)["message"], "该患者已结算，不能退预交款");
  EXPECT_EQ(move("recall", stay)["message"], "结算退款已退还患者，请先收回退款后再召回");

  // Another patient in the freed bed, then the same patient admitted again.
  const std::int64_t dept = number("SELECT dept_id FROM admissions WHERE id = ?", {stay});
  const std::int64_t ward = number("SELECT ward_id FROM admissions WHERE id = ?", {stay});
  auto admit = [&](const std::string& idCard) {
    json body = {
        {"patientId", number("SELECT id FROM patients WHERE id_card = ? AND store_id = 3", {idCard})},
        {"deptId", std::to_string(dept)},
        {"wardId", std::to_string(ward)},
        {"paymentType", "07"},
        {"admissionDate", now_},
        {"admissionStatus", "1"},
        {"admissionType", "1"},
        {"idCard", idCard}};
    return post(kApi + "/inpatientAdmission/save", body, admin_);
  };
  // 宋建平 waits for a bed in the same ward: the nurse gives him the freed one.
  const std::int64_t song = inHospital("330105197003031252");
  json assigned = post(kApi + "/nursingStation/assignBed",
                       {{"inpatientAdmissionStaffModel",
                         {{"admissionId", song},
                          {"chiefDoctorId", userId("wangjg")},
                          {"attendingDoctorId", userId("wangjg")},
                          {"primaryNurseId", userId("lixm")},
                          {"headNurseId", userId("zhouyt")}}},
                        {"inpatientBedRecordModel", {{"admissionId", song}, {"bedId", bed}}}},
                       nurse_);
  ASSERT_EQ(assigned["code"], 200) << assigned.dump();
  // The refund received back, 召回 still finds the bed taken.
  ASSERT_EQ(deposit(stay, "600.00", 0)["code"], 200);
  EXPECT_EQ(account(stay)["status"], 2);
  EXPECT_EQ(move("recall", stay)["message"], "A301病房01床已由宋建平入住，不能召回");
  json again = admit(kLin);
  EXPECT_EQ(again["code"], 200) << again.dump();
}

// A recall onto the free bed returns the stay to it and takes back the supplement received at 结算.
TEST_F(Seal, RecallReturnsToTheBedAndTakesBackTheSupplement) {
  const std::int64_t stay = inHospital(kWang);
  const std::int64_t bed = number("SELECT bed_id FROM admissions WHERE id = ?", {stay});
  // Used beyond the deposits: billed until the stay owes.
  json owe =
      post(kSettle + "/billing",
           {{"admissionId", stay},
            {"bills", json::array({{{"billTime", now_},
                                    {"rows", json::array({{{"type", 3},
                                                           {"projectId", service("腹部彩色多普勒超声")},
                                                           {"quantity", 100}}})}}})}},
           nurse_);
  ASSERT_EQ(owe["code"], 200) << owe.dump();
  const json before = account(stay);
  const std::int64_t owed = -std::llround(before["balanceAmount"].get<double>() * 100);
  ASSERT_GT(owed, 0);
  ASSERT_EQ(move("close", stay)["code"], 200);
  ASSERT_EQ(move("settle", stay)["code"], 200);
  json settled = account(stay);
  EXPECT_EQ(settled["balanceAmount"], 0);
  EXPECT_EQ(number("SELECT supplement_fen FROM inpatient_settlements WHERE admission_id = ? AND status = 1",
                   {stay}),
            owed);
  EXPECT_EQ(
      sqlite("SELECT pay_type FROM prepay_records WHERE admission_id = ? ORDER BY id DESC LIMIT 1", {stay}),
      "1");
  ASSERT_EQ(move("recall", stay)["code"], 200);
  EXPECT_EQ(
      sqlite(
          "SELECT inpatient_status || '/' || (discharge_date IS NULL) || '/' || bed_id || '/' || bed_status "
          "FROM admissions WHERE id = ?",
          {stay}),
      "1/1/" + std::to_string(bed) + "/2");
  EXPECT_EQ(sqlite("SELECT status FROM ward_beds WHERE id = ?", {bed}), "1");
  EXPECT_EQ(account(stay)["balanceAmount"], before["balanceAmount"]);
  EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_settlements WHERE admission_id = ?", {stay}), "1");
}

// 20 processings racing one seal, each of its own execution where the stay has enough: each is
// processed before the seal committed or refused naming the state, never booked after it; the
// seal then holds what was booked.
TEST_F(Seal, ProcessingsRacingASealNeverPassIt) {
  const std::int64_t stay = inHospital(kWang);
  const std::vector<std::int64_t> ids = waiting(stay);
  ASSERT_FALSE(ids.empty());
  const std::string patient =
      sqlite("SELECT p.name FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE a.id = ?", {stay});
  std::vector<std::string> answers(20);
  std::atomic<bool> sealed{false};
  std::vector<std::thread> threads;
  threads.reserve(answers.size() + 1);
  for (std::size_t t = 0; t < answers.size(); ++t)
    threads.emplace_back([&, t] {
      json r = post(kApi + "/nursingStation/order/processOrder",
                    {{"executeIds", json::array({ids[t % ids.size()]})}, {"processTime", now_}}, nurse_);
      answers[t] = r["code"] == 200 ? "ok" : r["message"].get<std::string>();
    });
  threads.emplace_back([&] { sealed = move("close", stay)["code"] == 200; });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(sealed.load());
  std::set<std::int64_t> done;
  for (std::size_t t = 0; t < answers.size(); ++t) {
    if (answers[t] == "ok") {
      EXPECT_TRUE(done.insert(ids[t % ids.size()]).second) << "processed twice";
      continue;
    }
    // Refused by the seal, or an execution another thread processed first.
    const bool bySeal = answers[t] == patient + "：该患者已封账，不能处理";
    const bool taken =
        answers[t].find("不能处理") != std::string::npos || answers[t].find("已被修改") != std::string::npos;
    EXPECT_TRUE(bySeal || taken) << answers[t];
  }
  for (std::int64_t id : ids)
    EXPECT_EQ(sqlite("SELECT status <> 100 FROM order_executions WHERE id = ?", {id}),
              done.count(id) ? "1" : "0")
        << id;
  const std::string used = account(stay)["usedAmount"].dump();
  json late =
      post(kApi + "/nursingStation/order/processOrder", {{"executeIds", ids}, {"processTime", now_}}, nurse_);
  EXPECT_EQ(late["message"], patient + "：该患者已封账，不能处理");
  EXPECT_EQ(account(stay)["usedAmount"].dump(), used);
}

}  // namespace

// The settlement office over real HTTP against the seeded demo hospital (institution 3): fees billed
// by hand at the stored prices, the fee views over them, and the settlement state machine with its
// amounts. 林秀英 is in hospital with 1000.00 deposited and 400.00 used.
#include <atomic>
#include <thread>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/inpatient-api/v1/inpatient/settlement";
const std::string kLin = "330106194510108824";

class Fees : public bustest::BusinessServer {
 protected:
  std::int64_t service(const std::string& name) {
    return number(
        "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 3 AND json_extract(body, "
        "'$.projectName') = ?",
        {name});
  }
  // 阿托伐他汀钙片 of the inpatient pharmacy: split price 5.10 per 片, retail 35.70 per 盒 of 7.
  json drug(const json& quantity, const std::string& unit) {
    return {{"type", 1},
            {"inventoryId", batch("B2407224")},
            {"quantity", quantity},
            {"countUnit", unit},
            {"price", 0.01}};
  }
  // 腹部彩色多普勒超声: 150.00 at the hospital's level.
  json ultrasound() { return {{"type", 3}, {"projectId", service("腹部彩色多普勒超声")}, {"quantity", 1}}; }
  json bill(std::int64_t stay, const json& rows, const std::string& time = "2026-12-17 09:00:00") {
    return {{"admissionId", stay}, {"bills", json::array({{{"billTime", time}, {"rows", rows}}})}};
  }
  json move(const std::string& verb, std::int64_t stay, const Headers& h) {
    return post(kApi + "/" + verb,
                {{"admissionId", stay},
                 {"dischargeTime", "2026-12-17 10:00:00"},
                 {"applyTime", "2026-12-17 10:00:00"},
                 {"settlementType", "正常出院"},
                 {"payType", "07"}},
                h);
  }
  json info(std::int64_t stay, const Headers& h) {
    json r = get(kApi + "/info/" + std::to_string(stay), h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  }
};

// Two bills of one request: each numbered by the server, the prices the stored batch's and service's
// in the counted unit whatever the row sends, the amount in fen, the drug taken from its batch, the
// lines the logged-in nurse's; the fee views then find them.
TEST_F(Fees, BillsArePricedStoredAndShown) {
  Headers nurse = as("lixm", "3");
  const std::int64_t stay = stayOf(kLin);
  const std::string stock = sqlite("SELECT quantity FROM inventory_batch WHERE batch_no = 'B2407224'");
  json body = bill(stay, json::array({drug(3, "片"), ultrasound()}));
  body["bills"].push_back({{"billTime", "2026-12-17 11:00:00"}, {"rows", json::array({drug("1", "盒")})}});
  json r = post(kApi + "/billing", body, nurse);
  ASSERT_EQ(r["code"], 200) << r.dump();
  ASSERT_EQ(r["result"]["billNos"].size(), 2u);
  EXPECT_NE(r["result"]["billNos"][0], r["result"]["billNos"][1]);
  EXPECT_EQ(r["result"]["totalAmount"], 201);  // 3 × 5.10 + 150.00 + 35.70
  const std::string first = r["result"]["billNos"][0];
  EXPECT_EQ(
      sqlite("SELECT group_concat(unit_price || '/' || quantity || '/' || amount, ' ') FROM "
             "(SELECT * FROM inpatient_fee_lines WHERE source = 'bill' AND admission_id = ? AND bill_no "
             "LIKE 'JZ%' ORDER BY id)",
             {stay}),
      "51000/3000/1530 1500000/1000/15000 357000/1000/3570");
  EXPECT_EQ(sqlite("SELECT DISTINCT u.username FROM inpatient_fee_lines f JOIN users u ON u.id = f.user_id "
                   "WHERE f.bill_no LIKE 'JZ%'"),
            "lixm");
  EXPECT_EQ(std::stoll(stock) - number("SELECT quantity FROM inventory_batch WHERE batch_no = 'B2407224'"),
            10000);  // 3 片 and 7 片, in thousandths
  EXPECT_EQ(
      sqlite("SELECT count(*) FROM stock_movement WHERE kind = 'dispensing' AND document_no = ?", {first}),
      "1");

  json a = info(stay, nurse);
  EXPECT_EQ(a["usedAmount"], 601);
  EXPECT_EQ(a["billedAmount"], 601);  // the seeded lines were billed by hand too
  EXPECT_EQ(a["refundAmount"], 399);
  EXPECT_EQ(a["supplementAmount"], 0);

  const std::string q = kApi + "/fee/page?admissionId=" + std::to_string(stay) + "&pageNum=1&pageSize=50";
  json items = get(q + "&view=item&keyword=b%E8%B6%85", nurse);  // "b超" matches no name or code
  EXPECT_EQ(items["result"]["total"], 0);
  items = get(q + "&view=item&orderType=1", nurse);
  ASSERT_EQ(items["result"]["total"], 2) << items.dump();    // the drug at two prices
  json details = get(q + "&view=detail&keyword=yp", nurse);  // lower case finds the upper-case code
  ASSERT_EQ(details["code"], 200) << details.dump();
  EXPECT_EQ(details["result"]["total"], 2);
  EXPECT_EQ(details["result"]["list"][0]["receiptNo"], r["result"]["billNos"][1]);
  EXPECT_EQ(details["result"]["list"][0]["price"], 35.7);
  EXPECT_EQ(details["result"]["list"][0]["executor"], "李晓梅");

  json groups = get(kApi + "/fee/groups?by=category&first=3&admissionId=" + std::to_string(stay), nurse);
  ASSERT_EQ(groups["code"], 200) << groups.dump();
  EXPECT_EQ(groups["result"]["firstKey"], "3");
  EXPECT_FALSE(groups["result"]["secondKey"].get<std::string>().empty());
  EXPECT_FALSE(groups["result"]["rows"].empty());
  json byDate = get(
      kApi + "/fee/groups?by=date&first=2026-12-17&second=" + first + "&admissionId=" + std::to_string(stay),
      nurse);
  ASSERT_EQ(byDate["code"], 200) << byDate.dump();
  EXPECT_EQ(byDate["result"]["secondKey"], first);
  EXPECT_EQ(byDate["result"]["rows"].size(), 2u);
}

// A bad bill books nothing: each refusal names its bill (and row), and a doctor may not bill.
TEST_F(Fees, BadBillsAreRefusedWhole) {
  Headers nurse = as("lixm", "3");
  const std::int64_t stay = stayOf(kLin);
  const std::string before = sqlite("SELECT count(*) FROM inpatient_fee_lines");
  const std::vector<std::pair<json, std::string>> cases = {
      {bill(stay, json::array({drug(0, "片")})), "新增单据1：第1行，数量必须为不小于1的整数"},
      {bill(stay, json::array({drug(1.5, "片")})), "新增单据1：第1行，数量必须为不小于1的整数"},
      {bill(stay, json::array({drug(1, "袋")})), "新增单据1：第1行，阿托伐他汀钙片不能按袋开具"},
      {bill(stay,
            json::array(
                {{{"type", 1}, {"inventoryId", batch("B2407019")}, {"quantity", 1}, {"countUnit", "盒"}}})),
       "新增单据1：第1行，药品批次不存在"},  // the clinic's batch
      {bill(stay, json::array({{{"type", 4}, {"quantity", 1}}})), "新增单据1：第1行，记账类别不正确"},
      {bill(stay, json::array({ultrasound()}), ""), "新增单据1：请选择记账时间"},
      {bill(stay, json::array({ultrasound()}), "2026-01-01 08:00:00"), "新增单据1：记账时间不能早于入院日期"},
      {bill(stay, json::array()), "新增单据1：请至少添加一条有效的记账项目"},
      {bill(stayOf("330105199702281028"), json::array({ultrasound()})), "该患者不在院，不能记账"},
  };
  for (const auto& [body, message] : cases) {
    json r = post(kApi + "/billing", body, nurse);
    EXPECT_EQ(r["message"], message) << body.dump();
  }
  json doctor = post(kApi + "/billing", bill(stay, json::array({ultrasound()})), as("wangjg", "3"));
  EXPECT_EQ(doctor["code"], 403) << doctor.dump();
  // A batch whose split price was set to 0 bills its box, never its tablets for nothing; a time
  // after now is refused.
  const std::string stock = sqlite("SELECT quantity FROM inventory_batch WHERE batch_no = 'B2407224'");
  ASSERT_EQ(post("/goods-api/v1/pharmacy/inventory/adjustPrice",
                 {{"id", batch("B2407224")}, {"splitPrice", 0}}, as("admin", "3"))["code"],
            200);
  EXPECT_EQ(post(kApi + "/billing", bill(stay, json::array({drug(2, "片")})), nurse)["message"],
            "新增单据1：第1行，阿托伐他汀钙片（批号B2407224）未设置拆零价，不能按片开具");
  EXPECT_EQ(post(kApi + "/billing", bill(stay, json::array({ultrasound()}), "2999-01-01 08:00:00"),
                 nurse)["message"],
            "新增单据1：记账时间不能晚于当前时间");
  EXPECT_EQ(sqlite("SELECT quantity FROM inventory_batch WHERE batch_no = 'B2407224'"), stock);
  EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_fee_lines"), before);
}

// 1 -> 封账 -> 2 -> 结算 -> 3 -> 召回 -> 2 -> 解封 -> 1; every other move refused naming the state,
// billing refused while sealed, the settlement kept with its amounts and marked when recalled.
TEST_F(Fees, TheStateMachineRefusesWrongMoves) {
  Headers nurse = as("lixm", "3");
  const std::int64_t stay = stayOf(kLin);
  auto refused = [&](const std::string& verb, const std::string& message) {
    json r = move(verb, stay, nurse);
    EXPECT_EQ(r["message"], message) << verb << r.dump();
  };
  refused("unseal", "该患者未封账，不能解封");
  refused("settle", "该患者未封账，不能结算");
  refused("recall", "该患者未封账，不能召回");
  ASSERT_EQ(move("close", stay, nurse)["code"], 200);
  EXPECT_EQ(info(stay, nurse)["settlementStatus"], 2);
  refused("close", "该患者待结算，不能封账");
  refused("recall", "该患者待结算，不能召回");
  EXPECT_EQ(post(kApi + "/billing", bill(stay, json::array({ultrasound()})), nurse)["message"],
            "该患者已封账，不能记账");

  json settled = move("settle", stay, nurse);
  ASSERT_EQ(settled["code"], 200) << settled.dump();
  refused("close", "该患者已结算，不能封账");
  refused("unseal", "该患者已结算，不能解封");
  refused("settle", "该患者已结算，不能结算");
  EXPECT_EQ(
      sqlite("SELECT prepay_fen || '/' || used_fen || '/' || self_pay_fen || '/' || supplement_fen || '/' || "
             "refund_fen || '/' || settlement_type || '/' || pay_type || '/' || discharge_time || '/' || "
             "(settlement_no LIKE 'JS%') FROM inpatient_settlements WHERE admission_id = ?",
             {stay}),
      "100000/40000/40000/0/60000/正常出院/07/2026-12-17 10:00:00/1");
  json a = info(stay, nurse);
  EXPECT_EQ(a["settlement"]["settlementType"], "正常出院");
  EXPECT_EQ(a["refundAmount"], 600);

  ASSERT_EQ(move("recall", stay, nurse)["code"], 200);
  EXPECT_EQ(sqlite("SELECT status || '/' || (recalled_at IS NOT NULL) FROM inpatient_settlements WHERE "
                   "admission_id = ?",
                   {stay}),
            "2/1");
  ASSERT_EQ(move("unseal", stay, nurse)["code"], 200);
  EXPECT_EQ(info(stay, nurse)["settlementStatus"], 1);
  EXPECT_TRUE(info(stay, nurse)["settlement"].is_null());

  // The settle form is required; a pharmacist has neither frame.
  json bare = post(kApi + "/close", {{"admissionId", stay}}, nurse);
  EXPECT_EQ(bare["code"], 200) << bare.dump();
  EXPECT_EQ(post(kApi + "/settle", {{"admissionId", stay}}, nurse)["message"], "请选择出院时间");
  EXPECT_EQ(move("unseal", stay, as("zhanghaifeng", "3"))["code"], 403);
}

// Two closes at once: one seals, the other finds the stay sealed.
TEST_F(Fees, TwoClosesAtOnceOneWins) {
  Headers nurse = as("lixm", "3");
  const std::int64_t stay = stayOf(kLin);
  std::atomic<int> sealed{0};
  std::vector<std::string> messages(2);
  std::vector<std::thread> threads;
  threads.reserve(2);
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      json r = move("close", stay, nurse);
      if (r["code"] == 200) ++sealed;
      messages[t] = r["message"];
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(sealed.load(), 1) << messages[0] << " / " << messages[1];
  EXPECT_TRUE(messages[0] == "该患者待结算，不能封账" || messages[1] == "该患者待结算，不能封账");
}

}  // namespace

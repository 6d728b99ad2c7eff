// The batch execution page's server side over real HTTP against the seeded demo hospital
// (institution 3): the ward tree narrowed to the stays with executions at the page's code (found
// before the day's executions are made), the order list whose codes select executions, and the
// processing of a batch: all or nothing, the service's fee line booked with it and summed by the
// stay's account.
#include <algorithm>
#include <cmath>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/inpatient-api/v1/inpatient";
// In hospital with orders to carry out: 林秀英 and 钱国强 (内科一病区, beds A301 01 and 02),
// 罗鹏 (外科病区), 梁志强 (中西医结合病区); 宋建平 (内科一病区) has none past the check.
const std::string kLin = "330106194510108824", kQian = "330105195804163515", kSong = "330105197003031252";

class BatchExecution : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    nurse_ = as("lixm", "3");
    qian_ = stayOf(kQian);
    now_ = sqlite("SELECT datetime('now', 'localtime')");
    today_ = now_.substr(0, 10);
    drug_ =
        sqlite("SELECT order_name FROM medical_orders WHERE admission_id = ? AND order_type = 1", {qian_});
  }
  std::int64_t stayOf(const std::string& idCard) {
    return number(
        "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = ? AND "
        "a.inpatient_status = 1",
        {idCard});
  }
  std::int64_t ward(const std::string& name) { return number("SELECT id FROM wards WHERE name = ?", {name}); }
  // The tree's request as the page sends it, with `more` on top; the stays' ids.
  std::vector<std::int64_t> tree(const json& more) {
    json body = {{"detail", ""}, {"pageNum", 1}, {"pageSize", 999}};
    body.update(more);
    json r = post(kApi + "/nursingStation/pageNursingStation", body, nurse_);
    EXPECT_EQ(r["code"], 200) << body.dump() << r.dump();
    std::vector<std::int64_t> ids;
    for (const auto& s : r["result"]["list"]) ids.push_back(s["id"]);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<std::int64_t> stays(std::initializer_list<std::string> idCards) {
    std::vector<std::int64_t> ids;
    for (const std::string& c : idCards) ids.push_back(stayOf(c));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // A patient's order list as the page sends it (the tree node's id as patientId, beside its
  // inpatient number), with `more` on top.
  json orders(std::int64_t stay, const json& more) {
    json body = {{"patientId", stay},
                 {"inpatientNo", sqlite("SELECT inpatient_no FROM admissions WHERE id = ?", {stay})},
                 {"pageSize", 1000}};
    body.update(more);
    json r = post(kApi + "/doctorStation/pageOrderList", body, nurse_);
    EXPECT_EQ(r["code"], 200) << body.dump() << r.dump();
    return r["result"]["list"];
  }
  // Stay ids in ascending order, with `more` added: the tree lists by ward and bed.
  static std::vector<std::int64_t> sorted(std::vector<std::int64_t> ids, std::int64_t more = 0) {
    if (more != 0) ids.push_back(more);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The execution id of the order named, of the stay's waiting ones.
  std::int64_t waiting(std::int64_t stay, const std::string& name) {
    for (const auto& row : orders(stay, {{"executeStatus", 4}}))
      if (row["orderName"] == name) return row["executeId"];
    ADD_FAILURE() << "no waiting execution of " << name;
    return 0;
  }
  json process(const json& ids, const json& processUser = json()) {
    json body = {{"executeIds", ids}, {"processTime", now_}};
    body["processUserId"] = processUser.is_null() ? json(userId("lixm")) : processUser;
    return post(kApi + "/nursingStation/order/processOrder", body, nurse_);
  }
  std::string executionState(std::int64_t id) {
    return sqlite("SELECT status FROM order_executions WHERE id = ?", {id});
  }

  Headers nurse_;
  std::int64_t qian_ = 0;
  std::string now_, today_, drug_;
};

// The tree's tab keeps the stays with executions at its code: 待处理 finds the stays whose orders
// would make the day's executions before any is made (the tree only reads), of one ward or of a
// list; what is processed moves the stay to 已处理 (a drug, waiting for its pharmacy) and 已完成
// (a service), where the pharmacy chosen keeps its own drugs and the orders of none.
TEST_F(BatchExecution, TreeTabsListTheStaysWithExecutionsAtTheCode) {
  const std::int64_t nk1 = ward("内科一病区"), wk = ward("外科病区");
  ASSERT_EQ(tree({{"inpatientStatus", 1}}),
            stays({kLin, kQian, "330105198511119915", "330105195507071131", kSong}));
  const auto waitingStays = stays({kLin, kQian, "330105198511119915", "330105195507071131"});
  // The demo's pharmacy work: drug executions already processed and waiting at the pharmacy.
  const auto atPharmacy = sorted(tree({{"tabStatus", 5}}));
  const std::string executions = sqlite("SELECT count(*) FROM order_executions");
  EXPECT_EQ(tree({{"tabStatus", 4}}), waitingStays);
  EXPECT_EQ(sqlite("SELECT count(*) FROM order_executions"), executions);
  EXPECT_EQ(tree({{"tabStatus", 4}, {"wardId", nk1}}), stays({kLin, kQian}));
  EXPECT_EQ(tree({{"tabStatus", 4}, {"wardId", json::array({nk1, wk})}}),
            stays({kLin, kQian, "330105198511119915"}));
  EXPECT_EQ(tree({{"tabStatus", 4}, {"date", sqlite("SELECT date('now', 'localtime', '-20 day')")}}),
            std::vector<std::int64_t>{});
  for (int tab : {6, 8}) EXPECT_TRUE(tree({{"tabStatus", tab}}).empty()) << tab;

  const std::int64_t drug = waiting(qian_, drug_), injection = waiting(qian_, "肌肉注射");
  ASSERT_EQ(process(json::array({drug, injection}))["code"], 200);
  EXPECT_EQ(executionState(drug), "101");
  const auto processed = sorted(atPharmacy, qian_);
  EXPECT_EQ(sorted(tree({{"tabStatus", 5}})), processed);
  EXPECT_EQ(tree({{"tabStatus", 6}, {"wardId", nk1}}), std::vector<std::int64_t>{qian_});
  EXPECT_TRUE(tree({{"tabStatus", 8}}).empty());
  // The processed drug is its pharmacy's; the finished service belongs to none.
  const std::int64_t pharmacy = number(
      "SELECT o.pharmacy_id FROM order_executions e JOIN medical_orders o ON o.id = e.order_id WHERE e.id = "
      "?",
      {drug});
  EXPECT_EQ(sorted(tree({{"tabStatus", 5}, {"pharmacyId", pharmacy}})), processed);
  EXPECT_TRUE(tree({{"tabStatus", 5}, {"pharmacyId", pharmacy + 1000}}).empty());
  EXPECT_EQ(tree({{"tabStatus", 6}, {"pharmacyId", pharmacy + 1000}}), std::vector<std::int64_t>{qian_});
  EXPECT_EQ(tree({{"tabStatus", 4}, {"pharmacyId", pharmacy + 1000}}), waitingStays);

  for (const auto& [filter, message] : std::vector<std::pair<json, std::string>>{
           {{{"tabStatus", 3}}, "状态不正确"},
           {{{"tabStatus", 4}, {"date", "2026-02-30"}}, "日期格式不正确"},
           {{{"tabStatus", 4}, {"pharmacyId", "x"}}, "药房不正确"}})
    EXPECT_EQ(post(kApi + "/nursingStation/pageNursingStation", filter, nurse_)["message"], message)
        << filter.dump();
}

// With executeStatus the rows are the stay's executions at the page's code, one each with the
// order's members; the other filters apply; 6 takes the status choice on the order's state, and
// 99 (待退药) answers none. Without it the list is the stay's orders.
TEST_F(BatchExecution, OrderListCodesSelectExecutions) {
  json rows = orders(qian_, {{"executeStatus", 4}});
  ASSERT_EQ(rows.size(), 4u) << rows.dump();
  for (const auto& row : rows) {
    EXPECT_GT(row["executeId"].get<std::int64_t>(), 0) << row.dump();
    EXPECT_EQ(row["executeStatus"], 100);
    EXPECT_EQ(row["executeDate"], today_);
    EXPECT_EQ(row["status"], 4);
  }
  EXPECT_EQ(orders(qian_, {{"executeStatus", 4}, {"orderType", 3}}).size(), 2u);
  EXPECT_EQ(orders(qian_, {{"executeStatus", 4}, {"orderMode", 2}}).size(), 1u);
  EXPECT_EQ(orders(qian_, {{"executeStatus", 4}, {"orderName", "血压"}}).size(), 1u);
  // The panel names the stay by admissionId; a stay's number that is not the stay's matches none.
  EXPECT_EQ(orders(qian_, {{"executeStatus", 4}, {"patientId", nullptr}, {"admissionId", qian_}}).size(), 4u);
  EXPECT_TRUE(orders(qian_, {{"executeStatus", 4}, {"inpatientNo", "ZY-NONE"}}).empty());
  EXPECT_EQ(orders(qian_, json::object()).size(), 4u);  // no code: the stay's orders

  const std::int64_t injection = waiting(qian_, "肌肉注射"), drug = waiting(qian_, drug_);
  ASSERT_EQ(process(json::array({injection, drug}))["code"], 200);
  EXPECT_EQ(orders(qian_, {{"executeStatus", 4}}).size(), 2u);
  json processed = orders(qian_, {{"executeStatus", 5}});
  ASSERT_EQ(processed.size(), 1u);
  EXPECT_EQ(processed[0]["executeId"], drug);
  EXPECT_EQ(processed[0]["executeStatus"], 101);
  EXPECT_EQ(processed[0]["processTime"], now_);
  EXPECT_EQ(processed[0]["executeNurseName"], "李晓梅");
  json finished = orders(qian_, {{"executeStatus", 6}});
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["executeId"], injection);
  EXPECT_EQ(finished[0]["unitPrice"], 3);
  EXPECT_EQ(finished[0]["amount"], 6);
  EXPECT_EQ(orders(qian_, {{"executeStatus", 6}, {"status", 5}}).size(), 1u);
  EXPECT_TRUE(orders(qian_, {{"executeStatus", 6}, {"status", 6}}).empty());
  EXPECT_TRUE(orders(qian_, {{"executeStatus", 6}, {"status", 99}}).empty());
  EXPECT_TRUE(orders(qian_, {{"executeStatus", 8}}).empty());
  EXPECT_EQ(post(kApi + "/doctorStation/pageOrderList", {{"patientId", qian_}, {"executeStatus", 3}},
                 nurse_)["message"],
            "状态不正确");
  EXPECT_EQ(post(kApi + "/doctorStation/pageOrderList", {{"patientId", qian_}, {"executeStatus", 4}},
                 as("liuxr", "3"))["code"],
            403);
}

// Processing books one fee line per service execution (3.00 × 2 = 6.00, a day of care 30.00), none
// for a free text or a drug; the stays' accounts and the detail's fee line are the lines'
// sums to the fen.
TEST_F(BatchExecution, ProcessingBooksTheServicesFees) {
  const std::int64_t lin = stayOf(kLin);
  const std::int64_t usedBefore = number("SELECT used_fen FROM admissions WHERE id = ?", {lin});
  const std::int64_t injection = waiting(qian_, "肌肉注射"), text = waiting(qian_, "测血压 每日两次"),
                     drug = waiting(qian_, drug_), linCare = waiting(lin, "一级护理");
  json r = process(json::array({injection, text, drug, linCare}));
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["count"], 4);
  EXPECT_EQ(
      sqlite("SELECT group_concat(execution_id || ':' || quantity || ':' || unit_price || ':' || amount || "
             "':' || source || ':' || item_kind || ':' || item_name || ':' || unit || ':' || user_id, ' ') "
             "FROM inpatient_fee_lines WHERE admission_id = ?",
             {qian_}),
      std::to_string(injection) +
          ":2000:30000:600:execution:service:肌肉注射:次:" + std::to_string(userId("lixm")));
  EXPECT_EQ(number("SELECT count(*) FROM inpatient_fee_lines WHERE execution_id IN (?, ?)", {text, drug}), 0);
  EXPECT_EQ(number("SELECT used_fen FROM admissions WHERE id = ?", {lin}), usedBefore + 3000);
  for (std::int64_t stay : {qian_, lin}) {
    const std::int64_t lines = number(
        "SELECT sum(amount) FROM inpatient_fee_lines WHERE admission_id = ? AND status IN (1, 2)", {stay});
    json account = get(kApi + "/inpatientPrepayAccount/" + std::to_string(stay), nurse_)["result"];
    EXPECT_EQ(std::llround(account["usedAmount"].get<double>() * 100), lines) << stay;
    EXPECT_EQ(number("SELECT used_fen FROM admissions WHERE id = ?", {stay}), lines) << stay;
  }
  json fee = get(kApi + "/nursingStation/" + std::to_string(qian_), nurse_)["result"]["feeInfo"];
  EXPECT_EQ(fee["usedFee"], "6.00");
  EXPECT_EQ(fee["todayFee"], "6.00");
  EXPECT_EQ(fee["balanceFee"], "2994.00");
}

// A batch holding one id that is no execution of the institution, or one already processed, is
// refused whole and names it; nothing is processed, booked or moved. The nurse named must be a
// nurse of the institution (0 is none).
TEST_F(BatchExecution, ABatchIsProcessedWholeOrNotAtAll) {
  const std::int64_t injection = waiting(qian_, "肌肉注射"), care = waiting(qian_, "一级护理");
  const std::string orderState =
      sqlite("SELECT group_concat(status) FROM medical_orders WHERE admission_id = ?", {qian_});
  auto unchanged = [&] {
    EXPECT_EQ(executionState(injection), "100");
    EXPECT_EQ(executionState(care), "100");
    EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_fee_lines WHERE admission_id = ?", {qian_}), "0");
    EXPECT_EQ(sqlite("SELECT group_concat(status) FROM medical_orders WHERE admission_id = ?", {qian_}),
              orderState);
  };
  const std::int64_t unknown = number("SELECT max(id) + 1000 FROM order_executions");
  json r = process(json::array({injection, unknown, care}));
  EXPECT_EQ(r["code"], 404);
  EXPECT_EQ(r["message"], "执行记录" + std::to_string(unknown) + "不存在");
  unchanged();
  for (const json& named : {json(0), json(userId("wangjg"))})
    EXPECT_EQ(process(json::array({injection, care}), named)["message"], "所选处理护士不是本机构的护士")
        << named.dump();
  unchanged();
  ASSERT_EQ(process(json::array({care}))["code"], 200);
  EXPECT_EQ(process(json::array({injection, care}))["message"],
            "医嘱【一级护理】的执行记录当前状态为已完成，不能处理");
  EXPECT_EQ(executionState(injection), "100");
  EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_fee_lines WHERE execution_id = ?", {injection}), "0");
}

}  // namespace

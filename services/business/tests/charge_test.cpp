// The cashier's bills over real HTTP: the save and submit of desk and visit lines priced from the
// store, the payment's amounts and its refusals, the bill's life cycle (close, 记账 and repayment),
// trace codes, the dispense record and the stock a payment with 同时发药 takes, the insurance
// settlement record and its two forms of revocation, and 退号 once the bill is charged.
#include <gtest/gtest.h>

#include "fixture.h"
#include "ledger.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/charge-api/v1/charge";
const std::string kSettlement = "/chs-api/v1/chs/settlement";

// A test builds a bill with save(), pays it with pay(), and checks it twice: as the API shows it
// through info(), and as it is stored through number(). Amounts are yuan in the API and fen in the
// tables, so 80.00 there is 8000 here.
class Charge : public bustest::BusinessServer {
 protected:
  // The helpers below send cashier_ with every request of their own, so it is filled once, after
  // the base has been set up.
  void SetUp() override {
    BusinessServer::SetUp();
    cashier_ = as("liuxr", "1");
  }

  // An empty answer becomes 0, so a row that does not exist and a stored 0 look the same to the
  // caller. Only the digits before a decimal point are read.
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    const std::string v = sqlite(sql, args);
    return v.empty() ? 0 : std::stoll(v);
  }
  // Counted in thousandths of the smallest unit: a box of 24 capsules is 24000. Tests divide by
  // 1000 for capsules and again by 24 for boxes.
  std::int64_t quantity(const std::string& batchNo) {
    return number("SELECT quantity FROM inventory_batch WHERE batch_no = ?", {batchNo});
  }
  // Searches institution 1, where cashier_ works. A name it does not have gives the id 0.
  std::int64_t service(const std::string& name) {
    return number(
        "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 1 AND "
        "json_extract(body, '$.projectName') = ?",
        {name});
  }
  // A desk line of a batch (type 6) or of a service (type 7).
  json drug(const std::string& batchNo, json num, const json& extra = json::object()) {
    // Without a unit the line is counted in boxes: 2 of B2504001 cost 25.60. The extra members are
    // merged last, so they can add a unit, trace codes or a saved line's id, and override what
    // stands here.
    json l = {{"inventoryId", batch(batchNo)}, {"projectType", 1}, {"num", num}};
    l.update(extra);
    return l;
  }
  json serviceLine(const std::string& name, json num) {
    return {{"serviceId", service(name)}, {"projectType", 2}, {"num", num}};
  }
  // The empty id marks a group that is not saved yet. Besides types 6 and 7 the tests use 5 for
  // herbs, whose usage carries the doseCount.
  json group(int type, const std::vector<json>& lines, json usage = json::object()) {
    return {{"id", ""}, {"type", type}, {"usageInfo", usage}, {"projectList", json(lines)}};
  }
  // An empty id starts a new bill, an existing one changes that bill. The flag "submit" moves the
  // bill on to payment, while "save" leaves it open for changes. Tests use extra for the payment
  // type the cashier intends.
  json save(json id, const std::vector<json>& groups, const std::string& flag = "submit",
            const json& extra = json::object()) {
    json body = {{"operateFlag", flag}, {"id", id}, {"chargeGroups", json(groups)}};
    body.update(extra);
    return post(kApi + "/save", body, cashier_);
  }
  // A desk bill of 常规心电图检查 (25.00) x 4: 100.00, submitted.
  std::int64_t hundred() {
    json r = save("", {group(7, {serviceLine("常规心电图检查", 4)})});
    EXPECT_EQ(r["code"], 200) << r.dump();
    EXPECT_EQ(r["result"]["paymentPrice"], "100.00");
    return r["result"]["id"];
  }
  json pay(std::int64_t id, json payable, const json& extra = json::object()) {
    // Pays in cash without a discount unless extra says otherwise. The payable is what the
    // cashier's page claims; the server works out its own and refuses a difference.
    json body = {{"chargeId", id},      {"paymentType", 1},        {"discount", ""},
                 {"discountPrice", ""}, {"paymentPrice", payable}, {"isDispense", false}};
    body.update(extra);
    return post(kApi + "/payment", body, cashier_);
  }
  // An entry names a line and how many of it come back. No amount is needed, as the server derives
  // it from what was paid.
  json refund(std::int64_t id, const json& entries) {
    return post(kApi + "/refund", {{"chargeId", id}, {"paymentType", 1}, {"refundList", entries}}, cashier_);
  }
  json info(std::int64_t id) { return get(kApi + "/info?id=" + std::to_string(id), cashier_)["result"]; }
  std::int64_t status(std::int64_t id) { return number("SELECT status FROM charges WHERE id = ?", {id}); }
  // Opens the server's own database file from the test and runs the ledger's check on it, so it
  // sees what the requests have committed. An empty list is the expected result.
  std::vector<std::int64_t> inconsistentBatches() {
    svc::Store store((dir_ / "business.db").string(), {});
    return business::ledger::inconsistentBatches(store.db());
  }
  // The cashier's 登记: a registration of the first patient with an empty bill; the bill's id.
  std::int64_t registeredBill() {
    // The answer carries the id of the bill, not of the registration; cancelRegistration finds the
    // way back from it.
    json body = {{"patient", {{"id", number("SELECT min(id) FROM patients WHERE store_id = 1")}}},
                 {"registration",
                  {{"type", 2},
                   {"source", 2},
                   {"clinicType", "普通门诊"},
                   {"paymentType", "1"},
                   {"doctorId", userId("wangjg")}}}};
    json r = post(kApi + "/store", body, cashier_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"]["id"];
  }
  json cancelRegistration(std::int64_t chargeId) {
    // The address takes the registration's id, which the bill refers to. It works only for a bill
    // that came from a registration, since a desk sale has none.
    const std::string reg = sqlite("SELECT registration_id FROM charges WHERE id = ?", {chargeId});
    return post("/outpatient-api/v1/patient/registration/cancel/" + reg, json::object(), as("qiantai", "1"));
  }

  Headers cashier_;
};

TEST_F(Charge, ThePaymentRecomputesTheAmountsAndRefusesOthers) {
  const std::int64_t id = hundred();
  struct Case {
    json discount, discountPrice, payable;
    std::string message;
  };
  // A discount of 8.5 leaves 85 of 100, and the discountPrice is taken off after that. Where a
  // discount itself breaks the rule, the payable agrees with it (0.5 gives 5.00, 11 gives 110.00,
  // 8.55 gives 85.50), so the refusal cannot be put down to a wrong sum. The last case is refused
  // for its third decimal.
  const std::vector<Case> cases = {
      {"8.5", 90, "0.00", "优惠金额须大于等于0且小于合计金额"},  // 90 above the discounted 85
      {"8.5", -1, "86.00", "优惠金额须大于等于0且小于合计金额"},
      {"0.5", 0, "5.00", "折扣须为1到10之间的数，最多一位小数"},
      {11, 0, "110.00", "折扣须为1到10之间的数，最多一位小数"},
      {"8.55", 0, "85.50", "折扣须为1到10之间的数，最多一位小数"},
      {"8.5", 5, "85.00", "应收金额与收费单不符（应收 80.00），请刷新后重试"},  // a tampered payable
      {"8.5", 5, "80.001", "应收金额格式错误"},
  };
  for (const Case& c : cases) {
    json r = pay(id, c.payable, {{"discount", c.discount}, {"discountPrice", c.discountPrice}});
    EXPECT_EQ(r["code"], 400) << c.discount << " " << c.payable;
    EXPECT_EQ(r["message"], c.message) << c.discount << " " << c.payable;
  }
  // After all the refusals the bill is still submitted (2) and no payment row has been left
  // behind.
  EXPECT_EQ(status(id), 2);
  EXPECT_EQ(number("SELECT count(*) FROM charge_payments"), 0);

  // 折扣 8.5 and 优惠 5 on 100: 80.00, booked under the cashier.
  json r = pay(id, "80.00", {{"discount", 8.5}, {"discountPrice", "5"}});
  ASSERT_EQ(r["code"], 200) << r.dump();
  json bill = info(id);
  EXPECT_EQ(bill["status"], 3);
  EXPECT_EQ(bill["statusName"], "已收费");
  EXPECT_EQ(bill["paymentPrice"], "80.00");
  EXPECT_EQ(bill["totalPrice"], "100.00");
  EXPECT_EQ(bill["discount"], 8.5);
  EXPECT_EQ(bill["discountPrice"], "5.00");
  EXPECT_EQ(bill["paymentType"], 1);
  ASSERT_EQ(bill["chargeRecords"].size(), 1u);
  EXPECT_EQ(bill["chargeRecords"][0]["paymentPrice"], "80.00");
  EXPECT_EQ(bill["chargeRecords"][0]["paymentTypeName"], "现金");
  // The cashier is taken from the login, as the request names none.
  EXPECT_EQ(number("SELECT cashier_id FROM charge_payments WHERE charge_id = ?", {id}), userId("liuxr"));
  EXPECT_EQ(number("SELECT amount FROM charge_payments WHERE charge_id = ?", {id}), 8000);
  const json& line = bill["chargeGroups"][0]["projectList"][0];
  EXPECT_EQ(line["status"], 3);
  EXPECT_EQ(line["paymentPrice"], 20);  // 80.00 over 4
  // The shares booked on the lines add up to the payment exactly, which lets later refunds add up
  // to it as well.
  EXPECT_EQ(number("SELECT sum(paid_price) FROM charge_lines WHERE charge_id = ?", {id}), 8000);
  EXPECT_EQ(pay(id, "80.00")["message"], "该收费单已收费，不能收费");
}

// A bill's total is a running total of its lines: the lines that carry it past the bound are
// refused with the whole save.
TEST_F(Charge, ABillsTotalStopsBeforeItOverflows) {
  const std::int64_t ecg = service("常规心电图检查");
  // The update is sent the stored service in full with only the prices changed, so the other
  // members keep passing the editors' rules.
  json record = json::parse(sqlite("SELECT body FROM docs WHERE id = ?", {ecg}));
  record["id"] = ecg;
  // All four prices are raised, so it does not matter which of them a bill is priced by.
  for (const char* price : {"price", "firstLevelPrice", "secondLevelPrice", "thirdLevelPrice"})
    record[price] = "9999999.9999";
  ASSERT_EQ(post("/goods-api/v1/medical/service/update", record, as("admin", "1"))["code"], 200);
  // Counted before the refused save, to show that not even an empty bill remains of it.
  const std::int64_t bills = number("SELECT count(*) FROM charges");
  // Eleven lines of just under 10^16 fen each pass the bound of 10^17.
  json r = save("", {group(7, std::vector<json>(11, serviceLine("常规心电图检查", 9999999)))});
  EXPECT_EQ(r["message"], "收费金额过大") << r.dump();
  EXPECT_EQ(number("SELECT count(*) FROM charges"), bills);
  // Ten are a bill.
  EXPECT_EQ(save("", {group(7, std::vector<json>(10, serviceLine("常规心电图检查", 9999999)))})["code"], 200);
}

// The states of a bill as the tests read them: 1 saved (待收费), 2 submitted (收费中), 3 paid, 4
// refunded whole, 0 closed, 6 charged to account and 7 repaid. The four bills below take different
// ways through them.
TEST_F(Charge, TheBillMovesOnlyAlongItsLifeCycle) {
  // 挂单 keeps the bill 待收费: no payment before the submit; it may be closed.
  json parked = save("", {group(7, {serviceLine("血常规", 1)})}, "save");
  ASSERT_EQ(parked["code"], 200) << parked.dump();
  EXPECT_EQ(parked["message"], "挂单成功");
  const std::int64_t one = parked["result"]["id"];
  EXPECT_EQ(status(one), 1);
  EXPECT_EQ(pay(one, "18.00")["message"], "该收费单尚未提交，请先提交后再收费");
  ASSERT_EQ(post(kApi + "/close?id=" + std::to_string(one), json::object(), cashier_)["code"], 200);
  EXPECT_EQ(status(one), 0);
  // Closing reaches the lines too, but a closed line is 5 where the closed bill is 0.
  EXPECT_EQ(number("SELECT status FROM charge_lines WHERE charge_id = ?", {one}), 5);
  EXPECT_EQ(post(kApi + "/close?id=" + std::to_string(one), json::object(), cashier_)["message"],
            "该收费单已退，不能关闭");
  EXPECT_EQ(save(one, {})["message"], "该收费单已退，不能修改");

  // Submitted (收费中) it may still be closed; submitted again it stays as it is.
  const std::int64_t two = hundred();
  // The 血常规 line sent here would make the bill 18.00. The answer is a success with the old 100.00,
  // so the new line is passed over without an error.
  EXPECT_EQ(save(two, {group(7, {serviceLine("血常规", 1)})})["result"]["paymentPrice"], "100.00");
  ASSERT_EQ(post(kApi + "/close?id=" + std::to_string(two), json::object(), cashier_)["code"], 200);
  EXPECT_EQ(status(two), 0);

  // Paid it is closed no more; a discount of 0 counts as none.
  const std::int64_t three = hundred();
  ASSERT_EQ(pay(three, "100.00", {{"discount", 0}})["code"], 200);
  EXPECT_EQ(post(kApi + "/close?id=" + std::to_string(three), json::object(), cashier_)["message"],
            "该收费单已收费，不能关闭");

  // 记账: 6 with the amount due, repaid up to it, 7 once paid off.
  const std::int64_t four = hundred();
  // Payment type 2 charges to account. The discount of 9 turns 100.00 into 90.00, and that reduced
  // sum becomes the debt.
  ASSERT_EQ(pay(four, "90.00", {{"paymentType", 2}, {"discount", 9}})["code"], 200);
  EXPECT_EQ(status(four), 6);
  EXPECT_EQ(info(four)["repaymentPrice"], "90.00");
  // The amount is passed on as text or as a number, whichever the call below gives.
  auto repay = [&](json amount) {
    return post(kApi + "/repayment", {{"chargeId", four}, {"paymentType", 1}, {"paymentPrice", amount}},
                cashier_);
  };
  // One fen above the debt is already too much, and nothing is taken in part: the next repayment
  // still starts from 90.00.
  EXPECT_EQ(repay("90.01")["message"], "还款金额不能大于待还金额");
  ASSERT_EQ(repay("40")["code"], 200);
  EXPECT_EQ(status(four), 6);
  // 90.00 less the 40 just repaid.
  EXPECT_EQ(info(four)["repaymentPrice"], "50.00");
  ASSERT_EQ(repay(50)["code"], 200);
  EXPECT_EQ(status(four), 7);
  EXPECT_EQ(repay(1)["message"], "该收费单无待还金额");
  // The charge to account and the two repayments each have a record of their own.
  EXPECT_EQ(info(four)["chargeRecords"].size(), 3u);
  EXPECT_EQ(post(kApi + "/repayment", {{"chargeId", three}, {"paymentType", 1}, {"paymentPrice", 1}},
                 cashier_)["message"],
            "该收费单无待还金额");
  // The 记账 list holds the bill charged to account, the 收费 list the others.
  json account = get(kApi + "/list?type=2", cashier_)["result"];
  ASSERT_EQ(account.size(), 1u);
  EXPECT_EQ(account[0]["id"], four);
  EXPECT_EQ(account[0]["statusName"], "已还");
  // Bills one and two, both closed, and the paid bill three: closed bills stay listed.
  EXPECT_EQ(get(kApi + "/list?type=1", cashier_)["result"].size(), 3u);
}

TEST_F(Charge, DeskLinesArePricedFromTheStoreAndShortStockIsLeftOut) {
  // A sent price and amount are ignored: 阿莫西林胶囊 of B2504001 is 12.80 a box.
  json r =
      save("", {group(6, {drug("B2504001", 2, {{"price", 0.01}, {"countPrice", "0.02"}, {"unit", "盒"}})})},
           "save");
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::int64_t id = r["result"]["id"];
  // 2 x 12.80, where the price sent would have made 0.02.
  EXPECT_EQ(r["result"]["paymentPrice"], "25.60");
  json line = info(id)["chargeGroups"][0]["projectList"][0];
  EXPECT_EQ(line["price"], 12.8);
  EXPECT_EQ(line["countPrice"], "25.60");
  EXPECT_TRUE(info(id)["registration"].is_null());  // a desk sale without a visit

  // The smallest unit sells at the split price; the herbs count per dose times the doses.
  const std::int64_t herbSplit =
      number("SELECT split_price FROM inventory_batch WHERE batch_no = 'B2510066'");
  // The first group sends the saved line's id, so that line changes from 2 boxes to 5 capsules
  // instead of a second one being added. The herb line is new, with 10 a dose for 7 doses.
  json more = save(id,
                   {group(6, {drug("B2504001", 5, {{"id", line["id"]}, {"unit", "粒"}})}),
                    group(5, {drug("B2510066", 10)}, {{"doseCount", 7}})},
                   "save");
  ASSERT_EQ(more["code"], 200) << more.dump();
  json bill = info(id);
  // Keyed by type, so that the checks do not depend on the order in which the groups come back.
  std::map<int, json> groups;
  for (const auto& g : bill["chargeGroups"]) groups[g["type"].get<int>()] = g;
  EXPECT_EQ(groups[6]["projectList"].size(), 1u);
  EXPECT_EQ(groups[6]["projectList"][0]["countPrice"], "2.75");  // 5 x 0.55
  // num stays the quantity of one dose; totalCount is the one multiplied by the doses, 10 x 7.
  const json& herb = groups[5]["projectList"][0];
  EXPECT_EQ(herb["num"], 10);
  EXPECT_EQ(herb["totalCount"], 70);
  // The split price is in hundredths of a fen, and adding 50 before the division rounds half up. A
  // price of 3500 (0.35 yuan) would give (245000 + 50) / 100 = 2450 fen. Rounding once over all 70
  // equals rounding per dose as long as one dose costs whole fen.
  const std::int64_t herbFen = (herbSplit * 70 + 50) / 100;
  EXPECT_EQ(number("SELECT amount FROM charge_lines WHERE id = ?", {herb["id"].get<std::int64_t>()}),
            herbFen);

  // Refused lines leave the bill as it was.
  const std::string total = sqlite("SELECT total_price FROM charges WHERE id = ?", {id});
  // Each entry is one group sent as the whole content of the save: a unit the drug is not sold in,
  // a quantity of 0, an unknown batch, an unknown service and a dose count of 0.
  for (const auto& [lines, message] : std::vector<std::pair<json, std::string>>{
           {group(6, {drug("B2504001", 1, {{"unit", "箱"}})}), "阿莫西林胶囊不能按箱销售"},
           {group(6, {drug("B2504001", 0)}), "阿莫西林胶囊的数量须大于0"},
           {group(6, {{{"inventoryId", 999999}, {"num", 1}}}), "药品批次不存在"},
           {group(7, {{{"serviceId", 999999}, {"num", 1}}}), "医疗服务项目不存在"},
           {group(5, {drug("B2510066", 1)}, {{"doseCount", 0}}), "剂数须为1到999的整数"}}) {
    json refused = save(id, {lines}, "save");
    EXPECT_EQ(refused["message"], message) << lines.dump();
  }
  // The refused groups would each have replaced the lines, so an unchanged total shows that the
  // old ones still stand.
  EXPECT_EQ(sqlite("SELECT total_price FROM charges WHERE id = ?", {id}), total);

  // A line its batch cannot cover is 0 and left out of the total; alone it leaves nothing to charge.
  const std::int64_t boxes = quantity("B2502003") / 1000 / 24;  // 24 capsules a box
  json shortBill = save("", {group(6, {drug("B2502003", boxes + 1)})});
  EXPECT_EQ(shortBill["message"], "暂无收费项目");
  json mixed = save("", {group(6, {drug("B2502003", boxes + 1), drug("B2504001", 1)})});
  ASSERT_EQ(mixed["code"], 200) << mixed.dump();
  // Only the one box of B2504001 is counted; the short line does not stop the rest of the bill.
  EXPECT_EQ(mixed["result"]["paymentPrice"], "12.80");
  json shortLine = info(mixed["result"]["id"])["chargeGroups"][0]["projectList"][0];
  EXPECT_EQ(shortLine["status"], 0);
  // The short line reports what the batch does hold, in capsules and not in boxes.
  EXPECT_EQ(shortLine["minNum"], quantity("B2502003") / 1000);

  // A saved desk line of a 待收费 bill may be deleted; a paid one not.
  ASSERT_EQ(post(kApi + "/project/delete", {{"id", herb["id"]}}, cashier_)["code"], 200);
  // The herb was the only line of its group, and the group goes with it.
  EXPECT_EQ(info(id)["chargeGroups"].size(), 1u);
  // This bill was submitted, so its line may no longer be deleted although nothing has been paid.
  EXPECT_EQ(post(kApi + "/project/delete",
                 {{"id", info(mixed["result"]["id"])["chargeGroups"][0]["projectList"][1]["id"]}},
                 cashier_)["message"],
            "该收费单收费中，不能删除项目");
}

TEST_F(Charge, TraceCodesAreHeldToTheLineAndTheBill) {
  const std::string a = "81001000000000000011", b = "81001000000000000012", c = "81001000000000000013";
  // Codes travel with the save before the submit.
  json r = save("",
                {group(6, {drug("B2504001", 2, {{"traceCodeList", {{{"traceCode", a}, {"splitFlag", 0}}}}}),
                           drug("B2407004", 1)})},
                "save");
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::int64_t id = r["result"]["id"];
  json lines = info(id)["chargeGroups"][0]["projectList"];
  // Named after the quantities of their lines: two is the id of the line with 2 boxes, one that of
  // the line with 1.
  const json two = lines[0]["id"], one = lines[1]["id"];
  ASSERT_EQ(lines[0]["traceCodeList"].size(), 1u);
  // The list sent stands for all the codes of the line: a code it leaves out is removed, unless it
  // has been reported.
  auto saveCodes = [&](const json& line, const std::vector<std::string>& codes) {
    json list = json::array();
    for (const auto& code : codes) list.push_back({{"traceCode", code}, {"splitFlag", 0}});
    return post(kApi + "/project/traceCode/save", {{"chargeProjectId", line}, {"traceCodeList", list}},
                cashier_);
  };
  // The bill is only saved so far, and this endpoint takes codes for a submitted bill alone.
  EXPECT_EQ(saveCodes(two, {a, b})["message"], "仅收费中的收费单可以保存追溯码");
  // Submits the same two lines without their traceCodeList. The code saved earlier must survive
  // that, because a case below expects it to be held by the first line.
  ASSERT_EQ(save(id, {group(6, {{{"id", two}, {"inventoryId", batch("B2504001")}, {"num", 2}},
                                {{"id", one}, {"inventoryId", batch("B2407004")}, {"num", 1}}})})["code"],
            200);

  struct Case {
    json line;
    std::vector<std::string> codes;
    std::string message;
  };
  // Three codes for a quantity of 2, one code twice in a list, a code of the other line, and a
  // code of 65 characters.
  for (const Case& k : std::vector<Case>{{two, {a, b, c}, "溯源码数量不能大于项目数量，请删除后添加~"},
                                         {two, {a, a}, "该追溯码已存在：" + a},
                                         {one, {a}, "该追溯码已存在：" + a},  // held by the other line
                                         {two, {std::string(65, '8')}, "追溯码格式错误"}}) {
    json refused = saveCodes(k.line, k.codes);
    EXPECT_EQ(refused["code"], 400);
    EXPECT_EQ(refused["message"], k.message) << k.codes.size();
  }
  ASSERT_EQ(saveCodes(two, {a, b})["message"], "溯源码添加成功");
  json list = get(kApi + "/project/traceCode/list?projectId=" + two.dump(), cashier_)["result"];
  ASSERT_EQ(list.size(), 2u);

  // Reported to the insurance, a code stays on its line even when the dialog leaves it out.
  json update =
      post(kApi + "/project/traceCode/status/update", json::array({json::array({list[0]["id"]})}), cashier_);
  ASSERT_EQ(update["code"], 200) << update.dump();
  // The empty list drops b, which was not reported, while the reported code stays.
  ASSERT_EQ(saveCodes(two, {})["code"], 200);
  list = get(kApi + "/project/traceCode/list?projectId=" + two.dump(), cashier_)["result"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], 1);
  // The ids are expected as a list; an object is refused.
  EXPECT_EQ(post(kApi + "/project/traceCode/status/update", {{"a", 1}}, cashier_)["code"], 400);
  // To another institution the line does not exist: the answer is 404, with nothing of its codes.
  EXPECT_EQ(get(kApi + "/project/traceCode/list?projectId=" + two.dump(), as("liuxr", "3"))["code"], 404);
}

TEST_F(Charge, APaymentFilesTheDispenseRecordAndDispensesAtOnceWhenAsked) {
  const std::int64_t before = quantity("B2504001");
  json r = save("", {group(6, {drug("B2504001", 2)}), group(7, {serviceLine("血常规", 1)})});
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::int64_t waiting = r["result"]["id"];
  // 25.60 for the two boxes and 18.00 for the 血常规.
  ASSERT_EQ(pay(waiting, "43.60")["code"], 200);
  // Without isDispense a payment only files the record, with status 1 for waiting; the stock is
  // taken when the drugs are handed out.
  EXPECT_EQ(quantity("B2504001"), before);
  EXPECT_EQ(number("SELECT status FROM dispense_records WHERE charge_id = ?", {waiting}), 1);
  EXPECT_EQ(number("SELECT count(*) FROM dispense_lines l JOIN dispense_records d ON d.id = l.record_id "
                   "WHERE d.charge_id = ?",
                   {waiting}),
            1);  // the service is no drug

  json now = save("", {group(6, {drug("B2504001", 2)})});
  const std::int64_t dispensed = now["result"]["id"];
  ASSERT_EQ(pay(dispensed, "25.60", {{"isDispense", true}})["code"], 200);
  // Two boxes of 24 capsules, in the ledger's own scale.
  EXPECT_EQ(quantity("B2504001"), before - business::ledger::kQuantityScale * 2 * 24);
  // Status 2 is dispensed: the payment has done both steps at once.
  EXPECT_EQ(number("SELECT status FROM dispense_records WHERE charge_id = ?", {dispensed}), 2);
  // Counted over the whole table, so this also shows that the first bill, which is still waiting,
  // has moved no stock.
  EXPECT_EQ(
      number("SELECT count(*) FROM stock_movement WHERE kind = 'deskSale' AND document_type = 'charge'"), 1);
  EXPECT_TRUE(inconsistentBatches().empty());

  // What the batch cannot give refuses the whole payment.
  const std::int64_t left = quantity("B2502003") / 1000 / 24;
  json all = save("", {group(6, {drug("B2502003", left)})});
  ASSERT_EQ(all["code"], 200) << all.dump();
  const std::int64_t allId = all["result"]["id"];
  svc::Store store((dir_ / "business.db").string(), {});
  // One box is locked after the bill was accepted. The save therefore finds enough stock, and the
  // shortage first shows in the payment.
  store.write([&](svc::Db& db) {
    business::ledger::lock(db, batch("B2502003"), business::ledger::kQuantityScale * 24);
  });
  json refused = pay(allId, all["result"]["paymentPrice"], {{"isDispense", true}});
  EXPECT_EQ(refused["code"], 400);
  // Only the key word is looked for, as the message may name more than that.
  EXPECT_NE(refused["message"].get<std::string>().find("库存不足"), std::string::npos) << refused.dump();
  // The payment is undone as a whole: the bill is still submitted, and no dispense record has been
  // filed.
  EXPECT_EQ(status(allId), 2);
  EXPECT_EQ(number("SELECT count(*) FROM dispense_records WHERE charge_id = ?", {allId}), 0);
  EXPECT_TRUE(inconsistentBatches().empty());
}

TEST_F(Charge, TheSettlementBooksTheBillAndIsRevokedInEitherForm) {
  // A line the insurance cannot take is refused before the submit locks the bill.
  json refused = save("", {group(6, {drug("B2504001", 1)})}, "submit", {{"paymentType", 6}});
  EXPECT_EQ(refused["message"], "项目【阿莫西林胶囊】不支持医保，请选择其他支付方式");
  // Counts over the whole table, so it must come before the next line, where hundred() submits a
  // bill.
  EXPECT_EQ(number("SELECT count(*) FROM charges WHERE status = 2"), 0);
  // Payment type 6 is booked by the settlement alone; the ordinary payment refuses it even with
  // the right amount.
  EXPECT_EQ(pay(hundred(), "100.00", {{"paymentType", 6}})["message"], "医保支付请通过医保结算完成");

  const std::int64_t id = registeredBill();
  ASSERT_EQ(save(id, {group(7, {serviceLine("常规心电图检查", 4)})}, "submit", {{"paymentType", 6}})["code"],
            200);
  // The reason given for refusing the cancellation follows the bill's state: here being charged,
  // later settled, then paid but not refunded.
  EXPECT_EQ(cancelRegistration(id)["message"], "该挂号的收费单正在收费中，不能退号");
  const std::string chargeId = std::to_string(id);
  // Status 1 is a settlement and 2 a revocation, which carries the same sums with a minus and
  // names the original in orginSettleId. The fund's 70.50 and the patient's 29.5 make up the 100.
  // One is sent as text and the other as a number, so both forms are read. setlinfoJson is the
  // insurance's answer as text.
  auto settle = [&](const std::string& setlId, int st, const std::string& orig = "") {
    return post(kSettlement + "/save",
                {{"chargeId", chargeId},
                 {"setlId", setlId},
                 {"orginSettleId", orig},
                 {"mdtrtId", "M1"},
                 {"psnNo", "P1"},
                 {"medfeeSumamt", st == 1 ? 100 : -100},
                 {"fundPaySumamt", st == 1 ? "70.50" : "-70.50"},
                 {"psnCashPay", st == 1 ? 29.5 : -29.5},
                 {"status", st},
                 {"setlinfoJson", R"({"setl_id":")" + setlId + R"(","med_type":"11"})"}},
                cashier_);
  };
  // Asks again on every call, so it gives the settlement in force at that moment, or null when
  // there is none.
  auto standing = [&] {
    return get(kSettlement + "/queryByCharge?chargeId=" + chargeId, cashier_)["result"];
  };

  ASSERT_EQ(settle("S1", 1)["code"], 200);
  // The settlement takes the place of the payment: saving it is enough to make the bill paid.
  EXPECT_EQ(status(id), 3);
  EXPECT_EQ(info(id)["paymentType"], 6);
  // The payment booked is the full 100.00, the patient's cash share included, not only what the
  // fund pays.
  EXPECT_EQ(number("SELECT amount FROM charge_payments WHERE charge_id = ? AND payment_type = 6", {id}),
            10000);
  EXPECT_EQ(number("SELECT fund_pay_sumamt FROM chs_settlements WHERE setl_id = 'S1'"), 7050);
  // This value was sent only inside setlinfoJson, so it must have been read out of that text.
  EXPECT_EQ(sqlite("SELECT med_type FROM chs_settlements WHERE setl_id = 'S1'"), "11");
  EXPECT_EQ(standing()["setlId"], "S1");
  EXPECT_EQ(standing()["psnNo"], "P1");
  EXPECT_EQ(standing()["medfeeSumamt"], 100);  // as the insurance answered
  EXPECT_EQ(cancelRegistration(id)["message"], "该挂号已完成医保结算，请先在收费页撤销结算（2208）后再退号");
  // While S1 stands, a settlement under another number is refused, as the bill would otherwise be
  // settled twice.
  EXPECT_EQ(settle("S9", 1)["message"], "该收费单已存在有效医保结算，请先撤销");
  const json insuredLine = info(id)["chargeGroups"][0]["projectList"][0]["id"];
  // The right line and quantity do not help: the revocation has to come before the refund.
  EXPECT_EQ(refund(id, {{{"id", insuredLine}, {"refundNum", 4}}})["message"],
            "该收费单的医保结算尚未撤销，请先撤销医保结算后再退费");
  ASSERT_EQ(settle("S1", 1)["code"], 200);  // written again, it stands as it was

  // The dialog's revocation under its own number names the original; the original is no longer effective.
  ASSERT_EQ(settle("R1", 2, "S1")["code"], 200);
  EXPECT_TRUE(standing().is_null());
  EXPECT_EQ(sqlite("SELECT revoke_setl_id FROM chs_settlements WHERE setl_id = 'S1'"), "R1");
  // A revoked number cannot be brought back to life by sending the settlement again; a new one
  // needs a new number.
  EXPECT_EQ(settle("S1", 1)["message"], "该医保结算已撤销");
  EXPECT_EQ(cancelRegistration(id)["message"], "该挂号已收费，请先在收费页退费后再退号");

  // Settled again, the bill keeps its one payment; the refund's revocation names the settlement itself.
  ASSERT_EQ(settle("S2", 1)["code"], 200);
  EXPECT_EQ(number("SELECT count(*) FROM charge_payments WHERE charge_id = ?", {id}), 1);
  EXPECT_EQ(standing()["setlId"], "S2");
  // Here the revocation carries the number of the settlement it revokes, where R1 above had one of
  // its own.
  ASSERT_EQ(settle("S2", 2, "S2")["code"], 200);
  EXPECT_TRUE(standing().is_null());
  EXPECT_EQ(number("SELECT count(*) FROM chs_settlements WHERE charge_id = ? AND status = 2", {id}), 2);
  // S7 was never settled, so there is nothing to revoke.
  EXPECT_EQ(settle("S7", 2, "S7")["message"], "未找到要撤销的医保结算记录");
  // Revoked and refunded whole, the registration may be cancelled.
  ASSERT_EQ(refund(id, {{{"id", insuredLine}, {"refundNum", 4}}})["code"], 200);
  EXPECT_EQ(status(id), 4);
  EXPECT_EQ(cancelRegistration(id)["message"], "退号成功");

  // Only a submitted bill is settled, and only in its own institution.
  json parked = save("", {group(7, {serviceLine("血常规", 1)})}, "save");
  json early = post(kSettlement + "/save",
                    {{"chargeId", parked["result"]["id"]}, {"setlId", "S3"}, {"status", 1}}, cashier_);
  // The request leaves out the sums as well, but the state of the bill is what it is refused for.
  EXPECT_EQ(early["message"], "该收费单尚未提交，不能医保结算");
  EXPECT_EQ(post(kSettlement + "/save", {{"chargeId", chargeId}, {"setlId", "S4"}, {"status", 1}},
                 as("liuxr", "3"))["code"],
            404);
  // Reading from another institution gives an empty result, where writing gives a 404.
  EXPECT_TRUE(get(kSettlement + "/queryByCharge?chargeId=" + chargeId, as("liuxr", "3"))["result"].is_null());
}

TEST_F(Charge, APaidVisitBillMovesItsVisitLinesAndRefusesTheCancellation) {
  Headers desk = as("qiantai", "1"), doctor = as("wangjg", "1");
  // Read as text and sent on as text in both requests below, while the doctor's id goes once as a
  // number and once as text.
  const std::string dept = sqlite(
      "SELECT id FROM docs WHERE kind = 'department' AND store_id = 1 AND json_extract(body, "
      "'$.departmentName') = "
      "'内科'");
  // The desk registers the patient, the doctor receives and submits the visit, and the cashier
  // charges it. Each step needs the id answered by the one before.
  json reg = post("/outpatient-api/v1/patient/registration/save",
                  {{"patient", {{"id", number("SELECT min(id) FROM patients WHERE store_id = 1")}}},
                   {"registration",
                    {{"departmentId", dept},
                     {"doctorId", userId("wangjg")},
                     {"clinicType", "普通门诊"},
                     {"registrationFee", "10"},
                     {"paymentType", "1"},
                     {"source", 3},
                     {"type", 1}}}},
                  desk);
  ASSERT_EQ(reg["code"], 200) << reg.dump();
  json visit =
      post("/outpatient-api/v1/outpatient/reception", {{"registrationId", reg["result"]["id"]}}, doctor);
  ASSERT_EQ(visit["code"], 200) << visit.dump();
  // Submitting the visit turns its prescription into a bill and answers the bill's id: 2 boxes of
  // B2504001 at 12.80.
  json submitted =
      post("/outpatient-api/v1/outpatient/save",
           {{"id", visit["result"]["id"]},
            {"operateFlag", "submit"},
            {"medicalRecord",
             {{"caseType", 1},
              {"caseContent", {{"chiefComplaint", "咳嗽三天"}, {"diagnosis", "J06.900急性上呼吸道感染"}}},
              {"visitStatus", 1},
              {"doctorId", std::to_string(userId("wangjg"))},
              {"departmentId", dept}}},
            {"medicalService", json::object()},
            {"outpatientPrescription",
             {{"prescriptionWesternList",
               {{{"id", ""},
                 {"subType", "1"},
                 {"prescriptionItems",
                  {{{"inventoryId", batch("B2504001")},
                    {"projectType", 1},
                    {"count", 2},
                    {"countUnit", "盒"},
                    {"frequency", "3次/日(tid)"},
                    {"days", 3}}}}}}}}}},
           doctor);
  ASSERT_EQ(submitted["code"], 200) << submitted.dump();
  const std::int64_t id = submitted["result"]["chargeId"];
  json groups = info(id)["chargeGroups"];
  ASSERT_EQ(groups.size(), 1u);
  const json line = groups[0]["projectList"][0];
  // The doctor's lines are charged as filed: a count sent with them changes nothing.
  json cashier = save(id, {{{"id", groups[0]["id"]},
                            {"type", 1},
                            {"projectList", {{{"id", line["id"]}, {"num", 9}, {"price", 0.01}}}}}});
  ASSERT_EQ(cashier["code"], 200) << cashier.dump();
  EXPECT_EQ(cashier["result"]["paymentPrice"], "25.60");
  ASSERT_EQ(pay(id, "25.60", {{"isDispense", true}})["code"], 200);
  // The bill's line refers to the doctor's line it was made from, and the payment has to move that
  // one on too.
  EXPECT_EQ(
      number(
          "SELECT l.status FROM visit_lines l JOIN charge_lines c ON c.visit_line_id = l.id WHERE c.id = ?",
          {line["id"].get<std::int64_t>()}),
      2);
  // A visit's drugs are booked as dispensing, where the same payment of a desk bill books a
  // deskSale.
  EXPECT_EQ(
      number("SELECT count(*) FROM stock_movement WHERE kind = 'dispensing' AND document_type = 'charge'"),
      1);
  EXPECT_EQ(cancelRegistration(id)["message"], "该挂号已收费，请先在收费页退费后再退号");
  // The refused cancellation has left the registration as it was.
  EXPECT_EQ(
      number("SELECT status FROM registrations WHERE id = ?", {reg["result"]["id"].get<std::int64_t>()}), 1);
  EXPECT_TRUE(inconsistentBatches().empty());
}

TEST_F(Charge, ARefundGivesBackThePaidSharesAndEndsTheBillOnceWhole) {
  const std::int64_t id = hundred();
  ASSERT_EQ(pay(id, "80.00", {{"discount", 8.5}, {"discountPrice", 5}})["code"], 200);
  const json line = info(id)["chargeGroups"][0]["projectList"][0]["id"];
  // A sent refund price is not read: one of four is a quarter of the 80.00 paid.
  ASSERT_EQ(refund(id, {{{"id", line}, {"refundNum", 1}, {"refundPrice", 99}}})["code"], 200);
  EXPECT_EQ(info(id)["refundPrice"], "20.00");
  // The bill stays paid as long as something of it has not come back.
  EXPECT_EQ(status(id), 3);
  // Three of the four are left, so 4 is too many. A quantity of 0, a negative one, 0.0001 and a
  // missing one are all refused with the same message. The last case returns a trace code that the
  // bill never held.
  for (const auto& [entries, message] : std::vector<std::pair<json, std::string>>{
           {{{{"id", line}, {"refundNum", 4}}}, "常规心电图检查退款数量不能大于可退数量"},
           {{{{"id", line}, {"refundNum", 0}}}, "退款数量需要大于0"},
           {{{{"id", line}, {"refundNum", -1}}}, "退款数量需要大于0"},
           {{{{"id", line}, {"refundNum", "0.0001"}}}, "退款数量需要大于0"},
           {{{{"id", line}}}, "退款数量需要大于0"},
           {{{{"id", 999999}, {"refundNum", 1}}}, "收费项目不存在"},
           {{{{"id", line}, {"refundNum", 1}, {"traceCodeList", {{{"traceCode", "81009"}}}}}},
            "该溯源码在本次订单中不存在：81009"}}) {
    EXPECT_EQ(refund(id, entries)["message"], message) << entries.dump();
  }
  // The three that are left bring the remaining 60.00 and end the bill.
  ASSERT_EQ(refund(id, {{{"id", line}, {"refundNum", 3}}})["code"], 200);
  json bill = info(id);
  EXPECT_EQ(bill["status"], 4);
  EXPECT_EQ(bill["refundPrice"], "80.00");
  EXPECT_EQ(bill["chargeGroups"][0]["projectList"][0]["status"], 4);
  // The payment and the two refunds.
  EXPECT_EQ(bill["chargeRecords"].size(), 3u);
  EXPECT_EQ(bill["chargeRecords"][2]["typeName"], "退费");
  // Refunds are stored as positive amounts and told apart by their kind: 2000 and 6000 make the
  // 8000 fen that were paid.
  EXPECT_EQ(number("SELECT sum(amount) FROM charge_payments WHERE charge_id = ? AND kind = 'refund'", {id}),
            8000);
  EXPECT_EQ(refund(id, {{{"id", line}, {"refundNum", 1}}})["message"], "该收费单已退费，不能退费");

  // Only the codes received come back.
  const std::string a = "81001000000000000021", b = "81001000000000000022";
  // Here the codes come with the submit itself, without a save before it.
  json drugs = save(
      "",
      {group(6, {drug("B2504001", 2,
                      {{"traceCodeList",
                        {{{"traceCode", a}, {"splitFlag", 0}}, {{"traceCode", b}, {"splitFlag", 0}}}}})})});
  ASSERT_EQ(drugs["code"], 200) << drugs.dump();
  const std::int64_t drugBill = drugs["result"]["id"];
  ASSERT_EQ(pay(drugBill, "25.60")["code"], 200);
  const json drugLine = info(drugBill)["chargeGroups"][0]["projectList"][0]["id"];
  // One of the two boxes comes back, and with it only code a.
  ASSERT_EQ(refund(drugBill,
                   {{{"id", drugLine}, {"refundNum", 1}, {"traceCodeList", {{{"traceCode", a}}}}}})["code"],
            200);
  // Each code is followed by its flag, 1 for returned and 0 for still with the patient.
  EXPECT_EQ(
      sqlite(
          "SELECT group_concat(trace_code || ':' || return_flag) FROM charge_trace_codes WHERE line_id = ?",
          {drugLine.get<std::int64_t>()}),
      a + ":1," + b + ":0");
  EXPECT_EQ(info(drugBill)["refundPrice"], "12.80");
}

TEST_F(Charge, ADeskHerbIsPricedPerDoseThenTimesTheDosesAsThePageShowsIt) {
  // 金银花 0.35 a gram, 2.5 g a dose: 0.875 a dose is 0.88, times 3 doses 2.64 (not 2.625 rounded once).
  json r = save("", {group(5, {drug("B2401073", 2.5, {{"unit", "克"}})}, {{"doseCount", 3}})});
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["paymentPrice"], "2.64");
  const std::int64_t id = r["result"]["id"];
  // 2.63 is what rounding 2.625 only once would give, so this payable tells the two ways of
  // rounding apart.
  EXPECT_EQ(pay(id, "2.63")["code"], 400);
  ASSERT_EQ(pay(id, "2.64")["code"], 200);
  EXPECT_EQ(status(id), 3);
}

TEST_F(Charge, ARefundQuantityIsWholeInItsUnitOrAllThatIsLeft) {
  json saved = save("", {group(6, {drug("B2504001", 2)})});
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::int64_t id = saved["result"]["id"];
  ASSERT_EQ(pay(id, "25.60")["code"], 200);
  const json line = info(id)["chargeGroups"][0]["projectList"][0]["id"];
  // 1.5 is within the 2 that were sold, so it is refused for its fraction and not for being too
  // many. The fraction is found in a number and in a text alike.
  for (const json& count : {json(0.5), json("0.333"), json(1.5)})
    EXPECT_EQ(refund(id, {{{"id", line}, {"refundNum", count}}})["message"], "阿莫西林胶囊的退款数量须为整数")
        << count;
  // None of the refused refunds has been counted on the line.
  EXPECT_EQ(number("SELECT refund_num FROM charge_lines WHERE id = ?", {line.get<std::int64_t>()}), 0);
  ASSERT_EQ(refund(id, {{{"id", line}, {"refundNum", "1"}}})["code"], 200);
  EXPECT_EQ(info(id)["refundPrice"], "12.80");
}

// A bill is settled for what it still holds: its total the first time, what was paid less what was
// refunded when settled again after a revocation.
TEST_F(Charge, ASettlementIsOfWhatTheBillStillHolds) {
  json r = save("", {group(7, {serviceLine("常规心电图检查", 4)})}, "submit", {{"paymentType", 6}});
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::int64_t id = r["result"]["id"];
  // A null medfee leaves the sum out of the body altogether. A revocation names itself as the
  // original, which is the second of the two forms.
  auto settle = [&](const std::string& setlId, int st, const json& medfee) {
    json body = {{"chargeId", std::to_string(id)},
                 {"setlId", setlId},
                 {"orginSettleId", st == 2 ? setlId : ""},
                 {"mdtrtId", "M1"},
                 {"psnNo", "P1"},
                 {"status", st}};
    if (!medfee.is_null()) body["medfeeSumamt"] = medfee;
    return post(kSettlement + "/save", body, cashier_);
  };
  struct Case {
    json medfee;
    std::string message;
  };
  // One fen too little is refused, and so is a missing sum, which the message shows as 空 in place
  // of an amount.
  for (const Case& c : std::vector<Case>{{99.99, "医疗费总额99.99与收费单待结算金额100.00不一致"},
                                         {nullptr, "医疗费总额为空与收费单待结算金额100.00不一致"}})
    EXPECT_EQ(settle("S1", 1, c.medfee)["message"], c.message) << c.medfee;
  // The refused settlements have not booked the bill as paid.
  EXPECT_EQ(status(id), 2);
  ASSERT_EQ(settle("S1", 1, "100.00")["code"], 200);
  ASSERT_EQ(settle("S1", 2, "-100.00")["code"], 200);

  // Revoked, the bill is refunded as it stands; one of four leaves 75.00 to settle again.
  const json line = info(id)["chargeGroups"][0]["projectList"][0]["id"];
  // Possible now because S1 has been revoked. One of four is 25.00 of the 100.00 paid.
  json back = post(kApi + "/refund",
                   {{"chargeId", id}, {"paymentType", 6}, {"refundList", {{{"id", line}, {"refundNum", 1}}}}},
                   cashier_);
  ASSERT_EQ(back["code"], 200) << back.dump();
  // The bill's original total no longer fits, and neither does a sum one fen short of the 75.00
  // that are left.
  for (const Case& c : std::vector<Case>{{100, "医疗费总额100.00与收费单待结算金额75.00不一致"},
                                         {"74.99", "医疗费总额74.99与收费单待结算金额75.00不一致"}})
    EXPECT_EQ(settle("S2", 1, c.medfee)["message"], c.message) << c.medfee;
  ASSERT_EQ(settle("S2", 1, "75.00")["code"], 200);
  json l = info(id)["chargeGroups"][0]["projectList"][0];
  // The refund is counted beside the quantity charged, which stays at 4, so what can still come
  // back is the difference between the two.
  EXPECT_EQ(l["refundedNum"], 1);
  EXPECT_EQ(l["num"], 4);
}

}  // namespace

// The insurance settlement list and the cashiers' takings over real HTTP: each insured bill's
// state from its settlement records with the list's filters, each cashier's open takings kept
// apart and closed only by their own start, refunds joining the takings, and the settled summaries
// with their filters.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// A std::string and not a plain literal, so that + can join it to the endpoint paths.
const std::string kCharge = "/charge-api/v1/charge";

// Two cashiers work in store 1, so that one's takings can be checked against the other's. The
// helpers follow a bill's life: bill() books it, pay() takes the money, refund() gives it back and
// settle() records the insurance side. unsettled() then reads a cashier's open takings with their
// id, and start() closes them with that id.
class Cashier : public bustest::BusinessServer {
 protected:
  // The base set-up comes first, since the two cashiers' headers are made against the server it
  // prepares.
  void SetUp() override {
    BusinessServer::SetUp();
    liu_ = as("liuxr", "1");
    qian_ = as("qiantai", "1");
  }

  // Writes to the server's database file through a second Store that closes on return. It puts
  // bills into states that the helpers above and below do not produce.
  void change(const std::string& sql, const std::vector<svc::Value>& args) {
    svc::Store store((dir_ / "business.db").string(), {});
    store.db().run(sql, args);
  }
  // A submitted desk bill of 常规心电图检查 (25.00 each) booked by the cashier; its id and number.
  std::pair<std::int64_t, std::string> bill(const Headers& cashier, int count, int paymentType = 1) {
    // The service is looked up by name because its id is not fixed. If it is absent the query
    // gives empty text, and std::stoll throws, which fails the test at once.
    const std::string service = sqlite(
        "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 1 AND "
        "json_extract(body, '$.projectName') = '常规心电图检查'");
    json line = {{"serviceId", std::stoll(service)}, {"projectType", 2}, {"num", count}};
    // The empty id asks for a new bill. The extra braces around the group make chargeGroups an
    // array holding one object, and projectList becomes an array of one line.
    json body = {{"operateFlag", "submit"},
                 {"id", ""},
                 {"paymentType", paymentType},
                 {"chargeGroups", {{{"id", ""}, {"type", 7}, {"projectList", {line}}}}}};
    json r = post(kCharge + "/save", body, cashier);
    // EXPECT is used because ASSERT can't return from a function with a result.
    EXPECT_EQ(r["code"], 200) << r.dump();
    return {r["result"]["id"], r["result"]["code"]};
  }
  // The amount travels as decimal text, such as "25.00", and the caller has to give the bill's
  // exact total.
  json pay(const Headers& cashier, std::int64_t id, const std::string& payable, int paymentType = 1) {
    return post(
        kCharge + "/payment",
        {{"chargeId", id}, {"paymentType", paymentType}, {"paymentPrice", payable}, {"isDispense", false}},
        cashier);
  }
  // The cashier's 登记 of the first patient, its bill (划价收费) of one 常规心电图检查 paid in cash.
  void paidRegistered(const Headers& cashier) {
    json body = {{"patient", {{"id", std::stoll(sqlite("SELECT min(id) FROM patients WHERE store_id = 1"))}}},
                 {"registration",
                  {{"type", 2},
                   {"source", 2},
                   {"clinicType", "普通门诊"},
                   {"paymentType", "1"},
                   {"doctorId", userId("wangjg")}}}};
    // Registering creates the charge; saving with its id then adds the line to that same charge,
    // and the payment closes it. A new id in the save would make a desk bill instead.
    json r = post(kCharge + "/store", body, cashier);
    ASSERT_EQ(r["code"], 200) << r.dump();
    const std::int64_t id = r["result"]["id"];
    const std::string service = sqlite(
        "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 1 AND "
        "json_extract(body, '$.projectName') = '常规心电图检查'");
    json line = {{"serviceId", std::stoll(service)}, {"projectType", 2}, {"num", 1}};
    ASSERT_EQ(post(kCharge + "/save",
                   {{"operateFlag", "submit"},
                    {"id", id},
                    {"chargeGroups", {{{"id", ""}, {"type", 7}, {"projectList", {line}}}}}},
                   cashier)["code"],
              200);
    ASSERT_EQ(pay(cashier, id, "25.00")["code"], 200);
  }
  // Pays a desk bill of count lines at once; its id.
  std::int64_t paid(const Headers& cashier, int count, int paymentType = 1) {
    // The payment type is passed to the payment and not to the booking, which keeps its default.
    // For example, paid(liu_, 2, 4) books two lines' worth and pays 2 * 25 = "50.00" with type 4.
    const std::int64_t id = bill(cashier, count).first;
    EXPECT_EQ(pay(cashier, id, std::to_string(count * 25) + ".00", paymentType)["code"], 200);
    return id;
  }
  json refund(const Headers& cashier, std::int64_t id, int count) {
    // Refunds name the bill's line and not the bill, so its id is looked up. This suits bills with
    // a single line, like those from bill(). A count of 1 on a line of 4 gives back 25.00.
    const std::string line = sqlite("SELECT id FROM charge_lines WHERE charge_id = ?", {id});
    return post(kCharge + "/refund",
                {{"chargeId", id}, {"refundList", {{{"id", std::stoll(line)}, {"refundNum", count}}}}},
                cashier);
  }
  // Saves one settlement record: status 1 settles and status 2 revokes. The amounts are fixed at
  // 70.50 from the fund plus 29.50 in cash, which is 100 and so fits a bill of four. A revocation
  // carries the same amounts negated and names the settlement it undoes.
  json settle(std::int64_t id, const std::string& setlId, int status, const std::string& setlinfo,
              const std::string& setlTime = "") {
    return post("/chs-api/v1/chs/settlement/save",
                {{"chargeId", std::to_string(id)},
                 {"setlId", setlId},
                 {"orginSettleId", status == 2 ? setlId : ""},
                 {"psnNo", "P1"},
                 {"mdtrtId", "M1"},
                 {"medfeeSumamt", status == 1 ? "100" : "-100"},
                 {"fundPaySumamt", status == 1 ? "70.50" : "-70.50"},
                 {"psnCashPay", status == 1 ? "29.50" : "-29.50"},
                 {"setlTime", setlTime},
                 {"status", status},
                 {"setlinfoJson", setlinfo}},
                liu_);
  }
  json unsettled(const Headers& cashier) { return get(kCharge + "/chs/unsettled/group", cashier)["result"]; }
  // Although it is a GET for a page, this call closes the takings. The id is null when nothing is
  // open, and is then sent as an empty parameter.
  json start(const Headers& cashier, const json& uuid) {
    return get(kCharge + "/chs/page?accountUuid=" + (uuid.is_string() ? uuid.get<std::string>() : ""),
               cashier);
  }
  // Takes the first name present from the profile, the real name and the log-in name, so the
  // expected text follows the stored users and is not written into the tests.
  std::string name(const std::string& user) {
    return sqlite(
        "SELECT coalesce(json_extract(profile, '$.userName'), real_name, username) FROM users WHERE username "
        "= ?",
        {user});
  }

  // Escapes every byte, including plain letters, so Chinese names can go into a query: "A" becomes
  // %41.
  static std::string encoded(const std::string& text) {
    std::string out;
    // The bytes must be unsigned: a negative char would print as eight hex digits and not fit the
    // four-byte buffer, which holds the percent sign, two digits and the ending zero.
    for (unsigned char c : text) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
    return out;
  }

  Headers liu_, qian_;
};

TEST_F(Cashier, TheSettlementListTellsEachInsuredBillsStateAndFilters) {
  // Four lines at 25.00 make 100.00, the amount that settle() reports.
  auto [settled, settledCode] = bill(liu_, 4, 6);
  ASSERT_EQ(settle(settled, "S1", 1, R"({"insutype":"310","med_type":"11"})", "2020-03-05 10:00:00")["code"],
            200);
  auto [revoked, revokedCode] = bill(liu_, 4, 6);
  // The bill gets two records with one settlement number, and the later revocation must decide its
  // state.
  ASSERT_EQ(settle(revoked, "S2", 1, R"({"insutype":"390","med_type":"14"})")["code"], 200);
  ASSERT_EQ(settle(revoked, "S2", 2, "")["code"], 200);
  // Submitted for the insurance and not settled yet (the bill's payment type names the insurance).
  auto [waiting, waitingCode] = bill(liu_, 2, 6);
  change("UPDATE charges SET payment_type = 6 WHERE id = ?", {waiting});
  // Booked paid by the insurance without a settlement record: its state cannot be told.
  const std::int64_t unknown = paid(liu_, 1);
  // The bill was paid in cash; changing its type afterwards makes it look paid by the insurance
  // while no settlement record exists.
  change("UPDATE charges SET payment_type = 6 WHERE id = ?", {unknown});
  paid(liu_, 1);  // paid in cash: not an insured bill

  auto page = [&](const std::string& query) {
    return get(kCharge + "/chs/settlement/page?pageNum=1&pageSize=20" + query, liu_);
  };
  json all = page("")["result"];
  // Five bills were made, and the cash one is not an insured bill, which leaves four.
  ASSERT_EQ(all["total"], 4) << all.dump();
  std::map<std::int64_t, json> rows;
  // Rows are keyed by bill id, so these checks do not depend on the list's order.
  for (const auto& r : all["list"]) rows[r["chargeId"]] = r;
  EXPECT_EQ(rows[settled]["settleStatus"], 1);
  EXPECT_EQ(rows[settled]["setlId"], "S1");
  EXPECT_EQ(rows[settled]["fundPaySumamt"], "70.50");
  EXPECT_EQ(rows[settled]["totalPrice"], "100.00");
  // The two names are translated from the codes 310 and 11 inside the JSON text that was saved
  // with the settlement.
  EXPECT_EQ(rows[settled]["insutypeName"], "职工基本医疗保险");
  EXPECT_EQ(rows[settled]["medTypeName"], "普通门诊");
  EXPECT_EQ(rows[settled]["setlTime"], "2020-03-05 10:00:00");
  EXPECT_EQ(rows[revoked]["settleStatus"], 2);
  EXPECT_EQ(rows[revoked]["setlId"], "S2");
  EXPECT_EQ(rows[waiting]["settleStatus"], 0);
  EXPECT_TRUE(rows[waiting]["setlId"] == "" && rows[waiting]["fundPaySumamt"].is_null());
  EXPECT_EQ(rows[waiting]["settleLookupFailed"], false);
  // Waiting and unknown bills share status 0, and settleLookupFailed is what tells them apart. The
  // filter for status 0 therefore finds both.
  EXPECT_EQ(rows[unknown]["settleStatus"], 0);
  EXPECT_EQ(rows[unknown]["settleLookupFailed"], true);
  EXPECT_EQ(rows[settled]["settleLookupFailed"], false);

  // The day is read from a stored bill, so the date cases use the server's own clock and format.
  const std::string today = sqlite("SELECT substr(created_at, 1, 10) FROM charges WHERE id = ?", {waiting});
  struct Case {
    std::string query;
    std::set<std::int64_t> bills;
  };
  // Date filters go by the settlement time where one was given, so the bill settled in 2020 is
  // missing from today's list although it was booked today. The revoked bill was saved with an
  // empty time and is found under today.
  const std::vector<Case> cases = {
      {"&settleStatus=ALL", {settled, revoked, waiting, unknown}},
      {"&settleStatus=0", {waiting, unknown}},
      {"&settleStatus=1", {settled}},
      {"&settleStatus=2", {revoked}},
      // Taken from the settlement: the waiting bills have none and stay.
      {"&insutype=310", {settled, waiting, unknown}},
      {"&medType=14", {revoked, waiting, unknown}},
      {"&condition=" + settledCode, {settled}},
      {"&settleStatus=0&condition=" + waitingCode, {waiting}},
      // A plain end date holds its whole day.
      {"&startTime=2020-03-05&endTime=2020-03-05", {settled}},
      {"&startTime=" + today + "&endTime=" + today, {revoked, waiting, unknown}},
  };
  for (const Case& c : cases) {
    json r = page(c.query);
    ASSERT_EQ(r["code"], 200) << c.query << r.dump();
    // Sets compare which bills came back regardless of order; the total is checked on its own, as
    // it is computed for the whole result and not for the page.
    std::set<std::int64_t> got;
    for (const auto& row : r["result"]["list"]) got.insert(row["chargeId"].get<std::int64_t>());
    EXPECT_EQ(got, c.bills) << c.query;
    EXPECT_EQ(r["result"]["total"], c.bills.size()) << c.query;
  }
  // Four bills in pages of three leave one on page 2, while the total stays 4.
  json second = get(kCharge + "/chs/settlement/page?pageNum=2&pageSize=3", liu_)["result"];
  EXPECT_EQ(second["list"].size(), 1u);
  EXPECT_EQ(second["total"], 4);
  EXPECT_EQ(page("&settleStatus=5")["message"], "结算状态错误");
  // A month and a day without a leading zero are refused and not guessed at.
  EXPECT_EQ(page("&endTime=2020-3-5")["message"], "结算日期格式错误");
  EXPECT_EQ(get(kCharge + "/chs/settlement/page?pageNum=0", liu_)["message"], "分页参数错误");
  // Another institution sees none of them.
  EXPECT_EQ(get(kCharge + "/chs/settlement/page", as("liuxr", "3"))["result"]["total"], 0);
}

TEST_F(Cashier, EachCashiersTakingsAreTheirsToSettle) {
  json empty = unsettled(liu_);
  EXPECT_TRUE(empty["accountUuId"].is_null());
  EXPECT_TRUE(empty["children"].empty());
  // With nothing to settle, the answer is the same whatever id is sent; the id is compared once
  // there are takings.
  EXPECT_EQ(start(liu_, "x")["message"], "暂无待结算的收费记录");

  paid(liu_, 4);     // 100.00 in cash
  paid(liu_, 2, 4);  // 50.00 by WeChat
  paid(qian_, 1, 5);
  paidRegistered(qian_);
  json mine = unsettled(liu_);
  ASSERT_EQ(mine["children"].size(), 1u) << mine.dump();
  // This refers into mine, so it is valid until mine is read again further down.
  const json& row = mine["children"][0];
  EXPECT_EQ(row["merchantUserName"], name("liuxr"));
  EXPECT_EQ(row["accountType"], 1);  // desk sales: 药品零售
  EXPECT_EQ(row["source"], 1);
  // Two payments of 100.00 and 50.00 fall into one row, because both are desk sales by the same
  // cashier. Each goes to the column of its payment type, and the price is their sum.
  EXPECT_EQ(row["accountCount"], 2);
  EXPECT_EQ(row["cashCount"], "100.00");
  EXPECT_EQ(row["weChatPayCount"], "50.00");
  EXPECT_EQ(row["aliPayCount"], "0.00");
  EXPECT_EQ(row["accountPrice"], "150.00");
  json hers = unsettled(qian_);
  // A cashier's takings split into one row for each kind of bill, yet a single id closes both rows
  // together.
  ASSERT_EQ(hers["children"].size(), 2u) << hers.dump();
  EXPECT_EQ(hers["children"][0]["aliPayCount"], "25.00");
  EXPECT_EQ(hers["children"][1]["accountType"], 2);  // the registered bill: 划价收费
  EXPECT_EQ(hers["children"][1]["source"], 0);
  EXPECT_EQ(hers["children"][1]["cashCount"], "25.00");
  EXPECT_NE(hers["accountUuId"], mine["accountUuId"]);

  // Another's id closes nothing; nor does one made stale by a payment booked since.
  EXPECT_EQ(start(liu_, hers["accountUuId"])["message"], "结算数据已变化，请刷新后重试");
  EXPECT_EQ(start(qian_, mine["accountUuId"])["message"], "结算数据已变化，请刷新后重试");
  // One more payment changes the takings, so the id read before it no longer fits. The cashier has
  // to look again and then confirms 150.00 + 25.00 = 175.00.
  paid(liu_, 1);
  EXPECT_EQ(start(liu_, mine["accountUuId"])["message"], "结算数据已变化，请刷新后重试");
  mine = unsettled(liu_);
  EXPECT_EQ(mine["children"][0]["accountPrice"], "175.00");
  json done = start(liu_, mine["accountUuId"]);
  ASSERT_EQ(done["code"], 200) << done.dump();
  EXPECT_TRUE(unsettled(liu_)["accountUuId"].is_null());
  EXPECT_EQ(start(liu_, mine["accountUuId"])["message"], "暂无待结算的收费记录");
  // Compares the whole answer with its id: closing one cashier's takings must leave the other's id
  // usable, as the next line proves.
  EXPECT_EQ(unsettled(qian_), hers);
  ASSERT_EQ(start(qian_, hers["accountUuId"])["code"], 200);

  // The settled summaries of the institution, with both pages' filters.
  auto settledPage = [&](const std::string& query) {
    return get(kCharge + "/settled/group/page?status=2&pageNum=1&pageSize=20" + query, liu_);
  };
  // Each settled row is a summary of its own: one from the first cashier and two from the second.
  json both = settledPage("")["result"];
  ASSERT_EQ(both["total"], 3) << both.dump();
  // The day comes from a stored row, so the filters below match what the server wrote.
  const std::string day = both["list"][0]["accountTime"].get<std::string>().substr(0, 10);
  EXPECT_EQ(both["list"][0]["merchantUserName"], name("qiantai"));  // newest first
  EXPECT_EQ(both["list"][2]["merchantUserName"], name("liuxr"));
  EXPECT_EQ(both["list"][2]["accountPrice"], "175.00");
  EXPECT_EQ(both["list"][2]["accountCount"], 3);
  // The filters narrow the three rows together: source 0 alone finds one, and adding the other
  // cashier's name leaves none. The %20 stands for the space between date and time.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"&endTime=" + day, 3},  // a plain end date holds its whole day
      {"&startTime=" + day + "&endTime=" + day, 3},
      {"&startTime=" + day + "%2000:00:00&endTime=" + day + "%2023:59:59", 3},
      {"&endTime=2020-01-01", 0},
      {"&startTime=2028-02-29", 0},  // a leap day is a day
      {"&userName=" + encoded(name("qiantai")), 2},
      {"&accountType=1", 2},
      {"&accountType=2", 1},
      {"&source=1", 2},
      {"&source=0", 1},
      {"&source=0&userName=" + encoded(name("liuxr")), 0},
  };
  for (const auto& [query, n] : cases) {
    json r = settledPage(query);
    ASSERT_EQ(r["code"], 200) << query << r.dump();
    EXPECT_EQ(r["result"]["total"], n) << query;
  }
  // The second page of two holds the third and oldest row, which belongs to the cashier who closed
  // first.
  json second = get(kCharge + "/settled/group/page?status=2&pageNum=2&pageSize=2", liu_)["result"];
  ASSERT_EQ(second["list"].size(), 1u);
  EXPECT_EQ(second["total"], 3);
  EXPECT_EQ(second["list"][0]["merchantUserName"], name("liuxr"));
  // A wrong separator, month 13 and 30 February are all refused, so dates are checked against the
  // calendar and not just by shape.
  for (const char* bad : {"&endTime=2020/01/01", "&startTime=2026-13-01", "&endTime=2026-02-30"})
    EXPECT_EQ(settledPage(bad)["message"], "结算时间格式错误") << bad;
  EXPECT_EQ(settledPage("&accountType=3")["message"], "结算类型错误");
  EXPECT_EQ(get(kCharge + "/settled/group/page?pageNum=0", liu_)["message"], "分页参数错误");
}

// A bill put on account and repaid counts once in 结算金额: the repayments are cash in the drawer and
// leave 记账; repaid in a later shift, they take off that shift's 记账.
TEST_F(Cashier, ARepaymentCountsInItsPaymentColumnAndLeavesTheAccount) {
  auto repay = [&](std::int64_t id, const std::string& amount) {
    return post(kCharge + "/repayment", {{"chargeId", id}, {"paymentType", 1}, {"paymentPrice", amount}},
                liu_);
  };
  const std::int64_t id = bill(liu_, 4).first;
  // Payment type 2 puts the whole 100.00 on account, so no cash has come in yet.
  ASSERT_EQ(pay(liu_, id, "100.00", 2)["code"], 200);
  ASSERT_EQ(repay(id, "84.00")["code"], 200);
  // After 84.00 is repaid, 16.00 stays on account. The two columns add up to 100.00, and the count
  // remains 1, because a repayment is not another bill.
  json row = unsettled(liu_)["children"][0];
  EXPECT_EQ(row["bookKeepCount"], "16.00");
  EXPECT_EQ(row["cashCount"], "84.00");
  EXPECT_EQ(row["accountPrice"], "100.00");
  EXPECT_EQ(row["accountCount"], 1);
  ASSERT_EQ(repay(id, "16.00")["code"], 200);
  row = unsettled(liu_)["children"][0];
  EXPECT_EQ(row["bookKeepCount"], "0.00");
  EXPECT_EQ(row["cashCount"], "100.00");
  EXPECT_EQ(row["accountPrice"], "100.00");

  // The second bill is left unpaid on purpose when the shift closes, so its repayment falls into
  // the next one.
  const std::int64_t later = bill(liu_, 2).first;
  ASSERT_EQ(pay(liu_, later, "50.00", 2)["code"], 200);
  ASSERT_EQ(start(liu_, unsettled(liu_)["accountUuId"])["code"], 200);
  ASSERT_EQ(repay(later, "50.00")["code"], 200);
  // The earlier shift already counted these 50.00 as on account. Here the cash rises by 50.00 and
  // the account falls by the same sum, so the total is 0.00 and the bill is not counted twice.
  row = unsettled(liu_)["children"][0];
  EXPECT_EQ(row["cashCount"], "50.00");
  EXPECT_EQ(row["bookKeepCount"], "-50.00");
  EXPECT_EQ(row["accountPrice"], "0.00");
}

TEST_F(Cashier, RefundsJoinTheTakingsAndLinesRefundedWithinThemAreLeftOut) {
  const std::int64_t part = paid(liu_, 4);
  ASSERT_EQ(refund(liu_, part, 1)["code"], 200);  // 25.00 back
  // This bill's payment and refund cancel out inside one shift, so neither may show in the row.
  const std::int64_t whole = paid(liu_, 4);
  ASSERT_EQ(refund(liu_, whole, 4)["code"], 200);  // paid and refunded whole within the takings
  json open = unsettled(liu_);
  ASSERT_EQ(open["children"].size(), 1u) << open.dump();
  // Cash is 100.00 and not 200.00, since just the first bill counts. Its refund has a column of
  // its own, and 100.00 - 25.00 gives the price of 75.00.
  EXPECT_EQ(open["children"][0]["cashCount"], "100.00");
  EXPECT_EQ(open["children"][0]["refundPrice"], "25.00");
  EXPECT_EQ(open["children"][0]["accountPrice"], "75.00");
  EXPECT_EQ(open["children"][0]["accountCount"], 1);
  ASSERT_EQ(start(liu_, open["accountUuId"])["code"], 200);
  // Amounts are stored in hundredths: 100.00 taken and 25.00 refunded add up to 12500, and the
  // bill refunded whole adds nothing.
  EXPECT_EQ(sqlite("SELECT sum(counted_amount) FROM cashier_settlement_payments"), "12500");

  // A refund of a line paid in a settled shift is money out of this one.
  ASSERT_EQ(refund(liu_, part, 1)["code"], 200);
  open = unsettled(liu_);
  ASSERT_EQ(open["children"].size(), 1u);
  EXPECT_EQ(open["children"][0]["refundPrice"], "25.00");
  // No payment stands against the refund in this shift, so the price goes below zero. The refund
  // still counts as one entry, and these takings can be read like others.
  EXPECT_EQ(open["children"][0]["accountPrice"], "-25.00");
  EXPECT_EQ(open["children"][0]["accountCount"], 1);
}

}  // namespace

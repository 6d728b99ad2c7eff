// The pharmacy's dispense records over real HTTP: the records a payment files, listed by state,
// range and text; 审核 and 调配 set once and logged; dispensing of chosen lines through the ledger;
// returns with their codes back to the batches and on to the cashier; and the refusals.
#include <gtest/gtest.h>

#include <sstream>

#include "fixture.h"
#include "ledger.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/dispense-api/v1/dispense";
const std::string kCharge = "/charge-api/v1/charge";
// Batch quantities are stored as base units times the scale, which is 1000: one box is 24 × 1000 =
// 24000. Stock checks below add or subtract multiples of this.
constexpr std::int64_t kBox = business::ledger::kQuantityScale * 24;  // one box of 24 粒

// The helpers follow the life of a bill: paidRecord saves and pays it, lineIds finds the
// pharmacy's lines, dispense hands them out and giveBack takes them back. Requests go through the
// server, while number and quantity read the database directly, so a test can check both the
// answer and what was stored.
class Dispense : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    pharmacist_ = as("zhanghf", "1");
    cashier_ = as("liuxr", "1");
  }

  // An empty query result becomes 0, so a missing row and a stored zero look the same. Tests that
  // need the row to exist must check for a non-zero id.
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    const std::string v = sqlite(sql, args);
    return v.empty() ? 0 : std::stoll(v);
  }
  std::int64_t quantity(const std::string& batchNo) {
    return number("SELECT quantity FROM inventory_batch WHERE batch_no = ?", {batchNo});
  }
  // The count is json because the tests send it both as a number and as text. Keys in extra are
  // added or replace the defaults; without a unit the sale is by the box.
  json drug(const std::string& batchNo, json num, const json& extra = json::object()) {
    json l = {{"inventoryId", number("SELECT id FROM inventory_batch WHERE batch_no = ?", {batchNo})},
              {"projectType", 1},
              {"num", num}};
    l.update(extra);
    return l;
  }
  // A paid desk bill of the lines (one group of drugs) and its dispense record: {charge, record}.
  std::pair<std::int64_t, std::int64_t> paidRecord(const std::vector<json>& lines) {
    // The explicit json(lines) turns the vector into one array value, so projectList holds the
    // drugs themselves and not an array nested in another.
    json group = {{"id", ""}, {"type", 6}, {"usageInfo", json::object()}, {"projectList", json(lines)}};
    json saved =
        post(kCharge + "/save", {{"operateFlag", "submit"}, {"id", ""}, {"chargeGroups", {group}}}, cashier_);
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(saved["code"], 200) << saved.dump();
    const std::int64_t charge = saved["result"]["id"];
    // The price to pay is the one the save answered with, so the helper need not know any drug
    // price. With isDispense false the record is left waiting, which is the starting point of the
    // tests that call this helper.
    json paid = post(kCharge + "/payment",
                     {{"chargeId", charge},
                      {"paymentType", 1},
                      {"discount", ""},
                      {"discountPrice", ""},
                      {"paymentPrice", saved["result"]["paymentPrice"]},
                      {"isDispense", false}},
                     cashier_);
    EXPECT_EQ(paid["code"], 200) << paid.dump();
    return {charge, number("SELECT id FROM dispense_records WHERE charge_id = ?", {charge})};
  }
  json detail(std::int64_t record) { return get(kApi + "/" + std::to_string(record), pharmacist_)["result"]; }
  // Reads the first group only, which is enough for bills from paidRecord. Tests use the positions
  // as the order in which they passed the drugs.
  std::vector<std::int64_t> lineIds(std::int64_t record) {
    std::vector<std::int64_t> ids;
    // The answer is kept in a local because looping over a reference into the temporary would
    // leave it dangling.
    json d = detail(record);
    for (const auto& l : d["dispenseGroupList"][0]["dispenseProjectList"]) ids.push_back(l["id"]);
    return ids;
  }
  // The ids choose which lines are handed out; the edited list only carries changes to them, such
  // as trace codes, and may stay empty.
  json dispense(std::int64_t record, const std::vector<std::int64_t>& ids,
                const json& edited = json::array()) {
    return post(kApi + "/dispenseDrug",
                {{"dispenseId", record}, {"dispenseProjectIds", ids}, {"dispenseProjectList", edited}},
                pharmacist_);
  }
  // Empty headers mean the pharmacist, so this helper cannot send a request without a user.
  json giveBack(std::int64_t record, const json& entries, const Headers& h = {}) {
    return post(kApi + "/returnDrug", {{"dispenseId", record}, {"dispenseProjectList", entries}},
                h.empty() ? pharmacist_ : h);
  }
  // Opens its own connection to the server's database file, so the check reads what was committed
  // there. An empty result means no batch disagrees with its movements.
  std::vector<std::int64_t> inconsistentBatches() {
    svc::Store store((dir_ / "business.db").string(), {});
    return business::ledger::inconsistentBatches(store.db());
  }

  Headers pharmacist_, cashier_;  // the clinic's pharmacist dispenses, its cashier charges
};

TEST_F(Dispense, APaidBillIsListedAwaitingByStateRangeAndText) {
  auto [charge, record] = paidRecord({drug("B2504001", 2)});
  ASSERT_NE(record, 0);
  const std::string code = sqlite("SELECT code FROM charges WHERE id = ?", {charge});
  // The local day is asked for because SQLite's plain date('now') gives the UTC day, which differs
  // from it for some hours in most time zones.
  const std::string today = sqlite("SELECT date('now', 'localtime')");
  const std::string yesterday = sqlite("SELECT date('now', 'localtime', '-1 day')");
  auto ids = [&](const std::string& query) {
    json r = get(kApi + "/list?" + query, pharmacist_);
    EXPECT_EQ(r["code"], 200) << query << r.dump();
    std::vector<std::int64_t> out;
    for (const auto& row : r["result"]) out.push_back(row["id"]);
    return out;
  };
  // Whole vectors are compared, so an extra or repeated record fails the test as surely as a
  // missing one.
  const std::vector<std::int64_t> just = {record}, none = {};
  EXPECT_EQ(ids("dispenseStatus=1&startTime=" + today + "&endTime=" + today), just);
  EXPECT_EQ(ids("dispenseStatus=1&condition=" + code), just);
  EXPECT_EQ(ids("dispenseStatus=2"), none);
  EXPECT_EQ(ids("condition=nobody"), none);
  // The start alone would let today's record through; it is the end bound that must keep it out.
  EXPECT_EQ(ids("startTime=" + yesterday + "&endTime=" + yesterday), none);
  // A date that cannot be read is refused, not silently dropped from the filter.
  EXPECT_EQ(get(kApi + "/list?startTime=01-02", pharmacist_)["message"], "日期格式错误");

  json row = get(kApi + "/list", pharmacist_)["result"][0];
  EXPECT_EQ(row["dispenseStatusName"], "待发药");
  EXPECT_EQ(row["auditStatus"], 0);
  json d = detail(record);
  ASSERT_EQ(d["dispenseGroupList"].size(), 1u);
  // This is a reference into d, so d must outlive the checks on the line.
  const json& line = d["dispenseGroupList"][0]["dispenseProjectList"][0];
  EXPECT_EQ(line["status"], 1);
  EXPECT_EQ(line["num"], 2);
  EXPECT_EQ(line["unit"], "盒");
  EXPECT_EQ(line["split"], 0);
  EXPECT_EQ(line["batchNo"], "B2504001");
  EXPECT_EQ(line["usageInfo"], "");  // a desk sale has no doctor's usage
  // The source is the charge line the record was made from. The query needs no further condition
  // because this bill has a single line.
  EXPECT_EQ(line["sourceId"], number("SELECT id FROM charge_lines WHERE charge_id = ?", {charge}));
  EXPECT_EQ(d["dispenseGroupList"][0]["totalPrice"], "25.60");
  // Another institution of the same user sees nothing of it.
  EXPECT_EQ(get(kApi + "/" + std::to_string(record), as("liuxr", "3"))["code"], 404);
  // The list answers a foreign institution with an empty result, where the lookup by id above
  // answers 404.
  EXPECT_TRUE(get(kApi + "/list", as("liuxr", "3"))["result"].empty());
}

TEST_F(Dispense, AuditAndAllotAreEachSetOnceAndLogged) {
  const std::int64_t record = paidRecord({drug("B2504001", 1)}).second;
  // Merges one flag into a body that already holds the id, so a call can set one state, or none
  // when the flag object is empty.
  auto update = [&](const json& flag) {
    json body = {{"id", record}};
    body.update(flag);
    return post(kApi + "/update", body, pharmacist_);
  };
  ASSERT_EQ(update({{"auditStatus", 1}})["code"], 200);
  EXPECT_EQ(update({{"auditStatus", 1}})["message"], "该发药单已审核，请勿重复操作");
  ASSERT_EQ(update({{"deployStatus", 1}})["code"], 200);
  EXPECT_EQ(update({{"deployStatus", 1}})["message"], "该发药单已调配，请勿重复操作");
  // The record is already allotted here, yet the answer is about the value and not about the
  // repeat: the value is checked first, and 0 cannot undo the state.
  EXPECT_EQ(update({{"deployStatus", 0}})["message"], "调配状态错误");
  EXPECT_EQ(update(json::object())["message"], "请选择审核或调配");
  json d = detail(record);
  EXPECT_EQ(d["auditStatus"], 1);
  EXPECT_EQ(d["deployStatus"], 1);

  // The log is newest first, so 调配, done second, is at index 0. Two entries after six requests
  // show that the four refusals were not logged.
  json log = get(kApi + "/record/list?id=" + std::to_string(record), pharmacist_)["result"];
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["operationTypeName"], "调配");
  EXPECT_EQ(log[1]["operationTypeName"], "审核");
  EXPECT_EQ(number("SELECT count(*) FROM dispense_operations WHERE record_id = ? AND user_id = ?",
                   {record, userId("zhanghf")}),
            2);
  EXPECT_FALSE(log[0]["merchantUserName"].get<std::string>().empty());
}

TEST_F(Dispense, DispensingTakesExactlyTheChosenLinesAndEndsWithTheLast) {
  // Taken before the bill exists, so the later comparisons cover the payment too: the third batch
  // still equals c after it, which shows that paying moves no stock.
  const std::int64_t a = quantity("B2504001"), b = quantity("B2407004"), c = quantity("B2510005");
  // The first line carries a code the cashier collected.
  const std::int64_t record = paidRecord({drug("B2504001", 2, {{"traceCodeList", {"81001000000000000001"}}}),
                                          drug("B2407004", 1), drug("B2510005", 1)})
                                  .second;
  const auto ids = lineIds(record);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(dispense(record, {})["message"], "请先选择发药数据");
  svc::Store store((dir_ / "business.db").string(), {});
  // Back-dates the collected code. Without this, a code deleted and inserted again within the same
  // second would look the same as one updated in place.
  store.write([&](svc::Db& db) {
    db.run("UPDATE charge_trace_codes SET created_at = '2026-01-02 08:00:00' WHERE trace_code = ?",
           {std::string("81001000000000000001")});
  });

  // Two of three, the first with the collected code marked 拆零 and one the pharmacist scanned.
  json codes = {{{"id", ids[0]},
                 {"traceCodeList",
                  {{{"traceCode", "81001000000000000001"}, {"splitFlag", 1}},
                   {{"traceCode", "81001000000000000002"}}}}}};
  // A split flag of 2 is refused. The line must still be waiting afterwards, since the next call
  // dispenses it and expects exactly two boxes to leave the batch.
  EXPECT_EQ(
      dispense(record, {ids[0]},
               {{{"id", ids[0]}, {"traceCodeList", {{{"traceCode", "8100"}, {"splitFlag", 2}}}}}})["message"],
      "拆零标志错误");
  json r = dispense(record, {ids[0], ids[1]}, codes);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["message"], "发药成功");
  // The flag has changed but the old time has stayed, so the existing row was updated and not
  // replaced.
  EXPECT_EQ(sqlite("SELECT split_flag || ' ' || created_at FROM charge_trace_codes WHERE trace_code = "
                   "'81001000000000000001'"),
            "1 2026-01-02 08:00:00");
  // The scanned code was sent without a flag and is stored with 0.
  EXPECT_EQ(sqlite("SELECT split_flag FROM charge_trace_codes WHERE trace_code = '81001000000000000002'"),
            "0");
  // Two boxes are 2 × 24000 = 48000 off the batch. The next check asks only for a decrease because
  // kBox is the pack size of this drug, not of the other one.
  EXPECT_EQ(quantity("B2504001"), a - 2 * kBox);
  EXPECT_LT(quantity("B2407004"), b);
  EXPECT_EQ(quantity("B2510005"), c);
  // One of three lines still waits, so the record as a whole does too.
  EXPECT_EQ(detail(record)["dispenseStatus"], 1);
  EXPECT_EQ(detail(record)["dispenseGroupList"][0]["dispenseProjectList"][0]["traceCodeList"].size(), 2u);
  EXPECT_EQ(number("SELECT count(*) FROM dispense_details WHERE record_id = ? AND status = 1", {record}), 2);
  // The record is still open here, so the refusal names the drug of the line. Once the last line
  // has gone, the same kind of request is refused for the record as a whole.
  EXPECT_EQ(dispense(record, {ids[0]})["message"], "阿莫西林胶囊不是待发药项目，不能发药");

  ASSERT_EQ(dispense(record, {ids[2]})["code"], 200);
  EXPECT_LT(quantity("B2510005"), c);
  json d = detail(record);
  EXPECT_EQ(d["dispenseStatus"], 2);
  EXPECT_EQ(d["dispenseStatusName"], "已发药");
  EXPECT_FALSE(d["dispenseAt"].get<std::string>().empty());
  EXPECT_EQ(dispense(record, {ids[2]})["message"], "该发药单已发药，不能发药");
  // One movement per line. The count is not limited to this record, so it holds only while no
  // other dispensing is in the test's database.
  EXPECT_EQ(
      number("SELECT count(*) FROM stock_movement WHERE kind = 'dispensing' AND document_type = 'dispense'"),
      3);
  EXPECT_EQ(
      get(kApi + "/record/list?id=" + std::to_string(record), pharmacist_)["result"][0]["operationType"], 3);
  EXPECT_TRUE(inconsistentBatches().empty());
}

// A refund before the pharmacy hands the drugs out takes them off the waiting record: the
// pharmacy then dispenses only what is still paid for.
TEST_F(Dispense, ARefundBeforeDispensingTakesTheLinesOffTheRecord) {
  auto refund = [&](std::int64_t charge, const json& list) {
    return post(kCharge + "/refund", {{"chargeId", charge}, {"refundList", list}}, cashier_);
  };
  // Reads the ids as one text joined by spaces and splits it again, because the sqlite helper
  // hands back a single string.
  auto chargeLines = [&](std::int64_t charge) {
    std::vector<std::int64_t> ids;
    std::stringstream in(
        sqlite("SELECT group_concat(id, ' ') FROM charge_lines WHERE charge_id = ? ORDER BY id", {charge}));
    // The loop ends when no further number can be read, so a bill without lines gives an empty
    // list.
    for (std::int64_t id = 0; in >> id;) ids.push_back(id);
    return ids;
  };
  const std::int64_t a = quantity("B2504001"), b = quantity("B2407004");
  auto [charge, record] = paidRecord({drug("B2504001", 3), drug("B2407004", 1)});
  const auto lines = chargeLines(charge);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(
      refund(charge, {{{"id", lines[0]}, {"refundNum", 1}}, {{"id", lines[1]}, {"refundNum", 1}}})["code"],
      200);
  json d = detail(record);
  const json& kept = d["dispenseGroupList"][0]["dispenseProjectList"];
  // Three boxes paid less one refunded leave two to hand out. The fully refunded line below stays
  // in the list with status 0, so positions in lineIds do not shift.
  EXPECT_EQ(kept[0]["num"], 2);
  EXPECT_EQ(kept[0]["status"], 1);
  EXPECT_EQ(kept[1]["status"], 0);
  EXPECT_EQ(d["dispenseStatus"], 1);
  // The line taken off cannot be dispensed; the rest gives exactly the two boxes still paid for.
  const auto ids = lineIds(record);
  EXPECT_NE(dispense(record, {ids[1]})["code"], 200);
  ASSERT_EQ(dispense(record, {ids[0]})["code"], 200);
  EXPECT_EQ(quantity("B2504001"), a - 2 * kBox);
  EXPECT_EQ(quantity("B2407004"), b);
  // The record ends although one line was never handed out: a line taken off by a refund is not
  // waited for.
  EXPECT_EQ(detail(record)["dispenseStatus"], 2);
  EXPECT_TRUE(inconsistentBatches().empty());

  // Everything refunded before any dispensing cancels the record.
  auto [whole, cancelled] = paidRecord({drug("B2504001", 1)});
  ASSERT_EQ(refund(whole, {{{"id", chargeLines(whole)[0]}, {"refundNum", 1}}})["code"], 200);
  EXPECT_EQ(detail(cancelled)["dispenseStatus"], 4);
  EXPECT_NE(dispense(cancelled, lineIds(cancelled))["code"], 200);
  // Still only the two boxes from the first bill: neither the refund nor the refused dispensing of
  // the cancelled record touched the batch.
  EXPECT_EQ(quantity("B2504001"), a - 2 * kBox);
}

TEST_F(Dispense, AReturnRestoresStockMarksItsCodesAndReachesTheCashier) {
  // Both lines draw on the same batch, one by the box and one as 3 single capsules. The second
  // makes a split line, which cannot be returned.
  auto [charge, record] = paidRecord({drug("B2504001", 2), drug("B2504001", 3, {{"unit", "粒"}})});
  const auto ids = lineIds(record);
  ASSERT_EQ(ids.size(), 2u);
  // Codes may be sent as plain strings, as here, or as objects with a traceCode, as in the return
  // below.
  json codes = {{{"id", ids[0]}, {"traceCodeList", {"81001000000000000001", "81001000000000000002"}}}};
  ASSERT_EQ(dispense(record, ids, codes)["code"], 200);
  // Measured after dispensing, so each returned box shows as exactly one kBox above it.
  const std::int64_t before = quantity("B2504001");

  // One box back with its package's code: stock, code, charge line in 8 with the count to refund.
  json r = giveBack(
      record,
      {{{"id", ids[0]}, {"returnNum", 1}, {"traceCodeList", {{{"traceCode", "81001000000000000001"}}}}},
       {{"id", ids[1]}, {"returnNum", 0}}});
  // The zero count for the split line is passed over because another line has something to return;
  // a request with nothing but zeros is refused further down.
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(quantity("B2504001"), before + kBox);
  const std::int64_t chargeLine = number("SELECT charge_line_id FROM dispense_lines WHERE id = ?", {ids[0]});
  EXPECT_EQ(number("SELECT return_flag FROM charge_trace_codes WHERE trace_code = '81001000000000000001'"),
            1);
  // The second package was not named in the return, so its code must stay unmarked.
  EXPECT_EQ(number("SELECT return_flag FROM charge_trace_codes WHERE trace_code = '81001000000000000002'"),
            0);
  EXPECT_EQ(number("SELECT status FROM charge_lines WHERE id = ?", {chargeLine}), 8);
  json bill = get(kCharge + "/info?id=" + std::to_string(charge), pharmacist_)["result"];
  for (const auto& l : bill["chargeGroups"][0]["projectList"])
    if (l["id"] == chargeLine) {
      // The bill offers the cashier the one box that came back, not the two that were sold.
      EXPECT_EQ(l["refundNum"], 1);
    }
  json line = detail(record)["dispenseGroupList"][0]["dispenseProjectList"][0];
  EXPECT_EQ(line["returnNum"], 1);
  // One of two boxes is still out, so the line keeps its dispensed state until the last one
  // returns.
  EXPECT_EQ(line["status"], 2);
  EXPECT_EQ(detail(record)["dispenseStatus"], 2);
  // A return is filed as a detail row of its own with status 0, beside the dispensing rows with
  // status 1. The zero count left no row.
  EXPECT_EQ(number("SELECT count(*) FROM dispense_details WHERE record_id = ? AND status = 0", {record}), 1);

  struct Case {
    json entries;
    std::string message;
  };
  // These run after one of the two boxes came back, so one is left and asking for 2 is too many.
  // The code refused here was returned with that box and no longer counts as part of the order.
  const std::vector<Case> refused = {
      {{{{"id", ids[0]}, {"returnNum", 2}}}, "阿莫西林胶囊退数量不能大于可退数量"},
      {{{{"id", ids[0]}, {"returnNum", -1}}}, "退数量需要大于0"},
      {{{{"id", ids[1]}, {"returnNum", 1}}}, "阿莫西林胶囊为拆零药品，暂不支持退药"},
      {{{{"id", ids[0]}, {"returnNum", 0}}}, "没有可退药项目"},
      {{{{"id", ids[0]}, {"returnNum", 1}, {"traceCodeList", {"81001000000000000001"}}}},
       "该溯源码在本次订单中不存在：81001000000000000001"},
      {{{{"id", 999999}, {"returnNum", 1}}}, "发药项目不存在"},
  };
  for (const Case& c : refused)
    EXPECT_EQ(giveBack(record, c.entries)["message"], c.message) << c.entries.dump();
  // The user is valid but works in another institution, so the record is reported as not existing.
  EXPECT_EQ(giveBack(record, {{{"id", ids[0]}, {"returnNum", 1}}}, as("admin", "3"))["message"],
            "发药单不存在");
  EXPECT_EQ(quantity("B2504001"), before + kBox);  // nothing of the refusals stayed

  // The last box: the line is 已退药; the split line keeps the record 已发药.
  ASSERT_EQ(giveBack(record, {{{"id", ids[0]}, {"returnNum", "1"}}})["code"], 200);
  // The count was sent as the text "1" and is taken like the number.
  EXPECT_EQ(quantity("B2504001"), before + 2 * kBox);
  EXPECT_EQ(detail(record)["dispenseGroupList"][0]["dispenseProjectList"][0]["status"], 3);
  EXPECT_EQ(detail(record)["dispenseStatus"], 2);
  EXPECT_TRUE(inconsistentBatches().empty());
}

TEST_F(Dispense, ReturningEveryLineEndsTheRecordAndTheRefundClosesTheLine) {
  auto [charge, record] = paidRecord({drug("B2504001", 1)});
  const auto ids = lineIds(record);
  // The same return is sent before and after dispensing, so the record's state alone decides
  // between refusal and success.
  EXPECT_EQ(giveBack(record, {{{"id", ids[0]}, {"returnNum", 1}}})["message"], "该发药单待发药，不能退药");
  ASSERT_EQ(dispense(record, ids)["code"], 200);
  ASSERT_EQ(giveBack(record, {{{"id", ids[0]}, {"returnNum", 1}}})["code"], 200);
  EXPECT_EQ(detail(record)["dispenseStatus"], 3);
  EXPECT_EQ(detail(record)["dispenseStatusName"], "已退药");
  const std::int64_t chargeLine = number("SELECT charge_line_id FROM dispense_lines WHERE id = ?", {ids[0]});
  json refund = post(
      kCharge + "/refund",
      {{"chargeId", charge}, {"paymentType", 1}, {"refundList", {{{"id", chargeLine}, {"refundNum", 1}}}}},
      cashier_);
  ASSERT_EQ(refund["code"], 200) << refund.dump();
  // The return alone leaves the charge line open for the cashier; it is this refund that moves it
  // to 4.
  EXPECT_EQ(number("SELECT status FROM charge_lines WHERE id = ?", {chargeLine}), 4);
  EXPECT_TRUE(inconsistentBatches().empty());
}

// The cashier refunds a dispensed quantity only as far as the pharmacy took it back (and it was
// not refunded yet); what was never handed out stays refundable at once.
TEST_F(Dispense, ADispensedLineIsRefundedOnlyAsFarAsItCameBack) {
  // Both lines sell the same drug from the same batch, so messages and stock cannot tell them
  // apart; the test goes by line id.
  auto [charge, record] = paidRecord({drug("B2504001", 4), drug("B2504001", 2)});
  const auto ids = lineIds(record);
  ASSERT_EQ(ids.size(), 2u);
  auto chargeLine = [&](std::int64_t dispenseLine) {
    return number("SELECT charge_line_id FROM dispense_lines WHERE id = ?", {dispenseLine});
  };
  auto refund = [&](std::int64_t line, json count) {
    return post(
        kCharge + "/refund",
        {{"chargeId", charge}, {"paymentType", 1}, {"refundList", {{{"id", line}, {"refundNum", count}}}}},
        cashier_);
  };
  // Only the first line is handed out; the second is refunded at once.
  ASSERT_EQ(dispense(record, {ids[0]})["code"], 200);
  // The second line is still waiting at the pharmacy, so both its boxes can be refunded without a
  // return.
  ASSERT_EQ(refund(chargeLine(ids[1]), 2)["code"], 200);

  struct Case {
    int returned;  // boxes taken back before the refund is asked
    json count;
    std::string message;  // empty: refunded
  };
  // The steps build on one another. Nothing is back, so 1 is refused; one comes back, so 2 is
  // refused but 1 passes; that box is now used up, so another 1 is refused; two more come back and
  // 2 pass. In the end 3 of 4 boxes are returned and refunded.
  const std::vector<Case> steps = {
      {0, 1, "阿莫西林胶囊已发药，请先退药再退费"},
      {1, 2, "阿莫西林胶囊已发药，最多可退1，请先退药再退费"},
      {0, 1, ""},
      {0, 1, "阿莫西林胶囊已发药，请先退药再退费"},
      {2, 2, ""},
  };
  for (const Case& c : steps) {
    // A zero step skips the call, since a return with no count above zero is refused.
    if (c.returned > 0) {
      ASSERT_EQ(giveBack(record, {{{"id", ids[0]}, {"returnNum", c.returned}}})["code"], 200);
    }
    json r = refund(chargeLine(ids[0]), c.count);
    EXPECT_EQ(r["message"], c.message.empty() ? "操作成功" : c.message) << c.count;
  }
  // Charge counts carry the same scale of 1000, so 1 + 2 refunded boxes are stored as 3000. With a
  // fourth box still out, the line is at 3 and not yet at 4.
  EXPECT_EQ(number("SELECT refund_num FROM charge_lines WHERE id = ?", {chargeLine(ids[0])}), 3000);
  EXPECT_EQ(number("SELECT status FROM charge_lines WHERE id = ?", {chargeLine(ids[0])}), 3);
  // The last box comes back: the pharmacy's return is still taken, then its refund.
  ASSERT_EQ(giveBack(record, {{{"id", ids[0]}, {"returnNum", 1}}})["code"], 200);
  ASSERT_EQ(refund(chargeLine(ids[0]), 1)["code"], 200);
  // The bill closes because the other line was already refunded in full at the start.
  EXPECT_EQ(number("SELECT status FROM charges WHERE id = ?", {charge}), 4);
  EXPECT_TRUE(inconsistentBatches().empty());
}

// Herbs are not refunded at the cashier's start, but what the pharmacy took back is refunded with
// the rest of the bill.
TEST_F(Dispense, HerbsThePharmacyTookBackAreRefundedWithTheRestOfTheBill) {
  // 10 克 in each of 3 doses make 30 克, the count used for the return and the refund below.
  json herbs = {{"id", ""},
                {"type", 5},
                {"usageInfo", {{"doseCount", 3}}},
                {"projectList", {drug("B2510066", 10, {{"unit", "克"}})}}};
  json drugs = {
      {"id", ""}, {"type", 6}, {"usageInfo", json::object()}, {"projectList", {drug("B2504001", 1)}}};
  json saved = post(kCharge + "/save",
                    {{"operateFlag", "submit"}, {"id", ""}, {"chargeGroups", {herbs, drugs}}}, cashier_);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::int64_t charge = saved["result"]["id"];
  // With isDispense true the payment also hands the drugs out, so the test returns them without a
  // dispense call of its own.
  ASSERT_EQ(post(kCharge + "/payment",
                 {{"chargeId", charge},
                  {"paymentType", 1},
                  {"paymentPrice", saved["result"]["paymentPrice"]},
                  {"isDispense", true}},
                 cashier_)["code"],
            200);
  const std::int64_t record = number("SELECT id FROM dispense_records WHERE charge_id = ?", {charge});
  // The group type tells the two lines apart; this gives one id because each group holds a single
  // line.
  const std::int64_t herbLine = number(
      "SELECT c.id FROM charge_lines c JOIN charge_groups g ON g.id = c.group_id WHERE c.charge_id = ? AND "
      "g.type = 5",
      {charge});
  const std::int64_t drugLine = number(
      "SELECT c.id FROM charge_lines c JOIN charge_groups g ON g.id = c.group_id WHERE c.charge_id = ? AND "
      "g.type = 6",
      {charge});
  auto refund = [&](const json& list) {
    return post(kCharge + "/refund", {{"chargeId", charge}, {"paymentType", 1}, {"refundList", list}},
                cashier_);
  };
  // Asked before anything has come back, the herb refund is refused for being herbs, even for the
  // full 30 克.
  EXPECT_EQ(refund({{{"id", herbLine}, {"refundNum", 30}}})["message"], "暂不支持中药材退费");

  const std::int64_t herbDispensed =
      number("SELECT id FROM dispense_lines WHERE charge_line_id = ?", {herbLine});
  const std::int64_t drugDispensed =
      number("SELECT id FROM dispense_lines WHERE charge_line_id = ?", {drugLine});
  ASSERT_EQ(giveBack(record, {{{"id", herbDispensed}, {"returnNum", 30}},
                              {{"id", drugDispensed}, {"returnNum", 1}}})["code"],
            200);
  // The herb group was saved first, so it is at index 0. The bill shows the count in plain 克,
  // without the storage scale.
  EXPECT_EQ(get(kCharge + "/info?id=" + std::to_string(charge),
                cashier_)["result"]["chargeGroups"][0]["projectList"][0]["refundNum"],
            30);
  json done = refund({{{"id", herbLine}, {"refundNum", 30}}, {{"id", drugLine}, {"refundNum", 1}}});
  ASSERT_EQ(done["code"], 200) << done.dump();
  EXPECT_EQ(number("SELECT status FROM charges WHERE id = ?", {charge}), 4);
  // SQLite answers a comparison with 1 or 0, so 1 means that the refunds add up to exactly what
  // was paid.
  EXPECT_EQ(number("SELECT refund_price = payment_price FROM charges WHERE id = ?", {charge}), 1);
  EXPECT_TRUE(inconsistentBatches().empty());
}

}  // namespace

// Purchase orders as the acceptance reads them, and the life of their trace codes: pulled from the
// platform's upstream bill, scanned, reported, removed, typed in by hand; each call held to the
// caller's institution and to the codes of the line it names.
#include <set>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kOrders = "/goods-api/v1/purchase/order";
const std::string kTrace = "/goods-api/v1/codeTrust/purchase/trace";

// The helpers here differ in what they hand back. order() and lineCall() return the whole answer
// with code, message and result, so a test can check a refusal. status() and codes() return what
// lies under result, so a refused call shows there only as missing data. Checks of a 404 on those
// routes therefore call get() directly.
class Purchasing : public bustest::BusinessServer {
 protected:
  // The id comes back as text, which as() takes as it is. Where it is bound against a numeric
  // store_id column, the callers convert it with stoll first.
  std::string storeId(const std::string& name) {
    return sqlite("SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = ?",
                  {name});
  }
  std::string drugstore() { return storeId("安康大药房（文一店）"); }
  std::string clinic() { return storeId("安康仁心诊所"); }

  // The seeded order of an upstream bill (or, for "", the drugstore's order without one).
  std::int64_t orderOf(const std::string& billCode, const std::string& store) {
    // stoll throws when the text holds no number, so a seed without the wanted order ends the test
    // here instead of sending a made-up id to the server.
    return std::stoll(sqlite(
        "SELECT id FROM purchase_order WHERE bill_code = ? AND store_id = ? AND holder_type = 1 ORDER BY id",
        {billCode, std::stoll(store)}));
  }
  json order(std::int64_t id, const Headers& h) { return get(kOrders + "/" + std::to_string(id), h); }
  json status(std::int64_t id, const Headers& h) {
    return get(kTrace + "/status?purchaseOrderId=" + std::to_string(id), h)["result"];
  }
  // The line's codes as the scan dialog lists them: code -> status.
  std::map<std::string, int> codes(std::int64_t lineId, const Headers& h) {
    // The map sorts by code, so the result does not depend on the order in which the server lists
    // them. Two snapshots can be compared with ==, and names(...)[0] is the smallest code on every
    // read. A missing list iterates as nothing and gives an empty map.
    std::map<std::string, int> out;
    json r = get(kTrace + "/list?purchaseOrderDetailsId=" + std::to_string(lineId), h)["result"];
    for (const auto& c : r["traceCodeList"]) out[c["traceCode"]] = c["status"];
    return out;
  }
  static json names(const std::map<std::string, int>& m) {
    json out = json::array();
    for (const auto& [code, s] : m) out.push_back(code);
    return out;
  }
  // The codes of the line still to scan.
  json unscanned(std::int64_t lineId, const Headers& h) {
    // Status 0 is 未扫码. In these tests 1 is scanned, 2 reported and 3 returned, so the result
    // leaves out codes that are already past the scan.
    json out = json::array();
    for (const auto& [code, s] : codes(lineId, h))
      if (s == 0) out.push_back(code);
    return out;
  }
  // The call argument is the tail of the path, such as "scan" or "manual/save". A braced argument
  // such as {codeA} becomes a JSON array of one element, which is the shape traceCodeList needs.
  json lineCall(const char* call, std::int64_t lineId, const json& list, const Headers& h) {
    return post(kTrace + "/" + call, {{"purchaseOrderDetailsId", lineId}, {"traceCodeList", list}}, h);
  }
};

// Reads the seeded orders without changing them: first the list and its filters, then one order in
// detail, then the order bought partly in the smallest unit.
TEST_F(Purchasing, OrderReadsWithItsLinesAndTheListFilters) {
  const Headers h = as("zhanghf", drugstore());
  json page =
      get(kOrders + "/page?pageNum=1&pageSize=20&pharmacyWarehouseType=1&status=2&warehousingStatus=1", h);
  ASSERT_EQ(page["code"], 200) << page.dump();
  ASSERT_EQ(page["result"]["total"], 3);
  // A set, because the order of the page is not part of the check. With a total of 3 and three
  // different bill codes, each order appears exactly once; the empty code is the order without an
  // upstream bill.
  std::set<std::string> bills;
  for (const auto& o : page["result"]["list"]) {
    bills.insert(o["billCode"].get<std::string>());
    EXPECT_EQ(o["statusName"], "审核通过");
    EXPECT_EQ(o["warehousingStatusName"], "未入库");
    // The list rows carry no product lines; those come with the detail of a single order.
    EXPECT_FALSE(o.contains("productList"));
  }
  EXPECT_EQ(bills, (std::set<std::string>{"SO880001", "SO880002", ""}));
  // Filters that leave nothing, and one that is not a state.
  for (const char* q : {"warehousingStatus=2", "status=1", "pharmacyWarehouseType=2", "condition=XX",
                        "startTime=2000-01-01&endTime=2000-01-02"})
    EXPECT_EQ(get(kOrders + "/page?" + std::string(q), h)["result"]["total"], 0) << q;
  // An unknown state is an error of the request, whereas a known state that no order has, such as
  // status=1 above, gives an empty list.
  EXPECT_EQ(get(kOrders + "/page?status=9", h)["code"], 400);
  // Another institution's list is refused unless it is the caller's.
  EXPECT_EQ(get(kOrders + "/page?merchantStoreId=" + storeId("安康中西医结合医院"), h)["code"], 403);

  const std::int64_t id = orderOf("SO880001", drugstore());
  json o = order(id, h);
  ASSERT_EQ(o["code"], 200) << o.dump();
  const json& r = o["result"];
  EXPECT_EQ(r["purchaseOrderCode"].get<std::string>().substr(0, 2), "CG");
  EXPECT_EQ(r["pharmacyWarehouseName"], "零售药房");
  EXPECT_EQ(r["supplierName"], "国药控股浙江有限公司");
  EXPECT_EQ(r["projectInfo"], 3);
  // 5 × 8.96 + 4 × 10.85 + 3 × 18.06, exact to the fen.
  EXPECT_EQ(r["totalPrice"], 142.38);
  EXPECT_EQ(r["pendingPayment"], 142.38);
  ASSERT_EQ(r["productList"].size(), 3u);
  // The first line is 5 boxes at 8.96, which makes 44.80. The other two add 43.40 and 54.18, and
  // the three together give the 142.38 checked above.
  const json& first = r["productList"][0];
  EXPECT_EQ(first["projectName"], "阿莫西林胶囊");
  EXPECT_EQ(first["purchaseUnit"], "盒");
  EXPECT_EQ(first["num"], 5);
  EXPECT_EQ(first["purchasePrice"], 8.96);
  EXPECT_EQ(first["totalPrice"], 44.8);
  EXPECT_EQ(first["minConversion"], 24);
  EXPECT_EQ(first["billCode"], "SO880001");
  // Nothing has been received yet, and that reads as null, not as 0. The code list is empty
  // because this test never pulls.
  EXPECT_TRUE(first["stockInNum"].is_null());
  EXPECT_TRUE(first["traceCodeList"].empty());

  // A line bought in the smallest unit is priced per pack: 96 片 of a 48-piece box at 6.86.
  json manual = order(orderOf("", drugstore()), h)["result"];
  EXPECT_EQ(manual["productList"][1]["purchaseUnit"], "片");
  // 96 pieces are 96 / 48 = 2 boxes, and 2 × 6.86 = 13.72. Multiplying the pieces by the pack
  // price would give 658.56.
  EXPECT_EQ(manual["productList"][1]["totalPrice"], 13.72);

  EXPECT_EQ(order(999999, h)["code"], 404);
  // A path part that is no number gets the same 404 as an id that does not exist.
  EXPECT_EQ(get(kOrders + "/abc", h)["code"], 404);
}

// Orders of another institution answer 404, the same as an id that does not exist, so the caller
// does not learn that the order is there. The role does not matter: the administrator gets the
// same answer when asking from the clinic.
TEST_F(Purchasing, AnotherInstitutionsOrderIsNotFound) {
  const std::int64_t id = orderOf("SO880001", drugstore());
  // The pharmacist and the administrator both ask from the clinic.
  for (const Headers& h : {as("zhanghf", clinic()), as("admin", clinic())}) {
    EXPECT_EQ(order(id, h)["code"], 404);
    EXPECT_EQ(get(kTrace + "/status?purchaseOrderId=" + std::to_string(id), h)["code"], 404);
    EXPECT_EQ(post(kTrace + "/pull", {{"purchaseOrderId", id}}, h)["code"], 404);
    EXPECT_EQ(post(kTrace + "/report", {{"purchaseOrderId", id}}, h)["code"], 404);
    // The line id has to be read with the drugstore's headers, since the clinic gets no order to
    // read it from. The calls after it then name a line that really exists, so their refusals come
    // from the institution and not from a wrong id.
    const std::int64_t line = order(id, as("zhanghf", drugstore()))["result"]["productList"][0]["id"];
    EXPECT_EQ(lineCall("manual/save", line, {"99990000000000000001"}, h)["code"], 404);
    // The list route differs from the others: for a line of another institution it answers an
    // empty list and no 404.
    EXPECT_TRUE(
        get(kTrace + "/list?purchaseOrderDetailsId=" + std::to_string(line), h)["result"]["traceCodeList"]
            .empty());
  }
  // Asked from the drugstore itself, so the message is about the missing line or drug and batch,
  // not about whose data it is.
  EXPECT_EQ(get(kTrace + "/list", as("zhanghf", drugstore()))["message"], "缺少追溯码查询条件");
}

// Follows twelve codes through pull, scan and report. Their status goes from 0 to 1 to 2, and a
// repeated pull or scan must count nothing a second time.
TEST_F(Purchasing, PullScanAndReportMoveTheCodesThroughTheirStates) {
  const Headers h = as("zhanghf", drugstore());
  const std::int64_t id = orderOf("SO880001", drugstore());
  // Without the institution's link the acceptance falls back to typing codes in.
  json r = post(kTrace + "/pull", {{"purchaseOrderId", id}}, h)["result"];
  // The failed pull is told inside the result, by success and errorMsg, so the page can show the
  // reason and go on with manual entry.
  EXPECT_FALSE(r["success"]);
  EXPECT_NE(r["errorMsg"].get<std::string>().find("未关联"), std::string::npos);

  // The link is the one thing that changes between the failed pull and the next, so the success
  // that follows can be put down to it.
  linkPlatform(drugstore(), "ENT330106000000202");
  r = post(kTrace + "/pull", {{"purchaseOrderId", id}}, h)["result"];
  ASSERT_TRUE(r["success"]) << r.dump();
  // One code for each pack bought: 5 + 4 + 3 = 12, split over the three lines as checked below.
  EXPECT_EQ(r["savedCodeCount"], 12);
  // Pulling again (the list page pulls before every detail) adds nothing.
  EXPECT_EQ(post(kTrace + "/pull", {{"purchaseOrderId", id}}, h)["result"]["savedCodeCount"], 0);

  json s = status(id, h);
  EXPECT_EQ(s["allScanned"], false);
  EXPECT_EQ(s["totalCount"], 12);
  json lines = order(id, h)["result"]["productList"];
  // ASSERT and not EXPECT, because the next checks index into this list.
  ASSERT_EQ(lines[0]["traceCodeList"].size(), 5u);
  EXPECT_EQ(lines[0]["traceCodeList"][0]["statusName"], "未扫码");
  EXPECT_EQ(lines[0]["traceCodeList"][0]["produceBatchNo"], "B2511021");
  EXPECT_EQ(lines[1]["traceCodeList"].size(), 4u);
  EXPECT_EQ(lines[2]["traceCodeList"].size(), 3u);
  // The detail of a stock batch asks by drug and batch.
  json byBatch = get(kTrace + "/list?projectId=" + lines[0]["projectId"].dump() + "&batchNo=B2511021", h);
  EXPECT_EQ(byBatch["result"]["totalCount"], 5);

  // A code the line does not hold fails the whole call: nothing of it is scanned.
  const std::int64_t line0 = lines[0]["id"];
  // The snapshot holds code and status of the whole line. The bad call below puts a valid code
  // before the foreign one, so a server that scanned code by code would leave the first at 1 and
  // the comparison would fail.
  auto all0 = codes(line0, h);
  json bad = lineCall("scan", line0, {names(all0)[0], "11112222333344445555"}, h);
  EXPECT_EQ(bad["code"], 400);
  EXPECT_EQ(bad["message"], "不是本批次追溯码/已保存过，请核对");
  EXPECT_EQ(codes(line0, h), all0);

  for (const auto& line : lines) {
    const std::int64_t lineId = line["id"];
    // The codes go line by line because a scan is checked against the line it names; all twelve
    // sent to one line would be refused.
    json list = names(codes(lineId, h));
    ASSERT_EQ(lineCall("scan", lineId, list, h)["code"], 200);
    // A retried save sends the same codes again.
    EXPECT_EQ(lineCall("scan", lineId, list, h)["result"]["scannedCount"], 0);
  }
  s = status(id, h);
  EXPECT_EQ(s["allScanned"], true);
  EXPECT_EQ(s["scannedCount"], 12);

  // From here r holds the whole answer and no longer just its result, hence the r["result"] in the
  // checks below.
  r = post(kTrace + "/report", {{"purchaseOrderId", id}}, h);
  ASSERT_EQ(r["code"], 200);
  EXPECT_TRUE(r["result"]["success"]) << r.dump();
  EXPECT_EQ(r["result"]["reportedCount"], 12);
  EXPECT_EQ(status(id, h)["reportedCount"], 12);
  // Status 2 is reported. The loop looks at the codes themselves, so the count from the status
  // route is confirmed by a second reading.
  for (const auto& [code, st] : codes(line0, h)) EXPECT_EQ(st, 2) << code;
  // The report leaves one row per code under the reporting store, not one row per order.
  EXPECT_EQ(sqlite("SELECT count(*) FROM codetrust_report WHERE store_id = ?", {std::stoll(drugstore())}),
            "12");
}

// Sets up the four kinds of code a removal can meet: scanned after a pull, typed in by hand,
// reported and returned. The first two can be undone in different ways; the last two make the call
// fail.
TEST_F(Purchasing, RemoveUndoesScansAndManualCodesButNotReportedOrReturnedOnes) {
  const Headers h = as("zhanghf", drugstore());
  linkPlatform(drugstore(), "ENT330106000000202");
  const std::int64_t id = orderOf("SO880001", drugstore());
  ASSERT_TRUE(post(kTrace + "/pull", {{"purchaseOrderId", id}}, h)["result"]["success"]);
  json lines = order(id, h)["result"]["productList"];
  const std::int64_t line0 = lines[0]["id"], line1 = lines[1]["id"];
  // list0 is sorted, so list0[0] and list0[1] are two fixed pulled codes. The first is removed
  // below; the second stays scanned and is reported later.
  json list0 = names(codes(line0, h));
  ASSERT_EQ(lineCall("scan", line0, list0, h)["code"], 200);
  // The line now holds six codes, five pulled and one typed in. After the removal it is back to
  // five, because a manual code is deleted while a pulled one keeps its row and loses its scan.
  ASSERT_EQ(lineCall("manual/save", line0, {"99990000000000000001"}, h)["result"]["savedCount"], 1);

  // A scanned pulled code goes back to 未扫码; a manual one goes; a pulled one stays as it is.
  json r = lineCall("remove", line0, {list0[0], "99990000000000000001"}, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  auto now = codes(line0, h);
  EXPECT_EQ(now.size(), 5u);
  EXPECT_EQ(now[list0[0]], 0);
  EXPECT_EQ(now[list0[1]], 1);
  EXPECT_EQ(status(id, h)["allScanned"], false);

  // Reported codes (after the report) and returned ones (a purchase return) stay, and a call
  // holding one changes nothing.
  const std::string returned = names(codes(line1, h))[0];
  // The status is written straight into the table, since no purchase return is made in this test.
  // 3 stands for a returned code.
  sqlite("UPDATE purchase_trace_code SET status = 3 WHERE trace_code = ?", {returned});
  // unscanned() picks up list0[0], which the removal set back to 0, and passes over the returned
  // code, which is at 3. Sending full lists would mix those states into the scan.
  for (const auto& l : lines) ASSERT_EQ(lineCall("scan", l["id"], unscanned(l["id"], h), h)["code"], 200);
  // The report takes list0[1] from scanned to reported, which the first pair of the loop below
  // depends on.
  ASSERT_TRUE(post(kTrace + "/report", {{"purchaseOrderId", id}}, h)["result"]["success"]);
  for (const auto& [line, code] :
       {std::pair{line0, list0[1].get<std::string>()}, std::pair{line1, returned}}) {
    // Taken afresh for each pair, so the comparison shows that this one refused call left the
    // line's codes and their statuses alone.
    const auto before = codes(line, h);
    json refused = lineCall("remove", line, {code}, h);
    EXPECT_EQ(refused["code"], 400);
    EXPECT_EQ(refused["message"], "已上报入库/已退货的追溯码不能移除！");
    EXPECT_EQ(codes(line, h), before);
  }
}

// Both orders belong to the same store and both have their codes pulled, so neither the
// institution nor a missing pull can explain a refusal. What remains is the line a code belongs
// to.
TEST_F(Purchasing, CodesOfAnotherOrderOrLineAreRefused) {
  linkPlatform(drugstore(), "ENT330106000000202");
  const Headers h = as("zhanghf", drugstore());
  const std::int64_t a = orderOf("SO880001", drugstore()), b = orderOf("SO880002", drugstore());
  for (auto id : {a, b})
    ASSERT_TRUE(post(kTrace + "/pull", {{"purchaseOrderId", id}}, h)["result"]["success"]);
  const std::int64_t lineA = order(a, h)["result"]["productList"][0]["id"];
  // A second line of the same order: a code must match the line itself, and being in the right
  // order is not enough.
  const std::int64_t lineA2 = order(a, h)["result"]["productList"][1]["id"];
  const std::int64_t lineB = order(b, h)["result"]["productList"][0]["id"];
  const std::string codeA = names(codes(lineA, h))[0];

  for (auto line : {lineB, lineA2}) {
    EXPECT_EQ(lineCall("scan", line, {codeA}, h)["code"], 400) << line;
    EXPECT_EQ(lineCall("remove", line, {codeA}, h)["code"], 400) << line;
    // Typed in elsewhere, it is skipped with its reason.
    json r = lineCall("manual/save", line, {codeA}, h)["result"];
    // Manual entry judges code by code: a code already held by another line is counted as skipped
    // with a reason while the call itself goes through. Scan and remove refuse the whole call with
    // 400 instead.
    EXPECT_EQ(r["savedCount"], 0);
    EXPECT_EQ(r["skippedCount"], 1);
    ASSERT_EQ(r["failReasons"].size(), 1u);
  }
  // After the scans, removals and manual saves tried on the other two lines, the code is still
  // waiting to be scanned on its own line.
  EXPECT_EQ(codes(lineA, h)[codeA], 0);
}

// Uses the order without an upstream bill, whose codes can come only from typing, and checks how
// the typed text is cleaned, counted and dated.
TEST_F(Purchasing, ManualCodesNeedTwentyCharactersAndCountAsScanned) {
  const Headers h = as("zhanghf", drugstore());
  const std::int64_t id = orderOf("", drugstore());
  json pull = post(kTrace + "/pull", {{"purchaseOrderId", id}}, h)["result"];
  EXPECT_FALSE(pull["success"]);
  EXPECT_NE(pull["errorMsg"].get<std::string>().find("未关联"), std::string::npos);
  const std::int64_t line = order(id, h)["result"]["productList"][0]["id"];

  // The three entries come down to one saved code. The first is a character short and is skipped.
  // The second loses its surrounding spaces and then equals the third, and the pair is saved once
  // without the repeat counting as skipped.
  json body = {{"purchaseOrderDetailsId", line},
               {"traceCodeList", {"8100000000000000001", " 81000000000000000021 ", "81000000000000000021"}},
               {"batchNo", "M2512"},
               {"produceDate", "2025-12-01 00:00:00"},
               {"validEndDate", "2027-11-30"}};
  json r = post(kTrace + "/manual/save", body, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["savedCount"], 1);
  EXPECT_EQ(r["result"]["skippedCount"], 1);  // the 19-character one; the repeat is one code
  ASSERT_EQ(r["result"]["failReasons"].size(), 1u);
  // Sending the same body again saves nothing, so a retried save leaves one row, as the total of 1
  // below confirms.
  EXPECT_EQ(post(kTrace + "/manual/save", body, h)["result"]["savedCount"], 0);

  json list = get(kTrace + "/list?purchaseOrderDetailsId=" + std::to_string(line), h)["result"];
  ASSERT_EQ(list["totalCount"], 1);
  const json& c = list["traceCodeList"][0];
  EXPECT_EQ(c["traceCode"], "81000000000000000021");
  EXPECT_EQ(c["manual"], true);
  // A manual code enters as scanned at once, with no scan call in between. The time part of its
  // production date is dropped.
  EXPECT_EQ(c["statusName"], "已扫码");
  EXPECT_EQ(c["produceDate"], "2025-12-01");
  // True although the order's second line was given no code here: the flag looks at the codes on
  // record, not at the number of packs bought.
  EXPECT_EQ(status(id, h)["allScanned"], true);

  // The rest of the body is unchanged, so the date format alone turns the answer from 200 into
  // 400.
  body["produceDate"] = "12/01/2025";
  EXPECT_EQ(post(kTrace + "/manual/save", body, h)["code"], 400);
  EXPECT_EQ(lineCall("manual/save", line, json::array(), h)["code"], 400);
  // A number in the list is refused as a malformed request; it is not turned into text and skipped
  // for its length.
  EXPECT_EQ(lineCall("manual/save", line, {42}, h)["code"], 400);
}

// A report that the platform turns down must leave the codes scanned and write no report rows, so
// that the same call can be sent again later.
TEST_F(Purchasing, AFailedReportChangesNothing) {
  linkPlatform(drugstore(), "ENT330106000000202");
  const Headers h = as("zhanghf", drugstore());
  const std::int64_t id = orderOf("SO880002", drugstore());
  ASSERT_TRUE(post(kTrace + "/pull", {{"purchaseOrderId", id}}, h)["result"]["success"]);
  const json lines = order(id, h)["result"]["productList"];
  for (const auto& l : lines) ASSERT_EQ(lineCall("scan", l["id"], unscanned(l["id"], h), h)["code"], 200);

  // Switched on after the pull and the scans, so the report is the one step of the three that
  // meets the failing platform.
  ASSERT_EQ(post("/goods-api/v1/codeTrust/platform/switch", {{"failing", true}}, as("admin"))["code"], 200);
  json r = post(kTrace + "/report", {{"purchaseOrderId", id}}, h)["result"];
  EXPECT_FALSE(r["success"]);
  EXPECT_FALSE(r["errorMsg"].get<std::string>().empty());
  json s = status(id, h);
  // All 7 codes of this order keep their scan and none counts as reported, so nobody has to scan
  // the packs again.
  EXPECT_EQ(s["scannedCount"], 7);
  EXPECT_EQ(s["reportedCount"], 0);
  EXPECT_EQ(sqlite("SELECT count(*) FROM codetrust_report"), "0");

  ASSERT_EQ(post("/goods-api/v1/codeTrust/platform/switch", {{"failing", false}}, as("admin"))["code"], 200);
  // The same request as before, with no new scan in between, now reports all 7 codes.
  EXPECT_TRUE(post(kTrace + "/report", {{"purchaseOrderId", id}}, h)["result"]["success"]);
  EXPECT_EQ(status(id, h)["reportedCount"], 7);
}

}  // namespace

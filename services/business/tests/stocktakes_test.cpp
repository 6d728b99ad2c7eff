// Stocktaking sheets on the server: made at the choice of the store, edited while 待提交 or 驳回,
// submitted, audited; a passing audit books each line's difference against the book of the submit
// as a 盘盈入库 or 盘亏出库 document through the ledger.
#include <functional>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kTake = "/goods-api/v1/stock/take";

// 门诊西药房 of the clinic holds three batches of YP1004 左氧氟沙星片 (4片 a 盒 at 15.4 a 盒):
// B2401007 13盒 (52片), B2506008 24盒1片 (97片) and B2411009 35盒 (140片).
class Stocktakes : public bustest::BusinessServer {
 protected:
  std::string storeId(const std::string& name) {
    return sqlite("SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = ?",
                  {name});
  }
  std::string clinic() { return storeId("安康仁心诊所"); }
  std::string drugstore() { return storeId("安康大药房（文一店）"); }
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    std::string v = sqlite(sql, args);
    return v.empty() ? 0 : std::stoll(v);
  }
  std::int64_t pharmacy(const std::string& store, const std::string& name) {
    return number(
        "SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = ? AND json_extract(body, "
        "'$.pharmacyName') = ?",
        {std::stoll(store), name});
  }
  std::int64_t quantity(const std::string& batchNo) {
    return number("SELECT quantity FROM inventory_batch WHERE batch_no = ?", {batchNo});
  }
  std::int64_t make(const Headers& h) {
    json r =
        post(kTake + "/save",
             {{"pharmacyWarehouseId", pharmacy(clinic(), "门诊西药房")}, {"pharmacyWarehouseType", 1}}, h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"].is_number() ? r["result"].get<std::int64_t>() : 0;
  }
  // A line of the editor: the batch and its count in 盒 and 片 (null: left empty).
  json line(const std::string& batchNo, const json& boxes, const json& pieces) {
    return {{"id", batch(batchNo)}, {"inventoryId", batch(batchNo)}, {"num", boxes}, {"minNum", pieces}};
  }
  json body(std::int64_t id, const std::vector<json>& lines) {
    json list = json::array();
    for (const auto& l : lines) list.push_back(l);
    return {{"id", id}, {"remark", "月末盘点"}, {"projectList", list}};
  }
  json sheet(std::int64_t id, const Headers& h) { return get(kTake + "/" + std::to_string(id), h); }
  json audit(std::int64_t id, int status, const std::string& remark, const Headers& h) {
    return post(kTake + "/audit", {{"id", id}, {"status", status}, {"auditRemark", remark}}, h);
  }
  // An approved opening sheet of 1盒 of the drug for each batch number, at the price, in 门诊西药房.
  void opened(std::int64_t goods, const std::vector<std::string>& batchNos, const char* price,
              const Headers& h) {
    json lines = json::array();
    for (const auto& b : batchNos)
      lines.push_back({{"projectId", goods},
                       {"stockInNum", 1},
                       {"purchasePrice", price},
                       {"retailPrice", 1},
                       {"batchNo", b},
                       {"startTime", "2026-01-02"},
                       {"endTime", "2028-01-01"}});
    const std::int64_t supplier = number(
        "SELECT id FROM docs WHERE kind = 'provider' AND json_extract(body, '$.providerName') = "
        "'华东医药股份有限公司'");
    json r = post("/goods-api/v1/stock/initial/save",
                  {{"stockInitialCode", get("/goods-api/v1/code/get?type=QC", h)["result"]},
                   {"pharmacyWarehouseType", 1},
                   {"pharmacyWarehouseId", pharmacy(clinic(), "门诊西药房")},
                   {"supplierId", supplier},
                   {"projectList", lines}},
                  h);
    ASSERT_EQ(r["code"], 200) << r.dump();
    const std::int64_t id = r["result"]["id"];
    ASSERT_EQ(post("/goods-api/v1/stock/initial/submit", {{"id", id}}, h)["code"], 200);
    ASSERT_EQ(post("/goods-api/v1/stock/initial/audit", {{"id", id}, {"status", 2}}, h)["code"], 200);
  }
  std::int64_t inconsistentBatches() {
    return number(
        "SELECT count(*) FROM inventory_batch b WHERE b.quantity <> (SELECT coalesce(sum(m.quantity), 0) "
        "FROM stock_movement m WHERE m.batch_id = b.id)");
  }
};

TEST_F(Stocktakes, LifeCycleAllowsEachStepOnlyFromItsStates) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = make(h);
  json s = sheet(id, h);
  ASSERT_EQ(s["code"], 200) << s.dump();
  EXPECT_EQ(s["result"]["status"], 0);
  EXPECT_EQ(s["result"]["takeStockCode"].get<std::string>().substr(0, 2), "PD");
  EXPECT_EQ(s["result"]["pharmacyWarehouseName"], "门诊西药房");
  EXPECT_EQ(s["result"]["createdByName"], "张海峰");
  const std::string code = s["result"]["takeStockCode"];

  // Only the remark and the lines are the editor's: state, number and store stay the server's. A
  // line counted 0 in every unit is a count (an empty batch); one with every input empty is not.
  json edit = body(id, {line("B2401007", 0, 0)});
  edit["status"] = 2;
  edit["takeStockCode"] = "PD1";
  edit["pharmacyWarehouseId"] = 1;
  edit["price"] = 99;
  ASSERT_EQ(post(kTake + "/update", edit, h)["code"], 200);
  s = sheet(id, h)["result"];
  EXPECT_EQ(s["status"], 0);
  EXPECT_EQ(s["takeStockCode"], code);
  EXPECT_EQ(s["pharmacyWarehouseName"], "门诊西药房");
  EXPECT_EQ(s["remark"], "月末盘点");
  ASSERT_EQ(s["projectList"].size(), 1u);
  EXPECT_EQ(s["projectList"][0]["takeStockNumStr"], "0盒");
  EXPECT_EQ(s["projectList"][0]["proditAndDeficitNumStr"], "-13盒");

  const std::int64_t otherBatch =
      number("SELECT id FROM inventory_batch WHERE store_id = ? ORDER BY id", {std::stoll(drugstore())});
  for (const auto& [lines, message] : std::vector<std::pair<json, std::string>>{
           {body(id, {line("B2401007", nullptr, "")}), "第1行，盘点数量不能为空"},
           {body(id, {line("B2401007", -1, nullptr)}), "第1行，盘点数量格式错误"},
           {body(id, {line("B2401007", 1, nullptr), line("B2401007", 2, nullptr)}),
            "第2行，该批次已在盘点单中"},
           {body(id, {{{"id", otherBatch}, {"num", 1}}}), "第1行，库存批次不存在"},
       }) {
    json r = post(kTake + "/update", lines, h);
    EXPECT_EQ(r["code"], 400) << lines.dump();
    EXPECT_EQ(r["message"], message);
  }
  // A refused edit left the saved line as it was.
  EXPECT_EQ(sheet(id, h)["result"]["projectList"][0]["takeStockNumStr"], "0盒");
  EXPECT_EQ(post(kTake + "/submit", body(id, {}), h)["message"], "请添加盘点药品");

  const json counted = body(id, {line("B2401007", 13, 0)});
  struct Step {
    const char* what;
    std::function<json()> call;
    std::string refusal;  // "" when the step goes through
    int statusAfter;
  };
  const std::vector<Step> steps = {
      {"audit a draft", [&] { return audit(id, 2, "", h); }, "只有待审核的盘点单可以审核", 0},
      {"submit", [&] { return post(kTake + "/submit", counted, h); }, "", 1},
      {"update while submitted", [&] { return post(kTake + "/update", counted, h); },
       "盘点单已提交审核，不能修改", 1},
      {"submit twice", [&] { return post(kTake + "/submit", counted, h); }, "盘点单已提交审核，不能修改", 1},
      {"reject without reason", [&] { return audit(id, 3, " ", h); }, "请填写审核原因", 1},
      {"reject", [&] { return audit(id, 3, "数量不符", h); }, "", 3},
      {"audit a rejected sheet", [&] { return audit(id, 2, "", h); }, "只有待审核的盘点单可以审核", 3},
      {"update while rejected", [&] { return post(kTake + "/update", counted, h); }, "", 3},
      {"submit again", [&] { return post(kTake + "/submit", counted, h); }, "", 1},
      {"pass", [&] { return audit(id, 2, "", h); }, "", 2},
      {"update when passed", [&] { return post(kTake + "/update", counted, h); }, "审核通过的盘点单不能修改",
       2},
      {"submit when passed", [&] { return post(kTake + "/submit", counted, h); }, "审核通过的盘点单不能修改",
       2},
      {"audit twice", [&] { return audit(id, 3, "再审", h); }, "只有待审核的盘点单可以审核", 2},
      {"delete when passed",
       [&] { return post(kTake + "/delete?id=" + std::to_string(id), json::object(), h); },
       "审核通过的盘点单不能删除", 2},
  };
  for (const auto& step : steps) {
    json r = step.call();
    if (step.refusal.empty()) {
      EXPECT_EQ(r["code"], 200) << step.what << ": " << r.dump();
    } else {
      EXPECT_EQ(r["code"], 400) << step.what;
      EXPECT_EQ(r["message"], step.refusal) << step.what;
    }
    EXPECT_EQ(sheet(id, h)["result"]["status"], step.statusAfter) << step.what;
  }
  s = sheet(id, h)["result"];
  EXPECT_EQ(s["auditName"], "张海峰");
  EXPECT_EQ(s["statusName"], "审核通过");
  // Counted as the book: nothing to book.
  EXPECT_EQ(number("SELECT count(*) FROM stock_document WHERE link_code = ?", {code}), 0);

  // Another institution's caller finds nothing; a submitted sheet can still be deleted.
  const std::int64_t other = make(h);
  ASSERT_EQ(post(kTake + "/submit", body(other, {line("B2411009", 35, nullptr)}), h)["code"], 200);
  const Headers elsewhere = as("zhanghf", drugstore());
  EXPECT_EQ(sheet(other, elsewhere)["code"], 404);
  EXPECT_EQ(audit(other, 2, "", elsewhere)["code"], 404);
  EXPECT_EQ(post(kTake + "/update", body(other, {}), elsewhere)["code"], 404);
  EXPECT_EQ(post(kTake + "/delete?id=" + std::to_string(other), json::object(), elsewhere)["code"], 404);
  EXPECT_EQ(get(kTake + "/page?pageNum=1&pageSize=20", elsewhere)["result"]["total"], 0);
  EXPECT_EQ(post(kTake + "/save", {{"pharmacyWarehouseId", pharmacy(clinic(), "门诊西药房")}},
                 elsewhere)["message"],
            "盘点药房不存在");
  EXPECT_EQ(post(kTake + "/delete?id=" + std::to_string(other), json::object(), h)["code"], 200);
  EXPECT_EQ(sheet(other, h)["code"], 404);

  json page =
      get(kTake + "/page?pageNum=1&pageSize=20&pharmacyWarehouseType=1&status=2&takeStockCode=" + code, h);
  ASSERT_EQ(page["result"]["total"], 1) << page.dump();
  EXPECT_EQ(page["result"]["list"][0]["id"], id);
  for (const char* q : {"status=1", "pharmacyWarehouseType=2", "auditEnd=2000-01-01", "createdBy=王"})
    EXPECT_EQ(get(kTake + "/page?" + std::string(q), h)["result"]["total"], 0) << q;
  EXPECT_EQ(get(kTake + "/page?status=9", h)["code"], 400);
  EXPECT_EQ(get(kTake + "/page?startTime=yesterday", h)["code"], 400);
}

TEST_F(Stocktakes, PassingAuditBooksProfitAndLossAndSetsTheBatches) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = make(h);
  // 53片 against 52, 96片 against 97, 140片 as the book.
  ASSERT_EQ(post(kTake + "/submit",
                 body(id, {line("B2401007", 13, 1), line("B2506008", 24, 0), line("B2411009", 35, nullptr)}),
                 h)["code"],
            200);
  json s = sheet(id, h)["result"];
  // 15.4 a 盒 of 4片: 3.85 a 片.
  EXPECT_EQ(s["price"], 1112.65);
  EXPECT_EQ(s["takeStockPrice"], 1112.65);
  EXPECT_EQ(s["inventoryProfitPrice"], 3.85);
  EXPECT_EQ(s["inventoryDeficitPrice"], 3.85);
  ASSERT_EQ(audit(id, 2, "", h)["code"], 200);

  EXPECT_EQ(quantity("B2401007"), 53000);
  EXPECT_EQ(quantity("B2506008"), 96000);
  EXPECT_EQ(quantity("B2411009"), 140000);
  EXPECT_EQ(inconsistentBatches(), 0);

  s = sheet(id, h)["result"];
  const std::string code = s["takeStockCode"];
  const json& lines = s["projectList"];
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["linkType"], "1");
  EXPECT_EQ(lines[0]["type"], "盘盈入库");
  EXPECT_EQ(lines[0]["proditAndDeficitNumStr"], "1片");
  EXPECT_EQ(lines[0]["profitAndDeficitPrice"], 3.85);
  EXPECT_EQ(lines[0]["bookNumStr"], "13盒");
  EXPECT_EQ(lines[1]["linkType"], "2");
  EXPECT_EQ(lines[1]["linkTypeName"], "盘亏出库");
  EXPECT_EQ(lines[1]["proditAndDeficitNumStr"], "-1片");
  EXPECT_EQ(lines[2]["linkType"], "");
  EXPECT_EQ(lines[2]["linkCode"], "");

  // One stock-in and one stock-out, linked to the sheet, each line moving its batch by the difference.
  const std::string in = lines[0]["linkCode"], out = lines[1]["linkCode"];
  EXPECT_EQ(in.substr(0, 2), "RK");
  EXPECT_EQ(out.substr(0, 2), "CK");
  EXPECT_EQ(sqlite("SELECT type || '/' || link_code || '/' || purchase_total || '/' || line_count FROM "
                   "stock_document WHERE code = ?",
                   {in}),
            "1004/" + code + "/385/1");
  EXPECT_EQ(
      sqlite("SELECT type || '/' || link_code || '/' || purchase_total FROM stock_document WHERE code = ?",
             {out}),
      "2003/" + code + "/385");
  EXPECT_EQ(sqlite("SELECT kind || ' ' || quantity FROM stock_movement WHERE document_no = ?", {in}),
            "stocktakeProfit 1000");
  EXPECT_EQ(sqlite("SELECT kind || ' ' || quantity FROM stock_movement WHERE document_no = ?", {out}),
            "stocktakeLoss -1000");
  json records =
      get("/goods-api/v1/stock/out/page?pageNum=1&pageSize=20&pharmacyWarehouseType=1&receiptNo=" + out, h);
  ASSERT_EQ(records["code"], 200) << records.dump();
  ASSERT_EQ(records["result"]["total"], 1);
  EXPECT_EQ(records["result"]["list"][0]["typeName"], "盘亏出库");
}

TEST_F(Stocktakes, CountsHoldAgainstTheBookOfTheirSubmit) {
  const Headers h = as("zhanghf", clinic());
  // Two counts of B2411009 (140片) submitted: 139片, and 0片.
  const std::int64_t first = make(h), emptied = make(h);
  ASSERT_EQ(post(kTake + "/submit", body(first, {line("B2411009", 34, 3)}), h)["code"], 200);
  ASSERT_EQ(post(kTake + "/submit", body(emptied, {line("B2411009", 0, nullptr)}), h)["code"], 200);
  // Meanwhile the batch moves: another sheet finds 138片 and is booked.
  const std::int64_t between = make(h);
  ASSERT_EQ(post(kTake + "/submit", body(between, {line("B2411009", 34, 2)}), h)["code"], 200);
  ASSERT_EQ(audit(between, 2, "", h)["code"], 200);
  ASSERT_EQ(quantity("B2411009"), 138000);

  // The first count found 1片 less than its book of 140: that loss is booked, the move kept.
  ASSERT_EQ(audit(first, 2, "", h)["code"], 200);
  EXPECT_EQ(quantity("B2411009"), 137000);
  EXPECT_EQ(sheet(first, h)["result"]["projectList"][0]["bookNumStr"], "35盒");

  // A loss of 140片 is more than the batch holds now: refused whole, the sheet still waiting.
  json r = audit(emptied, 2, "", h);
  EXPECT_EQ(r["code"], 400);
  EXPECT_EQ(r["message"], "左氧氟沙星片 批号 B2411009 库存不足，剩余 34盒1片");
  EXPECT_EQ(sheet(emptied, h)["result"]["status"], 1);
  EXPECT_EQ(sheet(emptied, h)["result"]["auditName"], "");
  EXPECT_EQ(quantity("B2411009"), 137000);
  EXPECT_EQ(inconsistentBatches(), 0);
}

TEST_F(Stocktakes, NotCountedPanelListsEveryBatchNotOnTheSheet) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = make(h);
  ASSERT_EQ(post(kTake + "/update", body(id, {line("B2401007", 13, nullptr)}), h)["code"], 200);
  json r = get(kTake + "/not/take?id=" + std::to_string(id) + "&condition=yp1004", h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  std::vector<std::string> batches;
  for (const auto& row : r["result"]["list"]) batches.push_back(row["batchNo"]);
  // The drug's other batches stay to be counted, the first to expire first.
  EXPECT_EQ(batches, (std::vector<std::string>{"B2411009", "B2506008"}));
  EXPECT_EQ(r["result"]["list"][1]["bookNumStr"], "24盒1片");
  EXPECT_EQ(r["result"]["list"][1]["inventoryId"], batch("B2506008"));

  json all = get(kTake + "/not/take?id=" + std::to_string(id), h)["result"]["list"];
  const std::int64_t held =
      number("SELECT count(*) FROM inventory_batch WHERE holder_type = 1 AND holder_id = ? AND quantity > 0",
             {pharmacy(clinic(), "门诊西药房")});
  EXPECT_EQ(static_cast<std::int64_t>(all.size()), held - 1);
  EXPECT_EQ(get(kTake + "/not/take?id=" + std::to_string(id), as("zhanghf", drugstore()))["code"], 404);
}

// The packages counted move with the booking in the ledger's code table: a gain brings the counted
// packages the batch did not hold, a loss takes off the packages no longer found. A line counted
// without codes, or without a difference, leaves its batch's codes as they were.
TEST_F(Stocktakes, ABookedDifferenceMovesTheCountedCodes) {
  const std::string a = "86100000000000000001", b = "86100000000000000002", c = "86100000000000000003",
                    d = "86100000000000000004", e = "86100000000000000005", f = "86100000000000000006";
  {
    svc::Store store((dir_ / "business.db").string(), {});
    store.write([&](svc::Db& db) {
      for (const auto& [code, batchNo] :
           {std::pair{a, "B2506008"}, std::pair{b, "B2506008"}, std::pair{c, "B2506008"},
            std::pair{d, "B2401007"}, std::pair{f, "B2411009"}})
        db.run(
            "INSERT INTO inventory_trace_code (trace_code, batch_id, num, created_at) SELECT ?, id, 4000, "
            "'2026-12-01 09:00:00' FROM inventory_batch WHERE batch_no = ?",
            {code, std::string(batchNo)});
    });
  }
  auto codesOf = [&](const std::string& batchNo) {
    return sqlite(
        "SELECT group_concat(trace_code || ':' || num) FROM (SELECT t.trace_code, t.num FROM "
        "inventory_trace_code t JOIN inventory_batch b ON b.id = t.batch_id WHERE b.batch_no = ? ORDER BY "
        "t.trace_code)",
        {batchNo});
  };
  auto coded = [&](json l, const std::vector<std::string>& codes) {
    json list = json::array();
    for (const auto& code : codes) list.push_back({{"traceCode", code}});
    l["traceCodeList"] = list;
    return l;
  };
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = make(h);
  // A package of another batch counted here is refused at the save.
  json r = post(kTake + "/update", body(id, {coded(line("B2401007", 13, 1), {d, a})}), h);
  EXPECT_EQ(r["message"], "第1行，追溯码" + a + "不属于该批次");

  // 53片 against 52 with one new package, 96片 against 97 with one package missing, 140片 as the book.
  ASSERT_EQ(post(kTake + "/submit",
                 body(id, {coded(line("B2401007", 13, 1), {d, e}), coded(line("B2506008", 24, 0), {a, b}),
                           coded(line("B2411009", 35, nullptr), {})}),
                 h)["code"],
            200);
  ASSERT_EQ(audit(id, 2, "", h)["code"], 200);
  EXPECT_EQ(codesOf("B2401007"), d + ":4000," + e + ":4000");
  EXPECT_EQ(codesOf("B2506008"), a + ":4000," + b + ":4000");
  EXPECT_EQ(codesOf("B2411009"), f + ":4000");
  EXPECT_EQ(inconsistentBatches(), 0);
}

// The sheet's counted amount is a running total of its lines. Eleven batches of 阿莫西林胶囊 (200盒
// a 箱) bought at 9999999.9999 a 盒 (two opening sheets, approved): a line counted at 9999999箱 is
// worth more than a line may be, and eleven lines of 9999999盒 pass what a total may hold; both are
// refused and the sheet reads back as it was.
TEST_F(Stocktakes, TheCountedAmountIsBounded) {
  const Headers h = as("admin", clinic());
  const std::int64_t goods =
      number("SELECT id FROM goods WHERE project_code = 'YP1001' AND store_id = ?", {std::stoll(clinic())});
  std::vector<std::string> batches(11);
  for (std::size_t i = 0; i < batches.size(); ++i) batches[i] = "MAX" + std::to_string(i);
  opened(goods, {batches.begin(), batches.begin() + 6}, "9999999.9999", h);
  opened(goods, {batches.begin() + 6, batches.end()}, "9999999.9999", h);
  const std::int64_t id = make(h);
  ASSERT_EQ(post(kTake + "/update", body(id, {line("MAX0", 1, nullptr)}), h)["code"], 200);
  const json kept = sheet(id, h)["result"];
  json crate = line("MAX0", nullptr, nullptr);
  crate["maxNum"] = 9999999;
  std::vector<json> eleven;
  eleven.reserve(batches.size());
  for (const auto& b : batches) eleven.push_back(line(b, 9999999, nullptr));
  for (const auto& [lines, message] : std::vector<std::pair<json, std::string>>{
           {body(id, {crate}), "第1行，盘点数量过大"},
           {body(id, eleven), "单据金额过大"},
       }) {
    json r = post(kTake + "/update", lines, h);
    EXPECT_EQ(r["code"], 400) << r.dump();
    EXPECT_EQ(r["message"], message);
  }
  EXPECT_EQ(sheet(id, h)["result"], kept);
  // Ten of them are a sheet: 99999989999000000 fen counted.
  eleven.pop_back();
  ASSERT_EQ(post(kTake + "/update", body(id, eleven), h)["code"], 200);
  EXPECT_EQ(sheet(id, h)["result"]["takeStockPrice"], 999999899990000.0);
}

// A batch is a running total that receipts add to. A drug of 10^6 片 a 盒 and 10^6 盒 a 箱 counted
// at 100箱 (10^17 in base quantity, worth 1000 yuan at 0.0001 a 盒) would carry its batch past what
// a batch may hold: the audit is refused, the batch and the sheet stay as they were.
TEST_F(Stocktakes, ABatchCannotBeCountedPastWhatItMayHold) {
  const Headers h = as("admin", clinic());
  json drug = {{"type", "01"},
               {"financeType", "0101"},
               {"projectType", "WESTERN_MEDICINE"},
               {"projectName", "大包装测试片"},
               {"content", "0.05"},
               {"contentUnit", "g"},
               {"approach", "口服"},
               {"frequency", "1次/日(qd)"},
               {"minConversion", 1000000},
               {"minUnit", "片"},
               {"unit", "盒"},
               {"maxConversion", 1000000},
               {"maxUnit", "箱"},
               {"retailPrice", 1},
               {"category", 1},
               {"status", 1}};
  json saved = post("/goods-api/v1/goods/save", drug, h);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::int64_t goods = number("SELECT id FROM goods WHERE project_name = '大包装测试片'");
  opened(goods, {"BIG1"}, "0.0001", h);
  const std::int64_t before = quantity("BIG1");
  const std::int64_t id = make(h);
  json crates = line("BIG1", nullptr, nullptr);
  crates["maxNum"] = 100;
  json r = post(kTake + "/submit", body(id, {crates}), h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const json kept = sheet(id, h)["result"];
  r = audit(id, 2, "", h);
  EXPECT_EQ(r["code"], 400) << r.dump();
  EXPECT_EQ(r["message"], "库存数量过大");
  EXPECT_EQ(quantity("BIG1"), before);
  EXPECT_EQ(sheet(id, h)["result"], kept);
  EXPECT_EQ(number("SELECT count(*) FROM stock_document WHERE link_code = ?",
                   {kept["takeStockCode"].get<std::string>()}),
            0);
  EXPECT_EQ(inconsistentBatches(), 0);
}

}  // namespace

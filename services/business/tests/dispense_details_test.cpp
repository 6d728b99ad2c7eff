// The dispensing details and the sales summary over real HTTP: the rows of paid and dispensed bills
// by every filter, summed per item to the fen; the audit of a return against its codes; the retail
// orders brought in (stored once per id, codes and times checked, writes for the details page only)
// and the upload of chosen rows to the traceability platform.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/dispense-api/v1/dispense";
const std::string kRetail = "/dispense-api/v1/uploadRetail";
const std::string kCode1 = "81020000000000000001", kCode2 = "81020000000000000002";

class DispenseDetails : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    pharmacist_ = as("zhanghf", "1");
    cashier_ = as("liuxr", "1");
    today_ = sqlite("SELECT date('now', 'localtime')");
  }

  json drug(const std::string& batchNo, json num, const json& codes = json::array()) {
    return {
        {"inventoryId", std::stoll(sqlite("SELECT id FROM inventory_batch WHERE batch_no = ?", {batchNo}))},
        {"projectType", 1},
        {"num", num},
        {"traceCodeList", codes}};
  }
  // A desk bill of the lines paid and handed out at once (同时发药): its dispense record's id.
  std::int64_t soldNow(const std::vector<json>& lines, const Headers& cashier = {}) {
    const Headers& by = cashier.empty() ? cashier_ : cashier;
    json group = {{"id", ""}, {"type", 6}, {"usageInfo", json::object()}, {"projectList", json(lines)}};
    json saved = post("/charge-api/v1/charge/save",
                      {{"operateFlag", "submit"}, {"id", ""}, {"chargeGroups", {group}}}, by);
    EXPECT_EQ(saved["code"], 200) << saved.dump();
    json paid = post("/charge-api/v1/charge/payment",
                     {{"chargeId", saved["result"]["id"]},
                      {"paymentType", 1},
                      {"discount", ""},
                      {"discountPrice", ""},
                      {"paymentPrice", saved["result"]["paymentPrice"]},
                      {"isDispense", true}},
                     by);
    EXPECT_EQ(paid["code"], 200) << paid.dump();
    return std::stoll(sqlite("SELECT id FROM dispense_records WHERE charge_id = ?",
                             {saved["result"]["id"].get<std::int64_t>()}));
  }
  json page(const std::string& path, const std::string& query) {
    json r = get(path + "?pageNum=1&pageSize=50&" + query, pharmacist_);
    EXPECT_EQ(r["code"], 200) << query << r.dump();
    return r["result"];
  }
  std::vector<std::string> names(const std::string& query) {
    std::vector<std::string> out;
    const json rows = page(kApi + "/detail/page", query);
    for (const auto& row : rows["list"]) out.push_back(row["projectName"]);
    return out;
  }
  // Page n of the details in pages of size.
  json detailsPage(const std::string& query, std::size_t size, std::size_t n, const Headers& h) {
    json r = get(kApi + "/detail/page?pageSize=" + std::to_string(size) + "&pageNum=" + std::to_string(n) +
                     "&" + query,
                 h);
    EXPECT_EQ(r["code"], 200) << query << r.dump();
    return r["result"];
  }
  // Each page of the size against the whole list read at once (from the newest), or only those
  // farther than 50 rows from its ends: the same rows in the same order.
  void samePages(const std::string& query, std::size_t size, bool middleOnly, const Headers& h) {
    const json whole = detailsPage(query, 500, 1, h);
    const std::size_t total = whole["total"];
    ASSERT_EQ(whole["list"].size(), total) << query;
    ASSERT_GT(total, 150u) << query;
    for (std::size_t n = 1; (n - 1) * size < total; ++n) {
      const std::size_t start = (n - 1) * size;
      if (middleOnly && (start < 50 || start + size + 50 > total)) continue;
      const json page = detailsPage(query, size, n, h);
      EXPECT_EQ(page["total"], total) << query << " page " << n;
      std::vector<json> got, expected;
      for (const auto& row : page["list"]) got.push_back(row["id"]);
      for (std::size_t i = start; i < std::min(total, start + size); ++i)
        expected.push_back(whole["list"][i]["id"]);
      EXPECT_EQ(got, expected) << query << ": page " << n << " of " << size;
    }
  }
  json order(const std::string& id, const std::string& codes, const json& extra = json::object()) {
    json o = {{"id", id},
              {"userName", "零售顾客"},
              {"billType", "LS" + id},
              {"traceCodes", codes},
              {"source", "his"},
              {"status", 0},
              {"billTime", {2026, 3, 5, 9, 30}}};
    o.update(extra);
    return o;
  }

  Headers pharmacist_, cashier_;
  std::string today_;
};

TEST_F(DispenseDetails, TheListFiltersEveryWayAndTheSummarySumsToTheFen) {
  // 阿莫西林胶囊 12.80/盒 (YP1001, 西药), 头孢克肟分散片 26.50/盒 (YP1002, 西药).
  soldNow({drug("B2504001", 2, {kCode1}), drug("B2407004", 1)});
  soldNow({drug("B2504001", 1)});
  const std::string range = "startDate=" + today_ + "&endDate=" + today_;
  const std::vector<std::string> all = {"阿莫西林胶囊", "头孢克肟分散片", "阿莫西林胶囊"};
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(names(range)), sorted(all));
  const std::vector<std::string> none;
  const std::vector<std::string> amoxicillin = {"阿莫西林胶囊", "阿莫西林胶囊"};
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  const std::string pharmacy = sqlite("SELECT holder_id FROM inventory_batch WHERE batch_no = 'B2504001'");
  for (const Case& c : std::vector<Case>{
           {"keyword=阿莫西林", amoxicillin},
           {"code=YP1001", amoxicillin},
           {"projectCategory=1&feeCategory=西药", all},
           {"projectCategory=2", none},
           {"feeCategory=中成药", none},
           {"visitType=1", all},
           {"visitType=2", none},
           {"dispenseStatus=1", all},
           {"dispenseStatus=0", none},
           {"source=local", all},
           {"source=his", none},
           {"uploadStatus=0", all},
           {"uploadStatus=1", none},
           {"storeId=" + pharmacy, all},
           {"storeId=999999", none},
           {"startDate=2020-01-01&endDate=2020-01-31", none},
       })
    EXPECT_EQ(sorted(names(c.query.rfind("startDate", 0) == 0 ? c.query : range + "&" + c.query)),
              sorted(c.expected))
        << c.query;
  // Pages of one and of two rows, the later ones walked from the oldest end, hold the whole list's
  // rows in its order.
  const json whole = page(kApi + "/detail/page", range)["list"];
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t size : {1, 2})
    for (std::size_t n = 1; (n - 1) * size < 3; ++n) {
      std::string path = kApi + "/detail/page?";
      path += range;
      path += "&pageSize=" + std::to_string(size);
      path += "&pageNum=" + std::to_string(n);
      const json rows = get(path, pharmacist_)["result"]["list"];
      ASSERT_EQ(rows.size(), std::min<std::size_t>(size, 3 - (n - 1) * size)) << size << " " << n;
      for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]["id"], whole[(n - 1) * size + i]["id"]) << size << " " << n;
    }
  EXPECT_EQ(get(kApi + "/detail/page?startDate=2026-02-30", pharmacist_)["message"], "开始日期格式错误");
  EXPECT_EQ(get(kApi + "/detail/page?startDate=2026-03-02&endDate=2026-03-01", pharmacist_)["message"],
            "结束日期不能早于开始日期");

  json row = page(kApi + "/detail/page", "code=YP1002")["list"][0];
  EXPECT_EQ(row["quantity"], 1);
  EXPECT_EQ(row["unit"], "盒");
  EXPECT_EQ(row["amount"], 26.5);
  EXPECT_EQ(row["feeCategoryName"], "西药");
  EXPECT_EQ(row["projectCategoryName"], "药品");
  EXPECT_EQ(row["batchNo"], "B2407004");
  EXPECT_EQ(row["traceCodeStatusName"], "未上传");
  EXPECT_FALSE(row["billNo"].get<std::string>().empty());
  EXPECT_FALSE(row["dispenseOperator"].get<std::string>().empty());
  // One item's sales carry its totals: 3 boxes in 2 sales, 38.40.
  json one = page(kApi + "/detail/page", "code=YP1001");
  EXPECT_EQ(one["summary"], json({{"salesCount", 2}, {"quantity", "3盒"}, {"amount", 38.4}}));
  EXPECT_EQ(one["list"][0]["traceCodeList"].size() + one["list"][1]["traceCodeList"].size(), 1u);

  json summary = page(kApi + "/summary/page", range);
  EXPECT_EQ(summary["total"], 2);
  EXPECT_EQ(summary["summary"], json({{"salesCount", 3}, {"totalAmount", 64.9}}));
  EXPECT_EQ(summary["list"][0]["code"], "YP1001");
  EXPECT_EQ(summary["list"][0]["salesCount"], 2);
  EXPECT_EQ(summary["list"][0]["totalQuantity"], "3盒");
  EXPECT_EQ(summary["list"][0]["totalAmount"], 38.4);
  EXPECT_EQ(summary["list"][0]["packagingQty"], "24粒/盒");
  EXPECT_EQ(summary["list"][1]["totalAmount"], 26.5);
  EXPECT_EQ(page(kApi + "/summary/page", range + "&keyword=头孢")["summary"]["totalAmount"], 26.5);
  // Another institution of the same user sees none of it.
  EXPECT_EQ(get(kApi + "/summary/page", as("liuxr", "3"))["result"]["total"], 0);
}

// Over two hundred rows, so that the pages farther than 50 rows from both ends start at a kept mark:
// every page of 7 and of 20 rows holds the slice of the whole list read at once (newest first), for
// the list unfiltered, by state and by date range; after one more sale and one more return (the marks
// are kept no longer) the middle pages hold the new list's slices.
TEST_F(DispenseDetails, DeepPagesHoldTheWholeListsSlices) {
  const std::vector<std::string> batches = {"B2504001", "B2510013", "B2407004", "B2508015",
                                            "B2409018", "B2407019", "B2510022", "B2403014"};
  auto bill = [&] {
    std::vector<json> lines;
    lines.reserve(batches.size());
    for (const std::string& b : batches) lines.push_back(drug(b, 1));
    return soldNow(lines);
  };
  // One box of a bill's line taken back: a 待退药 row among the sales.
  auto giveBack = [&](std::int64_t record, const std::string& batchNo) {
    const std::string line = sqlite(
        "SELECT l.id FROM dispense_lines l JOIN inventory_batch b ON b.id = l.inventory_id WHERE "
        "l.record_id = ? AND b.batch_no = ?",
        {record, batchNo});
    json back = post(
        kApi + "/returnDrug",
        {{"dispenseId", record}, {"dispenseProjectList", {{{"id", std::stoll(line)}, {"returnNum", 1}}}}},
        pharmacist_);
    ASSERT_EQ(back["code"], 200) << back.dump();
  };
  for (int i = 0; i < 27; ++i) {
    const std::int64_t record = bill();
    if (i % 4 == 1) giveBack(record, batches[static_cast<std::size_t>(i) % batches.size()]);
  }
  EXPECT_EQ(detailsPage("dispenseStatus=1", 1, 1, pharmacist_)["total"], 216);
  EXPECT_EQ(detailsPage("dispenseStatus=0", 1, 1, pharmacist_)["total"], 7);
  const std::vector<std::string> queries = {"", "dispenseStatus=1",
                                            "startDate=" + today_ + "&endDate=" + today_};
  for (const std::string& q : queries)
    for (std::size_t size : {7, 20}) samePages(q, size, false, pharmacist_);
  // One more sale and one more return: every older row moves down nine places, the middle pages too.
  const std::int64_t last = bill();
  giveBack(last, batches[0]);
  for (const std::string& q : queries)
    for (std::size_t size : {7, 20}) samePages(q, size, true, pharmacist_);
  EXPECT_EQ(sqlite(bustest::kDispenseBucketDrift), "0");
}

// The hospital's list holds both sources, interleaved in time: the inpatient rows dispensed to a ward
// and the desk's sales, each source read from the mark on by itself and the two merged. Both number
// their rows from 1, so most rows share their time and id with one of the other source: the outpatient
// one stays first on every page, walked from either end or from a mark.
TEST_F(DispenseDetails, DeepPagesMergeBothSources) {
  const Headers doctor = as("wangjg", "3"), nurse = as("lixm", "3"), ward = as("zhanghaifeng", "3");
  const Headers desk = as("liuxr", "3"), admin = as("admin", "3");
  const std::string family = "/inpatient-api/v1/inpatient/";
  const std::int64_t stay = stayOf("330105195507071131");
  // 维生素C片 of two batches of 41瓶 and 30瓶 at the ward pharmacy.
  const std::int64_t vitaminC[] = {batch("B2403232"), batch("B2510231")};
  // count temporary orders of 1瓶, each through the doctor, the nurse, the ward pharmacist's audit,
  // the nurse's processing, the preparation and the dispensing.
  auto toTheWard = [&](int count, std::int64_t inventoryId) {
    const std::string now = sqlite("SELECT datetime('now', 'localtime')");
    json orders = json::array();
    for (int i = 0; i < count; ++i)
      orders.push_back({{"admissionId", stay},
                        {"orderMode", 2},
                        {"orderSubType", 1},
                        {"orderType", 1},
                        {"inventoryId", inventoryId},
                        {"count", 1},
                        {"countUnit", "瓶"}});
    json created = post(family + "doctorStation/createOrder", orders, doctor);
    ASSERT_EQ(created["code"], 200) << created.dump();
    json ids = json::array();
    for (const auto& o : created["result"]) ids.push_back(o["id"]);
    ASSERT_EQ(post(family + "doctorStation/submit", {{"orderIds", ids}, {"startTime", now}}, doctor)["code"],
              200);
    json executions = json::array();
    for (const auto& id : ids) {
      ASSERT_EQ(
          post(family + "nursingStation/order/orderVerify", {{"id", id}, {"passed", true}}, nurse)["code"],
          200);
      ASSERT_EQ(post(family + "pharmacyStation/orderAudit", {{"id", id}, {"passed", true}}, ward)["code"],
                200);
      executions.push_back(number("SELECT id FROM order_executions WHERE order_id = ? AND status = 100",
                                  {id.get<std::int64_t>()}));
    }
    json processed =
        post(family + "nursingStation/order/processOrder",
             {{"executeIds", executions}, {"processTime", now}, {"processUserId", userId("lixm")}}, nurse);
    ASSERT_EQ(processed["code"], 200) << processed.dump();
    for (const char* step : {"dispatchOrders", "dispenseOrders"}) {
      json done =
          post(family + "pharmacyStation/" + step, {{"orderIds", executions}, {"date", today_}}, ward);
      ASSERT_EQ(done["code"], 200) << step << done.dump();
    }
  };
  const std::vector<std::string> batches = {"B2512188", "B2510177", "B2401202", "B2407163",
                                            "B2512200", "B2510189", "B2407175", "B2510201"};
  auto bills = [&](int count) {
    for (int i = 0; i < count; ++i) {
      std::vector<json> lines;
      lines.reserve(batches.size());
      for (const std::string& b : batches) lines.push_back(drug(b, 1));
      soldNow(lines, desk);
    }
  };
  for (int round = 0; round < 3; ++round) {
    toTheWard(20, vitaminC[round % 2]);
    bills(6);
  }
  EXPECT_EQ(detailsPage("visitType=2", 1, 1, admin)["total"], 60);
  EXPECT_EQ(detailsPage("visitType=1", 1, 1, admin)["total"], 144);
  for (const char* q : {"", "dispenseStatus=1"}) samePages(q, 7, false, admin);
  toTheWard(3, vitaminC[1]);
  bills(1);
  samePages("", 7, true, admin);
}

TEST_F(DispenseDetails, AReturnIsAuditedOnlyWithItsOwnCodes) {
  const std::int64_t record = soldNow({drug("B2504001", 2, {kCode1, kCode2}), drug("B2407004", 1)});
  auto lineId = [&](const std::string& batch) {
    return std::stoll(
        sqlite("SELECT l.id FROM dispense_lines l JOIN inventory_batch b ON b.id = l.inventory_id WHERE "
               "l.record_id = ? "
               "AND b.batch_no = ?",
               {record, batch}));
  };
  // One box back with its code, one without a code.
  json back = post(kApi + "/returnDrug",
                   {{"dispenseId", record},
                    {"dispenseProjectList",
                     {{{"id", lineId("B2504001")}, {"returnNum", 1}, {"traceCodeList", {kCode1}}},
                      {{"id", lineId("B2407004")}, {"returnNum", 1}}}}},
                   pharmacist_);
  ASSERT_EQ(back["code"], 200) << back.dump();
  json rows = page(kApi + "/detail/page", "dispenseStatus=0");
  ASSERT_EQ(rows["total"], 2);
  std::int64_t withCode = 0, without = 0;
  for (const auto& r : rows["list"]) (r["code"] == "YP1001" ? withCode : without) = r["id"];
  const std::int64_t sale = page(kApi + "/detail/page", "dispenseStatus=1&code=YP1001")["list"][0]["id"];
  auto audit = [&](std::int64_t id, const json& codes, const Headers& h = {}) {
    return post(kApi + "/detail/audit", {{"id", id}, {"traceCodes", codes}}, h.empty() ? pharmacist_ : h);
  };
  struct Case {
    std::int64_t id;
    json codes;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {withCode, json::array(), "请扫描追溯码"},
           {withCode, {kCode2}, "追溯码不属于该退药记录：" + kCode2},
           {sale, {kCode1}, "该记录不是退药记录，不能审核"},
           {without, {kCode1}, "追溯码不属于头孢克肟分散片：" + kCode1},
           {999999, {kCode1}, "退药记录不存在"},
       })
    EXPECT_EQ(audit(c.id, c.codes)["message"], c.message) << c.id;
  EXPECT_EQ(audit(withCode, {kCode1}, as("lixm", "1"))["code"], 403);
  json ok = audit(withCode, {" " + kCode1 + " "});
  ASSERT_EQ(ok["code"], 200) << ok.dump();
  EXPECT_EQ(audit(withCode, {kCode1})["message"], "该退药记录已审核，请勿重复操作");
  json audited = page(kApi + "/detail/page", "code=YP1001&dispenseStatus=2")["list"];
  ASSERT_EQ(audited.size(), 1u);
  EXPECT_EQ(audited[0]["auditStatus"], 1);
  EXPECT_EQ(sqlite(bustest::kDispenseBucketDrift), "0");
}

TEST_F(DispenseDetails, RetailOrdersAreStoredOnceCheckedAndUploaded) {
  const std::string codes = kCode1 + "*2, " + kCode2;
  json batch = {order("9001", codes), order("9002", "81020000000000000003")};
  ASSERT_EQ(post(kRetail + "/saveCodeTrace", {{"list", batch}}, pharmacist_)["code"], 200);
  batch[0]["userName"] = "零售顾客乙";
  ASSERT_EQ(post(kRetail + "/saveCodeTrace", {{"list", batch}}, pharmacist_)["code"], 200);
  EXPECT_EQ(sqlite("SELECT count(*) FROM retail_orders"), "2");
  EXPECT_EQ(sqlite("SELECT user_name FROM retail_orders WHERE order_id = '9001'"), "零售顾客乙");

  struct Case {
    json order;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {order("9003", "8102000000000001"), "第1条，追溯码格式错误：8102000000000001"},
           {order("9003", "8102000000000000000A"), "第1条，追溯码格式错误：8102000000000000000A"},
           {order("", kCode1), "第1条，订单编号不能为空"},
           {order("9003", kCode1, {{"billTime", {2026, 2, 30}}}), "第1条，单据时间格式错误"},
           {order("9003", kCode1, {{"billTime", "今天"}}), "第1条，单据时间格式错误"},
           {order("9003", kCode1, {{"userName", std::string(65, 'a')}}), "第1条，内容过长"},
       })
    EXPECT_EQ(post(kRetail + "/saveCodeTrace", {{"list", {c.order}}}, pharmacist_)["message"], c.message)
        << c.order.dump();
  json many = json::array();
  for (int i = 0; i < 101; ++i) many.push_back(order(std::to_string(10000 + i), kCode1));
  EXPECT_EQ(post(kRetail + "/saveCodeTrace", {{"list", many}}, pharmacist_)["message"],
            "每批最多保存100条数据");
  EXPECT_EQ(post(kRetail + "/saveCodeTrace", {{"list", batch}}, as("lixm", "1"))["code"], 403);
  EXPECT_EQ(post(kRetail + "/upload", {{"ids", {"R1"}}}, as("lixm", "1"))["code"], 403);
  EXPECT_EQ(sqlite("SELECT count(*) FROM retail_orders"), "2");

  json list = page(kRetail + "/page", "startDate=2026-03-05&endDate=2026-03-05&source=his");
  ASSERT_EQ(list["total"], 2);
  EXPECT_EQ(list["list"][0]["billTime"], json({2026, 3, 5, 9, 30, 0}));
  EXPECT_EQ(list["list"][0]["id"].get<std::string>().substr(0, 1), "R");
  EXPECT_EQ(page(kRetail + "/page", "visitType=2")["total"], 0);
  EXPECT_EQ(page(kRetail + "/page", "keyword=零售顾客乙")["total"], 1);

  // The upload needs the institution's approved link; then both kinds of rows go in one list.
  soldNow({drug("B2504001", 1, {"81020000000000000009"})});
  const json sale = page(kApi + "/detail/page", "code=YP1001")["list"][0]["id"];
  const json ids = {list["list"][0]["id"], list["list"][1]["id"], sale};
  EXPECT_EQ(post(kRetail + "/upload", {{"ids", ids}}, pharmacist_)["message"],
            "码上放心接口未审核通过，无法上报追溯码");
  linkPlatform("1", "ENT330106000000202");
  json up = post(kRetail + "/upload", {{"ids", ids}}, pharmacist_);
  ASSERT_EQ(up["code"], 200) << up.dump();
  EXPECT_EQ(page(kRetail + "/page", "uploadStatus=1")["total"], 2);
  EXPECT_EQ(page(kApi + "/detail/page", "uploadStatus=1")["total"], 1);
  EXPECT_EQ(sqlite(bustest::kDispenseBucketDrift), "0");
  EXPECT_EQ(sqlite("SELECT count(*) FROM codetrust_sale WHERE store_id = 1"), "4");
  EXPECT_EQ(post(kRetail + "/upload", {{"ids", {"X1"}}}, pharmacist_)["message"], "上传的数据不存在");
}

}  // namespace

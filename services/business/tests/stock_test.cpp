// The current-stock and drug management calls over real HTTP: the page's filters, texts and cost
// total, the warning stock per drug and side, price, expiry and status changes in place (never a
// quantity), the trace codes a batch still holds, and the refusals of bad or foreign requests.
#include <cmath>

#include "common/http.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kPage = "/goods-api/v1/pharmacy/inventory/page";
const std::string kControl = "/goods-api/v1/pharmacy/inventory/drug/control";
const std::string kPrice = "/goods-api/v1/pharmacy/inventory/adjustPrice";
const std::string kExpiry = "/goods-api/v1/pharmacy/inventory/expireTime";
const std::string kStatus = "/goods-api/v1/pharmacy/inventory/change";

class Stock : public bustest::BusinessServer {
 protected:
  std::string batchColumn(const std::string& column, const std::string& batchNo) {
    return sqlite("SELECT " + column + " FROM inventory_batch WHERE batch_no = ?", {batchNo});
  }
  std::int64_t batch(const std::string& batchNo) { return std::stoll(batchColumn("id", batchNo)); }
  std::string batchNos(const json& page) {
    std::string out;
    for (const auto& r : page["result"]["list"])
      out += (out.empty() ? "" : ",") + r["batchNo"].get<std::string>();
    return out;
  }
};

// YP1001 阿莫西林胶囊 (24粒/盒, 200盒/箱) in 门诊西药房: B2504001 52盒 with two codes, B2409002 sold
// out, B2502003 14盒; all at 8.96 per box.
TEST_F(Stock, PageFiltersAndTexts) {
  Headers h = as("admin", "1");
  const std::string pharmacy = batchColumn("holder_id", "B2504001");
  json r = get(kPage + "?condition=%E9%98%BF%E8%8E%AB%E8%A5%BF%E6%9E%97&pharmacyId=" + pharmacy, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(batchNos(r), "B2504001,B2502003");  // the sold-out batch is not shown
  EXPECT_EQ(r["result"]["total"], 2);
  EXPECT_EQ(r["result"]["totalPrice"], 591.36);  // 66盒 x 8.96
  const json& row = r["result"]["list"][0];
  EXPECT_EQ(row["bookNumStr"], "52盒");
  EXPECT_EQ(row["pharmacyName"], "门诊西药房");
  EXPECT_EQ(row["projectCode"], "YP1001");
  EXPECT_EQ(row["endTime"], "2027-03-21");
  EXPECT_EQ(row["hasTraceCode"], 1);
  EXPECT_EQ(row["splitPrice"], 0.55);
  EXPECT_EQ(row["minConversion"], 24);

  struct Case {
    std::string query;
    std::string batches;
  } cases[] = {
      {"condition=yp1001&pharmacyId=" + pharmacy, "B2504001,B2502003"},
      {"condition=81001000000000000001", "B2504001"},  // a scanned trace code
      {"condition=AMXL&pharmacyId=" + pharmacy, "B2504001,B2502003"},
      {"condition=YP1001&status=0", ""},
      {"condition=YP1001&projectType=CHINESE_MEDICINE_DECOCTION_PIECES", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(batchNos(get(kPage + "?" + c.query, h)), c.batches) << c.query;

  // A disabled batch shows under 停用 only.
  ASSERT_EQ(post(kStatus, {{"id", batch("B2502003")}, {"status", 0}}, h)["code"], 200);
  EXPECT_EQ(batchNos(get(kPage + "?condition=YP1001&status=0", h)), "B2502003");
  EXPECT_EQ(batchNos(get(kPage + "?condition=YP1001&status=1", h)), "B2504001");

  // The warehouse page lists the warehouse's batches, not the pharmacies'.
  json w = get("/goods-api/v1/warehouse/inventory/page?pageSize=100", h);
  ASSERT_EQ(w["code"], 200);
  for (const auto& b : w["result"]["list"]) EXPECT_EQ(b["warehouseName"], "药品库");

  for (const char* bad : {"status=2", "pharmacyId=x", "pageNum=0"})
    EXPECT_EQ(get(kPage + "?" + bad, h)["code"], 400) << bad;
}

TEST_F(Stock, WarningStockPerDrugAndSide) {
  Headers h = as("admin", "1");
  const std::string goods = batchColumn("goods_id", "B2504001");
  auto warning = [&](const std::string& path) {
    json r = get(path + "?condition=YP1001", h);
    return r["result"]["list"][0]["inventoryWaringStr"].get<std::string>();
  };
  struct Case {
    json body;
    int code;
    const char* text;  // the message, or the warning text after a success
  } cases[] = {
      {{{"projectId", goods}}, 400, "请输入新的预警库存"},
      {{{"projectId", goods}, {"maxNum", ""}, {"num", nullptr}}, 400, "请输入新的预警库存"},
      {{{"projectId", goods}, {"num", -1}}, 400, "预警库存格式错误"},
      {{{"projectId", 999999}, {"num", 1}}, 404, "药品不存在"},
      {{{"projectId", goods}, {"num", 0}}, 200, "0盒"},  // 0 is a count
      {{{"projectId", goods}, {"maxNum", 1}, {"num", 2}, {"minNum", 3}}, 200, "1箱2盒3粒"},
  };
  for (const auto& c : cases) {
    json r = post("/goods-api/v1/pharmacy/inventory/waring", c.body, h);
    ASSERT_EQ(r["code"], c.code) << c.body.dump() << r.dump();
    if (c.code == 200)
      EXPECT_EQ(warning(kControl), c.text);
    else
      EXPECT_EQ(r["message"], c.text);
  }
  // The drug row sums its batches, the sold-out one listed too.
  json row = get(kControl + "?condition=YP1001", h)["result"]["list"][0];
  EXPECT_EQ(row["bookNumStr"], "66盒");
  EXPECT_EQ(row["childrenList"].size(), 3u);
  // The warehouse side keeps its own warning.
  ASSERT_EQ(post("/goods-api/v1/warehouse/inventory/waring", {{"projectId", goods}, {"num", 5}}, h)["code"],
            200);
  EXPECT_EQ(warning(kControl), "1箱2盒3粒");
}

// The purchase editors' warning list: the drugs at or below their warning stock in the asked store,
// each as its drug (never a batch), with the store's stock and the warning.
TEST_F(Stock, WarningListOfAStore) {
  Headers h = as("admin", "1");
  const std::string goods = batchColumn("goods_id", "B2504001");
  const std::string pharmacy = batchColumn("holder_id", "B2504001");
  const std::string info = "/goods-api/v1/pharmacy/inventory/info?pharmacyId=" + pharmacy;
  auto listed = [&](const std::string& query) {
    json r = get(info + query, h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    for (const auto& row : r["result"])
      if (row["projectId"] == std::stoll(goods)) return row;
    return json();
  };
  EXPECT_TRUE(listed("").is_null()) << "no warning set yet";
  ASSERT_EQ(post("/goods-api/v1/pharmacy/inventory/waring", {{"projectId", goods}, {"num", 66}}, h)["code"],
            200);
  json row = listed("&condition=YP1001");
  ASSERT_FALSE(row.is_null()) << "66盒 is at the warning";
  EXPECT_EQ(row["bookNumStr"], "66盒");
  EXPECT_EQ(row["inventoryWaringStr"], "66盒");
  EXPECT_EQ(row["projectName"], "阿莫西林胶囊");
  EXPECT_FALSE(row.contains("id"));
  EXPECT_TRUE(listed("&condition=81001000000000000001").is_object()) << "a trace code of a batch";
  EXPECT_TRUE(listed("&condition=YP1002").is_null());
  ASSERT_EQ(post("/goods-api/v1/pharmacy/inventory/waring", {{"projectId", goods}, {"num", 65}}, h)["code"],
            200);
  EXPECT_TRUE(listed("").is_null()) << "above the warning";
  // The warehouse side keeps its own warnings and asks for its own store.
  json w = get("/goods-api/v1/warehouse/inventory/info?warehouseId=" + pharmacy, h);
  EXPECT_EQ(w["code"], 404) << w.dump();
  EXPECT_EQ(get("/goods-api/v1/pharmacy/inventory/info", h)["message"], "请先选择入库药房");
  EXPECT_EQ(get("/goods-api/v1/pharmacy/inventory/info?pharmacyId=x", h)["code"], 400);
}

TEST_F(Stock, PriceAndExpiryChangedInPlace) {
  Headers h = as("admin", "1");
  const std::int64_t id = batch("B2504001");
  const std::string quantity = batchColumn("quantity", "B2504001");

  // Only the fields sent change.
  ASSERT_EQ(post(kPrice, {{"id", id}, {"retailPrice", "13.5"}}, h)["code"], 200);
  EXPECT_EQ(batchColumn("retail_price", "B2504001"), "135000");
  EXPECT_EQ(batchColumn("split_price", "B2504001"), "5500");
  ASSERT_EQ(post(kPrice, {{"id", id}, {"splitPrice", 0}}, h)["code"], 200);
  EXPECT_EQ(batchColumn("split_price", "B2504001"), "0");

  struct Case {
    json body;
    const char* message;
  } refused[] = {
      {{{"id", id}, {"retailPrice", ""}}, "新零售价不能为空"},
      {{{"id", id}, {"retailPrice", "14"}, {"splitPrice", nullptr}}, "新拆零售价不能为空"},
      {{{"id", id}, {"retailPrice", -1}}, "零售价须为不小于0的数字"},
      {{{"id", id}, {"retailPrice", "1e3"}}, "零售价须为不小于0的数字"},
      {{{"id", id}}, "请输入新的价格"},
      {{{"id", batch("B2401007")}, {"splitPrice", 1}}, "该药品不支持拆零"},  // 左氧氟沙星片 is not split
  };
  for (const auto& c : refused) {
    json r = post(kPrice, c.body, h);
    EXPECT_EQ(r["code"], 400) << c.body.dump();
    EXPECT_EQ(r["message"], c.message) << c.body.dump();
  }
  EXPECT_EQ(batchColumn("retail_price", "B2504001"), "135000");

  ASSERT_EQ(post(kExpiry, {{"id", id}, {"endTime", "2027-06-30"}}, h)["code"], 200);
  EXPECT_EQ(get(kPage + "?condition=81001000000000000001", h)["result"]["list"][0]["endTime"], "2027-06-30");
  for (const json& bad : {json(""), json("2027-02-30"), json("2027/06/30"), json(20270630)}) {
    json r = post(kExpiry, {{"id", id}, {"endTime", bad}}, h);
    EXPECT_EQ(r["code"], 400) << bad.dump();
  }
  EXPECT_EQ(post(kExpiry, {{"id", id}}, h)["message"], "请输入项目有效期");
  EXPECT_EQ(batchColumn("expiry_date", "B2504001"), "2027-06-30");
  EXPECT_EQ(batchColumn("quantity", "B2504001"), quantity);
}

TEST_F(Stock, AnotherInstitutionsBatchIsNotChanged) {
  Headers other = as("admin", "2");
  const std::int64_t id = batch("B2504001");
  const std::string before = sqlite(
      "SELECT retail_price || '|' || split_price || '|' || expiry_date || '|' || status FROM inventory_batch "
      "WHERE id = ?",
      {id});
  for (const auto& [path, body] : std::vector<std::pair<std::string, json>>{
           {kPrice, {{"id", id}, {"retailPrice", 1}}},
           {kExpiry, {{"id", id}, {"endTime", "2030-01-01"}}},
           {kStatus, {{"id", id}, {"status", 0}}},
       }) {
    json r = post(path, body, other);
    EXPECT_EQ(r["code"], 404) << path;
    EXPECT_EQ(r["message"], "库存批次不存在");
  }
  EXPECT_EQ(sqlite("SELECT retail_price || '|' || split_price || '|' || expiry_date || '|' || status FROM "
                   "inventory_batch WHERE id = ?",
                   {id}),
            before);
  // Nor are its batches, trace codes or warnings listed there.
  EXPECT_EQ(batchNos(get(kPage + "?condition=YP1001", other)), "");
  const std::string goods = batchColumn("goods_id", "B2504001");
  EXPECT_EQ(get("/goods-api/v1/codeTrust/inventory/trace/list?batchNo=B2504001&projectId=" + goods,
                other)["result"]["traceCodeList"]
                .size(),
            0u);
  EXPECT_EQ(
      post("/goods-api/v1/pharmacy/inventory/waring", {{"projectId", goods}, {"num", 1}}, other)["code"],
      404);
}

TEST_F(Stock, TraceCodesOfABatch) {
  Headers h = as("admin", "1");
  const std::string goods = batchColumn("goods_id", "B2504001");
  json r = get("/goods-api/v1/codeTrust/inventory/trace/list?batchNo=B2504001&projectId=" + goods, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const json& codes = r["result"]["traceCodeList"];
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0]["traceCode"], "81001000000000000001");
  EXPECT_EQ(codes[0]["prepnAmount"], 24);
  EXPECT_EQ(codes[0]["sellPieceNum"], 0);
  EXPECT_EQ(codes[0]["preparationsUnit"], "粒");
  EXPECT_EQ(codes[0]["physicName"], "阿莫西林胶囊");
  for (const std::string& q :
       std::vector<std::string>{"batchNo=B2504001", "projectId=" + goods, "projectId=x&batchNo=B2504001"}) {
    json bad = get("/goods-api/v1/codeTrust/inventory/trace/list?" + q, h);
    EXPECT_EQ(bad["code"], 400) << q;
    EXPECT_EQ(bad["message"], "缺少追溯码查询条件");
  }
}

// The page's count and cost without a keyword are kept beside the batches, and a keyword's count,
// cost and page order between requests; they must stay what a scan of the batches gives through
// every kind of write: a movement, a status flip, a move to another store, a record's class and
// packing, and a new batch.
TEST_F(Stock, CountAndCostFollowEveryWriteOfABatchOrItsRecord) {
  Headers h = as("admin", "1");
  const std::string pharmacy = batchColumn("holder_id", "B2504001");
  const std::string other = sqlite(
      "SELECT holder_id FROM inventory_batch WHERE holder_type = 1 AND holder_id <> ? LIMIT 1", {pharmacy});
  ASSERT_FALSE(other.empty());
  // Pharmacy, status, class and keyword: a keyword's sum is kept between requests, so it must
  // follow the same writes.
  const std::string filters[][4] = {
      {"", "", "", ""},
      {"", "1", "", ""},
      {pharmacy, "", "", ""},
      {pharmacy, "0", "", ""},
      {"", "", "WESTERN_MEDICINE", ""},
      {other, "1", "CHINESE_PATENT_MEDICINE", ""},
      {"", "", "", "胶囊"},
      {pharmacy, "1", "", "阿莫"},
      {"", "", "", "阿莫西林"},
  };
  auto expectScan = [&](const char* after) {
    for (const auto& f : filters) {
      std::string query = "?pageSize=5";
      std::string where = "b.store_id = 1 AND b.holder_type = 1 AND b.quantity > 0";
      if (!f[0].empty()) query += "&pharmacyId=" + f[0], where += " AND b.holder_id = " + f[0];
      if (!f[1].empty()) query += "&status=" + f[1], where += " AND b.status = " + f[1];
      if (!f[2].empty()) query += "&projectType=" + f[2], where += " AND g.project_type = '" + f[2] + "'";
      if (!f[3].empty())
        query += "&condition=" + svc::urlEncode(f[3]),
            where +=
            " AND (instr(g.project_name, '" + f[3] + "') > 0 OR instr(g.product_name, '" + f[3] + "') > 0)";
      const std::string scan = sqlite(
          "SELECT count(*) || ' ' || ((coalesce(sum((b.purchase_price * b.quantity + g.min_conversion * 500) "
          "/ "
          "(g.min_conversion * 1000)), 0) + 50) / 100) FROM inventory_batch b JOIN goods g ON g.id = "
          "b.goods_id "
          "WHERE " +
          where);
      json r = get(kPage + query, h);
      ASSERT_EQ(r["code"], 200) << r.dump();
      const std::int64_t fen = std::llround(r["result"]["totalPrice"].get<double>() * 100);
      EXPECT_EQ(std::to_string(r["result"]["total"].get<std::int64_t>()) + " " + std::to_string(fen), scan)
          << after << " " << query;
      // Every page in turn lists the batches in the scan's order.
      const std::string order = sqlite(
          "SELECT coalesce(group_concat(id), '') FROM (SELECT b.id FROM inventory_batch b JOIN goods g ON "
          "g.id = "
          "b.goods_id WHERE " +
          where + " ORDER BY b.goods_id, b.expiry_date, b.id)");
      std::string listed;
      for (int page = 1; page <= (r["result"]["total"].get<int>() + 4) / 5; ++page) {
        const json rows = get(kPage + query + "&pageNum=" + std::to_string(page), h)["result"]["list"];
        for (const auto& row : rows)
          listed += (listed.empty() ? "" : ",") + std::to_string(row["id"].get<std::int64_t>());
      }
      EXPECT_EQ(listed, order) << after << " " << query;
    }
  };
  expectScan("as seeded");
  sqlite("UPDATE inventory_batch SET quantity = quantity - 7001 WHERE batch_no = 'B2504001'");
  expectScan("a movement");
  sqlite("UPDATE inventory_batch SET quantity = 0, locked = 0 WHERE batch_no = 'B2502003'");
  expectScan("sold out");
  sqlite("UPDATE inventory_batch SET quantity = 5000 WHERE batch_no = 'B2409002'");
  expectScan("a sold-out batch received");
  ASSERT_EQ(post(kStatus, {{"id", batch("B2504001")}, {"status", 0}}, h)["code"], 200);
  expectScan("disabled");
  sqlite("UPDATE inventory_batch SET holder_id = ? WHERE batch_no = 'B2409002'", {std::stoll(other)});
  expectScan("moved to another pharmacy");
  sqlite(
      "UPDATE goods SET project_type = 'CHINESE_PATENT_MEDICINE', min_conversion = 10 WHERE project_code = "
      "'YP1001'");
  expectScan("the record's class and packing");
  sqlite(
      "INSERT INTO inventory_batch (merchant_id, store_id, holder_type, holder_id, goods_id, batch_no, "
      "purchase_price, retail_price, quantity, created_at, updated_at) SELECT merchant_id, store_id, 1, ?, "
      "id, "
      "'NEW1', 33333, 50000, 12345, '', '' FROM goods WHERE project_code = 'YP1001'",
      {std::stoll(other)});
  expectScan("a new batch");
}

}  // namespace

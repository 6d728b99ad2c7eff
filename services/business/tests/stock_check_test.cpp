// The prescription's stock check over real HTTP: the batch's stock beside what is locked, the count
// converted from the unit the doctor prescribes in, and the refusals of bad or foreign requests.
#include "fixture.h"
#include "ledger.h"

namespace {

using bustest::Headers;
using bustest::json;
namespace ledger = business::ledger;

const std::string kCheck = "/outpatient-api/v1/outpatient/checkInventory";

class StockCheck : public bustest::BusinessServer {
 protected:
  std::int64_t batch(const std::string& batchNo) {
    return std::stoll(sqlite("SELECT id FROM inventory_batch WHERE batch_no = ?", {batchNo}));
  }
  std::int64_t goodsOf(std::int64_t batchId) {
    return std::stoll(sqlite("SELECT goods_id FROM inventory_batch WHERE id = ?", {batchId}));
  }
  json check(const Headers& h, std::int64_t batchId, const json& count, const std::string& unit) {
    return post(
        kCheck,
        {{"inventoryId", batchId}, {"projectId", goodsOf(batchId)}, {"count", count}, {"countUnit", unit}},
        h);
  }
};

// B2504001 holds 52 boxes of 24 capsules (1248粒); a case is 200 boxes.
TEST_F(StockCheck, AnswersFromTheAvailableStockInTheSmallestUnit) {
  Headers h = as("admin", "1");
  const std::int64_t id = batch("B2504001");
  struct Case {
    json count;
    const char* unit;
    bool enough;
  } cases[] = {
      {52, "盒", true},       {53, "盒", false},          {1248, "粒", true},
      {1249, "粒", false},    {"0.5", "盒", true},        {1, "箱", false},
      {"1247.5", "粒", true}, {"1248.0001", "粒", false},  // a part of the ledger's thousandth counts whole
  };
  for (const auto& c : cases) {
    json r = check(h, id, c.count, c.unit);
    ASSERT_EQ(r["code"], 200) << r.dump();
    EXPECT_EQ(r["result"]["isEnough"], c.enough) << c.count.dump() << c.unit;
  }
  EXPECT_EQ(check(h, id, 53, "盒")["result"]["message"],
            "阿莫西林胶囊 批号 B2504001 库存不足，剩余可用 52盒");
  EXPECT_EQ(check(h, id, 2, "盒")["result"]["message"], "阿莫西林胶囊 批号 B2504001 剩余可用 52盒");

  // What pending documents locked is not available; the check itself locks nothing.
  {
    svc::Store store((dir_ / "business.db").string(), {});
    store.write([&](svc::Db& d) { ledger::lock(d, id, 1000 * ledger::kQuantityScale); });
  }
  json r = check(h, id, 11, "盒");
  EXPECT_EQ(r["result"]["isEnough"], false);
  EXPECT_EQ(r["result"]["message"],
            "阿莫西林胶囊 批号 B2504001 库存不足，剩余可用 10盒8粒（另有 41盒16粒 已锁定）");
  EXPECT_EQ(check(h, id, 248, "粒")["result"]["isEnough"], true);
  EXPECT_EQ(sqlite("SELECT locked FROM inventory_batch WHERE id = ?", {id}), "1000000");
}

TEST_F(StockCheck, RefusesBadAndForeignRequests) {
  Headers h = as("admin", "1");
  const std::int64_t id = batch("B2504001");
  const std::int64_t goods = goodsOf(id);
  struct Case {
    json body;
    int code;
    const char* message;
  } cases[] = {
      {{{"projectId", goods}, {"count", 1}, {"countUnit", "盒"}}, 400, "请选择药品批次"},
      {{{"inventoryId", id}, {"count", 1}, {"countUnit", "瓶"}}, 400, "单位不属于该药品"},
      {{{"inventoryId", id}, {"count", 1}}, 400, "请选择单位"},
      {{{"inventoryId", id}, {"count", 0}, {"countUnit", "盒"}}, 400, "请输入数量"},
      {{{"inventoryId", id}, {"countUnit", "盒"}}, 400, "请输入数量"},
      {{{"inventoryId", id}, {"count", "abc"}, {"countUnit", "盒"}}, 400, "数量格式错误"},
      {{{"inventoryId", id}, {"count", -1}, {"countUnit", "盒"}}, 400, "数量格式错误"},
      {{{"inventoryId", id}, {"projectId", goods + 1}, {"count", 1}, {"countUnit", "盒"}},
       400,
       "药品与批次不符"},
      {{{"inventoryId", 999999}, {"count", 1}, {"countUnit", "盒"}}, 404, "库存批次不存在"},
  };
  for (const auto& c : cases) {
    json r = post(kCheck, c.body, h);
    EXPECT_EQ(r["code"], c.code) << c.body.dump() << r.dump();
    EXPECT_EQ(r["message"], c.message) << c.body.dump();
  }
  // A batch of another institution is not the caller's to look at, nor is any without a login.
  const std::int64_t foreign =
      std::stoll(sqlite("SELECT id FROM inventory_batch WHERE store_id <> 1 ORDER BY id LIMIT 1"));
  EXPECT_EQ(check(h, foreign, 1, "盒")["code"], 404);
  EXPECT_EQ(post(kCheck, {{"inventoryId", id}, {"count", 1}, {"countUnit", "盒"}})["code"], 401);
}

}  // namespace

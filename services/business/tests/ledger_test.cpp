// The stock ledger on the seeded database, and the stock searches of the pickers over real HTTP.
// The ledger is driven beside the running server, on its database, as a stock document would drive
// it inside its transaction.
#include "ledger.h"
#include "common/http.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;
namespace ledger = business::ledger;

const std::string kPharmacySearch = "/goods-api/v1/pharmacy/inventory/search";

class Ledger : public bustest::BusinessServer {
 protected:
  svc::Store& db() {
    if (!store_)
      store_ = std::make_unique<svc::Store>((dir_ / "business.db").string(), std::vector<std::string>{});
    return *store_;
  }
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    std::string v = sqlite(sql, args);
    return v.empty() ? 0 : std::stoll(v);
  }
  // The seeded batch of that number.
  std::int64_t pharmacyId(const Headers& h, const std::string& name) {
    json list = get("/goods-api/v1/pharmacy/list", h);
    for (const auto& p : list["result"])
      if (p["pharmacyName"] == name) return p["id"];
    return 0;
  }
  // A search's rows as "projectCode batchNo bookNumStr".
  std::vector<std::string> search(const Headers& h, const std::string& query) {
    json r = get(kPharmacySearch + "?" + query, h);
    EXPECT_EQ(r["code"], 200) << query << " " << r.dump();
    std::vector<std::string> out;
    for (const auto& row : r["result"])
      out.push_back(row["projectCode"].get<std::string>() + " " + row["batchNo"].get<std::string>() + " " +
                    row["bookNumStr"].get<std::string>());
    return out;
  }
  std::unique_ptr<svc::Store> store_;
};

constexpr std::int64_t kScale = ledger::kQuantityScale;

TEST(QuantityText, WritesTheRecordsUnitsLargestFirst) {
  const ledger::Units capsules{"粒", "盒", "箱", 24, 200};
  const ledger::Units bottles{"瓶", "瓶", "箱", 1, 60};
  const ledger::Units herbs{"克", "克", "", 1, 1};
  const ledger::Units noPack{"揿", "瓶", "", 200, 1};
  struct Case {
    const ledger::Units& units;
    std::int64_t quantity;  // thousandths of minUnit
    const char* text;
  } cases[] = {
      {capsules, 0, "0盒"},
      {capsules, 2 * kScale, "2粒"},
      {capsules, 74 * kScale, "3盒2粒"},
      {capsules, 4872 * kScale, "1箱3盒"},  // 200 boxes of 24 make a case
      {capsules, 4801 * kScale, "1箱1粒"},
      {capsules, 4800 * kScale + 500, "1箱0.5粒"},
      {bottles, 65 * kScale, "1箱5瓶"},
      {herbs, 1500 * kScale, "1500克"},
      {herbs, 12500, "12.5克"},
      {herbs, 1, "0.001克"},
      {noPack, 401 * kScale, "2瓶1揿"},
  };
  for (const auto& c : cases) EXPECT_EQ(ledger::quantityText(c.units, c.quantity), c.text) << c.quantity;
}

// Counts in any of a record's units come to the one base quantity and back; what is not a count of
// the record is refused rather than rounded.
TEST(BaseQuantity, ConvertsCountsOfTheRecordsUnitsExactly) {
  const ledger::Units tablets{"片", "盒", "箱", 10, 20};
  const ledger::Units herbs{"g", "g", "", 1, 1};
  struct Case {
    const ledger::Units& units;
    json count;
    const char* unit;
    std::int64_t base;
  } cases[] = {
      {tablets, 40, "盒", 400 * kScale},
      {tablets, "2", "箱", 400 * kScale},
      {tablets, 0.5, "盒", 5 * kScale},
      {tablets, "3", "片", 3 * kScale},
      {herbs, "12.5", "g", 12500},
      {herbs, 0.001, "g", 1},
      {herbs, "0", "g", 0},
      {tablets, "0.001", "箱", 200},
  };
  for (const auto& c : cases) EXPECT_EQ(ledger::baseQuantity(c.units, c.count, c.unit), c.base) << c.count;
  for (const auto& [count, unit] : std::vector<std::pair<json, const char*>>{
           {"1.0001", "g"}, {-1, "g"}, {"1e3", "g"}, {" 5", "g"}, {nullptr, "g"}, {1, "盒"}, {1, ""}})
    EXPECT_FALSE(ledger::baseQuantity(herbs, count, unit)) << count << unit;
  const ledger::Units huge{"片", "盒", "箱", 1000000, 1000};
  EXPECT_FALSE(ledger::baseQuantity(huge, "9999999999", "箱"));  // beyond 64 bits, refused not wrapped

  // 40 boxes of 10 tablets are 400 tablets, shown as the 2 cases of 20 boxes they make.
  EXPECT_EQ(ledger::quantityText(tablets, *ledger::baseQuantity(tablets, 40, "盒")), "2箱");
  EXPECT_EQ(ledger::countIn(tablets, 400 * kScale, "盒"), json(40));
  EXPECT_EQ(ledger::countIn(tablets, 400 * kScale, "箱"), json(2));
  EXPECT_EQ(ledger::countIn(tablets, 1 * kScale, "盒"), json(0.1));
  EXPECT_EQ(ledger::countIn(tablets, 1 * kScale, "箱"), json(0.005));
  EXPECT_EQ(ledger::countIn(herbs, 12500, "g"), json(12.5));
  EXPECT_FALSE(ledger::countIn(herbs, 12500, "盒"));
  const ledger::Units capsules{"粒", "盒", "", 24, 1};
  EXPECT_EQ(ledger::countIn(capsules, 1 * kScale, "盒"), json(0.042));  // 0.041666.. rounds half up
  EXPECT_EQ(ledger::minUnitCount(12500), json(12.5));
  EXPECT_EQ(ledger::minUnitCount(1248 * kScale), json(1248));
}

TEST(ScaledPrice, KeepsDecimalsExactly) {
  EXPECT_EQ(ledger::scaledPrice(json("12.8")), 128000);
  EXPECT_EQ(ledger::scaledPrice(json(0.55)), 5500);
  EXPECT_EQ(ledger::scaledPrice(json(3)), 30000);
  EXPECT_EQ(ledger::scaledPrice(json("0.0001")), 1);
  for (const json& bad : {json("1.00001"), json("-1"), json(-0.5), json("1e3"), json(""), json(nullptr)})
    EXPECT_FALSE(ledger::scaledPrice(bad)) << bad.dump();
}

// Every seeded batch entered through one opening movement and equals the sum of its movements;
// the sold-out ones are there, holding nothing.
TEST_F(Ledger, SeededBatchesEqualTheirMovements) {
  EXPECT_GT(number("SELECT count(*) FROM inventory_batch"), 200);
  EXPECT_TRUE(ledger::inconsistentBatches(db().db()).empty());
  EXPECT_EQ(number("SELECT count(*) FROM inventory_batch b WHERE (SELECT count(*) FROM stock_movement m "
                   "WHERE m.batch_id = b.id AND m.kind = 'opening') <> 1"),
            0);
  EXPECT_EQ(number("SELECT count(*) FROM inventory_batch WHERE quantity = 0"), 2);
  EXPECT_GT(number("SELECT count(*) FROM inventory_trace_code"), 10);
  // Each seeded batch belongs to a store of the drug's own institution.
  EXPECT_EQ(number("SELECT count(*) FROM inventory_batch b JOIN goods g ON g.id = b.goods_id "
                   "WHERE g.store_id <> b.store_id"),
            0);
}

// A movement below zero, or below the locked part, is refused with the drug, the batch and what is
// left, and writes nothing; what fits is written with its movement.
TEST_F(Ledger, RefusesMovementsBeyondTheStock) {
  const std::int64_t id = batch("B2504001");  // 阿莫西林胶囊, 52盒 of 24粒
  ASSERT_NE(id, 0);
  const ledger::Source sale{"deskSale", "XS0001", 1, 1};
  auto refusal = [&](auto&& f) {
    try {
      db().write(f);
    } catch (const ledger::Refused& e) {
      return std::string(e.what());
    }
    return std::string("applied");
  };
  EXPECT_EQ(
      refusal([&](svc::Db& d) { ledger::apply(d, id, ledger::Kind::DeskSale, -1248 * kScale - 1, sale); }),
      "阿莫西林胶囊 批号 B2504001 库存不足，剩余 52盒");
  EXPECT_EQ(refusal([&](svc::Db& d) { ledger::lock(d, id, 1249 * kScale); }),
            "阿莫西林胶囊 批号 B2504001 库存不足，剩余 52盒");
  db().write([&](svc::Db& d) { ledger::lock(d, id, 1000 * kScale); });
  EXPECT_EQ(refusal([&](svc::Db& d) {
              ledger::apply(d, id, ledger::Kind::DeskSale, -100 * kScale, sale);
              // 300 > the 248 not locked
              ledger::apply(d, id, ledger::Kind::Dispensing, -200 * kScale, sale);
            }),
            "阿莫西林胶囊 批号 B2504001 库存不足，剩余 47盒20粒（已锁定 41盒16粒）");
  // The refused transaction took back its first movement too.
  EXPECT_EQ(number("SELECT quantity FROM inventory_batch WHERE id = ?", {id}), 1248 * kScale);
  EXPECT_EQ(refusal([&](svc::Db& d) { ledger::apply(d, id, ledger::Kind::DeskSale, -248 * kScale, sale); }),
            "applied");
  EXPECT_EQ(
      refusal([&](svc::Db& d) { ledger::apply(d, id, ledger::Kind::DeskSaleReturn, 2 * kScale, sale); }),
      "applied");
  EXPECT_EQ(number("SELECT quantity FROM inventory_batch WHERE id = ?", {id}), 1002 * kScale);
  EXPECT_EQ(
      sqlite("SELECT document_no || ' ' || balance FROM stock_movement WHERE batch_id = ? ORDER BY id DESC",
             {id}),
      "XS0001 1002000");
  // Down to the locked part exactly, in a part of a capsule, is allowed; a thousandth more is not.
  EXPECT_EQ(refusal([&](svc::Db& d) { ledger::apply(d, id, ledger::Kind::DeskSale, -1500, sale); }),
            "applied");
  EXPECT_EQ(refusal([&](svc::Db& d) { ledger::apply(d, id, ledger::Kind::DeskSale, -501, sale); }),
            "阿莫西林胶囊 批号 B2504001 库存不足，剩余 41盒16.5粒（已锁定 41盒16粒）");
  // A sign that does not fit the kind is a fault of the caller, not a refusal.
  EXPECT_THROW(db().write([&](svc::Db& d) { ledger::apply(d, id, ledger::Kind::Acceptance, -1, sale); }),
               std::invalid_argument);
  EXPECT_THROW(db().write([&](svc::Db& d) { ledger::apply(d, id, ledger::Kind::Dispensing, 1, sale); }),
               std::invalid_argument);
  EXPECT_TRUE(ledger::inconsistentBatches(db().db()).empty());
}

// The pickers find stock by name, code, pinyin initials, barcode or trace code, in the store asked
// for, only with stock unless empty batches are asked for.
TEST_F(Ledger, SearchFindsTheStoresBatches) {
  Headers h = as("admin", "1");
  const std::string western = "pharmacyId=" + std::to_string(pharmacyId(h, "门诊西药房"));
  const std::vector<std::string> amoxicillin = {"YP1001 B2504001 52盒", "YP1001 B2502003 14盒"};
  EXPECT_EQ(search(h, western + "&condition=" + svc::urlEncode("莫西林")), amoxicillin);
  EXPECT_EQ(search(h, western + "&condition=amxl"), amoxicillin);
  EXPECT_EQ(search(h, western + "&condition=YP1001"), amoxicillin);
  EXPECT_EQ(search(h, western + "&condition=6920003100009"), amoxicillin);
  // The sold-out batch shows only when asked for, in expiry order with the others.
  EXPECT_EQ(
      search(h, western + "&condition=YP1001&isNoStocks=1"),
      (std::vector<std::string>{"YP1001 B2504001 52盒", "YP1001 B2409002 0盒", "YP1001 B2502003 14盒"}));
  // One row per drug: the batches summed, on the batch that expires first.
  EXPECT_EQ(search(h, western + "&condition=YP1001&isSpecifyBatch=0"),
            (std::vector<std::string>{"YP1001 B2504001 66盒"}));
  EXPECT_EQ(search(h, western + "&traceCode=81001000000000000001"),
            (std::vector<std::string>{"YP1001 B2504001 52盒"}));
  EXPECT_TRUE(search(h, western + "&traceCode=89999999999999999999").empty());
  // The Chinese-medicine pharmacy holds none of it; the institution as a whole does.
  EXPECT_TRUE(search(h, "pharmacyId=" + std::to_string(pharmacyId(h, "中药房")) + "&condition=amxl").empty());
  EXPECT_EQ(search(h, "condition=amxl").size(), 2u);

  json row = get(kPharmacySearch + "?" + western + "&condition=YP1001", h)["result"][0];
  EXPECT_EQ(row["projectName"], "阿莫西林胶囊");
  EXPECT_EQ(row["spec"], "0.25g*24粒");
  EXPECT_EQ(row["pharmacyName"], "门诊西药房");
  EXPECT_EQ(row["retailPrice"], 12.8);
  EXPECT_EQ(row["purchasePrice"], 8.96);
  EXPECT_EQ(row["hasTraceCode"], 1);
  EXPECT_EQ(row["stockNum"], 1248);

  json warehouse = get("/goods-api/v1/warehouse/inventory/search?condition=amxl", h);
  ASSERT_EQ(warehouse["result"].size(), 1u) << warehouse.dump();
  EXPECT_EQ(warehouse["result"][0]["warehouseName"], "药品库");

  // Another institution's store, or an institution that is not the caller's, is refused.
  Headers frontDesk = as("qiantai");
  EXPECT_EQ(get(kPharmacySearch + "?merchantStoreId=3&condition=amxl", frontDesk)["code"], 403);
  EXPECT_EQ(get(kPharmacySearch + "?" + western + "&merchantStoreId=3", h)["code"], 404);
  EXPECT_EQ(get(kPharmacySearch + "?pharmacyId=abc", h)["code"], 400);
}

}  // namespace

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

// The current-stock page's kept figures after every kind of stock write equal the same figures
// summed again from the batches (which equal their movements), to the 1/10000 yuan; and the page,
// keyword or not, whole or page by page, lists the batches, count and cost of the page's meaning
// (every batch holding stock under the filters whose record the keyword names or which holds the
// keyword as a trace code, by record, then the first to expire).
class KeptStock : public Ledger {
 protected:
  // The kept rows of a table with their keys, and the same grouped from the batches.
  void expectKept(const std::string& step) {
    const std::string cost =
        "(b.purchase_price * b.quantity + g.min_conversion * 1000 / 2) / (g.min_conversion * 1000)";
    struct Table {
      const char* name;
      std::string keys, batchKeys;
    } tables[] = {
        {"stock_goods_total", "goods_id, holder_type, holder_id, status, merchant_id, store_id",
         "b.goods_id, b.holder_type, b.holder_id, b.status, b.merchant_id, b.store_id"},
        {"stock_block_total", "merchant_id, store_id, holder_type, block, holder_id, status, project_type",
         "b.merchant_id, b.store_id, b.holder_type, (b.goods_id >> 8), b.holder_id, b.status, "
         "g.project_type"},
        {"stock_total", "merchant_id, store_id, holder_type, holder_id, status, project_type",
         "b.merchant_id, b.store_id, b.holder_type, b.holder_id, b.status, g.project_type"},
    };
    auto joined = [](std::string keys) {
      for (std::size_t at; (at = keys.find(", ")) != std::string::npos;) keys.replace(at, 2, " || ',' || ");
      return keys;
    };
    for (const auto& t : tables) {
      const std::string kept = sqlite("SELECT group_concat(r, ';') FROM (SELECT " + joined(t.keys) +
                                      " || ':' || batches || ',' || cost AS r FROM " + t.name +
                                      " WHERE batches <> 0 OR cost <> 0 ORDER BY " + t.keys + ")");
      const std::string again = sqlite(
          "SELECT group_concat(r, ';') FROM (SELECT " + joined(t.batchKeys) +
          " || ':' || count(*) || ',' || sum(" + cost +
          ") AS r FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.quantity > 0 GROUP BY " +
          t.batchKeys + " ORDER BY " + t.batchKeys + ")");
      EXPECT_EQ(kept, again) << t.name << " after " << step;
    }
    EXPECT_TRUE(ledger::inconsistentBatches(db().db()).empty()) << step;
  }

  // The batch ids, count and cost (in fen) the page should answer, summed from the batches.
  std::string expected(const std::string& keyword, const std::string& filters,
                       const std::vector<svc::Value>& filterArgs) {
    const std::string upper = [&] {
      std::string u = keyword;
      for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      return u;
    }();
    std::vector<svc::Value> args = filterArgs;
    std::string where = filters;
    if (!keyword.empty()) {
      where +=
          " AND (g.project_code = ? OR upper(g.project_code) = ? OR g.barcode = ? OR substr(g.pinyin, 1, "
          "length(?)) = ? OR instr(g.project_name, ?) > 0 OR instr(g.product_name, ?) > 0 OR EXISTS (SELECT "
          "1 "
          "FROM inventory_trace_code t WHERE t.trace_code = ? AND t.batch_id = b.id))";
      args.insert(args.end(), {keyword, upper, keyword, upper, upper, keyword, keyword, keyword});
    }
    const std::string from =
        " FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.store_id = 1 AND b.holder_type = "
        "1 "
        "AND b.quantity > 0" +
        where;
    return sqlite(
        "SELECT coalesce((SELECT group_concat(id, ',') FROM (SELECT b.id AS id" + from +
            " ORDER BY g.id, b.expiry_date, b.id)), '') || ' ' || (SELECT count(*)" + from +
            ") || ' ' || (SELECT (coalesce(sum((b.purchase_price * b.quantity + g.min_conversion * 500) / "
            "(g.min_conversion * 1000)), 0) + 50) / 100" +
            from + ")",
        [&] {
          std::vector<svc::Value> all;
          for (int i = 0; i < 3; ++i) all.insert(all.end(), args.begin(), args.end());
          return all;
        }());
  }

  // The page's batch ids, count and cost in fen, read page by page.
  std::string answered(const Headers& h, const std::string& query, int pageSize) {
    std::string ids;
    json last;
    for (int page = 1;; ++page) {
      last = get("/goods-api/v1/pharmacy/inventory/page?pageSize=" + std::to_string(pageSize) +
                     "&pageNum=" + std::to_string(page) + query,
                 h);
      EXPECT_EQ(last["code"], 200) << query << " " << last.dump();
      if (last["code"] != 200 || last["result"]["list"].empty()) break;
      for (const auto& row : last["result"]["list"])
        ids += (ids.empty() ? "" : ",") + std::to_string(row["id"].get<std::int64_t>());
      if (static_cast<std::int64_t>(page) * pageSize >= last["result"]["total"].get<std::int64_t>()) break;
    }
    const auto fen = std::llround(last["result"]["totalPrice"].get<double>() * 100);
    return ids + " " + std::to_string(last["result"]["total"].get<std::int64_t>()) + " " +
           std::to_string(fen);
  }
};

TEST_F(KeptStock, FiguresFollowEveryStockWriteAndThePageKeepsItsAnswers) {
  Headers h = as("admin", "1");
  const std::int64_t western = pharmacyId(h, "门诊西药房");
  const std::int64_t other = number(
      "SELECT holder_id FROM inventory_batch WHERE holder_type = 1 AND store_id = 1 AND holder_id <> ? LIMIT "
      "1",
      {western});
  const std::int64_t merchant = number("SELECT merchant_id FROM inventory_batch WHERE batch_no = 'B2504001'");
  const std::int64_t amoxicillin = number("SELECT goods_id FROM inventory_batch WHERE batch_no = 'B2504001'");
  const std::int64_t box = 24 * kScale;
  const ledger::Source doc{"bench", "KC0001", 1, 1};
  std::int64_t accepted = 0, moved = 0;
  // Another pharmacy record with stock and on no document, and the drug editor's record of a drug as
  // it reads it.
  const std::int64_t repacked = number(
      "SELECT goods_id FROM inventory_batch WHERE store_id = 1 AND holder_type = 1 AND quantity > 0 AND "
      "goods_id "
      "<> ? AND goods_id NOT IN (SELECT goods_id FROM purchase_order_line UNION SELECT goods_id FROM "
      "opening_line UNION SELECT goods_id FROM transfer_line UNION SELECT goods_id FROM stocktake_line) "
      "ORDER BY "
      "goods_id LIMIT 1",
      {amoxicillin});
  auto record = [&](std::int64_t goodsId) {
    const json found = get("/goods-api/v1/goods/search?condition=" +
                               sqlite("SELECT project_code FROM goods WHERE id = ?", {goodsId}),
                           h)["result"];
    for (const json& g : found)
      if (g["id"] == goodsId) return g;
    ADD_FAILURE() << "no record " << goodsId;
    return json();
  };
  auto split = [](const std::string& list) {
    std::vector<std::string> out;
    for (std::size_t from = 0; from < list.size();) {
      const std::size_t comma = std::min(list.find(',', from), list.size());
      out.push_back(list.substr(from, comma - from));
      from = comma + 1;
    }
    return out;
  };
  auto apply = [&](const std::string& batchNo, ledger::Kind kind, std::int64_t quantity) {
    db().write([&](svc::Db& d) { ledger::apply(d, batch(batchNo), kind, quantity, doc); });
  };
  auto newBatch = [&](std::int64_t holderId, const std::string& batchNo, std::int64_t price) {
    std::int64_t id = 0;
    db().write([&](svc::Db& d) {
      ledger::NewBatch b;
      b.merchantId = merchant;
      b.storeId = 1;
      b.holderId = holderId;
      b.goodsId = amoxicillin;
      b.batchNo = batchNo;
      b.productionDate = "2026-01-01";
      b.expiryDate = "2027-01-31";
      b.purchasePrice = price;
      b.retailPrice = price * 2;
      id = ledger::createBatch(d, b);
    });
    return id;
  };
  struct Step {
    std::string name;
    std::function<void()> write;
  } steps[] = {
      {"acceptance",
       [&] {
         accepted = newBatch(western, "KC2601", 89'633);  // 8.9633 a box: the cost rounds per batch
         db().write([&](svc::Db& d) {
           ledger::apply(d, accepted, ledger::Kind::Acceptance, 10 * box + 7 * kScale, doc);
           ledger::addTraceCode(d, accepted, "81009900000000000001", box);
         });
       }},
      {"dispensing", [&] { apply("B2504001", ledger::Kind::Dispensing, -2 * box - 5 * kScale); }},
      {"dispensing return", [&] { apply("B2504001", ledger::Kind::DispensingReturn, 5 * kScale); }},
      {"desk sale", [&] { apply("KC2601", ledger::Kind::DeskSale, -3 * kScale - 500); }},
      {"purchase return", [&] { apply("KC2601", ledger::Kind::PurchaseReturn, -1 * box); }},
      {"transfer",
       [&] {
         const std::int64_t left = number("SELECT quantity FROM inventory_batch WHERE batch_no = 'B2502003'");
         moved = newBatch(other, "KC2602", 89'600);
         db().write([&](svc::Db& d) {
           ledger::apply(d, batch("B2502003"), ledger::Kind::TransferOut, -left, doc);
           ledger::apply(d, moved, ledger::Kind::TransferIn, left, doc);
         });
       }},
      {"stocktake profit", [&] { apply("KC2602", ledger::Kind::StocktakeProfit, 3 * kScale); }},
      {"stocktake loss", [&] { apply("B2504001", ledger::Kind::StocktakeLoss, -box); }},
      {"price change",
       [&] {
         EXPECT_EQ(post("/goods-api/v1/pharmacy/inventory/adjustPrice",
                        {{"id", accepted}, {"retailPrice", 20}}, h)["code"],
                   200);
       }},
      {"status change",
       [&] {
         EXPECT_EQ(post("/goods-api/v1/pharmacy/inventory/change", {{"id", batch("B2504001")}, {"status", 0}},
                        h)["code"],
                   200);
       }},
      {"expiry change",
       [&] {
         EXPECT_EQ(post("/goods-api/v1/pharmacy/inventory/expireTime",
                        {{"id", accepted}, {"endTime", "2026-12-31"}}, h)["code"],
                   200);
       }},
      // The drug editor moves a record's batches to another project class.
      {"class change",
       [&] {
         json edit = record(amoxicillin);
         edit["projectType"] = "抗感染药";
         EXPECT_EQ(post("/goods-api/v1/goods/update", edit, h)["code"], 200);
       }},
      // A packing changes only while nothing holds the drug: its batches are emptied, the record is
      // repacked, and stock taken in again counts at the new packing.
      {"packing change",
       [&] {
         std::vector<std::int64_t> held;
         for (const std::string& id :
              split(sqlite("SELECT group_concat(id) FROM inventory_batch WHERE goods_id = ? AND quantity > 0",
                           {repacked})))
           held.push_back(std::stoll(id));
         ASSERT_FALSE(held.empty());
         db().write([&](svc::Db& d) {
           for (std::int64_t id : held)
             ledger::apply(d, id, ledger::Kind::StocktakeLoss,
                           -number("SELECT quantity FROM inventory_batch WHERE id = ?", {id}), doc);
         });
         json edit = record(repacked);
         edit["minConversion"] = edit["minConversion"].get<std::int64_t>() * 2 + 1;
         const json r = post("/goods-api/v1/goods/update", edit, h);
         EXPECT_EQ(r["code"], 200) << r.dump();
         db().write(
             [&](svc::Db& d) { ledger::apply(d, held[0], ledger::Kind::StocktakeProfit, 7 * kScale, doc); });
       }},
  };
  // The page against the batches, for each keyword kind under each filter, whole and in pages of 3.
  const std::string barcode = sqlite("SELECT barcode FROM goods WHERE id = ?", {amoxicillin});
  const std::string w = std::to_string(western);
  struct Filter {
    std::string query, where;
    std::vector<svc::Value> args;
  } filters[] = {
      {"", "", {}},
      {"&pharmacyId=" + w, " AND b.holder_id = ?", {western}},
      {"&status=1", " AND b.status = ?", {1}},
      {"&pharmacyId=" + w + "&status=0", " AND b.holder_id = ? AND b.status = ?", {western, 0}},
      {"&projectType=WESTERN_MEDICINE", " AND g.project_type = ?", {"WESTERN_MEDICINE"}},
  };
  auto pages = [&](const std::vector<std::string>& keywords, const std::vector<int>& sizes,
                   const std::string& step) {
    for (const std::string& keyword : keywords)
      for (const auto& f : filters) {
        const std::string query = f.query + (keyword.empty() ? "" : "&condition=" + svc::urlEncode(keyword));
        const std::string want = expected(keyword, f.where, f.args);
        for (int size : sizes)
          EXPECT_EQ(answered(h, query, size), want) << query << " in pages of " << size << " after " << step;
      }
  };
  // The searches before and between the writes keep their sums, which the writes then move.
  const std::vector<std::string> followed = {"", "阿莫西林", "胶囊", "amx", "81009900000000000001"};
  expectKept("the seed");
  pages(followed, {500}, "the seed");
  for (const auto& step : steps) {
    step.write();
    expectKept(step.name);
    pages(followed, {500}, step.name);
  }
  pages({"", "阿莫西林", "莫西", "阿", "胶囊", "YP1001", "yp1001", "AMXL", "amx", barcode,
         "81001000000000000001", "81009900000000000001", "不存在的药品", "%", "片"},
        {500, 3}, "every write");
  EXPECT_NE(expected("胶囊", "", {}).substr(0, 1), " ");  // the keywords find batches
  EXPECT_NE(expected("81009900000000000001", "", {}).substr(0, 1), " ");
}

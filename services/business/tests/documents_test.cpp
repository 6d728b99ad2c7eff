// Stock documents over real HTTP: booking an accepted purchase order, the record pages and their
// filters, the document numbers, and the ledger under documents written beside the running server
// (as later stock writers call documents::write inside their transaction).
#include <atomic>
#include <set>
#include <thread>

#include "common/http.h"
#include "fixture.h"
#include "ledger.h"
#include "stock/documents.h"

namespace {

using bustest::Headers;
using bustest::json;
namespace ledger = business::ledger;
namespace documents = business::documents;

constexpr std::int64_t kScale = ledger::kQuantityScale;
const std::string kSave = "/goods-api/v1/stock/in/save";

class Documents : public bustest::BusinessServer {
 protected:
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    std::string v = sqlite(sql, args);
    return v.empty() ? 0 : std::stoll(v);
  }
  // The seeded warehouse order of the clinic: 1箱 of 左氧氟沙星片 (4片/盒, 300盒/箱) and 40盒 of
  // 对乙酰氨基酚片 (12片/盒, split).
  std::int64_t warehouseOrder() {
    return number("SELECT id FROM purchase_order WHERE holder_type = 2 ORDER BY id LIMIT 1");
  }
  Headers admin(std::int64_t orderId) {
    return as("admin", sqlite("SELECT store_id FROM purchase_order WHERE id = ?", {orderId}));
  }
  // The lines of an order as the acceptance dialog sends them, every field filled.
  json acceptance(std::int64_t orderId) {
    json lines = json::array();
    svc::Store store((dir_ / "business.db").string(), {});
    auto q = store.db().query(
        "SELECT l.id, l.goods_id, l.unit, l.split FROM purchase_order_line l WHERE l.order_id = ? "
        "ORDER BY l.line_no",
        {orderId});
    while (q.next())
      lines.push_back({{"id", q.integer(0)},
                       {"projectId", q.integer(1)},
                       {"stockInUnit", q.text(2)},
                       {"stockInNum", 2},
                       {"purchasePrice", "4.55"},
                       {"retailPrice", "6.5"},
                       {"splitPrice", q.integer(3) ? json("0.6") : json(nullptr)},
                       {"totalPrice", 99999},  // what the client computed: never stored
                       {"batchNo", "T" + std::to_string(q.integer(0))},
                       {"startTime", "2025-06-01"},
                       {"endTime", "2027-05-31"},
                       {"checkResult", 1}});
    return {{"id", orderId}, {"pharmacyWarehouseType", 2}, {"type", 1001}, {"productList", lines}};
  }
  std::int64_t rows(const char* table) { return number(std::string("SELECT count(*) FROM ") + table); }
  std::int64_t goods(const std::string& code) {
    return number("SELECT id FROM goods WHERE project_code = ?", {code});
  }
  // The pharmacy of that name in the drug's institution.
  std::int64_t pharmacyOf(std::int64_t goodsId, const std::string& name) {
    return number(
        "SELECT d.id FROM docs d JOIN goods g ON g.store_id = d.store_id WHERE g.id = ? AND d.kind = "
        "'pharmacy' "
        "AND json_extract(d.body, '$.pharmacyName') = ?",
        {goodsId, name});
  }
  // An opening-stock document of 黄芪 (counted in 克) for the clinic's 中药房: one new batch.
  documents::NewDocument herbOpening(const std::string& batchNo, std::int64_t quantity) {
    const std::int64_t herb = goods("YP1031");
    documents::NewDocument doc;
    doc.kind = ledger::Kind::Opening;
    doc.merchantId = number("SELECT merchant_id FROM goods WHERE id = ?", {herb});
    doc.storeId = number("SELECT store_id FROM goods WHERE id = ?", {herb});
    doc.holderId = pharmacyOf(herb, "中药房");
    doc.holderName = "中药房";
    doc.userId = userId("admin");
    documents::Line line;
    line.newBatch.goodsId = herb;
    line.newBatch.batchNo = batchNo;
    line.unit = "克";
    line.quantity = quantity;
    doc.lines = {line};
    return doc;
  }
  std::vector<std::string> codes(const std::string& path, const std::string& query, const Headers& h,
                                 const char* field) {
    json r = get(path + "?" + query, h);
    EXPECT_EQ(r["code"], 200) << query << r.dump();
    std::vector<std::string> out;
    for (const auto& row : r["result"]["list"]) out.push_back(row[field]);
    return out;
  }
};

TEST(DocumentAmounts, FollowThePurchaseLineRule) {
  const ledger::Units tens{"片", "盒", "箱", 10, 5};
  // 3片 at 12.5 per box is 3.75; 2箱 of 5 boxes is 125; nothing or no price is 0.
  EXPECT_EQ(documents::amountFen(tens, 3 * kScale, 125000), 375);
  EXPECT_EQ(documents::amountFen(tens, kScale * 2 * 5 * 10, 125000), 12500);
  EXPECT_EQ(documents::amountFen(tens, 0, 125000), 0);
  EXPECT_EQ(documents::amountFen(tens, 3 * kScale, 0), 0);
  // 1片 at 0.05 a box is half a fen: rounded half up.
  EXPECT_EQ(documents::amountFen(tens, 1 * kScale, 500), 1);
  const ledger::Units herbs{"克", "克", "", 1, 1};
  EXPECT_EQ(documents::amountFen(herbs, 12500, 3000), 375);  // 12.5 g at 0.30 is 3.75
}

// The acceptance books one batch per accepted line in the unit it was counted in, with amounts of
// its own; the order is closed, and a second save of it is refused without writing anything.
TEST_F(Documents, AcceptanceBooksTheOrderOnce) {
  const std::int64_t orderId = warehouseOrder();
  ASSERT_NE(orderId, 0);
  Headers h = admin(orderId);
  json body = acceptance(orderId);
  ASSERT_EQ(body["productList"].size(), 2u);
  body["productList"][0]["stockInUnit"] = "箱";  // 1箱 of 300 boxes
  body["productList"][0]["stockInNum"] = 1;
  body["productList"][1]["stockInNum"] = 40;
  body["productList"][1]["traceCodeList"] = {"81009900000000000001", {{"traceCode", "81009900000000000002"}}};
  body["invoiceNo"] = "SH-0001";
  json r = post(kSave, body, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::string code = r["result"]["stockInCode"];
  EXPECT_EQ(code.substr(0, 2), "RK");

  json page = get("/goods-api/v1/stock/in/page?pharmacyWarehouseType=2&stockInCode=" + code, h);
  ASSERT_EQ(page["result"]["total"], 1) << page.dump();
  json row = page["result"]["list"][0];
  const std::string orderCode = sqlite("SELECT code FROM purchase_order WHERE id = ?", {orderId});
  EXPECT_EQ(row["linkCode"], orderCode);
  EXPECT_EQ(row["typeName"], "采购入库");
  EXPECT_EQ(row["type"], 1001);
  EXPECT_EQ(row["pharmacyWarehouseName"], "药品库");
  EXPECT_EQ(row["projectInfo"], 2);
  EXPECT_EQ(row["invoiceNo"], "SH-0001");
  // 300 boxes and 40 boxes at 4.55 a box: 1365.00 + 182.00.
  EXPECT_EQ(row["price"], 1547);

  json detail = get("/goods-api/v1/stock/in/detail?id=" + std::to_string(row["id"].get<std::int64_t>()), h);
  ASSERT_EQ(detail["code"], 200) << detail.dump();
  json lines = detail["result"]["productList"];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["stockInUnit"], "箱");
  EXPECT_EQ(lines[0]["stockInNum"], 1);
  EXPECT_EQ(lines[0]["stockInNumStr"], "1箱");
  EXPECT_EQ(lines[0]["totalPrice"], 1365);
  EXPECT_EQ(lines[1]["stockInNum"], 40);
  EXPECT_EQ(lines[1]["stockInNumStr"], "40盒");
  EXPECT_EQ(lines[1]["retailPriceTotal"], 260);
  EXPECT_EQ(lines[1]["traceCodeList"].size(), 2u);
  EXPECT_EQ(lines[1]["traceCodeList"][0]["num"], 12);  // one box of 12 tablets
  // Only the name filter narrows the lines.
  json narrowed = get("/goods-api/v1/stock/in/detail?id=" + std::to_string(row["id"].get<std::int64_t>()) +
                          "&condition=" + svc::urlEncode("对乙酰"),
                      h);
  EXPECT_EQ(narrowed["result"]["productList"].size(), 1u);

  // The batches hold the base quantity, entered through acceptance movements of the document.
  const std::int64_t batch = lines[0]["inventoryId"];
  EXPECT_EQ(number("SELECT quantity FROM inventory_batch WHERE id = ?", {batch}), 1200 * kScale);
  EXPECT_EQ(sqlite("SELECT stock_in_code || ' ' || batch_no FROM inventory_batch WHERE id = ?", {batch}),
            code + " T" + std::to_string(body["productList"][0]["id"].get<std::int64_t>()));
  EXPECT_EQ(sqlite("SELECT kind || ' ' || document_no FROM stock_movement WHERE batch_id = ?", {batch}),
            "acceptance " + code);
  EXPECT_EQ(sqlite("SELECT warehousing_status FROM purchase_order WHERE id = ?", {orderId}), "2");

  const std::int64_t before = rows("stock_movement");
  json again = post(kSave, body, h);
  EXPECT_EQ(again["code"], 400);
  EXPECT_EQ(again["message"], "采购单已入库，请勿重复入库");
  EXPECT_EQ(rows("stock_movement"), before);
  EXPECT_EQ(rows("stock_document"), 1);
}

// A pharmacy order of an upstream bill: while a pulled code is still unscanned the acceptance is
// refused, as its dialog refuses it; the codes scanned (and reported) go onto the new batch.
TEST_F(Documents, AcceptanceBooksTheDeliveredTraceCodes) {
  const std::string store = sqlite(
      "SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = "
      "'安康大药房（文一店）'");
  const std::int64_t orderId = number(
      "SELECT id FROM purchase_order WHERE bill_code = 'SO880001' AND store_id = ? AND holder_type = 1",
      {store});
  ASSERT_NE(orderId, 0);
  linkPlatform(store, "ENT330106000000202");
  Headers h = as("zhanghf", store);
  const std::string trace = "/goods-api/v1/codeTrust/purchase/trace";
  ASSERT_TRUE(post(trace + "/pull", {{"purchaseOrderId", orderId}}, h)["result"]["success"]);
  json body = acceptance(orderId);
  body["pharmacyWarehouseType"] = 1;
  const std::int64_t line = body["productList"][0]["id"];
  json pulled =
      get(trace + "/list?purchaseOrderDetailsId=" + std::to_string(line), h)["result"]["traceCodeList"];
  ASSERT_GE(pulled.size(), 2u);
  json scanned = json::array();
  for (std::size_t i = 1; i < pulled.size(); ++i) scanned.push_back(pulled[i]["traceCode"]);
  ASSERT_EQ(post(trace + "/scan", {{"purchaseOrderDetailsId", line}, {"traceCodeList", scanned}}, h)["code"],
            200);
  post(trace + "/report", {{"purchaseOrderId", orderId}}, h);

  json r = post(kSave, body, h);
  EXPECT_EQ(r["code"], 400);
  EXPECT_EQ(r["message"], "请先点「追溯码」拉取并扫码，仍有未拉取或未扫码的追溯码");
  EXPECT_EQ(rows("stock_document"), 0);
  EXPECT_EQ(sqlite("SELECT warehousing_status FROM purchase_order WHERE id = ?", {orderId}), "1");
  for (const auto& l : body["productList"]) {
    const std::int64_t id = l["id"];
    json rest = json::array();
    const json listed = get(trace + "/list?purchaseOrderDetailsId=" + std::to_string(id), h)["result"];
    for (const auto& c : listed["traceCodeList"])
      if (c["status"] == 0) rest.push_back(c["traceCode"]);
    if (rest.empty()) continue;
    json scan = post(trace + "/scan", {{"purchaseOrderDetailsId", id}, {"traceCodeList", rest}}, h);
    ASSERT_EQ(scan["code"], 200) << scan.dump();
  }

  r = post(kSave, body, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::int64_t batch = number("SELECT batch_id FROM stock_document_line WHERE source_id = ?", {line});
  EXPECT_EQ(number("SELECT count(*) FROM inventory_trace_code WHERE batch_id = ?", {batch}),
            static_cast<std::int64_t>(pulled.size()));
  // The order shows what was booked on its line.
  json order = get("/goods-api/v1/purchase/order/" + std::to_string(orderId), h)["result"];
  EXPECT_EQ(order["warehousingStatusName"], "已入库");
  EXPECT_EQ(order["productList"][0]["stockInNum"], 2);
}

// A bad line is refused by its row number and leaves the order open with nothing written.
TEST_F(Documents, AcceptanceRefusesBadLinesByRow) {
  const std::int64_t orderId = warehouseOrder();
  Headers h = admin(orderId);
  struct Case {
    const char* field;
    json value;  // null: the field is left out
    const char* message;
  } cases[] = {
      {"projectId", nullptr, "第2行，项目不能为空"},
      {"stockInNum", nullptr, "第2行，入库数量不能为空"},
      {"stockInNum", "1.0001", "第2行，入库数量格式错误"},
      {"stockInNum", -3, "第2行，入库数量格式错误"},
      {"stockInUnit", "瓶", "第2行，入库单位不属于该药品"},
      {"purchasePrice", "", "第2行，采购单价不能为空"},
      {"retailPrice", "abc", "第2行，售价格式错误"},
      {"splitPrice", nullptr, "第2行，拆零售价不能为空"},
      {"batchNo", "", "第2行，生产批号不能为空"},
      {"endTime", "2027-13-01", "第2行，有效日期格式错误"},
      {"projectId", 1, "第2行，项目与采购单不符"},
  };
  for (const auto& c : cases) {
    json body = acceptance(orderId);
    if (c.value.is_null())
      body["productList"][1].erase(c.field);
    else
      body["productList"][1][c.field] = c.value;
    json r = post(kSave, body, h);
    EXPECT_EQ(r["code"], 400) << c.field << r.dump();
    EXPECT_EQ(r["message"], c.message) << c.field;
  }
  json one = acceptance(orderId);
  one["productList"].erase(1);
  EXPECT_EQ(post(kSave, one, h)["message"], "入库明细与采购单不符，请刷新后重试");
  json none = acceptance(orderId);
  for (auto& l : none["productList"]) l["checkResult"] = 0;
  EXPECT_EQ(post(kSave, none, h)["message"], "没有验收合格的药品，不能入库");
  json other = acceptance(orderId);
  other["type"] = 1002;
  EXPECT_EQ(post(kSave, other, h)["message"], "入库类型错误");
  other = acceptance(orderId);
  other["id"] = 999999;
  EXPECT_EQ(post(kSave, other, h)["code"], 404);

  EXPECT_EQ(rows("stock_document"), 0);
  EXPECT_EQ(sqlite("SELECT warehousing_status FROM purchase_order WHERE id = ?", {orderId}), "1");
  EXPECT_EQ(number("SELECT count(*) FROM stock_movement WHERE kind = 'acceptance'"), 0);

  // A failed line is kept on the order but not stocked.
  json mixed = acceptance(orderId);
  mixed["productList"][0]["checkResult"] = 0;
  ASSERT_EQ(post(kSave, mixed, h)["code"], 200);
  EXPECT_EQ(number("SELECT count(*) FROM stock_document_line"), 1);
}

// Decimal counts of a Chinese herb go in and out exactly; an issue beyond the batch is refused
// and leaves every row as it was.
TEST_F(Documents, HerbDecimalsRoundTripAndRefusalsWriteNothing) {
  Headers h = as("admin", "1");
  svc::Store db((dir_ / "business.db").string(), {});
  documents::NewDocument in =
      herbOpening("H2601", *ledger::baseQuantity(ledger::Units{"克", "克", "", 1, 1}, "12.5", "克"));
  const std::int64_t pharmacy = in.holderId;
  ASSERT_NE(pharmacy, 0);
  in.lines[0].purchasePrice = 3000;  // 0.30 a gram
  in.lines[0].retailPrice = 5000;
  documents::Written opened;
  db.write([&](svc::Db& d) { opened = documents::write(d, in); });
  const std::int64_t batch = opened.batchIds.at(0);
  EXPECT_EQ(number("SELECT quantity FROM inventory_batch WHERE id = ?", {batch}), 12500);

  // A document's totals are running totals of its lines: eleven of 10^7 g at 10^7 a gram carry
  // them past the bound, and the document is refused whole.
  documents::NewDocument huge = herbOpening("H2699", 10'000'000'000);
  huge.lines[0].purchasePrice = huge.lines[0].retailPrice = 100'000'000'000;
  huge.lines.resize(11, huge.lines[0]);
  for (std::size_t i = 0; i < huge.lines.size(); ++i)
    huge.lines[i].newBatch.batchNo = "H27" + std::to_string(i);
  const std::int64_t documentsBefore = rows("stock_document");
  try {
    db.write([&](svc::Db& d) { documents::write(d, huge); });
    ADD_FAILURE() << "the document past the bound was written";
  } catch (const ledger::Refused& e) {
    EXPECT_STREQ(e.what(), "单据金额过大");
  }
  EXPECT_EQ(rows("stock_document"), documentsBefore);

  json detail = get("/goods-api/v1/stock/in/detail?id=" + std::to_string(opened.id), h);
  ASSERT_EQ(detail["code"], 200) << detail.dump();
  EXPECT_EQ(detail["result"]["typeName"], "期初入库");
  EXPECT_EQ(detail["result"]["productList"][0]["stockInNum"], 12.5);
  EXPECT_EQ(detail["result"]["productList"][0]["stockInNumStr"], "12.5克");
  EXPECT_EQ(detail["result"]["productList"][0]["totalPrice"], 3.75);

  documents::NewDocument out = in;
  out.kind = ledger::Kind::StocktakeLoss;
  out.lines[0].batchId = batch;
  out.lines[0].quantity = 2250;
  db.write([&](svc::Db& d) { documents::write(d, out); });
  EXPECT_EQ(number("SELECT quantity FROM inventory_batch WHERE id = ?", {batch}), 10250);
  json search = get(
      "/goods-api/v1/pharmacy/inventory/search?condition=YP1031&pharmacyId=" + std::to_string(pharmacy), h);
  ASSERT_EQ(search["code"], 200);
  bool found = false;
  for (const auto& b : search["result"])
    if (b["batchNo"] == "H2601") {
      found = true;
      EXPECT_EQ(b["bookNumStr"], "10.25克");
      EXPECT_EQ(b["stockNum"], 10.25);
    }
  EXPECT_TRUE(found);

  const auto snapshot = [&] {
    return sqlite(
        "SELECT (SELECT count(*) FROM stock_document) || '/' || (SELECT count(*) FROM stock_document_line) "
        "|| '/' "
        "|| (SELECT count(*) FROM stock_movement) || '/' || (SELECT count(*) FROM document_number) || '/' || "
        "(SELECT quantity FROM inventory_batch WHERE id = ?)",
        {batch});
  };
  const std::string before = snapshot();
  out.lines[0].quantity = 10251;
  try {
    db.write([&](svc::Db& d) { documents::write(d, out); });
    ADD_FAILURE() << "an issue beyond the batch was written";
  } catch (const ledger::Refused& e) {
    EXPECT_STREQ(e.what(), "黄芪 批号 H2601 库存不足，剩余 10.25克");
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(ledger::inconsistentBatches(db.db()).empty());

  // The stock-out record shows the issue in the herb's unit, found by its type's value.
  json outPage = get("/goods-api/v1/stock/out/page?type=2003&pharmacyWarehouseType=1", h);
  ASSERT_EQ(outPage["result"]["total"], 1) << outPage.dump();
  json outDetail = get("/goods-api/v1/stock/out/detail?id=" + outPage["result"]["list"][0]["id"].dump(), h);
  EXPECT_EQ(outDetail["result"]["typeName"], "盘亏出库");
  EXPECT_EQ(outDetail["result"]["projectList"][0]["numStr"], "2.25克");
}

// Movements on one batch from many connections at once: each is applied whole or refused, so the
// batch ends at its start plus what was accepted and equals its movements.
TEST_F(Documents, ConcurrentMovementsLoseNothing) {
  const std::int64_t batch = number("SELECT id FROM inventory_batch WHERE batch_no = 'B2504001'");
  const std::int64_t startQuantity = number("SELECT quantity FROM inventory_batch WHERE id = ?", {batch});
  constexpr int kThreads = 8, kEach = 40;
  std::atomic<std::int64_t> accepted{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      svc::Store store((dir_ / "business.db").string(), {});
      for (int i = 0; i < kEach; ++i) {
        // Issues outweigh receipts, so the batch runs dry and refusals happen on the way.
        const bool receipt = (i + t) % 3 == 0;
        const std::int64_t q = receipt ? 7 * kScale + 500 : -(40 * kScale + 250);
        try {
          store.write([&](svc::Db& d) {
            ledger::apply(d, batch, receipt ? ledger::Kind::DeskSaleReturn : ledger::Kind::DeskSale, q,
                          {"deskSale", "XS" + std::to_string(t), i + 1, 0});
          });
          accepted += q;
        } catch (const ledger::Refused&) {
          ++refused;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_GT(refused.load(), 0);
  EXPECT_EQ(number("SELECT quantity FROM inventory_batch WHERE id = ?", {batch}),
            startQuantity + accepted.load());
  svc::Store store((dir_ / "business.db").string(), {});
  EXPECT_TRUE(ledger::inconsistentBatches(store.db()).empty());
}

// Numbers asked for at once are all different; a number is claimed by one save only.
TEST_F(Documents, NumbersAreUniqueAndClaimedOnce) {
  Headers h = as("admin", "1");
  constexpr int kThreads = 8, kEach = 15;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        json r = get(std::string("/goods-api/v1/code/get?type=") + (i % 2 ? "CG" : "DB"), h);
        got[t].push_back(r["code"] == 200 ? r["result"].get<std::string>() : "");
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : got)
    for (const auto& n : list) {
      EXPECT_EQ(n.size(), 14u) << n;  // type, YYYYMMDD, four digits
      all.insert(n);
    }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  for (const char* bad : {"RK", "XX", ""})
    EXPECT_EQ(get(std::string("/goods-api/v1/code/get?type=") + bad, h)["message"], "单据类型错误");

  const std::string cg =
      *std::find_if(all.begin(), all.end(), [](const std::string& n) { return n[0] == 'C'; });
  const std::int64_t merchant = number("SELECT merchant_id FROM users WHERE username = 'admin'");
  svc::Store store((dir_ / "business.db").string(), {});
  std::vector<std::optional<std::string>> claims;
  store.write([&](svc::Db& d) {
    claims.push_back(documents::claimNumber(d, "CG", cg, merchant));
    claims.push_back(documents::claimNumber(d, "CG", cg, merchant));
    claims.push_back(documents::claimNumber(d, "DB", cg, merchant));
    claims.push_back(documents::claimNumber(d, "CG", cg, merchant + 1));
  });
  EXPECT_EQ(claims[0], std::nullopt);
  EXPECT_EQ(claims[1], "单据编号已使用，请重新获取");
  EXPECT_EQ(claims[2], "单据编号无效，请重新获取");
  EXPECT_EQ(claims[3], "单据编号无效，请重新获取");
}

// The record pages' filters, each alone, over documents of both store kinds.
TEST_F(Documents, RecordFiltersNarrowTheList) {
  const std::int64_t orderId = warehouseOrder();
  Headers h = admin(orderId);
  ASSERT_EQ(post(kSave, acceptance(orderId), h)["code"], 200);
  const std::string orderCode = sqlite("SELECT code FROM purchase_order WHERE id = ?", {orderId});
  const std::string acceptanceCode = sqlite("SELECT code FROM stock_document WHERE type = '1001'");

  svc::Store db((dir_ / "business.db").string(), {});
  documents::NewDocument opening = herbOpening("H1", 500 * kScale);
  opening.linkCode = "QC202612010001";
  const std::int64_t pharmacy = opening.holderId;
  std::string openingCode;
  db.write([&](svc::Db& d) { openingCode = documents::write(d, opening).code; });

  const std::string dictId =
      get("/dict-api/v1/dict/items/RKFS", h)["result"][1]["dictId"].dump();  // 1002 期初入库
  const std::string today = sqlite("SELECT date('now', 'localtime')");
  const std::string in = "/goods-api/v1/stock/in/page";
  using List = std::vector<std::string>;
  struct Case {
    std::string query;
    List expected;
  } cases[] = {
      {"", {openingCode, acceptanceCode}},
      {"pharmacyWarehouseType=2", {acceptanceCode}},
      {"pharmacyWarehouseType=1", {openingCode}},
      {"pharmacyWarehouseId=" + std::to_string(pharmacy), {openingCode}},
      {"type=" + dictId, {openingCode}},
      {"linkCode=" + orderCode.substr(2), {acceptanceCode}},
      {"receiptNo=" + orderCode, {acceptanceCode}},
      {"receiptNo=" + openingCode, {openingCode}},
      {"receiptNo=" + openingCode.substr(1), {}},  // the whole number, not a part of it
      {"stockInCode=" + acceptanceCode.substr(4), {acceptanceCode}},
      {"projectName=" + svc::urlEncode("黄芪"), {openingCode}},
      {"createBy=" + std::to_string(userId("admin")), {openingCode, acceptanceCode}},
      {"createBy=" + std::to_string(userId("qiantai")), {}},
      {"startTime=" + today + "&endTime=" + today, {openingCode, acceptanceCode}},
      {"endTime=2020-01-01", {}},
      {"pageSize=1&pageNum=2", {acceptanceCode}},
  };
  for (const auto& c : cases) EXPECT_EQ(codes(in, c.query, h, "stockInCode"), c.expected) << c.query;
  EXPECT_EQ(get(in + "?pharmacyWarehouseType=3", h)["code"], 400);
  EXPECT_EQ(get(in + "?startTime=20260101", h)["code"], 400);
  // Another institution sees none of them; a detail of another kind or institution is not found.
  EXPECT_TRUE(codes(in, "", as("admin", "2"), "stockInCode").empty());
  EXPECT_TRUE(codes("/goods-api/v1/stock/out/page", "", h, "stockOutCode").empty());
  const std::string id = sqlite("SELECT id FROM stock_document WHERE code = ?", {openingCode});
  EXPECT_EQ(get("/goods-api/v1/stock/out/detail?id=" + id, h)["code"], 404);
  EXPECT_EQ(get("/goods-api/v1/stock/in/detail?id=" + id, as("admin", "2"))["code"], 404);
  EXPECT_EQ(get("/goods-api/v1/stock/in/detail?id=abc", h)["code"], 400);
}

}  // namespace

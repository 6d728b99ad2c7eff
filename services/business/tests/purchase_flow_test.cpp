// The purchase order's life on the server: drafted under an issued number, submitted, audited,
// changed and deleted only in the states that allow it, every amount recomputed from the lines;
// and the payments of an accepted order, never above what is still to pay.
#include <functional>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kOrders = "/goods-api/v1/purchase/order";

class PurchaseFlow : public bustest::BusinessServer {
 protected:
  std::string storeId(const std::string& name) {
    return sqlite("SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = ?",
                  {name});
  }
  std::string clinic() { return storeId("安康仁心诊所"); }
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    std::string v = sqlite(sql, args);
    return v.empty() ? 0 : std::stoll(v);
  }
  // The clinic's warehouse 药品库, a supplier of the merchant and a drug record of the clinic.
  std::int64_t warehouse() {
    return number(
        "SELECT id FROM docs WHERE kind = 'warehouse' AND store_id = ? AND json_extract(body, "
        "'$.warehouseName') = '药品库'",
        {std::stoll(clinic())});
  }
  std::int64_t supplier() {
    return number(
        "SELECT id FROM docs WHERE kind = 'provider' AND json_extract(body, '$.providerName') = "
        "'华东医药股份有限公司'");
  }
  std::int64_t goods(const std::string& code) {
    return number("SELECT id FROM goods WHERE project_code = ?", {code});
  }
  std::string issued(const Headers& h) { return get("/goods-api/v1/code/get?type=CG", h)["result"]; }

  // 对乙酰氨基酚片: 12片 a 盒, 400盒 a 箱.
  json line(const std::string& unit, const json& num, const json& price) {
    return {{"projectId", goods("YP1006")}, {"purchaseUnit", unit}, {"num", num}, {"purchasePrice", price}};
  }
  json dated(const char* field, const char* day) {
    json l = line("盒", 1, 1);
    l[field] = day;
    return l;
  }
  // The editor's whole form for the clinic's warehouse.
  json form(const std::string& code, const std::vector<json>& items) {
    json lines = json::array();
    for (const auto& l : items) lines.push_back(l);
    return {{"purchaseOrderCode", code},  {"merchantStoreId", std::stoll(clinic())},
            {"pharmacyWarehouseType", 2}, {"pharmacyWarehouseId", warehouse()},
            {"supplierId", supplier()},   {"buyer", "林志远"},
            {"remark", "常规补货"},       {"productList", lines}};
  }
  std::int64_t save(const json& body, const Headers& h) {
    json r = post(kOrders + "/save", body, h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"].value("id", std::int64_t{0});
  }
  // The line's codes: code -> status.
  std::map<std::string, int> codesOf(std::int64_t lineId, const Headers& h) {
    std::map<std::string, int> out;
    json r =
        get("/goods-api/v1/codeTrust/purchase/trace/list?purchaseOrderDetailsId=" + std::to_string(lineId),
            h)["result"];
    for (const auto& c : r["traceCodeList"]) out[c["traceCode"]] = c["status"];
    return out;
  }
  json order(std::int64_t id, const Headers& h) {
    return get(kOrders + "/" + std::to_string(id), h)["result"];
  }
  // The acceptance of every line of an approved order as it was ordered.
  void stockIn(std::int64_t id, const Headers& h) {
    const json o = order(id, h);
    json lines = json::array();
    for (const auto& l : o["productList"])
      lines.push_back({{"id", l["id"]},
                       {"projectId", l["projectId"]},
                       {"stockInUnit", l["purchaseUnit"]},
                       {"stockInNum", l["num"]},
                       {"purchasePrice", l["purchasePrice"]},
                       {"retailPrice", "6.5"},
                       {"splitPrice", "0.6"},
                       {"batchNo", "PF2601"},
                       {"startTime", "2025-06-01"},
                       {"endTime", "2027-05-31"},
                       {"checkResult", 1}});
    json r = post("/goods-api/v1/stock/in/save",
                  {{"id", id},
                   {"pharmacyWarehouseType", o["pharmacyWarehouseType"]},
                   {"type", 1001},
                   {"productList", lines}},
                  h);
    ASSERT_EQ(r["code"], 200) << r.dump();
  }
};

TEST_F(PurchaseFlow, SaveRecomputesEveryAmountAndClaimsItsNumberOnce) {
  const Headers h = as("zhanghf", clinic());
  const std::string code = issued(h);
  ASSERT_EQ(code.substr(0, 2), "CG");
  json body = form(code, {line("箱", 3, "12.5"), line("片", 30, 12.5), line("盒", 3, "12.5")});
  // What the client must not set: totals, states, the audit and payment fields.
  body["totalPrice"] = 1;
  body["status"] = 2;
  body["warehousingStatus"] = 2;
  body["paymentPrice"] = 99;
  body["auditName"] = "某人";
  body["productList"][2]["totalPrice"] = 99999;
  const std::int64_t id = save(body, h);
  json o = order(id, h);
  EXPECT_EQ(o["purchaseOrderCode"], code);
  EXPECT_EQ(o["status"], 0);
  EXPECT_EQ(o["statusName"], "待提交");
  EXPECT_EQ(o["warehousingStatus"], 0);
  EXPECT_EQ(o["paymentPrice"], 0);
  EXPECT_EQ(o["auditName"], "");
  EXPECT_EQ(o["supplierName"], "华东医药股份有限公司");
  EXPECT_EQ(o["pharmacyWarehouseName"], "药品库");
  EXPECT_EQ(o["createdByName"], "张海峰");
  // 3箱 of 400盒 at 12.5, 30片 of 12 a box at 12.5 a box, 3盒 at 12.5.
  ASSERT_EQ(o["productList"].size(), 3u);
  EXPECT_EQ(o["productList"][0]["totalPrice"], 15000);
  EXPECT_EQ(o["productList"][1]["totalPrice"], 31.25);
  EXPECT_EQ(o["productList"][2]["totalPrice"], 37.5);
  EXPECT_EQ(o["totalPrice"], 15068.75);
  EXPECT_EQ(o["projectInfo"], 3);

  // A number is claimed once; one never issued, or none, is refused.
  struct Case {
    std::string code, message;
  } cases[] = {{code, "单据编号已使用，请重新获取"},
               {"CG209901019999", "单据编号无效，请重新获取"},
               {"", "请先获取采购单编号"}};
  const std::int64_t before = number("SELECT count(*) FROM purchase_order");
  for (const auto& c : cases) {
    json r = post(kOrders + "/save", form(c.code, {line("盒", 1, 1)}), h);
    EXPECT_EQ(r["code"], 400) << c.code;
    EXPECT_EQ(r["message"], c.message) << c.code;
  }
  EXPECT_EQ(number("SELECT count(*) FROM purchase_order"), before);
}

TEST_F(PurchaseFlow, FormLinesAreChecked) {
  const Headers h = as("zhanghf", clinic());
  const std::string code = issued(h);
  auto with = [&](const json& l) { return form(code, {l}); };
  json noUnit = line("盒", 1, 1);
  noUnit.erase("purchaseUnit");
  json noPrice = line("盒", 1, 1);
  noPrice.erase("purchasePrice");
  struct Case {
    json body;
    std::string message;
  } cases[] = {
      {with(noUnit), "第1行，采购单位不能为空"},
      {with(line("袋", 1, 1)), "第1行，采购单位不是该药品的单位"},
      {with(line("盒", 0, 1)), "第1行，采购数量必须大于0"},
      {with(line("盒", "1.5", 1)), "第1行，采购数量须为整数"},
      {with(noPrice), "第1行，采购单价不能为空"},
      {with(line("盒", 1, "-1")), "第1行，采购单价格式错误"},
      // Dates must be days of the calendar, not only of the shape.
      {with(dated("endTime", "2026-13-01")), "日期格式错误"},
      {with(dated("startTime", "2026-02-30 08:00:00")), "日期格式错误"},
      // A drug record of another institution (the drugstore's 阿莫西林胶囊).
      {with({{"projectId", goods("YP2001")}, {"purchaseUnit", "盒"}, {"num", 1}, {"purchasePrice", 1}}),
       "第1行，药品不存在"},
  };
  for (const auto& c : cases) {
    json r = post(kOrders + "/save", c.body, h);
    EXPECT_EQ(r["code"], 400) << c.message;
    EXPECT_EQ(r["message"], c.message);
  }
  // Nothing was written and the number is still free.
  EXPECT_EQ(number("SELECT count(*) FROM purchase_order WHERE code = ?", {code}), 0);
  save(with(line("盒", 2, 1)), h);
}

// Counts stay below ten million units and prices below ten million yuan, so that each line and the
// sum of a document's lines are exact in fen; a line that a larger unit multiplies beyond is refused.
TEST_F(PurchaseFlow, CountsAndPricesAreBoundedSoThatTotalsStayExact) {
  const Headers h = as("zhanghf", clinic());
  const std::string code = issued(h);
  struct Case {
    json line;
    std::string message;
  } cases[] = {
      {line("盒", 10000000, 1), "第1行，采购数量格式错误"},
      {line("盒", "10000000", 1), "第1行，采购数量格式错误"},
      {line("盒", 1, 10000000), "第1行，采购单价格式错误"},
      {line("盒", 1, "10000000.0000"), "第1行，采购单价格式错误"},
      {line("盒", "9999999999", "9999999999"), "第1行，采购数量格式错误"},
      // 9999999箱 of 400盒 at 9999999.9999 a 盒 is beyond any line.
      {line("箱", 9999999, "9999999.9999"), "第1行，采购数量格式错误"},
  };
  for (const auto& c : cases) {
    json r = post(kOrders + "/save", form(code, {c.line}), h);
    EXPECT_EQ(r["code"], 400) << c.line.dump();
    EXPECT_EQ(r["message"], c.message) << c.line.dump();
  }
  EXPECT_EQ(number("SELECT count(*) FROM purchase_order WHERE code = ?", {code}), 0);

  // At the bounds, two lines: 9999999盒 at 9999999.9999 is 99999989999000.0001 yuan, kept as
  // 9999998999900000 fen, and the order holds twice that.
  const std::int64_t id =
      save(form(code, {line("盒", 9999999, "9999999.9999"), line("盒", "9999999", "9999999.9999")}), h);
  EXPECT_EQ(sqlite("SELECT group_concat(total_price) FROM purchase_order_line WHERE order_id = ?", {id}),
            "9999998999900000,9999998999900000");
  EXPECT_EQ(number("SELECT total_price FROM purchase_order WHERE id = ?", {id}), 19999997999800000);

  // Eleven such lines carry the order's total past what a running total may hold: refused whole.
  const std::string next = issued(h);
  std::vector<json> many(11, line("盒", 9999999, "9999999.9999"));
  json r = post(kOrders + "/save", form(next, many), h);
  EXPECT_EQ(r["message"], "单据金额过大") << r.dump();
  EXPECT_EQ(number("SELECT count(*) FROM purchase_order WHERE code = ?", {next}), 0);
}

TEST_F(PurchaseFlow, StoreAndSupplierMustBeTheCallersMerchants) {
  const Headers h = as("zhanghf", clinic());
  // A supplier of another merchant, written beside the server as a second tenant's would be.
  std::int64_t foreign = 0;
  {
    svc::Store store((dir_ / "business.db").string(), {});
    store.db().run(
        "INSERT INTO docs (kind, merchant_id, store_id, body) VALUES ('provider', ?, 0, ?)",
        {number("SELECT max(merchant_id) FROM docs") + 1, json{{"providerName", "外商户供货商"}}.dump()});
    foreign = store.db().lastInsertId();
  }
  json body = form(issued(h), {line("盒", 1, 1)});
  body["supplierId"] = foreign;
  EXPECT_EQ(post(kOrders + "/save", body, h)["message"], "供货商不存在");
  // An institution the pharmacist does not belong to, and a store that is not the clinic's.
  body = form(issued(h), {line("盒", 1, 1)});
  body["merchantStoreId"] = std::stoll(storeId("安康中西医结合医院"));
  EXPECT_EQ(post(kOrders + "/save", body, h)["code"], 403);
  body = form(issued(h), {line("盒", 1, 1)});
  body["pharmacyWarehouseId"] = 999999;
  EXPECT_EQ(post(kOrders + "/save", body, h)["message"], "入库仓库不存在");

  // Another institution's caller does not see, change or delete the clinic's order.
  const std::int64_t id = save(form(issued(h), {line("盒", 1, 1)}), h);
  const Headers drugstore = as("zhanghf", storeId("安康大药房（文一店）"));
  json update = form("", {line("盒", 5, 1)});
  update["id"] = id;
  EXPECT_EQ(post(kOrders + "/update", update, drugstore)["code"], 404);
  EXPECT_EQ(post(kOrders + "/delete?id=" + std::to_string(id), json::object(), drugstore)["code"], 404);
  EXPECT_EQ(post(kOrders + "/submit", {{"id", id}}, drugstore)["code"], 404);
  EXPECT_EQ(order(id, h)["status"], 0);
}

TEST_F(PurchaseFlow, StateTable) {
  const Headers h = as("zhanghf", clinic());
  const Headers admin = as("admin", clinic());
  const std::int64_t id = save(form(issued(h), {line("盒", 1, 10)}), h);
  auto update = [&](const json& num) {
    json b = form("", {line("盒", num, 10)});
    b["id"] = id;
    return post(kOrders + "/update", b, h);
  };
  auto submit = [&] { return post(kOrders + "/submit", {{"id", id}}, h); };
  auto audit = [&](const json& status, const std::string& remark) {
    return post(kOrders + "/audit", {{"id", id}, {"status", status}, {"auditRemark", remark}}, admin);
  };
  auto remove = [&] { return post(kOrders + "/delete?id=" + std::to_string(id), json::object(), h); };
  struct Step {
    const char* what;
    std::function<json()> call;
    std::string message;  // "" for success
    int status;           // the order's status afterwards
  } steps[] = {
      {"audit a draft", [&] { return audit(2, ""); }, "只有待审核的采购单可以审核", 0},
      {"update a draft", [&] { return update(2); }, "", 0},
      {"submit a draft", submit, "", 1},
      {"submit twice", submit, "采购单已提交审核", 1},
      {"update while submitted", [&] { return update(3); }, "", 1},
      {"audit with no decision", [&] { return audit(1, ""); }, "请选择状态", 1},
      {"reject without a reason", [&] { return audit(3, ""); }, "请填写审核原因", 1},
      {"reject", [&] { return audit(3, "单价偏高"); }, "", 3},
      {"audit a rejected order", [&] { return audit(2, ""); }, "只有待审核的采购单可以审核", 3},
      {"update a rejected order", [&] { return update(4); }, "", 3},
      {"submit again", submit, "", 1},
      {"approve", [&] { return audit(2, ""); }, "", 2},
      {"update when approved", [&] { return update(5); }, "审核通过的采购单不能修改", 2},
      {"submit when approved", submit, "采购单已审核通过", 2},
      {"audit when approved", [&] { return audit(3, "x"); }, "只有待审核的采购单可以审核", 2},
      {"delete when approved", remove, "审核通过的采购单不能删除", 2},
  };
  for (const auto& s : steps) {
    json r = s.call();
    if (s.message.empty())
      EXPECT_EQ(r["code"], 200) << s.what << r.dump();
    else
      EXPECT_EQ(r["message"], s.message) << s.what;
    EXPECT_EQ(order(id, h)["status"], s.status) << s.what;
  }
  json o = order(id, h);
  EXPECT_EQ(o["productList"][0]["num"], 4);  // the last accepted update
  EXPECT_EQ(o["totalPrice"], 40);
  EXPECT_EQ(o["auditName"], "林志远");
  EXPECT_FALSE(o["auditTime"].get<std::string>().empty());
  EXPECT_EQ(o["warehousingStatus"], 1);
  EXPECT_EQ(o["warehousingStatusName"], "未入库");

  // A draft, a submitted and a rejected order can go; the number is not issued again.
  for (int target : {0, 1, 3}) {
    const std::string code = issued(h);
    const std::int64_t other = save(form(code, {line("盒", 1, 1)}), h);
    if (target) post(kOrders + "/submit", {{"id", other}}, h);
    if (target == 3) post(kOrders + "/audit", {{"id", other}, {"status", 3}, {"auditRemark", "重做"}}, admin);
    ASSERT_EQ(order(other, h)["status"], target);
    EXPECT_EQ(post(kOrders + "/delete?id=" + std::to_string(other), json::object(), h)["code"], 200);
    EXPECT_EQ(get(kOrders + "/" + std::to_string(other), h)["code"], 404);
    EXPECT_EQ(number("SELECT count(*) FROM purchase_order_line WHERE order_id = ?", {other}), 0);
    EXPECT_EQ(post(kOrders + "/save", form(code, {line("盒", 1, 1)}), h)["message"],
              "单据编号已使用，请重新获取");
  }
}

TEST_F(PurchaseFlow, SubmitWithTheWholeFormSavesThenSubmitsOrNothing) {
  const Headers h = as("zhanghf", clinic());
  const std::string code = issued(h);
  // A refused line: no order is written and the number stays free.
  json bad = form(code, {line("盒", 2, 10), line("盒", 1, json())});
  EXPECT_EQ(post(kOrders + "/submit", bad, h)["message"], "第2行，采购单价不能为空");
  EXPECT_EQ(post(kOrders + "/submit", form(code, {}), h)["message"], "请添加采购药品");
  EXPECT_EQ(number("SELECT count(*) FROM purchase_order WHERE code = ?", {code}), 0);

  json r = post(kOrders + "/submit", form(code, {line("盒", 2, 10)}), h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::int64_t id = r["result"]["id"];
  EXPECT_EQ(order(id, h)["status"], 1);
  EXPECT_EQ(order(id, h)["totalPrice"], 20);

  // The editor's submit of a changed rejected order saves the change with it.
  post(kOrders + "/audit", {{"id", id}, {"status", 3}, {"auditRemark", "数量不足"}}, as("admin", clinic()));
  json again = form("", {line("盒", 6, 10)});
  again["id"] = id;
  ASSERT_EQ(post(kOrders + "/submit", again, h)["code"], 200);
  EXPECT_EQ(order(id, h)["status"], 1);
  EXPECT_EQ(order(id, h)["totalPrice"], 60);
  EXPECT_EQ(order(id, h)["purchaseOrderCode"], code);
}

TEST_F(PurchaseFlow, PaymentsOfAnAcceptedOrderUpToWhatIsStillToPay) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = save(form(issued(h), {line("盒", 100, 5)}), h);
  auto pay = [&](const json& amount, const std::string& channel = "4") {
    return post(
        kOrders + "/payment/save",
        {{"purchaseOrderId", id}, {"paymentPrice", amount}, {"paymentType", channel}, {"payee", "吴志强"}},
        h);
  };
  EXPECT_EQ(pay(100)["message"], "采购单未入库，不能付款");
  post(kOrders + "/submit", {{"id", id}}, h);
  post(kOrders + "/audit", {{"id", id}, {"status", 2}}, as("admin", clinic()));
  EXPECT_EQ(pay(100)["message"], "采购单未入库，不能付款");
  stockIn(id, h);
  ASSERT_EQ(order(id, h)["warehousingStatus"], 2);
  ASSERT_EQ(order(id, h)["totalPrice"], 500);

  struct Case {
    json amount;
    std::string message;
  } refused[] = {{500.01, "付款金额不能超过待付采购金额"},
                 {"600", "付款金额不能超过待付采购金额"},
                 {0, "付款金额必须大于0"},
                 {"-5", "付款金额必须大于0"},
                 {"0.005", "付款金额最多保留两位小数"},
                 {"abc", "付款金额格式错误"},
                 {json(), "请输入付款金额"}};
  for (const auto& c : refused) EXPECT_EQ(pay(c.amount)["message"], c.message) << c.amount.dump();
  EXPECT_EQ(pay(10, "9")["message"], "付款方式错误");
  EXPECT_EQ(number("SELECT count(*) FROM purchase_payment"), 0);

  ASSERT_EQ(pay(200, "1")["code"], 200);
  json o = order(id, h);
  EXPECT_EQ(o["paymentStatus"], 1);
  EXPECT_EQ(o["paymentStatusName"], "部分付款");
  EXPECT_EQ(o["paymentPrice"], 200);
  EXPECT_EQ(o["pendingPayment"], 300);
  EXPECT_EQ(pay(300.01)["message"], "付款金额不能超过待付采购金额");
  ASSERT_EQ(pay("300")["code"], 200);
  o = order(id, h);
  EXPECT_EQ(o["paymentStatus"], 2);
  EXPECT_EQ(o["paymentStatusName"], "已付款");
  EXPECT_EQ(o["pendingPayment"], 0);
  EXPECT_EQ(pay("0.01")["message"], "采购单已付清");

  json list = get(kOrders + "/payment/list?purchaseOrderId=" + std::to_string(id), h);
  ASSERT_EQ(list["code"], 200) << list.dump();
  ASSERT_EQ(list["result"].size(), 2u);
  const json& first = list["result"][0];
  EXPECT_EQ(first["paymentCode"].get<std::string>().substr(0, 2), "FK");
  EXPECT_NE(first["paymentCode"], list["result"][1]["paymentCode"]);
  EXPECT_EQ(first["paymentPrice"], 200);
  EXPECT_EQ(first["paymentType"], "1");
  // A bank transfer records the supplier's account.
  EXPECT_EQ(first["bankName"], "中国工商银行");
  EXPECT_EQ(first["bankCardNumber"], "6222021202001234567");
  EXPECT_EQ(list["result"][1]["paymentPrice"], 300);
  EXPECT_EQ(list["result"][1]["bankName"], "");
  EXPECT_EQ(get(kOrders + "/payment/list?purchaseOrderId=" + std::to_string(id),
                as("zhanghf", storeId("安康大药房（文一店）")))["code"],
            404);
}

TEST_F(PurchaseFlow, HistoryListsTheApprovedPurchasesOfOneDrug) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t draft = save(form(issued(h), {line("盒", 7, 3)}), h);
  json r = post(kOrders + "/submit", form(issued(h), {line("箱", 1, "4.2")}), h);
  post(kOrders + "/audit", {{"id", r["result"]["id"]}, {"status", 2}}, as("admin", clinic()));
  const std::string ask =
      kOrders + "/project/detail?pageNum=1&pageSize=20&projectId=" + std::to_string(goods("YP1006"));
  json page = get(ask + "&pharmacyWarehouseType=2", h);
  ASSERT_EQ(page["code"], 200) << page.dump();
  // The seeded approved order of 40盒 and the new one; never the draft.
  ASSERT_EQ(page["result"]["total"], 2);
  const json& newest = page["result"]["list"][0];
  EXPECT_EQ(newest["purchaseUnit"], "箱");
  EXPECT_EQ(newest["num"], 1);
  EXPECT_EQ(newest["purchasePrice"], 4.2);
  EXPECT_EQ(newest["totalPrice"], 1680);
  EXPECT_EQ(newest["supplierName"], "华东医药股份有限公司");
  EXPECT_EQ(page["result"]["list"][1]["num"], 40);
  for (const auto& l : page["result"]["list"]) EXPECT_NE(l["purchaseOrderId"], draft);
  EXPECT_EQ(get(ask + "&pharmacyWarehouseType=1", h)["result"]["total"], 0);
  EXPECT_EQ(get(kOrders + "/project/detail?pageNum=1&pageSize=20", h)["message"], "请选择药品");
}

TEST_F(PurchaseFlow, ReturnsLowerTheBatchAndWhatIsStillToPay) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = save(form(issued(h), {line("盒", 10, 5)}), h);
  post(kOrders + "/submit", {{"id", id}}, h);
  post(kOrders + "/audit", {{"id", id}, {"status", 2}}, as("admin", clinic()));
  stockIn(id, h);
  const json stocked = order(id, h)["productList"][0];
  const std::int64_t lineId = stocked["id"];
  const std::string batch =
      "SELECT b.quantity FROM inventory_batch b JOIN stock_document_line dl ON dl.batch_id = "
      "b.id WHERE dl.source_id = ? AND dl.id = (SELECT min(id) FROM stock_document_line "
      "WHERE source_id = ?)";
  ASSERT_EQ(number(batch, {lineId, lineId}), 10 * 12 * 1000);  // 10盒 of 12片, in thousandths of 片

  const std::string code = get("/goods-api/v1/code/get?type=TH", h)["result"];
  auto giveBack = [&](const std::string& number, const json& num) {
    json l = stocked;
    l["returnNum"] = num;
    l["returnPrice"] = 999;  // the dialog's editable amount: never stored
    return post("/goods-api/v1/purchase/return/save",
                {{"purchaseOrderId", id},
                 {"purchaseReturnCode", number},
                 {"returnTime", "2026-12-16"},
                 {"remark", "破损"},
                 {"projectList", json::array({l})}},
                h);
  };
  EXPECT_EQ(giveBack(code, 0)["message"], "请填写本次退货数量");
  EXPECT_EQ(giveBack(code, 11)["message"], "退货数量不能大于可退数量");
  EXPECT_EQ(giveBack(code, -1)["message"], "退货数量需要大于0");
  json r = giveBack(code, 4);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const std::string firstOut = r["result"]["linkCode"];
  EXPECT_EQ(firstOut.substr(0, 2), "CK");
  EXPECT_EQ(number(batch, {lineId, lineId}), 6 * 12 * 1000);

  json o = order(id, h);
  EXPECT_EQ(o["returnStatus"], 1);
  EXPECT_EQ(o["returnPrice"], 20);
  EXPECT_EQ(o["pendingPayment"], 30);
  EXPECT_EQ(o["purchaseReturnCode"], code);
  EXPECT_EQ(o["productList"][0]["refunded"], 4);
  EXPECT_EQ(o["productList"][0]["refundNum"], 6);

  // A second return extends the order's first under its number, with a stock-out of its own.
  EXPECT_EQ(giveBack(get("/goods-api/v1/code/get?type=TH", h)["result"], 1)["message"],
            "该采购单已有退货单" + code);
  ASSERT_EQ(giveBack(code, 6)["code"], 200);
  EXPECT_EQ(giveBack(code, 1)["message"], "退货数量不能大于可退数量");
  EXPECT_EQ(number(batch, {lineId, lineId}), 0);
  EXPECT_EQ(order(id, h)["pendingPayment"], 0);

  json page = get("/goods-api/v1/purchase/return/page?pageNum=1&pageSize=20&pharmacyWarehouseType=2", h);
  ASSERT_EQ(page["result"]["total"], 1) << page.dump();
  const std::int64_t returnId = page["result"]["list"][0]["id"];
  json detail = get("/goods-api/v1/purchase/return/detail?id=" + std::to_string(returnId), h)["result"];
  EXPECT_EQ(detail["purchaseReturnCode"], code);
  EXPECT_EQ(detail["totalPrice"], 50);
  EXPECT_EQ(detail["linkCode"].get<std::string>().rfind(firstOut + "、CK", 0), 0u) << detail["linkCode"];
  ASSERT_EQ(detail["projectList"].size(), 2u);
  EXPECT_EQ(detail["projectList"][0]["returnNum"], 4);
  EXPECT_EQ(detail["projectList"][0]["returnPrice"], 20);
  EXPECT_EQ(detail["projectList"][0]["sourceId"], lineId);
  EXPECT_EQ(get("/goods-api/v1/purchase/return/detail?id=" + std::to_string(returnId),
                as("zhanghf", storeId("安康大药房（文一店）")))["code"],
            404);
}

// A return's amount follows the purchase line rule in the unit the line was stocked in: 片 of a line
// bought by the 片 are a twelfth of the 盒 price each, not a 盒 each. A line left at 0 is no return.
TEST_F(PurchaseFlow, ReturnAmountsCountInTheUnitTheLineWasStockedIn) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = save(form(issued(h), {line("片", 24, 6), line("盒", 2, 6)}), h);
  post(kOrders + "/submit", {{"id", id}}, h);
  post(kOrders + "/audit", {{"id", id}, {"status", 2}}, as("admin", clinic()));
  stockIn(id, h);
  const json lines = order(id, h)["productList"];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["stockInUnit"], "片");
  EXPECT_EQ(lines[0]["totalPrice"], 12);  // 24片 at 6 a 盒 of 12

  json pieces = lines[0], boxes = lines[1];
  pieces["returnNum"] = 6;
  boxes["returnNum"] = 0;
  json r = post("/goods-api/v1/purchase/return/save",
                {{"purchaseOrderId", id},
                 {"purchaseReturnCode", get("/goods-api/v1/code/get?type=TH", h)["result"]},
                 {"returnTime", "2026-12-16"},
                 {"projectList", json::array({pieces, boxes})}},
                h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  const json o = order(id, h);
  EXPECT_EQ(o["returnPrice"], 3);  // 6片 = half a 盒
  EXPECT_EQ(o["productList"][0]["refundNum"], 18);
  EXPECT_EQ(o["productList"][1]["refunded"], 0);
  const std::int64_t returnId = r["result"]["id"];
  json detail = get("/goods-api/v1/purchase/return/detail?id=" + std::to_string(returnId), h)["result"];
  ASSERT_EQ(detail["projectList"].size(), 1u) << "the line at 0 is not part of the return";
  EXPECT_EQ(detail["projectList"][0]["returnPrice"], 3);
}

// A pharmacy line's codes go back with it: only the line's delivered codes, one per unit returned.
TEST_F(PurchaseFlow, ReturnedCodesLeaveTheBatch) {
  const std::string store = storeId("安康大药房（文一店）");
  const std::int64_t id = number(
      "SELECT id FROM purchase_order WHERE bill_code = 'SO880001' AND store_id = ? AND holder_type = 1",
      {store});
  linkPlatform(store, "ENT330106000000202");
  const Headers h = as("zhanghf", store);
  const std::string trace = "/goods-api/v1/codeTrust/purchase/trace";
  ASSERT_TRUE(post(trace + "/pull", {{"purchaseOrderId", id}}, h)["result"]["success"]);
  const json first = order(id, h)["productList"][0];
  const std::int64_t lineId = first["id"];
  json pulled =
      get(trace + "/list?purchaseOrderDetailsId=" + std::to_string(lineId), h)["result"]["traceCodeList"];
  ASSERT_GE(pulled.size(), 3u);
  // Every line's codes are delivered (scanned, then reported).
  std::string kept;  // a code of another line
  const json before = order(id, h);
  for (const auto& l : before["productList"]) {
    json codes = json::array();
    for (const auto& [c, st] : codesOf(l["id"], h)) codes.push_back(c);
    if (l["id"] != lineId && kept.empty()) kept = codes[0];
    ASSERT_EQ(
        post(trace + "/scan", {{"purchaseOrderDetailsId", l["id"]}, {"traceCodeList", codes}}, h)["code"],
        200);
  }
  post(trace + "/report", {{"purchaseOrderId", id}}, h);
  stockIn(id, h);
  const std::int64_t batch = number("SELECT batch_id FROM stock_document_line WHERE source_id = ?", {lineId});
  const std::int64_t held = number("SELECT count(*) FROM inventory_trace_code WHERE batch_id = ?", {batch});

  const std::string code = get("/goods-api/v1/code/get?type=TH", h)["result"];
  auto giveBack = [&](const json& num, const json& codes) {
    json l = first;
    l["returnNum"] = num;
    l["traceCodeList"] = codes;
    return post("/goods-api/v1/purchase/return/save",
                {{"purchaseOrderId", id},
                 {"purchaseReturnCode", code},
                 {"returnTime", "2026-12-16 10:00:00"},
                 {"projectList", json::array({l})}},
                h);
  };
  const std::string back = pulled[1]["traceCode"];
  EXPECT_EQ(giveBack(1, json::array({kept}))["message"], "以下追溯码不属于本采购单或不能退货：第1行 " + kept);
  // A line whose codes were scanned goes back only with the codes of what goes back.
  EXPECT_EQ(giveBack(1, json::array())["message"], "第1行药品已录入追溯码，请录入本次退货追溯码");
  EXPECT_EQ(giveBack(1, nullptr)["message"], "第1行药品已录入追溯码，请录入本次退货追溯码");
  EXPECT_EQ(giveBack(1, json::array({"X0000000000000000000000"}))["code"], 400);
  EXPECT_EQ(giveBack(2, json::array({back}))["message"], "第1行追溯码数量(1)与本次退货数量(2)不一致，请核对");
  EXPECT_EQ(giveBack(0, json::array({back}))["message"], "第1行已录入追溯码，请填写本次退货数量");
  EXPECT_EQ(number("SELECT count(*) FROM purchase_return"), 0);

  ASSERT_EQ(number("SELECT count(*) FROM inventory_trace_code WHERE trace_code = ?", {back}), 1);
  json r = giveBack(1, json::array({{{"traceCode", back}}}));
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(codesOf(lineId, h)[back], 3);
  EXPECT_EQ(number("SELECT count(*) FROM inventory_trace_code WHERE trace_code = ?", {back}), 0);
  EXPECT_EQ(number("SELECT count(*) FROM inventory_trace_code WHERE batch_id = ?", {batch}), held - 1);
  // Gone back once, the code cannot go back again.
  EXPECT_EQ(giveBack(1, json::array({back}))["code"], 400);
}

// The acceptance books at most what was ordered, on days of the calendar; what is payable is then
// what was accepted, and a return after full payment leaves money to come back (待退款).
TEST_F(PurchaseFlow, AcceptanceIsHeldToTheOrderAndThePayableFollowsIt) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = save(form(issued(h), {line("盒", 40, "12.5")}), h);
  post(kOrders + "/submit", {{"id", id}}, h);
  post(kOrders + "/audit", {{"id", id}, {"status", 2}}, as("admin", clinic()));
  const json ordered = order(id, h)["productList"][0];
  auto accept = [&](const json& num, const std::string& unit, const std::string& endTime) {
    json l = {{"id", ordered["id"]},       {"projectId", ordered["projectId"]},
              {"stockInUnit", unit},       {"stockInNum", num},
              {"purchasePrice", "12.5"},   {"retailPrice", "16"},
              {"splitPrice", "1.5"},       {"batchNo", "PF2602"},
              {"startTime", "2025-06-01"}, {"endTime", endTime},
              {"checkResult", 1}};
    return post("/goods-api/v1/stock/in/save",
                {{"id", id}, {"pharmacyWarehouseType", 2}, {"type", 1001}, {"productList", json::array({l})}},
                h);
  };
  struct Case {
    json num;
    std::string unit, endTime, message;
  } refused[] = {
      {2000, "盒", "2027-05-31", "第1行，入库数量不能大于采购数量"},
      {1, "箱", "2027-05-31", "第1行，入库数量不能大于采购数量"},    // 400盒
      {481, "片", "2027-05-31", "第1行，入库数量不能大于采购数量"},  // 40盒1片
      {30, "盒", "2028-02-31", "第1行，有效日期格式错误"},
      {30, "盒", "2028-99-99", "第1行，有效日期格式错误"},
      {30, "盒", "2027-05-31T00:00:00", "第1行，有效日期格式错误"},
  };
  for (const auto& c : refused) {
    json r = accept(c.num, c.unit, c.endTime);
    EXPECT_EQ(r["message"], c.message) << c.num << c.unit << " " << c.endTime;
  }
  EXPECT_EQ(order(id, h)["warehousingStatus"], 1);
  EXPECT_EQ(number("SELECT count(*) FROM stock_document"), 0);

  json r = accept(30, "盒", "2027-05-31 00:00:00");
  ASSERT_EQ(r["code"], 200) << r.dump();
  json o = order(id, h);
  EXPECT_EQ(o["productList"][0]["endTime"], "2027-05-31");
  EXPECT_EQ(o["productList"][0]["totalPrice"], 375);
  EXPECT_EQ(o["totalPrice"], 375);
  EXPECT_EQ(o["pendingPayment"], 375);
  auto pay = [&](const json& amount) {
    return post(
        kOrders + "/payment/save",
        {{"purchaseOrderId", id}, {"paymentPrice", amount}, {"paymentType", "4"}, {"payee", "吴志强"}}, h);
  };
  EXPECT_EQ(pay(500)["message"], "付款金额不能超过待付采购金额");
  ASSERT_EQ(pay(375)["code"], 200);
  EXPECT_EQ(order(id, h)["paymentStatusName"], "已付款");

  json back = order(id, h)["productList"][0];
  back["returnNum"] = 2;
  r = post("/goods-api/v1/purchase/return/save",
           {{"purchaseOrderId", id},
            {"purchaseReturnCode", get("/goods-api/v1/code/get?type=TH", h)["result"]},
            {"returnTime", "2026-12-16"},
            {"projectList", json::array({back})}},
           h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  o = order(id, h);
  EXPECT_EQ(o["returnPrice"], 25);
  EXPECT_EQ(o["pendingPayment"], 0);
  EXPECT_EQ(o["paymentStatusName"], "待退款");
  EXPECT_EQ(pay(1)["message"], "采购单已付清");
}

// An open order counts its drug in the drug's units: they stay until the order is gone or booked. A
// pharmacy's order asks for a record with a spec, as its editor does.
TEST_F(PurchaseFlow, AnOpenOrderHoldsItsDrugsUnitsAndAPharmacyLineNeedsASpec) {
  const Headers h = as("zhanghf", clinic());
  json record = {{"type", "01"},
                 {"financeType", "0101"},
                 {"projectType", "WESTERN_MEDICINE"},
                 {"projectName", "厄贝沙坦片"},
                 {"content", "0.15"},
                 {"contentUnit", "g"},
                 {"minConversion", 12},
                 {"minUnit", "片"},
                 {"unit", "盒"},
                 {"retailPrice", "20"},
                 {"approach", "口服"},
                 {"frequency", "1次/日(qd)"}};
  ASSERT_EQ(post("/goods-api/v1/goods/save", record, h)["code"], 200);
  const std::int64_t goodsId = number("SELECT id FROM goods WHERE project_name = '厄贝沙坦片'");
  json item = {{"projectId", goodsId}, {"purchaseUnit", "盒"}, {"num", 5}, {"purchasePrice", 9}};
  const std::string code = issued(h);
  const std::int64_t id = save(form(code, {item}), h);
  json edit = get("/goods-api/v1/goods/detail?id=" + std::to_string(goodsId), h)["result"];
  edit["minConversion"] = 24;
  json r = post("/goods-api/v1/goods/update", edit, h);
  EXPECT_EQ(r["message"], "采购单" + code + "未完成，不能修改包装单位或换算系数");
  ASSERT_EQ(post(kOrders + "/delete?id=" + std::to_string(id), json::object(), h)["code"], 200);
  ASSERT_EQ(post("/goods-api/v1/goods/update", edit, h)["code"], 200);

  // The same record without a spec: a warehouse order takes it, a pharmacy order does not.
  svc::Store store((dir_ / "business.db").string(), {});
  store.write([&](svc::Db& db) {
    db.run("UPDATE goods SET body = json_set(body, '$.spec', '') WHERE id = ?", {goodsId});
  });
  json pharmacyForm = form(issued(h), {line("盒", 1, 1), item});
  pharmacyForm["pharmacyWarehouseType"] = 1;
  pharmacyForm["pharmacyWarehouseId"] = number(
      "SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = ? AND json_extract(body, "
      "'$.pharmacyName') = '门诊西药房'",
      {std::stoll(clinic())});
  EXPECT_EQ(post(kOrders + "/save", pharmacyForm, h)["message"],
            "以下药材尚未维护规格，请先点击「维护」补全档案：厄贝沙坦片");
  save(form(issued(h), {item}), h);
}

// What is payable is a running total again when the lines are accepted at their own prices: eleven
// lines of 9999999盒 ordered at 1 and accepted at 9999999.9999 pass what a total may hold. The
// acceptance is refused whole: nothing booked, the order as it was.
TEST_F(PurchaseFlow, AnAcceptedTotalIsBounded) {
  const Headers h = as("zhanghf", clinic());
  const std::int64_t id = save(form(issued(h), std::vector<json>(11, line("盒", 9999999, 1))), h);
  post(kOrders + "/submit", {{"id", id}}, h);
  ASSERT_EQ(post(kOrders + "/audit", {{"id", id}, {"status", 2}}, as("admin", clinic()))["code"], 200);
  const json kept = order(id, h);
  json lines = json::array();
  for (const auto& l : kept["productList"])
    lines.push_back({{"id", l["id"]},
                     {"projectId", l["projectId"]},
                     {"stockInUnit", "盒"},
                     {"stockInNum", 9999999},
                     {"purchasePrice", "9999999.9999"},
                     {"retailPrice", "6.5"},
                     {"splitPrice", "0.6"},
                     {"batchNo", "PF2601"},
                     {"startTime", "2025-06-01"},
                     {"endTime", "2027-05-31"},
                     {"checkResult", 1}});
  json r = post("/goods-api/v1/stock/in/save",
                {{"id", id}, {"pharmacyWarehouseType", 2}, {"type", 1001}, {"productList", lines}}, h);
  EXPECT_EQ(r["code"], 400) << r.dump();
  EXPECT_EQ(r["message"], "单据金额过大");
  EXPECT_EQ(order(id, h), kept);
  EXPECT_EQ(number("SELECT count(*) FROM stock_document"), 0);
}

}  // namespace

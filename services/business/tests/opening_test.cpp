// Opening stock sheets on the server: saved, submitted, approved into batches through the ledger or
// rejected back to the editor, each refused transition answered; every amount recomputed from the
// lines; the packages' codes checked against the sheet and the stock, and resolved on the platform.
#include <functional>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kSheets = "/goods-api/v1/stock/initial";

// Each test starts logged in as one user of the drugstore. The helpers look up seeded ids, build a
// valid form and drive a sheet to a chosen state through the server's own calls, so a test states
// only what differs from the valid case.
class Opening : public bustest::BusinessServer {
 protected:
  // The base set-up comes first because the query and the login below need what it prepares. The
  // store's id stays text, the form the login takes, and is converted with stoll wherever a query
  // binds it.
  void SetUp() override {
    BusinessServer::SetUp();
    drugstore_ = sqlite(
        "SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = "
        "'安康大药房（文一店）'");
    h_ = as("zhanghf", drugstore_);
  }
  // An empty answer becomes 0, since stoll throws on an empty string. A row that is not found
  // therefore reads as id 0, not as an exception.
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    std::string v = sqlite(sql, args);
    return v.empty() ? 0 : std::stoll(v);
  }
  std::int64_t pharmacy() {
    return number(
        "SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = ? AND json_extract(body, "
        "'$.pharmacyName') = '零售药房'",
        {std::stoll(drugstore_)});
  }
  std::int64_t supplier() {
    return number(
        "SELECT id FROM docs WHERE kind = 'provider' AND json_extract(body, '$.providerName') = "
        "'华东医药股份有限公司'");
  }
  // 蒙脱石散 of the drugstore: 10袋 a 盒, 100盒 a 箱.
  std::int64_t powder() {
    return number("SELECT id FROM goods WHERE project_name = '蒙脱石散' AND store_id = ?",
                  {std::stoll(drugstore_)});
  }
  // Pads n to six digits behind a fixed prefix of fourteen, giving 20 digits: code(1) is
  // 99000000000000000001. n must be non-negative and at most 999999, as with a longer number 6 -
  // s.size() wraps round to a huge length.
  static std::string code(int n) {
    std::string s = std::to_string(n);
    return "99000000000000" + std::string(6 - s.size(), '0') + s;
  }
  // The counts are merged last, so they can add keys or replace the defaults: a unit, a
  // big-package count or a total sent by the client all come in this way. The price is json so
  // that a test can send it as a number or as a decimal string.
  json line(const json& counts, const json& price, const json& codes = json::array()) {
    json l = {{"projectId", powder()}, {"purchasePrice", price},    {"retailPrice", 18},
              {"batchNo", "MT2601"},   {"startTime", "2026-01-02"}, {"endTime", "2028-01-01"},
              {"traceCodeList", codes}};
    l.update(counts);
    return l;
  }
  // Asks the server for a sheet code on each call, because a save with an invalid code is refused.
  // Type 1 belongs with the pharmacy id beside it; a test that changes one has to change the
  // other.
  json form(const std::vector<json>& lines) {
    json list = json::array();
    for (const auto& l : lines) list.push_back(l);
    return {{"stockInitialCode", get("/goods-api/v1/code/get?type=QC", h_)["result"]},
            {"pharmacyWarehouseType", 1},
            {"pharmacyWarehouseId", pharmacy()},
            {"supplierId", supplier()},
            {"remark", "开业期初"},
            {"projectList", list}};
  }
  // A sheet of one line (2盒4袋 at 12.5) left in the state asked for.
  std::int64_t sheetIn(int state, int firstCode = 1) {
    // The three packages hold 10 + 10 + 4 = 24袋, which is the line's 2盒4袋. A call uses up three
    // consecutive codes from firstCode, so callers must space their numbers by at least three.
    json codes = {{{"traceCode", code(firstCode)}, {"num", 10}},
                  {{"traceCode", code(firstCode + 1)}, {"num", 10}},
                  {{"traceCode", code(firstCode + 2)}, {"num", 4}}};
    json r =
        post(kSheets + "/save", form({line({{"stockInNum", 2}, {"stockInMinNum", 4}}, 12.5, codes)}), h_);
    // EXPECT is used, not ASSERT, because gtest's fatal assertions return without a value and do
    // not compile in a function that returns one.
    EXPECT_EQ(r["code"], 200) << r.dump();
    const std::int64_t id = r["result"]["id"];
    // Both audit results start from a submitted sheet, so states 2 and 3 pass through the submit
    // first and then take one of the two branches below.
    if (state >= 1) {
      EXPECT_EQ(post(kSheets + "/submit", {{"id", id}}, h_)["code"], 200);
    }
    if (state == 2) {
      EXPECT_EQ(post(kSheets + "/audit", {{"id", id}, {"status", 2}}, h_)["code"], 200);
    }
    // The reason is part of the rejection: without auditRemark the audit is refused and the sheet
    // would stay at 1.
    if (state == 3) {
      json reject = {{"id", id}, {"status", 3}, {"auditRemark", "批号有误"}};
      EXPECT_EQ(post(kSheets + "/audit", reject, h_)["code"], 200);
    }
    return id;
  }
  json sheet(std::int64_t id) { return get(kSheets + "/" + std::to_string(id), h_)["result"]; }

  std::string drugstore_;
  Headers h_;
};

// Every refused case gets a sheet of its own, brought to its state by real calls, so one case
// cannot disturb the next. The calls that the states do allow follow after the loop.
TEST_F(Opening, EachTransitionIsRefusedOutsideTheStatesThatAllowIt) {
  struct Case {
    int state;
    const char* call;
    const char* message;
  };
  const Case cases[] = {
      {0, "audit", "只有待审核的期初入库单可以审核"}, {1, "submit", "期初入库单已提交审核"},
      {1, "update", "待审核的期初入库单不能修改"},    {1, "delete", "待审核的期初入库单不能删除"},
      {2, "submit", "期初入库单已审核通过"},          {2, "audit", "只有待审核的期初入库单可以审核"},
      {2, "update", "审核通过的期初入库单不能修改"},  {2, "delete", "审核通过的期初入库单不能删除"},
      {3, "audit", "只有待审核的期初入库单可以审核"},
  };
  int firstCode = 1;
  for (const auto& c : cases) {
    const std::int64_t id = sheetIn(c.state, firstCode);
    // Steps past the three codes just used. Sheets approved in this loop turn their codes into
    // stock, and a later sheet that reused one would be refused at its save, before reaching the
    // state under test.
    firstCode += 3;
    const std::string call = c.call;
    json r;
    if (call == "audit") {
      r = post(kSheets + "/audit", {{"id", id}, {"status", 2}}, h_);
    } else if (call == "submit") {
      r = post(kSheets + "/submit", {{"id", id}}, h_);
    } else if (call == "update") {
      json body = form({line({{"stockInNum", 1}}, 3)});
      body["id"] = id;
      r = post(kSheets + "/update", body, h_);
    } else {
      // The delete takes its id from the query string with an empty body, unlike the other three
      // calls, which carry the id in the body.
      r = post(kSheets + "/delete?id=" + std::to_string(id), json::object(), h_);
    }
    EXPECT_EQ(r["code"], 400) << c.state << " " << call << " " << r.dump();
    EXPECT_EQ(r["message"], c.message) << c.state << " " << call;
    // The sheet is read again because an error answer alone does not show that nothing moved: the
    // state must be the one it had before the call.
    EXPECT_EQ(sheet(id)["status"], c.state) << c.state << " " << call;
  }
  // What the states allow: a rejected sheet is edited, submitted again and deleted.
  const std::int64_t rejected = sheetIn(3, 100);
  EXPECT_EQ(sheet(rejected)["auditRemark"], "批号有误");
  json body = form({line({{"stockInNum", 1}}, 3)});
  body["id"] = rejected;
  EXPECT_EQ(post(kSheets + "/update", body, h_)["code"], 200);
  // The edit replaces the old line: 1盒 at 3 gives 3, where the sheet held 30 before (2盒 at 12.5
  // plus 4袋 at 1.25).
  EXPECT_EQ(sheet(rejected)["totalPrice"], 3);
  EXPECT_EQ(post(kSheets + "/submit", {{"id", rejected}}, h_)["code"], 200);
  EXPECT_EQ(sheet(rejected)["status"], 1);
  const std::int64_t draft = sheetIn(0, 200);
  EXPECT_EQ(post(kSheets + "/delete?id=" + std::to_string(draft), json::object(), h_)["code"], 200);
  EXPECT_EQ(get(kSheets + "/" + std::to_string(draft), h_)["code"], 404);
  // A rejection needs its reason; a user of another institution finds no sheet to audit.
  const std::int64_t submitted = sheetIn(1, 300);
  EXPECT_EQ(post(kSheets + "/audit", {{"id", submitted}, {"status", 3}}, h_)["message"], "请填写审核原因");
  // The same user approves a sheet in the next test when logged in to the drugstore, so it is the
  // store of the login that hides the sheet here. The answer is 404, as for a sheet that does not
  // exist.
  EXPECT_EQ(post(kSheets + "/audit", {{"id", submitted}, {"status", 2}}, as("admin"))["code"], 404);
  // Covers both refused audits above: the sheet is still waiting for one.
  EXPECT_EQ(sheet(submitted)["status"], 1);
}

// Follows one approval through the tables: the sheet's linkCode names the stock document, its line
// names the batch, and the batch leads to the trace codes and the movement.
TEST_F(Opening, ApprovalBooksANewBatchWithTheLinesCodes) {
  const std::int64_t id = sheetIn(1);
  // The approver differs from the user who saved the sheet, which is what lets the auditName check
  // below tell the two apart.
  ASSERT_EQ(post(kSheets + "/audit", {{"id", id}, {"status", 2}}, as("admin", drugstore_))["code"], 200);
  json s = sheet(id);
  EXPECT_EQ(s["status"], 2);
  EXPECT_EQ(s["statusName"], "审核通过");
  // Recorded under the token's user, not the sheet's author.
  EXPECT_EQ(s["auditName"], sqlite("SELECT coalesce(nullif(real_name, ''), username) FROM users WHERE "
                                   "username = 'admin'"));
  // This code is the key of the queries that follow, so the test stops here if it lacks its
  // prefix.
  const std::string rk = s["linkCode"];
  ASSERT_EQ(rk.substr(0, 2), "RK");

  const std::string batch = sqlite(
      "SELECT l.batch_id FROM stock_document_line l JOIN stock_document d ON d.id = l.document_id WHERE "
      "d.code = ?",
      {rk});
  // Stops before the conversions below, where stoll would throw on an empty id.
  ASSERT_FALSE(batch.empty());
  // The document's total is in fen: 2盒 at 12.5 is 25, 4袋 at a tenth of that price is 5, and 30 is
  // stored as 3000. Its link_code points back to the sheet, so the two records name each other.
  EXPECT_EQ(
      sqlite("SELECT type || '/' || link_code || '/' || purchase_total FROM stock_document WHERE code = ?",
             {rk}),
      "1002/" + s["stockInitialCode"].get<std::string>() + "/3000");
  // 2盒4袋 of a 10袋 box: 24袋 in thousandths, at the line's batch, dates and prices.
  EXPECT_EQ(
      sqlite("SELECT quantity || '/' || batch_no || '/' || production_date || '/' || expiry_date || '/' "
             "|| purchase_price || '/' || retail_price || '/' || stock_in_code FROM inventory_batch WHERE id "
             "= ?",
             {std::stoll(batch)}),
      "24000/MT2601/2026-01-02/2028-01-01/125000/180000/" + rk);
  // Code quantities are in thousandths like the batch's own, and 10000 + 10000 + 4000 adds up to
  // its 24000. The inner query sorts the rows to give group_concat a steady order to join them in.
  EXPECT_EQ(
      sqlite("SELECT group_concat(trace_code || ':' || num, ',') FROM (SELECT * FROM inventory_trace_code "
             "WHERE batch_id = ? ORDER BY trace_code)",
             {std::stoll(batch)}),
      code(1) + ":10000," + code(2) + ":10000," + code(3) + ":4000");
  // Looks at all batches in the database, not just the new one: a batch's quantity must equal the
  // sum of its movements. The coalesce makes a batch without movements compare with 0; a null sum
  // would drop it from the count unnoticed.
  EXPECT_EQ(
      sqlite("SELECT count(*) FROM inventory_batch b WHERE quantity <> (SELECT coalesce(sum(quantity), 0) "
             "FROM stock_movement m WHERE m.batch_id = b.id)"),
      "0");
  EXPECT_EQ(sqlite("SELECT kind FROM stock_movement WHERE batch_id = ?", {std::stoll(batch)}), "opening");

  // The booked codes are stock now: a new sheet may not bring them again, nor a code twice.
  json again = post(kSheets + "/save", form({line({{"stockInNum", 1}}, 1, {{{"traceCode", code(2)}}})}), h_);
  EXPECT_EQ(again["message"], "追溯码 " + code(2) + " 已在库存中");
  // The repeated code sits on two different lines, so the check has to span the whole sheet. It is
  // not in stock, which keeps this refusal apart from the one above.
  json twice = post(kSheets + "/save",
                    form({line({{"stockInNum", 1}}, 1, {{{"traceCode", code(50)}}}),
                          line({{"stockInNum", 1}}, 1, {{{"traceCode", code(50)}}})}),
                    h_);
  EXPECT_EQ(twice["message"], "追溯码 " + code(50) + " 重复录入");
}

// The first half checks amounts on accepted sheets; the second breaks a valid form in one place at
// a time and expects the matching message.
TEST_F(Opening, AmountsAreTheServersAndTheFormIsChecked) {
  struct Case {
    json counts;
    json price;
    double total;
  };
  // 1箱 = 100盒; 10袋 = 1盒; rounded once, half up, to the fen.
  const Case cases[] = {
      {{{"stockInMaxNum", 1}, {"stockInNum", 2}, {"stockInMinNum", 5}}, 12.5, 1281.25},
      {{{"stockInMinNum", 5}}, 12.5, 6.25},
      {{{"stockInMinNum", 1}}, "0.3333", 0.03},
      {{{"stockInNum", 3}, {"totalPrice", 999}}, "8.8888", 26.67},
  };
  // The first case is 100 + 2 + 0.5 = 102.5盒 at 12.5, so 1281.25. One 袋 at 0.3333 is 0.03333 and
  // becomes 0.03; 3盒 at 8.8888 is 26.6664 and becomes 26.67, whatever the 999 sent as its total.
  for (const auto& c : cases) {
    json r = post(kSheets + "/save", form({line(c.counts, c.price)}), h_);
    ASSERT_EQ(r["code"], 200) << r.dump();
    json s = sheet(r["result"]["id"]);
    // With one line on the sheet, the line's amount and the sheet's total must be the same figure.
    EXPECT_EQ(s["projectList"][0]["totalPrice"], c.total) << c.counts.dump();
    EXPECT_EQ(s["totalPrice"], c.total) << c.counts.dump();
  }
  json s = sheet(post(kSheets + "/save", form({line(cases[0].counts, 12.5)}), h_)["result"]["id"]);
  EXPECT_EQ(s["projectList"][0]["stockInNumStr"], "1箱2盒5袋");
  EXPECT_EQ(s["status"], 0);

  // Refusals of the form, each naming the first bad line or field; nothing is stored.
  const std::int64_t before = number("SELECT count(*) FROM opening_sheet");
  // Each change edits an otherwise valid form in place, so the message can only come from that one
  // fault.
  struct Bad {
    std::function<void(json&)> change;
    const char* message;
  };
  const Bad bad[] = {
      {[](json& f) { f["projectList"][0].erase("stockInNum"); }, "第1行，入库数量不能为空"},
      {[](json& f) { f["projectList"][0]["stockInNum"] = 0; }, "第1行，入库数量不能为空"},
      {[](json& f) { f["projectList"][0]["stockInNum"] = 1.5; }, "第1行，入库数量须为整数"},
      {[](json& f) { f["projectList"][0].erase("purchasePrice"); }, "第1行，进价不能为空"},
      {[](json& f) { f["projectList"][0].erase("retailPrice"); }, "第1行，售价不能为空"},
      {[](json& f) { f["projectList"][0]["batchNo"] = ""; }, "第1行，生产批号不能为空"},
      {[](json& f) { f["projectList"][0]["endTime"] = ""; }, "第1行，有效日期不能为空"},
      {[](json& f) { f["projectList"][0]["endTime"] = "2026-13-01"; }, "第1行，有效日期格式错误"},
      {[](json& f) { f["projectList"][0]["startTime"] = "2026-02-30"; }, "第1行，生产日期格式错误"},
      // Days of the calendar only, whatever the shape around them.
      {[](json& f) { f["projectList"][0]["endTime"] = "2027-02-29"; }, "第1行，有效日期格式错误"},
      {[](json& f) { f["projectList"][0]["endTime"] = "2028-99-99"; }, "第1行，有效日期格式错误"},
      {[](json& f) { f["projectList"][0]["endTime"] = "2028-02-28x"; }, "第1行，有效日期格式错误"},
      {[](json& f) { f["projectList"][0]["endTime"] = "2028-02-28 24:00:00"; }, "第1行，有效日期格式错误"},
      {[](json& f) { f["projectList"][0]["unit"] = "瓶"; }, "第1行，单位不是该药品的单位"},
      {[](json& f) { f["projectList"][0]["traceCodeList"] = {"123"}; }, "第1行，追溯码 123 不是有效的追溯码"},
      {[](json& f) { f.erase("supplierId"); }, "请选择供货商"},
      {[](json& f) { f["pharmacyWarehouseId"] = 999999; }, "入库药房不存在"},
      {[](json& f) { f["stockInitialCode"] = "QC20260101999"; }, "单据编号无效，请重新获取"},
  };
  // The form is built anew for each case; reusing it would carry one fault into the next and the
  // first one found would hide the others.
  for (const auto& b : bad) {
    json f = form({line({{"stockInNum", 1}}, 3)});
    b.change(f);
    json r = post(kSheets + "/save", f, h_);
    EXPECT_EQ(r["message"], b.message) << r.dump();
  }
  // Another institution's store, or a drug of another institution, is not the caller's to stock.
  json clinicForm = form({line({{"stockInNum", 1}}, 3)});
  // The body names a store other than the one logged in to. That is refused with 403 for the whole
  // request, not with a message about a line.
  clinicForm["merchantStoreId"] =
      std::stoll(sqlite("SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, "
                        "'$.organizationName') = '安康仁心诊所'"));
  EXPECT_EQ(post(kSheets + "/save", clinicForm, h_)["code"], 403);
  json otherDrug = form({line({{"stockInNum", 1}}, 3)});
  // Picks a drug of the same name filed under another store: a matching name is not enough, and
  // the answer is the one for a drug that does not exist.
  otherDrug["projectList"][0]["projectId"] = number(
      "SELECT id FROM goods WHERE project_name = '蒙脱石散' AND store_id <> ?", {std::stoll(drugstore_)});
  EXPECT_EQ(post(kSheets + "/save", otherDrug, h_)["message"], "第1行，药品不存在");
  EXPECT_EQ(number("SELECT count(*) FROM opening_sheet"), before);
}

// Price and quantity both follow the line's unit. 1箱 at 1000 costs 1000, while the batch holds 1 ×
// 100 × 10 = 1000袋, stored in thousandths as 1000000. Its price of 10 a 盒 is stored in
// ten-thousandths as 100000.
TEST_F(Opening, AWarehouseLineInTheBigPackageBooksThePackPrice) {
  json f = form({line({{"unit", "箱"}, {"stockInNum", 1}}, 1000)});
  // The type and the id change together, because the form was filled with a pharmacy and its id
  // does not belong to a warehouse.
  f["pharmacyWarehouseType"] = 2;
  f["pharmacyWarehouseId"] = number(
      "SELECT id FROM docs WHERE kind = 'warehouse' AND store_id = ? AND json_extract(body, "
      "'$.warehouseName') = "
      "'总仓'",
      {std::stoll(drugstore_)});
  json saved = post(kSheets + "/save", f, h_);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::int64_t id = saved["result"]["id"];
  json s = sheet(id);
  EXPECT_EQ(s["pharmacyWarehouseType"], 2);
  EXPECT_EQ(s["projectList"][0]["unit"], "箱");
  EXPECT_EQ(s["projectList"][0]["totalPrice"], 1000);
  EXPECT_EQ(s["projectList"][0]["stockInNumStr"], "1箱");
  // A saved sheet is a draft and a draft cannot be audited, so the submit has to come between the
  // two.
  ASSERT_EQ(post(kSheets + "/submit", {{"id", id}}, h_)["code"], 200);
  ASSERT_EQ(post(kSheets + "/audit", {{"id", id}, {"status", 2}}, h_)["code"], 200);
  // 1箱 is 100盒 of 10袋; the batch keeps the price of one 盒, 1000 ÷ 100.
  EXPECT_EQ(
      sqlite(
          "SELECT b.holder_type || '/' || b.quantity || '/' || b.purchase_price FROM inventory_batch b WHERE "
          "b.stock_in_code = ?",
          {sheet(id)["linkCode"].get<std::string>()}),
      "2/1000000/100000");
}

TEST_F(Opening, ListFiltersAndTheCodeResolve) {
  const std::int64_t approved = sheetIn(2);
  // A second sheet in another state gives the status filter something to leave out; its codes
  // start at 10, clear of the approved sheet's 1 to 3.
  sheetIn(3, 10);
  json page = get(kSheets + "/page?pageNum=1&pageSize=20&pharmacyWarehouseType=1&status=2", h_);
  ASSERT_EQ(page["code"], 200) << page.dump();
  ASSERT_EQ(page["result"]["total"], 1);
  EXPECT_EQ(page["result"]["list"][0]["id"], approved);
  EXPECT_EQ(page["result"]["list"][0]["totalPrice"], 30);
  EXPECT_EQ(get(kSheets + "/page?pharmacyWarehouseType=2", h_)["result"]["total"], 0);
  // An unknown status is an error, not an empty list, unlike the valid filter above that merely
  // matches nothing.
  EXPECT_EQ(get(kSheets + "/page?status=9", h_)["code"], 400);
  EXPECT_EQ(get(kSheets + "/page", as("sunhm"))["result"]["total"], 0);

  // A code of the platform's bill: its drug record in the drugstore and the package's batch.
  json r = post("/goods-api/v1/codeTrust/stockInitial/traceCode/resolve",
                {{"traceCode", "83600102100001000001"}}, h_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["goods"]["projectName"], "阿莫西林胶囊");
  // The drug already has a record in the drugstore, so the resolve returns that one and files
  // nothing.
  EXPECT_EQ(r["result"]["goodsCreated"], false);
  EXPECT_EQ(r["result"]["produceBatchNo"], "B2511021");
  EXPECT_EQ(r["result"]["validEndDate"], "2027-11-01");

  // A drug the drugstore has no record of: filed once from the platform's data, then found.
  json filed = post("/goods-api/v1/codeTrust/stockInitial/traceCode/resolve",
                    {{"traceCode", "83609107000001000001"}}, h_);
  ASSERT_EQ(filed["code"], 200) << filed.dump();
  EXPECT_EQ(filed["result"]["goodsCreated"], true);
  EXPECT_EQ(filed["result"]["goods"]["projectName"], "期初验证口服液");
  EXPECT_EQ(filed["result"]["goods"]["approval"], "国药准字H99990107");
  EXPECT_EQ(filed["result"]["goods"]["unit"], "盒");
  EXPECT_EQ(filed["result"]["goods"]["minUnit"], "支");
  EXPECT_EQ(filed["result"]["goods"]["minConversion"], 10);
  // Another package of the drug just filed, its code differing in the last digit only. It must
  // lead to the same goods id, or each package scanned would file the drug again.
  json again = post("/goods-api/v1/codeTrust/stockInitial/traceCode/resolve",
                    {{"traceCode", "83609107000001000002"}}, h_);
  EXPECT_EQ(again["result"]["goodsCreated"], false);
  EXPECT_EQ(again["result"]["goods"]["id"], filed["result"]["goods"]["id"]);
  // A well-formed code that the platform does not know answers 404; the malformed one below
  // answers 400.
  EXPECT_EQ(
      post("/goods-api/v1/codeTrust/stockInitial/traceCode/resolve", {{"traceCode", code(1)}}, h_)["code"],
      404);
  EXPECT_EQ(
      post("/goods-api/v1/codeTrust/stockInitial/traceCode/resolve", {{"traceCode", "123"}}, h_)["code"],
      400);
}

// A sheet's total is a running total of its lines: eleven lines of 9999999盒 at 9999999.9999 pass
// what a total may hold and are refused whole, on a new sheet and on the edit of one.
TEST_F(Opening, ASheetsTotalIsBounded) {
  // The price is sent as text so that its four decimals arrive exactly. One such line comes to
  // 99999989999000.00 after rounding, close to what a single line of these digits can reach.
  const json most = line({{"stockInNum", 9999999}}, "9999999.9999");
  // The draft is made before the counts are taken, so it is included in them and serves as the
  // sheet whose edit is refused.
  const std::int64_t id = sheetIn(0);
  const json kept = sheet(id);
  const std::int64_t sheets = number("SELECT count(*) FROM opening_sheet");
  const std::int64_t lines = number("SELECT count(*) FROM opening_line");
  // The round brackets matter: they repeat the line eleven times, where braces would build a list
  // of two elements, the number 11 and the line.
  const json tooMuch = form(std::vector<json>(11, most));
  json r = post(kSheets + "/save", tooMuch, h_);
  EXPECT_EQ(r["code"], 400) << r.dump();
  EXPECT_EQ(r["message"], "单据金额过大");
  json edit = tooMuch;
  edit["id"] = id;
  r = post(kSheets + "/update", edit, h_);
  EXPECT_EQ(r["message"], "单据金额过大") << r.dump();
  // Sheets and lines are counted separately, so a refusal that left a sheet without lines, or
  // lines without their sheet, would show.
  EXPECT_EQ(number("SELECT count(*) FROM opening_sheet"), sheets);
  EXPECT_EQ(number("SELECT count(*) FROM opening_line"), lines);
  // Compares the whole answer, so a refused edit may not have changed the lines, the total or
  // another field of the draft.
  EXPECT_EQ(sheet(id), kept);
  // Ten such lines are a sheet: 99999989999000000 fen.
  r = post(kSheets + "/save", form(std::vector<json>(10, most)), h_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  // The amount in yuan is below 2^53, so a double holds it exactly and the equality is sound; the
  // same total in fen lies above that bound.
  EXPECT_EQ(sheet(r["result"]["id"])["totalPrice"], 999999899990000.0);
}

}  // namespace

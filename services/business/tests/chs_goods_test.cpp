// The pharmacy list and the insurance calls, over real HTTP against the server binary.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// The tests act as different users at numbered institutions through as(user, institution), so one
// request can be repeated with only the user or only the institution changed. Answers are judged
// by the code in the JSON body.
class ChsGoods : public bustest::BusinessServer {
 protected:
  // sqlite() returns text, so the count is parsed before it is compared with a number.
  std::int64_t settlementRows() { return std::stoll(sqlite("SELECT count(*) FROM chs_settlements")); }
};

TEST_F(ChsGoods, PharmacyListIsTheInstitutionsAndFiltersByCategory) {
  auto clinic = as("admin", "1");
  json all = get("/goods-api/v1/pharmacy/list", clinic);
  ASSERT_EQ(all["code"], 200) << all.dump();
  // An empty list would let the loop below pass without checking anything, so the test stops here.
  ASSERT_FALSE(all["result"].empty());
  for (const auto& p : all["result"]) {
    EXPECT_EQ(p["merchantStoreId"], 1);
    EXPECT_TRUE(p["id"].is_number_integer());
    EXPECT_FALSE(p["pharmacyName"].get<std::string>().empty());
  }
  struct Case {
    std::string category;
    const char* name;
  } cases[] = {{"1", "西药房"}, {"2", "中药房"}};
  // The filter takes the category number while the rows carry its name, so each pair ties a number
  // to the name expected back.
  for (const auto& c : cases) {
    json r = get("/goods-api/v1/pharmacy/list?category=" + c.category, clinic)["result"];
    ASSERT_FALSE(r.empty()) << c.category;
    for (const auto& p : r) EXPECT_EQ(p["categoryName"], c.name);
  }
  // Another institution of the same user sees its own pharmacies only.
  for (const auto& p : get("/goods-api/v1/pharmacy/list", as("admin", "3"))["result"])
    EXPECT_EQ(p["merchantStoreId"], 3);
  // The three refusals differ in cause: category 9 is unknown, the user qiantai is turned away at
  // institution 3 where admin was just accepted, and the last request carries no login headers at
  // all.
  EXPECT_EQ(get("/goods-api/v1/pharmacy/list?category=9", clinic)["code"], 400);
  EXPECT_EQ(get("/goods-api/v1/pharmacy/list", as("qiantai", "3"))["code"], 403);
  EXPECT_EQ(get("/goods-api/v1/pharmacy/list", {})["code"], 401);
}

TEST_F(ChsGoods, RuleCheckReportsOnlyBrokenRulesByLevel) {
  auto h = as("wangjg", "1");
  const std::string metformin = "XA10BAE039A001010101445", amoxicillin = "XJ01CAA040A001010102563";
  // Four codes go in, with amoxicillin twice and one code that has no rules, so two rows must come
  // out. The only diagnosis, I10.x00, satisfies neither drug.
  json body = {{"mainItemCodes", {metformin, amoxicillin, amoxicillin, "UNRULED"}},
               {"diagCodes", {"I10.x00"}}};
  json r = post("/chs-api/v1/chs/ruleVersion/checkRule", body, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  ASSERT_EQ(r["result"].size(), 2u);  // one row per item, none for an item without rules
  // Rows are read by position, which relies on them following the order of the request.
  json met = r["result"][0], amo = r["result"][1];
  EXPECT_EQ(met["mainItemCode"], metformin);
  EXPECT_EQ(met["violations"].size(), 1u);
  EXPECT_TRUE(met["sxViolations"].empty());
  // Amoxicillin breaks one rule of each level, while metformin's single violation stays out of
  // sxViolations.
  EXPECT_EQ(amo["violations"].size(), 1u);
  EXPECT_EQ(amo["sxViolations"].size(), 1u);
  EXPECT_FALSE(amo["sxViolations"][0]["policyBasis"].get<std::string>().empty());
  // A code family in a rule covers the detailed diagnosis codes.
  body["diagCodes"] = {"E11.900", "J06.900"};
  // With both diagnoses covered, each drug drops out of the result entirely instead of returning a
  // row with empty lists.
  EXPECT_TRUE(post("/chs-api/v1/chs/ruleVersion/checkRule", body, h)["result"].empty());

  // These are sent as raw text because the last one is not JSON. The third shows that an empty
  // item list is refused even when a diagnosis is given.
  for (const char* bad :
       {R"({"mainItemCodes":"X","diagCodes":[]})", R"({"mainItemCodes":[1],"diagCodes":[]})",
        R"({"mainItemCodes":[],"diagCodes":["I10"]})", "not json"}) {
    EXPECT_EQ(postRaw("/chs-api/v1/chs/ruleVersion/checkRule", bad, h)["code"], 400) << bad;
  }
}

TEST_F(ChsGoods, ClinicalDiagnosisPageFilters) {
  auto h = as("wangjg", "1");
  auto page = [&](const std::string& q) { return get("/chs-api/v1/chs/clinicalDiagnosis/page?" + q, h); };
  json all = page("type=2&pageNum=1&pageSize=20");
  ASSERT_EQ(all["code"], 200) << all.dump();
  std::int64_t total = all["result"]["total"];
  EXPECT_GT(total, 2);
  for (const auto& row : all["result"]["list"]) {
    for (const char* f : {"diagnoseCode", "diagnoseName", "chsCode", "chsName", "isInfectious"})
      EXPECT_TRUE(row.contains(f)) << f;
    // The keywords field must not reach the client.
    EXPECT_FALSE(row.contains("keywords"));
  }
  // The count is compared with total, not with the length of the page, and firstCode pins the sort
  // order. For example, type=4 with the initial j must report 11 matches and start with J06.900;
  // the initial is accepted in lower case here and in upper case for E.
  struct Case {
    std::string query;
    std::string firstCode;
    std::int64_t count;
  } cases[] = {
      {"type=2&condition=高血压", "I10.x00", 1},
      {"type=4&pyInitial=j", "J06.900", 11},
      {"type=2&isRecommend=1&pyInitial=E", "E11.900", 1},
      {"type=1&condition=pffhs", "86.5900", 1},
      {"type=3&pyInitial=G", "B02.01.03", 2},
      {"type=2&condition=nothing-like-this", "", 0},
  };
  for (const auto& c : cases) {
    json r = page(c.query)["result"];
    ASSERT_EQ(r["total"], c.count) << c.query;
    // The last query matches nothing, so there is no first row to compare.
    if (c.count) {
      EXPECT_EQ(r["list"][0]["diagnoseCode"], c.firstCode) << c.query;
    }
  }
  // One value per parameter is out of range. Page 0 is refused, although the queries above may
  // leave pageNum out.
  for (const char* bad : {"type=7", "pyInitial=AB", "pageNum=0", "isRecommend=2"})
    EXPECT_EQ(page(bad)["code"], 400) << bad;
}

// The settlement's bookings (a real bill paid, revoked in either form) are the charge suite's; here
// what the call refuses before it reads a bill.
TEST_F(ChsGoods, SettlementSaveRefusesBadRecords) {
  auto clinic = as("liuxr", "1");
  // This record is well formed, so the 404 it gets below comes from the bill and not from its
  // fields.
  json settle = {{"chargeId", "501"}, {"setlId", "S1"}, {"status", 1}, {"medfeeSumamt", 4.1}};
  // In order: no chargeId, no setlId, a status of 5, an amount that is not a number, and a list
  // where psnNo expects a plain value. Each must give 400, not the 404 of a bill that cannot be
  // found.
  json bad[] = {
      {{"setlId", "S9"}, {"status", 1}},
      {{"chargeId", "503"}, {"status", 1}},
      {{"chargeId", "503"}, {"setlId", "S9"}, {"status", 5}},
      {{"chargeId", "503"}, {"setlId", "S9"}, {"status", 1}, {"acctPay", "abc"}},
      {{"chargeId", "503"}, {"setlId", "S9"}, {"status", 1}, {"psnNo", json::array()}},
  };
  for (const auto& b : bad) EXPECT_EQ(post("/chs-api/v1/chs/settlement/save", b, clinic)["code"], 400) << b;
  // A bill that is not the institution's is not settled, and nothing is recorded for it.
  EXPECT_EQ(post("/chs-api/v1/chs/settlement/save", settle, clinic)["code"], 404);
  // Asking for a charge without a settlement yields a null result, whereas leaving out chargeId is
  // an error.
  EXPECT_TRUE(get("/chs-api/v1/chs/settlement/queryByCharge?chargeId=501", clinic)["result"].is_null());
  EXPECT_EQ(settlementRows(), 0);
  EXPECT_EQ(get("/chs-api/v1/chs/settlement/queryByCharge", clinic)["code"], 400);
  EXPECT_EQ(post("/chs-api/v1/chs/settlement/save", settle, as("qiantai", "2"))["code"], 403);
  // The count is taken again because the refusal for lack of permission must not leave a row
  // either.
  EXPECT_EQ(settlementRows(), 0);
}

}  // namespace

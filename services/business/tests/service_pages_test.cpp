// The writes of the catalogue pages over real HTTP: who may make them per category, what a
// combination may hold, what a held single item keeps, the list's condition, and the platform rows
// an editor takes over saving as they are.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kService = "/goods-api/v1/medical/service";

// Percent-encodes every byte that isalnum does not accept, so Chinese text can travel in a query
// string. It works on UTF-8 bytes rather than characters: 放 is E6 94 BE and comes out as
// %E6%94%BE.
std::string urlEncode(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would be undefined for isalnum and would index hex
  // below its start.
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    // High half first, then low: for E6, c >> 4 is 14 and gives E, c & 15 is 6 and gives 6.
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The tests write through kService and then read back through list() and row() or straight from
// the database, so a refusal is checked by what stayed in the catalogue as well as by its message.
// admin_ acts for the clinic; tests needing the hospital or a nurse log in on their own.
class ServicePages : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    admin_ = as("admin", clinic());
  }
  // The pattern has its wildcard only in front, so the organisation's name must end in 诊所.
  std::string clinic() {
    return sqlite(
        "SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') LIKE '%诊所'");
  }
  // Reads the first 100 rows only, so a row beyond them counts as missing. The query is appended
  // as it stands, so callers pass Chinese text through urlEncode first.
  json list(const std::string& query, const Headers& h) {
    json answer = get(kService + "/page?pageNum=1&pageSize=100&" + query, h);
    EXPECT_EQ(answer["code"], 200) << answer.dump();
    return answer["result"]["list"];
  }
  // A row of the list by its name, as the pages hand it back in a body.
  json row(int category, const std::string& name) { return row(category, name, admin_); }
  json row(int category, const std::string& name, const Headers& h) {
    for (const auto& r : list("category=" + std::to_string(category), h))
      if (r["projectName"] == name) return r;
    // Marks the test failed without stopping it; the caller goes on with an empty object.
    ADD_FAILURE() << name << " is not listed";
    return json::object();
  }
  // A complete body for category 3 in which only the name and the items vary, so a refusal in the
  // combination tests comes from the items.
  json combination(const std::string& name, json items) {
    return {{"category", 3},           {"projectName", name}, {"financeType", "0302"},
            {"projectType", "030201"}, {"price", "60"},       {"costPrice", "20"},
            {"projectOwnership", "1"}, {"status", 1},         {"detailsList", std::move(items)}};
  }
  Headers admin_;
};

TEST_F(ServicePages, ACombinationHoldsSingleLaboratoryItemsOfItsInstitutionOnce) {
  const json blood = row(2, "血常规"), xray = row(1, "胸部X线摄影");
  json foreign = blood;
  // Keeps the id and name of the real item and changes only the code. It is sent after the genuine
  // one, so one good entry does not carry a bad one through.
  foreign["projectCode"] = "JY999999";
  struct Case {
    json items;
    std::string message;
  } refused[] = {
      {json::array(), "请添加项目"},
      {nullptr, "请添加项目"},
      {json::array({xray}), "组合只能包含本机构的检验单项：胸部X线摄影"},
      {json::array({blood, foreign}), "组合只能包含本机构的检验单项：血常规"},
  };
  // Compared again after the loop: a refused save must leave no record behind.
  const std::string before = sqlite("SELECT count(*) FROM docs WHERE kind = 'medicalService'");
  for (const auto& c : refused) {
    json body = combination("套餐", c.items);
    // The null row of the table stands for a body with no detailsList at all, which must get the
    // same answer as an empty list.
    if (c.items.is_null()) body.erase("detailsList");
    json answer = post(kService + "/save", body, admin_);
    EXPECT_EQ(answer["code"], 400) << c.items.dump();
    EXPECT_EQ(answer["message"], c.message);
  }
  EXPECT_EQ(sqlite("SELECT count(*) FROM docs WHERE kind = 'medicalService'"), before);

  // Another institution's single item is not this one's, whatever its code.
  const std::string hospital = sqlite(
      "SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') LIKE '%医院'");
  json answer = post(kService + "/save", combination("套餐", {blood}), as("admin", hospital));
  EXPECT_EQ(answer["code"], 400) << answer.dump();

  json stale = blood;
  stale["price"] = 1;  // the client's copy; the combination keeps the catalogue's record
  // The same item is sent twice, the second time at price 1. The detail must hold it once and at
  // the catalogue's price, so neither the repetition nor the client's figure survives.
  ASSERT_EQ(post(kService + "/save", combination("血常规套餐", {blood, stale}), admin_)["code"], 200);
  const json saved = row(3, "血常规套餐");
  json detail = get(kService + "/detail?category=3&id=" + std::to_string(saved["id"].get<int>()), admin_);
  ASSERT_EQ(detail["code"], 200);
  ASSERT_EQ(detail["result"]["detailsList"].size(), 1u);
  EXPECT_EQ(detail["result"]["detailsList"][0]["projectCode"], blood["projectCode"]);
  EXPECT_EQ(detail["result"]["detailsList"][0]["price"], blood["price"]);
  EXPECT_EQ(detail["result"]["type"], 2);
}

TEST_F(ServicePages, ASingleItemAHeldCombinationKeepsIsNotDeleted) {
  const json blood = row(2, "血常规");
  ASSERT_EQ(post(kService + "/save", combination("入院套餐", {blood}), admin_)["code"], 200);
  json refused = post(kService + "/delete", {{"id", blood["id"]}}, admin_);
  EXPECT_EQ(refused["code"], 400);
  EXPECT_EQ(refused["message"], "组合项目「入院套餐」包含此项目，无法删除");
  // The order matters: the item can go only once the combination holding it is gone.
  ASSERT_EQ(post(kService + "/delete", {{"id", row(3, "入院套餐")["id"]}}, admin_)["code"], 200);
  EXPECT_EQ(post(kService + "/delete", {{"id", blood["id"]}}, admin_)["message"], "删除成功");
}

TEST_F(ServicePages, TheConditionFindsFinanceAndProjectClassNames) {
  struct Case {
    std::string category, condition;
    std::set<std::string> finance, project;
  } cases[] = {
      {"1", "放射", {"检查"}, {"放射"}},
      {"1", "检查", {"检查"}, {"放射", "超声", "心电"}},
      {"4", "中医治疗", {"治疗"}, {"中医治疗"}},
      {"1", "X线", {"检查"}, {"放射"}},  // the name as before
      {"4", "QT", {"治疗", "手术", "其他"}, {"一般治疗", "中医治疗", "体表手术", "诊察"}},  // and the code
  };
  // Finance names must match the expected set exactly, while the project names are only an allowed
  // set. For 检查, rows of 放射 and 超声 alone would pass, but one row of 诊察 would fail.
  for (const auto& c : cases) {
    std::set<std::string> finance, project;
    for (const auto& r : list("category=" + c.category + "&condition=" + urlEncode(c.condition), admin_)) {
      finance.insert(r["financeTypeName"].get<std::string>());
      project.insert(r["projectTypeName"].get<std::string>());
    }
    EXPECT_EQ(finance, c.finance) << c.condition;
    // std::includes needs sorted ranges, which std::set gives. An empty result is included in any
    // set, hence the separate check that something was found.
    EXPECT_TRUE(std::includes(c.project.begin(), c.project.end(), project.begin(), project.end()) &&
                !project.empty())
        << c.condition;
  }
}

// Every platform row, taken over as the editors take it, saves; its fee kind stays a text.
TEST_F(ServicePages, EveryPlatformRowTakenOverSavesWithItsReceiptFee) {
  json rows = get("/dict-api/v1/medical/service/platform/search?condition=", admin_)["result"];
  // Without this floor an empty search would let the loop below pass having saved nothing.
  ASSERT_GT(rows.size(), 10u);
  // Each form is a copy, so rows still holds the platform's own values for the receipt fee
  // comparison at the end.
  for (json form : rows) {
    form.erase("id");
    form["chsName"] = form["projectName"];
    form["priceUnit"] = form["costPriceUnit"] = form["unit"];
    // update overwrites keys the row already has, so these values win; the others, receiptFee
    // among them, are sent as the platform gave them.
    form.update({{"category", 4},
                 {"financeType", "0305"},
                 {"projectType", "030501"},
                 {"price", "12.5"},
                 {"costPrice", "3"},
                 {"projectOwnership", "1"},
                 {"status", 1}});
    json answer = post(kService + "/save", form, admin_);
    EXPECT_EQ(answer["code"], 200) << form.dump();
  }
  bool feeKept = false;
  // The name may match several rows, so one with the right fee is enough. JSON equality also
  // compares types: the text "5" and the number 5 differ.
  for (const auto& r : list("category=4&condition=" + urlEncode(rows[0]["projectName"]), admin_))
    feeKept = feeKept || r["receiptFee"] == rows[0]["receiptFee"];
  EXPECT_TRUE(feeKept);
}

TEST_F(ServicePages, BadRequestsKeepTheirMessages) {
  json bad = row(1, "胸部X线摄影");
  struct Case {
    std::string path;
    json body;
    std::string message;
  } cases[] = {
      {"/update", {{"id", 999999}, {"category", 1}, {"projectName", "x"}}, "项目不存在"},
      {"/delete", {{"id", 999999}}, "项目不存在"},
      {"/codeMatching", {{"id", 999999}, {"chsCode", "X"}}, "项目不存在"},
      {"/save", {{"category", 1}, {"projectName", "x"}, {"thirdLevelPrice", "abc"}}, "价格格式错误"},
      {"/save", {{"category", 1}, {"projectName", "x"}, {"price", -1}}, "价格格式错误"},
  };
  // Only the message is compared, and a mismatch does not stop the remaining cases.
  for (const auto& c : cases)
    EXPECT_EQ(post(kService + c.path, c.body, admin_)["message"], c.message) << c.path;
  EXPECT_EQ(get(kService + "/page?pageNum=0&pageSize=20", admin_)["message"], "分页参数错误");
  EXPECT_EQ(get(kService + "/detail?category=1&id=999999", admin_)["message"], "项目不存在");
}

// The grant of a category's page opens its writes and no other's.
TEST_F(ServicePages, WritesOpenWithTheGrantOfTheirCategorysPage) {
  // Asked before the role exists, so the successes further down are owed to the grant.
  json nurse = post(kService + "/save", {{"category", 1}, {"projectName", "x"}}, as("lixm"));
  EXPECT_EQ(nurse["code"], 403);
  EXPECT_EQ(nurse["message"], "无权操作");

  json made = post("/merchant-api/v1/merchant/role/save", {{"name", "检查目录"}, {"remark", ""}}, admin_);
  ASSERT_EQ(made["code"], 200) << made.dump();
  // The id is looked up by the role's name; 0 means it was not listed, and the assertion then
  // stops the test before a grant is made on it.
  std::int64_t role = 0;
  json roles = get("/merchant-api/v1/merchant/role/list", admin_)["result"];
  for (const auto& r : roles)
    if (r["name"] == "检查目录") role = r["id"];
  ASSERT_NE(role, 0) << roles.dump();
  ASSERT_EQ(post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", role}, {"menuId", {101, 188}}},
                 admin_)["code"],
            200);
  ASSERT_EQ(post("/merchant-api/v1/merchant/user/role/save", {{"userId", userId("lixm")}, {"roleId", role}},
                 admin_)["code"],
            200);
  Headers checker = as("lixm");  // in the hospital
  // Read with the nurse's own headers: the lists of categories 2 and 4 stay open to her although
  // writes to them are refused below.
  const json xray = row(1, "颅脑CT平扫", checker), blood = row(2, "肝功能", checker),
             other = row(4, "肌肉注射", checker);
  json renamed = xray;
  renamed["projectName"] = "胸片";
  EXPECT_EQ(post(kService + "/update", renamed, checker)["code"], 200);
  EXPECT_EQ(post(kService + "/codeMatching", {{"id", xray["id"]}, {"chsCode", "X1"}}, checker)["code"], 200);
  // The delete and codeMatching bodies carry no category, so the refusal has to come from the
  // stored record's.
  struct Case {
    std::string path;
    json body;
  } refused[] = {
      {"/save", {{"category", 2}, {"projectName", "x"}}},
      {"/save", combination("套餐", {blood})},
      {"/update", other},
      {"/update",
       [&] {  // a record of another page moved under this one
         // The body claims category 1, which she may write, while the stored record is in 4. A
         // check of the body alone would let it through.
         json moved = other;
         moved["category"] = 1;
         return moved;
       }()},
      {"/delete", {{"id", blood["id"]}}},
      {"/codeMatching", {{"id", other["id"]}, {"chsCode", "X"}}},
  };
  for (const auto& c : refused) {
    json answer = post(kService + c.path, c.body, checker);
    EXPECT_EQ(answer["code"], 403) << c.path << " " << c.body.dump();
    EXPECT_EQ(answer["message"], "无权操作");
  }
  // Found under category 4 with its old name, so the refused move did not take effect.
  EXPECT_EQ(row(4, "肌肉注射", checker)["projectName"], "肌肉注射");
}

// A platform row with a malformed price would be taken over and never saved: the server refuses
// to start on such a seed file.
TEST(ServicePagesSeed, AMalformedPlatformPriceStopsTheServer) {
  namespace fs = std::filesystem;
  // Random suffixes keep runs on the same machine from sharing directories.
  const fs::path seed = fs::temp_directory_path() / ("business-seed-" + svc::randomHex(6));
  const fs::path data = fs::temp_directory_path() / ("business-data-" + svc::randomHex(6));
  // The seed is altered in a copy, leaving the directory the other tests start from unchanged.
  fs::copy(TORVANEL_BUSINESS_SEED_DIR, seed, fs::copy_options::recursive);
  json catalogue = json::parse(std::ifstream(seed / "catalogue.json"));
  catalogue["platformServices"][0]["thirdLevelPrice"] = "abc";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // server reads it.
  std::ofstream(seed / "catalogue.json") << catalogue.dump();
  // Port 0 lets the system pick a free port, so a port already in use cannot be what makes the
  // start fail.
  EXPECT_THROW(svctest::ServerProcess(bustest::kBinary, {"--listen", "127.0.0.1:0", "--data", data.string(),
                                                         "--seed", seed.string(), "--quiet"}),
               std::runtime_error);
  fs::remove_all(seed);
  // The server may stop before creating this directory; remove_all accepts a path that does not
  // exist.
  fs::remove_all(data);
}

}  // namespace

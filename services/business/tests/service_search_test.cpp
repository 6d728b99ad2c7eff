// The order lines' service search: the five blocks of the doctor station each find their own
// services of the caller's institution by name, code or pinyin initials.
#include <algorithm>
#include <string>
#include <vector>

#include "common/http.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kSearch = "/goods-api/v1/medical/service/search";
const std::string kService = "/goods-api/v1/medical/service";

class ServiceSearch : public bustest::BusinessServer {
 protected:
  std::string storeId(const std::string& nameEnd) {
    return sqlite(
        "SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') LIKE ?",
        {"%" + nameEnd});
  }
  json search(const Headers& h, const std::string& kind, const std::string& cond = "") {
    json answer = get(kSearch + "?category=" + kind + "&condition=" + svc::urlEncode(cond), h);
    EXPECT_EQ(answer["code"], 200) << answer.dump();
    return answer["result"];
  }
  static std::vector<std::string> names(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.value("projectName", ""));
    std::sort(out.begin(), out.end());
    return out;
  }
  static const json* byName(const json& rows, const std::string& name) {
    for (const auto& r : rows)
      if (r.value("projectName", "") == name) return &r;
    return nullptr;
  }
};

using Names = std::vector<std::string>;

// Each block kind finds exactly the services of its kind; treatments, operations and the rest are
// told apart by their finance class.
TEST_F(ServiceSearch, EachBlockKindFindsItsOwnServices) {
  struct Case {
    std::string store, kind;
    Names expected;
  } cases[] = {
      {"诊所", "1", {"常规心电图检查", "胸部X线摄影"}},
      {"诊所", "2", {"尿常规", "血常规", "血清葡萄糖测定"}},
      {"诊所", "3", {"拔罐", "针刺", "静脉输液"}},
      {"诊所", "4", {"浅表肿物切除术", "清创缝合术"}},
      {"诊所", "5", {"普通门诊诊察费"}},
      {"医院", "3", {"肌肉注射"}},
      {"医院", "4", {"清创缝合术"}},
      {"医院", "5", {"一级护理", "普通病房床位费"}},
  };
  for (const auto& c : cases) {
    Names expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(search(as("wangjg", storeId(c.store)), c.kind)), expected) << c.store << " " << c.kind;
  }
  // No kind: every service of the institution.
  EXPECT_EQ(search(as("wangjg", storeId("诊所")), "").size(), 11u);
}

TEST_F(ServiceSearch, FindsByNameCodeAndPinyinWithWhatALineNeeds) {
  Headers h = as("wangjg", storeId("诊所"));
  const json all = search(h, "1");
  const json* ecg = byName(all, "常规心电图检查");
  ASSERT_NE(ecg, nullptr);
  const std::string code = (*ecg)["projectCode"];
  for (const std::string& cond : std::vector<std::string>{"心电", code, "cgxdt", "CGXD"}) {
    const json found = search(h, "1", cond);
    EXPECT_EQ(names(found), Names{"常规心电图检查"}) << cond;
  }
  // A keyword of another kind finds nothing in this block.
  EXPECT_TRUE(search(h, "1", "血常规").empty());

  // The line takes its executing departments, in the catalogue's order, with their names.
  EXPECT_EQ((*ecg)["deptList"].size(), 2u);
  EXPECT_EQ((*ecg)["deptList"][0]["departmentName"], "内科");
  EXPECT_EQ((*ecg)["deptList"][1]["departmentName"], "中医科");
  EXPECT_TRUE((*ecg)["deptList"][0]["id"].is_number());
  EXPECT_EQ((*ecg)["projectTypeName"], "心电");
  EXPECT_TRUE(ecg->contains("price") && ecg->contains("priceUnit") && ecg->contains("note"));
  const json blood = search(h, "2", "血常规");
  ASSERT_EQ(blood.size(), 1u);
  EXPECT_EQ(blood[0]["sampleType"], "血液");
}

// A service saved in a treatment class is found in the treatment block at once; a disabled one
// cannot be ordered; one without executing departments has an empty list.
TEST_F(ServiceSearch, FollowsTheCatalogueAsItChanges) {
  Headers admin = as("admin", storeId("诊所"));
  ASSERT_EQ(post(kService + "/save",
                 {{"category", 4},
                  {"projectName", "雾化吸入"},
                  {"financeType", "0303"},
                  {"projectType", "030301"},
                  {"price", "8.5"},
                  {"priceUnit", "次"},
                  {"costPrice", "3"},
                  {"costPriceUnit", "次"},
                  {"projectOwnership", "1"},
                  {"status", 1}},
                 admin)["code"],
            200);
  ASSERT_EQ(post(kService + "/save",
                 {{"category", 4},
                  {"projectName", "雾化停用"},
                  {"financeType", "0303"},
                  {"projectType", "030301"},
                  {"price", 8},
                  {"priceUnit", "次"},
                  {"costPrice", 3},
                  {"costPriceUnit", "次"},
                  {"projectOwnership", "1"},
                  {"status", 0}},
                 admin)["code"],
            200);
  Headers h = as("wangjg", storeId("诊所"));
  const json found = search(h, "3", "雾化");
  ASSERT_EQ(names(found), Names{"雾化吸入"});
  EXPECT_TRUE(found[0]["deptList"].is_array());
  EXPECT_TRUE(found[0]["deptList"].empty());
  EXPECT_EQ(found[0]["price"], "8.5");
}

TEST_F(ServiceSearch, RefusesAnUnknownKindAndAnOverlongKeyword) {
  Headers h = as("wangjg", storeId("诊所"));
  for (const std::string& q : std::vector<std::string>{"?category=6", "?category=x",
                                                       "?category=1&condition=" + std::string(101, 'a')}) {
    json answer = get(kSearch + q, h);
    EXPECT_NE(answer["code"], 200) << q;
    EXPECT_TRUE(answer["message"].is_string() && !answer["message"].get<std::string>().empty()) << q;
  }
  EXPECT_EQ(get(kSearch + "?category=6", h)["message"], "项目类别错误");
  EXPECT_NE(get(kSearch + "?category=1")["code"], 200);  // no login
}

}  // namespace

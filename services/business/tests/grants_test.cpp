// Who may write: every write route of the server's table carries a rule, and a demo role reaches a
// write exactly when its menus hold a page that makes it. Over real HTTP against the server binary;
// the bodies are empty, since a refusal comes before the handler reads anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

class Grants : public bustest::BusinessServer {
 protected:
  json call(const std::string& method, const std::string& path, const Headers& h) {
    return method == "GET" ? get(path, h) : post(path, json::object(), h);
  }
  static void leafPages(const json& nodes, std::set<std::string>& out) {
    for (const auto& n : nodes) {
      if (n.contains("children") && !n["children"].empty())
        leafPages(n["children"], out);
      else
        out.insert(n.value("component", ""));
    }
  }
};

// The writes every user needs whatever their menus; anything else a logged-in user may write must
// name its pages or be the administrator's. Open writes are the login page's.
const std::set<std::string> kEveryUsersWrites = {
    "/auth-api/v1/auth/update/password",
    "/auth-api/v1/auth/update/username",
    "/auth-api/v1/auth/update/mobile",
    "/merchant-api/v1/merchant/user/update",
    "/merchant-api/v1/merchant/user/setting/update",
    "/upload/monofile",
};

TEST_F(Grants, EveryWriteOfTheTableHasARuleOfRealPages) {
  json table = get("/test-api/routes")["result"];
  ASSERT_TRUE(table.is_array());
  ASSERT_GT(table.size(), 100u);
  std::set<std::string> menuPages;
  leafPages(get("/merchant-api/v1/merchant/menu/list", as("admin"))["result"], menuPages);
  ASSERT_TRUE(menuPages.count("/charge-m/charge"));
  for (const auto& r : table) {
    const std::string method = r["method"], path = r["path"], access = r["access"];
    SCOPED_TRACE(testing::Message() << method << " " << path);
    if (access == "pages") {
      ASSERT_FALSE(r["pages"].empty());
      // A page the menu lacks is a typing slip that would lock the route for everyone but the
      // administrator.
      for (const auto& page : r["pages"]) EXPECT_TRUE(menuPages.count(page)) << page;
    }
    if (method == "GET") continue;
    if (access == "open")
      EXPECT_TRUE(path.rfind("/auth-api/v1/auth/", 0) == 0 || path.rfind("/test-api/", 0) == 0);
    else if (access == "user")
      EXPECT_TRUE(kEveryUsersWrites.count(path));
    else
      EXPECT_TRUE(access == "pages" || access == "admin") << access;
  }
  // The start of a settlement writes although the cashier page sends it as a GET.
  bool settlementStart = false;
  for (const auto& r : table)
    if (r["path"] == "/charge-api/v1/charge/chs/page")
      settlementStart = r["access"] == "pages" && r["pages"] == json{"/charge-m/charge-settle"};
  EXPECT_TRUE(settlementStart);
}

// The demo roles' menus: front desk 挂号/收费, doctor 门诊医生, nurse 护士站, pharmacist 药房/药库,
// cashier 收费/医保/挂号. Each row lists who reaches the handler; every other role gets 403
// "无权操作" (or "仅管理员可操作" for the administrator's writes).
TEST_F(Grants, EachRoleWritesWhatItsMenusMake) {
  const std::vector<std::string> users = {"admin", "qiantai", "sunhm", "lixm", "zhanghf", "liuxr"};
  std::map<std::string, Headers> who;
  for (const auto& u : users) who[u] = as(u);
  struct Case {
    std::string method, path;
    std::set<std::string> allowed;
  } cases[] = {
      // A doctor refunded paid bills, the pharmacist took payments.
      {"POST", "/charge-api/v1/charge/refund", {"admin", "qiantai", "liuxr"}},
      {"POST", "/charge-api/v1/charge/payment", {"admin", "qiantai", "liuxr"}},
      {"POST", "/charge-api/v1/charge/save", {"admin", "qiantai", "liuxr"}},
      {"POST", "/charge-api/v1/charge/store", {"admin", "qiantai", "sunhm", "liuxr"}},
      {"POST", "/charge-api/v1/charge/project/traceCode/save", {"admin", "qiantai", "zhanghf", "liuxr"}},
      {"GET", "/charge-api/v1/charge/chs/page", {"admin", "qiantai", "liuxr"}},
      {"POST", "/outpatient-api/v1/patient/registration/save", {"admin", "qiantai", "sunhm", "liuxr"}},
      {"POST", "/outpatient-api/v1/patient/registration/cancel/1", {"admin", "qiantai", "liuxr"}},
      {"POST", "/outpatient-api/v1/patient/save", {"admin", "qiantai", "liuxr"}},
      // A cashier saved prescriptions.
      {"POST", "/outpatient-api/v1/outpatient/save", {"admin", "sunhm"}},
      {"POST", "/outpatient-api/v1/outpatient/reception", {"admin", "sunhm"}},
      {"POST", "/chs-api/v1/chs/ruleVersion/checkRule", {"admin", "qiantai", "sunhm", "liuxr"}},
      {"POST", "/chs-api/v1/chs/settlement/save", {"admin", "qiantai", "liuxr"}},
      {"POST", "/chronicDisease/drugDetail/settle", {"admin", "qiantai", "liuxr"}},
      // The front desk dispensed and audited purchase orders.
      {"POST", "/dispense-api/v1/dispense/dispenseDrug", {"admin", "zhanghf"}},
      {"POST", "/dispense-api/v1/dispense/returnDrug", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/purchase/order/audit", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/purchase/order/save", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/purchase/order/payment/save", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/stock/in/save", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/stock/initial/audit", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/stock/take/audit", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/transfer/stock/in", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/pharmacy/inventory/adjustPrice", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/goods/save", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/pharmacy/save", {"admin", "zhanghf"}},
      {"POST", "/goods-api/v1/warehouse/delete", {"admin", "zhanghf"}},
      {"POST", "/merchant-api/v1/merchant/role/save", {"admin"}},
      {"POST",
       "/merchant-api/v1/merchant/user/setting/update",
       {"admin", "qiantai", "sunhm", "lixm", "zhanghf", "liuxr"}},
  };
  for (const auto& c : cases) {
    for (const auto& u : users) {
      SCOPED_TRACE(testing::Message() << c.method << " " << c.path << " as " << u);
      json answer = call(c.method, c.path, who[u]);
      if (c.allowed.count(u)) {
        EXPECT_NE(answer["message"], "无权操作") << answer.dump();
        EXPECT_NE(answer["message"], "仅管理员可操作") << answer.dump();
      } else {
        EXPECT_EQ(answer["code"], 403) << answer.dump();
        EXPECT_EQ(answer["message"], c.allowed.size() == 1 ? "仅管理员可操作" : "无权操作");
      }
    }
  }
}

// The rule reads the role's stored grant, not its code, and the next request sees every change of
// it (the server keeps the pages a role may open): a pharmacist role cut down to the basic data
// page keeps the drug records and loses purchasing; granted again, purchasing comes back, and goes
// once more with the next cut. A person moved to a role with the home page alone loses the drug
// records at once and has them back with their own role.
TEST_F(Grants, ARegrantedRoleFollowsItsNewMenusAtOnce) {
  Headers admin = as("admin");
  auto roleOf = [&](const std::string& field, const std::string& value) -> std::int64_t {
    const json roles = get("/merchant-api/v1/merchant/role/list", admin)["result"];
    for (const auto& r : roles)
      if (r[field] == value) return r["id"];
    return 0;
  };
  const std::int64_t roleId = roleOf("code", "pharmacist");
  ASSERT_NE(roleId, 0);
  auto grant = [&](std::int64_t role, std::vector<int> menuIds) {
    json r = post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", role}, {"menuId", menuIds}}, admin);
    ASSERT_EQ(r["code"], 200) << r.dump();
  };
  auto moveTo = [&](std::int64_t role) {
    json r = post("/merchant-api/v1/merchant/user/role/save",
                  {{"userId", userId("zhanghf")}, {"roleId", role}}, admin);
    ASSERT_EQ(r["code"], 200) << r.dump();
  };
  const std::string order = "/goods-api/v1/purchase/order/save", drug = "/goods-api/v1/goods/save";
  Headers pharmacist = as("zhanghf");
  auto refused = [&](const std::string& path) {
    return post(path, json::object(), pharmacist)["message"] == "无权操作";
  };
  EXPECT_FALSE(refused(order));  // the seeded menus of the role hold the stock pages
  grant(roleId, {101, 119});     // 首页, 基础数据
  EXPECT_TRUE(refused(order));
  EXPECT_FALSE(refused(drug));
  grant(roleId, {101, 119, 128});  // and 采购入库 of the pharmacy
  EXPECT_FALSE(refused(order));
  grant(roleId, {101, 119});
  EXPECT_TRUE(refused(order));

  ASSERT_EQ(
      post("/merchant-api/v1/merchant/role/save", {{"name", "首页查看"}, {"remark", ""}}, admin)["code"],
      200);
  const std::int64_t homeOnly = roleOf("name", "首页查看");
  ASSERT_NE(homeOnly, 0);
  grant(homeOnly, {101});
  moveTo(homeOnly);
  EXPECT_TRUE(refused(drug));
  moveTo(roleId);
  EXPECT_FALSE(refused(drug));
}

}  // namespace

// Role grants and the service class tree, over real HTTP against the server binary.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/crypto.h"
#include "common/store.h"
#include "test_client.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using Headers = std::map<std::string, std::string>;

class Admin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("business-admin-test-" + svc::randomHex(6));
    fs::create_directories(dir_);
    server_ = std::make_unique<svctest::ServerProcess>(
        TORVANEL_BUSINESS_BINARY,
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--data", dir_.string()});
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }

  json get(const std::string& target, const Headers& h) {
    return svctest::http(server_->port(), "GET", target, "", h).json();
  }
  json post(const std::string& target, const json& body, const Headers& h) {
    return svctest::http(server_->port(), "POST", target, body.dump(), h).json();
  }
  Headers as(const std::string& user) {
    std::string uuid = get("/auth-api/v1/auth/captcha/easy", {})["result"]["uuid"];
    json body = {
        {"username", user}, {"password", *svc::aesEcbEncryptBase64("Torvanel@2026", uuid)}, {"uuid", uuid}};
    json r = post("/auth-api/v1/auth/login", body, {})["result"];
    return {{"Authorization", r["tokenPrefix"].get<std::string>() + " " + r["token"].get<std::string>()}};
  }
  std::int64_t roleId(const Headers& admin, const std::string& field, const std::string& value) {
    json list = get("/merchant-api/v1/merchant/role/list", admin)["result"];
    for (const auto& role : list)
      if (role[field] == value) return role["id"];
    return 0;
  }
  std::int64_t userId(const std::string& username) {
    svc::Store store((dir_ / "business.db").string(), {});
    auto q = store.db().query("SELECT id FROM users WHERE username = ?", {username});
    return q.next() ? q.integer(0) : 0;
  }
  std::vector<std::string> buttons(const Headers& h) {
    return get("/merchant-api/v1/merchant/menu/button", h)["result"].get<std::vector<std::string>>();
  }

  fs::path dir_;
  std::unique_ptr<svctest::ServerProcess> server_;
};

TEST_F(Admin, TheGrantDecidesButtonsAtTheNextLogin) {
  Headers admin = as("admin");
  // Before any grant, a built-in role keeps its seeded codes.
  EXPECT_EQ(buttons(as("wangjg")),
            (std::vector<std::string>{"outpatient:prescribe", "order:add", "order:stop"}));

  std::int64_t doctor = roleId(admin, "code", "doctor");
  ASSERT_NE(doctor, 0);
  struct Case {
    std::vector<int> menus;
    std::vector<std::string> codes;
  } cases[] = {
      {{107}, {"outpatient:prescribe"}},  // one page
      {{101, 165}, {}},                   // pages without buttons
      {{182, 183},
       {"sys:user:add", "sys:user:edit", "sys:user:delete", "sys:dept:add", "sys:dept:edit",
        "sys:dept:delete"}},  // listed in code order
      {{177, 180},
       {"sys:role:add", "sys:role:edit", "sys:role:delete", "sys:user:add", "sys:user:edit",
        "sys:user:delete", "sys:dept:add", "sys:dept:edit", "sys:dept:delete"}},  // a parent's subtree
      {{113}, {"chs:settle"}},                                                    // a parent's leaf
      {{114}, {"chs:settle"}},                                                    // the leaf itself
      {{115, 116}, {}},  // siblings of a button's page
  };
  for (const auto& c : cases) {
    json saved =
        post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", doctor}, {"menuId", c.menus}}, admin);
    ASSERT_EQ(saved["code"], 200) << saved.dump();
    EXPECT_EQ(buttons(as("wangjg")), c.codes) << json(c.menus).dump();
  }
}

TEST_F(Admin, ANewRoleHasNoButtonsUntilGranted) {
  Headers admin = as("admin");
  ASSERT_EQ(
      post("/merchant-api/v1/merchant/role/save", {{"name", "收费组长"}, {"remark", ""}}, admin)["code"],
      200);
  std::int64_t role = roleId(admin, "name", "收费组长");
  ASSERT_NE(role, 0);
  json moved = post("/merchant-api/v1/merchant/user/role/save",
                    {{"userId", userId("wangjg")}, {"roleId", role}}, admin);
  ASSERT_EQ(moved["code"], 200) << moved.dump();

  Headers staff = as("wangjg");
  EXPECT_TRUE(buttons(staff).empty());
  EXPECT_TRUE(get("/merchant-api/v1/merchant/menu/list", staff)["result"].empty());

  ASSERT_EQ(
      post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", role}, {"menuId", {108}}}, admin)["code"],
      200);
  staff = as("wangjg");
  EXPECT_EQ(buttons(staff), (std::vector<std::string>{"charge:settle", "charge:refund"}));
  json menu = get("/merchant-api/v1/merchant/menu/list", staff)["result"];
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0]["component"], "/charge-m");

  // The administrator re-granted everything carries every code it had.
  std::vector<int> all;
  json tree = get("/merchant-api/v1/merchant/menu/list", admin)["result"];
  for (const auto& n : tree) all.push_back(n["id"]);
  std::int64_t adminRole = roleId(admin, "code", "admin");
  ASSERT_EQ(post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", adminRole}, {"menuId", all}},
                 admin)["code"],
            200);
  std::vector<std::string> codes = buttons(as("admin"));
  for (const char* seeded : {"sys:role:add", "sys:user:delete", "sys:dept:edit", "charge:refund",
                             "pharmacy:audit", "storage:audit"})
    EXPECT_NE(std::find(codes.begin(), codes.end(), seeded), codes.end()) << seeded;
}

TEST_F(Admin, ClassListAndTreeAnswerTypesWithTheirFinanceClasses) {
  Headers h = as("admin");
  json list = get("/dict-api/v1/project/class/list", h);
  ASSERT_EQ(list["code"], 200) << list.dump();
  std::map<std::string, json> byType;
  for (const auto& type : list["result"]) {
    for (const char* f : {"id", "value", "dictName", "typeCode", "children"})
      EXPECT_TRUE(type.contains(f)) << f;
    byType[type["typeCode"]] = type;
  }
  for (const char* t : {"YPS", "HCS", "FWS", "WZS", "SPS", "YZS"}) EXPECT_TRUE(byType.count(t)) << t;

  std::vector<std::string> services;
  for (const auto& c : byType["FWS"]["children"]) services.push_back(c["dictName"]);
  for (const char* name : {"检查", "检验"})
    EXPECT_NE(std::find(services.begin(), services.end(), name), services.end()) << name;

  json fws = get("/dict-api/v1/project/class/list?typeCode=FWS", h)["result"];
  ASSERT_EQ(fws.size(), 1u);
  EXPECT_EQ(fws[0]["dictName"], "医疗服务");
  EXPECT_TRUE(get("/dict-api/v1/project/class/list?typeCode=NONE", h)["result"].empty());

  json tree = get("/dict-api/v1/project/class/tree", h);
  ASSERT_EQ(tree["code"], 200);
  std::vector<std::string> roots;
  for (const auto& n : tree["result"]) roots.push_back(n["dictName"]);
  for (const char* name : {"药品", "耗材", "物资", "医嘱", "商品"})
    EXPECT_NE(std::find(roots.begin(), roots.end(), name), roots.end()) << name;

  EXPECT_EQ(get("/dict-api/v1/project/class/tree", {})["code"], 401);
}

}  // namespace

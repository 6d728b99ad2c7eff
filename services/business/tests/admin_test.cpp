// Role grants and the service class tree, over real HTTP against the server binary.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// Drives the role, menu and dictionary routes of a running server and compares the JSON answers
// with seeded data. The grant tests look a role up in the role list, save menu ids for it, then
// take new headers for a user of that role and read back the button codes, because a grant shows
// only in headers taken after it. The dictionary tests only read, and also check that a call with
// empty headers is answered with code 401. Codes are read from the answer's body, and the helpers
// below pass on its result part without checking the code.
class Admin : public bustest::BusinessServer {
 protected:
  // Returns the first role whose field equals value, or 0 when none does, so 0 must not be used as
  // an id. Built-in roles are looked up by "code", a role made in a test by "name".
  std::int64_t roleId(const Headers& admin, const std::string& field, const std::string& value) {
    json list = get("/merchant-api/v1/merchant/role/list", admin)["result"];
    for (const auto& role : list)
      if (role[field] == value) return role["id"];
    return 0;
  }
  // The order of the answer is kept, so comparing with a vector also checks the order of the
  // codes. A result that is not an array of strings makes the conversion throw, which fails the
  // test.
  std::vector<std::string> buttons(const Headers& h) {
    return get("/merchant-api/v1/merchant/menu/button", h)["result"].get<std::vector<std::string>>();
  }
};

TEST_F(Admin, TheGrantDecidesButtonsAtTheNextLogin) {
  Headers admin = as("admin");
  // Before any grant, a built-in role keeps its seeded codes.
  EXPECT_EQ(buttons(as("wangjg")),
            (std::vector<std::string>{"outpatient:prescribe", "order:add", "order:stop"}));

  // The user whose buttons are read holds this role, so what is saved for it shows in that user's
  // next headers.
  std::int64_t doctor = roleId(admin, "code", "doctor");
  ASSERT_NE(doctor, 0);
  // The cases run in turn on the same role, and each save replaces the one before: after {107}
  // gave one code, {101, 165} must give none. {177, 180} names neither 182 nor 183, yet must
  // return the six codes those two gave, after three role codes.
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
    // The whole menu list goes in one call; the failure text below prints it to tell the cases
    // apart.
    json saved =
        post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", doctor}, {"menuId", c.menus}}, admin);
    // A failed save ends the test, since the buttons would then still be those of the previous
    // case. A wrong button list only marks its own case and the loop goes on.
    ASSERT_EQ(saved["code"], 200) << saved.dump();
    EXPECT_EQ(buttons(as("wangjg")), c.codes) << json(c.menus).dump();
  }
}

// A created role has no seeded codes to fall back on, unlike a built-in one, so both its buttons
// and its menu start empty.
TEST_F(Admin, ANewRoleHasNoButtonsUntilGranted) {
  Headers admin = as("admin");
  ASSERT_EQ(
      post("/merchant-api/v1/merchant/role/save", {{"name", "收费组长"}, {"remark", ""}}, admin)["code"],
      200);
  // The id is read back by name, as only the code of the save's answer is looked at.
  std::int64_t role = roleId(admin, "name", "收费组长");
  ASSERT_NE(role, 0);
  // Moves the user out of the built-in role. Headers must be taken after this for the new role to
  // count.
  json moved = post("/merchant-api/v1/merchant/user/role/save",
                    {{"userId", userId("wangjg")}, {"roleId", role}}, admin);
  ASSERT_EQ(moved["code"], 200) << moved.dump();

  Headers staff = as("wangjg");
  EXPECT_TRUE(buttons(staff).empty());
  EXPECT_TRUE(get("/merchant-api/v1/merchant/menu/list", staff)["result"].empty());

  ASSERT_EQ(
      post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", role}, {"menuId", {108}}}, admin)["code"],
      200);
  // The headers from before the grant are replaced; the button and menu checks below both rely on
  // the new ones.
  staff = as("wangjg");
  EXPECT_EQ(buttons(staff), (std::vector<std::string>{"charge:settle", "charge:refund"}));
  json menu = get("/merchant-api/v1/merchant/menu/list", staff)["result"];
  // Exactly one entry: granting 108 opens that page and brings no other with it.
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0]["component"], "/charge-m");

  // The administrator re-granted everything carries every code it had.
  std::vector<int> all;
  json tree = get("/merchant-api/v1/merchant/menu/list", admin)["result"];
  // Only ids on the top level of the list are collected. Any page nested below one of them is
  // covered by the rule that a parent's grant includes its subtree.
  for (const auto& n : tree) all.push_back(n["id"]);
  std::int64_t adminRole = roleId(admin, "code", "admin");
  ASSERT_EQ(post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", adminRole}, {"menuId", all}},
                 admin)["code"],
            200);
  std::vector<std::string> codes = buttons(as("admin"));
  // A membership check on a sample of codes, so their order and further codes do not matter here.
  for (const char* seeded : {"sys:role:add", "sys:user:delete", "sys:dept:edit", "charge:refund",
                             "pharmacy:audit", "storage:audit"})
    EXPECT_NE(std::find(codes.begin(), codes.end(), seeded), codes.end()) << seeded;
}

TEST_F(Admin, ClassListAndTreeAnswerTypesWithTheirFinanceClasses) {
  Headers h = as("admin");
  json list = get("/dict-api/v1/project/class/list", h);
  ASSERT_EQ(list["code"], 200) << list.dump();
  // Keyed by typeCode, so the checks below do not depend on the order of the list.
  std::map<std::string, json> byType;
  for (const auto& type : list["result"]) {
    for (const char* f : {"id", "value", "dictName", "typeCode", "children"})
      EXPECT_TRUE(type.contains(f)) << f;
    byType[type["typeCode"]] = type;
  }
  for (const char* t : {"YPS", "HCS", "FWS", "WZS", "SPS", "YZS"}) EXPECT_TRUE(byType.count(t)) << t;

  std::vector<std::string> services;
  // If FWS were absent, operator[] would add a null entry and this loop would run zero times; the
  // name checks then fail instead of the test crashing.
  for (const auto& c : byType["FWS"]["children"]) services.push_back(c["dictName"]);
  for (const char* name : {"检查", "检验"})
    EXPECT_NE(std::find(services.begin(), services.end(), name), services.end()) << name;

  // The filter keeps the list form, with one type in it. An unknown type code gives an empty list,
  // not an error.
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

// The roots here are one level below those of class/list: the finance classes themselves, without
// the type around them.
TEST_F(Admin, ClassCodeAnswersTheFinanceClassesOfTheType) {
  Headers h = as("admin");
  json answer = get("/dict-api/v1/project/class/code?typeCode=FWS", h);
  ASSERT_EQ(answer["code"], 200) << answer.dump();
  std::map<std::string, json> byName;
  for (const auto& finance : answer["result"]) {
    for (const char* f : {"id", "value", "dictName", "children"}) EXPECT_TRUE(finance.contains(f)) << f;
    byName[finance["dictName"]] = finance;
  }
  // The examination and laboratory pages look for these two names among the roots.
  ASSERT_TRUE(byName.count("检查")) << answer.dump();
  ASSERT_TRUE(byName.count("检验"));
  // Neither the type's own name nor this fee name may appear among the roots.
  EXPECT_FALSE(byName.count("医疗服务"));
  EXPECT_FALSE(byName.count("检查费"));
  std::vector<std::string> exam;
  for (const auto& c : byName["检查"]["children"]) exam.push_back(c["dictName"]);
  // Compared whole, so a missing, extra or reordered child fails.
  EXPECT_EQ(exam, (std::vector<std::string>{"放射", "超声", "心电"}));

  EXPECT_TRUE(get("/dict-api/v1/project/class/code?typeCode=NONE", h)["result"].empty());
  EXPECT_EQ(get("/dict-api/v1/project/class/code?typeCode=FWS", {})["code"], 401);
}

TEST_F(Admin, InstructionsAndPackageInsertsAreFoundByTheirCodes) {
  Headers h = as("admin");
  // For a refused lookup field is null: value is then not compared, and only the code and a
  // non-empty message are checked.
  struct Case {
    std::string target;
    int code;
    const char* field;
    std::string value;
  } cases[] = {
      {"/dict-api/v1/his/description?condition=250101001&projectType=MEDICINE_SERVICE", 200, "chsName",
       "血常规"},
      {"/dict-api/v1/his/description?condition=310701001&projectType=MEDICINE_SERVICE", 200, "serviceType",
       "心电"},
      {"/dict-api/v1/his/description?condition=T000200014&projectType=0103", 200, "functionAttending",
       "补气升阳，固表止汗，利水消肿。"},
      // A service's national code is no Chinese medicine's insurance code, and the reverse.
      {"/dict-api/v1/his/description?condition=250101001&projectType=0103", 404, nullptr, ""},
      {"/dict-api/v1/his/description?condition=T000200014&projectType=MEDICINE_SERVICE", 404, nullptr, ""},
      {"/dict-api/v1/his/description?projectType=MEDICINE_SERVICE", 400, nullptr, ""},
      {"/dict-api/v1/drug/manual/info/XJ01CAA040E001010100231", 200, "drugName", "阿莫西林胶囊"},
      {"/dict-api/v1/drug/manual/info/YP1005", 200, "nationalCode", "国药准字H10900089"},
      {"/dict-api/v1/drug/manual/info/NOPE", 404, nullptr, ""},
  };
  for (const auto& c : cases) {
    json answer = get(c.target, h);
    EXPECT_EQ(answer["code"], c.code) << c.target << " " << answer.dump();
    if (c.field) {
      EXPECT_EQ(answer["result"][c.field], c.value) << c.target;
    }
    if (c.code != 200) {
      EXPECT_FALSE(answer["message"].get<std::string>().empty()) << c.target;
    }
    // Repeated without headers for each target, including those that answer 400 or 404 to a
    // logged-in user, so the login check has to come before the lookup.
    EXPECT_EQ(get(c.target, {})["code"], 401) << c.target;
  }
  json manual = get("/dict-api/v1/drug/manual/info/XJ01CAA040E001010100231", h)["result"];
  // Only the presence of the keys is required; a section may be empty.
  for (const char* f : {"drugName", "title", "spec", "nationalCode", "manufacturer", "usageDosage",
                        "ingredient", "indications", "contraindications", "precautions",
                        "pregnantAndLactatingWomenDrugUse", "elderlyDrugUse", "drugInteractions", "storage"})
    EXPECT_TRUE(manual.contains(f)) << f;
}

TEST_F(Admin, DrugCatalogueIsSearchedByApprovalNumber) {
  Headers h = as("admin");
  json both = get("/dict-api/v1/west/ch/search?condition=H20033015", h);
  ASSERT_EQ(both["code"], 200) << both.dump();
  // The search takes the number without its 国药准字 prefix, while the rows carry the full approval
  // number. Two goods share this one.
  ASSERT_EQ(both["result"].size(), 2u);
  for (const auto& row : both["result"]) {
    EXPECT_EQ(row["approvalCode"], "国药准字H20033015");
    for (const char* f :
         {"registeredProductName", "registeredOutlook", "nameOrLhoder", "realityMedicineModel",
          "productInsuranceType", "factor", "minUnit", "unit", "goodsCode", "goodsStandardCode"})
      EXPECT_TRUE(row.contains(f)) << f;
  }
  // Same approval number, different goods: the goods code is what tells the rows apart.
  EXPECT_NE(both["result"][0]["goodsCode"], both["result"][1]["goodsCode"]);
  // A record without an approval number sees the whole catalogue, western and Chinese patent alike.
  json all = get("/dict-api/v1/west/ch/search", h)["result"];
  EXPECT_GT(all.size(), both["result"].size());
  bool patent = false;
  // A Z in the approval number marks a Chinese patent medicine, where the number searched above
  // has an H. One such row is enough.
  for (const auto& row : all) patent |= row["approvalCode"].get<std::string>().find("Z") != std::string::npos;
  EXPECT_TRUE(patent);
  EXPECT_TRUE(get("/dict-api/v1/west/ch/search?condition=H00000000", h)["result"].empty());
  EXPECT_EQ(get("/dict-api/v1/west/ch/search?condition=H20033015", {})["code"], 401);
}

}  // namespace

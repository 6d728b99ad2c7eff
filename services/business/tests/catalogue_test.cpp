// The service catalogue of a fresh database, the platform and insurance catalogues its editors copy
// from, and the dictionaries the screens fill their selects with, over real HTTP.
#include <algorithm>
#include <csignal>
#include <set>

#include "common/envelope.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// The tests append /page, /detail, /save and /update to this base.
const std::string kService = "/goods-api/v1/medical/service";
const std::string kPlatform = "/dict-api/v1/medical/service/platform/search";

// Adds the look-ups by name that the tests share, so that no test writes down an id the database
// generated.
class Catalogue : public bustest::BusinessServer {
 protected:
  // The id of the seeded institution whose name ends so, as the Store-Id header carries it.
  std::string storeId(const std::string& nameEnd) {
    // The pattern has a % in front and nothing behind, so "诊所" matches a name that ends in it and
    // not one that merely contains it.
    return sqlite(
        "SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') LIKE ?",
        {"%" + nameEnd});
  }
  // Asks for one page of 100 rows, so a row past the hundredth would look absent to byName. The
  // query is appended as it stands: a caller has to url-encode values outside ASCII.
  json services(const Headers& h, const std::string& query) {
    json answer = get(kService + "/page?pageNum=1&pageSize=100&" + query, h);
    // A fatal ASSERT may stand only in a function returning void, so a refused request is reported
    // here and the test goes on.
    EXPECT_EQ(answer["code"], 200) << answer.dump();
    return answer["result"]["list"];
  }
  // The pointer leads into rows, so the caller must keep that array in a variable for as long as
  // the row is used. Of several rows with the same name the first is found; with none the answer
  // is null.
  static const json* byName(const json& rows, const std::string& name) {
    for (const auto& r : rows)
      if (r.value("projectName", "") == name) return &r;
    return nullptr;
  }
  // Keeps the order of the answer, so comparing the result as a vector also checks the sorting. A
  // row without a projectName gives an empty string and still counts.
  static std::vector<std::string> names(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.value("projectName", ""));
    return out;
  }
};

TEST_F(Catalogue, SeededServicesListWithTheirClassAndDepartmentNames) {
  Headers h = as("admin", storeId("诊所"));
  struct Case {
    int category;
    std::string name, finance, project, departments;
  } cases[] = {
      {1, "胸部X线摄影", "检查", "放射", "内科"},
      {1, "常规心电图检查", "检查", "心电", "内科、中医科"},
      {2, "血常规", "检验", "临床检验", "内科"},
      {4, "针刺", "治疗", "中医治疗", "中医科"},
      {4, "普通门诊诊察费", "其他", "诊察", "内科、中医科"},
  };
  // One request per case: the category filter is part of what is tested, since a row filed under
  // another category would not be found.
  for (const auto& c : cases) {
    json rows = services(h, "category=" + std::to_string(c.category));
    const json* row = byName(rows, c.name);
    // Has to be fatal, because the checks below dereference the row.
    ASSERT_NE(row, nullptr) << c.name << " in " << rows.dump().substr(0, 300);
    EXPECT_EQ((*row)["financeTypeName"], c.finance) << c.name;
    EXPECT_EQ((*row)["projectTypeName"], c.project) << c.name;
    EXPECT_EQ((*row)["executeDepartmentNames"], c.departments) << c.name;
    EXPECT_EQ((*row)["category"], c.category);
    // Taken over from the platform row and matched to the insurance catalogue.
    EXPECT_EQ((*row)["chsName"], c.name);
    // The default makes an absent code and an empty one fail alike.
    EXPECT_FALSE((*row).value("chsCode", "").empty()) << c.name;
    EXPECT_NE((*row)["secondLevelPrice"], nullptr) << c.name;
    // The generated code starts with letters chosen by category: JC for 1, JY for 2 and QT for the
    // rest, here category 4.
    const char* prefix = c.category == 1 ? "JC" : c.category == 2 ? "JY" : "QT";
    // rfind with position 0 tries the match at the start only, so 0 means that the code begins
    // with the prefix; found nowhere it gives npos.
    EXPECT_EQ((*row).value("projectCode", "").rfind(prefix, 0), 0u) << (*row).dump();
  }
  // Each institution sees its own catalogue: the hospital's injections are not the clinic's.
  EXPECT_EQ(byName(services(h, "category=4"), "肌肉注射"), nullptr);
  Headers hospital = as("admin", storeId("医院"));
  // Held in a variable because suture points into it; a temporary would be gone by the next line.
  const json hospitalOthers = services(hospital, "category=4");
  const json* suture = byName(hospitalOthers, "清创缝合术");
  ASSERT_NE(suture, nullptr);
  EXPECT_EQ((*suture)["financeTypeName"], "手术");
  EXPECT_EQ((*suture)["executeDepartmentNames"], "外科");

  // The names are read from the departments as they are now, and a saved service names its own.
  json depts = get("/merchant-api/v1/merchant/department/list", h)["result"];
  // Stays 0 when no department carries the code NK, which the assertion after the loop catches
  // before the id is sent.
  std::int64_t internal = 0;
  for (const auto& d : depts)
    if (d["departmentCode"] == "NK") internal = d["id"];
  ASSERT_NE(internal, 0) << depts.dump();
  // Renames 内科 to 全科 under the same id and code. This has to come after the table above, whose
  // expectations still use the old name.
  ASSERT_EQ(post("/merchant-api/v1/merchant/department/update",
                 {{"id", internal},
                  {"merchantStoreId", std::stoll(storeId("诊所"))},
                  {"departmentCode", "NK"},
                  {"departmentName", "全科"}},
                 h)["code"],
            200);
  // Two members are wrong on purpose: a financeTypeName made up by the client, and the department
  // id 999999, which does not exist. The ids also come once as text and once as a number, and the
  // save must still succeed.
  json saved = post(kService + "/save",
                    {{"category", 4},
                     {"projectName", "雾化吸入"},
                     {"financeType", "0303"},
                     {"projectType", "030301"},
                     {"financeTypeName", "客户端的名字"},
                     {"price", 8},
                     {"priceUnit", "次"},
                     {"costPrice", 3},
                     {"costPriceUnit", "次"},
                     {"projectOwnership", "1"},
                     {"status", 1},
                     {"executeDepartmentIds", {std::to_string(internal), 999999}}},
                    h);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  json others = services(h, "category=4");
  // Only the real department is named, under its new name; the id 999999 adds neither a name nor a
  // separator.
  EXPECT_EQ((*byName(others, "雾化吸入"))["executeDepartmentNames"], "全科");
  // The name belongs to finance class 0303, so the text the client sent has been passed over.
  EXPECT_EQ((*byName(others, "雾化吸入"))["financeTypeName"], "治疗");
  // This service was not saved again, yet its 内科、中医科 from the table above now reads 全科、中医科: the
  // names are not frozen in the service.
  EXPECT_EQ((*byName(others, "普通门诊诊察费"))["executeDepartmentNames"], "全科、中医科");

  // The department ids must be an array. A comma-separated text is refused as a wrong type, not
  // split.
  json refused =
      post(kService + "/save", {{"category", 4}, {"projectName", "x"}, {"executeDepartmentIds", "1,2"}}, h);
  EXPECT_EQ(refused["code"], 400);
  EXPECT_EQ(refused["message"], "参数类型错误");
}

// Every rule of the editors holds on the server, for a new service and for an update.
TEST_F(Catalogue, SavesKeepTheEditorsRules) {
  Headers h = as("admin", storeId("诊所"));
  // A body that passes as it stands, as the save further down proves. Prices are text here, while
  // the test above sends them as numbers.
  const json other = {{"category", 4},
                      {"projectName", "雾化吸入"},
                      {"financeType", "0303"},
                      {"projectType", "030301"},
                      {"price", "8"},
                      {"priceUnit", "次"},
                      {"costPrice", "3"},
                      {"costPriceUnit", "次"},
                      {"projectOwnership", "1"},
                      {"status", 1}};
  // A laboratory service needs its own finance and project class, and a sample type besides.
  // update() overwrites the first three and adds the last.
  json lab = other;
  lab.update({{"category", 2}, {"financeType", "0302"}, {"projectType", "030201"}, {"sampleType", "血液"}});
  // Each case changes one member of a valid body, which ties the message to that member. The link
  // between the classes is broken from both sides: project 030201 under finance 0303, and finance
  // 0302 over project 030301.
  struct Case {
    json base;
    const char* field;
    json value;  // null: left out
    const char* message;
  } cases[] = {
      {other, "projectName", "", "请输入项目名称"},
      {other, "financeType", nullptr, "请选择财务分类"},
      {other, "projectType", "", "请选择项目分类"},
      {other, "price", nullptr, "请输入单价"},
      {other, "priceUnit", "", "请选择单价单位"},
      {other, "costPrice", "", "请输入成本价"},
      {other, "costPriceUnit", nullptr, "请选择成本价单位"},
      {other, "projectOwnership", nullptr, "请选择项目所属"},
      {other, "projectOwnership", "9", "项目所属不正确"},
      {other, "status", nullptr, "请选择状态"},
      {other, "status", 7, "状态不正确"},
      {other, "financeType", "0399", "所选财务分类不存在"},
      {other, "projectType", "030201", "所选项目分类不属于该财务分类"},
      {other, "financeType", "0302", "所选项目分类不属于该财务分类"},
      {lab, "sampleType", "", "请选择样本类型"},
      {lab, "category", 1, "所选财务分类与项目类别不符"},
      {lab, "category", 4, "所选财务分类与项目类别不符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value.dump());
    json body = c.base;
    // Null takes the member out of the body instead of sending a JSON null. The table thus covers
    // two ways of not filling a field, left out and sent empty.
    if (c.value.is_null())
      body.erase(c.field);
    else
      body[c.field] = c.value;
    EXPECT_EQ(post(kService + "/save", body, h)["message"], c.message);
  }
  // None of the refused saves may have stored a service, whichever rule stopped it.
  EXPECT_EQ(byName(services(h, "category=4&condition=" + svc::urlEncode("雾化")), "雾化吸入"), nullptr);

  // A saved one keeps only the members of a service.
  json withExtra = other;
  withExtra["hacked"] = {{"a", 1}};
  ASSERT_EQ(post(kService + "/save", withExtra, h)["code"], 200);
  // row points into this list and is read again after the update, as the record of how the service
  // looked before it.
  const json listed = services(h, "category=4");
  const json* row = byName(listed, "雾化吸入");
  ASSERT_NE(row, nullptr);
  const std::int64_t id = (*row)["id"].get<std::int64_t>();
  EXPECT_FALSE(row->contains("hacked"));

  // An update changes what it sends and nothing else, never the category, and keeps the rules.
  json r = post(kService + "/update", {{"id", id}, {"price", "9.5"}, {"other", 1}}, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  json after = get(kService + "/detail?category=4&id=" + std::to_string(id), h)["result"];
  EXPECT_EQ(after["price"], "9.5");
  // Everything the update did not send is compared with the row listed before it. The price is
  // missing from this list because it did change.
  for (const char* f : {"projectName", "financeType", "projectType", "priceUnit", "costPrice",
                        "costPriceUnit", "projectOwnership", "status", "projectCode", "category"})
    EXPECT_EQ(after[f], (*row)[f]) << f;
  EXPECT_FALSE(after.contains("other"));
  EXPECT_EQ(post(kService + "/update", {{"id", id}, {"category", 1}}, h)["message"], "项目类别不能修改");
  EXPECT_EQ(post(kService + "/update", {{"id", id}, {"priceUnit", ""}}, h)["message"], "请选择单价单位");
  EXPECT_EQ(post(kService + "/update", {{"id", id}, {"status", 7}}, h)["message"], "状态不正确");
  // Read back after the refusals: the empty unit has not replaced the stored one.
  EXPECT_EQ(get(kService + "/detail?category=4&id=" + std::to_string(id), h)["result"]["priceUnit"], "次");
}

// The editors send the finance class's value (examination, laboratory) or "other"; a finance class
// stands for its project classes, which is what a platform row's projectType names.
TEST_F(Catalogue, PlatformSearchByProjectTypeFindsTheRowsOfThatClass) {
  Headers h = as("admin");
  // A type may be given as the code or the name of a finance class (0301, 检验) or of a project
  // class (030202, 体表手术). The condition narrows it by part of a name or by code. A type that
  // matches nothing gives an empty list, not the whole catalogue.
  struct Case {
    std::string query;
    std::vector<std::string> names;
  } cases[] = {
      {"projectType=0301",
       {"胸部X线摄影", "腹部彩色多普勒超声", "常规心电图检查", "颅脑CT平扫", "甲状腺彩色多普勒超声",
        "动态心电图"}},
      {"projectType=0301&condition=" + svc::urlEncode("心电"), {"常规心电图检查", "动态心电图"}},
      {"projectType=0302&condition=250102001", {"尿常规"}},
      {"projectType=" + svc::urlEncode("检验"),
       {"血常规", "尿常规", "肝功能", "血清葡萄糖测定", "乙型肝炎表面抗原测定"}},
      {"projectType=030202", {"肝功能", "血清葡萄糖测定"}},
      {"projectType=" + svc::urlEncode("体表手术"), {"浅表肿物切除术", "清创缝合术"}},
      {"projectType=0303&condition=" + svc::urlEncode("心电"), {}},
      {"projectType=none", {}},
  };
  for (const auto& c : cases) {
    json answer = get(kPlatform + "?" + c.query, h);
    ASSERT_EQ(answer["code"], 200) << c.query;
    // Compared as vectors, so the order of the rows must match as well.
    EXPECT_EQ(names(answer["result"]), c.names) << c.query;
  }

  // Every finance class an editor can offer finds rows, each filed under one of its project
  // classes; "other" finds everything outside examinations and laboratory tests.
  json finance = get("/dict-api/v1/project/class/code?typeCode=FWS", h)["result"];
  ASSERT_FALSE(finance.empty());
  // Gathers the names found under the finance classes other than 检查 and 检验, to be held against the
  // answer for "other".
  std::set<std::string> outside;
  for (const auto& fc : finance) {
    std::set<std::string> children;
    // A platform row carries the name of its project class, not the code, so the names are what is
    // collected.
    for (const auto& pc : fc["children"]) children.insert(pc["dictName"]);
    json rows = get(kPlatform + "?projectType=" + fc["value"].get<std::string>(), h)["result"];
    EXPECT_FALSE(rows.empty()) << fc["dictName"];
    for (const auto& r : rows) EXPECT_TRUE(children.count(r["projectType"])) << r.dump();
    if (fc["dictName"] != "检查" && fc["dictName"] != "检验")
      for (const auto& r : rows) outside.insert(r["projectName"]);
  }
  json other = get(kPlatform + "?projectType=other", h)["result"];
  std::vector<std::string> got = names(other);
  // Compared as sets, because the names in outside were gathered class by class and have lost the
  // order of the catalogue.
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), outside);
  // Two empty sets would be equal too; these names show that the answer really holds rows from
  // several classes.
  EXPECT_TRUE(byName(other, "针刺") && byName(other, "一级护理") && byName(other, "普通病房床位费"));
  EXPECT_EQ(byName(other, "血常规"), nullptr);

  EXPECT_GT(get(kPlatform, h)["result"].size(), 15u) << "no type: the whole catalogue";
  // Without the login headers the catalogue is refused.
  EXPECT_EQ(get(kPlatform)["code"], 401);
}

// Code matching looks up the insurance catalogue by the service's national code.
TEST_F(Catalogue, InsuranceCatalogueIsFoundByNationalCodeAndName) {
  Headers h = as("admin");
  const std::string url = "/dict-api/v1/chs/medical/service/search?condition=";
  const json platform = get(kPlatform, h)["result"];
  // Goes through the whole platform catalogue, so a platform row added without its insurance
  // counterpart fails here.
  for (const auto& row : platform) {
    const std::string code = row["countryCode"];
    json found = get(url + code, h)["result"];
    // The search need not put the wanted row first or answer it alone, so it is picked out by its
    // exact code. The iterator leads into found, which lives until the end of this round.
    auto match =
        std::find_if(found.begin(), found.end(), [&](const json& r) { return r["baseCode"] == code; });
    ASSERT_NE(match, found.end()) << code;
    EXPECT_EQ((*match)["chsName"], row["projectName"]);
    // Only the presence of these members is checked, not their values.
    for (const char* f : {"goodsName", "unit", "chsCode", "approval", "onlyCode"})
      EXPECT_TRUE(match->contains(f)) << f;
  }
  // The text is only part of 伤口清创缝合, so the search looks inside the goods name too.
  json byGoods = get(url + svc::urlEncode("清创缝合"), h)["result"];
  ASSERT_EQ(byGoods.size(), 1u);
  EXPECT_EQ(byGoods[0]["goodsName"], "伤口清创缝合");
  EXPECT_TRUE(get(url + "000000000", h)["result"].empty());
}

// The codes the built screens and the catalogue editors ask for. The ward keys insurance
// categories by these CHS_TYPE values.
TEST_F(Catalogue, EveryDictionaryTheScreensAskForAnswersItems) {
  Headers h = as("qiantai");
  // The family is the part of the address before /items/; the same code is not looked for in the
  // other family.
  struct Case {
    std::string family;
    std::vector<std::string> codes;
  } cases[] = {
      {"dict",
       {"DW", "ZC", "ZW", "TYPES", "CDS", "PAYMENT_TYPE", "RC005", "CHS_TYPE", "YBLX", "BQFJLX", "RC002",
        "RC026", "RC033", "PRFS"}},
      {"medical",
       {"GEND", "caty", "INSUTYPE", "PSN_CERT_TYPE", "MED_TYPE", "NATY", "FIXMEDINS_TYPE", "LIST_TYPE",
        "MEDINS_TYPE", "HI_SETL_LV"}},
  };
  for (const auto& c : cases) {
    for (const auto& code : c.codes) {
      json answer = get("/dict-api/v1/" + c.family + "/items/" + code, h);
      ASSERT_EQ(answer["code"], 200) << code;
      ASSERT_FALSE(answer["result"].empty()) << c.family << " " << code;
      // An item needs a value to send and a text to show, so neither may be blank.
      for (const auto& item : answer["result"]) {
        EXPECT_FALSE(svc::asText(item["value"]).empty()) << code;
        EXPECT_FALSE(item.value("text", "").empty()) << code;
      }
    }
  }
  std::set<std::string> chsTypes;
  const json chsType = get("/dict-api/v1/dict/items/CHS_TYPE", h)["result"];
  for (const auto& item : chsType) chsTypes.insert(item["value"]);
  // Compared as a whole set: a value added to the dictionary fails here just as a missing one
  // does.
  EXPECT_EQ(chsTypes, (std::set<std::string>{"310", "390", "07", "999"}));
}

TEST_F(Catalogue, UnknownDictionaryAnswersAnEmptyListAndIsLogged) {
  Headers h = as("qiantai");
  for (const char* url :
       {"/dict-api/v1/dict/items/NO_SUCH_DICT", "/dict-api/v1/medical/items/NO_SUCH_DICT"}) {
    json answer = get(url, h);
    EXPECT_EQ(answer["code"], 200) << url;
    EXPECT_EQ(answer["result"], json::array()) << url;
  }
  // The log is read once the server has stopped, so no request can follow this line.
  server_->stop(SIGTERM);
  // The dict family appears in the log as "general", the medical one under its own name.
  EXPECT_NE(server_->log().find("dictionary general NO_SUCH_DICT has no items"), std::string::npos)
      << server_->log();
  EXPECT_NE(server_->log().find("dictionary medical NO_SUCH_DICT has no items"), std::string::npos);
}

}  // namespace

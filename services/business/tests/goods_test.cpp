// Drug records, their code matching and the catalogue lookups of the record editor, over real HTTP
// against the server binary; the pinyin initials directly.
#include <gtest/gtest.h>

#include "fixture.h"
#include "pinyin.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kGoods = "/goods-api/v1/goods";

TEST(Pinyin, InitialsOfNames) {
  struct Case {
    const char* text;
    const char* initials;
  } cases[] = {
      {"阿莫西林胶囊", "AMXLJN"},
      {"复方甘草片", "FFGCP"},
      {"维生素C片", "WSSCP"},            // ASCII letters kept
      {"0.9%氯化钠注射液", "09LHNZSY"},  // digits kept, punctuation left out
      {"b族维生素", "BZWSS"},            // lower case raised
      {"啊", "A"},                       // the first character of level 1
      {"座", "Z"},                       // the last
      {"黄芪", "H"},                     // 芪 is beyond level 1: no initial
      {"（中药）", "ZY"},                // full-width brackets left out
      {"", ""},
      {"\xe9\x98", ""},  // a cut-off UTF-8 sequence
  };
  for (const auto& c : cases) EXPECT_EQ(business::pinyinInitials(c.text), c.initials) << c.text;
}

class Goods : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    admin_ = as("admin");
    for (const char* name : {"安康仁心诊所", "安康大药房（文一店）"}) {
      std::string id =
          sqlite("SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = ?",
                 {std::string(name)});
      stores_.push_back(id);
    }
    clinic_ = admin_;
    clinic_["Store-Id"] = stores_[0];
    drugstore_ = admin_;
    drugstore_["Store-Id"] = stores_[1];
  }
  static json tablet() {
    return {{"type", "01"},
            {"financeType", "0101"},
            {"projectType", "WESTERN_MEDICINE"},
            {"projectName", "氯沙坦钾片"},
            {"productName", "科素亚"},
            {"content", "0.05"},
            {"contentUnit", "g"},
            {"minConversion", "7"},
            {"minUnit", "片"},
            {"unit", "盒"},
            {"maxConversion", 100},
            {"maxUnit", "箱"},
            {"retailPrice", "32.5"},
            {"split", 1},
            {"splitPrice", 4.65},
            {"code", "6923456789012"},
            {"approach", "口服"},
            {"frequency", "1次/日(qd)"},
            {"category", 1},
            {"status", 1}};
  }
  json page(const std::string& query, const Headers& h) {
    return get(kGoods + "/page?pageNum=1&pageSize=100" + query, h)["result"];
  }
  // The one record of the clinic answering the keyword.
  json find(const std::string& keyword) {
    json list = get(kGoods + "/search?condition=" + keyword, clinic_)["result"];
    return list.size() == 1 ? list[0] : json();
  }
  Headers admin_, clinic_, drugstore_;
  std::vector<std::string> stores_;
};

TEST_F(Goods, SeededRecordsAreListedAndFoundByNameCodePinyinAndBarcode) {
  json all = page("", clinic_);
  EXPECT_EQ(all["total"], 40);
  EXPECT_EQ(page("", drugstore_)["total"], 40);
  json amoxicillin = page("&condition=amxl", clinic_)["list"];  // initials, any case
  ASSERT_EQ(amoxicillin.size(), 1u);
  EXPECT_EQ(amoxicillin[0]["projectCode"], "YP1001");
  EXPECT_EQ(amoxicillin[0]["spec"], "0.25g*24粒");
  EXPECT_EQ(amoxicillin[0]["typeName"], "药品");
  EXPECT_EQ(amoxicillin[0]["financeTypeName"], "西药");
  EXPECT_EQ(amoxicillin[0]["projectTypeName"], "西药");
  EXPECT_EQ(page("&condition=YP2001", drugstore_)["list"][0]["projectName"], "阿莫西林胶囊");
  EXPECT_EQ(page("&condition=HQPF", clinic_)["list"][0]["projectName"],
            "黄芪配方颗粒");  // the seed's initials
  // Filters: finance class and status; herbal pieces and granules share one finance class.
  EXPECT_EQ(page("&financeType=0103", clinic_)["total"], 8);
  EXPECT_EQ(page("&status=0", clinic_)["total"], 0);

  const std::string barcode = amoxicillin[0]["code"];
  json byCode = get(kGoods + "/byCode?code=" + barcode, clinic_);
  ASSERT_EQ(byCode["code"], 200);
  EXPECT_EQ(byCode["result"]["projectCode"], "YP1001");
  EXPECT_TRUE(get(kGoods + "/byCode?code=6900000000000", clinic_)["result"].is_null());
  EXPECT_EQ(get(kGoods + "/byCode", clinic_)["message"], "请输入条形码");
  EXPECT_EQ(get(kGoods + "/search?condition=" + barcode, clinic_)["result"].size(), 1u);
  // A keyword's wildcards are taken as they are.
  EXPECT_EQ(page("&condition=%25", clinic_)["total"], 2);  // 0.9%氯化钠注射液, 5%葡萄糖注射液
  EXPECT_EQ(page("&condition=_", clinic_)["total"], 0);
}

TEST_F(Goods, CreateUpdateAndDelete) {
  json saved = post(kGoods + "/save", tablet(), clinic_);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  EXPECT_EQ(saved["message"], "新增成功");
  json r = find("LSTJP");
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["projectCode"], "YP3041");  // after the highest seeded code
  EXPECT_EQ(r["spec"], "0.05g*7片");
  EXPECT_EQ(r["projectTypeName"], "西药");
  // Kept typed, whatever form the client used.
  EXPECT_EQ(r["minConversion"], 7);
  EXPECT_EQ(r["retailPrice"], 32.5);
  EXPECT_EQ(r["content"], 0.05);
  EXPECT_FALSE(r["updatedAt"].get<std::string>().empty());
  EXPECT_EQ(find("KSY")["id"], r["id"]);  // the trade name's initials after the space
  EXPECT_EQ(sqlite("SELECT pinyin FROM goods WHERE id = ?", {r["id"].get<std::int64_t>()}), "LSTJP KSY");

  // An edit writes the editable fields only: code, insurance match and stamps stay the server's.
  json edit = r;
  edit["retailPrice"] = "30";
  edit["content"] = "";  // the content is required again on an edit
  EXPECT_EQ(post(kGoods + "/update", edit, clinic_)["message"], "请输入含量");
  edit["content"] = 0.1;
  edit["projectCode"] = "YP0001";
  edit["chsCode"] = "X-FORGED";
  edit["chsName"] = "伪造";
  edit["spec"] = "任意";
  edit["status"] = 0;
  json updated = post(kGoods + "/update", edit, clinic_);
  ASSERT_EQ(updated["code"], 200) << updated.dump();
  json after = get(kGoods + "/detail?id=" + std::to_string(r["id"].get<std::int64_t>()), clinic_)["result"];
  EXPECT_EQ(after["projectCode"], "YP3041");
  EXPECT_EQ(after["chsCode"], "");
  EXPECT_EQ(after["chsName"], "");
  EXPECT_EQ(after["retailPrice"], 30);
  EXPECT_EQ(after["spec"], "0.1g*7片");
  EXPECT_EQ(after["status"], 0);
  EXPECT_EQ(page("&status=0", clinic_)["total"], 1);

  json gone = post(kGoods + "/delete", {{"id", r["id"]}}, clinic_);
  ASSERT_EQ(gone["code"], 200) << gone.dump();
  EXPECT_NE(get(kGoods + "/detail?id=" + std::to_string(r["id"].get<std::int64_t>()), clinic_)["code"], 200);
  EXPECT_NE(post(kGoods + "/delete", {{"id", r["id"]}}, clinic_)["code"], 200);
  // A record with stock stays: its batches refer to it.
  json stocked = find("AMXLJN");
  json refused = post(kGoods + "/delete", {{"id", stocked["id"]}}, clinic_);
  EXPECT_EQ(refused["message"], "该药品已有库存或单据记录，不能删除") << refused.dump();
  EXPECT_EQ(find("AMXLJN")["id"], stocked["id"]);
  // The deleted record's code is not handed out again.
  ASSERT_EQ(post(kGoods + "/save", tablet(), clinic_)["code"], 200);
  EXPECT_EQ(find("LSTJP")["projectCode"], "YP3042");
}

TEST_F(Goods, SpecFallsBackToTheGivenThenTheReferenceSpec) {
  // With content, its unit, the minimum packing quantity and its unit, the spec is built from them.
  json body = tablet();
  body["spec"] = "50mg*7片";
  body["codeTrustSpec"] = "参考";
  ASSERT_EQ(post(kGoods + "/save", body, clinic_)["code"], 200);
  json r = find("LSTJP");
  EXPECT_EQ(r["spec"], "0.05g*7片");
  // A record kept without a content (as the stock screens keep some) may stay so on an edit, and
  // takes the given spec, then the reference spec, then nothing.
  svc::Store store((dir_ / "business.db").string(), {});
  store.write([&](svc::Db& db) {
    db.run("UPDATE goods SET body = json_set(body, '$.content', NULL) WHERE id = ?",
           {r["id"].get<std::int64_t>()});
  });
  struct Case {
    const char *spec, *trust, *expected;
  } cases[] = {{"7片/盒", "参考", "7片/盒"}, {"", "参考", "参考"}, {"", "", ""}};
  for (const auto& c : cases) {
    r["content"] = nullptr;
    r["spec"] = c.spec;
    r["codeTrustSpec"] = c.trust;
    json answer = post(kGoods + "/update", r, clinic_);
    ASSERT_EQ(answer["code"], 200) << answer.dump();
    EXPECT_EQ(find("LSTJP")["spec"], c.expected);
  }
}

TEST_F(Goods, RequiredFieldsAndUnitRulesAnswerInTheEditorsOrder) {
  struct Case {
    json changes;
    std::string message;
  } cases[] = {
      {{{"type", ""}}, "请选择类型"},
      {{{"financeType", nullptr}}, "请选择财务分类"},
      {{{"projectType", ""}}, "请选择项目分类"},
      {{{"type", "99"}}, "类型不存在"},
      {{{"financeType", "0201"}}, "财务分类不属于所选类型"},
      {{{"projectType", "CHINESE_PATENT_MEDICINE"}}, "项目分类不属于所选财务分类"},
      {{{"projectName", ""}}, "请输入通用名"},
      {{{"content", ""}}, "请输入含量"},
      {{{"contentUnit", ""}}, "请选择含量单位"},
      {{{"financeType", "0103"}, {"projectType", "CHINESE_MEDICINE_DECOCTION_PIECES"}, {"content", nullptr}},
       "请输入剂量"},
      {{{"retailPrice", ""}}, "请输入单价"},
      {{{"retailPrice", "1.23456"}}, "单价格式错误"},
      {{{"retailPrice", -1}}, "单价格式错误"},
      {{{"minConversion", ""}}, "请输入最小包装数量"},
      {{{"minConversion", "2.5"}}, "最小包装数量须为正整数"},
      {{{"minConversion", 0}}, "最小包装数量须为正整数"},
      {{{"minUnit", ""}}, "请选择最小包装数量单位"},
      {{{"unit", ""}}, "请选择单价单位"},
      // The unit pairs, in order; a conversion of 1 (number or text) allows the same unit. The
      // fourth (big package equal to the unit) asks what the second does and never answers first.
      {{{"unit", "片"}}, "小包装单位不能最小包装数量单位相同"},
      {{{"maxUnit", "盒"}}, "小包装单位不能与大包装单位相同"},
      {{{"maxUnit", "片"}}, "大包装单位不能与最小包装数量单位相同"},
      {{{"maxConversion", ""}}, "请输入大包装换算系数"},
      {{{"maxUnit", ""}}, "请选择大包装单位"},
      {{{"approach", ""}}, "请选择用药途径"},
      {{{"approach", nullptr}, {"frequency", ""}}, "请选择用药途径"},
      {{{"frequency", nullptr}}, "请选择频次"},
      {{{"projectName", json::array()}}, "参数类型错误"},
      {{{"split", 2}}, "拆零标识错误"},
  };
  for (const auto& c : cases) {
    json body = tablet();
    for (const auto& [k, v] : c.changes.items()) body[k] = v;
    json answer = post(kGoods + "/save", body, clinic_);
    EXPECT_EQ(answer["code"], 400) << c.changes.dump();
    EXPECT_EQ(answer["message"], c.message) << c.changes.dump();
  }
  json allowed[] = {
      {{"unit", "片"}, {"minConversion", 1}},
      {{"maxUnit", "盒"}, {"maxConversion", "1"}},
      {{"maxUnit", "片"}, {"minConversion", "1"}, {"unit", "盒"}},
      {{"maxUnit", ""}, {"maxConversion", nullptr}},
      // Herbs have no route or frequency.
      {{"financeType", "0103"},
       {"projectType", "CHINESE_MEDICINE_DECOCTION_PIECES"},
       {"approach", ""},
       {"frequency", ""}},
      {{"projectType", "进口药"}},  // a new project class typed in the chooser names itself
  };
  for (const auto& changes : allowed) {
    json body = tablet();
    for (const auto& [k, v] : changes.items()) body[k] = v;
    json answer = post(kGoods + "/save", body, clinic_);
    EXPECT_EQ(answer["code"], 200) << changes.dump() << answer.dump();
  }
  json typed = page("&condition=LSTJP", clinic_)["list"][0];
  EXPECT_EQ(typed["projectType"], "进口药");
  EXPECT_EQ(typed["projectTypeName"], "进口药");
  EXPECT_EQ(page("&condition=LSTJP", clinic_)["total"], 6);
}

// A new record's insurance fields are those of the catalogue row its code names (the editor's pick);
// anything else the body says of them is not taken.
TEST_F(Goods, ANewRecordTakesItsInsuranceFieldsFromTheCatalogueRow) {
  json body = tablet();
  body["chsCode"] = "X-FORGED";
  json r = post(kGoods + "/save", body, clinic_);
  EXPECT_EQ(r["code"], 400);
  EXPECT_EQ(r["message"], "医保编码不在药品目录中，请从目录选择或对码");
  body["chsCode"] = "XC09CAX081E001010106677";
  body["chsName"] = "伪造";
  body["classAb"] = "甲类";
  body["baseCode"] = "00000000000000";
  ASSERT_EQ(post(kGoods + "/save", body, clinic_)["code"], 200);
  json picked = find("LSTJP");
  EXPECT_EQ(picked["chsCode"], "XC09CAX081E001010106677");
  EXPECT_EQ(picked["baseCode"], "86906677000015");
  EXPECT_EQ(picked["chsName"], "");
  EXPECT_EQ(picked["classAb"], "");
}

// The unit model counts the book: under stock it stays, other fields of the record still change.
TEST_F(Goods, UnitModelIsFixedWhileStockIsHeld) {
  json stocked = find("AMXLJN");  // 24粒 a 盒, 200盒 a 箱, stock in the clinic's pharmacies
  ASSERT_TRUE(stocked.is_object());
  struct Case {
    const char* field;
    json value;
  } cases[] = {
      {"minConversion", 12}, {"minUnit", "片"}, {"unit", "瓶"}, {"maxUnit", "件"}, {"maxConversion", 100}};
  for (const auto& c : cases) {
    json edit = stocked;
    edit[c.field] = c.value;
    json r = post(kGoods + "/update", edit, clinic_);
    EXPECT_EQ(r["code"], 400) << c.field;
    const std::string message = r.value("message", "");
    EXPECT_TRUE(message.ends_with("尚有该药品库存，不能修改包装单位或换算系数")) << c.field << " " << message;
  }
  json edit = stocked;
  edit["retailPrice"] = 13.5;
  edit["maxConversion"] = "200";  // the same conversion as text
  ASSERT_EQ(post(kGoods + "/update", edit, clinic_)["code"], 200);
  EXPECT_EQ(find("AMXLJN")["minConversion"], 24);
  // A record nothing holds may change its units.
  ASSERT_EQ(post(kGoods + "/save", tablet(), clinic_)["code"], 200);
  json fresh = find("LSTJP");
  fresh["minConversion"] = 14;
  EXPECT_EQ(post(kGoods + "/update", fresh, clinic_)["code"], 200);
}

TEST_F(Goods, CodeMatchingWritesTheRecordAndClearingKeepsTheClass) {
  const std::string url = kGoods + "/codeMatching";
  json r = find("AMXLJN");
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["chsCode"], "");
  json match = {{"id", r["id"]},
                {"type", r["type"]},
                {"chsName", "阿莫西林胶囊"},
                {"chsCode", "XJ01CAA040E001010100231"},
                {"classAb", "甲类"}};
  EXPECT_EQ(post(url, match, {})["code"], 401);
  // Another institution's record is not the caller's.
  EXPECT_EQ(post(url, match, drugstore_)["code"], 404);
  json done = post(url, match, clinic_);
  ASSERT_EQ(done["code"], 200) << done.dump();
  EXPECT_EQ(done["message"], "对码成功");
  json matched = find("AMXLJN");
  EXPECT_EQ(matched["chsCode"], "XJ01CAA040E001010100231");
  // The fee upload names a line by hisCode and hisName.
  EXPECT_EQ(matched["hisCode"], "XJ01CAA040E001010100231");
  EXPECT_EQ(matched["hisName"], "阿莫西林胶囊");
  EXPECT_EQ(matched["classAb"], "甲类");
  EXPECT_EQ(matched["baseCode"], "86900231000014");  // the catalogue row's standard code
  EXPECT_EQ(matched["type"], "01");

  json cleared = post(url,
                      {{"id", std::to_string(r["id"].get<std::int64_t>())},
                       {"chsName", ""},
                       {"chsCode", ""},
                       {"baseCode", ""}},
                      clinic_);
  ASSERT_EQ(cleared["code"], 200) << cleared.dump();
  EXPECT_EQ(cleared["message"], "清除成功");
  json after = find("AMXLJN");
  for (const char* f : {"chsCode", "chsName", "baseCode", "hisCode", "hisName"}) EXPECT_EQ(after[f], "") << f;
  EXPECT_EQ(after["classAb"], "甲类");

  json bad[] = {
      {{"chsName", "甲"}, {"chsCode", "X1"}},
      {{"id", 0}, {"chsName", "甲"}, {"chsCode", "X1"}},
      {{"id", "4a"}, {"chsName", "甲"}, {"chsCode", "X1"}},
      {{"id", r["id"]}, {"chsName", "甲"}, {"chsCode", json::array()}},
      {{"id", r["id"]}, {"chsName", "甲"}, {"chsCode", ""}},
      json::array(),
  };
  for (const auto& body : bad) EXPECT_EQ(post(url, body, clinic_)["code"], 400) << body.dump();
  EXPECT_EQ(find("AMXLJN")["chsName"], "");
}

TEST_F(Goods, AnotherInstitutionsRecordsStayHidden) {
  const std::string id = std::to_string(find("AMXLJN")["id"].get<std::int64_t>());
  EXPECT_EQ(get(kGoods + "/detail?id=" + id, clinic_)["code"], 200);
  EXPECT_EQ(get(kGoods + "/detail?id=" + id, drugstore_)["code"], 404);
  json r = find("AMXLJN");
  r["projectName"] = "改名";
  EXPECT_EQ(post(kGoods + "/update", r, drugstore_)["code"], 404);
  EXPECT_EQ(post(kGoods + "/delete", {{"id", r["id"]}}, drugstore_)["code"], 404);
  EXPECT_EQ(find("AMXLJN")["projectName"], "阿莫西林胶囊");
  // A user of one institution cannot name another in the header.
  Headers pharmacist = as("zhanghf");  // the drugstore and the clinic
  pharmacist["Store-Id"] = sqlite("SELECT id FROM docs WHERE kind = 'store' ORDER BY id DESC LIMIT 1");
  EXPECT_EQ(get(kGoods + "/detail?id=" + id, pharmacist)["code"], 403);
}

TEST_F(Goods, EditorLookups) {
  // The drug library by barcode, then the catalogue by the approval number it gives.
  json entry = get("/dict-api/v1/drug/library/code?code=6921168509256", clinic_);
  ASSERT_EQ(entry["code"], 200) << entry.dump();
  for (const char* f :
       {"id", "name", "manuName", "storage", "trademark", "approval", "spec", "basis", "character", "purpose",
        "dosage", "taboo", "consideration", "other", "updatedAt", "updatedBy"})
    EXPECT_TRUE(entry["result"].contains(f)) << f;
  EXPECT_EQ(get("/dict-api/v1/drug/library/code?code=1", clinic_)["code"], 404);
  EXPECT_EQ(get("/dict-api/v1/drug/library/code", clinic_)["code"], 400);

  const std::string approval = entry["result"]["approval"];
  json rows = get("/dict-api/v1/his/search?pageNum=1&pageSize=20&projectType=WESTERN_MEDICINE&condition=" +
                      approval.substr(approval.size() - 9),
                  clinic_)["result"]["list"];
  ASSERT_FALSE(rows.empty());
  for (const char* f : {"abClass", "productName", "chsCode", "spec", "num", "minUnit", "maxUnit", "approval",
                        "enterprise", "content", "contentUnit"})
    EXPECT_TRUE(rows[0].contains(f)) << f;
  // The class of the record being made narrows the catalogue; a typed class does not.
  json herbs =
      get("/dict-api/v1/his/search?projectType=CHINESE_MEDICINE_DECOCTION_PIECES", clinic_)["result"];
  ASSERT_FALSE(herbs["list"].empty());
  for (const auto& row : herbs["list"]) EXPECT_EQ(row["projectType"], "CHINESE_MEDICINE_DECOCTION_PIECES");
  EXPECT_GT(get("/dict-api/v1/his/search?projectType=新分类", clinic_)["result"]["total"], herbs["total"]);

  // Several insurance catalogue rows share a seeded drug's approval number.
  json r = find("BLFHSJN");
  json candidates = get("/dict-api/v1/west/ch/search?condition=" + r["approval"].get<std::string>(), clinic_);
  EXPECT_GE(candidates["result"].size(), 2u) << r.dump();
}

}  // namespace

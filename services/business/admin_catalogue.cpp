// The platform price catalogue and the national insurance service catalogue that the service
// catalogue editors search (fixed rows of this stand-in, searched by keyword), and the class tree
// that files drugs, materials and services: types, their finance classes, their project classes.
#include "admin.h"

namespace business {

namespace {

const char* kPlatformRows = R"([
 {"id": 9001, "projectName": "血常规", "projectType": "检验费", "unit": "次", "serverType": "检验", "receiptFee": "化验费",
  "sellingPrice": 20, "firstLevelPrice": 18, "secondLevelPrice": 20, "thirdLevelPrice": 22, "countryCode": "250101001",
  "chsPriceLimit": 22, "chsPay": "甲类", "projectContent": "含五分类", "exceptContent": "", "state": ""},
 {"id": 9002, "projectName": "尿常规", "projectType": "检验费", "unit": "次", "serverType": "检验", "receiptFee": "化验费",
  "sellingPrice": 10, "firstLevelPrice": 8, "secondLevelPrice": 10, "thirdLevelPrice": 12, "countryCode": "250102001",
  "chsPriceLimit": 12, "chsPay": "甲类", "projectContent": "", "exceptContent": "", "state": ""},
 {"id": 9003, "projectName": "肝功能", "projectType": "检验费", "unit": "项", "serverType": "检验", "receiptFee": "化验费",
  "sellingPrice": 60, "firstLevelPrice": 50, "secondLevelPrice": 60, "thirdLevelPrice": 70, "countryCode": "250301001",
  "chsPriceLimit": 70, "chsPay": "乙类", "projectContent": "", "exceptContent": "", "state": ""},
 {"id": 9004, "projectName": "胸部X线摄影", "projectType": "检查费", "unit": "次", "serverType": "放射", "receiptFee": "检查费",
  "sellingPrice": 80, "firstLevelPrice": 70, "secondLevelPrice": 80, "thirdLevelPrice": 90, "countryCode": "210102015",
  "chsPriceLimit": 90, "chsPay": "甲类", "projectContent": "正侧位", "exceptContent": "", "state": ""},
 {"id": 9005, "projectName": "腹部彩色多普勒超声", "projectType": "检查费", "unit": "次", "serverType": "超声", "receiptFee": "检查费",
  "sellingPrice": 150, "firstLevelPrice": 130, "secondLevelPrice": 150, "thirdLevelPrice": 170, "countryCode": "220600001",
  "chsPriceLimit": 170, "chsPay": "乙类", "projectContent": "肝胆胰脾", "exceptContent": "", "state": ""},
 {"id": 9006, "projectName": "常规心电图检查", "projectType": "检查费", "unit": "次", "serverType": "心电", "receiptFee": "检查费",
  "sellingPrice": 25, "firstLevelPrice": 20, "secondLevelPrice": 25, "thirdLevelPrice": 30, "countryCode": "310701001",
  "chsPriceLimit": 30, "chsPay": "甲类", "projectContent": "十二导联", "exceptContent": "", "state": ""},
 {"id": 9007, "projectName": "静脉输液", "projectType": "治疗费", "unit": "组", "serverType": "治疗", "receiptFee": "治疗费",
  "sellingPrice": 8, "firstLevelPrice": 6, "secondLevelPrice": 8, "thirdLevelPrice": 10, "countryCode": "120400006",
  "chsPriceLimit": 10, "chsPay": "甲类", "projectContent": "", "exceptContent": "", "state": ""},
 {"id": 9008, "projectName": "针刺", "projectType": "治疗费", "unit": "次", "serverType": "中医治疗", "receiptFee": "治疗费",
  "sellingPrice": 30, "firstLevelPrice": 25, "secondLevelPrice": 30, "thirdLevelPrice": 35, "countryCode": "430000001",
  "chsPriceLimit": 35, "chsPay": "乙类", "projectContent": "", "exceptContent": "", "state": ""}
])";

const char* kChsRows = R"([
 {"goodsName": "血细胞分析", "unit": "次", "chsName": "血常规", "chsCode": "001202000010000-250101001", "approval": "", "baseCode": "250101001", "onlyCode": "C250101001"},
 {"goodsName": "尿液分析", "unit": "次", "chsName": "尿常规", "chsCode": "001202000020000-250102001", "approval": "", "baseCode": "250102001", "onlyCode": "C250102001"},
 {"goodsName": "肝功能检测", "unit": "项", "chsName": "肝功能", "chsCode": "001203000010000-250301001", "approval": "", "baseCode": "250301001", "onlyCode": "C250301001"},
 {"goodsName": "X线摄影", "unit": "次", "chsName": "胸部X线摄影", "chsCode": "001102000150000-210102015", "approval": "", "baseCode": "210102015", "onlyCode": "C210102015"},
 {"goodsName": "彩色多普勒超声检查", "unit": "次", "chsName": "腹部彩色多普勒超声", "chsCode": "001106000010000-220600001", "approval": "", "baseCode": "220600001", "onlyCode": "C220600001"},
 {"goodsName": "心电图检查", "unit": "次", "chsName": "常规心电图检查", "chsCode": "003107010010000-310701001", "approval": "", "baseCode": "310701001", "onlyCode": "C310701001"},
 {"goodsName": "静脉输液", "unit": "组", "chsName": "静脉输液", "chsCode": "001204000060000-120400006", "approval": "", "baseCode": "120400006", "onlyCode": "C120400006"},
 {"goodsName": "普通针刺", "unit": "次", "chsName": "针刺", "chsCode": "004300000010000-430000001", "approval": "", "baseCode": "430000001", "onlyCode": "C430000001"}
])";

bool has(const Json& row, const char* field, const std::string& needle) {
  return row.contains(field) && svc::asText(row[field]).find(needle) != std::string::npos;
}

}  // namespace

void catalogueRoutes(App& app, svc::Router& r) {
  static const Json platform = Json::parse(kPlatformRows);
  static const Json chs = Json::parse(kChsRows);

  // Level 1 of the stored tree is the type (its typeCode names it), level 2 the finance classes.
  auto classes = [&app]() {
    auto q = app.store().db().query("SELECT body FROM trees WHERE name = 'projectClassList'");
    Json all = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::array();
    return all.is_array() ? all : Json::array();
  };

  r.add("GET", "/dict-api/v1/project/class/list", withIdentity(app, [classes](Request& req, const Identity&) {
          std::string typeCode = req.queryValue("typeCode");
          Json out = Json::array();
          for (const auto& type : classes())
            if (typeCode.empty() || type.value("typeCode", "") == typeCode) out.push_back(type);
          return svc::ok(out);
        }));

  r.add("GET", "/dict-api/v1/project/class/tree",
        withIdentity(app, [classes](Request&, const Identity&) { return svc::ok(classes()); }));

  r.add("GET", "/dict-api/v1/medical/service/platform/search",
        withIdentity(app, [](Request& req, const Identity&) {
          std::string cond = req.queryValue("condition");
          std::string type = req.queryValue("projectType");
          Json out = Json::array();
          for (const auto& row : platform) {
            if (!cond.empty() && !has(row, "projectName", cond) && !has(row, "countryCode", cond)) continue;
            if (!type.empty() && row.value("projectType", "") != type) continue;
            out.push_back(row);
          }
          return svc::ok(out);
        }));

  r.add("GET", "/dict-api/v1/chs/medical/service/search",
        withIdentity(app, [](Request& req, const Identity&) {
          std::string cond = req.queryValue("condition");
          Json out = Json::array();
          for (const auto& row : chs) {
            if (cond.empty() || has(row, "chsName", cond) || has(row, "goodsName", cond) ||
                has(row, "chsCode", cond))
              out.push_back(row);
          }
          return svc::ok(out);
        }));
}

}  // namespace business

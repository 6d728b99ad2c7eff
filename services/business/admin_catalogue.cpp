// The platform price catalogue, the national insurance service and drug catalogues, package
// inserts and instruction texts that the catalogue and drug screens look up (fixed rows of this
// stand-in), the class tree that files drugs, materials and services, and drug code matching.
#include <optional>

#include "admin.h"

namespace business {

namespace {

// Parsed once into a static array by catalogueRoutes, so a malformed row throws while routes are
// being registered, not during a request. The raw string ends at the first closing parenthesis
// followed directly by a double quote, so no value may end in an ASCII parenthesis; full-width
// ones are fine. In these rows sellingPrice equals secondLevelPrice and chsPriceLimit equals
// thirdLevelPrice (20 and 22 for id 9001), but no code here enforces that.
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

// These rows pair with the platform rows by code: baseCode repeats a platform countryCode, chsCode
// ends in it after the hyphen, and onlyCode is it with a C in front. For example 250101001 gives
// 001202000010000-250101001 and C250101001. No code here joins the two tables, so a change to a
// code has to be made in both.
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

// National western and Chinese patent drug catalogue rows that drug code matching proposes by
// approval number. Two strengths of one product share their approval number.
const char* kWestChRows = R"([
 {"registeredProductName": "阿莫西林胶囊", "projectName": "阿莫西林胶囊", "registeredOutlook": "0.25g*24粒", "nameOrLhoder": "东江制药有限公司",
  "realityMedicineModel": "胶囊剂", "productInsuranceType": "甲类", "factor": 24, "minUnit": "粒", "unit": "盒",
  "approvalCode": "国药准字H20033015", "goodsCode": "XJ01CAA040E001010100231", "goodsStandardCode": "86900231000014"},
 {"registeredProductName": "阿莫西林胶囊", "projectName": "阿莫西林胶囊", "registeredOutlook": "0.5g*12粒", "nameOrLhoder": "东江制药有限公司",
  "realityMedicineModel": "胶囊剂", "productInsuranceType": "甲类", "factor": 12, "minUnit": "粒", "unit": "盒",
  "approvalCode": "国药准字H20033015", "goodsCode": "XJ01CAA040E001020100231", "goodsStandardCode": "86900231000021"},
 {"registeredProductName": "布洛芬缓释胶囊", "projectName": "布洛芬缓释胶囊", "registeredOutlook": "0.3g*20粒", "nameOrLhoder": "青岚药业股份有限公司",
  "realityMedicineModel": "缓释胶囊", "productInsuranceType": "乙类", "factor": 20, "minUnit": "粒", "unit": "盒",
  "approvalCode": "国药准字H10900089", "goodsCode": "XM01AEB039E010010100418", "goodsStandardCode": "86900418000036"},
 {"registeredProductName": "盐酸二甲双胍片", "projectName": "盐酸二甲双胍片", "registeredOutlook": "0.25g*48片", "nameOrLhoder": "南屏制药厂",
  "realityMedicineModel": "片剂", "productInsuranceType": "甲类", "factor": 48, "minUnit": "片", "unit": "盒",
  "approvalCode": "国药准字H31020315", "goodsCode": "XA10BAE010A001010100562", "goodsStandardCode": "86900562000047"},
 {"registeredProductName": "复方丹参片", "projectName": "复方丹参片", "registeredOutlook": "0.32g*60片", "nameOrLhoder": "云岭中药有限公司",
  "realityMedicineModel": "片剂", "productInsuranceType": "甲类", "factor": 60, "minUnit": "片", "unit": "瓶",
  "approvalCode": "国药准字Z44023372", "goodsCode": "ZA12AAF0213010100775", "goodsStandardCode": "86900775000052"},
 {"registeredProductName": "板蓝根颗粒", "projectName": "板蓝根颗粒", "registeredOutlook": "10g*20袋", "nameOrLhoder": "云岭中药有限公司",
  "realityMedicineModel": "颗粒剂", "productInsuranceType": "甲类", "factor": 20, "minUnit": "袋", "unit": "包",
  "approvalCode": "国药准字Z11020357", "goodsCode": "ZA01BAB0063020100775", "goodsStandardCode": "86900775000069"}
])";

// Package inserts, found by the insurance code or by the record's own code.
const char* kDrugManuals = R"([
 {"chsCode": "XJ01CAA040E001010100231", "code": "YP1001", "drugName": "阿莫西林胶囊", "title": "阿莫西林胶囊", "spec": "0.25g*24粒",
  "nationalCode": "国药准字H20033015", "manufacturer": "东江制药有限公司",
  "usageDosage": "口服。成人一次0.5g，每6～8小时1次，一日剂量不超过4g。", "ingredient": "本品主要成份为阿莫西林。",
  "indications": "适用于敏感菌所致的中耳炎、鼻窦炎、咽炎、扁桃体炎等上呼吸道感染。", "contraindications": "青霉素过敏及青霉素皮肤试验阳性患者禁用。",
  "precautions": "用药前必须详细询问药物过敏史并进行青霉素皮肤试验。", "pregnantAndLactatingWomenDrugUse": "孕妇仅在确有必要时应用。",
  "elderlyDrugUse": "老年人应根据肾功能情况调整用药剂量。", "drugInteractions": "丙磺舒可延缓本品经肾排泄。", "storage": "遮光，密封保存。"},
 {"chsCode": "XM01AEB039E010010100418", "code": "YP1002", "drugName": "布洛芬缓释胶囊", "title": "布洛芬缓释胶囊", "spec": "0.3g*20粒",
  "nationalCode": "国药准字H10900089", "manufacturer": "青岚药业股份有限公司",
  "usageDosage": "口服。成人一次1粒，一日2次（早晚各一次）。", "ingredient": "本品主要成份为布洛芬。",
  "indications": "用于缓解轻至中度疼痛如头痛、关节痛、牙痛，也用于普通感冒或流行性感冒引起的发热。", "contraindications": "对其他非甾体抗炎药过敏者禁用。",
  "precautions": "", "pregnantAndLactatingWomenDrugUse": "孕妇及哺乳期妇女慎用。", "elderlyDrugUse": "",
  "drugInteractions": "与其他解热、镇痛、抗炎药物同用时可增加胃肠道不良反应。", "storage": "密封保存。"},
 {"chsCode": "XA10BAE010A001010100562", "code": "YP1003", "drugName": "盐酸二甲双胍片", "title": "盐酸二甲双胍片", "spec": "0.25g*48片",
  "nationalCode": "国药准字H31020315", "manufacturer": "南屏制药厂", "usageDosage": "口服。开始一次0.25g，一日2～3次，餐中或餐后服用。",
  "ingredient": "", "indications": "用于单纯饮食控制不满意的2型糖尿病患者。", "contraindications": "",
  "precautions": "", "pregnantAndLactatingWomenDrugUse": "", "elderlyDrugUse": "65岁以上老年患者慎用。",
  "drugInteractions": "", "storage": ""}
])";

// Instruction texts: medical services by national code, Chinese medicines by insurance code.
const char* kServiceDescriptions = R"([
 {"projectCode": "FW0001", "countryCode": "250101001", "chsCode": "001202000010000-250101001", "chsName": "血常规", "serviceType": "检验",
  "projectContent": "含五分类", "exceptContent": "", "state": "静脉血或末梢血标本"},
 {"projectCode": "FW0004", "countryCode": "210102015", "chsCode": "001102000150000-210102015", "chsName": "胸部X线摄影", "serviceType": "放射",
  "projectContent": "正侧位", "exceptContent": "数字化摄影另计", "state": ""},
 {"projectCode": "FW0006", "countryCode": "310701001", "chsCode": "003107010010000-310701001", "chsName": "常规心电图检查", "serviceType": "心电",
  "projectContent": "十二导联", "exceptContent": "", "state": "含床旁检查"}
])";

// Searched by exact chsCode. The rows carry no countryCode, which is why the description handler
// switches its key together with its table. A matching row is returned whole, so a field added
// here reaches the client without further code.
const char* kHerbDescriptions = R"([
 {"projectCode": "ZY0001", "chsCode": "T000200014", "chsName": "黄芪", "chsPriceLimit": 0.12, "chsPay": "甲类", "projectName": "黄芪片",
  "functionAttending": "补气升阳，固表止汗，利水消肿。", "safeDose": "9～30g", "flavor": "甘，微温", "productionMethod": "除去杂质，润透，切厚片，干燥。",
  "efficacyType": "补虚药", "rawMaterial": "豆科植物蒙古黄芪的干燥根"},
 {"projectCode": "ZY0002", "chsCode": "T000500032", "chsName": "当归", "chsPriceLimit": 0.25, "chsPay": "乙类", "projectName": "当归片",
  "functionAttending": "补血活血，调经止痛，润肠通便。", "safeDose": "6～12g", "flavor": "甘、辛，温", "productionMethod": "除去杂质，洗净，润透，切薄片，晒干。",
  "efficacyType": "补虚药", "rawMaterial": "伞形科植物当归的干燥根"}
])";

// A goods id: a positive integer, as a number or as digits in a text.
std::optional<std::int64_t> goodsId(const Json& body) {
  // The presence test has to come first: the JSON library's const operator[] requires the key to
  // exist.
  if (!body.contains("id")) return std::nullopt;
  const Json& v = body["id"];
  // True for signed and unsigned integers but not for 5.0, which is stored as a float and ends up
  // refused below.
  if (v.is_number_integer()) {
    // An unsigned value above the int64 range turns negative in this conversion:
    // 18446744073709551615 becomes -1 and is then refused by the sign test.
    std::int64_t id = v.get<std::int64_t>();
    return id > 0 ? std::optional(id) : std::nullopt;
  }
  // Null, booleans, floats, arrays and objects all stop here and count as no id.
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  // Eighteen digits reach at most 999999999999999999, below the int64 maximum of about 9.22e18, so
  // stoll cannot throw out_of_range. The cost is that 19-digit texts are refused even when they
  // would fit.
  if (s.empty() || s.size() > 18) return std::nullopt;
  // Checking each character keeps out signs, blanks and trailing letters, which stoll would
  // otherwise accept or silently cut off: "+5", " 5" and "5a" all give no id.
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t id = std::stoll(s);
  // Leading zeros are accepted, so "007" gives 7, while "0" and "000" are refused like the number
  // 0.
  return id > 0 ? std::optional(id) : std::nullopt;
}

// Substring test on one field, used by the search handlers. An empty needle would match any row
// that has the field, so the callers handle an empty condition themselves before relying on this.
bool has(const Json& row, const char* field, const std::string& needle) {
  // The comparison is by bytes and case-sensitive, and a row without the field simply does not
  // match. On the platform rows, "2501" in countryCode finds 250101001 and 250102001 but not
  // 250301001.
  return row.contains(field) && svc::asText(row[field]).find(needle) != std::string::npos;
}

}  // namespace

// Parses the fixed tables and registers the handlers on the router. Several handlers keep a
// reference to app, so app must outlive the router. The fixed tables answer from memory, the class
// tree is read from the database on each request, and code matching is the one route here that
// writes.
void catalogueRoutes(App& app, svc::Router& r) {
  // Static storage is what lets the handlers below use the table without capturing it, and keeps
  // it alive after this function returns. A plain local would have to be copied into each lambda.
  static const Json platform = Json::parse(kPlatformRows);
  static const Json chs = Json::parse(kChsRows);

  // Level 1 of the stored tree is the type (its typeCode names it), level 2 the finance classes.
  auto classes = [&app]() {
    // Queried anew for each request, so a changed tree shows without a restart. The row is chosen
    // by name alone, with no merchant in the condition, so callers of different merchants read the
    // same tree.
    auto q = app.store().db().query("SELECT body FROM trees WHERE name = 'projectClassList'");
    // With these arguments the parser returns a discarded value instead of throwing on bad text.
    // That value is not an array, so the next line turns it into an empty one, the same result as
    // when the row is absent.
    Json all = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::array();
    return all.is_array() ? all : Json::array();
  };

  // Lists the type nodes of the tree with their children still attached. An empty typeCode keeps
  // them all; otherwise the code must match exactly, and a node without a typeCode drops out.
  r.add("GET", "/dict-api/v1/project/class/list", withIdentity(app, [classes](Request& req, const Identity&) {
          std::string typeCode = req.queryValue("typeCode");
          Json out = Json::array();
          for (const auto& type : classes())
            if (typeCode.empty() || type.value("typeCode", "") == typeCode) out.push_back(type);
          return svc::ok(out);
        }));

  // The whole stored tree, unfiltered; an absent or unreadable tree gives an empty array, not an
  // error.
  r.add("GET", "/dict-api/v1/project/class/tree",
        withIdentity(app, [classes](Request&, const Identity&) { return svc::ok(classes()); }));

  // The finance classes of one type (level 2 of the stored tree), each with its project classes.
  r.add("GET", "/dict-api/v1/project/class/code", withIdentity(app, [classes](Request& req, const Identity&) {
          std::string typeCode = req.queryValue("typeCode");
          Json out = Json::array();
          // The array returned by classes() is a temporary, but the range-for keeps it alive until
          // the loop ends, so the references to its nodes stay valid.
          for (const auto& type : classes()) {
            if (!typeCode.empty() && type.value("typeCode", "") != typeCode) continue;
            // A type with no children list contributes nothing. contains() must run before the
            // index, because the const operator[] may not be used on an absent key.
            if (!type.contains("children") || !type["children"].is_array()) continue;
            // The children go into one flat list without their parent. With no typeCode, two types
            // holding 2 and 3 finance classes give 5 entries in tree order.
            for (const auto& finance : type["children"]) out.push_back(finance);
          }
          return svc::ok(out);
        }));

  // Both filters are optional and combine: the condition is a substring of name or national code,
  // the type an exact match. "常规" alone finds ids 9001, 9002 and 9006; adding projectType 检查费
  // leaves 9006. No match is a success with an empty array.
  r.add("GET", "/dict-api/v1/medical/service/platform/search",
        withIdentity(app, [](Request& req, const Identity&) {
          std::string cond = req.queryValue("condition");
          std::string type = req.queryValue("projectType");
          Json out = Json::array();
          for (const auto& row : platform) {
            // The emptiness test must stay in front: it is what makes a search without a condition
            // list the catalogue.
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
            // The goods name is searched as well as the insurance name, so "血细胞" finds the row
            // whose chsName is 血常规. A bare national code also works, because it is the tail of
            // chsCode. onlyCode is not searched, so "C250101001" finds nothing.
            if (cond.empty() || has(row, "chsName", cond) || has(row, "goodsName", cond) ||
                has(row, "chsCode", cond))
              out.push_back(row);
          }
          return svc::ok(out);
        }));

  // Parsed here, ahead of the handlers that use them, under the same rule as the two tables above:
  // static, and throwing at registration if the text is malformed.
  static const Json westCh = Json::parse(kWestChRows);
  static const Json manuals = Json::parse(kDrugManuals);
  static const Json services = Json::parse(kServiceDescriptions);
  static const Json herbs = Json::parse(kHerbDescriptions);

  // A service is described by its national code; any other kind is a Chinese medicine, described
  // by its insurance code.
  r.add("GET", "/dict-api/v1/his/description", withIdentity(app, [](Request& req, const Identity&) {
          std::string cond = req.queryValue("condition");
          // An empty code must be refused before the loop, since a row lacking the key reads as ""
          // there and would count as a match.
          if (cond.empty()) return badRequest("缺少编码");
          // Any other projectType, an absent one included, selects the Chinese medicines.
          bool service = req.queryValue("projectType") == "MEDICINE_SERVICE";
          const Json& rows = service ? services : herbs;
          // Table and key have to change together. Service rows also hold a chsCode, but it is not
          // consulted: 250101001 finds the blood count text, while 001202000010000-250101001 sent
          // as a service gets the 404.
          const char* key = service ? "countryCode" : "chsCode";
          for (const auto& row : rows)
            if (row.value(key, "") == cond) return svc::ok(row);
          // Unlike the searches, which answer with an empty list, a lookup of one text reports a
          // miss as 404.
          return svc::fail(404, "暂无说明信息");
        }));

  r.add("GET", "/dict-api/v1/drug/manual/info/:code", withIdentity(app, [](Request& req, const Identity&) {
          const std::string& code = req.params["code"];
          // The limit counts bytes, not characters. The empty test matters for the loop below,
          // where a row without one of the two codes reads as "" and would match.
          if (code.empty() || code.size() > 64) return badRequest("药品编码错误");
          // Either code leads to the same insert: YP1001 and XJ01CAA040E001010100231 both give the
          // 0.25g amoxicillin one. The match is exact, so the 0.5g strength,
          // XJ01CAA040E001020100231, gets the 404. The first matching row wins, so codes should
          // stay unique across both fields.
          for (const auto& row : manuals)
            if (row.value("chsCode", "") == code || row.value("code", "") == code) return svc::ok(row);
          return svc::fail(404, "暂无说明书信息");
        }));

  // By approval number; an empty number lists the whole catalogue.
  r.add("GET", "/dict-api/v1/west/ch/search", withIdentity(app, [](Request& req, const Identity&) {
          std::string cond = req.queryValue("condition");
          Json out = Json::array();
          // A partial number is enough: "H20033015" without its 国药准字 prefix returns both
          // amoxicillin strengths, and choosing between them is left to the caller. Names and
          // goodsCode are not searched.
          for (const auto& row : westCh)
            if (cond.empty() || has(row, "approvalCode", cond)) out.push_back(row);
          return svc::ok(out);
        }));

  // Matching writes the insurance name, code and class; clearing (name and code empty) empties
  // the name, code and base code and keeps the class.
  r.add("POST", "/goods-api/v1/goods/codeMatching",
        withIdentity(app, [&app](Request& req, const Identity& who) {
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          // One empty result stands for a missing, mistyped, zero or negative id, so all of these
          // get the same message.
          auto id = goodsId(*body);
          if (!id) return badRequest("请选择药品");
          auto type = textField(*body, "type");
          auto chsName = textField(*body, "chsName");
          auto chsCode = textField(*body, "chsCode");
          auto classAb = textField(*body, "classAb");
          auto baseCode = textField(*body, "baseCode");
          // This must precede the lines below, which dereference the optionals without testing
          // them again.
          if (!type || !chsName || !chsCode || !classAb || !baseCode) return badRequest("参数类型错误");
          // Name and code decide the mode together: both empty clears, both filled matches, and
          // one without the other is refused by the next two checks. A classAb or baseCode sent
          // along does not affect the choice.
          bool clearing = chsName->empty() && chsCode->empty();
          if (!clearing && chsCode->empty()) return badRequest("请选择医保目录");
          if (!clearing && chsName->empty()) return badRequest("医保名称不能为空");
          app.store().write([&](svc::Db& db) {
            if (clearing) {
              // Clearing is an upsert too, so a goods item that was never matched gains a blank
              // row holding its type. On an existing row type and class_ab are left out of the
              // update and keep their values: a row with class 甲类 still has it afterwards. The
              // classAb and baseCode of the request are not used.
              db.run(
                  "INSERT INTO goods_codes (merchant_id, goods_id, type, chs_name, chs_code, class_ab, "
                  "base_code, "
                  "updated_at) VALUES (?, ?, ?, '', '', '', '', ?) ON CONFLICT (merchant_id, goods_id) DO "
                  "UPDATE "
                  "SET chs_name = '', chs_code = '', base_code = '', updated_at = excluded.updated_at",
                  {who.merchantId, *id, *type, nowSeconds()});
            } else {
              // One row per merchant and goods item: the conflict target needs a unique constraint
              // on that pair, and a second match overwrites the first. excluded names the row that
              // was about to be inserted. The merchant comes from the caller's identity, not from
              // the body, so a request reaches only its own merchant's rows.
              db.run(
                  "INSERT INTO goods_codes (merchant_id, goods_id, type, chs_name, chs_code, class_ab, "
                  "base_code, "
                  "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (merchant_id, goods_id) DO UPDATE "
                  "SET type = excluded.type, chs_name = excluded.chs_name, chs_code = excluded.chs_code, "
                  "class_ab = excluded.class_ab, base_code = excluded.base_code, updated_at = "
                  "excluded.updated_at",
                  {who.merchantId, *id, *type, *chsName, *chsCode, *classAb, *baseCode, nowSeconds()});
            }
          });
          // Both modes answer without data; only the message tells them apart.
          return svc::ok(nullptr, clearing ? "清除成功" : "对码成功");
        }));
}

}  // namespace business

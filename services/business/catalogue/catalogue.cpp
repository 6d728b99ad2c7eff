// The platform price catalogue, the national insurance service and drug catalogues, package
// inserts and instruction texts that the catalogue and drug screens look up (the fixed rows of
// seed/catalogue.json), the drug library behind barcode scans and the drug catalogue of the record
// editor, the class tree that files drugs, materials and services, and drug code matching.
#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/text_index.h"
#include "fields.h"
#include "helpers.h"
#include "pharmacy/pharmacy.h"

namespace business {

namespace {

using svc::ok;

const Json& rows(App& app, const char* name) {
  static const Json none = Json::array();
  const Json& all = app.fixed("catalogue");
  return all.contains(name) && all[name].is_array() ? all[name] : none;
}

// Level 1 of the stored tree is the type (its typeCode names it), level 2 the finance classes.
Json classes(App& app) { return app.tree("projectClassList"); }

Response classList(App& app, const Request& req, const Identity&) {
  std::string typeCode = req.queryValue("typeCode");
  Json out = Json::array();
  for (const auto& type : classes(app))
    if (typeCode.empty() || type.value("typeCode", "") == typeCode) out.push_back(type);
  return ok(out);
}

Response classTree(App& app, const Request&, const Identity&) { return ok(classes(app)); }

// The finance classes of one type (level 2 of the stored tree), each with its project classes.
Response financeClasses(App& app, const Request& req, const Identity&) {
  std::string typeCode = req.queryValue("typeCode");
  Json out = Json::array();
  for (const auto& type : classes(app)) {
    if (!typeCode.empty() && type.value("typeCode", "") != typeCode) continue;
    if (!type.contains("children") || !type["children"].is_array()) continue;
    for (const auto& finance : type["children"]) out.push_back(finance);
  }
  return ok(out);
}

const Json& childrenOf(const Json& node) {
  static const Json none = Json::array();
  return node.contains("children") && node["children"].is_array() ? node["children"] : none;
}

// Examinations and laboratory tests have pages of their own; the other-services page has the rest.
bool hasOwnPage(const std::string& financeName) {
  return financeName == "检查" || financeName == "化验" || financeName == "检验";
}

// The project class names (what a platform row's projectType holds) that a search's projectType
// asks for: a finance class, by value or name, stands for all its project classes; a project class,
// by value or name, for itself; "other" for the project classes of every finance class without a
// page of its own. A text the tree does not know is matched as it is.
std::set<std::string> projectClassesAsked(const Json& finance, const std::string& type) {
  std::set<std::string> names;
  bool known = false;
  for (const auto& fc : finance) {
    const std::string name = textOf(fc, "dictName");
    bool whole = type == "other" ? !hasOwnPage(name) : textOf(fc, "value") == type || name == type;
    known = known || whole;
    for (const auto& pc : childrenOf(fc)) {
      const std::string project = textOf(pc, "dictName");
      if (whole || textOf(pc, "value") == type || project == type) {
        names.insert(project);
        known = true;
      }
    }
  }
  if (!known) names.insert(type);
  return names;
}

// The platform rows as the search reads them: the two searched fields in one text index and the
// row's JSON text, made once (the catalogue is fixed for the server's life), so that a search copies
// nothing it does not answer.
struct PlatformIndex {
  struct Row {
    std::string name, countryCode, projectType, text;
  };
  std::vector<Row> rows;
  TextIndex searched;  // name, countryCode
};

const PlatformIndex& platformIndex(App& app) {
  static const PlatformIndex index = [&] {
    PlatformIndex out;
    for (const auto& row : rows(app, "platformServices")) {
      out.rows.push_back(
          {textOf(row, "projectName"), textOf(row, "countryCode"), textOf(row, "projectType"), row.dump()});
      out.searched.add({out.rows.back().name, out.rows.back().countryCode});
    }
    return out;
  }();
  return index;
}

// By name or national code, and by the class the editor files the new service under.
Response searchPlatformServices(App& app, const Request& req, const Identity&) {
  std::string cond = req.queryValue("condition");
  std::string type = req.queryValue("projectType");
  const std::set<std::string> asked =
      type.empty() ? std::set<std::string>{} : projectClassesAsked(serviceClasses(app), type);
  const PlatformIndex& index = platformIndex(app);
  std::string out = "[";
  auto answer = [&](std::size_t i) {
    const auto& row = index.rows[i];
    if (!type.empty() && asked.count(row.projectType) == 0) return;
    if (out.size() > 1) out += ',';
    out += row.text;
  };
  if (cond.empty()) {
    for (std::size_t i = 0; i < index.rows.size(); ++i) answer(i);
  } else if (TextIndex::searchable(cond)) {
    index.searched.forEachHit(cond, answer);
  } else {
    for (std::size_t i = 0; i < index.rows.size(); ++i)
      if (index.rows[i].name.find(cond) != std::string::npos ||
          index.rows[i].countryCode.find(cond) != std::string::npos)
        answer(i);
  }
  return svc::okText(out + "]");
}

Response searchChsServices(App& app, const Request& req, const Identity&) {
  std::string cond = req.queryValue("condition");
  Json out = Json::array();
  for (const auto& row : rows(app, "chsServices")) {
    if (cond.empty() || contains(row, "chsName", cond) || contains(row, "goodsName", cond) ||
        contains(row, "chsCode", cond))
      out.push_back(row);
  }
  return ok(out);
}

// A service is described by its national code; any other kind is a Chinese medicine, described by
// its insurance code.
Response describe(App& app, const Request& req, const Identity&) {
  std::string cond = req.queryValue("condition");
  if (cond.empty()) return badRequest("缺少编码");
  bool service = req.queryValue("projectType") == "MEDICINE_SERVICE";
  const char* key = service ? "countryCode" : "chsCode";
  for (const auto& row : rows(app, service ? "serviceDescriptions" : "herbDescriptions"))
    if (row.value(key, "") == cond) return ok(row);
  return svc::fail(404, "暂无说明信息");
}

// Package inserts, found by the insurance code or by the record's own codes. The page sends the code
// percent-encoded in the path, so anything may arrive: a code is letters, digits, "-" and "_".
Response drugManual(App& app, const Request& req, const Identity&) {
  const std::string& code = req.params.at("code");
  const bool form = std::all_of(code.begin(), code.end(),
                                [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
  if (code.empty() || code.size() > 64 || !form) return badRequest("药品编码错误");
  for (const auto& row : rows(app, "drugManuals"))
    if (textOf(row, "chsCode") == code || textOf(row, "code") == code || textOf(row, "projectCode") == code)
      return ok(row);
  return svc::fail(404, "暂无说明书信息");
}

// By approval number (two strengths of one product share theirs); an empty number lists the whole
// catalogue.
Response searchDrugCatalogue(App& app, const Request& req, const Identity&) {
  std::string cond = req.queryValue("condition");
  Json out = Json::array();
  for (const auto& row : rows(app, "westChDrugs"))
    if (cond.empty() || contains(row, "approvalCode", cond)) out.push_back(row);
  return ok(out);
}

// By the drug's national code (the catalogue row's goodsCode), its national standard code.
std::string standardCodeOf(App& app, const std::string& chsCode) {
  for (const auto& row : rows(app, "westChDrugs"))
    if (textOf(row, "goodsCode") == chsCode) return textOf(row, "goodsStandardCode");
  return "";
}

// Matching writes the insurance name, code and class onto the caller's drug record (the base code
// as sent, else the catalogue row's standard code), and the same code and name as hisCode and
// hisName, which the insurance's fee upload names a line by; clearing (name and code empty) empties
// the names and codes and keeps the class. The record's type is its own: a sent type is read
// for its form only.
Response matchGoodsCode(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::int64_t id = f.integer("id", "请选择药品", 1);
  f.text("type");
  std::string chsName = f.text("chsName", nullptr, 200);
  std::string chsCode = f.text("chsCode", nullptr, 64);
  std::string classAb = f.text("classAb", nullptr, 32);
  std::string baseCode = f.text("baseCode", nullptr, 64);
  if (auto e = f.error()) return *e;
  bool clearing = chsName.empty() && chsCode.empty();
  if (!clearing && chsCode.empty()) return badRequest("请选择医保目录");
  if (!clearing && chsName.empty()) return badRequest("医保名称不能为空");
  Json fields = {{"chsName", chsName},
                 {"chsCode", chsCode},
                 {"baseCode", baseCode},
                 {"hisName", chsName},
                 {"hisCode", chsCode}};
  if (!clearing) {
    fields["classAb"] = classAb;
    if (baseCode.empty()) fields["baseCode"] = standardCodeOf(app, chsCode);
  }
  if (!setGoodsFields(app, who, id, fields)) return svc::fail(404, "药品不存在");
  return ok(nullptr, clearing ? "清除成功" : "对码成功");
}

// The drug library's entry of a barcode, for the record editor's scan.
Response drugLibraryByCode(App& app, const Request& req, const Identity&) {
  Fields f = Fields::query(req);
  std::string code = f.text("code", "请输入条形码", 64);
  if (auto e = f.error()) return *e;
  for (const auto& row : rows(app, "drugLibrary"))
    if (textOf(row, "code") == code) return ok(row);
  return svc::fail(404, "药品库中未找到该条形码");
}

// The drug catalogue of the record editor's search: by name, national code or approval number,
// within the project class of the record being made. A class no row carries (a new value typed in
// the chooser) searches every row.
Response searchHisDrugs(App& app, const Request& req, const Identity&) {
  auto paging = svc::readPaging(req, 200);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  std::string cond = f.text("condition", nullptr, 100);
  std::string type = f.text("projectType", nullptr, 64);
  if (auto e = f.error()) return *e;
  const Json& all = rows(app, "hisDrugs");
  bool known = false;
  for (const auto& row : all) known = known || textOf(row, "projectType") == type;
  Json found = Json::array();
  for (const auto& row : all) {
    if (known && textOf(row, "projectType") != type) continue;
    if (cond.empty() || contains(row, "productName", cond) || contains(row, "chsCode", cond) ||
        contains(row, "approval", cond))
      found.push_back(row);
  }
  return pageOf(found, *paging);
}

}  // namespace

Json serviceClasses(App& app) {
  for (const auto& type : classes(app))
    if (textOf(type, "typeCode") == "FWS") return childrenOf(type);
  return Json::array();
}

void catalogueRoutes(App& app, svc::Router& r) {
  // Every platform row an editor takes over must save as it is (the level prices are read-only
  // there), so a malformed price in the seed file stops the server at its start.
  for (const auto& row : rows(app, "platformServices"))
    if (auto e = servicePriceError(row))
      throw std::runtime_error("seed file catalogue.json: platform row " + textOf(row, "id") + ": " + *e);
  const std::string d = "/dict-api/v1";
  route(r, app, "GET", d + "/project/class/list", Access::User, classList);
  route(r, app, "GET", d + "/project/class/tree", Access::User, classTree);
  route(r, app, "GET", d + "/project/class/code", Access::User, financeClasses);
  route(r, app, "GET", d + "/medical/service/platform/search", Access::User, searchPlatformServices);
  route(r, app, "GET", d + "/chs/medical/service/search", Access::User, searchChsServices);
  route(r, app, "GET", d + "/his/description", Access::User, describe);
  route(r, app, "GET", d + "/drug/manual/info/:code", Access::User, drugManual);
  route(r, app, "GET", d + "/west/ch/search", Access::User, searchDrugCatalogue);
  route(r, app, "GET", d + "/drug/library/code", Access::User, drugLibraryByCode);
  route(r, app, "GET", d + "/his/search", Access::User, searchHisDrugs);
  route(
      r, app, "POST", "/goods-api/v1/goods/codeMatching",
      pages({"/pharmacy-m/basic-data", "/pharmacy-m/inventory-m/current", "/storage-m/inventory-m/current"}),
      matchGoodsCode);
}

}  // namespace business

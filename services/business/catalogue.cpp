// The platform price catalogue, the national insurance service and drug catalogues, package
// inserts and instruction texts that the catalogue and drug screens look up (the fixed rows of
// seed/catalogue.json), the class tree that files drugs, materials and services, and drug code
// matching.
#include <set>

#include "areas.h"

namespace business {

namespace {

using svc::ok;

const Json& rows(App& app, const char* name) {
  static const Json none = Json::array();
  const Json& all = app.fixed("catalogue");
  return all.contains(name) && all[name].is_array() ? all[name] : none;
}

// A goods id: a positive integer, as a number or as digits in a text.
std::optional<std::int64_t> goodsId(const Json& body) {
  if (!body.contains("id")) return std::nullopt;
  const Json& v = body["id"];
  if (v.is_number_integer()) {
    std::int64_t id = v.get<std::int64_t>();
    return id > 0 ? std::optional(id) : std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty() || s.size() > 18) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t id = std::stoll(s);
  return id > 0 ? std::optional(id) : std::nullopt;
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

// By name or national code, and by the class the editor files the new service under.
Response searchPlatformServices(App& app, const Request& req, const Identity&) {
  std::string cond = req.queryValue("condition");
  std::string type = req.queryValue("projectType");
  const std::set<std::string> asked =
      type.empty() ? std::set<std::string>{} : projectClassesAsked(serviceClasses(app), type);
  Json out = Json::array();
  for (const auto& row : rows(app, "platformServices")) {
    if (!cond.empty() && !contains(row, "projectName", cond) && !contains(row, "countryCode", cond)) continue;
    if (!type.empty() && asked.count(textOf(row, "projectType")) == 0) continue;
    out.push_back(row);
  }
  return ok(out);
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

// Package inserts, found by the insurance code or by the record's own code.
Response drugManual(App& app, const Request& req, const Identity&) {
  const std::string& code = req.params.at("code");
  if (code.empty() || code.size() > 64) return badRequest("药品编码错误");
  for (const auto& row : rows(app, "drugManuals"))
    if (row.value("chsCode", "") == code || row.value("code", "") == code) return ok(row);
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

// Matching writes the insurance name, code and class; clearing (name and code empty) empties the
// name, code and base code and keeps the class.
Response matchGoodsCode(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = goodsId(*body);
  if (!id) return badRequest("请选择药品");
  Fields f(*body);
  std::string type = f.text("type");
  std::string chsName = f.text("chsName");
  std::string chsCode = f.text("chsCode");
  std::string classAb = f.text("classAb");
  std::string baseCode = f.text("baseCode");
  if (auto e = f.error()) return *e;
  bool clearing = chsName.empty() && chsCode.empty();
  if (!clearing && chsCode.empty()) return badRequest("请选择医保目录");
  if (!clearing && chsName.empty()) return badRequest("医保名称不能为空");
  app.store().write([&](svc::Db& db) {
    if (clearing) {
      db.run(
          "INSERT INTO goods_codes (merchant_id, goods_id, type, chs_name, chs_code, class_ab, base_code, "
          "updated_at) VALUES (?, ?, ?, '', '', '', '', ?) ON CONFLICT (merchant_id, goods_id) DO UPDATE "
          "SET chs_name = '', chs_code = '', base_code = '', updated_at = excluded.updated_at",
          {who.merchantId, *id, type, nowSeconds()});
    } else {
      db.run(
          "INSERT INTO goods_codes (merchant_id, goods_id, type, chs_name, chs_code, class_ab, base_code, "
          "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (merchant_id, goods_id) DO UPDATE "
          "SET type = excluded.type, chs_name = excluded.chs_name, chs_code = excluded.chs_code, "
          "class_ab = excluded.class_ab, base_code = excluded.base_code, updated_at = excluded.updated_at",
          {who.merchantId, *id, type, chsName, chsCode, classAb, baseCode, nowSeconds()});
    }
  });
  return ok(nullptr, clearing ? "清除成功" : "对码成功");
}

}  // namespace

Json serviceClasses(App& app) {
  for (const auto& type : classes(app))
    if (textOf(type, "typeCode") == "FWS") return childrenOf(type);
  return Json::array();
}

void catalogueRoutes(App& app, svc::Router& r) {
  const std::string d = "/dict-api/v1";
  route(r, app, "GET", d + "/project/class/list", Access::User, classList);
  route(r, app, "GET", d + "/project/class/tree", Access::User, classTree);
  route(r, app, "GET", d + "/project/class/code", Access::User, financeClasses);
  route(r, app, "GET", d + "/medical/service/platform/search", Access::User, searchPlatformServices);
  route(r, app, "GET", d + "/chs/medical/service/search", Access::User, searchChsServices);
  route(r, app, "GET", d + "/his/description", Access::User, describe);
  route(r, app, "GET", d + "/drug/manual/info/:code", Access::User, drugManual);
  route(r, app, "GET", d + "/west/ch/search", Access::User, searchDrugCatalogue);
  route(r, app, "POST", "/goods-api/v1/goods/codeMatching", Access::User, matchGoodsCode);
}

}  // namespace business

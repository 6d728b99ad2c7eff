// Dict area: general and insurance dictionaries by code and the clinical dictionaries.
#include "catalogue/catalogue.h"
#include "helpers.h"

namespace business {

namespace {

using svc::ok;

bool validCode(const std::string& code) {
  if (code.empty() || code.size() > 64) return false;
  for (char c : code) {
    bool good =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!good) return false;
  }
  return true;
}

Response items(App& app, const Request& req, const std::string& family) {
  const std::string& code = req.params.at("code");
  if (!validCode(code)) return badRequest("字典编码错误");
  Json out = Json::array();
  auto q = app.store().db().query(
      "SELECT id, value, text, numeric FROM dict_items WHERE family = ? AND code = ? ORDER BY id",
      {family, code});
  while (q.next()) {
    Json value = q.integer(3) ? Json(std::stoll(q.text(1))) : Json(q.text(1));
    out.push_back(Json{{"value", value}, {"text", q.text(2)}, {"dictId", q.integer(0)}, {"dictCode", code}});
  }
  // A screen may ask for a dictionary this server does not keep: its select stays empty rather than
  // showing an error, and the log tells which code to add to the seed.
  if (out.empty()) svc::logLine("dictionary " + family + " " + code + " has no items");
  return ok(out);
}

Response generalItems(App& app, const Request& req, const Identity&) { return items(app, req, "general"); }
Response medicalItems(App& app, const Request& req, const Identity&) { return items(app, req, "medical"); }

// One page of a clinical catalogue, searched by code, name or pinyin.
Response page(App& app, const Request& req, const std::string& kind) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  std::vector<svc::Filter> filters;
  std::string condition = req.queryValue("condition");
  if (!condition.empty()) filters.push_back({"keywords", svc::Filter::Op::Contains, condition});
  Json result = app.docs().page(kind, {0, 0}, filters, paging->offset(), paging->pageSize, false);
  for (auto& row : result["list"]) row.erase("keywords");
  return ok(result);
}

Response diseases(App& app, const Request& req, const Identity&) { return page(app, req, "disease"); }
Response tcmDiagnoses(App& app, const Request& req, const Identity&) {
  return page(app, req, "tcmDiagnosis");
}
Response tcmSyndromes(App& app, const Request& req, const Identity&) { return page(app, req, "tcmSyndrome"); }
Response diseaseDirectory(App& app, const Request& req, const Identity&) {
  return page(app, req, "diseaseDirectory");
}

Response acupoints(App& app, const Request&, const Identity&) { return ok(app.tree("acupoint")); }
Response examineParts(App& app, const Request&, const Identity&) { return ok(app.tree("examinePart")); }

// The record templates; a type keeps those of that case type and those of every type.
Response medicalRecordTree(App& app, const Request& req, const Identity&) {
  Json all = app.tree("medicalRecord");
  std::string type = req.queryValue("type");
  if (type.empty()) return ok(all);
  Json out = Json::array();
  for (const auto& n : all)
    if (svc::asText(n.value("caseType", Json())) == type || !n.contains("caseType")) out.push_back(n);
  return ok(out);
}

}  // namespace

void dictRoutes(App& app, svc::Router& r) {
  const std::string d = "/dict-api/v1";
  route(r, app, "GET", d + "/dict/items/:code", Access::User, generalItems);
  route(r, app, "GET", d + "/medical/items/:code", Access::User, medicalItems);
  route(r, app, "GET", d + "/disease/page", Access::User, diseases);
  route(r, app, "GET", d + "/tcm/diagnosis/page", Access::User, tcmDiagnoses);
  route(r, app, "GET", d + "/tcm/syndrome/page", Access::User, tcmSyndromes);
  route(r, app, "GET", d + "/disease/directory/page", Access::User, diseaseDirectory);
  route(r, app, "GET", d + "/acupoint/tree", Access::User, acupoints);
  route(r, app, "GET", d + "/examine/part/tree", Access::User, examineParts);
  route(r, app, "GET", d + "/medical/record/tree", Access::User, medicalRecordTree);
}

}  // namespace business

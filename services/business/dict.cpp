// Dict area: general and insurance dictionaries by code and the clinical dictionaries.
#include "business.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// Accepts 1 to 64 ASCII letters, digits, underscores or hyphens. The ranges are spelled out so
// that the result does not depend on the locale.
bool validCode(const std::string& code) {
  if (code.empty() || code.size() > 64) return false;
  for (char c : code) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void App::dictRoutes(svc::Router& r) {
  // Builds a handler for one dictionary family. The family is captured by value because the
  // handler is called long after this function has returned.
  auto items = [this](const std::string& family) {
    return withIdentity(*this, [this, family](Request& req, const Identity&) {
      const std::string& code = req.params["code"];
      if (!validCode(code)) return badRequest("字典编码错误");
      Json out = Json::array();
      auto q = store_.db().query(
          "SELECT id, value, text, numeric FROM dict_items WHERE family = ? AND code = ? ORDER BY id",
          {family, code});
      while (q.next()) {
        // The numeric flag decides the JSON type: a stored "1" is answered as the number 1 when it
        // is set and as the text "1" otherwise. A flagged row must hold an integer, as stoll
        // throws on other text.
        Json value = q.integer(3) ? Json(std::stoll(q.text(1))) : Json(q.text(1));
        out.push_back(
            Json{{"value", value}, {"text", q.text(2)}, {"dictId", q.integer(0)}, {"dictCode", code}});
      }
      // A well-formed code that has no rows answers an empty list, not an error.
      return ok(out);
    });
  };
  r.add("GET", "/dict-api/v1/dict/items/:code", items("general"));
  r.add("GET", "/dict-api/v1/medical/items/:code", items("medical"));

  // The four catalogues below differ only in their document kind, so they share paging, search and
  // the removal of the search text.
  auto page = [this](const std::string& kind) {
    return withIdentity(*this, [this, kind](Request& req, const Identity&) {
      auto paging = svc::readPaging(req);
      if (!paging) return badRequest("分页参数错误");
      std::vector<svc::Filter> filters;
      std::string condition = req.queryValue("condition");
      if (!condition.empty()) filters.push_back({"keywords", svc::Filter::Op::Contains, condition});
      Json result = docs_.page(kind, {0, 0}, filters, paging->offset(), paging->pageSize, false);
      for (auto& row : result["list"]) row.erase("keywords");
      return ok(result);
    });
  };
  r.add("GET", "/dict-api/v1/disease/page", page("disease"));
  r.add("GET", "/dict-api/v1/tcm/diagnosis/page", page("tcmDiagnosis"));
  r.add("GET", "/dict-api/v1/tcm/syndrome/page", page("tcmSyndrome"));
  r.add("GET", "/dict-api/v1/disease/directory/page", page("diseaseDirectory"));

  auto tree = [this](const std::string& name) {
    return withIdentity(*this, [this, name](Request&, const Identity&) {
      auto q = store_.db().query("SELECT body FROM trees WHERE name = ?", {name});
      // A tree that is not stored answers an empty array, so clients can iterate over the result
      // either way.
      if (!q.next()) return ok(Json::array());
      return ok(Json::parse(q.text(0), nullptr, false));
    });
  };
  r.add("GET", "/dict-api/v1/acupoint/tree", tree("acupoint"));
  r.add("GET", "/dict-api/v1/examine/part/tree", tree("examinePart"));

  r.add("GET", "/dict-api/v1/medical/record/tree", withIdentity(*this, [this](Request& req, const Identity&) {
          auto q = store_.db().query("SELECT body FROM trees WHERE name = 'medicalRecord'");
          Json all = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::array();
          std::string type = req.queryValue("type");
          // Filtering needs an array of nodes; without a type, or with a body of another shape,
          // the stored value is answered whole.
          if (type.empty() || !all.is_array()) return ok(all);
          // Only top-level nodes are tested, and a kept node brings its children along unfiltered.
          // Nodes without a caseType belong to every type and are always kept.
          Json out = Json::array();
          for (const auto& n : all)
            if (svc::asText(n.value("caseType", Json())) == type || !n.contains("caseType")) out.push_back(n);
          return ok(out);
        }));
}

}  // namespace business

// The organisation tree of the merchant: nodes under parentId ("0" for the top), each with the
// number of people in the departments filed under it or under its descendants.
#include <functional>
#include <map>
#include <set>

#include "admin/admin.h"
#include "fields.h"
#include "helpers.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// The people of the departments filed directly under each node, from the user-to-institution
// table; a person in two departments of one node counts once.
std::map<std::int64_t, std::set<std::int64_t>> orgMembers(App& app, const Identity& who) {
  std::map<std::int64_t, std::set<std::int64_t>> members;
  for (auto s : who.storeIds) {
    for (const auto& d : app.docs().list("department", {who.merchantId, s})) {
      auto org = svc::asInt(d.value("merchantOrgId", Json()));
      auto dept = svc::asInt(d.value("id", Json()));
      if (!org || !dept) continue;
      auto q = app.store().db().query("SELECT user_id FROM user_stores WHERE store_id = ? AND dept_id = ?",
                                      {s, *dept});
      while (q.next()) members[*org].insert(q.integer(0));
    }
  }
  return members;
}

std::string parentOf(const Json& node) {
  std::string p = svc::asText(node.value("parentId", Json("0")));
  return p.empty() ? std::string("0") : p;
}

// Whether parent may hold the node self (0 for a new node): it exists and is not self or below it.
bool parentOk(App& app, const Identity& who, const std::string& parent, std::int64_t self) {
  // Walk up from the new parent; reaching the node itself would make a loop.
  std::string at = parent;
  for (int depth = 0; depth <= 64; ++depth) {
    if (at == "0") return true;
    auto id = svc::asInt(Json(at));
    if (!id || *id == self) return false;
    auto n = app.docs().get("org", who.merchantScope(), *id);
    if (!n) return false;
    at = parentOf(*n);
  }
  return false;
}

// The editable fields of a node, or the message of the first bad one.
std::variant<Json, Response> orgBody(const Json& body) {
  Fields f(body);
  Json n = Json::object();
  n["orgName"] = f.text("orgName", "请输入部门名称");
  f.texts(n,
          {"location", "establishedTime", "responsibleName", "responsibleMobile", "introduction", "remark"});
  std::string parent = f.text("parentId");
  if (auto e = f.error()) return *e;
  n["parentId"] = parent.empty() ? "0" : parent;
  return n;
}

Response orgTree(App& app, const Request& req, const Identity& who) {
  std::string m = req.queryValue("merchantId");
  if (!m.empty() && svc::asInt(Json(m)) != who.merchantId) return fail(403, "无权访问该商户");
  std::string cond = req.queryValue("condition");
  Json all = app.docs().list("org", who.merchantScope());
  auto direct = orgMembers(app, who);
  std::map<std::string, std::vector<Json>> byParent;
  for (auto& n : all) byParent[parentOf(n)].push_back(n);
  // Each node's people with those of its descendants, before the condition drops any node.
  std::map<std::string, std::set<std::int64_t>> below;
  std::function<void(const std::string&, int)> gather = [&](const std::string& id, int depth) {
    auto& people = below[id];
    if (auto n = svc::asInt(Json(id)); n && direct.count(*n)) people = direct[*n];
    auto kids = byParent.find(id);
    if (kids == byParent.end() || depth >= 64) return;
    for (const auto& kid : kids->second) {
      std::string k = std::to_string(kid["id"].get<std::int64_t>());
      gather(k, depth + 1);
      people.insert(below[k].begin(), below[k].end());
    }
  };
  gather("0", 0);
  // A node stays when it matches or one of its descendants does.
  std::function<Json(const std::string&)> build = [&](const std::string& parent) {
    Json out = Json::array();
    for (auto n : byParent[parent]) {
      const std::string id = std::to_string(n["id"].get<std::int64_t>());
      n["orgMemberNumber"] = below[id].size();
      Json kids = build(id);
      bool match = cond.empty() || contains(n, "orgName", cond) || contains(n, "responsibleName", cond) ||
                   contains(n, "responsibleMobile", cond);
      if (!match && kids.empty()) continue;
      n["children"] = kids;
      out.push_back(n);
    }
    return out;
  };
  return ok(build("0"));
}

Response createOrg(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto n = orgBody(*body);
  if (auto* e = std::get_if<Response>(&n)) return *e;
  Json node = std::get<Json>(n);
  if (!parentOk(app, who, node["parentId"], 0)) return badRequest("上级部门不存在");
  node["merchantId"] = who.merchantId;
  app.docs().insert("org", who.merchantScope(), node);
  return ok(nullptr, "新增成功");
}

Response updateOrg(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id || !app.docs().get("org", who.merchantScope(), *id)) return fail(404, "部门不存在");
  auto n = orgBody(*body);
  if (auto* e = std::get_if<Response>(&n)) return *e;
  Json node = std::get<Json>(n);
  if (!parentOk(app, who, node["parentId"], *id)) return badRequest("不能移动到自身或其下级部门");
  node["merchantId"] = who.merchantId;
  app.docs().update("org", who.merchantScope(), *id, node);
  return ok(nullptr, "修改成功");
}

Response deleteOrg(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  auto id = body ? idOf(*body) : std::nullopt;
  if (!id || !app.docs().get("org", who.merchantScope(), *id)) return fail(404, "部门不存在");
  std::string key = std::to_string(*id);
  if (!app.docs().list("org", who.merchantScope(), {{"parentId", svc::Filter::Op::Equals, key}}, 1).empty())
    return fail(400, "该部门下仍有下级部门，不能删除");
  for (auto s : who.storeIds) {
    auto filed = app.docs().list("department", {who.merchantId, s},
                                 {{"merchantOrgId", svc::Filter::Op::Equals, key}}, 1);
    if (!filed.empty()) return fail(400, "该部门下仍有科室，不能删除");
  }
  app.docs().remove("org", who.merchantScope(), *id);
  return ok(nullptr, "删除成功");
}

}  // namespace

void organisationRoutes(App& app, svc::Router& r) {
  const std::string m = "/merchant-api/v1/merchant/org";
  route(r, app, "GET", m + "/tree", Access::User, orgTree);
  route(r, app, "POST", m + "/create", Access::Admin, createOrg);
  route(r, app, "POST", m + "/update", Access::Admin, updateOrg);
  route(r, app, "POST", m + "/delete", Access::Admin, deleteOrg);
}

}  // namespace business

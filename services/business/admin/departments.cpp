// Departments of the institutions. A department's members are the rows of user_stores that name it
// (one department per member and institution); its userList and deptMemberNumber are read from
// there, never stored with the department.
#include <set>

#include "admin/admin.h"
#include "fields.h"
#include "helpers.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// The members of a department, ascending, as texts.
Json deptMembers(svc::Db& db, std::int64_t storeId, std::int64_t deptId) {
  Json out = Json::array();
  auto q = db.query("SELECT user_id FROM user_stores WHERE store_id = ? AND dept_id = ? ORDER BY user_id",
                    {storeId, deptId});
  while (q.next()) out.push_back(std::to_string(q.integer(0)));
  return out;
}

// A department as the screens read it: its institution and its members from the table.
void showDepartment(App& app, Json& d, std::int64_t storeId) {
  d["merchantStoreId"] = storeId;
  Json members = deptMembers(app.store().db(), storeId, svc::asInt(d.value("id", Json())).value_or(0));
  d["deptMemberNumber"] = members.size();
  d["userList"] = std::move(members);
}

std::string storeName(App& app, const Identity& who, std::int64_t id) {
  auto s = app.docs().get("store", who.merchantScope(), id);
  return s ? textOf(*s, "organizationName") : std::string();
}

Response departmentPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  auto stores = askedStores(req, who);
  if (!stores) return fail(403, "无权访问该机构");
  std::string dept = req.queryValue("department");
  std::string cond = req.queryValue("condition");
  Json rows = Json::array();
  for (auto s : *stores) {
    std::string name = storeName(app, who, s);
    for (auto d : app.docs().list("department", {who.merchantId, s})) {
      if (!dept.empty() && !contains(d, "departmentCode", dept) && !contains(d, "departmentName", dept))
        continue;
      if (!cond.empty() && !contains(d, "responsibleName", cond) && !contains(d, "responsibleMobile", cond))
        continue;
      showDepartment(app, d, s);
      d["merchantStoreName"] = name;
      rows.push_back(d);
    }
  }
  return pageOf(rows, *paging);
}

// The departments of the caller's current institution, by name.
Response departmentList(App& app, const Request& req, const Identity& who) {
  std::vector<svc::Filter> filters;
  std::string name = req.queryValue("departmentName");
  if (!name.empty()) filters.push_back({"departmentName", svc::Filter::Op::Contains, name});
  Json list = app.docs().list("department", who.storeScope(), filters);
  for (auto& d : list) showDepartment(app, d, who.storeId);
  return ok(list);
}

// Writes the department (a new one when id is empty) and, when members is set, makes them its
// members in one transaction: the listed ones join it (and its institution, if not there yet), the
// others leave it and stay in the institution. False when a member is not staff of the merchant
// (nothing is written then).
bool writeDepartment(App& app, const Identity& who, svc::Scope scope, std::optional<std::int64_t>& id,
                     const Json& d, const std::optional<std::vector<std::int64_t>>& members) {
  bool bad = false;
  app.store().write([&](svc::Db& db) {
    for (auto u : members.value_or(std::vector<std::int64_t>{})) {
      auto q = db.query("SELECT 1 FROM users WHERE id = ? AND merchant_id = ?", {u, who.merchantId});
      if (!q.next()) {
        bad = true;
        return;
      }
    }
    if (!id)
      id = app.docs().insert(db, "department", scope, d);
    else
      app.docs().update(db, "department", scope, *id, d);
    if (!members) return;
    const std::set<std::int64_t> wanted(members->begin(), members->end());
    std::vector<std::int64_t> leaving;
    {
      auto q = db.query("SELECT user_id FROM user_stores WHERE store_id = ? AND dept_id = ?",
                        {scope.storeId, *id});
      while (q.next())
        if (!wanted.count(q.integer(0))) leaving.push_back(q.integer(0));
    }
    for (auto u : leaving)
      db.run("UPDATE user_stores SET dept_id = NULL WHERE user_id = ? AND store_id = ?", {u, scope.storeId});
    for (auto u : wanted) {
      db.run(
          "INSERT INTO user_stores (user_id, store_id, dept_id) VALUES (?, ?, ?) "
          "ON CONFLICT (user_id, store_id) DO UPDATE SET dept_id = excluded.dept_id",
          {u, scope.storeId, *id});
    }
  });
  return !bad;
}

// Registered twice: create is true for the creating route.
template <bool create>
Response saveDepartment(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto storeId = svc::asInt(body->value("merchantStoreId", Json()));
  if (!storeId || !who.hasStore(*storeId)) return badRequest("请选择所属机构");
  Fields f(*body);
  std::string code = f.text("departmentCode", "请输入科室编码", 64);
  // Stored as texts whatever the client sent: the log-in and the staff lists read the name.
  Json d = *body;
  d["departmentName"] = f.text("departmentName", "请输入科室名称", 128);
  f.presentTexts(d, {"responsibleName", "responsibleMobile", "introduction", "caty", "establishedTime",
                     "overallCode", "medicalServiceScope"});
  f.list("userList");
  if (auto e = f.error()) return *e;
  svc::Scope scope{who.merchantId, *storeId};
  std::optional<std::int64_t> id;
  if (!create) {
    id = idOf(*body);
    // A department stays in its institution; moving it would orphan its staff and records.
    if (!id || !app.docs().get("department", scope, *id)) return fail(404, "科室不存在");
  }
  for (const auto& other :
       app.docs().list("department", scope, {{"departmentCode", svc::Filter::Op::Equals, code}})) {
    if (!id || svc::asInt(other.value("id", Json())) != *id) return badRequest("科室编码已存在");
  }
  // What the lists derive is not stored; a body without userList leaves the members as they are.
  std::optional<std::vector<std::int64_t>> members;
  if (body->contains("userList") && !(*body)["userList"].is_null()) members = idList((*body)["userList"]);
  for (const char* derived : {"merchantStoreName", "deptMemberNumber", "userList"}) d.erase(derived);
  d["merchantStoreId"] = *storeId;
  d["departmentCode"] = code;
  if (!writeDepartment(app, who, scope, id, d, members)) return badRequest("科室成员不存在");
  return ok(nullptr, create ? "新增成功" : "修改成功");
}

Response deleteDepartment(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  auto id = body ? idOf(*body) : std::nullopt;
  if (!id) return fail(404, "科室不存在");
  for (auto s : who.storeIds) {
    auto d = app.docs().get("department", {who.merchantId, s}, *id);
    if (!d) continue;
    auto q = app.store().db().query("SELECT count(*) FROM user_stores WHERE store_id = ? AND dept_id = ?",
                                    {s, *id});
    if (q.next() && q.integer(0) > 0) return fail(400, "该科室下仍有人员，不能删除");
    app.docs().remove("department", {who.merchantId, s}, *id);
    return ok(nullptr, "删除成功");
  }
  return fail(404, "科室不存在");
}

}  // namespace

void departmentsRoutes(App& app, svc::Router& r) {
  const std::string m = "/merchant-api/v1/merchant/department";
  route(r, app, "GET", m + "/page", Access::User, departmentPage);
  route(r, app, "GET", m + "/list", Access::User, departmentList);
  route(r, app, "POST", m + "/create", Access::Admin, saveDepartment<true>);
  route(r, app, "POST", m + "/update", Access::Admin, saveDepartment<false>);
  route(r, app, "POST", m + "/delete", Access::Admin, deleteDepartment);
}

}  // namespace business

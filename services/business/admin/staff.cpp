// Staff of the merchant: the lists the pickers and the staff page read, one person's record, the
// export, creation and removal, a person's own profile and their per-institution settings.
#include <set>

#include "admin/admin.h"
#include "common/crypto.h"
#include "fields.h"
#include "helpers.h"

#ifndef TORVANEL_STAFF_INITIAL_PASSWORD
#error "TORVANEL_STAFF_INITIAL_PASSWORD must be set by the build"
#endif

namespace business {

namespace {

using svc::fail;
using svc::ok;

// The screen whose users may read the staff's identity card numbers; others get them masked.
const char* const kStaffPage = "/sys-m/institution/staff";

// The text fields of a person's profile the screens and the log-in read back: texts only (a
// number there is a client fault), stored as texts.
const char* const kProfileTexts[] = {"userName",      "idCard",    "jobName",     "jobTitle",
                                     "wechatCode",    "email",     "birthday",    "address",
                                     "goodAtContent", "introduce", "onboardTime", "consultRoom",
                                     "licenseNumber", "workPhoto", "chsCode",     "avatar"};

// Checks the profile fields of a body and lays them over profile, texts as texts (null as "").
void takeProfile(Fields& f, const Json& body, Json& profile) {
  for (const char* name : kProfileTexts) {
    if (f.has(name) && !body[name].is_string()) f.fail("参数类型错误");
    if (body.contains(name)) profile[name] = f.text(name);
  }
  f.list("merchantUserEduList");
}

// A stored profile as a list shows it: the identity card masked unless the caller may read it.
Json profileOf(const std::string& text, std::int64_t id, bool idCards) {
  Json p = Json::parse(text, nullptr, false);
  if (!p.is_object()) p = Json::object();
  p["id"] = id;
  if (!idCards && p.contains("idCard")) p["idCard"] = maskedText(textOf(p, "idCard"));
  return p;
}

// One staff row: the profile with the server's own fields laid over it.
Json staffRow(App& app, const Identity& who, std::int64_t id, const std::string& profileText,
              const std::string& role, bool idCards) {
  Json p = profileOf(profileText, id, idCards);
  p["adminSign"] = role == "admin" ? 1 : 0;
  // The stored role's code: a seeded member's profile has no roleId, and the role dialog
  // preselects the member's role by this code.
  p["roleCode"] = role;
  p["workStatus"] = svc::asInt(p.value("status", Json(1))).value_or(1) == 1 ? "在职" : "离职";
  Json stores = Json::array();
  auto q = app.store().db().query(
      "SELECT store_id, dept_id FROM user_stores WHERE user_id = ? ORDER BY store_id", {id});
  while (q.next()) {
    auto s = app.docs().get("store", who.merchantScope(), q.integer(0));
    if (!s) continue;
    Json depts = Json::array();
    if (!q.isNull(1)) {
      if (auto d = app.docs().get("department", {who.merchantId, q.integer(0)}, q.integer(1)))
        depts.push_back(Json{{"id", (*d)["id"]}, {"departmentName", textOf(*d, "departmentName")}});
    }
    stores.push_back(
        Json{{"storeId", q.integer(0)}, {"storeName", textOf(*s, "organizationName")}, {"dpetList", depts}});
  }
  p["merchantStoreDeptList"] = stores;
  return p;
}

// The institution and department filters of a staff list; an error answer when one is bad.
struct Placement {
  std::optional<std::int64_t> storeId;
  std::optional<std::int64_t> deptId;
};

std::variant<Placement, Response> placementOf(const Request& req, const Identity& who) {
  Placement p;
  std::string st = req.queryValue("merchantStoreId");
  std::string dept = req.queryValue("merchantDeptId");
  if (!st.empty()) {
    p.storeId = svc::asInt(Json(st));
    if (!p.storeId || !who.hasStore(*p.storeId)) return fail(403, "无权访问该机构");
  }
  if (!dept.empty()) {
    p.deptId = svc::asInt(Json(dept));
    if (!p.deptId) return badRequest("参数错误");
  }
  return p;
}

// Whether the user sits in the institution and department asked for (either may be absent).
bool placed(App& app, std::int64_t userId, const Placement& where) {
  if (!where.storeId && !where.deptId) return true;
  std::string sql = "SELECT 1 FROM user_stores WHERE user_id = ?";
  std::vector<svc::Value> args;
  args.emplace_back(userId);
  if (where.storeId) {
    sql += " AND store_id = ?";
    args.emplace_back(*where.storeId);
  }
  if (where.deptId) {
    sql += " AND dept_id = ?";
    args.emplace_back(*where.deptId);
  }
  auto q = app.store().db().query(sql, args);
  return q.next();
}

// The staff page's rows, filtered by its query.
std::variant<Json, Response> staffRows(App& app, const Request& req, const Identity& who) {
  auto where = placementOf(req, who);
  if (auto* e = std::get_if<Response>(&where)) return *e;
  std::string cond = req.queryValue("condition");
  std::string title = req.queryValue("jobTitle");
  std::string dtype = req.queryValue("doctorType");
  Json rows = Json::array();
  const bool idCards = app.mayOpen(who, kStaffPage);
  auto q = app.store().db().query(
      "SELECT id, profile, role FROM users WHERE merchant_id = ? ORDER BY id DESC", {who.merchantId});
  while (q.next()) {
    std::int64_t id = q.integer(0);
    if (!placed(app, id, std::get<Placement>(where))) continue;
    Json p = staffRow(app, who, id, q.text(1), q.text(2), idCards);
    if (!cond.empty() && !contains(p, "userName", cond) && !contains(p, "mobile", cond)) continue;
    if (!title.empty() && svc::asText(p.value("jobTitle", Json())) != title) continue;
    if (!dtype.empty() && svc::asText(p.value("doctorType", Json())) != dtype) continue;
    rows.push_back(std::move(p));
  }
  return rows;
}

// Staff of one institution, with their department there.
Json staffOf(App& app, const Identity& who, std::int64_t storeId) {
  Json out = Json::array();
  const bool idCards = app.mayOpen(who, kStaffPage);
  auto q = app.store().db().query(
      "SELECT u.id, u.profile, us.dept_id, u.role, u.chs_code FROM users u JOIN user_stores us ON us.user_id "
      "= "
      "u.id WHERE us.store_id = ? AND u.merchant_id = ? ORDER BY u.id",
      {storeId, who.merchantId});
  while (q.next()) {
    Json p = profileOf(q.text(1), q.integer(0), idCards);
    p["adminSign"] = q.text(3) == "admin" ? 1 : 0;
    p["merchantStoreId"] = storeId;
    // The doctor's insurance code, by which the DRG cases name their doctors and surgeons.
    p["doctorCode"] = q.text(4);
    if (!q.isNull(2)) {
      p["deptId"] = q.integer(2);
      if (auto d = app.docs().get("department", {who.merchantId, storeId}, q.integer(2))) {
        p["deptName"] = textOf(*d, "departmentName");
        p["departmentName"] = textOf(*d, "departmentName");
        p["departmentCode"] = textOf(*d, "departmentCode");
        p["departmentCaty"] = textOf(*d, "caty");
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Without an institution: the whole staff of the merchant (the institution editor's member
// choice); with one: that institution's staff and their department there. merchantDeptId keeps
// the members of that department, jobName those of that job (the staff pickers of the wards).
Response userList(App& app, const Request& req, const Identity& who) {
  auto where = placementOf(req, who);
  if (auto* e = std::get_if<Response>(&where)) return *e;
  const Placement& at = std::get<Placement>(where);
  std::string job = req.queryValue("jobName");
  Json rows = Json::array();
  if (at.storeId) {
    rows = staffOf(app, who, *at.storeId);
  } else {
    const bool idCards = app.mayOpen(who, kStaffPage);
    auto q = app.store().db().query("SELECT id, profile, role FROM users WHERE merchant_id = ? ORDER BY id",
                                    {who.merchantId});
    while (q.next()) {
      Json p = profileOf(q.text(1), q.integer(0), idCards);
      p["adminSign"] = q.text(2) == "admin" ? 1 : 0;
      rows.push_back(std::move(p));
    }
  }
  Json out = Json::array();
  for (auto& p : rows) {
    if (at.deptId && !placed(app, p["id"].get<std::int64_t>(), {at.storeId, at.deptId})) continue;
    if (!job.empty() && svc::asText(p.value("jobName", Json())) != job) continue;
    out.push_back(std::move(p));
  }
  return ok(out);
}

std::optional<std::int64_t> storeParam(const Request& req, const Identity& who, const char* name) {
  if (!req.hasQuery(name) || req.queryValue(name).empty()) return who.storeId;
  auto id = svc::asInt(Json(req.queryValue(name)));
  if (!id || !who.hasStore(*id)) return std::nullopt;
  return id;
}

Response userDeptList(App& app, const Request& req, const Identity& who) {
  auto store = storeParam(req, who, "storeId");
  if (!store) return fail(403, "无权访问该机构");
  return ok(staffOf(app, who, *store));
}

// The staff of the current institution who take registrations, by department.
Response registrationStaff(App& app, const Request& req, const Identity& who) {
  std::string dept = req.queryValue("departmentId");
  Json out = Json::array();
  for (auto& p : staffOf(app, who, who.storeId)) {
    if (svc::asInt(p.value("isRegistration", Json(0))).value_or(0) != 1) continue;
    if (!dept.empty() && svc::asText(p.value("deptId", Json())) != dept) continue;
    out.push_back(p);
  }
  return ok(out);
}

Response userPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  auto rows = staffRows(app, req, who);
  if (auto* e = std::get_if<Response>(&rows)) return *e;
  return pageOf(std::get<Json>(rows), *paging);
}

Response userDetail(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("参数错误");
  auto q = app.store().db().query("SELECT profile, role FROM users WHERE id = ? AND merchant_id = ?",
                                  {*id, who.merchantId});
  if (!q.next()) return fail(404, "人员不存在");
  // A person reads their own card in the user centre.
  const bool idCards = *id == who.userId || app.mayOpen(who, kStaffPage);
  return ok(staffRow(app, who, *id, q.text(0), q.text(1), idCards));
}

Response exportStaff(App& app, const Request& req, const Identity& who) {
  auto rows = staffRows(app, req, who);
  if (auto* e = std::get_if<Response>(&rows)) return *e;
  std::vector<std::vector<std::string>> sheet = {
      {"姓名", "手机号", "性别", "职务", "职称", "医生类型", "状态", "入职时间", "医保代码", "创建时间"}};
  for (const auto& p : std::get<Json>(rows)) {
    auto gender = svc::asInt(p.value("gender", Json(0))).value_or(0);
    auto dtype = svc::asText(p.value("doctorType", Json()));
    auto text = [&p](const char* f) { return svc::asText(p.value(f, Json())); };
    sheet.push_back({text("userName"), text("mobile"),
                     gender == 1   ? "男"
                     : gender == 2 ? "女"
                                   : "未知",
                     text("jobName"), text("jobTitle"),
                     dtype == "0"   ? "门诊"
                     : dtype == "1" ? "住院"
                                    : "",
                     textOf(p, "workStatus"), text("onboardTime"), text("chsCode"), text("createdAt")});
  }
  return Response::attachment("人员表" + svc::localTimeText("%Y-%m-%d") + ".xlsx", makeXlsx("人员表", sheet),
                              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

Response createUser(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string name = f.text("userName", "请输入姓名", 64);
  std::string mobile = f.text("mobile");
  Json profile = *body;
  takeProfile(f, *body, profile);
  if (auto e = f.error()) return *e;
  if (!isMobile(mobile)) return badRequest("手机号格式错误");
  {
    auto q = app.store().db().query("SELECT 1 FROM users WHERE mobile = ? OR username = ?", {mobile, mobile});
    if (q.next()) return badRequest("手机号已存在");
  }
  for (const char* k : {"id", "adminSign", "roleId", "merchantStoreDeptList", "merchantUserDepartmentList",
                        "workStatus", "password"})
    profile.erase(k);
  profile["createdAt"] = nowText();
  // New staff log in with their mobile number and the institution's initial password, and are
  // asked to change it at first login.
  std::string hash = svc::hashPassword(TORVANEL_STAFF_INITIAL_PASSWORD);
  app.store().write([&](svc::Db& db) {
    db.run(
        "INSERT INTO users (merchant_id, username, mobile, password_hash, pwd_reset_time, role, real_name, "
        "chs_code, profile) VALUES (?, ?, ?, ?, NULL, '', ?, ?, ?)",
        {who.merchantId, mobile, mobile, hash, name, textOf(profile, "chsCode"), profile.dump()});
  });
  return ok(nullptr, "新增成功");
}

Response deleteUser(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  auto id = body ? idOf(*body) : std::nullopt;
  if (!id) return fail(404, "人员不存在");
  {
    auto q = app.store().db().query("SELECT role FROM users WHERE id = ? AND merchant_id = ?",
                                    {*id, who.merchantId});
    if (!q.next()) return fail(404, "人员不存在");
    if (q.text(0) == "admin") return fail(400, "管理员不能删除");
  }
  app.store().write([&](svc::Db& db) {
    db.run("DELETE FROM sessions WHERE user_id = ?", {*id});
    db.run("DELETE FROM user_stores WHERE user_id = ?", {*id});
    db.run("DELETE FROM users WHERE id = ?", {*id});
  });
  return ok(nullptr, "删除成功");
}

// Whether the mobile may become the user's: a mobile, and nobody else's mobile or login name
// (both log in). The refusal when not.
std::optional<Response> mobileRefused(svc::Db& db, std::int64_t userId, const std::string& mobile) {
  if (mobile.empty()) return badRequest("请输入手机号码");
  if (!isMobile(mobile)) return badRequest("手机号格式错误");
  auto q = db.query("SELECT 1 FROM users WHERE (mobile = ? OR username = ?) AND id <> ?",
                    {mobile, mobile, userId});
  if (q.next()) return badRequest("手机号已存在");
  return std::nullopt;
}

// A person's profile: their own, or anyone's for an administrator. The mobile changes here only
// by an administrator (the staff editor); a person changes their own through the SMS-checked call.
Response updateUser(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = svc::asInt((*body).value("id", Json()));
  if (!id) return badRequest("参数错误");
  if (*id != who.userId && !who.admin()) return fail(403, "无权修改该人员");
  Fields f(*body);
  Json texts = Json::object();
  takeProfile(f, *body, texts);
  const bool sendsMobile = f.has("mobile");
  const std::string mobile = sendsMobile ? f.text("mobile", nullptr, 64) : std::string();
  if (auto e = f.error()) return *e;
  std::optional<Response> refused;
  bool found = false;
  app.store().write([&](svc::Db& db) {
    Json profile;
    std::string oldMobile;
    {
      auto q = db.query("SELECT profile, mobile FROM users WHERE id = ? AND merchant_id = ?",
                        {*id, who.merchantId});
      if (!q.next()) return;
      profile = Json::parse(q.text(0), nullptr, false);
      oldMobile = q.text(1);
    }
    found = true;
    const bool newMobile = sendsMobile && mobile != oldMobile;
    if (newMobile) {
      if (!who.admin()) {
        refused = fail(403, "本人手机号请在个人中心“更换手机”中修改");
        return;
      }
      if ((refused = mobileRefused(db, *id, mobile))) return;
    }
    if (!profile.is_object()) profile = Json::object();
    for (auto& [k, v] : body->items()) {
      // Login name, mobile and rights change only through their own calls.
      if (k == "id" || k == "mobile" || k == "adminSign" || k == "roleId") continue;
      // A card sent back as a list showed it (masked) keeps the stored one.
      if (k == "idCard" && textOf(texts, k.c_str()).find('*') != std::string::npos) continue;
      profile[k] = texts.contains(k) ? texts[k] : v;
    }
    if (newMobile) {
      profile["mobile"] = mobile;
      // Staff created here log in by their mobile as their login name: it follows the number.
      db.run(
          "UPDATE users SET mobile = ?, username = CASE WHEN username = ? THEN ? ELSE username END "
          "WHERE id = ?",
          {mobile, oldMobile, mobile, *id});
    }
    db.run("UPDATE users SET profile = ?, real_name = ? WHERE id = ?",
           {profile.dump(), textOf(profile, "userName"), *id});
  });
  if (refused) return *refused;
  if (!found) return fail(404, "人员不存在");
  return ok(nullptr, "保存成功");
}

Response mySettings(App& app, const Request&, const Identity& who) {
  auto q = app.store().db().query("SELECT settings FROM users WHERE id = ?", {who.userId});
  Json s = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::object();
  if (!s.is_object()) s = Json::object();
  Json mine = s.value(std::to_string(who.storeId), Json::object());
  return ok(Json{{"defaultWesternPharmacyId", mine.value("defaultWesternPharmacyId", Json(""))},
                 {"defaultChinesePharmacyId", mine.value("defaultChinesePharmacyId", Json(""))}});
}

Response updateMySettings(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Json mine = Json::object();
  for (const char* f : {"defaultWesternPharmacyId", "defaultChinesePharmacyId"}) {
    Json v = body->value(f, Json(""));
    if (!v.is_null() && !v.is_string() && !v.is_number_integer()) return badRequest("参数类型错误");
    mine[f] = v;
  }
  app.store().write([&](svc::Db& db) {
    Json s;
    {
      auto q = db.query("SELECT settings FROM users WHERE id = ?", {who.userId});
      s = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::object();
    }
    if (!s.is_object()) s = Json::object();
    s[std::to_string(who.storeId)] = mine;
    db.run("UPDATE users SET settings = ? WHERE id = ?", {s.dump(), who.userId});
  });
  return ok(nullptr, "设置成功");
}

}  // namespace

void staffRoutes(App& app, svc::Router& r) {
  const std::string m = "/merchant-api/v1/merchant/user";
  route(r, app, "GET", m + "/list", Access::User, userList);
  route(r, app, "GET", m + "/userDeptList", Access::User, userDeptList);
  route(r, app, "GET", m + "/registration", Access::User, registrationStaff);
  route(r, app, "GET", m + "/page", Access::User, userPage);
  route(r, app, "GET", m + "/detail", Access::User, userDetail);
  route(r, app, "GET", m + "/export/merchantUser/info", Access::User, exportStaff);
  route(r, app, "POST", m + "/create", Access::Admin, createUser);
  route(r, app, "POST", m + "/delete", Access::Admin, deleteUser);
  // Open to every user: the handler lets a person change only their own record.
  route(r, app, "POST", m + "/update", Access::User, updateUser);
  route(r, app, "GET", m + "/setting/info", Access::User, mySettings);
  route(r, app, "POST", m + "/setting/update", Access::User, updateMySettings);
}

}  // namespace business

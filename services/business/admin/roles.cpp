// Roles and their menu grants, and the menus and button codes of the caller's role. A built-in
// role that was never re-granted keeps the menus and buttons it was seeded with.
#include <algorithm>
#include <set>

#include "admin/admin.h"
#include "common/crypto.h"
#include "fields.h"
#include "helpers.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// Works out which menus, buttons and pages a role gives: a role record with menuIds is answered
// from those ids, one without them from the seeded entry under its code. App::grantedMenu makes
// that choice, and myMenus, myButtons and App::mayOpen fall back to the seed when it returns
// nullopt. roles() creates the built-in records on first use, so roleById runs it before reading
// one. Writes to role records raise grant_generation, by which mayOpen tells whether its kept page
// sets still hold. The function here gathers the ids of a whole tree, against which saveRoleMenus
// checks a grant.
void collectIds(const Json& nodes, std::set<std::int64_t>& out) {
  for (const auto& n : nodes) {
    if (auto id = svc::asInt(n.value("id", Json()))) out.insert(*id);
    if (n.contains("children")) collectIds(n["children"], out);
  }
}

// The ids of every node whose component is listed, with their subtrees ("*" lists all).
void idsOfComponents(const Json& nodes, const Json& components, bool inside, std::vector<std::int64_t>& out) {
  bool all = std::find(components.begin(), components.end(), "*") != components.end();
  for (const auto& n : nodes) {
    // Once a node is listed, in is handed down as inside, so its whole subtree follows. If A has
    // children B and C and only A is listed, all three ids are added; if only B is listed, B is
    // added without its parent A.
    bool in = inside || all ||
              std::find(components.begin(), components.end(), n.value("component", "")) != components.end();
    if (in) out.push_back(n.value("id", std::int64_t{0}));
    if (n.contains("children")) idsOfComponents(n["children"], components, in, out);
  }
}

void leafPages(const Json& nodes, std::set<std::string>& out) {
  for (const auto& n : nodes) {
    // A missing children member and an empty array both make the node a leaf. A node with children
    // adds nothing itself, only what its leaves add.
    const Json kids = n.value("children", Json::array());
    if (kids.empty())
      out.insert(svc::asText(n.value("component", Json())));
    else
      leafPages(kids, out);
  }
}

// Icons are stored relative to the server ("__BASE__/static/..."), which may listen elsewhere.
void placeIcons(Json& nodes, const std::string& base) {
  const std::string mark = "__BASE__";
  for (auto& n : nodes) {
    std::string icon = n.value("icon", "");
    // rfind with position 0 tests for a prefix. With base "B", "__BASE__/static/a.png" becomes
    // "B/static/a.png"; an icon without the mark stays as it is.
    if (icon.rfind(mark, 0) == 0) n["icon"] = base + icon.substr(mark.size());
    if (n.contains("children") && n["children"].is_array()) placeIcons(n["children"], base);
  }
}

// Keeps the top menu nodes a role may see; a role with "*" sees everything.
Json filterMenu(const Json& nodes, const Json& allowed, const std::string& base) {
  // Only top nodes are tested; a kept node brings all its children along. The result is a copy, so
  // placing the icons does not change the tree passed in.
  Json out = Json::array();
  bool all = std::find(allowed.begin(), allowed.end(), "*") != allowed.end();
  for (const auto& n : nodes) {
    if (all || std::find(allowed.begin(), allowed.end(), n.value("component", "")) != allowed.end())
      out.push_back(n);
  }
  placeIcons(out, base);
  return out;
}

// The seeded menus and buttons of a built-in role code.
Json seededRole(App& app, const std::string& code) {
  Json roles = app.tree("roles", Json::object());
  // An unknown code gives an empty object, so callers reading "menus" or "buttons" with an empty
  // default grant nothing.
  return roles.contains(code) ? roles[code] : Json::object();
}

// The built-in roles become records the first time a merchant's roles are asked for.
Json roles(App& app, const Identity& who) {
  Json list = app.docs().list("role", who.merchantScope());
  if (!list.empty()) return list;
  app.store().write([&](svc::Db& db) {
    for (const auto& role : app.fixed("grants").value("builtInRoles", Json::array())) {
      // The record is stored without menuIds on purpose: their absence is what keeps the role on
      // its seeded menus and buttons. Even an empty array here would count as a grant of nothing.
      app.docs().insert(db, "role", who.merchantScope(),
                        Json{{"name", role["name"]}, {"code", role["code"]}, {"remark", ""}});
    }
  });
  return app.docs().list("role", who.merchantScope());
}

std::optional<Json> roleById(App& app, const Identity& who, std::int64_t id) {
  // Called for its effect alone: without it, a merchant whose roles were never listed would have
  // no built-in records to find.
  roles(app, who);
  return app.docs().get("role", who.merchantScope(), id);
}

Response listRoles(App& app, const Request&, const Identity& who) {
  Json out = Json::array();
  for (auto role : roles(app, who)) {
    // The grant is left out of the list; roleMenus returns it for one role.
    role.erase("menuIds");
    out.push_back(role);
  }
  return ok(out);
}

Response saveRole(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string name = f.text("name", "请输入角色名称");
  std::string remark = f.text("remark");
  if (auto e = f.error()) return *e;
  // The presence of an id chooses between editing and creating. An id that is present but
  // unreadable ends in the 404 and never creates a role.
  if (f.has("id")) {
    auto id = idOf(*body);
    auto role = id ? roleById(app, who, *id) : std::nullopt;
    if (!role) return fail(404, "角色不存在");
    if ((*role)["code"] == "admin") return fail(400, "管理员角色不能修改");
    (*role)["name"] = name;
    (*role)["remark"] = remark;
    // The record that was read is written back with only name and remark changed, so its code and
    // any menuIds survive.
    app.docs().update("role", who.merchantScope(), *id, *role);
    return ok(nullptr, "操作成功");
  }
  // The built-in roles must exist before a new one is added: roles() seeds only an empty list, so
  // a custom role stored first would keep them from being created.
  roles(app, who);
  app.docs().insert("role", who.merchantScope(),
                    Json{{"name", name},
                         {"code", "role-" + svc::randomHex(6)},
                         {"remark", remark},
                         {"menuIds", Json::array()}});
  return ok(nullptr, "操作成功");
}

Response deleteRole(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  auto role = id ? roleById(app, who, *id) : std::nullopt;
  if (!role) return fail(404, "角色不存在");
  if ((*role)["code"] == "admin") return fail(400, "管理员角色不能删除");
  // Users refer to a role by its code, not its id, so the count goes by code and stays within the
  // merchant.
  auto q = app.store().db().query("SELECT count(*) FROM users WHERE merchant_id = ? AND role = ?",
                                  {who.merchantId, (*role)["code"].get<std::string>()});
  if (q.next() && q.integer(0) > 0) return fail(400, "该角色已分配给人员，不能删除");
  app.docs().remove("role", who.merchantScope(), *id);
  return ok(nullptr, "删除成功");
}

Response roleMenus(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "roleId");
  auto role = id ? roleById(app, who, *id) : std::nullopt;
  if (!role) return fail(404, "角色不存在");
  std::vector<std::int64_t> ids;
  if (role->contains("menuIds")) {
    ids = idList((*role)["menuIds"]);
  } else {
    // A built-in role not yet re-granted: its menus as seeded.
    Json components = seededRole(app, (*role)["code"]).value("menus", Json::array());
    // Starting with inside false means that only listed components, or "*", open a subtree.
    idsOfComponents(app.tree("menu"), components, false, ids);
  }
  Json out = Json::array();
  for (auto m : ids) out.push_back(Json{{"id", m}, {"menuId", m}});
  return ok(out);
}

Response saveRoleMenus(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto roleId = idOf(*body, "roleId");
  auto role = roleId ? roleById(app, who, *roleId) : std::nullopt;
  if (!role) return fail(404, "角色不存在");
  if (!body->contains("menuId") || !(*body)["menuId"].is_array()) return badRequest("参数类型错误");
  std::set<std::int64_t> known;
  collectIds(app.tree("menu"), known);
  std::vector<std::int64_t> ids;
  for (const auto& v : (*body)["menuId"]) {
    auto m = svc::asInt(v);
    // One unknown id refuses the whole request, and the stored grant stays as it was.
    if (!m || !known.count(*m)) return badRequest("菜单不存在");
    // Repeats are dropped and the first order is kept: [3, 5, 3] is stored as [3, 5].
    if (std::find(ids.begin(), ids.end(), *m) == ids.end()) ids.push_back(*m);
  }
  if (ids.empty()) return badRequest("请为该角色添加权限后保存");
  (*role)["menuIds"] = ids;
  // From this write on the record has menuIds, so the seeded menus and buttons no longer apply to
  // the role. The update also raises grant_generation through its trigger, which makes mayOpen
  // reread the grant.
  app.docs().update("role", who.merchantScope(), *roleId, *role);
  return ok(nullptr, "权限设置成功");
}

Response saveUserRole(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto userId = idOf(*body, "userId");
  auto roleId = idOf(*body, "roleId");
  if (!userId || !roleId) return badRequest("请先选择角色");
  auto role = roleById(app, who, *roleId);
  if (!role) return fail(404, "角色不存在");
  std::string current;
  {
    // The merchant in the condition keeps an administrator from reaching another merchant's user.
    // The block ends the query before the write below starts.
    auto q = app.store().db().query("SELECT role FROM users WHERE id = ? AND merchant_id = ?",
                                    {*userId, who.merchantId});
    if (!q.next()) return fail(404, "人员不存在");
    current = q.text(0);
  }
  // An administrator can be given the admin role again but no other.
  if (current == "admin" && (*role)["code"] != "admin") return fail(400, "管理员的角色不能修改");
  app.store().write([&](svc::Db& db) {
    Json profile;
    {
      // The profile is read inside the write, right before it is stored again, so that its other
      // members are carried over.
      auto q = db.query("SELECT profile FROM users WHERE id = ?", {*userId});
      q.next();
      profile = Json::parse(q.text(0), nullptr, false);
    }
    // Parsing with exceptions off gives a discarded value for broken text; that, or any JSON that
    // is not an object, is replaced by an empty profile.
    if (!profile.is_object()) profile = Json::object();
    profile["roleId"] = *roleId;
    // The role is held twice, as the code in the role column and as the id in the profile. One
    // statement sets both so that they agree.
    db.run("UPDATE users SET role = ?, profile = ? WHERE id = ?",
           {(*role)["code"].get<std::string>(), profile.dump(), *userId});
  });
  return ok(nullptr, "角色设置成功");
}

Response myMenus(App& app, const Request&, const Identity& who) {
  // An empty granted tree is still a value, so a role granted nothing gets an empty menu and does
  // not fall back to the seed.
  if (auto granted = app.grantedMenu(who)) return ok(*granted);
  return ok(filterMenu(app.tree("menu"), seededRole(app, who.role).value("menus", Json::array()),
                       app.config().publicBase));
}

Response myButtons(App& app, const Request&, const Identity& who) {
  // Buttons of a granted role follow from the pages in its tree; a role still on its seed gets the
  // stored button list instead.
  if (auto granted = app.grantedMenu(who))
    return ok(buttonsOfMenu(*granted, app.fixed("grants").value("buttonPages", Json::array())));
  return ok(seededRole(app, who.role).value("buttons", Json::array()));
}

}  // namespace

// A granted node is copied with its whole subtree. Another node is kept only as the way to a
// granted descendant, with the remaining children cut. Take 1 with children 2 and 3, and 4 below
// 3: granting 4 gives 1, 3, 4, and so does granting 3, while 2 is dropped both times.
Json grantMenuTree(const Json& nodes, const std::vector<std::int64_t>& grant) {
  Json out = Json::array();
  for (const auto& n : nodes) {
    auto id = svc::asInt(n.value("id", Json()));
    if (id && std::find(grant.begin(), grant.end(), *id) != grant.end()) {
      out.push_back(n);
      continue;
    }
    Json kids = grantMenuTree(n.value("children", Json::array()), grant);
    if (!kids.empty()) {
      Json copy = n;
      copy["children"] = kids;
      out.push_back(copy);
    }
  }
  return out;
}

// The codes come out in the order of buttonPages, and a code listed for two granted pages appears
// twice.
Json buttonsOfMenu(const Json& granted, const Json& buttonPages) {
  // Only leaves are pages: a parent kept for a granted child is a heading, never a granted page.
  std::set<std::string> pages;
  leafPages(granted, pages);
  Json out = Json::array();
  for (const auto& b : buttonPages)
    if (pages.count(b.value("page", ""))) out.push_back(b["code"]);
  return out;
}

// Returns nullopt both when no record has the caller's role code and when the record has no
// menuIds. Both branches of the loop return, so only the first matching record counts.
std::optional<Json> App::grantedMenu(const Identity& who) {
  for (const auto& role :
       docs_.list("role", who.merchantScope(), {{"code", svc::Filter::Op::Equals, who.role}})) {
    if (!role.contains("menuIds")) return std::nullopt;
    std::string text = grantMenuTree(tree("menu"), idList(role["menuIds"])).dump();
    // Icons are stored relative to the server, which may listen elsewhere.
    const std::string mark = "__BASE__";
    // Works on the dumped text, so the mark is replaced wherever it stands in the tree, not just
    // at the start of an icon as in placeIcons.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), config_.publicBase);
    return Json::parse(text);
  }
  return std::nullopt;
}

namespace {

// Takes the component of headings as well as leaves, unlike leafPages, so mayOpen also answers
// true for a parent kept only for a granted child.
void componentsOf(const Json& nodes, std::set<std::string>& out) {
  for (const auto& n : nodes) {
    if (!n.is_object()) continue;
    out.insert(textOf(n, "component"));
    if (n.contains("children")) componentsOf(n["children"], out);
  }
}

}  // namespace

bool App::mayOpen(const Identity& who, const std::vector<std::string>& pages) {
  if (who.admin()) return true;
  // The generation is read before the grant: a write committed in between leaves the entry a
  // generation behind, so the next call reads again; a kept entry is never staler than its mark.
  std::optional<std::int64_t> generation;
  // Without a generation row nothing is looked up or kept, and the grant is worked out afresh on
  // each call.
  if (auto g = store_.db().query("SELECT n FROM grant_generation"); g.next()) generation = g.integer(0);
  // The merchant belongs in the key because built-in codes repeat across merchants: role "x" of
  // merchant 7 is kept as "7:x", apart from "8:x".
  const std::string key = std::to_string(who.merchantId) + ':' + who.role;
  KeptGrants::Pages open = generation ? keptGrants_->find(key, *generation) : nullptr;
  if (!open) {
    auto granted = grantedMenu(who);
    // Same fallback as in myMenus, but with an empty icon base, since only the components are read
    // from this menu.
    const Json menu =
        granted ? std::move(*granted)
                : filterMenu(tree("menu"), seededRole(*this, who.role).value("menus", Json::array()), "");
    auto components = std::make_shared<std::set<std::string>>();
    componentsOf(menu, *components);
    open = components;
    if (generation) keptGrants_->keep(key, *generation, open);
  }
  // One open page out of those passed is enough; an empty list gives false for anyone but an
  // administrator.
  return std::any_of(pages.begin(), pages.end(),
                     [&](const std::string& page) { return open->count(page) > 0; });
}

bool App::mayOpen(const Identity& who, const std::string& page) {
  return mayOpen(who, std::vector<std::string>{page});
}

void rolesRoutes(App& app, svc::Router& r) {
  const std::string m = "/merchant-api/v1/merchant";
  route(r, app, "GET", m + "/role/list", Access::User, listRoles);
  route(r, app, "POST", m + "/role/save", Access::Admin, saveRole);
  route(r, app, "POST", m + "/role/delete", Access::Admin, deleteRole);
  route(r, app, "GET", m + "/menu/roleId", Access::User, roleMenus);
  route(r, app, "POST", m + "/role/menu/save", Access::Admin, saveRoleMenus);
  route(r, app, "POST", m + "/user/role/save", Access::Admin, saveUserRole);
  // This route and the next answer for the caller's own role, while menu/roleId takes the id of
  // any role of the merchant.
  route(r, app, "GET", m + "/menu/list", Access::User, myMenus);
  route(r, app, "GET", m + "/menu/button", Access::User, myButtons);
}

}  // namespace business

// Administration area: roles and menu grants, organisation tree, merchant and institutions,
// outpatient settings, departments, staff, suppliers, manufacturers and the service catalogue.
// Fields that only the server owns (review states, levels, codes, rights) are never taken from a
// client body, so an editor's whole-record update cannot overwrite them.
#include <algorithm>
#include <map>
#include <set>

#include "admin.h"
#include "common/crypto.h"

#ifndef TORVANEL_STAFF_INITIAL_PASSWORD
#error "TORVANEL_STAFF_INITIAL_PASSWORD must be set by the build"
#endif

namespace business {

namespace {

using svc::fail;
using svc::ok;

// Display names for the built-in role codes. The seeding step in adminRoutes looks names up with
// at(), which throws for a code that has no entry, so a code added to its list needs a name here
// as well.
const std::map<std::string, std::string> kSeedRoleNames = {
    {"admin", "管理员"}, {"frontdesk", "前台"}, {"doctor", "医生"},
    {"nurse", "护士"},   {"cashier", "收费员"}, {"pharmacist", "药剂师"},
};

// Server-owned fields of an institution: set at creation, changed only by the platform's review.
const std::vector<std::string> kStoreServerFields = {
    "merchantId",       "examineStatus",   "remark",          "medicalStatus", "medicalRemark",
    "medicalName",      "settleType",      "hospitalLevel",   "isHeadOffice",  "alipayAppId",
    "alipayPrivateKey", "alipayPublicKey", "alipayNotifyUrl", "wechatAppId",   "wechatAppSecret",
    "wechatMchId",      "wechatApiKey",    "wechatNotifyUrl", "invoiceTaxNo",  "invoiceTitle",
    "invoiceUrl",       "invoiceUsername", "invoicePassword", "oneCodeMchId",  "oneCodeAppId",
    "oneCodeSecret",    "oneCodeNotifyUrl"};

// Plain, case-sensitive substring test on the field's text form. A missing field never matches,
// while an empty needle matches whatever is present, so callers check for an empty search text
// themselves before they rely on the result.
bool contains(const Json& doc, const char* field, const std::string& needle) {
  if (!doc.contains(field)) return false;
  return svc::asText(doc[field]).find(needle) != std::string::npos;
}

// An absent field and a value that asInt cannot convert both come back as nullopt, so a caller
// cannot tell them apart and gives one answer for both.
std::optional<std::int64_t> idOf(const Json& body, const char* name = "id") {
  if (!body.contains(name)) return std::nullopt;
  return svc::asInt(body[name]);
}

// A value that is not an array yields an empty list, and elements asInt cannot convert are dropped
// without an error. Order and duplicates are kept, so a caller that needs distinct ids has to
// remove repeats itself.
std::vector<std::int64_t> idList(const Json& v) {
  std::vector<std::int64_t> out;
  if (!v.is_array()) return out;
  for (const auto& x : v)
    if (auto id = svc::asInt(x)) out.push_back(*id);
  return out;
}

// Walks the tree to its full depth and adds headings as well as leaves, so role/menu/save accepts
// the id of a parent node as readily as that of a page.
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
    // A match is handed down through the inside flag but not up. For node 1 "A" with child 2 "B",
    // the list ["A"] yields 1 and 2, while ["B"] yields just 2 and leaves the heading out.
    bool in = inside || all ||
              std::find(components.begin(), components.end(), n.value("component", "")) != components.end();
    if (in) out.push_back(n.value("id", std::int64_t{0}));
    if (n.contains("children")) idsOfComponents(n["children"], components, in, out);
  }
}

// Cuts one page out of rows already held in memory. The total is the count before the cut: 25 rows
// with offset 20 and page size 10 give rows 20 to 24 and total 25. An offset past the end gives an
// empty list with the same total.
Response pageOf(Json rows, const svc::Paging& p) {
  Json list = Json::array();
  auto total = static_cast<std::int64_t>(rows.size());
  for (std::int64_t i = p.offset(); i < total && i < p.offset() + p.pageSize; ++i) list.push_back(rows[i]);
  return ok(Json{{"list", list}, {"total", total}});
}

}  // namespace

// Prunes the menu to what a role may see. A granted node is kept with its whole subtree, and an
// ungranted one stays just as a path to something granted below it. With node 1 holding 2 and 3,
// the grant {2} gives 1 with child 2, and the grant {1} gives 1 with both children.
Json grantMenuTree(const Json& nodes, const std::vector<std::int64_t>& grant) {
  Json out = Json::array();
  for (const auto& n : nodes) {
    // A node without a usable id cannot be granted itself, but its children are still searched
    // below.
    auto id = svc::asInt(n.value("id", Json()));
    if (id && std::find(grant.begin(), grant.end(), *id) != grant.end()) {
      out.push_back(n);
      continue;
    }
    Json kids = grantMenuTree(n.value("children", Json::array()), grant);
    if (!kids.empty()) {
      // The heading keeps its other fields and has its children replaced by the pruned list.
      // Pushing n itself would bring the ungranted siblings back.
      Json copy = n;
      copy["children"] = kids;
      out.push_back(copy);
    }
  }
  return out;
}

namespace {

// Each button code belongs to the page (a leaf of the menu tree) whose screen carries the button.
const std::pair<const char*, const char*> kButtonPages[] = {
    {"sys:role:add", "/sys-m/roles"},
    {"sys:role:edit", "/sys-m/roles"},
    {"sys:role:delete", "/sys-m/roles"},
    {"sys:user:add", "/sys-m/institution/staff"},
    {"sys:user:edit", "/sys-m/institution/staff"},
    {"sys:user:delete", "/sys-m/institution/staff"},
    {"sys:dept:add", "/sys-m/institution/dept"},
    {"sys:dept:edit", "/sys-m/institution/dept"},
    {"sys:dept:delete", "/sys-m/institution/dept"},
    {"register:add", "/register-m/register"},
    {"register:cancel", "/register-m/register"},
    {"patient:edit", "/register-m/patient"},
    {"outpatient:prescribe", "/outpatient-m/outpatient"},
    {"order:add", "/doctor-m/clinical-care"},
    {"order:stop", "/doctor-m/clinical-care"},
    {"order:execute", "/nurse-m/nursing-station"},
    {"vital:add", "/nurse-m/nursing-station"},
    {"bed:assign", "/inpatient-m/ward-beds"},
    {"charge:settle", "/charge-m/charge-settle"},
    {"charge:refund", "/charge-m/charge-query"},
    {"chs:settle", "/chs/outpatient/settlement"},
    {"pharmacy:dispense", "/pharmacy-m/dispensing/outpatient"},
    {"pharmacy:return", "/pharmacy-m/dispensing/outpatient"},
    {"pharmacy:audit", "/pharmacy-m/warehousing/record"},
    {"storage:audit", "/storage-m/warehousing/record"},
};

// A node counts as a page when its children are missing or empty. The pruned tree keeps this true:
// grantMenuTree drops an ungranted heading whose children are all gone, so such a heading cannot
// turn into a leaf here.
void leafPages(const Json& nodes, std::set<std::string>& out) {
  for (const auto& n : nodes) {
    const Json kids = n.value("children", Json::array());
    if (kids.empty())
      out.insert(svc::asText(n.value("component", Json())));
    else
      leafPages(kids, out);
  }
}

}  // namespace

// Expects the pruned tree from grantMenuTree, not the full menu. Codes come out in the order of
// kButtonPages, and one page can bring several: a granted leaf "/sys-m/roles" yields the add, edit
// and delete codes for roles.
Json buttonsOfMenu(const Json& granted) {
  // Only leaves are pages: a parent kept for a granted child is a heading, never a granted page.
  std::set<std::string> pages;
  leafPages(granted, pages);
  Json out = Json::array();
  for (const auto& [code, page] : kButtonPages)
    if (pages.count(page)) out.push_back(code);
  return out;
}

// Returns nullopt both when no role record carries the user's role code and when the record has no
// menuIds yet. An empty menuIds array is a different case: it gives an empty tree, which is what a
// newly created custom role has until menus are saved for it.
std::optional<Json> App::grantedMenu(const Identity& who) {
  for (const auto& role :
       docs_.list("role", who.merchantScope(), {{"code", svc::Filter::Op::Equals, who.role}})) {
    if (!role.contains("menuIds")) return std::nullopt;
    auto q = store_.db().query("SELECT body FROM trees WHERE name = 'menu'");
    // With exceptions switched off, parse turns malformed text into a discarded value, which is
    // not an array. The check below therefore covers broken JSON as well as a body of the wrong
    // type, and both end as an empty menu.
    Json menu = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::array();
    if (!menu.is_array()) menu = Json::array();
    // The tree is pruned first and then handled as serialised text, so the replacement reaches a
    // mark at any depth without a second walk over the nodes.
    std::string text = grantMenuTree(menu, idList(role["menuIds"])).dump();
    // Icons are stored relative to the server, which may listen elsewhere.
    const std::string mark = "__BASE__";
    // Each search resumes at the start of the text just inserted, so publicBase must not contain
    // the mark itself or the loop would not end. It is spliced into JSON text unescaped, so it
    // also must hold no character that needs escaping, or the parse below throws.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), config_.publicBase);
    return Json::parse(text);
  }
  return std::nullopt;
}

// Registers the handlers and the helpers they share. The helpers are local lambdas that are gone
// once this function returns, so handlers capture them by value; a capture by reference would
// dangle at the first request. The captured this means the App must outlive the router.
void App::adminRoutes(svc::Router& r) {
  catalogueRoutes(*this, r);
  // Reads the tree from the database on each call, so a changed menu takes effect with the next
  // request. A missing or malformed row becomes an empty array, and callers can loop over the
  // result without checking it.
  auto menuTree = [this]() {
    auto q = store_.db().query("SELECT body FROM trees WHERE name = 'menu'");
    Json j = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::array();
    return j.is_array() ? j : Json::array();
  };
  // The built-in roles become records the first time a merchant's roles are asked for.
  auto roles = [this](const Identity& who) {
    // Any existing role record stops the seeding, which is why a handler that inserts a role must
    // make sure this has run first.
    Json list = docs_.list("role", who.merchantScope());
    if (!list.empty()) return list;
    store_.write([&](svc::Db& db) {
      // The literal list sets the order in which the roles are inserted. Looping over
      // kSeedRoleNames instead would insert them sorted by code, with cashier ahead of doctor.
      for (const char* code : {"admin", "frontdesk", "doctor", "nurse", "pharmacist", "cashier"}) {
        // No menuIds is stored on purpose of the readers: grantedMenu and the menu/roleId route
        // take its absence to mean that the role still has its seeded menus. Adding an empty array
        // here would take those menus away.
        docs_.insert(db, "role", who.merchantScope(),
                     Json{{"name", kSeedRoleNames.at(code)}, {"code", code}, {"remark", ""}});
      }
    });
    // Listed again rather than built from the literals, because callers need the ids the store
    // gave to the new records.
    return docs_.list("role", who.merchantScope());
  };
  // Seeds the built-in roles before the lookup, so an id is resolved against the full set even if
  // the role list was never opened. The lookup uses the caller's merchant scope, which is why
  // another merchant's role id is answered as not found.
  auto roleById = [this, roles](const Identity& who, std::int64_t id) -> std::optional<Json> {
    roles(who);
    return docs_.get("role", who.merchantScope(), id);
  };
  // Yields the refusal to send, or nothing when the caller may go on. Handlers that use it call it
  // first, so a caller without the right gets 403 before the body is parsed or a record is looked
  // up.
  auto adminOnly = [](const Identity& who) -> std::optional<Response> {
    if (!who.admin()) return fail(403, "仅管理员可操作");
    return std::nullopt;
  };

  // ---- roles ----
  r.add("GET", "/merchant-api/v1/merchant/role/list",
        withIdentity(*this, [roles](Request&, const Identity& who) {
          Json out = Json::array();
          for (auto role : roles(who)) {
            // The grant is left out of the listing; clients read it through menu/roleId, which
            // also works out the seeded menus of a role that has none stored. The loop variable is
            // a copy, so erasing here changes no shared data.
            role.erase("menuIds");
            out.push_back(role);
          }
          return ok(out);
        }));

  r.add("POST", "/merchant-api/v1/merchant/role/save",
        withIdentity(*this, [this, roleById, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto name = textField(*body, "name");
          auto remark = textField(*body, "remark");
          if (!name || !remark) return badRequest("参数类型错误");
          if (name->empty()) return badRequest("请输入角色名称");
          // An id of null counts as no id and leads to a new role. An id that is present but
          // unreadable or unknown ends in 404 instead of silently creating a second role.
          if (body->contains("id") && !(*body)["id"].is_null()) {
            auto id = idOf(*body);
            auto role = id ? roleById(who, *id) : std::nullopt;
            if (!role) return fail(404, "角色不存在");
            // Edits go into the stored record, so the role's code and menuIds survive a rename.
            // Users refer to a role by its code, and they therefore keep it when the name changes.
            if ((*role)["code"] == "admin") return fail(400, "管理员角色不能修改");
            (*role)["name"] = *name;
            (*role)["remark"] = *remark;
            docs_.update("role", who.merchantScope(), *id, *role);
            return ok(nullptr, "操作成功");
          }
          // Called for its side effect alone. If a custom role became the merchant's first record,
          // roles() would find a non-empty list from then on and the built-in roles would never be
          // seeded.
          roleById(who, 0);
          // The server generates the code, since the code is what links users to the role. The
          // empty menuIds marks the role as having no menus, whereas a missing field would send it
          // to the seeded defaults.
          docs_.insert("role", who.merchantScope(),
                       Json{{"name", *name},
                            {"code", "role-" + svc::randomHex(6)},
                            {"remark", *remark},
                            {"menuIds", Json::array()}});
          return ok(nullptr, "操作成功");
        }));

  r.add("POST", "/merchant-api/v1/merchant/role/delete",
        withIdentity(*this, [this, roleById, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto id = svc::asInt(Json(req.queryValue("id")));
          auto role = id ? roleById(who, *id) : std::nullopt;
          if (!role) return fail(404, "角色不存在");
          if ((*role)["code"] == "admin") return fail(400, "管理员角色不能删除");
          // Users hold the role's code rather than its record id, so the count goes by code.
          // Removing a role still in use would leave those users with a code that no record
          // explains.
          auto q = store_.db().query("SELECT count(*) FROM users WHERE merchant_id = ? AND role = ?",
                                     {who.merchantId, (*role)["code"].get<std::string>()});
          if (q.next() && q.integer(0) > 0) return fail(400, "该角色已分配给人员，不能删除");
          docs_.remove("role", who.merchantScope(), *id);
          return ok(nullptr, "删除成功");
        }));

  r.add("GET", "/merchant-api/v1/merchant/menu/roleId",
        withIdentity(*this, [this, roleById, menuTree](Request& req, const Identity& who) {
          auto id = svc::asInt(Json(req.queryValue("roleId")));
          auto role = id ? roleById(who, *id) : std::nullopt;
          if (!role) return fail(404, "角色不存在");
          std::vector<std::int64_t> ids;
          // The presence of the field decides, not its content: an empty array is a stored grant
          // of nothing and must not fall back to the seeded menus.
          if (role->contains("menuIds")) {
            ids = idList((*role)["menuIds"]);
          } else {
            // A built-in role not yet re-granted: its menus as seeded.
            auto q = store_.db().query("SELECT body FROM trees WHERE name = 'roles'");
            Json seeded = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::object();
            std::string code = (*role)["code"];
            // Seeded grants name components, while stored ones hold ids, so they are translated
            // through the current menu tree. A code that the seed does not know gives no
            // components and hence an empty answer.
            Json components = seeded.is_object() && seeded.contains(code)
                                  ? seeded[code].value("menus", Json::array())
                                  : Json::array();
            idsOfComponents(menuTree(), components, false, ids);
          }
          Json out = Json::array();
          // The same number goes out under both keys, so node 7 becomes {"id": 7, "menuId": 7}.
          for (auto m : ids) out.push_back(Json{{"id", m}, {"menuId", m}});
          return ok(out);
        }));

  r.add("POST", "/merchant-api/v1/merchant/role/menu/save",
        withIdentity(*this, [this, roleById, menuTree, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto roleId = idOf(*body, "roleId");
          auto role = roleId ? roleById(who, *roleId) : std::nullopt;
          if (!role) return fail(404, "角色不存在");
          if (!body->contains("menuId") || !(*body)["menuId"].is_array()) return badRequest("参数类型错误");
          // The ids of the whole tree are gathered once and each submitted id is checked against
          // the set, so one unknown id refuses the request before anything is stored.
          std::set<std::int64_t> known;
          collectIds(menuTree(), known);
          std::vector<std::int64_t> ids;
          for (const auto& v : (*body)["menuId"]) {
            auto m = svc::asInt(v);
            if (!m || !known.count(*m)) return badRequest("菜单不存在");
            // Repeats are dropped and the first position is kept: [5, 3, 5] is stored as [5, 3].
            if (std::find(ids.begin(), ids.end(), *m) == ids.end()) ids.push_back(*m);
          }
          // An empty selection is refused, so this route cannot leave a role without menus.
          if (ids.empty()) return badRequest("请为该角色添加权限后保存");
          (*role)["menuIds"] = ids;
          // Once menuIds is stored, a built-in role stops using its seeded menus and follows this
          // list, both in grantedMenu and in menu/roleId.
          docs_.update("role", who.merchantScope(), *roleId, *role);
          return ok(nullptr, "权限设置成功");
        }));

  r.add("POST", "/merchant-api/v1/merchant/user/role/save",
        withIdentity(*this, [this, roleById, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto userId = idOf(*body, "userId");
          auto roleId = idOf(*body, "roleId");
          if (!userId || !roleId) return badRequest("请先选择角色");
          auto role = roleById(who, *roleId);
          if (!role) return fail(404, "角色不存在");
          std::string current;
          {
            // Checks that the user belongs to the caller's merchant; the statements inside the
            // write below go by user id alone and depend on it. The inner block ends the query
            // object before that write begins.
            auto q = store_.db().query("SELECT role FROM users WHERE id = ? AND merchant_id = ?",
                                       {*userId, who.merchantId});
            if (!q.next()) return fail(404, "人员不存在");
            current = q.text(0);
          }
          // An administrator cannot be moved to another role, though saving the admin role again
          // passes. Together with the refusal in user/delete, a merchant does not lose its
          // administrators through these routes.
          if (current == "admin" && (*role)["code"] != "admin") return fail(400, "管理员的角色不能修改");
          store_.write([&](svc::Db& db) {
            Json profile;
            {
              // The profile is read inside the write, directly before it is changed, so that
              // roleId is added to the current text and the other profile fields are kept.
              auto q = db.query("SELECT profile FROM users WHERE id = ?", {*userId});
              q.next();
              profile = Json::parse(q.text(0), nullptr, false);
            }
            if (!profile.is_object()) profile = Json::object();
            profile["roleId"] = *roleId;
            // The two columns hold different keys of one role: role takes the code, which
            // grantedMenu looks up, and the profile takes the record id. They are set in one
            // statement so that they cannot drift apart.
            db.run("UPDATE users SET role = ?, profile = ? WHERE id = ?",
                   {(*role)["code"].get<std::string>(), profile.dump(), *userId});
          });
          return ok(nullptr, "角色设置成功");
        }));

  // ---- organisation tree ----
  auto orgMembers = [this](const Identity& who) {
    // Adds up the userList sizes of the departments attached to each unit, looking just at
    // institutions the caller belongs to. Someone listed in two departments of a unit counts
    // twice, and a parent unit does not include the members of its children.
    std::map<std::int64_t, std::int64_t> count;
    for (auto s : who.storeIds) {
      for (const auto& d : docs_.list("department", {who.merchantId, s})) {
        if (auto org = svc::asInt(d.value("merchantOrgId", Json())))
          count[*org] += static_cast<std::int64_t>(d.value("userList", Json::array()).size());
      }
    }
    return count;
  };

  r.add("GET", "/merchant-api/v1/merchant/org/tree",
        withIdentity(*this, [this, orgMembers](Request& req, const Identity& who) {
          std::string m = req.queryValue("merchantId");
          // asInt gives an optional, so a text that is not a number compares unequal to the
          // merchant id and is refused like a foreign one. Leaving the parameter out means the
          // caller's own merchant.
          if (!m.empty() && svc::asInt(Json(m)) != who.merchantId) return fail(403, "无权访问该商户");
          std::string cond = req.queryValue("condition");
          Json all = docs_.list("org", who.merchantScope());
          auto members = orgMembers(who);
          std::map<std::string, std::vector<Json>> byParent;
          for (auto& n : all) {
            // operator[] creates a zero for a unit without departments, so the count is present on
            // every node.
            n["orgMemberNumber"] = members[n["id"].get<std::int64_t>()];
            std::string p = svc::asText(n.value("parentId", Json("0")));
            // Grouping by parent in one pass lets build pick up children directly instead of
            // scanning the list for each node. A missing or empty parent is filed under "0", the
            // key for the top level.
            byParent[p.empty() ? "0" : p].push_back(n);
          }
          // A node stays when it matches or one of its descendants does.
          std::function<Json(const std::string&)> build = [&](const std::string& parent) {
            Json out = Json::array();
            // The recursion adds empty entries to byParent for leaves while this loop runs. That
            // works because inserting into a std::map leaves its existing elements in place, so
            // the vector being walked here does not move.
            for (auto n : byParent[parent]) {
              // Children are built before the node is judged, because a surviving child keeps its
              // parent. If just unit 7 under unit 3 matches, 3 stays with 7 as its one child; if 3
              // matches alone, it stays with an empty children list.
              Json kids = build(std::to_string(n["id"].get<std::int64_t>()));
              bool match = cond.empty() || contains(n, "orgName", cond) ||
                           contains(n, "responsibleName", cond) || contains(n, "responsibleMobile", cond);
              if (!match && kids.empty()) continue;
              n["children"] = kids;
              out.push_back(n);
            }
            return out;
          };
          return ok(build("0"));
        }));

  // Returns either a node ready to store or the error to send. It copies the listed fields one by
  // one, so other keys in the body, such as a computed member count, do not reach the record.
  auto orgBody = [](const Json& body) -> std::variant<Json, Response> {
    Json n = Json::object();
    for (const char* f : {"orgName", "location", "establishedTime", "responsibleName", "responsibleMobile",
                          "introduction", "remark"}) {
      auto v = textField(body, f);
      if (!v) return badRequest("参数类型错误");
      n[f] = *v;
    }
    if (n["orgName"].get<std::string>().empty()) return badRequest("请输入部门名称");
    auto parent = textField(body, "parentId");
    if (!parent) return badRequest("参数类型错误");
    // "0" stands for the top level, and an empty parent is turned into it so that the tree route
    // and parentOk meet a single spelling.
    n["parentId"] = parent->empty() ? "0" : *parent;
    return n;
  };
  // Tells whether a node may hang under the given parent. With 2 under 1 and 3 under 2, moving 1
  // under 3 walks 3, 2, 1 and is refused on reaching 1, while moving 3 under 1 walks 1 and then
  // the top and is accepted.
  auto parentOk = [this](const Identity& who, const std::string& parent, std::int64_t self) -> bool {
    if (parent == "0") return true;
    // Walk up from the new parent; reaching the node itself would make a loop.
    std::string at = parent;
    // The step limit keeps the walk finite even if the stored parents already form a loop. A walk
    // that has not reached the top after 64 steps fails the final test and is refused.
    for (int depth = 0; depth < 64 && at != "0"; ++depth) {
      auto id = svc::asInt(Json(at));
      if (!id || *id == self) return false;
      auto n = docs_.get("org", who.merchantScope(), *id);
      // A missing ancestor is refused too, since build starts from the top level and would never
      // reach a node hanging under a unit that does not exist.
      if (!n) return false;
      at = svc::asText(n->value("parentId", Json("0")));
      if (at.empty()) at = "0";
    }
    return at == "0";
  };

  r.add("POST", "/merchant-api/v1/merchant/org/create",
        withIdentity(*this, [this, orgBody, parentOk, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto n = orgBody(*body);
          if (auto* e = std::get_if<Response>(&n)) return *e;
          Json node = std::get<Json>(n);
          // The new node has no id yet, so 0 is passed as self and the walk mainly proves that the
          // chain of parents exists.
          if (!parentOk(who, node["parentId"], 0)) return badRequest("上级部门不存在");
          node["merchantId"] = who.merchantId;
          docs_.insert("org", who.merchantScope(), node);
          return ok(nullptr, "新增成功");
        }));

  r.add("POST", "/merchant-api/v1/merchant/org/update",
        withIdentity(*this, [this, orgBody, parentOk, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto id = idOf(*body);
          if (!id || !docs_.get("org", who.merchantScope(), *id)) return fail(404, "部门不存在");
          auto n = orgBody(*body);
          if (auto* e = std::get_if<Response>(&n)) return *e;
          Json node = std::get<Json>(n);
          if (!parentOk(who, node["parentId"], *id)) return badRequest("不能移动到自身或其下级部门");
          // The merchant is taken from the login and set after orgBody has run, so a merchantId
          // sent by the client has no effect.
          node["merchantId"] = who.merchantId;
          docs_.update("org", who.merchantScope(), *id, node);
          return ok(nullptr, "修改成功");
        }));

  r.add(
      "POST", "/merchant-api/v1/merchant/org/delete",
      withIdentity(*this, [this, adminOnly](Request& req, const Identity& who) {
        if (auto e = adminOnly(who)) return *e;
        auto body = svc::jsonObjectBody(req);
        auto id = body ? idOf(*body) : std::nullopt;
        if (!id || !docs_.get("org", who.merchantScope(), *id)) return fail(404, "部门不存在");
        std::string key = std::to_string(*id);
        // parentId is stored as text, hence the id is compared as text. One row is enough to prove
        // that a child exists, so the list is limited to 1.
        if (!docs_.list("org", who.merchantScope(), {{"parentId", svc::Filter::Op::Equals, key}}, 1).empty())
          return fail(400, "该部门下仍有下级部门，不能删除");
        // Departments are stored per institution, not per merchant, so each institution of the
        // caller has to be asked in turn.
        for (auto s : who.storeIds) {
          if (!docs_
                   .list("department", {who.merchantId, s}, {{"merchantOrgId", svc::Filter::Op::Equals, key}},
                         1)
                   .empty())
            return fail(400, "该部门下仍有科室，不能删除");
        }
        docs_.remove("org", who.merchantScope(), *id);
        return ok(nullptr, "删除成功");
      }));

  // ---- merchant ----
  r.add("GET", "/merchant-api/v1/merchant/detail",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          std::string m = req.queryValue("id");
          if (!m.empty() && svc::asInt(Json(m)) != who.merchantId) return fail(403, "无权访问该商户");
          auto q = store_.db().query("SELECT body FROM trees WHERE name = 'merchant'");
          Json j = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::object();
          if (!j.is_object()) j = Json::object();
          // Laid over the stored body, so the answer carries the caller's merchant id even when no
          // row exists yet.
          j["id"] = who.merchantId;
          return ok(j);
        }));

  r.add("POST", "/merchant-api/v1/merchant/update",
        withIdentity(*this, [this, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          static const char* fields[] = {"contactName",
                                         "contactMobile",
                                         "merchantName",
                                         "institutionRegistrationCert",
                                         "corporateName",
                                         "idCard",
                                         "description",
                                         "idCardFront",
                                         "idCardVerso",
                                         "businessLicense",
                                         "institutionalBusinessLicenses",
                                         "coverImage"};
          Json m;
          {
            // The stored record is the starting point, so fields the client leaves out keep their
            // values.
            auto q = store_.db().query("SELECT body FROM trees WHERE name = 'merchant'");
            m = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::object();
            if (!m.is_object()) m = Json::object();
          }
          for (const char* f : fields) {
            auto v = textField(*body, f);
            if (!v) return badRequest("参数类型错误");
            // Absent and empty differ here: a field left out stays as stored, while an empty text
            // that was sent overwrites it.
            if (body->contains(f)) m[f] = *v;
          }
          // The required fields are checked on the merged record, so a client may send just one
          // changed field as long as the stored values fill the rest.
          if (m.value("merchantName", "").empty()) return badRequest("请填写机构名称");
          if (m.value("contactMobile", "").empty()) return badRequest("请填写联系电话");
          // size() counts bytes, and a UTF-8 character takes at most four, so 256 characters fit
          // whatever they are. Shorter encodings allow more: 341 Chinese characters of three bytes
          // make 1023 bytes and still pass.
          if (m.value("description", "").size() > 256 * 4) return badRequest("商家介绍过长");
          m["id"] = who.merchantId;
          store_.write([&](svc::Db& db) {
            // One statement covers both the first save and later ones. ON CONFLICT needs a unique
            // constraint on name, so that constraint must stay in the table.
            db.run(
                "INSERT INTO trees (name, body) VALUES ('merchant', ?) "
                "ON CONFLICT (name) DO UPDATE SET body = excluded.body",
                {m.dump()});
          });
          return ok(nullptr, "修改成功");
        }));

  // ---- institutions ----
  r.add("GET", "/merchant-api/v1/merchant/store/page",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto paging = svc::readPaging(req);
          if (!paging) return badRequest("分页参数错误");
          Json rows = storeList(who.storeIds, who.merchantId);
          return pageOf(rows, *paging);
        }));

  r.add("GET", "/merchant-api/v1/merchant/store/merchantId",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          std::string m = req.queryValue("merchantId");
          if (!m.empty() && svc::asInt(Json(m)) != who.merchantId) return fail(403, "无权访问该商户");
          return ok(storeList(who.storeIds, who.merchantId));
        }));

  // Keeps an institution's members in step with its userList; the merchant's administrators
  // always belong and cannot be taken out by a client.
  auto syncMembers = [this](svc::Db& db, const Identity& who, std::int64_t storeId, Json& store) {
    // Rewrites both the user_stores rows and the store's userList, but does not save the store, so
    // the caller must update the record afterwards. With userList ["5", "5", 99], administrator 1
    // and 99 a user of another merchant, the list becomes ["1", "5"].
    std::set<std::int64_t> members;
    for (auto id : idList(store.value("userList", Json::array()))) members.insert(id);
    std::set<std::int64_t> admins;
    {
      auto q = db.query("SELECT id FROM users WHERE merchant_id = ? AND role = 'admin'", {who.merchantId});
      while (q.next()) admins.insert(q.integer(0));
    }
    members.insert(admins.begin(), admins.end());
    std::set<std::int64_t> valid;
    {
      auto q = db.query("SELECT id FROM users WHERE merchant_id = ?", {who.merchantId});
      while (q.next()) valid.insert(q.integer(0));
    }
    Json list = Json::array();
    for (auto id : members) {
      // Ids that are not users of this merchant are skipped without an error, unlike in deptSave,
      // where one unknown member refuses the whole request.
      if (!valid.count(id)) continue;
      // OR IGNORE leaves an existing membership as it is, including its dept_id. Replacing the row
      // would drop the person's department in this institution.
      db.run("INSERT OR IGNORE INTO user_stores (user_id, store_id) VALUES (?, ?)", {id, storeId});
      list.push_back(std::to_string(id));
    }
    auto q = db.query("SELECT user_id FROM user_stores WHERE store_id = ?", {storeId});
    // The leavers are collected first and deleted after the loop, so the table is not changed
    // while the query is still stepping through it.
    std::vector<std::int64_t> gone;
    while (q.next())
      if (!members.count(q.integer(0))) gone.push_back(q.integer(0));
    for (auto id : gone) db.run("DELETE FROM user_stores WHERE user_id = ? AND store_id = ?", {id, storeId});
    store["userList"] = list;
  };
  // Checks a body on creation and the merged record on update, and returns the error to send or
  // nothing. The types of the text fields are tested first, which is what allows the later
  // textField results to be dereferenced without another check.
  auto storeBody = [](const Json& body) -> std::optional<Response> {
    for (const char* f : {"organizationName", "address", "contactName", "contactMobile"}) {
      auto v = textField(body, f);
      if (!v) return badRequest("参数类型错误");
    }
    if (textField(body, "organizationName")->empty()) return badRequest("请输入机构名称");
    auto type = svc::asInt(body.value("organizationType", Json()));
    if (!type || *type < 1 || *type > 3) return badRequest("请选择机构类型");
    if (textField(body, "address")->empty()) return badRequest("请选择机构地址");
    if (textField(body, "contactName")->empty()) return badRequest("请输入联系人");
    if (textField(body, "contactMobile")->empty()) return badRequest("请输入联系电话");
    if (body.contains("userList") && !body["userList"].is_array()) return badRequest("参数类型错误");
    return std::nullopt;
  };

  r.add("POST", "/merchant-api/v1/merchant/store/create",
        withIdentity(*this, [this, storeBody, syncMembers, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          if (auto e = storeBody(*body)) return *e;
          Json s = *body;
          // Cleared before the defaults below are set, so review states and payment settings sent
          // by a client are dropped even where no default replaces them.
          for (const auto& f : kStoreServerFields) s.erase(f);
          s.erase("id");
          // storeBody has already proved that the type converts and lies between 1 and 3, so the
          // optional can be dereferenced.
          std::int64_t type = *svc::asInt(s["organizationType"]);
          s["organizationType"] = type;
          s["merchantId"] = who.merchantId;
          // A new institution waits for the platform's onboarding and insurance review.
          s["examineStatus"] = 0;
          s["medicalStatus"] = 0;
          // The settlement type starts equal to the institution type. It is a server field, so a
          // later change of organizationType through update does not carry over to it.
          s["settleType"] = type;
          s["hospitalLevel"] = 1;
          s["isHeadOffice"] = 0;
          store_.write([&](svc::Db& db) {
            // The record goes in first because syncMembers needs its id for the membership rows.
            // The update that follows is needed as well, since syncMembers has rewritten userList
            // in s.
            std::int64_t id = docs_.insert(db, "store", who.merchantScope(), s);
            syncMembers(db, who, id, s);
            docs_.update(db, "store", who.merchantScope(), id, s);
          });
          return ok(nullptr, "新增成功");
        }));

  r.add(
      "POST", "/merchant-api/v1/merchant/store/update",
      withIdentity(*this, [this, storeBody, syncMembers, adminOnly](Request& req, const Identity& who) {
        if (auto e = adminOnly(who)) return *e;
        auto body = svc::jsonObjectBody(req);
        if (!body) return badRequest("请求格式错误");
        auto id = idOf(*body);
        // An institution outside the caller's own list gets the same 404 as one that does not
        // exist.
        if (!id || !who.hasStore(*id)) return fail(404, "机构不存在");
        auto old = docs_.get("store", who.merchantScope(), *id);
        if (!old) return fail(404, "机构不存在");
        // The body is laid over the stored record key by key and server-owned keys are passed
        // over, so omitted fields and protected ones both keep their stored values.
        Json s = *old;
        for (auto& [k, v] : body->items()) {
          if (std::find(kStoreServerFields.begin(), kStoreServerFields.end(), k) != kStoreServerFields.end())
            continue;
          s[k] = v;
        }
        // Runs on the merged record, so a partial body is accepted when the stored fields complete
        // it.
        if (auto e = storeBody(s)) return *e;
        s["organizationType"] = *svc::asInt(s["organizationType"]);
        store_.write([&](svc::Db& db) {
          // Without a userList in the body the memberships are left alone. Syncing anyway would
          // run the stored list against user_stores and could remove people who joined by another
          // route, such as a department save.
          if (body->contains("userList")) syncMembers(db, who, *id, s);
          docs_.update(db, "store", who.merchantScope(), *id, s);
        });
        return ok(nullptr, "修改成功");
      }));

  // ---- outpatient settings ----
  auto settingStore = [](const Request& req, const Identity& who,
                         const std::string& raw) -> std::optional<std::int64_t> {
    (void)req;
    // An empty value means the institution the caller is working in; any other must convert to an
    // id among the caller's institutions.
    if (raw.empty()) return who.storeId;
    auto id = svc::asInt(Json(raw));
    if (!id || !who.hasStore(*id)) return std::nullopt;
    return id;
  };
  r.add("GET", "/merchant-api/v1/merchant/outpatient/setting/info",
        withIdentity(*this, [this, settingStore](Request& req, const Identity& who) {
          auto store = settingStore(req, who, req.queryValue("merchantStoreId"));
          if (!store) return fail(403, "无权访问该机构");
          Json list = docs_.list("outpatientSetting", {who.merchantId, *store});
          // An institution that has saved nothing yet answers with an object holding just its
          // merchantStoreId, not with an error.
          Json s = list.empty() ? Json::object() : list[0];
          // The record id is removed because settings are addressed by institution: the update
          // route finds the record by scope and does not ask for an id.
          s.erase("id");
          s["merchantStoreId"] = *store;
          return ok(s);
        }));

  r.add("POST", "/merchant-api/v1/merchant/outpatient/setting/update",
        withIdentity(*this, [this, settingStore, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto store = settingStore(req, who, svc::asText(body->value("merchantStoreId", Json())));
          // Unlike in the info route, the field has to be present here, even though settingStore
          // would accept an empty value and pick the caller's current institution.
          if (!store || !body->contains("merchantStoreId")) return fail(403, "无权访问该机构");
          // Collects just the values that were really sent. Null and empty text count as not sent,
          // and the merge below leaves those settings as stored.
          Json s = Json::object();
          if (body->contains("prescriptionModifyTimeScope") &&
              !(*body)["prescriptionModifyTimeScope"].is_null() &&
              (*body)["prescriptionModifyTimeScope"] != "") {
            auto scope = svc::asInt((*body)["prescriptionModifyTimeScope"]);
            if (!scope || *scope < 1 || *scope > 3) return badRequest("处方可修改时间范围错误");
            s["prescriptionModifyTimeScope"] = *scope;
          }
          for (const char* f : {"prescriptionPrintShowPrice", "prescriptionInventoryNotEnough",
                                "prescriptionSpecifyBatch", "prescriptionLockInventory"}) {
            if (!body->contains(f) || (*body)[f].is_null() || (*body)[f] == "") continue;
            const Json& v = (*body)[f];
            // Accepts a boolean or a whole number, and any number other than 0 becomes true. Text
            // and fractions are refused, so the stored value is always a real boolean, which the
            // get<bool> further down depends on.
            if (v.is_boolean())
              s[f] = v;
            else if (v.is_number_integer())
              s[f] = v.get<std::int64_t>() != 0;
            else
              return badRequest("参数类型错误");
          }
          svc::Scope scope{who.merchantId, *store};
          store_.write([&](svc::Db& db) {
            // An institution has one settings record: the first save inserts it and later ones
            // merge into it. Writing s directly on a later save would lose the settings this
            // request did not mention.
            Json list = docs_.list("outpatientSetting", scope);
            if (list.empty()) {
              docs_.insert(db, "outpatientSetting", scope, s);
              return;
            }
            Json merged = list[0];
            for (auto& [k, v] : s.items()) merged[k] = v;
            docs_.update(db, "outpatientSetting", scope, merged["id"].get<std::int64_t>(), merged);
          });
          // The cashier's print reads the flag from the institution record.
          if (s.contains("prescriptionPrintShowPrice")) {
            if (auto st = docs_.get("store", who.merchantScope(), *store)) {
              (*st)["prescriptionPrintShowPrice"] = s["prescriptionPrintShowPrice"].get<bool>() ? 1 : 0;
              docs_.update("store", who.merchantScope(), *store, *st);
            }
          }
          return ok(nullptr, "设置成功");
        }));

  // ---- departments ----
  auto storeName = [this](const Identity& who, std::int64_t id) {
    auto s = docs_.get("store", who.merchantScope(), id);
    return s ? s->value("organizationName", std::string()) : std::string();
  };

  r.add(
      "GET", "/merchant-api/v1/merchant/department/page",
      withIdentity(*this, [this, storeName](Request& req, const Identity& who) {
        auto paging = svc::readPaging(req);
        if (!paging) return badRequest("分页参数错误");
        // Without a filter the rows of all the caller's institutions are joined, in the order of
        // storeIds, before the page is cut.
        std::vector<std::int64_t> stores = who.storeIds;
        std::string st = req.queryValue("merchantStoreId");
        if (!st.empty()) {
          auto id = svc::asInt(Json(st));
          if (!id || !who.hasStore(*id)) return fail(403, "无权访问该机构");
          stores = {*id};
        }
        std::string dept = req.queryValue("department");
        std::string cond = req.queryValue("condition");
        Json rows = Json::array();
        for (auto s : stores) {
          std::string name = storeName(who, s);
          for (auto d : docs_.list("department", {who.merchantId, s})) {
            // Each search text has its own pair of fields: department looks at code or name,
            // condition at the responsible person's name or mobile. When both are given, a row
            // must pass both.
            if (!dept.empty() && !contains(d, "departmentCode", dept) && !contains(d, "departmentName", dept))
              continue;
            if (!cond.empty() && !contains(d, "responsibleName", cond) &&
                !contains(d, "responsibleMobile", cond))
              continue;
            // Institution and member count are worked out for the answer, so a renamed institution
            // shows up at once without touching its departments.
            d["merchantStoreId"] = s;
            d["merchantStoreName"] = name;
            d["deptMemberNumber"] = d.value("userList", Json::array()).size();
            rows.push_back(d);
          }
        }
        return pageOf(rows, *paging);
      }));

  // Builds the handler for both routes; create is captured by value and decides between insert and
  // update. Members are kept in two places, the department's userList and user_stores.dept_id, and
  // one write brings both up to date.
  auto deptSave = [this, adminOnly](bool create) {
    return withIdentity(*this, [this, adminOnly, create](Request& req, const Identity& who) {
      if (auto e = adminOnly(who)) return *e;
      auto body = svc::jsonObjectBody(req);
      if (!body) return badRequest("请求格式错误");
      auto storeId = svc::asInt(body->value("merchantStoreId", Json()));
      if (!storeId || !who.hasStore(*storeId)) return badRequest("请选择所属机构");
      for (const char* f : {"departmentCode", "departmentName", "responsibleName", "responsibleMobile",
                            "introduction", "caty", "establishedTime"}) {
        auto v = textField(*body, f);
        if (!v) return badRequest("参数类型错误");
      }
      if (textField(*body, "departmentCode")->empty()) return badRequest("请输入科室编码");
      if (textField(*body, "departmentName")->empty()) return badRequest("请输入科室名称");
      if (body->contains("userList") && !(*body)["userList"].is_array()) return badRequest("参数类型错误");
      svc::Scope scope{who.merchantId, *storeId};
      std::optional<std::int64_t> id;
      if (!create) {
        id = idOf(*body);
        if (!id) return fail(404, "科室不存在");
        // A department stays in its institution; moving it would orphan its staff and records.
        if (!docs_.get("department", scope, *id)) return fail(404, "科室不存在");
      }
      Json d = *body;
      // The page route adds these two display fields to its rows, so a client that sends an edited
      // row back returns them. They are dropped here to keep stale copies out of the record.
      d.erase("merchantStoreName");
      d.erase("deptMemberNumber");
      d["merchantStoreId"] = *storeId;
      std::vector<std::int64_t> members = idList(d.value("userList", Json::array()));
      std::string code = d["departmentCode"];
      // A department code is unique within its institution, not across the merchant. On creation
      // id is still unset, so any hit is a clash; on update the department's own record is
      // allowed.
      for (const auto& other :
           docs_.list("department", scope, {{"departmentCode", svc::Filter::Op::Equals, code}})) {
        if (!id || other["id"].get<std::int64_t>() != *id) return badRequest("科室编码已存在");
      }
      // The lambda cannot send a response itself, so it reports an unknown member through this
      // flag.
      bool bad = false;
      store_.write([&](svc::Db& db) {
        Json list = Json::array();
        // All members are checked before the first change, so leaving on an unknown one has
        // altered nothing. Moving the insert or update above this loop would break that.
        for (auto u : members) {
          auto q = db.query("SELECT 1 FROM users WHERE id = ? AND merchant_id = ?", {u, who.merchantId});
          if (!q.next()) {
            bad = true;
            return;
          }
          list.push_back(std::to_string(u));
        }
        d["userList"] = list;
        if (create)
          id = docs_.insert(db, "department", scope, d);
        else
          docs_.update(db, "department", scope, *id, d);
        // Clearing everyone and then setting the listed members also handles those who were taken
        // out. If 5 and 6 were members and the new list is 6 and 7, all are cleared, 6 and 7 are
        // set again, and 5 is left without a department.
        db.run("UPDATE user_stores SET dept_id = NULL WHERE store_id = ? AND dept_id = ?", {*storeId, *id});
        for (auto u : members) {
          // A member not yet in the institution is added to it here. The conflict target allows
          // one row per person and institution, so a person has a single dept_id there and joining
          // a department replaces the former one.
          db.run(
              "INSERT INTO user_stores (user_id, store_id, dept_id) VALUES (?, ?, ?) "
              "ON CONFLICT (user_id, store_id) DO UPDATE SET dept_id = excluded.dept_id",
              {u, *storeId, *id});
        }
      });
      if (bad) return badRequest("科室成员不存在");
      return ok(nullptr, create ? "新增成功" : "修改成功");
    });
  };
  r.add("POST", "/merchant-api/v1/merchant/department/create", deptSave(true));
  r.add("POST", "/merchant-api/v1/merchant/department/update", deptSave(false));

  r.add("POST", "/merchant-api/v1/merchant/department/delete",
        withIdentity(*this, [this, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          auto id = body ? idOf(*body) : std::nullopt;
          if (!id) return fail(404, "科室不存在");
          // The request names just the department, so the caller's institutions are tried until
          // one holds it.
          for (auto s : who.storeIds) {
            auto d = docs_.get("department", {who.merchantId, s}, *id);
            if (!d) continue;
            auto q = store_.db().query("SELECT count(*) FROM user_stores WHERE store_id = ? AND dept_id = ?",
                                       {s, *id});
            // Membership is recorded in two places, and a trace in either one blocks the deletion.
            if ((q.next() && q.integer(0) > 0) || !d->value("userList", Json::array()).empty())
              return fail(400, "该科室下仍有人员，不能删除");
            docs_.remove("department", {who.merchantId, s}, *id);
            return ok(nullptr, "删除成功");
          }
          return fail(404, "科室不存在");
        }));

  r.add("GET", "/merchant-api/v1/merchant/store/dept/search",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          std::string cond = req.queryValue("condition");
          if (cond.empty()) cond = req.queryValue("organizationName");
          Json out = Json::array();
          for (auto s : storeList(who.storeIds, who.merchantId)) {
            std::int64_t sid = s["id"];
            Json depts = docs_.list("department", {who.merchantId, sid});
            // An institution whose own name matches keeps all its departments. Otherwise it keeps
            // those with a matching name, and it is left out when none match, so a department
            // search still shows where the department belongs.
            bool storeMatch = cond.empty() || contains(s, "organizationName", cond);
            Json kept = Json::array(), short_ = Json::array();
            for (const auto& d : depts) {
              if (!storeMatch && !contains(d, "departmentName", cond)) continue;
              kept.push_back(d);
              // The same departments go out twice: whole in deptList, and as id and name pairs in
              // storeOrDeptList. The trailing underscore is there because short is a C++ keyword.
              short_.push_back(
                  Json{{"merchantDeptId", d["id"]}, {"merchantDeptName", d.value("departmentName", "")}});
            }
            if (!storeMatch && kept.empty()) continue;
            s["deptList"] = kept;
            s["merchantStoreId"] = sid;
            s["merchantStoreName"] = s.value("organizationName", "");
            s["storeOrDeptList"] = short_;
            out.push_back(std::move(s));
          }
          return ok(out);
        }));

  // ---- staff ----
  // One staff row: the profile with the server's own fields laid over it.
  auto staffRow = [this](const Identity& who, std::int64_t id, const std::string& profileText,
                         const std::string& role) {
    Json p = Json::parse(profileText, nullptr, false);
    if (!p.is_object()) p = Json::object();
    // Set after the profile is parsed, so an id or adminSign inside the stored profile cannot
    // override what the users table says.
    p["id"] = id;
    p["adminSign"] = role == "admin" ? 1 : 0;
    // A profile without a status, or with one that does not convert, counts as 1 and is shown as
    // employed; any other number is shown as having left.
    p["workStatus"] = svc::asInt(p.value("status", Json(1))).value_or(1) == 1 ? "在职" : "离职";
    Json stores = Json::array();
    auto q = store_.db().query(
        "SELECT store_id, dept_id FROM user_stores WHERE user_id = ? ORDER BY store_id", {id});
    while (q.next()) {
      auto s = docs_.get("store", who.merchantScope(), q.integer(0));
      // A membership whose institution is not found among this merchant's records is skipped, so
      // the row shows just institutions that can be named.
      if (!s) continue;
      Json depts = Json::array();
      // A NULL dept_id means a member without a department. The institution is still listed, with
      // an empty department list.
      if (!q.isNull(1)) {
        if (auto d = docs_.get("department", {who.merchantId, q.integer(0)}, q.integer(1)))
          depts.push_back(Json{{"id", (*d)["id"]}, {"departmentName", d->value("departmentName", "")}});
      }
      stores.push_back(Json{
          {"storeId", q.integer(0)}, {"storeName", s->value("organizationName", "")}, {"dpetList", depts}});
    }
    p["merchantStoreDeptList"] = stores;
    return p;
  };
  // Shared by the staff page and the export, so both apply the same filters and order. It returns
  // all matching rows or an error response, and the page route does its own cutting.
  auto staffRows = [this, staffRow](const Request& req, const Identity& who) -> std::variant<Json, Response> {
    std::string cond = req.queryValue("condition");
    std::string title = req.queryValue("jobTitle");
    std::string dtype = req.queryValue("doctorType");
    std::string st = req.queryValue("merchantStoreId");
    std::string dept = req.queryValue("merchantDeptId");
    std::optional<std::int64_t> storeId, deptId;
    if (!st.empty()) {
      storeId = svc::asInt(Json(st));
      if (!storeId || !who.hasStore(*storeId)) return fail(403, "无权访问该机构");
    }
    if (!dept.empty()) {
      deptId = svc::asInt(Json(dept));
      if (!deptId) return badRequest("参数错误");
    }
    Json rows = Json::array();
    auto q = store_.db().query("SELECT id, profile, role FROM users WHERE merchant_id = ? ORDER BY id DESC",
                               {who.merchantId});
    while (q.next()) {
      std::int64_t id = q.integer(0);
      if (storeId || deptId) {
        // A filter that was not given is bound as NULL, which makes its half of the condition
        // true; each value is bound twice, once for that test and once for the comparison. When
        // both are given, one membership row has to satisfy them together.
        auto m = store_.db().query(
            "SELECT 1 FROM user_stores WHERE user_id = ? AND (? IS NULL OR store_id = ?) AND (? IS NULL OR "
            "dept_id = ?)",
            {id, storeId ? svc::Value(*storeId) : svc::Value(nullptr),
             storeId ? svc::Value(*storeId) : svc::Value(nullptr),
             deptId ? svc::Value(*deptId) : svc::Value(nullptr),
             deptId ? svc::Value(*deptId) : svc::Value(nullptr)});
        if (!m.next()) continue;
      }
      Json p = staffRow(who, id, q.text(1), q.text(2));
      if (!cond.empty() && !contains(p, "userName", cond) && !contains(p, "mobile", cond)) continue;
      if (!title.empty() && svc::asText(p.value("jobTitle", Json())) != title) continue;
      if (!dtype.empty() && svc::asText(p.value("doctorType", Json())) != dtype) continue;
      rows.push_back(std::move(p));
    }
    return rows;
  };

  // Without an institution: the whole staff of the merchant (the institution editor's member
  // choice); with one: that institution's staff and their department there.
  r.add("GET", "/merchant-api/v1/merchant/user/list",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          std::string st = req.queryValue("merchantStoreId");
          Json out = Json::array();
          // The short form of a staff row: the profile with id and adminSign from the table,
          // without the institutions and departments that staffRow would look up for each person.
          if (st.empty()) {
            auto q = store_.db().query(
                "SELECT id, profile, role FROM users WHERE merchant_id = ? ORDER BY id", {who.merchantId});
            while (q.next()) {
              Json p = Json::parse(q.text(1), nullptr, false);
              if (!p.is_object()) p = Json::object();
              p["id"] = q.integer(0);
              p["adminSign"] = q.text(2) == "admin" ? 1 : 0;
              out.push_back(std::move(p));
            }
            return ok(out);
          }
          auto storeId = svc::asInt(Json(st));
          if (!storeId || !who.hasStore(*storeId)) return fail(403, "无权访问该机构");
          auto q = store_.db().query(
              "SELECT u.id, u.profile, us.dept_id, u.role FROM users u JOIN user_stores us ON us.user_id = "
              "u.id "
              "WHERE us.store_id = ? AND u.merchant_id = ? ORDER BY u.id",
              {*storeId, who.merchantId});
          while (q.next()) {
            Json p = Json::parse(q.text(1), nullptr, false);
            if (!p.is_object()) p = Json::object();
            p["id"] = q.integer(0);
            p["adminSign"] = q.text(3) == "admin" ? 1 : 0;
            p["merchantStoreId"] = *storeId;
            // deptId is given whenever the membership names a department, but the two name fields
            // appear just when its record is found.
            if (!q.isNull(2)) {
              p["deptId"] = q.integer(2);
              if (auto d = docs_.get("department", {who.merchantId, *storeId}, q.integer(2))) {
                p["deptName"] = (*d)["departmentName"];
                p["departmentName"] = (*d)["departmentName"];
              }
            }
            out.push_back(std::move(p));
          }
          return ok(out);
        }));

  r.add("GET", "/merchant-api/v1/merchant/user/page",
        withIdentity(*this, [staffRows](Request& req, const Identity& who) {
          auto paging = svc::readPaging(req);
          if (!paging) return badRequest("分页参数错误");
          auto rows = staffRows(req, who);
          if (auto* e = std::get_if<Response>(&rows)) return *e;
          return pageOf(std::get<Json>(rows), *paging);
        }));

  r.add("GET", "/merchant-api/v1/merchant/user/detail",
        withIdentity(*this, [this, staffRow](Request& req, const Identity& who) {
          auto id = svc::asInt(Json(req.queryValue("id")));
          if (!id) return badRequest("参数错误");
          auto q = store_.db().query("SELECT profile, role FROM users WHERE id = ? AND merchant_id = ?",
                                     {*id, who.merchantId});
          if (!q.next()) return fail(404, "人员不存在");
          return ok(staffRow(who, *id, q.text(0), q.text(1)));
        }));

  r.add(
      "GET", "/merchant-api/v1/merchant/user/export/merchantUser/info",
      withIdentity(*this, [staffRows](Request& req, const Identity& who) {
        auto rows = staffRows(req, who);
        if (auto* e = std::get_if<Response>(&rows)) return *e;
        // The first row holds the ten headings, and the values below must keep their number and
        // order. A new column has to be added in both places or the cells shift under the wrong
        // heading.
        std::vector<std::vector<std::string>> sheet = {{"姓名", "手机号", "性别", "职务", "职称", "医生类型",
                                                        "状态", "入职时间", "医保代码", "创建时间"}};
        for (const auto& p : std::get<Json>(rows)) {
          // A missing or unreadable gender becomes 0 and is printed as unknown. An unknown doctor
          // type leaves its cell empty instead.
          auto gender = svc::asInt(p.value("gender", Json(0))).value_or(0);
          auto dtype = svc::asText(p.value("doctorType", Json()));
          sheet.push_back({svc::asText(p.value("userName", Json())), svc::asText(p.value("mobile", Json())),
                           gender == 1   ? "男"
                           : gender == 2 ? "女"
                                         : "未知",
                           svc::asText(p.value("jobName", Json())), svc::asText(p.value("jobTitle", Json())),
                           dtype == "0"   ? "门诊"
                           : dtype == "1" ? "住院"
                                          : "",
                           p.value("workStatus", ""), svc::asText(p.value("onboardTime", Json())),
                           svc::asText(p.value("chsCode", Json())),
                           svc::asText(p.value("createdAt", Json()))});
        }
        return Response::attachment("人员表" + svc::localTimeText("%Y-%m-%d") + ".xlsx",
                                    makeXlsx("人员表", sheet),
                                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
      }));

  r.add("POST", "/merchant-api/v1/merchant/user/create",
        withIdentity(*this, [this, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto name = textField(*body, "userName");
          auto mobile = textField(*body, "mobile");
          if (!name || !mobile) return badRequest("参数类型错误");
          if (name->empty()) return badRequest("请输入姓名");
          if (!isMobile(*mobile)) return badRequest("手机号格式错误");
          {
            // The number is tested against usernames too, because it becomes the new account's
            // username. The query has no merchant condition, so a number already used under
            // another merchant is refused as well.
            auto q =
                store_.db().query("SELECT 1 FROM users WHERE mobile = ? OR username = ?", {*mobile, *mobile});
            if (q.next()) return badRequest("手机号已存在");
          }
          Json profile = *body;
          // The profile stores the rest of the body as sent, so fields that other tables or routes
          // own are taken out. Otherwise a password would be kept as plain text in the profile,
          // and a roleId would name a role the account does not have.
          for (const char* f : {"id", "adminSign", "roleId", "merchantStoreDeptList",
                                "merchantUserDepartmentList", "workStatus", "password"})
            profile.erase(f);
          profile["createdAt"] = nowText();
          // New staff log in with their mobile number and the institution's initial password, and
          // are asked to change it at first login.
          std::string hash = svc::hashPassword(TORVANEL_STAFF_INITIAL_PASSWORD);
          store_.write([&](svc::Db& db) {
            // The role starts empty, and the account gets one through user/role/save.
            db.run(
                "INSERT INTO users (merchant_id, username, mobile, password_hash, pwd_reset_time, role, "
                "real_name, "
                "chs_code, profile) VALUES (?, ?, ?, ?, NULL, '', ?, ?, ?)",
                {who.merchantId, *mobile, *mobile, hash, *name, svc::asText(profile.value("chsCode", Json())),
                 profile.dump()});
          });
          return ok(nullptr, "新增成功");
        }));

  r.add("POST", "/merchant-api/v1/merchant/user/delete",
        withIdentity(*this, [this, adminOnly](Request& req, const Identity& who) {
          if (auto e = adminOnly(who)) return *e;
          auto body = svc::jsonObjectBody(req);
          auto id = body ? idOf(*body) : std::nullopt;
          if (!id) return fail(404, "人员不存在");
          std::string role;
          {
            // Confirms that the user belongs to the caller's merchant before the deletes, which go
            // by user id alone.
            auto q = store_.db().query("SELECT role FROM users WHERE id = ? AND merchant_id = ?",
                                       {*id, who.merchantId});
            if (!q.next()) return fail(404, "人员不存在");
            role = q.text(0);
          }
          if (role == "admin") return fail(400, "管理员不能删除");
          store_.write([&](svc::Db& db) {
            // Sessions and memberships go before the user row they refer to. Without the first
            // delete, session rows would remain for an account that no longer exists.
            db.run("DELETE FROM sessions WHERE user_id = ?", {*id});
            db.run("DELETE FROM user_stores WHERE user_id = ?", {*id});
            db.run("DELETE FROM users WHERE id = ?", {*id});
          });
          return ok(nullptr, "删除成功");
        }));

  // ---- suppliers ----
  r.add("GET", "/merchant-api/v1/provider/page",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto paging = svc::readPaging(req);
          if (!paging) return badRequest("分页参数错误");
          std::string cond = req.queryValue("condition");
          std::vector<svc::Filter> filters;
          for (const char* f : {"providerName", "type", "mobile"}) {
            std::string v = req.queryValue(f);
            if (!v.empty()) filters.push_back({f, svc::Filter::Op::Contains, v});
          }
          // Without a free-text condition the store cuts the page itself and its text is passed on
          // unchanged. A condition may match any of three fields, so those rows are tested here,
          // and pageOf then counts just the matches.
          if (cond.empty())
            return svc::okText(
                docs_.pageText("provider", who.merchantScope(), filters, paging->offset(), paging->pageSize));
          Json rows = Json::array();
          // The field filters still apply here; the very large page size is a way to fetch all
          // remaining rows in one call.
          Json all = docs_.page("provider", who.merchantScope(), filters, 0, 1000000)["list"];
          for (auto& p : all) {
            if (contains(p, "providerName", cond) || contains(p, "contact", cond) ||
                contains(p, "mobile", cond))
              rows.push_back(p);
          }
          return pageOf(rows, *paging);
        }));

  auto providerSave = [this](bool create) {
    return withIdentity(*this, [this, create](Request& req, const Identity& who) {
      auto body = svc::jsonObjectBody(req);
      if (!body) return badRequest("请求格式错误");
      // The record is built from the listed fields, so an id or any other key in the body is not
      // stored with the supplier.
      Json p = Json::object();
      for (const char* f :
           {"providerName", "type", "contact", "mobile", "phone", "bankName", "accountBank", "bankCard"}) {
        auto v = textField(*body, f);
        if (!v) return badRequest("参数类型错误");
        p[f] = *v;
      }
      if (p["providerName"] == "") return badRequest("请输入供货商全称");
      if (p["type"] == "") return badRequest("请选择分类");
      if (p["contact"] == "") return badRequest("请输入联系人");
      if (p["mobile"] == "") return badRequest("请输入手机号");
      if (create) {
        docs_.insert("provider", who.merchantScope(), p);
        return ok(nullptr, "新增成功");
      }
      auto id = idOf(*body);
      // update reports whether it found a record in the merchant's scope, so no separate lookup is
      // needed to answer 404.
      if (!id || !docs_.update("provider", who.merchantScope(), *id, p)) return fail(404, "供货商不存在");
      return ok(nullptr, "修改成功");
    });
  };
  r.add("POST", "/merchant-api/v1/provider/save", providerSave(true));
  r.add("POST", "/merchant-api/v1/provider/update", providerSave(false));
  r.add("POST", "/merchant-api/v1/provider/delete",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto id = svc::asInt(Json(req.queryValue("id")));
          if (!id || !docs_.remove("provider", who.merchantScope(), *id)) return fail(404, "供货商不存在");
          return ok(nullptr, "删除成功");
        }));

  // ---- manufacturers ----
  static const char* kManufacturerFields[] = {"enterpriseName",
                                              "socialCreditCode",
                                              "licence",
                                              "legalPerson",
                                              "responsiblePersons",
                                              "manufactureHead",
                                              "qualityDirecter",
                                              "qualityAuthorizer",
                                              "corporateContacts",
                                              "enterpriseMobile",
                                              "telephone",
                                              "businessOwner",
                                              "businessMobile",
                                              "openingDate",
                                              "validity",
                                              "dora",
                                              "licenceIssuingAuthority",
                                              "categoryCode",
                                              "area",
                                              "gmpCertificate",
                                              "productionAddress",
                                              "registeredAddress",
                                              "businessScope"};

  r.add("GET", "/merchant-api/v1/manufacturer/page",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto paging = svc::readPaging(req);
          if (!paging) return badRequest("分页参数错误");
          std::string cond = req.queryValue("condition");
          Json rows = Json::array();
          Json all = docs_.list("manufacturer", who.merchantScope());
          // Walks the store's list backwards, so the rows come out in the reverse of its order;
          // the search and the page cut then follow that order.
          for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (cond.empty() || contains(*it, "enterpriseName", cond) ||
                contains(*it, "socialCreditCode", cond))
              rows.push_back(*it);
          }
          return pageOf(rows, *paging);
        }));

  r.add("GET", "/merchant-api/v1/manufacturer/enterprise",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          std::string area = req.queryValue("area");
          std::vector<svc::Filter> filters;
          if (!area.empty()) filters.push_back({"area", svc::Filter::Op::Equals, area});
          // Returns a bare list without a total, limited to 500 entries.
          return ok(docs_.list("manufacturer", who.merchantScope(), filters, 500));
        }));

  auto manufacturerSave = [this](bool create) {
    return withIdentity(*this, [this, create](Request& req, const Identity& who) {
      auto body = svc::jsonObjectBody(req);
      if (!body) return badRequest("请求格式错误");
      Json m = Json::object();
      // The field table has static storage, which is why the handler can use it without a capture
      // and after adminRoutes has returned.
      for (const char* f : kManufacturerFields) {
        auto v = textField(*body, f);
        if (!v) return badRequest("参数类型错误");
        m[f] = *v;
      }
      // A missing status is taken as 0; one that is sent must be 0 or 1.
      auto status = svc::asInt(body->value("status", Json(0)));
      if (!status || (*status != 0 && *status != 1)) return badRequest("状态说明错误");
      m["status"] = *status;
      if (create) {
        // The name is needed on creation alone, because an update puts the stored name back
        // whatever the body says. For the same reason the duplicate check below runs just for new
        // records.
        if (m["enterpriseName"] == "") return badRequest("请输入企业名称");
        if (!docs_
                 .list("manufacturer", who.merchantScope(),
                       {{"enterpriseName", svc::Filter::Op::Equals, m["enterpriseName"].get<std::string>()}},
                       1)
                 .empty())
          return badRequest("企业名称已存在");
        docs_.insert("manufacturer", who.merchantScope(), m);
        return ok(nullptr, "新增成功");
      }
      auto id = idOf(*body);
      auto old = id ? docs_.get("manufacturer", who.merchantScope(), *id) : std::nullopt;
      if (!old) return fail(404, "生产企业不存在");
      // The name identifies the manufacturer in drug records; it is fixed once created.
      m["enterpriseName"] = (*old)["enterpriseName"];
      docs_.update("manufacturer", who.merchantScope(), *id, m);
      return ok(nullptr, "修改成功");
    });
  };
  r.add("POST", "/merchant-api/v1/manufacturer/save", manufacturerSave(true));
  r.add("POST", "/merchant-api/v1/manufacturer/update", manufacturerSave(false));

  // ---- service catalogue ----
  auto serviceBody = [](const Json& body) -> std::optional<Response> {
    // The category must lie between 1 and 4, and serviceSave relies on that when it uses the value
    // as an index for the code prefix. A new category needs both this range and the prefix table
    // extended.
    auto category = svc::asInt(body.value("category", Json()));
    if (!category || *category < 1 || *category > 4) return badRequest("项目类别错误");
    auto name = textField(body, "projectName");
    if (!name) return badRequest("参数类型错误");
    if (name->empty()) return badRequest(*category == 3 ? "请输入组合名称" : "请输入项目名称");
    for (const char* f : {"price", "costPrice", "firstLevelPrice", "secondLevelPrice", "thirdLevelPrice"}) {
      // A price may be absent, null or empty. The empty text has to be skipped here, since strtod
      // would stop at its end at once and the test below would take it for a number.
      if (!body.contains(f) || body[f].is_null() || body[f] == "") continue;
      const Json& v = body[f];
      bool numeric = v.is_number();
      if (v.is_string()) {
        char* end = nullptr;
        std::string s = v.get<std::string>();
        // The text counts as a number when strtod has consumed all of it: "12.5" ends at the
        // terminator and passes, while "12元" stops at the unit and is refused.
        std::strtod(s.c_str(), &end);
        numeric = end && *end == '\0';
      }
      if (!numeric) return badRequest("价格格式错误");
    }
    if (body.contains("detailsList") && !body["detailsList"].is_array()) return badRequest("参数类型错误");
    return std::nullopt;
  };

  r.add("GET", "/goods-api/v1/medical/service/page",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto paging = svc::readPaging(req);
          if (!paging) return badRequest("分页参数错误");
          std::vector<svc::Filter> filters;
          for (const char* f : {"category", "financeType", "projectType", "status", "projectOwnership"}) {
            std::string v = req.queryValue(f);
            if (!v.empty()) filters.push_back({f, svc::Filter::Op::Equals, v});
          }
          std::string cond = req.queryValue("condition");
          // The catalogue is kept per institution, so the caller sees the services of the one they
          // are working in.
          Json all = docs_.list("medicalService", who.storeScope(), filters);
          Json rows = Json::array();
          for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (cond.empty() || contains(*it, "projectName", cond) || contains(*it, "projectCode", cond) ||
                contains(*it, "projectAlias", cond))
              rows.push_back(*it);
          }
          return pageOf(rows, *paging);
        }));

  r.add("GET", "/goods-api/v1/medical/service/detail",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto id = svc::asInt(Json(req.queryValue("id")));
          auto row = id ? docs_.get("medicalService", who.storeScope(), *id) : std::nullopt;
          if (!row) return fail(404, "项目不存在");
          return ok(*row);
        }));

  auto serviceSave = [this, serviceBody](bool create) {
    return withIdentity(*this, [this, serviceBody, create](Request& req, const Identity& who) {
      auto body = svc::jsonObjectBody(req);
      if (!body) return badRequest("请求格式错误");
      if (auto e = serviceBody(*body)) return *e;
      Json s = *body;
      std::int64_t category = *svc::asInt(s["category"]);
      // Stored as a number even when the client sent it as text, so records have one form. A
      // category of 3 also fixes the type at 2, whatever the body says.
      s["category"] = category;
      if (category == 3) s["type"] = 2;
      if (create) {
        std::int64_t id = 0;
        store_.write([&](svc::Db& db) {
          // The code contains the record number, which exists just after the insert, so the record
          // is written a second time with its code. Both happen in one write call.
          id = docs_.insert(db, "medicalService", who.storeScope(), s);
          // The code is the server's: category letter and the record number.
          static const char* prefix[] = {"", "JC", "JY", "ZH", "QT"};
          char code[32];
          // Six digits are a minimum width, not a limit: category 2 with id 37 gives "JY000037",
          // and id 1234567 gives "JY1234567". The empty first prefix keeps the table aligned with
          // categories that start at 1.
          std::snprintf(code, sizeof code, "%s%06lld", prefix[category], static_cast<long long>(id));
          s["projectCode"] = code;
          docs_.update(db, "medicalService", who.storeScope(), id, s);
        });
        return ok(nullptr, "新增成功");
      }
      auto id = idOf(*body);
      auto old = id ? docs_.get("medicalService", who.storeScope(), *id) : std::nullopt;
      if (!old) return fail(404, "项目不存在");
      // The stored code replaces whatever the client sent, so the code stays the same for the life
      // of the record even if the category changes and its letters no longer agree.
      s["projectCode"] = (*old).value("projectCode", Json(""));
      docs_.update("medicalService", who.storeScope(), *id, s);
      return ok(nullptr, "修改成功");
    });
  };
  r.add("POST", "/goods-api/v1/medical/service/save", serviceSave(true));
  r.add("POST", "/goods-api/v1/medical/service/update", serviceSave(false));

  r.add("POST", "/goods-api/v1/medical/service/delete",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto body = svc::jsonObjectBody(req);
          auto id = body ? idOf(*body) : std::nullopt;
          if (!id || !docs_.remove("medicalService", who.storeScope(), *id)) return fail(404, "项目不存在");
          return ok(nullptr, "删除成功");
        }));

  r.add("POST", "/goods-api/v1/medical/service/codeMatching",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto body = svc::jsonObjectBody(req);
          auto id = body ? idOf(*body) : std::nullopt;
          // Matching changes the stored record rather than the body, so the name, prices and code
          // of the service are left as they were.
          auto row = id ? docs_.get("medicalService", who.storeScope(), *id) : std::nullopt;
          if (!row) return fail(404, "项目不存在");
          for (const char* f : {"chsName", "chsCode", "approval", "baseCode", "onlyCode", "countryCode"}) {
            auto v = textField(*body, f);
            if (!v) return badRequest("参数类型错误");
            // Fields left out keep their former match, and an empty text that was sent clears one.
            // A wrong type returns before the update below, so a failed request stores nothing.
            if (body->contains(f)) (*row)[f] = *v;
          }
          docs_.update("medicalService", who.storeScope(), *id, *row);
          return ok(nullptr, "对码成功");
        }));
}

}  // namespace business

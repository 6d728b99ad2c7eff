// Merchant area (menus, images, staff, departments, institutions, suppliers, manufacturers) and
// the file routes (upload, uploaded files, the demo images).
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "admin.h"
#include "business.h"
#include "common/crypto.h"
#include "common/multipart.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// The folder becomes a path segment under uploads, so upload and download both match it exactly,
// case included. Taking a name out also turns the files already stored there into 404s.
const std::set<std::string> kUploadFolders = {"avatar",        "userAvatar", "IDCard",
                                              "certification", "merchant",   "paymentVoucher"};

// Decides which extensions may be uploaded and which content type a stored file is served with. A
// new key must be three or four lowercase letters, or the name rule of the download route refuses
// the file after it was saved.
const std::map<std::string, std::string> kFileTypes = {
    {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},   {"gif", "image/gif"},
    {"webp", "image/webp"}, {"bmp", "image/bmp"},  {"svg", "image/svg+xml"}, {"pdf", "application/pdf"},
};

// Takes what follows the last dot, in lower case: "scan.PDF" gives "pdf" and "a.tar.gz" gives
// "gz". A name without a dot, or ending in one, gives "", which is no key of kFileTypes.
std::string extensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  return ext;
}

// Loads the whole file into memory, byte for byte. Only a failed open gives nullopt; an empty file
// gives an empty string.
std::optional<std::string> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses without exceptions, so damaged text or a non-object becomes {}. The id is set last and
// replaces any "id" kept inside the stored profile.
Json profileOf(svc::Query& q, int col, std::int64_t id) {
  Json p = Json::parse(q.text(col), nullptr, false);
  if (!p.is_object()) p = Json::object();
  p["id"] = id;
  return p;
}

// Keeps the menu nodes a role may see; a role with "*" sees everything.
// Icons are stored relative to the server ("__BASE__/static/..."), which may listen elsewhere.
void placeIcons(Json& nodes, const std::string& base) {
  const std::string mark = "__BASE__";
  for (auto& n : nodes) {
    std::string icon = n.value("icon", "");
    // rfind with position 0 matches at the start only: "__BASE__/static/a.svg" becomes base +
    // "/static/a.svg", while an icon without the mark stays as it is.
    if (icon.rfind(mark, 0) == 0) n["icon"] = base + icon.substr(mark.size());
    // The nodes are changed in place, so the recursion reaches icons at any depth without building
    // a new tree.
    if (n.contains("children") && n["children"].is_array()) placeIcons(n["children"], base);
  }
}

// Compares only the top-level nodes, by their "component". A node that is kept brings its whole
// "children" subtree along, and an empty allowed list gives an empty menu.
Json filterMenu(const Json& nodes, const Json& allowed, const std::string& base) {
  Json out = Json::array();
  bool all = std::find(allowed.begin(), allowed.end(), "*") != allowed.end();
  for (const auto& n : nodes) {
    if (all || std::find(allowed.begin(), allowed.end(), n.value("component", "")) != allowed.end())
      out.push_back(n);
  }
  // Runs on the copies in out, so the tree passed in keeps its marks and dropped nodes are not
  // walked.
  placeIcons(out, base);
  return out;
}

}  // namespace

// The handlers run after this function has returned, so they capture the local helper lambdas by
// value. They also hold this, so the App must outlive the router.
void App::merchantRoutes(svc::Router& r) {
  // A missing row, unreadable JSON or an unknown role all give {}. The callers then fall back to
  // empty menus and buttons instead of failing.
  auto roleData = [this](const std::string& role) -> Json {
    auto q = store_.db().query("SELECT body FROM trees WHERE name = 'roles'");
    if (!q.next()) return Json::object();
    Json roles = Json::parse(q.text(0), nullptr, false);
    return roles.is_object() && roles.contains(role) ? roles[role] : Json::object();
  };
  // Gives [] when the row is missing or its text does not parse; any other JSON is returned in
  // whatever shape it was stored.
  auto tree = [this](const std::string& name) -> Json {
    auto q = store_.db().query("SELECT body FROM trees WHERE name = ?", {name});
    if (!q.next()) return Json::array();
    Json j = Json::parse(q.text(0), nullptr, false);
    return j.is_discarded() ? Json::array() : j;
  };

  r.add("GET", "/merchant-api/v1/merchant/menu/list",
        withIdentity(*this, [this, tree, roleData](Request&, const Identity& who) {
          // A granted menu takes precedence, and the role's "menus" list is consulted only when
          // there is none.
          if (auto granted = grantedMenu(who)) return ok(*granted);
          return ok(
              filterMenu(tree("menu"), roleData(who.role).value("menus", Json::array()), config_.publicBase));
        }));

  r.add("GET", "/merchant-api/v1/merchant/menu/button",
        withIdentity(*this, [this, roleData](Request&, const Identity& who) {
          // Keeps the same precedence as menu/list, so the buttons come from the same source as
          // the menu shown beside them.
          if (auto granted = grantedMenu(who)) return ok(buttonsOfMenu(*granted));
          return ok(roleData(who.role).value("buttons", Json::array()));
        }));

  // The login page asks before anyone has logged in.
  r.add("GET", "/merchant-api/v1/image/list", [this, tree](Request& req) {
    std::string type = req.queryValue("imageType");
    // Leaves only "1" and "2", which is why the choice below can treat everything other than "1"
    // as the carousel.
    if (type != "1" && type != "2") return badRequest("图片类型错误");
    Json images = tree("images");
    Json out = Json::array();
    for (const auto& name : images.value(type == "1" ? "logo" : "carousel", Json::array())) {
      // The tree holds bare file names. The address points at the /static/:name route in
      // fileRoutes, whose name rule admits only svg and png.
      out.push_back(config_.publicBase + "/static/" + name.get<std::string>());
    }
    return ok(out);
  });

  r.add("GET", "/merchant-api/v1/merchant/user/detail",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto id = svc::asInt(Json(req.queryValue("id")));
          if (!id) return badRequest("参数错误");
          // The merchant condition makes a user of another merchant answer the same 404 as an id
          // that does not exist.
          auto q = store_.db().query("SELECT profile FROM users WHERE id = ? AND merchant_id = ?",
                                     {*id, who.merchantId});
          if (!q.next()) return fail(404, "人员不存在");
          return ok(profileOf(q, 0, *id));
        }));

  r.add("POST", "/merchant-api/v1/merchant/user/update",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto id = svc::asInt((*body).value("id", Json()));
          if (!id) return badRequest("参数错误");
          // Users may change their own profile, and only an admin someone else's. This comes
          // before the lookup, so a non-admin gets 403 whether or not the other id exists.
          if (*id != who.userId && !who.admin()) return fail(403, "无权修改该人员");
          // This set governs types, not which keys are stored: the merge below copies other keys
          // too. An absent or null member passes the check.
          static const std::set<std::string> textFields = {
              "userName",    "idCard",      "jobName",       "jobTitle",      "wechatCode",
              "email",       "birthday",    "address",       "goodAtContent", "introduce",
              "onboardTime", "consultRoom", "licenseNumber", "workPhoto"};
          for (const auto& f : textFields) {
            if (body->contains(f) && !(*body)[f].is_null() && !(*body)[f].is_string())
              return badRequest("参数类型错误");
          }
          if (body->contains("merchantUserEduList") && !(*body)["merchantUserEduList"].is_array())
            return badRequest("参数类型错误");
          // Set as the callback's last step; an early return inside it leaves the callback only,
          // so this flag is what carries the 404 out.
          bool found = false;
          store_.write([&](svc::Db& db) {
            Json profile;
            {
              // The inner block ends the SELECT before the UPDATE runs on the same database
              // handle.
              auto q = db.query("SELECT profile FROM users WHERE id = ? AND merchant_id = ?",
                                {*id, who.merchantId});
              if (!q.next()) return;
              profile = Json::parse(q.text(0), nullptr, false);
            }
            if (!profile.is_object()) profile = Json::object();
            for (auto& [k, v] : body->items()) {
              // Login name, mobile and rights change only through their own calls.
              if (k == "id" || k == "mobile" || k == "adminSign" || k == "roleId") continue;
              // A shallow merge: stored {"email":"a","address":"b"} with {"email":"c"} sent gives
              // {"email":"c","address":"b"}. A list such as merchantUserEduList is replaced whole,
              // not appended to.
              profile[k] = v;
            }
            // real_name repeats the profile's userName, so both are written together. It is read
            // after the merge, so a call without userName writes the stored name again.
            db.run("UPDATE users SET profile = ?, real_name = ? WHERE id = ?",
                   {profile.dump(), profile.value("userName", std::string()), *id});
            found = true;
          });
          if (!found) return fail(404, "人员不存在");
          return ok(nullptr, "保存成功");
        }));

  r.add("GET", "/merchant-api/v1/merchant/user/setting/info",
        withIdentity(*this, [this](Request&, const Identity& who) {
          auto q = store_.db().query("SELECT settings FROM users WHERE id = ?", {who.userId});
          Json s = q.next() ? Json::parse(q.text(0), nullptr, false) : Json::object();
          if (!s.is_object()) s = Json::object();
          // Settings are kept per store under the store id as text: with storeId 7 the key "7" is
          // read. A store without an entry gets "" for both pharmacies.
          Json mine = s.value(std::to_string(who.storeId), Json::object());
          return ok(Json{{"defaultWesternPharmacyId", mine.value("defaultWesternPharmacyId", Json(""))},
                         {"defaultChinesePharmacyId", mine.value("defaultChinesePharmacyId", Json(""))}});
        }));

  r.add("POST", "/merchant-api/v1/merchant/user/setting/update",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          Json mine = Json::object();
          for (const char* f : {"defaultWesternPharmacyId", "defaultChinesePharmacyId"}) {
            // A member left out is saved as "", because mine replaces the store's whole entry
            // further down; callers must send both to keep both.
            Json v = body->value(f, Json(""));
            // Null, text and whole numbers pass; 1.5, true, arrays and objects are refused.
            if (!v.is_null() && !v.is_string() && !v.is_number_integer()) return badRequest("参数类型错误");
            mine[f] = v;
          }
          store_.write([&](svc::Db& db) {
            // The settings are read again inside the write, so the entries of the user's other
            // stores are carried over and only the current store's is replaced.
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
        }));

  r.add("GET", "/merchant-api/v1/merchant/department/list",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          std::vector<svc::Filter> filters;
          std::string name = req.queryValue("departmentName");
          if (!name.empty()) filters.push_back({"departmentName", svc::Filter::Op::Contains, name});
          Json list = docs_.list("department", who.storeScope(), filters);
          // Each department is labelled with the caller's current store, replacing any value in
          // the stored document.
          for (auto& d : list) d["merchantStoreId"] = who.storeId;
          return ok(list);
        }));

  // Staff of one institution, with their department there.
  auto staffOf = [this](const Identity& who, std::int64_t storeId) {
    Json out = Json::array();
    // The inner join leaves out users not linked to this store, and the merchant condition holds
    // even if a store id of another merchant were passed.
    auto q = store_.db().query(
        "SELECT u.id, u.profile, us.dept_id FROM users u JOIN user_stores us ON us.user_id = u.id "
        "WHERE us.store_id = ? AND u.merchant_id = ? ORDER BY u.id",
        {storeId, who.merchantId});
    while (q.next()) {
      Json p = profileOf(q, 1, q.integer(0));
      p["merchantStoreId"] = storeId;
      // Without a department link nothing is added here, and whatever the profile itself holds
      // stays. With one, deptId is set even if the department document is not found; only the
      // names depend on it.
      if (!q.isNull(2)) {
        p["deptId"] = q.integer(2);
        if (auto d = docs_.get("department", {who.merchantId, storeId}, q.integer(2))) {
          p["deptName"] = (*d)["departmentName"];
          p["departmentName"] = (*d)["departmentName"];
        }
      }
      out.push_back(std::move(p));
    }
    return out;
  };

  // An absent or empty parameter means the caller's current store. Text that is no number and a
  // store the caller does not have both give nullopt, which the callers answer with 403.
  auto storeParam = [](const Request& req, const Identity& who,
                       const char* name) -> std::optional<std::int64_t> {
    if (!req.hasQuery(name) || req.queryValue(name).empty()) return who.storeId;
    auto id = svc::asInt(Json(req.queryValue(name)));
    if (!id || !who.hasStore(*id)) return std::nullopt;
    return id;
  };

  r.add("GET", "/merchant-api/v1/merchant/user/list",
        withIdentity(*this, [staffOf, storeParam](Request& req, const Identity& who) {
          auto store = storeParam(req, who, "merchantStoreId");
          if (!store) return fail(403, "无权访问该机构");
          return ok(staffOf(who, *store));
        }));

  r.add("GET", "/merchant-api/v1/merchant/user/userDeptList",
        withIdentity(*this, [staffOf, storeParam](Request& req, const Identity& who) {
          // Gives the same answer as user/list; only the parameter is called storeId here instead
          // of merchantStoreId.
          auto store = storeParam(req, who, "storeId");
          if (!store) return fail(403, "无权访问该机构");
          return ok(staffOf(who, *store));
        }));

  r.add("GET", "/merchant-api/v1/merchant/user/registration",
        withIdentity(*this, [staffOf](Request& req, const Identity& who) {
          std::string dept = req.queryValue("departmentId");
          Json out = Json::array();
          for (auto& p : staffOf(who, who.storeId)) {
            // A profile without isRegistration counts as 0 and is left out.
            if (svc::asInt(p.value("isRegistration", Json(0))).value_or(0) != 1) continue;
            // Compared as text because the query value is text while staffOf sets deptId as a
            // number: 12 matches departmentId=12.
            if (!dept.empty() && svc::asText(p.value("deptId", Json())) != dept) continue;
            out.push_back(p);
          }
          return ok(out);
        }));

  r.add("GET", "/merchant-api/v1/merchant/store/dept/search",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          std::string name = req.queryValue("organizationName");
          Json out = Json::array();
          for (auto s : storeList(who.storeIds, who.merchantId)) {
            // A case-sensitive substring match; an empty name keeps every store.
            if (!name.empty() && s.value("organizationName", "").find(name) == std::string::npos) continue;
            // Scoped by the id of the store in the loop, not by the caller's current store, so
            // each store lists its own departments.
            s["deptList"] = docs_.list("department", {who.merchantId, s["id"].get<std::int64_t>()});
            out.push_back(std::move(s));
          }
          return ok(out);
        }));

  r.add("GET", "/merchant-api/v1/merchant/outpatient/setting/info",
        withIdentity(*this, [this](Request&, const Identity& who) {
          Json list = docs_.list("outpatientSetting", who.storeScope());
          // A store with no saved setting still gets an answer, holding only its id; otherwise the
          // first document is used.
          if (list.empty()) return ok(Json{{"merchantStoreId", who.storeId}});
          Json s = list[0];
          s["merchantStoreId"] = who.storeId;
          return ok(s);
        }));

  r.add("GET", "/merchant-api/v1/provider/page",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto paging = svc::readPaging(req);
          if (!paging) return badRequest("分页参数错误");
          std::vector<svc::Filter> filters;
          // Each name serves both as the query parameter and as the document member it filters on,
          // so the two must stay equal.
          for (const char* f : {"providerName", "type", "mobile"}) {
            std::string v = req.queryValue(f);
            if (!v.empty()) filters.push_back({f, svc::Filter::Op::Contains, v});
          }
          return svc::okText(
              docs_.pageText("provider", who.merchantScope(), filters, paging->offset(), paging->pageSize));
        }));

  r.add("GET", "/merchant-api/v1/manufacturer/search",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          std::vector<svc::Filter> filters;
          std::string condition = req.queryValue("condition");
          if (!condition.empty()) filters.push_back({"enterpriseName", svc::Filter::Op::Contains, condition});
          Json out = Json::array();
          for (auto& m : docs_.list("manufacturer", who.merchantScope(), filters, 50)) {
            // Only these three members go out, with "" for a missing area, so a new member of the
            // document is not returned until it is added here.
            out.push_back(Json{
                {"id", m["id"]}, {"enterpriseName", m["enterpriseName"]}, {"area", m.value("area", "")}});
          }
          return ok(out);
        }));
}

// The upload and the download route depend on each other: the stored name must fit the download's
// name rule, and both build the path as dataDir/uploads/folder/name. Change them together.
void App::fileRoutes(svc::Router& r) {
  r.add("POST", "/upload/monofile", withIdentity(*this, [this](Request& req, const Identity&) {
          auto parts = svc::parseMultipart(req.header("content-type"), req.body);
          if (!parts) return badRequest("上传格式错误");
          const svc::FormPart* file = nullptr;
          std::string folder;
          for (const auto& p : *parts) {
            // Points into parts, which must stay alive until the data is written. A "file" part
            // without a file name is ignored, and of several the last one counts.
            if (p.name == "file" && !p.fileName.empty()) file = &p;
            if (p.name == "folder") folder = p.data;
          }
          if (!file) return badRequest("请选择文件");
          if (!kUploadFolders.count(folder)) return badRequest("上传目录不允许");
          std::string ext = extensionOf(file->fileName);
          if (!kFileTypes.count(ext)) return badRequest("文件类型不支持");
          if (file->data.empty()) return badRequest("文件为空");
          // The stored name is generated; the client's file name never becomes a path.
          std::string name = svc::randomHex(16) + "." + ext;
          auto dir = config_.dataDir / "uploads" / folder;
          std::filesystem::create_directories(dir);
          // Written under a ".part" name and renamed within the same directory, so the final name
          // never shows a half-written file. The download's name rule does not match the ".part"
          // form.
          auto tmp = dir / (name + ".part");
          {
            // The enclosing block closes the stream before the rename.
            std::ofstream out(tmp, std::ios::binary);
            out.write(file->data.data(), static_cast<std::streamsize>(file->data.size()));
            if (!out) return fail(500, "文件保存失败");
          }
          std::filesystem::rename(tmp, dir / name);
          return ok(config_.publicBase + "/upload/files/" + folder + "/" + name, "上传成功");
        }));

  r.add("GET", "/upload/files/:folder/:name", [this](Request& req) {
    // Allows 32 hex digits, one dot and three or four letters, so the name has no slash and stays
    // a single path segment. Being static, the pattern is compiled once, on first use.
    static const std::regex nameRule("^[0-9a-f]{32}\\.[a-z]{3,4}$");
    const std::string& folder = req.params["folder"];
    const std::string& name = req.params["name"];
    if (!kUploadFolders.count(folder) || !std::regex_match(name, nameRule)) return fail(404, "文件不存在");
    auto data = readFile(config_.dataDir / "uploads" / folder / name);
    if (!data) return fail(404, "文件不存在");
    // The name rule is wider than the type table: a name ending in ".docx" fits it but has no
    // entry, and would go out as application/octet-stream.
    auto type = kFileTypes.find(extensionOf(name));
    return Response::text(200, std::move(*data),
                          type == kFileTypes.end() ? "application/octet-stream" : type->second);
  });

  r.add("GET", "/static/:name", [this](Request& req) {
    // Both extensions must be keys of kFileTypes, since the lookup below uses at(), which throws
    // on a missing key.
    static const std::regex nameRule("^[A-Za-z0-9_-]+\\.(svg|png)$");
    const std::string& name = req.params["name"];
    if (!std::regex_match(name, nameRule)) return fail(404, "文件不存在");
    // These images come from the seed directory, apart from the uploads under dataDir.
    auto data = readFile(config_.seedDir / "images" / name);
    if (!data) return fail(404, "文件不存在");
    Response res = Response::text(200, std::move(*data), kFileTypes.at(extensionOf(name)));
    // Browsers may reuse an image for an hour (3600 seconds), so one replaced under the same name
    // can show its old content that long.
    res.headers.emplace_back("Cache-Control", "max-age=3600");
    return res;
  });
}

}  // namespace business

#include <ctime>
#include <regex>

#include "business.h"
#include "common/crypto.h"

namespace business {

namespace {

std::vector<std::string> migrations() {
  return {
      svc::DocStore::schema() + R"(
CREATE TABLE users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  username TEXT NOT NULL UNIQUE,
  mobile TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  pwd_reset_time TEXT,
  role TEXT NOT NULL,
  nick_name TEXT NOT NULL DEFAULT '',
  real_name TEXT NOT NULL DEFAULT '',
  his_code TEXT NOT NULL DEFAULT '',
  chs_code TEXT NOT NULL DEFAULT '',
  profile TEXT NOT NULL DEFAULT '{}',
  settings TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE user_stores (
  user_id INTEGER NOT NULL REFERENCES users (id),
  store_id INTEGER NOT NULL,
  dept_id INTEGER,
  PRIMARY KEY (user_id, store_id)
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE captchas (
  uuid TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  issued_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sms_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mobile TEXT NOT NULL,
  purpose TEXT NOT NULL,
  code TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX sms_codes_mobile ON sms_codes (mobile, purpose);
CREATE TABLE qr_tickets (
  uuid TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  user_id INTEGER,
  expires_at INTEGER NOT NULL
);
CREATE TABLE login_failures (
  username TEXT PRIMARY KEY,
  count INTEGER NOT NULL
);
CREATE TABLE dict_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  family TEXT NOT NULL,
  code TEXT NOT NULL,
  value TEXT NOT NULL,
  text TEXT NOT NULL,
  numeric INTEGER NOT NULL
);
CREATE INDEX dict_items_code ON dict_items (family, code, id);
CREATE TABLE trees (
  name TEXT PRIMARY KEY,
  body TEXT NOT NULL
);
)",
      // Insurance codes matched to goods records, kept apart until goods records live in this store.
      R"(
CREATE TABLE goods_codes (
  merchant_id INTEGER NOT NULL,
  goods_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  chs_name TEXT NOT NULL,
  chs_code TEXT NOT NULL,
  class_ab TEXT NOT NULL,
  base_code TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (merchant_id, goods_id)
);
)",
  };
}

}  // namespace

bool Identity::hasStore(std::int64_t id) const {
  for (auto s : storeIds)
    if (s == id) return true;
  return false;
}

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::optional<std::string> textField(const Json& body, const char* name) {
  if (!body.contains(name) || body[name].is_null()) return std::string();
  if (body[name].is_string()) return body[name].get<std::string>();
  if (body[name].is_number_integer()) return std::to_string(body[name].get<std::int64_t>());
  return std::nullopt;
}

bool isMobile(const std::string& s) {
  if (s.size() != 11 || s[0] != '1') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

App::App(Config config)
    : config_(std::move(config)),
      store_((config_.dataDir / "business.db").string(), migrations()),
      docs_(store_) {}

void App::routes(svc::Router& router) {
  router.add("GET", "/health", [](Request&) { return svc::ok(Json{{"status", "up"}}); });
  authRoutes(router);
  adminRoutes(router);
  merchantRoutes(router);
  dictRoutes(router);
  fileRoutes(router);
  goodsLookupRoutes(router);
  chsRoutes(router);
}

std::vector<std::int64_t> App::userStores(std::int64_t userId) {
  std::vector<std::int64_t> out;
  auto q =
      store_.db().query("SELECT store_id FROM user_stores WHERE user_id = ? ORDER BY store_id", {userId});
  while (q.next()) out.push_back(q.integer(0));
  return out;
}

std::variant<Identity, Response> App::identify(const Request& req) {
  const Response expired = svc::fail(401, "登录已过期，请重新登录");
  std::string auth = req.header("authorization");
  const std::string prefix = "Bearer ";
  if (auth.size() <= prefix.size() || auth.compare(0, prefix.size(), prefix) != 0) return expired;
  std::string token = auth.substr(prefix.size());
  Identity who;
  {
    // One statement for the session, the user and the institutions: this runs on every call.
    auto q = store_.db().query(
        "SELECT u.id, u.merchant_id, u.role, "
        "(SELECT group_concat(store_id) FROM (SELECT store_id FROM user_stores WHERE user_id = u.id "
        "ORDER BY store_id)) FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.token_hash = ? AND s.expires_at > ?",
        {svc::sha256Hex(token), nowSeconds()});
    if (!q.next()) return expired;
    who.userId = q.integer(0);
    who.merchantId = q.integer(1);
    who.role = q.text(2);
    std::string stores = q.text(3);
    for (std::size_t pos = 0; pos < stores.size();) {
      std::size_t comma = stores.find(',', pos);
      if (comma == std::string::npos) comma = stores.size();
      who.storeIds.push_back(std::stoll(stores.substr(pos, comma - pos)));
      pos = comma + 1;
    }
  }
  std::string storeHeader = req.header("store-id");
  if (!storeHeader.empty()) {
    auto id = svc::asInt(Json(storeHeader));
    if (!id || !who.hasStore(*id)) return svc::fail(403, "无权访问该机构");
    who.storeId = *id;
  } else if (!who.storeIds.empty()) {
    who.storeId = who.storeIds.front();
  }
  return who;
}

std::string App::issueToken(std::int64_t userId) {
  std::string token = svc::randomHex(32);
  store_.write([&](svc::Db& db) {
    db.run("DELETE FROM sessions WHERE expires_at <= ?", {nowSeconds()});
    db.run("INSERT INTO sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)",
           {svc::sha256Hex(token), userId, nowSeconds() + config_.tokenTtlSeconds});
  });
  return token;
}

Json App::storeList(const std::vector<std::int64_t>& ids, std::int64_t merchantId) {
  Json out = Json::array();
  for (auto id : ids) {
    if (auto s = docs_.get("store", {merchantId, 0}, id)) out.push_back(*s);
  }
  return out;
}

Json App::loginUser(std::int64_t userId, const std::string& token) {
  auto q = store_.db().query(
      "SELECT merchant_id, username, mobile, pwd_reset_time, nick_name, real_name, his_code, chs_code, "
      "profile "
      "FROM users WHERE id = ?",
      {userId});
  if (!q.next()) return nullptr;
  std::int64_t merchantId = q.integer(0);
  Json profile = Json::parse(q.text(8), nullptr, false);
  if (!profile.is_object()) profile = Json::object();
  auto stores = userStores(userId);

  Json deptMap = Json::object();
  std::int64_t firstDept = 0;
  std::string firstDeptName;
  {
    auto d = store_.db().query(
        "SELECT store_id, dept_id FROM user_stores WHERE user_id = ? ORDER BY store_id", {userId});
    while (d.next()) {
      if (d.isNull(1)) continue;
      auto dept = docs_.get("department", {merchantId, d.integer(0)}, d.integer(1));
      if (!dept) continue;
      std::string name = (*dept).value("departmentName", "");
      deptMap[std::to_string(d.integer(0))] = name;
      if (!firstDept) {
        firstDept = d.integer(1);
        firstDeptName = name;
      }
    }
  }
  Json info = {
      {"id", userId},
      {"userId", userId},
      {"userName", profile.value("userName", q.text(5))},
      {"mobile", q.text(2)},
      {"chsCode", q.text(7)},
      {"deptId", firstDept ? Json(firstDept) : Json(nullptr)},
      {"departmentName", firstDeptName},
      {"deptName", firstDeptName},
      {"merchantDeptName", firstDeptName},
      {"jobName", profile.value("jobName", "")},
      {"postName", profile.value("jobName", "")},
      {"jobTitle", profile.value("jobTitle", "")},
      {"storeDeptMap", deptMap},
  };
  return Json{
      {"token", token},
      {"tokenName", "Authorization"},
      {"tokenPrefix", "Bearer"},
      {"userId", userId},
      {"merchantId", merchantId},
      {"userName", q.text(1)},
      {"nickName", q.text(4)},
      {"realName", q.text(5)},
      {"mobile", q.text(2)},
      {"pwdResetTime", q.isNull(3) ? Json(nullptr) : Json(q.text(3))},
      {"hisCode", q.text(6)},
      {"chsCode", q.text(7)},
      {"storeList", storeList(stores, merchantId)},
      {"userInfo", info},
  };
}

}  // namespace business

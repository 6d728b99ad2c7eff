/*
 * Sets up the server's shared state and turns log-ins into sessions and sessions back into
 * callers. A log-in handler calls issueToken and then loginUser, which gathers the user's row,
 * departments and institutions into the answer the page keeps. On later requests identify hashes
 * the bearer token, finds the session row that issueToken wrote and returns an Identity, or a
 * ready error response instead. The session table is the link between the two sides, so both must
 * hash the token and compare the expiry time in the same way.
 */
#include <algorithm>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "admin/admin.h"
#include "common/crypto.h"
#include "helpers.h"
#include "schema.h"

namespace business {

namespace {

// The screen whose users may read the institutions' identity card numbers; others get them masked.
const char* const kInstitutionPage = "/sys-m/institution/institution-m";

}  // namespace

bool Identity::hasStore(std::int64_t id) const {
  for (auto s : storeIds)
    if (s == id) return true;
  return false;
}

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// C++ initialises members in the order the class declares them, not in the order of this list.
// config_ must be declared before store_, which reads dataDir from it, and store_ before docs_.
// fileKey_ is drawn anew for each App, so nothing derived from it matches after a restart.
App::App(Config config)
    : config_(std::move(config)),
      store_((config_.dataDir / "business.db").string(), migrations()),
      docs_(store_),
      authLimits_(config_.openPerMinute),
      fileKey_(svc::randomHex(32)),
      keptGrants_(std::make_shared<KeptGrants>()) {}

// An unknown name yields one shared empty object, so the returned reference is valid in both
// cases.
const Json& App::fixed(const std::string& name) const {
  static const Json empty = Json::object();
  auto it = fixed_.find(name);
  return it == fixed_.end() ? empty : it->second;
}

// The fallback also sets the expected type: with an array as fallback, a stored object is ignored
// and the array comes back. Text that does not parse is handled the same way, without an
// exception.
Json App::tree(const std::string& name, Json fallback) {
  auto q = store_.db().query("SELECT body FROM trees WHERE name = ?", {name});
  if (!q.next()) return fallback;
  Json j = Json::parse(q.text(0), nullptr, false);
  return j.is_discarded() || j.type() != fallback.type() ? fallback : j;
}

std::vector<std::int64_t> App::userStores(std::int64_t userId) {
  std::vector<std::int64_t> out;
  auto q =
      store_.db().query("SELECT store_id FROM user_stores WHERE user_id = ? ORDER BY store_id", {userId});
  while (q.next()) out.push_back(q.integer(0));
  return out;
}

std::variant<Identity, Response> App::identify(const Request& req) {
  Response expired = svc::fail(401, "登录已过期，请重新登录");
  std::string auth = req.header("authorization");
  const std::string prefix = "Bearer ";
  // The size test refuses a bare prefix, so the token has at least one character. The prefix match
  // is case-sensitive.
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
    // An unknown token and an expired session get the same 401.
    if (!q.next()) return expired;
    who.userId = q.integer(0);
    who.merchantId = q.integer(1);
    who.role = q.text(2);
    std::string stores = q.text(3);
    // For "3,12,40" pos goes 0, 2, 5: the end of the text stands in for the last comma, and pos
    // then becomes 8, past the size of 7, which ends the loop.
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
    // A header that is not a number is refused just like an institution the user does not belong
    // to.
    if (!id || !who.hasStore(*id)) return svc::fail(403, "无权访问该机构");
    who.storeId = *id;
  } else if (!who.storeIds.empty()) {
    // The ids come sorted, so the default is the lowest one. A user without institutions keeps the
    // default storeId of Identity.
    who.storeId = who.storeIds.front();
  }
  return who;
}

std::string App::issueToken(std::int64_t userId) {
  // The plain token leaves only through the return value; the table holds its hash. The user's
  // other sessions stay open.
  std::string token = svc::randomHex(32);
  store_.write([&](svc::Db& db) {
    db.run("DELETE FROM sessions WHERE expires_at <= ?", {nowSeconds()});
    db.run("INSERT INTO sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)",
           {svc::sha256Hex(token), userId, nowSeconds() + config_.tokenTtlSeconds});
  });
  return token;
}

Json App::storeList(const Identity& who) {
  const bool idCards = mayOpen(who, kInstitutionPage);
  Json out = Json::array();
  // Keeps the order of storeIds. An id without a record is skipped, so the list can be shorter
  // than storeIds.
  for (auto id : who.storeIds) {
    auto s = docs_.get("store", who.merchantScope(), id);
    if (!s) continue;
    if (!idCards && s->contains("idCard")) (*s)["idCard"] = maskedText(textOf(*s, "idCard"));
    // The payment and invoice secrets serve the server's own calls; no screen reads them.
    for (const char* secret :
         {"alipayPrivateKey", "wechatAppSecret", "wechatApiKey", "invoicePassword", "oneCodeSecret"})
      s->erase(secret);
    out.push_back(std::move(*s));
  }
  signFileLinks(*this, out);
  return out;
}

Json App::loginUser(std::int64_t userId, const std::string& token) {
  auto q = store_.db().query(
      "SELECT merchant_id, username, mobile, pwd_reset_time, nick_name, real_name, his_code, chs_code, "
      "profile, role "
      "FROM users WHERE id = ?",
      {userId});
  // The columns are read by position down to the end of the function, so a change to the SELECT
  // list must be matched there. An unknown user gives JSON null.
  if (!q.next()) return nullptr;
  std::int64_t merchantId = q.integer(0);
  Json profile = Json::parse(q.text(8), nullptr, false);
  if (!profile.is_object()) profile = Json::object();
  // The caller as a later request's token names them, for what the answer may show.
  Identity who;
  who.userId = userId;
  who.merchantId = merchantId;
  who.role = q.text(9);
  who.storeIds = userStores(userId);

  Json deptMap = Json::object();
  // The main department is the first one found in store order, while the map takes them all. With
  // store 2 without a department, store 5 in department 9 and store 8 in department 4, firstDept
  // is 9 and the map has keys "5" and "8".
  std::int64_t firstDept = 0;
  std::string firstDeptName;
  {
    auto d = store_.db().query(
        "SELECT store_id, dept_id FROM user_stores WHERE user_id = ? ORDER BY store_id", {userId});
    while (d.next()) {
      if (d.isNull(1)) continue;
      auto dept = docs_.get("department", {merchantId, d.integer(0)}, d.integer(1));
      if (!dept) continue;
      std::string name = textOf(*dept, "departmentName");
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
      {"userName", profile.contains("userName") ? textOf(profile, "userName") : q.text(5)},
      {"mobile", q.text(2)},
      {"chsCode", q.text(7)},
      {"deptId", firstDept ? Json(firstDept) : Json(nullptr)},
      {"departmentName", firstDeptName},
      {"deptName", firstDeptName},
      {"merchantDeptName", firstDeptName},
      {"jobName", textOf(profile, "jobName")},
      {"postName", textOf(profile, "jobName")},
      {"jobTitle", textOf(profile, "jobTitle")},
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
      {"storeList", storeList(who)},
      {"userInfo", info},
  };
}

}  // namespace business

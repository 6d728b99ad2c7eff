// The business server stand-in: shared state of its areas and the identity taken from the token.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "auth/auth_limits.h"
#include "common/clock.h"
#include "common/envelope.h"
#include "common/http.h"
#include "common/store.h"

namespace business {

class KeptGrants;  // admin/admin.h

using svc::Json;
using svc::Request;
using svc::Response;

struct Config {
  std::filesystem::path dataDir;
  std::filesystem::path seedDir;
  std::string publicBase;  // e.g. http://127.0.0.1:19999, for file and image URLs
  std::int64_t tokenTtlSeconds = 12 * kHourSeconds;
  std::int64_t captchaTtlSeconds = 300;
  std::int64_t smsTtlSeconds = 300;
  std::int64_t qrTtlSeconds = 300;
  // Captcha pictures, QR tickets and SMS sends per minute, all clients together.
  OpenBudgets openPerMinute;
  bool testHooks = false;  // --test-hooks: the clock route and the captcha outbox, for tests only
};

// Who is calling, from the token alone; storeId is the Store-Id header checked against the user's
// institutions (the first of them when the header is absent).
struct Identity {
  std::int64_t userId = 0;
  std::int64_t merchantId = 0;
  std::int64_t storeId = 0;
  std::string role;
  std::vector<std::int64_t> storeIds;
  bool admin() const { return role == "admin"; }
  svc::Scope merchantScope() const { return {merchantId, 0}; }
  svc::Scope storeScope() const { return {merchantId, storeId}; }
  bool hasStore(std::int64_t id) const;
};

std::int64_t nowSeconds();
using svc::nowText;  // "YYYY-MM-DD HH:mm:ss", local time

// Who may call a route: anyone (the login page asks before a login), any logged-in user, only an
// administrator of the merchant (others get 403 "仅管理员可操作"), or a user whose role's grant opens
// one of the route's menu pages (others get 403 "无权操作"); a refusal comes before the handler runs.
enum class Access { Open, User, Admin, Pages };

// The rule a route is registered with. For Access::Pages, the menu pages (the components of the
// menu tree) whose grant opens it: the pages that make the write, and beside them any page of
// another area that calls it.
struct Rule {
  Access access = Access::User;
  std::vector<std::string> pages;
};
inline Rule pages(std::vector<std::string> list) { return {Access::Pages, std::move(list)}; }

// A registered route with its rule, as the server's route table keeps it.
struct RouteEntry {
  std::string method;
  std::string path;
  Rule rule;
};

class App {
 public:
  explicit App(Config config);

  // Registers every area's routes; reads the fixed lookup files of the seed folder first.
  void routes(svc::Router& router);
  // Seeds the demo data from the seed folder when the database is new.
  void seedIfEmpty();
  // Records that the user of that login name scanned and confirmed a QR ticket (demo and test tool,
  // run beside the server: its next poll of the waiting ticket logs in). False: no such user.
  bool confirmQr(const std::string& uuid, const std::string& username);
  // The platform's review of an institution (demo and test tool, run beside the server). kind
  // "store" is the onboarding review (examineStatus, remark), "medical" the insurance one
  // (medicalStatus, medicalRemark); decision "approve" or "reject", with the reason a rejection
  // shows. nullopt when done, else what stopped it.
  std::optional<std::string> reviewStore(const std::string& kind, std::int64_t storeId,
                                         const std::string& decision, const std::string& remark);
  // Adds n generated suppliers to the first merchant (benchmark data).
  void fillProviders(std::int64_t n);

  svc::Store& store() { return store_; }
  svc::DocStore& docs() { return docs_; }
  const Config& config() const { return config_; }
  AuthLimits& authLimits() { return authLimits_; }
  // The key of the signed links to private uploads; made at start, so a restart expires old links.
  const std::string& fileKey() const { return fileKey_; }
  // Set once the port is known (a listen port of 0 picks a free one); before requests arrive.
  void setPublicBase(std::string base) { config_.publicBase = std::move(base); }
  // A fixed lookup file of the seed folder (seed/<name>.json), read once by routes(); read-only
  // afterwards, so the serving threads share it without a lock.
  const Json& fixed(const std::string& name) const;

  // Either the caller's identity or the error answer (401 for a missing, bad or expired token).
  std::variant<Identity, Response> identify(const Request& req);
  Json loginUser(std::int64_t userId, const std::string& token);
  // The caller's institutions, the legal person's identity card number masked unless the caller
  // may open the institution screen.
  Json storeList(const Identity& who);
  std::optional<Json> grantedMenu(const Identity& who);  // nullopt: the role has no stored grant
  // Whether the caller's role may open the screen of that menu path: the grant decides as it does
  // for the menus (the seeded menus of a role never re-granted); an administrator may open all.
  bool mayOpen(const Identity& who, const std::string& page);
  // Whether it may open any of those screens (the menus read once).
  bool mayOpen(const Identity& who, const std::vector<std::string>& pages);
  std::vector<std::int64_t> userStores(std::int64_t userId);
  std::string issueToken(std::int64_t userId);
  // The body of a named tree of the store (menu, roles, images, ...); fallback when the
  // tree is absent or not valid JSON.
  Json tree(const std::string& name, Json fallback = Json::array());
  // Every route registered through route(), in registration order, with its rule.
  const std::vector<RouteEntry>& routeTable() const { return routeTable_; }
  void addToRouteTable(RouteEntry entry) { routeTable_.push_back(std::move(entry)); }

 private:
  Config config_;
  svc::Store store_;
  svc::DocStore docs_;
  AuthLimits authLimits_;
  std::map<std::string, Json> fixed_;
  std::string fileKey_;
  std::vector<RouteEntry> routeTable_;
  std::shared_ptr<KeptGrants> keptGrants_;  // the pages each role may open (mayOpen)
};

// Wraps a handler that needs a logged-in caller.
template <typename F>
svc::Handler withIdentity(App& app, F f) {
  return [&app, f](Request& req) -> Response {
    auto who = app.identify(req);
    if (auto* err = std::get_if<Response>(&who)) return *err;
    return f(req, std::get<Identity>(who));
  };
}

using AreaHandler = Response (*)(App&, const Request&, const Identity&);
using OpenAreaHandler = Response (*)(App&, const Request&);

// Registers a handler of an area with its access rule. The open form takes no identity; asking for
// Access::Open with an identity handler (or the reverse) is a start-up error, and so are
// Access::Pages without a page and a write (any method but GET) open to every logged-in user that
// is not one of the few writes every user needs (routes.cpp lists them).
void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Rule rule,
           AreaHandler handler);
void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Access access,
           AreaHandler handler);
void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Access access,
           OpenAreaHandler handler);

inline Response badRequest(const std::string& message = "参数错误") { return svc::fail(400, message); }

bool isMobile(const std::string& s);

// A text of a stored record, tolerant of what an older or faulty write left there: a text as it is,
// a whole number as its digits, anything else (absent, null, another type, doc not an object) as
// "". Readers of stored JSON use it where a wrong type must not fail the read (or a login).
std::string textOf(const Json& doc, const char* name);
// Personal data shown to someone whose role may not see it: the first and last four characters
// kept, the rest starred (1101**********1234); a short or non-ASCII value is starred whole.
std::string maskedText(const std::string& s);

}  // namespace business

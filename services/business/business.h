// The business server stand-in: shared state of its areas and the identity taken from the token.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "common/clock.h"
#include "common/envelope.h"
#include "common/http.h"
#include "common/store.h"

namespace business {

using svc::Json;
using svc::Request;
using svc::Response;

struct Config {
  std::filesystem::path dataDir;
  std::filesystem::path seedDir;
  std::string publicBase;  // e.g. http://127.0.0.1:19999, for file and image URLs
  std::int64_t tokenTtlSeconds = 12 * 3600;
  std::int64_t captchaTtlSeconds = 300;
  std::int64_t smsTtlSeconds = 300;
  std::int64_t qrTtlSeconds = 300;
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

class App {
 public:
  explicit App(Config config);

  void routes(svc::Router& router);
  // Seeds the demo data from the seed folder when the database is new.
  void seedIfEmpty();
  // Marks a QR ticket as scanned and confirmed by the user of that login name (demo and test tool).
  bool confirmQr(const std::string& uuid, const std::string& username);
  // Adds n generated suppliers to the first merchant (benchmark data).
  void fillProviders(std::int64_t n);

  svc::Store& store() { return store_; }
  svc::DocStore& docs() { return docs_; }
  const Config& config() const { return config_; }
  // Set once the port is known (a listen port of 0 picks a free one); before requests arrive.
  void setPublicBase(std::string base) { config_.publicBase = std::move(base); }

  // Either the caller's identity or the error answer (401 for a missing, bad or expired token).
  std::variant<Identity, Response> identify(const Request& req);
  Json loginUser(std::int64_t userId, const std::string& token);
  Json storeList(const std::vector<std::int64_t>& ids, std::int64_t merchantId);
  std::optional<Json> grantedMenu(const Identity& who);  // nullopt: the role has no stored grant
  std::vector<std::int64_t> userStores(std::int64_t userId);
  std::string issueToken(std::int64_t userId);

 private:
  void authRoutes(svc::Router& r);
  void adminRoutes(svc::Router& r);  // registered first: its answers take precedence
  void merchantRoutes(svc::Router& r);
  void dictRoutes(svc::Router& r);
  void fileRoutes(svc::Router& r);
  void goodsLookupRoutes(svc::Router& r);
  void chsRoutes(svc::Router& r);

  Config config_;
  svc::Store store_;
  svc::DocStore docs_;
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

inline Response badRequest(const std::string& message = "参数错误") { return svc::fail(400, message); }

// A text field of a JSON body: nullopt when present but not text (a wrong type).
std::optional<std::string> textField(const Json& body, const char* name);
bool isMobile(const std::string& s);

// Demo pharmacies and warehouses of the seeded institutions, and the insurance catalogue and rules.
void seedStores(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds,
                const Json& stores);
void seedChs(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir);

}  // namespace business

// The one routes table of the business server and the registration of an area's handler with its
// access rule.
#include <fstream>
#include <stdexcept>

#include "admin/admin.h"
#include "auth/auth.h"
#include "catalogue/catalogue.h"
#include "drg/drg.h"
#include "front-desk/front_desk.h"
#include "inpatient/inpatient.h"
#include "insurance/insurance.h"
#include "orders/orders.h"
#include "outpatient/outpatient.h"
#include "pharmacy/pharmacy.h"
#include "records/records.h"
#include "rules.h"
#include "stock/stock.h"
#include "ward/ward.h"

namespace business {

namespace {

// The writes every logged-in user needs whatever the menus of their role: their own password,
// login name and mobile, their own profile and settings of the user centre (the staff handler
// changes another person's record for an administrator only), and the upload of the shared client,
// which the avatar of the user centre sends as well as the editors of the areas, before the
// record that names the file. Any other write names the pages that make it.
constexpr const char* kEveryUsersWrites[] = {
    "/auth-api/v1/auth/update/password",
    "/auth-api/v1/auth/update/username",
    "/auth-api/v1/auth/update/mobile",
    "/merchant-api/v1/merchant/user/update",
    "/merchant-api/v1/merchant/user/setting/update",
    "/upload/monofile",
};

bool everyUsersWrite(const std::string& path) {
  for (const char* p : kEveryUsersWrites)
    if (path == p) return true;
  return false;
}

const char* accessName(Access a) {
  switch (a) {
    case Access::Open:
      return "open";
    case Access::User:
      return "user";
    case Access::Admin:
      return "admin";
    case Access::Pages:
      return "pages";
  }
  return "";
}

// The route table with each rule (a test tool of --test-hooks: the tests walk it).
Response listRoutes(App& app, const Request&) {
  Json out = Json::array();
  for (const auto& e : app.routeTable())
    out.push_back({{"method", e.method},
                   {"path", e.path},
                   {"access", accessName(e.rule.access)},
                   {"pages", e.rule.pages}});
  return svc::ok(out);
}

}  // namespace

void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Rule rule,
           AreaHandler handler) {
  if (rule.access == Access::Open)
    throw std::logic_error("an open route takes no identity: " + method + " " + path);
  if (rule.access == Access::Pages && rule.pages.empty())
    throw std::logic_error("a route of pages names none: " + method + " " + path);
  if (rule.access == Access::User && method != "GET" && !everyUsersWrite(path))
    throw std::logic_error("a write needs the pages that make it: " + method + " " + path);
  r.add(method, path, [&app, rule, handler](Request& req) -> Response {
    auto who = app.identify(req);
    if (auto* err = std::get_if<Response>(&who)) return *err;
    const Identity& id = std::get<Identity>(who);
    if (rule.access == Access::Admin && !id.admin()) return svc::fail(403, "仅管理员可操作");
    if (rule.access == Access::Pages && !app.mayOpen(id, rule.pages)) return svc::fail(403, "无权操作");
    // A refusal thrown outside a write transaction (a body read before it begins) is answered as
    // the one thrown inside one.
    try {
      return handler(app, req, id);
    } catch (const Refusal& refusal) {
      return refusal.answer();
    }
  });
  app.addToRouteTable({method, path, std::move(rule)});
}

void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Access access,
           AreaHandler handler) {
  route(r, app, method, path, Rule{access, {}}, handler);
}

void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Access access,
           OpenAreaHandler handler) {
  if (access != Access::Open)
    throw std::logic_error("a guarded route needs an identity: " + method + " " + path);
  r.add(method, path, [&app, handler](Request& req) {
    try {
      return handler(app, req);
    } catch (const Refusal& refusal) {
      return refusal.answer();
    }
  });
  app.addToRouteTable({method, path, Rule{Access::Open, {}}});
}

void App::routes(svc::Router& router) {
  for (const char* name : {"grants", "catalogue", "drg"}) {
    std::ifstream in(config_.seedDir / (std::string(name) + ".json"));
    Json j = in ? Json::parse(in, nullptr, false) : Json();
    if (!j.is_object())
      throw std::runtime_error(std::string("seed file ") + name + ".json is missing or not valid JSON");
    fixed_[name] = std::move(j);
  }
  router.add("GET", "/health", [](Request&) { return svc::ok(Json{{"status", "up"}}); });
  static constexpr void (*kAreas[])(App&, svc::Router&) = {
      authRoutes,         rolesRoutes,         organisationRoutes, institutionsRoutes, departmentsRoutes,
      staffRoutes,        partnersRoutes,      servicesRoutes,     catalogueRoutes,    dictRoutes,
      filesRoutes,        goodsRoutes,         storesRoutes,       inventoryRoutes,    patientsRoutes,
      chsRoutes,          registrationsRoutes, chargeRoutes,       outpatientRoutes,   documentsRoutes,
      purchasingRoutes,   codetrustRoutes,     stockRoutes,        dispenseRoutes,     dispenseDetailRoutes,
      retailOrderRoutes,  openingRoutes,       transfersRoutes,    stocktakesRoutes,   chronicRoutes,
      cashierRoutes,      wardsRoutes,         admissionsRoutes,   stationsRoutes,     ordersRoutes,
      wardPharmacyRoutes, recordsRoutes,       drgRoutes,
  };
  for (auto area : kAreas) area(*this, router);
  if (config_.testHooks) route(router, *this, "GET", "/test-api/routes", Access::Open, listRoutes);
}

}  // namespace business

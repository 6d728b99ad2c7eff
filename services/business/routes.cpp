// The one routes table of the business server and the registration of an area's handler with its
// access rule.
#include <fstream>
#include <stdexcept>

#include "admin/admin.h"
#include "auth/auth.h"
#include "catalogue/catalogue.h"
#include "front-desk/front_desk.h"
#include "insurance/insurance.h"
#include "outpatient/outpatient.h"
#include "pharmacy/pharmacy.h"
#include "stock/stock.h"

namespace business {

void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Access access,
           AreaHandler handler) {
  if (access == Access::Open)
    throw std::logic_error("an open route takes no identity: " + method + " " + path);
  r.add(method, path, [&app, access, handler](Request& req) -> Response {
    auto who = app.identify(req);
    if (auto* err = std::get_if<Response>(&who)) return *err;
    const Identity& id = std::get<Identity>(who);
    if (access == Access::Admin && !id.admin()) return svc::fail(403, "仅管理员可操作");
    return handler(app, req, id);
  });
}

void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Access access,
           OpenAreaHandler handler) {
  if (access != Access::Open)
    throw std::logic_error("a guarded route needs an identity: " + method + " " + path);
  r.add(method, path, [&app, handler](Request& req) { return handler(app, req); });
}

void App::routes(svc::Router& router) {
  for (const char* name : {"grants", "catalogue"}) {
    std::ifstream in(config_.seedDir / (std::string(name) + ".json"));
    Json j = in ? Json::parse(in, nullptr, false) : Json();
    if (!j.is_object())
      throw std::runtime_error(std::string("seed file ") + name + ".json is missing or not valid JSON");
    fixed_[name] = std::move(j);
  }
  router.add("GET", "/health", [](Request&) { return svc::ok(Json{{"status", "up"}}); });
  static constexpr void (*kAreas[])(App&, svc::Router&) = {
      authRoutes,       rolesRoutes,         organisationRoutes, institutionsRoutes, departmentsRoutes,
      staffRoutes,      partnersRoutes,      servicesRoutes,     catalogueRoutes,    dictRoutes,
      filesRoutes,      goodsRoutes,         storesRoutes,       inventoryRoutes,    patientsRoutes,
      chsRoutes,        registrationsRoutes, chargeRoutes,       outpatientRoutes,   documentsRoutes,
      purchasingRoutes, codetrustRoutes,     stockRoutes,        dispenseRoutes,     openingRoutes,
      transfersRoutes,  stocktakesRoutes,    chronicRoutes,      cashierRoutes,
  };
  for (auto area : kAreas) area(*this, router);
}

}  // namespace business

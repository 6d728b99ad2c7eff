// Stores area: the pharmacies and warehouses of the caller's institutions (the user centre's
// default pharmacies pick from the pharmacy list), and the demo stores behind them.
#include <fstream>

#include "areas.h"

namespace business {

namespace {

using svc::ok;

Response pharmacyList(App& app, const Request& req, const Identity& who) {
  std::string category = req.queryValue("category");
  if (!category.empty() && category != "1" && category != "2") return badRequest("药房类别错误");
  std::vector<svc::Filter> filters;
  if (!category.empty()) filters.push_back({"category", svc::Filter::Op::Equals, category});
  return ok(app.docs().list("pharmacy", who.storeScope(), filters));
}

}  // namespace

void storesRoutes(App& app, svc::Router& r) {
  route(r, app, "GET", "/goods-api/v1/pharmacy/list", Access::User, pharmacyList);
}

void seedStores(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds,
                const Json& stores) {
  std::ifstream in(seedDir / "goods.json");
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file goods.json is missing or not valid JSON");
  auto storeName = [&](const std::string& key) {
    for (const auto& s : stores)
      if (s.value("key", "") == key) return s.value("organizationName", std::string());
    return std::string();
  };
  // Each place belongs to one store (named by its seed key) and is numbered within its kind.
  auto seedPlaces = [&](const char* list, const char* collection, const char* codeField,
                        const char* codePrefix, auto&& finish) {
    int serial = 0;
    for (auto place : seed[list]) {
      std::string key = place["store"];
      place.erase("store");
      std::int64_t storeId = storeIds.at(key);
      place["merchantStoreId"] = storeId;
      place["merchantStoreName"] = storeName(key);
      place[codeField] = codePrefix + std::to_string(1000 + ++serial);
      finish(place);
      docs.insert(db, collection, {merchantId, storeId}, place);
    }
  };
  seedPlaces("pharmacies", "pharmacy", "pharmacyCode", "YF", [&](Json& p) {
    p["categoryName"] = seed["categoryNames"].value(svc::asText(p["category"]), "");
  });
  seedPlaces("warehouses", "warehouse", "warehouseCode", "CK", [](Json&) {});
}

}  // namespace business

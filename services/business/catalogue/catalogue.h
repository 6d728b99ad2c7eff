// The catalogue areas: the institution's service catalogue, the platform and insurance
// catalogues with the class tree, and the dictionaries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "business.h"
#include "schema.h"

namespace business {

void servicesRoutes(App& app, svc::Router& r);   // the institution's service catalogue
void catalogueRoutes(App& app, svc::Router& r);  // platform and insurance catalogues, class tree
void dictRoutes(App& app, svc::Router& r);       // dictionaries and clinical catalogues

// The finance classes of the medical services (the children of type FWS in the class tree), each
// with its project classes as children.
Json serviceClasses(App& app);

// The message of a service's first malformed price ("价格格式错误"), as saving a service answers it.
std::optional<std::string> servicePriceError(const Json& row);

// The demo institutions' service catalogue; departments are keyed "storeKey/departmentCode".
void seedServices(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                  std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds,
                  const std::map<std::string, std::int64_t>& deptIds);

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps dictSchema();

}  // namespace business

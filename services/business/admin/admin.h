// The administration areas: roles and menus, the organisation, the merchant and its institutions,
// departments, staff, suppliers and manufacturers, uploads and the staff export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "business.h"
#include "schema.h"

namespace business {

void rolesRoutes(App& app, svc::Router& r);         // roles, menu grants, the caller's menus and buttons
void organisationRoutes(App& app, svc::Router& r);  // the organisation tree
void institutionsRoutes(App& app, svc::Router& r);  // the merchant, its institutions, outpatient settings
void departmentsRoutes(App& app, svc::Router& r);   // departments of the institutions
void staffRoutes(App& app, svc::Router& r);         // staff, their lists, export and own settings
void partnersRoutes(App& app, svc::Router& r);      // suppliers and manufacturers
void filesRoutes(App& app, svc::Router& r);         // uploads, uploaded files, demo images

// Signs every link to a private upload (an identity card picture) in the record, so a page can show
// it without a token until the link expires; unsignFileLinks strips the signatures before storing.
void signFileLinks(const App& app, Json& record);
void unsignFileLinks(Json& record);

// One sheet of text cells as an .xlsx file.
std::string makeXlsx(const std::string& sheetName, const std::vector<std::vector<std::string>>& rows);

// The menu tree reduced to a grant: a granted node keeps its whole subtree, an ungranted parent
// stays only for its granted descendants.
Json grantMenuTree(const Json& nodes, const std::vector<std::int64_t>& grant);

// The button codes a granted menu tree carries: those of the pages (leaves) it holds, in the order
// of buttonPages ([[code, page], ...]).
Json buttonsOfMenu(const Json& granted, const Json& buttonPages);

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps institutionsSchema();

}  // namespace business

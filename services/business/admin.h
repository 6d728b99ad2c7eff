// Administration area of the business server: roles and their menu grants, the organisation
// tree, the merchant and its institutions, departments, staff, suppliers, manufacturers and the
// service catalogue.
#pragma once

#include <string>
#include <vector>

#include "business.h"

namespace business {

// The platform and insurance service catalogue searches.
void catalogueRoutes(App& app, svc::Router& r);

// One sheet of text cells as an .xlsx file.
std::string makeXlsx(const std::string& sheetName, const std::vector<std::vector<std::string>>& rows);

// The menu tree reduced to a grant: a granted node keeps its whole subtree, an ungranted parent
// stays only for its granted descendants.
Json grantMenuTree(const Json& nodes, const std::vector<std::int64_t>& grant);

// The button codes a granted menu tree carries: those of the pages (leaves) it holds.
Json buttonsOfMenu(const Json& granted);

}  // namespace business

// The administration areas: roles and menus, the organisation, the merchant and its institutions,
// departments, staff, suppliers and manufacturers, uploads and the staff export.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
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

// The pages (every component of the menu tree a role sees, headings among them) each role of a
// merchant may open, kept with the grant generation they were read at (grant_generation, raised by
// every write of a role record or of the menu trees). Every call of a route gated by pages asks for
// them, and reading the role, the menu tree and building the grant cost more than the rest of a
// small answer. The serving threads share it; the whole map goes when it holds kCapacity entries.
class KeptGrants {
 public:
  using Pages = std::shared_ptr<const std::set<std::string>>;
  Pages find(const std::string& key, std::int64_t generation) {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(key);
    if (it == kept_.end() || it->second.generation != generation) return nullptr;
    return it->second.pages;
  }
  void keep(const std::string& key, std::int64_t generation, Pages pages) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kCapacity) kept_.clear();
    Entry& e = kept_[key];
    // A slower reader of an older generation never replaces a newer entry.
    if (e.pages && e.generation > generation) return;
    e = {generation, std::move(pages)};
  }

 private:
  struct Entry {
    std::int64_t generation = 0;
    Pages pages;
  };
  static constexpr std::size_t kCapacity = 4096;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> kept_;
};

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps institutionsSchema();
SchemaSteps rolesSchema();

}  // namespace business

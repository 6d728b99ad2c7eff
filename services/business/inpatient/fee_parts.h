// What the settlement office's files share: the stay as the fee calls find it, and the routes of the
// fee views (fee_views.cpp) registered beside the writes (fees.cpp).
#pragma once

#include <cstdint>

#include "business.h"
#include "helpers.h"
#include "kept_pages.h"

namespace business::fees {

// InpatientSettlementStatus: a stay without a record of the ward reads 1.
inline constexpr std::int64_t kOpen = 1, kSealed = 2, kSettled = 3;

// The stay of the caller's institution as the fee calls need it; refuses "住院登记不存在" (404).
struct Stay {
  std::int64_t id = 0, inpatientStatus = 0, settlementStatus = kOpen;
  std::string inpatientNo, admissionDate;
};
Stay stayOrRefuse(svc::Db& db, const Identity& who, std::int64_t admissionId);

using Read = Response (*)(App&, const Request&, const Identity&, svc::Db&);

// A stay's fee tabs are read again on every tab, filter and page change while its lines rarely
// change: a serving thread keeps its last answers, each answered again only while its connection
// sees the database unchanged (kept_pages.h), for the same caller's institution and query.
template <Read read>
Response kept(App& app, const Request& req, const Identity& who) {
  thread_local KeptPages pages(8);
  svc::Db& db = app.store().db();
  ReadTransaction transaction(db);
  const KeptPages::Stamp stamp = db.version();
  std::string key = req.path + '\0' + std::to_string(who.merchantId) + '/' + std::to_string(who.storeId);
  for (const auto& [name, value] : req.query) {
    key += '\0';
    key += name;
    key += '=';
    key += value;
  }
  if (auto page = pages.find(db, key, stamp)) return sharedAnswer(std::move(page));
  Response answer = read(app, req, who, db);
  if (answer.status != 200 || answer.body.rfind("{\"code\":200,", 0) != 0) return answer;
  return keptAnswer(pages, db, std::move(key), stamp, std::move(answer.body));
}

// GET fee/page and fee/groups.
void viewRoutes(App& app, svc::Router& r, const std::string& prefix);

}  // namespace business::fees

// The stock areas: stock documents, purchasing, the traceability link, current stock, opening
// stock, transfers and stocktakes.
#pragma once

#include "business.h"
#include "schema.h"

namespace business {

void documentsRoutes(App& app, svc::Router& r);   // stock-in and stock-out documents, document numbers
void purchasingRoutes(App& app, svc::Router& r);  // purchase orders and their trace codes
void codetrustRoutes(App& app, svc::Router& r);   // the traceability link and its platform
void stockRoutes(App& app, svc::Router& r);       // current stock, warnings, price and expiry changes
void openingRoutes(App& app, svc::Router& r);     // opening stock sheets and their audit
void transfersRoutes(App& app, svc::Router& r);   // transfers between stores and institutions
void stocktakesRoutes(App& app, svc::Router& r);  // stocktaking sheets and their profit and loss

// The screens whose grant opens the writes of each stock flow: the page of the pharmacy and the
// page of the warehouse that keep those documents. Who may make a document of a flow may also
// submit and audit it: a drugstore with one pharmacist has nobody else to audit.
// Purchasing: orders, their payments, returns, acceptance and trace codes.
inline Rule purchasePages() {
  return pages({"/pharmacy-m/warehousing/purchase", "/storage-m/warehousing/purchase"});
}
inline Rule openingPages() {
  return pages({"/pharmacy-m/warehousing/opening", "/storage-m/warehousing/opening"});
}
inline Rule transferPages() { return pages({"/pharmacy-m/allot-m/allot", "/storage-m/allot-m/allot"}); }
inline Rule stocktakePages() {
  return pages({"/pharmacy-m/inventory-m/inventory", "/storage-m/inventory-m/inventory"});
}

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps codetrustSchema();
SchemaSteps purchasingSchema();
SchemaSteps stockSchema();
SchemaSteps documentsSchema();
SchemaSteps stocktakesSchema();
SchemaSteps openingSchema();
SchemaSteps transfersSchema();

}  // namespace business

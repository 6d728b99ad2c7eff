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

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps codetrustSchema();
SchemaSteps purchasingSchema();
SchemaSteps stockSchema();
SchemaSteps documentsSchema();
SchemaSteps stocktakesSchema();
SchemaSteps openingSchema();
SchemaSteps transfersSchema();

}  // namespace business

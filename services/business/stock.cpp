// Stock area: current stock of the pharmacies and warehouses, warning stock, price and expiry
// changes, and the stock of each trace code.
#include "areas.h"

namespace business {

void stockRoutes(App& /*app*/, svc::Router& /*r*/) {}

}  // namespace business

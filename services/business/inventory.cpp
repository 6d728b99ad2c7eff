// Inventory area: the stock batches of the pharmacies and warehouses.
#include "areas.h"

namespace business {

void inventoryRoutes(App&, svc::Router&) {}

}  // namespace business

// Purchasing area: purchase orders, their lines and the trace codes accepted with them.
#include "areas.h"

namespace business {

void purchasingRoutes(App& /*app*/, svc::Router& /*r*/) {}

}  // namespace business

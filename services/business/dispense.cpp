// Dispense area: the pharmacy's dispense records, one per paid bill's drug groups.
#include "areas.h"

namespace business {

void dispenseRoutes(App&, svc::Router&) {}

}  // namespace business

// Chronic-disease area: the chronic-disease drug service's prescriptions, sales and trace checks.
#include "areas.h"

namespace business {

void chronicRoutes(App&, svc::Router&) {}

}  // namespace business

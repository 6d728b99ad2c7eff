// Transfers area: stock moved between stores of one merchant, in two modes.
#include "areas.h"

namespace business {

void transfersRoutes(App&, svc::Router&) {}

}  // namespace business

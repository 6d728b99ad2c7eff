// Documents area: the stock-in and stock-out documents that stock movements write, and the
// document numbers the editors ask for.
#include "areas.h"

namespace business {

void documentsRoutes(App& /*app*/, svc::Router& /*r*/) {}

}  // namespace business

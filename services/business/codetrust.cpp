// Traceability area: the institution's link to the traceability platform, and a small stand-in
// of that platform (enterprises, upstream bills and the report of accepted codes).
#include "areas.h"

namespace business {

void codetrustRoutes(App& /*app*/, svc::Router& /*r*/) {}

}  // namespace business

// Opening area: a new store's opening stock sheets, audited into batches through the ledger.
#include "areas.h"

namespace business {

void openingRoutes(App&, svc::Router&) {}

}  // namespace business

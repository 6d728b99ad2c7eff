// Stocktakes area: counting a store's batches; an audited sheet books its profit and loss.
#include "areas.h"

namespace business {

void stocktakesRoutes(App&, svc::Router&) {}

}  // namespace business

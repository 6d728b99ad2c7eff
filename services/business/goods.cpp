// Goods area: the institution's drug and consumable records.
#include "areas.h"

namespace business {

void goodsRoutes(App&, svc::Router&) {}

}  // namespace business

#pragma once
// The embedded web build: the constant tables that torvanel-embed generated, as one provider.
#include "webframe/assets.h"

namespace torvanel {

webframe::AssetProvider embedded_asset_provider();

}  // namespace torvanel

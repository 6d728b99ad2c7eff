/*
 * Passes on the generated asset provider, so callers need not know its namespace.
 */
#include "context/asset_provider.h"

namespace torvanel {
namespace generated {
webframe::AssetProvider asset_provider();
}

webframe::AssetProvider embedded_asset_provider() { return generated::asset_provider(); }

}  // namespace torvanel

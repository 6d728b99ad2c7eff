/*
 * Ignores the assets and throws at once, without building any part of a context.
 */
#include <stdexcept>

#include "context/app_context.h"

namespace torvanel {

webframe::AppContext build_failing_app_context(webframe::AssetProvider) {
  throw std::runtime_error("the application context could not be built (test builder)");
}

}  // namespace torvanel

#pragma once
// The program's application context: everything the framework needs to build and run the
// application, decided when the program is built.
#include <string>
#include <vector>

#include "webframe/acl.h"
#include "webframe/assets.h"
#include "webframe/context.h"

namespace torvanel {

// Builds the complete context around the asset provider (embedded_asset_provider()). Called once,
// on the start-up thread; throws only if a compiled-in constant is malformed.
webframe::AppContext build_app_context(webframe::AssetProvider assets);

// A context builder that always throws (torvanel_context_failing): lets tests drive the shell's
// path for a context that fails to build.
webframe::AppContext build_failing_app_context(webframe::AssetProvider assets);

// The stored policy text: eight directives, host sources from the build settings.
std::string content_security_policy();

// The twelve command groups' manifests and the grant resolved from their default sets.
std::vector<webframe::PermissionManifest> permission_manifests();
webframe::CommandAllowList resolve_grant(const std::vector<webframe::PermissionManifest>& manifests);

}  // namespace torvanel

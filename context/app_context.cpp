/*
 * Assembles the framework's application context from compiled-in values: settings, generated
 * symbols and the version macro. Parsed values take one of two paths: a malformed address or
 * version throws through required(), while an icon that does not decode is simply left out. The
 * permission steps build on each other, from manifests to allow list to checker, so their order
 * matters. The policy text is put together separately and stored in the configuration.
 */
#include "context/app_context.h"

#include <span>
#include <stdexcept>

#include "context/settings.h"
#include "webframe/resources.h"

#ifndef TORVANEL_VERSION
#error "TORVANEL_VERSION comes from the build (the project version)"
#endif

// Symbols of the build's generated sources (icon.S, the embedded page scripts), named after
// their files.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" const std::uint8_t torvanel_icon_png[];
// Marks the address just past the icon's last byte; the distance between the two symbols is its
// length.
extern "C" const std::uint8_t torvanel_icon_png_end[];

namespace torvanel {
namespace scripts {
// These views are defined in generated sources, so the names here must match what the build emits.
extern const std::string_view page_api_js;
extern const std::string_view opener_api_js;
extern const std::string_view shell_api_js;
}  // namespace scripts
// NOLINTEND(readability-identifier-naming)

namespace {

// Unwraps a parse result or throws with the name of the value, for example "malformed compiled-in
// version".
template <class T>
T required(std::optional<T> v, const char* what) {
  if (!v) throw std::runtime_error(std::string("malformed compiled-in ") + what);
  return std::move(*v);
}

std::optional<webframe::Icon> default_icon() {
  const std::span<const std::uint8_t> png(torvanel_icon_png, torvanel_icon_png_end);
  std::optional<webframe::ImageResource> img = webframe::decode_png(png);
  if (!img) return std::nullopt;  // no icon: the window keeps the system's default
  return webframe::Icon{std::move(img->rgba), img->width, img->height};
}

}  // namespace

std::string content_security_policy() {
  using namespace settings;
  // Made into strings so that + can join them with the literals around them.
  const std::string api(kMakerApiHost), site(kMakerSiteHost);
  std::string p;
  // Each directive ends with a semicolon, which separates it from the next; a host must be added
  // before it.
  p += "default-src 'self'; ";
  p += "script-src 'self' 'unsafe-inline' " + std::string(kMapScriptHost) + " " + std::string(kEditorHost) +
       " " + std::string(kMapStyleHost) + "; ";
  p += "style-src 'self' 'unsafe-inline' " + std::string(kMapStyleHost) + "; ";
  p += "img-src 'self' data: https: http: asset:; ";
  p += "connect-src 'self' https://" + api + " http://" + api + " " + std::string(kBusinessServer) +
       " http://127.0.0.1:18888 http://127.0.0.1:18889 ws://127.0.0.1:18889 ws://localhost:18889; ";
  p += "font-src 'self' data: asset:; ";
  // blob: frames only: the insurance statement is a PDF the page fetched and shows in a frame,
  // because the shell refuses new windows.
  p += "frame-src 'self' https://" + site + " http://" + site + " blob:; ";
  // Frames are governed by frame-src above, so blob: there is enough for the statement's frame.
  p += "child-src 'self' https://" + site + " http://" + site + ";";
  return p;
}

webframe::AppContext build_app_context(webframe::AssetProvider assets) {
  webframe::AppContext ctx;
  // 1. configuration
  webframe::AppConfiguration& c = ctx.config;
  c.product_name = "Torvanel";
  c.identifier = "com.halvoran.hospital";
  c.csp = content_security_policy();
  c.dev_csp = std::nullopt;
  c.csp_modification = true;
  c.freeze_prototype = false;
  c.with_global_api = true;
  c.dev_url = required(webframe::Url::parse("http://localhost:9001"), "development address");
  c.frontend_dist = "../dist";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.version = TORVANEL_VERSION;
  // 2. assets
  ctx.assets = assets;
  // 3. default window icon
  ctx.default_window_icon = default_icon();
  // 4. package information
  ctx.package.name = "Torvanel";
  // The same macro that fills the configuration's version as text; here it must also parse as a
  // semantic version, or the build of the context throws.
  ctx.package.version = required(webframe::SemVer::parse(TORVANEL_VERSION), "version");
  ctx.package.authors = "Halvoran科技";
  ctx.package.description = "Torvanel";
  ctx.package.package_name = "carrowind";
  // 5. permissions
  ctx.permissions.manifests = permission_manifests();
  // Resolved from the manifests just stored, and then handed to the checker, so a changed manifest
  // reaches both.
  ctx.permissions.allow_list = resolve_grant(ctx.permissions.manifests);
  ctx.permissions.checker = webframe::AccessChecker(ctx.permissions.allow_list);
  // 6. page API scripts
  ctx.page_api_scripts.scripts = {scripts::page_api_js, scripts::opener_api_js, scripts::shell_api_js};
  return ctx;
}

}  // namespace torvanel

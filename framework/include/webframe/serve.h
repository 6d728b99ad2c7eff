#pragma once
// Serving the embedded assets under the application scheme: path resolution with its fallbacks,
// content types, and the content-security policy with fresh nonces on every HTML response.
// Portable: the GTK scheme handler and the test page server both call serve_request.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace webframe {

struct AppContext;

// The placeholder tokens that the asset embedder writes into pages and serving replaces.
inline constexpr std::string_view kScriptNoncePlaceholder = "__WEBFRAME_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__WEBFRAME_STYLE_NONCE__";

// Request path (no query or fragment) to the table key: one trailing "/" dropped, percent-decoded
// (invalid UTF-8 replaced by U+FFFD), empty -> "/index.html", otherwise "/" + path without one
// leading "/".
std::string request_key(std::string_view url_path);

// Content type for a resolved path, by extension ("text/javascript" for .js/.mjs, ...).
std::string_view content_type_for(std::string_view path);

struct ServedResponse {
  int status = 200;
  std::string resolved_path;  // the table row that answered
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::optional<std::string> csp;  // set for every response whose resolved path ends in ".html"
};

// Source of fresh 64-bit nonces; the default reads the system's random source (OpenSSL RAND_bytes).
using NonceSource = std::function<std::uint64_t()>;
std::uint64_t system_nonce();

// Resolves `url_path` (key, key + ".html", key + "/index.html", "/index.html") and answers it.
// Only fails (status 404) if even "/index.html" is missing or undecodable.
ServedResponse serve_request(const AppContext& ctx, std::string_view url_path,
                             const NonceSource& nonce = system_nonce);

// The policy for one HTML response: replaces each placeholder occurrence in `page` with its own
// nonce and returns the policy text with 'self', the nonces and the hashes added (see serve.cpp).
std::string apply_csp(std::string_view policy, std::string& page, std::span<const std::string_view> hashes,
                      const NonceSource& nonce);

}  // namespace webframe

/*
 * Tests the pure functions behind serving a page with tables of inputs and expected results:
 * turning a request path into an asset key, choosing a content type, and completing a content
 * security policy. The policy function also rewrites the page it is given, so both results are
 * compared. A counting nonce source makes them predictable.
 */
#include <gtest/gtest.h>

#include "webframe/serve.h"

namespace {

TEST(RequestKey, Table) {
  struct Case {
    const char* path;
    const char* key;
  };
  // Only the empty path and a single slash lead to the index page; otherwise one trailing slash is
  // cut, so // becomes /. Decoding works on bytes: in %C3%28 the first byte lacks its continuation
  // and is replaced, while 28 stays as an opening bracket.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/help/", "/help"},
      {"help", "/help"},
      {"//", "/"},
      {"/a%2Db.js", "/a-b.js"},
      {"/%E4%B8%AD.png", "/\xE4\xB8\xAD.png"},
      {"/%zz.js", "/%zz.js"},  // not an escape: kept
      {"/%4", "/%4"},
      {"/%ff.js", "/\xEF\xBF\xBD.js"},  // invalid UTF-8 replaced
      {"/%C3%28", "/\xEF\xBF\xBD("},
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(webframe::request_key(c.path), c.key) << c.path;
}

TEST(ContentType, Table) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The last extension decides, so /a.js.map counts as JSON, and letter case does not matter.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a.js", "text/javascript; charset=utf-8"},
      {"/a.mjs", "text/javascript; charset=utf-8"},
      {"/a.css", "text/css; charset=utf-8"},
      {"/a.png", "image/png"},
      {"/a.jpg", "image/jpeg"},
      {"/a.JPEG", "image/jpeg"},
      {"/favicon.ico", "image/x-icon"},
      {"/a.svg", "image/svg+xml"},
      {"/a.json", "application/json"},
      {"/a.woff2", "font/woff2"},
      {"/a.woff", "font/woff"},
      {"/noext", "application/octet-stream"},
      {"/a.js.map", "application/json"},
  };
  for (const Case& c : cases) EXPECT_EQ(webframe::content_type_for(c.path), c.type) << c.path;
}

// The counter is shared through the pointer, so copies of the returned function continue one
// sequence. A new call starts again at 100, which is why each table row can expect nonce-100
// first.
webframe::NonceSource counter() {
  auto n = std::make_shared<std::uint64_t>(100);
  return [n] { return (*n)++; };
}

TEST(ApplyCsp, Table) {
  const std::string_view h[] = {"'sha256-A='", "'sha256-B='"};
  struct Case {
    const char* name;
    const char* policy;
    const char* page;
    bool with_hashes;
    const char* expected_policy;
    const char* expected_page;
  };
  // In the first row the page has two script placeholders, which take 100 and 101 in page order;
  // both go into script-src, followed by the hashes. The row with nothing to add shows that no
  // script-src is created without a nonce or hash.
  const Case cases[] = {
      {"self added once, nonces then hashes", "default-src 'self'; script-src 'unsafe-inline' https://m;",
       "<script nonce=\"__WEBFRAME_SCRIPT_NONCE__\"></script><script nonce=\"__WEBFRAME_SCRIPT_NONCE__\">",
       true,
       "default-src 'self'; script-src 'self' 'unsafe-inline' https://m 'nonce-100' 'nonce-101' 'sha256-A=' "
       "'sha256-B=';",
       "<script nonce=\"100\"></script><script nonce=\"101\">"},
      {"self kept when present", "script-src 'self' 'unsafe-inline';", "", true,
       "script-src 'self' 'unsafe-inline' 'sha256-A=' 'sha256-B=';", ""},
      {"script-src created", "default-src 'self';", "", true,
       "default-src 'self'; script-src 'self' 'sha256-A=' 'sha256-B=';", ""},
      {"style nonce to style-src only", "script-src 'self'; style-src 'self' 'unsafe-inline';",
       "<style nonce=\"__WEBFRAME_STYLE_NONCE__\">", false,
       "script-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-100';", "<style nonce=\"100\">"},
      {"nothing to add", "default-src 'self'; img-src data:", "<p>", false,
       "default-src 'self'; img-src data:;", "<p>"},
      {"spacing normalised", "  default-src   'self' ;;script-src x  ", "", false,
       "default-src 'self'; script-src x;", ""},
  };
  for (const Case& c : cases) {
    // A fresh copy per row, because apply_csp replaces the placeholders in place.
    std::string page = c.page;
    const std::string policy = webframe::apply_csp(
        c.policy, page,
        c.with_hashes ? std::span<const std::string_view>(h) : std::span<const std::string_view>(),
        counter());
    EXPECT_EQ(policy, c.expected_policy) << c.name;
    EXPECT_EQ(page, c.expected_page) << c.name;
  }
}

TEST(ApplyCsp, SystemNoncesDiffer) { EXPECT_NE(webframe::system_nonce(), webframe::system_nonce()); }

}  // namespace

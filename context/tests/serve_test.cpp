// Serving over the real context: the resolution order and fallbacks, and the policy that every
// HTML response carries, over a small fixture web folder and over the real embedded build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

#include "context/app_context.h"
#include "context/asset_provider.h"
#include "webframe/embed.h"
#include "webframe/serve.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as written on every platform. The stream is a temporary that closes at
// the end of the statement, so the file is complete when the function returns.
void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Holds one element for each case the policy has to handle: an inline style, a module from the own
// folder, two scripts from other hosts and an inline script. The nonce and hash counts in the
// tests below depend on this mix.
constexpr std::string_view kPage =
    "<!doctype html><html><head><style>#a{color:red}</style>"
    "<script type=\"module\" src=\"/assets/main-x.js\"></script></head><body>"
    "<script src=\"https://maps.example/loader.js\"></script>"
    "<script src=\"https://editor.example/sdk.js\"></script>"
    "<script>window.cfg = 1</script></body></html>";

// A small web folder on disk with the tables and the context built from it. The context is built
// over the provider taken from assets, so assets is declared first and is destroyed after the
// context.
struct Fixture {
  fs::path dir;
  std::unique_ptr<webframe::embed::LoadedAssets> assets;
  webframe::AppContext ctx;
  Fixture() {
    // The process id keeps test runs that overlap in time out of each other's folder. A folder
    // left behind under the same id is removed before the files are written.
    dir = fs::temp_directory_path() / ("serve-fixture-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    write(dir / "index.html", kPage);
    write(dir / "assets/main-x.js", "console.log('main')\n");
    write(dir / "assets/mod-a.js", "export const a = 1\n");
    // These two files have equal content on purpose, so that their hashes are equal and the policy
    // test can see whether duplicates are kept.
    write(dir / "assets/dup-1.js", "export default 0\n");
    write(dir / "assets/dup-2.js", "export default 0\n");
    write(dir / "assets/style-a.css", "body{margin:0}");
    write(dir / "assets/logo-a.png", "\x89PNG fake");
    write(dir / "vendor/kit.js", "var kit = 1;\r\nvar b = 2;\r\n");
    write(dir / "help/index.html", "<!doctype html><p>help</p>");
    write(dir / "about.html", "<!doctype html><p>about</p>");
    // The tables are built from the folder, so this has to follow the last write. The context
    // comes after them because it needs their provider.
    assets = std::make_unique<webframe::embed::LoadedAssets>(webframe::embed::build_tables(dir, {5, 2}));
    ctx = torvanel::build_app_context(assets->provider());
  }
  ~Fixture() { fs::remove_all(dir); }
};

// Shared by the tests and built on first use; the folder is deleted when the program ends.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Every row expects status 200, even for a missing file, so only the resolved path tells a hit
// from a fallback. "/vendor" is a folder, and the fixture has neither vendor.html nor
// vendor/index.html, so it ends at "/index.html".
TEST(Resolution, OrderAndFallbacks) {
  struct Case {
    const char* request;
    const char* resolved;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},  // the ".html" fallback
      {"/about", "/about.html"},
      {"/help", "/help/index.html"},   // the "/index.html" fallback
      {"/help/", "/help/index.html"},  // one trailing "/" dropped
      {"/vendor", "/index.html"},      // a folder without a page gets the page
      {"/vendor/", "/index.html"},
      {"/Index.html", "/index.html"},  // case matters: found by the last fallback only
      {"/assets/mod-a.js", "/assets/mod-a.js"},
      {"/assets/mod%2Da.js", "/assets/mod-a.js"},  // escapes are decoded before the lookup
      {"/assets/mod%2da.js", "/assets/mod-a.js"},
      {"/assets/missing-q.js", "/index.html"},  // a missing module gets the page, not an error
      {"/assets/mod-a.js/", "/assets/mod-a.js"},
      {"/assets//mod-a.js", "/index.html"},
      {"//assets/mod-a.js", "/index.html"},
      {"/assets/%ff.js", "/index.html"},  // invalid UTF-8 is replaced, then not found
      {"/vendor/kit.js", "/vendor/kit.js"},
  };
  for (const Case& c : cases) {
    const webframe::ServedResponse r = webframe::serve_request(fixture().ctx, c.request);
    EXPECT_EQ(r.status, 200) << c.request;
    EXPECT_EQ(r.resolved_path, c.resolved) << c.request;
  }
}

TEST(Resolution, ContentTypesAndBodies) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {{"/assets/mod-a.js", "text/javascript"},
                        {"/assets/style-a.css", "text/css"},
                        {"/assets/logo-a.png", "image/png"},
                        {"/about.html", "text/html"}};
  for (const Case& c : cases) {
    const auto r = webframe::serve_request(fixture().ctx, c.path);
    // Compares only the beginning, which leaves room for a parameter such as a charset after the
    // type.
    EXPECT_TRUE(r.content_type.starts_with(c.type)) << c.path << " " << r.content_type;
  }
  const auto kit = webframe::serve_request(fixture().ctx, "/vendor/kit.js");
  EXPECT_EQ(std::string(kit.body.begin(), kit.body.end()), "var kit = 1;\r\nvar b = 2;\r\n")
      << "line ends kept";
}

// Returns the sources of one directive, or an empty list if the policy lacks it. The added space
// keeps "script-src" from matching a longer name such as "script-src-elem". In "script-src 'self'
// a;" the end is at 19, so 9 characters after the name are split into "'self'" and "a".
std::vector<std::string> sources_of(const std::string& policy, const std::string& directive) {
  const auto start = policy.find(directive + " ");
  if (start == std::string::npos) return {};
  const auto end = policy.find(';', start);
  std::vector<std::string> out;
  std::string word;
  std::istringstream in(policy.substr(start + directive.size(), end - start - directive.size()));
  while (in >> word) out.push_back(word);
  return out;
}

// Counts by prefix because nonce and hash values vary. Sources keep their quotes, so the prefix
// has to start with one, as in "'nonce-".
std::size_t count(const std::vector<std::string>& v, std::string_view prefix) {
  return std::count_if(v.begin(), v.end(), [&](const std::string& s) { return s.starts_with(prefix); });
}

TEST(Policy, PageResponseCarriesNoncesAndHashes) {
  const webframe::AppContext& ctx = fixture().ctx;
  const std::string stored = ctx.config.csp;
  const auto r = webframe::serve_request(ctx, "/");
  ASSERT_TRUE(r.csp.has_value());
  const auto script = sources_of(*r.csp, "script-src");
  const auto stored_script = sources_of(stored, "script-src");
  EXPECT_EQ(count(script, "'self'"), 1u);
  // One for each of the two scripts from other hosts. The module from the own folder gets none.
  EXPECT_EQ(count(script, "'nonce-"), 2u);
  // The page's inline script plus one per script file (five, two of them identical).
  EXPECT_EQ(count(script, "'sha256-"), 1u + 5u);
  // Two nonces and six hashes are added to the stored sources, and nothing is dropped or merged.
  EXPECT_EQ(script.size(), stored_script.size() + 2 + 6);
  // A set folds equal sources together. It is smaller by exactly one, for the two files with the
  // same content.
  const std::set<std::string> distinct(script.begin(), script.end());
  EXPECT_EQ(distinct.size(), script.size() - 1) << "the duplicate script hash is listed twice";
  const auto style = sources_of(*r.csp, "style-src");
  EXPECT_EQ(count(style, "'nonce-"), 1u);
  EXPECT_EQ(style.size(), sources_of(stored, "style-src").size() + 1);
  EXPECT_EQ(sources_of(*r.csp, "connect-src"), sources_of(stored, "connect-src"));
  EXPECT_EQ(ctx.config.csp, stored) << "serving leaves the stored policy alone";

  // Every nonce in the header appears in the page, on the elements that carried placeholders.
  const std::string page(r.body.begin(), r.body.end());
  EXPECT_EQ(page.find("__WEBFRAME_"), std::string::npos);
  for (const auto& s : script) {
    if (!s.starts_with("'nonce-")) continue;
    // "'nonce-" has 7 characters and the closing quote is one more, so "'nonce-42'" with its 10
    // characters yields "42".
    const std::string value = s.substr(7, s.size() - 8);
    EXPECT_NE(page.find("nonce=\"" + value + "\" src=\"https://"), std::string::npos) << value;
  }
  // Relies on the nonce being the last source of style-src, after the stored ones.
  const std::string style_nonce = style.back().substr(7, style.back().size() - 8);
  EXPECT_NE(page.find("<style nonce=\"" + style_nonce + "\">"), std::string::npos);
}

// All four paths end at the index page, and each response needs three nonces, two for scripts and
// one for the style. The set spans the responses, so the twelve values must all differ.
TEST(Policy, NoncesAreFreshPerResponse) {
  std::set<std::string> seen;
  for (const char* path : {"/", "/index.html", "/assets/missing-q.js", "/nowhere"}) {
    const auto r = webframe::serve_request(fixture().ctx, path);
    ASSERT_TRUE(r.csp.has_value()) << "the fallback page gets the policy too: " << path;
    std::smatch m;
    std::string rest = *r.csp;
    int n = 0;
    while (std::regex_search(rest, m, std::regex("'nonce-([0-9]+)'"))) {
      EXPECT_TRUE(seen.insert(m[1]).second) << "nonce reused: " << m[1];
      // The match refers to positions inside rest, so the nonce has to be read before rest is
      // replaced by the text after it.
      rest = m.suffix();
      ++n;
    }
    EXPECT_EQ(n, 3) << path;
  }
}

TEST(Policy, OnlyHtmlResponsesCarryIt) {
  for (const char* path :
       {"/assets/mod-a.js", "/assets/style-a.css", "/assets/logo-a.png", "/vendor/kit.js"}) {
    EXPECT_FALSE(webframe::serve_request(fixture().ctx, path).csp.has_value()) << path;
  }
  const auto help = webframe::serve_request(fixture().ctx, "/help/");
  ASSERT_TRUE(help.csp.has_value());
  // A page without inline scripts and placeholders still lists the script files' hashes.
  EXPECT_EQ(count(sources_of(*help.csp, "script-src"), "'sha256-"), 5u);
  EXPECT_EQ(count(sources_of(*help.csp, "style-src"), "'nonce-"), 0u);
}

TEST(Policy, RealPageGetsTwoScriptNoncesOneStyleNonceAndEveryHash) {
  const webframe::AppContext ctx = torvanel::build_app_context(torvanel::embedded_asset_provider());
  const auto r = webframe::serve_request(ctx, "/index.html");
  ASSERT_TRUE(r.csp.has_value());
  std::size_t scripts = 0;
  // Adds 1 for each row whose path ends in ".js", so the expected number of hashes follows the
  // embedded build instead of being fixed here.
  for (const auto& row : ctx.assets.rows()) scripts += row.path.ends_with(".js");
  const auto script = sources_of(*r.csp, "script-src");
  EXPECT_EQ(count(script, "'self'"), 1u);
  EXPECT_EQ(count(script, "'nonce-"), 2u);
  EXPECT_EQ(count(script, "'sha256-"), 1u + scripts);
  EXPECT_EQ(count(sources_of(*r.csp, "style-src"), "'nonce-"), 1u);
}

TEST(AssetTable, EveryEmbeddedPathLandsOnItsOwnRow) {
  const webframe::AssetProvider p = torvanel::embedded_asset_provider();
  ASSERT_FALSE(p.rows().empty());
  ASSERT_TRUE(p.table().find("/index.html"));
  for (const auto& row : p.rows()) {
    const webframe::AssetEntry* found = p.table().find(row.path);
    ASSERT_NE(found, nullptr) << row.path;
    // Compares addresses, not contents: the lookup must return this very row and not another one
    // with equal data.
    EXPECT_EQ(found, &row) << row.path;
    EXPECT_TRUE(p.get(row.path).has_value()) << row.path;
    // One byte off, the path reaches some filled row whose path differs.
    std::string off(row.path);
    // Flips the lowest bit of the last byte, so a path ending in ".js" ends in ".jr". The check
    // needs an embedded set in which no two paths differ by just that bit.
    off.back() ^= 0x01;
    EXPECT_EQ(p.table().find(off), nullptr) << off;
  }
}

}  // namespace

/*
 * Tests the embedding steps from small HTML strings up to whole folders. Nonce attributes, hashes
 * and row placement are first checked alone against fixed results. Then build_tables runs on a
 * temporary folder and on a real web build, and LoadedAssets serves the tables back, so that what
 * was placed at build time is found again by the lookup code. The generated sources are checked
 * for existence and for being left alone when nothing changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "webframe/embed.h"
#include "webframe/serve.h"

namespace {

namespace fs = std::filesystem;
using webframe::embed::add_nonce_placeholders;

TEST(NoncePlaceholders, Table) {
  struct Case {
    const char* html;
    const char* expected;
  };
  // Equal strings in a pair mean the markup must pass through untouched. `<scripts>` does because
  // the name must be followed by a space, `/` or `>`, and `//cdn.example` because it has no
  // http(s) scheme. A `<style>` inside script text is skipped since the walk resumes at the
  // closing tag, and the quoted `a>b` does not end its tag.
  const Case cases[] = {
      {"<style>a{}</style>", "<style nonce=\"__WEBFRAME_STYLE_NONCE__\">a{}</style>"},
      {"<style nonce=\"x\">a{}</style>", "<style nonce=\"x\">a{}</style>"},
      {"<STYLE media=all>", "<STYLE nonce=\"__WEBFRAME_STYLE_NONCE__\" media=all>"},
      {"<script src=\"https://m.example/l.js\"></script>",
       "<script nonce=\"__WEBFRAME_SCRIPT_NONCE__\" src=\"https://m.example/l.js\"></script>"},
      {"<script src='HTTP://m.example/l.js'></script>",
       "<script nonce=\"__WEBFRAME_SCRIPT_NONCE__\" src='HTTP://m.example/l.js'></script>"},
      {"<script src=\"/vendor/kit.js\"></script>", "<script src=\"/vendor/kit.js\"></script>"},
      {"<script src=\"//cdn.example/x.js\"></script>", "<script src=\"//cdn.example/x.js\"></script>"},
      {"<script>var s = '<style>'</script>", "<script>var s = '<style>'</script>"},
      {"<script nonce=\"__WEBFRAME_SCRIPT_NONCE__\" src=\"https://a/b\"></script>",
       "<script nonce=\"__WEBFRAME_SCRIPT_NONCE__\" src=\"https://a/b\"></script>"},
      {"<!-- <style> --><p>", "<!-- <style> --><p>"},
      {"<scripts><stylesheet>", "<scripts><stylesheet>"},
      {"<link rel=stylesheet href=\"https://a/b.css\">", "<link rel=stylesheet href=\"https://a/b.css\">"},
      {"<script data-x=\"a>b\" src=\"https://a/b\">",
       "<script nonce=\"__WEBFRAME_SCRIPT_NONCE__\" data-x=\"a>b\" src=\"https://a/b\">"},
  };
  for (const Case& c : cases) EXPECT_EQ(add_nonce_placeholders(c.html), c.expected) << c.html;
}

TEST(Hashes, InlineScriptsExactAndFilesNormalised) {
  // sha256("alert(1)") and sha256("a\nb"), Base64.
  const std::string alert = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";
  const std::string ab = "'sha256-fhj3NzEbLcOy8mndeDlrA1HxT7Zu+oefdoyyMYGIPHg='";
  // Three script elements give two hashes, as the one with a src is left out. Tag names match in
  // either case, and `</script >` closes the element because the search looks only for `</script`.
  EXPECT_EQ(webframe::embed::inline_script_hashes(
                "<script>alert(1)</script><script src=\"/a.js\"></script><SCRIPT type=module>a\nb</script >"),
            (std::vector<std::string>{alert, ab}));
  EXPECT_NE(webframe::embed::inline_script_hashes("<script>a\r\nb</script>")[0], ab)
      << "inline text is exact";
  EXPECT_EQ(webframe::embed::script_hash("a\nb"), ab);
  EXPECT_EQ(webframe::embed::script_hash("a\r\nb"), ab);
  EXPECT_NE(webframe::embed::script_hash("a\rb"), ab) << "a lone CR stays";
  // The opening quote and `sha256-` take 8 characters, the Base64 of 32 bytes takes 44 and the
  // closing quote 1.
  EXPECT_EQ(ab.size(), 53u);
}

// Makes distinct paths, for example `/assets/page1-7919.css` for i = 1. 100003 is prime, so the
// second number does not repeat for the sizes used here. Distinct keys matter: two equal ones
// would hash to the same row under every displacement, and place would fail.
std::vector<std::string> generated_paths(std::size_t n) {
  std::vector<std::string> v;
  v.reserve(n);
  const char* kinds[] = {".js", ".css", ".png", ".jpg"};
  for (std::size_t i = 0; i < n; ++i) {
    v.push_back("/assets/page" + std::to_string(i % 97) + "-" + std::to_string(i * 7919 % 100003) +
                kinds[i % 4]);
  }
  return v;
}

TEST(Placement, EveryKeyOnItsOwnRow) {
  // The sizes straddle the bucket steps: 1, 2 and 5 keys share one bucket, 6 keys need two, 271
  // need 55 and 600 need 120.
  for (std::size_t n : {1u, 2u, 5u, 6u, 271u, 600u}) {
    const std::vector<std::string> keys = generated_paths(n);
    std::optional<webframe::embed::Placement> p;
    std::uint64_t key = 1;
    for (; !p && key < 50; ++key) p = webframe::embed::place(keys, key * 0x9E3779B97F4A7C15ULL);
    ASSERT_TRUE(p.has_value()) << n;
    // The loop increments `key` once more after a successful placement, before it tests `p`, so
    // the multiplier that worked is `key - 1`.
    const std::uint64_t used = (key - 1) * 0x9E3779B97F4A7C15ULL;
    EXPECT_EQ(p->displacements.size(), (n + 4) / 5);
    std::set<std::size_t> rows;
    for (std::size_t i = 0; i < n; ++i) {
      // The run-time lookup must compute the same row that place chose; if the two formulas drift
      // apart, embedded files can no longer be found.
      EXPECT_EQ(webframe::phf_index(used, p->displacements, n, keys[i]), p->row_of[i]) << keys[i];
      rows.insert(p->row_of[i]);
    }
    EXPECT_EQ(rows.size(), n) << "no collisions, no empty slots";
  }
  // No keys means no buckets, and place returns before it would take a remainder by zero.
  EXPECT_TRUE(webframe::embed::place(std::vector<std::string>{}, 1).has_value());
}

// The process id keeps parallel runs apart. The folder is also removed on construction, in case an
// earlier run with the same id left files behind.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("embed-test-" + std::to_string(::getpid()));
  TempDir() { fs::remove_all(path); }
  ~TempDir() { fs::remove_all(path); }
  void write(const std::string& rel, std::string_view text) const {
    fs::create_directories((path / rel).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // build_tables reads it.
    std::ofstream(path / rel, std::ios::binary) << text;
  }
};

TEST(BuildTables, FolderToTables) {
  TempDir d;
  d.write("dist/index.html",
          "<style>x{}</style><script src=\"https://m/l.js\"></script><script>alert(1)</script>");
  // This file and the next have the same text on purpose, to produce a duplicate script hash.
  d.write("dist/assets/a-1.js", "export default 0\n");
  d.write("dist/assets/b-2.js", "export default 0\n");
  d.write("dist/vendor/kit.js", "a\r\nb");
  d.write("dist/assets/s-3.css", "body{}");
  for (int i = 0; i < 300; ++i) d.write("dist/assets/img/p" + std::to_string(i) + ".png", std::to_string(i));

  const webframe::embed::Tables t = webframe::embed::build_tables(d.path / "dist", {1, 2});
  ASSERT_EQ(t.paths.size(), 305u);
  // Five named files and 300 images make 305 paths, and (305 + 4) / 5 = 61 buckets.
  EXPECT_EQ(t.asset_displacements.size(), 61u);
  // Hashes: sorted, the duplicate kept, the CR LF file hashed as LF.
  ASSERT_EQ(t.script_hashes.size(), 3u);
  EXPECT_TRUE(std::is_sorted(t.script_hashes.begin(), t.script_hashes.end()));
  EXPECT_EQ(std::set<std::string>(t.script_hashes.begin(), t.script_hashes.end()).size(), 2u);
  EXPECT_NE(std::find(t.script_hashes.begin(), t.script_hashes.end(), webframe::embed::script_hash("a\nb")),
            t.script_hashes.end());
  ASSERT_EQ(t.page_paths, std::vector<std::string>{"/index.html"});
  EXPECT_EQ(t.page_hashes[0],
            (std::vector<std::string>{"'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"}));

  const webframe::embed::LoadedAssets loaded(t);
  const webframe::AssetProvider p = loaded.provider();
  // Comparing addresses proves that the lookup ends on this very row, not just on one with equal
  // content.
  for (const webframe::AssetEntry& row : p.rows()) EXPECT_EQ(p.table().find(row.path), &row) << row.path;
  const auto kit = p.get("/vendor/kit.js");
  ASSERT_TRUE(kit);
  EXPECT_EQ(std::string(kit->begin(), kit->end()), "a\r\nb") << "stored bytes keep CR LF";
  const auto page = p.get("/index.html");
  ASSERT_TRUE(page);
  const std::string html(page->begin(), page->end());
  EXPECT_NE(html.find("<style nonce=\"__WEBFRAME_STYLE_NONCE__\">"), std::string::npos);
  EXPECT_NE(html.find("<script nonce=\"__WEBFRAME_SCRIPT_NONCE__\" src=\"https://m/l.js\">"),
            std::string::npos);
  // Three script file hashes plus the page's one inline hash.
  EXPECT_EQ(p.csp_hashes("/index.html").size(), 4u);
  // The images stop at p299. A perfect hash gives even an unknown path some row, so the lookup
  // must compare the stored path to report a miss.
  EXPECT_FALSE(p.get("/assets/img/p300.png"));

  // The same folder gives the same tables; unchanged outputs are not rewritten.
  const webframe::embed::Tables again = webframe::embed::build_tables(d.path / "dist", {1, 2});
  // Holds because the paths are sorted first and the candidate keys come from a fixed seed,
  // whatever order the directory walk has.
  EXPECT_EQ(again.key, t.key);
  EXPECT_EQ(again.paths, t.paths);
  webframe::embed::write_sources(t, d.path / "out");
  for (const char* f : {"assets.bin", "assets.S", "asset_tables.cpp"})
    EXPECT_TRUE(fs::exists(d.path / "out" / f)) << f;
  const auto stamp = fs::last_write_time(d.path / "out/asset_tables.cpp");
  // Moving the time back an hour makes a rewrite visible even where file times are coarse.
  fs::last_write_time(d.path / "out/asset_tables.cpp", stamp - std::chrono::hours(1));
  webframe::embed::write_sources(again, d.path / "out");
  EXPECT_EQ(fs::last_write_time(d.path / "out/asset_tables.cpp"), stamp - std::chrono::hours(1));
}

TEST(BuildTables, RealWebBuild) {
  const webframe::embed::Tables t = webframe::embed::build_tables(TORVANEL_DIST_DIR, {1, 4});
  const webframe::embed::LoadedAssets loaded(t);
  const webframe::AssetProvider p = loaded.provider();
  ASSERT_TRUE(p.table().find("/index.html"));
  std::size_t scripts = 0;
  for (const webframe::AssetEntry& row : p.rows()) {
    EXPECT_EQ(p.table().find(row.path), &row) << row.path;
    scripts += row.path.ends_with(".js");
  }
  // build_tables also hashes `.mjs` files, which `scripts` does not count, so this equality needs
  // a web build without them.
  EXPECT_EQ(t.script_hashes.size(), scripts);
  const auto page = p.get("/index.html");
  const std::string html(page->begin(), page->end());
  // The page carries one style placeholder and two script placeholders (the outside scripts).
  auto occurrences = [&](std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t pos = html.find(needle); pos != std::string::npos; pos = html.find(needle, pos + 1)) ++n;
    return n;
  };
  EXPECT_EQ(occurrences(webframe::kStyleNoncePlaceholder), 1u);
  EXPECT_EQ(occurrences(webframe::kScriptNoncePlaceholder), 2u);
  // Row 0 is the index page only while the build has a single HTML page; with more, its row would
  // depend on the hash key.
  EXPECT_EQ(t.page_hashes[0].size(), 1u) << "one inline script";
}

TEST(BuildTables, MissingFolderIsAnError) {
  EXPECT_THROW(webframe::embed::build_tables("/nonexistent/dist"), std::runtime_error);
}

}  // namespace

#include "webframe/embed.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "webframe/serve.h"

namespace webframe::embed {
namespace {

namespace fs = std::filesystem;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(),
                                                 [](char a, char b) { return lower(a) == lower(b); });
}

std::size_t find_ci(std::string_view s, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= s.size(); ++i) {
    if (starts_with_ci(s.substr(i), needle)) return i;
  }
  return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// One opening tag of a script or style element.
struct Tag {
  std::string name;          // "script" or "style", lower case
  std::size_t name_end = 0;  // offset just past the tag name
  std::size_t end = 0;       // offset just past ">"
  bool has_nonce = false;
  std::optional<std::string> src;
};

// Parses the attributes of the tag whose name ends at `pos`; nullopt if the tag never closes.
std::optional<Tag> parse_tag(std::string_view html, std::size_t name_start, std::string name) {
  Tag t;
  t.name = std::move(name);
  t.name_end = name_start + t.name.size();
  std::size_t i = t.name_end;
  while (i < html.size()) {
    while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) return std::nullopt;
    if (html[i] == '>') {
      t.end = i + 1;
      return t;
    }
    const std::size_t an = i;
    while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
    std::string attr(html.substr(an, i - an));
    std::transform(attr.begin(), attr.end(), attr.begin(), lower);
    while (i < html.size() && is_space(html[i])) ++i;
    std::string value;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char q = html[i++];
        const std::size_t close = html.find(q, i);
        if (close == std::string_view::npos) return std::nullopt;
        value = std::string(html.substr(i, close - i));
        i = close + 1;
      } else {
        const std::size_t vs = i;
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
        value = std::string(html.substr(vs, i - vs));
      }
    }
    if (attr == "nonce") t.has_nonce = true;
    if (attr == "src") t.src = value;
  }
  return std::nullopt;
}

// Walks the script and style elements of a page, skipping comments. `fn(tag, content_start,
// content_end)` sees each element; content is the raw text up to the closing tag.
template <class Fn>
void for_each_element(std::string_view html, Fn fn) {
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      if (end == std::string_view::npos) return;
      i = end + 3;
      continue;
    }
    std::optional<std::string> name;
    for (std::string_view n : {std::string_view("script"), std::string_view("style")}) {
      const std::size_t after = i + 1 + n.size();
      if (starts_with_ci(html.substr(i + 1), n) &&
          (after >= html.size() || is_space(html[after]) || html[after] == '>' || html[after] == '/')) {
        name = std::string(n);
      }
    }
    if (!name) {
      ++i;
      continue;
    }
    std::optional<Tag> tag = parse_tag(html, i + 1, *name);
    if (!tag) return;
    const std::size_t close = find_ci(html, "</" + tag->name, tag->end);
    const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
    fn(*tag, tag->end, content_end);
    i = content_end;
  }
}

std::string base64(const unsigned char* data, std::size_t n) {
  std::string out(4 * ((n + 2) / 3), '\0');
  const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& in, int quality) {
  std::size_t out_size = BrotliEncoderMaxCompressedSize(in.size());
  if (out_size == 0) out_size = in.size() + 1024;
  std::vector<std::uint8_t> out(out_size);
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(), in.data(),
                             &out_size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

// Deterministic sequence of candidate keys, so that the same web folder always gives the same
// tables (reproducible builds).
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

std::string cpp_literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      // Octal escapes stop after three digits, so a following digit cannot extend them.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

void write_if_changed(const fs::path& p, std::string_view content) {
  {
    std::ifstream in(p, std::ios::binary);
    if (in) {
      const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == content) return;
    }
  }
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

std::string add_nonce_placeholders(std::string_view html) {
  std::string out;
  out.reserve(html.size() + 256);
  std::size_t copied = 0;
  for_each_element(html, [&](const Tag& tag, std::size_t, std::size_t) {
    if (tag.has_nonce) return;
    std::string_view placeholder;
    if (tag.name == "style") {
      placeholder = kStyleNoncePlaceholder;
    } else if (tag.src && (starts_with_ci(*tag.src, "http://") || starts_with_ci(*tag.src, "https://"))) {
      placeholder = kScriptNoncePlaceholder;
    } else {
      return;
    }
    out.append(html.substr(copied, tag.name_end - copied));
    out += " nonce=\"";
    out += placeholder;
    out += '"';
    copied = tag.name_end;
  });
  out.append(html.substr(copied));
  return out;
}

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> out;
  for_each_element(html, [&](const Tag& tag, std::size_t begin, std::size_t end) {
    if (tag.name != "script" || tag.src) return;
    // The web view hashes the element's text exactly as it stands, line ends included.
    const std::string_view text = html.substr(begin, end - begin);
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    out.push_back("'sha256-" + base64(digest, len) + "'");
  });
  return out;
}

std::string script_hash(std::string_view text) {
  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalised += text[i];
  }
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(normalised.data(), normalised.size(), digest, &len, EVP_sha256(), nullptr);
  return "'sha256-" + base64(digest, len) + "'";
}

std::optional<Placement> place(std::span<const std::string> keys, std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  Placement p;
  p.row_of.assign(n, 0);
  if (n == 0) return p;
  const std::size_t buckets = (n + 4) / 5;
  struct H {
    std::uint32_t f1, f2;
  };
  std::vector<H> hashes(n);
  std::vector<std::vector<std::size_t>> bucket_keys(buckets);
  for (std::size_t i = 0; i < n; ++i) {
    const Hash128 h = siphash13_128(hash_key, keys[i]);
    hashes[i] = {static_cast<std::uint32_t>(h.lo), static_cast<std::uint32_t>(h.hi)};
    bucket_keys[static_cast<std::uint32_t>(h.lo >> 32) % buckets].push_back(i);
  }
  std::vector<std::size_t> order(buckets);
  std::iota(order.begin(), order.end(), 0);
  // Fullest buckets first, equal ones in bucket order (what a stable sort gives, without the
  // temporary buffer libstdc++ 12's stable_sort asks for through an API clang marks deprecated).
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::size_t sa = bucket_keys[a].size(), sb = bucket_keys[b].size();
    return sa != sb ? sa > sb : a < b;
  });
  p.displacements.assign(buckets, {0, 0});
  std::vector<bool> taken(n, false);
  // Generation marks let each trial check its own rows without clearing a set.
  std::vector<std::uint64_t> trial_mark(n, 0);
  std::uint64_t trial = 0;
  std::vector<std::size_t> rows;
  for (std::size_t b : order) {
    const auto& members = bucket_keys[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++trial;
        rows.clear();
        bool ok = true;
        for (std::size_t k : members) {
          const std::uint32_t mixed = d2 + hashes[k].f1 * d1 + hashes[k].f2;
          const std::size_t row = mixed % n;
          if (taken[row] || trial_mark[row] == trial) {
            ok = false;
            break;
          }
          trial_mark[row] = trial;
          rows.push_back(row);
        }
        if (!ok) continue;
        for (std::size_t j = 0; j < members.size(); ++j) {
          taken[rows[j]] = true;
          p.row_of[members[j]] = rows[j];
        }
        p.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return p;
}

Tables build_tables(const fs::path& dist, const Options& options) {
  if (!fs::is_directory(dist)) throw std::runtime_error(dist.string() + " is not a folder");
  std::vector<std::string> paths;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    paths.push_back("/" + e.path().lexically_relative(dist).generic_string());
  }
  std::sort(paths.begin(), paths.end());

  std::vector<std::vector<std::uint8_t>> contents(paths.size());
  std::vector<std::string> page_paths;
  std::vector<std::vector<std::string>> page_hashes;
  Tables t;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    contents[i] = read_file(dist / paths[i].substr(1));
    const std::string_view text(reinterpret_cast<const char*>(contents[i].data()), contents[i].size());
    if (ends_with(paths[i], ".html")) {
      const std::string page = add_nonce_placeholders(text);
      page_paths.push_back(paths[i]);
      page_hashes.push_back(inline_script_hashes(page));
      contents[i].assign(page.begin(), page.end());
    } else if (ends_with(paths[i], ".js") || ends_with(paths[i], ".mjs")) {
      t.script_hashes.push_back(script_hash(text));
    }
  }
  std::sort(t.script_hashes.begin(), t.script_hashes.end());

  // Compression dominates the build step; spread it over a few threads.
  std::vector<std::vector<std::uint8_t>> compressed(paths.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i; (i = next++) < paths.size();) {
      try {
        compressed[i] = brotli(contents[i], options.quality);
      } catch (...) {
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  const unsigned threads =
      std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(paths.size())));
  for (unsigned k = 1; k < threads; ++k) pool.emplace_back(work);
  work();
  for (std::thread& th : pool) th.join();
  if (failed) throw std::runtime_error("brotli compression failed");

  std::uint64_t seed = 0x5eed;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::uint64_t key = splitmix64(seed);
    std::optional<Placement> assets = place(paths, key);
    if (!assets) continue;
    std::optional<Placement> pages = place(page_paths, key);
    if (!pages) continue;
    t.key = key;
    t.asset_displacements = assets->displacements;
    t.paths.resize(paths.size());
    t.data.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      t.paths[assets->row_of[i]] = paths[i];
      t.data[assets->row_of[i]] = std::move(compressed[i]);
    }
    t.page_displacements = pages->displacements;
    t.page_paths.resize(page_paths.size());
    t.page_hashes.resize(page_paths.size());
    for (std::size_t i = 0; i < page_paths.size(); ++i) {
      t.page_paths[pages->row_of[i]] = page_paths[i];
      t.page_hashes[pages->row_of[i]] = std::move(page_hashes[i]);
    }
    return t;
  }
  throw std::runtime_error("no hash key gives a collision-free placement");
}

void write_sources(const Tables& t, const fs::path& out_dir) {
  fs::create_directories(out_dir);
  std::string blob;
  std::vector<std::size_t> offsets;
  for (const auto& d : t.data) {
    offsets.push_back(blob.size());
    blob.append(reinterpret_cast<const char*>(d.data()), d.size());
  }
  const fs::path bin = fs::absolute(out_dir / "assets.bin");
  write_if_changed(bin, blob);

  std::ostringstream s;
  s << "# Generated by torvanel-embed: the brotli streams of the embedded web files.\n"
    << "  .section .rodata\n  .balign 16\n  .global torvanel_embedded_assets_blob\n"
    << "  .type torvanel_embedded_assets_blob, @object\ntorvanel_embedded_assets_blob:\n"
    << "  .incbin " << cpp_literal(bin.string()) << "\n  .byte 0\n"
    << "  .size torvanel_embedded_assets_blob, . - torvanel_embedded_assets_blob\n"
    << "  .section .note.GNU-stack,\"\",@progbits\n";
  write_if_changed(out_dir / "assets.S", s.str());

  std::ostringstream c;
  c << "// Generated by torvanel-embed from the web build; do not edit.\n"
    << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n#include \"webframe/assets.h\"\n\n"
    << "extern \"C\" const std::uint8_t torvanel_embedded_assets_blob[];\n\n"
    << "namespace torvanel::generated {\n\nwebframe::AssetProvider asset_provider() {\n"
    << "  using webframe::AssetEntry;\n  using webframe::Displacement;\n  using webframe::PageHashEntry;\n"
    << "  static const std::uint8_t* const blob = torvanel_embedded_assets_blob;\n";
  auto disps = [&](const char* name, const std::vector<Displacement>& ds) {
    if (ds.empty()) {
      c << "  static const std::span<const Displacement> " << name << ";\n";
      return;
    }
    c << "  static const Displacement " << name << "[] = {";
    for (const Displacement& d : ds) c << "{" << d.d1 << "u, " << d.d2 << "u}, ";
    c << "};\n";
  };
  disps("asset_disps", t.asset_displacements);
  if (t.paths.empty()) {
    c << "  static const std::span<const AssetEntry> rows;\n";
  } else {
    c << "  static const AssetEntry rows[] = {\n";
    for (std::size_t i = 0; i < t.paths.size(); ++i) {
      c << "      {" << cpp_literal(t.paths[i]) << ", {blob + " << offsets[i] << ", " << t.data[i].size()
        << "}},\n";
    }
    c << "  };\n";
  }
  if (t.script_hashes.empty()) {
    c << "  static const std::span<const std::string_view> script_hashes;\n";
  } else {
    c << "  static const std::string_view script_hashes[] = {\n";
    for (const std::string& h : t.script_hashes) c << "      " << cpp_literal(h) << ",\n";
    c << "  };\n";
  }
  for (std::size_t i = 0; i < t.page_paths.size(); ++i) {
    if (t.page_hashes[i].empty()) {
      c << "  static const std::span<const std::string_view> page" << i << ";\n";
      continue;
    }
    c << "  static const std::string_view page" << i << "[] = {";
    for (const std::string& h : t.page_hashes[i]) c << cpp_literal(h) << ", ";
    c << "};\n";
  }
  disps("page_disps", t.page_displacements);
  if (t.page_paths.empty()) {
    c << "  static const std::span<const PageHashEntry> pages;\n";
  } else {
    c << "  static const PageHashEntry pages[] = {\n";
    for (std::size_t i = 0; i < t.page_paths.size(); ++i) {
      c << "      {" << cpp_literal(t.page_paths[i]) << ", page" << i << "},\n";
    }
    c << "  };\n";
  }
  c << "  const std::uint64_t key = " << t.key << "ull;\n"
    << "  return webframe::AssetProvider(webframe::EmbeddedAssetTable{key, asset_disps, rows},\n"
    << "                                 webframe::CspHashes{script_hashes, {key, page_disps, pages}});\n"
    << "}\n\n}  // namespace torvanel::generated\n";
  write_if_changed(out_dir / "asset_tables.cpp", c.str());
}

LoadedAssets::LoadedAssets(Tables tables) : tables_(std::move(tables)) {
  rows_.reserve(tables_.paths.size());
  for (std::size_t i = 0; i < tables_.paths.size(); ++i) rows_.push_back({tables_.paths[i], tables_.data[i]});
  page_views_.resize(tables_.page_paths.size());
  for (std::size_t i = 0; i < tables_.page_paths.size(); ++i) {
    page_views_[i].assign(tables_.page_hashes[i].begin(), tables_.page_hashes[i].end());
    pages_.push_back({tables_.page_paths[i], page_views_[i]});
  }
  script_views_.assign(tables_.script_hashes.begin(), tables_.script_hashes.end());
}

AssetProvider LoadedAssets::provider() const {
  return AssetProvider(EmbeddedAssetTable{tables_.key, tables_.asset_displacements, rows_},
                       CspHashes{script_views_, {tables_.key, tables_.page_displacements, pages_}});
}

}  // namespace webframe::embed

/*
 * Turns a request path into a response from the embedded assets. The path is normalised into a
 * key, a few candidate files are tried in order, and the first one present supplies the body and
 * content type. HTML pages also get a content security policy. When policy modification is on,
 * nonce placeholders in the page are filled and the same nonces, along with the page's script
 * hashes, are added to the policy, so body and header have to be sent together.
 */
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <stdexcept>

#include "webframe/context.h"
#include "webframe/serve.h"

namespace webframe {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once, from left to right. A malformed or cut-off escape is kept as plain text: "%41%4"
// becomes "A%4", and "%2541" becomes "%41" without being decoded again.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// Replaces every byte sequence that is not well-formed UTF-8 with U+FFFD (one per maximal bad
// prefix), so that keys are always valid text.
std::string to_valid_utf8(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t len = 0;
    // The lead byte narrows the range of the second byte. This shuts out overlong forms (E0, F0),
    // surrogates (ED) and values above U+10FFFF (F4). Bytes that cannot start a sequence leave len
    // at 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char b = s[i + k];
      const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (b < min || b > max) break;
    }
    if (k == len) {
      out.append(in.substr(i, len));
    } else {
      out += kReplacement;
    }
    // On failure k counts just the bytes that fitted, so the offending byte is examined again as a
    // new start. E2 82 41 gives one U+FFFD followed by "A".
    i += k;
  }
  return out;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(), [](char a, char b) {
    // The casts matter because tolower is undefined for negative char values.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits on semicolons, then on whitespace. The first word of a part is the directive name and the
// rest are its sources. Empty parts are dropped, so "default-src 'self';; img-src *" yields two
// directives. Repeated names stay separate entries.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  // The last part has no semicolon after it, so end becomes the policy size and start moves one
  // past it, which ends the loop.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    Directive d;
    std::size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) ++i;
      std::size_t j = i;
      while (j < part.size() && !std::isspace(static_cast<unsigned char>(part[j]))) ++j;
      if (j > i) {
        if (d.name.empty()) {
          d.name = std::string(part.substr(i, j - i));
        } else {
          d.sources.emplace_back(part.substr(i, j - i));
        }
      }
      i = j;
    }
    if (!d.name.empty()) out.push_back(std::move(d));
    start = end + 1;
  }
  return out;
}

std::string write_policy(const std::vector<Directive>& ds) {
  std::string out;
  for (const Directive& d : ds) {
    if (!out.empty()) out += ' ';
    out += d.name;
    for (const std::string& s : d.sources) {
      out += ' ';
      out += s;
    }
    out += ';';
  }
  return out;
}

// Finds the first directive of that name, or appends an empty one. The reference points into the
// vector and is invalidated if a later append reallocates it.
Directive& directive(std::vector<Directive>& ds, std::string_view name) {
  for (Directive& d : ds) {
    if (d.name == name) return d;
  }
  ds.push_back({std::string(name), {}});
  return ds.back();
}

// Replaces each occurrence of `placeholder` with its own fresh nonce; returns the sources.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder,
                                     const NonceSource& nonce) {
  std::vector<std::string> sources;
  std::size_t pos = 0;
  while ((pos = page.find(placeholder, pos)) != std::string::npos) {
    const std::string value = std::to_string(nonce());
    page.replace(pos, placeholder.size(), value);
    // Moves past the inserted value, so the search goes on in the untouched rest of the page.
    pos += value.size();
    sources.push_back("'nonce-" + value + "'");
  }
  return sources;
}

void add_sources(std::vector<Directive>& ds, std::string_view name, const std::vector<std::string>& nonces,
                 std::span<const std::string_view> hashes) {
  // With nothing to add, no directive may be created: an empty script-src or style-src would
  // replace the default-src fallback and block everything of that kind.
  if (nonces.empty() && hashes.empty()) return;
  Directive& d = directive(ds, name);
  // A newly created directive no longer inherits from default-src, so 'self' is added to keep the
  // application's own files loading.
  if (std::find(d.sources.begin(), d.sources.end(), "'self'") == d.sources.end()) {
    d.sources.insert(d.sources.begin(), "'self'");
  }
  d.sources.insert(d.sources.end(), nonces.begin(), nonces.end());
  for (std::string_view h : hashes) d.sources.emplace_back(h);
}

}  // namespace

// One trailing slash is removed before decoding, so an encoded slash at the end survives. UTF-8
// repair must follow decoding, since escapes can produce invalid bytes. "/a/b/" and "a/b" both
// give "/a/b", while "/" and "" give "/index.html".
std::string request_key(std::string_view url_path) {
  if (!url_path.empty() && url_path.back() == '/') url_path.remove_suffix(1);
  std::string path = to_valid_utf8(percent_decode(url_path));
  if (path.empty()) return "/index.html";
  if (path.front() == '/') path.erase(0, 1);
  return "/" + path;
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".pdf", "application/pdf"},
  };
  for (const Kind& k : kKinds) {
    // Table order does not affect the result, because no extension listed is a suffix of another.
    if (ends_with_ci(path, k.ext)) return k.type;
  }
  return "application/octet-stream";
}

std::uint64_t system_nonce() {
  std::uint64_t v = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) {
    // A predictable nonce would defeat the policy; no page is better than a weak one.
    throw std::runtime_error("the system random source failed");
  }
  return v;
}

// Edits the page in place and returns the policy that belongs to it. Hashes go to script-src
// alone. Even when nothing is added, the policy comes back rewritten with single spaces and a
// semicolon after each directive.
std::string apply_csp(std::string_view policy, std::string& page, std::span<const std::string_view> hashes,
                      const NonceSource& nonce) {
  std::vector<Directive> ds = parse_policy(policy);
  const std::vector<std::string> script_nonces = fill_nonces(page, kScriptNoncePlaceholder, nonce);
  add_sources(ds, "script-src", script_nonces, hashes);
  const std::vector<std::string> style_nonces = fill_nonces(page, kStyleNoncePlaceholder, nonce);
  add_sources(ds, "style-src", style_nonces, {});
  return write_policy(ds);
}

ServedResponse serve_request(const AppContext& ctx, std::string_view url_path, const NonceSource& nonce) {
  const std::string key = request_key(url_path);
  // "/about" tries "/about", "/about.html", "/about/index.html" and finally "/index.html". The
  // last lets client-side routes load the main page, so 404 is reached only when that page cannot
  // be read either.
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  ServedResponse resp;
  for (const std::string& c : candidates) {
    std::optional<std::vector<std::uint8_t>> body = ctx.assets.get(c);
    if (!body) continue;
    resp.resolved_path = c;
    // Type and hashes are looked up by the file found, not the path requested, so "/about" served
    // from "/about.html" is sent as HTML.
    resp.content_type = std::string(content_type_for(c));
    if (c.ends_with(".html")) {
      std::string page(body->begin(), body->end());
      const std::vector<std::string_view> hashes = ctx.assets.csp_hashes(c);
      std::string policy = ctx.config.csp;
      if (ctx.config.csp_modification) {
        policy = apply_csp(ctx.config.csp, page, hashes, nonce);
      }
      resp.csp = std::move(policy);
      resp.body.assign(page.begin(), page.end());
    } else {
      resp.body = std::move(*body);
    }
    return resp;
  }
  resp.status = 404;
  resp.content_type = "text/plain; charset=utf-8";
  const std::string_view msg = "not found";
  resp.body.assign(msg.begin(), msg.end());
  return resp;
}

}  // namespace webframe

// What the handlers and the route table see of HTTP, apart from the server that carries it (http.cpp,
// the one file that includes Beast): requests and answers, the query and URL codes, the router, and
// the JSON depth check and the log line the server uses.
#include "common/http.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace svc {

// ---- Request / Response helpers ----

std::string Request::header(const std::string& lowerName) const {
  // The map is keyed by lower-cased names and compared exactly, so a mixed-case argument finds
  // nothing. An absent header and one sent empty both give an empty string.
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::queryValue(const std::string& name) const {
  // For a key sent more than once, find promises one of its entries but not which; query itself
  // keeps them all.
  auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

Response Response::json(const Json& value, int status) {
  Response r;
  r.status = status;
  // Invalid UTF-8 inside a string is replaced instead of making dump throw, so a bad byte in a
  // value cannot cost the whole answer.
  r.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return r;
}

Response Response::text(int status, std::string body, std::string contentType) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

std::string contentDisposition(const std::string& fileName) {
  // The plain filename= fallback keeps only safe ASCII so that no quote or control byte can end
  // the header value early; the filename* form carries the real name.
  std::string ascii;
  // Works byte by byte, so a character of three UTF-8 bytes becomes three underscores, while
  // a"b.txt becomes a_b.txt here and a%22b.txt in filename*.
  for (unsigned char c : fileName) {
    ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != ';') ? static_cast<char>(c) : '_';
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=utf-8''" + urlEncode(fileName);
}

Response Response::attachment(const std::string& fileName, std::string body, std::string contentType) {
  Response r;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  r.headers.emplace_back("Content-Disposition", contentDisposition(fileName));
  return r;
}

// ---- query decoding ----

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Zero is a valid digit, so -1 marks a non-digit; urlDecode tests for it before combining two
  // digits.
  return -1;
}

std::string urlDecode(const std::string& text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsSpace) {
      // Both digits must lie inside the text: "%3A" gives 3 * 16 + 10 = 58, a colon, while a final
      // "%4" is kept as written. Output is not decoded again, so "%2541" ends as "%41".
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;  // a stray "%" or an unencoded ":" stays as it is
    }
  }
  return out;
}

std::multimap<std::string, std::string> parseQuery(const std::string& query) {
  std::multimap<std::string, std::string> out;
  std::size_t pos = 0;
  // With <=, pos may equal the size once, after a trailing "&"; that empty pair is skipped and the
  // next pos ends the loop.
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string pair = query.substr(pos, amp - pos);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      // Splitting comes before decoding, so an encoded "&" or "=" stays part of its key or value.
      // Only the first "=" divides: "a=b=c" gives key a with value b=c.
      std::string key = urlDecode(eq == std::string::npos ? pair : pair.substr(0, eq));
      std::string value = eq == std::string::npos ? std::string() : urlDecode(pair.substr(eq + 1));
      // axios writes arrays as key[]=a&key[]=b
      if (key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0) key.resize(key.size() - 2);
      out.emplace(std::move(key), std::move(value));
    }
    pos = amp + 1;
  }
  return out;
}

std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within the 16 digits for bytes above 0x7F: 0xC3 gives 12 and 3,
  // written "%C3". A blank becomes "%20", which urlDecode reads back in either mode.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool parseListen(const std::string& text, std::string& host, unsigned short& port) {
  // The last colon divides, so a host may contain colons itself: "[::1]:8080" gives "[::1]",
  // brackets kept. host and port are written only on success.
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string p = text.substr(colon + 1);
  // At most five digits keeps stol from overflowing; a value such as 70000 passes here and fails
  // the range check below.
  if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), ::isdigit)) return false;
  long v = std::stol(p);
  if (v > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<unsigned short>(v);
  return true;
}

// ---- router ----

static std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    // Empty segments are dropped, so "/a//b/" and "/a/b" both give a, b, and "/" gives no
    // segments.
    if (slash > pos) out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
  Route r;
  r.method = method;
  r.pattern = pattern;
  r.segments = splitPath(pattern);
  if (!r.segments.empty() && r.segments.back() == "*") {
    r.rest = true;
    r.segments.pop_back();
  }
  r.handler = std::move(handler);
  // The router answers with the first match, so a second registration of a route would never run:
  // a start-up error rather than dead code. Captures match alike whatever their names.
  auto shape = [](const std::vector<std::string>& segments) {
    std::vector<std::string> out;
    out.reserve(segments.size());
    for (const auto& s : segments) out.push_back(s.size() > 1 && s[0] == ':' ? ":" : s);
    return out;
  };
  for (const auto& other : routes_) {
    if (other.method == r.method && other.rest == r.rest && shape(other.segments) == shape(r.segments)) {
      std::string what = "route registered twice: ";
      what.append(method).append(" ").append(pattern);
      throw std::logic_error(what);
    }
  }
  routes_.push_back(std::move(r));
}

std::vector<std::pair<std::string, std::string>> Router::table() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(routes_.size());
  for (const auto& r : routes_) out.emplace_back(r.method, r.pattern);
  return out;
}

// The returned pointer refers into routes_, so a later add() may invalidate it.
const Handler* Router::match(Request& req, bool* pathKnown) const {
  auto parts = splitPath(req.path);
  if (pathKnown) *pathKnown = false;
  for (const auto& r : routes_) {
    if (r.rest ? parts.size() <= r.segments.size() : parts.size() != r.segments.size()) continue;
    // Captures are gathered per candidate, so a route that fails halfway leaves nothing in
    // req.params.
    std::map<std::string, std::string> params;
    bool ok = true;
    for (std::size_t i = 0; i < r.segments.size() && ok; ++i) {
      const auto& s = r.segments[i];
      if (s.size() > 1 && s[0] == ':') {
        params[s.substr(1)] = parts[i];
      } else if (s != parts[i]) {
        ok = false;
      }
    }
    if (!ok) continue;
    if (r.rest) {
      std::string rest;
      for (std::size_t i = r.segments.size(); i < parts.size(); ++i)
        rest += (rest.empty() ? "" : "/") + parts[i];
      params["*"] = rest;
    }
    // Set before the method is compared, which lets the server tell 405 from 404. The scan then
    // goes on, since a later route may have the same path under the wanted method.
    if (pathKnown) *pathKnown = true;
    if (r.method != req.method) continue;
    req.params = std::move(params);
    return &r.handler;
  }
  return nullptr;
}

// ---- JSON depth, log lines ----

bool jsonDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[],[]]" peaks at depth 2 and passes, while the third bracket of "[[["
      // returns true at once.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test keeps a surplus closer from wrapping the unsigned count. Bracket kinds
      // are not paired; malformed text is left to whoever parses it.
      --depth;
    }
  }
  return false;
}

std::string logSafe(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  // As unsigned, UTF-8 bytes from 0x80 up are not below 0x20 and pass through unchanged; a line
  // feed becomes \x0a.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == '\\') {
      // Doubling keeps a client's literal \x0a distinct from an escaped line feed.
      out += "\\\\";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

std::mutex logMutex;

}  // namespace

void logLine(const std::string& line) {
  // Held across all three calls, since several serving threads may log at once and another line
  // could otherwise land between the text and its newline.
  std::lock_guard<std::mutex> lock(logMutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Without the flush, lines sent to a pipe or file could wait in the stdio buffer.
  std::fflush(stdout);
}

}  // namespace svc

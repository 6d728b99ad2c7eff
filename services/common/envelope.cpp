/*
 * Reads loosely typed client input into whole numbers, text, paging and JSON objects. Unusable
 * numbers and bodies give nullopt rather than an exception, so the caller decides on the answer.
 */
#include "common/envelope.h"

#include <cerrno>
#include <cstdlib>

namespace svc {

namespace {

std::optional<std::int64_t> parseWhole(const std::string& text) {
  // 18 digits stay below the 64-bit limit, so strtoll cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

std::optional<std::int64_t> asInt(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Out of range (NaN included) the cast itself would be undefined.
    if (!(d > -9e18 && d < 9e18)) return std::nullopt;
    // 5.0 is taken as 5, while 5.5 is refused.
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (!s.empty() && s[0] == '-') {
      // parseWhole takes no sign, so "-5" gives -5 but "--5" and "-" are refused.
      auto n = parseWhole(s.substr(1));
      if (n) return -*n;
      return std::nullopt;
    }
    return parseWhole(s);
  }
  return std::nullopt;
}

std::string asText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return v.dump();
  return "";
}

std::optional<Paging> readPaging(const Request& req, std::int64_t maxSize) {
  Paging p;
  auto read = [&](const char* name, std::int64_t& out) {
    if (!req.hasQuery(name)) return true;
    std::string v = req.queryValue(name);
    // An absent or empty value keeps the default; zero is refused.
    if (v.empty()) return true;
    auto n = parseWhole(v);
    if (!n || *n < 1) return false;
    out = *n;
    return true;
  };
  if (!read("pageNum", p.pageNum) || !read("pageSize", p.pageSize)) return std::nullopt;
  if (p.pageSize > maxSize) p.pageSize = maxSize;
  // With the default maxSize, offset() stays near 10^13 at most, far from overflow.
  if (p.pageNum > 1000000000) return std::nullopt;
  return p;
}

std::optional<Json> jsonObjectBody(const Request& req) {
  Json j = Json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

}  // namespace svc

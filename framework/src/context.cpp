/*
 * Turns version and URL text into structured values, and a version back into text. Both parsers
 * work by cutting views of the input at separators and give nullopt at the first part that breaks
 * a rule, so a caller never gets a half-filled value. They share one strict decimal reader for
 * version numbers and ports. The code keeps no state between calls.
 */
#include <cctype>
#include <charconv>

#include "webframe/context.h"

namespace webframe {
namespace {

// Accepts "0" but refuses "007", an empty text and any sign or space. A number too large for 64
// bits makes from_chars report an error, so it is refused rather than wrapped.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

bool valid_identifiers(std::string_view s, bool numeric_no_leading_zero) {
  if (s.empty()) return false;
  std::size_t start = 0;
  // The bound includes s.size() so that a trailing dot is caught: for "a." the second round starts
  // at 2, finds an empty part and fails.
  while (start <= s.size()) {
    std::size_t end = s.find('.', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view part = s.substr(start, end - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alnum && c != '-') return false;
      all_digits = all_digits && c >= '0' && c <= '9';
    }
    // With the flag set, "01" is refused while "0a" passes, because the rule concerns purely
    // numeric parts. Build metadata is checked without it, so "+001" is valid.
    if (numeric_no_leading_zero && all_digits && part.size() > 1 && part[0] == '0') return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build part must come off before the dash search, since it may hold dashes itself:
  // "1.2.3+a-b" has build "a-b" and no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return std::nullopt;
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return std::nullopt;
    core = core.substr(0, dash);
  }
  const auto d1 = core.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  const auto d2 = core.find('.', d1 + 1);
  if (d2 == std::string_view::npos || core.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  if (!parse_number(core.substr(0, d1), v.major) ||
      !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(core.substr(d2 + 1), v.patch)) {
    return std::nullopt;
  }
  return v;
}

std::optional<Url> Url::parse(std::string_view text) {
  Url u;
  u.text = std::string(text);
  const auto colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
      return std::nullopt;
    u.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  std::string_view rest = text.substr(colon + 3);
  const auto path_start = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, path_start);
  std::string_view tail = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  // User information is dropped from the host, though u.text still holds it.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  std::string_view host = authority;
  // A bracketed IPv6 host holds colons, so the port is sought after the bracket: "[::1]:8080"
  // gives host "[::1]" and leaves ":8080".
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    authority = authority.substr(close + 1);
    if (!authority.empty() && authority[0] != ':') return std::nullopt;
  } else if (const auto pc = authority.rfind(':'); pc != std::string_view::npos) {
    host = authority.substr(0, pc);
    authority = authority.substr(pc);
  } else {
    authority = {};
  }
  if (host.empty()) return std::nullopt;
  if (!authority.empty()) {  // ":port"
    const std::string_view port = authority.substr(1);
    std::uint64_t n = 0;
    if (!port.empty()) {
      if (!parse_number(port, n) && port != "0") return std::nullopt;
      if (n > 65535) return std::nullopt;
      u.port = static_cast<std::uint16_t>(n);
    }
  }
  for (char c : host) u.host.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const auto qf = tail.find_first_of("?#");
  // Query and fragment stay out of the path, so "?q=1" straight after the host gives "/".
  u.path = std::string(tail.substr(0, qf));
  if (u.path.empty()) u.path = "/";
  return u;
}

}  // namespace webframe

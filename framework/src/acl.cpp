#include <regex>

#include "webframe/acl.h"

namespace webframe {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point (the last "*"): linear in practice, and no
  // recursion depth that a long page-supplied URL could drive.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_t = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> AccessChecker::check(std::string_view command, const CallOrigin& origin) const {
  const auto it = grant_.commands.find(command);
  if (it == grant_.commands.end()) {
    return std::string(command) + " not allowed: the command is not granted";
  }
  for (const CommandGrant& g : it->second) {
    // A remote grant would name the URLs it admits; this grant has none, so remote pages are
    // never admitted.
    if (g.context != ExecutionContext::Local || !origin.local_page) continue;
    bool label_ok = false;
    for (const std::string& pat : g.window_patterns)
      label_ok = label_ok || glob_match(pat, origin.window_label);
    for (const std::string& pat : g.webview_patterns)
      label_ok = label_ok || glob_match(pat, origin.window_label);
    if (label_ok) return std::nullopt;
  }
  if (!origin.local_page)
    return std::string(command) + " not allowed: the calling page is not the application's own";
  return std::string(command) + " not allowed for the window '" + std::string(origin.window_label) + "'";
}

namespace {
bool scope_entry_matches(const nlohmann::json& entry, std::string_view url) {
  if (!entry.is_object()) return false;
  const auto it = entry.find("url");
  return it != entry.end() && it->is_string() && glob_match(it->get_ref<const std::string&>(), url);
}
}  // namespace

bool AccessChecker::opener_url_allowed(std::string_view url) const {
  const auto it = grant_.global_scopes.find("opener");
  if (it == grant_.global_scopes.end()) return false;
  for (const nlohmann::json& d : it->second.deny) {
    if (scope_entry_matches(d, url)) return false;
  }
  for (const nlohmann::json& a : it->second.allow) {
    if (scope_entry_matches(a, url)) return true;
  }
  return false;
}

bool shell_open_allowed(std::string_view target) {
  static const std::regex kPattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  // libstdc++'s regex engine recurses once per matched character, so a huge target could exhaust
  // the stack. Whether this pattern matches depends only on the scheme and the two characters after
  // it, so matching a bounded prefix gives the same answer.
  const std::string_view head = target.substr(0, 64);
  return std::regex_search(head.begin(), head.end(), kPattern);
}

}  // namespace webframe

// Every route of a service against the hostile families of request bodies: each call answers a 4xx
// envelope and the service still answers its probe (/health where it has one) after it. The walk takes the
// service's own route table, so a route added later is covered without a case of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_client.h"

namespace svctest {

struct HostileBody {
  const char* family;
  std::string body;
};

// An object whose usual members (ids, names, codes, amounts, lists) all carry `value`, so that a
// value family reaches the field reads and not only the body check.
inline std::string membersOf(const std::string& value) {
  std::string out = "{";
  for (const char* name :
       {"id",      "ids",    "name",     "code",  "type", "status",  "admissionId", "patientId",
        "visitId", "amount", "price",    "count", "list", "details", "pageNum",     "pageSize",
        "remark",  "psn_no", "mdtrt_id", "pric",  "cnt",  "data"}) {
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(name) + "\":" + value;
  }
  return out + "}";
}

inline std::vector<HostileBody> hostileBodies() {
  // 63 levels under the body's own: the deepest value the reader lets through, in every member.
  std::string deepValue;
  for (int i = 0; i < 62; ++i) deepValue += "{\"a\":";
  deepValue += "1" + std::string(62, '}');
  std::vector<HostileBody> out = {
      {"malformed JSON", "{\"a\":"},
      {"trailing text", "{} x"},
      {"null", "null"},
      {"true", "true"},
      {"1", "1"},
      {"\"x\"", "\"x\""},
      {"[]", "[]"},
      {"[null]", "[null]"},
      {"64-deep nesting", std::string(64, '[') + std::string(64, ']')},
      {"64-deep members", membersOf(deepValue)},
      {"broken UTF-8", membersOf("\"\xff\xfe\xc3\"")},
      {"lone surrogate", membersOf("\"\\ud800\"")},
      {"1e999", membersOf("1e999")},
      {"NUL text", membersOf("\"\\u0000\"")},
      {"1 MiB text", membersOf("\"" + std::string(1 << 20, 'x') + "\"")},
  };
  return out;
}

// A pattern's captures filled with a plausible id.
inline std::string concretePath(const std::string& pattern) {
  std::string out;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    std::size_t slash = pattern.find('/', pos + 1);
    if (slash == std::string::npos) slash = pattern.size();
    std::string part = pattern.substr(pos, slash - pos);  // "/segment"
    if (part.size() > 2 && part[1] == ':') part = "/1";
    if (part == "/*") part = "/1";
    out += part;
    pos = slash;
  }
  return out;
}

// Calls every route of `routes` (method, pattern) with every family. headers() gives the headers
// of a granted caller, asked again after an answer 401 (a route that ended the session). Every
// answer is an envelope with a code of 400 to 499 (in the HTTP status or the envelope's code), or
// the very answer the route gives an empty object, or one that ownRefusal tells is the service's
// own refusal of a malformed call (a frame of its own codes). A route that answers an empty object
// with a file (an export) may answer every body with it; `takes` names a family that is a good
// body of a route (a route whose body is a list takes [] as an empty one).
inline void walkHostileRoutes(unsigned short port,
                              const std::vector<std::pair<std::string, std::string>>& routes,
                              const std::function<std::map<std::string, std::string>(bool fresh)>& headers,
                              const std::string& probe = "/health",
                              const std::function<bool(const nlohmann::json&)>& ownRefusal = nullptr,
                              const std::function<bool(const std::string& method, const std::string& pattern,
                                                       const std::string& family)>& takes = nullptr) {
  const auto bodies = hostileBodies();
  auto caller = headers(false);
  for (const auto& [method, pattern] : routes) {
    if (pattern == probe || method == "OPTIONS") continue;
    const std::string path = concretePath(pattern);
    // What the route answers an empty object: a hostile body may be answered the same way, read as
    // one that carries nothing the route takes (a read's page, the card in the reader, the
    // assistant's own "not found" of a call that names no visit), never as a failure of the service.
    const HttpResult emptyRaw = http(port, method, path, "{}", caller);
    const auto empty = emptyRaw.json();
    const bool emptyAnswered = empty.is_object() && empty.contains("code") && empty.contains("message") &&
                               empty["message"] != "服务器内部错误";
    // A download (an export) that needs nothing from a body answers its file to each.
    const bool emptyFile = emptyRaw.status == 200 && empty.is_discarded();
    for (const auto& b : bodies) {
      HttpResult r = http(port, method, path, b.body, caller);
      auto j = r.json();
      const bool own = ownRefusal && j.is_object() && ownRefusal(j);
      const bool envelope = own || (j.is_object() && j.contains("code") && j["code"].is_number_integer());
      const int code = own ? 400 : envelope ? j["code"].get<int>() : 0;
      const bool refused = (r.status >= 400 && r.status < 500) || (code >= 400 && code < 500) ||
                           (emptyAnswered && r.status == 200 && j["code"] == empty["code"] &&
                            j["message"] == empty["message"]);
      const bool sameFile =
          emptyFile && r.status == 200 && r.headers["content-type"] == emptyRaw.headers.at("content-type");
      const bool taken = takes && takes(method, pattern, b.family);
      EXPECT_TRUE((envelope && refused) || sameFile || taken)
          << method << " " << pattern << " [" << b.family << "]: HTTP " << r.status << " "
          << r.body.substr(0, 200);
      if (code == 401 || r.status == 401) caller = headers(true);
      HttpResult health = http(port, "GET", probe);
      ASSERT_EQ(health.status, 200) << "the service stopped after " << method << " " << pattern << " ["
                                    << b.family << "]";
    }
  }
}

}  // namespace svctest

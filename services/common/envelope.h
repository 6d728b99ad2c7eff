// The answer envelope every business call uses: {code, message, result}; lists page as
// {list, total} with pageNum counted from 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/http.h"

namespace svc {

inline Response ok(Json result = nullptr, const std::string& message = "操作成功") {
  return Response::json(Json{{"code", 200}, {"message", message}, {"result", std::move(result)}});
}

// The success envelope around an already serialised result.
inline Response okText(const std::string& resultJson, const std::string& message = "操作成功") {
  Response r;
  r.body = "{\"code\":200,\"message\":" + Json(message).dump() + ",\"result\":" + resultJson + "}";
  return r;
}

// Business failures travel with HTTP 200 and a code other than 200, as the client expects.
inline Response fail(int code, const std::string& message) {
  return Response::json(Json{{"code", code}, {"message", message}, {"result", nullptr}});
}

inline Json pageResult(Json list, std::int64_t total) {
  return Json{{"list", std::move(list)}, {"total", total}};
}

struct Paging {
  std::int64_t pageNum = 1;
  std::int64_t pageSize = 20;
  std::int64_t offset() const { return (pageNum - 1) * pageSize; }
};

// Reads pageNum and pageSize from the query (or a JSON body); absent values give 1 and 20. A value
// that is not a positive whole number gives nullopt. pageSize is capped at maxSize.
std::optional<Paging> readPaging(const Request& req, std::int64_t maxSize = 10000);

// Parses the body as a JSON object. nullopt when it is not valid JSON or not an object.
std::optional<Json> jsonObjectBody(const Request& req);

// Field readers that accept what the web client sends: numbers may arrive as text.
std::optional<std::int64_t> asInt(const Json& v);
std::string asText(const Json& v);  // numbers become their text; null and others ""

}  // namespace svc

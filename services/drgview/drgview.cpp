// The service's routes: the retail order page and the test harnesses' fault switch.
#include "drgview/drgview.h"

#include <algorithm>
#include <thread>

namespace drgview {

using svc::Request;
using svc::Response;

namespace {

constexpr std::int64_t kMaxPageSize = 100;
// The grouper's data update fetches up to 5,000 cases in a few pages.
constexpr std::int64_t kMaxCasePageSize = 1000;
constexpr std::int64_t kMaxPageNum = 100000000;
constexpr int kMaxDelayMs = 30000;

bool isLoopback(const std::string& peer) {
  return peer == "127.0.0.1" || peer == "::1" || peer == "::ffff:127.0.0.1";
}

// A paging value of the query: absent or empty gives fallback; anything but a whole number from
// low to high gives nullopt.
std::optional<std::int64_t> pagingValue(const Request& req, const char* name, std::int64_t fallback,
                                        std::int64_t low, std::int64_t high) {
  std::string v = req.queryValue(name);
  if (v.empty()) return fallback;
  if (v.size() > 10 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t n = std::stoll(v);
  if (n < low || n > high) return std::nullopt;
  return n;
}

}  // namespace

svc::ServerOptions serverOptions(std::vector<std::string> origins) {
  svc::ServerOptions options;
  options.allowedOrigins = std::move(origins);
  // What the DRG client sets on every call: the login token under its header name (Authorization
  // in this system), the caller's ids and the client's name.
  options.allowedHeaders = {"Content-Type", "Authorization", "User-Id", "Merchant-Id",
                            "Store-Id",     "Client-Id",     "Platform"};
  // Every call is a short query; nothing here takes a large body.
  options.urlLimit = 2048;
  options.headerLimit = 8 << 10;
  options.jsonBodyLimit = 64 << 10;
  return options;
}

DrgView::DrgView(const std::filesystem::path& seedDir, std::chrono::year_month_day today)
    : orders_(loadRetailOrders(seedDir, today)), cases_(loadCases(seedDir, today)) {}

void DrgView::routes(svc::Router& router) {
  router.add("GET", "/drg/api/retail/page", [this](Request& req) { return retailPage(req); });
  router.add("GET", "/drg/api/state", [this](Request& req) { return state(req); });
  router.add("GET", "/drg/api/cases/page", [this](Request& req) { return casePage(req); });
  router.add("POST", "/__control", [this](Request& req) { return control(req); });
}

// Ready once it runs: the cases were read at start. The fault switch makes it answer its failure.
Response DrgView::state(const Request&) {
  if (auto failure = faultFor(1)) return std::move(*failure);
  return svc::ok(Json{{"cases", cases_.size()}}, "视图接口服务已连接");
}

// The cases of the institution named by storeName, admitted in [startTime, endTime] (each bound
// left out when absent), whose admission number or name holds condition; one page of them.
Response DrgView::casePage(const Request& req) {
  auto pageNum = pagingValue(req, "pageNum", 1, 1, kMaxPageNum);
  if (!pageNum) return svc::fail(400, "pageNum 须为不小于 1 的整数");
  auto pageSize = pagingValue(req, "pageSize", 20, 1, kMaxCasePageSize);
  if (!pageSize) return svc::fail(400, "pageSize 须为 1 到 1000 的整数");
  const std::string storeName = req.queryValue("storeName"), condition = req.queryValue("condition");
  if (storeName.empty()) return svc::fail(400, "storeName 不能为空");
  if (storeName.size() > 200 || condition.size() > 100) return svc::fail(400, "查询条件过长");
  std::optional<std::string> start, end;
  for (auto [name, bound] : {std::pair{"startTime", &start}, std::pair{"endTime", &end}}) {
    std::string v = req.queryValue(name);
    if (v.empty()) continue;
    *bound = readTime(v);
    if (!*bound) return svc::fail(400, std::string(name) + " 须为 YYYY-MM-DD HH:mm:ss 格式的有效时间");
  }
  if (start && end && *end < *start) return svc::fail(400, "结束时间不能早于开始时间");
  if (auto failure = faultFor(*pageNum)) return std::move(*failure);
  const std::int64_t offset = (*pageNum - 1) * *pageSize;
  std::int64_t total = 0;
  Json list = Json::array();
  for (const auto& c : cases_) {
    if (c.storeName != storeName || (start && c.admissionTime < *start) || (end && c.admissionTime > *end))
      continue;
    if (!condition.empty() && c.patientCode.find(condition) == std::string::npos &&
        c.name.find(condition) == std::string::npos)
      continue;
    if (total >= offset && total < offset + *pageSize) list.push_back(c.row);
    ++total;
  }
  return svc::ok(svc::pageResult(std::move(list), total));
}

// The orders whose bill time lies in [startTime, endTime] (each bound left out when absent), by
// bill time, one page of them.
Response DrgView::retailPage(const Request& req) {
  auto pageNum = pagingValue(req, "pageNum", 1, 1, kMaxPageNum);
  if (!pageNum) return svc::fail(400, "pageNum 须为不小于 1 的整数");
  auto pageSize = pagingValue(req, "pageSize", 20, 1, kMaxPageSize);
  if (!pageSize) return svc::fail(400, "pageSize 须为 1 到 100 的整数");
  std::optional<std::string> start, end;
  for (auto [name, bound] : {std::pair{"startTime", &start}, std::pair{"endTime", &end}}) {
    std::string v = req.queryValue(name);
    if (v.empty()) continue;
    *bound = readTime(v);
    if (!*bound) return svc::fail(400, std::string(name) + " 须为 YYYY-MM-DD HH:mm:ss 格式的有效时间");
  }
  if (start && end && *end < *start) return svc::fail(400, "结束时间不能早于开始时间");
  if (auto failure = faultFor(*pageNum)) return std::move(*failure);

  auto first = start ? std::lower_bound(orders_.begin(), orders_.end(), *start,
                                        [](const RetailOrder& o, const std::string& t) { return o.time < t; })
                     : orders_.begin();
  auto last = end ? std::upper_bound(first, orders_.end(), *end,
                                     [](const std::string& t, const RetailOrder& o) { return t < o.time; })
                  : orders_.end();
  const auto total = static_cast<std::int64_t>(last - first);
  Json list = Json::array();
  const std::int64_t offset = (*pageNum - 1) * *pageSize;
  for (std::int64_t i = offset; i < total && i < offset + *pageSize; ++i) list.push_back(first[i].row);
  return svc::ok(svc::pageResult(std::move(list), total));
}

std::optional<Response> DrgView::faultFor(std::int64_t pageNum) {
  Fault f;
  {
    std::lock_guard lock(faultMutex_);
    if (!fault_ || pageNum < fault_->fromPage) return std::nullopt;
    f = *fault_;
  }
  if (f.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
  if (f.httpStatus) {
    return Response::json(Json{{"code", f.httpStatus},
                               {"message", f.message.empty() ? "服务异常" : f.message},
                               {"result", nullptr}},
                          f.httpStatus);
  }
  if (f.code) return svc::fail(*f.code, f.message.empty() ? "视图接口服务故障" : f.message);
  // Cut off mid-answer, as a service that fell over while writing.
  if (f.unreadable) return Response::text(200, "{\"code\":200,\"result\":{\"list\":[", "application/json");
  return std::nullopt;  // only a delay
}

// The control call of the test harnesses: {"fault": {...}} switches a failure on, {"fault": null}
// off. Only a loopback peer that is not a web page (pages always send Origin) may use it, so no page
// can switch the stand-in's behaviour.
Response DrgView::control(const Request& req) {
  if (!isLoopback(req.peer) || !req.header("origin").empty()) return svc::fail(403, "仅限本机测试工具调用");
  auto body = svc::jsonObjectBody(req);
  if (!body || !body->contains("fault")) return svc::fail(400, "请求体须为 {\"fault\": {...} 或 null}");
  const Json& f = (*body)["fault"];
  if (f.is_null()) {
    std::lock_guard lock(faultMutex_);
    fault_.reset();
    return svc::ok(Json{{"fault", false}});
  }
  if (!f.is_object()) return svc::fail(400, "fault 须为对象或 null");
  Fault fault;
  auto number = [&](const char* name, std::int64_t fallback, std::int64_t low,
                    std::int64_t high) -> std::optional<std::int64_t> {
    if (!f.contains(name)) return fallback;
    auto n = svc::asInt(f[name]);
    if (!n || *n < low || *n > high) return std::nullopt;
    return n;
  };
  auto status = number("httpStatus", 0, 0, 599);
  if (!status || (*status != 0 && *status < 400)) return svc::fail(400, "httpStatus 须为 400 到 599");
  auto fromPage = number("fromPage", 1, 1, kMaxPageNum);
  if (!fromPage) return svc::fail(400, "fromPage 须为不小于 1 的整数");
  auto delay = number("delayMs", 0, 0, kMaxDelayMs);
  if (!delay) return svc::fail(400, "delayMs 须为 0 到 30000");
  if (f.contains("code")) {
    auto code = number("code", 0, -99999999, 99999999);
    if (!code || *code == 200) return svc::fail(400, "code 须为 200 以外的整数");
    fault.code = static_cast<int>(*code);
  }
  fault.httpStatus = static_cast<int>(*status);
  fault.fromPage = *fromPage;
  fault.delayMs = static_cast<int>(*delay);
  fault.message = svc::asText(f.value("message", Json("")));
  fault.unreadable = f.value("unreadable", Json(false)) == true;
  if (!fault.httpStatus && !fault.code && !fault.unreadable && !fault.delayMs)
    return svc::fail(400, "fault 须含 httpStatus、code、unreadable 或 delayMs");
  std::lock_guard lock(faultMutex_);
  fault_ = fault;
  return svc::ok(Json{{"fault", true}});
}

}  // namespace drgview

// One DRG view service on a real server for each test, over the demo seed with its dates counted
// from a fixed day, reached over loopback HTTP as the page reaches it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/origins.h"
#include "drgview/drgview.h"
#include "test_client.h"

namespace drgviewtest {

using svc::Json;

// The seed's "today": day offsets reach back over the end of February.
inline constexpr std::chrono::year_month_day kToday{std::chrono::year{2026}, std::chrono::March,
                                                    std::chrono::day{3}};
// An origin given on the command line, beside the default ones.
inline const std::string kExtraOrigin = "http://127.0.0.1:47001";

// The retail page's query as the dispensing page builds it (values percent-encoded); an empty
// bound is left out.
inline std::string retailQuery(int pageNum, int pageSize, const std::string& start, const std::string& end) {
  std::string q =
      "/drg/api/retail/page?pageNum=" + std::to_string(pageNum) + "&pageSize=" + std::to_string(pageSize);
  if (!start.empty()) q += "&startTime=" + svc::urlEncode(start);
  if (!end.empty()) q += "&endTime=" + svc::urlEncode(end);
  return q;
}

class DrgViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<drgview::DrgView>(TORVANEL_DRGVIEW_SEED_DIR, kToday);
    svc::Router router;
    app_->routes(router);
    routes_ = router.table();
    auto origins = svc::defaultOrigins();
    origins.push_back(kExtraOrigin);
    svc::ServerOptions options = drgview::serverOptions(origins);
    options.logRequests = false;
    server_ = std::make_unique<svc::HttpServer>(options, std::move(router));
    port_ = server_->start();
    thread_ = std::thread([this] { server_->run(false); });
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
  }

  svctest::HttpResult get(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
    return svctest::http(port_, "GET", target, "", headers);
  }
  // An answer that must come as HTTP 200 with a JSON body.
  Json envelope(const std::string& target) {
    auto r = get(target);
    EXPECT_EQ(r.status, 200) << target << " " << r.body;
    return r.json();
  }
  Json page(int pageNum, int pageSize, const std::string& start = "", const std::string& end = "") {
    return envelope(retailQuery(pageNum, pageSize, start, end));
  }
  Json control(const Json& body, const std::map<std::string, std::string>& headers = {}) {
    return svctest::http(port_, "POST", "/__control", body.dump(), headers).json();
  }

  std::unique_ptr<drgview::DrgView> app_;
  std::vector<std::pair<std::string, std::string>> routes_;  // method and pattern, as registered
  std::unique_ptr<svc::HttpServer> server_;
  std::thread thread_;
  unsigned short port_ = 0;
};

}  // namespace drgviewtest

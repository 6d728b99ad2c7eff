// The service as a page and a test harness meet it: the origins it answers, the preflight of the
// DRG client's identity headers, the fault switch, and requests meant to break it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "hostile_routes.h"

namespace {

using drgviewtest::DrgViewTest;
using drgviewtest::kExtraOrigin;
using drgviewtest::retailQuery;
using svc::Json;

const std::string kFirstDays = retailQuery(1, 100, "2026-02-27 00:00:00", "2026-03-03 23:59:59");

using DrgViewService = DrgViewTest;

TEST_F(DrgViewService, AnswersTheAppOriginsAndRefusesOthers) {
  for (const std::string origin : {"app://localhost", "http://127.0.0.1:9001", kExtraOrigin.c_str()}) {
    auto r = get(kFirstDays, {{"Origin", origin}});
    EXPECT_EQ(r.status, 200) << origin;
    EXPECT_EQ(r.headers["access-control-allow-origin"], origin);
    EXPECT_EQ(r.json()["result"]["total"], 230) << origin;
  }
  for (const std::string origin :
       {"http://evil.example", "http://127.0.0.1:9002", "null", "app://localhost.evil"}) {
    auto r = get(kFirstDays, {{"Origin", origin}});
    EXPECT_EQ(r.status, 403) << origin;
    EXPECT_EQ(r.headers.count("access-control-allow-origin"), 0u) << origin;
    EXPECT_EQ(r.body.find("HIS"), std::string::npos) << "no order goes to " << origin;
  }
  // A plain request (a tool on the machine, no page) gets its answer without CORS headers.
  auto plain = get(kFirstDays);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.headers.count("access-control-allow-origin"), 0u);
}

TEST_F(DrgViewService, APreflightForTheIdentityHeadersIsAnswered) {
  auto preflight = [&](const std::string& origin, const std::string& headers) {
    return svctest::http(port_, "OPTIONS", kFirstDays, "",
                         {{"Origin", origin},
                          {"Access-Control-Request-Method", "GET"},
                          {"Access-Control-Request-Headers", headers}});
  };
  // What the DRG client sends: the token under its header name, the caller's ids, its own name.
  const std::string identity = "authorization,user-id,merchant-id,store-id,client-id,platform,content-type";
  auto r = preflight("app://localhost", identity);
  EXPECT_EQ(r.status, 204) << r.body;
  EXPECT_EQ(r.headers["access-control-allow-origin"], "app://localhost");
  EXPECT_EQ(r.headers["access-control-allow-methods"], "GET");
  for (const char* h :
       {"Authorization", "User-Id", "Merchant-Id", "Store-Id", "Client-Id", "Platform", "Content-Type"})
    EXPECT_NE(r.headers["access-control-allow-headers"].find(h), std::string::npos) << h;

  EXPECT_EQ(preflight("http://evil.example", identity).status, 403);
  EXPECT_EQ(preflight("app://localhost", identity + ",x-forwarded-for").status, 403);
  // A preflight for a method or a path the service has not is no open door either.
  EXPECT_EQ(svctest::http(port_, "OPTIONS", "/drg/api/nothing", "",
                          {{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "GET"}})
                .status,
            404);
  EXPECT_EQ(svctest::http(port_, "OPTIONS", kFirstDays, "",
                          {{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "DELETE"}})
                .status,
            405);
}

TEST_F(DrgViewService, TheFaultSwitchFailsTheListUntilItIsCleared) {
  struct Case {
    const char* why;
    Json fault;
    int status;        // the HTTP status of a failing page
    int code;          // its body code; 0: no JSON body
    int firstFailing;  // the first page that fails
  };
  for (const Case& c : std::vector<Case>{
           {"a server error", {{"httpStatus", 500}}, 500, 500, 1},
           {"a bad gateway", {{"httpStatus", 502}, {"message", "网关错误"}}, 502, 502, 1},
           {"an expired login", {{"code", 10001}, {"message", "用户信息过期"}}, 200, 10001, 1},
           {"an answer cut off", {{"unreadable", true}}, 200, 0, 1},
           {"a failure from the second page on", {{"code", 500}, {"fromPage", 2}}, 200, 500, 2},
       }) {
    ASSERT_EQ(control({{"fault", c.fault}})["code"], 200) << c.why;
    for (int n = 1; n <= 3; ++n) {
      auto r = get(retailQuery(n, 100, "2026-02-27 00:00:00", "2026-03-03 23:59:59"));
      bool fails = n >= c.firstFailing;
      Json body = r.json();
      if (!fails) {
        EXPECT_EQ(r.status, 200) << c.why << " page " << n;
        EXPECT_EQ(body["code"], 200) << c.why << " page " << n;
        continue;
      }
      EXPECT_EQ(r.status, c.status) << c.why << " page " << n;
      if (c.code == 0) {
        EXPECT_TRUE(body.is_discarded()) << c.why << ": " << r.body;
      } else {
        EXPECT_EQ(body["code"], c.code) << c.why;
        EXPECT_FALSE(body["message"].get<std::string>().empty()) << c.why;
        if (c.fault.contains("message")) {
          EXPECT_EQ(body["message"], c.fault["message"]) << c.why;
        }
      }
    }
    ASSERT_EQ(control({{"fault", nullptr}})["code"], 200);
    EXPECT_EQ(page(1, 100)["code"], 200) << c.why << ": cleared";
  }
  // A wait alone leaves the answer as it is.
  ASSERT_EQ(control({{"fault", {{"delayMs", 1}}}})["code"], 200);
  EXPECT_EQ(envelope(kFirstDays)["result"]["total"], 230);
  control({{"fault", nullptr}});
}

TEST_F(DrgViewService, OnlyALoopbackToolSetsTheSwitchAndOnlyWithSaneValues) {
  // A page, even one of the app, never switches it.
  for (const std::string origin : {"app://localhost", "http://evil.example"}) {
    auto r = svctest::http(port_, "POST", "/__control", Json{{"fault", {{"httpStatus", 500}}}}.dump(),
                           {{"Origin", origin}});
    EXPECT_NE(r.json()["code"], 200) << origin;
  }
  EXPECT_EQ(envelope(kFirstDays)["code"], 200);
  for (const Json& body : std::vector<Json>{
           Json::object(),
           {{"fault", "on"}},
           {{"fault", Json::object()}},
           {{"fault", {{"httpStatus", 200}}}},
           {{"fault", {{"httpStatus", 700}}}},
           {{"fault", {{"httpStatus", "x"}}}},
           {{"fault", {{"code", 200}}}},
           {{"fault", {{"code", 1e30}}}},
           {{"fault", {{"code", 500}, {"fromPage", 0}}}},
           {{"fault", {{"delayMs", 60001}}}},
           {{"fault", {{"delayMs", -1}}}},
       }) {
    EXPECT_EQ(control(body)["code"], 400) << body.dump();
  }
  auto notJson = svctest::http(port_, "POST", "/__control", "{fault", {});
  EXPECT_EQ(notJson.json()["code"], 400);
  EXPECT_EQ(envelope(kFirstDays)["code"], 200) << "nothing refused was switched on";
}

TEST_F(DrgViewService, HostileRequestsLeaveItAnswering) {
  // Too long a query is refused before any handler reads it.
  EXPECT_EQ(get("/drg/api/retail/page?startTime=" + std::string(4000, '1')).status, 414);
  // Many parameters, repeated names, stray bytes: a refusal or an answer, never a crash.
  std::string many = "/drg/api/retail/page?";
  for (int i = 0; i < 150; ++i) many += "pageNum=1&";
  EXPECT_EQ(envelope(many)["code"], 200);
  EXPECT_EQ(envelope("/drg/api/retail/page?%ff%fe=%00&&&=&pageSize=%ff")["code"], 400);
  EXPECT_EQ(svctest::http(port_, "POST", "/drg/api/retail/page", "{}").status, 405);
  EXPECT_EQ(get("/drg/api/retail/page/../../etc/passwd").status, 404);
  EXPECT_EQ(get("/drg/api/retail/page", {{"X-Filler", std::string(9000, 'a')}}).status, 431);

  // A flood from several clients at once: every one answered in full.
  std::atomic<int> answered{0};
  constexpr int kClients = 8;
  std::vector<std::thread> clients;
  clients.reserve(kClients);
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        auto r = svctest::http(port_, "GET", retailQuery(1 + (t + i) % 4, 100, "", ""));
        if (r.status == 200 && r.json()["code"] == 200) ++answered;
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(answered.load(), 200);
  EXPECT_EQ(envelope(kFirstDays)["result"]["total"], 230);
}

// Every route of the table with every hostile family: a 4xx envelope (a read may answer its
// page, reading nothing from a body), and the service answers after each.
TEST_F(DrgViewService, EveryRouteSurvivesEveryHostileFamily) {
  ASSERT_FALSE(routes_.empty());
  svctest::walkHostileRoutes(
      port_, routes_, [](bool) { return std::map<std::string, std::string>{}; }, "/drg/api/state");
}

}  // namespace

// Hostile bodies against the business server binary: refused before any handler, and the server
// keeps serving.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "hostile_routes.h"

namespace {

using bustest::Headers;
using bustest::json;

class Hostile : public bustest::BusinessServer {
 protected:
  // Thousands of requests: the request log would fill the pipe nobody reads.
  void SetUp() override {
    useSeededFolder("hostile-test-");
    start({"--quiet"});
  }
};

TEST_F(Hostile, DeepBodiesGet400AndTheServerLives) {
  Headers admin = as("admin");
  const std::string deep = std::string(65000, '[') + std::string(65000, ']');
  for (const char* path : {"/auth-api/v1/auth/login", "/merchant-api/v1/merchant/user/update"}) {
    for (const std::string& body : {deep, "{\"id\":1,\"address\":" + deep + "}"}) {
      auto r = svctest::http(server_->port(), "POST", path, body, admin);
      EXPECT_EQ(r.status, 400) << path;
      EXPECT_EQ(r.json()["message"], "请求内容嵌套层级过深") << path;
    }
  }
  EXPECT_EQ(login("admin")["code"], 200);
}

// An upload over the JSON limit, brackets and all, reaches its handler; the same body to a JSON route
// does not.
TEST_F(Hostile, OnlyTheUploadRouteTakesALargeMultipartBody) {
  Headers h = as("admin");
  h["Content-Type"] = "multipart/form-data; boundary=b";
  std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\navatar\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n\x1a\n" +
      std::string(2 << 20, '[') + "\r\n--b--\r\n";
  EXPECT_EQ(svctest::http(server_->port(), "POST", "/upload/monofile", body, h).json()["code"], 200);
  auto r = svctest::http(server_->port(), "POST", "/merchant-api/v1/merchant/user/update", body, h);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.json()["message"], "请求内容过大");
}

// Every route of the table, as the administrator (granted every page), with every hostile family.
TEST_F(Hostile, EveryRouteRefusesEveryHostileFamilyAndTheServerLives) {
  auto table = svctest::http(server_->port(), "GET", "/test-api/routes").json();
  ASSERT_TRUE(table["result"].is_array());
  std::vector<std::pair<std::string, std::string>> routes;
  for (const auto& r : table["result"]) {
    const std::string path = r["path"];
    // The test tools move the log-in clock; they are no route of the service. The logout reads no
    // body: whatever it carries, it ends the session, as it should.
    if (path.rfind("/test-api/", 0) == 0 || path == "/auth-api/v1/auth/logout") continue;
    routes.emplace_back(r["method"], path);
  }
  ASSERT_GT(routes.size(), 100u);
  Headers admin = as("admin");
  svctest::walkHostileRoutes(
      server_->port(), routes,
      [&](bool fresh) {
        if (fresh) admin = as("admin");
        return admin;
      },
      "/health", nullptr,
      // The settlement's trace codes travel as a list of lists: [] reports none.
      [](const std::string&, const std::string& pattern, const std::string& family) {
        return pattern == "/charge-api/v1/charge/project/traceCode/status/update" && family == "[]";
      });
}

}  // namespace

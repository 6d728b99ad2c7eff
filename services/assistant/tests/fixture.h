// One assistant on a real server for each test, reached over loopback HTTP and WebSocket.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assistant/assistant.h"
#include "test_client.h"

namespace assistanttest {

using svc::Json;

inline const char* kPerson = "61000006000000001234";  // in the card reader by default

// Forwards to the shared HTTP helper and returns the raw result, for tests that look at the HTTP
// status themselves; post() below expects 200.
inline svctest::HttpResult call(unsigned short port, const std::string& method, const std::string& target,
                                const std::string& body = "",
                                std::map<std::string, std::string> headers = {}) {
  return svctest::http(port, method, target, body, std::move(headers));
}

// Each test gets its own directory, database, port and server thread, so stored records do not
// pass from one test to the next.
class AssistantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test binaries running at once, and the counter separates the tests
    // inside one process.
    dir_ = std::filesystem::temp_directory_path() /
           ("assistant-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so a directory left by an aborted run could carry this name.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    startServer();
  }
  // The server goes down first, as the assistant's database lives in the directory being removed.
  void TearDown() override {
    stopServer();
    std::filesystem::remove_all(dir_);
  }

  // Leaves dir_ alone, so a test may call stopServer() and then this to start again on the same
  // database.
  void startServer() {
    app_ = std::make_unique<assistant::Assistant>(dir_ / "assistant.db", TORVANEL_ASSISTANT_SEED_DIR);
    svc::Router router;
    app_->routes(router);
    // Has to be read before the router is moved into the server below.
    routes_ = router.table();
    svc::ServerOptions options;
    options.allowedOrigins = {"http://127.0.0.1:9001"};
    options.logRequests = false;
    server_ = std::make_unique<svc::HttpServer>(options, std::move(router));
    server_->addWebSocket("/chs/ws/medical", app_->socketHandlers());
    // start() gives the port before the thread exists, so port_ is set by the time a test
    // connects. run() then occupies the thread until stop().
    port_ = server_->start();
    thread_ = std::thread([this] { server_->run(false); });
  }
  void stopServer() {
    // Order matters: stop() lets run() return, join() waits for that, and the server is destroyed
    // before the assistant that supplied its routes and socket handlers.
    server_->stop();
    thread_.join();
    server_.reset();
    app_.reset();
  }

  // Expects HTTP 200 even for a refused call, because the refusal travels as "code" in the body. A
  // body that is not JSON becomes a discarded value instead of an exception.
  Json post(const std::string& path, const Json& body,
            const std::map<std::string, std::string>& headers = {}) {
    auto r = call(port_, "POST", path, body.dump(), headers);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return Json::parse(r.body, nullptr, false);
  }
  Json control(const Json& body) { return post("/__control", body); }

  // One frame out, its reply back.
  Json frame(svctest::WsClient& ws, const std::string& action, const Json& data,
             const std::string& id = "REQ_1_1") {
    ws.send(Json{{"action", action}, {"requestId", id}, {"data", data}}.dump());
    auto text = ws.read();
    EXPECT_TRUE(text.has_value()) << action;
    // A missing frame has already failed the test above; the null value spares the caller an empty
    // optional.
    return text ? Json::parse(*text, nullptr, false) : Json();
  }

  Json registerVisit(const std::string& otp) {
    return post("/chs/api/outpatient/registration",
                {{"psn_no", kPerson}, {"ipt_otp_no", otp}, {"med_type", "11"}}, {{"Store-Id", "7"}});
  }

  static inline std::atomic<int> counter{0};
  std::filesystem::path dir_;
  std::unique_ptr<assistant::Assistant> app_;
  std::vector<std::pair<std::string, std::string>> routes_;  // method and pattern, as registered
  std::unique_ptr<svc::HttpServer> server_;
  std::thread thread_;
  unsigned short port_ = 0;
};

}  // namespace assistanttest

/*
 * Tests the start-up helpers of the shell with fakes for the DPI call and the event emitter, and
 * with real threads for the start-up builder. Each helper gets a fresh string stream for its
 * diagnostics, so the tests compare the exact text written. What the fakes recorded and what the
 * helper returned are then checked together. The builder tests look at the thread from inside the
 * callback, or let it throw and watch a child process end.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell.h"

namespace {

struct FakeDpi : webframe::DpiAwareness {
  std::intptr_t result;
  explicit FakeDpi(std::intptr_t r) : result(r) {}
  std::intptr_t set_per_monitor_v2() override { return result; }
};

TEST(DpiAwareness, RefusalWritesOneLineAndSuccessWritesNothing) {
  struct Case {
    std::intptr_t result;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1, ""},
      {42, ""},
      {0, "[webframe] SetProcessDpiAwarenessContext failed: 0x0\n"},
      // Anything not above zero is a refusal, printed as an unsigned 32-bit number.
      {-1, "[webframe] SetProcessDpiAwarenessContext failed: 0xffffffff\n"},
      {-4, "[webframe] SetProcessDpiAwarenessContext failed: 0xfffffffc\n"},
  };
  for (const auto& c : cases) {
    FakeDpi dpi(c.result);
    std::ostringstream err;
    torvanel::declare_dpi_awareness(dpi, err);
    EXPECT_EQ(err.str(), c.expected) << "result " << c.result;
  }
}

struct FakeEmitter : webframe::EventEmitter {
  std::vector<std::pair<std::string, nlohmann::json>> sent;
  std::optional<std::string> fail_with;
  webframe::Result<> emit(std::string_view event, const nlohmann::json& payload) override {
    // The event is recorded before the failure is decided, so `sent` counts attempts, failed ones
    // included. The test for a missing retry relies on this.
    sent.emplace_back(std::string(event), payload);
    if (fail_with) return webframe::Error{*fail_with};
    return {};
  }
};

TEST(HandOffNewWindow, EmitsTheUrlUnchangedAndAlwaysDenies) {
  // Every scheme goes to the page as it came, as a JSON string.
  for (std::string url : {"https://example.com/a?b=1#c", "mailto:a@b.c", "about:blank", "data:text/html,x"}) {
    FakeEmitter app;
    std::ostringstream err;
    auto answer = torvanel::hand_off_new_window(app, url, {}, err);
    EXPECT_EQ(answer, webframe::NewWindowResponse::Deny);
    EXPECT_EQ(err.str(), "[home-diag] on_new_window url=" + url + "\n");
    // ASSERT rather than EXPECT: it leaves the test before `sent[0]` is read from an empty vector.
    ASSERT_EQ(app.sent.size(), 1u);
    EXPECT_EQ(app.sent[0].first, "home-open-external");
    EXPECT_EQ(app.sent[0].second, nlohmann::json(url));
    EXPECT_EQ(app.sent[0].second.dump(), nlohmann::json(url).dump());
  }
}

TEST(HandOffNewWindow, EmitFailureWritesSecondLineAndStillDenies) {
  FakeEmitter app;
  app.fail_with = "no event loop";
  std::ostringstream err;
  auto answer = torvanel::hand_off_new_window(app, "https://x.test/", {}, err);
  EXPECT_EQ(answer, webframe::NewWindowResponse::Deny);
  EXPECT_EQ(err.str(),
            "[home-diag] on_new_window url=https://x.test/\n"
            "[home-diag] emit failed: no event loop\n");
  EXPECT_EQ(app.sent.size(), 1u);  // no retry
}

TEST(StartupThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  bool other_thread = false;
  pthread_t caller = pthread_self();
  // The callback writes to locals of the test by reference. Reading them afterwards is sound
  // because the returned context comes from this callback, so it has finished by then.
  torvanel::ContextBuilder build = [&](webframe::AssetProvider) {
    pthread_attr_t attr;
    // Reads the attributes of the running thread, so the test sees the stack size it really got.
    // The filled `attr` must be destroyed after use.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    other_thread = !pthread_equal(caller, pthread_self());
    webframe::AppContext ctx;
    ctx.config.product_name = "built";
    return ctx;
  };
  webframe::AppContext ctx = torvanel::build_context_on_startup_thread(build, {});
  EXPECT_EQ(ctx.config.product_name, "built");
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, torvanel::kStartupStackSize);
  // The check above ties the stack to the constant; this one pins the value itself, 8388608 bytes.
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_EQ(name, torvanel::kStartupThreadName);
}

TEST(StartupThreadDeathTest, AFailingBuilderEndsTheProcessWith101AndOneLine) {
  // The return type is spelled out because a body that only throws would make the lambda return
  // void.
  torvanel::ContextBuilder build = [](webframe::AssetProvider) -> webframe::AppContext {
    throw std::runtime_error("broken table");
  };
  // The statement runs in a child process, so its exit does not end the test run. The pattern is
  // matched against the child's stderr, and its anchors allow no other output around the line.
  EXPECT_EXIT(torvanel::build_context_on_startup_thread(build, {}), testing::ExitedWithCode(101),
              "^\\[webframe\\] the generated application context panicked during creation: broken table\n$");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webframe/gtk/backend.h"

namespace {

TEST(LocalCall, OnlyTopLevelApplicationPagesAreLocal) {
  struct Case {
    std::string webview_uri, relay_href;
    bool top, local;
  };
  const std::vector<Case> cases = {
      {"app://localhost/index.html", "app://localhost/index.html", true, true},
      {"app://localhost/index.html#/login", "app://localhost/index.html#/login", true, true},
      {"app://localhost", "app://localhost", true, true},
      // The relay runs only in the top-level frame; a report from elsewhere is not local.
      {"app://localhost/index.html", "app://localhost/index.html", false, false},
      // The view shows an outside page (navigated away), whatever the report says.
      {"https://www.example.com/", "app://localhost/index.html", true, false},
      {"https://www.example.com/", "https://www.example.com/", true, false},
      // Look-alike origins.
      {"app://localhost.evil.test/index.html", "app://localhost.evil.test/index.html", true, false},
      {"app://localhostx/", "app://localhostx/", true, false},
      {"app://other/index.html", "app://other/index.html", true, false},
      {"http://localhost/index.html", "http://localhost/index.html", true, false},
      {"", "", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(webframe::gtk::is_local_call(c.webview_uri, c.relay_href, c.top), c.local)
        << c.webview_uri << " / " << c.relay_href << " / top=" << c.top;
}

}  // namespace

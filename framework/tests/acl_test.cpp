/*
 * Checks the rules that decide what a page may call or open, plus the parsing of versions and
 * URLs. Most cases are tables of input and expected result, with the input printed on failure so
 * that the bad row can be found. The access test instead builds one grant list and queries a
 * checker made from it.
 */
#include <gtest/gtest.h>

#include "webframe/acl.h"
#include "webframe/context.h"

namespace {

TEST(Glob, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A pattern must cover the whole text and is case-sensitive. A star may match nothing, while a
  // question mark takes exactly one character, so "m?in" rejects "min".
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "anything", true},
      {"m*", "main", true},
      {"*n", "main", true},
      {"m*n", "mn", true},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"https://*", "https://a/b", true},
      {"https://*", "http://a", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"**", "x", true},
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(webframe::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  // No exponential backtracking on hostile input.
  EXPECT_FALSE(webframe::glob_match("*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

TEST(ShellOpenPattern, Table) {
  struct Case {
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {"mailto:ab", true},
      {"mailto:a", false},     // one character after the colon
      {"mailto:%61b", false},  // first character after the colon is not a word character
      {"mailto:_x", true},
      {"mailto:a@example.org", true},
      {"tel:12", true},
      {"tel:1", false},
      {"tel:+8610", false},
      {"https://example.org", true},
      {"http://a.b", true},
      {"https://a", false},
      {"https:///etc", false},
      {"HTTPS://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
      {" https://example.org", false},
      {"mailto:a\n", false},  // the further character may not be a line end
  };
  for (const Case& c : cases) EXPECT_EQ(webframe::shell_open_allowed(c.target), c.allowed) << c.target;
  // Over a million characters must still be accepted, which rules out a matcher that runs out of
  // stack on long targets.
  EXPECT_TRUE(webframe::shell_open_allowed("https://x" + std::string(1 << 20, 'a')));
}

TEST(AccessChecker, GrantsNeedALocalPageAndAMatchingLabel) {
  webframe::CommandAllowList grant;
  grant.commands["plugin:a|x"] = {{webframe::ExecutionContext::Local, {"main"}, {}, {}}};
  grant.commands["plugin:a|y"] = {{webframe::ExecutionContext::Local, {"tool-*"}, {}, {}},
                                  {webframe::ExecutionContext::Local, {"main"}, {}, {}}};
  grant.commands["plugin:a|z"] = {{webframe::ExecutionContext::Remote, {"main"}, {}, {}}};
  // The allow pattern covers the blocked host too, so the later refusal shows that deny wins over
  // allow.
  grant.global_scopes["opener"].allow = {{{"url", "https://*"}}};
  grant.global_scopes["opener"].deny = {{{"url", "https://blocked.example/*"}}};
  const webframe::AccessChecker c(grant);
  // The result of check() is true when the call is refused and false when it is granted. The
  // second caller field is true for a local page.
  EXPECT_FALSE(c.check("plugin:a|x", {"main", true}));
  EXPECT_TRUE(c.check("plugin:a|x", {"main", false}));
  EXPECT_TRUE(c.check("plugin:a|x", {"tool-1", true}));
  // Either of the two grants for this command is enough: "tool-1" passes by the first, "main" by
  // the second.
  EXPECT_FALSE(c.check("plugin:a|y", {"tool-1", true}));
  EXPECT_FALSE(c.check("plugin:a|y", {"main", true}));
  // A Remote grant admits neither a local page nor a remote one.
  EXPECT_TRUE(c.check("plugin:a|z", {"main", true}));
  EXPECT_TRUE(c.check("plugin:a|z", {"main", false}));
  // A command with no grant at all is refused.
  EXPECT_TRUE(c.check("plugin:a|w", {"main", true}));
  EXPECT_TRUE(c.opener_url_allowed("https://ok.example/"));
  EXPECT_FALSE(c.opener_url_allowed("https://blocked.example/x"));
  // Without any scopes no URL may be opened.
  EXPECT_FALSE(webframe::AccessChecker().opener_url_allowed("https://ok.example/"));
}

TEST(SemVer, Table) {
  struct Case {
    const char* text;
    bool valid;
    const char* round_trip;
  };
  // Numbers may not have leading zeros, and this also holds for numeric pre-release parts such as
  // "-01". An empty pre-release or build part is invalid.
  const Case cases[] = {
      {"2.0.13", true, "2.0.13"}, {"1.2.3-rc.1+b5", true, "1.2.3-rc.1+b5"},
      {"0.0.0", true, "0.0.0"},   {"01.0.0", false, ""},
      {"1.0", false, ""},         {"1.0.0.0", false, ""},
      {"1.0.0-", false, ""},      {"1.0.0-01", false, ""},
      {"1.0.0+", false, ""},      {"v1.0.0", false, ""},
      {"1.0.x", false, ""},       {"", false, ""},
  };
  for (const Case& c : cases) {
    const auto v = webframe::SemVer::parse(c.text);
    EXPECT_EQ(v.has_value(), c.valid) << c.text;
    if (v) {
      EXPECT_EQ(v->to_string(), c.round_trip);
    }
  }
}

TEST(Url, Table) {
  const auto u = webframe::Url::parse("http://localhost:9001/a/b?q#f");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "http");
  EXPECT_EQ(u->host, "localhost");
  EXPECT_EQ(u->port, 9001);
  // The path ends before the query and fragment.
  EXPECT_EQ(u->path, "/a/b");
  const auto v = webframe::Url::parse("HTTPS://Example.org");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->host, "example.org");
  EXPECT_EQ(v->path, "/");
  // A missing port stays unset instead of becoming the scheme's default.
  EXPECT_FALSE(v->port);
  // In turn: no "//", empty host, port above 65535, non-numeric port, empty scheme, scheme
  // starting with a digit.
  for (const char* bad :
       {"localhost:9001", "http://", "http://h:99999/", "http://h:x/", "://h", "1http://h"}) {
    EXPECT_FALSE(webframe::Url::parse(bad)) << bad;
  }
}

}  // namespace

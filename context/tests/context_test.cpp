/*
 * Checks the built application context from its static data up to live command calls. Most tests
 * share one context, made on first use by ctx(), and only read it; a test that needs a changed
 * allow list works on a copy. The first tests compare the configuration with the source tree and
 * take the content policy apart, the next ones count the permissions and question the access
 * checker. The last group sends commands through a Bridge, built anew where recorded effects
 * matter, and looks at both the answer and what reached the window or the launcher.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "context/asset_provider.h"
#include "context/settings.h"
#include "fakes.h"

namespace {

using webframe::testing::Bridge;

// The context is built once, on the first call, and shared by the tests of this program. It is
// const because a change made by one test would show up in the others.
const webframe::AppContext& ctx() {
  static const webframe::AppContext c = torvanel::build_app_context(torvanel::embedded_asset_provider());
  return c;
}

// The version lives in the CMake project, package.json and the context; a bump that misses one of
// them shows a different version in the about box than in the installer.
TEST(AppContext, OneNameAndVersionEverywhere) {
  const webframe::AppContext& c = ctx();
  EXPECT_EQ(c.config.version, TORVANEL_PROJECT_VERSION);
  EXPECT_EQ(c.package.version.to_string(), c.config.version);
  // A pre-release or build part would add a suffix to the version text, so both have to be empty
  // for a plain three-number version.
  EXPECT_TRUE(c.package.version.pre.empty() && c.package.version.build.empty());
  EXPECT_EQ(c.package.name, c.config.product_name);

  // The path leads into the source tree, so the test needs the sources at hand when it runs. If
  // the file cannot be opened, the parser meets empty input and throws, which fails the test.
  std::ifstream in(std::string(TORVANEL_SOURCE_DIR) + "/package.json");
  const nlohmann::json package = nlohmann::json::parse(in);
  EXPECT_EQ(package.at("version"), c.config.version);
}

TEST(AppContext, IconsArePresentAndWhole) {
  const webframe::AppContext& c = ctx();
  // Without this check an empty icon list would pass, since the loop below would have nothing to
  // look at.
  ASSERT_FALSE(c.config.bundle_icons.empty());
  for (const std::string& icon : c.config.bundle_icons)
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(TORVANEL_SOURCE_DIR) + "/" + icon)) << icon;
  // This has to stop the test when it fails, because the next line dereferences the optional.
  ASSERT_TRUE(c.default_window_icon.has_value()) << "icons/32x32.png did not decode";
  const webframe::Icon& icon = *c.default_window_icon;
  EXPECT_GT(icon.width, 0u);
  EXPECT_EQ(icon.width, icon.height);
  // Four bytes per pixel, so a 32 by 32 icon needs 4096 bytes. The width is widened first so that
  // the product is computed as size_t.
  EXPECT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.height * 4);
  for (std::string_view script : c.page_api_scripts.scripts) EXPECT_FALSE(script.empty());
}

// The provider is the same one that ctx() builds from successfully, so the exception comes from
// the builder and not from the assets. The exception's type is left open.
TEST(AppContext, FailingBuilderThrows) {
  EXPECT_ANY_THROW(torvanel::build_failing_app_context(torvanel::embedded_asset_provider()));
}

// Directive name -> sources, in the order the text gives them.
std::vector<std::pair<std::string, std::vector<std::string>>> directives(std::string_view policy) {
  // Splits at ";" and then at white space, keeping duplicates and order. "img-src 'self' data:;"
  // gives the name "img-src" with the sources "'self'" and "data:". The quotes stay part of a
  // source, so callers have to compare with them.
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  std::istringstream parts{std::string(policy)};
  std::string part;
  while (std::getline(parts, part, ';')) {
    std::istringstream words(part);
    std::string name, source;
    // A part without any word is skipped, so a doubled ";" leaves no trace in the result. The
    // policy test searches the raw text for ";;" for that reason.
    if (!(words >> name)) continue;
    std::vector<std::string> sources;
    while (words >> source) sources.push_back(source);
    out.emplace_back(name, std::move(sources));
  }
  return out;
}

// Compares whole sources, so a host that is only the beginning of a longer source does not count
// as present.
bool has(const std::vector<std::string>& sources, std::string_view source) {
  return std::find(sources.begin(), sources.end(), source) != sources.end();
}

TEST(AppContext, PolicyHasTheEightDirectivesInOrderAroundTheBuildHosts) {
  using namespace torvanel::settings;
  const std::string& policy = ctx().config.csp;
  ASSERT_TRUE(policy.ends_with(";"));
  ASSERT_EQ(policy.find(";;"), std::string::npos);
  const auto d = directives(policy);
  std::vector<std::string> names;
  for (const auto& [name, sources] : d) {
    names.push_back(name);
    // Stops the test here, since front() on an empty list is undefined.
    ASSERT_FALSE(sources.empty()) << name;
    EXPECT_EQ(sources.front(), "'self'") << name;
    EXPECT_FALSE(has(sources, "*")) << name;
    EXPECT_FALSE(has(sources, "'unsafe-eval'")) << name;
  }
  // The checks below pick directives by position, such as d[6] for frame-src, so a wrong count or
  // order has to end the test at this point.
  ASSERT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "style-src", "img-src",
                                             "connect-src", "font-src", "frame-src", "child-src"}));
  EXPECT_EQ(d[0].second, std::vector<std::string>{"'self'"});

  const auto& script = d[1].second;
  // The map style host is expected twice, here among the script sources and below among the style
  // sources.
  for (std::string_view host : {kMapScriptHost, kEditorHost, kMapStyleHost})
    EXPECT_TRUE(has(script, host)) << host;
  EXPECT_TRUE(has(d[2].second, kMapStyleHost));

  const std::string api(kMakerApiHost), site(kMakerSiteHost);
  EXPECT_EQ(api.find('/'), std::string::npos) << "the maker's API setting is a host, not an origin";
  const auto& connect = d[4].second;
  for (const std::string& s : {"https://" + api, "http://" + api, std::string(kBusinessServer),
                               std::string("http://127.0.0.1:18888"), std::string("http://127.0.0.1:18889"),
                               std::string("ws://127.0.0.1:18889")})
    EXPECT_TRUE(has(connect, s)) << s;
  // Frames come from the maker's site over either scheme, and from the page's own blob: addresses
  // (a fetched statement); workers from the maker's site only.
  EXPECT_EQ(d[6].second, (std::vector<std::string>{"'self'", "https://" + site, "http://" + site, "blob:"}));
  EXPECT_EQ(d[7].second, (std::vector<std::string>{"'self'", "https://" + site, "http://" + site}));
}

// Guards the rule that resolve() relies on: a permission names exactly one command, and its
// identifier is "allow-" or "deny-" plus the hyphenated name. The total follows from 173 commands
// with two permissions each, 346, plus the opener's URL permission, 347.
TEST(Permissions, ManifestCountsAndNamingRule) {
  const auto& ms = ctx().permissions.manifests;
  ASSERT_EQ(ms.size(), 12u);
  std::size_t total = 0;
  std::map<std::string, std::size_t> per_group;
  for (const auto& m : ms) {
    total += m.permissions.size();
    per_group[m.group] = m.permissions.size();
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(id, p.identifier);
      // This permission carries a URL scope and no command, so the naming rule does not apply to
      // it.
      if (id == "allow-default-urls") continue;
      // Ends the test when neither list has an entry, because the first element of one of them is
      // read next.
      ASSERT_EQ(p.commands_allow.size() + p.commands_deny.size(), 1u) << m.group << " " << id;
      const bool allow = !p.commands_allow.empty();
      std::string cmd = allow ? p.commands_allow[0] : p.commands_deny[0];
      std::replace(cmd.begin(), cmd.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + cmd);
    }
  }
  EXPECT_EQ(total, 347u);
  const std::map<std::string, std::size_t> expected = {
      {"core", 0},          {"core:app", 32},     {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
      {"core:webview", 36}, {"core:window", 158}, {"opener", 7},         {"shell", 10}};
  EXPECT_EQ(per_group, expected);
  for (const auto& m : ms) {
    if (m.group == "core") {
      // The core entries are qualified names of other groups' sets, so they cannot be looked up
      // among core's own permissions. Only their number is checked.
      EXPECT_EQ(m.default_set.size(), 9u);
      continue;
    }
    for (const std::string& id : m.default_set)
      EXPECT_TRUE(m.permissions.contains(id)) << m.group << " " << id;
  }
}

TEST(Permissions, GrantHolds95LocalCommandsForMain) {
  const auto& grant = ctx().permissions.allow_list;
  EXPECT_EQ(grant.commands.size(), 95u);
  std::map<std::string, int> per_group;
  for (const auto& [cmd, grants] : grant.commands) {
    // "plugin:" takes 7 characters. In "plugin:window|title" the bar is at index 13, so 6
    // characters are taken, "window".
    const std::string group = cmd.substr(7, cmd.find('|') - 7);
    ++per_group[group];
    const bool event = group == "event";
    // The event set is resolved twice, once through the core set and once by name, and resolve()
    // keeps both grants.
    EXPECT_EQ(grants.size(), event ? 2u : 1u) << cmd;
    for (const auto& g : grants) {
      EXPECT_EQ(g.context, webframe::ExecutionContext::Local);
      EXPECT_EQ(g.window_patterns, std::vector<std::string>{"main"});
      EXPECT_TRUE(g.webview_patterns.empty());
      EXPECT_FALSE(g.scope_id.has_value());
    }
  }
  const std::map<std::string, int> expected = {{"app", 8},    {"event", 4},   {"image", 5},     {"menu", 22},
                                               {"opener", 2}, {"path", 8},    {"resources", 1}, {"shell", 1},
                                               {"tray", 12},  {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_group, expected);
  ASSERT_TRUE(grant.global_scopes.contains("opener"));
  EXPECT_EQ(grant.global_scopes.at("opener").allow.size(), 4u);
  EXPECT_TRUE(grant.global_scopes.at("opener").deny.empty());
}

// Takes one of the two grants away from the event commands and expects the checker to allow them
// still, so the second grant adds no rights of its own.
TEST(Permissions, EventCommandsWorkWithEitherGrant) {
  // A copy, because the shared context must keep both grants for the other tests.
  webframe::CommandAllowList one = ctx().permissions.allow_list;
  for (auto& [cmd, grants] : one.commands) {
    // Leaves exactly one grant, provided there were two, as the test before this one expects.
    if (cmd.starts_with("plugin:event|")) grants.pop_back();
  }
  const webframe::AccessChecker checker(one);
  for (const char* cmd :
       {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"}) {
    EXPECT_EQ(checker.check(cmd, {"main", true}), std::nullopt) << cmd;
  }
}

TEST(Permissions, AccessCheckTable) {
  struct Case {
    const char* command;
    const char* label;
    bool local;
    bool allowed;
  };
  // The refused rows include near misses: "title " with a trailing space, and the labels "main2"
  // and "" beside "main". They show that command and label are matched whole and not by prefix or
  // after trimming.
  const Case cases[] = {
      {"plugin:window|title", "main", true, true},
      {"plugin:window|is_maximized", "main", true, true},
      {"plugin:window|internal_toggle_maximize", "main", true, true},
      {"plugin:app|version", "main", true, true},
      {"plugin:app|webframe_version", "main", true, true},
      {"plugin:webview|webview_size", "main", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:opener|reveal_item_in_dir", "main", true, true},
      {"plugin:shell|open", "main", true, true},
      {"plugin:tray|new", "main", true, true},
      {"plugin:menu|set_icon", "main", true, true},
      // setters, process start, local paths, leaving the application: never granted
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|toggle_maximize", "main", true, false},
      {"plugin:window|close", "main", true, false},
      {"plugin:webview|set_webview_zoom", "main", true, false},
      {"plugin:app|exit", "main", true, false},
      {"plugin:app|default_window_icon", "main", true, false},
      {"plugin:opener|open_path", "main", true, false},
      {"plugin:shell|execute", "main", true, false},
      {"plugin:shell|spawn", "main", true, false},
      {"plugin:shell|kill", "main", true, false},
      {"plugin:shell|stdin_write", "main", true, false},
      {"plugin:nothing|here", "main", true, false},
      {"plugin:window|title ", "main", true, false},
      // other windows and remote pages
      {"plugin:window|title", "other", true, false},
      {"plugin:window|title", "main2", true, false},
      {"plugin:window|title", "", true, false},
      {"plugin:window|title", "main", false, false},
      {"plugin:event|listen", "main", false, false},
      {"plugin:opener|open_url", "main", false, false},
  };
  const auto& checker = ctx().permissions.checker;
  for (const Case& c : cases) {
    // The checker returns a refusal, so an empty optional means that the command is allowed.
    const auto refusal = checker.check(c.command, {c.label, c.local});
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.command << " label=" << c.label << " local=" << c.local;
  }
}

TEST(Permissions, OpenerScope) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/a?b=1", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:someone@example.org", true},
      {"tel:+861012345678", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/true", false},
      {"ftp://example.org", false},
      {"HTTPS://example.org", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ctx().permissions.checker.opener_url_allowed(c.url), c.allowed) << c.url;
}

TEST(Commands, QueriesAnswerFromTheContextAndTheWindow) {
  Bridge b(ctx());
  EXPECT_EQ(b.call("plugin:app|name").value, "Torvanel");
  EXPECT_EQ(b.call("plugin:app|version").value, "2.0.13");
  EXPECT_EQ(b.call("plugin:app|identifier").value, "com.halvoran.hospital");
  EXPECT_EQ(b.call("plugin:app|webframe_version").value, std::string(webframe::kFrameworkVersion));
  EXPECT_EQ(b.call("plugin:app|supports_multiple_windows").value, false);
  EXPECT_EQ(b.call("plugin:window|title").value, "Torvanel");
  EXPECT_EQ(b.call("plugin:window|inner_size").value, (nlohmann::json{{"width", 2160}, {"height", 1350}}));
  EXPECT_EQ(b.call("plugin:window|get_all_windows").value, nlohmann::json::array({"main"}));
  EXPECT_EQ(b.call("plugin:window|current_monitor").value["name"], "HDMI-1");
  EXPECT_EQ(b.call("plugin:window|monitor_from_point", {{"x", 100}, {"y", 100}}).value["name"], "HDMI-1");
  // A point left of the monitor is no error: the value is null, while (100, 100) finds the
  // monitor.
  EXPECT_TRUE(b.call("plugin:window|monitor_from_point", {{"x", -5}, {"y", 100}}).value.is_null());
  EXPECT_EQ(b.call("plugin:webview|webview_position").value, (nlohmann::json{{"x", 0}, {"y", 0}}));
  EXPECT_TRUE(b.call("plugin:webview|internal_toggle_devtools").ok);
  EXPECT_TRUE(b.call("plugin:window|internal_toggle_maximize").ok);
  // Exactly one toggle must have reached the window; the queries before it must not have caused
  // another.
  EXPECT_EQ(b.window.toggles, 1);
  EXPECT_FALSE(b.call("plugin:window|title", {{"label", "other"}}).ok);
}

TEST(Commands, RefusedCommandsDoNothing) {
  Bridge b(ctx());
  // Reading the title is granted and setting it is not. The call answers with an error text, and
  // the query below shows that the title stayed as it was.
  const auto r = b.call("plugin:window|set_title", {{"value", "x"}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.value.is_string());
  EXPECT_EQ(b.call("plugin:window|title").value, "Torvanel");
  EXPECT_FALSE(b.call("plugin:shell|execute", {{"program", "sh"}}).ok);
  EXPECT_FALSE(b.call("plugin:opener|open_path", {{"path", "/etc"}}).ok);
  // The same title query succeeds above; the false as third argument is what turns it into a
  // refusal.
  EXPECT_FALSE(b.call("plugin:window|title", nlohmann::json::object(), false).ok);
  EXPECT_TRUE(b.launcher.opened.empty());
}

TEST(Commands, OpenerAndShellOpenThroughTheLauncher) {
  struct Case {
    const char* command;
    const char* arg;
    const char* target;
    bool opens;
  };
  // The shell's open applies a rule of its own to the path: two letters after "mailto:" pass,
  // while a single letter or a leading percent escape is refused.
  const Case cases[] = {
      {"plugin:opener|open_url", "url", "https://example.org/", true},
      {"plugin:opener|open_url", "url", "file:///etc/passwd", false},
      {"plugin:opener|open_url", "url", "javascript:alert(1)", false},
      {"plugin:shell|open", "path", "mailto:ab", true},
      {"plugin:shell|open", "path", "mailto:a", false},
      {"plugin:shell|open", "path", "mailto:%41b", false},
      {"plugin:shell|open", "path", "https://example.org", true},
      {"plugin:shell|open", "path", "file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    // A new bridge per row, so the launcher's list holds nothing from earlier rows and can be
    // compared as a whole.
    Bridge b(ctx());
    const auto r = b.call(c.command, {{c.arg, c.target}});
    EXPECT_EQ(r.ok, c.opens) << c.command << " " << c.target;
    EXPECT_EQ(b.launcher.opened, c.opens ? std::vector<std::string>{c.target} : std::vector<std::string>{});
  }
  Bridge b(ctx());
  // The URL alone would be accepted; the added "with" argument makes the call fail.
  EXPECT_FALSE(b.call("plugin:opener|open_url", {{"url", "https://example.org"}, {"with", "firefox"}}).ok);
  EXPECT_TRUE(b.call("plugin:opener|reveal_item_in_dir", {{"paths", "/tmp/a.txt"}}).ok);
  // The outer list has one entry per call and the inner one holds its paths, so the single string
  // given as "paths" must arrive as a list of one.
  EXPECT_EQ(b.launcher.revealed, (std::vector<std::vector<std::string>>{{"/tmp/a.txt"}}));
}

// The grant includes the tray commands, so these calls pass the access check and the failure has
// to come from the command itself. The text is checked to tell this answer from a refusal.
TEST(Commands, TrayAnswersThatThereIsNoTray) {
  Bridge b(ctx());
  for (const char* cmd : {"plugin:tray|new", "plugin:tray|set_tooltip", "plugin:tray|get_by_id"}) {
    const auto r = b.call(cmd);
    EXPECT_FALSE(r.ok) << cmd;
    EXPECT_NE(r.value.get<std::string>().find("no tray"), std::string::npos);
  }
}

}  // namespace

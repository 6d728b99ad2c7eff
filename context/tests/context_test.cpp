#include <gtest/gtest.h>

#include <set>

#include "context/app_context.h"
#include "context/asset_provider.h"
#include "context/settings.h"
#include "fakes.h"

namespace {

using webframe::testing::Bridge;

const webframe::AppContext& ctx() {
  static const webframe::AppContext c = torvanel::build_app_context(torvanel::embedded_asset_provider());
  return c;
}

TEST(AppContext, ConfigurationAndPackage) {
  const webframe::AppContext& c = ctx();
  EXPECT_EQ(c.config.product_name, "Torvanel");
  EXPECT_EQ(c.config.version, "2.0.13");
  EXPECT_EQ(c.config.identifier, "com.halvoran.hospital");
  EXPECT_TRUE(c.config.csp_modification);
  EXPECT_TRUE(c.config.with_global_api);
  EXPECT_FALSE(c.config.freeze_prototype);
  EXPECT_FALSE(c.config.dev_csp.has_value());
  EXPECT_EQ(c.config.dev_url.port, 9001);
  EXPECT_EQ(c.config.frontend_dist, "../dist");
  EXPECT_EQ(c.config.bundle_icons.size(), 5u);
  EXPECT_EQ(c.package.name, "Torvanel");
  EXPECT_EQ(c.package.version.to_string(), "2.0.13");
  EXPECT_EQ(c.package.version.major, 2u);
  EXPECT_EQ(c.package.version.patch, 13u);
  EXPECT_TRUE(c.package.version.pre.empty() && c.package.version.build.empty());
  EXPECT_EQ(c.package.authors, "Halvoran科技");
  EXPECT_EQ(c.package.package_name, "carrowind");
  ASSERT_TRUE(c.default_window_icon.has_value());
  EXPECT_EQ(c.default_window_icon->width, 32u);
  EXPECT_EQ(c.default_window_icon->height, 32u);
  EXPECT_EQ(c.default_window_icon->rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(c.page_api_scripts.scripts.size(), 3u);
}

TEST(AppContext, FailingBuilderThrows) {
  EXPECT_ANY_THROW(torvanel::build_failing_app_context(torvanel::embedded_asset_provider()));
}

TEST(AppContext, PolicyTextHasTheEightDirectivesInOrder) {
  using namespace torvanel::settings;
  const std::string api(kMakerApiHost), site(kMakerSiteHost);
  const std::string expected =
      "default-src 'self'; script-src 'self' 'unsafe-inline' " + std::string(kMapScriptHost) + " " +
      std::string(kEditorHost) + " " + std::string(kMapStyleHost) + "; style-src 'self' 'unsafe-inline' " +
      std::string(kMapStyleHost) + "; img-src 'self' data: https: http: asset:; connect-src 'self' https://" +
      api + " http://" + api + " " + std::string(kBusinessServer) +
      " http://127.0.0.1:18888 http://127.0.0.1:18889 ws://127.0.0.1:18889 ws://localhost:18889; font-src "
      "'self' "
      "data: asset:; frame-src 'self' https://" +
      site + " http://" + site + "; child-src 'self' https://" + site + " http://" + site + ";";
  EXPECT_EQ(ctx().config.csp, expected);
  EXPECT_EQ(api.find('/'), std::string::npos) << "the maker's API setting is a host, not an origin";
}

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
      if (id == "allow-default-urls") continue;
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
    const std::string group = cmd.substr(7, cmd.find('|') - 7);
    ++per_group[group];
    const bool event = group == "event";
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

TEST(Permissions, EventCommandsWorkWithEitherGrant) {
  webframe::CommandAllowList one = ctx().permissions.allow_list;
  for (auto& [cmd, grants] : one.commands) {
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
  EXPECT_TRUE(b.call("plugin:window|monitor_from_point", {{"x", -5}, {"y", 100}}).value.is_null());
  EXPECT_EQ(b.call("plugin:webview|webview_position").value, (nlohmann::json{{"x", 0}, {"y", 0}}));
  EXPECT_TRUE(b.call("plugin:webview|internal_toggle_devtools").ok);
  EXPECT_TRUE(b.call("plugin:window|internal_toggle_maximize").ok);
  EXPECT_EQ(b.window.toggles, 1);
  EXPECT_FALSE(b.call("plugin:window|title", {{"label", "other"}}).ok);
}

TEST(Commands, RefusedCommandsDoNothing) {
  Bridge b(ctx());
  const auto r = b.call("plugin:window|set_title", {{"value", "x"}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.value.is_string());
  EXPECT_EQ(b.call("plugin:window|title").value, "Torvanel");
  EXPECT_FALSE(b.call("plugin:shell|execute", {{"program", "sh"}}).ok);
  EXPECT_FALSE(b.call("plugin:opener|open_path", {{"path", "/etc"}}).ok);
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
    Bridge b(ctx());
    const auto r = b.call(c.command, {{c.arg, c.target}});
    EXPECT_EQ(r.ok, c.opens) << c.command << " " << c.target;
    EXPECT_EQ(b.launcher.opened, c.opens ? std::vector<std::string>{c.target} : std::vector<std::string>{});
  }
  Bridge b(ctx());
  EXPECT_FALSE(b.call("plugin:opener|open_url", {{"url", "https://example.org"}, {"with", "firefox"}}).ok);
  EXPECT_TRUE(b.call("plugin:opener|reveal_item_in_dir", {{"paths", "/tmp/a.txt"}}).ok);
  EXPECT_EQ(b.launcher.revealed, (std::vector<std::vector<std::string>>{{"/tmp/a.txt"}}));
}

TEST(Commands, TrayAnswersThatThereIsNoTray) {
  Bridge b(ctx());
  for (const char* cmd : {"plugin:tray|new", "plugin:tray|set_tooltip", "plugin:tray|get_by_id"}) {
    const auto r = b.call(cmd);
    EXPECT_FALSE(r.ok) << cmd;
    EXPECT_NE(r.value.get<std::string>().find("no tray"), std::string::npos);
  }
}

}  // namespace

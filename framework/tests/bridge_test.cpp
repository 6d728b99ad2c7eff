/*
 * Checks the route a page's call takes from raw text to an answer: parsing the message, checking
 * the permission, running the command, and building the script that carries values back. The first
 * three tests use the parser, the script builders and the event bus directly. The Commands tests
 * make a context with open_context, wrap it in a Bridge and go through its call method, which
 * starts from a ready message and so skips the text parser. The context must outlive the Bridge,
 * which keeps a reference to it. Steps within a test share one bridge, so order matters wherever
 * an earlier answer feeds a later call.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fakes.h"
#include "webframe/bridge.h"
#include "webframe/context.h"

namespace {

using json = nlohmann::json;
using webframe::testing::Bridge;

// Feeds the parser good and bad texts and checks only whether a message comes out; the fields
// themselves are checked after the table.
TEST(ParseInvoke, Table) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The callback rows show the range of an id: a non-negative integer that JavaScript can hold
  // exactly, so 9007199254740991 (2^53 - 1) passes and one more fails. The payload may be absent,
  // null or an object, but not an array. Broken or empty text must give an empty result, not an
  // exception.
  const Case cases[] = {
      {R"({"cmd":"plugin:window|title","callback":1,"error":2,"payload":{}})", true},
      {R"({"cmd":"plugin:window|title","callback":1,"error":2})", true},
      {R"({"cmd":"plugin:window|title","callback":1,"error":2,"payload":null})", true},
      {R"({"cmd":"x","callback":9007199254740991,"error":0})", true},
      {R"({"cmd":"x","callback":9007199254740992,"error":0})", false},
      {R"({"cmd":"x","callback":-1,"error":2})", false},
      {R"({"cmd":"x","callback":1.5,"error":2})", false},
      {R"({"cmd":"x","callback":"1","error":2})", false},
      {R"({"cmd":"","callback":1,"error":2})", false},
      {R"({"cmd":7,"callback":1,"error":2})", false},
      {R"({"cmd":"x","callback":1})", false},
      {R"({"cmd":"x","callback":1,"error":2,"payload":[1]})", false},
      {R"([1,2])", false},
      {R"({"cmd":)", false},
      {"", false},
  };
  // Streaming the text makes a failing row name itself, since one assertion serves the whole
  // table.
  for (const Case& c : cases) EXPECT_EQ(webframe::parse_invoke(c.text).has_value(), c.valid) << c.text;
  // Callback and error get different numbers so that a swap of the two fields would show. The pipe
  // in cmd must come through unsplit.
  const auto m = webframe::parse_invoke(R"({"cmd":"a|b","callback":3,"error":4,"payload":{"k":1}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cmd, "a|b");
  EXPECT_EQ(m->callback, 3u);
  EXPECT_EQ(m->error, 4u);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(m->payload, (json{{"k", 1}}));
}

// Values reach the page as source text that is evaluated, so a value must stay inside its string
// literal whatever characters it holds.
TEST(CallbackScript, ValuesCannotBreakOutOfTheScript) {
  EXPECT_EQ(webframe::callback_script(7, "Torvanel"),
            "window.__WEBFRAME_INTERNALS__.runCallback(7, \"Torvanel\")");
  // Mixes a closing script tag, the line separator U+2028, a quote that would end the literal, and
  // a non-ASCII letter.
  const std::string s = webframe::callback_script(1, "</script>\u2028\"); alert(1); (\"中");
  EXPECT_EQ(s.find('\n'), std::string::npos);
  // The loop variable is unsigned because a plain char may be signed, and bytes from 0x80 up would
  // then be negative and pass the comparison.
  for (unsigned char c : s) EXPECT_LT(c, 0x80) << s;  // non-ASCII escaped
  // Looks for the quotes with a backslash in front of them, which proves that the alert text is
  // still part of the string.
  EXPECT_NE(s.find("\\\"); alert(1); (\\\""), std::string::npos);
  // Invalid UTF-8 in a value does not throw.
  EXPECT_NO_THROW(webframe::callback_script(1, std::string("\xff")));
}

// Follows three listeners of one window through removal by id and then removal by window.
TEST(EventBus, ListenUnlistenAndDropWindow) {
  webframe::EventBus bus;
  // Same event and window, different handlers: these are two separate listeners with their own
  // ids, not a replacement.
  const auto a = bus.listen("home-open-external", "main", 11);
  const auto b = bus.listen("home-open-external", "main", 12);
  bus.listen("other", "main", 13);
  EXPECT_NE(a, b);
  EXPECT_EQ(bus.listeners_of("home-open-external").size(), 2u);
  // Removal needs the event and the id to match. The id here is real but belongs to the other
  // event.
  bus.unlisten("other", a);  // wrong event: nothing removed
  EXPECT_EQ(bus.listeners_of("home-open-external").size(), 2u);
  bus.unlisten("home-open-external", a);
  // Fatal on purpose: the next line indexes the first element and must not run on an empty list.
  ASSERT_EQ(bus.listeners_of("home-open-external").size(), 1u);
  EXPECT_EQ(bus.listeners_of("home-open-external")[0].handler, 12u);
  // One call clears the window's listeners under both events, including the one that was never
  // unlistened.
  bus.drop_window("main");
  EXPECT_TRUE(bus.listeners_of("home-open-external").empty());
  EXPECT_TRUE(bus.listeners_of("other").empty());
  // The values 5 and 42 tell the two numbers apart in the script: the handler 42 is the callback
  // to run, while the listener's id 5 travels inside the event object.
  const webframe::EventBus::Listener l{5, "e", "main", 42};
  EXPECT_EQ(
      webframe::event_script(l, "e", "https://x"),
      "window.__WEBFRAME_INTERNALS__.runCallback(42, {\"event\":\"e\",\"id\":5,\"payload\":\"https://x\"})");
}

// A context that grants every command of the groups under test to "main".
webframe::AppContext open_context() {
  webframe::AppContext ctx;
  ctx.config.product_name = "App";
  // The identifier becomes a path component in PathOperations, for example /data/org.example.app,
  // so changing it breaks the expected values there.
  ctx.config.identifier = "org.example.app";
  webframe::CommandAllowList grant;
  // Commands left out of this list are refused; UngrantedAndUnknownCommandsFail relies on
  // plugin:window|title being absent.
  for (const char* cmd : {"plugin:event|listen",
                          "plugin:event|unlisten",
                          "plugin:event|emit",
                          "plugin:event|emit_to",
                          "plugin:path|resolve_directory",
                          "plugin:path|resolve",
                          "plugin:path|normalize",
                          "plugin:path|join",
                          "plugin:path|dirname",
                          "plugin:path|extname",
                          "plugin:path|basename",
                          "plugin:path|is_absolute",
                          "plugin:image|new",
                          "plugin:image|from_bytes",
                          "plugin:image|from_path",
                          "plugin:image|rgba",
                          "plugin:image|size",
                          "plugin:resources|close",
                          "plugin:menu|new",
                          "plugin:menu|append",
                          "plugin:menu|insert",
                          "plugin:menu|items",
                          "plugin:menu|get",
                          "plugin:menu|remove_at",
                          "plugin:menu|text",
                          "plugin:menu|set_text",
                          "plugin:menu|is_checked",
                          "plugin:menu|set_checked",
                          "plugin:menu|popup",
                          "plugin:menu|set_icon",
                          "plugin:app|register_listener",
                          "plugin:app|remove_listener"}) {
    // Each command gets a single grant, for local content in the window labelled main. A call with
    // another label or a non-local origin therefore fails, even for a listed command.
    grant.commands[cmd] = {{webframe::ExecutionContext::Local, {"main"}, {}, {}}};
  }
  // The checker is built after the loop, when the grant is complete.
  ctx.permissions.checker = webframe::AccessChecker(grant);
  return ctx;
}

// Runs the event commands end to end, looking at the bus for listeners and at the bridge's emitted
// list for what was sent.
TEST(Commands, EventsReachListenersAndNamesAreChecked) {
  const webframe::AppContext ctx = open_context();
  Bridge b(ctx);
  // The answer's value is the listener id, which the unlisten call below hands back as eventId.
  const auto id = b.call("plugin:event|listen",
                         {{"event", "home-open-external"}, {"target", {{"kind", "Any"}}}, {"handler", 9}});
  ASSERT_TRUE(id.ok);
  ASSERT_EQ(b.events.listeners_of("home-open-external").size(), 1u);
  EXPECT_EQ(b.events.listeners_of("home-open-external")[0].handler, 9u);
  EXPECT_TRUE(b.call("plugin:event|emit", {{"event", "home-open-external"}, {"payload", "https://x"}}).ok);
  // Addressing a window that does not exist here still counts as success.
  EXPECT_TRUE(
      b.call("plugin:event|emit_to", {{"target", {{"kind", "Window"}, {"label", "other"}}}, {"event", "e"}})
          .ok);
  EXPECT_TRUE(
      b.call("plugin:event|emit_to", {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", "e"}})
          .ok);
  // Three sends succeeded but only two were recorded, so ok means the command was accepted, not
  // that the event went out to a window.
  ASSERT_EQ(b.emitted.size(), 2u);
  EXPECT_EQ(b.emitted[0].first, "home-open-external");
  EXPECT_EQ(b.emitted[0].second, "https://x");
  EXPECT_EQ(b.emitted[1].first, "e");
  EXPECT_TRUE(b.call("plugin:event|unlisten", {{"event", "home-open-external"}, {"eventId", id.value}}).ok);
  EXPECT_TRUE(b.events.listeners_of("home-open-external").empty());
  // Event names must not be empty and must not hold a space, a semicolon or a non-ASCII letter.
  for (const char* bad : {"", "has space", "a;b", "ü"}) {
    EXPECT_FALSE(b.call("plugin:event|emit", {{"event", bad}}).ok) << bad;
  }
  EXPECT_FALSE(b.call("plugin:event|listen", {{"event", "x"}}).ok) << "missing handler";
  EXPECT_TRUE(b.call("plugin:app|register_listener", {{"event", "back"}, {"handler", 3}}).ok);
  // App listeners are removed by event and handler, unlike unlisten, which takes the id. The check
  // below uses the prefixed name app:back.
  EXPECT_TRUE(b.call("plugin:app|remove_listener", {{"event", "back"}, {"handler", 3}}).ok);
  EXPECT_TRUE(b.events.listeners_of("app:back").empty());
}

// Runs the path commands through a table, then checks the directories that depend on environment
// variables.
TEST(Commands, PathOperations) {
  const webframe::AppContext ctx = open_context();
  Bridge b(ctx);
  struct Case {
    // The part after the pipe; the loop adds the plugin prefix.
    const char* command;
    json args;
    json expected;  // null: the command fails
  };
  // Normalising /a/./b/../c/ drops the dot, lets .. cancel b and removes the last slash, giving
  // /a/c. The join and resolve rows show their difference: join keeps going through an absolute
  // part, so /a and /b give /a/b, while resolve starts again at the last absolute one, so /a, b,
  // /c, d give /c/d.
  const Case cases[] = {
      {"normalize", {{"path", "/a/./b/../c/"}}, "/a/c"},
      {"normalize", {{"path", ""}}, "."},
      {"join", {{"paths", {"a", "b/", "../c"}}}, "a/c"},
      {"join", {{"paths", {"/a", "/b"}}}, "/a/b"},
      {"resolve", {{"paths", {"/a", "b", "/c", "d"}}}, "/c/d"},
      {"dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"dirname", {{"path", "/"}}, nullptr},
      {"extname", {{"path", "/a/b.tar.gz"}}, "gz"},
      {"extname", {{"path", "/a/b"}}, nullptr},
      {"basename", {{"path", "/a/b.txt"}}, "b.txt"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "b"},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a"}}, false},
      {"resolve_directory", {{"directory", 0}}, nullptr},
      {"resolve_directory", {{"directory", 99}}, nullptr},
      {"resolve_directory", {{"directory", 14}, {"path", "/etc"}}, nullptr},  // only relative below a base
  };
  for (const Case& c : cases) {
    const auto r = b.call(std::string("plugin:path|") + c.command, c.args);
    // A null expectation stands for failure, which keeps it apart from false, a valid answer of
    // is_absolute.
    if (c.expected.is_null()) {
      EXPECT_FALSE(r.ok) << c.command << " " << c.args;
    } else {
      EXPECT_TRUE(r.ok) << c.command << " " << c.args << " " << r.value;
      EXPECT_EQ(r.value, c.expected) << c.command << " " << c.args;
    }
  }
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_DATA_HOME", "/data", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  // The context and bridge were made before the variables were set, so the directories must be
  // looked up at call time for these checks to hold.
  EXPECT_EQ(b.call("plugin:path|resolve_directory", {{"directory", 21}}).value, "/home/someone");  // Home
  EXPECT_EQ(b.call("plugin:path|resolve_directory", {{"directory", 14}}).value,
            "/data/org.example.app");  // AppData
  // With XDG_CONFIG_HOME unset the base falls back to .config below HOME; the identifier and then
  // the relative path are appended.
  EXPECT_EQ(b.call("plugin:path|resolve_directory", {{"directory", 13}, {"path", "x.json"}}).value,
            "/home/someone/.config/org.example.app/x.json");  // AppConfig
}

// Follows an image through the resource table: created, read through its rid, closed, and then
// unknown.
TEST(Commands, ImagesAndResources) {
  const webframe::AppContext ctx = open_context();
  Bridge b(ctx);
  // Two by one pixels at four bytes each need exactly eight values.
  const auto rid =
      b.call("plugin:image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(rid.ok);
  EXPECT_EQ(b.call("plugin:image|size", {{"rid", rid.value}}).value, (json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(b.call("plugin:image|rgba", {{"rid", rid.value}}).value, (json{1, 2, 3, 4, 5, 6, 7, 8}));
  // Three values cannot fill the eight bytes that 2 x 1 pixels need.
  EXPECT_FALSE(b.call("plugin:image|new", {{"rgba", {1, 2, 3}}, {"width", 2}, {"height", 1}}).ok);
  // The length is right for one pixel, so the failure comes from 256, which does not fit in a
  // byte.
  EXPECT_FALSE(b.call("plugin:image|new", {{"rgba", {256, 0, 0, 0}}, {"width", 1}, {"height", 1}}).ok);
  EXPECT_TRUE(b.call("plugin:resources|close", {{"rid", rid.value}}).ok);
  // After the close the rid no longer leads to an image, so the same call that worked above must
  // fail.
  EXPECT_FALSE(b.call("plugin:image|size", {{"rid", rid.value}}).ok);

  // The path is glued together from string literals, so the build has to define
  // TORVANEL_SOURCE_DIR as a quoted string.
  const auto icon = b.call("plugin:image|from_path", {{"path", TORVANEL_SOURCE_DIR "/icons/32x32.png"}});
  ASSERT_TRUE(icon.ok) << icon.value;
  EXPECT_EQ(b.call("plugin:image|size", {{"rid", icon.value}}).value, (json{{"width", 32}, {"height", 32}}));
  const auto not_png = b.call("plugin:image|from_bytes", {{"bytes", {0xff, 0xd8, 0xff}}});
  EXPECT_FALSE(not_png.ok);
  // On failure the value holds the error text, and this one must mention PNG.
  EXPECT_NE(not_png.value.get<std::string>().find("PNG"), std::string::npos);
  EXPECT_FALSE(b.call("plugin:image|from_path", {{"path", "/nonexistent/x.png"}}).ok);
}

// Builds a menu with two entries, then reads, changes and removes them by resource id.
TEST(Commands, MenusLiveInTheResourceTable) {
  const webframe::AppContext ctx = open_context();
  Bridge b(ctx);
  const auto menu = b.call("plugin:menu|new", {{"kind", "Menu"}, {"options", json::object()}});
  ASSERT_TRUE(menu.ok);
  const auto item =
      b.call("plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"id", "save"}, {"text", "Save"}}}});
  const auto check =
      b.call("plugin:menu|new", {{"kind", "Check"}, {"options", {{"text", "Wrap"}, {"checked", true}}}});
  ASSERT_TRUE(item.ok && check.ok);
  EXPECT_EQ(item.value[1], "save");
  // The answer to a new menu object is an array with the rid first and the item's id second. The
  // rids are taken out here for use as arguments below.
  const json m = menu.value[0], i = item.value[0], c = check.value[0];
  // An entry to add is a pair of rid and kind. The rid comes first and is no string, so the JSON
  // library reads the pair as an array rather than as an object member.
  EXPECT_TRUE(b.call("plugin:menu|append", {{"rid", m}, {"kind", "Menu"}, {"items", {{i, "MenuItem"}}}}).ok);
  // Position 0 puts the check item in front of Save, which the order checks below depend on.
  EXPECT_TRUE(
      b.call("plugin:menu|insert", {{"rid", m}, {"kind", "Menu"}, {"items", {{c, "Check"}}}, {"position", 0}})
          .ok);
  // Position 9 lies past the end of a two-entry menu; it must fail and leave the menu as it was.
  EXPECT_FALSE(
      b.call("plugin:menu|insert", {{"rid", m}, {"kind", "Menu"}, {"items", {{c, "Check"}}}, {"position", 9}})
          .ok);
  const auto items = b.call("plugin:menu|items", {{"rid", m}, {"kind", "Menu"}});
  ASSERT_EQ(items.value.size(), 2u);
  EXPECT_EQ(items.value[0][0], c);
  EXPECT_EQ(items.value[1][1], "save");
  EXPECT_EQ(b.call("plugin:menu|get", {{"rid", m}, {"kind", "Menu"}, {"id", "save"}}).value[0], i);
  // An unknown id gives a null value.
  EXPECT_TRUE(b.call("plugin:menu|get", {{"rid", m}, {"kind", "Menu"}, {"id", "nope"}}).value.is_null());
  EXPECT_TRUE(b.call("plugin:menu|set_text", {{"rid", i}, {"kind", "MenuItem"}, {"text", "保存"}}).ok);
  EXPECT_EQ(b.call("plugin:menu|text", {{"rid", i}, {"kind", "MenuItem"}}).value, "保存");
  EXPECT_EQ(b.call("plugin:menu|is_checked", {{"rid", c}, {"kind", "Check"}}).value, true);
  EXPECT_TRUE(b.call("plugin:menu|set_checked", {{"rid", c}, {"kind", "Check"}, {"checked", false}}).ok);
  EXPECT_EQ(b.call("plugin:menu|is_checked", {{"rid", c}, {"kind", "Check"}}).value, false);
  // The rid is valid, but a plain menu item has no checked state.
  EXPECT_FALSE(b.call("plugin:menu|is_checked", {{"rid", i}, {"kind", "MenuItem"}}).ok);
  EXPECT_TRUE(b.call("plugin:menu|popup", {{"rid", m}, {"kind", "Menu"}}).ok);
  // No step of this test created a resource with the number 999.
  EXPECT_FALSE(b.call("plugin:menu|set_icon", {{"rid", i}, {"kind", "MenuItem"}, {"icon", 999}}).ok);
  // Removal answers with the removed entry, which is the check item put at position 0 above.
  EXPECT_EQ(b.call("plugin:menu|remove_at", {{"rid", m}, {"kind", "Menu"}, {"position", 0}}).value[0], c);
  EXPECT_EQ(b.call("plugin:menu|items", {{"rid", m}, {"kind", "Menu"}}).value.size(), 1u);
  EXPECT_FALSE(b.call("plugin:menu|new", {{"kind", "Bogus"}}).ok);
  EXPECT_FALSE(b.call("plugin:menu|text", {{"rid", 12345}, {"kind", "MenuItem"}}).ok);
}

// Each of the first three calls misses the grant in one way: a command not on the list, a
// non-local origin, and another window label.
TEST(Commands, UngrantedAndUnknownCommandsFail) {
  const webframe::AppContext ctx = open_context();
  Bridge b(ctx);
  EXPECT_FALSE(b.call("plugin:window|title").ok);
  EXPECT_FALSE(b.call("plugin:path|join", {{"paths", {"a"}}}, false).ok);
  EXPECT_FALSE(b.call("plugin:path|join", {{"paths", {"a"}}}, true, "other").ok);
  EXPECT_FALSE(b.call("plugin:path|join", {{"paths", "a"}}).ok) << "mistyped arguments fail, not throw";
}

}  // namespace

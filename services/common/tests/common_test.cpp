/*
 * Tests the shared service library from its pure functions up to a running server. The early tests
 * call the encryption, password, query, download, router and multipart functions directly.
 * StoreTest gives each test a database path in a new temporary directory. ServerTest runs a real
 * server on a background thread and talks to it through the test client, so its log and its start
 * flag are shared between threads and guarded. Its TearDown joins that thread, so a test that
 * joins it early must leave another joinable one behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "common/crypto.h"
#include "common/envelope.h"
#include "common/http.h"
#include "common/multipart.h"
#include "common/store.h"
#include "test_client.h"

namespace {

using svc::Json;

TEST(Aes, SharedVectorsMatchBothWays) {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/aes_vectors.json");
  Json vectors = Json::parse(in);
  // Without a minimum, an empty vector file would pass with nothing checked.
  ASSERT_GE(vectors.size(), 4u);
  for (const auto& v : vectors) {
    std::string key = v["key"], plain = v["plaintext"], cipher = v["ciphertext"];
    // A failed call becomes "?", so it shows up as an ordinary mismatch instead of a read of an
    // empty optional.
    EXPECT_EQ(svc::aesEcbEncryptBase64(plain, key).value_or("?"), cipher) << plain;
    EXPECT_EQ(svc::aesEcbDecryptBase64(cipher, key).value_or("?"), plain) << plain;
  }
}

TEST(Aes, RejectsBadKeysAndBadText) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  auto c = svc::aesEcbEncryptBase64("secret", key);
  ASSERT_TRUE(c);
  // A 36-character uuid is no AES key length.
  EXPECT_FALSE(svc::aesEcbEncryptBase64("x", "123e4567-e89b-12d3-a456-426614174000"));
  // A wrong key may be refused or may yield other text, since broken padding can look valid by
  // chance. Both are accepted; only getting the original text back fails.
  EXPECT_FALSE(svc::aesEcbDecryptBase64(*c, "ffffffffffffffffffffffffffffffff").value_or("") == "secret");
  // "AAAA" is well-formed base64 but decodes to three bytes, less than one 16-byte AES block. The
  // empty string must be refused as well, not read as an empty plaintext.
  for (const char* bad : {"", "not base64!", "AAAA", "%%%%"})
    EXPECT_FALSE(svc::aesEcbDecryptBase64(bad, key)) << bad;
}

TEST(Password, HashIsSaltedAndVerifies) {
  auto a = svc::hashPassword("Torvanel@2026", 1000);
  auto b = svc::hashPassword("Torvanel@2026", 1000);
  // The same password gives two different hashes, so stored hashes cannot be compared with each
  // other; checking has to go through verifyPassword.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("Torvanel"), std::string::npos);
  EXPECT_TRUE(svc::verifyPassword("Torvanel@2026", a));
  EXPECT_FALSE(svc::verifyPassword("torvanel@2026", a));
  // A stored value that is not in the hash format answers false and does not throw.
  EXPECT_FALSE(svc::verifyPassword("x", "plain-text"));
}

TEST(Query, DecodesLeniently) {
  // In order: a plus is a space, percent escapes are UTF-8 bytes, a stray percent sign stays as it
  // is, a [] suffix is cut from the key, and an empty value still counts as present.
  struct Case {
    const char* in;
    const char* key;
    const char* value;
  } cases[] = {
      {"startTime=2026-01-05+09:30:00", "startTime", "2026-01-05 09:30:00"},
      {"name=%E5%86%85%E7%A7%91", "name", "内科"},
      {"q=100%", "q", "100%"},
      {"ids[]=3&x=1", "ids", "3"},
      {"empty=", "empty", ""},
  };
  for (const auto& c : cases) {
    auto q = svc::parseQuery(c.in);
    // Stops here when the key is missing, because the next line dereferences what find returns.
    ASSERT_TRUE(q.count(c.key)) << c.in;
    EXPECT_EQ(q.find(c.key)->second, c.value) << c.in;
  }
}

TEST(Download, ContentDispositionCarriesUtf8Name) {
  // The plain filename is an ASCII fallback with one underscore per byte: three Chinese characters
  // of three UTF-8 bytes each give nine. The filename* part carries the real name,
  // percent-encoded.
  EXPECT_EQ(svc::contentDisposition("结算单 1.pdf"),
            "attachment; filename=\"_________ 1.pdf\"; filename*=utf-8''%E7%BB%93%E7%AE%97%E5%8D%95%201.pdf");
  // rfind with position 0 is a prefix test. The quote has to be replaced because it would end the
  // quoted name early.
  EXPECT_EQ(svc::contentDisposition("a\"b;.txt").rfind("attachment; filename=\"a_b_.txt\"; ", 0), 0u);
}

TEST(Router, RefusesASecondRegistrationOfOneRoute) {
  svc::Router router;
  auto none = [](svc::Request&) { return svc::ok(nullptr); };
  router.add("GET", "/things/:id", none);
  router.add("POST", "/things/:id", none);  // another method
  router.add("GET", "/things/:id/parts", none);
  router.add("GET", "/things/*", none);  // a rest capture is a pattern of its own
  // The name of a parameter does not make a route different: /things/:name matches the same paths
  // as /things/:id and is refused as its duplicate.
  for (const char* twice : {"/things/:id", "/things/:name", "/things/*"}) {
    try {
      router.add("GET", twice, none);
      ADD_FAILURE() << twice << " was accepted twice";
    } catch (const std::logic_error& e) {
      // The error must name the method and the path as given in the second call, so that the
      // offending registration can be found.
      EXPECT_NE(std::string(e.what()).find(std::string("GET ") + twice), std::string::npos) << e.what();
    }
  }
}

TEST(Multipart, ParsesFieldsAndFiles) {
  // The file's data ends in a line break and --X, the beginning of the delimiter --XyZ. A parser
  // that stops at a partial match would cut the data short; the check on the second part's data
  // below catches that.
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\navatar\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\nContent-Type: "
      "image/png\r\n\r\n"
      "\x89PNG\r\n--X\r\n--XyZ--\r\n";
  auto parts = svc::parseMultipart("multipart/form-data; boundary=XyZ", body);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].data, "avatar");
  EXPECT_EQ((*parts)[1].fileName, "a.png");
  EXPECT_EQ((*parts)[1].data, "\x89PNG\r\n--X");
  // Refused as a whole: first a type without a boundary, then a body whose closing delimiter never
  // comes.
  EXPECT_FALSE(svc::parseMultipart("multipart/form-data", body));
  EXPECT_FALSE(svc::parseMultipart("multipart/form-data; boundary=XyZ", "--XyZ\r\nno end"));
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes running at the same time out of each other's
    // database.
    dir_ = std::filesystem::temp_directory_path() / ("svc-store-" + svc::randomHex(6));
    std::filesystem::create_directories(dir_);
  }
  // Runs after the test body has ended, so a Store local to the test is already destroyed when its
  // files are removed.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "t.db").string(); }
  std::filesystem::path dir_;
};

TEST_F(StoreTest, MigrationsRunOnceAndInOrder) {
  std::vector<std::string> m = {svc::DocStore::schema(), "CREATE TABLE extra (x INTEGER)"};
  {
    // The inner block closes this store before the file is opened again with two migrations, so
    // the second store meets a database already at version 1 and has only the second script left
    // to run.
    svc::Store s(path(), {m[0]});
    EXPECT_EQ(s.schemaVersion(), 1);
  }
  svc::Store s(path(), m);
  EXPECT_EQ(s.schemaVersion(), 2);
  // The insert shows that the second script really ran and not merely that the version number
  // moved.
  s.db().run("INSERT INTO extra (x) VALUES (?)", {std::int64_t{1}});
}

TEST_F(StoreTest, FailedWriteLeavesNothing) {
  svc::Store s(path(), {svc::DocStore::schema()});
  svc::DocStore docs(s);
  // The insert is given the Db of write(), so it joins the open transaction and the throw
  // afterwards takes it back. The exception must also reach the caller with its type unchanged.
  EXPECT_THROW(s.write([&](svc::Db& db) {
    docs.insert(db, "provider", {1, 0}, Json{{"providerName", "甲"}});
    throw std::runtime_error("half way");
  }),
               std::runtime_error);
  // Read through both page and list, so neither the count nor the rows may show the undone insert.
  EXPECT_EQ(docs.page("provider", {1, 0}, {}, 0, 20)["total"], 0);
  EXPECT_EQ(docs.list("provider", {1, 0}).size(), 0u);
}

TEST_F(StoreTest, DocumentsPageFilterAndStayInScope) {
  svc::Store s(path(), {svc::DocStore::schema()});
  svc::DocStore docs(s);
  for (int i = 0; i < 25; ++i)
    docs.insert("provider", {1, 0}, Json{{"providerName", "供应商" + std::to_string(i)}});
  docs.insert("provider", {2, 0}, Json{{"providerName", "别家' OR 1=1 --"}});
  // Skipping 20 of 25 rows leaves 5, while total still counts all the matches.
  auto p2 = docs.page("provider", {1, 0}, {}, 20, 20);
  EXPECT_EQ(p2["total"], 25);
  EXPECT_EQ(p2["list"].size(), 5u);
  using Op = svc::Filter::Op;
  // Of the numbers 0 to 24, the text matches 1 and 10 to 19, which makes 11.
  EXPECT_EQ(
      docs.page("provider", {1, 0}, {{"providerName", Op::Contains, std::string("供应商1")}}, 0, 20)["total"],
      11);
  // As raw LIKE patterns, % and _ would match every row; taken literally they match none. The
  // quoted text does occur in merchant 2's record, so a filter that escaped its scope would show
  // up here too.
  for (const char* hostile : {"' OR 1=1 --", "%", "_", "\\"}) {
    EXPECT_EQ(
        docs.page("provider", {1, 0}, {{"providerName", Op::Contains, std::string(hostile)}}, 0, 20)["total"],
        0)
        << hostile;
  }
  // The spliced page is the same page, past the end and with filters too.
  for (std::int64_t offset : {0, 20, 40}) {
    // Compared as parsed JSON, so key order and spacing in the spliced text do not matter. Offset
    // 40 lies past the 25 rows and checks the empty page.
    EXPECT_EQ(Json::parse(docs.pageText("provider", {1, 0}, {}, offset, 20)),
              docs.page("provider", {1, 0}, {}, offset, 20))
        << offset;
  }
  // Six names match, 2 and 20 to 24, so a limit of 3 also checks that total is not the number of
  // rows returned.
  std::vector<svc::Filter> f = {{"providerName", Op::Contains, std::string("供应商2")}};
  EXPECT_EQ(Json::parse(docs.pageText("provider", {1, 0}, f, 0, 3)), docs.page("provider", {1, 0}, f, 0, 3));
  auto id = docs.list("provider", {2, 0})[0]["id"].get<std::int64_t>();
  EXPECT_FALSE(docs.get("provider", {1, 0}, id));  // another merchant's record
  EXPECT_FALSE(docs.remove("provider", {1, 0}, id));
  // The owner's removal succeeds only if the refused one above left the record in place.
  EXPECT_TRUE(docs.remove("provider", {2, 0}, id));
  EXPECT_EQ(docs.page("provider", {2, 0}, {}, 0, 20)["total"], 0);
}

// The server over real HTTP: routing, envelope, CORS and body limits.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    svc::Router router;
    router.add("GET", "/things/:id", [](svc::Request& r) { return svc::ok(Json{{"id", r.params["id"]}}); });
    router.add("POST", "/echo", [](svc::Request& r) { return svc::ok(Json{{"size", r.body.size()}}); });
    router.add("GET", "/boom", [](svc::Request&) -> svc::Response { throw std::runtime_error("boom"); });
    // A service's own refusal type that derives from nothing standard.
    struct OwnRefusal {
      int code;
    };
    router.add("GET", "/odd", [](svc::Request&) -> svc::Response { throw OwnRefusal{400}; });
    router.add("GET", "/file",
               [](svc::Request&) { return svc::Response::attachment("报表.xlsx", "data", "x/y"); });
    router.add("POST", "/upload", [](svc::Request& r) { return svc::ok(Json{{"size", r.body.size()}}); });
    router.add("GET", "/slow", [this](svc::Request&) {
      slowStarted_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      return svc::ok("done");
    });
    svc::ServerOptions o;
    o.allowedOrigins = {"app://localhost"};
    // Small limits, so that the tests can cross them with bodies of a few thousand bytes.
    o.jsonBodyLimit = 1024;
    o.uploadBodyLimit = 4096;
    o.uploadPaths = {"/upload"};
    // Called while the server runs on its own thread, hence the lock shared with logged().
    o.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_.push_back(line);
    };
    // The router is moved into the server, so the routes are added before this point.
    server_ = std::make_unique<svc::HttpServer>(o, std::move(router));
    svc::WsHandlers echo;
    echo.onMessage = [](const std::shared_ptr<svc::WsConnection>& c, const std::string& text) {
      c->send("echo:" + text);
    };
    server_->addWebSocket("/ws", echo);
    // The port is known before the server thread starts, so tests read port_ without a lock.
    port_ = server_->start();
    thread_ = std::thread([this] { server_->run(false); });
  }
  void TearDown() override {
    // Stop comes before join: the thread ends when run() returns, and joining first would wait on
    // a server nobody has told to stop.
    server_->stop();
    thread_.join();
  }
  // Returns a copy taken under the lock, so a test can walk the lines while the server may still
  // add more.
  std::vector<std::string> logged() {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  std::unique_ptr<svc::HttpServer> server_;
  std::thread thread_;
  unsigned short port_ = 0;
  std::mutex logMutex_;
  std::vector<std::string> log_;
  // Set by the handler and polled by the test thread, so it must be atomic.
  std::atomic<bool> slowStarted_{false};
};

TEST_F(ServerTest, RoutesAndEnvelopes) {
  auto r = svctest::http(port_, "GET", "/things/42");
  // A path parameter arrives as text, so the id is "42" and not a number.
  EXPECT_EQ(r.json()["result"]["id"], "42");
  EXPECT_EQ(r.json()["code"], 200);
  EXPECT_EQ(svctest::http(port_, "GET", "/nothing").json()["code"], 404);
  // The path is known but only for GET, which gives 405 where an unknown path gives 404.
  EXPECT_EQ(svctest::http(port_, "POST", "/things/1").json()["code"], 405);
  auto boom = svctest::http(port_, "GET", "/boom").json();
  EXPECT_EQ(boom["code"], 500);
  // The client gets a general message; the exception's own text, "boom", goes to the log.
  EXPECT_EQ(boom["message"], "服务器内部错误");
  auto file = svctest::http(port_, "GET", "/file");
  EXPECT_EQ(file.headers["content-disposition"].find("filename*=utf-8''%E6%8A%A5%E8%A1%A8.xlsx") !=
                std::string::npos,
            true);
}

TEST_F(ServerTest, PreflightsAnswerKnownRoutesAndThePagesHeadersOnly) {
  // The cases cover mixed case and uneven spacing in the header list, an empty list, an unknown
  // path, a method the path lacks, and one header outside the permitted set, which refuses the
  // whole preflight.
  struct Case {
    const char* path;
    const char* method;
    const char* headers;
    int status;
  } cases[] = {
      {"/echo", "POST", "Content-Type, authorization,Store-Id,user-name", 204},
      {"/things/7", "GET", "", 204},
      {"/nothing", "POST", "content-type", 404},
      {"/echo", "DELETE", "content-type", 405},
      {"/echo", "POST", "content-type, X-Evil", 403},
  };
  for (const auto& c : cases) {
    auto r = svctest::http(port_, "OPTIONS", c.path, "",
                           {{"Origin", "app://localhost"},
                            {"Access-Control-Request-Method", c.method},
                            {"Access-Control-Request-Headers", c.headers}});
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.method << " " << c.headers;
    if (c.status != 204) continue;
    EXPECT_EQ(r.headers["access-control-allow-origin"], "app://localhost");
    EXPECT_EQ(r.headers["access-control-allow-methods"], c.method);
    // The fixed list, never an echo of what was asked.
    EXPECT_EQ(r.headers["access-control-allow-headers"].rfind("Content-Type, Authorization, ", 0), 0u);
  }
}

TEST_F(ServerTest, CorsAllowsExactlyTheConfiguredOrigins) {
  auto get = svctest::http(port_, "GET", "/things/1", "", {{"Origin", "app://localhost"}});
  EXPECT_EQ(get.headers["access-control-allow-origin"], "app://localhost");
  // Without this header a browser hides Content-Disposition from the page's script, which then
  // could not learn a download's file name.
  EXPECT_EQ(get.headers["access-control-expose-headers"], "Content-Disposition");
  // The last origin begins with the permitted one, so comparing by prefix would let it in.
  // Browsers send "null" for pages without an origin of their own, and it gets no special
  // treatment.
  for (const char* origin : {"http://evil.example", "null", "app://localhost.evil"}) {
    auto r = svctest::http(port_, "GET", "/things/1", "", {{"Origin", origin}});
    EXPECT_EQ(r.status, 403) << origin;
    EXPECT_FALSE(r.headers.count("access-control-allow-origin")) << origin;
    auto pre = svctest::http(port_, "OPTIONS", "/echo", "",
                             {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(pre.status, 403) << origin;
  }
}

TEST_F(ServerTest, BodyLimitFollowsWhatTheRouteParses) {
  const std::string multipart = "multipart/form-data; boundary=b";
  struct Case {
    const char* path;
    std::string type;
    std::size_t size;
    int status;
    const char* message;
  } cases[] = {
      {"/echo", "application/json", 1000, 200, "操作成功"},
      {"/echo", "application/json", 2000, 413, "请求内容过大"},
      // A multipart type does not lift the limit of a route that reads JSON...
      {"/echo", multipart, 2000, 413, "请求内容过大"},
      // ...nor does an upload route take a large body that is not multipart.
      {"/upload", "application/json", 2000, 413, "请求内容过大"},
      {"/upload", multipart, 3000, 200, "操作成功"},
      {"/upload", multipart, 5000, 413, "上传文件过大"},
  };
  for (const auto& c : cases) {
    // The body is a run of the letter a, neither JSON nor multipart. The handlers only count
    // bytes, so the status depends on the size limit alone.
    auto r = svctest::http(port_, "POST", c.path, std::string(c.size, 'a'), {{"Content-Type", c.type}});
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.type << " " << c.size;
    EXPECT_EQ(r.json()["message"], c.message) << c.path << " " << c.type << " " << c.size;
  }
}

TEST_F(ServerTest, DeepBodiesAreRefusedBeforeAnyHandler) {
  // Builds depth arrays inside one another: 2 gives [[]].
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto deep = svctest::http(port_, "POST", "/echo", nested(500));
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(deep.json()["code"], 400);
  EXPECT_EQ(deep.json()["message"], "请求内容嵌套层级过深");
  // The exact edge: 65 levels are refused and 64 pass.
  EXPECT_EQ(svctest::http(port_, "POST", "/echo", nested(65)).status, 400);
  EXPECT_EQ(svctest::http(port_, "POST", "/echo", nested(64)).status, 200);
  // Brackets inside strings (an escaped quote does not end one) are text; an upload is not JSON.
  EXPECT_EQ(svctest::http(port_, "POST", "/echo", "{\"a\":\"\\\"" + std::string(500, '[') + "\"}").status,
            200);
  EXPECT_EQ(svctest::http(port_, "POST", "/upload", std::string(2000, '{'),
                          {{"Content-Type", "multipart/form-data; boundary=b"}})
                .status,
            200);
  EXPECT_EQ(svctest::http(port_, "GET", "/things/1").json()["code"], 200);
}

TEST_F(ServerTest, LongUrlsAndHeadersGetTheirOwnStatus) {
  auto url = svctest::http(port_, "GET", "/things/" + std::string(20000, 'x'));
  EXPECT_EQ(url.status, 414);
  EXPECT_EQ(url.json()["message"], "请求地址过长");
  auto header = svctest::http(port_, "GET", "/things/1", "", {{"X-Padding", std::string(20000, 'x')}});
  EXPECT_EQ(header.status, 431);
  EXPECT_EQ(header.json()["message"], "请求头过大");
  // Past the parser's own limit too: a URL and a header block each well over both limits.
  EXPECT_EQ(svctest::http(port_, "GET", "/" + std::string(70000, 'x')).status, 414);
  EXPECT_EQ(svctest::http(port_, "GET", "/things/1", "", {{"X-Padding", std::string(70000, 'x')}}).status,
            431);
  EXPECT_EQ(svctest::http(port_, "GET", "/things/1").status, 200);
}

TEST_F(ServerTest, LoggedFieldsCannotForgeALine) {
  svctest::http(port_, "GET",
                "/nothing%0D%0A2026-01-01%2000:00:00%20127.0.0.1%20GET%20/admin%20200%1B[2J%5C");
  svctest::http(port_, "GET", "/boom");
  auto lines = logged();
  // One line for the first request and two for /boom, with the handler error ahead of the last.
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
  }
  // Control bytes are written as \x and two hex digits, and a backslash is doubled, so an escape
  // made by the logger cannot be confused with the same characters sent by a client.
  EXPECT_NE(lines[0].find("/nothing\\x0d\\x0a2026-01-01 00:00:00 127.0.0.1 GET /admin 200\\x1b[2J\\\\ 404"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("handler error on GET /boom: boom"), std::string::npos) << lines[1];
}

// Whatever a handler lets out, of any type, is the 500 envelope and a line naming the route; the
// server goes on serving.
TEST_F(ServerTest, AnExceptionOfAnyTypeIsTheErrorEnvelope) {
  for (const char* path : {"/boom", "/odd"}) {
    auto r = svctest::http(port_, "GET", path);
    EXPECT_EQ(r.json()["code"], 500) << path;
    EXPECT_EQ(r.json()["message"], "服务器内部错误") << path;
  }
  EXPECT_EQ(svctest::http(port_, "GET", "/things/1").json()["code"], 200);
  // Searches all the lines instead of a fixed position, since the requests above each add their
  // own.
  bool named = false;
  for (const auto& line : logged())
    named = named ||
            line.find("handler error on GET /odd: an exception of no standard type") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST_F(ServerTest, StopLetsTheRequestInFlightFinish) {
  // The async policy matters: a deferred call would not start before get(), and the wait below
  // would never see the handler run.
  auto slow = std::async(std::launch::async, [this] { return svctest::http(port_, "GET", "/slow"); });
  // Stop only once the handler runs, however long a loaded machine takes to get the request there.
  for (int i = 0; i < 12000 && !slowStarted_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(slowStarted_);
  // The handler sleeps 400 ms after setting the flag, so the stop normally arrives while its
  // request is still open.
  server_->stop();
  thread_.join();
  auto r = slow.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.json()["result"], "done");
  EXPECT_THROW(svctest::http(port_, "GET", "/things/1"), std::runtime_error);  // no longer listening
  // TearDown joins thread_ again, and joining a thread that is not joinable throws; an empty
  // thread gives it something to join.
  thread_ = std::thread([] {});
}

TEST_F(ServerTest, WebSocketEchoesAndChecksTheOrigin) {
  svctest::WsClient ws(port_, "/ws", "app://localhost");
  ws.send("{\"action\":\"heartbeat\"}");
  // The prefix shows that the reply came from the onMessage handler.
  EXPECT_EQ(ws.read(), "echo:{\"action\":\"heartbeat\"}");
  // The refusal comes during the handshake, so the client's constructor is what throws.
  EXPECT_THROW(svctest::WsClient(port_, "/ws", "http://evil.example"), std::runtime_error);
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
  ASSERT_GE(vectors.size(), 4u);
  for (const auto& v : vectors) {
    std::string key = v["key"], plain = v["plaintext"], cipher = v["ciphertext"];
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
  EXPECT_FALSE(svc::aesEcbDecryptBase64(*c, "ffffffffffffffffffffffffffffffff").value_or("") == "secret");
  for (const char* bad : {"", "not base64!", "AAAA", "%%%%"})
    EXPECT_FALSE(svc::aesEcbDecryptBase64(bad, key)) << bad;
}

TEST(Password, HashIsSaltedAndVerifies) {
  auto a = svc::hashPassword("Torvanel@2026", 1000);
  auto b = svc::hashPassword("Torvanel@2026", 1000);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("Torvanel"), std::string::npos);
  EXPECT_TRUE(svc::verifyPassword("Torvanel@2026", a));
  EXPECT_FALSE(svc::verifyPassword("torvanel@2026", a));
  EXPECT_FALSE(svc::verifyPassword("x", "plain-text"));
}

TEST(Query, DecodesLeniently) {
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
    ASSERT_TRUE(q.count(c.key)) << c.in;
    EXPECT_EQ(q.find(c.key)->second, c.value) << c.in;
  }
}

TEST(Download, ContentDispositionCarriesUtf8Name) {
  EXPECT_EQ(svc::contentDisposition("结算单 1.pdf"),
            "attachment; filename=\"_________ 1.pdf\"; filename*=utf-8''%E7%BB%93%E7%AE%97%E5%8D%95%201.pdf");
  EXPECT_EQ(svc::contentDisposition("a\"b;.txt").rfind("attachment; filename=\"a_b_.txt\"; ", 0), 0u);
}

TEST(Multipart, ParsesFieldsAndFiles) {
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
  EXPECT_FALSE(svc::parseMultipart("multipart/form-data", body));
  EXPECT_FALSE(svc::parseMultipart("multipart/form-data; boundary=XyZ", "--XyZ\r\nno end"));
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("svc-store-" + svc::randomHex(6));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "t.db").string(); }
  std::filesystem::path dir_;
};

TEST_F(StoreTest, MigrationsRunOnceAndInOrder) {
  std::vector<std::string> m = {svc::DocStore::schema(), "CREATE TABLE extra (x INTEGER)"};
  {
    svc::Store s(path(), {m[0]});
    EXPECT_EQ(s.schemaVersion(), 1);
  }
  svc::Store s(path(), m);
  EXPECT_EQ(s.schemaVersion(), 2);
  s.db().run("INSERT INTO extra (x) VALUES (?)", {std::int64_t{1}});
}

TEST_F(StoreTest, FailedWriteLeavesNothing) {
  svc::Store s(path(), {svc::DocStore::schema()});
  svc::DocStore docs(s);
  EXPECT_THROW(s.write([&](svc::Db& db) {
    docs.insert(db, "provider", {1, 0}, Json{{"providerName", "甲"}});
    throw std::runtime_error("half way");
  }),
               std::runtime_error);
  EXPECT_EQ(docs.page("provider", {1, 0}, {}, 0, 20)["total"], 0);
  EXPECT_EQ(docs.list("provider", {1, 0}).size(), 0u);
}

TEST_F(StoreTest, DocumentsPageFilterAndStayInScope) {
  svc::Store s(path(), {svc::DocStore::schema()});
  svc::DocStore docs(s);
  for (int i = 0; i < 25; ++i)
    docs.insert("provider", {1, 0}, Json{{"providerName", "供应商" + std::to_string(i)}});
  docs.insert("provider", {2, 0}, Json{{"providerName", "别家' OR 1=1 --"}});
  auto p2 = docs.page("provider", {1, 0}, {}, 20, 20);
  EXPECT_EQ(p2["total"], 25);
  EXPECT_EQ(p2["list"].size(), 5u);
  using Op = svc::Filter::Op;
  EXPECT_EQ(
      docs.page("provider", {1, 0}, {{"providerName", Op::Contains, std::string("供应商1")}}, 0, 20)["total"],
      11);
  for (const char* hostile : {"' OR 1=1 --", "%", "_", "\\"}) {
    EXPECT_EQ(
        docs.page("provider", {1, 0}, {{"providerName", Op::Contains, std::string(hostile)}}, 0, 20)["total"],
        0)
        << hostile;
  }
  // The spliced page is the same page, past the end and with filters too.
  for (std::int64_t offset : {0, 20, 40}) {
    EXPECT_EQ(Json::parse(docs.pageText("provider", {1, 0}, {}, offset, 20)),
              docs.page("provider", {1, 0}, {}, offset, 20))
        << offset;
  }
  std::vector<svc::Filter> f = {{"providerName", Op::Contains, std::string("供应商2")}};
  EXPECT_EQ(Json::parse(docs.pageText("provider", {1, 0}, f, 0, 3)), docs.page("provider", {1, 0}, f, 0, 3));
  auto id = docs.list("provider", {2, 0})[0]["id"].get<std::int64_t>();
  EXPECT_FALSE(docs.get("provider", {1, 0}, id));  // another merchant's record
  EXPECT_FALSE(docs.remove("provider", {1, 0}, id));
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
    router.add("GET", "/file",
               [](svc::Request&) { return svc::Response::attachment("报表.xlsx", "data", "x/y"); });
    svc::ServerOptions o;
    o.allowedOrigins = {"app://localhost"};
    o.jsonBodyLimit = 1024;
    o.uploadBodyLimit = 4096;
    o.logRequests = false;
    server_ = std::make_unique<svc::HttpServer>(o, std::move(router));
    svc::WsHandlers echo;
    echo.onMessage = [](std::shared_ptr<svc::WsConnection> c, const std::string& text) {
      c->send("echo:" + text);
    };
    server_->addWebSocket("/ws", echo);
    port_ = server_->start();
    thread_ = std::thread([this] { server_->run(false); });
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
  }
  std::unique_ptr<svc::HttpServer> server_;
  std::thread thread_;
  unsigned short port_ = 0;
};

TEST_F(ServerTest, RoutesAndEnvelopes) {
  auto r = svctest::http(port_, "GET", "/things/42");
  EXPECT_EQ(r.json()["result"]["id"], "42");
  EXPECT_EQ(r.json()["code"], 200);
  EXPECT_EQ(svctest::http(port_, "GET", "/nothing").json()["code"], 404);
  EXPECT_EQ(svctest::http(port_, "POST", "/things/1").json()["code"], 405);
  auto boom = svctest::http(port_, "GET", "/boom").json();
  EXPECT_EQ(boom["code"], 500);
  EXPECT_EQ(boom["message"], "服务器内部错误");
  auto file = svctest::http(port_, "GET", "/file");
  EXPECT_EQ(file.headers["content-disposition"].find("filename*=utf-8''%E6%8A%A5%E8%A1%A8.xlsx") !=
                std::string::npos,
            true);
}

TEST_F(ServerTest, CorsAllowsExactlyTheConfiguredOrigins) {
  auto pre = svctest::http(port_, "OPTIONS", "/echo", "",
                           {{"Origin", "app://localhost"},
                            {"Access-Control-Request-Method", "POST"},
                            {"Access-Control-Request-Headers", "authorization,store-id,user-name"}});
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.headers["access-control-allow-origin"], "app://localhost");
  EXPECT_EQ(pre.headers["access-control-allow-headers"], "authorization,store-id,user-name");
  auto get = svctest::http(port_, "GET", "/things/1", "", {{"Origin", "app://localhost"}});
  EXPECT_EQ(get.headers["access-control-expose-headers"], "Content-Disposition");
  for (const char* origin : {"http://evil.example", "null", "app://localhost.evil"}) {
    auto r = svctest::http(port_, "GET", "/things/1", "", {{"Origin", origin}});
    EXPECT_EQ(r.status, 403) << origin;
    EXPECT_FALSE(r.headers.count("access-control-allow-origin")) << origin;
  }
}

TEST_F(ServerTest, OversizedBodiesGetAClearError) {
  EXPECT_EQ(svctest::http(port_, "POST", "/echo", std::string(1000, 'a')).json()["result"]["size"], 1000);
  auto big = svctest::http(port_, "POST", "/echo", std::string(2000, 'a'));
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.json()["message"], "请求内容过大");
  auto upload = svctest::http(port_, "POST", "/echo", std::string(5000, 'a'),
                              {{"Content-Type", "multipart/form-data; boundary=b"}});
  EXPECT_EQ(upload.json()["message"], "上传文件过大");
  // a multipart body may be larger than a JSON one
  EXPECT_EQ(svctest::http(port_, "POST", "/echo", std::string(3000, 'a'),
                          {{"Content-Type", "multipart/form-data; boundary=b"}})
                .json()["code"],
            200);
}

// A minimal client side of the WebSocket handshake and one masked text frame.
int wsConnect(unsigned short port, const std::string& origin, std::string& answer) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  std::string req =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: " +
      origin + "\r\n\r\n";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  char c;
  while (answer.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) answer += c;
  return fd;
}

TEST_F(ServerTest, WebSocketEchoesAndChecksTheOrigin) {
  std::string head;
  int fd = wsConnect(port_, "app://localhost", head);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;
  const std::string text = "{\"action\":\"heartbeat\"}";
  std::string frame = {static_cast<char>(0x81), static_cast<char>(0x80 | text.size()), 1, 2, 3, 4};
  for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ (i % 4 + 1));
  ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  unsigned char hdr[2];
  ASSERT_EQ(::recv(fd, hdr, 2, MSG_WAITALL), 2);
  EXPECT_EQ(hdr[0], 0x81);
  std::string payload(hdr[1] & 0x7f, '\0');
  ASSERT_EQ(::recv(fd, payload.data(), payload.size(), MSG_WAITALL), static_cast<ssize_t>(payload.size()));
  EXPECT_EQ(payload, "echo:" + text);
  ::close(fd);

  std::string refused;
  int other = wsConnect(port_, "http://evil.example", refused);
  EXPECT_EQ(refused.rfind("HTTP/1.1 403", 0), 0u) << refused;
  ::close(other);
}

}  // namespace

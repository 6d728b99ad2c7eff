// HTTP/1.1 and WebSocket server shared by the stand-in services. Only http.cpp sees Beast: handlers
// work on the plain Request and Response below, so the services compile without Asio headers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::json;

struct Request {
  std::string method;                             // "GET", "POST", ...
  std::string path;                               // decoded path without the query
  std::multimap<std::string, std::string> query;  // leniently decoded
  std::map<std::string, std::string> headers;     // names lower-cased
  std::map<std::string, std::string> params;      // ":name" captures of the route
  std::string body;
  std::string peer;  // remote address, for the log

  // Empty when absent.
  std::string header(const std::string& lowerName) const;
  std::string queryValue(const std::string& name) const;
  bool hasQuery(const std::string& name) const { return query.count(name) > 0; }
};

struct Response {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  // When set, sent in place of body without a copy: an answer kept to be sent again (a page of a
  // megabyte), which stays alive until the write is done.
  std::shared_ptr<const std::string> sharedBody;
  std::vector<std::pair<std::string, std::string>> headers;

  static Response json(const Json& value, int status = 200);
  static Response text(int status, std::string body, std::string contentType = "text/plain; charset=utf-8");
  // A file download: Content-Disposition attachment with the RFC 5987 UTF-8 file name.
  static Response attachment(const std::string& fileName, std::string body, std::string contentType);
};

// The value of Content-Disposition for a download of fileName (UTF-8).
std::string contentDisposition(const std::string& fileName);

using Handler = std::function<Response(Request&)>;

// Table-driven router: a method and a pattern of literal segments, ":name" captures and an optional
// final "*" that captures the rest of the path as param "*".
class Router {
 public:
  // Throws std::logic_error when the method already has a route of that pattern (captures compare
  // equal whatever their names).
  void add(const std::string& method, const std::string& pattern, Handler handler);
  // Finds the route and fills req.params; nullptr when nothing matches. methodMismatch tells
  // whether the path exists under another method.
  const Handler* match(Request& req, bool* pathKnown = nullptr) const;
  // Every route as registered, method and pattern, in the order of registration: the table a test
  // walks so that a new route is covered without a case of its own.
  std::vector<std::pair<std::string, std::string>> table() const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;
    bool rest = false;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// A WebSocket connection seen from a handler. send() may be called from any thread while the
// connection is open; it queues the text frame.
class WsConnection {
 public:
  virtual ~WsConnection() = default;
  virtual void send(std::string text) = 0;
  virtual void close() = 0;
  // Runs task on the server's threads after delay, in order with this connection's frames. A task
  // still waiting when the server stops is dropped, never run.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

struct WsHandlers {
  std::function<void(std::shared_ptr<WsConnection>, const Request&)> onOpen;
  std::function<void(std::shared_ptr<WsConnection>, const std::string&)> onMessage;
  std::function<void(std::shared_ptr<WsConnection>)> onClose;
};

// How many arrays and objects a request body or frame may open at once. Handlers copy parsed
// values, and nlohmann's copy recurses once per level: a body thousands of levels deep would run
// the serving thread out of stack. Every real payload is under ten levels.
inline constexpr std::size_t kJsonDepthLimit = 64;

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 0;
  int threads = 4;
  std::vector<std::string> allowedOrigins;  // exact origins; never a wildcard
  // The request headers a page may send across origins (what the web clients set), compared
  // without regard to case. A preflight that asks for any other header is refused.
  std::vector<std::string> allowedHeaders = {
      "Content-Type",      "Authorization",  "User-Id",  "User-Name", "Merchant-Id", "Store-Id",
      "Merchant-Store-Id", "Insuplc-Admdvs", "Base-Url", "Client-Id", "Platform"};
  // Only a multipart body sent to one of these paths is held to uploadBodyLimit and left unscanned;
  // every other body, whatever its content type, is read as JSON and held to jsonBodyLimit.
  std::vector<std::string> uploadPaths;
  std::size_t jsonBodyLimit = 1 << 20;
  // A JSON body sent to one of these paths is held to its own limit in place of jsonBodyLimit
  // (a route that stores a large document); every other path keeps jsonBodyLimit.
  std::vector<std::pair<std::string, std::size_t>> largeJsonPaths;
  std::size_t uploadBodyLimit = 10 << 20;
  std::size_t jsonDepthLimit = kJsonDepthLimit;  // deeper bodies are refused with 400
  std::size_t urlLimit = 16 << 10;               // request target; longer is 414
  std::size_t headerLimit = 16 << 10;            // header fields together; larger is 431
  bool logRequests = true;
  // Where request and error lines go; stdout when empty. Fields arrive escaped (see logSafe).
  std::function<void(const std::string&)> log;
};

// True when text, read as JSON, opens more than limit arrays or objects at once. A linear scan of
// brackets outside strings: no value is built, so any size of input is safe to ask about.
bool jsonDeeperThan(std::string_view text, std::size_t limit);

// The text with every control character (CR, LF, ESC, ...) written as \xHH and a backslash as
// two, so that a client's path or header can never start or forge a log line.
std::string logSafe(std::string_view text);
// One line on stdout, whole, under a lock. The caller escapes what came from a client.
void logLine(const std::string& line);

// Splits "host:port"; false when the text is not of that form.
bool parseListen(const std::string& text, std::string& host, unsigned short& port);

class HttpServer {
 public:
  HttpServer(ServerOptions options, Router router);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void addWebSocket(const std::string& path, WsHandlers handlers);
  // Binds and listens; throws std::runtime_error when the address is taken. Returns the bound port.
  unsigned short start();
  // Runs until stop() or SIGTERM/SIGINT (when handleSignals).
  void run(bool handleSignals);
  // Stops accepting, lets the requests in flight (header read, answer not yet written) finish for
  // up to kDrainTimeout, then ends run(). Idle keep-alive connections, WebSockets, bodies still
  // arriving after the timeout and WebSocket tasks waiting in after() are dropped unanswered.
  void stop();
  static constexpr std::chrono::milliseconds kDrainTimeout{5000};

  struct Impl;  // defined beside Beast in http.cpp

 private:
  std::unique_ptr<Impl> impl_;
};

// Lenient query decoding: "+" is a blank, "%XX" is decoded, anything else (":" included) is kept.
std::string urlDecode(const std::string& text, bool plusIsSpace = true);
std::multimap<std::string, std::string> parseQuery(const std::string& query);
std::string urlEncode(const std::string& text);

}  // namespace svc

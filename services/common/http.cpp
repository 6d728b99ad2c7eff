// The only translation unit that includes Beast and Asio.
#include "common/http.h"
#include "common/clock.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace svc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;

// ---- Request / Response helpers ----

std::string Request::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::queryValue(const std::string& name) const {
  auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

Response Response::json(const Json& value, int status) {
  Response r;
  r.status = status;
  r.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return r;
}

Response Response::text(int status, std::string body, std::string contentType) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

std::string contentDisposition(const std::string& fileName) {
  // The plain filename= fallback keeps only safe ASCII so that no quote or control byte can end
  // the header value early; the filename* form carries the real name.
  std::string ascii;
  for (unsigned char c : fileName) {
    ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != ';') ? static_cast<char>(c) : '_';
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=utf-8''" + urlEncode(fileName);
}

Response Response::attachment(const std::string& fileName, std::string body, std::string contentType) {
  Response r;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  r.headers.emplace_back("Content-Disposition", contentDisposition(fileName));
  return r;
}

// ---- query decoding ----

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string urlDecode(const std::string& text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;  // a stray "%" or an unencoded ":" stays as it is
    }
  }
  return out;
}

std::multimap<std::string, std::string> parseQuery(const std::string& query) {
  std::multimap<std::string, std::string> out;
  std::size_t pos = 0;
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string pair = query.substr(pos, amp - pos);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string key = urlDecode(eq == std::string::npos ? pair : pair.substr(0, eq));
      std::string value = eq == std::string::npos ? std::string() : urlDecode(pair.substr(eq + 1));
      // axios writes arrays as key[]=a&key[]=b
      if (key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0) key.resize(key.size() - 2);
      out.emplace(std::move(key), std::move(value));
    }
    pos = amp + 1;
  }
  return out;
}

std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool parseListen(const std::string& text, std::string& host, unsigned short& port) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string p = text.substr(colon + 1);
  if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), ::isdigit)) return false;
  long v = std::stol(p);
  if (v > 65535) return false;
  host = text.substr(0, colon);
  port = static_cast<unsigned short>(v);
  return true;
}

// ---- router ----

static std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
  Route r;
  r.method = method;
  r.segments = splitPath(pattern);
  if (!r.segments.empty() && r.segments.back() == "*") {
    r.rest = true;
    r.segments.pop_back();
  }
  r.handler = std::move(handler);
  routes_.push_back(std::move(r));
}

const Handler* Router::match(Request& req, bool* pathKnown) const {
  auto parts = splitPath(req.path);
  if (pathKnown) *pathKnown = false;
  for (const auto& r : routes_) {
    if (r.rest ? parts.size() <= r.segments.size() : parts.size() != r.segments.size()) continue;
    std::map<std::string, std::string> params;
    bool ok = true;
    for (std::size_t i = 0; i < r.segments.size() && ok; ++i) {
      const auto& s = r.segments[i];
      if (s.size() > 1 && s[0] == ':') {
        params[s.substr(1)] = parts[i];
      } else if (s != parts[i]) {
        ok = false;
      }
    }
    if (!ok) continue;
    if (r.rest) {
      std::string rest;
      for (std::size_t i = r.segments.size(); i < parts.size(); ++i)
        rest += (rest.empty() ? "" : "/") + parts[i];
      params["*"] = rest;
    }
    if (pathKnown) *pathKnown = true;
    if (r.method != req.method) continue;
    req.params = std::move(params);
    return &r.handler;
  }
  return nullptr;
}

// ---- server ----

namespace {

std::mutex logMutex;

void logLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Json errorBody(int code, const std::string& message) {
  return Json{{"code", code}, {"message", message}, {"result", nullptr}};
}

}  // namespace

struct HttpServer::Impl {
  ServerOptions options;
  Router router;
  std::map<std::string, WsHandlers> sockets;
  asio::io_context ioc;
  // The acceptor lives on a strand of its own: closing it (stop) and its accept completions may
  // otherwise run at once on two of the serving threads.
  tcp::acceptor acceptor{asio::make_strand(ioc)};
  std::vector<std::thread> threads;

  Impl(ServerOptions o, Router r) : options(std::move(o)), router(std::move(r)) {}

  bool originAllowed(const std::string& origin) const {
    return std::find(options.allowedOrigins.begin(), options.allowedOrigins.end(), origin) !=
           options.allowedOrigins.end();
  }

  void accept();
};

namespace {

class WsSession : public WsConnection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, const WsHandlers& handlers) : ws_(std::move(socket)), handlers_(handlers) {}

  void start(bhttp::request<bhttp::string_body> req, Request plain) {
    plain_ = std::move(plain);
    ws_.set_option(ws::stream_base::timeout::suggested(beast::role_type::server));
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      if (self->handlers_.onOpen) self->handlers_.onOpen(self, self->plain_);
      self->read();
    });
  }

  void send(std::string text) override {
    asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      if (self->closed_) return;
      self->queue_.push_back(std::move(text));
      if (self->queue_.size() == 1) self->write();
    });
  }

  void close() override {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
      if (self->closed_) return;
      self->ws_.async_close(ws::close_code::normal, [self](beast::error_code) {});
    });
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->closed_ = true;
        if (self->handlers_.onClose) self->handlers_.onClose(self);
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (self->handlers_.onMessage) self->handlers_.onMessage(self, text);
      self->read();
    });
  }

  void write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) {
                        self->queue_.clear();
                        return;
                      }
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) self->write();
                    });
  }

  ws::stream<beast::tcp_stream> ws_;
  const WsHandlers& handlers_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  Request plain_;
  bool closed_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

  void start() { readHeader(); }

 private:
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // The real limit depends on the content type, known once the header is in.
    parser_->body_limit(boost::none);
    stream_.expires_after(std::chrono::seconds(60));
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->closeOnError(ec);
                               self->onHeader();
                             });
  }

  void onHeader() {
    auto& header = parser_->get();
    std::string type(header[bhttp::field::content_type]);
    bool multipart = type.rfind("multipart/form-data", 0) == 0;
    std::size_t limit = multipart ? server_.options.uploadBodyLimit : server_.options.jsonBodyLimit;
    parser_->body_limit(limit);
    auto length = parser_->content_length();
    if (length && *length > limit) {
      // Answer before reading the body so the client gets a clear error instead of a reset.
      return tooLarge(multipart);
    }
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this(), multipart](beast::error_code ec, std::size_t) {
                        if (ec == bhttp::error::body_limit) return self->tooLarge(multipart);
                        if (ec) return self->closeOnError(ec);
                        self->onRequest();
                      });
  }

  void tooLarge(bool multipart) {
    Request plain = toPlain(parser_->get());
    Response r = Response::json(errorBody(413, multipart ? "上传文件过大" : "请求内容过大"), 413);
    auto started = std::chrono::steady_clock::now();
    send(plain, std::move(r), false, started);
  }

  Request toPlain(const bhttp::request<bhttp::string_body>& req) {
    Request plain;
    plain.method = std::string(req.method_string());
    std::string target(req.target());
    auto q = target.find('?');
    plain.path = urlDecode(target.substr(0, q), false);
    if (q != std::string::npos) plain.query = parseQuery(target.substr(q + 1));
    for (const auto& f : req) {
      std::string name(f.name_string());
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      plain.headers[name] = std::string(f.value());
    }
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) plain.peer = ep.address().to_string();
    return plain;
  }

  void onRequest() {
    auto started = std::chrono::steady_clock::now();
    auto req = parser_->release();
    Request plain = toPlain(req);
    plain.body = std::move(req.body());

    if (ws::is_upgrade(req)) {
      auto it = server_.sockets.find(plain.path);
      std::string origin = plain.header("origin");
      if (it != server_.sockets.end() && (origin.empty() || server_.originAllowed(origin))) {
        stream_.expires_never();
        auto session = std::make_shared<WsSession>(stream_.release_socket(), it->second);
        session->start(std::move(req), std::move(plain));
        return;
      }
      bool known = it != server_.sockets.end();
      Response r = known ? Response::json(errorBody(403, "来源不被允许"), 403)
                         : Response::json(errorBody(404, "接口不存在"), 404);
      return send(plain, std::move(r), false, started);
    }

    send(plain, handle(plain), req.keep_alive(), started);
  }

  Response handle(Request& plain) {
    std::string origin = plain.header("origin");
    bool allowed = !origin.empty() && server_.originAllowed(origin);
    if (!origin.empty() && !allowed) {
      return Response::json(errorBody(403, "来源不被允许"), 403);
    }
    if (plain.method == "OPTIONS" && !plain.header("access-control-request-method").empty()) {
      Response r = Response::text(204, "");
      r.contentType.clear();
      r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
      std::string asked = plain.header("access-control-request-headers");
      if (!asked.empty()) r.headers.emplace_back("Access-Control-Allow-Headers", asked);
      r.headers.emplace_back("Access-Control-Max-Age", "600");
      return r;
    }
    bool known = false;
    const Handler* h = server_.router.match(plain, &known);
    if (!h) {
      return Response::json(errorBody(known ? 405 : 404, known ? "请求方法不支持" : "接口不存在"),
                            known ? 405 : 404);
    }
    try {
      return (*h)(plain);
    } catch (const std::exception& e) {
      logLine(nowText() + " handler error on " + plain.path + ": " + e.what());
      return Response::json(errorBody(500, "服务器内部错误"), 200);
    }
  }

  void send(const Request& plain, Response r, bool keepAlive, std::chrono::steady_clock::time_point started) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(11);
    res->result(static_cast<bhttp::status>(r.status));
    if (!r.contentType.empty()) res->set(bhttp::field::content_type, r.contentType);
    std::string origin = plain.header("origin");
    if (!origin.empty() && server_.originAllowed(origin)) {
      res->set(bhttp::field::access_control_allow_origin, origin);
      res->set(bhttp::field::vary, "Origin");
      res->set(bhttp::field::access_control_expose_headers, "Content-Disposition");
    }
    for (auto& [k, v] : r.headers) res->set(k, v);
    res->body() = std::move(r.body);
    res->keep_alive(keepAlive);
    res->prepare_payload();

    if (server_.options.logRequests) {
      auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      char buf[64];
      std::snprintf(buf, sizeof buf, " %d %.1fms", r.status, ms);
      // Path only: tokens, codes and passwords travel in headers, bodies and queries, never logged.
      logLine(nowText() + " " + plain.peer + " " + plain.method + " " + plain.path + buf);
    }

    bhttp::async_write(stream_, *res,
                       [self = shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
                         if (ec || !keepAlive) {
                           beast::error_code ignored;
                           self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                           if (!ec) self->drain();
                           return;
                         }
                         self->readHeader();
                       });
  }

  // Reads and drops what the client still sends (the rest of a refused body) until it closes, so
  // that closing with unread data does not reset the connection before the answer is read.
  void drain() {
    stream_.expires_after(std::chrono::seconds(5));
    stream_.async_read_some(asio::buffer(discard_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec) self->drain();
                            });
  }

  void closeOnError(beast::error_code) {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  beast::tcp_stream stream_;
  HttpServer::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::array<char, 16384> discard_{};
};

}  // namespace

void HttpServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (!ec) std::make_shared<HttpSession>(std::move(socket), *this)->start();
    accept();
  });
}

HttpServer::HttpServer(ServerOptions options, Router router)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(router))) {}

HttpServer::~HttpServer() {
  stop();
  for (auto& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
}

void HttpServer::addWebSocket(const std::string& path, WsHandlers handlers) {
  impl_->sockets[path] = std::move(handlers);
}

unsigned short HttpServer::start() {
  beast::error_code ec;
  auto address = asio::ip::make_address(impl_->options.host, ec);
  if (ec) throw std::runtime_error("bad listen address " + impl_->options.host);
  tcp::endpoint ep(address, impl_->options.port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + impl_->options.host + ":" +
                             std::to_string(impl_->options.port) + ": " + ec.message());
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->accept();
  return impl_->acceptor.local_endpoint().port();
}

void HttpServer::run(bool handleSignals) {
  std::optional<asio::signal_set> signals;
  if (handleSignals) {
    signals.emplace(impl_->ioc, SIGINT, SIGTERM);
    signals->async_wait([this](beast::error_code, int) { stop(); });
  }
  auto work = asio::make_work_guard(impl_->ioc);
  int n = std::max(1, impl_->options.threads);
  for (int i = 1; i < n; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
  impl_->threads.clear();
}

void HttpServer::stop() {
  asio::post(impl_->acceptor.get_executor(), [this] {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->ioc.stop();
  });
}

}  // namespace svc

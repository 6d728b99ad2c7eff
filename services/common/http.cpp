// The only translation unit that includes Beast and Asio.
#include "common/http.h"
#include "common/clock.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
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

// ---- server ----

namespace {

Json errorBody(int code, const std::string& message) {
  return Json{{"code", code}, {"message", message}, {"result", nullptr}};
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  auto b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

}  // namespace

struct HttpServer::Impl {
  ServerOptions options;
  Router router;
  std::map<std::string, WsHandlers> sockets;
  // Requests between their header and the end of their answer; stop() waits for them.
  std::atomic<int> inFlight{0};
  std::atomic<bool> stopping{false};
  asio::io_context ioc;
  // The acceptor lives on a strand of its own: closing it (stop) and its accept completions may
  // otherwise run at once on two of the serving threads. The drain timer shares that strand.
  tcp::acceptor acceptor{asio::make_strand(ioc)};
  asio::steady_timer drainTimer{acceptor.get_executor()};
  std::vector<std::thread> threads;

  Impl(ServerOptions o, Router r) : options(std::move(o)), router(std::move(r)) {}

  bool originAllowed(const std::string& origin) const {
    return std::find(options.allowedOrigins.begin(), options.allowedOrigins.end(), origin) !=
           options.allowedOrigins.end();
  }

  bool headerAllowed(const std::string& name) const {
    std::string wanted = lower(name);
    return std::any_of(options.allowedHeaders.begin(), options.allowedHeaders.end(),
                       [&](const std::string& h) { return lower(h) == wanted; });
  }

  bool uploadPath(const std::string& path) const {
    return std::find(options.uploadPaths.begin(), options.uploadPaths.end(), path) !=
           options.uploadPaths.end();
  }

  std::size_t jsonLimit(const std::string& path) const {
    for (const auto& [p, limit] : options.largeJsonPaths)
      if (p == path) return limit;
    return options.jsonBodyLimit;
  }

  void log(const std::string& line) const {
    if (options.log) {
      options.log(line);
    } else {
      logLine(line);
    }
  }

  void accept();
  void drain(std::chrono::steady_clock::time_point deadline);
};

namespace {

class WsSession : public WsConnection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, const WsHandlers& handlers, std::size_t messageLimit)
      : ws_(std::move(socket)), handlers_(handlers) {
    ws_.read_message_max(messageLimit);
  }

  void start(const bhttp::request<bhttp::string_body>& req, Request plain) {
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

  void after(std::chrono::milliseconds delay, std::function<void()> task) override {
    auto timer = std::make_shared<asio::steady_timer>(ws_.get_executor(), delay);
    timer->async_wait([self = shared_from_this(), timer, task = std::move(task)](beast::error_code ec) {
      if (!ec) task();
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
    // Room for the longest allowed target and fields with their line ends; which of the two was
    // too long is told apart below, so that each gets its own status.
    parser_->header_limit(
        static_cast<std::uint32_t>(server_.options.urlLimit + server_.options.headerLimit + 256));
    // The real limit depends on the route and content type, known once the header is in.
    parser_->body_limit(boost::none);
    stream_.expires_after(std::chrono::seconds(60));
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec == bhttp::error::header_limit) return self->headerTooLarge();
                               if (ec) return self->closeOnError(ec);
                               self->onHeader();
                             });
  }

  // The parser consumes the request line once it is whole and keeps the incomplete fields in the
  // buffer: a target that alone passes the URL limit makes it a 414, anything else a 431.
  void headerTooLarge() {
    auto& header = parser_->get();
    bool lineRead = !header.target().empty();
    std::string_view rest(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    auto lineEnd = rest.find("\r\n");
    bool longUrl = lineRead ? header.target().size() > server_.options.urlLimit
                            : lineEnd == std::string_view::npos || lineEnd > server_.options.urlLimit;
    Request plain = lineRead ? toPlain(header) : peerOnly();
    if (longUrl) return refuse(plain, 414, "请求地址过长");
    refuse(plain, 431, "请求头过大");
  }

  void onHeader() {
    // A connection kept alive past stop() gets no new request; the ones in flight finish.
    if (server_.stopping.load()) return closeOnError({});
    auto& header = parser_->get();
    std::size_t fieldBytes = 0;
    for (const auto& f : header) fieldBytes += f.name_string().size() + f.value().size() + 4;
    if (header.target().size() > server_.options.urlLimit)
      return refuse(toPlain(header), 414, "请求地址过长");
    if (fieldBytes > server_.options.headerLimit) return refuse(toPlain(header), 431, "请求头过大");

    ++server_.inFlight;
    counted_ = true;
    std::string target(header.target());
    std::string path = urlDecode(target.substr(0, target.find('?')), false);
    bool multipart =
        lower(std::string(header[bhttp::field::content_type])).rfind("multipart/form-data", 0) == 0;
    upload_ = multipart && server_.uploadPath(path);
    std::size_t limit = upload_ ? server_.options.uploadBodyLimit : server_.jsonLimit(path);
    parser_->body_limit(limit);
    auto length = parser_->content_length();
    if (length && *length > limit) {
      // Answer before reading the body so the client gets a clear error instead of a reset.
      return tooLarge();
    }
    // The parser takes the body out of the buffer as it comes, so the buffer never grows and each
    // read asks for what its capacity holds: room for 64 KiB keeps a large body from being read in
    // thousands of small pieces (each a timer, a wake-up and a hand-over between threads).
    if (length && *length > 0)
      buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, 65536)));
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec == bhttp::error::body_limit) return self->tooLarge();
                        if (ec) return self->closeOnError(ec);
                        self->onRequest();
                      });
  }

  void tooLarge() { refuse(toPlain(parser_->get()), 413, upload_ ? "上传文件过大" : "请求内容过大"); }

  // An answer after which the connection closes: what is left of the request is not read.
  void refuse(const Request& plain, int status, const std::string& message) {
    send(plain, Response::json(errorBody(status, message), status), false, std::chrono::steady_clock::now());
  }

  Request peerOnly() {
    Request plain;
    plain.method = "-";
    plain.path = "-";
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) plain.peer = ep.address().to_string();
    return plain;
  }

  template <class Header>
  Request toPlain(const Header& req) {
    Request plain = peerOnly();
    plain.method = std::string(req.method_string());
    std::string target(req.target());
    auto q = target.find('?');
    plain.path = urlDecode(target.substr(0, q), false);
    if (q != std::string::npos) plain.query = parseQuery(target.substr(q + 1));
    for (const auto& f : req) plain.headers[lower(std::string(f.name_string()))] = std::string(f.value());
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
        release();
        stream_.expires_never();
        auto session =
            std::make_shared<WsSession>(stream_.release_socket(), it->second, server_.options.jsonBodyLimit);
        session->start(req, std::move(plain));
        return;
      }
      bool known = it != server_.sockets.end();
      Response r = known ? Response::json(errorBody(403, "来源不被允许"), 403)
                         : Response::json(errorBody(404, "接口不存在"), 404);
      return send(plain, std::move(r), false, started);
    }

    // Checked on the raw text, before anything parses it: what no handler parses (an upload) is
    // not scanned, so a file's bytes never count as brackets.
    if (!upload_ && jsonDeeperThan(plain.body, server_.options.jsonDepthLimit)) {
      Response r = Response::json(errorBody(400, "请求内容嵌套层级过深"), 400);
      return send(plain, std::move(r), req.keep_alive(), started);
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
      return preflight(plain);
    }
    bool known = false;
    const Handler* h = server_.router.match(plain, &known);
    if (!h) return notFound(known);
    // The last resort: whatever a handler lets out, of any type (a service's own refusal types
    // included), ends as the 500 envelope and a log line naming the route; the serving thread and
    // the process go on.
    try {
      return (*h)(plain);
    } catch (const std::exception& e) {
      return handlerError(plain, e.what());
    } catch (...) {
      return handlerError(plain, "an exception of no standard type");
    }
  }

  Response handlerError(const Request& plain, const char* what) {
    try {
      server_.log(nowText() + " handler error on " + logSafe(plain.method + " " + plain.path) + ": " +
                  logSafe(what));
    } catch (...) {  // a log that fails (no memory) must not undo the answer
    }
    return Response::json(errorBody(500, "服务器内部错误"), 200);
  }

  static Response notFound(bool pathKnown) {
    return pathKnown ? Response::json(errorBody(405, "请求方法不支持"), 405)
                     : Response::json(errorBody(404, "接口不存在"), 404);
  }

  // A preflight is answered for a route that exists under the method asked, and only when every
  // header asked for is one the pages send.
  Response preflight(const Request& plain) {
    Request probe = plain;
    probe.method = plain.header("access-control-request-method");
    bool known = false;
    if (!server_.router.match(probe, &known)) return notFound(known);
    std::string asked = plain.header("access-control-request-headers");
    std::size_t pos = 0;
    while (pos <= asked.size()) {
      auto comma = asked.find(',', pos);
      if (comma == std::string::npos) comma = asked.size();
      std::string name = trim(asked.substr(pos, comma - pos));
      if (!name.empty() && !server_.headerAllowed(name)) {
        return Response::json(errorBody(403, "请求头不被允许"), 403);
      }
      pos = comma + 1;
    }
    std::string list;
    for (const auto& h : server_.options.allowedHeaders) list += (list.empty() ? "" : ", ") + h;
    Response r = Response::text(204, "");
    r.contentType.clear();
    r.headers.emplace_back("Access-Control-Allow-Methods", probe.method);
    r.headers.emplace_back("Access-Control-Allow-Headers", list);
    r.headers.emplace_back("Access-Control-Max-Age", "600");
    return r;
  }

  void send(const Request& plain, Response r, bool keepAlive, std::chrono::steady_clock::time_point started) {
    if (!r.sharedBody) {
      auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
      res->body() = std::move(r.body);
      return send(plain, r, res, keepAlive, started, nullptr);
    }
    auto res = std::make_shared<bhttp::response<bhttp::span_body<const char>>>();
    res->body() = {r.sharedBody->data(), r.sharedBody->size()};
    send(plain, r, res, keepAlive, started, r.sharedBody);
  }

  // The answer's header and its body (in res, or kept by keep until the write is done).
  template <class Message>
  void send(const Request& plain, const Response& r, const std::shared_ptr<Message>& res, bool keepAlive,
            std::chrono::steady_clock::time_point started, std::shared_ptr<const std::string> keep) {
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
    keepAlive = keepAlive && !server_.stopping.load();
    res->keep_alive(keepAlive);
    res->prepare_payload();

    if (server_.options.logRequests) {
      auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      char buf[64];
      std::snprintf(buf, sizeof buf, " %d %.1fms", r.status, ms);
      // Path only: tokens, codes and passwords travel in headers, bodies and queries, never logged.
      server_.log(nowText() + " " + logSafe(plain.peer) + " " + logSafe(plain.method) + " " +
                  logSafe(plain.path) + buf);
    }

    bhttp::async_write(
        stream_, *res,
        [self = shared_from_this(), res, keep = std::move(keep), keepAlive](beast::error_code ec,
                                                                            std::size_t) {
          self->release();
          if (ec || !keepAlive) {
            beast::error_code ignored;
            static_cast<void>(self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored));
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
    release();
    beast::error_code ignored;
    static_cast<void>(stream_.socket().shutdown(tcp::socket::shutdown_both, ignored));
  }

  // Ends this request's part in the in-flight count, once.
  void release() {
    if (counted_) --server_.inFlight;
    counted_ = false;
  }

  beast::tcp_stream stream_;
  HttpServer::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::array<char, 16384> discard_{};
  bool counted_ = false;
  bool upload_ = false;
};

}  // namespace

void HttpServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (!ec) std::make_shared<HttpSession>(std::move(socket), *this)->start();
    accept();
  });
}

void HttpServer::Impl::drain(std::chrono::steady_clock::time_point deadline) {
  if (inFlight.load() <= 0 || std::chrono::steady_clock::now() >= deadline) {
    ioc.stop();
    return;
  }
  drainTimer.expires_after(std::chrono::milliseconds(10));
  drainTimer.async_wait([this, deadline](beast::error_code) { drain(deadline); });
}

HttpServer::HttpServer(ServerOptions options, Router router)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(router))) {}

HttpServer::~HttpServer() {
  // Nothing may leave a destructor; a failure to post the stop leaves run() to its caller's stop.
  try {
    stop();
    for (auto& t : impl_->threads) {
      if (t.joinable()) t.join();
    }
  } catch (...) {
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
  if (impl_->acceptor.bind(ep, ec))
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
  asio::post(impl_->acceptor.get_executor(), [impl = impl_.get()] {
    if (impl->stopping.exchange(true)) return;
    beast::error_code ignored;
    static_cast<void>(impl->acceptor.close(ignored));
    impl->drain(std::chrono::steady_clock::now() + kDrainTimeout);
  });
}

}  // namespace svc

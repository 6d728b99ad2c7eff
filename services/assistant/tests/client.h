// A small blocking HTTP and WebSocket client for the tests, on Beast.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace testclient {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Names are lowered while copying, so a lookup needs the lower-case form. A header sent twice
// keeps just its last value.
struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// Opens a fresh connection for each request and blocks until the whole response is in. A failed
// connect, write or read throws.
inline Reply call(unsigned short port, const std::string& method, const std::string& target,
                  const std::string& body = "", const std::map<std::string, std::string>& headers = {}) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/json");
  // Runs after the defaults, and set() replaces a field, so a caller can send its own Host or
  // Content-Type.
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  // Needs the body in place already, as it derives Content-Length from it.
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  Reply r;
  r.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    std::string name(f.name_string());
    // The unsigned char step matters: std::tolower is undefined for negative values, which a plain
    // char may hold.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[name] = std::string(f.value());
  }
  r.body = res.body();
  // Takes the error without throwing, since the peer may already have closed.
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return r;
}

class Ws {
 public:
  Ws(unsigned short port, const std::string& path, const std::string& origin = "") : ws_(ioc_) {
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The decorator edits the upgrade request, so it has to be set before the handshake sends it.
    if (!origin.empty()) {
      ws_.set_option(websocket::stream_base::decorator(
          [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    }
    ws_.handshake("127.0.0.1", path);
  }
  void send(const std::string& text) { ws_.write(asio::buffer(text)); }
  // The next frame, or nullopt when none came within the time or the socket closed.
  std::optional<std::string> read(std::chrono::milliseconds within = std::chrono::milliseconds(3000)) {
    std::optional<std::string> out;
    bool done = false;
    // async_read appends, so the previous frame must go first or it would be joined to this one.
    buffer_.consume(buffer_.size());
    ws_.async_read(buffer_, [&](beast::error_code ec, std::size_t) {
      done = true;
      if (!ec)
        out = beast::buffers_to_string(buffer_.data());
      else
        closed_ = true;
    });
    // A context that ran out of work stays stopped, and run_for would return at once without this.
    ioc_.restart();
    ioc_.run_for(within);
    if (!done) {
      // The handler refers to locals of this call, so the pending read is cancelled and given time
      // to finish before they go. The cancelled read reports an error too, so closed() is true
      // after a timeout.
      beast::get_lowest_layer(ws_).cancel();
      ioc_.restart();
      ioc_.run_for(std::chrono::milliseconds(500));
    }
    return out;
  }
  bool closed() const { return closed_; }

 private:
  asio::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  bool closed_ = false;
};

}  // namespace testclient

// torvanel-pageserver --port N --dist DIR
//
// --port 0 takes a free port; the first line of standard output names the one it listens on.
// A loopback-only HTTP/1.1 server for browser tests. It embeds DIR in memory exactly as the build
// embeds dist/, builds the application context around it and answers every GET with
// webframe::serve_request: the same resolution, fallbacks, content types and policy (with fresh
// nonces) as the native scheme handler. One thread per connection; keep-alive is honoured.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "context/app_context.h"
#include "webframe/embed.h"
#include "webframe/serve.h"

namespace {

// Carries a stop request out of the signal handler: on_signal writes to end 1 and main's poll loop
// watches end 0. It must be open before the handlers are installed, which is why main calls pipe2
// ahead of sigaction.
int g_signal_pipe[2] = {-1, -1};

// Does nothing but write, which is async-signal-safe, so it may interrupt whatever thread receives
// the signal. The byte's value is never read; its arrival in the pipe is the message.
void on_signal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = write(g_signal_pipe[1], &c, 1);
}

// Loops because send may take just part of the data: with 10000 bytes to go and 4000 accepted, the
// view shrinks to 6000 and the loop goes round again. On false the caller still owns fd and must
// close it. MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// extra_headers is pasted in raw, so it must be empty or consist of whole lines ending in CRLF.
// The response announces Connection: close but leaves fd open; serve_connection closes it right
// after.
bool send_simple(int fd, int status, std::string_view reason, std::string_view extra_headers) {
  const std::string body = std::string(reason) + "\n";
  std::string head =
      "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n" + std::string(extra_headers) + "Connection: close\r\n\r\n";
  return send_all(fd, head + body);
}

// Owns fd and closes it on every return path. Each turn of the outer loop handles one request:
// fill buf up to the blank line, parse the head, answer, then go round again if the connection is
// kept.
void serve_connection(int fd, const webframe::AppContext& ctx) {
  // A client that stays silent for 30 seconds makes recv fail, and the n <= 0 branch below then
  // ends this thread, so idle kept connections do not pile up.
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string buf;
  char chunk[8192];
  for (;;) {
    std::size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
      // Tested before each read, so buf can pass the limit by at most one chunk: at exactly 65536
      // bytes another recv of up to 8192 is still made, and 73728 bytes without a blank line are
      // then refused.
      if (buf.size() > std::size_t{64} * 1024) {
        send_simple(fd, 431, "Request Header Fields Too Large", "");
        close(fd);
        return;
      }
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fd);
        return;
      }
      buf.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string head = buf.substr(0, head_end);
    // What arrived after the blank line stays in buf, as a client may send its next request early;
    // the next turn searches buf before it reads the socket again.
    buf.erase(0, head_end + 4);

    const std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const std::size_t sp1 = request_line.find(' ');
    const std::size_t sp2 = request_line.rfind(' ');
    // The first and last spaces delimit the target. "GET / HTTP/1.1" gives sp1 = 3 and sp2 = 5;
    // "GET /" has a single space, so both searches land on it and the line is refused.
    if (sp1 == std::string::npos || sp2 == sp1) {
      send_simple(fd, 400, "Bad Request", "");
      close(fd);
      return;
    }
    const std::string method = request_line.substr(0, sp1);
    std::string target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = request_line.substr(sp2 + 1);
    bool keep_alive = version == "HTTP/1.1";
    bool has_body = false;
    // pos points at the CRLF that ends the previous line, hence the + 2 to reach the next header.
    // A head without headers leaves line_end at npos and skips the loop.
    for (std::size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
      const std::size_t next = head.find("\r\n", pos + 2);
      const std::string line =
          head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        const std::string name = lower(line.substr(0, colon));
        std::string value = lower(line.substr(colon + 1));
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "connection")
          keep_alive = value.find("close") == std::string::npos && (keep_alive || value == "keep-alive");
        if ((name == "content-length" && value != "0") || name == "transfer-encoding") has_body = true;
      }
      pos = next;
    }
    if (method != "GET" || has_body) {
      // Only reads are served; a request body is never expected, so the connection ends here.
      send_simple(fd, 405, "Method Not Allowed", "Allow: GET\r\n");
      close(fd);
      return;
    }
    // origin-form "/path?query" or absolute-form "http://host/path".
    if (const auto scheme = target.find("://"); scheme != std::string::npos && target[0] != '/') {
      const auto path = target.find('/', scheme + 3);
      target = path == std::string::npos ? "/" : target.substr(path);
    }
    // Query and fragment take no part in the lookup: "/index.html?x=1#y" becomes "/index.html".
    // With neither present the search yields npos and substr keeps the whole target.
    target = target.substr(0, target.find_first_of("?#"));

    const webframe::ServedResponse r = webframe::serve_request(ctx, target);
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Not Found") +
                      "\r\nContent-Type: " + r.content_type +
                      "\r\nContent-Length: " + std::to_string(r.body.size()) +
                      "\r\nCache-Control: no-store\r\n";
    if (r.csp) out += "Content-Security-Policy: " + *r.csp + "\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out.append(reinterpret_cast<const char*>(r.body.data()), r.body.size());
    if (!send_all(fd, out) || !keep_alive) {
      close(fd);
      return;
    }
  }
}

int usage() {
  std::cerr << "usage: torvanel-pageserver --port N --dist DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  std::string dist;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--port") {
      port = std::atoi(argv[i + 1]);
    } else if (flag == "--dist") {
      dist = argv[i + 1];
    } else {
      return usage();
    }
  }
  // Flags come in pairs, so a valid argc is odd: the program name plus four arguments makes 5. The
  // loop above passes over a trailing flag without a value, and this test catches it.
  if (argc % 2 != 1 || port < 0 || port > 65535 || dist.empty()) return usage();

  std::unique_ptr<webframe::embed::LoadedAssets> assets;
  webframe::AppContext ctx;
  try {
    assets = std::make_unique<webframe::embed::LoadedAssets>(webframe::embed::build_tables(dist, {5, 4}));
    ctx = torvanel::build_app_context(assets->provider());
  } catch (const std::exception& e) {
    std::cerr << "torvanel-pageserver: " << e.what() << "\n";
    return 1;
  }

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 64) != 0) {
    std::cerr << "torvanel-pageserver: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno)
              << "\n";
    return 1;
  }

  socklen_t addr_len = sizeof addr;
  // With port 0 the kernel picks the number at bind, so it has to be read back before it can be
  // printed.
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &addr_len) != 0) return 1;
  port = ntohs(addr.sin_port);

  if (pipe2(g_signal_pipe, O_CLOEXEC) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Printed after listen, so a reader that sees this line can connect at once, even before the
  // loop reaches accept. endl flushes it, which matters when output goes to a file or pipe.
  std::cout << "listening on http://127.0.0.1:" << port << " (" << assets->tables().paths.size() << " files)"
            << std::endl;
  pollfd fds[2] = {{listener, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Connection threads only read the immutable context, which outlives them: the process
      // exits from here without waiting for them.
      std::thread(serve_connection, fd, std::cref(ctx)).detach();
    }
  }
  close(listener);
  std::cout << "stopped" << std::endl;
  // Skips destructors, so ctx and assets stay intact under the detached threads until the process
  // ends. It also leaves streams unflushed, hence the endl just above.
  std::_Exit(0);
}

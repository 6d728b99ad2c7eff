// A blocking HTTP/1.1 client, a WebSocket client and a child-process runner for the service tests:
// the tests talk to the real server over loopback, as the web client does.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace svctest {

// A status of 0 means no complete response head came back, for instance because the server dropped
// the connection, so it never looks like an HTTP answer.
struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  // Parses without exceptions: a body that is not JSON gives a discarded value, for which
  // is_discarded() is true and is_object() is false, so callers test the result instead of
  // catching.
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// from: a loopback source address such as "127.0.0.7", for a test of many clients; "" lets the
// system choose.
inline int connectLoopback(unsigned short port, const std::string& from = "") {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (!from.empty()) {
    // sin_port stays 0, so the system picks a free source port and only the address is fixed.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      throw std::runtime_error("bind to " + from + " failed");
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  // The caller owns the descriptor and has to close it; the failing paths above close it before
  // they throw.
  return fd;
}

// One connection serves one request: the request is built whole, sent, and the reply is read until
// the server closes, then split at the first blank line into head and body.
inline HttpResult http(unsigned short port, const std::string& method, const std::string& target,
                       const std::string& body = "", std::map<std::string, std::string> headers = {},
                       const std::string& from = "") {
  int fd = connectLoopback(port, from);
  if (!body.empty() && !headers.count("Content-Type")) headers["Content-Type"] = "application/json";
  // "Connection: close" is what ends the receive loop below, which counts no Content-Length; on a
  // connection kept open it would go on waiting after the full reply.
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (auto& [k, v] : headers) req.append(k).append(": ").append(v).append("\r\n");
  // A POST with an empty body still states a length of 0, while an empty GET carries no length
  // header.
  if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  std::size_t sent = 0;
  while (sent < req.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the test process.
    ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer and close before the whole body is read
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) raw.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  HttpResult r;
  auto headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string::npos) return r;
  std::string head = raw.substr(0, headEnd);
  r.body = raw.substr(headEnd + 4);
  std::sscanf(head.c_str(), "HTTP/1.1 %d", &r.status);
  std::size_t pos = head.find("\r\n");
  // pos stands on the line break before each header. For "HTTP/1.1 200 OK\r\nA: b" it starts at
  // 15, the line is cut from 17, and next is npos, which ends the loop after that header.
  while (pos != std::string::npos && pos < head.size()) {
    std::size_t next = head.find("\r\n", pos + 2);
    std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string key = line.substr(0, colon);
      for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      // Of a header sent more than once, the last value is kept.
      r.headers[key] = value;
    }
    pos = next;
  }
  return r;
}

// A WebSocket client of text frames: connects and upgrades in the constructor (throws when the
// server refuses), then sends masked frames and reads the server's frames one at a time.
class WsClient {
 public:
  WsClient(unsigned short port, const std::string& path, const std::string& origin = "") {
    fd_ = connectLoopback(port);
    std::string req = "GET " + path +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!origin.empty()) req += "Origin: " + origin + "\r\n";
    req += "\r\n";
    writeAll(req);
    std::string head;
    // Read one byte at a time so that nothing past the blank line is consumed: a frame the server
    // sends right after the upgrade stays in the socket for read().
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd_, &c, 1, 0) == 1) head += c;
    if (head.rfind("HTTP/1.1 101", 0) != 0) {
      ::close(fd_);
      // The destructor does not run for a constructor that throws, hence the close just before.
      throw std::runtime_error("upgrade refused: " + head);
    }
  }
  ~WsClient() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  void send(const std::string& text) {
    std::string frame(1, '\x81');  // final frame, text
    std::size_t n = text.size();
    // The second byte holds the mask bit and the length up to 125; 126 announces a two-byte length
    // and 127 an eight-byte one, high byte first. A text of 300 bytes gives 0xFE 0x01 0x2C.
    if (n < 126) {
      frame += static_cast<char>(0x80 | n);
    } else if (n < 65536) {
      frame += static_cast<char>(0x80 | 126);
      for (int shift = 8; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xff);
    } else {
      frame += static_cast<char>(0x80 | 127);
      for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xff);
    }
    // The protocol requires client frames to be masked; the key travels in the frame, so a fixed
    // one works.
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (std::size_t i = 0; i < n; ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    writeAll(frame);
  }

  // The next text frame, or nullopt when none came within the time or the server closed. The default
  // only guards against a hang; a test that expects silence names its own short wait.
  std::optional<std::string> read(std::chrono::milliseconds within = std::chrono::milliseconds(120000)) {
    // One deadline covers the whole call, so skipped pings do not prolong the wait.
    auto deadline = std::chrono::steady_clock::now() + within;
    while (true) {
      unsigned char head[2];
      if (!readExact(head, 2, deadline)) return std::nullopt;
      std::uint64_t n = head[1] & 0x7f;
      int extra = n == 126 ? 2 : n == 127 ? 8 : 0;
      if (extra) {
        unsigned char len[8];
        if (!readExact(len, static_cast<std::size_t>(extra), deadline)) return std::nullopt;
        n = 0;
        // High byte first: 0x01 0x2C gives 1, then 256 + 44 = 300.
        for (int i = 0; i < extra; ++i) n = (n << 8) | len[i];
      }
      std::string payload(static_cast<std::size_t>(n), '\0');
      if (n && !readExact(reinterpret_cast<unsigned char*>(payload.data()), payload.size(), deadline))
        return std::nullopt;
      // The opcode is judged only after the payload is read, so a skipped frame leaves no bytes
      // behind to be taken for the next header.
      int opcode = head[0] & 0x0f;
      if (opcode == 8) {
        closed_ = true;
        return std::nullopt;
      }
      if (opcode == 1) return payload;  // pings and pongs are skipped
    }
  }
  // Tells a closed connection from a timeout after read() gave nullopt; it changes only while
  // reading.
  bool closed() const { return closed_; }

 private:
  void writeAll(const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send failed");
      sent += static_cast<std::size_t>(n);
    }
  }
  // Returns false on a timeout with closed_ untouched, and on end of stream or a receive error
  // with closed_ set. The remaining time is worked out anew before each poll.
  bool readExact(unsigned char* out, std::size_t size, std::chrono::steady_clock::time_point deadline) {
    std::size_t got = 0;
    while (got < size) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      ssize_t n = ::recv(fd_, out + got, size - got, 0);
      if (n <= 0) {
        closed_ = true;
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  bool closed_ = false;
};

// Runs a server binary and waits for its "listening on http://HOST:PORT" line.
class ServerProcess {
 public:
  ServerProcess(const std::string& binary, std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      // execv takes a null-terminated array of mutable pointers with the program's path first;
      // they point into binary and args, which stay alive until the exec.
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      // Reached only when execv fails; _Exit skips the exit handlers and stream flushes copied
      // from the test process.
      std::_Exit(127);
    }
    ::close(out[1]);
    // With the parent's write end closed, a server that dies early ends the read loop below
    // instead of leaving it waiting.
    fd_ = out[0];
    std::string line;
    char c;
    // Reading by single bytes leaves everything after the listening line in the pipe for stop() to
    // collect.
    while (::read(fd_, &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.rfind("listening on http://", 0) == 0) {
        port_ = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
        break;
      }
      log_ += line + "\n";
      line.clear();
    }
    if (!port_) throw std::runtime_error("server did not start: " + log_);
  }
  ~ServerProcess() { stop(SIGTERM); }

  unsigned short port() const { return port_; }
  // Sends the signal and waits; returns the exit status (or the signal as 128 + n). Collects the
  // rest of the server's output into log().
  int stop(int signal) {
    // After the first stop pid_ is -1, so a later call, the destructor's included, signals nothing
    // and returns the stored status.
    if (pid_ <= 0) return exit_;
    ::kill(pid_, signal);
    // The pipe is drained before waitpid because a server blocked on a full pipe could not exit.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) log_.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(fd_);
    pid_ = -1;
    // A server ended by SIGKILL (9) gives 137.
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_;
  }
  // Holds the lines printed before the listening line; later output is added only by stop().
  const std::string& log() const { return log_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  unsigned short port_ = 0;
  int exit_ = -1;
  std::string log_;
};

// Runs a command and returns its exit status.
inline int runCommand(const std::string& binary, std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only standard output is discarded; error output still reaches the test's own.
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::execv(binary.c_str(), argv.data());
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A command ended by a signal gives -1, and one that could not be executed gives 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace svctest

// The page server over a real socket: it must answer as the native scheme handler does (policy on
// pages only, fallbacks), refuse anything but GET, keep connections alive and stop on SIGTERM.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

namespace fs = std::filesystem;

// One server process is shared by the suite: SetUpTestSuite writes a tiny site and starts the
// binary on it, the tests talk to it through connect_to_server and exchange, and TearDownTestSuite
// removes both. As this state is static, test order matters: the SIGTERM test ends the server and
// has to stay last.
class PageServer : public ::testing::Test {
 protected:
  static inline fs::path dir;
  // Stays -1 while there is no child to clean up. TearDownTestSuite signals positive values only,
  // because kill with -1 addresses every process the user may signal.
  static inline pid_t pid = -1;
  static inline int port = 0;

  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("pageserver-test-" + std::to_string(::getpid()));
    fs::create_directories(dir / "assets");
    std::ofstream(dir / "index.html")
        << "<!doctype html><style>b{}</style><script>var x=1</script><p>page</p>";
    std::ofstream(dir / "assets/app-1.js") << "export default 1\n";
    const fs::path log = dir / "log.txt";
    pid = fork();
    if (pid == 0) {
      // The child's standard output becomes the log file that the parent polls for the port. Code
      // after execl runs only if the binary could not be started.
      std::freopen(log.c_str(), "w", stdout);
      execl(PAGESERVER_BIN, PAGESERVER_BIN, "--port", "0", "--dist", dir.c_str(), nullptr);
      _exit(127);
    }
    // The server names the free port it took; the bound is a hang guard for a loaded machine.
    const std::string_view prefix = "listening on http://127.0.0.1:";
    // 2400 tries of 50 ms make two minutes. The log is reopened on each try, so a file that is
    // missing or still empty just means another round.
    for (int i = 0; i < 2400; ++i) {
      std::ifstream in(log);
      std::string line;
      if (std::getline(in, line) && line.starts_with(prefix)) {
        port = std::atoi(line.c_str() + prefix.size());
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "the page server did not start";
  }
  static void TearDownTestSuite() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
  }

  static int connect_to_server() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{120, 0};  // a hang guard: a loaded machine may answer slowly
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }

  // Sends a request and reads one response (headers plus Content-Length bytes).
  static std::string exchange(int fd, const std::string& request) {
    EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string got;
    char buf[4096];
    for (;;) {
      const auto head_end = got.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        // Headers come before the body, so the first match is the real header; 16 is the length of
        // the text searched for. Without that header the response counts as ending at the blank
        // line.
        const auto cl = got.find("Content-Length: ");
        const std::size_t len = cl == std::string::npos ? 0 : std::stoul(got.substr(cl + 16));
        if (got.size() >= head_end + 4 + len) return got.substr(0, head_end + 4 + len);
      }
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      // End of stream, an error or the receive timeout hands back the partial text, leaving the
      // verdict to the caller's checks.
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }

  static std::string get(const std::string& target) {
    const int fd = connect_to_server();
    std::string r =
        exchange(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    close(fd);
    return r;
  }
};

TEST_F(PageServer, ServesWithTheSharedResolutionAndPolicy) {
  struct Case {
    const char* target;
    const char* type;
    bool policy;
  };
  const Case cases[] = {
      {"/", "text/html", true},
      {"/index.html?x=1#y", "text/html", true},
      {"/assets/app-1.js", "text/javascript", false},
      {"/assets/gone-2.js", "text/html", true},  // fallback page, with the policy
      {"http://127.0.0.1/assets/app-1.js", "text/javascript", false},
  };
  for (const Case& c : cases) {
    const std::string r = get(c.target);
    EXPECT_TRUE(r.starts_with("HTTP/1.1 200 OK\r\n")) << c.target << "\n" << r;
    EXPECT_NE(r.find(std::string("Content-Type: ") + c.type), std::string::npos) << c.target;
    EXPECT_EQ(r.find("Content-Security-Policy: ") != std::string::npos, c.policy) << c.target;
  }
  // get returns headers and body together, so these searches cover both: nonce and hash sources
  // must appear, and the marker text must be absent from the whole response.
  const std::string page = get("/");
  EXPECT_NE(page.find("'nonce-"), std::string::npos);
  EXPECT_NE(page.find("'sha256-"), std::string::npos);
  EXPECT_EQ(page.find("__WEBFRAME_"), std::string::npos);
}

TEST_F(PageServer, OnlyGetIsServed) {
  for (const char* method : {"POST", "PUT", "DELETE", "HEAD"}) {
    const int fd = connect_to_server();
    // A Content-Length of 0 does not count as a body in the server, so the refusal comes from the
    // method alone.
    const std::string r =
        exchange(fd, std::string(method) + " / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    close(fd);
    EXPECT_TRUE(r.starts_with("HTTP/1.1 405")) << method << "\n" << r;
    EXPECT_NE(r.find("Allow: GET"), std::string::npos);
  }
}

TEST_F(PageServer, KeepsConnectionsAliveAndStopsOnSigterm) {
  const int fd = connect_to_server();
  // No Connection header is sent, so HTTP/1.1 persistence applies. The second exchange on the same
  // descriptor works only if the server kept the socket open after the first answer.
  const std::string a = exchange(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string b = exchange(fd, "GET /assets/app-1.js HTTP/1.1\r\nHost: x\r\n\r\n");
  close(fd);
  EXPECT_TRUE(a.starts_with("HTTP/1.1 200"));
  EXPECT_TRUE(b.starts_with("HTTP/1.1 200"));
  EXPECT_NE(b.find("export default 1"), std::string::npos);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  // Up to 6000 polls of 20 ms, again two minutes. With WNOHANG waitpid returns 0 while the child
  // runs; the call that returns its pid also reaps it and fills status.
  for (int i = 0; i < 6000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(WIFEXITED(status)) << "still running after SIGTERM";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child is reaped and its pid may be reused, so TearDownTestSuite must not signal it again.
  pid = -1;
}

}  // namespace

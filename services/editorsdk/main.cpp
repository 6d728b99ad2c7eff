// Document-editor SDK stand-in: serves /sdk/editor-loader.js, a small document editor (a toolbar
// over one editable body per document, fields filled and read back by key) that calls no network.
//
//   torvanel-editorsdk [--listen HOST:PORT] [--quiet]    (default 127.0.0.1:18892)
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/envelope.h"
#include "common/http.h"

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:18892";
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--listen" && i + 1 < argc)
      listen = argv[++i];
    else if (a == "--quiet")
      quiet = true;
    else {
      std::cerr << "usage: torvanel-editorsdk [--listen HOST:PORT] [--quiet]\n";
      return 2;
    }
  }
  std::ifstream in(TORVANEL_EDITOR_SCRIPT, std::ios::binary);
  if (!in) {
    std::cerr << "torvanel-editorsdk: missing " << TORVANEL_EDITOR_SCRIPT << "\n";
    return 1;
  }
  std::ostringstream script;
  script << in.rdbuf();
  const std::string loader = script.str();

  try {
    svc::ServerOptions options;
    if (!svc::parseListen(listen, options.host, options.port)) {
      std::cerr << "--listen needs HOST:PORT\n";
      return 2;
    }
    options.logRequests = !quiet;
    svc::Router router;
    // A script loads without CORS, so no origin list is needed.
    router.add("GET", "/sdk/editor-loader.js", [loader](svc::Request&) {
      auto res = svc::Response::text(200, loader, "application/javascript; charset=utf-8");
      res.headers.emplace_back("Cache-Control", "no-cache");
      return res;
    });
    svc::HttpServer server(options, std::move(router));
    unsigned short port = server.start();
    std::cout << "listening on http://" << options.host << ":" << port << std::endl;
    server.run(true);
  } catch (const std::exception& e) {
    std::cerr << "torvanel-editorsdk: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

/*
 * Serves a fixed set of files from memory over HTTP. Flags are read first, then the files are
 * loaded into a list parallel to their descriptions, and only then is a GET route added for each
 * and the server started, so a missing file ends the process before it listens.
 */
#include "common/script_host.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "common/envelope.h"
#include "common/http.h"

namespace svc {

int runScriptHost(const std::string& name, std::string listen, const std::vector<HostedFile>& files, int argc,
                  char** argv) {
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A trailing --listen without a value falls through to the usage message.
    if (a == "--listen" && i + 1 < argc)
      listen = argv[++i];
    else if (a == "--quiet")
      quiet = true;
    else {
      std::cerr << "usage: " << name << " [--listen HOST:PORT] [--quiet]\n";
      return 2;
    }
  }
  std::vector<std::string> bodies;
  for (const auto& file : files) {
    if (file.source.empty()) {
      // The empty entry keeps bodies[i] matched to files[i] when routes are built.
      bodies.emplace_back();
      continue;
    }
    std::ifstream in(file.source, std::ios::binary);
    if (!in) {
      std::cerr << name << ": missing " << file.source << "\n";
      return 1;
    }
    std::ostringstream body;
    body << in.rdbuf();
    bodies.push_back(body.str());
  }

  try {
    ServerOptions options;
    if (!parseListen(listen, options.host, options.port)) {
      std::cerr << "--listen needs HOST:PORT\n";
      return 2;
    }
    options.logRequests = !quiet;
    Router router;
    for (std::size_t i = 0; i < files.size(); ++i)
      router.add("GET", files[i].path, [body = bodies[i], type = files[i].contentType](Request&) {
        auto res = Response::text(200, body, type);
        res.headers.emplace_back("Cache-Control", "no-cache");
        return res;
      });
    HttpServer server(options, std::move(router));
    unsigned short port = server.start();
    // Prints the port start() returned, and endl flushes it before run() takes over.
    std::cout << "listening on http://" << options.host << ":" << port << std::endl;
    server.run(true);
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace svc

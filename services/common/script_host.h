// A stand-in that serves files a page loads as scripts (and stylesheets) from loopback, and nothing
// else: the map service and the document-editor SDK. Scripts load without CORS, so it keeps no
// origin list.
#pragma once

#include <string>
#include <vector>

namespace svc {

struct HostedFile {
  std::string path;         // the route, e.g. "/loader.js"
  std::string source;       // the file served; empty serves an empty body
  std::string contentType;  // e.g. "application/javascript; charset=utf-8"
};

// Reads --listen HOST:PORT (default `listen`) and --quiet, loads the files, prints "listening on"
// with the address and serves until stopped. Answers the process's exit code: 2 for bad flags, 1
// for a missing file or a server that cannot start.
int runScriptHost(const std::string& name, std::string listen, const std::vector<HostedFile>& files, int argc,
                  char** argv);

}  // namespace svc

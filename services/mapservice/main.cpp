// Map-service stand-in: serves loader.js, a small map library over a fixed gazetteer (grid map,
// clicks, markers, zoom, reverse geocoding, place search), and nothing that reaches the network.
//
//   torvanel-mapservice [--listen HOST:PORT] [--quiet]    (default 127.0.0.1:18890)
#include "common/script_host.h"

int main(int argc, char** argv) {
  return svc::runScriptHost("torvanel-mapservice", "127.0.0.1:18890",
                            {{"/loader.js", TORVANEL_MAP_SCRIPT, "application/javascript; charset=utf-8"},
                             {"/css/map.css", "", "text/css; charset=utf-8"}},
                            argc, argv);
}

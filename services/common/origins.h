// The web origins every stand-in service accepts by default; --allow-origin adds to them.
#pragma once

#include <string>
#include <vector>

namespace svc {

// The shell's application scheme, the web dev server on both loopback names, and the static
// server of the browser end-to-end suite.
inline std::vector<std::string> defaultOrigins() {
  return {"app://localhost", "http://127.0.0.1:9001", "http://localhost:9001", "http://127.0.0.1:19080"};
}

}  // namespace svc

// torvanel-embed <dist dir> <out dir> [--quality N]: writes the embedded asset tables of a web build.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "webframe/embed.h"

int main(int argc, char** argv) {
  // Only 3 or 5 arguments pass, counting the program name, so `--quality` without a number gets
  // the usage text and status 2. Failures during the work give status 1.
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--quality")) {
    std::cerr << "usage: torvanel-embed <dist dir> <out dir> [--quality 0-11]\n";
    return 2;
  }
  webframe::embed::Options options;
  if (argc == 5) options.quality = std::atoi(argv[4]);
  // hardware_concurrency may return 0 when the count is unknown; the outer max turns that into 1.
  // A machine with 16 hardware threads gets 4.
  options.threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  try {
    const webframe::embed::Tables t = webframe::embed::build_tables(argv[1], options);
    webframe::embed::write_sources(t, argv[2]);
    std::size_t bytes = 0;
    for (const auto& d : t.data) bytes += d.size();
    std::cout << "embedded " << t.paths.size() << " files (" << bytes << " bytes compressed), "
              << t.script_hashes.size() << " script hashes\n";
  } catch (const std::exception& e) {
    std::cerr << "torvanel-embed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

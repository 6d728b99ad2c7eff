// Ledger throughput: CONNECTIONS threads, each with its own connection of one store of the
// business database (as the server's request threads have), write stock movements through the
// ledger for SECONDS, each movement its own write transaction (as a document save would): first
// all on one batch, then spread over the first 1,000 batches. Receipts and issues alternate so no
// batch runs dry. Prints movements per second of each run and checks that every batch still
// equals the sum of its movements.
//
//   bench_ledger DATABASE [CONNECTIONS] [SECONDS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/store.h"
#include "ledger.h"

namespace {

namespace ledger = business::ledger;

double run(svc::Store& store, const std::vector<std::int64_t>& batches, int connections, double seconds) {
  std::atomic<std::int64_t> written{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(connections));
  for (int t = 0; t < connections; ++t)
    threads.emplace_back([&, t] {
      std::int64_t n = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        // A receipt and then an issue of the same size on each batch: no thread takes more than
        // it gave, so none is refused however the threads interleave.
        const std::int64_t batch =
            batches[static_cast<std::size_t>(std::int64_t{t} * 7919 + n / 2) % batches.size()];
        const bool receipt = n % 2 == 0;
        store.write([&](svc::Db& d) {
          ledger::apply(d, batch, receipt ? ledger::Kind::DeskSaleReturn : ledger::Kind::DeskSale,
                        receipt ? ledger::kQuantityScale : -ledger::kQuantityScale,
                        {"deskSale", "BENCH" + std::to_string(t), n + 1, 0});
        });
        ++n;
      }
      written += n;
    });
  const auto begin = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return static_cast<double>(written.load()) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_ledger DATABASE [CONNECTIONS] [SECONDS]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int connections = argc > 2 ? std::stoi(argv[2]) : 16;
  const double seconds = argc > 3 ? std::stod(argv[3]) : 5;
  // One store as the server holds it: each thread gets its own connection from it.
  svc::Store store(path, {});
  std::vector<std::int64_t> batches;
  {
    auto q = store.db().query("SELECT id FROM inventory_batch WHERE quantity > 0 ORDER BY id LIMIT 1000");
    while (q.next()) batches.push_back(q.integer(0));
  }
  if (batches.size() < 1000) {
    std::fprintf(stderr, "the database holds %zu batches with stock; 1000 are needed\n", batches.size());
    return 1;
  }
  const double one = run(store, {batches.front()}, connections, seconds);
  const double many = run(store, batches, connections, seconds);
  std::printf("ledger-one  %12.0f movements/s  (%d connections, one batch)\n", one, connections);
  std::printf("ledger-many %12.0f movements/s  (%d connections, 1000 batches)\n", many, connections);
  const auto broken = ledger::inconsistentBatches(store.db());
  std::printf("batches not equal to their movements: %zu\n", broken.size());
  return broken.empty() ? 0 : 1;
}

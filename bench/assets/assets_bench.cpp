// Asset benchmarks over the embedded web build.
//  (a) lookup of every embedded path in the perfect-hash table against std::unordered_map lookups of
//      the same keys; allocations during lookups are counted by the replaced operator new below.
//  (b) fetching and decompressing every asset against one-shot BrotliDecoderDecompress of the
//      same streams.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "context/asset_provider.h"

namespace {
// Counts calls of the replaced operator new across the whole process. It is not reset between
// benchmarks, so each one takes a reading before its loop and reports the difference.
std::atomic<std::uint64_t> g_allocations{0};
}

// The standard array form of new forwards here too, so vector and string buffers as well as arrays
// are counted.
void* operator new(std::size_t n) {
  // Relaxed order is enough: the count is a plain tally and no other data is published through it.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for exhausted memory, so a request for zero
  // bytes asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the new above comes from malloc, so both forms of delete must give it back with
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const webframe::AssetProvider& provider() {
  // Built on the first call and shared by all benchmarks afterwards, so its construction is not
  // repeated in a timed loop.
  static const webframe::AssetProvider p = torvanel::embedded_asset_provider();
  return p;
}

// Keys as separate strings (not the rows' own views), as a request would bring them.
const std::vector<std::string>& keys() {
  // The first call allocates the copies; the lookup benchmarks therefore call keys() before they
  // read the allocation counter.
  static const std::vector<std::string> k = [] {
    std::vector<std::string> v;
    for (const auto& row : provider().rows()) v.emplace_back(row.path);
    return v;
  }();
  return k;
}

// Learns the decompressed total by fetching every asset once, then keeps it. The benchmarks ask
// for it after their timed loops, so this extra pass stays out of the timing.
std::size_t total_size() {
  static const std::size_t n = [] {
    std::size_t s = 0;
    for (const auto& row : provider().rows()) s += provider().get(row.path)->size();
    return s;
  }();
  return n;
}

void report_allocations(benchmark::State& state, std::uint64_t before, std::uint64_t lookups) {
  // Read before the counters are filled in, because inserting into that map allocates and would be
  // counted too.
  const std::uint64_t allocs = g_allocations.load() - before;
  // Recorder finds this figure by the same text, so the name must change in both places. 3
  // allocations over 300 lookups give 0.01.
  state.counters["allocs/lookup"] =
      lookups ? static_cast<double>(allocs) / static_cast<double>(lookups) : 0.0;
  state.counters["allocs"] = static_cast<double>(allocs);
}

void BM_LookupPerfectHash(benchmark::State& state) {
  const auto& table = provider().table();
  const auto& k = keys();
  std::uint64_t lookups = 0;
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    for (const std::string& key : k) benchmark::DoNotOptimize(table.find(key));
    // One iteration looks up the whole key set, so items are single lookups: 200 keys over 1,000
    // iterations count as 200,000.
    lookups += k.size();
  }
  report_allocations(state, before, lookups);
  state.SetItemsProcessed(static_cast<std::int64_t>(lookups));
}

void BM_LookupUnorderedMap(benchmark::State& state) {
  // Keyed by views, so a std::string key converts without allocating and the comparison is between
  // the lookups themselves.
  std::unordered_map<std::string_view, const webframe::AssetEntry*> map;
  for (const auto& row : provider().rows()) map.emplace(row.path, &row);
  const auto& k = keys();
  std::uint64_t lookups = 0;
  // Taken after the map is filled, so that building it does not count as lookup allocations.
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    for (const std::string& key : k) benchmark::DoNotOptimize(map.find(key));
    lookups += k.size();
  }
  report_allocations(state, before, lookups);
  state.SetItemsProcessed(static_cast<std::int64_t>(lookups));
}

void BM_FetchAndDecompress(benchmark::State& state) {
  const auto& k = keys();
  for (auto _ : state) {
    for (const std::string& key : k) benchmark::DoNotOptimize(provider().get(key));
  }
  // Bytes are decompressed bytes, the same measure as in BM_OneShotBrotli; the ratio in main
  // depends on that.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_size()));
}

void BM_OneShotBrotli(benchmark::State& state) {
  // The one-shot decoder needs an output buffer that is large enough from the start, so the sizes
  // are gathered before timing.
  std::vector<std::size_t> sizes;
  for (const auto& row : provider().rows()) sizes.push_back(provider().get(row.path)->size());
  const auto rows = provider().rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {  // the comparison is only fair if both decode everything
    // An empty file still gets a one-byte buffer, so data() points to storage; n must then come
    // back as 0.
    std::vector<std::uint8_t> out(sizes[i] ? sizes[i] : 1);
    std::size_t n = out.size();
    if (BrotliDecoderDecompress(rows[i].data.size(), rows[i].data.data(), &n, out.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        n != sizes[i]) {
      state.SkipWithError("one-shot decoding failed");
      return;
    }
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::vector<std::uint8_t> out(sizes[i] ? sizes[i] : 1);
      // In and out value: the capacity going in, the decoded length coming out. It must be set
      // again for each call.
      std::size_t n = out.size();
      benchmark::DoNotOptimize(
          BrotliDecoderDecompress(rows[i].data.size(), rows[i].data.data(), &n, out.data()));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_size()));
}

BENCHMARK(BM_LookupPerfectHash);
BENCHMARK(BM_LookupUnorderedMap);
BENCHMARK(BM_FetchAndDecompress);
BENCHMARK(BM_OneShotBrotli);

// Keeps each run's figures for the summary printed after the table.
class Recorder : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double ns_per_item = 0, bytes_per_second = 0, allocs_per_lookup = 0;
  };
  std::map<std::string, Figures> runs;
  // Prints the usual table through the base class, then copies the figures. A counter that a
  // benchmark does not report leaves its figure at 0.
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& r : reports) {
      Figures f;
      const auto items = r.counters.find("items_per_second");
      // Turns a rate into time per item: 50,000,000 items per second become 20 ns. The check
      // avoids dividing by zero.
      if (items != r.counters.end() && items->second.value > 0) f.ns_per_item = 1e9 / items->second.value;
      const auto bytes = r.counters.find("bytes_per_second");
      if (bytes != r.counters.end()) f.bytes_per_second = bytes->second.value;
      const auto allocs = r.counters.find("allocs/lookup");
      if (allocs != r.counters.end()) f.allocs_per_lookup = allocs->second.value;
      // A later report under the same name replaces the earlier one.
      runs[r.benchmark_name()] = f;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  benchmark::Shutdown();
  const auto& r = rec.runs;
  // The at() calls below throw on a missing name, so the summary needs all four runs.
  if (!r.contains("BM_LookupPerfectHash") || !r.contains("BM_LookupUnorderedMap") ||
      !r.contains("BM_FetchAndDecompress") || !r.contains("BM_OneShotBrotli")) {
    return 0;  // a filter ran only some of them
  }
  const auto& phf = r.at("BM_LookupPerfectHash");
  const auto& map = r.at("BM_LookupUnorderedMap");
  const auto& fetch = r.at("BM_FetchAndDecompress");
  const auto& once = r.at("BM_OneShotBrotli");
  // 450 MB/s against 500 MB/s gives 0.9, which just meets the goal.
  const double ratio = fetch.bytes_per_second / once.bytes_per_second;
  std::printf("\n%zu embedded files, %.1f KiB decompressed\n", keys().size(),
              static_cast<double>(total_size()) / 1024.0);
  std::printf("%-34s %-28s %-24s %s\n", "figure", "measured", "goal", "met");
  std::printf("%-34s %6.1f ns vs map %6.1f ns     %-24s %s\n", "lookup per path", phf.ns_per_item,
              map.ns_per_item, "faster than the map", phf.ns_per_item < map.ns_per_item ? "yes" : "no");
  std::printf("%-34s %-28.2f %-24s %s\n", "allocations per lookup", phf.allocs_per_lookup, "0",
              phf.allocs_per_lookup == 0 ? "yes" : "no");
  std::printf("%-34s %6.1f MB/s vs %6.1f MB/s  %-24s %s\n", "fetch+decompress vs one-shot",
              fetch.bytes_per_second / 1e6, once.bytes_per_second / 1e6, ">= 0.9 of one-shot",
              ratio >= 0.9 ? "yes" : "no");
  std::printf("%-34s %-28.3f\n", "throughput ratio", ratio);
  return 0;
}

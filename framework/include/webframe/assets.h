#pragma once
// Embedded web assets: brotli-compressed files in a perfect-hash table (SipHash-1-3,
// hash-and-displace), plus the script hashes that the served policy lists.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace webframe {

struct Displacement {
  std::uint32_t d1, d2;
};

struct AssetEntry {
  std::string_view path;               // "/index.html", "/assets/index-Dz1277MK.js"
  std::span<const std::uint8_t> data;  // one brotli stream
};

struct PageHashEntry {
  std::string_view path;                     // "/index.html"
  std::span<const std::string_view> hashes;  // "'sha256-...='" of each inline script
};

// SipHash-1-3, 128-bit output, k0 = 0, k1 = key; returns {low 64 bits, high 64 bits}.
struct Hash128 {
  std::uint64_t lo, hi;
};
Hash128 siphash13_128(std::uint64_t key, std::string_view bytes);

// Index of `path` in a table of `rows` rows with these displacements (no allocation).
std::size_t phf_index(std::uint64_t key, std::span<const Displacement> disps, std::size_t rows,
                      std::string_view path);

template <class Row>
struct PerfectHashTable {
  std::uint64_t key = 0;
  std::span<const Displacement> displacements;
  std::span<const Row> rows;

  const Row* find(std::string_view path) const {
    if (rows.empty()) return nullptr;
    const Row& row = rows[phf_index(key, displacements, rows.size(), path)];
    return row.path == path ? &row : nullptr;
  }
};

using EmbeddedAssetTable = PerfectHashTable<AssetEntry>;
using PageHashTable = PerfectHashTable<PageHashEntry>;

struct CspHashes {
  std::span<const std::string_view> script_hashes;  // sorted, duplicates kept
  PageHashTable pages;
};

// Whole-stream brotli decode with fixed 4 KiB working buffers; nullopt if the stream is bad.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data);

class AssetProvider {
 public:
  AssetProvider() = default;
  AssetProvider(EmbeddedAssetTable table, CspHashes hashes) : table_(table), hashes_(hashes) {}

  // Decompressed bytes of the file at exactly `path`, or nothing (also for a corrupt stream).
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  std::span<const AssetEntry> rows() const { return table_.rows; }
  const EmbeddedAssetTable& table() const { return table_; }
  // The page's own inline-script hashes (if it has a row), then the whole script hash list.
  std::vector<std::string_view> csp_hashes(std::string_view page_path) const;

 private:
  EmbeddedAssetTable table_{};
  CspHashes hashes_{};
};

}  // namespace webframe

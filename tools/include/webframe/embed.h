#pragma once
// Turning a built web folder into the embedded asset tables: nonce placeholders in pages, script
// hashes for the policy, brotli streams, and the perfect-hash placement. The build tool writes the
// tables out as sources; the test page server builds them in memory at start-up.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/assets.h"

namespace webframe::embed {

// Gives style elements and script elements with an absolute http(s) src a nonce attribute holding
// the matching placeholder, unless they already have one.
std::string add_nonce_placeholders(std::string_view html);
// Hash sources of the page's inline scripts (the exact text between the tags), in page order.
std::vector<std::string> inline_script_hashes(std::string_view html);
// "'sha256-<base64>'" of the text with every CR LF replaced by LF.
std::string script_hash(std::string_view text);

// Hash-and-displace placement of `keys` into keys.size() rows: displacements (ceil(n / 5) of
// them) and, for each key, its row. nullopt if this hash key gives no collision-free placement.
struct Placement {
  std::vector<Displacement> displacements;
  std::vector<std::size_t> row_of;
};
std::optional<Placement> place(std::span<const std::string> keys, std::uint64_t hash_key);

struct Tables {
  std::uint64_t key = 0;
  std::vector<Displacement> asset_displacements;
  std::vector<std::string> paths;               // by row
  std::vector<std::vector<std::uint8_t>> data;  // brotli streams, by row
  std::vector<Displacement> page_displacements;
  std::vector<std::string> page_paths;                // by row
  std::vector<std::vector<std::string>> page_hashes;  // by row
  std::vector<std::string> script_hashes;             // sorted, duplicates kept
};

struct Options {
  int quality = 11;      // brotli quality
  unsigned threads = 4;  // compression threads
};

// Reads every regular file below `dist` and builds the tables. Throws std::runtime_error on I/O
// errors or if no hash key places the paths (which would take an astronomically unlucky folder).
Tables build_tables(const std::filesystem::path& dist, const Options& options = {});

// Writes <out>/assets.bin (all streams), <out>/assets.S (.incbin of it) and <out>/asset_tables.cpp
// defining `webframe::AssetProvider torvanel::generated::asset_provider()`. Files whose content
// is unchanged are not rewritten, so an unchanged web build recompiles nothing.
void write_sources(const Tables& tables, const std::filesystem::path& out_dir);

// Tables held in memory with an AssetProvider over them (the provider's views point into this
// object, which therefore neither copies nor moves).
class LoadedAssets {
 public:
  explicit LoadedAssets(Tables tables);
  LoadedAssets(const LoadedAssets&) = delete;
  LoadedAssets& operator=(const LoadedAssets&) = delete;
  AssetProvider provider() const;
  const Tables& tables() const { return tables_; }

 private:
  Tables tables_;
  std::vector<AssetEntry> rows_;
  std::vector<std::vector<std::string_view>> page_views_;
  std::vector<PageHashEntry> pages_;
  std::vector<std::string_view> script_views_;
};

}  // namespace webframe::embed

#include <algorithm>

#include <brotli/decode.h>

#include "webframe/assets.h"

namespace webframe {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::vector<std::uint8_t> out;
  // Text compresses about four to one: reserving that much up front means most files never
  // reallocate, which keeps a fetch as fast as one-shot decoding into a buffer of known size.
  out.reserve(data.size() * 4);
  // Fixed working buffers: the decoder reads at most 4 KiB of input and writes at most 4 KiB of
  // output per step, so memory use does not depend on the file size beyond the result itself.
  constexpr std::size_t kChunk = 4096;
  std::uint8_t in_buf[kChunk];
  std::uint8_t out_buf[kChunk];
  std::size_t consumed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buf;
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  for (;;) {
    if (avail_in == 0 && consumed < data.size()) {
      avail_in = std::min(kChunk, data.size() - consumed);
      std::copy_n(data.data() + consumed, avail_in, in_buf);
      consumed += avail_in;
      next_in = in_buf;
    }
    std::size_t avail_out = kChunk;
    std::uint8_t* next_out = out_buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    const std::size_t produced = static_cast<std::size_t>(next_out - out_buf);
    if (out.size() + produced > out.capacity()) {
      // Grow fourfold: doubling costs several reallocations, and every fresh block of that size is
      // new memory the kernel must fault in, which made a fetch several times slower than
      // one-shot decoding.
      out.reserve(std::max(out.capacity() * 4, out.size() + produced));
    }
    out.insert(out.end(), out_buf, next_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS || r == BROTLI_DECODER_RESULT_ERROR) break;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && avail_in == 0 && consumed == data.size()) {
      r = BROTLI_DECODER_RESULT_ERROR;  // truncated stream
      break;
    }
  }
  // Trailing bytes after a complete stream mean the data is not one brotli stream.
  const bool clean = r == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0 && consumed == data.size();
  BrotliDecoderDestroyInstance(st);
  if (!clean) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view path) const {
  const AssetEntry* row = table_.find(path);
  if (!row) return std::nullopt;
  return brotli_decompress(row->data);
}

std::vector<std::string_view> AssetProvider::csp_hashes(std::string_view page_path) const {
  std::vector<std::string_view> out;
  const PageHashEntry* page = hashes_.pages.find(page_path);
  const std::size_t own = page ? page->hashes.size() : 0;
  out.reserve(own + hashes_.script_hashes.size());
  if (page) out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  out.insert(out.end(), hashes_.script_hashes.begin(), hashes_.script_hashes.end());
  return out;
}

}  // namespace webframe

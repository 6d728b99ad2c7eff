/*
 * Tests the path from embedded bytes to usable resources: Brotli decompression, asset lookup with
 * its page hashes, the hash behind the lookup, and PNG decoding. Inputs are generated or written
 * inline, except for the icon read from the source tree. Damaged input must come back as an empty
 * result.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <fstream>
#include <iterator>

#include "webframe/assets.h"
#include "webframe/resources.h"

namespace {

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& in) {
  // The variable holds the buffer capacity on entry and the compressed length on return, which is
  // why the buffer is resized afterwards.
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(), in.data(),
                                    &size, out.data()));
  out.resize(size);
  return out;
}

// The fixed seed makes every run use the same bytes. They compress poorly, so the compressed
// streams stay long too.
std::vector<std::uint8_t> noise(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = 12345;
  for (auto& b : v) {
    x = x * 1103515245 + 12345;
    // Takes bits 16 to 23, since the lowest bits of such a generator repeat after very short
    // periods.
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return v;
}

TEST(Brotli, RoundTripAcrossBufferBoundaries) {
  // Covers empty input and lengths just below, at and above 4096, then 12295 and 300000 for output
  // spanning several blocks.
  for (std::size_t n : {0u, 1u, 4095u, 4096u, 4097u, 3u * 4096u + 7u, 300000u}) {
    const std::vector<std::uint8_t> data = noise(n);
    const auto out = webframe::brotli_decompress(compress(data));
    ASSERT_TRUE(out.has_value()) << n;
    EXPECT_EQ(*out, data) << n;
  }
  // Highly compressible: a small stream that expands far beyond the output buffer.
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  EXPECT_EQ(webframe::brotli_decompress(compress(zeros)), zeros);
}

// A stream must be complete and end exactly where the input ends, so one extra byte is as wrong as
// a missing half. Zero input bytes are rejected too, unlike the valid stream that encodes empty
// data.
TEST(Brotli, BadStreamsAreRejected) {
  const std::vector<std::uint8_t> good = compress(noise(10000));
  std::vector<std::uint8_t> truncated(good.begin(),
                                      good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0x42);
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x01};
  EXPECT_FALSE(webframe::brotli_decompress(truncated));
  EXPECT_FALSE(webframe::brotli_decompress(trailing));
  EXPECT_FALSE(webframe::brotli_decompress(garbage));
  EXPECT_FALSE(webframe::brotli_decompress({}));
}

TEST(AssetProvider, CorruptRowReadsAsAbsentAndHashesComeOwnFirst) {
  // One-row tables: every path hashes to row 0, so only the final comparison decides.
  static const std::uint8_t bad[] = {1, 2, 3};
  static const webframe::AssetEntry rows[] = {{"/index.html", bad}};
  static const webframe::Displacement disps[] = {{0, 0}};
  static const std::string_view own[] = {"'sha256-own='"};
  static const webframe::PageHashEntry pages[] = {{"/index.html", own}};
  static const std::string_view list[] = {"'sha256-a='", "'sha256-b='"};
  // With a single row the index is taken modulo 1, so the key 7 and the zero displacements have no
  // influence.
  const webframe::AssetProvider p({7, disps, rows}, {list, {7, disps, pages}});
  EXPECT_NE(p.table().find("/index.html"), nullptr);
  // Also lands on row 0, and is refused there because the stored path differs in case.
  EXPECT_EQ(p.table().find("/Index.html"), nullptr);
  // The row is found, but its three bytes do not decompress, so the asset counts as absent.
  EXPECT_FALSE(p.get("/index.html").has_value());
  EXPECT_EQ(p.csp_hashes("/index.html"),
            (std::vector<std::string_view>{"'sha256-own='", "'sha256-a='", "'sha256-b='"}));
  // A page without hashes of its own still gets the shared list.
  EXPECT_EQ(p.csp_hashes("/other.html"), (std::vector<std::string_view>{"'sha256-a='", "'sha256-b='"}));
  EXPECT_EQ(webframe::AssetProvider().get("/index.html"), std::nullopt);
}

TEST(SipHash, KeyAndEveryByteMatter) {
  const auto a = webframe::siphash13_128(1, "/index.html");
  EXPECT_NE(a.lo, webframe::siphash13_128(2, "/index.html").lo);
  EXPECT_NE(a.lo, webframe::siphash13_128(1, "/index.htm").lo);
  EXPECT_NE(a.hi, webframe::siphash13_128(1, "/Index.html").hi);
  // Lengths around the 8-byte block size: the length byte separates "" from "\0".
  EXPECT_NE(webframe::siphash13_128(0, std::string_view()).lo,
            webframe::siphash13_128(0, std::string_view("\0", 1)).lo);
  // Eight bytes fill one word and leave a final word with just the length, while the ninth byte
  // goes into that final word.
  EXPECT_NE(webframe::siphash13_128(0, "12345678").lo, webframe::siphash13_128(0, "123456789").lo);
}

TEST(Png, DecodesTheApplicationIcon) {
  std::ifstream in(TORVANEL_SOURCE_DIR "/icons/32x32.png", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::string why;
  const auto img = webframe::decode_png(bytes, &why);
  // Stops here on failure, since the lines below dereference the image.
  ASSERT_TRUE(img.has_value()) << why;
  EXPECT_EQ(img->width, 32u);
  EXPECT_EQ(img->height, 32u);
  EXPECT_EQ(img->rgba.size(), 32u * 32u * 4u);
  // An IEND chunk is 12 bytes long, so cutting 20 from the end removes it and damages the chunk
  // before it.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 20);
  EXPECT_FALSE(webframe::decode_png(cut, &why));
  // At six bytes this is shorter than the PNG signature, so the size check rejects it before any
  // comparison.
  const std::vector<std::uint8_t> jpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 0x10};
  EXPECT_FALSE(webframe::decode_png(jpeg, &why));
  // The message must replace the one left by the truncated image.
  EXPECT_EQ(why, "not a PNG image");
}

}  // namespace

// A small PNG reader for the image commands and the window icon: enough for the icons and pictures
// a page hands over (all colour types, bit depths 1 to 16, tRNS), not interlaced images.
#include <zlib.h>

#include <array>
#include <cstring>

#include "webframe/resources.h"

namespace webframe {
namespace {

// The casts widen each byte before shifting: a plain p[0] << 24 would be done in int and overflow
// for bytes of 0x80 and above.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours by taking the one
// nearest to a + b - c. Ties must go to a, then b, then c, as the encoder did. With a = 10, b =
// 30, c = 12 the estimate is 28, the distances are 18, 2 and 16, and b wins.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

std::optional<ImageResource> fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

// Collects the chunks, checks the header, inflates the joined data, undoes the row filters and
// then expands each pixel to RGBA. Failures return nullopt through fail(), and a null error
// pointer just drops the reason.
std::optional<ImageResource> decode_png(std::span<const std::uint8_t> bytes, std::string* error) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
    return fail(error, "not a PNG image");
  std::uint32_t width = 0, height = 0;
  int depth = 0, color = -1, interlace = 0;
  std::vector<std::uint8_t> idat;
  std::vector<std::array<std::uint8_t, 4>> palette;
  std::vector<std::uint8_t> trns;
  bool seen_end = false;
  // A chunk takes 12 bytes besides its data: length, type and checksum. The condition guarantees
  // that they fit, so the subtraction in the length check below cannot wrap.
  for (std::size_t pos = 8; pos + 12 <= bytes.size();) {
    const std::uint32_t len = be32(&bytes[pos]);
    if (len > bytes.size() - pos - 12) return fail(error, "truncated chunk");
    const std::uint8_t* type = &bytes[pos + 4];
    const std::uint8_t* data = &bytes[pos + 8];
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (len != 13) return fail(error, "bad header");
      width = be32(data);
      height = be32(data + 4);
      depth = data[8];
      color = data[9];
      interlace = data[12];
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      // Entries start opaque, and tRNS alpha is applied later, per pixel. One or two bytes left
      // over at the end are ignored.
      for (std::uint32_t i = 0; i + 2 < len; i += 3)
        palette.push_back({data[i], data[i + 1], data[i + 2], 255});
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      trns.assign(data, data + len);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // Several IDAT chunks form a single zlib stream, so they are joined here and inflated
      // together.
      idat.insert(idat.end(), data, data + len);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      seen_end = true;
      break;
    }
    pos += 12 + len;
  }
  if (!seen_end || width == 0 || height == 0) return fail(error, "incomplete image");
  if (interlace != 0) return fail(error, "interlaced images are not supported");
  int channels = 0;
  switch (color) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return fail(error, "unknown colour type");
  }
  // Depths below 8 are accepted only for single-channel types, which is why the sub-byte branch of
  // sample() can ignore its channel argument.
  const bool depth_ok =
      depth == 8 || depth == 16 || ((color == 0 || color == 3) && (depth == 1 || depth == 2 || depth == 4));
  if (!depth_ok) return fail(error, "unsupported bit depth");
  if (color == 3 && palette.empty()) return fail(error, "missing palette");
  // This has to come before the buffers are sized. At the limit, 16-bit RGBA needs (131072 + 1) *
  // 16384 bytes, about 2 GiB, which still fits a 32-bit uLongf.
  if (width > 16384 || height > 16384) return fail(error, "image too large");

  const std::size_t bits_per_pixel = static_cast<std::size_t>(channels) * depth;
  // Rows are padded to whole bytes: 10 pixels at 1 bit take 2 bytes.
  const std::size_t stride = (width * bits_per_pixel + 7) / 8;
  // Filters work on bytes, not pixels, so the distance to the left neighbour is at least 1 even
  // when several pixels share a byte.
  const std::size_t bpp = std::max<std::size_t>(1, bits_per_pixel / 8);
  // Each row is preceded by one filter byte, hence stride + 1.
  std::vector<std::uint8_t> raw((stride + 1) * height);
  uLongf raw_len = raw.size();
  // The inflated size must match exactly. Longer data makes uncompress fail for lack of room, and
  // shorter data is caught by the length comparison.
  if (uncompress(raw.data(), &raw_len, idat.data(), idat.size()) != Z_OK || raw_len != raw.size()) {
    return fail(error, "corrupt image data");
  }
  // Undo the per-row filters in place.
  std::vector<std::uint8_t> prev(stride, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = &raw[y * (stride + 1) + 1];
    const std::uint8_t filter = row[-1];
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours outside the image count as 0. Bytes to the left are already restored because
      // the row is decoded in place from left to right, and prev holds the restored row above.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          row[i] = static_cast<std::uint8_t>(row[i] + a);
          break;
        case 2:
          row[i] = static_cast<std::uint8_t>(row[i] + b);
          break;
        case 3:
          // The sum is an int, so it does not wrap before halving: 200 and 100 give 150.
          row[i] = static_cast<std::uint8_t>(row[i] + ((a + b) >> 1));
          break;
        case 4:
          row[i] = static_cast<std::uint8_t>(row[i] + paeth(a, b, c));
          break;
        default:
          return fail(error, "bad row filter");
      }
    }
    std::memcpy(prev.data(), row, stride);
  }

  ImageResource img;
  img.width = width;
  img.height = height;
  img.rgba.resize(std::size_t{width} * height * 4);
  const int sample_bytes = depth == 16 ? 2 : 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = &raw[y * (stride + 1) + 1];
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* out = &img.rgba[(std::size_t{y} * width + x) * 4];
      // Sample s of this pixel, scaled to 8 bits, and its raw value (for tRNS comparisons).
      auto sample = [&](int s, std::uint32_t* raw_value = nullptr) -> std::uint8_t {
        if (depth < 8) {
          // Packed pixels start at the high bits. At depth 2, x = 5 begins at bit 10, so it is
          // read from byte 1 with a shift of 4.
          const std::size_t bit = static_cast<std::size_t>(x) * depth;
          const int v = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
          if (raw_value) *raw_value = static_cast<std::uint32_t>(v);
          // Palette indices stay unscaled. Grey values are stretched to the full range: 2 at depth
          // 2 becomes 2 * 255 / 3 = 170.
          return color == 3 ? static_cast<std::uint8_t>(v)
                            : static_cast<std::uint8_t>(v * 255 / ((1 << depth) - 1));
        }
        const std::uint8_t* p = row + (static_cast<std::size_t>(x) * channels + s) * sample_bytes;
        // The output keeps just the high byte of a 16-bit sample, while tRNS is matched on the
        // full value. Otherwise 0x1234 and 0x1256 would both turn transparent.
        if (raw_value) *raw_value = depth == 16 ? (std::uint32_t{p[0]} << 8 | p[1]) : p[0];
        return p[0];
      };
      std::uint32_t r0 = 0, g0 = 0, b0 = 0;
      switch (color) {
        case 0: {
          const std::uint8_t v = sample(0, &r0);
          out[0] = out[1] = out[2] = v;
          out[3] = trns.size() >= 2 && (std::uint32_t{trns[0]} << 8 | trns[1]) == r0 ? 0 : 255;
          break;
        }
        case 2:
          out[0] = sample(0, &r0);
          out[1] = sample(1, &g0);
          out[2] = sample(2, &b0);
          out[3] = trns.size() >= 6 && (std::uint32_t{trns[0]} << 8 | trns[1]) == r0 &&
                           (std::uint32_t{trns[2]} << 8 | trns[3]) == g0 &&
                           (std::uint32_t{trns[4]} << 8 | trns[5]) == b0
                       ? 0
                       : 255;
          break;
        case 3: {
          const std::uint8_t i = sample(0);
          if (i >= palette.size()) return fail(error, "palette index out of range");
          std::memcpy(out, palette[i].data(), 4);
          // tRNS may be shorter than the palette, and the entries beyond it stay opaque.
          if (i < trns.size()) out[3] = trns[i];
          break;
        }
        case 4:
          out[0] = out[1] = out[2] = sample(0);
          out[3] = sample(1);
          break;
        case 6:
          for (int s = 0; s < 4; ++s) out[s] = sample(s);
          break;
      }
    }
  }
  return img;
}

}  // namespace webframe

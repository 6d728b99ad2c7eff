#include "common/image.h"

#include <zlib.h>

#include <stdexcept>

namespace svc {

namespace {

const std::uint8_t kDigits[10][7] = {
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}, {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}, {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},
    {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}, {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},
    {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}, {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}, {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c},
};

void put32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

Image::Image(int width, int height, std::uint32_t rgb)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width * height * 3)) {
  fill(0, 0, width, height, rgb);
}

void Image::set(int x, int y, std::uint32_t rgb) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  std::size_t i = static_cast<std::size_t>((y * w_ + x) * 3);
  px_[i] = static_cast<std::uint8_t>(rgb >> 16);
  px_[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
  px_[i + 2] = static_cast<std::uint8_t>(rgb);
}

void Image::fill(int x, int y, int w, int h, std::uint32_t rgb) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) set(i, j, rgb);
}

void Image::digit(int x, int y, char c, int scale, std::uint32_t rgb) {
  if (c < '0' || c > '9') return;
  const auto& rows = kDigits[c - '0'];
  for (int r = 0; r < 7; ++r)
    for (int col = 0; col < 5; ++col)
      if (rows[r] & (0x10 >> col)) fill(x + col * scale, y + r * scale, scale, scale, rgb);
}

std::string Image::png() const {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(h_ * (w_ * 3 + 1)));
  for (int y = 0; y < h_; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(&px_[static_cast<std::size_t>(y * w_ * 3)]),
               static_cast<std::size_t>(w_ * 3));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK) {
    throw std::runtime_error("png compression failed");
  }
  packed.resize(size);

  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put32(ihdr, static_cast<std::uint32_t>(w_));
  put32(ihdr, static_cast<std::uint32_t>(h_));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace svc

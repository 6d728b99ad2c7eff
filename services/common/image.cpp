#include "common/image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace svc {

namespace {

const std::uint8_t kDigits[10][7] = {
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}, {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}, {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},
    {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}, {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},
    {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}, {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}, {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c},
};

// Pixel arithmetic in std::size_t: an int product could overflow before it widened.
std::size_t sz(int v) { return static_cast<std::size_t>(v); }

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
    : w_(width), h_(height), px_(sz(width) * sz(height) * 3) {
  fill(0, 0, width, height, rgb);
}

void Image::set(int x, int y, std::uint32_t rgb) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  std::size_t i = (sz(y) * sz(w_) + sz(x)) * 3;
  px_[i] = static_cast<std::uint8_t>(rgb >> 16);
  px_[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
  px_[i + 2] = static_cast<std::uint8_t>(rgb);
}

std::uint32_t Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  std::size_t i = (sz(y) * sz(w_) + sz(x)) * 3;
  return (std::uint32_t{px_[i]} << 16) | (std::uint32_t{px_[i + 1]} << 8) | px_[i + 2];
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

void Image::glyph(double cx, double cy, char c, double scale, double angle, double shear, std::uint32_t rgb) {
  glyph(cx, cy, c, scale, angle, shear, [rgb](int, int) { return rgb; });
}

void Image::glyph(double cx, double cy, char c, double scale, double angle, double shear,
                  const Paint& paint) {
  if (c < '0' || c > '9' || scale <= 0) return;
  const auto& rows = kDigits[c - '0'];
  const double cosA = std::cos(angle), sinA = std::sin(angle);
  const int reach = static_cast<int>(std::ceil(scale * 4.4 * (1 + std::abs(shear))));
  const int x0 = static_cast<int>(cx), y0 = static_cast<int>(cy);
  for (int y = y0 - reach; y <= y0 + reach; ++y)
    for (int x = x0 - reach; x <= x0 + reach; ++x) {
      // Map the pixel back into the upright font: undo the turn, then the shear.
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double v = -dx * sinA + dy * cosA;
      double u = dx * cosA + dy * sinA - shear * v;
      int col = static_cast<int>(std::floor(u / scale + 2.5));
      int row = static_cast<int>(std::floor(v / scale + 3.5));
      if (col < 0 || col > 4 || row < 0 || row > 6) continue;
      if (rows[row] & (0x10 >> col)) set(x, y, paint(x, y));
    }
}

void Image::line(double x0, double y0, double x1, double y1, double width, std::uint32_t rgb) {
  line(x0, y0, x1, y1, width, [rgb](int, int) { return rgb; });
}

void Image::line(double x0, double y0, double x1, double y1, double width, const Paint& paint) {
  const double half = width / 2, lx = x1 - x0, ly = y1 - y0, len2 = lx * lx + ly * ly;
  const int left = static_cast<int>(std::floor(std::min(x0, x1) - half));
  const int right = static_cast<int>(std::ceil(std::max(x0, x1) + half));
  const int top = static_cast<int>(std::floor(std::min(y0, y1) - half));
  const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + half));
  for (int y = std::max(top, 0); y <= std::min(bottom, h_ - 1); ++y)
    for (int x = std::max(left, 0); x <= std::min(right, w_ - 1); ++x) {
      double px = x + 0.5 - x0, py = y + 0.5 - y0;
      double t = len2 > 0 ? std::clamp((px * lx + py * ly) / len2, 0.0, 1.0) : 0.0;
      double ex = px - t * lx, ey = py - t * ly;
      if (ex * ex + ey * ey <= half * half) set(x, y, paint(x, y));
    }
}

std::string Image::png() const {
  std::string raw;
  raw.reserve(sz(h_) * (sz(w_) * 3 + 1));
  for (int y = 0; y < h_; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(&px_[sz(y) * sz(w_) * 3]), sz(w_) * 3);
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

Image captchaPicture(const std::string& digits, std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto between = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto rgb = [](int r, int g, int b) { return static_cast<std::uint32_t>((r << 16) | (g << 8) | b); };
  auto light = [&] { return rgb(pick(225, 250), pick(225, 250), pick(225, 250)); };

  const int width = 120, height = 48;
  Image img(width, height, light());
  for (int i = 0; i < 90; ++i) {
    img.fill(pick(0, width - 1), pick(0, height - 1), pick(1, 2), pick(1, 2),
             rgb(pick(120, 210), pick(120, 210), pick(120, 210)));
  }
  // A dark tone that drifts across a shape by some 30 per channel each way and is shaken per pixel,
  // so no two neighbouring pixels need share a colour; it stays dark against the ground.
  auto darkPaint = [&](double cx, double cy) {
    int base[3], drift[3][2];
    for (int k = 0; k < 3; ++k) {
      base[k] = pick(30, 100);
      drift[k][0] = pick(-35, 35);
      drift[k][1] = pick(-35, 35);
    }
    return Image::Paint([&rng, cx, cy, base, drift, rgb](int x, int y) {
      int ch[3];
      for (int k = 0; k < 3; ++k) {
        double tone = base[k] + (drift[k][0] * (x - cx) + drift[k][1] * (y - cy)) / 16 +
                      std::uniform_int_distribution<int>(-22, 22)(rng);
        ch[k] = std::clamp(static_cast<int>(tone), 0, 150);
      }
      return rgb(ch[0], ch[1], ch[2]);
    });
  };
  // No fixed cells: each digit follows the one before by a step drawn at random, close enough that
  // neighbours may touch, and the row as a whole sits anywhere the picture leaves room for it.
  std::vector<double> steps;
  double span = 0;
  for (std::size_t i = 1; i < digits.size(); ++i) span += steps.emplace_back(between(20, 25));
  double cx = between(13, std::max(13.0, width - 13 - span));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0) cx += steps[i - 1];
    const double cy = height / 2.0 + between(-5, 5);
    const Image::Paint paint = darkPaint(cx, cy);
    img.glyph(cx, cy, digits[i], between(4.0, 4.8), between(-0.35, 0.35), between(-0.3, 0.3), paint);
    // A thin stroke of the digit's own colours through it and past its edges, so that a reader by
    // colour finds no digit-shaped piece.
    const double angle = between(0, 3.1416), reach = between(10, 15);
    const double mx = cx + between(-5, 5), my = cy + between(-8, 8);
    const double dx = std::cos(angle) * reach, dy = std::sin(angle) * reach;
    img.line(mx - dx, my - dy, mx + dx, my + dy, between(1.0, 1.4), paint);
  }
  // A stroke across the whole row, as thick and as dark as a digit's: no darkness threshold or
  // opening takes it away, and it joins the digits into one shape. It bends once.
  for (int i = 0; i < 1; ++i) {
    // Through the digits' middle band, where it joins them and crosses their strokes.
    const double y0 = between(17, 31), y1 = between(17, 31), y2 = between(17, 31);
    const double xm = between(width * 0.35, width * 0.65);
    const double thick = between(3.2, 3.8);
    const Image::Paint paint = darkPaint(width / 2.0, height / 2.0);
    img.line(between(0, 8), y0, xm, y1, thick, paint);
    img.line(xm, y1, between(width - 8, width), y2, thick, paint);
  }
  // A gentle warp of the whole picture: every pixel is taken from a place a few pixels off along
  // two waves, so no stroke keeps the font's straight edges.
  const double ax = between(1.0, 1.8), fx = between(0.1, 0.16), px = between(0, 6.283);
  const double ay = between(1.0, 1.8), fy = between(0.05, 0.08), py = between(0, 6.283);
  Image warped(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(std::lround(x + ax * std::sin(fx * y + px)));
      const int sy = static_cast<int>(std::lround(y + ay * std::sin(fy * x + py)));
      warped.set(x, y, img.at(std::clamp(sx, 0, width - 1), std::clamp(sy, 0, height - 1)));
    }
  return warped;
}

}  // namespace svc

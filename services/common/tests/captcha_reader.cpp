#include "captcha_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace svctest {

namespace {

using Font = std::array<std::array<bool, 35>, 10>;

// The font as the picture code draws it, one dot a pixel.
const Font& font() {
  static const Font f = [] {
    Font out{};
    for (int d = 0; d < 10; ++d) {
      svc::Image cell(5, 7, 0xffffff);
      cell.digit(0, 0, static_cast<char>('0' + d), 1, 0);
      for (int i = 0; i < 35; ++i)
        out[static_cast<std::size_t>(d)][static_cast<std::size_t>(i)] = cell.at(i % 5, i / 5) == 0;
    }
    return out;
  }();
  return f;
}

int gap(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {16, 8, 0})
    most = std::max(most,
                    std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  return most;
}

bool ground(std::uint32_t c) { return ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) > 3 * 205; }

struct Shape {
  std::vector<std::pair<int, int>> px;
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};

// Pixels joined to their neighbours up to three pixels away (a thin line drawn across a stroke does
// not cut it) when their colours are within the tolerance.
std::vector<Shape> shapesOf(const svc::Image& img, int tolerance) {
  const int w = img.width(), h = img.height();
  std::vector<char> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  auto index = [&](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  };
  std::vector<Shape> shapes;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (seen[index(x, y)] || ground(img.at(x, y))) continue;
      Shape s;
      std::vector<std::pair<int, int>> todo = {{x, y}};
      seen[index(x, y)] = 1;
      while (!todo.empty()) {
        auto [px, py] = todo.back();
        todo.pop_back();
        s.px.emplace_back(px, py);
        s.left = std::min(s.left, px), s.right = std::max(s.right, px);
        s.top = std::min(s.top, py), s.bottom = std::max(s.bottom, py);
        for (int ny = std::max(py - 3, 0); ny <= std::min(py + 3, h - 1); ++ny)
          for (int nx = std::max(px - 3, 0); nx <= std::min(px + 3, w - 1); ++nx) {
            if (seen[index(nx, ny)] || ground(img.at(nx, ny))) continue;
            if (gap(img.at(nx, ny), img.at(px, py)) > tolerance) continue;
            seen[index(nx, ny)] = 1;
            todo.emplace_back(nx, ny);
          }
      }
      const int sw = s.right - s.left + 1, sh = s.bottom - s.top + 1;
      const double density = static_cast<double>(s.px.size()) / (sw * sh);
      if (s.px.size() >= 80 && sh >= 14 && sw <= 60 && density >= 0.12) shapes.push_back(std::move(s));
    }
  return shapes;
}

// The best digit for a shape and its score: the shape is turned and sheared back upright, cut
// into the font's 5x7 cells by its height, and each cell's ink is compared with the font's dot.
std::pair<int, double> match(const Shape& s) {
  const double cx = (s.left + s.right + 1) / 2.0, cy = (s.top + s.bottom + 1) / 2.0;
  int best = -1;
  double bestScore = -1e9;
  std::vector<std::pair<double, double>> uv(s.px.size());
  for (double angle = -0.4; angle <= 0.401; angle += 0.1)
    for (double shear = -0.36; shear <= 0.361; shear += 0.09) {
      const double cosA = std::cos(angle), sinA = std::sin(angle);
      double umin = 1e9, umax = -1e9, vmin = 1e9, vmax = -1e9;
      for (std::size_t i = 0; i < s.px.size(); ++i) {
        const double dx = s.px[i].first + 0.5 - cx, dy = s.px[i].second + 0.5 - cy;
        const double v = -dx * sinA + dy * cosA, u = dx * cosA + dy * sinA - shear * v;
        uv[i] = {u, v};
        umin = std::min(umin, u), umax = std::max(umax, u), vmin = std::min(vmin, v),
        vmax = std::max(vmax, v);
      }
      const double scale = (vmax - vmin + 1) / 7, uc = (umin + umax) / 2;
      std::array<double, 35> ink{};
      for (const auto& [u, v] : uv) {
        const int col = static_cast<int>(std::floor((u - uc) / scale + 2.5));
        const int row = static_cast<int>(std::floor((v - vmin + 0.5) / scale));
        if (col >= 0 && col < 5 && row >= 0 && row < 7)
          ink[static_cast<std::size_t>(row) * 5 + static_cast<std::size_t>(col)] += 1;
      }
      for (int d = 0; d < 10; ++d) {
        double score = 0, dots = 0;
        for (std::size_t i = 0; i < 35; ++i) {
          const double o = std::min(1.0, ink[i] / (scale * scale));
          const bool dot = font()[static_cast<std::size_t>(d)][i];
          score += dot ? 2 * o - 1 : -o;
          dots += dot;
        }
        score /= dots;
        if (score > bestScore) best = d, bestScore = score;
      }
    }
  return {best, bestScore};
}

}  // namespace

std::string colourRead(const svc::Image& img, int tolerance) {
  std::vector<std::pair<double, char>> read;
  for (const Shape& s : shapesOf(img, tolerance)) {
    auto [digit, score] = match(s);
    if (score >= 0.3) read.emplace_back((s.left + s.right) / 2.0, static_cast<char>('0' + digit));
  }
  std::sort(read.begin(), read.end());
  std::string out;
  for (const auto& r : read) out += r.second;
  return out;
}

}  // namespace svctest

/*
 * Reads the digits of a captcha picture by two routes that meet in one matcher. colourRead floods
 * similar neighbouring pixels into shapes, while darkRead turns the picture into a mask of dark
 * pixels and cuts that mask by columns. Either way the pieces become Shape values, and match
 * scores them against the font table over a grid of turns and shears. Nothing is kept between
 * calls except that table.
 */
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
  // Built once, on the first call, with the library's own digit routine. Dots are stored row by
  // row: index 7 is column 2 of row 1.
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

// The largest difference in a single channel: 0x102030 and 0x142a2f differ by 4, 10 and 1, so the
// answer is 10. The casts to int come before the subtraction because an unsigned difference would
// wrap.
int gap(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {16, 8, 0})
    most = std::max(most,
                    std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  return most;
}

// Background means a channel sum above 615; 0xcdcdcd sums to exactly 615 and still counts as ink.
bool ground(std::uint32_t c) { return ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) > 3 * 205; }

// The bounds are inclusive and start inside out, so the first pixel sets all four; an empty shape
// keeps right below left.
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
      // Marked when queued, not when taken out, so a pixel is listed once and belongs to at most
      // one shape.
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
            // Compared with the pixel it is reached from, not with the first one, so a shape may
            // drift in colour: at tolerance 10, channel values 50, 58 and 66 join although the
            // ends differ by 16. A refused pixel stays unseen and can still start another shape.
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
  // Nine turns by nine shears; the limits lie slightly past 0.4 and 0.36 so that rounding in the
  // repeated additions does not lose the last step.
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
      // The height alone sets the cell size, so a narrow digit is not stretched to five columns. A
      // span of 27 between the extreme pixel centres gives 28 / 7 = 4 pixels a cell.
      const double scale = (vmax - vmin + 1) / 7, uc = (umin + umax) / 2;
      std::array<double, 35> ink{};
      for (const auto& [u, v] : uv) {
        // Adding 2.5 puts the middle of the shape in the middle of column 2: at scale 4, a pixel 7
        // to the right gives 4.25, column 4. Ink outside the five columns is left out of the
        // score.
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
          // A filled dot earns 1, an empty one loses 1, and ink where the font has none costs up
          // to 1. Dividing by the dot count below makes a perfect fit 1 for a sparse digit and a
          // dense one alike.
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
    // Weak matches are dropped, so the answer can have fewer or more than four digits.
    if (score >= 0.3) read.emplace_back((s.left + s.right) / 2.0, static_cast<char>('0' + digit));
  }
  std::sort(read.begin(), read.end());
  std::string out;
  for (const auto& r : read) out += r.second;
  return out;
}

namespace {

using Mask = std::vector<std::uint8_t>;

std::size_t at(int w, int x, int y) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

// Erosion first, then dilation: a line two pixels wide is gone after the first pass, while a
// stroke three wide shrinks to its centre and grows back. Pixels outside the picture count as
// blank, so erosion also clears the border.
Mask opened(const svc::Image& img, int darkness) {
  const int w = img.width(), h = img.height();
  auto inked = [&](const Mask& m, int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && m[at(w, x, y)];
  };
  Mask dark(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = img.at(x, y);
      dark[at(w, x, y)] =
          ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < static_cast<std::uint32_t>(darkness);
    }
  auto pass = [&](const Mask& in, bool erode) {
    Mask out(in.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool all = true, any = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const bool v = inked(in, x + dx, y + dy);
            all = all && v;
            any = any || v;
          }
        out[at(w, x, y)] = erode ? all : any;
      }
    return out;
  };
  return pass(pass(dark, true), false);
}

Shape pieceOf(const Mask& m, int w, int h, int left, int right) {
  Shape s;
  for (int y = 0; y < h; ++y)
    for (int x = std::max(left, 0); x <= std::min(right, w - 1); ++x)
      if (m[at(w, x, y)]) {
        s.px.emplace_back(x, y);
        s.left = std::min(s.left, x), s.right = std::max(s.right, x);
        s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
      }
  return s;
}

// The digit of each piece in order, "" when a piece is too small to be one.
std::string readPieces(const std::vector<Shape>& pieces) {
  std::string out;
  for (const Shape& p : pieces) {
    if (p.px.size() < 30 || p.bottom - p.top < 10) return "";
    // Unlike in colourRead the score is ignored, so a piece that is large enough yields some
    // digit, however poor the fit.
    out += static_cast<char>('0' + match(p).first);
  }
  return out;
}

}  // namespace

std::vector<std::string> darkRead(const svc::Image& img, int darkness) {
  const int w = img.width(), h = img.height();
  const Mask m = opened(img, darkness);
  // The fixed cells the picture was once drawn in.
  std::vector<Shape> cells;
  cells.reserve(4);
  // Inclusive columns 8 to 33, 34 to 59, 60 to 85 and 86 to 111.
  for (int i = 0; i < 4; ++i) cells.push_back(pieceOf(m, w, h, 8 + 26 * i, 8 + 26 * (i + 1) - 1));
  std::string fixed = readPieces(cells);
  // The joined shapes, by columns with ink: a run of inked columns is one shape; runs are split
  // or joined until there are four, the widest split first.
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < w; ++x) {
    bool ink = false;
    for (int y = 0; y < h && !ink; ++y) ink = m[at(w, x, y)];
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.emplace_back(x, x);
  }
  // Runs under four columns are dropped: 10 to 12 goes, 10 to 13 stays.
  std::erase_if(runs, [](const std::pair<int, int>& r) { return r.second - r.first < 3; });
  while (!runs.empty() && runs.size() < 4) {
    auto widest = std::max_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
      return a.second - a.first < b.second - b.first;
    });
    // A single run 10 to 109 becomes 10 to 59 and 60 to 109, then each half is split again, giving
    // four runs of 25 columns. The right half is built before widest shrinks and inserted just
    // after it, which keeps the runs in order.
    const int mid = (widest->first + widest->second) / 2;
    const std::pair<int, int> right{mid + 1, widest->second};
    widest->second = mid;
    runs.insert(widest + 1, right);
  }
  while (runs.size() > 4) {  // the narrowest joins its nearer neighbour
    auto narrow = std::min_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
      return a.second - a.first < b.second - b.first;
    });
    // A run at either end has one neighbour; otherwise the smaller gap wins, and equal gaps go
    // right.
    auto other = narrow == runs.begin()     ? narrow + 1
                 : narrow + 1 == runs.end() ? narrow - 1
                 : (narrow->first - (narrow - 1)->second) < ((narrow + 1)->first - narrow->second)
                     ? narrow - 1
                     : narrow + 1;
    // The neighbour is widened before the erase, which invalidates iterators from narrow onwards.
    other->first = std::min(other->first, narrow->first);
    other->second = std::max(other->second, narrow->second);
    runs.erase(narrow);
  }
  std::vector<Shape> shapes;
  shapes.reserve(runs.size());
  for (const auto& r : runs) shapes.push_back(pieceOf(m, w, h, r.first, r.second));
  std::string joined = runs.size() == 4 ? readPieces(shapes) : "";
  return {fixed, joined};
}

}  // namespace svctest

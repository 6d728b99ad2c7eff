// Tiny raster images written as PNG, enough for captcha pictures and placeholder codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace svc {

class Image {
 public:
  // The colour of each pixel a shape covers, by its position.
  using Paint = std::function<std::uint32_t(int x, int y)>;

  Image(int width, int height, std::uint32_t rgb);
  void set(int x, int y, std::uint32_t rgb);
  std::uint32_t at(int x, int y) const;  // 0 outside the picture
  void fill(int x, int y, int w, int h, std::uint32_t rgb);
  // Draws digits (0-9) with a 5x7 font, each dot scale x scale pixels.
  void digit(int x, int y, char c, int scale, std::uint32_t rgb);
  // The same font centred on (cx, cy), each dot `scale` pixels, sheared along x by `shear` and then
  // turned by `angle` radians.
  void glyph(double cx, double cy, char c, double scale, double angle, double shear, std::uint32_t rgb);
  void glyph(double cx, double cy, char c, double scale, double angle, double shear, const Paint& paint);
  // A straight stroke of the given width.
  void line(double x0, double y0, double x1, double y1, double width, std::uint32_t rgb);
  void line(double x0, double y0, double x1, double y1, double width, const Paint& paint);
  std::string png() const;
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

// The captcha picture of `digits`: each digit placed at a step from the one before (no fixed cells;
// neighbours may touch), sized, sheared and turned at random (from seed), its colour drifting
// along the strokes and varying from pixel to pixel, crossed by a thin stroke of its own colours;
// a bent stroke as thick and as dark as the digits crosses the row, and the whole picture is
// warped along two waves. Neither a reader by colour nor one by darkness that opens the picture
// and matches the font finds the digits; the eye still reads them.
Image captchaPicture(const std::string& digits, std::uint32_t seed);

}  // namespace svc

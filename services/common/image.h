// Tiny raster images written as PNG, enough for captcha pictures and placeholder codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace svc {

class Image {
 public:
  Image(int width, int height, std::uint32_t rgb);
  void set(int x, int y, std::uint32_t rgb);
  void fill(int x, int y, int w, int h, std::uint32_t rgb);
  // Draws digits (0-9) with a 5x7 font, each dot scale x scale pixels.
  void digit(int x, int y, char c, int scale, std::uint32_t rgb);
  std::string png() const;
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

}  // namespace svc

// The captcha against a reader that knows the font: colour segmentation and template matching.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "captcha_reader.h"
#include "common/image.h"

namespace {

std::string codeOf(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string code;
  for (int k = 0; k < 4; ++k) code += static_cast<char>('0' + rng() % 10);
  return code;
}

// The captcha's geometry with each digit in one solid colour (as it was first drawn): turned,
// sheared and sized at random over specks and crossed by thin lines.
svc::Image solidDrawing(const std::string& code, std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto between = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto tone = [&](int lo, int hi) {
    std::uint32_t c = 0;
    for (int k = 0; k < 3; ++k)
      c = (c << 8) | static_cast<std::uint32_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    return c;
  };
  svc::Image img(120, 48, tone(225, 250));
  for (int i = 0; i < 90; ++i)
    img.fill(static_cast<int>(between(0, 120)), static_cast<int>(between(0, 48)), 2, 2, tone(120, 210));
  for (std::size_t i = 0; i < code.size(); ++i) {
    img.glyph(8 + 26 * (static_cast<double>(i) + 0.5) + between(-3, 3), 24 + between(-4, 4), code[i],
              between(3.6, 4.6), between(-0.4, 0.4), between(-0.35, 0.35), tone(10, 120));
  }
  for (int i = 0; i < 3; ++i)
    img.line(between(0, 36), between(0, 48), between(84, 120), between(0, 48), between(1.0, 1.4),
             tone(60, 160));
  return img;
}

TEST(CaptchaPicture, AColourReaderReadsSolidDigitsButNotTheCaptcha) {
  const int rounds = 100;
  int solidRead = 0;
  for (std::uint32_t seed = 1; seed <= rounds; ++seed) {
    solidRead += svctest::colourRead(solidDrawing(codeOf(seed), seed), 0) == codeOf(seed);
  }
  EXPECT_GE(solidRead, rounds * 7 / 10) << "the reader itself does not work";
  // Exact colours, and tolerances that bridge the shaken pixels of a stroke.
  for (int tolerance : {0, 12, 24, 36}) {
    int captchaRead = 0;
    for (std::uint32_t seed = 1; seed <= rounds; ++seed) {
      captchaRead +=
          svctest::colourRead(svc::captchaPicture(codeOf(seed), seed * 7919 + 1), tolerance) == codeOf(seed);
    }
    EXPECT_LT(captchaRead, rounds / 10) << "tolerance " << tolerance;
  }
}

// The reader of the probe: darkness, one opening, cells or joined shapes, the font over scales,
// turns and shears. It reads plain drawings of the font; it must not read the captcha.
TEST(CaptchaPicture, ADarknessReaderWithAnOpeningReadsFewPictures) {
  const int rounds = 100;
  auto reads = [](const svc::Image& img, const std::string& code) {
    for (int darkness : {300, 390, 480})
      for (const std::string& r : svctest::darkRead(img, darkness))
        if (r == code) return true;
    return false;
  };
  int plainRead = 0, captchaRead = 0;
  for (std::uint32_t seed = 1; seed <= rounds; ++seed) {
    const std::string code = codeOf(seed);
    svc::Image plain(120, 48, 0xf0f0f0);
    for (std::size_t i = 0; i < code.size(); ++i)
      plain.glyph(8 + 26 * (static_cast<double>(i) + 0.5), 24, code[i], 4.0,
                  0.1 * (static_cast<double>(i) - 1.5), 0.1, 0x202020);
    plainRead += reads(plain, code);
    captchaRead += reads(svc::captchaPicture(code, seed * 7919 + 1), code);
  }
  EXPECT_GE(plainRead, rounds * 7 / 10) << "the reader itself does not work";
  EXPECT_LT(captchaRead, rounds / 10);
}

}  // namespace

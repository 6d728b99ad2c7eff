#include "pinyin.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace business {

namespace {

// GB2312 level 1 (0xB0A1 to 0xD7F9) lists its characters in the order of their readings, so the
// first code of each initial bounds the block of that initial. I, U and V start no reading.
struct Block {
  std::uint16_t first;
  char initial;
};
constexpr std::array<Block, 23> kBlocks = {{
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
}};
constexpr std::uint16_t kLevelOneLast = 0xD7F9;

char initialOf(std::uint16_t gb) {
  if (gb < kBlocks.front().first || gb > kLevelOneLast) return 0;
  char found = 0;
  for (const auto& b : kBlocks) {
    if (gb < b.first) break;
    found = b.initial;
  }
  return found;
}

// One conversion descriptor per call: an iconv_t keeps state and must not be shared by the serving
// threads.
class ToGb2312 {
 public:
  ToGb2312() : cd_(iconv_open("GB2312", "UTF-8")) {}
  ~ToGb2312() {
    if (ok()) iconv_close(cd_);
  }
  ToGb2312(const ToGb2312&) = delete;
  ToGb2312& operator=(const ToGb2312&) = delete;
  // iconv_open answers (iconv_t)-1 on failure.
  bool ok() const { return reinterpret_cast<std::intptr_t>(cd_) != -1; }

  // The two-byte code of one UTF-8 character; 0 when GB2312 has no such character.
  std::uint16_t code(const char* utf8, std::size_t size) {
    char in[4];
    for (std::size_t i = 0; i < size; ++i) in[i] = utf8[i];
    unsigned char out[8];
    char* inPtr = in;
    auto* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = size, outLeft = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    if (sizeof out - outLeft != 2) return 0;
    return static_cast<std::uint16_t>(out[0] << 8 | out[1]);
  }

 private:
  iconv_t cd_;
};

std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 0;
  if (lead >= 0xC0) return 2;
  return 0;
}

}  // namespace

std::string pinyinInitials(const std::string& text) {
  std::string out;
  ToGb2312 gb;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
      if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t n = sequenceLength(c);
    if (n == 0 || i + n > text.size()) {  // a stray byte of broken UTF-8: skipped
      ++i;
      continue;
    }
    if (gb.ok())
      if (char initial = initialOf(gb.code(text.data() + i, n))) out += initial;
    i += n;
  }
  return out;
}

}  // namespace business

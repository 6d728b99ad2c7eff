/*
 * Builds a one-page PDF entirely in memory and returns its bytes as a string. The text becomes
 * drawing commands in a content stream, which joins the fixed page and font objects in one
 * numbered list. Each object's byte offset is noted as it is appended, and the cross-reference
 * table and trailer are then written from those offsets. Nothing is shared between calls.
 */
#include "assistant/pdf.h"

#include <cstdint>
#include <cstdio>

namespace assistant {

namespace {

// UTF-8 to the hexadecimal UTF-16BE string the UniGB-UCS2-H encoding reads. Characters outside
// the basic plane become "?" (the font's CMap covers only UCS-2).
std::string ucs2Hex(const std::string& utf8) {
  std::string out = "<";
  char buf[8];
  // The three bytes E4 B8 AD give 4000 + 0E00 + 2D, written as 4E2D. A stray or cut-off lead byte
  // matches no branch, so it becomes "?" and the scan moves on by one byte.
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = '?';
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < utf8.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 0x1E) {
      // cp stays "?", so the whole four-byte sequence yields one mark, not four.
      len = 4;
    }
    i += len;
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp & 0xFFFF));
    out += buf;
  }
  return out + ">";
}

// The fixed objects of the one-page document; the content stream (object 6) is built per call.
constexpr const char* kPage =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
    "/Contents 6 0 R >>";
constexpr const char* kFont =
    "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
    "/DescendantFonts [5 0 R] >>";
constexpr const char* kCidFont =
    "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
    "/FontDescriptor 7 0 R >>";
constexpr const char* kFontDescriptor =
    "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
    "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>";

}  // namespace

std::string textPdf(const std::string& title, const std::vector<std::string>& lines) {
  std::string content = "BT /F1 16 Tf 50 790 Td " + ucs2Hex(title) + " Tj ET\n";
  int y = 760;
  for (const auto& line : lines) {
    content += "BT /F1 11 Tf 50 " + std::to_string(y) + " Td " + ucs2Hex(line) + " Tj ET\n";
    y -= 18;
    // The first line sits at 760 and the 41st at 40; later lines are dropped.
    if (y < 40) break;
  }

  // Position fixes the object number (index 0 is object 1), and the "N 0 R" references rely on it,
  // so reordering breaks them.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      kPage,
      kFont,
      kCidFont,
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      kFontDescriptor,
  };

  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char buf[32];
  for (auto off : offsets) {
    // Each entry must be exactly 20 bytes, including the space before the newline, because readers
    // seek by entry number.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace assistant

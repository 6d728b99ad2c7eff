// Rows of the ward lists written straight as JSON text. The order list of a stay answers up to a
// thousand rows and the ward tree a thousand stays; building a JSON object per row and dumping it
// cost more than reading the rows, so the lists append their members to one text as they read.
//
// A thousand rows of thirty members are some two hundred thousand small pieces, and appending each
// through std::string (a length check, a copy call, a terminator) cost more than reading the rows.
// The writer therefore puts a member together (separator, key and value) on the stack and appends
// it in one go; the text is always exactly what was written, so the caller may read it or append
// to it between members.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/store.h"

namespace business {

class RowText {
 public:
  explicit RowText(std::string& out) : out_(out) {}
  RowText(const RowText&) = delete;
  RowText& operator=(const RowText&) = delete;

  // An object or array as an element of the enclosing array (or the whole text).
  void beginObject() { open('{'); }
  void beginArray() { open('['); }
  // An object or array as a member of the enclosing object.
  void beginObject(std::string_view key) { open(key, '{'); }
  void beginArray(std::string_view key) { open(key, '['); }
  void endObject() { close('}'); }
  void endArray() { close(']'); }

  void text(std::string_view key, std::string_view value) {
    Piece m(*this, key);
    m.string(value);
  }
  void integer(std::string_view key, std::int64_t value) {
    Piece m(*this, key);
    m.integer(value);
  }
  void null(std::string_view key) { raw(key, "null"); }
  // A member whose value is already JSON text (a number the ledger wrote, a kept object).
  void raw(std::string_view key, std::string_view json) {
    Piece m(*this, key);
    m.raw(json);
  }
  // A column as a text ("" for NULL), as a number (null for NULL), or as the digits of a number
  // ("" for NULL), as the screens read ids. A NULL column's text is empty, so the text needs no
  // separate test of the column's type.
  void textAt(std::string_view key, const svc::Query& q, int col) { text(key, q.view(col)); }
  void integerAt(std::string_view key, const svc::Query& q, int col) {
    if (q.isNull(col))
      null(key);
    else
      integer(key, q.integer(col));
  }
  void idTextAt(std::string_view key, const svc::Query& q, int col) {
    if (q.isNull(col)) return text(key, std::string_view());
    char digits[kIntegerDigits];
    const char* end = std::to_chars(digits, digits + sizeof digits, q.integer(col)).ptr;
    text(key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  // A JSON string of the text; the stored texts are UTF-8 (every write parsed them as JSON), so
  // only the quote, the backslash and the control characters need escapes.
  void quoted(std::string_view value) {
    Piece m(*this);
    m.string(value);
  }

 private:
  static constexpr std::size_t kIntegerDigits = 20;  // "-9223372036854775808"
  static constexpr int kMaxDepth = 64;

  // How many leading characters of the text need no escape, eight at a time: a word is looked at
  // byte by byte only when one of its bytes is below 0x20, a quote or a backslash.
  static std::size_t plainPrefix(std::string_view value) {
    const char* s = value.data();
    const std::size_t n = value.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
      if (needsEscape(load(s + i, 8))) return i + walk(s + i, 8);
    // The last few characters as one word, padded with blanks (which need no escape).
    if (i < n && needsEscape(load(s + i, n - i))) return i + walk(s + i, n - i);
    return n;
  }
  static std::uint64_t load(const char* s, std::size_t n) {
    std::uint64_t x = 0x2020202020202020ULL;
    std::memcpy(&x, s, n);
    return x;
  }
  // Whether a byte of the word is below 0x20, a quote or a backslash: each term has a high bit set
  // exactly when some byte is (bits above the first such byte may be wrong, so the word is walked).
  static bool needsEscape(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t quote = x ^ (kOnes * '"');
    const std::uint64_t slash = x ^ (kOnes * '\\');
    return ((((x - kOnes * 0x20) & ~x) | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & kHighs) !=
           0;
  }
  static std::size_t walk(const char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i < n; ++i) {
      const auto u = static_cast<unsigned char>(s[i]);
      if (u < 0x20 || u == '"' || u == '\\') break;
    }
    return i;
  }

  // One member or element put together on the stack and appended when it goes (a value too long
  // for the stack is appended in pieces).
  class Piece {
   public:
    explicit Piece(RowText& w) : w_(w) { p_ = w.separate(p_); }
    Piece(RowText& w, std::string_view key) : w_(w) {
      p_ = w.separate(p_);
      *p_++ = '"';
      put(key);  // every key is a plain identifier: nothing to escape
      put('"');
      put(':');
    }
    ~Piece() { flush(); }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    void integer(std::int64_t value) {
      room(kIntegerDigits);
      p_ = std::to_chars(p_, p_ + kIntegerDigits, value).ptr;
    }
    void raw(std::string_view json) { put(json); }
    void string(std::string_view value) {
      room(1);
      *p_++ = '"';
      while (!value.empty()) {
        const std::size_t plain = plainPrefix(value);
        put(value.substr(0, plain));
        value.remove_prefix(plain);
        if (value.empty()) break;
        const auto u = static_cast<unsigned char>(value.front());
        room(6);
        if (u == '"' || u == '\\') {
          *p_++ = '\\';
          *p_++ = static_cast<char>(u);
        } else {
          static constexpr char kHex[] = "0123456789abcdef";
          std::memcpy(p_, "\\u00", 4);
          p_[4] = kHex[u >> 4];
          p_[5] = kHex[u & 15];
          p_ += 6;
        }
        value.remove_prefix(1);
      }
      room(1);
      *p_++ = '"';
    }
    void put(char c) {
      room(1);
      *p_++ = c;
    }

   private:
    static constexpr std::size_t kSize = 1024;
    void put(std::string_view text) {
      if (text.size() > kSize) {
        flush();
        w_.out_.append(text);
        return;
      }
      room(text.size());
      std::memcpy(p_, text.data(), text.size());
      p_ += text.size();
    }
    void room(std::size_t n) {
      if (static_cast<std::size_t>(buf_ + kSize - p_) < n) flush();
    }
    void flush() {
      w_.out_.append(buf_, static_cast<std::size_t>(p_ - buf_));
      p_ = buf_;
    }

    RowText& w_;
    char buf_[kSize];
    char* p_ = buf_;
  };

  // The separator of a member or element but the first of its object or array.
  char* separate(char* p) {
    if (depth_ == 0) return p;
    const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
    *p = ',';
    p += (written_ & bit) ? 1 : 0;
    written_ |= bit;
    return p;
  }
  void open(char c) {
    {
      Piece m(*this);
      m.put(c);
    }
    push();
  }
  void open(std::string_view key, char c) {
    {
      Piece m(*this, key);
      m.put(c);
    }
    push();
  }
  void push() {
    if (depth_ == kMaxDepth) throw std::logic_error("RowText nested too deep");
    ++depth_;
    written_ &= ~(std::uint64_t{1} << (depth_ - 1));
  }
  void close(char c) {
    out_ += c;
    --depth_;
  }

  std::string& out_;
  int depth_ = 0;              // the objects and arrays open
  std::uint64_t written_ = 0;  // bit d: the open object or array at depth d + 1 has a member
};

}  // namespace business

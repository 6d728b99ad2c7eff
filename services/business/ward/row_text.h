// Rows of the ward lists written straight as JSON text. The order list of a stay answers up to a
// thousand rows and the ward tree a thousand stays; building a JSON object per row and dumping it
// cost more than reading the rows, so the lists append their members to one text as they read.
//
// A thousand rows of thirty members are some two hundred thousand small pieces, and appending each
// through std::string (a length check, a copy call, a terminator) cost more than reading the rows.
// The writer therefore keeps the text longer than what it wrote and writes each member (separator,
// key and value) through one pointer after one check of the room left; finish() cuts the text to
// what was written. Between the first write and finish() the caller reads nothing of the text and
// writes nothing into it; after finish() both may append again, and the writer goes on after them.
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
  ~RowText() {
    // A text the caller moved away is left alone (it no longer holds what was written).
    if (open_ && out_.size() >= pos_) out_.resize(pos_);
  }
  RowText(const RowText&) = delete;
  RowText& operator=(const RowText&) = delete;

  // The text as written so far, cut to its end.
  void finish() {
    if (!open_) return;
    out_.resize(pos_);
    open_ = false;
  }

  // An object or array as an element of the enclosing array (or the whole text).
  void beginObject() { open('{'); }
  void beginArray() { open('['); }
  // An object or array as a member of the enclosing object.
  void beginObject(std::string_view key) { open(key, '{'); }
  void beginArray(std::string_view key) { open(key, '['); }
  void endObject() { close('}'); }
  void endArray() { close(']'); }

  void text(std::string_view key, std::string_view value) {
    string(name(room(key.size() + value.size() + 6), key), value);
  }
  void integer(std::string_view key, std::int64_t value) {
    char* p = name(room(key.size() + 4 + kIntegerDigits), key);
    pos_ = static_cast<std::size_t>(std::to_chars(p, p + kIntegerDigits, value).ptr - out_.data());
  }
  void null(std::string_view key) { raw(key, "null"); }
  // A member whose value is already JSON text (a number the ledger wrote, a kept object).
  void raw(std::string_view key, std::string_view json) {
    char* p = name(room(key.size() + 4 + json.size()), key);
    std::memcpy(p, json.data(), json.size());
    pos_ = static_cast<std::size_t>(p + json.size() - out_.data());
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
  void quoted(std::string_view value) { string(room(value.size() + 2), value); }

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
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t quote = x ^ (ones * '"');
    const std::uint64_t slash = x ^ (ones * '\\');
    return ((((x - ones * 0x20) & ~x) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash)) & highs) != 0;
  }
  static std::size_t walk(const char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i < n; ++i) {
      const auto u = static_cast<unsigned char>(s[i]);
      if (u < 0x20 || u == '"' || u == '\\') break;
    }
    return i;
  }

  // The string at p, which has room for it unescaped and its quotes.
  void string(char* p, std::string_view value) {
    *p++ = '"';
    const std::size_t plain = plainPrefix(value);
    std::memcpy(p, value.data(), plain);
    p += plain;
    if (plain == value.size()) {
      *p++ = '"';
      pos_ = static_cast<std::size_t>(p - out_.data());
      return;
    }
    pos_ = static_cast<std::size_t>(p - out_.data());
    escapedRest(value.substr(plain));
  }

  // The rest of a string from its first character that needs an escape, and the closing quote.
  void escapedRest(std::string_view value) {
    while (!value.empty()) {
      const auto u = static_cast<unsigned char>(value.front());
      char* p = room(value.size() + 6);
      if (u == '"' || u == '\\') {
        *p++ = '\\';
        *p++ = static_cast<char>(u);
      } else {
        static constexpr char hex[] = "0123456789abcdef";
        std::memcpy(p, "\\u00", 4);
        p[4] = hex[u >> 4];
        p[5] = hex[u & 15];
        p += 6;
      }
      value.remove_prefix(1);
      const std::size_t plain = plainPrefix(value);
      std::memcpy(p, value.data(), plain);
      pos_ = static_cast<std::size_t>(p + plain - out_.data());
      value.remove_prefix(plain);
    }
    *room(1) = '"';
    ++pos_;
  }

  // Room for n more characters at the end of what was written; the pointer to write them at.
  char* room(std::size_t n) {
    if (!open_) {
      pos_ = out_.size();  // the caller may have appended since finish()
      open_ = true;
    }
    if (out_.size() - pos_ < n) grow(n);
    return out_.data() + pos_;
  }
  void grow(std::size_t n) {
    // Into what the caller reserved first, in steps, so that a small text is not padded far out.
    std::size_t size = pos_ + n;
    if (size <= out_.capacity())
      size = std::min(out_.capacity(), std::max(size, out_.size() + kStep));
    else
      size = std::max(size, 2 * out_.size());
    out_.resize(size);
  }
  static constexpr std::size_t kStep = 64 << 10;

  // The separator of a member or element but the first of its object or array.
  char* separate(char* p) {
    if (depth_ == 0) return p;
    const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
    *p = ',';
    p += (written_ & bit) ? 1 : 0;
    written_ |= bit;
    return p;
  }
  // The separator and "key": (every key is a plain identifier: nothing to escape).
  char* name(char* p, std::string_view key) {
    p = separate(p);
    *p++ = '"';
    std::memcpy(p, key.data(), key.size());
    p += key.size();
    *p++ = '"';
    *p++ = ':';
    return p;
  }
  void open(char c) {
    char* p = separate(room(2));
    *p++ = c;
    push(p);
  }
  void open(std::string_view key, char c) {
    char* p = name(room(key.size() + 5), key);
    *p++ = c;
    push(p);
  }
  void push(char* p) {
    pos_ = static_cast<std::size_t>(p - out_.data());
    if (depth_ == kMaxDepth) throw std::logic_error("RowText nested too deep");
    ++depth_;
    written_ &= ~(std::uint64_t{1} << (depth_ - 1));
  }
  void close(char c) {
    *room(1) = c;
    ++pos_;
    --depth_;
  }

  std::string& out_;
  std::size_t pos_ = 0;        // the end of what was written (out_ may be longer)
  bool open_ = false;          // whether out_ is padded past pos_
  int depth_ = 0;              // the objects and arrays open
  std::uint64_t written_ = 0;  // bit d: the open object or array at depth d + 1 has a member
};

}  // namespace business

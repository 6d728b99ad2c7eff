// Rows of the ward lists written straight as JSON text. The order list of a stay answers up to a
// thousand rows and the ward tree a thousand stays; building a JSON object per row and dumping it
// cost more than reading the rows, so the lists append their members to one text as they read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/store.h"

namespace business {

class RowText {
 public:
  explicit RowText(std::string& out) : out_(out) {}

  // An object or array as an element of the enclosing array (or the whole text).
  void beginObject() {
    separate();
    push('{');
  }
  void beginArray() {
    separate();
    push('[');
  }
  // An object or array as a member of the enclosing object.
  void beginObject(std::string_view key) {
    name(key);
    push('{');
  }
  void beginArray(std::string_view key) {
    name(key);
    push('[');
  }
  void endObject() { pop('}'); }
  void endArray() { pop(']'); }

  void text(std::string_view key, std::string_view value) {
    name(key);
    quoted(value);
  }
  void integer(std::string_view key, std::int64_t value) {
    name(key);
    out_ += std::to_string(value);
  }
  void null(std::string_view key) {
    name(key);
    out_ += "null";
  }
  // A member whose value is already JSON text (a number the ledger wrote, a kept object).
  void raw(std::string_view key, std::string_view json) {
    name(key);
    out_ += json;
  }
  // A column as a text ("" for NULL), as a number (null for NULL), or as the digits of a number
  // ("" for NULL), as the screens read ids.
  void textAt(std::string_view key, const svc::Query& q, int col) {
    text(key, q.isNull(col) ? "" : q.view(col));
  }
  void integerAt(std::string_view key, const svc::Query& q, int col) {
    if (q.isNull(col))
      null(key);
    else
      integer(key, q.integer(col));
  }
  void idTextAt(std::string_view key, const svc::Query& q, int col) {
    text(key, q.isNull(col) ? std::string() : std::to_string(q.integer(col)));
  }

  // A JSON string of the text; the stored texts are UTF-8 (every write parsed them as JSON), so
  // only the quote, the backslash and the control characters need escapes.
  void quoted(std::string_view value) {
    out_ += '"';
    std::size_t run = 0;  // the start of the characters not yet written, which need no escape
    for (std::size_t i = 0; i < value.size(); ++i) {
      const auto u = static_cast<unsigned char>(value[i]);
      if (u >= 0x20 && u != '"' && u != '\\') continue;
      out_.append(value.data() + run, i - run);
      run = i + 1;
      if (u == '"' || u == '\\') {
        out_ += '\\';
        out_ += value[i];
      } else {
        static const char* const hex = "0123456789abcdef";
        out_ += "\\u00";
        out_ += hex[u >> 4];
        out_ += hex[u & 15];
      }
    }
    out_.append(value.data() + run, value.size() - run);
    out_ += '"';
  }

 private:
  void separate() {
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
  void name(std::string_view key) {
    separate();
    out_ += '"';
    out_ += key;  // every key is a plain identifier: nothing to escape
    out_ += "\":";
  }
  void push(char c) {
    out_ += c;
    first_.push_back(true);
  }
  void pop(char c) {
    out_ += c;
    first_.pop_back();
  }

  std::string& out_;
  std::vector<bool> first_;  // per open object or array: no member written yet
};

}  // namespace business

// The list writer against the JSON library and the lists' escapes: strings whose escapes fall at every place
// of the eight-character words the writer scans, nested members and separators, numbers, and a
// text the caller reads and appends to between members.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "row_text.h"

namespace {

using business::RowText;
using nlohmann::json;

// The strings of the table: each special character at every place of plain texts (ASCII, and UTF-8
// at each character of three alignments), 0x7f and bytes above it (never escaped), and empty ones.
std::vector<std::string> strings() {
  std::vector<std::string> out = {"",     "a",   "阿莫西林胶囊", "{\"approach\":\"口服\",\"count\":1}",
                                  "\x7f", "a\\b"};
  for (const std::string& special : {std::string("\""), std::string("\\"), std::string(1, '\0'),
                                     std::string("\n"), std::string("\x1f"), std::string("\x01")})
    for (const std::string& plain : {std::string("abcdefghijklmnopq"), std::string("西药西药西药"),
                                     std::string("a西药西药西药"), std::string("ab西药西药西药")})
      for (std::size_t at = 0; at <= plain.size(); ++at) {
        if (at < plain.size() && (static_cast<unsigned char>(plain[at]) & 0xc0) == 0x80) continue;
        std::string inside = plain.substr(0, at);
        inside += special;
        std::string twice = inside;
        inside += plain.substr(at);
        twice += special;
        out.push_back(std::move(inside));
        out.push_back(std::move(twice));
      }
  return out;
}

// The string as the lists have always written it, one character at a time.
std::string escaped(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char* const hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

TEST(RowText, WritesEveryEscapeAndSeparator) {
  const auto texts = strings();
  std::string text;
  RowText t(text);
  t.beginArray();
  json expected = json::array();
  for (const auto& s : texts) {
    t.beginObject();
    t.text("s", s);
    t.integer("n", static_cast<std::int64_t>(s.size()) - 9);
    t.null("none");
    t.raw("price", "0.55");
    t.beginArray("list");
    t.beginObject();
    t.text("inner", s);
    t.endObject();
    t.beginObject();
    t.endObject();
    t.endArray();
    t.endObject();
    expected.push_back({{"s", s},
                        {"n", static_cast<std::int64_t>(s.size()) - 9},
                        {"none", nullptr},
                        {"price", 0.55},
                        {"list", json::array({{{"inner", s}}, json::object()})}});
  }
  t.endArray();
  EXPECT_EQ(json::parse(text), expected);
  // Byte for byte: \u00XX in lower case for every control character, the newline included.
  std::string plain = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) plain += ',';
    plain += "{\"s\":" + escaped(texts[i]) +
             ",\"n\":" + std::to_string(static_cast<std::int64_t>(texts[i].size()) - 9) +
             ",\"none\":null,\"price\":0.55,\"list\":[{\"inner\":" + escaped(texts[i]) + "},{}]}";
  }
  EXPECT_EQ(text, plain + "]");
}

// The text is what was written after every member: the caller may read it and append to it.
TEST(RowText, LeavesTheTextWholeBetweenMembers) {
  std::string text = "{\"list\":";
  RowText t(text);
  t.beginArray();
  t.beginObject();
  t.integer("id", std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(text, "{\"list\":[{\"id\":-9223372036854775808");
  text.pop_back();
  text += "7,\"more\":1";
  t.text("s", "x");
  t.endObject();
  t.endArray();
  text += "}";
  EXPECT_EQ(text, "{\"list\":[{\"id\":-9223372036854775807,\"more\":1,\"s\":\"x\"}]}");
}

// Values longer than a member's room on the stack, plain and escaped.
TEST(RowText, WritesLongValues) {
  std::string text;
  const std::string filler(100000, 'x');
  RowText t(text);
  t.beginArray();
  for (int i = 0; i < 20; ++i) {
    t.beginObject();
    t.text("s", filler + "\"" + std::to_string(i));
    t.text("escapes", std::string(1500, '\n'));
    t.endObject();
  }
  t.endArray();
  const json parsed = json::parse(text);
  ASSERT_EQ(parsed.size(), 20u);
  EXPECT_EQ(parsed[19]["s"], filler + "\"19");
  EXPECT_EQ(parsed[19]["escapes"], std::string(1500, '\n'));
}

}  // namespace

#include "fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace business {

namespace {

const char* const kWrongType = "参数类型错误";
const char* const kTooLong = "内容过长";  // the default of text()'s tooLong

// A JSON number beyond int64: nlohmann keeps it unsigned, and reading it as int64 would wrap it to
// a small negative number that passes the bounds.
bool aboveInt64(const Json& v) {
  return v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX);
}

}  // namespace

Fields Fields::query(const Request& req) {
  Json values = Json::object();
  for (const auto& [k, v] : req.query)
    if (!values.contains(k)) values[k] = v;  // the first of a repeated name, as queryValue()
  // Returned as a temporary, the reader is built directly in the caller's place. That matters
  // because source_ refers to its own own_ member, and a copied or moved reader would still point
  // into the old one.
  return Fields(std::move(values), Owned{});
}

bool Fields::has(const char* name) const {
  // The order counts: reading a missing key from a const Json with [] is undefined, so contains()
  // has to come first.
  return source_.is_object() && source_.contains(name) && !source_[name].is_null();
}

void Fields::fail(const std::string& message) {
  if (!message_) message_ = message;
}

std::optional<Response> Fields::error() const {
  if (!message_) return std::nullopt;
  return badRequest(*message_);
}

std::string Fields::text(const char* name, const char* required, std::size_t maxBytes, const char* tooLong) {
  std::string out;
  if (has(name)) {
    const Json& v = source_[name];
    if (v.is_string()) {
      out = v.get<std::string>();
    } else if (v.is_number_integer()) {
      // A fraction such as 2.5 is no integer and falls through to the type failure, while 12 reads
      // "12".
      out = v.dump();  // its digits, also above the int64 range (get<int64_t> would wrap those)
    } else {
      fail(kWrongType);
      return out;
    }
  }
  if (required && out.empty()) fail(required);
  // A text that is too long is still returned whole; only the recorded failure tells the caller
  // not to use it.
  if (maxBytes && out.size() > maxBytes) fail(tooLong);
  // A control character is no part of any text a screen sends (a line break and a tab are, in
  // the many-line fields). A NUL would also pass the length check and then fail SQLite's, which
  // counts a text up to its first NUL.
  const bool control = std::any_of(out.begin(), out.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f;
  });
  if (control) {
    // The message is the required one if given, else the caller's own tooLong, else the type
    // message. The comparison is by content, so kTooLong has to stay equal to the default in the
    // header; otherwise a control character would be answered as excess length.
    fail(required ? required : std::string_view(tooLong) != kTooLong ? tooLong : kWrongType);
    out.clear();
  }
  return out;
}

void Fields::texts(Json& out, std::span<const char* const> names) {
  for (const char* f : names) out[f] = text(f);
}

void Fields::presentTexts(Json& out, std::span<const char* const> names) {
  for (const char* f : names) {
    std::string v = text(f);
    // This asks contains() and not has(), so a field sent as null is written as "" and clears the
    // stored text, while an absent one leaves out untouched.
    if (source_.contains(f)) out[f] = v;
  }
}

std::int64_t Fields::integer(const char* name, const char* invalid, std::int64_t min, std::int64_t max) {
  auto v = source_.contains(name) && !aboveInt64(source_[name]) ? svc::asInt(source_[name]) : std::nullopt;
  if (!v || *v < min || *v > max) {
    // The 0 returned here may also be a valid value, so only the recorded failure tells them
    // apart.
    fail(invalid);
    return 0;
  }
  return *v;
}

namespace {

bool plainDecimal(const std::string& s, bool negativeAllowed) {
  std::size_t i = 0;
  if (negativeAllowed && !s.empty() && s[0] == '-') i = 1;
  std::size_t whole = 0, decimals = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      (point ? decimals : whole) += 1;
    } else {
      return false;
    }
  }
  // Digits are needed before the point, and after it when there is one: "0.5" passes, ".5" and
  // "5." do not. A second point already ended the loop as a foreign character.
  return whole > 0 && (!point || decimals > 0) && decimals <= Fields::kAmountDecimals;
}

}  // namespace

Json Fields::amount(const char* name, const char* invalid, bool negativeAllowed, double below) {
  if (!has(name)) return nullptr;
  const Json& v = source_[name];
  if (v.is_string() && v.get<std::string>().empty()) return nullptr;
  double value = 0;
  bool good = false;
  if (v.is_number()) {
    value = v.get<double>();
    good = std::isfinite(value);
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    good = plainDecimal(s, negativeAllowed);
    if (good) value = std::strtod(s.c_str(), nullptr);
  }
  // The smaller bound wins, so `below` can tighten kMaxAmount but never raise it. The bound itself
  // is refused.
  if (!good || std::fabs(value) >= std::min(below, kMaxAmount) || (value < 0 && !negativeAllowed)) {
    fail(invalid);
    return nullptr;
  }
  // The client's own value goes back, text or number; the double serves only for the range check.
  return v;
}

std::optional<std::int64_t> Fields::lineFen(__int128 numerator, __int128 denominator) {
  const __int128 half = denominator / 2;
  // Division truncates towards zero, so half is added on the side of the sign: 832500 / 1000
  // becomes 833000 / 1000 = 833, and -1500 / 1000 becomes -2000 / 1000 = -2.
  const __int128 fen = numerator >= 0 ? (numerator + half) / denominator : (numerator - half) / denominator;
  if (fen > kMostLineFen || fen < -kMostLineFen) return std::nullopt;
  return static_cast<std::int64_t>(fen);
}

std::optional<std::int64_t> Fields::addFen(std::int64_t total, std::int64_t amount) {
  // The sum of two int64 values can overflow int64, so it is formed in 128 bits before the bound
  // is checked.
  const __int128 sum = static_cast<__int128>(total) + amount;
  if (sum > kMostTotalFen || sum < -kMostTotalFen) return std::nullopt;
  return static_cast<std::int64_t>(sum);
}

std::int64_t Fields::id(const char* name, const char* missing) { return integer(name, missing); }

Json Fields::list(const char* name) {
  if (!has(name)) return Json::array();
  if (!source_[name].is_array()) {
    fail(kWrongType);
    return Json::array();
  }
  return source_[name];
}

namespace {

// A count's digits as the client wrote them: a text as it is, a number as its shortest round-trip
// text (0.1 reads "0.1"; 1e20 reads "1e+20", which is no count).
std::optional<std::string> countText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return std::nullopt;
}

}  // namespace

std::int64_t Fields::count(const char* name, const char* invalid, const char* negative, std::int64_t most) {
  auto bad = [&](const char* message) {
    fail(message);
    return std::int64_t{0};
  };
  auto written = has(name) ? countText(source_[name]) : std::nullopt;
  if (!written || written->empty()) return bad(invalid);
  std::string_view t = *written;
  const bool minus = t.front() == '-';
  if (minus) t.remove_prefix(1);
  const std::size_t point = t.find('.');
  const std::string_view whole = t.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // digits() is true for an empty view, so a missing whole part and a bare trailing point need
  // tests of their own.
  if (whole.empty() || !digits(whole) || !digits(decimals) || decimals.size() > 3 ||
      (point != std::string_view::npos && decimals.empty()))
    return bad(invalid);
  // The sign is judged after the form, so "-2" answers `negative` but "-x" answers `invalid`.
  if (minus) return bad(negative ? negative : invalid);
  // Digit by digit against `most`, so that no text of any length overflows.
  std::int64_t n = 0;
  // Three places are always read after the whole part, with zeros for missing decimals: "2.5" runs
  // through 2, 25, 250 to 2500 thousandths.
  for (std::size_t i = 0; i < whole.size() + 3; ++i) {
    const std::size_t d = i - whole.size();
    const int digit = (i < whole.size() ? whole[i] : d < decimals.size() ? decimals[d] : '0') - '0';
    // The first test keeps n * 10 from overflowing in the second, which then leaves room for the
    // digit.
    if (n > most / 10 || n * 10 > most - digit) return bad(invalid);
    n = n * 10 + digit;
  }
  return n;
}

std::string Fields::date(const char* name, const char* invalid) {
  if (!has(name)) return "";
  const Json& v = source_[name];
  if (v.is_string() &&
      (v.get_ref<const std::string&>().empty() || calendarDate(v.get_ref<const std::string&>())))
    return v.get<std::string>();
  fail(invalid);
  return "";
}

std::string Fields::day(const char* name, const char* invalid) {
  if (!has(name)) return "";
  const Json& v = source_[name];
  if (v.is_string() && v.get_ref<const std::string&>().empty()) return "";
  auto d = v.is_string() ? calendarDay(v.get_ref<const std::string&>()) : std::nullopt;
  if (!d) {
    fail(invalid);
    return "";
  }
  return *d;
}

std::string Fields::timeBound(const char* name, const char* invalid, bool dayEnd) {
  if (!has(name)) return "";
  auto bound =
      source_[name].is_string() ? calendarBound(source_[name].get<std::string>(), dayEnd) : std::nullopt;
  if (!bound) {
    fail(invalid);
    return "";
  }
  return *bound;
}

void Fields::lines(const char* name, const std::function<void(Fields& line, std::size_t index)>& line,
                   const char* empty, const char* tooMany) {
  if (failed()) return;
  if (has(name) && !source_[name].is_array()) return fail(kWrongType);
  if (!has(name) || source_[name].empty()) {
    if (empty) fail(empty);
    return;
  }
  const Json& all = source_[name];
  if (all.size() > kMostLines) return fail(tooMany);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string at = "第" + std::to_string(i + 1) + "行，";
    if (!all[i].is_object()) return fail(at + kWrongType);
    // The line's reader refers to the element inside the body, so it is valid only during the
    // callback.
    Fields f(all[i]);
    line(f, i);
    if (f.failed()) return fail(at + *f.message());
  }
}

namespace {

// The number of the digits at [at, at + n) of the text; -1 when one of them is not a digit.
int number(std::string_view t, std::size_t at, std::size_t n) {
  // The caller checks the text's length first, as no bound is tested here. The -1 fails the range
  // checks of both callers.
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

}  // namespace

bool calendarDate(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  const int y = number(t, 0, 4), m = number(t, 5, 2), d = number(t, 8, 2);
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // A century year is leap only when 400 divides it: 2000-02-29 passes, 1900-02-29 does not.
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool calendarDateTime(std::string_view t) {
  if (t.size() != 19 || t[10] != ' ' || t[13] != ':' || t[16] != ':' || !calendarDate(t.substr(0, 10)))
    return false;
  const int h = number(t, 11, 2), m = number(t, 14, 2), s = number(t, 17, 2);
  return h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60;
}

std::optional<std::string> calendarDay(std::string_view t) {
  if (calendarDate(t) || calendarDateTime(t)) return std::string(t.substr(0, 10));
  return std::nullopt;
}

std::optional<std::string> calendarBound(const std::string& text, bool dayEnd) {
  if (text.empty() || calendarDateTime(text)) return text;
  // The settlement page compares with >= and <=, so the end of a day has to be its last second for
  // the whole day to count.
  if (calendarDate(text)) return text + (dayEnd ? " 23:59:59" : " 00:00:00");
  return std::nullopt;
}

}  // namespace business

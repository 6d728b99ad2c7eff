// The one reader of request fields. Each call reads one field with its type check, its empty check
// and its length bound; the first failure is kept, later calls do not replace it, and error()
// answers it. A handler reads all its fields, then asks once:
//
//   Fields f(*body);
//   std::string name = f.text("name", "请输入角色名称");
//   std::string remark = f.text("remark");
//   if (auto e = f.error()) return *e;
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "business.h"

namespace business {

class Fields {
 public:
  // The fields of a JSON object body.
  explicit Fields(const Json& body) : source_(body) {}
  // The reader keeps a reference to the body, so a temporary one would be gone by the first read.
  explicit Fields(const Json&& body) = delete;
  // The fields of the query string: every value arrives as a text.
  static Fields query(const Request& req);
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  bool has(const char* name) const;  // present and not null

  // The bound of a text field unless its reader names another: more than any screen's field holds,
  // small enough that no stored record grows without limit.
  static constexpr std::size_t kTextBytes = 4096;

  // A text; an integer arrives as its digits. Absent or null reads "". Not a text: "参数类型错误".
  // Empty with `required` given: that message. Longer than maxBytes (0: no bound): tooLong.
  std::string text(const char* name, const char* required = nullptr, std::size_t maxBytes = kTextBytes,
                   const char* tooLong = "内容过长");
  // Copies each named text field into out (absent ones as ""), with the type check of text().
  void texts(Json& out, std::span<const char* const> names);
  void texts(Json& out, std::initializer_list<const char*> names) {
    texts(out, std::span<const char* const>(names.begin(), names.size()));
  }
  // Like texts(), but only the fields the body carries: a partial update keeps the rest.
  void presentTexts(Json& out, std::span<const char* const> names);
  void presentTexts(Json& out, std::initializer_list<const char*> names) {
    presentTexts(out, std::span<const char* const>(names.begin(), names.size()));
  }
  // A whole number (or its digits) within [min, max]; anything else answers `invalid`.
  std::int64_t integer(const char* name, const char* invalid, std::int64_t min = INT64_MIN,
                       std::int64_t max = INT64_MAX);
  // An amount of money in yuan as the client sent it (a number or a text), or null when absent,
  // null or "". It must be finite, not negative (unless negativeAllowed), below kMaxAmount, and a
  // text must be plain decimal digits with at most kAmountDecimals decimals ("12", "0.5", never
  // " 5", "1e3", "0x10", "inf"); anything else answers `invalid`.
  // `below` bounds the size of the amount in place of kMaxAmount: kMaxPrice for a unit price,
  // kMaxCount for a count read as an amount.
  static constexpr double kMaxAmount = 1e10;
  static constexpr int kAmountDecimals = 4;
  Json amount(const char* name, const char* invalid, bool negativeAllowed = false, double below = kMaxAmount);
  // A record id (a number or its digits); absent or not a number answers `missing`.
  std::int64_t id(const char* name, const char* missing);
  // An array; absent or null reads as empty. Not an array: "参数类型错误".
  Json list(const char* name);

  // Counts are held in thousandths of their unit, so that a herb's 2.5 g is exact.
  static constexpr std::int64_t kCountScale = 1000;
  // The bounds that keep money exact in int64 fen. A count of a document line stays below
  // kMaxCount of its unit and a unit price below kMaxPrice yuan, far beyond any institution's
  // order, so that count × price is below 10^16 fen. A line that multiplies further (a count in a
  // larger packing unit, a number of doses) is held to kMostLineFen by lineFen(), and a document of
  // kMostLines lines then sums below 5 × 10^18 fen, inside int64.
  static constexpr double kMaxCount = 1e7;
  static constexpr double kMaxPrice = 1e7;
  static constexpr std::int64_t kMostCount = static_cast<std::int64_t>(kMaxCount) * kCountScale - 1;
  static constexpr std::int64_t kMostLineFen = 10'000'000'000'000'000;
  // numerator / denominator rounded half up (a positive denominator; a negative numerator rounds
  // away from zero), as the fen of one line; nullopt when its size is beyond kMostLineFen.
  static std::optional<std::int64_t> lineFen(__int128 numerator, __int128 denominator);
  // The bound of every running total of money a request adds to (a document's or bill's total, a
  // stay's used amount and its deposits), checked as each line is added: ten lines at kMostLineFen.
  // A total stays inside the integer columns with room for the sums over totals (a day's takings,
  // a report's column: ninety of them at the bound), and the answers' two-decimal texts of it are
  // exact; one request's lines cannot carry it past int64 before the check (kMostLines lines).
  static constexpr std::int64_t kMostTotalFen = 100'000'000'000'000'000;
  // total + amount, or nullopt when the sum is beyond ±kMostTotalFen.
  static std::optional<std::int64_t> addFen(std::int64_t total, std::int64_t amount);
  // A count (a number or a plain decimal text with at most three decimals: "2", "2.5", 0.001) in
  // thousandths, at most `most`. Absent, null, "", another type, "1e3", " 2", more decimals or more
  // than `most` answer `invalid`; a negative count answers `negative` when given, else `invalid`.
  // Zero is a count: the callers skip it, refuse it or take it as they each do.
  std::int64_t count(const char* name, const char* invalid, const char* negative = nullptr,
                     std::int64_t most = kMostCount);
  // A calendar date "YYYY-MM-DD" (see calendarDate); "" when absent, null or "". Anything else
  // answers `invalid`.
  std::string date(const char* name, const char* invalid);
  // The day of a date field that a picker sends as "YYYY-MM-DD" or "YYYY-MM-DD HH:mm:ss" (see
  // calendarDay); "" when absent, null or "". Anything else answers `invalid`.
  std::string day(const char* name, const char* invalid);
  // A bound of a time-range filter (see calendarBound): the bound, "" for none. Anything else (a
  // text that is no bound, another type) answers `invalid`.
  std::string timeBound(const char* name, const char* invalid, bool dayEnd);

  // The bound of the lines of one request: more than any document's screen holds.
  static constexpr std::size_t kMostLines = 500;
  // The objects of an array field, each handed in order to `line` with a reader of its own and its
  // index (from 0). A failure in a line (its reads, or line.fail() of the callback's own checks)
  // is kept as "第N行，" + its message, N counted from 1, and no later line is read. Absent, null
  // or []: `empty` when given, else no line. Not an array: "参数类型错误"; more than kMostLines
  // elements: tooMany; an element that is not an object: "第N行，参数类型错误". After an earlier
  // failure no line is read.
  void lines(const char* name, const std::function<void(Fields& line, std::size_t index)>& line,
             const char* empty = nullptr, const char* tooMany = "明细行数过多");

  // Records a failure found by the handler itself (kept only when it is the first).
  void fail(const std::string& message);
  bool failed() const { return message_.has_value(); }
  const std::optional<std::string>& message() const { return message_; }
  // The 400 answer of the first failure; nullopt when every read was good.
  std::optional<Response> error() const;

 private:
  struct Owned {};
  Fields(Json values, Owned) : own_(std::move(values)), source_(own_) {}

  Json own_;  // the query's values, when reading a query
  const Json& source_;
  std::optional<std::string> message_;
};

// "YYYY-MM-DD" naming a day of the Gregorian calendar, years 0001 to 9999: 2028-02-29 is one,
// 2026-02-29, 2026-02-30 and 2026-13-01 are not.
bool calendarDate(std::string_view text);
// "YYYY-MM-DD HH:mm:ss": a calendar date and a time of its day, 00:00:00 to 23:59:59.
bool calendarDateTime(std::string_view text);
// The day of "YYYY-MM-DD" or "YYYY-MM-DD HH:mm:ss", both checked against the calendar; nullopt for
// anything else ("2028-02-31", "2028-99-99", "2028-02-28x", "2028-02-28T08:00:00"). The one reader of
// the days that documents, batches and codes carry.
std::optional<std::string> calendarDay(std::string_view text);
// A bound of a time-range filter: "YYYY-MM-DD HH:mm:ss" as it is, a plain "YYYY-MM-DD" as the
// start or (dayEnd) the end of its day ("00:00:00", "23:59:59"), "" as no bound ""; nullopt for
// anything else, for which the caller answers its field's message.
std::optional<std::string> calendarBound(const std::string& text, bool dayEnd);

}  // namespace business

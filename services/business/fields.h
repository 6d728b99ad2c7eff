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
#include <optional>
#include <span>
#include <string>

#include "business.h"

namespace business {

class Fields {
 public:
  // The fields of a JSON object body.
  explicit Fields(const Json& body) : source_(body) {}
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
  static constexpr double kMaxAmount = 1e10;
  static constexpr int kAmountDecimals = 4;
  Json amount(const char* name, const char* invalid, bool negativeAllowed = false);
  // A record id (a number or its digits); absent or not a number answers `missing`.
  std::int64_t id(const char* name, const char* missing);
  // An array; absent or null reads as empty. Not an array: "参数类型错误".
  Json list(const char* name);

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

}  // namespace business

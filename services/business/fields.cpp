#include "fields.h"

#include <cmath>
#include <cstdlib>

namespace business {

namespace {

const char* const kWrongType = "参数类型错误";

}  // namespace

Fields Fields::query(const Request& req) {
  Json values = Json::object();
  for (const auto& [k, v] : req.query)
    if (!values.contains(k)) values[k] = v;  // the first of a repeated name, as queryValue()
  return Fields(std::move(values), Owned{});
}

bool Fields::has(const char* name) const {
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
      out = std::to_string(v.get<std::int64_t>());
    } else {
      fail(kWrongType);
      return out;
    }
  }
  if (required && out.empty()) fail(required);
  if (maxBytes && out.size() > maxBytes) fail(tooLong);
  return out;
}

void Fields::texts(Json& out, std::span<const char* const> names) {
  for (const char* f : names) out[f] = text(f);
}

void Fields::presentTexts(Json& out, std::span<const char* const> names) {
  for (const char* f : names) {
    std::string v = text(f);
    if (source_.contains(f)) out[f] = v;
  }
}

std::int64_t Fields::integer(const char* name, const char* invalid, std::int64_t min, std::int64_t max) {
  auto v = source_.contains(name) ? svc::asInt(source_[name]) : std::nullopt;
  if (!v || *v < min || *v > max) {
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
  return whole > 0 && (!point || decimals > 0) && decimals <= Fields::kAmountDecimals;
}

}  // namespace

Json Fields::amount(const char* name, const char* invalid, bool negativeAllowed) {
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
  if (!good || std::fabs(value) >= kMaxAmount || (value < 0 && !negativeAllowed)) {
    fail(invalid);
    return nullptr;
  }
  return v;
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

}  // namespace business

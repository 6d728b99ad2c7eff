// What the clinical records' files share: the stay and the people a record names, day arithmetic,
// the exact vital values, and the area's route table.
#include <cstdlib>

#include "helpers.h"
#include "orders/order_parts.h"
#include "records/records.h"
#include "rules.h"

namespace business::records {

// The merchant and store stand in the WHERE clause, so a stay of another institution gives the
// same 404 as an id that does not exist. substr keeps the ten characters of the date, the form
// that day arithmetic and text comparison of days need.
Stay stayOrRefuse(svc::Db& db, const Identity& who, std::int64_t admissionId) {
  auto q = db.query(
      "SELECT substr(admission_date, 1, 10) FROM admissions WHERE id = ? AND merchant_id = ? AND store_id = "
      "?",
      {admissionId, who.merchantId, who.storeId});
  if (!q.next()) refuse("住院登记不存在", 404);
  return {admissionId, q.text(0)};
}

// Catches Refusal and nothing else; a different exception passes on to the caller.
Response refusedRead(const std::function<Response()>& read) {
  try {
    return read();
  } catch (const Refusal& r) {
    return r.answer();
  }
}

Response stayRead(App& app, const Identity& who, std::int64_t admissionId,
                  const std::function<Json(svc::Db&, const Stay&)>& read) {
  svc::Db& db = app.store().db();
  // Opened before the stay is checked, so the check and the queries of `read` run in the same
  // transaction.
  ReadTransaction transaction(db);
  return refusedRead([&] {
    const Stay stay = stayOrRefuse(db, who, admissionId);
    return svc::ok(read(db, stay));
  });
}

std::int64_t admissionIdOf(Fields& f) { return f.id("admissionId", "缺少住院记录 ID"); }

Person staffPerson(svc::Db& db, const Identity& who, std::int64_t id, const char* role,
                   const std::string& job) {
  const std::string refused = std::string("所选") + role + "不是本机构的" + job;
  // The id is tested first, so zero or a negative id is refused without a query.
  if (id <= 0 || !staffWithJob(db, who, id, job)) refuse(refused);
  // nullif turns an empty real_name into NULL, and coalesce then falls back to the username.
  auto q = db.query("SELECT coalesce(nullif(real_name, ''), username) FROM users WHERE id = ?", {id});
  if (!q.next()) refuse(refused);
  return {id, q.text(0)};
}

// The post comes back through `job` and is not judged here; the caller compares it, as nurseWriter
// does.
Person actingUser(svc::Db& db, const Identity& who, std::string& job) {
  Person me{who.userId, ""};
  job = orders::jobOf(db, who.userId, me.name);
  return me;
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t dayNumber(const std::string& day) {
  // Fields are cut at fixed positions, so the text must be zero-padded; anything after the tenth
  // character is ignored.
  std::int64_t y = std::atoll(day.substr(0, 4).c_str());
  const std::int64_t m = std::atoll(day.substr(5, 2).c_str()), d = std::atoll(day.substr(8, 2).c_str());
  // Years are counted from March, which puts the leap day last: 2024-02-29 belongs to year 2023
  // here.
  y -= m <= 2 ? 1 : 0;
  // C++ division truncates toward zero, so a negative year is shifted first to round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, and 719468 moves the origin from 0000-03-01 to 1970-01-01.
  // For 1970-01-01: era 4, doy 306, doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The inverse of dayNumber: 19782 gives "2024-02-29".
std::string civilDay(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out so that dividing by 365 gives the year of the era; the last term keeps
  // day 146096 in year 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp is 0 for March, so 10 and 11 are January and February, which belong to the next civil year.
  const std::int64_t m = mp + (mp < 10 ? 3 : -9);
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return out;
}

}  // namespace

std::int64_t daysBetween(const std::string& a, const std::string& b) { return dayNumber(b) - dayNumber(a); }

// Month and year ends carry by themselves: "2024-02-28" plus 2 is "2024-03-01". A negative n goes
// back.
std::string dayAfter(const std::string& day, std::int64_t n) { return civilDay(dayNumber(day) + n); }

// Works on the digits of the text, not by multiplying a double, so 36.6 with 1 decimal is exactly
// 366.
std::optional<std::int64_t> scaledValue(const Json& v, int decimals, bool minusOne,
                                        const std::string& invalid) {
  if (v.is_null() || v == "") return std::nullopt;
  std::string text;
  if (v.is_number_integer())
    text = std::to_string(v.get<std::int64_t>());
  else if (v.is_number_float())
    text = v.dump();  // the shortest text that reads back as the same number: 36.6, never 36.600001
  else if (v.is_string())
    text = v.get<std::string>();
  else
    refuse(invalid);
  // Tested before the digit check, which would refuse the sign; -1 is returned unscaled.
  if (minusOne && (text == "-1" || text == "-1.0")) return -1;
  const auto point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string part = point == std::string::npos ? "" : text.substr(point + 1);
  // At most nine whole digits, so the scaled value fits in 64 bits. "36." and ".5" are refused,
  // and so is "36.50" with 1 decimal, as written zeros count.
  if (whole.empty() || whole.size() > 9 || !allDigits(whole) ||
      (point != std::string::npos && part.empty()) || part.size() > static_cast<std::size_t>(decimals) ||
      (!part.empty() && !allDigits(part)))
    refuse(invalid);
  std::int64_t out = std::atoll(whole.c_str());
  // Missing decimals are filled with zeros: "36.5" with 2 decimals goes 36, 365, 3650.
  for (int i = 0; i < decimals; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    out = out * 10 + (at < part.size() ? part[at] - '0' : 0);
  }
  return out;
}

Json scaledJson(const svc::Query& q, int col, int decimals) {
  if (q.isNull(col)) return nullptr;
  const std::int64_t v = q.integer(col);
  // Must come before the division, which would turn the mark -1 into -0.1 at 1 decimal.
  if (v == -1) return -1;
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // A whole value is answered as an integer: 370 gives 37, while 365 gives 36.5.
  if (v % scale == 0) return v / scale;
  return static_cast<double>(v) / static_cast<double>(scale);
}

}  // namespace business::records

namespace business {

void recordsRoutes(App& app, svc::Router& r) {
  const std::string doctor = "/inpatient-api/v1/inpatient/doctorStation";
  const std::string nurse = "/inpatient-api/v1/inpatient/nursingStation";
  records::diagnosisRoutes(app, r, doctor, nurse);
  records::temperatureRoutes(app, r, doctor, nurse);
  emrRoutes(app, r);
}

}  // namespace business

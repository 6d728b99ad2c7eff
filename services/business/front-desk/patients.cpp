// Patients area: the patient archives of an institution. An archive is a row of the patients table
// (typed columns for what is searched, checked or shown in lists; the free texts in a JSON body),
// scoped to the caller's merchant and institution; its archive number is issued here and never
// reused.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "pinyin.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// The screens whose users work with a patient's identity card number (registering, the archive,
// the doctor's reception, charging, dispensing, admission): their callers get it whole, anyone
// else starred.
const char* const kIdCardPages[] = {
    "/register-m/patient",
    "/register-m/register",
    "/outpatient-m/outpatient",
    "/charge-m/charge",
    "/pharmacy-m/dispensing/outpatient",
    "/inpatient-m/admission",
    "/doctor-m/clinical-care",
};

// The patient list is a search box's answer, not an export: it holds the newest matches only.
constexpr std::int64_t kListLimit = 200;

// The free texts of an archive, kept in its body as sent.
const char* const kBodyTexts[] = {"age",     "nation", "job",         "companyName",
                                  "address", "remark", "pastHistory", "allergicHistory"};

constexpr std::size_t kNameBytes = 64;
constexpr std::size_t kShortBytes = 32;
constexpr std::size_t kAddressBytes = 512;

const char* const kColumns =
    "SELECT id, patient_code, name, gender, birthday, id_type, id_card, mobile, insurance_type, "
    "marital_status, created_at, updated_at, body ";

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// 15 digits (the old card), 18 digits, or 17 digits and a check character X.
bool validIdCard(const std::string& s) {
  if (s.size() == 15) return allDigits(s);
  if (s.size() != 18) return false;
  const std::string head = s.substr(0, 17);
  const char last = s[17];
  return allDigits(head) && ((last >= '0' && last <= '9') || last == 'X' || last == 'x');
}

// "YYYY-MM-DD" naming a day of the calendar from 1800 on.
bool validDate(const std::string& s) { return calendarDate(s) && s.compare(0, 4, "1800") >= 0; }

// "HH:mm:ss" of a day.
bool validTime(const std::string& s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  if (!allDigits(s.substr(0, 2)) || !allDigits(s.substr(3, 2)) || !allDigits(s.substr(6, 2))) return false;
  return std::stoi(s.substr(0, 2)) < 24 && std::stoi(s.substr(3, 2)) < 60 && std::stoi(s.substr(6, 2)) < 60;
}

std::string localTimeAt(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// A telephone as the desk types it: digits, with a dash or a leading plus for landlines and
// numbers abroad.
bool validPhone(const std::string& s) {
  if (s.size() > 20) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if ((c < '0' || c > '9') && c != '-' && !(c == '+' && i == 0)) return false;
  }
  return true;
}

// 1/2 (or 0/1/2) as a number or its digits; absent, null or "" is none.
std::optional<std::int64_t> smallCode(Fields& f, const Json& body, const char* name, std::int64_t min,
                                      std::int64_t max, const char* invalid) {
  if (!f.has(name)) return std::nullopt;
  const Json& v = body[name];
  if (v.is_string() && v.get<std::string>().empty()) return std::nullopt;
  std::int64_t code = f.integer(name, invalid, min, max);
  return f.failed() ? std::nullopt : std::optional(code);
}

// A measure (cm, kg) below its bound, stored as a number; absent or "" is none.
Json measure(Fields& f, const char* name, double maxValue, const char* invalid) {
  Json v = f.amount(name, invalid);
  if (v.is_null()) return nullptr;
  double d = v.is_number() ? v.get<double>() : std::strtod(v.get<std::string>().c_str(), nullptr);
  if (d > maxValue) {
    f.fail(invalid);
    return nullptr;
  }
  return d;
}

// The checked archive of a save or an update, in the shape of the answer.
struct Archive {
  std::string name, idType, idCard, mobile, birthday, insuranceType;
  std::optional<std::int64_t> gender, maritalStatus;
  Json body = Json::object();  // the free texts, height and weight
};

// The birthday a resident ID number carries ("YYYY-MM-DD"; the old 15-digit card's year is 19xx).
std::string idCardBirthday(const std::string& s) {
  if (s.size() == 18) return s.substr(6, 4) + "-" + s.substr(10, 2) + "-" + s.substr(12, 2);
  return "19" + s.substr(6, 2) + "-" + s.substr(8, 2) + "-" + s.substr(10, 2);
}

// Reads and checks the archive fields of the body. The mobile number is required of the archive
// dialog's saves (mobileRequired); a registration may file an archive without one. The registration
// dialogs require the certificate number (idCardRequired); the archive dialog does not.
std::variant<Archive, Response> readArchive(const Json& body, bool mobileRequired,
                                            bool idCardRequired = false) {
  Fields f(body);
  Archive a;
  a.name = f.text("name", "请输入姓名", kNameBytes, "姓名过长");
  a.mobile = f.text("mobile", mobileRequired ? "请输入联系电话" : nullptr, kShortBytes, "联系电话格式不正确");
  a.idType = f.text("idType", nullptr, kShortBytes);
  // Any certificate's number up to the field's bound: a passport or a permit has its own length.
  a.idCard = f.text("idCard", idCardRequired ? "请输入身份证号" : nullptr, kShortBytes, "证件号码格式不正确");
  a.birthday = f.text("birthday", nullptr, kShortBytes, "出生日期格式不正确");
  a.insuranceType = f.text("insuranceType", nullptr, kShortBytes);
  a.gender = smallCode(f, body, "gender", 1, 2, "性别格式不正确");
  a.maritalStatus = smallCode(f, body, "maritalStatus", 0, 2, "婚否格式不正确");
  for (const char* t : kBodyTexts)
    a.body[t] = f.text(t, nullptr, std::string(t) == "address" ? kAddressBytes : Fields::kTextBytes);
  a.body["height"] = measure(f, "height", 300, "身高格式不正确");
  a.body["weight"] = measure(f, "weight", 500, "体重格式不正确");
  if (auto e = f.error()) return *e;
  // Spaces typed around a name would hide the archive from the prefix search.
  a.name.erase(0, a.name.find_first_not_of(' '));
  a.name.erase(a.name.find_last_not_of(' ') + 1);
  if (a.name.empty()) return badRequest("请输入姓名");
  if (!a.mobile.empty() && !validPhone(a.mobile)) return badRequest("联系电话格式不正确");
  // Only the resident ID card ("01", or no type) has a known form; a passport or permit number is
  // kept as typed.
  const bool residentCard = a.idType.empty() || a.idType == "01";
  if (!a.idCard.empty() && residentCard) {
    if (!validIdCard(a.idCard)) return badRequest("证件号码格式不正确");
    // The page fills the birthday from the number; a number whose date is no day of the calendar is
    // the number's fault, not the birthday's, and the message says so.
    if (!validDate(idCardBirthday(a.idCard))) return badRequest("身份证号" + a.idCard + "中的出生日期不正确");
    if (a.idType.empty()) a.idType = "01";
  }
  // One spelling of the letters (the check character, a passport's), so the number is found
  // whichever way it is typed.
  a.idCard = upper(a.idCard);
  // The initials of the name, for the searches by pinyin code (the doctor's queue, the cashier's
  // bills); kept in the body beside the other texts.
  a.body["pinyin"] = pinyinInitials(a.name);
  // A picker may send the birthday with a time of day; the archive keeps the day.
  if (a.birthday.size() == 19 && a.birthday[10] == ' ' && validTime(a.birthday.substr(11)))
    a.birthday.resize(10);
  if (!a.birthday.empty()) {
    if (!validDate(a.birthday)) return badRequest("出生日期格式不正确");
    if (a.birthday > localTimeAt(std::time(nullptr), "%Y-%m-%d")) return badRequest("出生日期不能晚于今天");
  }
  return a;
}

// The archive's coded fields against their sets of the medical dictionary: the certificate type
// (PSN_CERT_TYPE) and the insurance type (INSUTYPE), each when given.
std::optional<Response> codesRefused(svc::Db& db, const Archive& a) {
  if (!a.idType.empty() && !dictItem(db, "PSN_CERT_TYPE", a.idType, "medical"))
    return badRequest("证件类型不正确");
  if (!a.insuranceType.empty() && !dictItem(db, "INSUTYPE", a.insuranceType, "medical"))
    return badRequest("险种类型不正确");
  return std::nullopt;
}

// The last visit of the patient: the newest registration that was not cancelled, at the time the
// doctor received it, else at the time it was made (a registration still waiting). Null for none.
Json lastVisitTime(svc::Db& db, std::int64_t patientId) {
  auto q = db.query(
      "SELECT coalesce(clinic_time, created_at) FROM registrations WHERE patient_id = ? AND status <> 3 "
      "ORDER BY created_at DESC, id DESC LIMIT 1",
      {patientId});
  return q.next() ? Json(q.text(0)) : Json(nullptr);
}

}  // namespace

bool seesPatientIdCards(App& app, const Identity& who) {
  for (const char* page : kIdCardPages)
    if (app.mayOpen(who, page)) return true;
  return false;
}

namespace {

Json archiveOf(svc::Db& db, svc::Query& q, bool idCards) {
  Json body = Json::parse(q.text(12), nullptr, false);
  if (!body.is_object()) body = Json::object();
  Json a = {
      {"id", q.integer(0)},
      {"patientCode", q.text(1)},
      {"name", q.text(2)},
      {"gender", q.isNull(3) ? Json(nullptr) : Json(q.integer(3))},
      {"birthday", q.text(4)},
      {"idType", q.text(5)},
      {"idCard", idCards ? q.text(6) : maskedText(q.text(6))},
      {"mobile", q.text(7)},
      {"insuranceType", q.text(8)},
      {"maritalStatus", q.isNull(9) ? Json(nullptr) : Json(q.integer(9))},
      {"createdAt", q.text(10)},
      {"updatedAt", q.text(11)},
      {"lastVisitTime", lastVisitTime(db, q.integer(0))},
  };
  for (const char* t : kBodyTexts) a[t] = textOf(body, t);
  for (const char* m : {"height", "weight"})
    a[m] = body.contains(m) && body[m].is_number() ? body[m] : Json(nullptr);
  return a;
}

}  // namespace

std::optional<Json> findArchive(App& app, const Identity& who, std::int64_t id, bool idCards) {
  auto q = app.store().db().query(
      std::string(kColumns) + "FROM patients WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  return archiveOf(app.store().db(), q, idCards);
}

namespace {

// The next archive number: one counter for the whole server, so a number is never issued twice,
// whatever is deleted later.
std::string issuePatientCode(svc::Db& db) {
  db.run(
      "INSERT INTO patient_serial (name, value) VALUES ('patient', 1) "
      "ON CONFLICT (name) DO UPDATE SET value = value + 1");
  auto q = db.query("SELECT value FROM patient_serial WHERE name = 'patient'");
  q.next();
  char code[24];
  std::snprintf(code, sizeof code, "DA%08lld", static_cast<long long>(q.integer(0)));
  return code;
}

// The mobile number read backwards: its index answers a search by the last digits as a prefix
// range too.
std::string reversed(std::string s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// ---- the short searches ----
//
// A search text of one or two characters ("1", "13", "王") starts a large share of the archives:
// every mobile number starts with 1, every archive number with DA. Collecting those matches to
// order, count and cut them costs a read of each (over 200,000 archives, a fifth of a second). So
// the institution keeps, per text of one or two characters, how many archives that text finds
// (patient_search_counts, kept with every save and change); a page takes its total from there, and
// a text that finds many archives is answered by reading the archives newest first and keeping
// those it finds, which stops after a few pages' worth as most archives match.

// The number of characters (UTF-8 code points) of a text.
std::size_t charCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The first n characters of a text (all of it when shorter).
std::string leadingChars(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n) break;
  }
  return s.substr(0, i);
}

constexpr std::size_t kShortChars = 2;

bool shortText(const std::string& c) { return !c.empty() && charCount(c) <= kShortChars; }

// The texts of every spelling of a prefix's ASCII letters ("DA": DA, Da, dA, da): the ID and
// archive numbers are matched against the upper-cased search text.
void addCaseVariants(const std::string& prefix, std::set<std::string>& out) {
  std::vector<std::string> variants = {""};
  for (char c : prefix) {
    std::vector<std::string> next;
    for (const auto& v : variants) {
      next.push_back(v + c);
      if (std::isupper(static_cast<unsigned char>(c)))
        next.push_back(v + static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    variants = std::move(next);
  }
  for (auto& v : variants) out.insert(std::move(v));
}

// The texts of one or two characters that find the archive: exactly those the search of hitsOf
// matches it by (the start of the name; of the mobile number, or its end read backwards, for
// digits; of the ID and archive numbers in any case of their letters).
std::set<std::string> shortKeys(const std::string& name, const std::string& mobile, const std::string& idCard,
                                const std::string& code) {
  std::set<std::string> keys;
  const std::string back = reversed(mobile);
  for (std::size_t n = 1; n <= kShortChars; ++n) {
    if (!name.empty()) keys.insert(leadingChars(name, n));
    for (const std::string* digits : {&mobile, &back}) {
      const std::string p = digits->substr(0, n);
      if (!p.empty() && allDigits(p)) keys.insert(p);
    }
    for (const std::string* number : {&idCard, &code}) {
      const std::string p = leadingChars(*number, n);
      // A stored lower-case letter is never found: the search upper-cases the text.
      if (!p.empty() && p == upper(p)) addCaseVariants(p, keys);
    }
  }
  return keys;
}

void countKeys(svc::Db& db, const svc::Scope& scope, const std::set<std::string>& keys, std::int64_t delta) {
  for (const auto& k : keys)
    if (delta > 0)
      db.run(
          "INSERT INTO patient_search_counts (merchant_id, store_id, key, n) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (merchant_id, store_id, key) DO UPDATE SET n = n + excluded.n",
          {scope.merchantId, scope.storeId, k, delta});
    else
      db.run("UPDATE patient_search_counts SET n = n + ? WHERE merchant_id = ? AND store_id = ? AND key = ?",
             {delta, scope.merchantId, scope.storeId, k});
}

std::int64_t insertArchive(svc::Db& db, const svc::Scope& scope, const Archive& a,
                           const std::string& createdAt) {
  const std::string code = issuePatientCode(db);
  db.run(
      "INSERT INTO patients (merchant_id, store_id, patient_code, name, gender, birthday, id_type, id_card, "
      "mobile, mobile_reversed, insurance_type, marital_status, created_at, updated_at, body) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {scope.merchantId, scope.storeId, code, a.name, a.gender ? svc::Value(*a.gender) : svc::Value(nullptr),
       a.birthday, a.idType, a.idCard, a.mobile, reversed(a.mobile), a.insuranceType,
       a.maritalStatus ? svc::Value(*a.maritalStatus) : svc::Value(nullptr), createdAt, createdAt,
       a.body.dump()});
  const std::int64_t id = db.lastInsertId();
  countKeys(db, scope, shortKeys(a.name, a.mobile, a.idCard, code), 1);
  return id;
}

// The search: the condition is matched as the start of the name, the mobile number, the ID number
// or the archive number, or as the end of the mobile number (the last four digits a caller reads
// out). Each is a range scan of its own index, which carries the creation time too, so the scans
// answer (creation time, id) pairs without reading a row; the pairs are merged, ordered and cut
// here, and only the rows of the page are read. A search thus stays a few index pages deep however
// many archives the institution keeps. A "contains" match would read every row of the institution
// on each search (over 200,000 archives, tens of milliseconds a call); the price is that a given
// name alone (the "伟" of "张伟") does not find the archive. The merge is done here rather than by
// a UNION in SQL: each UNION and ORDER BY of SQLite builds a temporary b-tree with a page cache of
// its own, and allocating and freeing those on every call cost more than the searches themselves.
struct Search {
  std::string condition;                // trimmed; empty: every archive of the range
  std::optional<std::string> from, to;  // the creation time range, both ends included
};

struct Hit {
  std::string createdAt;
  std::int64_t id;
};

// A time bound of the range: "YYYY-MM-DD" or "YYYY-MM-DD HH:mm:ss"; an end day is taken whole.
std::optional<std::string> timeBound(const std::string& s, bool end) {
  if (s.empty() || !validDate(s.substr(0, 10))) return std::nullopt;
  return calendarBound(s, end);
}

std::variant<Search, Response> searchOf(const Request& req) {
  Fields f = Fields::query(req);
  Search s;
  s.condition = f.text("condition", nullptr, kNameBytes, "搜索内容过长");
  std::string start = f.text("startTime", nullptr, kShortBytes, "开始时间格式不正确");
  std::string end = f.text("endTime", nullptr, kShortBytes, "结束时间格式不正确");
  if (auto e = f.error()) return *e;
  s.condition.erase(0, s.condition.find_first_not_of(' '));
  s.condition.erase(s.condition.find_last_not_of(' ') + 1);
  if (!start.empty() && !(s.from = timeBound(start, false))) return badRequest("开始时间格式不正确");
  if (!end.empty() && !(s.to = timeBound(end, true))) return badRequest("结束时间格式不正确");
  return s;
}

// The scans of one index: every text starting with p lies in [p, p + "\xFF"), as no UTF-8 text
// holds the byte 0xFF and the table's texts compare bytewise.
void scanPrefix(svc::Db& db, const char* sql, const Identity& who, const std::string& p, const Search& s,
                std::vector<Hit>& out) {
  auto q = db.query(sql, {who.merchantId, who.storeId, p, p + "\xFF"});
  while (q.next()) {
    std::string at = q.text(0);
    if ((s.from && at < *s.from) || (s.to && at > *s.to)) continue;
    out.push_back({std::move(at), q.integer(1)});
  }
}

// The matching archives, newest first.
std::vector<Hit> hitsOf(App& app, const Identity& who, const Search& s) {
  svc::Db& db = app.store().db();
  std::vector<Hit> hits;
  const std::string& c = s.condition;
  scanPrefix(db,
             "SELECT created_at, id FROM patients WHERE merchant_id = ? AND store_id = ? AND name >= ? AND "
             "name < ?",
             who, c, s, hits);
  if (allDigits(c)) {
    scanPrefix(db,
               "SELECT created_at, id FROM patients WHERE merchant_id = ? AND store_id = ? AND mobile >= ? "
               "AND mobile < ?",
               who, c, s, hits);
    scanPrefix(db,
               "SELECT created_at, id FROM patients WHERE merchant_id = ? AND store_id = ? AND "
               "mobile_reversed >= ? AND mobile_reversed < ?",
               who, reversed(c), s, hits);
  }
  const std::string code = upper(c);
  scanPrefix(
      db,
      "SELECT created_at, id FROM patients WHERE merchant_id = ? AND store_id = ? AND id_card >= ? AND "
      "id_card < ?",
      who, code, s, hits);
  scanPrefix(
      db,
      "SELECT created_at, id FROM patients WHERE merchant_id = ? AND store_id = ? AND patient_code >= ? "
      "AND patient_code < ?",
      who, code, s, hits);
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
  });
  hits.erase(std::unique(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.id == b.id; }),
             hits.end());
  return hits;
}

// How many archives of the institution a short text finds.
std::int64_t shortCount(svc::Db& db, const Identity& who, const std::string& c) {
  auto q = db.query("SELECT n FROM patient_search_counts WHERE merchant_id = ? AND store_id = ? AND key = ?",
                    {who.merchantId, who.storeId, c});
  return q.next() ? q.integer(0) : 0;
}

// Up to this many matches the scans of hitsOf answer at once; beyond, the archives are read newest
// first (scanNewest), which finds a page among the first few rows it reads.
constexpr std::int64_t kFewMatches = 2000;

// The archives of the range whose fields match the condition as hitsOf's scans do (?5 the
// condition's length in characters, ?6 the condition, ?7 upper-cased, ?8 whether it is all digits,
// ?9 read backwards), along the creation index newest first; SQLite tests each row.
const char* const kNewestMatching =
    "FROM patients WHERE merchant_id = ?1 AND store_id = ?2 AND created_at >= ?3 AND created_at <= ?4 "
    "AND (substr(name, 1, ?5) = ?6 OR substr(id_card, 1, ?5) = ?7 OR substr(patient_code, 1, ?5) = ?7 "
    "OR (?8 AND (substr(mobile, 1, ?5) = ?6 OR substr(mobile_reversed, 1, ?5) = ?9))) ";

std::vector<svc::Value> newestArgs(const Identity& who, const Search& s) {
  const std::string& c = s.condition;
  return {who.merchantId,
          who.storeId,
          s.from.value_or(""),
          s.to.value_or("\xFF"),
          static_cast<std::int64_t>(charCount(c)),
          c,
          upper(c),
          static_cast<std::int64_t>(allDigits(c) ? 1 : 0),
          reversed(c)};
}

// The archives of the range without a condition: the creation index in its order.
Json rangePage(App& app, const Identity& who, const Search& s, std::int64_t offset, std::int64_t limit,
               bool idCards) {
  Json out = Json::array();
  auto q = app.store().db().query(
      std::string(kColumns) +
          "FROM patients WHERE merchant_id = ? AND store_id = ? AND created_at >= ? AND created_at <= ? "
          "ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
      {who.merchantId, who.storeId, s.from.value_or(""), s.to.value_or("\xFF"), limit, offset});
  while (q.next()) out.push_back(archiveOf(app.store().db(), q, idCards));
  return out;
}

std::int64_t rangeCount(App& app, const Identity& who, const Search& s) {
  auto q = app.store().db().query(
      "SELECT count(*) FROM patients WHERE merchant_id = ? AND store_id = ? AND created_at >= ? AND "
      "created_at <= ?",
      {who.merchantId, who.storeId, s.from.value_or(""), s.to.value_or("\xFF")});
  q.next();
  return q.integer(0);
}

// One slice of the hits, read row by row.
Json archivesOf(App& app, const std::vector<Hit>& hits, std::int64_t offset, std::int64_t limit,
                bool idCards) {
  Json out = Json::array();
  svc::Db& db = app.store().db();
  for (auto i = static_cast<std::size_t>(offset);
       i < hits.size() && static_cast<std::int64_t>(out.size()) < limit; ++i) {
    auto q = db.query(std::string(kColumns) + "FROM patients WHERE id = ?", {hits[i].id});
    if (q.next()) out.push_back(archiveOf(db, q, idCards));
  }
  return out;
}

// The page from `offset` (at most `limit` rows) of the matching archives of the range, newest
// first, and with `total` the number of all of them.
Json scanNewest(App& app, const Identity& who, const Search& s, std::int64_t offset, std::int64_t limit,
                bool idCards, std::int64_t* total) {
  svc::Db& db = app.store().db();
  std::vector<svc::Value> args = newestArgs(who, s);
  if (total) {
    auto q = db.query(std::string("SELECT count(*) ") + kNewestMatching, args);
    q.next();
    *total = q.integer(0);
  }
  args.emplace_back(limit);
  args.emplace_back(offset);
  std::vector<Hit> hits;
  auto q = db.query(std::string("SELECT created_at, id ") + kNewestMatching +
                        "ORDER BY created_at DESC, id DESC LIMIT ?10 OFFSET ?11",
                    args);
  while (q.next()) hits.push_back({q.text(0), q.integer(1)});
  return archivesOf(app, hits, 0, limit, idCards);
}

// Whether the condition is a short text that finds more archives than the scans answer at once.
bool manyMatches(App& app, const Identity& who, const std::string& c) {
  return shortText(c) && shortCount(app.store().db(), who, c) > kFewMatches;
}

Response patientList(App& app, const Request& req, const Identity& who) {
  auto s = searchOf(req);
  if (auto* e = std::get_if<Response>(&s)) return *e;
  const Search& search = std::get<Search>(s);
  const bool idCards = seesPatientIdCards(app, who);
  if (search.condition.empty()) return ok(rangePage(app, who, search, 0, kListLimit, idCards));
  if (manyMatches(app, who, search.condition))
    return ok(scanNewest(app, who, search, 0, kListLimit, idCards, nullptr));
  return ok(archivesOf(app, hitsOf(app, who, search), 0, kListLimit, idCards));
}

Response patientPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  auto s = searchOf(req);
  if (auto* e = std::get_if<Response>(&s)) return *e;
  const Search& search = std::get<Search>(s);
  const bool idCards = seesPatientIdCards(app, who);
  if (search.condition.empty()) {
    const std::int64_t total = rangeCount(app, who, search);
    Json list = total > paging->offset()
                    ? rangePage(app, who, search, paging->offset(), paging->pageSize, idCards)
                    : Json::array();
    return ok(svc::pageResult(std::move(list), total));
  }
  if (manyMatches(app, who, search.condition)) {
    // Without a range the institution's count is the total; within one the range is read through.
    std::int64_t total = 0;
    const bool ranged = search.from || search.to;
    Json list =
        scanNewest(app, who, search, paging->offset(), paging->pageSize, idCards, ranged ? &total : nullptr);
    if (!ranged) total = shortCount(app.store().db(), who, search.condition);
    return ok(svc::pageResult(std::move(list), total));
  }
  const std::vector<Hit> hits = hitsOf(app, who, search);
  return ok(svc::pageResult(archivesOf(app, hits, paging->offset(), paging->pageSize, idCards),
                            static_cast<std::int64_t>(hits.size())));
}

Response patientInfo(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("患者编号错误");
  auto a = findArchive(app, who, *id, seesPatientIdCards(app, who));
  if (!a) return fail(404, "患者不存在");
  return ok(*a);
}

Response savePatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto read = readArchive(*body, true);
  if (auto* e = std::get_if<Response>(&read)) return *e;
  if (auto e = codesRefused(app.store().db(), std::get<Archive>(read))) return *e;
  std::int64_t id = 0;
  app.store().write(
      [&](svc::Db& db) { id = insertArchive(db, who.storeScope(), std::get<Archive>(read), nowText()); });
  return ok(*findArchive(app, who, id, seesPatientIdCards(app, who)), "建档成功");
}

// A change keeps what the body does not carry: the stored archive is the base the body overlays,
// and the merged archive passes the checks of a save. The archive number and creation time stay.
// Runs inside the caller's transaction; nullopt when done, else the refusal (nothing written).
std::optional<Response> changeArchive(App& app, svc::Db& db, const Identity& who, std::int64_t id,
                                      const Json& body, bool idCardRequired = false) {
  auto stored = findArchive(app, who, id, true);
  if (!stored) return fail(404, "患者不存在");
  Json merged = *stored;
  for (const auto& [k, v] : body.items())
    if (k != "id" && k != "patientCode" && k != "createdAt" && merged.contains(k)) merged[k] = v;
  // A screen that sees the number starred sends it back starred: the stored number stands.
  if (merged["idCard"] != (*stored)["idCard"] && merged["idCard"] == maskedText(textOf(*stored, "idCard")))
    merged["idCard"] = (*stored)["idCard"];
  auto read = readArchive(merged, !textOf(*stored, "mobile").empty(), idCardRequired);
  if (auto* e = std::get_if<Response>(&read)) return *e;
  if (auto e = codesRefused(app.store().db(), std::get<Archive>(read))) return *e;
  const Archive& a = std::get<Archive>(read);
  const std::string code = textOf(*stored, "patientCode");
  const auto was =
      shortKeys(textOf(*stored, "name"), textOf(*stored, "mobile"), textOf(*stored, "idCard"), code);
  const auto now = shortKeys(a.name, a.mobile, a.idCard, code);
  if (was != now) {
    countKeys(db, who.storeScope(), was, -1);
    countKeys(db, who.storeScope(), now, 1);
  }
  db.run(
      "UPDATE patients SET name = ?, gender = ?, birthday = ?, id_type = ?, id_card = ?, mobile = ?, "
      "mobile_reversed = ?, insurance_type = ?, marital_status = ?, updated_at = ?, body = ? "
      "WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {a.name, a.gender ? svc::Value(*a.gender) : svc::Value(nullptr), a.birthday, a.idType, a.idCard,
       a.mobile, reversed(a.mobile), a.insuranceType,
       a.maritalStatus ? svc::Value(*a.maritalStatus) : svc::Value(nullptr), nowText(), a.body.dump(), id,
       who.merchantId, who.storeId});
  return std::nullopt;
}

Response updatePatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id) return badRequest("请选择患者");
  std::optional<Response> refused;
  app.store().write([&](svc::Db& db) { refused = changeArchive(app, db, who, *id, *body); });
  return refused ? *refused : ok(nullptr, "修改成功");
}

}  // namespace

void patientsRoutes(App& app, svc::Router& r) {
  const std::string p = "/outpatient-api/v1/patient";
  route(r, app, "GET", p + "/list", Access::User, patientList);
  route(r, app, "GET", p + "/page", Access::User, patientPage);
  route(r, app, "POST", p + "/save", pages({"/register-m/patient"}), savePatient);
  route(r, app, "POST", p + "/update", pages({"/register-m/patient"}), updatePatient);
  route(r, app, "GET", p + "/:id", Access::User, patientInfo);
}

// A registration's patient: without an id a new archive (the registration dialogs ask no mobile
// number, so none is required here), with one the stored archive changed by the fields sent.
std::variant<std::int64_t, Response> fileArchive(App& app, svc::Db& db, const Identity& who,
                                                 const Json& patient, bool idCardRequired) {
  if (!patient.contains("id") || patient["id"].is_null() || patient["id"] == "") {
    auto read = readArchive(patient, false, idCardRequired);
    if (auto* e = std::get_if<Response>(&read)) return *e;
    if (auto e = codesRefused(db, std::get<Archive>(read))) return *e;
    return insertArchive(db, who.storeScope(), std::get<Archive>(read), nowText());
  }
  auto id = idOf(patient);
  if (!id) return badRequest("请选择患者");
  if (auto refused = changeArchive(app, db, who, *id, patient, idCardRequired)) return *refused;
  return *id;
}

void indexPatients(App& app) {
  // Every archive saved by this build is counted and has its initials: only a database of an
  // earlier build, which has archives and no counts, needs the pass.
  {
    auto q = app.store().db().query(
        "SELECT EXISTS (SELECT 1 FROM patient_search_counts) OR NOT EXISTS (SELECT 1 FROM patients)");
    if (q.next() && q.integer(0) == 1) return;
  }
  std::map<std::tuple<std::int64_t, std::int64_t, std::string>, std::int64_t> counts;
  std::vector<std::pair<std::int64_t, std::string>> pinyin;
  {
    auto q = app.store().db().query(
        "SELECT id, merchant_id, store_id, name, mobile, id_card, patient_code, "
        "json_type(body, '$.pinyin') IS NULL FROM patients");
    while (q.next()) {
      for (auto& k : shortKeys(q.text(3), q.text(4), q.text(5), q.text(6)))
        ++counts[{q.integer(1), q.integer(2), k}];
      if (q.integer(7) == 1) pinyin.emplace_back(q.integer(0), pinyinInitials(q.text(3)));
    }
  }
  app.store().write([&](svc::Db& db) {
    for (const auto& [key, n] : counts)
      db.run("INSERT INTO patient_search_counts (merchant_id, store_id, key, n) VALUES (?, ?, ?, ?)",
             {std::get<0>(key), std::get<1>(key), std::get<2>(key), n});
    for (const auto& [id, initials] : pinyin)
      db.run("UPDATE patients SET body = json_set(body, '$.pinyin', ?) WHERE id = ?", {initials, id});
  });
}

void seedPatients(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                  const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "patients.json");
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object() || !seed["patients"].is_array())
    throw std::runtime_error("seed file patients.json is missing or not valid JSON");
  const std::time_t now = std::time(nullptr);
  for (const auto& row : seed["patients"]) {
    auto read = readArchive(row, false);
    if (auto* e = std::get_if<Response>(&read))
      throw std::runtime_error("patients.json: " + textOf(row, "name") + ": " + e->body);
    // Spread over the last weeks, so the date range of the patient list has something to cut.
    const std::int64_t daysAgo = row.value("createdDaysAgo", 0);
    const std::string createdAt =
        localTimeAt(now - static_cast<std::time_t>(daysAgo * kDaySeconds), "%Y-%m-%d %H:%M:%S");
    insertArchive(db, {merchantId, storeIds.at(row.value("store", "clinic"))}, std::get<Archive>(read),
                  createdAt);
  }
}

void fillPatients(App& app, std::int64_t n) {
  static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                         "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
                                         "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹"};
  static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                      "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
                                      "刚", "桂", "英", "华", "玉", "兰", "文", "建", "国", "云",
                                      "飞", "红", "海", "波", "鹏", "辉", "琳", "晨", "宇", "欣"};
  std::int64_t storeId = 0;
  {
    auto q = app.store().db().query("SELECT min(id) FROM docs WHERE kind = 'store' AND merchant_id = 1");
    if (q.next() && !q.isNull(0)) storeId = q.integer(0);
  }
  if (storeId == 0) throw std::runtime_error("no institution to file the patients under");
  const std::int64_t batch = 5000;
  // Created over the last three years.
  constexpr std::int64_t kFillDays = 3LL * 365;
  const std::time_t now = std::time(nullptr);
  for (std::int64_t done = 0; done < n; done += batch) {
    app.store().write([&](svc::Db& db) {
      for (std::int64_t i = done; i < std::min(n, done + batch); ++i) {
        Archive a;
        a.name = std::string(surnames[i % 30]) + given[(i / 30) % 40] + given[(i / 1200) % 40];
        a.gender = i % 2 + 1;
        const int year = 1940 + static_cast<int>(i % 80);
        char birthday[16], idCard[32];
        std::snprintf(birthday, sizeof birthday, "%04d-%02d-%02d", year, static_cast<int>(i % 12) + 1,
                      static_cast<int>(i % 28) + 1);
        a.birthday = birthday;
        std::snprintf(idCard, sizeof idCard, "330106%04d%02d%02d%03d%d", year, static_cast<int>(i % 12) + 1,
                      static_cast<int>(i % 28) + 1, static_cast<int>(i % 1000), static_cast<int>(i % 10));
        if (i % 5 != 0) {
          a.idCard = idCard;
          a.idType = "01";
        }
        a.mobile = "13" + std::to_string(100000000 + (i * 7919) % 900000000);
        a.insuranceType = i % 3 == 0 ? "310" : (i % 3 == 1 ? "390" : "");
        a.body = {{"address", "杭州市西湖区文一路" + std::to_string(i % 500 + 1) + "号"}};
        insertArchive(db, {1, storeId}, a,
                      localTimeAt(now - static_cast<std::time_t>((n - i) % kFillDays * kDaySeconds),
                                  "%Y-%m-%d %H:%M:%S"));
      }
    });
  }
}

}  // namespace business

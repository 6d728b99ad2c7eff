// The patient archives' searches: the patient list (a search box's newest matches) and its pages,
// by the start of the name, the mobile number, the ID number or the archive number, or the end of
// the mobile number, within a creation time range; and the counts of the short search texts that
// the archives' writes keep (patients.cpp).
#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "front-desk/patients_parts.h"
#include "helpers.h"

namespace business::patients {

namespace {

using svc::ok;

// The patient list is a search box's answer, not an export: it holds the newest matches only.
constexpr std::int64_t kListLimit = 200;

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

}  // namespace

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

namespace {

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

std::variant<Search, Response> searchOf(const Request& req) {
  Fields f = Fields::query(req);
  Search s;
  s.condition = f.text("condition", nullptr, kNameBytes, "搜索内容过长");
  // "YYYY-MM-DD" or "YYYY-MM-DD HH:mm:ss"; an end day is taken whole.
  const std::string from = f.timeBound("startTime", "开始时间格式不正确", false);
  const std::string to = f.timeBound("endTime", "结束时间格式不正确", true);
  if (auto e = f.error()) return *e;
  s.condition.erase(0, s.condition.find_first_not_of(' '));
  s.condition.erase(s.condition.find_last_not_of(' ') + 1);
  if (!from.empty()) s.from = from;
  if (!to.empty()) s.to = to;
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
  scanPrefix(db, R"sql(
SELECT created_at, id FROM patients
 WHERE merchant_id = ? AND store_id = ? AND name >= ? AND name < ?
)sql",
             who, c, s, hits);
  if (allDigits(c)) {
    scanPrefix(db, R"sql(
SELECT created_at, id FROM patients
 WHERE merchant_id = ? AND store_id = ? AND mobile >= ? AND mobile < ?
)sql",
               who, c, s, hits);
    scanPrefix(db, R"sql(
SELECT created_at, id FROM patients
 WHERE merchant_id = ? AND store_id = ? AND mobile_reversed >= ? AND mobile_reversed < ?
)sql",
               who, reversed(c), s, hits);
  }
  const std::string code = upper(c);
  scanPrefix(db, R"sql(
SELECT created_at, id FROM patients
 WHERE merchant_id = ? AND store_id = ? AND id_card >= ? AND id_card < ?
)sql",
             who, code, s, hits);
  scanPrefix(db, R"sql(
SELECT created_at, id FROM patients
 WHERE merchant_id = ? AND store_id = ? AND patient_code >= ? AND patient_code < ?
)sql",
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
const char* const kNewestMatching = R"sql(
  FROM patients
 WHERE merchant_id = ?1 AND store_id = ?2 AND created_at >= ?3 AND created_at <= ?4
   AND (substr(name, 1, ?5) = ?6 OR substr(id_card, 1, ?5) = ?7 OR substr(patient_code, 1, ?5) = ?7
        OR (?8 AND (substr(mobile, 1, ?5) = ?6 OR substr(mobile_reversed, 1, ?5) = ?9)))
)sql";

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
      std::string(kColumns) + R"sql(
  FROM patients
 WHERE merchant_id = ? AND store_id = ? AND created_at >= ? AND created_at <= ?
 ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?
)sql",
      {who.merchantId, who.storeId, s.from.value_or(""), s.to.value_or("\xFF"), limit, offset});
  while (q.next()) out.push_back(archiveOf(app.store().db(), q, idCards));
  return out;
}

std::int64_t rangeCount(App& app, const Identity& who, const Search& s) {
  auto q = app.store().db().query(
      R"sql(
SELECT count(*) FROM patients
 WHERE merchant_id = ? AND store_id = ? AND created_at >= ? AND created_at <= ?
)sql",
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

}  // namespace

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

}  // namespace business::patients

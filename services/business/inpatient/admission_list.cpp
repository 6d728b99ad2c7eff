// The admission list: the stays of the institution by the page's filters (department, ward, state,
// payment type, a name or number keyword, a date range), newest admission first, with the
// statistics over all of them (count, in hospital, men and women, deposits and used).
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "inpatient/admission_parts.h"
#include "inpatient/inpatient.h"
#include "rules.h"

namespace business::admission {

namespace {

struct Filter {
  std::int64_t merchantId = 0, storeId = 0;
  std::optional<std::int64_t> deptId, wardId, status;
  std::string payment;
  std::string number, name;  // a keyword as a number prefix (upper case) and as a name prefix
  std::string start, end;    // admission (出院: discharge) time bounds, open ones the extremes
  bool dated = false;        // a bound was given
  bool keyword() const { return !name.empty(); }
  // A keyword or a date range: the kept group sums cannot answer it.
  bool narrow = false;

  // The column filters and the date range (unless without dates) on the stays as `alias`, each
  // bound in order.
  std::string columns(const char* alias, std::vector<svc::Value>& args, bool dates = true) const {
    const std::string a = std::string(alias) + ".";
    std::string sql = a + "merchant_id = ? AND " + a + "store_id = ?";
    args.emplace_back(merchantId);
    args.emplace_back(storeId);
    auto equal = [&](const char* column, svc::Value v) {
      sql += " AND " + a + column + " = ?";
      args.push_back(std::move(v));
    };
    if (deptId) equal("dept_id", *deptId);
    if (wardId) equal("ward_id", *wardId);
    if (status) equal("inpatient_status", *status);
    if (!payment.empty()) equal("payment_type", payment);
    // Every stored time lies between the open bounds: without a bound the range is not tested.
    if (!dates || !dated) return sql;
    // The 出院 list finds its stays by the time they left.
    sql += " AND " + a + (status == kDischarged ? "discharge_date" : "admission_date") + " BETWEEN ? AND ?";
    args.emplace_back(start);
    args.emplace_back(end);
    return sql;
  }
  // Whether the stay's number starts with the keyword (a stay without one does not).
  std::string numberTest(const char* alias, std::vector<svc::Value>& args) const {
    args.emplace_back(number);
    args.emplace_back(number + "\xFF");
    const std::string a = std::string(alias) + ".";
    return "coalesce(" + a + "inpatient_no >= ? AND " + a + "inpatient_no < ?, 0)";
  }
  // The institution's archives whose name starts with the keyword, through the name index.
  std::string namedPatients(std::vector<svc::Value>& args) const {
    args.emplace_back(merchantId);
    args.emplace_back(storeId);
    args.emplace_back(name);
    args.emplace_back(name + "\xFF");
    return "SELECT id FROM patients WHERE merchant_id = ? AND store_id = ? AND name >= ? AND name < ?";
  }
  // The filter's stays whose number lies in a range of the number index (`range` tests
  // a.inpatient_no with the arguments given), selecting `columns` of the stay a.
  std::string numbered(const char* columns, const std::string& range, std::vector<svc::Value>& args,
                       const std::vector<svc::Value>& rangeArgs) const {
    std::string sql =
        std::string("SELECT ") + columns + " FROM admissions a INDEXED BY admissions_number WHERE ";
    sql += this->columns("a", args);
    sql += " AND " + range;
    args.insert(args.end(), rangeArgs.begin(), rangeArgs.end());
    return sql;
  }
  // The stays the keyword finds, as two parts that never hold one stay twice: those whose number
  // starts with it (through the number index) and those of the archives named by it whose number
  // does not. `columns` are what each part selects of the stay a.
  std::string keywordStays(const char* columns, std::vector<svc::Value>& args) const {
    std::string sql =
        numbered(columns, "a.inpatient_no >= ? AND a.inpatient_no < ?", args, {number, number + "\xFF"});
    sql += " UNION ALL ";
    return sql + namedStays(columns, args);
  }
  // The stays of the archives the keyword names whose number does not start with it.
  std::string namedStays(const char* columns, std::vector<svc::Value>& args) const {
    // Each part appends its arguments as it is written, so the text is built in their order.
    std::string sql = std::string("SELECT ") + columns + " FROM (";
    sql += namedPatients(args);
    sql += ") p CROSS JOIN admissions a INDEXED BY admissions_patient ON a.patient_id = p.id WHERE ";
    sql += this->columns("a", args);
    sql += " AND NOT ";
    sql += numberTest("a", args);
    return sql;
  }
};

// Above this many stays found by a keyword the page walks the date order testing each stay (they
// are common enough to fill a page soon); up to it the stays found are sorted.
constexpr std::int64_t kSortedMatches = 1000;

std::variant<Filter, Response> filterOf(const Json& body, const Identity& who) {
  Fields f(body);
  Filter out;
  out.merchantId = who.merchantId;
  out.storeId = who.storeId;
  out.deptId = optionalId(f, body, "deptId", "查询条件不正确");
  out.wardId = optionalId(f, body, "wardId", "查询条件不正确");
  if (f.has("inpatientStatus") && body["inpatientStatus"] != "")
    out.status = f.integer("inpatientStatus", "住院状态不正确", 0, 2);
  out.payment = f.text("paymentType", nullptr, kCodeBytes, "付费类型不正确");
  std::string condition = f.text("condition", nullptr, 64, "查询条件过长");
  while (!condition.empty() && condition.back() == ' ') condition.pop_back();
  while (!condition.empty() && condition.front() == ' ') condition.erase(0, 1);
  const std::string start = f.timeBound("startDate", "开始日期格式不正确", false);
  const std::string end = f.timeBound("endDate", "结束日期格式不正确", true);
  if (auto e = f.error()) return *e;
  // A keyword is the start of a name as typed or of a number (issued in upper case), as the
  // front desk's patient search takes it, so the indexes answer it.
  out.name = condition;
  out.number = condition;
  for (char& c : out.number)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Open bounds as the extremes of the stored form, so the date index answers a range.
  out.start = start;
  out.end = end.empty() ? std::string("9999-12-31 23:59:59") : end;
  out.dated = !start.empty() || !end.empty();
  out.narrow = out.keyword() || out.dated;
  return out;
}

// count, in hospital, of them men and women, deposits, used: over the filter's stays.
constexpr const char* kSums =
    "SELECT count(*), coalesce(sum(inpatient_status = 1), 0), "
    "coalesce(sum(inpatient_status = 1 AND gender = 1), 0), coalesce(sum(inpatient_status = 1 AND gender = "
    "2), 0), "
    "coalesce(sum(prepay_fen), 0), coalesce(sum(used_fen), 0) FROM ";
constexpr const char* kSummed = "a.inpatient_status, a.gender, a.prepay_fen, a.used_fen";

// The statistics statement of a filter: the kept group sums without a keyword or a date range,
// else the filter's stays read from the covering indexes.
std::string sumsOf(const Filter& fl, std::vector<svc::Value>& args) {
  if (fl.keyword()) return std::string(kSums) + "(" + fl.keywordStays(kSummed, args) + ")";
  if (fl.narrow)
    return std::string(kSums) + "admissions a INDEXED BY admissions_date WHERE " + fl.columns("a", args);
  // The groups hold no dates (the range is open here).
  return "SELECT coalesce(sum(n), 0), coalesce(sum(CASE WHEN inpatient_status = 1 THEN n END), 0), "
         "coalesce(sum(CASE WHEN inpatient_status = 1 AND gender = 1 THEN n END), 0), "
         "coalesce(sum(CASE WHEN inpatient_status = 1 AND gender = 2 THEN n END), 0), "
         "coalesce(sum(prepay_fen), 0), coalesce(sum(used_fen), 0) FROM admission_totals a WHERE " +
         fl.columns("a", args, false);
}

// The filter's stays in the list's order (newest admission first), selecting `columns` of the stay
// a, walked in an index's date order; from a mark on (the stays at or after it in that order) when
// one is given.
struct Mark {
  std::string date;
  std::int64_t id = 0;
};
std::string pageWalk(const Filter& fl, const char* columns, const Mark* from, std::vector<svc::Value>& args) {
  std::string sql = std::string("SELECT ") + columns + " FROM admissions a";
  // A status walks its own date order; otherwise the date order holds every column tested.
  sql += fl.status ? " INDEXED BY admissions_status WHERE " : " INDEXED BY admissions_date WHERE ";
  sql += fl.columns("a", args);
  if (fl.keyword()) {
    sql += " AND (";
    sql += fl.numberTest("a", args);
    sql += " OR a.patient_id IN (";
    sql += fl.namedPatients(args);
    sql += "))";
  }
  if (from) {
    sql += " AND (a.admission_date, a.id) <= (?, ?)";
    args.emplace_back(from->date);
    args.emplace_back(from->id);
  }
  return sql + " ORDER BY a.admission_date DESC, a.id DESC";
}

// The statistics of a keyword or a date range, with a keyword's stays in page order, kept while
// the stays the filter holds stay the same. A number prefix as common as the numbers' own ("ZY")
// finds nearly every stay, and summing the stays a range or a keyword finds on every page turn or
// reload would cost milliseconds a request. admission_generation, which triggers raise on every
// write that can change which stays a filter holds or their order (a stay's filtered columns, an
// archive's name), says when an entry is stale; a deposit or a fee line moves only the stay's two
// sums, logged in admission_money_change (seq), and the next read adds the changes since the
// entry's of the filter's stays instead of summing them all again. The ids are kept for a keyword
// finding at most kSortedMatches stays (more are walked in the date order); the whole map goes when
// it holds kCapacity entries.
struct KeptStatistics {
  std::int64_t generation = 0, seq = 0;
  std::int64_t sums[6] = {};                             // count, in hospital, men, women, deposits, used
  std::shared_ptr<const std::vector<std::int64_t>> ids;  // in page order; null when not kept
};
// The marks of a filter's pages: the stay at every kMarkStride-th place of its order, so a deep page
// seeks its first stay by the date index instead of walking every stay before it. Kept against
// admission_generation alone: deposits and fee lines move no stay in the order.
struct KeptMarks {
  std::int64_t generation = 0;
  std::shared_ptr<const std::vector<Mark>> marks;
};
template <typename Entry>
class KeptByFilter {
 public:
  std::optional<Entry> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(key);
    if (it == kept_.end()) return std::nullopt;
    return it->second;
  }
  // An entry replaces one of another generation or of fewer changes.
  void keep(const std::string& key, const Entry& entry) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kCapacity) kept_.clear();
    auto [it, added] = kept_.try_emplace(key, entry);
    if (!added && (it->second.generation != entry.generation || seqOf(it->second) < seqOf(entry)))
      it->second = entry;
  }

 private:
  static std::int64_t seqOf(const KeptStatistics& e) { return e.seq; }
  static std::int64_t seqOf(const KeptMarks&) { return 0; }
  static constexpr std::size_t kCapacity = 4096;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> kept_;
};
KeptByFilter<KeptStatistics>& statisticsKept() {
  static KeptByFilter<KeptStatistics> kept;
  return kept;
}
KeptByFilter<KeptMarks>& marksKept() {
  static KeptByFilter<KeptMarks> kept;
  return kept;
}
constexpr std::int64_t kMarkStride = 50;

std::int64_t generationOf(svc::Db& db) {
  auto g = db.query("SELECT n FROM admission_generation");
  return g.next() ? g.integer(0) : 0;
}

// Every value the statistics depend on, each behind its length so no two filters meet.
std::string keyOf(const App& app, const Filter& fl) {
  auto id = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string(); };
  std::string key;
  for (const std::string& part : {std::to_string(reinterpret_cast<std::uintptr_t>(&app)),
                                  std::to_string(fl.merchantId), std::to_string(fl.storeId), id(fl.deptId),
                                  id(fl.wardId), id(fl.status), fl.payment, fl.name, fl.start, fl.end})
    key += std::to_string(part.size()) + ':' + part;
  return key;
}

// Whether more than kCommonNumber of the filter's stays have a number starting with the keyword,
// counted no further than that through the number index.
constexpr std::int64_t kCommonNumber = 2000;
bool commonNumber(svc::Db& db, const Filter& fl) {
  std::vector<svc::Value> args;
  std::string sql = "SELECT count(*) FROM (" + fl.numbered("1", "a.inpatient_no >= ? AND a.inpatient_no < ?",
                                                           args, {fl.number, fl.number + "\xFF"});
  args.emplace_back(kCommonNumber + 1);
  auto q = db.query(sql + " LIMIT ?)", args);
  return q.next() && q.integer(0) > kCommonNumber;
}

// The filter's marks, as kept or walked.
std::shared_ptr<const std::vector<Mark>> marksOf(svc::Db& db, const Filter& fl, const std::string& key,
                                                 std::int64_t generation) {
  auto kept = marksKept().find(key);
  if (kept && kept->generation == generation) return kept->marks;
  auto marks = std::make_shared<std::vector<Mark>>();
  std::vector<svc::Value> args;
  std::int64_t place = 0;
  for (auto q = db.query(pageWalk(fl, "a.admission_date, a.id", nullptr, args), args); q.next(); ++place)
    if (place % kMarkStride == 0) marks->push_back({q.text(0), q.integer(1)});
  marksKept().keep(key, {generation, marks});
  return marks;
}

// The deposits and used sums the filter's stays gained by the changes after `since` up to `upTo`.
std::pair<std::int64_t, std::int64_t> moneyChanges(svc::Db& db, const Filter& fl, std::int64_t since,
                                                   std::int64_t upTo) {
  std::vector<svc::Value> args = {since, upTo};
  std::string sql =
      "SELECT coalesce(sum(c.prepay_fen), 0), coalesce(sum(c.used_fen), 0) FROM admission_money_change c "
      "CROSS JOIN admissions a ON a.id = c.admission_id WHERE c.seq > ? AND c.seq <= ? AND ";
  sql += fl.columns("a", args);
  if (fl.keyword()) {
    sql += " AND (";
    sql += fl.numberTest("a", args);
    sql += " OR a.patient_id IN (";
    sql += fl.namedPatients(args);
    sql += "))";
  }
  auto q = db.query(sql, args);
  q.next();
  return {q.integer(0), q.integer(1)};
}

// The filter's statistics summed from the stays (or the kept group sums), and a keyword's stays in
// page order when they are few.
KeptStatistics summedStatistics(svc::Db& db, const Filter& fl) {
  KeptStatistics out;
  auto add = [&](const std::string& sql, const std::vector<svc::Value>& args, std::int64_t sign) {
    auto t = db.query(sql, args);
    t.next();
    for (int i = 0; i < 6; ++i) out.sums[i] += sign * t.integer(i);
  };
  if (fl.keyword() && !fl.dated && commonNumber(db, fl)) {
    // A number prefix most stays share: the filter's group totals, less the stays whose number
    // does not start with it (few, and read from the number index), with the stays the keyword
    // names by their archive.
    Filter columnsOnly = fl;
    columnsOnly.name.clear();
    columnsOnly.narrow = false;
    std::vector<svc::Value> totals, others, named;
    add(sumsOf(columnsOnly, totals), totals, 1);
    std::string sql = std::string(kSums) + "(" + fl.numbered(kSummed, "a.inpatient_no IS NULL", others, {});
    sql += " UNION ALL " + fl.numbered(kSummed, "a.inpatient_no < ?", others, {fl.number});
    sql += " UNION ALL " + fl.numbered(kSummed, "a.inpatient_no >= ?", others, {fl.number + "\xFF"}) + ")";
    add(sql, others, -1);
    add(std::string(kSums) + "(" + fl.namedStays(kSummed, named) + ")", named, 1);
  } else {
    std::vector<svc::Value> args;
    add(sumsOf(fl, args), args, 1);
  }
  if (fl.keyword() && out.sums[0] <= kSortedMatches) {
    auto ids = std::make_shared<std::vector<std::int64_t>>();
    ids->reserve(static_cast<std::size_t>(out.sums[0]));
    std::vector<svc::Value> idArgs;
    for (auto q = db.query("SELECT a.id FROM (" + fl.keywordStays("a.id, a.admission_date", idArgs) +
                               ") a ORDER BY a.admission_date DESC, a.id DESC",
                           idArgs);
         q.next();)
      ids->push_back(q.integer(0));
    out.ids = std::move(ids);
  }
  return out;
}

// The filter's statistics, and a keyword's stays in page order when they are few: a kept entry
// moved by the deposits and fee lines since, while the stays the filter holds are the same, else
// summed (and kept for a keyword or a date range; the kept group sums answer the rest at once).
KeptStatistics statisticsOf(svc::Db& db, const Filter& fl, const std::string& key, std::int64_t generation) {
  if (!fl.narrow) return summedStatistics(db, fl);
  std::int64_t seq = 0, oldest = 0;
  // One aggregate a statement: SQLite reads the ends of the key only for a lone min or max.
  if (auto q = db.query("SELECT max(seq) FROM admission_money_change"); q.next()) seq = q.integer(0);
  if (auto q = db.query("SELECT min(seq) FROM admission_money_change"); q.next()) oldest = q.integer(0);
  auto kept = statisticsKept().find(key);
  // Every change after the entry's is still logged and visible here (seq counts up by one).
  if (kept && kept->generation == generation && kept->seq <= seq && oldest <= kept->seq + 1) {
    if (kept->seq == seq) return *kept;
    const auto [prepay, used] = moneyChanges(db, fl, kept->seq, seq);
    kept->seq = seq;
    kept->sums[4] += prepay;
    kept->sums[5] += used;
    statisticsKept().keep(key, *kept);
    return *kept;
  }
  KeptStatistics out = summedStatistics(db, fl);
  out.generation = generation;
  out.seq = seq;
  statisticsKept().keep(key, out);
  return out;
}

}  // namespace

Response admissionPage(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  // The page sends its paging in the body beside the filters; a query's paging is taken as well.
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  {
    Fields f(*body);
    if (f.has("pageNum") && (*body)["pageNum"] != "")
      paging->pageNum = f.integer("pageNum", "分页参数错误", 1, 1000000000);
    if (f.has("pageSize") && (*body)["pageSize"] != "")
      paging->pageSize = std::min<std::int64_t>(100, f.integer("pageSize", "分页参数错误", 1));
    if (auto e = f.error()) return *e;
  }
  auto filter = filterOf(*body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  const Filter& fl = std::get<Filter>(filter);
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  const std::string key = keyOf(app, fl);
  // Read only when something is kept against it (a narrow filter's statistics, a deep page's marks).
  const std::int64_t generation = fl.narrow || paging->offset() >= kMarkStride ? generationOf(db) : 0;
  const KeptStatistics st = statisticsOf(db, fl, key, generation);
  const std::int64_t total = st.sums[0];
  ObjectText result;
  result.integer("total", total);
  result.integer("inPatientCount", st.sums[1]);
  result.integer("maleCount", st.sums[2]);
  result.integer("femaleCount", st.sums[3]);
  result.json("totalPrepayAmount", fenJson(st.sums[4]));
  result.json("totalUsedAmount", fenJson(st.sums[5]));
  result.json("totalBalance", fenJson(st.sums[4] - st.sums[5]));
  // The page's ids (a slice of the kept order, else from an index), then their rows read whole by
  // one statement; their figures are the sums the triggers keep with every record and fee line
  // (the account sums them again).
  std::string list = "[";
  if (paging->offset() < total) {
    std::vector<svc::Value> args;
    std::string ids;
    if (st.ids) {
      std::string slice = "[";
      const auto end =
          std::min(st.ids->size(), static_cast<std::size_t>(paging->offset() + paging->pageSize));
      for (auto i = static_cast<std::size_t>(paging->offset()); i < end; ++i)
        slice += (slice.size() > 1 ? "," : "") + std::to_string((*st.ids)[i]);
      ids = "SELECT value FROM json_each(?)";
      args.emplace_back(slice + "]");
    } else {
      // A deep page starts at the mark before it and walks less than kMarkStride stays from there.
      std::int64_t skip = paging->offset();
      std::shared_ptr<const std::vector<Mark>> marks;
      if (skip >= kMarkStride) marks = marksOf(db, fl, key, generation);
      const Mark* from = nullptr;
      if (marks && !marks->empty()) {
        const auto at = std::min(marks->size(), static_cast<std::size_t>(skip / kMarkStride) + 1) - 1;
        from = &(*marks)[at];
        skip -= static_cast<std::int64_t>(at) * kMarkStride;
      }
      ids = pageWalk(fl, "a.id", from, args) + " LIMIT ? OFFSET ?";
      args.emplace_back(paging->pageSize);
      args.emplace_back(skip);
    }
    const bool idCards = seesPatientIdCards(app, who);
    std::map<std::int64_t, std::string> deptNames;
    auto q = db.query("WITH page(id) AS (" + ids + ") " + kStaySelect +
                          "WHERE a.id IN (SELECT id FROM page) ORDER BY a.admission_date DESC, a.id DESC",
                      args);
    while (q.next()) {
      Figures f;
      f.total = q.integer(36);
      f.used = q.integer(37);
      f.anyRecord = q.integer(38) == 1;
      f.anyRefund = q.integer(39) == 1;
      if (list.size() > 1) list += ',';
      appendStayRow(list, app, who, q, idCards, f, deptNames);
    }
  }
  list += ']';
  result.raw("list", list);
  std::string text;
  result.writeTo(text);
  return svc::okText(text);
}

}  // namespace business::admission

// Dispensing details: the lines handed out and taken back by the institution's pharmacies, listed
// with every filter of the details page, summed per item for the sales summary, and the audit of a
// return against the codes of the packages that came back.
#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "fields.h"
#include "helpers.h"
#include "kept_pages.h"
#include "ledger.h"
#include "pharmacy/dispense.h"
#include "pharmacy/dispense_rows.h"
#include "pharmacy/pharmacy.h"
#include "rules.h"

namespace business {

namespace {

using dispense::DetailQuery;

// The filters of the request with the paging, or the 400 answer of a bad one.
struct ListRequest {
  DetailQuery query;
  svc::Paging paging;
};
std::variant<ListRequest, Response> readList(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  auto parsed = dispense::readDetailQuery(app, req, who);
  if (auto* r = std::get_if<Response>(&parsed)) return *r;
  return ListRequest{std::get<DetailQuery>(parsed), *paging};
}

// The item's whole quantity in its record's units ("3盒2粒").
std::string quantityOf(svc::Db& db, std::int64_t goodsId, std::int64_t base) {
  return ledger::quantityText(ledger::unitsOf(db, goodsId), base);
}

// The details and summary pages are reloaded and paged through while nothing is dispensed, and each
// sums the query's rows of both sources: an answer is kept for the next reads of the same snapshot
// on this connection (any write makes it be read anew), per caller, day (the rows' ages) and query.
std::string keptKey(const char* kind, const Request& req, const Identity& who) {
  std::string key = kind;
  for (std::int64_t part : {who.merchantId, who.storeId, who.userId}) key += '\0' + std::to_string(part);
  key += '\0' + nowText().substr(0, 10);
  for (const auto& [name, value] : req.query) {
    key += '\0' + std::to_string(name.size()) + ':' + name;
    key += '=' + std::to_string(value.size()) + ':' + value;
  }
  return key;
}

// Where the deep pages of a query start: the row at every kMarkStride-th place of its order (newest
// first) and the place of the first row of the same time and id, so that page N is read from the
// mark before it by the date indexes instead of walking every row before it. Kept per query (its
// filters, not its paging) while no detail row of either source and no drug record was written
// since (dispense_generation, goods_generation: a code or class filter reads the records), with
// the finance codes of a class filter in the key; the whole map goes when it holds kCapacity
// entries. A keyword reads the rows' names and walks.
struct Mark {
  std::string time;
  std::int64_t id = 0, first = 0;
};
struct KeptMarks {
  std::int64_t dispensed = 0, goods = 0;
  std::shared_ptr<const std::vector<Mark>> marks;
};
constexpr std::int64_t kMarkStride = 50;
class MarksKept {
 public:
  std::shared_ptr<const std::vector<Mark>> find(const std::string& key, std::int64_t dispensed,
                                                std::int64_t goods) {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(key);
    if (it == kept_.end() || it->second.dispensed != dispensed || it->second.goods != goods) return nullptr;
    return it->second.marks;
  }
  void keep(const std::string& key, KeptMarks entry) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kCapacity) kept_.clear();
    kept_[key] = std::move(entry);
  }

 private:
  static constexpr std::size_t kCapacity = 1024;
  std::mutex mutex_;
  std::unordered_map<std::string, KeptMarks> kept_;
};
MarksKept& marksKept() {
  static MarksKept kept;
  return kept;
}

constexpr const char* kKeyColumns =
    "d.visit_type AS visit_type, d.id AS id, d.dispense_time AS dispense_time";
// The two sources number their rows apart, so a time and id can stand for a row of each: the
// outpatient one comes first, in every walk and from every mark, or a page would repeat one of them
// and miss the other.
constexpr const char* kNewestFirst = " ORDER BY dispense_time DESC, id DESC, visit_type";

// The query's marks, as kept or walked.
std::shared_ptr<const std::vector<Mark>> marksOf(App& app, svc::Db& db, const Request& req,
                                                 const Identity& who, const DetailQuery& q) {
  std::int64_t dispensed = 0, goods = 0;
  if (auto g = db.query("SELECT n FROM dispense_generation"); g.next()) dispensed = g.integer(0);
  if (auto g = db.query("SELECT n FROM goods_generation"); g.next()) goods = g.integer(0);
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(&app));
  for (std::int64_t part : {who.merchantId, who.storeId}) key += '\0' + std::to_string(part);
  for (const auto& [name, value] : req.query) {
    if (name == "pageNum" || name == "pageSize") continue;
    key += '\0' + std::to_string(name.size()) + ':' + name;
    key += '=' + std::to_string(value.size()) + ':' + value;
  }
  // The finance classes a category or class name stands for, as the class tree names them now.
  for (const std::string& code : q.financeCodes) key += '\0' + std::to_string(code.size()) + ':' + code;
  if (auto kept = marksKept().find(key, dispensed, goods)) return kept;
  auto marks = std::make_shared<std::vector<Mark>>();
  std::vector<svc::Value> args;
  std::int64_t place = 0, first = 0;
  std::string time;
  std::int64_t id = -1;
  for (auto rows = db.query(
           dispense::detailRowsUnion(q, kKeyColumns, "", args, dispense::RowSet::Keys) + kNewestFirst, args);
       rows.next(); ++place) {
    if (rows.integer(1) != id || rows.view(2) != time) {
      id = rows.integer(1);
      time = rows.view(2);
      first = place;
    }
    if (place % kMarkStride == 0) marks->push_back({time, id, first});
  }
  marksKept().keep(key, {dispensed, goods, marks});
  return marks;
}

// One page of the rows, newest first. With a code (one item's sales) the answer carries the item's
// totals over all its dispensed rows of the query as `summary`: the page holds at most 500.
Response detailPage(App& app, const Request& req, const Identity& who) {
  auto read = readList(app, req, who);
  if (auto* r = std::get_if<Response>(&read)) return *r;
  const auto& [q, paging] = std::get<ListRequest>(read);
  svc::Db& db = app.store().db();
  ReadTransaction snapshot(db);
  thread_local KeptPages kept;
  const KeptPages::Stamp stamp = db.version();  // the transaction's first read
  std::string key = keptKey("details", req, who);
  if (auto answer = kept.find(db, key, stamp)) return sharedAnswer(std::move(answer));
  // The counts and sums of each source, added up; with a code, of the one item's rows.
  std::vector<svc::Value> countArgs;
  auto count = db.query(
      "SELECT sum(n), sum(s), sum(b), sum(a), max(g) FROM (" +
          dispense::detailRowsUnion(q,
                                    "coalesce(sum(d.row_count), 0) AS n, coalesce(sum(CASE WHEN d.status = 1 "
                                    "THEN d.row_count END), 0) "
                                    "AS s, coalesce(sum(CASE WHEN d.status = 1 THEN d.base_quantity END), 0) "
                                    "AS b, coalesce(sum(CASE "
                                    "WHEN d.status = 1 THEN d.amount END), 0) AS a, max(d.goods_id) AS g",
                                    "", countArgs, dispense::RowSet::Days) +
          ")",
      countArgs);
  count.next();
  const std::int64_t total = count.integer(0);
  Json result = svc::pageResult(Json::array(), total);
  if (!q.code.empty())
    result["summary"] = {
        {"salesCount", count.integer(1)},
        {"quantity", count.isNull(4) ? "" : quantityOf(db, count.integer(4), count.integer(2))},
        {"amount", fenJson(count.integer(3))}};
  // The page's rows found by their keys in each source's date order, then read whole.
  const std::int64_t offset = paging.offset();
  std::vector<dispense::RowKey> keys;
  std::shared_ptr<const std::vector<Mark>> marks;
  // A page past the middle is walked from the oldest end: the last page costs what the first does.
  // One farther than kMarkStride rows from both ends starts at a mark.
  const bool fromOldest = offset > total / 2 && offset < total;
  if (q.keyword.empty() && offset < total && (fromOldest ? total - offset : offset) > kMarkStride)
    marks = marksOf(app, db, req, who, q);
  std::vector<svc::Value> args;
  if (marks && !marks->empty()) {
    // From the mark before the page (each source from it on in its month index): the rows at or
    // after it in the order, fewer than kMarkStride of them before the page.
    const Mark& m = (*marks)[std::min(marks->size(), static_cast<std::size_t>(offset / kMarkStride) + 1) - 1];
    DetailQuery fromMark = q;
    fromMark.from = std::pair{m.time, m.id};
    const std::string keyed =
        dispense::detailRowsUnion(fromMark, kKeyColumns, "", args, dispense::RowSet::Keys);
    args.insert(args.end(), {paging.pageSize, offset - m.first});
    auto page = db.query(keyed + kNewestFirst + " LIMIT ? OFFSET ?", args);
    while (page.next()) keys.emplace_back(page.text(0), page.integer(1));
  } else {
    const std::string keyed = dispense::detailRowsUnion(q, kKeyColumns, "", args, dispense::RowSet::Keys);
    const std::int64_t rows =
        fromOldest ? std::min<std::int64_t>(paging.pageSize, total - offset) : paging.pageSize;
    args.emplace_back(rows);
    args.emplace_back(fromOldest ? total - offset - rows : offset);
    auto page = db.query(keyed +
                             (fromOldest ? std::string(" ORDER BY dispense_time, id, visit_type DESC")
                                         : std::string(kNewestFirst)) +
                             " LIMIT ? OFFSET ?",
                         args);
    while (page.next()) keys.emplace_back(page.text(0), page.integer(1));
    if (fromOldest) std::reverse(keys.begin(), keys.end());
  }
  const dispense::ClassNames names(app);
  result["list"] = dispense::detailRowsOf(db, keys, names, nowText());
  return keptAnswer(kept, db, std::move(key), stamp, svc::ok(result).body);
}

// The dispensed rows of the query summed per item and pharmacy: the sales, the quantity in the
// record's units and the amount, the largest amounts first; `summary` holds the sales and the
// amount of the whole query.
Response summaryPage(App& app, const Request& req, const Identity& who) {
  auto read = readList(app, req, who);
  if (auto* r = std::get_if<Response>(&read)) return *r;
  auto [q, paging] = std::get<ListRequest>(read);
  q.dispenseStatus = 1;
  svc::Db& db = app.store().db();
  ReadTransaction snapshot(db);
  // One pass sums every item of the query (each source by itself, then added up); the page, the
  // count of items and the query's totals are then taken from those sums.
  struct Item {
    std::int64_t goodsId, pharmacyId, sales, base, amount;
  };
  std::vector<Item> items;
  std::vector<svc::Value> args;
  auto sums = db.query("SELECT goods_id, pharmacy_id, sum(n), sum(b), sum(a) FROM (" +
                           dispense::detailRowsUnion(
                               q,
                               "d.goods_id AS goods_id, d.pharmacy_id AS pharmacy_id, sum(d.row_count) AS n, "
                               "sum(d.base_quantity) AS b, sum(d.amount) AS a",
                               " GROUP BY d.goods_id, d.pharmacy_id", args, dispense::RowSet::Days) +
                           ") GROUP BY goods_id, pharmacy_id",
                       args);
  std::int64_t sales = 0, amount = 0;
  while (sums.next()) {
    items.push_back({sums.integer(0), sums.integer(1), sums.integer(2), sums.integer(3), sums.integer(4)});
    sales += items.back().sales;
    amount += items.back().amount;
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return std::tie(b.amount, a.goodsId, a.pharmacyId) < std::tie(a.amount, b.goodsId, b.pharmacyId);
  });
  Json result = svc::pageResult(Json::array(), static_cast<std::int64_t>(items.size()));
  result["summary"] = {{"salesCount", sales}, {"totalAmount", fenJson(amount)}};
  const dispense::ClassNames names(app);
  const auto first = std::min<std::size_t>(items.size(), static_cast<std::size_t>(paging.offset()));
  const auto last = std::min<std::size_t>(items.size(), first + static_cast<std::size_t>(paging.pageSize));
  for (std::size_t i = first; i < last; ++i) {
    const Item& item = items[i];
    const std::int64_t goodsId = item.goodsId;
    const ledger::Units u = ledger::unitsOf(db, goodsId);
    auto g = db.query(
        "SELECT g.project_code, g.project_name, g.finance_type, coalesce(json_extract(g.body, '$.type'), "
        "''), "
        "coalesce(json_extract(g.body, '$.spec'), ''), coalesce(json_extract(g.body, '$.enterprise'), ''), "
        "coalesce(json_extract(g.body, '$.approval'), ''), coalesce(json_extract(g.body, '$.chsName'), ''), "
        "coalesce(json_extract(g.body, '$.chsCode'), ''), (SELECT json_extract(x.body, '$.pharmacyName') "
        "FROM "
        "docs x WHERE x.id = ? AND x.kind = 'pharmacy') FROM goods g WHERE g.id = ?",
        {item.pharmacyId, goodsId});
    g.next();
    auto type = names.types.find(g.text(3));
    auto fee = names.finances.find(g.text(2));
    result["list"].push_back(
        {{"id", std::to_string(goodsId) + "-" + std::to_string(item.pharmacyId)},
         {"code", g.text(0)},
         {"projectName", g.text(1)},
         {"feeCategory", g.text(2)},
         {"feeCategoryName", fee == names.finances.end() ? "" : fee->second.second},
         {"projectCategory", g.text(3)},
         {"projectCategoryName", type == names.types.end() ? "" : type->second},
         {"spec", g.text(4)},
         {"manufacturer", g.text(5)},
         {"approvalNo", g.text(6)},
         {"insuranceName", g.text(7)},
         {"insuranceCode", g.text(8)},
         {"pharmacyName", g.text(9)},
         {"packagingQty", u.minUnit.empty() || u.minUnit == u.unit
                              ? u.unit
                              : std::to_string(u.minConversion) + u.minUnit + "/" + u.unit},
         {"salesCount", item.sales},
         {"totalQuantity", ledger::quantityText(u, item.base)},
         {"totalAmount", fenJson(item.amount)}});
  }
  return svc::ok(result);
}

// The codes a request names, trimmed, each once; a code of more than 64 characters refuses.
std::vector<std::string> scannedCodes(const Json& list) {
  std::vector<std::string> codes;
  for (const auto& c : list) {
    std::string code = svc::asText(c);
    const auto a = code.find_first_not_of(' '), b = code.find_last_not_of(' ');
    code = a == std::string::npos ? "" : code.substr(a, b - a + 1);
    if (code.empty() || code.size() > 64) refuse("追溯码格式错误");
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  return codes;
}

// A return as its audit reads it: where it is, its state, the count taken back (thousandths of its
// unit) and the packages that count fills, the codes it recorded, and the codes its sale handed out.
struct ReturnRow {
  bool inpatient = false;
  std::int64_t id = 0, status = 0, audited = 0, packages = 0;
  std::string name;
  std::set<std::string> own, held;
};

// The return an id names ("I" + number for an inpatient row), in the caller's institution.
ReturnRow returnRow(svc::Db& db, const Identity& who, bool inpatient, std::int64_t id) {
  ReturnRow r;
  r.inpatient = inpatient;
  r.id = id;
  auto q = db.query(
      inpatient
          // An inpatient return's sale is its execution's dispensing row.
          ? "SELECT d.status, d.audit_status, d.num, d.trace_codes, d.project_name, (SELECT s.trace_codes "
            "FROM inpatient_dispense_details s WHERE s.execution_id = d.execution_id AND s.status = 1 "
            "ORDER BY s.id LIMIT 1) FROM inpatient_dispense_details d "
            "WHERE d.id = ? AND d.merchant_id = ? AND d.store_id = ?"
          : "SELECT d.status, d.audit_status, d.num, d.trace_codes, l.project_name, (SELECT "
            "json_group_array(t.trace_code) FROM charge_trace_codes t WHERE t.line_id = l.charge_line_id) "
            "FROM dispense_details d JOIN dispense_lines l ON l.id = d.line_id "
            "WHERE d.id = ? AND d.merchant_id = ? AND d.store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) refuse("退药记录不存在", 404);
  r.status = q.integer(0);
  r.audited = q.integer(1);
  r.packages = (q.integer(2) + 999) / 1000;
  for (const std::string& c : dispense::inpatientCodes(q.text(3))) r.own.insert(c);
  r.name = q.text(4);
  for (const std::string& c : dispense::inpatientCodes(q.isNull(5) ? "[]" : q.text(5))) r.held.insert(c);
  return r;
}

// 审核 of a return (待退药 or 已退药, not audited yet): the pharmacist scans the packages that came
// back. A return that recorded its codes is audited when exactly those are scanned; one without
// takes codes of its sale, at most one per package returned. The return is then 已退药 and keeps
// the scanned codes. An inpatient return is named "I" + its number.
Response auditReturn(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const Json named = body->value("id", Json());
  const bool inpatient =
      named.is_string() && named.get<std::string>().rfind(dispense::kInpatientPrefix, 0) == 0;
  std::int64_t id = 0;
  if (inpatient) {
    const std::string digits = named.get<std::string>().substr(1);
    if (digits.empty() || digits.size() > 18 || !allDigits(digits)) return badRequest("退药记录不存在");
    id = std::stoll(digits);
  } else {
    id = f.id("id", "请选择退药记录");
  }
  const Json list = f.list("traceCodes");
  if (auto e = f.error()) return *e;
  if (list.size() > 500) return badRequest("追溯码数量过多");
  return writeTransaction(app.store(), "审核成功", [&](svc::Db& db) {
    const std::vector<std::string> codes = scannedCodes(list);
    if (codes.empty()) refuse("请扫描追溯码");
    const ReturnRow r = returnRow(db, who, inpatient, id);
    const std::int64_t to = dispense::detailLife().move("审核", r.status);
    if (r.audited == 1) refuse("该退药记录已审核，请勿重复操作");
    if (!r.own.empty()) {
      for (const std::string& c : codes)
        if (!r.own.count(c)) refuse("追溯码不属于该退药记录：" + c);
      if (codes.size() < r.own.size())
        refuse("还有" + std::to_string(r.own.size() - codes.size()) + "条退回的追溯码未扫描");
    } else {
      for (const std::string& c : codes)
        if (!r.held.count(c)) refuse(std::string("追溯码不属于").append(r.name).append("：").append(c));
      if (static_cast<std::int64_t>(codes.size()) > r.packages)
        refuse(r.name + "的追溯码数量不能大于退药数量");
    }
    if (r.inpatient)
      db.run(R"sql(
          UPDATE inpatient_dispense_details SET status = ?, audit_status = 1, audited_by = ?, audited_at = ?,
            trace_codes = ? WHERE id = ?)sql",
             {to, who.userId, nowText(), Json(codes).dump(), id});
    else
      db.run(R"sql(
          UPDATE dispense_details SET status = ?, audit_status = 1, audited_by = ?, audited_at = ?,
            trace_codes = ? WHERE id = ?)sql",
             {to, who.userId, nowText(), Json(codes).dump(), id});
  });
}

}  // namespace

void dispenseDetailRoutes(App& app, svc::Router& r) {
  const std::string d = "/dispense-api/v1/dispense";
  route(r, app, "GET", d + "/detail/page", Access::User, detailPage);
  route(r, app, "GET", d + "/summary/page", Access::User, summaryPage);
  route(r, app, "POST", d + "/detail/audit", pages({"/pharmacy-m/dispensing/details"}), auditReturn);
}

}  // namespace business

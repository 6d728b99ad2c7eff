// The kept figures the current-stock page is found by: the records a keyword names (kept until a
// drug record is written), their count and cost (kept and moved by the changes of the figures the
// ledger's triggers keep), and where a deep page without a keyword starts.
#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "stock/stock_parts.h"

namespace business::stock {

namespace {

// The records a keyword can match, through their indexes, as a compound SELECT of record ids: the
// code as typed and in upper case, the barcode, the pinyin initials as a prefix, the names (three
// characters or more by the trigram index; one or two by the single-character index of the first 24
// characters, with the records whose names are longer beside it), and the record of the batch that
// holds the keyword as a trace code. It may find more than keywordWhere accepts (the name indexes
// fold case and drop punctuation): keywordWhere decides. Without traceRecords the trace code's
// record is left out. Appends its arguments.
std::string keywordRecords(const std::string& keyword, const Identity& who, std::vector<svc::Value>& args,
                           bool traceRecords = true) {
  const std::string upper = upperAscii(keyword);
  auto scoped = [&](const std::string& where, std::initializer_list<svc::Value> values,
                    const char* index = nullptr) {
    args.emplace_back(who.merchantId);
    args.emplace_back(who.storeId);
    for (const auto& v : values) args.push_back(v);
    return std::string("SELECT id FROM goods ") + (index ? std::string("INDEXED BY ") + index + " " : "") +
           "WHERE merchant_id = ? AND store_id = ? AND " + where;
  };
  std::vector<std::string> parts = {
      scoped("project_code = ?", {keyword}),
      // Without statistics the planner would rather scan the institution's codes.
      scoped("upper(project_code) = ?", {upper}, "goods_code_upper"),
      scoped("barcode = ?", {keyword}),
      // Every text with the prefix sorts from the prefix up to the prefix followed by a byte no
      // UTF-8 text holds.
      scoped("pinyin >= ? AND pinyin < ?", {upper, upper + "\xff"}),
  };
  std::size_t characters = 0;
  bool tokens = false;  // a letter, digit or CJK character: the name indexes have tokens to find
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    const auto c = static_cast<unsigned char>(keyword[i]);
    if ((c & 0xC0) != 0x80) ++characters;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= 0xE3 && c <= 0xE9))
      tokens = true;
  }
  auto quoted = [](const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  if (characters >= 3) {
    args.emplace_back(quoted(keyword));
    parts.push_back("SELECT rowid FROM goods_name_search WHERE goods_name_search MATCH ?");
  } else if (tokens) {
    std::string spaced;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
      if (i > 0 && (static_cast<unsigned char>(keyword[i]) & 0xC0) != 0x80) spaced += ' ';
      spaced += keyword[i];
    }
    args.emplace_back(quoted(spaced));
    parts.push_back("SELECT rowid FROM goods_name_chars WHERE goods_name_chars MATCH ?");
    parts.push_back(scoped("(length(project_name) > 24 OR length(product_name) > 24)", {}));
  } else {
    // Punctuation alone: no index holds it, so every record of the institution is a candidate.
    parts.push_back(scoped("1", {}));
  }
  if (traceRecords) {
    args.emplace_back(keyword);
    parts.push_back(
        "SELECT b.goods_id FROM inventory_trace_code t JOIN inventory_batch b ON b.id = t.batch_id WHERE "
        "t.trace_code = ?");
  }
  std::string sql;
  for (const auto& part : parts) sql += (sql.empty() ? "" : " UNION ") + part;
  return sql;
}

// The kept figures' filters on alias t of stock_goods_total or stock_block_total.
std::string keptWhere(const Identity& who, const StockFilters& f, std::vector<svc::Value>& args) {
  std::string where = " AND t.merchant_id = ? AND t.store_id = ? AND t.holder_type = ?";
  args.insert(args.end(), {who.merchantId, who.storeId, f.kind});
  if (f.holderId) {
    where += " AND t.holder_id = ?";
    args.emplace_back(f.holderId);
  }
  if (!f.status.empty()) {
    where += " AND t.status = ?";
    args.emplace_back(std::stoll(f.status));
  }
  return where;
}

// The records a keyword's record part accepts (with the class asked for), in id order, kept until a
// drug record is written: a common ingredient's name finds thousands of records, and finding them
// again through the name indexes cost more than summing their kept figures. goods_generation, which
// triggers raise on every write of a record, says when an entry is stale; stock writes leave it.
// Entries of one database (the App); the whole map goes when it holds kCapacity entries or kIdBudget
// ids.
struct KeptRecords {
  std::int64_t generation = 0;
  std::shared_ptr<const std::vector<std::int64_t>> ids;
  std::shared_ptr<const std::string> list;  // the ids as a JSON array, as the statements take them
  std::string key;                          // what the set was found for
};
class KeywordRecords {
 public:
  std::optional<KeptRecords> find(const std::string& key, std::int64_t generation) {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(key);
    if (it == kept_.end() || it->second.generation != generation) return std::nullopt;
    return it->second;
  }
  void keep(const std::string& key, const KeptRecords& entry) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kCapacity || ids_ + entry.ids->size() > kIdBudget) {
      kept_.clear();
      ids_ = 0;
    }
    auto [it, added] = kept_.try_emplace(key, entry);
    if (!added) {
      ids_ -= it->second.ids->size();
      it->second = entry;
    }
    ids_ += entry.ids->size();
  }

 private:
  static constexpr std::size_t kCapacity = 4096;
  static constexpr std::size_t kIdBudget = 4'000'000;  // 32 MB of ids
  std::mutex mutex_;
  std::unordered_map<std::string, KeptRecords> kept_;
  std::size_t ids_ = 0;
};
KeywordRecords& keywordRecordsKept() {
  static KeywordRecords kept;
  return kept;
}

// The records of a keyword's record part under the class filter, in id order, as kept or found.
KeptRecords matchingRecords(App& app, svc::Db& db, const Identity& who, const StockFilters& f) {
  std::int64_t generation = 0;
  if (auto g = db.query("SELECT n FROM goods_generation"); g.next()) generation = g.integer(0);
  std::string key;
  for (const std::string& part :
       {std::to_string(reinterpret_cast<std::uintptr_t>(&app)), std::to_string(who.merchantId),
        std::to_string(who.storeId), f.projectType, f.condition})
    key += std::to_string(part.size()) + ':' + part;
  if (auto kept = keywordRecordsKept().find(key, generation)) return *kept;

  // When the indexes find exactly the records the record part accepts, the records are not read.
  // The code, barcode and initials indexes are exact; the trigram index of the names is for three
  // characters or more that no case folds (digits and the CJK blocks); a class filter or any other
  // keyword reads each record found.
  bool exact = f.projectType.empty();
  std::size_t characters = 0;
  for (std::size_t i = 0; exact && i < f.condition.size(); ++characters) {
    const auto c = static_cast<unsigned char>(f.condition[i]);
    if (c >= '0' && c <= '9') {
      i += 1;
    } else if (c >= 0xE3 && c <= 0xE9 && i + 2 < f.condition.size()) {
      i += 3;
    } else {
      exact = false;
    }
  }
  exact = exact && characters >= 3;
  std::vector<svc::Value> args;
  // One call a statement: the arguments follow the order of the text.
  std::string sql = "WITH found(id) AS (" + keywordRecords(f.condition, who, args, false);
  if (exact) {
    sql += ") SELECT id FROM found";
  } else {
    sql += ") SELECT g.id FROM found f CROSS JOIN goods g ON g.id = f.id WHERE 1";
    if (!f.projectType.empty()) {
      sql += " AND g.project_type = ?";
      args.emplace_back(f.projectType);
    }
    sql += " AND " + keywordRecordMatch(f.condition, args);
  }
  auto ids = std::make_shared<std::vector<std::int64_t>>();
  for (auto q = db.query(sql, args); q.next();) ids->push_back(q.integer(0));
  std::sort(ids->begin(), ids->end());
  ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  auto list = std::make_shared<std::string>("[");
  for (std::int64_t id : *ids) {
    if (list->size() > 1) *list += ',';
    *list += std::to_string(id);
  }
  *list += ']';
  KeptRecords entry{generation, ids, list, key};
  keywordRecordsKept().keep(key, entry);
  return entry;
}

// The shares of the records ids[from, to) under the filters, in record order, those holding nothing
// left out.
std::vector<RecordShare> recordShares(svc::Db& db, const Identity& who, const StockFilters& f,
                                      const std::vector<std::int64_t>& ids, std::size_t from,
                                      std::size_t to) {
  std::string list = "[";
  for (std::size_t i = from; i < to; ++i) {
    if (list.size() > 1) list += ',';
    list += std::to_string(ids[i]);
  }
  list += ']';
  std::vector<svc::Value> args = {list};
  std::string sql =
      "SELECT t.goods_id, t.batches, t.cost FROM json_each(?) j CROSS JOIN stock_goods_total t ON t.goods_id "
      "= "
      "j.value WHERE 1";
  sql += keptWhere(who, f, args);
  // A record's rows (one a store and status) summed, in record order.
  std::vector<RecordShare> rows;
  for (auto q = db.query(sql, args); q.next();) rows.push_back({q.integer(0), q.integer(1), q.integer(2), 0});
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.goodsId < b.goodsId; });
  std::vector<RecordShare> shares;
  for (const auto& r : rows) {
    if (!shares.empty() && shares.back().goodsId == r.goodsId) {
      shares.back().batches += r.batches;
      shares.back().cost += r.cost;
    } else {
      shares.push_back(r);
    }
  }
  std::erase_if(shares, [](const RecordShare& s) { return s.batches <= 0; });
  return shares;
}

// The batch that holds the keyword as a trace code when its record is not one the record part
// accepts (the code is a key: one batch at most).
std::optional<RecordShare> traceShare(svc::Db& db, const Identity& who, const StockFilters& f) {
  const std::string scale = std::to_string(ledger::kQuantityScale);
  std::vector<svc::Value> args = {f.condition, who.merchantId, who.storeId, f.kind};
  std::string sql =
      "SELECT b.id, b.goods_id, (b.purchase_price * b.quantity + g.min_conversion * " + scale +
      " / 2) / (g.min_conversion * " + scale +
      ") FROM inventory_trace_code c JOIN inventory_batch b ON b.id = c.batch_id JOIN goods g ON g.id = "
      "b.goods_id WHERE c.trace_code = ? AND b.merchant_id = ? AND b.store_id = ? AND b.holder_type = ? AND "
      "b.quantity > 0";
  if (f.holderId) {
    sql += " AND b.holder_id = ?";
    args.emplace_back(f.holderId);
  }
  if (!f.status.empty()) {
    sql += " AND b.status = ?";
    args.emplace_back(std::stoll(f.status));
  }
  if (!f.projectType.empty()) {
    sql += " AND g.project_type = ?";
    args.emplace_back(f.projectType);
  }
  sql += " AND NOT coalesce(" + keywordRecordMatch(f.condition, args) + ", 0)";
  auto q = db.query(sql, args);
  if (!q.next()) return std::nullopt;
  return RecordShare{q.integer(1), 1, q.integer(2), q.integer(0)};
}

// The count and cost of a keyword's records under the filters, kept per set of filters with the
// last change of the kept figures they hold (stock_goods_change.seq). A later search adds the
// changes since, of the set's records only, instead of summing every record again: the writes move
// the sums by what they touched. An entry of an older record set, or older than the changes kept,
// is summed anew, and so is one newer than the state the search reads.
struct KeptSums {
  std::int64_t generation = 0, seq = 0, batches = 0, cost = 0;
};
class KeywordSums {
 public:
  std::optional<KeptSums> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(key);
    if (it == kept_.end()) return std::nullopt;
    return it->second;
  }
  void keep(const std::string& key, const KeptSums& sums) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kCapacity) kept_.clear();
    auto [it, added] = kept_.try_emplace(key, sums);
    if (!added && (sums.generation != it->second.generation || sums.seq > it->second.seq)) it->second = sums;
  }

 private:
  static constexpr std::size_t kCapacity = 16384;
  std::mutex mutex_;
  std::unordered_map<std::string, KeptSums> kept_;
};
KeywordSums& keywordSumsKept() {
  static KeywordSums kept;
  return kept;
}

KeptSums keywordSums(svc::Db& db, const Identity& who, const StockFilters& f, const KeptRecords& records) {
  KeptSums now;
  now.generation = records.generation;
  std::int64_t oldest = 0;
  // One aggregate a statement: SQLite reads the ends of the key only for a lone min or max.
  if (auto q = db.query("SELECT max(seq) FROM stock_goods_change"); q.next()) now.seq = q.integer(0);
  if (auto q = db.query("SELECT min(seq) FROM stock_goods_change"); q.next()) oldest = q.integer(0);
  const std::string key =
      records.key + '|' + std::to_string(f.kind) + '|' + std::to_string(f.holderId) + '|' + f.status;
  auto kept = keywordSumsKept().find(key);
  // Every change after the entry's is still kept and visible here (seq counts up by one).
  if (kept && kept->generation == now.generation && kept->seq <= now.seq && oldest <= kept->seq + 1) {
    if (kept->seq == now.seq) return *kept;
    now.batches = kept->batches;
    now.cost = kept->cost;
    std::vector<svc::Value> args = {kept->seq, now.seq};
    std::string sql =
        "SELECT t.goods_id, t.batches, t.cost FROM stock_goods_change t WHERE t.seq > ? AND t.seq <= ?";
    sql += keptWhere(who, f, args);
    for (auto q = db.query(sql, args); q.next();) {
      if (!std::binary_search(records.ids->begin(), records.ids->end(), q.integer(0))) continue;
      now.batches += q.integer(1);
      now.cost += q.integer(2);
    }
    keywordSumsKept().keep(key, now);
    return now;
  }
  for (const auto& s : recordShares(db, who, f, *records.ids, 0, records.ids->size())) {
    now.batches += s.batches;
    now.cost += s.cost;
  }
  keywordSumsKept().keep(key, now);
  return now;
}

}  // namespace

KeywordPage keywordPage(App& app, svc::Db& db, const Identity& who, const StockFilters& f,
                        std::int64_t offset, std::int64_t pageSize) {
  KeywordPage out;
  const KeptRecords records = matchingRecords(app, db, who, f);
  const KeptSums sums = keywordSums(db, who, f, records);
  const std::optional<RecordShare> trace = traceShare(db, who, f);
  out.total = sums.batches + (trace ? trace->batches : 0);
  out.cost = sums.cost + (trace ? trace->cost : 0);
  if (offset >= out.total) return out;
  // The records in growing slices until the page is covered.
  const std::vector<std::int64_t>& ids = *records.ids;
  bool traceSeen = !trace, reached = false;
  std::int64_t skip = offset, covered = 0;
  auto take = [&](const RecordShare& s) {
    if (!reached && skip >= s.batches) {
      skip -= s.batches;
      return;
    }
    reached = true;
    out.shares.push_back(s);
    covered += s.batches;
  };
  std::size_t slice = static_cast<std::size_t>(std::max<std::int64_t>(64, 2 * pageSize));
  for (std::size_t from = 0; (from < ids.size() || !traceSeen) && !(reached && covered >= skip + pageSize);
       slice *= 2) {
    const std::size_t to = std::min(ids.size(), from + slice);
    std::vector<RecordShare> part = recordShares(db, who, f, ids, from, to);
    if (!traceSeen && (to == ids.size() || trace->goodsId < ids[to])) {
      auto at = std::lower_bound(part.begin(), part.end(), trace->goodsId,
                                 [](const RecordShare& s, std::int64_t id) { return s.goodsId < id; });
      part.insert(at, *trace);
      traceSeen = true;
    }
    for (const auto& s : part) take(s);
    from = to;
  }
  out.skip = skip;
  return out;
}

std::optional<PageStart> deepPageStart(svc::Db& db, const Identity& who, const StockFilters& f,
                                       std::int64_t offset) {
  std::vector<svc::Value> args;
  std::string sql = "SELECT block, sum(batches) FROM stock_block_total t WHERE 1" + keptWhere(who, f, args);
  if (!f.projectType.empty()) {
    sql += " AND t.project_type = ?";
    args.emplace_back(f.projectType);
  }
  std::optional<std::int64_t> block;
  for (auto q = db.query(sql + " GROUP BY block ORDER BY block", args); q.next();) {
    if (offset < q.integer(1)) {
      block = q.integer(0);
      break;
    }
    offset -= q.integer(1);
  }
  if (!block) return std::nullopt;
  args.clear();
  sql =
      "SELECT t.goods_id, sum(t.batches) FROM stock_goods_total t JOIN goods g ON g.id = t.goods_id WHERE "
      "t.goods_id >= ? AND t.goods_id < ?";
  args = {*block << 8, (*block + 1) << 8};
  sql += keptWhere(who, f, args);
  if (!f.projectType.empty()) {
    sql += " AND g.project_type = ?";
    args.emplace_back(f.projectType);
  }
  for (auto q = db.query(sql + " GROUP BY t.goods_id ORDER BY t.goods_id", args); q.next();) {
    if (offset < q.integer(1)) return PageStart{q.integer(0), offset};
    offset -= q.integer(1);
  }
  return std::nullopt;
}

}  // namespace business::stock

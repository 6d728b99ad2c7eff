// Stock area: the current stock of the pharmacies and warehouses batch by batch, the drug
// management lists (batches under their drug, with the warning stock per drug and side), the
// batch's enable switch, price and expiry changes, and the trace codes a batch still holds.
//
// Quantities are the ledger's (ledger.h) and are only read here. A price, expiry or status change
// is not a quantity change: those columns of inventory_batch are updated here directly, never
// quantity or locked.
#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "stock/stock.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

using Holder = ledger::Holder;

constexpr const char* kNoBatch = "库存批次不存在";
constexpr const char* kNoDrug = "药品不存在";

// The drug record fields a current-stock row carries from the record's body.
const char* const kRecordFields[] = {
    "projectName",   "productName",     "projectType",      "projectTypeName",
    "approval",      "enterprise",      "classAb",          "chsName",
    "chsCode",       "curingCondition", "storageCondition", "spec",
    "codeTrustSpec", "content",         "contentUnit",      "split"};

struct Side {
  Holder holder;
  const char* docKind;    // the document kind of the stores: "pharmacy" or "warehouse"
  const char* idField;    // the filter and row field naming the store
  const char* nameField;  // the store's name in its document and on the row
};
constexpr Side kPharmacy{Holder::Pharmacy, "pharmacy", "pharmacyId", "pharmacyName"};
constexpr Side kWarehouse{Holder::Warehouse, "warehouse", "warehouseId", "warehouseName"};

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The record part of the keyword condition on goods alias g: a code, a barcode, a prefix of the
// pinyin initials or a part of a name. Appends its arguments.
std::string keywordRecordMatch(const std::string& keyword, std::vector<svc::Value>& args) {
  const std::string upper = upperAscii(keyword);
  args.insert(args.end(), {keyword, upper, keyword, upper, upper, keyword, keyword});
  return "(g.project_code = ? OR upper(g.project_code) = ? OR g.barcode = ? OR "
         "substr(g.pinyin, 1, length(?)) = ? OR instr(g.project_name, ?) > 0 OR instr(g.product_name, ?) > "
         "0)";
}

// The keyword condition on goods alias g and batch alias b: the record part, or a trace code the
// batch holds. Appends its arguments.
std::string keywordWhere(const std::string& keyword, std::vector<svc::Value>& args) {
  std::string match = keywordRecordMatch(keyword, args);
  args.emplace_back(keyword);
  match.pop_back();
  return " AND " + match +
         " OR EXISTS (SELECT 1 FROM inventory_trace_code t WHERE t.trace_code = ? AND t.batch_id = b.id))";
}

// The names of one side's stores in the caller's institution, read as the rows name them: a page
// holds one store or a few, and reading every store of the institution for each request cost more
// than a tenth of the page. An id that is not one of them has the empty name.
class StoreNames {
 public:
  StoreNames(App& app, const Identity& who, const Side& side) : app_(app), who_(who), side_(side) {}
  const std::string& operator()(std::int64_t id) {
    auto it = names_.find(id);
    if (it == names_.end()) {
      auto store = app_.docs().get(side_.docKind, who_.storeScope(), id);
      it = names_.emplace(id, store ? textOf(*store, side_.nameField) : std::string()).first;
    }
    return it->second;
  }

 private:
  App& app_;
  const Identity& who_;
  const Side& side_;
  std::map<std::int64_t, std::string> names_;
};

const char* const kBatchSelect =
    "SELECT b.id, b.holder_id, b.goods_id, b.batch_no, b.production_date, b.expiry_date, b.purchase_price, "
    "b.retail_price, b.split_price, b.quantity, b.status, b.stock_in_code, "
    "EXISTS (SELECT 1 FROM inventory_trace_code t WHERE t.batch_id = b.id), g.project_code, g.body, "
    "g.min_unit, g.unit, g.max_unit, g.min_conversion, coalesce(g.max_conversion, 1), g.split ";

ledger::Units unitsAt(const svc::Query& q, int first) {
  return {q.text(first), q.text(first + 1), q.text(first + 2),
          std::max<std::int64_t>(1, q.integer(first + 3)), std::max<std::int64_t>(1, q.integer(first + 4))};
}

// The drug record's part of a row: its body's display fields and its unit model.
void putRecord(Json& row, const std::string& projectCode, const std::string& body, const ledger::Units& u,
               std::int64_t split) {
  Json g = Json::parse(body, nullptr, false);
  if (!g.is_object()) g = Json::object();
  for (const char* f : kRecordFields)
    if (g.contains(f)) row[f] = std::move(g[f]);
  row["projectCode"] = projectCode;
  row["unit"] = u.unit;
  row["minUnit"] = u.minUnit;
  row["maxUnit"] = u.maxUnit;
  row["minConversion"] = u.minConversion;
  row["maxConversion"] = u.maxUnit.empty() ? Json(nullptr) : Json(u.maxConversion);
  row["split"] = split;
}

// The record part of a row as last built on this thread, with the columns it was built from, and
// its fields as JSON text in key order. Parsing a record's body (instruction texts and all) is most
// of the cost of a row and the stock pages are read again and again, so a part is reused while the
// record's columns read now are the same text; any change of the record builds it anew. At most
// kRecordCache records are kept.
using FieldTexts = std::vector<std::pair<std::string, std::string>>;
struct RecordPart {
  std::string code, body, units;
  Json part;
  FieldTexts texts;
};
constexpr std::size_t kRecordCache = 4096;

const RecordPart& recordPart(const svc::Query& q, const ledger::Units& u) {
  thread_local std::unordered_map<std::int64_t, RecordPart> cache;
  const std::string_view code = q.view(13), body = q.view(14);
  std::string units = u.minUnit + '\x1f' + u.unit + '\x1f' + u.maxUnit + '\x1f' +
                      std::to_string(u.minConversion) + '\x1f' + std::to_string(u.maxConversion) + '\x1f' +
                      std::to_string(q.integer(20));
  auto it = cache.find(q.integer(2));
  if (it != cache.end() && it->second.code == code && it->second.body == body && it->second.units == units)
    return it->second;
  if (it == cache.end() && cache.size() >= kRecordCache) cache.clear();
  RecordPart& entry = cache[q.integer(2)];
  entry.code = code;
  entry.body = body;
  entry.units = std::move(units);
  entry.part = Json::object();
  putRecord(entry.part, entry.code, entry.body, u, q.integer(20));
  entry.texts.clear();
  for (const auto& [key, value] : entry.part.items())
    entry.texts.emplace_back(key, value.dump(-1, ' ', false, Json::error_handler_t::replace));
  return entry;
}

// The batch's own fields of a row of kBatchSelect (InventoryBatch), in key order; they win over a
// record field of the same name.
std::vector<std::pair<std::string_view, Json>> batchFields(const svc::Query& q, const Side& side,
                                                           StoreNames& names, const ledger::Units& u) {
  const std::int64_t holderId = q.integer(1);
  std::vector<std::pair<std::string_view, Json>> fields = {
      {"id", q.integer(0)},
      {"inventoryId", q.integer(0)},
      {"projectId", q.integer(2)},
      {"pharmacyWarehouseType", static_cast<std::int64_t>(side.holder)},
      {"pharmacyWarehouseId", holderId},
      {side.idField, holderId},
      {side.nameField, names(holderId)},
      {"batchNo", q.text(3)},
      {"startTime", q.text(4)},
      {"endTime", q.text(5)},
      {"purchasePrice", ledger::priceJson(q.integer(6))},
      {"retailPrice", ledger::priceJson(q.integer(7))},
      {"splitPrice", q.integer(20) == 1 ? ledger::priceJson(q.integer(8)) : Json(nullptr)},
      {"stockNum", ledger::minUnitCount(q.integer(9))},
      {"bookNumStr", ledger::quantityText(u, q.integer(9))},
      {"status", q.integer(10)},
      {"stockInCode", q.text(11)},
      {"hasTraceCode", q.integer(12) != 0 ? 1 : 0},
  };
  std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return fields;
}

// One batch as the stock screens read it (InventoryBatch), from a row of kBatchSelect.
Json batchRow(const svc::Query& q, const Side& side, StoreNames& names) {
  const ledger::Units u = unitsAt(q, 15);
  Json row = recordPart(q, u).part;
  for (auto& [key, value] : batchFields(q, side, names, u)) row[std::string(key)] = std::move(value);
  return row;
}

// Writes values as Json::dump does, appending to one text: a serializer made once per page, as
// making one per value (what dump does) cost more than writing the values.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out)
      : out_(out),
        serializer_(nlohmann::detail::output_adapter<char>(out), ' ', Json::error_handler_t::replace) {}
  void value(const Json& v) { serializer_.dump(v, false, false, 0); }
  std::string& text() { return out_; }

 private:
  std::string& out_;
  nlohmann::detail::serializer<Json> serializer_;
};

// The same row as JSON text, byte for byte what dumping batchRow writes: the current-stock page
// writes twenty of them a request, and building and copying their objects cost more than reading
// them. The record's fields come from its kept texts, merged in key order with the batch's.
void appendBatchRow(JsonWriter& out, const svc::Query& q, const Side& side, StoreNames& names) {
  const ledger::Units u = unitsAt(q, 15);
  const FieldTexts& record = recordPart(q, u).texts;
  const auto batch = batchFields(q, side, names, u);
  std::string& text = out.text();
  auto r = record.begin();
  auto b = batch.begin();
  char open = '{';
  auto key = [&](std::string_view name) {
    text += open;
    open = ',';
    text += '"';
    text += name;  // every key is a plain identifier: nothing to escape
    text += "\":";
  };
  while (r != record.end() || b != batch.end()) {
    if (b == batch.end() || (r != record.end() && r->first < b->first)) {
      key(r->first);
      text += r->second;
      ++r;
    } else {
      if (r != record.end() && r->first == b->first) ++r;
      key(b->first);
      out.value(b->second);
      ++b;
    }
  }
  text += open == '{' ? "{}" : "}";
}

// The optional id filter of a query; refusal when present and not a positive whole number.
std::variant<std::int64_t, Response> idFilter(const Request& req, const char* name, const char* invalid) {
  std::string v = req.queryValue(name);
  if (v.empty()) return std::int64_t{0};
  auto id = svc::asInt(Json(v));
  if (!id || *id <= 0) return badRequest(invalid);
  return *id;
}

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

// A record's share of a page's batches, in page order: how many of its batches the filters keep
// and their cost, from the kept figures; batchId is the one batch of a record that only a trace
// code finds (0 otherwise).
struct RecordShare {
  std::int64_t goodsId = 0, batches = 0, cost = 0, batchId = 0;
};

// The filters of the current-stock page, as sent.
struct StockFilters {
  std::int64_t kind = 0, holderId = 0;
  std::string projectType, status, condition;
};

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

// A keyword's count and cost, and the records its page reaches from the first with batches on it
// (with the batches of that one before the page as skip): the records its record part accepts,
// each with its kept count and cost, and the batch that holds it as a trace code when that batch's
// record is not one of them. Never reads a batch to count: a write costs the next search the
// changes it made.
struct KeywordPage {
  std::int64_t total = 0, cost = 0, skip = 0;
  std::vector<RecordShare> shares;
};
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

// Where a page deep in a list without a keyword starts: the first record whose batches reach the
// offset and how many of its batches come before the page, by the kept figures of the record
// blocks and then of the block's records. nullopt when the offset is past the batches.
struct PageStart {
  std::int64_t goodsId = 0, skip = 0;
};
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

// From this offset on a page seeks its first record by the kept figures; before it the index walk
// costs less than the seek.
constexpr std::int64_t kSeekFrom = 100;

// The current stock of one side, batch by batch: the batches holding anything, filtered by keyword,
// store, project class and status, with the page's total cost (purchase price per unit times the
// stock, in units) as totalPrice.
//
// Without a keyword the count and cost come from stock_total and the page's ids from an index in
// page order, a deep page starting at the record the kept figures name; with one, from the kept
// figures of the records the keyword's indexes find, the page's ids from the batches of the records
// it reaches. Either way the page's rows are read by id once picked. A batch's drug record is
// always one of its institution's.
Response inventoryPage(App& app, const Request& req, const Identity& who, const Side& side) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  const bool pharmacy = side.holder == Holder::Pharmacy;
  auto holder = idFilter(req, side.idField, pharmacy ? "药房参数错误" : "仓库参数错误");
  if (auto* e = std::get_if<Response>(&holder)) return *e;
  StockFilters f;
  f.condition = trimmed(req.queryValue("condition"));
  if (f.condition.size() > 200) return badRequest("查询条件过长");
  f.projectType = req.queryValue("projectType");
  if (f.projectType.size() > 200) return badRequest("项目分类参数错误");
  f.status = req.queryValue("status");
  if (!f.status.empty() && f.status != "0" && f.status != "1") return badRequest("状态参数错误");
  f.holderId = std::get<std::int64_t>(holder);
  f.kind = static_cast<std::int64_t>(side.holder);

  // The filters on batch alias b (and record alias g when a class is asked).
  std::string filters = " AND b.merchant_id = ? AND b.store_id = ? AND b.holder_type = ? AND b.quantity > 0";
  std::vector<svc::Value> filterArgs = {who.merchantId, who.storeId, f.kind};
  if (f.holderId) {
    filters += " AND b.holder_id = ?";
    filterArgs.emplace_back(f.holderId);
  }
  if (!f.projectType.empty()) {
    filters += " AND g.project_type = ?";
    filterArgs.emplace_back(f.projectType);
  }
  if (!f.status.empty()) {
    filters += " AND b.status = ?";
    filterArgs.emplace_back(std::stoll(f.status));
  }

  svc::Db& db = app.store().db();
  ReadTransaction reading(db);
  // The cost of a batch: purchase price (1/10000 yuan per unit) times its stock in units, the
  // stock being base quantity over minConversion x kQuantityScale; each batch rounded half up to
  // 1/10000 yuan before the sum, so the total is exact for what the rows show.
  std::int64_t total = 0, cost = 0;
  // The page's ids as a SELECT in page order, and its arguments.
  std::string page;
  std::vector<svc::Value> pageArgs;
  if (!f.condition.empty()) {
    const KeywordPage found = keywordPage(app, db, who, f, paging->offset(), paging->pageSize);
    total = found.total;
    cost = found.cost;
    const std::vector<RecordShare>& shares = found.shares;
    const std::int64_t skip = found.skip;
    std::string ids = "[";
    std::int64_t traceGoods = 0, traceBatch = 0;
    std::int64_t covered = 0;
    for (std::size_t i = 0; i < shares.size() && covered < skip + paging->pageSize; ++i) {
      ids += (ids.size() > 1 ? "," : "") + std::to_string(shares[i].goodsId);
      covered += shares[i].batches;
      if (shares[i].batchId) {
        traceGoods = shares[i].goodsId;
        traceBatch = shares[i].batchId;
      }
    }
    page = std::string(
               "SELECT b.id FROM json_each(?) j CROSS JOIN inventory_batch b INDEXED BY "
               "inventory_batch_store_goods "
               "ON b.store_id = ? AND b.holder_type = ? AND b.goods_id = j.value WHERE b.merchant_id = ? AND "
               "b.quantity > 0") +
           (f.holderId ? " AND b.holder_id = ?" : "") + (f.status.empty() ? "" : " AND b.status = ?") +
           " AND (b.goods_id <> ? OR b.id = ?) ORDER BY b.goods_id, b.expiry_date, b.id LIMIT ? OFFSET ?";
    pageArgs = {ids + "]", who.storeId, f.kind, who.merchantId};
    if (f.holderId) pageArgs.emplace_back(f.holderId);
    if (!f.status.empty()) pageArgs.emplace_back(std::stoll(f.status));
    pageArgs.insert(pageArgs.end(), {traceGoods, traceBatch, paging->pageSize, skip});
  } else {
    std::string sql =
        "SELECT coalesce(sum(batches), 0), coalesce(sum(cost), 0) FROM stock_total WHERE merchant_id = ? AND "
        "store_id = ? AND holder_type = ?";
    std::vector<svc::Value> totalArgs = {who.merchantId, who.storeId, f.kind};
    if (f.holderId) {
      sql += " AND holder_id = ?";
      totalArgs.emplace_back(f.holderId);
    }
    if (!f.status.empty()) {
      sql += " AND status = ?";
      totalArgs.emplace_back(std::stoll(f.status));
    }
    if (!f.projectType.empty()) {
      sql += " AND project_type = ?";
      totalArgs.emplace_back(f.projectType);
    }
    auto q = db.query(sql, totalArgs);
    if (q.next()) {
      total = q.integer(0);
      cost = q.integer(1);
    }

    // FROM and WHERE of the page's batches in page order: the class's records in id order, each
    // with its batches by the store index; or the batches alone by the store index, or by the store
    // filter's. The indexes are named: without statistics the planner would take a store's batches
    // by quantity and scan them per record.
    std::string order = "g.id";
    if (!f.projectType.empty()) {
      page =
          "SELECT b.id FROM goods g CROSS JOIN inventory_batch b INDEXED BY inventory_batch_store_goods ON "
          "b.goods_id = g.id WHERE g.merchant_id = ? AND g.store_id = ?";
      pageArgs = {who.merchantId, who.storeId};
    } else {
      order = "b.goods_id";
      page = std::string("SELECT b.id FROM inventory_batch b INDEXED BY ") +
             (f.holderId ? "inventory_batch_holder_goods" : "inventory_batch_store_goods") + " WHERE 1";
    }
    page += filters;
    pageArgs.insert(pageArgs.end(), filterArgs.begin(), filterArgs.end());
    std::int64_t skip = paging->offset();
    if (skip >= kSeekFrom && skip < total) {
      if (auto start = deepPageStart(db, who, f, skip)) {
        page += " AND " + order + " >= ?";
        pageArgs.emplace_back(start->goodsId);
        skip = start->skip;
      }
    }
    page += " ORDER BY " + order + ", b.expiry_date, b.id LIMIT ? OFFSET ?";
    pageArgs.emplace_back(paging->pageSize);
    pageArgs.emplace_back(skip);
  }

  std::string list = "[";
  if (paging->offset() < total) {
    list.reserve(static_cast<std::size_t>(paging->pageSize) * 1024);
    JsonWriter writer(list);
    StoreNames names(app, who, side);
    // The page's few batches in the list's order: by drug, then the earliest expiry first.
    auto q = db.query("WITH page(id) AS (" + page + ") " + kBatchSelect +
                          "FROM page p CROSS JOIN inventory_batch b ON b.id = p.id JOIN goods g ON g.id = "
                          "b.goods_id ORDER BY b.goods_id, b.expiry_date, b.id",
                      pageArgs);
    while (q.next()) {
      if (list.size() > 1) list += ',';
      appendBatchRow(writer, q, side, names);
    }
  }
  // Shown with two decimals: the cost rounded half up to the fen.
  const std::int64_t fen = (cost + 50) / 100;
  return svc::okText("{\"list\":" + list + "],\"total\":" + std::to_string(total) +
                     ",\"totalPrice\":" + ledger::priceJson(fen * 100).dump() + "}");
}

Response pharmacyInventoryPage(App& app, const Request& req, const Identity& who) {
  return inventoryPage(app, req, who, kPharmacy);
}
Response warehouseInventoryPage(App& app, const Request& req, const Identity& who) {
  return inventoryPage(app, req, who, kWarehouse);
}

// The warning stock of a drug on a side, as its text; "" when none is set.
std::string warningText(svc::Db& db, const Identity& who, const Side& side, std::int64_t goodsId,
                        const ledger::Units& u) {
  auto q =
      db.query("SELECT quantity FROM stock_warning WHERE store_id = ? AND holder_type = ? AND goods_id = ?",
               {who.storeId, static_cast<std::int64_t>(side.holder), goodsId});
  return q.next() ? ledger::quantityText(u, q.integer(0)) : std::string();
}

// The drug management list of one side: the institution's drugs that the side holds batches of
// (also empty ones: a drug sold out still has its warning stock set here), each with its stock
// summed, its warning stock and its batches, the first to expire first.
Response drugControl(App& app, const Request& req, const Identity& who, const Side& side) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  const std::string condition = trimmed(req.queryValue("condition"));
  if (condition.size() > 200) return badRequest("查询条件过长");
  std::string where =
      " FROM goods g WHERE g.merchant_id = ? AND g.store_id = ? AND EXISTS (SELECT 1 FROM inventory_batch b "
      "WHERE b.goods_id = g.id AND b.store_id = ? AND b.holder_type = ?";
  std::vector<svc::Value> args = {who.merchantId, who.storeId, who.storeId,
                                  static_cast<std::int64_t>(side.holder)};
  if (!condition.empty()) where += keywordWhere(condition, args);
  where += ")";

  svc::Db& db = app.store().db();
  std::int64_t total = 0;
  {
    auto q = db.query("SELECT count(*)" + where, args);
    if (q.next()) total = q.integer(0);
  }
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  auto drugs = db.query(
      "SELECT g.id, g.project_code, g.body, g.min_unit, g.unit, g.max_unit, g.min_conversion, "
      "coalesce(g.max_conversion, 1), g.split" +
          where + " ORDER BY g.project_code LIMIT ? OFFSET ?",
      args);
  StoreNames names(app, who, side);
  Json list = Json::array();
  while (drugs.next()) {
    const std::int64_t goodsId = drugs.integer(0);
    const ledger::Units u = unitsAt(drugs, 3);
    Json row = Json::object();
    putRecord(row, drugs.text(1), drugs.text(2), u, drugs.integer(8));
    row["projectId"] = goodsId;
    Json children = Json::array();
    std::int64_t stock = 0;
    auto b = db.query(std::string(kBatchSelect) +
                          "FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.goods_id = ? AND "
                          "b.store_id = ? AND b.holder_type = ? ORDER BY b.expiry_date, b.id",
                      {goodsId, who.storeId, static_cast<std::int64_t>(side.holder)});
    while (b.next()) {
      stock += b.integer(9);
      children.push_back(batchRow(b, side, names));
    }
    row["bookNumStr"] = ledger::quantityText(u, stock);
    row["stockNum"] = ledger::minUnitCount(stock);
    row["inventoryWaringStr"] = warningText(db, who, side, goodsId, u);
    row["childrenList"] = std::move(children);
    list.push_back(std::move(row));
  }
  return ok(Json{{"list", std::move(list)}, {"total", total}});
}

Response pharmacyDrugControl(App& app, const Request& req, const Identity& who) {
  return drugControl(app, req, who, kPharmacy);
}
Response warehouseDrugControl(App& app, const Request& req, const Identity& who) {
  return drugControl(app, req, who, kWarehouse);
}

// Sets the warning stock of a drug on a side: up to three counts (maxNum in maxUnit, num in unit,
// minNum in minUnit) summed into one base quantity; 0 is a count, and at least one is needed.
Response setWarning(App& app, const Request& req, const Identity& who, const Side& side) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t goodsId = f.id("projectId", "请选择药品");
  if (auto e = f.error()) return *e;
  auto given = [&](const char* name) {
    auto it = body->find(name);
    return it != body->end() && !it->is_null() && !(it->is_string() && it->get<std::string>().empty());
  };
  if (!given("maxNum") && !given("num") && !given("minNum")) return badRequest("请输入新的预警库存");

  svc::Db& db = app.store().db();
  auto g = db.query("SELECT 1 FROM goods WHERE id = ? AND merchant_id = ? AND store_id = ?",
                    {goodsId, who.merchantId, who.storeId});
  if (!g.next()) return fail(404, kNoDrug);
  const ledger::Units u = ledger::unitsOf(db, goodsId);
  std::int64_t quantity = 0;
  struct Part {
    const char* field;
    const std::string& unit;
  } parts[] = {{"maxNum", u.maxUnit}, {"num", u.unit}, {"minNum", u.minUnit}};
  for (const auto& p : parts) {
    if (!given(p.field)) continue;
    if (p.unit.empty()) return badRequest("该药品没有此单位，不能设置预警库存");
    auto base = ledger::baseQuantity(u, (*body)[p.field], p.unit);
    if (!base || __builtin_add_overflow(quantity, *base, &quantity)) return badRequest("预警库存格式错误");
  }
  app.store().write([&](svc::Db& w) {
    w.run(
        "INSERT INTO stock_warning (merchant_id, store_id, holder_type, goods_id, quantity, updated_by, "
        "updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (store_id, holder_type, goods_id) DO UPDATE SET "
        "quantity = excluded.quantity, updated_by = excluded.updated_by, updated_at = excluded.updated_at",
        {who.merchantId, who.storeId, static_cast<std::int64_t>(side.holder), goodsId, quantity, who.userId,
         svc::nowText()});
  });
  return ok(Json{{"inventoryWaringStr", ledger::quantityText(u, quantity)}}, "设置成功");
}

Response setPharmacyWarning(App& app, const Request& req, const Identity& who) {
  return setWarning(app, req, who, kPharmacy);
}
Response setWarehouseWarning(App& app, const Request& req, const Identity& who) {
  return setWarning(app, req, who, kWarehouse);
}

// The purchase editors' warning list (预警项目库存信息): the drugs of the side with a warning stock
// whose stock in the asked store is at or below it, by keyword, in code order. Each row is the drug
// (projectId, never a batch id) with the store's stock and the warning as texts.
Response warningInfo(App& app, const Request& req, const Identity& who, const Side& side) {
  const bool pharmacy = side.holder == Holder::Pharmacy;
  auto holder = idFilter(req, side.idField, pharmacy ? "药房参数错误" : "仓库参数错误");
  if (auto* e = std::get_if<Response>(&holder)) return *e;
  const std::int64_t holderId = std::get<std::int64_t>(holder);
  if (!holderId) return badRequest(pharmacy ? "请先选择入库药房" : "请先选择入库仓库");
  if (!app.docs().get(side.docKind, who.storeScope(), holderId))
    return fail(404, pharmacy ? "药房不存在" : "仓库不存在");
  const std::string condition = trimmed(req.queryValue("condition"));
  if (condition.size() > 200) return badRequest("查询条件过长");

  const auto kind = static_cast<std::int64_t>(side.holder);
  std::vector<svc::Value> args = {holderId, who.storeId, kind, who.merchantId, who.storeId, kind};
  std::string sql =
      "SELECT g.id, g.project_code, g.body, g.min_unit, g.unit, g.max_unit, g.min_conversion, "
      "coalesce(g.max_conversion, 1), g.split, w.quantity, coalesce((SELECT sum(b.quantity) FROM "
      "inventory_batch b WHERE b.goods_id = g.id AND b.holder_id = ? AND b.store_id = ? AND b.holder_type = "
      "?), "
      "0) AS stock FROM stock_warning w JOIN goods g ON g.id = w.goods_id WHERE g.merchant_id = ? AND "
      "w.store_id = ? AND w.holder_type = ?";
  // The keyword as the stock pages read it, a trace code of any of the drug's batches included.
  if (!condition.empty())
    sql += " AND g.id IN (SELECT g.id FROM goods g LEFT JOIN inventory_batch b ON b.goods_id = g.id WHERE 1" +
           keywordWhere(condition, args) + ")";
  sql += " AND stock <= w.quantity ORDER BY g.project_code LIMIT 500";
  Json list = Json::array();
  auto q = app.store().db().query(sql, args);
  while (q.next()) {
    const ledger::Units u = unitsAt(q, 3);
    Json row = Json::object();
    putRecord(row, q.text(1), q.text(2), u, q.integer(8));
    row["projectId"] = q.integer(0);
    row["bookNumStr"] = ledger::quantityText(u, q.integer(10));
    row["inventoryWaringStr"] = ledger::quantityText(u, q.integer(9));
    list.push_back(std::move(row));
  }
  return ok(list);
}

Response pharmacyWarningInfo(App& app, const Request& req, const Identity& who) {
  return warningInfo(app, req, who, kPharmacy);
}
Response warehouseWarningInfo(App& app, const Request& req, const Identity& who) {
  return warningInfo(app, req, who, kWarehouse);
}

// A pharmacy batch of the caller's institution with its drug's split flag; nullopt otherwise (another
// institution's batch answers as an unknown one).
struct OwnBatch {
  std::int64_t id = 0, split = 0;
};
std::optional<OwnBatch> ownPharmacyBatch(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT b.id, g.split FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.id = ? AND "
      "b.merchant_id = ? AND b.store_id = ? AND b.holder_type = ?",
      {id, who.merchantId, who.storeId, static_cast<std::int64_t>(Holder::Pharmacy)});
  if (!q.next()) return std::nullopt;
  return OwnBatch{q.integer(0), q.integer(1)};
}

// New retail and split prices of a batch, only those sent: a price sent empty is refused (it would
// blank the price), a split price only for a drug sold by its smallest unit.
Response adjustPrice(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  const bool retailSent = body->contains("retailPrice"), splitSent = body->contains("splitPrice");
  Json retail = f.amount("retailPrice", "零售价须为不小于0的数字", false, Fields::kMaxPrice);
  Json split = f.amount("splitPrice", "拆零售价须为不小于0的数字", false, Fields::kMaxPrice);
  if (auto e = f.error()) return *e;
  if (!retailSent && !splitSent) return badRequest("请输入新的价格");
  if (retailSent && retail.is_null()) return badRequest("新零售价不能为空");
  if (splitSent && split.is_null()) return badRequest("新拆零售价不能为空");
  auto retailE4 = retailSent ? ledger::scaledPrice(retail) : std::nullopt;
  auto splitE4 = splitSent ? ledger::scaledPrice(split) : std::nullopt;
  if (retailSent && !retailE4) return badRequest("零售价须为不小于0的数字");
  if (splitSent && !splitE4) return badRequest("拆零售价须为不小于0的数字");

  std::optional<Response> refusal;
  app.store().write([&](svc::Db& db) {
    auto batch = ownPharmacyBatch(db, who, id);
    if (!batch) {
      refusal = fail(404, kNoBatch);
      return;
    }
    if (splitE4 && batch->split != 1) {
      refusal = badRequest("该药品不支持拆零");
      return;
    }
    const std::string now = svc::nowText();
    if (retailE4)
      db.run("UPDATE inventory_batch SET retail_price = ?, updated_at = ? WHERE id = ?",
             {*retailE4, now, id});
    if (splitE4)
      db.run("UPDATE inventory_batch SET split_price = ?, updated_at = ? WHERE id = ?", {*splitE4, now, id});
  });
  if (refusal) return *refusal;
  return ok(nullptr, "修改成功");
}

// A new expiry date of a batch ("YYYY-MM-DD"; a date-time keeps its date).
Response updateExpireTime(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  std::string endTime = trimmed(f.text("endTime", "请输入项目有效期", 32));
  if (auto e = f.error()) return *e;
  // A day of the calendar from 1900 on.
  auto day = calendarDay(endTime);
  if (!day || day->compare(0, 4, "1900") < 0) return badRequest("有效期格式错误");
  endTime = *day;
  bool found = false;
  app.store().write([&](svc::Db& db) {
    if (!ownPharmacyBatch(db, who, id)) return;
    found = db.run("UPDATE inventory_batch SET expiry_date = ?, updated_at = ? WHERE id = ?",
                   {endTime, svc::nowText(), id}) > 0;
  });
  if (!found) return fail(404, kNoBatch);
  return ok(nullptr, "修改成功");
}

// Enables (1) or disables (0) a pharmacy batch: a disabled batch is left out of the stock searches.
Response changeStatus(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  const std::int64_t status = f.integer("status", "状态错误", 0, 1);
  if (auto e = f.error()) return *e;
  bool found = false;
  app.store().write([&](svc::Db& db) {
    if (!ownPharmacyBatch(db, who, id)) return;
    found = db.run("UPDATE inventory_batch SET status = ?, updated_at = ? WHERE id = ?",
                   {status, svc::nowText(), id}) > 0;
  });
  if (!found) return fail(404, kNoBatch);
  return ok(nullptr, "操作成功");
}

// The trace codes still held by the institution's batches of a drug and batch number. Each code's
// num is what is left of its package in the smallest unit; the package holds minConversion of them,
// so the pieces sold are the difference and a package no longer opened counts as sold whole.
Response inventoryTraceList(App& app, const Request& req, const Identity& who) {
  auto goodsId = queryId(req, "projectId");
  const std::string batchNo = trimmed(req.queryValue("batchNo"));
  if (!goodsId || batchNo.empty()) return badRequest("缺少追溯码查询条件");
  if (batchNo.size() > 200) return badRequest("批号过长");
  svc::Db& db = app.store().db();
  auto q = db.query(
      "SELECT t.trace_code, t.num, b.batch_no, g.project_name, g.body, g.min_unit, g.unit, g.min_conversion "
      "FROM inventory_trace_code t JOIN inventory_batch b ON b.id = t.batch_id JOIN goods g ON g.id = "
      "b.goods_id "
      "WHERE b.goods_id = ? AND b.batch_no = ? AND b.merchant_id = ? AND b.store_id = ? ORDER BY "
      "t.trace_code",
      {*goodsId, batchNo, who.merchantId, who.storeId});
  Json list = Json::array();
  while (q.next()) {
    Json g = Json::parse(q.text(4), nullptr, false);
    const std::string minUnit = q.text(5), unit = q.text(6);
    const std::int64_t perPackage = std::max<std::int64_t>(1, q.integer(7));
    const std::int64_t left = std::min(q.integer(1), perPackage * ledger::kQuantityScale);
    std::string packageSpec = std::to_string(perPackage);
    packageSpec.append(minUnit).append("/").append(unit);
    list.push_back(Json{
        {"traceCode", q.text(0)},
        {"produceBatchNo", q.text(2)},
        {"packageSpec", packageSpec},
        {"prepnAmount", perPackage},
        {"sellPieceNum", ledger::minUnitCount(perPackage * ledger::kQuantityScale - left)},
        {"sellBoxNum", 0},
        {"preparationsUnit", minUnit},
        {"physicName", q.text(3)},
        {"prepnSpec", textOf(g, "spec")},
        {"productEntName", textOf(g, "enterprise")},
    });
  }
  return ok(Json{{"traceCodeList", list}});
}

}  // namespace

void stockRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/pharmacy/inventory", w = "/goods-api/v1/warehouse/inventory";
  // Warnings, prices and expiry dates are set on the drug management pages, a batch's status on
  // the current stock pages.
  const Rule manage = pages({"/pharmacy-m/manage", "/storage-m/manage"});
  route(r, app, "GET", p + "/page", Access::User, pharmacyInventoryPage);
  route(r, app, "GET", w + "/page", Access::User, warehouseInventoryPage);
  route(r, app, "GET", p + "/drug/control", Access::User, pharmacyDrugControl);
  route(r, app, "GET", w + "/drug/control", Access::User, warehouseDrugControl);
  route(r, app, "POST", p + "/waring", manage, setPharmacyWarning);
  route(r, app, "POST", w + "/waring", manage, setWarehouseWarning);
  route(r, app, "GET", p + "/info", Access::User, pharmacyWarningInfo);
  route(r, app, "GET", w + "/info", Access::User, warehouseWarningInfo);
  route(r, app, "POST", p + "/adjustPrice", manage, adjustPrice);
  route(r, app, "POST", p + "/expireTime", manage, updateExpireTime);
  route(r, app, "POST", p + "/change",
        pages({"/pharmacy-m/inventory-m/current", "/storage-m/inventory-m/current"}), changeStatus);
  route(r, app, "GET", "/goods-api/v1/codeTrust/inventory/trace/list", Access::User, inventoryTraceList);
}

}  // namespace business

// The rows of the stock screens: the keyword condition, a batch row with its drug record's part
// (kept per record on each serving thread), and its JSON text as the current-stock page writes it.
#include <algorithm>
#include <unordered_map>

#include "stock/stock_parts.h"

namespace business::stock {

namespace {

// The drug record fields a current-stock row carries from the record's body.
const char* const kRecordFields[] = {
    "projectName",   "productName",     "projectType",      "projectTypeName",
    "approval",      "enterprise",      "classAb",          "chsName",
    "chsCode",       "curingCondition", "storageCondition", "spec",
    "codeTrustSpec", "content",         "contentUnit",      "split"};

}  // namespace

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

namespace {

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

}  // namespace

// One batch as the stock screens read it (InventoryBatch), from a row of kBatchSelect.
Json batchRow(const svc::Query& q, const Side& side, StoreNames& names) {
  const ledger::Units u = unitsAt(q, 15);
  Json row = recordPart(q, u).part;
  for (auto& [key, value] : batchFields(q, side, names, u)) row[std::string(key)] = std::move(value);
  return row;
}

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

}  // namespace business::stock

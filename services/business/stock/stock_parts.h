// What the current-stock files share (stock.cpp, stock_rows.cpp, stock_kept.cpp,
// stock_changes.cpp): the two sides, the keyword condition, the rows as the stock screens read them,
// the kept figures a page is found by, and the batch changes the routes register.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "business.h"
#include "helpers.h"
#include "ledger.h"

namespace business::stock {

using Holder = ledger::Holder;

inline constexpr const char* kNoBatch = "库存批次不存在";
inline constexpr const char* kNoDrug = "药品不存在";

struct Side {
  Holder holder;
  const char* docKind;    // the document kind of the stores: "pharmacy" or "warehouse"
  const char* idField;    // the filter and row field naming the store
  const char* nameField;  // the store's name in its document and on the row
};
inline constexpr Side kPharmacy{Holder::Pharmacy, "pharmacy", "pharmacyId", "pharmacyName"};
inline constexpr Side kWarehouse{Holder::Warehouse, "warehouse", "warehouseId", "warehouseName"};

std::string trimmed(std::string s);
std::string upperAscii(std::string s);

// The record part of the keyword condition on goods alias g: a code, a barcode, a prefix of the
// pinyin initials or a part of a name. Appends its arguments.
std::string keywordRecordMatch(const std::string& keyword, std::vector<svc::Value>& args);

// The keyword condition on goods alias g and batch alias b: the record part, or a trace code the
// batch holds. Appends its arguments.
std::string keywordWhere(const std::string& keyword, std::vector<svc::Value>& args);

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

// The columns of a batch row (InventoryBatch) with its drug record's, on b and g.
extern const char* const kBatchSelect;

// The unit model of the record columns from `first` on (min, unit, max, min and max conversion).
ledger::Units unitsAt(const svc::Query& q, int first);

// The drug record's part of a row: its body's display fields and its unit model.
void putRecord(Json& row, const std::string& projectCode, const std::string& body, const ledger::Units& u,
               std::int64_t split);

// One batch as the stock screens read it (InventoryBatch), from a row of kBatchSelect.
Json batchRow(const svc::Query& q, const Side& side, StoreNames& names);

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

// The same row as JSON text, byte for byte what dumping batchRow writes.
void appendBatchRow(JsonWriter& out, const svc::Query& q, const Side& side, StoreNames& names);

// The optional id filter of a query; refusal when present and not a positive whole number.
std::variant<std::int64_t, Response> idFilter(const Request& req, const char* name, const char* invalid);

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
                        std::int64_t offset, std::int64_t pageSize);

// Where a page deep in a list without a keyword starts: the first record whose batches reach the
// offset and how many of its batches come before the page, by the kept figures of the record
// blocks and then of the block's records. nullopt when the offset is past the batches.
struct PageStart {
  std::int64_t goodsId = 0, skip = 0;
};
std::optional<PageStart> deepPageStart(svc::Db& db, const Identity& who, const StockFilters& f,
                                       std::int64_t offset);

// From this offset on a page seeks its first record by the kept figures; before it the index walk
// costs less than the seek.
inline constexpr std::int64_t kSeekFrom = 100;

// The batch changes of the drug management and current-stock pages (stock_changes.cpp).
Response adjustPrice(App& app, const Request& req, const Identity& who);
Response updateExpireTime(App& app, const Request& req, const Identity& who);
Response changeStatus(App& app, const Request& req, const Identity& who);

}  // namespace business::stock

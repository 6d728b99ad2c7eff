// The retail orders of the seed: read once at start, their dates made from the day offsets.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "drgview/drgview.h"

namespace drgview {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// A day offset further back than a year is a slip in the seed, not a demo order.
constexpr int kOldestDay = -366;
// traceCount reads at most four digits after the "*", so one code can account for a quantity up to
// this same limit. With a price of at most 100000000 fen, a line stays at or below 999,900,000,000
// fen, far inside 64 bits.
constexpr std::int64_t kMaxQuantity = 9999;

struct Batch {
  std::string batchNo, produceDate, expiryDate;
};

// Prices stay in whole fen so that sums are exact; money turns them into text only for output. An
// empty tracePrefix means the drug carries no trace codes, and orderLine then refuses any code
// listed for it.
struct Drug {
  std::string code, name, spec, manufacturer, approvalNo, unit, physicType, tracePrefix;
  std::int64_t priceFen = 0;
  std::vector<Batch> batches;
};

// The parser runs with exceptions off and marks bad input as discarded, so the error raised here
// can name the file.
Json readJson(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("seed file missing: " + file.string());
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("seed file is not JSON: " + file.string());
  return j;
}

// An absent field and one of another type fail alike, but an empty string passes: a caller that
// needs content checks for it itself. The error names just the field; the catch blocks of the
// loaders add the file and the entry's position.
std::string text(const Json& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end() || !it->is_string()) throw std::runtime_error(std::string("missing text field ") + name);
  return it->get<std::string>();
}

// Both bounds are inclusive. The type is tested before the value is read, so 2.0, a floating
// number to the JSON library, is refused rather than rounded.
std::int64_t whole(const Json& o, const char* name, std::int64_t low, std::int64_t high) {
  auto it = o.find(name);
  if (it == o.end() || !it->is_number_integer() || it->get<std::int64_t>() < low ||
      it->get<std::int64_t>() > high)
    throw std::runtime_error(std::string("field ") + name + " is not a whole number from " +
                             std::to_string(low) + " to " + std::to_string(high));
  return it->get<std::int64_t>();
}

// False for the empty string, so traceCount also refuses an entry that ends in a bare "*".
bool digitsOnly(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A trace code entry: the code (20 to 40 digits), then "*" and the packages it stands for when
// more than one. Returns that count, 0 when the entry is malformed.
std::int64_t traceCount(const std::string& entry) {
  auto star = entry.find('*');
  // Without a star, find gives npos and substr takes the whole entry.
  std::string code = entry.substr(0, star);
  if (code.size() < 20 || code.size() > 40 || !digitsOnly(code)) return 0;
  if (star == std::string::npos) return 1;
  std::string count = entry.substr(star + 1);
  // Refusing a leading zero also refuses "*0", which keeps 0 free as the mark of a malformed
  // entry. Four digits at most keep stoll in range.
  if (!digitsOnly(count) || count.size() > 4 || count[0] == '0') return 0;
  return std::stoll(count);
}

// 5 gives "0.05" and 12345 gives "123.45". The amount must not be negative, since the remainder
// would then carry its own minus sign; prices from 0 and quantities from 1 ensure that.
std::string money(std::int64_t fen) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(fen / 100),
                static_cast<long long>(fen % 100));
  return buf;
}

std::map<std::string, Drug> readDrugs(const fs::path& file) {
  Json j = readJson(file);
  if (!j.is_object() || !j.contains("drugs") || !j["drugs"].is_array())
    throw std::runtime_error(file.string() + ": expected {\"drugs\": [...]}");
  std::map<std::string, Drug> drugs;
  // Counted from 1, so an error can point at an entry even when its code is what is missing.
  std::size_t n = 0;
  for (const Json& d : j["drugs"]) {
    ++n;
    try {
      if (!d.is_object()) throw std::runtime_error("not an object");
      // The values must stand in the order of Drug's members. Braces evaluate them left to right,
      // so the first bad field in this order is the one reported.
      Drug drug{text(d, "code"),
                text(d, "name"),
                text(d, "spec"),
                text(d, "manufacturer"),
                text(d, "approvalNo"),
                text(d, "unit"),
                text(d, "physicType"),
                d.value("traceCodePrefix", std::string()),
                whole(d, "priceFen", 0, 100000000),
                {}};
      if (!drug.tracePrefix.empty() && (drug.tracePrefix.size() != 7 || !digitsOnly(drug.tracePrefix)))
        throw std::runtime_error("traceCodePrefix must be 7 digits");
      // contains comes first because indexing a const JSON object by an absent key is not allowed.
      if (!d.contains("batches") || !d["batches"].is_array() || d["batches"].empty())
        throw std::runtime_error("no batches");
      for (const Json& b : d["batches"]) {
        if (!b.is_object()) throw std::runtime_error("a batch is not an object");
        drug.batches.push_back({text(b, "batchNo"), text(b, "produceDate"), text(b, "expiryDate")});
      }
      // emplace keeps the earlier drug and reports false for a repeated code, which would
      // otherwise vanish silently.
      if (!drugs.emplace(drug.code, drug).second) throw std::runtime_error("code listed twice");
    } catch (const std::exception& e) {
      // This also catches the JSON library's own exceptions, such as the one for a traceCodePrefix
      // that is not text.
      throw std::runtime_error(file.string() + ": drug " + std::to_string(n) + ": " + e.what());
    }
  }
  return drugs;
}

// One line of an order as the list carries it; quantity and trace codes checked against the drug.
Json orderLine(const Json& l, const std::map<std::string, Drug>& drugs, std::vector<std::string>& codes) {
  if (!l.is_object()) throw std::runtime_error("a line is not an object");
  auto drugIt = drugs.find(text(l, "drug"));
  if (drugIt == drugs.end()) throw std::runtime_error("unknown drug " + text(l, "drug"));
  const Drug& drug = drugIt->second;
  std::string batchNo = text(l, "batchNo");
  auto batch = std::find_if(drug.batches.begin(), drug.batches.end(),
                            [&](const Batch& b) { return b.batchNo == batchNo; });
  if (batch == drug.batches.end()) throw std::runtime_error("drug " + drug.code + " has no batch " + batchNo);
  std::int64_t quantity = whole(l, "quantity", 1, kMaxQuantity);
  // Kept apart from codes, which gathers the codes of the whole order over its lines.
  std::vector<std::string> lineCodes;
  // Trace codes are optional, and without the field the quantity stands unchecked. Once the field
  // is there its counts must add up: quantity 12 fits one code with "*10" and two plain ones,
  // while an empty list fails because quantity is at least 1.
  if (l.contains("traceCodes")) {
    if (!l["traceCodes"].is_array()) throw std::runtime_error("traceCodes is not a list");
    std::int64_t counted = 0;
    for (const Json& c : l["traceCodes"]) {
      // An entry that is not text becomes "", which traceCount refuses, so it is reported as
      // malformed.
      std::string entry = c.is_string() ? c.get<std::string>() : "";
      std::int64_t count = traceCount(entry);
      if (count == 0) throw std::runtime_error("malformed trace code " + c.dump());
      // rfind from position 0 is a starts-with test. An empty prefix would match every code, hence
      // its own check.
      if (drug.tracePrefix.empty() || entry.rfind(drug.tracePrefix, 0) != 0)
        throw std::runtime_error("trace code " + entry + " is not one of drug " + drug.code);
      counted += count;
      lineCodes.push_back(entry);
    }
    // Every package handed out was scanned: the codes account for the whole quantity.
    if (counted != quantity)
      throw std::runtime_error("trace codes of drug " + drug.code + " count " + std::to_string(counted) +
                               ", not the quantity");
  }
  std::string joined;
  for (const auto& c : lineCodes) joined += (joined.empty() ? "" : ",") + c;
  codes.insert(codes.end(), lineCodes.begin(), lineCodes.end());
  return Json{{"drugCode", drug.code},
              {"drugName", drug.name},
              {"spec", drug.spec},
              {"manufacturer", drug.manufacturer},
              {"approvalNo", drug.approvalNo},
              {"batchNo", batch->batchNo},
              {"produceDate", batch->produceDate},
              {"expiryDate", batch->expiryDate},
              {"quantity", quantity},
              {"unit", drug.unit},
              {"price", money(drug.priceFen)},
              {"amount", money(drug.priceFen * quantity)},
              {"traceCodes", joined}};
}

// An order before it has its bill number, which depends on its place after sorting. index is its
// position in the seed, from 1.
struct Parsed {
  std::string time;  // "YYYY-MM-DD HH:mm:ss"
  std::size_t index;
  Json row;
};

}  // namespace

// The text comes back unchanged. Its fixed width, largest unit first, makes plain string
// comparison chronological, and the sorting and range filters rely on that.
std::optional<std::string> readTime(const std::string& text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  // The positions left out are the five separators checked above; after this loop stoi meets
  // digits only.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  auto num = [&](std::size_t at, std::size_t len) { return std::stoi(text.substr(at, len)); };
  // Building the date checks nothing; ok() below refuses days such as 2026-02-30. Year 0 counts as
  // valid in chrono, so it needs its own test.
  year_month_day date{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))},
                      day{static_cast<unsigned>(num(8, 2))}};
  if (!date.ok() || num(0, 4) < 1 || num(11, 2) > 23 || num(14, 2) > 59 || num(17, 2) > 59)
    return std::nullopt;
  return text;
}

year_month_day localToday() {
  // tm counts years from 1900 and months from 0, hence the additions below.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                        day{static_cast<unsigned>(local.tm_mday)}};
}

std::vector<RetailOrder> loadRetailOrders(const fs::path& seedDir, year_month_day today) {
  const auto drugs = readDrugs(seedDir / "drugs.json");
  const fs::path file = seedDir / "orders.json";
  Json j = readJson(file);
  if (!j.is_object() || !j.contains("orders") || !j["orders"].is_array())
    throw std::runtime_error(file.string() + ": expected {\"orders\": [...]}");
  std::vector<Parsed> parsed;
  // Shared by all orders, since a trace code may appear once in the whole seed.
  std::set<std::string> seenCodes;
  for (const Json& o : j["orders"]) {
    // parsed grows by one per good order and a bad one ends the load, so this is the order's
    // position from 1.
    std::size_t n = parsed.size() + 1;
    try {
      if (!o.is_object()) throw std::runtime_error("not an object");
      auto offset = static_cast<int>(whole(o, "day", kOldestDay, 0));
      // Counting in sys_days carries over month ends: 2026-03-03 with offset -3 gives 2026-02-28.
      year_month_day date{sys_days{today} + days{offset}};
      char dateText[48];
      std::snprintf(dateText, sizeof dateText, "%04d-%02u-%02u", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
      auto time = readTime(std::string(dateText) + " " + text(o, "time"));
      if (!time) throw std::runtime_error("time is not HH:mm:ss");
      if (!o.contains("lines") || !o["lines"].is_array() || o["lines"].empty())
        throw std::runtime_error("no lines");
      Json lines = Json::array();
      std::vector<std::string> codes;
      std::int64_t totalFen = 0;
      for (const Json& l : o["lines"]) {
        lines.push_back(orderLine(l, drugs, codes));
        // orderLine has to run first: it proves that the drug exists and the quantity is a whole
        // number, so these lookups cannot fail.
        totalFen += drugs.at(l["drug"].get<std::string>()).priceFen * l["quantity"].get<std::int64_t>();
      }
      std::string traceCodes;
      for (const auto& c : codes) {
        // The count suffix is cut off before comparing, so a code and the same code with "*5"
        // clash, within one order as well as between two.
        if (!seenCodes.insert(c.substr(0, c.find('*'))).second)
          throw std::runtime_error("trace code used twice: " + c);
        traceCodes += (traceCodes.empty() ? "" : ",") + c;
      }
      auto num = [&](std::size_t at, std::size_t len) { return std::stoi(time->substr(at, len)); };
      Json row = {
          {"userName", text(o, "userName")},
          {"userTel", text(o, "userTel")},
          {"source", "his"},
          {"status", whole(o, "status", 0, 1)},
          {"dispenseStatus", whole(o, "dispenseStatus", 0, 2)},
          {"billTime", Json::array({num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)})},
          {"physicType", text(o, "physicType")},
          {"medicDoctor", text(o, "medicDoctor")},
          {"medicDispenser", text(o, "medicDispenser")},
          {"traceCodes", traceCodes},
          {"totalAmount", money(totalFen)},
          {"details", std::move(lines)}};
      if (row["userName"].get<std::string>().empty()) throw std::runtime_error("userName is empty");
      parsed.push_back({*time, n, std::move(row)});
    } catch (const std::exception& e) {
      throw std::runtime_error(file.string() + ": order " + std::to_string(n) + ": " + e.what());
    }
  }
  // The index settles equal times, because std::sort may swap equals and the bill numbers below
  // follow this order.
  std::sort(parsed.begin(), parsed.end(), [](const Parsed& a, const Parsed& b) {
    return std::tie(a.time, a.index) < std::tie(b.time, b.index);
  });
  // The bill numbers of the outside system: the date and the order's place in its day.
  std::vector<RetailOrder> orders;
  orders.reserve(parsed.size());
  std::string lastDate;
  int seq = 0;
  for (auto& p : parsed) {
    std::string date = p.time.substr(0, 4) + p.time.substr(5, 2) + p.time.substr(8, 2);
    // Relies on the sort, which puts the orders of one day side by side. Two orders on 2026-02-28
    // get HIS202602280001 and HIS202602280002, and the next date starts at 0001 again.
    seq = date == lastDate ? seq + 1 : 1;
    lastDate = date;
    char number[16];
    std::snprintf(number, sizeof number, "%04d", seq);
    Json row = {{"id", "HIS" + date + number}, {"billType", "LS" + date + number}};
    row.update(p.row);
    orders.push_back({p.time, std::move(row)});
  }
  return orders;
}

}  // namespace drgview

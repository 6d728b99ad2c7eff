// The opening sheet's form: its lines and their trace codes read and checked against the drug
// records, and the lines written.
#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "pharmacy/pharmacy.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/opening_parts.h"
#include "stock/stock.h"

namespace business::opening {

using svc::fail;
using svc::ok;

// Turns one line's trace code list into Codes, stopping at the first entry that does not hold. row
// is the prefix readLine builds for its messages, and units must already be those of the drug,
// since fullPack of them is both the default and the upper limit of what a package holds.
std::variant<std::vector<Code>, Response> readCodes(const Json& list, const ledger::Units& units,
                                                    const std::string& row) {
  std::vector<Code> out;
  // A null list is a line without codes, not an error; any other value that is not an array is
  // refused.
  if (list.is_null()) return out;
  if (!list.is_array()) return badRequest("参数类型错误");
  if (list.size() > kMaxCodesPerLine) return badRequest(row + "追溯码过多");
  for (const auto& entry : list) {
    Code c;
    if (entry.is_string()) {
      c.traceCode = entry.get<std::string>();
      c.num = fullPack(units);
      // writeLines binds one value for each of kPlatformFields, so a code given as a bare string
      // still needs an empty text in each place; an empty vector would leave its insert short of
      // arguments.
      c.platform.assign(std::size(kPlatformFields), "");
    } else if (entry.is_object()) {
      Fields f(entry);
      c.traceCode = f.text("traceCode", (row + "追溯码不能为空").c_str(), kTraceCodeMaxLength, "追溯码过长");
      c.createdAt = f.text("createdAt", nullptr, 32);
      for (const auto& p : kPlatformFields) c.platform.push_back(f.text(p.name, nullptr, 200));
      if (auto e = f.error()) return *e;
      // A package holds 0 .. a full pack; a stock the dialog left unset is the full pack.
      auto n = entry.contains("num") ? svc::asInt(entry["num"]) : std::nullopt;
      // With a full pack of 24, a num of 30 becomes 24, -3 becomes 0, and a missing or unreadable
      // num becomes 24. Out-of-range numbers are thus pulled in, not refused.
      c.num = n ? std::clamp<std::int64_t>(*n, 0, fullPack(units)) : fullPack(units);
      c.manual = entry.contains("manual") && entry["manual"].is_boolean() && entry["manual"].get<bool>();
    } else {
      return badRequest("参数类型错误");
    }
    // The bare string has passed no length check yet, so both bounds are tested here for the two
    // forms of entry. The table's CHECK on trace_code has the same 20 and 64. The message quotes
    // at most 64 bytes of the code.
    if (c.traceCode.size() < kTraceCodeMinLength || c.traceCode.size() > kTraceCodeMaxLength)
      return badRequest(row + "追溯码 " + c.traceCode.substr(0, kTraceCodeMaxLength) + " 不是有效的追溯码");
    if (c.createdAt.empty()) c.createdAt = nowText();
    out.push_back(std::move(c));
  }
  return out;
}

// Builds one checked line, or the refusal of the first rule it breaks. The steps depend on each
// other: the drug record gives the units, the units give the quantity and the packages' limits,
// and the line total comes last because it needs the counts and prices in place.
std::variant<FormLine, Response> readLine(svc::Db& db, const SheetForm& form, bool chineseStore,
                                          const Json& line, std::size_t index) {
  const std::string row = "第" + std::to_string(index + 1) + "行，";
  auto refuse = [&](const std::string& what) { return badRequest(row + what); };
  if (!line.is_object()) return badRequest("参数类型错误");
  Fields f(line);
  std::int64_t goodsId = 0;
  // projectId goes before id because the detail answers both for a line: there id is the line's
  // own row and projectId the drug. A line sent back from the detail must not have its row id
  // taken for a drug.
  if (f.has("projectId"))
    goodsId = f.id("projectId", (row + "药品不能为空").c_str());
  else
    goodsId = f.id("id", (row + "药品不能为空").c_str());
  const std::string enterprise = f.text("enterprise", nullptr, 200);
  const std::string unit = f.text("unit", nullptr, 32);
  const char* badCount = "入库数量格式错误";
  // The counts stay Json so that a missing one can be told from a number. Their order (big
  // package, counted unit, minimum unit) is the order of names and parts below; the three arrays
  // must change together.
  const Json counts[3] = {f.amount("stockInMaxNum", (row + badCount).c_str(), false, Fields::kMaxCount),
                          f.amount("stockInNum", (row + badCount).c_str(), false, Fields::kMaxCount),
                          f.amount("stockInMinNum", (row + badCount).c_str(), false, Fields::kMaxCount)};
  const Json prices[3] = {
      f.amount("purchasePrice", (row + "进价格式错误").c_str(), false, Fields::kMaxPrice),
      f.amount("retailPrice", (row + "售价格式错误").c_str(), false, Fields::kMaxPrice),
      f.amount("splitPrice", (row + "拆零售价格式错误").c_str(), false, Fields::kMaxPrice)};
  const std::string batchNo = f.text("batchNo", nullptr, 64, "批号过长");
  std::string dates[2] = {f.text("startTime", nullptr, 32), f.text("endTime", nullptr, 32)};
  const Json codes = f.list("traceCodeList");
  if (auto e = f.error()) return *e;

  FormLine l;
  {
    // The row is fetched by id alone and then compared with the form's merchant and institution,
    // so another institution's drug gets the same answer as one that does not exist.
    auto g = db.query(
        "SELECT project_code, merchant_id, store_id, body, project_type, project_name, split "
        "FROM goods WHERE id = ?",
        {goodsId});
    if (!g.next() || g.integer(1) != form.merchantId || g.integer(2) != form.storeId)
      return refuse("药品不存在");
    // With exceptions off, a body that does not parse becomes a discarded value, which is not an
    // object and is refused here instead of throwing.
    const Json record = Json::parse(g.text(3), nullptr, false);
    if (!record.is_object()) return refuse("药品不存在");
    // Only the DrugSnapshot part of the line is assigned; the counts, prices and codes keep their
    // defaults. It replaces the whole snapshot, so it has to come before the columns and the units
    // are set.
    static_cast<documents::DrugSnapshot&>(l) = documents::snapshotOf(goodsId, record, g.text(4));
    // The table's columns rule over the body for the code, the name and the split flag.
    l.projectCode = g.text(0);
    l.projectName = g.text(5);
    l.split = g.integer(6) != 0;
  }
  l.units = ledger::unitsOf(db, goodsId);
  if (!enterprise.empty()) l.enterprise = enterprise;
  if (chineseStore && l.chineseMedicine && l.enterprise.empty()) return refuse("厂家不能为空");

  // The pharmacy counts in the record's unit; the warehouse may choose another of its units.
  l.countUnit = unit.empty() ? l.units.unit : unit;
  if (l.countUnit.empty()) return refuse("单位不能为空");
  if (!ledger::perUnit(l.units, l.countUnit)) return refuse("单位不是该药品的单位");

  const std::string names[3] = {l.units.maxUnit, l.countUnit, l.units.minUnit};
  std::int64_t* parts[3] = {&l.maxNum, &l.num, &l.minNum};
  // Example: a count of 2.5 arrives as 2500; with 10 base units per unit it adds 2500 * 10 / 1000
  // = 25. The sum is 128 bits wide so that the products can be compared with the bound before they
  // are narrowed.
  __int128 quantity = 0;
  for (int i = 0; i < 3; ++i) {
    if (counts[i].is_null()) continue;
    auto count = countOf(counts[i]);
    if (!count) return refuse(badCount);
    // A zero is skipped before its unit is looked up, so an editor may send 0 big packages for a
    // drug that has no big package. A count other than zero in a unit the drug lacks is refused
    // below.
    if (*count == 0) continue;
    // Counts are thousandths: 3000 is three whole units and passes, 2500 leaves 500 and is
    // accepted for Chinese medicine only.
    if (!l.chineseMedicine && *count % kCountScale != 0) return refuse("入库数量须为整数");
    auto per = names[i].empty() ? std::nullopt : ledger::perUnit(l.units, names[i]);
    if (!per) return refuse(badCount);
    *parts[i] = *count;
    quantity += static_cast<__int128>(*count) * *per / kCountScale;
  }
  if (quantity <= 0) return refuse("入库数量不能为空");
  if (quantity > kMaxBaseQuantity) return refuse(badCount);
  l.quantity = static_cast<std::int64_t>(quantity);

  if (prices[0].is_null()) return refuse("进价不能为空");
  if (prices[1].is_null()) return refuse("售价不能为空");
  std::int64_t* priceOut[3] = {&l.purchasePrice, &l.retailPrice, &l.splitPrice};
  for (int i = 0; i < 3; ++i) {
    // Only the split price gets here as null, the other two having been refused above; it then
    // stays 0.
    if (prices[i].is_null()) continue;
    auto scaled = ledger::scaledPrice(prices[i]);
    if (!scaled) return refuse(i == 0 ? "进价格式错误" : i == 1 ? "售价格式错误" : "拆零售价格式错误");
    *priceOut[i] = *scaled;
  }

  // A herb of a Chinese-medicine store may come without batch and dates; every other drug names them.
  const bool datesOptional = chineseStore || l.chineseMedicine;
  if (!datesOptional && batchNo.empty()) return refuse("生产批号不能为空");
  const char* dateNames[2] = {"生产日期", "有效日期"};
  for (int i = 0; i < 2; ++i) {
    // An empty date that is allowed stays empty text. A date that is given must be readable even
    // where dates are optional, and is kept in the form dateOf returns.
    if (dates[i].empty()) {
      if (!datesOptional) return refuse(std::string(dateNames[i]) + "不能为空");
      continue;
    }
    auto day = dateOf(dates[i]);
    if (!day) return refuse(std::string(dateNames[i]) + "格式错误");
    dates[i] = *day;
  }
  l.batchNo = batchNo;
  l.startTime = dates[0];
  l.endTime = dates[1];

  auto read = readCodes(codes, l.units, row);
  if (auto* r = std::get_if<Response>(&read)) return *r;
  l.codes = std::move(std::get<std::vector<Code>>(read));
  const auto total = lineTotal(l);
  if (!total) return refuse(badCount);
  l.total = *total;
  return l;
}

std::variant<SheetForm, Response> readForm(App& app, svc::Db& db, const Identity& who, const Json& body) {
  Fields f(body);
  SheetForm form;
  form.merchantId = who.merchantId;
  form.storeId = who.storeId;
  // The institution starts as the caller's own and may be named by the form, but a different one
  // is refused further down. The merchant comes from the identity alone.
  if (f.has("merchantStoreId")) form.storeId = f.id("merchantStoreId", "请选择机构");
  const std::int64_t type =
      f.has("pharmacyWarehouseType") ? f.integer("pharmacyWarehouseType", "参数错误", 1, 2) : std::int64_t{1};
  const bool pharmacy = type == 1;
  form.holder = pharmacy ? ledger::Holder::Pharmacy : ledger::Holder::Warehouse;
  form.holderId = f.id("pharmacyWarehouseId", pharmacy ? "请选择入库药房" : "请选择入库仓库");
  form.supplierId = f.id("supplierId", "请选择供货商");
  form.remark = f.text("remark", nullptr, 500, "备注过长");
  const Json lines = f.list("projectList");
  if (auto e = f.error()) return *e;
  // Sheets are written in the institution the caller works in now, which the token vouches for.
  if (!who.hasStore(form.storeId) || form.storeId != who.storeId) return fail(403, "无权访问该机构");
  if (lines.size() > kMaxLines) return badRequest("入库明细过多");

  auto place =
      app.docs().get(pharmacy ? "pharmacy" : "warehouse", {who.merchantId, form.storeId}, form.holderId);
  if (!place) return badRequest(pharmacy ? "入库药房不存在" : "入库仓库不存在");
  form.holderName = textOf(*place, pharmacy ? "pharmacyName" : "warehouseName");
  const bool chineseStore = textOf(*place, pharmacy ? "category" : "warehouseType") == "2";
  auto supplier = app.docs().get("provider", who.merchantScope(), form.supplierId);
  if (!supplier) return badRequest("供货商不存在");
  form.supplierName = textOf(*supplier, "providerName");

  // The set spans the whole sheet, so a code repeated on two different lines is caught as well as
  // one repeated within a line. The table's UNIQUE (sheet_id, trace_code) would otherwise fail the
  // insert.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto got = readLine(db, form, chineseStore, lines[i], i);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    FormLine& l = std::get<FormLine>(got);
    for (const auto& c : l.codes) {
      if (!seen.insert(c.traceCode).second) return badRequest("追溯码 " + c.traceCode + " 重复录入");
      auto held = db.query("SELECT 1 FROM inventory_trace_code WHERE trace_code = ?", {c.traceCode});
      if (held.next()) return badRequest("追溯码 " + c.traceCode + " 已在库存中");
    }
    const auto sum = Fields::addFen(form.total, l.total);
    if (!sum) return badRequest("单据金额过大");
    form.total = *sum;
    form.lines.push_back(std::move(l));
  }
  if (pharmacy)
    if (auto missing = documents::missingSpecs(form.lines)) return badRequest(*missing);
  return form;
}

// Adds the form's lines to a sheet and sets its total. It removes nothing, and numbering starts at
// 1, so a sheet that already has lines must go through clearLines first or UNIQUE (sheet_id,
// line_no) is violated.
void writeLines(svc::Db& db, std::int64_t sheetId, const SheetForm& form) {
  std::string codeColumns = "sheet_id, line_id, trace_code, num, manual, created_at";
  std::string marks = "?, ?, ?, ?, ?, ?";
  // Columns and marks grow in one loop so that they stay equal in number: 6 fixed and 18 platform
  // columns make 24. The values bound below follow the same order.
  for (const auto& p : kPlatformFields) {
    codeColumns += std::string(", ") + p.column;
    marks += ", ?";
  }
  const std::string insertCode =
      "INSERT INTO opening_trace_code (" + codeColumns + ") VALUES (" + marks + ")";
  std::int64_t lineNo = 0;
  for (const auto& l : form.lines) {
    // An opening line always stores a max_conversion (1 without a big package).
    documents::insertLine(db, "opening_line", {{"sheet_id", sheetId}, {"line_no", ++lineNo}}, l,
                          documents::NoBigPack::One,
                          {{"count_unit", l.countUnit},
                           {"max_num", l.maxNum},
                           {"num", l.num},
                           {"min_num", l.minNum},
                           {"quantity", l.quantity},
                           {"purchase_price", l.purchasePrice},
                           {"retail_price", l.retailPrice},
                           {"split_price", l.splitPrice},
                           {"total_price", l.total},
                           {"batch_no", l.batchNo},
                           {"start_time", l.startTime},
                           {"end_time", l.endTime}});
    // Taken before the codes are inserted, since each of those inserts changes the last id.
    const std::int64_t lineId = db.lastInsertId();
    for (const auto& c : l.codes) {
      std::vector<svc::Value> args = {sheetId,    lineId, c.traceCode, c.num, std::int64_t{c.manual},
                                      c.createdAt};
      for (const auto& v : c.platform) args.emplace_back(v);
      db.run(insertCode, args);
    }
  }
  db.run("UPDATE opening_sheet SET total_price = ?, updated_at = ? WHERE id = ?",
         {form.total, nowText(), sheetId});
}

// The codes go first because they reference the lines. The sheet's row stays, with its old total
// until writeLines sets the new one.
void clearLines(svc::Db& db, std::int64_t sheetId) {
  db.run("DELETE FROM opening_trace_code WHERE sheet_id = ?", {sheetId});
  db.run("DELETE FROM opening_line WHERE sheet_id = ?", {sheetId});
}

}  // namespace business::opening

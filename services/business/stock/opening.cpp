// Opening area: a store's opening stock sheets (期初入库, "QC" numbers). A sheet is saved (0),
// submitted (1) and approved (2) or rejected (3, editable again); the approval writes the stock-in
// document of the sheet through documents::write, one new batch per line holding the line's trace
// codes. Sheets, lines and codes are relational rows; counts are thousandths of their unit, unit
// prices 1/10000 yuan and amounts fen, every amount recomputed here from prices and counts.
#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "pharmacy/pharmacy.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/stock.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

constexpr std::int64_t kCountScale = 1000;  // counts of the form are thousandths of their unit
constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxCodesPerLine = 5000;
constexpr std::size_t kTraceCodeMinLength = 20;
constexpr std::size_t kTraceCodeMaxLength = 64;
// Counts beyond this many minimum units are no store's stock; the bound keeps products in range.
constexpr __int128 kMaxBaseQuantity = static_cast<__int128>(1'000'000'000'000) * ledger::kQuantityScale;

enum class Status : std::int64_t { Saved = 0, Submitted = 1, Approved = 2, Rejected = 3 };

const char* statusName(std::int64_t s) {
  static const char* const names[] = {"待提交", "待审核", "审核通过", "驳回"};
  return s >= 0 && s <= 3 ? names[s] : "";
}

// The platform's fields an opening code keeps, as the resolve answers them: JSON name and column.
struct PlatformField {
  const char* name;
  const char* column;
};
constexpr PlatformField kPlatformFields[] = {
    {"produceBatchNo", "produce_batch_no"},
    {"produceDate", "produce_date"},
    {"validEndDate", "valid_end_date"},
    {"packageSpec", "package_spec"},
    {"prepnSpec", "prepn_spec"},
    {"codeLevel", "code_level"},
    {"physicName", "physic_name"},
    {"productEntName", "product_ent_name"},
    {"prodName", "prod_name"},
    {"prepnAmount", "prepn_amount"},
    {"preparationsUnit", "preparations_unit"},
    {"pkgUnitDesc", "pkg_unit_desc"},
    {"leastPrepnAmount", "least_prepn_amount"},
    {"leastPkgAmount", "least_pkg_amount"},
    {"pkgAmount", "pkg_amount"},
    {"approvalNo", "approval_no"},
    {"prepnTypeDesc", "prepn_type_desc"},
    {"physicTypeName", "physic_type_name"},
};

struct Code {
  std::string traceCode;
  std::int64_t num = 0;  // what is left of the package, in minimum units
  std::string createdAt;
  bool manual = false;
  std::vector<std::string> platform;  // in the order of kPlatformFields
};

// One line of the form, checked against the drug record it names.
struct FormLine {
  std::int64_t goodsId = 0;
  std::string projectCode, projectName, productName, spec, codeTrustSpec, dosageForm, approval, enterprise;
  ledger::Units units;
  bool split = false, chineseMedicine = false;
  std::string countUnit;                         // the unit stockInNum and the purchase price are in
  std::int64_t maxNum = 0, num = 0, minNum = 0;  // thousandths of maxUnit, countUnit, minUnit
  std::int64_t quantity = 0;                     // base quantity
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0;
  std::int64_t total = 0;  // fen
  std::string batchNo, startTime, endTime;
  std::vector<Code> codes;
};

// The writable fields of the editor's form. Number, status, amounts, audit fields and the linked
// stock-in are the server's and never read from it.
struct SheetForm {
  std::int64_t merchantId = 0, storeId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t holderId = 0;
  std::string holderName;
  std::int64_t supplierId = 0;
  std::string supplierName, remark;
  std::vector<FormLine> lines;
  std::int64_t total = 0;  // fen
};

struct Sheet {
  std::int64_t id = 0, merchantId = 0, storeId = 0, holderId = 0, supplierId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::string code, holderName, supplierName, remark;
  Status status = Status::Saved;
};

std::optional<Sheet> readSheet(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT id, merchant_id, store_id, holder_type, holder_id, supplier_id, code, holder_name, "
      "supplier_name, remark, status FROM opening_sheet WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  Sheet s;
  s.id = q.integer(0);
  s.merchantId = q.integer(1);
  s.storeId = q.integer(2);
  s.holder = static_cast<ledger::Holder>(q.integer(3));
  s.holderId = q.integer(4);
  s.supplierId = q.isNull(5) ? 0 : q.integer(5);
  s.code = q.text(6);
  s.holderName = q.text(7);
  s.supplierName = q.text(8);
  s.remark = q.text(9);
  s.status = static_cast<Status>(q.integer(10));
  return s;
}

// A date of the form: "YYYY-MM-DD", or a time whose first ten characters are one.
std::optional<std::string> dateOf(const std::string& s) {
  if (s.size() < 10) return std::nullopt;
  std::string d = s.substr(0, 10);
  for (std::size_t i = 0; i < d.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? d[i] != '-' : (d[i] < '0' || d[i] > '9')) return std::nullopt;
  }
  return d;
}

// A count of the form (a number or decimal text) in thousandths; nullopt when it is not one.
// Counts share the 1/10000 reader of prices and must not use its fourth decimal.
std::optional<std::int64_t> countOf(const Json& v) {
  auto scaled = ledger::scaledPrice(v);
  if (!scaled || *scaled % 10 != 0) return std::nullopt;
  return *scaled / 10;
}

using ledger::countJson;

Json fenJson(std::int64_t fen) { return ledger::priceJson(fen * 100); }

std::int64_t divideHalfUp(__int128 numerator, __int128 denominator) {
  if (numerator <= 0 || denominator <= 0) return 0;
  return static_cast<std::int64_t>((numerator + denominator / 2) / denominator);
}

// The line amount in fen: the price per counted unit times the line's whole quantity in that unit
// (big packages, packs and minimum units together), rounded once, half up.
std::int64_t lineTotal(const FormLine& l) {
  const auto per = ledger::perUnit(l.units, l.countUnit);
  if (!per) return 0;
  return divideHalfUp(static_cast<__int128>(l.purchasePrice) * l.quantity, static_cast<__int128>(*per) * 100);
}

// A price per counted unit as a price per the record's unit, which batches and documents keep.
std::int64_t perRecordUnit(const FormLine& l, std::int64_t price) {
  const auto count = ledger::perUnit(l.units, l.countUnit);
  const auto unit = ledger::perUnit(l.units, l.units.unit.empty() ? l.units.minUnit : l.units.unit);
  if (!count || !unit || *count == *unit) return price;
  return divideHalfUp(static_cast<__int128>(price) * *unit, *count);
}

// What a package of the line holds at most, in minimum units.
std::int64_t fullPack(const ledger::Units& u) { return u.minConversion > 1 ? u.minConversion : 1; }

std::variant<std::vector<Code>, Response> readCodes(const Json& list, const ledger::Units& units,
                                                    const std::string& row) {
  std::vector<Code> out;
  if (list.is_null()) return out;
  if (!list.is_array()) return badRequest("参数类型错误");
  if (list.size() > kMaxCodesPerLine) return badRequest(row + "追溯码过多");
  for (const auto& entry : list) {
    Code c;
    if (entry.is_string()) {
      c.traceCode = entry.get<std::string>();
      c.num = fullPack(units);
      c.platform.assign(std::size(kPlatformFields), "");
    } else if (entry.is_object()) {
      Fields f(entry);
      c.traceCode = f.text("traceCode", (row + "追溯码不能为空").c_str(), kTraceCodeMaxLength, "追溯码过长");
      c.createdAt = f.text("createdAt", nullptr, 32);
      for (const auto& p : kPlatformFields) c.platform.push_back(f.text(p.name, nullptr, 200));
      if (auto e = f.error()) return *e;
      // A package holds 0 .. a full pack; a stock the dialog left unset is the full pack.
      auto n = entry.contains("num") ? svc::asInt(entry["num"]) : std::nullopt;
      c.num = n ? std::clamp<std::int64_t>(*n, 0, fullPack(units)) : fullPack(units);
      c.manual = entry.contains("manual") && entry["manual"].is_boolean() && entry["manual"].get<bool>();
    } else {
      return badRequest("参数类型错误");
    }
    if (c.traceCode.size() < kTraceCodeMinLength || c.traceCode.size() > kTraceCodeMaxLength)
      return badRequest(row + "追溯码 " + c.traceCode.substr(0, kTraceCodeMaxLength) + " 不是有效的追溯码");
    if (c.createdAt.empty()) c.createdAt = nowText();
    out.push_back(std::move(c));
  }
  return out;
}

std::variant<FormLine, Response> readLine(svc::Db& db, const SheetForm& form, bool chineseStore,
                                          const Json& line, std::size_t index) {
  const std::string row = "第" + std::to_string(index + 1) + "行，";
  auto refuse = [&](const std::string& what) { return badRequest(row + what); };
  if (!line.is_object()) return badRequest("参数类型错误");
  Fields f(line);
  std::int64_t goodsId = 0;
  if (f.has("projectId"))
    goodsId = f.id("projectId", (row + "药品不能为空").c_str());
  else
    goodsId = f.id("id", (row + "药品不能为空").c_str());
  const std::string enterprise = f.text("enterprise", nullptr, 200);
  const std::string unit = f.text("unit", nullptr, 32);
  const char* badCount = "入库数量格式错误";
  const Json counts[3] = {f.amount("stockInMaxNum", (row + badCount).c_str()),
                          f.amount("stockInNum", (row + badCount).c_str()),
                          f.amount("stockInMinNum", (row + badCount).c_str())};
  const Json prices[3] = {f.amount("purchasePrice", (row + "进价格式错误").c_str()),
                          f.amount("retailPrice", (row + "售价格式错误").c_str()),
                          f.amount("splitPrice", (row + "拆零售价格式错误").c_str())};
  const std::string batchNo = f.text("batchNo", nullptr, 64, "批号过长");
  std::string dates[2] = {f.text("startTime", nullptr, 32), f.text("endTime", nullptr, 32)};
  const Json codes = f.list("traceCodeList");
  if (auto e = f.error()) return *e;

  FormLine l;
  {
    auto g = db.query(
        "SELECT project_code, merchant_id, store_id, body, project_type, project_name, split "
        "FROM goods WHERE id = ?",
        {goodsId});
    if (!g.next() || g.integer(1) != form.merchantId || g.integer(2) != form.storeId)
      return refuse("药品不存在");
    const Json record = Json::parse(g.text(3), nullptr, false);
    if (!record.is_object()) return refuse("药品不存在");
    l.goodsId = goodsId;
    l.projectCode = g.text(0);
    l.projectName = g.text(5);
    l.productName = textOf(record, "productName");
    l.spec = textOf(record, "spec");
    l.codeTrustSpec = textOf(record, "codeTrustSpec");
    l.dosageForm = textOf(record, "dosageForm");
    l.approval = textOf(record, "approval");
    l.enterprise = textOf(record, "enterprise");
    l.split = g.integer(6) != 0;
    const std::string type = g.text(4);
    l.chineseMedicine =
        type == "CHINESE_MEDICINE_DECOCTION_PIECES" || type == "TRADITIONAL_CHINESE_MEDICINE_FORMULA";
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
  __int128 quantity = 0;
  for (int i = 0; i < 3; ++i) {
    if (counts[i].is_null()) continue;
    auto count = countOf(counts[i]);
    if (!count) return refuse(badCount);
    if (*count == 0) continue;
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
  l.total = lineTotal(l);
  return l;
}

// Reads and checks the editor's form: the institution must be one of the caller's, the store and
// the supplier their merchant's, every line a drug record of that institution, and no trace code
// twice on the sheet or already held by a batch.
std::variant<SheetForm, Response> readForm(App& app, svc::Db& db, const Identity& who, const Json& body) {
  Fields f(body);
  SheetForm form;
  form.merchantId = who.merchantId;
  form.storeId = who.storeId;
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
    form.total += l.total;
    form.lines.push_back(std::move(l));
  }
  return form;
}

void writeLines(svc::Db& db, std::int64_t sheetId, const SheetForm& form) {
  std::string codeColumns = "sheet_id, line_id, trace_code, num, manual, created_at";
  std::string marks = "?, ?, ?, ?, ?, ?";
  for (const auto& p : kPlatformFields) {
    codeColumns += std::string(", ") + p.column;
    marks += ", ?";
  }
  const std::string insertCode =
      "INSERT INTO opening_trace_code (" + codeColumns + ") VALUES (" + marks + ")";
  std::int64_t lineNo = 0;
  for (const auto& l : form.lines) {
    db.run(
        "INSERT INTO opening_line (sheet_id, line_no, goods_id, project_code, project_name, product_name, "
        "spec, code_trust_spec, dosage_form, approval, enterprise, unit, min_unit, max_unit, min_conversion, "
        "max_conversion, split, is_chinese_medicine, count_unit, max_num, num, min_num, quantity, "
        "purchase_price, retail_price, split_price, total_price, batch_no, start_time, end_time) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {sheetId,
         ++lineNo,
         l.goodsId,
         l.projectCode,
         l.projectName,
         l.productName,
         l.spec,
         l.codeTrustSpec,
         l.dosageForm,
         l.approval,
         l.enterprise,
         l.units.unit,
         l.units.minUnit,
         l.units.maxUnit,
         std::max<std::int64_t>(l.units.minConversion, 1),
         std::max<std::int64_t>(l.units.maxConversion, 1),
         std::int64_t{l.split},
         std::int64_t{l.chineseMedicine},
         l.countUnit,
         l.maxNum,
         l.num,
         l.minNum,
         l.quantity,
         l.purchasePrice,
         l.retailPrice,
         l.splitPrice,
         l.total,
         l.batchNo,
         l.startTime,
         l.endTime});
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

void clearLines(svc::Db& db, std::int64_t sheetId) {
  db.run("DELETE FROM opening_trace_code WHERE sheet_id = ?", {sheetId});
  db.run("DELETE FROM opening_line WHERE sheet_id = ?", {sheetId});
}

// Writes run in one transaction; a check that fails inside it answers without writing anything.
template <typename F>
Response writing(App& app, F f) {
  std::optional<Response> answer;
  app.store().write([&](svc::Db& db) { answer = f(db); });
  return *answer;
}

template <typename F>
Response withForm(App& app, const Request& req, const Identity& who, F f) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writing(app, [&](svc::Db& db) -> Response {
    auto got = readForm(app, db, who, *body);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, *body, std::get<SheetForm>(got));
  });
}

// A new sheet (待提交) under a "QC" number the caller was issued; its id, or the refusal.
std::variant<std::int64_t, Response> createSheet(svc::Db& db, const Identity& who, const Json& body,
                                                 const SheetForm& form) {
  Fields f(body);
  const std::string code = f.text("stockInitialCode", "请先获取期初入库单号", 32, "单据编号无效，请重新获取");
  if (auto e = f.error()) return *e;
  if (auto refused = documents::claimNumber(db, "QC", code, who.merchantId)) return badRequest(*refused);
  const std::string now = nowText();
  db.run(
      "INSERT INTO opening_sheet (code, merchant_id, store_id, holder_type, holder_id, holder_name, "
      "supplier_id, supplier_name, remark, status, created_by, created_by_name, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
      {code, who.merchantId, form.storeId, static_cast<std::int64_t>(form.holder), form.holderId,
       form.holderName, form.supplierId, form.supplierName, form.remark, who.userId,
       documents::userName(db, who.userId), now, now});
  const std::int64_t id = db.lastInsertId();
  writeLines(db, id, form);
  return id;
}

std::optional<Response> editRefusal(const std::optional<Sheet>& s, const char* verb) {
  if (!s) return fail(404, "期初入库单不存在");
  if (s->status == Status::Submitted) return badRequest(std::string("待审核的期初入库单不能") + verb);
  if (s->status == Status::Approved) return badRequest(std::string("审核通过的期初入库单不能") + verb);
  return std::nullopt;
}

std::optional<Response> rewriteSheet(svc::Db& db, const Identity& who, std::int64_t id,
                                     const SheetForm& form) {
  auto s = readSheet(db, who, id);
  if (auto refused = editRefusal(s, "修改")) return refused;
  clearLines(db, id);
  db.run(
      "UPDATE opening_sheet SET holder_type = ?, holder_id = ?, holder_name = ?, supplier_id = ?, "
      "supplier_name = ?, remark = ? WHERE id = ?",
      {static_cast<std::int64_t>(form.holder), form.holderId, form.holderName, form.supplierId,
       form.supplierName, form.remark, id});
  writeLines(db, id, form);
  return std::nullopt;
}

Response sheetAnswer(svc::Db& db, std::int64_t id) {
  auto q = db.query("SELECT code FROM opening_sheet WHERE id = ?", {id});
  q.next();
  return ok(Json{{"id", id}, {"stockInitialCode", q.text(0)}});
}

Response saveOpening(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [&](svc::Db& db, const Json& body, const SheetForm& form) -> Response {
    auto made = createSheet(db, who, body, form);
    if (auto* r = std::get_if<Response>(&made)) return *r;
    return sheetAnswer(db, std::get<std::int64_t>(made));
  });
}

Response updateOpening(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [&](svc::Db& db, const Json& body, const SheetForm& form) -> Response {
    Fields f(body);
    const std::int64_t id = f.id("id", "请选择期初入库单");
    if (auto e = f.error()) return *e;
    if (auto refused = rewriteSheet(db, who, id, form)) return *refused;
    return sheetAnswer(db, id);
  });
}

std::optional<Response> submitRefusal(svc::Db& db, const Identity& who, std::int64_t id) {
  auto s = readSheet(db, who, id);
  if (!s) return fail(404, "期初入库单不存在");
  if (s->status == Status::Submitted) return badRequest("期初入库单已提交审核");
  if (s->status == Status::Approved) return badRequest("期初入库单已审核通过");
  return std::nullopt;
}

void markSubmitted(svc::Db& db, std::int64_t id) {
  db.run("UPDATE opening_sheet SET status = 1, updated_at = ? WHERE id = ? AND status IN (0, 3)",
         {nowText(), id});
}

// The editor's 提交审核 sends the whole form (a new sheet has no id yet); a list may send the id alone.
Response submitOpening(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  const bool wholeForm = body->contains("projectList") || body->contains("pharmacyWarehouseId");
  if (!wholeForm) {
    Fields f(*body);
    const std::int64_t id = f.id("id", "请选择期初入库单");
    if (auto e = f.error()) return *e;
    return writing(app, [&](svc::Db& db) -> Response {
      if (auto refused = submitRefusal(db, who, id)) return *refused;
      auto lines = db.query("SELECT count(*) FROM opening_line WHERE sheet_id = ?", {id});
      if (!lines.next() || lines.integer(0) == 0) return badRequest("请添加入库药品");
      markSubmitted(db, id);
      return sheetAnswer(db, id);
    });
  }
  // Every check runs before the first write, so a refused submit leaves the sheet as it was.
  return withForm(app, req, who, [&](svc::Db& db, const Json& b, const SheetForm& form) -> Response {
    if (form.lines.empty()) return badRequest("请添加入库药品");
    std::int64_t id = 0;
    if (b.contains("id") && !b["id"].is_null()) {
      Fields f(b);
      id = f.id("id", "请选择期初入库单");
      if (auto e = f.error()) return *e;
      if (auto refused = submitRefusal(db, who, id)) return *refused;
      if (auto refused = rewriteSheet(db, who, id, form)) return *refused;
    } else {
      auto made = createSheet(db, who, b, form);
      if (auto* r = std::get_if<Response>(&made)) return *r;
      id = std::get<std::int64_t>(made);
    }
    markSubmitted(db, id);
    return sheetAnswer(db, id);
  });
}

// A refusal met while booking the approval: thrown so that the transaction takes back every row.
struct AuditRefused {
  std::string message;
};

// Books an approved sheet: one stock-in document of kind Opening, a new batch per line with the
// line's batch, dates, prices and trace codes. The stock-in's number, for the sheet's linkCode.
std::string bookSheet(svc::Db& db, const Sheet& s, std::int64_t userId) {
  documents::NewDocument doc;
  doc.kind = ledger::Kind::Opening;
  doc.merchantId = s.merchantId;
  doc.storeId = s.storeId;
  doc.holder = s.holder;
  doc.holderId = s.holderId;
  doc.holderName = s.holderName;
  doc.supplierId = s.supplierId;
  doc.supplierName = s.supplierName;
  doc.linkCode = s.code;
  doc.remark = s.remark;
  doc.userId = userId;
  auto q = db.query(
      "SELECT id, goods_id, count_unit, quantity, purchase_price, retail_price, split_price, batch_no, "
      "start_time, end_time FROM opening_line WHERE sheet_id = ? ORDER BY line_no",
      {s.id});
  while (q.next()) {
    FormLine l;
    l.goodsId = q.integer(1);
    l.units = ledger::unitsOf(db, l.goodsId);
    l.countUnit = q.text(2);
    documents::Line line;
    line.sourceId = q.integer(0);
    line.unit = l.units.unit.empty() ? l.units.minUnit : l.units.unit;
    line.quantity = q.integer(3);
    line.purchasePrice = perRecordUnit(l, q.integer(4));
    line.retailPrice = q.integer(5);
    line.splitPrice = q.integer(6);
    line.newBatch.goodsId = l.goodsId;
    line.newBatch.batchNo = q.text(7);
    line.newBatch.productionDate = q.text(8);
    line.newBatch.expiryDate = q.text(9);
    line.newBatch.purchasePrice = line.purchasePrice;
    line.newBatch.retailPrice = line.retailPrice;
    line.newBatch.splitPrice = line.splitPrice;
    auto c = db.query("SELECT trace_code, num FROM opening_trace_code WHERE line_id = ? ORDER BY id",
                      {line.sourceId});
    while (c.next()) line.traceCodes.emplace_back(c.text(0), c.integer(1) * ledger::kQuantityScale);
    doc.lines.push_back(std::move(line));
  }
  if (doc.lines.empty()) throw AuditRefused{"期初入库单没有入库药品"};
  return documents::write(db, doc).code;
}

Response auditOpening(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择期初入库单");
  const std::int64_t decision = f.integer("status", "请选择状态", 2, 3);
  const std::string remark = f.text("auditRemark", nullptr, 500, "审核原因过长");
  if (auto e = f.error()) return *e;
  if (decision == 3 && remark.empty()) return badRequest("请填写审核原因");
  try {
    return writing(app, [&](svc::Db& db) -> Response {
      auto s = readSheet(db, who, id);
      if (!s) return fail(404, "期初入库单不存在");
      if (s->status != Status::Submitted) return badRequest("只有待审核的期初入库单可以审核");
      const std::string linkCode = decision == 2 ? bookSheet(db, *s, who.userId) : "";
      const std::string now = nowText();
      db.run(
          "UPDATE opening_sheet SET status = ?, audit_user_id = ?, audit_name = ?, audit_remark = ?, "
          "audit_time = ?, link_code = ?, updated_at = ? WHERE id = ? AND status = 1",
          {decision, who.userId, documents::userName(db, who.userId), remark, now, linkCode, now, id});
      return ok(nullptr);
    });
  } catch (const AuditRefused& e) {
    return badRequest(e.message);
  } catch (const ledger::Refused& e) {
    return badRequest(e.what());
  }
}

Response deleteOpening(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择期初入库单");
  return writing(app, [&](svc::Db& db) -> Response {
    if (auto refused = editRefusal(readSheet(db, who, *id), "删除")) return *refused;
    // Its number stays used: numbers are never issued twice.
    clearLines(db, *id);
    db.run("DELETE FROM opening_sheet WHERE id = ?", {*id});
    return ok(nullptr);
  });
}

// --- reading ---------------------------------------------------------------------------------

const char* const kHeaderColumns =
    "s.id, s.code, s.store_id, s.holder_type, s.holder_id, s.holder_name, s.supplier_id, s.supplier_name, "
    "s.remark, s.status, s.audit_name, s.audit_remark, s.audit_time, s.link_code, s.created_by_name, "
    "s.created_at, s.total_price, (SELECT count(*) FROM opening_line l WHERE l.sheet_id = s.id)";

Json headerJson(svc::Query& q) {
  return Json{{"id", q.integer(0)},
              {"stockInitialCode", q.text(1)},
              {"merchantStoreId", q.integer(2)},
              {"pharmacyWarehouseType", q.integer(3)},
              {"pharmacyWarehouseId", q.integer(4)},
              {"pharmacyWarehouseName", q.text(5)},
              {"supplierId", q.isNull(6) ? Json(nullptr) : Json(q.integer(6))},
              {"supplierName", q.text(7)},
              {"remark", q.text(8)},
              {"status", q.integer(9)},
              {"statusName", statusName(q.integer(9))},
              {"auditName", q.text(10)},
              {"auditRemark", q.text(11)},
              {"auditTime", q.isNull(12) ? Json("") : Json(q.text(12))},
              {"linkCode", q.text(13)},
              {"createdByName", q.text(14)},
              {"createdAt", q.text(15)},
              {"totalPrice", fenJson(q.integer(16))},
              {"projectInfo", q.integer(17)}};
}

Json codesJson(svc::Db& db, std::int64_t lineId) {
  std::string columns = "trace_code, num, manual, created_at";
  for (const auto& p : kPlatformFields) columns += std::string(", ") + p.column;
  auto q = db.query("SELECT " + columns + " FROM opening_trace_code WHERE line_id = ? ORDER BY id", {lineId});
  Json out = Json::array();
  while (q.next()) {
    Json c = {{"traceCode", q.text(0)}, {"num", q.integer(1)}, {"manual", q.integer(2) != 0},
              {"createdAt", q.text(3)}, {"status", 1},         {"statusName", "已扫码"}};
    int col = 4;
    for (const auto& p : kPlatformFields) c[p.name] = q.text(col++);
    out.push_back(std::move(c));
  }
  return out;
}

Json linesJson(svc::Db& db, std::int64_t sheetId) {
  auto q = db.query(
      "SELECT id, goods_id, project_code, project_name, product_name, spec, code_trust_spec, dosage_form, "
      "approval, enterprise, unit, min_unit, max_unit, min_conversion, max_conversion, split, "
      "is_chinese_medicine, count_unit, max_num, num, min_num, quantity, purchase_price, retail_price, "
      "split_price, total_price, batch_no, start_time, end_time FROM opening_line WHERE sheet_id = ? "
      "ORDER BY line_no",
      {sheetId});
  Json out = Json::array();
  while (q.next()) {
    ledger::Units u;
    u.unit = q.text(10);
    u.minUnit = q.text(11);
    u.maxUnit = q.text(12);
    u.minConversion = q.integer(13);
    u.maxConversion = q.integer(14);
    const std::string countUnit = q.text(17);
    out.push_back(Json{{"id", q.integer(0)},
                       {"projectId", q.integer(1)},
                       {"projectCode", q.text(2)},
                       {"projectName", q.text(3)},
                       {"productName", q.text(4)},
                       {"spec", q.text(5)},
                       {"codeTrustSpec", q.text(6)},
                       {"dosageForm", q.text(7)},
                       {"approval", q.text(8)},
                       {"enterprise", q.text(9)},
                       // The unit the counts and the purchase price are in: the record's unit on a
                       // pharmacy sheet, the chosen one on a warehouse sheet.
                       {"unit", countUnit},
                       {"minUnit", u.minUnit},
                       {"maxUnit", u.maxUnit},
                       {"minConversion", u.minConversion},
                       {"maxConversion", u.maxUnit.empty() ? Json(nullptr) : Json(u.maxConversion)},
                       {"split", q.integer(15)},
                       {"isChineseMedicine", q.integer(16)},
                       {"stockInMaxNum", countJson(q.integer(18))},
                       {"stockInNum", countJson(q.integer(19))},
                       {"stockInMinNum", countJson(q.integer(20))},
                       {"stockInNumStr", ledger::quantityText(u, q.integer(21))},
                       {"purchasePrice", ledger::priceJson(q.integer(22))},
                       {"retailPrice", ledger::priceJson(q.integer(23))},
                       {"splitPrice", ledger::priceJson(q.integer(24))},
                       {"totalPrice", fenJson(q.integer(25))},
                       {"batchNo", q.text(26)},
                       {"startTime", q.text(27)},
                       {"endTime", q.text(28)},
                       {"traceCodeList", codesJson(db, q.integer(0))}});
  }
  return out;
}

Response openingPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  std::string where = "s.merchant_id = ? AND s.store_id = ?";
  std::vector<svc::Value> args = {who.merchantId, who.storeId};
  bool bad = false;
  auto number = [&](const char* name, std::int64_t min, std::int64_t max) -> std::optional<std::int64_t> {
    std::string v = req.queryValue(name);
    if (v.empty()) return std::nullopt;
    auto n = svc::asInt(Json(v));
    if (!n || *n < min || *n > max) {
      bad = true;
      return std::nullopt;
    }
    return n;
  };
  auto equal = [&](const char* column, std::optional<std::int64_t> v) {
    if (!v) return;
    where += std::string(" AND ") + column + " = ?";
    args.push_back(*v);
  };
  auto like = [&](const char* name, const char* column) {
    std::string v = req.queryValue(name);
    if (v.empty()) return;
    where += std::string(" AND ") + column + " LIKE ? ESCAPE '\\'";
    args.push_back(svc::likePattern(v));
  };
  equal("s.holder_type", number("pharmacyWarehouseType", 1, 2));
  equal("s.holder_id", number("pharmacyWarehouseId", 0, INT64_MAX));
  equal("s.supplier_id", number("supplierId", 0, INT64_MAX));
  equal("s.status", number("status", 0, 3));
  like("stockInitialCode", "s.code");
  like("createdByName", "s.created_by_name");
  like("linkCode", "s.link_code");
  like("auditUser", "s.audit_name");
  const std::pair<const char*, const char*> ranges[] = {{"auditStart", "substr(s.audit_time, 1, 10) >= ?"},
                                                        {"auditEnd", "substr(s.audit_time, 1, 10) <= ?"},
                                                        {"createStart", "substr(s.created_at, 1, 10) >= ?"},
                                                        {"createEnd", "substr(s.created_at, 1, 10) <= ?"}};
  for (const auto& [name, test] : ranges) {
    std::string v = req.queryValue(name);
    if (v.empty()) continue;
    auto d = dateOf(v);
    if (!d) return badRequest("日期格式错误");
    where += std::string(" AND ") + test;
    args.push_back(*d);
  }
  if (bad) return badRequest("参数错误");

  svc::Db& db = app.store().db();
  std::int64_t total = 0;
  {
    auto c = db.query("SELECT count(*) FROM opening_sheet s WHERE " + where, args);
    if (c.next()) total = c.integer(0);
  }
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  auto q = db.query(std::string("SELECT ") + kHeaderColumns + " FROM opening_sheet s WHERE " + where +
                        " ORDER BY s.created_at DESC, s.id DESC LIMIT ? OFFSET ?",
                    args);
  Json list = Json::array();
  while (q.next()) list.push_back(headerJson(q));
  return ok(svc::pageResult(std::move(list), total));
}

Response openingDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return fail(404, "期初入库单不存在");
  svc::Db& db = app.store().db();
  auto q = db.query(std::string("SELECT ") + kHeaderColumns +
                        " FROM opening_sheet s WHERE s.id = ? AND s.merchant_id = ? AND s.store_id = ?",
                    {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "期初入库单不存在");
  Json sheet = headerJson(q);
  sheet["projectList"] = linesJson(db, *id);
  return ok(std::move(sheet));
}

// --- trace codes -----------------------------------------------------------------------------

// A scanned package's code as the platform knows it, with the institution's drug record of that
// drug (matched by approval number, else by name and manufacturer; filed from the platform's data
// when there is none, goodsCreated). A code the platform does not know answers 404.
Response resolveTraceCode(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::string code = f.text("traceCode", "请输入追溯码", kTraceCodeMaxLength, "追溯码过长");
  if (auto e = f.error()) return *e;
  if (code.size() < kTraceCodeMinLength) return badRequest("追溯码长度不足20位");
  svc::Db& db = app.store().db();
  auto where = db.query(
      "SELECT c.bill_code, c.line_no, b.store_id FROM codetrust_code c JOIN codetrust_bill b ON b.bill_code "
      "= "
      "c.bill_code WHERE c.trace_code = ?",
      {code});
  if (!where.next()) return fail(404, "追溯码查询失败，码上放心平台未查询到该追溯码");
  const std::int64_t lineNo = where.integer(1);
  auto bill = codetrust::bill(db, where.integer(2), where.text(0));
  if (!bill) return fail(404, "追溯码查询失败，码上放心平台未查询到该追溯码");
  const codetrust::BillLine* line = nullptr;
  for (const auto& l : bill->lines)
    if (l.lineNo == lineNo) line = &l;
  if (!line) return fail(404, "追溯码查询失败，码上放心平台未查询到该追溯码");

  Json result = codetrust::traceCodeEntry(*line, code);
  for (const auto& p : kPlatformFields)
    if (!result.contains(p.name)) result[p.name] = "";
  auto matching = [&](svc::Db& d) -> std::optional<std::int64_t> {
    auto g = d.query(
        "SELECT id FROM goods WHERE merchant_id = ? AND store_id = ? AND status = 1 AND ((? <> '' AND "
        "json_extract(body, '$.approval') = ?) OR (project_name = ? AND json_extract(body, '$.enterprise') "
        "= ?)) ORDER BY id LIMIT 1",
        {who.merchantId, who.storeId, line->approvalNo, line->approvalNo, line->physicName,
         line->productEntName});
    if (g.next()) return g.integer(0);
    return std::nullopt;
  };
  std::optional<std::int64_t> goodsId = matching(db);
  bool created = false;
  if (!goodsId && !line->physicName.empty()) {
    // A drug the institution has no record of yet gets one from the platform's data, so that its
    // opening stock can be entered at once; the match is asked again in the write, so two scans of
    // one drug file one record.
    app.store().write([&](svc::Db& d) {
      goodsId = matching(d);
      if (goodsId) return;
      goodsId = fileGoodsFromPlatform(d, who, result);
      created = true;
    });
  }
  std::optional<Json> goods = goodsId ? goodsRecord(app, who, *goodsId) : std::nullopt;
  result["goods"] = goods ? *goods : Json(nullptr);
  result["goodsCreated"] = created && goods.has_value();
  return ok(std::move(result));
}

}  // namespace

void openingRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/stock/initial";
  route(r, app, "GET", p + "/page", Access::User, openingPage);
  route(r, app, "POST", p + "/save", Access::User, saveOpening);
  route(r, app, "POST", p + "/update", Access::User, updateOpening);
  route(r, app, "POST", p + "/submit", Access::User, submitOpening);
  route(r, app, "POST", p + "/audit", Access::User, auditOpening);
  route(r, app, "POST", p + "/delete", Access::User, deleteOpening);
  route(r, app, "GET", p + "/:id", Access::User, openingDetail);  // after the fixed paths
  route(r, app, "POST", "/goods-api/v1/codeTrust/stockInitial/traceCode/resolve", Access::User,
        resolveTraceCode);
}

}  // namespace business

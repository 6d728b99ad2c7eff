// Goods area: the institution's drug and consumable records. A record is the client's whole
// GoodsRecord kept as typed JSON in the goods table, beside the columns its lists filter on and the
// unit model the stock ledger counts with. The server issues the drug code, names the classes from
// the class tree, fills the spec text and keeps the insurance match (written by code
// matching alone) whatever an edit sends. This file is the editor (the checked record, its codes
// and writes); the list, the detail and the pickers' searches are goods_list.cpp.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/goods_parts.h"
#include "pharmacy/pharmacy.h"
#include "pinyin.h"

namespace business {

namespace {

using goods::ClassNames;
using goods::findRecord;
using goods::kMissing;
using svc::fail;
using svc::ok;

const char* const kCodePrefix = "YP";

// Text fields of a record as the screens read them back.
const char* const kTexts[] = {
    "productName",   "area",         "enterprise",    "approval",        "code",
    "dosageForm",    "approach",     "frequency",     "prescription",    "drugs",
    "maintenance",   "functionType", "directory",     "curingCondition", "storageCondition",
    "codeTrustSpec", "name",         "basis",         "character",       "purpose",
    "dosage",        "taboo",        "consideration", "other",           "storage",
};
// Written by code matching (hisCode and hisName, the catalogue code and name the insurance's fee
// upload names a line by, with the seeded matches); a new record may bring them from a catalogue
// pick, an edit never changes them.
const char* const kInsurance[] = {"chsCode", "chsName", "classAb", "baseCode", "hisCode", "hisName"};

bool isChineseMedicine(const std::string& projectType) {
  return projectType == "CHINESE_MEDICINE_DECOCTION_PIECES" ||
         projectType == "TRADITIONAL_CHINESE_MEDICINE_FORMULA";
}

// An amount read by Fields::amount (a number or plain decimal digits) in ten-thousandths.
std::int64_t tenThousandths(const Json& v) {
  if (v.is_number()) return std::llround(v.get<double>() * 10000);
  const std::string s = v.get<std::string>();
  std::int64_t whole = 0, part = 0;
  int decimals = 0;
  bool point = false, negative = false;
  for (char c : s) {
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      point = true;
    } else if (point) {
      part = part * 10 + (c - '0');
      ++decimals;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  for (; decimals < 4; ++decimals) part *= 10;
  std::int64_t value = whole * 10000 + part;
  return negative ? -value : value;
}

// A fixed-scale amount as the number the record keeps: whole numbers stay integers.
Json decimalJson(std::int64_t e4) {
  if (e4 % 10000 == 0) return e4 / 10000;
  return static_cast<double>(e4) / 10000.0;
}

// A fixed-scale amount as text without trailing zeros: 2500 reads "0.25".
std::string decimalText(std::int64_t e4) {
  std::string out = e4 < 0 ? "-" : "";
  std::int64_t v = e4 < 0 ? -e4 : e4;
  out += std::to_string(v / 10000);
  if (std::int64_t part = v % 10000) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(part));
    std::string d = digits;
    while (d.back() == '0') d.pop_back();
    out += "." + d;
  }
  return out;
}

// The parts of a checked record the columns and the rules need.
struct Units {
  std::optional<std::int64_t> minConversion, maxConversion;
  std::optional<std::int64_t> retailPrice, splitPrice;  // ten-thousandths of a yuan
  std::int64_t split = 0;
};

// Reads a decimal field: null when absent or empty, else its ten-thousandths (the record keeps the
// number).
std::optional<std::int64_t> readDecimal(Fields& f, Json& record, const char* name, const char* invalid,
                                        double below = Fields::kMaxAmount) {
  Json v = f.amount(name, invalid, false, below);
  if (v.is_null()) {
    record[name] = nullptr;
    return std::nullopt;
  }
  std::int64_t e4 = tenThousandths(v);
  record[name] = decimalJson(e4);
  return e4;
}

// Absent, null or "": the editor's empty input.
bool isBlank(const Fields& f, const Json& body, const char* name) {
  return !f.has(name) || (body[name].is_string() && body[name].get<std::string>().empty());
}

// Reads a whole-number field within [min, max]: null when absent or empty.
std::optional<std::int64_t> readCount(Fields& f, const Json& body, Json& record, const char* name,
                                      const char* invalid, std::int64_t min, std::int64_t max) {
  const bool empty = isBlank(f, body, name);
  if (empty) {
    record[name] = nullptr;
    return std::nullopt;
  }
  std::int64_t v = f.integer(name, invalid, min, max);
  record[name] = v;
  return v;
}

// A flag or small code with its default when absent.
std::int64_t readChoice(Fields& f, const Json& body, Json& record, const char* name, std::int64_t fallback,
                        std::int64_t max, const char* invalid) {
  const bool empty = isBlank(f, body, name);
  std::int64_t v = empty ? fallback : f.integer(name, invalid, 0, max);
  record[name] = v;
  return v;
}

// The class triple of a body, checked against the tree: the finance class must be a child of the
// type, the project class a child of the finance class. A project class the tree lacks is a new
// value typed in the chooser and names itself; one filed under another finance class is refused.
void checkClasses(App& app, Fields& f, Json& record) {
  const std::string type = f.text("type", "请选择类型", 64);
  const std::string finance = f.text("financeType", "请选择财务分类", 64);
  const std::string project = f.text("projectType", "请选择项目分类", 64);
  if (f.failed()) return;
  const ClassNames classes(app);
  const std::string financeKey = type + "/" + finance;
  const std::string* typeName = classes.find(type);
  const std::string* financeName = classes.find(financeKey);
  if (!typeName) return f.fail("类型不存在");
  if (!financeName) return f.fail("财务分类不属于所选类型");
  std::string projectName = project;
  if (auto* n = classes.find(financeKey + "/" + project)) {
    projectName = *n;
  } else {
    for (const auto& [key, name] : classes.names) {
      auto slash = key.rfind('/');
      if (slash != std::string::npos && key.find('/') != slash && key.substr(slash + 1) == project)
        return f.fail("项目分类不属于所选财务分类");
    }
  }
  record["type"] = type;
  record["financeType"] = finance;
  record["projectType"] = project;
  record["typeName"] = *typeName;
  record["financeTypeName"] = *financeName;
  record["projectTypeName"] = projectName;
}

// The spec text: content, its unit, "*", the minimum packing quantity and its unit when all four
// are set; else the spec given, else the reference spec, else "".
std::string specText(const Json& record, const std::optional<std::int64_t>& contentE4,
                     const std::optional<std::int64_t>& minConversion) {
  const std::string contentUnit = textOf(record, "contentUnit"), minUnit = textOf(record, "minUnit");
  if (contentE4 && minConversion && !contentUnit.empty() && !minUnit.empty())
    return decimalText(*contentE4) + contentUnit + "*" + std::to_string(*minConversion) + minUnit;
  if (std::string spec = textOf(record, "spec"); !spec.empty()) return spec;
  return textOf(record, "codeTrustSpec");
}

// The record a body asks to store, typed, with its units; or the message of the first bad field, in
// the order the editor checks them. stored is the record an update replaces.
std::variant<std::pair<Json, Units>, Response> readRecord(App& app, const Json& body, const Json* stored) {
  Fields f(body);
  Json record = Json::object();
  Units u;
  checkClasses(app, f, record);
  const bool chinese = isChineseMedicine(textOf(record, "projectType"));
  record["projectName"] = f.text("projectName", "请输入通用名", 200);

  const std::string word = chinese ? "剂量" : "含量";
  auto content = readDecimal(f, record, "content", (word + "格式错误").c_str());
  record["contentUnit"] = f.text("contentUnit", nullptr, 32);
  // A record kept without a content (the stock screens edit such records) may stay without one.
  const bool contentKeptEmpty =
      stored && !content && (!stored->contains("content") || (*stored)["content"].is_null());
  if (!contentKeptEmpty) {
    if (!content) f.fail("请输入" + word);
    if (textOf(record, "contentUnit").empty()) f.fail("请选择" + word + "单位");
  }
  readDecimal(f, record, "defaultDosage", "默认用量格式错误");

  record["unit"] = f.text("unit", nullptr, 32);
  record["minUnit"] = f.text("minUnit", nullptr, 32);
  record["maxUnit"] = f.text("maxUnit", nullptr, 32);
  const std::string unit = record["unit"], minUnit = record["minUnit"], maxUnit = record["maxUnit"];
  u.retailPrice = readDecimal(f, record, "retailPrice", "单价格式错误", Fields::kMaxPrice);
  if (!u.retailPrice) f.fail("请输入单价");
  if (unit.empty()) f.fail("请选择单价单位");
  u.minConversion = readCount(f, body, record, "minConversion", "最小包装数量须为正整数", 1, 1000000);
  if (!u.minConversion) f.fail("请输入最小包装数量");
  if (minUnit.empty()) f.fail("请选择最小包装数量单位");
  u.maxConversion = readCount(f, body, record, "maxConversion", "大包装换算系数须为正整数", 1, 1000000);
  if (unit.empty()) f.fail("请选择小包装单位");
  const bool minIsOne = u.minConversion == 1, maxIsOne = u.maxConversion == 1;
  if (unit == minUnit && !minIsOne) f.fail("小包装单位不能最小包装数量单位相同");
  if (unit == maxUnit && !maxIsOne) f.fail("小包装单位不能与大包装单位相同");
  if (!maxUnit.empty() && maxUnit == minUnit && !minIsOne && !maxIsOne)
    f.fail("大包装单位不能与最小包装数量单位相同");
  if (!maxUnit.empty() && maxUnit == unit && !maxIsOne) f.fail("大包装单位不能与小包装单位相同");
  if (!maxUnit.empty() && !u.maxConversion) f.fail("请输入大包装换算系数");
  if (maxUnit.empty() && u.maxConversion) f.fail("请选择大包装单位");
  // Route and frequency are the editor's for every drug but the Chinese-medicine types; a material
  // has neither. A stored record without one (filed from the platform) may stay without it.
  if (!chinese && textOf(record, "type") != "材料")
    for (auto [name, required] :
         {std::pair{"approach", "请选择用药途径"}, std::pair{"frequency", "请选择频次"}}) {
      const bool keptEmpty = stored && textOf(*stored, name).empty();
      if (!keptEmpty && f.text(name).empty()) f.fail(required);
    }

  u.split = readChoice(f, body, record, "split", 0, 1, "拆零标识错误");
  u.splitPrice = readDecimal(f, record, "splitPrice", "拆零售价格式错误", Fields::kMaxPrice);
  readDecimal(f, record, "ddValue", "DDD值格式错误");
  readChoice(f, body, record, "gender", 0, 2, "用药性别错误");
  readChoice(f, body, record, "antibiotic", 0, 1, "抗生素标识错误");
  readChoice(f, body, record, "status", 1, 1, "状态错误");
  record["category"] = 1;
  f.texts(record, kTexts);
  record["spec"] = f.text("spec", nullptr, 200);
  for (const char* name : kInsurance) {
    std::string v = f.text(name, nullptr, 200);
    record[name] = stored ? Json(textOf(*stored, name)) : Json(v);
  }
  if (auto e = f.error()) return *e;
  record["spec"] = specText(record, content, u.minConversion);
  return std::pair{record, u};
}

std::string userName(App& app, const Identity& who) {
  auto q = app.store().db().query("SELECT real_name, username FROM users WHERE id = ?", {who.userId});
  if (!q.next()) return "";
  return q.text(0).empty() ? q.text(1) : q.text(0);
}

// The number of a drug code ("YP1001" -> 1001), 0 for a code of another form.
std::int64_t codeNumber(const std::string& code) {
  const std::string prefix = kCodePrefix;
  if (code.size() <= prefix.size() || code.size() > prefix.size() + 12 ||
      code.compare(0, prefix.size(), prefix) != 0)
    return 0;
  std::int64_t n = 0;
  for (std::size_t i = prefix.size(); i < code.size(); ++i) {
    if (code[i] < '0' || code[i] > '9') return 0;
    n = n * 10 + (code[i] - '0');
  }
  return n;
}

// Codes are never reused: the counter remembers the highest number ever stored, so deleting the
// newest record does not hand its code out again.
std::string issueCode(svc::Db& db) {
  std::int64_t last = 0;
  {
    auto q = db.query("SELECT last FROM goods_code_counter WHERE id = 1");
    if (q.next()) last = q.integer(0);
  }
  const long long next = last + 1;
  char code[32];
  std::snprintf(code, sizeof code, "%s%04lld", kCodePrefix, next);
  return code;
}

void noteCode(svc::Db& db, const std::string& code) {
  db.run(
      R"sql(
INSERT INTO goods_code_counter (id, last) VALUES (1, ?)
    ON CONFLICT (id) DO UPDATE SET last = max(last, excluded.last)
)sql",
      {codeNumber(code)});
}

svc::Value optionalValue(const std::optional<std::int64_t>& v) {
  return v ? svc::Value(*v) : svc::Value(nullptr);
}

std::string pinyinOf(const Json& record) {
  std::string out = pinyinInitials(textOf(record, "projectName"));
  const std::string product = textOf(record, "productName");
  if (!product.empty() && product != textOf(record, "projectName")) {
    out += ' ';
    out += pinyinInitials(product);
  }
  return out;
}

// The column values of a record, in the order of the insert and update statements below.
std::vector<svc::Value> columnsOf(const Json& record, const Units& u, const std::string& pinyin) {
  return {textOf(record, "projectName"),
          textOf(record, "productName"),
          pinyin,
          textOf(record, "code"),
          record.value("status", std::int64_t{1}),
          textOf(record, "financeType"),
          textOf(record, "projectType"),
          textOf(record, "unit"),
          textOf(record, "minUnit"),
          textOf(record, "maxUnit"),
          u.minConversion.value_or(1),
          optionalValue(u.maxConversion),
          u.split,
          u.retailPrice.value_or(0),
          optionalValue(u.splitPrice),
          record.dump()};
}

std::int64_t insertRecord(svc::Db& db, std::int64_t merchantId, std::int64_t storeId, const std::string& code,
                          Json record, const Units& u, const std::string& pinyin) {
  record["projectCode"] = code;
  std::vector<svc::Value> args = {merchantId, storeId, code};
  for (auto& v : columnsOf(record, u, pinyin)) args.push_back(std::move(v));
  args.push_back(nowSeconds());
  args.push_back(nowSeconds());
  db.run(
      R"sql(
INSERT INTO goods (merchant_id, store_id, project_code, project_name, product_name, pinyin, barcode, status,
                   finance_type, project_type, unit, min_unit, max_unit, min_conversion, max_conversion, split,
                   retail_price, split_price, body, created_at, updated_at)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
)sql",
      args);
  noteCode(db, code);
  return db.lastInsertId();
}

// The insurance fields of a new record come from the catalogue row its editor picked, found by the
// insurance code it carries: the code and the national base code are the row's, and the name and
// class are left to code matching. A code the catalogue lacks is refused.
std::optional<Response> insuranceFromCatalogue(App& app, Json& record) {
  const std::string code = textOf(record, "chsCode");
  for (const char* name : kInsurance) record[name] = "";
  if (code.empty()) return std::nullopt;
  const Json& catalogue = app.fixed("catalogue");
  if (catalogue.contains("hisDrugs") && catalogue["hisDrugs"].is_array())
    for (const auto& row : catalogue["hisDrugs"])
      if (textOf(row, "chsCode") == code) {
        record["chsCode"] = code;
        record["baseCode"] = textOf(row, "baseCode");
        return std::nullopt;
      }
  return badRequest("医保编码不在药品目录中，请从目录选择或对码");
}

Response saveGoods(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto read = readRecord(app, *body, nullptr);
  if (auto* e = std::get_if<Response>(&read)) return *e;
  auto& checked = std::get<std::pair<Json, Units>>(read);
  Json& record = checked.first;
  if (auto refused = insuranceFromCatalogue(app, record)) return *refused;
  const Units& units = checked.second;
  record["createdAt"] = record["updatedAt"] = nowText();
  record["updatedBy"] = userName(app, who);
  const std::string pinyin = pinyinOf(record);
  app.store().write([&](svc::Db& db) {
    insertRecord(db, who.merchantId, who.storeId, issueCode(db), record, units, pinyin);
  });
  return ok(nullptr, "新增成功");
}

// What holds a record's unit model as it stands: a batch that still counts stock in it (its
// quantity is a count of minUnit), or an open stock document whose lines count in its units. A change
// of the model under either would revalue the book without a movement. nullopt when nothing does,
// else the refusal naming the holder.
std::optional<std::string> unitModelHolder(App& app, svc::Db& db, std::int64_t goodsId) {
  const char* const tail = "，不能修改包装单位或换算系数";
  {
    auto q = db.query(
        R"sql(
SELECT merchant_id, store_id, holder_type, holder_id FROM inventory_batch
 WHERE goods_id = ? AND quantity > 0
 ORDER BY id LIMIT 1
)sql",
        {goodsId});
    if (q.next()) {
      const bool pharmacy = q.integer(2) == static_cast<std::int64_t>(ledger::Holder::Pharmacy);
      auto store =
          app.docs().get(pharmacy ? "pharmacy" : "warehouse", {q.integer(0), q.integer(1)}, q.integer(3));
      std::string name = store ? textOf(*store, pharmacy ? "pharmacyName" : "warehouseName") : "";
      if (name.empty()) name = pharmacy ? "药房" : "仓库";
      return name + "尚有该药品库存" + tail;
    }
  }
  struct Open {
    const char* document;
    const char* sql;
  };
  static const Open kOpen[] = {
      {"采购单",
       R"sql(
SELECT o.code FROM purchase_order o JOIN purchase_order_line l ON l.order_id = o.id
 WHERE l.goods_id = ? AND o.warehousing_status <> 2
 ORDER BY o.id LIMIT 1
)sql"},
      {"期初入库单",
       R"sql(
SELECT s.code FROM opening_sheet s JOIN opening_line l ON l.sheet_id = s.id
 WHERE l.goods_id = ? AND s.status <> 2
 ORDER BY s.id LIMIT 1
)sql"},
      {"调拨单",
       R"sql(
SELECT o.code FROM transfer_order o JOIN transfer_line l ON l.order_id = o.id
 WHERE l.goods_id = ? AND o.status <> 3
 ORDER BY o.id LIMIT 1
)sql"},
      {"盘点单",
       R"sql(
SELECT s.code FROM stocktake s JOIN stocktake_line l ON l.stocktake_id = s.id
 WHERE l.goods_id = ? AND s.status <> 2
 ORDER BY s.id LIMIT 1
)sql"},
  };
  for (const Open& o : kOpen) {
    auto q = db.query(o.sql, {goodsId});
    if (q.next()) return std::string(o.document) + q.text(0) + "未完成" + tail;
  }
  return std::nullopt;
}

// Whether the unit model (units and conversions, as the ledger counts with them) of a checked
// record differs from the stored row's.
bool unitModelChanged(svc::Db& db, std::int64_t goodsId, const Json& record, const Units& u) {
  auto q = db.query("SELECT unit, min_unit, max_unit, min_conversion, max_conversion FROM goods WHERE id = ?",
                    {goodsId});
  if (!q.next()) return false;
  // No big package reads -1 on both sides: conversions are positive.
  const std::int64_t storedMax = q.isNull(4) ? -1 : q.integer(4);
  return q.text(0) != textOf(record, "unit") || q.text(1) != textOf(record, "minUnit") ||
         q.text(2) != textOf(record, "maxUnit") || q.integer(3) != u.minConversion.value_or(1) ||
         storedMax != u.maxConversion.value_or(-1);
}

// The stored record is read in the write's transaction, so a match written meanwhile is kept.
Response updateGoods(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id) return fail(404, kMissing);
  const std::string by = userName(app, who);
  Response answer = ok(nullptr, "修改成功");
  app.store().write([&](svc::Db& db) {
    auto stored = findRecord(app, who, *id);
    if (!stored) {
      answer = fail(404, kMissing);
      return;
    }
    auto read = readRecord(app, *body, &*stored);
    if (auto* e = std::get_if<Response>(&read)) {
      answer = *e;
      return;
    }
    auto& checked = std::get<std::pair<Json, Units>>(read);
    Json& record = checked.first;
    if (unitModelChanged(db, *id, record, checked.second))
      if (auto holder = unitModelHolder(app, db, *id)) {
        answer = badRequest(*holder);
        return;
      }
    record["createdAt"] = stored->value("createdAt", Json(""));
    record["updatedAt"] = nowText();
    record["updatedBy"] = by;
    record["projectCode"] = stored->value("projectCode", Json(""));
    // Unchanged names keep their initials: a seeded record may carry initials of rarer characters.
    std::string pinyin = pinyinOf(record);
    {
      auto q = db.query("SELECT pinyin, project_name, product_name FROM goods WHERE id = ?", {*id});
      if (q.next() && q.text(1) == textOf(record, "projectName") &&
          q.text(2) == textOf(record, "productName"))
        pinyin = q.text(0);
    }
    std::vector<svc::Value> args = columnsOf(record, checked.second, pinyin);
    for (svc::Value v :
         {svc::Value(nowSeconds()), svc::Value(*id), svc::Value(who.merchantId), svc::Value(who.storeId)})
      args.push_back(std::move(v));
    db.run(
        R"sql(
UPDATE goods
   SET project_name = ?, product_name = ?, pinyin = ?, barcode = ?, status = ?, finance_type = ?,
       project_type = ?, unit = ?, min_unit = ?, max_unit = ?, min_conversion = ?, max_conversion = ?,
       split = ?, retail_price = ?, split_price = ?, body = ?, updated_at = ?
 WHERE id = ? AND merchant_id = ? AND store_id = ?
)sql",
        args);
  });
  return answer;
}

Response deleteGoods(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  auto id = body ? idOf(*body) : std::nullopt;
  if (!id) return badRequest("请选择药品");
  int removed = 0;
  try {
    app.store().write([&](svc::Db& db) {
      removed = db.run("DELETE FROM goods WHERE id = ? AND merchant_id = ? AND store_id = ?",
                       {*id, who.merchantId, who.storeId});
    });
  } catch (const std::runtime_error& e) {
    // Stock batches and document lines refer to the record by a foreign key.
    if (std::string(e.what()).find("FOREIGN KEY") == std::string::npos) throw;
    return badRequest("该药品已有库存或单据记录，不能删除");
  }
  if (!removed) return fail(404, kMissing);
  return ok(nullptr, "删除成功");
}

}  // namespace

std::int64_t fileGoodsFromPlatform(svc::Db& db, const Identity& who, const Json& platform) {
  Json record = {{"type", "01"},
                 {"financeType", "0101"},
                 {"projectType", "WESTERN_MEDICINE"},
                 {"projectName", textOf(platform, "physicName")},
                 {"productName", textOf(platform, "prodName")},
                 {"enterprise", textOf(platform, "productEntName")},
                 {"approval", textOf(platform, "approvalNo")},
                 {"spec", textOf(platform, "packageSpec")},
                 {"unit", textOf(platform, "pkgUnitDesc")},
                 {"minUnit", textOf(platform, "preparationsUnit")},
                 {"split", 0},
                 {"status", 1}};
  if (textOf(record, "productName") == textOf(record, "projectName")) record["productName"] = "";
  Units units;
  // The package holds prepnAmount preparations when the platform names both units; otherwise the
  // record counts packages alone until someone completes it.
  auto per = svc::asInt(platform.value("prepnAmount", Json()));
  if (!textOf(record, "unit").empty() && !textOf(record, "minUnit").empty() && per && *per > 0) {
    units.minConversion = *per;
    record["minConversion"] = *per;
  }
  record["createdAt"] = record["updatedAt"] = nowText();
  record["createdFrom"] = "codeTrust";
  return insertRecord(db, who.merchantId, who.storeId, issueCode(db), record, units, pinyinOf(record));
}

std::optional<Json> goodsRecord(App& app, const Identity& who, std::int64_t id) {
  return findRecord(app, who, id);
}

bool setGoodsFields(App& app, const Identity& who, std::int64_t id, const Json& fields) {
  const std::string by = userName(app, who);
  bool found = false;
  app.store().write([&](svc::Db& db) {
    auto record = findRecord(app, who, id);
    if (!record) return;
    for (const auto& [k, v] : fields.items()) (*record)[k] = v;
    (*record)["updatedAt"] = nowText();
    (*record)["updatedBy"] = by;
    found = db.run("UPDATE goods SET body = ?, updated_at = ? WHERE id = ?",
                   {record->dump(), nowSeconds(), id}) > 0;
  });
  return found;
}

std::int64_t seedGoodsRecord(App& app, svc::Db& db, std::int64_t merchantId, std::int64_t storeId,
                             const std::string& projectCode, const Json& entry) {
  auto read = readRecord(app, entry, nullptr);
  if (auto* e = std::get_if<Response>(&read))
    throw std::runtime_error("seeded drug " + projectCode +
                             " refused: " + textOf(Json::parse(e->body, nullptr, false), "message"));
  auto& checked = std::get<std::pair<Json, Units>>(read);
  Json& record = checked.first;
  const Units& units = checked.second;
  record["createdAt"] = record["updatedAt"] = "2026-01-05 09:00:00";
  record["updatedBy"] = "系统";
  const std::string given = textOf(entry, "pinyin");
  return insertRecord(db, merchantId, storeId, projectCode, record, units,
                      given.empty() ? pinyinOf(record) : given);
}

void goodsRoutes(App& app, svc::Router& r) {
  const std::string g = "/goods-api/v1/goods";
  // Drug records are written on the basic data page and, for a drug first met there, from the
  // current stock, opening stock and purchase editors of the pharmacy and the warehouse.
  const Rule drugEditors =
      pages({"/pharmacy-m/basic-data", "/pharmacy-m/inventory-m/current", "/storage-m/inventory-m/current",
             "/pharmacy-m/warehousing/opening", "/storage-m/warehousing/opening",
             "/pharmacy-m/warehousing/purchase", "/storage-m/warehousing/purchase"});
  route(r, app, "GET", g + "/page", Access::User, goods::goodsPage);
  route(r, app, "GET", g + "/detail", Access::User, goods::goodsDetail);
  route(r, app, "GET", g + "/search", Access::User, goods::searchGoods);
  route(r, app, "GET", g + "/byCode", Access::User, goods::goodsByCode);
  route(r, app, "POST", g + "/save", drugEditors, saveGoods);
  route(r, app, "POST", g + "/update", drugEditors, updateGoods);
  route(r, app, "POST", g + "/delete", pages({"/pharmacy-m/basic-data"}), deleteGoods);
}

}  // namespace business

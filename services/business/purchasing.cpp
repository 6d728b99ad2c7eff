// Purchasing area: purchase orders, their lines and the trace codes accepted with them. The codes
// of an order that came from an upstream ship bill are pulled from the traceability platform
// (codetrust.h) and scanned package by package; an order without a bill takes codes typed in by
// hand. Before the stock-in the scanned codes are reported to the platform.
#include "purchasing.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

#include "areas.h"
#include "codetrust.h"
#include "documents.h"

namespace business {

namespace purchasing {

namespace {

// readOrder reads these columns by position, 0 for o.id up to 12 for o.total_price. A column put
// in the middle shifts every index after it, so add new ones at the end and read them there. The
// names carry the alias o, which the query's FROM must define.
const char* const kOrderColumns =
    "o.id, o.code, o.merchant_id, o.store_id, o.holder_type, o.holder_id, o.holder_name, o.supplier_id, "
    "o.supplier_name, o.status, o.warehousing_status, o.bill_code, o.total_price";

const char* const kLineColumns =
    "l.id, l.order_id, l.goods_id, l.project_code, l.project_name, l.product_name, l.spec, "
    "l.code_trust_spec, l.dosage_form, l.approval, l.enterprise, l.unit, l.min_unit, l.max_unit, "
    "l.min_conversion, l.max_conversion, l.split, l.is_chinese_medicine, l.purchase_unit, l.num, "
    "l.purchase_price, l.retail_price, l.split_price, l.total_price, l.batch_no, l.start_time, l.end_time, "
    "l.remark, l.bill_code, l.check_result, l.stock_in_num, l.stock_in_unit";

// readCode reads these by position, 0 to 17. Some literals are split in the middle of the list, so
// check the position of a new column by counting names, not source lines.
const char* const kCodeColumns =
    "c.id, c.line_id, c.trace_code, c.status, c.manual, c.produce_batch_no, c.produce_date, "
    "c.valid_end_date, "
    "c.package_spec, c.prepn_spec, c.physic_name, c.prod_name, c.product_ent_name, c.preparations_unit, "
    "c.pkg_unit_desc, c.code_level, c.prepn_amount, c.created_at";

// Turns the current row of a query over kLineColumns into an OrderLine. The caller has already
// called next(), and the row may have further columns behind position 31, as in orderJson.
OrderLine readLine(svc::Query& q) {
  OrderLine l;
  l.id = q.integer(0);
  l.orderId = q.integer(1);
  l.goodsId = q.integer(2);
  l.projectCode = q.text(3);
  l.projectName = q.text(4);
  l.productName = q.text(5);
  l.spec = q.text(6);
  l.codeTrustSpec = q.text(7);
  l.dosageForm = q.text(8);
  l.approval = q.text(9);
  l.enterprise = q.text(10);
  l.units.unit = q.text(11);
  l.units.minUnit = q.text(12);
  l.units.maxUnit = q.text(13);
  l.units.minConversion = q.integer(14);
  // writeLines stores NULL here when the drug has no largest unit. Reading it as 1 keeps the
  // factor harmless wherever it is multiplied in, while an empty maxUnit still tells that there is
  // no such unit.
  l.units.maxConversion = q.isNull(15) ? 1 : q.integer(15);
  l.split = q.integer(16) != 0;
  l.chineseMedicine = q.integer(17) != 0;
  l.purchaseUnit = q.text(18);
  l.num = q.integer(19);
  l.purchasePrice = q.integer(20);
  l.retailPrice = q.integer(21);
  l.splitPrice = q.integer(22);
  l.totalPrice = q.integer(23);
  l.batchNo = q.text(24);
  l.startTime = q.text(25);
  l.endTime = q.text(26);
  l.remark = q.text(27);
  l.billCode = q.text(28);
  l.checkResult = q.integer(29);
  // Stays empty until recordLineStockIn has written a count, so "not stocked in yet" differs from
  // a count of 0. lineJson answers null for it, and the return checks treat it as 0.
  if (!q.isNull(30)) l.stockInNum = q.integer(30);
  l.stockInUnit = q.text(31);
  return l;
}

// Turns the current row of a query over kCodeColumns into a TraceCode, returned codes included:
// filtering by status is left to the query.
TraceCode readCode(svc::Query& q) {
  TraceCode c;
  c.id = q.integer(0);
  c.lineId = q.integer(1);
  c.traceCode = q.text(2);
  // The stored numbers follow the path of a code: 0 pulled from the bill, 1 scanned, 2 reported, 3
  // returned. The SQL in this file compares against these numbers directly, so the enum and the
  // queries must change together.
  c.status = static_cast<CodeStatus>(q.integer(3));
  c.manual = q.integer(4) != 0;
  c.produceBatchNo = q.text(5);
  c.produceDate = q.text(6);
  c.validEndDate = q.text(7);
  c.packageSpec = q.text(8);
  c.prepnSpec = q.text(9);
  c.physicName = q.text(10);
  c.prodName = q.text(11);
  c.productEntName = q.text(12);
  c.preparationsUnit = q.text(13);
  c.pkgUnitDesc = q.text(14);
  c.codeLevel = q.integer(15);
  c.prepnAmount = q.integer(16);
  c.createdAt = q.text(17);
  return c;
}

}  // namespace

// Loads the header and then the lines in line_no order. Merchant and current institution are part
// of the WHERE, so an order of another institution gives nullopt just like an id that does not
// exist, and callers can answer both with one 404.
std::optional<Order> readOrder(svc::Db& db, const Identity& who, std::int64_t orderId) {
  auto q = db.query(std::string("SELECT ") + kOrderColumns +
                        " FROM purchase_order o WHERE o.id = ? AND o.merchant_id = ? AND o.store_id = ?",
                    {orderId, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  Order o;
  o.id = q.integer(0);
  o.code = q.text(1);
  o.merchantId = q.integer(2);
  o.storeId = q.integer(3);
  o.holder = static_cast<ledger::Holder>(q.integer(4));
  o.holderId = q.integer(5);
  o.holderName = q.text(6);
  o.supplierId = q.integer(7);
  o.supplierName = q.text(8);
  o.status = static_cast<AuditStatus>(q.integer(9));
  o.warehousing = static_cast<Warehousing>(q.integer(10));
  o.billCode = q.text(11);
  o.totalPrice = q.integer(12);
  // The header is already proven to be the caller's at this point, so the lines are fetched by
  // order id alone.
  auto l = db.query(std::string("SELECT ") + kLineColumns +
                        " FROM purchase_order_line l WHERE l.order_id = ? ORDER BY l.line_no",
                    {orderId});
  while (l.next()) o.lines.push_back(readLine(l));
  return o;
}

// Codes come back in the order they were saved, whatever their status. The line id is not checked
// against a caller here: whoever calls this must have established that the line is the caller's.
std::vector<TraceCode> lineCodes(svc::Db& db, std::int64_t lineId) {
  auto q = db.query(
      std::string("SELECT ") + kCodeColumns + " FROM purchase_trace_code c WHERE c.line_id = ? ORDER BY c.id",
      {lineId});
  std::vector<TraceCode> out;
  while (q.next()) out.push_back(readCode(q));
  return out;
}

// Stores what was really accepted for a line: count, unit, prices, batch and dates replace or
// complete what was ordered. Later returns are measured against this count and priced with this
// purchase price. The order id in the WHERE makes a line of another order match no row, and the
// result is then false.
bool recordLineStockIn(svc::Db& db, std::int64_t orderId, std::int64_t lineId, const LineStockIn& in) {
  return db.run(
             "UPDATE purchase_order_line SET stock_in_num = ?, stock_in_unit = ?, purchase_price = ?, "
             "retail_price = ?, split_price = ?, batch_no = ?, start_time = ?, end_time = ?, remark = ?, "
             "check_result = ? WHERE id = ? AND order_id = ?",
             {in.stockInNum, in.stockInUnit, in.purchasePrice, in.retailPrice, in.splitPrice, in.batchNo,
              in.startTime, in.endTime, in.remark, in.checkResult, lineId, orderId}) == 1;
}

// Closes the order for stock-in: nullopt means done, a text is the refusal to show. The stocked-in
// test comes before the audit test, so a repeated call hears that the order is already in stock.
// The order must be both approved and not yet stocked in.
std::optional<std::string> markStockedIn(svc::Db& db, const Identity& who, std::int64_t orderId) {
  auto o = readOrder(db, who, orderId);
  if (!o) return std::string("采购单不存在");
  if (o->warehousing == Warehousing::StockedIn) return std::string("采购单已入库，请勿重复入库");
  if (o->status != AuditStatus::Approved) return std::string("采购单未审核通过，不能入库");
  std::string name;
  {
    // The name is copied into the order as it reads today, with the login name standing in for an
    // empty real name. An unknown user id leaves it empty. The braces end this query before the
    // update below runs.
    auto u = db.query("SELECT real_name, username FROM users WHERE id = ?", {who.userId});
    if (u.next()) name = u.text(0).empty() ? u.text(1) : u.text(0);
  }
  const std::string now = nowText();
  // The status condition repeats the check made above inside the statement itself, so a row
  // already at 2 keeps its first stock-in user and time.
  db.run(
      "UPDATE purchase_order SET warehousing_status = 2, stock_in_user_id = ?, stock_in_user_name = ?, "
      "stock_in_time = ?, updated_at = ? WHERE id = ? AND warehousing_status <> 2",
      {who.userId, name, now, now, orderId});
  return std::nullopt;
}

// Builds the header of a stock document for an order; the caller adds the lines. linkCode starts
// as the order's number, and savePurchaseReturn replaces it with the number of the return.
documents::NewDocument orderDocument(const Order& o, ledger::Kind kind, std::int64_t userId) {
  documents::NewDocument doc;
  doc.kind = kind;
  doc.merchantId = o.merchantId;
  doc.storeId = o.storeId;
  doc.holder = o.holder;
  doc.holderId = o.holderId;
  doc.holderName = o.holderName;
  doc.supplierId = o.supplierId;
  doc.supplierName = o.supplierName;
  doc.linkCode = o.code;
  doc.userId = userId;
  return doc;
}

// Amount in fen for num of purchaseUnit at a price quoted per units.unit. Example: 12.50 yuan is
// 125000 and 3 boxes are 3000, so 375000000 / 100000 = 3750 fen. With 10 pieces to a box, 5 pieces
// give 125000 × 5000 / 1000000 = 625 fen. The 128-bit product keeps large prices and counts from
// overflowing before the division.
std::int64_t lineAmount(const ledger::Units& units, const std::string& purchaseUnit, std::int64_t num,
                        std::int64_t purchasePrice) {
  // price (1/10000 yuan) × num (1/1000 unit) is 1/10^7 yuan; fen are 1/100 yuan.
  __int128 numerator = static_cast<__int128>(purchasePrice) * num;
  // 10^7 parts to a yuan divided by 100 fen leaves 10^5 parts to a fen. A smallest unit enlarges
  // the divisor and a largest unit the numerator, so the single division at the end is the one
  // place where rounding happens. Conversions below 1 count as 1, which also rules out a division
  // by zero.
  __int128 denominator = 100000;
  if (!units.minUnit.empty() && purchaseUnit == units.minUnit && purchaseUnit != units.unit)
    denominator *= std::max<std::int64_t>(units.minConversion, 1);
  else if (!units.maxUnit.empty() && purchaseUnit == units.maxUnit)
    numerator *= std::max<std::int64_t>(units.maxConversion, 1);
  // A zero or negative price or count is worth nothing. It also keeps the rounding below to
  // positive numbers, where adding half the divisor rounds the right way.
  if (numerator <= 0) return 0;
  // Adding half the divisor rounds half up to a whole fen: 150000 parts become 200000 / 100000 = 2
  // fen, while 149999 parts give 1.
  return static_cast<std::int64_t>((numerator + denominator / 2) / denominator);
}

namespace {

// One line of the editor's form, checked against the drug record it names.
struct FormLine {
  // The goods row the line was checked against. The texts below are copies taken when the line is
  // written, so a later change of the drug record does not alter an existing order.
  std::int64_t goodsId = 0;
  std::string projectCode, projectName, productName, spec, codeTrustSpec, dosageForm, approval, enterprise;
  // Copied along with the texts, because lineAmount needs the conversions that held when the order
  // was made.
  ledger::Units units;
  bool split = false, chineseMedicine = false;
  std::string purchaseUnit;
  std::int64_t num = 0;  // thousandths of purchaseUnit
  // All three are in 1/10000 yuan, the scale of ledger::scaledPrice. The line's amount is not kept
  // here: writeLines derives it.
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0;
  std::string batchNo, startTime, endTime, remark, billCode;
};

// A line of a drug record with the record's fields as they are now.
FormLine recordLine(std::int64_t goodsId, const Json& record, const std::string& projectType) {
  // Fills just what the record's JSON body knows. Units, counts, prices, batch data and the bill
  // code keep their defaults, and both callers set them afterwards.
  FormLine l;
  l.goodsId = goodsId;
  l.projectCode = textOf(record, "projectCode");
  l.projectName = textOf(record, "projectName");
  l.productName = textOf(record, "productName");
  l.spec = textOf(record, "spec");
  l.codeTrustSpec = textOf(record, "codeTrustSpec");
  l.dosageForm = textOf(record, "dosageForm");
  l.approval = textOf(record, "approval");
  l.enterprise = textOf(record, "enterprise");
  // The record keeps this flag as a value whose text is "1" when set; a missing field or any other
  // text means no.
  l.split = textOf(record, "split") == "1";
  l.chineseMedicine = projectType == "CHINESE_MEDICINE_DECOCTION_PIECES" ||
                      projectType == "TRADITIONAL_CHINESE_MEDICINE_FORMULA";
  return l;
}

// Writes the lines of an order that has none, and its total, each amount by the line rule.
void writeLines(svc::Db& db, std::int64_t orderId, const std::vector<FormLine>& lines) {
  // Numbers the lines from 1 in the order given, so the order must have no lines left when this
  // runs: rewriteOrder deletes the old ones first. Everything is bound by position, and the column
  // list, the question marks and the values below must stay in step. Conversions are raised to at
  // least 1, and a drug without a largest unit stores NULL for its conversion.
  std::int64_t lineNo = 0, total = 0;
  for (const auto& l : lines) {
    // The amount is computed here and not taken from a form, and the same value goes into the row
    // and into the sum.
    const std::int64_t amount = lineAmount(l.units, l.purchaseUnit, l.num, l.purchasePrice);
    total += amount;
    db.run(
        "INSERT INTO purchase_order_line (order_id, line_no, goods_id, project_code, project_name, "
        "product_name, spec, code_trust_spec, dosage_form, approval, enterprise, unit, min_unit, max_unit, "
        "min_conversion, max_conversion, split, is_chinese_medicine, purchase_unit, num, purchase_price, "
        "retail_price, split_price, total_price, batch_no, start_time, end_time, remark, bill_code) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {orderId,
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
         l.units.maxUnit.empty() ? svc::Value(nullptr)
                                 : svc::Value(std::max<std::int64_t>(l.units.maxConversion, 1)),
         std::int64_t{l.split},
         std::int64_t{l.chineseMedicine},
         l.purchaseUnit,
         l.num,
         l.purchasePrice,
         l.retailPrice,
         l.splitPrice,
         amount,
         l.batchNo,
         l.startTime,
         l.endTime,
         l.remark,
         l.billCode});
  }
  // The total adds up amounts already rounded to fen, so the header always agrees with the sum of
  // the line amounts written here. With no lines it becomes 0.
  db.run("UPDATE purchase_order SET total_price = ? WHERE id = ?", {total, orderId});
}

}  // namespace

// Inserts the demo orders already approved and waiting for their stock-in, skipping the draft and
// audit steps. The pharmacies, warehouses, suppliers, users and goods they name must exist
// beforehand, because each is looked up by name or code. Anything that cannot be found throws.
void seedPurchaseOrders(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                        std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "purchasing.json");
  // Parsing runs with exceptions off, so broken JSON gives a discarded value and a missing file
  // gives null. Neither is an object, and both end in the same message below.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file purchasing.json is missing or not valid JSON");
  // Never returns normally. The code after each call relies on that, for instance when it
  // dereferences num, price, retail and split once their check has passed.
  auto refuse = [](const std::string& what) { throw std::runtime_error("purchasing.json: " + what); };
  // Counts the seeded orders from 1 and becomes the last three digits of their numbers. Reordering
  // the seed file therefore gives the orders other numbers.
  std::int64_t serial = 0;
  for (const auto& o : seed.at("orders")) {
    ++serial;
    const std::int64_t storeId = storeIds.at(o.at("store").get<std::string>());
    // The presence of the key "pharmacy" picks the kind of store for the whole order: the document
    // kind searched, the name field compared and the holder type stored. Without it the key
    // "warehouse" must be there.
    const bool pharmacy = o.contains("pharmacy");
    const std::string placeName = o.at(pharmacy ? "pharmacy" : "warehouse");
    std::int64_t holderId = 0;
    // The search covers the stores of the order's own institution. holderId keeps its 0 when no
    // name matches, which the check below takes as not found.
    for (const auto& p : docs.list(pharmacy ? "pharmacy" : "warehouse", {merchantId, storeId}))
      if (textOf(p, pharmacy ? "pharmacyName" : "warehouseName") == placeName) holderId = p["id"];
    if (!holderId) refuse("unknown store " + placeName);
    Json supplier;
    // Suppliers are listed under institution 0 of the merchant, not under the order's institution,
    // so orders of different institutions can name the same supplier.
    for (const auto& p : docs.list("provider", {merchantId, 0}))
      if (textOf(p, "providerName") == o.at("supplier").get<std::string>()) supplier = p;
    if (supplier.is_null()) refuse("unknown supplier " + o.at("supplier").get<std::string>());
    // Resolves the username held in the given seed field to the user's id and real name. It is
    // used for the author and for the auditor, and an unknown name stops the seeding.
    auto user = [&](const char* field) {
      auto q =
          db.query("SELECT id, real_name FROM users WHERE username = ?", {o.at(field).get<std::string>()});
      if (!q.next()) refuse(std::string("unknown user in ") + field);
      return std::pair{q.integer(0), q.text(1)};
    };
    const auto [authorId, authorName] = user("createdBy");
    const auto [auditorId, auditorName] = user("auditedBy");
    // The order is dated daysAgo before the first start, its audit an hour after it was made; its
    // number carries that day and a serial of its own (9xxx), apart from the numbers issued later.
    const std::string days = "-" + std::to_string(o.at("daysAgo").get<std::int64_t>()) + " days";
    std::string createdAt, auditAt, code;
    {
      // With daysAgo at 3, SQLite steps back three days from local time, cuts to midnight and adds
      // 9 or 10 hours. The first order is then made at 09:00 and audited at 10:00 that day, and
      // its number is CG, the eight digits of that day and 9001. The day offset is bound three
      // times, once for each expression.
      auto q = db.query(
          "SELECT datetime('now', 'localtime', ?, 'start of day', '+9 hours'), "
          "datetime('now', 'localtime', ?, 'start of day', '+10 hours'), "
          "'CG' || strftime('%Y%m%d', 'now', 'localtime', ?) || printf('9%03d', ?)",
          {days, days, days, serial});
      q.next();
      createdAt = q.text(0);
      auditAt = q.text(1);
      code = q.text(2);
    }
    // An order without a bill gets an empty text, not NULL. The same value is copied to each of
    // its lines further down, and pullTraceCodes looks at both places.
    const std::string billCode = o.value("billCode", "");
    // The literals in VALUES are the state: status 2 is approved and warehousing_status 1 is
    // waiting for stock-in. The audit time also serves as updated_at, since the audit is the last
    // thing that happened to the order.
    db.run(
        "INSERT INTO purchase_order (merchant_id, store_id, code, holder_type, holder_id, holder_name, "
        "supplier_id, supplier_name, contact, mobile, buyer, remark, status, audit_user_id, audit_name, "
        "audit_time, warehousing_status, bill_code, created_by, created_by_name, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, ?, ?, ?, 1, ?, ?, ?, ?, ?)",
        {merchantId,
         storeId,
         code,
         std::int64_t{pharmacy ? 1 : 2},
         holderId,
         placeName,
         supplier["id"].get<std::int64_t>(),
         textOf(supplier, "providerName"),
         textOf(supplier, "contact"),
         textOf(supplier, "mobile"),
         o.value("buyer", authorName),
         o.value("remark", ""),
         auditorId,
         auditorName,
         auditAt,
         billCode,
         authorId,
         authorName,
         createdAt,
         auditAt});
    // Must be read before writeLines inserts anything, or it would give the id of a line.
    const std::int64_t orderId = db.lastInsertId();
    std::vector<FormLine> lines;
    for (const auto& l : o.at("lines")) {
      const std::string projectCode = l.at("projectCode");
      auto g = db.query("SELECT id, store_id, body, project_type FROM goods WHERE project_code = ?",
                        {projectCode});
      // A drug is accepted when its record belongs to the same institution as the order. The rows
      // read here also supply the body and the project type for recordLine.
      if (!g.next() || g.integer(1) != storeId)
        refuse("a drug " + projectCode + " the institution does not keep");
      const std::int64_t goodsId = g.integer(0);
      const Json record = Json::parse(g.text(2), nullptr, false);
      const std::string projectType = g.text(3);
      const ledger::Units units = ledger::unitsOf(db, goodsId);
      const std::string purchaseUnit = l.value("purchaseUnit", units.unit);
      // Seeded counts are whole numbers of the purchase unit, which must be one of the record's.
      auto num = svc::asInt(l.at("num"));
      if (num) *num *= kCountScale;
      if (!ledger::perUnit(units, purchaseUnit))
        refuse("the unit of " + projectCode + " is none of its record");
      auto price = ledger::scaledPrice(l.at("purchasePrice"));
      auto retail = ledger::scaledPrice(record.value("retailPrice", Json(0)));
      // A record may hold an explicit null for the split price. value() would hand that null back
      // instead of the default, so it is turned into 0 before scaling.
      auto split =
          ledger::scaledPrice(record.value("splitPrice", Json(0)).is_null() ? Json(0) : record["splitPrice"]);
      if (!num || *num <= 0 || !price || !retail || !split) refuse("bad count or price for " + projectCode);
      FormLine line = recordLine(goodsId, record, projectType);
      // The code that was searched for replaces the one in the body, so the line carries the code
      // of the goods row.
      line.projectCode = projectCode;
      line.units = units;
      line.purchaseUnit = purchaseUnit;
      line.num = *num;
      line.purchasePrice = *price;
      line.retailPrice = *retail;
      line.splitPrice = *split;
      line.batchNo = l.value("batchNo", "");
      line.startTime = l.value("startTime", "");
      line.endTime = l.value("endTime", "");
      line.remark = l.value("remark", "");
      line.billCode = billCode;
      lines.push_back(std::move(line));
    }
    writeLines(db, orderId, lines);
  }
}

}  // namespace purchasing

namespace {

using purchasing::AuditStatus;
using purchasing::CodeStatus;
using purchasing::FormLine;
using purchasing::kCountScale;
using purchasing::Order;
using purchasing::OrderLine;
using purchasing::recordLine;
using purchasing::TraceCode;
using purchasing::Warehousing;
using purchasing::writeLines;
using svc::fail;
using svc::ok;

// Codes a single call may carry: more than any delivery line holds.
constexpr std::size_t kMaxCodesPerCall = 5000;
// Both bounds count bytes and are inclusive: 20 to 64. A bill's code outside them is skipped and
// counted by pullTraceCodes, while saveManualCodes also gives a reason for each.
constexpr std::size_t kTraceCodeMinLength = 20;
constexpr std::size_t kTraceCodeMaxLength = 64;

Json fenJson(std::int64_t fen) { return ledger::priceJson(fen * 100); }

using ledger::countJson;

// The array position is the stored status, 0 to 3. A number outside that range gives an empty name
// and does not read past the array.
const char* auditName(std::int64_t s) {
  static const char* const names[] = {"待提交", "待审核", "审核通过", "驳回"};
  return s >= 0 && s <= 3 ? names[s] : "";
}
// A draft holds 0 and an approved order 1, and both read as not stocked in. The page filter groups
// them the same way.
const char* warehousingName(std::int64_t s) { return s == 2 ? "已入库" : "未入库"; }
// Indexed by payment_status: savePurchasePayment stores 1 for a partial payment and 2 once nothing
// is left to pay. Values outside 0 to 2 give an empty name.
const char* paymentName(std::int64_t s) {
  static const char* const names[] = {"待付款", "部分付款", "已付款"};
  return s >= 0 && s <= 2 ? names[s] : "";
}
// The switch has no default, so a compiler can warn when a status is added. The return after it is
// reached by numbers cast from the database that match no enumerator.
const char* codeStatusName(CodeStatus s) {
  switch (s) {
    case CodeStatus::Pulled:
      return "未扫码";
    case CodeStatus::Scanned:
      return "已扫码";
    case CodeStatus::Reported:
      return "已上报入库";
    case CodeStatus::Returned:
      return "已退货";
  }
  return "已扫码";
}

// A text of nothing but blanks, tabs or line ends becomes empty, which the callers use to drop the
// entry. Blanks inside a code stay.
std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n";
  std::size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(space) - a + 1);
}

// The status goes out twice, as the stored number and as its display name, so a client need not
// know the numbering.
Json codeJson(const TraceCode& c) {
  return Json{{"id", c.id},
              {"purchaseOrderDetailsId", c.lineId},
              {"traceCode", c.traceCode},
              {"status", static_cast<std::int64_t>(c.status)},
              {"statusName", codeStatusName(c.status)},
              {"manual", c.manual},
              {"produceBatchNo", c.produceBatchNo},
              {"produceDate", c.produceDate},
              {"validEndDate", c.validEndDate},
              {"packageSpec", c.packageSpec},
              {"prepnSpec", c.prepnSpec},
              {"codeLevel", c.codeLevel},
              {"physicName", c.physicName},
              {"prodName", c.prodName},
              {"productEntName", c.productEntName},
              {"prepnAmount", c.prepnAmount},
              {"preparationsUnit", c.preparationsUnit},
              {"pkgUnitDesc", c.pkgUnitDesc},
              {"createdAt", c.createdAt}};
}

Json codesJson(const std::vector<TraceCode>& codes) {
  Json out = Json::array();
  for (const auto& c : codes) out.push_back(codeJson(c));
  return out;
}

// refunded is passed in because OrderLine does not hold it. What may still go back is the
// stocked-in count less what was returned: 10000 less 3000 gives 7000, shown as 7. Before the
// stock-in the count is taken as 0, so refundNum is 0 then. The trace codes cost one more query
// for each line.
Json lineJson(svc::Db& db, const OrderLine& l, std::int64_t refunded) {
  const bool maxUnit = !l.units.maxUnit.empty();
  const std::int64_t stockIn = l.stockInNum.value_or(0);
  return Json{{"id", l.id},
              {"purchaseOrderId", l.orderId},
              {"projectId", l.goodsId},
              {"projectCode", l.projectCode},
              {"projectName", l.projectName},
              {"productName", l.productName},
              {"spec", l.spec},
              {"codeTrustSpec", l.codeTrustSpec},
              {"dosageForm", l.dosageForm},
              {"approval", l.approval},
              {"enterprise", l.enterprise},
              {"unit", l.units.unit},
              {"minUnit", l.units.minUnit},
              {"maxUnit", l.units.maxUnit},
              {"minConversion", l.units.minConversion},
              {"maxConversion", maxUnit ? Json(l.units.maxConversion) : Json(nullptr)},
              {"split", l.split ? 1 : 0},
              {"splitPrice", ledger::priceJson(l.splitPrice)},
              {"retailPrice", ledger::priceJson(l.retailPrice)},
              {"purchaseUnit", l.purchaseUnit},
              {"num", countJson(l.num)},
              {"purchasePrice", ledger::priceJson(l.purchasePrice)},
              {"totalPrice", fenJson(l.totalPrice)},
              {"stockInNum", l.stockInNum ? countJson(*l.stockInNum) : Json(nullptr)},
              {"stockInUnit", l.stockInUnit},
              {"refunded", countJson(refunded)},
              {"refundNum", countJson(std::max<std::int64_t>(stockIn - refunded, 0))},
              {"batchNo", l.batchNo},
              {"startTime", l.startTime},
              {"endTime", l.endTime},
              {"remark", l.remark},
              {"billCode", l.billCode},
              {"isChineseMedicine", l.chineseMedicine ? 1 : 0},
              {"checkResult", l.checkResult},
              {"traceCodeList", codesJson(purchasing::lineCodes(db, l.id))}};
}

// The header of an order as the list and the detail read it (PurchaseOrder without productList).
const char* const kHeaderColumns =
    "o.id, o.code, o.store_id, o.holder_type, o.holder_id, o.holder_name, o.supplier_id, o.supplier_name, "
    "o.contact, o.mobile, o.buyer, o.remark, o.status, o.audit_name, o.audit_remark, o.audit_time, "
    "o.warehousing_status, o.stock_in_user_name, o.stock_in_time, o.return_status, o.payment_status, "
    "o.total_price, o.payment_price, o.return_price, o.bill_code, o.created_by_name, o.created_at, "
    "(SELECT count(*) FROM purchase_order_line l WHERE l.order_id = o.id)";

// Reads the row by the positions of kHeaderColumns, 0 to 27, and leaves the query on that row. The
// supplier's contact goes out under both contatc and contact with the same value, so clients
// reading either key are served.
Json headerJson(svc::Query& q) {
  // The audit and stock-in times have no value until those steps happen. Sending "" instead keeps
  // the field a text in every answer.
  auto optionalText = [&q](int col) { return q.isNull(col) ? Json("") : Json(q.text(col)); };
  const std::int64_t total = q.integer(21), paid = q.integer(22), returned = q.integer(23);
  // What is left to pay: a total of 10000 fen with 3000 paid and 2000 returned leaves 5000. When
  // payments and returns together exceed the total it is held at 0. The same value is offered as
  // paymentPriceNow.
  const Json pending = fenJson(std::max<std::int64_t>(total - paid - returned, 0));
  return Json{{"id", q.integer(0)},
              {"purchaseOrderCode", q.text(1)},
              {"merchantStoreId", q.integer(2)},
              {"pharmacyWarehouseType", q.integer(3)},
              {"pharmacyWarehouseId", q.integer(4)},
              {"pharmacyWarehouseName", q.text(5)},
              {"supplierId", q.integer(6)},
              {"supplierName", q.text(7)},
              {"contatc", q.text(8)},
              {"contact", q.text(8)},
              {"mobile", q.text(9)},
              {"buyer", q.text(10)},
              {"remark", q.text(11)},
              {"status", q.integer(12)},
              {"statusName", auditName(q.integer(12))},
              {"auditName", q.text(13)},
              {"auditRemark", q.text(14)},
              {"auditTime", optionalText(15)},
              {"warehousingStatus", q.integer(16)},
              {"warehousingStatusName", warehousingName(q.integer(16))},
              {"stockInUserName", q.text(17)},
              {"stockInTime", optionalText(18)},
              {"returnStatus", q.integer(19)},
              {"paymentStatus", q.integer(20)},
              {"paymentStatusName", paymentName(q.integer(20))},
              {"totalPrice", fenJson(total)},
              {"paymentPrice", fenJson(paid)},
              {"pendingPayment", pending},
              {"paymentPriceNow", pending},
              {"returnPrice", fenJson(returned)},
              {"billCode", q.text(24)},
              {"createdByName", q.text(25)},
              {"createdAt", q.text(26)},
              {"projectInfo", q.integer(27)}};
}

// The rows a list's FROM … WHERE … counts, for its pager.
std::int64_t rowCount(svc::Db& db, const std::string& from, const std::vector<svc::Value>& args) {
  // The text must begin with a blank, since it is glued straight to count(*). The arguments must
  // be exactly those of the WHERE, so callers count first and append LIMIT and OFFSET values
  // afterwards.
  auto c = db.query("SELECT count(*)" + from, args);
  return c.next() ? c.integer(0) : 0;
}

// A date filter or field: "YYYY-MM-DD", or a time whose first ten characters are one.
std::optional<std::string> dateOf(const std::string& s) {
  // Tests the shape: dashes at positions 4 and 7, digits in the other eight places. Whatever
  // follows the tenth character is cut off unread, so a full timestamp yields its day.
  if (s.size() < 10) return std::nullopt;
  std::string d = s.substr(0, 10);
  for (std::size_t i = 0; i < d.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? d[i] != '-' : (d[i] < '0' || d[i] > '9')) return std::nullopt;
  }
  return d;
}

// Builds the WHERE text and the argument list side by side. The question marks are positional, so
// a filter that adds one must push its value at the same moment, and the order of the blocks is
// the order of the values.
Response purchaseOrderPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  std::int64_t storeId = who.storeId;
  // Without this parameter the list shows the caller's current institution. Another one may be
  // asked for if it is among the caller's; an unreadable id gets the same 403 as a foreign one.
  if (std::string asked = req.queryValue("merchantStoreId"); !asked.empty()) {
    auto id = svc::asInt(Json(asked));
    if (!id || !who.hasStore(*id)) return fail(403, "无权访问该机构");
    storeId = *id;
  }
  std::string where = "o.merchant_id = ? AND o.store_id = ?";
  std::vector<svc::Value> args = {who.merchantId, storeId};
  // A number filter: absent or "" asks nothing; anything but a number in its range is refused.
  bool bad = false;
  // Returns nullopt both for an absent filter and for a bad one. The difference is kept in the bad
  // flag, tested once after all filters are read, so a mistyped number is refused and does not
  // silently widen the list.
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
  // An empty filter adds nothing. The column comes from the literals in the calls below, while the
  // user's text is bound as a value, and the ESCAPE clause names the backslash as the escape
  // character of the pattern.
  auto like = [&](const char* name, const char* column) {
    std::string v = req.queryValue(name);
    if (v.empty()) return;
    where += std::string(" AND ") + column + " LIKE ? ESCAPE '\\'";
    args.push_back(svc::likePattern(v));
  };
  if (auto t = number("pharmacyWarehouseType", 1, 2)) {
    where += " AND o.holder_type = ?";
    args.push_back(*t);
  }
  like("condition", "o.code");
  // Unlike condition, which matches a part of the number, this one asks for exactly one order
  // number.
  if (std::string no = req.queryValue("purchaseOrderNo"); !no.empty()) {
    where += " AND o.code = ?";
    args.push_back(no);
  }
  // supplierId is read first and supplier is the second key for the same filter. An out-of-range
  // supplierId has already set the bad flag, so falling back to the other key cannot rescue the
  // request.
  auto supplier = number("supplierId", 0, INT64_MAX);
  if (!supplier) supplier = number("supplier", 0, INT64_MAX);
  if (supplier) {
    where += " AND o.supplier_id = ?";
    args.push_back(*supplier);
  }
  like("createdByName", "o.created_by_name");
  like("auditUser", "o.audit_name");
  if (auto s = number("status", 0, 3)) {
    where += " AND o.status = ?";
    args.push_back(*s);
  }
  if (auto s = number("paymentStatus", 0, 2)) {
    where += " AND o.payment_status = ?";
    args.push_back(*s);
  }
  if (auto s = number("warehousingStatus", 0, 2)) {
    // 0 and 1 both read 未入库.
    where += *s == 2 ? " AND o.warehousing_status = 2" : " AND o.warehousing_status < 2";
  }
  // Both bounds are inclusive by day, because the first ten characters of created_at are compared
  // with the date. An order made at 23:59 on the end day is still listed. The first letter of the
  // parameter name picks the direction.
  for (const char* name : {"startTime", "endTime"}) {
    std::string v = req.queryValue(name);
    if (v.empty()) continue;
    auto d = dateOf(v);
    if (!d) return badRequest("日期格式错误");
    where += std::string(" AND substr(o.created_at, 1, 10) ") + (name[0] == 's' ? ">= ?" : "<= ?");
    args.push_back(*d);
  }
  if (bad) return badRequest("参数错误");

  svc::Db& db = app.store().db();
  // Runs before the page size and offset are pushed: the count query has no question marks for
  // them.
  const std::int64_t total = rowCount(db, " FROM purchase_order o WHERE " + where, args);
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  // Orders made in the same second are ordered by id, so a row does not wander between pages from
  // one request to the next.
  auto q = db.query(std::string("SELECT ") + kHeaderColumns + " FROM purchase_order o WHERE " + where +
                        " ORDER BY o.created_at DESC, o.id DESC LIMIT ? OFFSET ?",
                    args);
  Json list = Json::array();
  while (q.next()) list.push_back(headerJson(q));
  return ok(svc::pageResult(std::move(list), total));
}

// The whole order as getPurchaseOrder answers it; nullopt when it is not the caller's.
std::optional<Json> orderJson(svc::Db& db, const Identity& who, std::int64_t id) {
  // The same ownership test as readOrder, but over the wider header columns. The result has the
  // shape of a list row with productList added.
  auto q = db.query(std::string("SELECT ") + kHeaderColumns +
                        " FROM purchase_order o WHERE o.id = ? AND o.merchant_id = ? AND o.store_id = ?",
                    {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  Json order = headerJson(q);
  Json lines = Json::array();
  // l.refunded sits right behind the 32 columns that readLine consumes, hence the index 32 below.
  auto l = db.query(std::string("SELECT ") + purchasing::kLineColumns +
                        ", l.refunded FROM purchase_order_line l WHERE l.order_id = ? ORDER BY l.line_no",
                    {id});
  while (l.next()) {
    OrderLine line = purchasing::readLine(l);
    lines.push_back(lineJson(db, line, l.integer(32)));
  }
  order["productList"] = std::move(lines);
  return order;
}

Response purchaseOrder(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  // An id that cannot be read from the path is answered like an order that does not exist.
  if (!id) return fail(404, "采购单不存在");
  auto order = orderJson(app.store().db(), who, *id);
  if (!order) return fail(404, "采购单不存在");
  {
    // savePurchaseReturn keeps at most one return for an order and extends it later, so a single
    // row is enough. orderJson has already shown that the order is the caller's. Without a return
    // the three fields are sent as empty texts.
    auto q = app.store().db().query(
        "SELECT code, return_time, remark FROM purchase_return WHERE order_id = ?", {*id});
    const bool returned = q.next();
    (*order)["purchaseReturnCode"] = returned ? q.text(0) : "";
    (*order)["returnTime"] = returned ? q.text(1) : "";
    (*order)["returnRemark"] = returned ? q.text(2) : "";
  }
  return ok(std::move(*order));
}

// --- trace codes -----------------------------------------------------------------------------

// The order of a body's or query's purchaseOrderId, when it is the caller's.
std::variant<Order, Response> callerOrder(svc::Db& db, const Identity& who, Fields& f) {
  // Gives either the order or the answer to send back, so callers test for Response first. A
  // missing id is a field error, an unknown or foreign order a 404.
  std::int64_t id = f.id("purchaseOrderId", "请选择采购单");
  if (auto e = f.error()) return *e;
  auto o = purchasing::readOrder(db, who, id);
  if (!o) return fail(404, "采购单不存在");
  return *o;
}

// Carries what the three code-changing calls need, already checked: the order as loaded, a copy of
// the line that is addressed, and the cleaned codes.
struct LineCall {
  Order order;
  OrderLine line;
  std::vector<std::string> codes;  // trimmed, in the order sent, repeats dropped
};

// The line of purchaseOrderDetailsId with the codes of traceCodeList, checked for a call that
// changes the line's codes: the caller's line of an approved order not yet stocked in.
std::variant<LineCall, Response> lineCall(svc::Db& db, const Identity& who, const Json& body) {
  // Reads the line id and the codes, then checks ownership, then the order's state. Since it runs
  // inside the write transaction opened by onLine, the state it checks is the one the change is
  // made on.
  Fields f(body);
  std::int64_t lineId = f.id("purchaseOrderDetailsId", "请选择采购明细");
  Json list = f.list("traceCodeList");
  if (auto e = f.error()) return *e;
  // A missing selection is refused here, but entries that are blank after trimming are dropped
  // later. A list of nothing but blanks therefore passes with no codes, and the operation then
  // changes nothing and reports zero.
  if (list.empty()) return badRequest("追溯码不能为空，请先扫码录入！");
  if (list.size() > kMaxCodesPerCall) return badRequest("追溯码数量过多");
  LineCall call;
  std::set<std::string> seen;
  // The set remembers what was seen while the vector keeps the order sent, so a double scan of one
  // package counts once.
  for (const auto& v : list) {
    if (!v.is_string()) return badRequest("参数类型错误");
    std::string code = trimmed(v.get<std::string>());
    if (code.empty()) continue;
    if (seen.insert(code).second) call.codes.push_back(code);
  }
  std::int64_t orderId = 0;
  {
    // The body names a line and not its order, so the order is found through a join that also
    // demands the caller's merchant and institution. A foreign line looks the same as a missing
    // one.
    auto q = db.query(
        "SELECT l.order_id FROM purchase_order_line l JOIN purchase_order o ON o.id = l.order_id "
        "WHERE l.id = ? AND o.merchant_id = ? AND o.store_id = ?",
        {lineId, who.merchantId, who.storeId});
    if (!q.next()) return fail(404, "采购明细不存在");
    orderId = q.integer(0);
  }
  auto o = purchasing::readOrder(db, who, orderId);
  if (!o) return fail(404, "采购明细不存在");
  // Once the goods are booked in, the codes of the order are fixed; before approval there are none
  // to change. The stocked-in test comes first so that its message wins.
  if (o->warehousing == Warehousing::StockedIn) return badRequest("采购单已入库，追溯码不能修改");
  if (o->status != AuditStatus::Approved) return badRequest("采购单未审核通过，不能录入追溯码");
  for (auto& l : o->lines)
    if (l.id == lineId) call.line = l;
  // The line was copied just above, before the order's own lines are moved away with it.
  call.order = std::move(*o);
  return call;
}

// A live code (not returned) wherever it is: its row id, line and state.
struct LiveCode {
  // The defaults are never seen by a caller: liveCode fills all four values from a row or returns
  // nullopt.
  std::int64_t id = 0, lineId = 0;
  CodeStatus status = CodeStatus::Pulled;
  bool manual = false;
};
// The search spans all orders, so a package cannot be taken in on two lines at once. Rows with
// status 3 do not count: a returned code is not seen as taken, and pull and manual save do not
// skip it.
std::optional<LiveCode> liveCode(svc::Db& db, const std::string& code) {
  auto q = db.query(
      "SELECT id, line_id, status, manual FROM purchase_trace_code WHERE trace_code = ? AND status < 3",
      {code});
  if (!q.next()) return std::nullopt;
  return LiveCode{q.integer(0), q.integer(1), static_cast<CodeStatus>(q.integer(2)), q.integer(3) != 0};
}

// Writes run in one transaction; a check that fails inside it answers without writing anything.
template <typename F>
Response writing(App& app, F f) {
  // f must return a Response on every path, since the answer is dereferenced without a test.
  // Returning a refusal ends the transaction normally, so f has to finish its checks before its
  // first write. A refusal found later must be thrown, as savePurchaseReturn does.
  std::optional<Response> answer;
  app.store().write([&](svc::Db& db) { answer = f(db); });
  return *answer;
}

// A write on the caller's order that the body's purchaseOrderId names: f(db, order).
template <typename F>
Response onOrder(App& app, const Request& req, const Identity& who, F f) {
  // The body is parsed before the transaction starts, and the order is loaded inside it, so f
  // works on a state that belongs to the same transaction as its writes.
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writing(app, [&](svc::Db& db) -> Response {
    Fields fields(*body);
    auto got = callerOrder(db, who, fields);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, std::get<Order>(got));
  });
}

// A change of the codes of the line that the body names (see lineCall): f(db, call).
template <typename F>
Response onLine(App& app, const Json& body, const Identity& who, F f) {
  // The line counterpart of onOrder: lineCall does the checks, and f runs only when they all pass.
  return writing(app, [&](svc::Db& db) -> Response {
    auto got = lineCall(db, who, body);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, std::get<LineCall>(got));
  });
}

// Copies the codes of the order's ship bill into purchase_trace_code as pulled and not yet
// scanned. Conditions such as a missing bill or an institution without a link are answered as a
// normal result with success false and a message, not as an HTTP error.
Response pullTraceCodes(App& app, const Request& req, const Identity& who) {
  return onOrder(app, req, who, [&](svc::Db& db, const Order& o) -> Response {
    auto answer = [](bool success, const std::string& error, std::int64_t saved, std::int64_t skipped) {
      return ok(Json{{"success", success},
                     {"errorMsg", error},
                     {"savedCodeCount", saved},
                     {"skippedCodeCount", skipped}});
    };
    // The order's own bill comes first, else the first line that names one. One bill is pulled for
    // the whole order, and lines naming a different bill are passed over in lineOf.
    std::string billCode = o.billCode;
    for (const auto& l : o.lines)
      if (billCode.empty()) billCode = l.billCode;
    if (billCode.empty()) return answer(false, "采购单未关联上游单据", 0, 0);
    // A stocked-in order keeps the codes it was booked with.
    if (o.warehousing == Warehousing::StockedIn) return answer(true, "", 0, 0);
    if (!codetrust::linkApproved(db, o.storeId)) return answer(false, "本机构未关联码上放心追溯平台", 0, 0);
    auto bill = codetrust::bill(db, o.storeId, billCode);
    if (!bill) return answer(false, "上游单据" + billCode + "不存在", 0, 0);
    // A bill line goes to the order line of the same drug (approval number, else name) and bill,
    // the one of its batch first.
    auto lineOf = [&](const codetrust::BillLine& b) -> const OrderLine* {
      // A line of the same drug and the same batch is returned at once. Otherwise the first line
      // of that drug is used. With two lines of one drug, batches A and B, codes of batch B go to
      // the second line and codes of batch C to the first.
      const OrderLine* first = nullptr;
      for (const auto& l : o.lines) {
        if (!l.billCode.empty() && l.billCode != billCode) continue;
        // Approval numbers decide when both sides have one. If either is empty, the order line's
        // project name must equal the name on the bill.
        const bool same = !l.approval.empty() && !b.approvalNo.empty() ? l.approval == b.approvalNo
                                                                       : l.projectName == b.physicName;
        if (!same) continue;
        if (!l.batchNo.empty() && l.batchNo == b.produceBatchNo) return &l;
        if (!first) first = &l;
      }
      return first;
    };
    std::int64_t saved = 0, skipped = 0;
    const std::string now = nowText();
    for (const auto& b : bill->lines) {
      const OrderLine* line = lineOf(b);
      // A bill line with no matching order line is left out entirely; its codes appear neither as
      // saved nor as skipped.
      if (!line) continue;
      for (const auto& code : b.traceCodes) {
        // The live-code test makes a repeated pull harmless: codes saved the first time are
        // counted as skipped the second time. It also catches a code listed twice in one bill,
        // since the first insert is already visible inside the transaction.
        if (code.size() < kTraceCodeMinLength || code.size() > kTraceCodeMaxLength || liveCode(db, code)) {
          ++skipped;
          continue;
        }
        // The two zeros after the trace code are the status pulled and the manual flag off. That
        // flag later decides in removeTraceCodes that such a row is reset and not deleted. A
        // negative amount per package from the bill is stored as 0.
        db.run(
            "INSERT INTO purchase_trace_code (order_id, line_id, trace_code, status, manual, "
            "produce_batch_no, "
            "produce_date, valid_end_date, package_spec, prepn_spec, physic_name, prod_name, "
            "product_ent_name, "
            "preparations_unit, pkg_unit_desc, code_level, prepn_amount, created_at, updated_at) "
            "VALUES (?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
            {o.id, line->id, code, b.produceBatchNo, b.produceDate, b.validEndDate, b.packageSpec,
             b.prepnSpec, b.physicName, b.prodName, b.productEntName, b.preparationsUnit, b.pkgUnitDesc,
             std::max<std::int64_t>(b.prepnAmount, 0), now, now});
        ++saved;
      }
    }
    return answer(true, "", saved, skipped);
  });
}

Response traceStatus(App& app, const Request& req, const Identity& who) {
  svc::Db& db = app.store().db();
  Fields f = Fields::query(req);
  auto got = callerOrder(db, who, f);
  if (auto* r = std::get_if<Response>(&got)) return *r;
  // Each sum counts the rows of one status, because SQLite yields 1 or 0 for a comparison. With no
  // rows a sum is NULL, hence the coalesce. Returned codes are left out of all four figures.
  auto q = db.query(
      "SELECT count(*), coalesce(sum(status = 0), 0), coalesce(sum(status = 1), 0), coalesce(sum(status = "
      "2), 0) "
      "FROM purchase_trace_code WHERE order_id = ? AND status < 3",
      {std::get<Order>(got).id});
  q.next();
  // With 3 pulled, 5 scanned and 2 reported codes the total is 10 and allScanned is false. An
  // order without codes has nothing unscanned, so there allScanned is true with a total of 0.
  return ok(Json{{"allScanned", q.integer(1) == 0},
                 {"totalCount", q.integer(0)},
                 {"unscannedCount", q.integer(1)},
                 {"scannedCount", q.integer(2)},
                 {"reportedCount", q.integer(3)}});
}

Response traceList(App& app, const Request& req, const Identity& who) {
  svc::Db& db = app.store().db();
  // Three ways to ask, in order of precedence: the line id, the source id of a stock-in line, or a
  // drug together with its batch. A drug without a batch, or a batch without a drug, is refused.
  const std::string lineText = req.queryValue("purchaseOrderDetailsId");
  const std::string sourceText = req.queryValue("stockInSourceId");
  const std::string projectText = req.queryValue("projectId");
  const std::string batchNo = req.queryValue("batchNo");
  // The codes of one purchase line (asked by its id, or as the source of a purchase stock-in line),
  // or of the lines of one drug's batch.
  std::vector<std::int64_t> lines;
  // At most 18 digits are let through, which always fits a 64-bit integer, so stoll cannot throw
  // for being out of range.
  auto idOfText = [](const std::string& s) -> std::optional<std::int64_t> {
    if (!allDigits(s) || s.size() > 18) return std::nullopt;
    return std::stoll(s);
  };
  // Ends in AND on purpose: each query below appends its own condition, and both begin with the
  // arguments for merchant and institution.
  const char* const scope =
      "SELECT l.id FROM purchase_order_line l JOIN purchase_order o ON o.id = l.order_id "
      "WHERE o.merchant_id = ? AND o.store_id = ? AND ";
  if (!lineText.empty() || !sourceText.empty()) {
    auto id = idOfText(lineText.empty() ? sourceText : lineText);
    if (!id) return badRequest("参数错误");
    // A line that is unknown or not the caller's leaves the list empty, and the answer is then an
    // empty result, not an error.
    auto q = db.query(std::string(scope) + "l.id = ?", {who.merchantId, who.storeId, *id});
    if (q.next()) lines.push_back(q.integer(0));
  } else if (!projectText.empty() && !batchNo.empty()) {
    auto id = idOfText(projectText);
    if (!id) return badRequest("参数错误");
    auto q = db.query(std::string(scope) + "l.goods_id = ? AND l.batch_no = ? ORDER BY l.id",
                      {who.merchantId, who.storeId, *id, batchNo});
    while (q.next()) lines.push_back(q.integer(0));
  } else {
    return badRequest("缺少追溯码查询条件");
  }
  Json list = Json::array();
  // The line ids were limited to the caller's in the queries above, as lineCodes requires.
  // Returned codes are included and show their status.
  for (auto id : lines)
    for (const auto& c : purchasing::lineCodes(db, id)) list.push_back(codeJson(c));
  // Taken before the list is moved into the answer, where its size could no longer be relied on.
  const auto total = static_cast<std::int64_t>(list.size());
  return ok(Json{{"traceCodeList", std::move(list)}, {"totalCount", total}});
}

// All or nothing: each code is checked first and the updates follow, so one wrong code refuses the
// whole call and marks none. saveManualCodes, by contrast, saves the good codes and lists the
// others.
Response scanTraceCodes(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return onLine(app, *body, who, [&](svc::Db& db, const LineCall& call) -> Response {
    std::vector<std::int64_t> toScan;
    for (const auto& code : call.codes) {
      auto live = liveCode(db, code);
      // A code found nowhere and a live code of another line get the same message: neither was
      // expected for this line.
      if (!live || live->lineId != call.line.id) return badRequest("不是本批次追溯码/已保存过，请核对");
      if (live->status == CodeStatus::Reported) return badRequest("已上报入库的追溯码无需扫码");
      // Already scanned: a retried save sends it again.
      if (live->status == CodeStatus::Pulled) toScan.push_back(live->id);
    }
    const std::string now = nowText();
    // Holds just the rows that were in the pulled state. The status in the WHERE repeats that
    // condition, so the step from 0 to 1 is the only one this statement can make.
    for (auto id : toScan)
      db.run("UPDATE purchase_trace_code SET status = 1, updated_at = ? WHERE id = ? AND status = 0",
             {now, id});
    // Counts the codes newly marked. A retried call with codes already scanned succeeds with 0.
    return ok(Json{{"scannedCount", static_cast<std::int64_t>(toScan.size())}});
  });
}

Response saveManualCodes(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  // Batch and dates apply to every code of the call. They are read and checked before the
  // transaction, so a bad date is refused without touching the database.
  Fields f(*body);
  const std::string batchNo = f.text("batchNo", nullptr, 64, "批号过长");
  std::string dates[2] = {f.text("produceDate"), f.text("validEndDate")};
  if (auto e = f.error()) return *e;
  // An empty date is allowed and stays empty. Any other is cut to its day, so a timestamp from the
  // client is stored in the same form as a plain date.
  for (auto& d : dates) {
    if (d.empty()) continue;
    auto day = dateOf(d);
    if (!day) return badRequest("日期格式错误");
    d = *day;
  }
  return onLine(app, *body, who, [&](svc::Db& db, const LineCall& call) -> Response {
    std::int64_t saved = 0, skipped = 0;
    Json reasons = Json::array();
    const std::string now = nowText();
    for (const auto& code : call.codes) {
      // A code that fails does not stop the others: it is counted, explained in failReasons and
      // passed over.
      if (code.size() < kTraceCodeMinLength) {
        ++skipped;
        reasons.push_back("追溯码" + code + "格式错误，请输入20位及以上的字符");
        continue;
      }
      if (code.size() > kTraceCodeMaxLength) {
        ++skipped;
        reasons.push_back("追溯码" + code.substr(0, kTraceCodeMaxLength) + "…过长");
        continue;
      }
      // A code already on this line is skipped without a reason, since a retried save is expected
      // to send it again. One that is live on another line gets a message. With 5 codes, of which
      // 1 is already here and 1 elsewhere, 3 are saved, 2 skipped and 1 reason is given.
      if (auto live = liveCode(db, code)) {
        ++skipped;
        if (live->lineId != call.line.id) reasons.push_back("追溯码" + code + "已录入其他采购明细");
        continue;
      }
      // The pharmacist has the package in hand: a typed code counts as scanned.
      db.run(
          "INSERT INTO purchase_trace_code (order_id, line_id, trace_code, status, manual, produce_batch_no, "
          "produce_date, valid_end_date, prod_name, preparations_unit, pkg_unit_desc, code_level, "
          "prepn_amount, created_at, updated_at) VALUES (?, ?, ?, 1, 1, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
          {call.order.id, call.line.id, code, batchNo, dates[0], dates[1], call.line.projectName,
           call.line.units.minUnit, call.line.units.unit,
           std::max<std::int64_t>(call.line.units.minConversion, 1), now, now});
      ++saved;
    }
    return ok(Json{{"savedCount", saved},
                   {"skippedCount", skipped},
                   {"reverseFailedCount", 0},
                   {"goodsCreatedCount", 0},
                   {"failReasons", std::move(reasons)}});
  });
}

// What removal means depends on where a code came from. One typed in by hand is deleted, while one
// from a ship bill goes back to unscanned, because the bill still expects it. A pulled code that
// was not scanned is left as it is. All checks precede the first change.
Response removeTraceCodes(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return onLine(app, *body, who, [&](svc::Db& db, const LineCall& call) -> Response {
    std::vector<std::int64_t> drop, reset;
    for (const auto& code : call.codes) {
      auto live = liveCode(db, code);
      // No live row means either that the code was returned or that it is gone. The query tells
      // them apart: a returned code refuses the whole call, a code already gone is passed over so
      // that a retry succeeds.
      if (!live) {
        // A returned code of this line cannot go; one found nowhere was removed before.
        auto q = db.query("SELECT 1 FROM purchase_trace_code WHERE trace_code = ? AND line_id = ?",
                          {code, call.line.id});
        if (q.next()) return badRequest("已上报入库/已退货的追溯码不能移除！");
        continue;
      }
      if (live->lineId != call.line.id) return badRequest("不是本批次追溯码/已保存过，请核对");
      if (live->status == CodeStatus::Reported) return badRequest("已上报入库/已退货的追溯码不能移除！");
      // The manual flag is tested before the status, so a typed code, which starts as scanned, is
      // deleted and not reset.
      if (live->manual)
        drop.push_back(live->id);
      else if (live->status == CodeStatus::Scanned)
        reset.push_back(live->id);
    }
    const std::string now = nowText();
    // Deleting is limited to statuses below 2, so reported and returned rows stay as the record of
    // what happened to the package.
    for (auto id : drop) db.run("DELETE FROM purchase_trace_code WHERE id = ? AND status < 2", {id});
    for (auto id : reset)
      db.run("UPDATE purchase_trace_code SET status = 0, updated_at = ? WHERE id = ? AND status = 1",
             {now, id});
    return ok(Json{{"removedCount", static_cast<std::int64_t>(drop.size())},
                   {"resetCount", static_cast<std::int64_t>(reset.size())}});
  });
}

// Sends the scanned codes of the order and marks them as reported. Codes still unscanned are not
// sent and do not block the call; traceStatus tells the client whether some are left.
Response reportTraceCodes(App& app, const Request& req, const Identity& who) {
  return onOrder(app, req, who, [&](svc::Db& db, const Order& o) -> Response {
    std::vector<std::string> codes;
    {
      auto q = db.query(
          "SELECT trace_code FROM purchase_trace_code WHERE order_id = ? AND status = 1 ORDER BY id", {o.id});
      while (q.next()) codes.push_back(q.text(0));
    }
    auto answer = [](bool success, const std::string& error, std::int64_t n) {
      return ok(Json{{"success", success}, {"errorMsg", error}, {"reportedCount", n}});
    };
    // Nothing to send counts as success, so repeating the call after a full report is harmless and
    // does not reach codetrust::report again.
    if (codes.empty()) return answer(true, "", 0);
    auto result = codetrust::report(db, o.storeId, codes);
    // The codes keep their scanned status after a failed report, so the same call can simply be
    // made again. The platform's message is passed on when there is one.
    if (!result.ok) return answer(false, result.message.empty() ? "追溯码上报失败" : result.message, 0);
    // The condition is the same as in the selection above and both run in one transaction, so the
    // rows marked are the ones that were sent.
    db.run("UPDATE purchase_trace_code SET status = 2, updated_at = ? WHERE order_id = ? AND status = 1",
           {nowText(), o.id});
    return answer(true, "", static_cast<std::int64_t>(codes.size()));
  });
}

// --- the order's life: save, update, submit, audit, delete ------------------------------------

// Lines one order may hold: more than any delivery brings.
constexpr std::size_t kMaxOrderLines = 500;

// The writable fields of the editor's form. Status, amounts, audit and stock-in fields and the
// number are the server's and are never read from it.
struct OrderForm {
  // Starts as the caller's current institution and is replaced when the form names another, which
  // must be one of the caller's.
  std::int64_t storeId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t holderId = 0;
  // Taken from the stored pharmacy or warehouse and not from the form, so the name always fits the
  // id at the time of saving.
  std::string holderName;
  std::int64_t supplierId = 0;
  // Name, contact and mobile are copied from the supplier's record; buyer and remark come from the
  // form. billCode is that of the first line having one.
  std::string supplierName, contact, mobile, buyer, remark, billCode;
  std::vector<FormLine> lines;
};

// A count of the form (a number or decimal text): thousandths of its unit; nullopt when it is not
// one. Counts share the 1/10000 reader of prices and must not use its fourth decimal.
std::optional<std::int64_t> countOf(const Json& v) {
  // Two and a half arrive as 25000 and leave as 2500 thousandths. 1.2345 arrives as 12345, whose
  // last digit is not 0, and is refused instead of being rounded.
  auto scaled = ledger::scaledPrice(v);
  if (!scaled || *scaled % 10 != 0) return std::nullopt;
  return *scaled / 10;
}

// Checks one line and completes it from the drug record. form must already hold its final
// institution, because the drug is compared with it. chineseStore changes two rules: the maker
// must be given, and fractions of a unit are allowed.
std::variant<FormLine, Response> readFormLine(svc::Db& db, const OrderForm& form, bool chineseStore,
                                              const Json& line, std::size_t index) {
  // The index counts from 0 and the message from 1, matching the rows the user sees.
  const std::string row = "第" + std::to_string(index + 1) + "行，";
  auto refuse = [&](const std::string& what) { return badRequest(row + what); };
  if (!line.is_object()) return badRequest("参数类型错误");
  Fields f(line);
  const std::int64_t goodsId = f.id("projectId", (row + "药品不能为空").c_str());
  std::string enterprise = f.text("enterprise", nullptr, 200);
  const std::string purchaseUnit = f.text("purchaseUnit", nullptr, 32);
  const Json num = f.amount("num", (row + "采购数量格式错误").c_str());
  const Json price = f.amount("purchasePrice", (row + "采购单价格式错误").c_str());
  const std::string batchNo = f.text("batchNo", nullptr, 64, "批号过长");
  std::string dates[2] = {f.text("startTime", nullptr, 32), f.text("endTime", nullptr, 32)};
  const std::string remark = f.text("remark", nullptr, 500);
  const std::string billCode = f.text("billCode", nullptr, 64);
  // The fields are all read first and tested together here; nothing before this point uses their
  // values.
  if (auto e = f.error()) return *e;

  FormLine l;
  {
    auto g = db.query(
        "SELECT project_code, store_id, body, project_type, retail_price, coalesce(split_price, 0), "
        "project_name FROM goods WHERE id = ?",
        {goodsId});
    // A drug kept by another institution is reported as not existing, the same as an unknown id.
    if (!g.next() || g.integer(1) != form.storeId) return refuse("药品不存在");
    const Json record = Json::parse(g.text(2), nullptr, false);
    if (!record.is_object()) return refuse("药品不存在");
    // Replaces the whole of l, so everything that does not come from the record has to be assigned
    // after this line.
    l = recordLine(goodsId, record, g.text(3));
    // The table's columns rule over the body.
    l.projectCode = g.text(0);
    l.projectName = g.text(6);
    // Retail and split price are those of the goods table at this moment. The form has no say in
    // them, and a missing split price counts as 0.
    l.retailPrice = g.integer(4);
    l.splitPrice = g.integer(5);
  }
  l.units = ledger::unitsOf(db, goodsId);
  // A Chinese-medicine store names the maker of each herb on the line; elsewhere it is the record's
  // unless the line names one.
  if (!enterprise.empty()) l.enterprise = enterprise;
  if (chineseStore && enterprise.empty()) return refuse("厂家不能为空");
  if (purchaseUnit.empty()) return refuse("采购单位不能为空");
  // perUnit finds nothing for a unit the drug does not have. Refusing it here matters because
  // lineAmount would treat an unknown unit like the base unit.
  if (!ledger::perUnit(l.units, purchaseUnit)) return refuse("采购单位不是该药品的单位");
  l.purchaseUnit = purchaseUnit;
  if (num.is_null()) return refuse("采购数量不能为空");
  auto count = countOf(num);
  if (!count) return refuse("采购数量格式错误");
  // Half a pack is 500 and passes this test, but outside a Chinese-medicine store it fails the
  // next one, since 500 is no multiple of 1000.
  if (*count <= 0) return refuse("采购数量必须大于0");
  // Only herbs are bought by weight; packs and pieces come whole.
  if (!chineseStore && *count % kCountScale != 0) return refuse("采购数量须为整数");
  l.num = *count;
  if (price.is_null()) return refuse("采购单价不能为空");
  auto scaled = ledger::scaledPrice(price);
  if (!scaled) return refuse("采购单价格式错误");
  l.purchasePrice = *scaled;
  // An empty date stays empty; others are reduced to their day before they are copied into the
  // line.
  for (auto& d : dates) {
    if (d.empty()) continue;
    auto day = dateOf(d);
    if (!day) return badRequest("日期格式错误");
    d = *day;
  }
  l.batchNo = batchNo;
  l.startTime = dates[0];
  l.endTime = dates[1];
  l.remark = remark;
  l.billCode = billCode;
  return l;
}

// Reads and checks the editor's form: the institution must be one of the caller's, the store and
// the supplier their merchant's, every line a drug record of that institution.
std::variant<OrderForm, Response> readForm(App& app, svc::Db& db, const Identity& who, const Json& body) {
  // Turns the client's form into an OrderForm whose names and prices of record come from the
  // database. Nothing is written here, so a refusal at any point has no effect. An empty line list
  // is accepted, since a draft may be saved without lines; submitting checks for that separately.
  Fields f(body);
  OrderForm form;
  form.storeId = who.storeId;
  if (f.has("merchantStoreId")) form.storeId = f.id("merchantStoreId", "请选择机构");
  // A form without the type means a pharmacy, type 1. The type then decides which document kind,
  // which name field and which messages are used below.
  const std::int64_t type =
      f.has("pharmacyWarehouseType") ? f.integer("pharmacyWarehouseType", "参数错误", 1, 2) : std::int64_t{1};
  const bool pharmacy = type == 1;
  form.holder = pharmacy ? ledger::Holder::Pharmacy : ledger::Holder::Warehouse;
  form.holderId = f.id("pharmacyWarehouseId", pharmacy ? "请选择入库药房" : "请选择入库仓库");
  form.supplierId = f.id("supplierId", "请选择供货商");
  form.buyer = f.text("buyer", "请输入采购员", 64, "采购员过长");
  form.remark = f.text("remark", nullptr, 500, "备注过长");
  const Json lines = f.list("productList");
  if (auto e = f.error()) return *e;
  // Tested before any lookup, so the form cannot be used to find out which stores another
  // institution has.
  if (!who.hasStore(form.storeId)) return fail(403, "无权访问该机构");
  if (lines.size() > kMaxOrderLines) return badRequest("采购明细过多");

  // The lookup is limited to the form's institution, so a pharmacy or warehouse belonging to a
  // different one is not found.
  auto place =
      app.docs().get(pharmacy ? "pharmacy" : "warehouse", {who.merchantId, form.storeId}, form.holderId);
  if (!place) return badRequest(pharmacy ? "入库药房不存在" : "入库仓库不存在");
  form.holderName = textOf(*place, pharmacy ? "pharmacyName" : "warehouseName");
  // Pharmacies keep this in category, where 2 is the Chinese-medicine kind, and warehouses in
  // warehouseType. The comparison is made on the text form, so it does not matter whether the
  // stored value is a number or a text.
  const bool chineseStore = textOf(*place, pharmacy ? "category" : "warehouseType") == "2";
  auto supplier = app.docs().get("provider", who.merchantScope(), form.supplierId);
  if (!supplier) return badRequest("供货商不存在");
  form.supplierName = textOf(*supplier, "providerName");
  form.contact = textOf(*supplier, "contact");
  form.mobile = textOf(*supplier, "mobile");
  // The supplier's phone stands in when no mobile number is recorded, so the order has a number to
  // call if either exists.
  if (form.mobile.empty()) form.mobile = textOf(*supplier, "phone");

  // Stops at the first line that fails and answers with that line's message; later lines are not
  // looked at.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto got = readFormLine(db, form, chineseStore, lines[i], i);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    form.lines.push_back(std::move(std::get<FormLine>(got)));
    // Keeps the first bill code met and ignores later ones. With lines naming none, X and Y, the
    // order gets X, and each line still keeps its own.
    if (form.billCode.empty()) form.billCode = form.lines.back().billCode;
  }
  return form;
}

// A new draft (status 0) under a number the caller was issued; the order's id, or the refusal.
std::variant<std::int64_t, Response> createOrder(svc::Db& db, const Identity& who, const OrderForm& form,
                                                 const std::string& code) {
  // Claiming comes before the insert and may refuse, for which the order must not exist yet. The
  // number itself was handed out to the editor earlier and comes back with the form.
  if (auto refused = documents::claimNumber(db, "CG", code, who.merchantId)) return badRequest(*refused);
  const std::string now = nowText();
  // Both zeros are the starting state: audit status draft and not stocked in. The author's name is
  // stored beside the id, so lists need no join and keep the name as it was.
  db.run(
      "INSERT INTO purchase_order (merchant_id, store_id, code, holder_type, holder_id, holder_name, "
      "supplier_id, supplier_name, contact, mobile, buyer, remark, status, warehousing_status, bill_code, "
      "created_by, created_by_name, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?)",
      {who.merchantId, form.storeId, code, static_cast<std::int64_t>(form.holder), form.holderId,
       form.holderName, form.supplierId, form.supplierName, form.contact, form.mobile, form.buyer,
       form.remark, form.billCode, who.userId, documents::userName(db, who.userId), now, now});
  // Has to be taken before writeLines, whose inserts would change the last id.
  const std::int64_t id = db.lastInsertId();
  writeLines(db, id, form.lines);
  return id;
}

// States in which the editor may still change or delete an order: all but 审核通过.
bool editable(AuditStatus s) { return s != AuditStatus::Approved; }

// Replaces the header and the lines of the caller's order while it is editable; nullopt when done.
std::optional<Response> rewriteOrder(svc::Db& db, const Identity& who, std::int64_t id,
                                     const OrderForm& form) {
  // Loads the order to check owner, state and institution before the old lines are deleted; every
  // refusal returns while nothing has been changed yet.
  auto o = purchasing::readOrder(db, who, id);
  if (!o) return fail(404, "采购单不存在");
  if (!editable(o->status)) return badRequest("审核通过的采购单不能修改");
  // An order stays with the institution it was made in; the editor shows that one.
  if (form.storeId != o->storeId) return badRequest("采购单所属机构不能修改");
  // Codes come with an approved order only: a draft's lines carry none.
  db.run("DELETE FROM purchase_order_line WHERE order_id = ?", {id});
  // The audit status is not among the columns, so a submitted order stays submitted after an
  // update and a rejected one stays rejected. The number and the author are left alone as well.
  db.run(
      "UPDATE purchase_order SET store_id = ?, holder_type = ?, holder_id = ?, holder_name = ?, supplier_id "
      "= ?, "
      "supplier_name = ?, contact = ?, mobile = ?, buyer = ?, remark = ?, bill_code = ?, updated_at = ? "
      "WHERE id = ?",
      {form.storeId, static_cast<std::int64_t>(form.holder), form.holderId, form.holderName, form.supplierId,
       form.supplierName, form.contact, form.mobile, form.buyer, form.remark, form.billCode, nowText(), id});
  // Runs after the delete above, so the numbering starts at 1 again, and it also sets the new
  // total.
  writeLines(db, id, form.lines);
  return std::nullopt;
}

// A save, update or submit with the editor's form: the form read first, then one transaction.
template <typename F>
Response withForm(App& app, const Request& req, const Identity& who, F f) {
  // f receives the raw body besides the form, because the order's id and number are not part of
  // OrderForm and each caller reads the one it needs.
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writing(app, [&](svc::Db& db) -> Response {
    auto got = readForm(app, db, who, *body);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, *body, std::get<OrderForm>(got));
  });
}

// The number is read back from the table, since an update knows only the id. The order must exist:
// the result of next() is not tested.
Response orderAnswer(std::int64_t id, svc::Db& db) {
  auto q = db.query("SELECT code FROM purchase_order WHERE id = ?", {id});
  q.next();
  return ok(Json{{"id", id}, {"purchaseOrderCode", q.text(0)}});
}

// Makes a new draft in one transaction: the number is claimed, the header and lines are written,
// and the answer carries the id the editor needs for its next save.
Response savePurchaseOrder(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [&](svc::Db& db, const Json& body, const OrderForm& form) -> Response {
    Fields f(body);
    const std::string code =
        f.text("purchaseOrderCode", "请先获取采购单编号", 32, "单据编号无效，请重新获取");
    if (auto e = f.error()) return *e;
    auto made = createOrder(db, who, form, code);
    if (auto* r = std::get_if<Response>(&made)) return *r;
    return orderAnswer(std::get<std::int64_t>(made), db);
  });
}

// The order is chosen by id alone. A purchaseOrderCode in the form is not read, so an order keeps
// the number it was made with.
Response updatePurchaseOrder(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [&](svc::Db& db, const Json& body, const OrderForm& form) -> Response {
    Fields f(body);
    const std::int64_t id = f.id("id", "请选择采购单");
    if (auto e = f.error()) return *e;
    if (auto refused = rewriteOrder(db, who, id, form)) return *refused;
    return orderAnswer(id, db);
  });
}

// Moves the caller's order to 待审核 from 待提交 or 驳回, when it has lines.
std::optional<Response> submitOrder(svc::Db& db, const Identity& who, std::int64_t id) {
  // Submitted and approved orders get messages of their own, which leaves draft and rejected as
  // the states that go on. These are the 0 and 3 named in the update.
  auto o = purchasing::readOrder(db, who, id);
  if (!o) return fail(404, "采购单不存在");
  if (o->status == AuditStatus::Submitted) return badRequest("采购单已提交审核");
  if (o->status == AuditStatus::Approved) return badRequest("采购单已审核通过");
  // A draft may be saved without lines, so this is where an empty order is stopped on its way to
  // the audit.
  if (o->lines.empty()) return badRequest("请添加采购药品");
  db.run("UPDATE purchase_order SET status = 1, updated_at = ? WHERE id = ? AND status IN (0, 3)",
         {nowText(), id});
  return std::nullopt;
}

// The editor's 提交审核 sends the whole form (saved first, as a new order without an id); a list
// action may send the id alone.
Response submitPurchaseOrder(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  // Either key marks a full form, even with an empty list. Such a request is then saved as a form
  // and cannot pass as a plain submit of the stored order.
  const bool wholeForm = body->contains("productList") || body->contains("pharmacyWarehouseId");
  if (!wholeForm) {
    Fields f(*body);
    const std::int64_t id = f.id("id", "请选择采购单");
    if (auto e = f.error()) return *e;
    // The stored lines are submitted as they are; nothing but the id is taken from the body.
    return writing(app, [&](svc::Db& db) -> Response {
      if (auto refused = submitOrder(db, who, id)) return *refused;
      return orderAnswer(id, db);
    });
  }
  // Every check runs before the first write, so a refused submit leaves the order as it was.
  return withForm(app, req, who, [&](svc::Db& db, const Json& b, const OrderForm& form) -> Response {
    // readForm lets an empty list through, so it is refused here, before a number is claimed or
    // old lines are deleted.
    if (form.lines.empty()) return badRequest("请添加采购药品");
    Fields f(b);
    std::int64_t id = 0;
    // With an id the existing order is rewritten and then submitted; without one a new order is
    // created first. Both happen in the same transaction as the submit.
    if (f.has("id")) {
      id = f.id("id", "请选择采购单");
      if (auto e = f.error()) return *e;
      // rewriteOrder refuses approved orders but accepts submitted ones. The state is therefore
      // tested here as well, or a second submit would rewrite an order that is waiting for its
      // audit.
      auto o = purchasing::readOrder(db, who, id);
      if (!o) return fail(404, "采购单不存在");
      if (o->status == AuditStatus::Submitted) return badRequest("采购单已提交审核");
      if (o->status == AuditStatus::Approved) return badRequest("采购单已审核通过");
      if (auto refused = rewriteOrder(db, who, id, form)) return *refused;
    } else {
      const std::string code =
          f.text("purchaseOrderCode", "请先获取采购单编号", 32, "单据编号无效，请重新获取");
      if (auto e = f.error()) return *e;
      auto made = createOrder(db, who, form, code);
      if (auto* r = std::get_if<Response>(&made)) return *r;
      id = std::get<std::int64_t>(made);
    }
    // The order is now the caller's, editable and with lines: the submit cannot be refused.
    (void)submitOrder(db, who, id);
    // The answer has the same shape for all ways of saving and submitting, so the editor can go on
    // with the id and number it gets.
    return orderAnswer(id, db);
  });
}

// Decides on a submitted order: 2 approves it, 3 rejects it. Rejecting lets the editor change and
// submit it again, whereas approval closes it to changes and opens it for trace codes and
// stock-in.
Response auditPurchaseOrder(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择采购单");
  const std::int64_t decision = f.integer("status", "请选择状态", 2, 3);
  const std::string remark = f.text("auditRemark", nullptr, 500, "审核原因过长");
  if (auto e = f.error()) return *e;
  // The reason is optional for an approval but required for a rejection. It is stored in
  // audit_remark and goes out with the order's header.
  if (decision == 3 && remark.empty()) return badRequest("请填写审核原因");
  return writing(app, [&](svc::Db& db) -> Response {
    auto o = purchasing::readOrder(db, who, id);
    if (!o) return fail(404, "采购单不存在");
    // Drafts and orders already decided are refused, so a second audit cannot overturn the first.
    if (o->status != AuditStatus::Submitted) return badRequest("只有待审核的采购单可以审核");
    const std::string now = nowText();
    // An approved order waits for its stock-in (未入库, 1); a rejected one goes back to the editor.
    db.run(
        "UPDATE purchase_order SET status = ?, warehousing_status = ?, audit_user_id = ?, audit_name = ?, "
        "audit_remark = ?, audit_time = ?, updated_at = ? WHERE id = ? AND status = 1",
        {decision, std::int64_t{decision == 2 ? 1 : 0}, who.userId, documents::userName(db, who.userId),
         remark, now, now, id});
    return ok(nullptr);
  });
}

Response deletePurchaseOrder(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择采购单");
  return writing(app, [&](svc::Db& db) -> Response {
    // Loading through readOrder limits the delete to the caller's own orders. The two statements
    // below then need the id alone.
    auto o = purchasing::readOrder(db, who, *id);
    if (!o) return fail(404, "采购单不存在");
    if (!editable(o->status)) return badRequest("审核通过的采购单不能删除");
    // Its number stays used: numbers are never issued twice.
    db.run("DELETE FROM purchase_order_line WHERE order_id = ?", {*id});
    db.run("DELETE FROM purchase_order WHERE id = ?", {*id});
    return ok(nullptr);
  });
}

// --- payments and the purchase history -------------------------------------------------------

// paymentType: "1" 银行卡支付, "2" 支付宝支付, "3" 微信支付, "4" 线下支付, "5" 其他.
bool paymentChannel(const std::string& t) { return t.size() == 1 && t[0] >= '1' && t[0] <= '5'; }

// Records one payment for a stocked-in order and moves its payment state on. The order may be paid
// in several parts, each with a row and number of its own, but never beyond what is still open.
Response savePurchasePayment(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t orderId = f.id("purchaseOrderId", "请选择采购单");
  const Json amount = f.amount("paymentPrice", "付款金额格式错误", true);
  const std::string channel = f.text("paymentType", "请选择付款方式", 8);
  const std::string payee = f.text("payee", "请输入领款人", 64, "领款人过长");
  const std::string remark = f.text("remark", nullptr, 500, "备注过长");
  if (auto e = f.error()) return *e;
  if (amount.is_null()) return badRequest("请输入付款金额");
  // The amount may be a JSON number or a decimal text, so the sign is looked for in both. Testing
  // it before scaling gives a negative amount its own message.
  const bool negative = amount.is_number() ? amount.get<double>() < 0 : amount.get<std::string>()[0] == '-';
  if (negative) return badRequest("付款金额必须大于0");
  // 12.34 yuan becomes 123400, a multiple of 100, and is stored as 1234 fen. 12.345 becomes
  // 123450, leaves a remainder of 50 and is refused.
  auto scaled = ledger::scaledPrice(amount);
  if (!scaled) return badRequest("付款金额格式错误");
  // Payments are kept in fen: a fraction of a fen cannot be paid out.
  if (*scaled % 100 != 0) return badRequest("付款金额最多保留两位小数");
  const std::int64_t fen = *scaled / 100;
  if (fen <= 0) return badRequest("付款金额必须大于0");
  if (!paymentChannel(channel)) return badRequest("付款方式错误");
  return writing(app, [&](svc::Db& db) -> Response {
    auto o = purchasing::readOrder(db, who, orderId);
    if (!o) return fail(404, "采购单不存在");
    // Until the goods are in stock there is nothing to pay for, and an order can be neither paid
    // nor returned.
    if (o->warehousing != Warehousing::StockedIn) return badRequest("采购单未入库，不能付款");
    std::int64_t paid = 0, returned = 0;
    {
      // Order does not carry these two sums, so they are read here, inside the transaction that
      // adds the new payment.
      auto q = db.query("SELECT payment_price, return_price FROM purchase_order WHERE id = ?", {orderId});
      q.next();
      paid = q.integer(0);
      returned = q.integer(1);
    }
    // Returned goods lower the debt just as payments do. Of 10000 fen with 3000 paid and 2000
    // returned, 5000 are open: a payment of 5000 settles the order, and 5001 is refused.
    const std::int64_t pending = o->totalPrice - paid - returned;
    if (pending <= 0) return badRequest("采购单已付清");
    if (fen > pending) return badRequest("付款金额不能超过待付采购金额");
    // A bank transfer goes to the supplier's account as it stands now.
    std::string bankName, bankCard;
    // The account is copied into the payment, so later changes of the supplier leave it as it was.
    // For other channels, or when the supplier's record is gone, both fields stay empty.
    if (channel == "1")
      if (auto s = app.docs().get("provider", who.merchantScope(), o->supplierId)) {
        bankName = textOf(*s, "bankName");
        bankCard = textOf(*s, "bankCard");
      }
    // This number is issued by the server while saving, and claimed right away so that it counts
    // as used. Order and return numbers, in contrast, are fetched by the client beforehand.
    const std::string code = documents::issueNumber(db, "FK", who.merchantId);
    (void)documents::claimNumber(db, "FK", code, who.merchantId);
    db.run(
        "INSERT INTO purchase_payment (order_id, code, amount, payment_type, bank_name, bank_card_number, "
        "payee, "
        "remark, created_by, created_by_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {orderId, code, fen, channel, bankName, bankCard, payee, remark, who.userId,
         documents::userName(db, who.userId), nowText()});
    // payment_price grows by addition. The status is 2 when this payment equals the open amount
    // and 1 otherwise; since a larger payment was refused above, equality is the only way to be
    // settled.
    db.run(
        "UPDATE purchase_order SET payment_price = payment_price + ?, payment_status = ?, updated_at = ? "
        "WHERE id = ?",
        {fen, std::int64_t{fen == pending ? 2 : 1}, nowText(), orderId});
    return ok(Json{{"paymentCode", code}});
  });
}

Response purchasePaymentList(App& app, const Request& req, const Identity& who) {
  svc::Db& db = app.store().db();
  Fields f = Fields::query(req);
  auto got = callerOrder(db, who, f);
  if (auto* r = std::get_if<Response>(&got)) return *r;
  // Ownership was settled by callerOrder, so the order id is enough. Ordering by id lists the
  // payments as they were made.
  auto q = db.query(
      "SELECT id, code, amount, payment_type, bank_name, bank_card_number, payee, remark, created_by_name, "
      "created_at FROM purchase_payment WHERE order_id = ? ORDER BY id",
      {std::get<Order>(got).id});
  Json list = Json::array();
  while (q.next())
    list.push_back(Json{{"id", q.integer(0)},
                        {"paymentCode", q.text(1)},
                        {"paymentPrice", fenJson(q.integer(2))},
                        {"paymentType", q.text(3)},
                        {"bankName", q.text(4)},
                        {"bankCardNumber", q.text(5)},
                        {"payee", q.text(6)},
                        {"remark", q.text(7)},
                        {"createdByName", q.text(8)},
                        {"createdAt", q.text(9)}});
  return ok(std::move(list));
}

// What one drug was bought at before, newest first: the lines of the institution's approved orders
// on the asked side (pharmacies or warehouses).
Response purchaseHistory(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  const std::int64_t projectId = f.id("projectId", "请选择药品");
  // 0 stands for both sides and is used when the parameter is absent or empty. It cannot come from
  // a client as a value, since the accepted range is 1 to 2.
  const std::int64_t type = f.has("pharmacyWarehouseType") && !req.queryValue("pharmacyWarehouseType").empty()
                                ? f.integer("pharmacyWarehouseType", "参数错误", 1, 2)
                                : std::int64_t{0};
  if (auto e = f.error()) return *e;
  // The last condition switches itself off when the type is 0. That is why the type is bound twice
  // in the arguments.
  const std::string where =
      " FROM purchase_order_line l JOIN purchase_order o ON o.id = l.order_id WHERE o.merchant_id = ? AND "
      "o.store_id = ? AND o.status = 2 AND l.goods_id = ? AND (? = 0 OR o.holder_type = ?)";
  const std::vector<svc::Value> args = {who.merchantId, who.storeId, projectId, type, type};
  svc::Db& db = app.store().db();
  const std::int64_t total = rowCount(db, where, args);
  // A copy takes the paging values, since the count uses the arguments without them.
  auto page = args;
  page.push_back(paging->pageSize);
  page.push_back(paging->offset());
  auto q = db.query(
      "SELECT l.id, o.id, o.code, o.supplier_name, l.project_name, l.spec, l.approval, l.enterprise, "
      "l.purchase_unit, l.num, l.purchase_price, l.total_price, l.batch_no, o.created_at, l.unit" +
          where + " ORDER BY o.created_at DESC, l.id DESC LIMIT ? OFFSET ?",
      page);
  Json list = Json::array();
  while (q.next())
    list.push_back(Json{{"id", q.integer(0)},
                        {"purchaseOrderId", q.integer(1)},
                        {"purchaseOrderCode", q.text(2)},
                        {"supplierName", q.text(3)},
                        {"projectName", q.text(4)},
                        {"spec", q.text(5)},
                        {"approval", q.text(6)},
                        {"enterprise", q.text(7)},
                        {"purchaseUnit", q.text(8)},
                        {"num", countJson(q.integer(9))},
                        {"purchasePrice", ledger::priceJson(q.integer(10))},
                        {"totalPrice", fenJson(q.integer(11))},
                        {"batchNo", q.text(12)},
                        {"createdAt", q.text(13)},
                        {"unit", q.text(14)}});
  return ok(svc::pageResult(std::move(list), total));
}

// --- purchase returns ------------------------------------------------------------------------

// A refusal found after the first write of a return: thrown so that the transaction takes back
// every row, answered by savePurchaseReturn.
struct ReturnRefused {
  // Shown to the user as it stands. Refusals found before the first write are simply returned and
  // do not need this type.
  std::string message;
};

// The batch that a stocked-in purchase line opened: the batch of its 采购入库 line.
std::optional<std::int64_t> stockedBatch(svc::Db& db, std::int64_t lineId) {
  // source_id alone would not do, because documents of other types may use the same number for
  // something else; direction and type narrow it to the stock-in of a purchase. If there are
  // several, the latest line wins. nullopt means the line has no batch to take goods from.
  auto q = db.query(
      "SELECT dl.batch_id FROM stock_document_line dl JOIN stock_document d ON d.id = dl.document_id "
      "WHERE dl.source_id = ? AND d.direction = 'in' AND d.type = ? ORDER BY dl.id DESC LIMIT 1",
      {lineId, documents::typeCode(ledger::Kind::Acceptance)});
  if (!q.next()) return std::nullopt;
  return q.integer(0);
}

struct ReturnLine {
  // Points into the lines of the order loaded by savePurchaseReturn, which must stay alive and
  // unchanged while these entries are used.
  const OrderLine* line = nullptr;
  std::int64_t num = 0;     // thousandths of the line's stockInUnit
  // Computed by lineAmount from the price on the order line, never taken from the client.
  std::int64_t amount = 0;  // fen
  std::string remark;
  std::vector<std::int64_t> codeIds;  // purchase_trace_code rows going back
  // Runs parallel to codeIds: entry k of both belongs to the same package. Add to both or to
  // neither.
  std::vector<std::string> codes;
};

// A line's traceCodeList: texts or entries with a traceCode.
std::optional<std::vector<std::string>> returnCodes(const Json& list) {
  // A missing list means that no codes were given and yields an empty vector. nullopt is kept for
  // a wrong type or too many entries, so callers must not treat the two alike.
  std::vector<std::string> out;
  if (list.is_null()) return out;
  if (!list.is_array() || list.size() > kMaxCodesPerCall) return std::nullopt;
  std::set<std::string> seen;
  for (const auto& v : list) {
    std::string code;
    if (v.is_string())
      code = v.get<std::string>();
    else if (v.is_object() && v.contains("traceCode") && v["traceCode"].is_string())
      code = v["traceCode"].get<std::string>();
    else
      return std::nullopt;
    code = trimmed(code);
    // Blank entries are dropped and a repeated code is kept once, so the number of codes can be
    // compared with the number of packages.
    if (!code.empty() && seen.insert(code).second) out.push_back(code);
  }
  return out;
}

// A second return of an order carries the number of its first (the dialog opens with the order's
// purchaseReturnCode) and extends that return: its lines and total grow, and each save writes a
// stock-out document of its own, listed in the return's linkCode.
Response savePurchaseReturn(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t orderId = f.id("purchaseOrderId", "请选择采购单");
  const std::string code = f.text("purchaseReturnCode", "请先获取退货单编号", 32, "单据编号无效，请重新获取");
  const std::string returnTime = f.text("returnTime", "请选择退货时间", 32);
  const std::string remark = f.text("remark", nullptr, 500, "备注过长");
  const Json lines = f.list("projectList");
  if (auto e = f.error()) return *e;
  if (!dateOf(returnTime)) return badRequest("日期格式错误");
  if (lines.size() > kMaxOrderLines) return badRequest("退货明细过多");
  // Refusals thrown inside pass through the transaction, which undoes its writes, and are turned
  // into answers only out here. Catching them inside the lambda would let the transaction end
  // normally and keep half a return.
  try {
    return writing(app, [&](svc::Db& db) -> Response {
      auto o = purchasing::readOrder(db, who, orderId);
      if (!o) return fail(404, "采购单不存在");
      // Without a stock-in there is no batch to take the goods from and no accepted count to
      // measure the return against.
      if (o->warehousing != Warehousing::StockedIn) return badRequest("采购单未入库，不能退货");
      std::vector<ReturnLine> going;
      std::set<std::int64_t> seenLines;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string row = "第" + std::to_string(i + 1) + "行";
        if (!lines[i].is_object()) return badRequest("参数类型错误");
        Fields lf(lines[i]);
        // The line of the order may be named by sourceId or, without that key, by id.
        const std::int64_t lineId =
            lf.has("sourceId") ? lf.id("sourceId", "参数错误") : lf.id("id", "参数错误");
        const Json num = lf.amount("returnNum", (row + "退货数量格式错误").c_str(), true);
        std::string lineRemark = lf.text("remark", nullptr, 500, "备注过长");
        if (auto e = lf.error()) return *e;
        auto codes = returnCodes(lines[i].value("traceCodeList", Json()));
        if (!codes) return badRequest("参数类型错误");
        const OrderLine* line = nullptr;
        // Searching the loaded order ties the line to this order, so a line id from some other
        // order is refused.
        for (const auto& l : o->lines)
          if (l.id == lineId) line = &l;
        if (!line) return badRequest(row + "不是本采购单的明细");
        // Each row is compared on its own with what may still go back. Two rows for one line could
        // each pass and together exceed it, so a repeat is refused.
        if (!seenLines.insert(lineId).second) return badRequest(row + "重复");
        const bool negative = num.is_number() ? num.get<double>() < 0
                                              : num.is_string() && num.get<std::string>().starts_with("-");
        if (negative) return badRequest("退货数量需要大于0");
        std::int64_t count = 0;
        if (!num.is_null()) {
          auto c = countOf(num);
          if (!c) return badRequest(row + "退货数量格式错误");
          count = *c;
        }
        // A count of 0 is no return of the line, unless codes were picked for it.
        if (count == 0) {
          if (!codes->empty()) return badRequest(row + "已录入追溯码，请填写本次退货数量");
          continue;
        }
        // Read from the table because OrderLine does not carry it; it holds the sum of all earlier
        // returns of this line.
        std::int64_t refunded = 0;
        {
          auto q = db.query("SELECT refunded FROM purchase_order_line WHERE id = ?", {lineId});
          if (q.next()) refunded = q.integer(0);
        }
        // With 10 stocked in and 4 returned before, 6000 thousandths may go back. Asking for 7
        // compares 7000 with 6000 and is refused.
        if (count > line->stockInNum.value_or(0) - refunded) return badRequest("退货数量不能大于可退数量");
        ReturnLine r;
        r.line = line;
        r.num = count;
        r.remark = std::move(lineRemark);
        // The accepted count is kept in the stock-in unit, so the return is counted and valued in
        // it too. The purchase unit stands in when none was recorded.
        const std::string unit = line->stockInUnit.empty() ? line->purchaseUnit : line->stockInUnit;
        r.amount = purchasing::lineAmount(line->units, unit, count, line->purchasePrice);
        for (const auto& c : *codes) {
          // A code may go back when it belongs to this line, was scanned, reported or typed in by
          // hand, and has not been returned before. A pulled code that was never scanned does not
          // qualify.
          auto q = db.query(
              "SELECT id FROM purchase_trace_code WHERE trace_code = ? AND line_id = ? AND (status IN (1, 2) "
              "OR manual = 1) AND status <> 3",
              {c, lineId});
          if (!q.next()) {
            std::string message = "以下追溯码不属于本采购单或不能退货：";
            message += row;
            message += " ";
            message += c;
            return badRequest(message);
          }
          r.codeIds.push_back(q.integer(0));
          r.codes.push_back(c);
        }
        // When codes are given there must be one for each unit: 3 codes need a count of 3000. A
        // return without codes skips this test, as goods may have none.
        if (!r.codes.empty() && static_cast<std::int64_t>(r.codes.size()) * kCountScale != count)
          return badRequest(row + "追溯码数量(" + std::to_string(r.codes.size()) + ")与本次退货数量(" +
                            countJson(count).dump() + ")不一致，请核对");
        going.push_back(std::move(r));
      }
      if (going.empty()) return badRequest("请填写本次退货数量");

      // The number: the order's return when it has one (extended), else a newly issued one.
      std::int64_t returnId = 0;
      // Stays empty when the order has no return yet; returnId at 0 says the same and is what the
      // code below tests.
      std::string existingCode;
      {
        auto q = db.query("SELECT id, code FROM purchase_return WHERE order_id = ?", {orderId});
        if (q.next()) returnId = q.integer(0), existingCode = q.text(1);
      }
      // An order has a single return, so a client sending a fresh number for a second one is told
      // the number to use. An existing number is not claimed again.
      if (returnId && code != existingCode) return badRequest("该采购单已有退货单" + existingCode);
      if (!returnId)
        if (auto refused = documents::claimNumber(db, "TH", code, who.merchantId))
          return badRequest(*refused);

      // The stock-out document takes the holder and supplier from the order. Its link is then set
      // to the number of the return, so the stock movement leads back to it.
      documents::NewDocument doc = purchasing::orderDocument(*o, ledger::Kind::PurchaseReturn, who.userId);
      doc.linkCode = code;
      doc.remark = remark;
      // Filled in step with going, one batch for each line, and used again further down to take
      // the codes out of the right batch.
      std::vector<std::int64_t> batches;
      for (const auto& r : going) {
        auto batch = stockedBatch(db, r.line->id);
        // A new return's number is already claimed at this point, so from here on refusals are
        // thrown and the claim is undone with the rest.
        if (!batch) throw ReturnRefused{"药品" + r.line->projectName + "没有入库批次，不能退货"};
        const std::string unit = r.line->stockInUnit.empty() ? r.line->purchaseUnit : r.line->stockInUnit;
        // For a box of 10 base units, a return of 2 boxes is 2000 × 10 / 1000 = 20 base units. The
        // unit is looked up again because the line needs its quantity now.
        auto per = ledger::perUnit(r.line->units, unit);
        if (!per) throw ReturnRefused{"药品" + r.line->projectName + "的入库单位已不是其单位"};
        documents::Line l;
        l.batchId = *batch;
        batches.push_back(*batch);
        l.sourceId = r.line->id;
        l.unit = unit;
        // thousandths of the unit times the unit's base quantity, over the thousandths.
        l.quantity = r.num * *per / kCountScale;
        doc.lines.push_back(std::move(l));
      }
      // Writes the stock-out before the rows of the return, because they store its number. A
      // ledger::Refused raised on the way leaves the transaction and is answered at the end of
      // this function.
      const documents::Written written = documents::write(db, doc);

      const std::string now = nowText();
      std::int64_t total = 0;
      for (const auto& r : going) total += r.amount;
      if (!returnId) {
        // A new return starts with total 0 and an empty link list. The update that follows adds
        // this save to it, so first and later saves share the same code.
        db.run(
            "INSERT INTO purchase_return (order_id, code, merchant_id, store_id, holder_type, return_time, "
            "remark, total_price, link_code, created_by, created_by_name, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 0, '', ?, ?, ?)",
            {orderId, code, o->merchantId, o->storeId, static_cast<std::int64_t>(o->holder), returnTime,
             remark, who.userId, documents::userName(db, who.userId), now});
        returnId = db.lastInsertId();
      }
      // The total is added to, and the new stock-out number is appended after "、" unless the list
      // is still empty. The return time and remark are those of the latest save.
      db.run(
          "UPDATE purchase_return SET total_price = total_price + ?, return_time = ?, remark = ?, "
          "link_code = CASE WHEN link_code = '' THEN ? ELSE link_code || '、' || ? END WHERE id = ?",
          {total, returnTime, remark, written.code, written.code, returnId});
      std::int64_t lineNo = 0;
      {
        // Continues after the highest line number of the return, so an extension does not reuse
        // the numbers of earlier lines. A return without lines gives 0, and the first line becomes
        // 1.
        auto q = db.query("SELECT coalesce(max(line_no), 0) FROM purchase_return_line WHERE return_id = ?",
                          {returnId});
        q.next();
        lineNo = q.integer(0);
      }
      // The index i ties a line to its batch in batches, so the loop must visit going in the same
      // order as the one that filled it.
      for (std::size_t i = 0; i < going.size(); ++i) {
        const ReturnLine& r = going[i];
        db.run(
            "INSERT INTO purchase_return_line (return_id, line_no, source_id, return_num, return_price, "
            "remark, stock_out_code) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {returnId, ++lineNo, r.line->id, r.num, r.amount, r.remark, written.code});
        const std::int64_t returnLineId = db.lastInsertId();
        // The limit is tested once more in the statement that raises the count, and a changed-row
        // count other than 1 throws. The returned sum can therefore not pass the stocked-in count.
        if (db.run("UPDATE purchase_order_line SET refunded = refunded + ? WHERE id = ? AND refunded + ? <= "
                   "coalesce(stock_in_num, 0)",
                   {r.num, r.line->id, r.num}) != 1)
          throw ReturnRefused{"退货数量不能大于可退数量"};
        // Three places change for each package: the purchase code becomes returned and so stops
        // being live, the return line keeps the code for its detail view, and the ledger takes it
        // off the batch.
        for (std::size_t k = 0; k < r.codeIds.size(); ++k) {
          db.run("UPDATE purchase_trace_code SET status = 3, updated_at = ? WHERE id = ? AND status <> 3",
                 {now, r.codeIds[k]});
          db.run("INSERT INTO purchase_return_code (return_line_id, trace_code) VALUES (?, ?)",
                 {returnLineId, r.codes[k]});
          ledger::removeTraceCode(db, batches[i], r.codes[k]);
        }
      }
      // Returned goods are not paid for: what is still to pay shrinks by the return.
      db.run(
          "UPDATE purchase_order SET return_status = 1, return_price = return_price + ?, "
          "payment_status = CASE WHEN payment_price > 0 AND payment_price + return_price + ? >= total_price "
          "THEN 2 ELSE payment_status END, updated_at = ? WHERE id = ?",
          {total, total, now, orderId});
      // linkCode here is the stock-out document of this save alone, while the stored return lists
      // those of all its saves.
      return ok(Json{{"id", returnId}, {"purchaseReturnCode", code}, {"linkCode", written.code}});
    });
  } catch (const ReturnRefused& e) {
    // By now the transaction has been undone, so the user can correct the form and send the same
    // return number again.
    return badRequest(e.message);
  } catch (const ledger::Refused& e) {
    return badRequest(e.what());
  }
}

// Read by returnJson by position, 0 to 11. The query must join purchase_return as r and
// purchase_order as o, since supplier and contact come from the order.
const char* const kReturnColumns =
    "r.id, r.code, o.code, o.supplier_name, o.contact, o.mobile, r.total_price, r.return_time, r.link_code, "
    "r.remark, (SELECT count(*) FROM purchase_return_line rl WHERE rl.return_id = r.id), o.id";

// Makes the header shared by the list and the detail; the detail adds projectList to it.
// productInfo is the number of lines, not their content.
Json returnJson(svc::Query& q) {
  return Json{{"id", q.integer(0)},
              {"purchaseReturnCode", q.text(1)},
              {"purchaseOrderCode", q.text(2)},
              {"supplierName", q.text(3)},
              {"contact", q.text(4)},
              {"mobile", q.text(5)},
              {"totalPrice", fenJson(q.integer(6))},
              {"returnTime", q.text(7)},
              {"linkCode", q.text(8)},
              {"remark", q.text(9)},
              {"productInfo", q.integer(10)},
              {"purchaseOrderId", q.integer(11)}};
}

// Lists the returns of the caller's current institution. As in the order list, each condition with
// a question mark pushes its value in the same step.
Response purchaseReturnPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  std::string where = "r.merchant_id = ? AND r.store_id = ?";
  std::vector<svc::Value> args = {who.merchantId, who.storeId};
  // The two field filters are pushed before their errors are known. The error check after them
  // runs ahead of any query, so a bad value is never used.
  Fields f = Fields::query(req);
  if (!req.queryValue("pharmacyWarehouseType").empty()) {
    where += " AND r.holder_type = ?";
    args.push_back(f.integer("pharmacyWarehouseType", "参数错误", 1, 2));
  }
  if (!req.queryValue("supplierId").empty()) {
    where += " AND o.supplier_id = ?";
    args.push_back(f.id("supplierId", "参数错误"));
  }
  if (auto e = f.error()) return *e;
  for (auto [name, column] :
       {std::pair{"purchaseReturnCode", "r.code"}, std::pair{"purchaseOrderCode", "o.code"}})
    if (std::string v = req.queryValue(name); !v.empty()) {
      where += std::string(" AND ") + column + " LIKE ? ESCAPE '\\'";
      args.push_back(svc::likePattern(v));
    }
  // The seventh letter tells returnStart from returnEnd and picks the direction of the comparison.
  // Both days are included, since only the day part of the return time is compared.
  for (const char* name : {"returnStart", "returnEnd"}) {
    std::string v = req.queryValue(name);
    if (v.empty()) continue;
    auto d = dateOf(v);
    if (!d) return badRequest("日期格式错误");
    where += std::string(" AND substr(r.return_time, 1, 10) ") + (name[6] == 'S' ? ">= ?" : "<= ?");
    args.push_back(*d);
  }
  svc::Db& db = app.store().db();
  // The count and the page share this text, so they always filter alike. It starts with a blank
  // because both put it directly after their column list.
  const std::string from =
      " FROM purchase_return r JOIN purchase_order o ON o.id = r.order_id WHERE " + where;
  // Counted before the page size and offset join the arguments.
  const std::int64_t total = rowCount(db, from, args);
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  auto q = db.query(std::string("SELECT ") + kReturnColumns + from +
                        " ORDER BY r.return_time DESC, r.id DESC "
                        "LIMIT ? OFFSET ?",
                    args);
  Json list = Json::array();
  while (q.next()) list.push_back(returnJson(q));
  return ok(svc::pageResult(std::move(list), total));
}

Response purchaseReturnDetail(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择退货单");
  svc::Db& db = app.store().db();
  // The institution is part of the query, so a foreign return is answered as not existing. The
  // lines below can then be read by the return's id alone.
  auto q =
      db.query(std::string("SELECT ") + kReturnColumns +
                   " FROM purchase_return r JOIN purchase_order o ON o.id = r.order_id WHERE r.id = ? AND "
                   "r.merchant_id = ? AND r.store_id = ?",
               {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "退货单不存在");
  Json out = returnJson(q);
  Json lines = Json::array();
  // Drug texts, stocked-in count, purchase price and units come from the order line the return
  // line points to; count, amount and remark are the return's own.
  auto l = db.query(
      "SELECT rl.id, rl.source_id, rl.return_num, rl.return_price, rl.remark, pl.project_code, "
      "pl.project_name, "
      "pl.spec, pl.approval, pl.enterprise, pl.stock_in_num, pl.purchase_price, pl.unit, pl.stock_in_unit "
      "FROM purchase_return_line rl JOIN purchase_order_line pl ON pl.id = rl.source_id WHERE rl.return_id = "
      "? "
      "ORDER BY rl.line_no",
      {*id});
  while (l.next()) {
    Json codes = Json::array();
    // The codes come from the rows saved with this return line, not from purchase_trace_code, so
    // they stay with the return even if the package is taken in again later. Their status is
    // therefore a constant.
    auto c = db.query(
        "SELECT rc.trace_code FROM purchase_return_code rc WHERE rc.return_line_id = ? ORDER BY rc.id",
        {l.integer(0)});
    while (c.next()) codes.push_back(Json{{"traceCode", c.text(0)}, {"status", 3}, {"statusName", "已退货"}});
    lines.push_back(Json{{"id", l.integer(0)},
                         {"sourceId", l.integer(1)},
                         {"returnNum", countJson(l.integer(2))},
                         {"returnPrice", fenJson(l.integer(3))},
                         {"remark", l.text(4)},
                         {"projectCode", l.text(5)},
                         {"projectName", l.text(6)},
                         {"spec", l.text(7)},
                         {"approval", l.text(8)},
                         {"enterprise", l.text(9)},
                         {"stockInNum", l.isNull(10) ? Json(nullptr) : countJson(l.integer(10))},
                         {"purchasePrice", ledger::priceJson(l.integer(11))},
                         {"unit", l.text(12)},
                         {"stockInUnit", l.text(13)},
                         {"traceCodeList", std::move(codes)}});
  }
  out["projectList"] = std::move(lines);
  return ok(std::move(out));
}

}  // namespace

// Registers the handlers for orders, payments, returns and trace codes. All use Access::User, and
// the limit to the caller's merchant and institutions is applied in the handlers' own checks and
// queries, so a new handler must do the same.
void purchasingRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/purchase/order";
  route(r, app, "GET", p + "/page", Access::User, purchaseOrderPage);
  route(r, app, "GET", p + "/project/detail", Access::User, purchaseHistory);
  route(r, app, "GET", p + "/payment/list", Access::User, purchasePaymentList);
  route(r, app, "GET", p + "/:id", Access::User,
        purchaseOrder);  // after the fixed paths: the first match wins
  route(r, app, "POST", p + "/save", Access::User, savePurchaseOrder);
  route(r, app, "POST", p + "/update", Access::User, updatePurchaseOrder);
  route(r, app, "POST", p + "/submit", Access::User, submitPurchaseOrder);
  route(r, app, "POST", p + "/audit", Access::User, auditPurchaseOrder);
  route(r, app, "POST", p + "/delete", Access::User, deletePurchaseOrder);
  route(r, app, "POST", p + "/payment/save", Access::User, savePurchasePayment);
  const std::string back = "/goods-api/v1/purchase/return";
  route(r, app, "POST", back + "/save", Access::User, savePurchaseReturn);
  route(r, app, "GET", back + "/page", Access::User, purchaseReturnPage);
  route(r, app, "GET", back + "/detail", Access::User, purchaseReturnDetail);
  const std::string t = "/goods-api/v1/codeTrust/purchase/trace";
  route(r, app, "POST", t + "/pull", Access::User, pullTraceCodes);
  route(r, app, "GET", t + "/status", Access::User, traceStatus);
  route(r, app, "GET", t + "/list", Access::User, traceList);
  route(r, app, "POST", t + "/scan", Access::User, scanTraceCodes);
  route(r, app, "POST", t + "/manual/save", Access::User, saveManualCodes);
  route(r, app, "POST", t + "/remove", Access::User, removeTraceCodes);
  route(r, app, "POST", t + "/report", Access::User, reportTraceCodes);
}

}  // namespace business

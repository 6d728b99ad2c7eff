// Purchasing area: purchase orders, their lines and the trace codes accepted with them. The codes
// of an order that came from an upstream ship bill are pulled from the traceability platform
// (codetrust.h) and scanned package by package; an order without a bill takes codes typed in by
// hand. Before the stock-in the scanned codes are reported to the platform.
#include "stock/purchasing.h"
#include "stock/purchasing_parts.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

#include "fields.h"
#include "helpers.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/stock.h"

namespace business {

namespace purchasing {

namespace {

// readOrder picks these up by position (0 to 12), so a column added or moved here needs the same
// change in its indexes. The names carry the alias o, which the FROM clause has to declare.
const char* const kOrderColumns =
    "o.id, o.code, o.merchant_id, o.store_id, o.holder_type, o.holder_id, o.holder_name, o.supplier_id, "
    "o.supplier_name, o.status, o.warehousing_status, o.bill_code, o.total_price";
}  // namespace

// readLine reads these by position, 0 to 31. A new column goes at the end, or every index after it
// shifts. The header's extern declaration gives this constant external linkage, so other sources
// can select lines with it under the alias l.
const char* const kLineColumns =
    "l.id, l.order_id, l.goods_id, l.project_code, l.project_name, l.product_name, l.spec, "
    "l.code_trust_spec, l.dosage_form, l.approval, l.enterprise, l.unit, l.min_unit, l.max_unit, "
    "l.min_conversion, l.max_conversion, l.split, l.is_chinese_medicine, l.purchase_unit, l.num, "
    "l.purchase_price, l.retail_price, l.split_price, l.total_price, l.batch_no, l.start_time, l.end_time, "
    "l.remark, l.bill_code, l.check_result, l.stock_in_num, l.stock_in_unit";

// The positions 0 to 17 are fixed by readCode, and the alias c by the FROM clause in lineCodes.
const char* const kCodeColumns =
    "c.id, c.line_id, c.trace_code, c.status, c.manual, c.produce_batch_no, c.produce_date, "
    "c.valid_end_date, "
    "c.package_spec, c.prepn_spec, c.physic_name, c.prod_name, c.product_ent_name, c.preparations_unit, "
    "c.pkg_unit_desc, c.code_level, c.prepn_amount, c.created_at";

// Reads the row the query stands on and does not advance it, so the caller must have had true from
// next() first. The query must select kLineColumns from its first column.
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
  // writeLines stores null for a line without a big package. Reading it back as 1 keeps the
  // conversion neutral in a multiplication.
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
  // The column stays null until the stock-in writes it. The optional keeps "not stocked in yet"
  // apart from a booked count of zero.
  if (!q.isNull(30)) l.stockInNum = q.integer(30);
  l.stockInUnit = q.text(31);
  return l;
}

namespace {

// Like readLine, this needs a query already standing on a row, with kCodeColumns selected from the
// first column.
TraceCode readCode(svc::Query& q) {
  TraceCode c;
  c.id = q.integer(0);
  c.lineId = q.integer(1);
  c.traceCode = q.text(2);
  // The cast does not check the stored number; codeStatusName has a fallback for one outside the
  // enum.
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

// The merchant and store are part of the WHERE clause, so a missing order and another
// institution's order both give nullopt and callers cannot tell them apart.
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
  // Filtering by order id alone is enough here, because the query above has already matched the
  // order to the caller's merchant and store. An order without lines comes back with an empty
  // vector.
  auto l = db.query(std::string("SELECT ") + kLineColumns +
                        " FROM purchase_order_line l WHERE l.order_id = ? ORDER BY l.line_no",
                    {orderId});
  while (l.next()) o.lines.push_back(readLine(l));
  return o;
}

// Takes no identity and checks no ownership: the line id should come from an order already read
// for the caller. A line without codes gives an empty vector.
std::vector<TraceCode> lineCodes(svc::Db& db, std::int64_t lineId) {
  auto q = db.query(
      std::string("SELECT ") + kCodeColumns + " FROM purchase_trace_code c WHERE c.line_id = ? ORDER BY c.id",
      {lineId});
  std::vector<TraceCode> out;
  while (q.next()) out.push_back(readCode(q));
  return out;
}

// Both ids must match, so a line id from another order changes no row and gives false. The line's
// ordered count and its total_price stay as they were when the order was written; only the booked
// values are replaced.
bool recordLineStockIn(svc::Db& db, std::int64_t orderId, std::int64_t lineId, const LineStockIn& in) {
  return db.run(
             "UPDATE purchase_order_line SET stock_in_num = ?, stock_in_unit = ?, purchase_price = ?, "
             "retail_price = ?, split_price = ?, batch_no = ?, start_time = ?, end_time = ?, remark = ?, "
             "check_result = ? WHERE id = ? AND order_id = ?",
             {in.stockInNum, in.stockInUnit, in.purchasePrice, in.retailPrice, in.splitPrice, in.batchNo,
              in.startTime, in.endTime, in.remark, in.checkResult, lineId, orderId}) == 1;
}

// Works in three steps: read the order in the caller's scope, test its state, then stamp it with
// user and time. The stocked-in test comes before the approval test, so a repeated call is told
// about the repetition whatever the audit status is.
std::optional<std::string> markStockedIn(svc::Db& db, const Identity& who, std::int64_t orderId) {
  auto o = readOrder(db, who, orderId);
  if (!o) return std::string("采购单不存在");
  if (o->warehousing == Warehousing::StockedIn) return std::string("采购单已入库，请勿重复入库");
  if (o->status != AuditStatus::Approved) return std::string("采购单未审核通过，不能入库");
  std::string name;
  {
    auto u = db.query("SELECT real_name, username FROM users WHERE id = ?", {who.userId});
    // An empty real name falls back to the login name; without a user row the name stays empty and
    // the order is still marked.
    if (u.next()) name = u.text(0).empty() ? u.text(1) : u.text(0);
  }
  const std::string now = nowText();
  // The literal 2 is Warehousing::StockedIn. Repeating the state in the WHERE clause keeps an
  // order already stocked in from having its user and time overwritten.
  db.run(
      "UPDATE purchase_order SET warehousing_status = 2, stock_in_user_id = ?, stock_in_user_name = ?, "
      "stock_in_time = ?, updated_at = ? WHERE id = ? AND warehousing_status <> 2",
      {who.userId, name, now, now, orderId});
  return std::nullopt;
}

// The order's own code goes into linkCode, which is how the stock document points back to the
// order. The kind is the caller's choice, so an acceptance and a return share the same header
// fields.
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

// The price is per units.unit, whatever unit the count is in. At 12.5 yuan (125000) and a count of
// 1.5 (1500), the product 187500000 over 100000 gives 1875 fen, or 18.75 yuan. The product is
// formed in 128 bits because price, count and conversion together can exceed 64.
std::optional<std::int64_t> lineAmount(const ledger::Units& units, const std::string& purchaseUnit,
                                       std::int64_t num, std::int64_t purchasePrice) {
  // price (1/10000 yuan) × num (1/1000 unit) is 1/10^7 yuan; fen are 1/100 yuan.
  __int128 numerator = static_cast<__int128>(purchasePrice) * num;
  // One fen is 10^5 of the product's 1/10^7 yuan steps, hence 100000.
  __int128 denominator = 100000;
  // Three minUnits (3000) of a unit that holds 10, priced at 20 yuan (200000), give 600000000 /
  // 1000000 = 600 fen. When minUnit has the same name as unit the count is already in units, so
  // nothing is divided. The lower limit of 1 keeps a zero conversion from making the denominator
  // zero, or the amount zero for maxUnit.
  if (!units.minUnit.empty() && purchaseUnit == units.minUnit && purchaseUnit != units.unit)
    denominator *= std::max<std::int64_t>(units.minConversion, 1);
  else if (!units.maxUnit.empty() && purchaseUnit == units.maxUnit)
    numerator *= std::max<std::int64_t>(units.maxConversion, 1);
  // A zero or negative price or count ends as an amount of 0, so lineFen only sees positive
  // numerators.
  if (numerator <= 0) return 0;
  return Fields::lineFen(numerator, denominator);
}

// A line of a drug record with the record's fields as they are now.
FormLine recordLine(std::int64_t goodsId, const Json& record, const std::string& projectType) {
  FormLine l;
  // Assigns only the DrugSnapshot base of the line. Purchase unit, count, prices, batch and dates
  // keep their defaults until the caller fills them in.
  static_cast<documents::DrugSnapshot&>(l) = documents::snapshotOf(goodsId, record, projectType);
  return l;
}

// Writes the lines of an order that has none, and its total, each amount by the line rule.
void writeLines(svc::Db& db, std::int64_t orderId, const std::vector<FormLine>& lines) {
  // Line numbers start at 1 and follow the vector's order, which is the order readOrder returns
  // the lines in.
  std::int64_t lineNo = 0, total = 0;
  for (const auto& l : lines) {
    // The form's reader refused a line beyond the bound.
    const std::int64_t amount = lineAmount(l.units, l.purchaseUnit, l.num, l.purchasePrice).value();
    // The sum is checked at each line, so earlier lines are already inserted when a later one
    // takes the total past the bound. The caller's transaction has to roll them back.
    const auto sum = Fields::addFen(total, amount);
    if (!sum) refuse("单据金额过大");
    total = *sum;
    // A line without a big package stores no max_conversion: the order answers it as null.
    documents::insertLine(db, "purchase_order_line", {{"order_id", orderId}, {"line_no", ++lineNo}}, l,
                          documents::NoBigPack::Null,
                          {{"purchase_unit", l.purchaseUnit},
                           {"num", l.num},
                           {"purchase_price", l.purchasePrice},
                           {"retail_price", l.retailPrice},
                           {"split_price", l.splitPrice},
                           {"total_price", amount},
                           {"batch_no", l.batchNo},
                           {"start_time", l.startTime},
                           {"end_time", l.endTime},
                           {"remark", l.remark},
                           {"bill_code", l.billCode}});
  }
  // Written once, after the loop, so the stored total equals the sum of the line amounts just
  // inserted; an empty vector stores 0.
  db.run("UPDATE purchase_order SET total_price = ? WHERE id = ?", {total, orderId});
}

// For each seeded order it resolves the store, supplier and users by name, inserts the order, then
// checks and writes its lines. A bad entry throws instead of being skipped, so a seed mistake
// stops the run.
void seedPurchaseOrders(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                        std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "purchasing.json");
  // Parsing with exceptions off yields a discarded value for broken JSON, and a missing file
  // yields null. Neither is an object, so one test covers both.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file purchasing.json is missing or not valid JSON");
  // Hides the refuse that writeLines uses: within this function a refusal is a runtime_error
  // naming the seed file.
  auto refuse = [](const std::string& what) { throw std::runtime_error("purchasing.json: " + what); };
  std::int64_t serial = 0;
  for (const auto& o : seed.at("orders")) {
    // Counts over the whole file, not per store or day, so two orders dated the same day still get
    // different codes.
    ++serial;
    const std::int64_t storeId = storeIds.at(o.at("store").get<std::string>());
    // An order names either a pharmacy or a warehouse. This flag picks the seed key, the document
    // type to search, the name field and the stored holder_type (1 or 2).
    const bool pharmacy = o.contains("pharmacy");
    const std::string placeName = o.at(pharmacy ? "pharmacy" : "warehouse");
    std::int64_t holderId = 0;
    // Only places of the order's own store are searched, so the same name in another store does
    // not match. A holderId still 0 afterwards means none was found.
    for (const auto& p : docs.list(pharmacy ? "pharmacy" : "warehouse", {merchantId, storeId}))
      if (textOf(p, pharmacy ? "pharmacyName" : "warehouseName") == placeName) holderId = p["id"];
    if (!holderId) refuse("unknown store " + placeName);
    Json supplier;
    // Suppliers are looked up with store 0 instead of the order's store, unlike the pharmacies and
    // warehouses above.
    for (const auto& p : docs.list("provider", {merchantId, 0}))
      if (textOf(p, "providerName") == o.at("supplier").get<std::string>()) supplier = p;
    if (supplier.is_null()) refuse("unknown supplier " + o.at("supplier").get<std::string>());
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
      // The day offset is applied before "start of day", so the times are exactly 09:00 and 10:00
      // whatever the hour of the run. The serial is padded to three digits after the 9: the
      // seventh order's code ends in 9007.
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
    const std::string billCode = o.value("billCode", "");
    // The literals in VALUES are status 2 (Approved) and warehousing_status 1 (Pending), the state
    // markStockedIn accepts. updated_at takes the audit time, as the audit is the last thing that
    // happened to the order.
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
    // Must be read before writeLines runs, since its inserts would replace the last id.
    const std::int64_t orderId = db.lastInsertId();
    std::vector<FormLine> lines;
    for (const auto& l : o.at("lines")) {
      const std::string projectCode = l.at("projectCode");
      auto g = db.query("SELECT id, store_id, body, project_type FROM goods WHERE project_code = ?",
                        {projectCode});
      if (!g.next() || g.integer(1) != storeId)
        refuse("a drug " + projectCode + " the institution does not keep");
      const std::int64_t goodsId = g.integer(0);
      const Json record = Json::parse(g.text(2), nullptr, false);
      const std::string projectType = g.text(3);
      const ledger::Units units = ledger::unitsOf(db, goodsId);
      // Without a purchaseUnit in the seed, the line is bought in the record's basic unit.
      const std::string purchaseUnit = l.value("purchaseUnit", units.unit);
      // Seeded counts are whole numbers of the purchase unit, which must be one of the record's.
      auto num = svc::asInt(l.at("num"));
      // A seeded 30 becomes 30000 thousandths. A value asInt cannot read stays empty and is
      // refused below with the prices.
      if (num) *num *= kCountScale;
      // perUnit serves only as a membership test here; its result is not used for the amount.
      if (!ledger::perUnit(units, purchaseUnit))
        refuse("the unit of " + projectCode + " is none of its record");
      auto price = ledger::scaledPrice(l.at("purchasePrice"));
      auto retail = ledger::scaledPrice(record.value("retailPrice", Json(0)));
      // value() gives its default only for an absent key, so a splitPrice stored as an explicit
      // null needs the second test to become 0.
      auto split =
          ledger::scaledPrice(record.value("splitPrice", Json(0)).is_null() ? Json(0) : record["splitPrice"]);
      // Every optional is tested here because all four are dereferenced below. A price of 0
      // passes, a count of 0 does not.
      if (!num || *num <= 0 || !price || !retail || !split) refuse("bad count or price for " + projectCode);
      FormLine line = recordLine(goodsId, record, projectType);
      line.projectCode = projectCode;
      // Replaces the snapshot's units with the ones purchaseUnit was tested against, so lineAmount
      // converts by the same names and factors.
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
      // Each line repeats the order's bill code; it is empty for an order without a bill.
      line.billCode = billCode;
      lines.push_back(std::move(line));
    }
    // Runs once all lines of the order have passed their checks; the total_price left out of the
    // insert above is set here.
    writeLines(db, orderId, lines);
  }
}

namespace {

// The switch has no default, so a compiler that warns on missing cases can point out a new state.
// The return after it serves numbers outside the enum.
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

}  // namespace

// Built on the first call and shared from then on. Each entry names an action, the states it may
// start from and the state it leads to; "said" replaces the message for particular starting
// states. 移除 has no target state because the code leaves its line. 退货 starts from every state
// except Returned, so a code cannot be returned twice.
const Lifecycle& codeLife() {
  static const Lifecycle table(
      "追溯码",
      {{code(CodeStatus::Pulled), "未扫码"},
       {code(CodeStatus::Scanned), "已扫码"},
       {code(CodeStatus::Reported), "已上报入库"},
       {code(CodeStatus::Returned), "已退货"}},
      {{.verb = "扫码",
        .from = {code(CodeStatus::Pulled)},
        .to = code(CodeStatus::Scanned),
        .said = {{code(CodeStatus::Reported), "已上报入库的追溯码无需扫码"}}},
       {.verb = "撤销扫码", .from = {code(CodeStatus::Scanned)}, .to = code(CodeStatus::Pulled)},
       {.verb = "移除",
        .from = {code(CodeStatus::Pulled), code(CodeStatus::Scanned)},
        .said = {{code(CodeStatus::Reported), "已上报入库/已退货的追溯码不能移除！"},
                 {code(CodeStatus::Returned), "已上报入库/已退货的追溯码不能移除！"}}},
       {.verb = "上报", .from = {code(CodeStatus::Scanned)}, .to = code(CodeStatus::Reported)},
       {.verb = "退货",
        .from = {code(CodeStatus::Pulled), code(CodeStatus::Scanned), code(CodeStatus::Reported)},
        .to = code(CodeStatus::Returned)}});
  return table;
}

// Strips spaces, tabs and line ends only. For "  830 " the first kept index is 2 and the last 4,
// so substr takes 3 characters. Text of blanks alone returns early, which is why the second search
// is sure to find something.
std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n";
  std::size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(space) - a + 1);
}

// The line's id is answered as purchaseOrderDetailsId, and the status both as its number and as
// its display name.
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

// The rows a list's FROM … WHERE … counts, for its pager.
std::int64_t rowCount(svc::Db& db, const std::string& from, const std::vector<svc::Value>& args) {
  // The text of from is joined into the statement as it stands, so values belong in args, in the
  // order of its placeholders.
  auto c = db.query("SELECT count(*)" + from, args);
  return c.next() ? c.integer(0) : 0;
}

// The order of a body's or query's purchaseOrderId, when it is the caller's.
std::variant<Order, Response> callerOrder(svc::Db& db, const Identity& who, Fields& f) {
  // An absent or bad id is recorded in the Fields object, not thrown, so error() has to be asked
  // before the id is used. Callers get either the order with its lines or a finished response to
  // send back.
  std::int64_t id = f.id("purchaseOrderId", "请选择采购单");
  if (auto e = f.error()) return *e;
  auto o = purchasing::readOrder(db, who, id);
  if (!o) return svc::fail(404, "采购单不存在");
  return *o;
}

}  // namespace purchasing

void purchasingRoutes(App& app, svc::Router& r) {
  // The payment and history lists first: the orders' "/:id" would take any path after theirs.
  purchasing::paymentRoutes(app, r);
  // A fixed path added to the routes registered below must not fit the orders' "/:id", or that
  // route would take it first.
  purchasing::orderRoutes(app, r);
  purchasing::returnRoutes(app, r);
  purchasing::traceRoutes(app, r);
}

}  // namespace business

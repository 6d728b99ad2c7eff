// The stock document writer: numbers, amounts, and documents with their lines and movements. It
// needs only the database and the ledger, so later stock writers (and their tests) use it without
// the server around it.
#include <algorithm>
#include <stdexcept>

#include "common/clock.h"
#include "fields.h"
#include "stock/documents.h"

namespace business {

namespace documents {

namespace {

// Numbers, prices and writes stock documents, each with its lines and the ledger movements behind
// them. write issues the document's own number, inserts the header, then takes each line in turn:
// it finds or creates the batch, checks its owner, copies the drug's texts, applies the movement
// and adds to the totals, which go into the header last. issueNumber and claimNumber also serve
// editors that fetch a number first and use it when they save. No transaction is opened here, and
// write can throw after rows are already in, so the caller must hold a transaction and roll it
// back on an exception.
struct KindCode {
  ledger::Kind kind;
  const char* code;  // the RKFS or CKFS value (seed/dicts.json names them)
};

// A kind missing here makes write throw. The direction and the number's prefix come from
// ledger::isReceipt instead, so a new kind's code must come from the dictionary that matches what
// isReceipt says of it.
constexpr KindCode kKindCodes[] = {
    {ledger::Kind::Acceptance, "1001"},     {ledger::Kind::Opening, "1002"},
    {ledger::Kind::TransferIn, "1003"},     {ledger::Kind::StocktakeProfit, "1004"},
    {ledger::Kind::DeskSaleReturn, "1005"}, {ledger::Kind::DispensingReturn, "1006"},
    {ledger::Kind::PurchaseReturn, "2001"}, {ledger::Kind::TransferOut, "2002"},
    {ledger::Kind::StocktakeLoss, "2003"},  {ledger::Kind::DeskSale, "2004"},
    {ledger::Kind::Dispensing, "2005"},
};

// Gives an empty text for a record that is no object, a missing key or a value that is not a
// string, so a damaged drug record never stops a document.
std::string recordText(const Json& record, const char* name) {
  if (!record.is_object()) return "";
  auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

// User 0 stands for no user and gives an empty name, as does an unknown id. A user without a real
// name is shown by username.
std::string userName(svc::Db& db, std::int64_t userId) {
  if (userId == 0) return "";
  auto q = db.query("SELECT real_name, username FROM users WHERE id = ?", {userId});
  if (!q.next()) return "";
  return q.text(0).empty() ? q.text(1) : q.text(0);
}

std::string typeCode(ledger::Kind kind) {
  for (const auto& k : kKindCodes)
    if (k.kind == kind) return k.code;
  // An invalid_argument marks a caller's mistake; what a user can cause is thrown as
  // ledger::Refused.
  throw std::invalid_argument("no document type for a movement kind");
}

// The serial is shared by all merchants, because its key is only type and day; the merchant is
// recorded with the number so that claimNumber can check it.
std::string issueNumber(svc::Db& db, const std::string& type, std::int64_t merchantId) {
  std::string day;
  {
    // The day is the database's local date, so serials start again at 1 at local midnight.
    auto q = db.query("SELECT strftime('%Y%m%d', 'now', 'localtime')");
    q.next();
    day = q.text(0);
  }
  std::int64_t serial = 0;
  {
    // The first number of a day inserts 1 and later ones add 1. Counting and reading back are one
    // statement, so two callers cannot get the same serial.
    auto q = db.query(
        "INSERT INTO document_serial (type, day, last) VALUES (?, ?, 1) "
        "ON CONFLICT (type, day) DO UPDATE SET last = last + 1 RETURNING last",
        {type, day});
    q.next();
    serial = q.integer(0);
  }
  // Four digits up to 8999; beyond, five and more, so that a day's numbers stay distinct and never
  // meet the 9xxx serials of the seeded demo documents.
  std::string digits = std::to_string(serial < 9000 ? serial : serial + 1000);
  // Serial 7 becomes 0007, 8999 stays as it is, and 9000 becomes 10000. Type QC on 5 March 2024
  // with serial 7 gives QC202403050007.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  std::string number = type + day + digits;
  db.run("INSERT INTO document_number (number, type, merchant_id, issued_at) VALUES (?, ?, ?, ?)",
         {number, type, merchantId, svc::nowText()});
  return number;
}

// Returns nothing on success and the message for the user on refusal; it does not throw for a bad
// number.
std::optional<std::string> claimNumber(svc::Db& db, const std::string& type, const std::string& number,
                                       std::int64_t merchantId) {
  // The test for an unused number and its marking are one UPDATE, so of two saves with the same
  // number only one changes a row.
  if (db.run("UPDATE document_number SET used_at = ? WHERE number = ? AND type = ? AND merchant_id = ? AND "
             "used_at IS NULL",
             {svc::nowText(), number, type, merchantId}) == 1)
    return std::nullopt;
  // Reached only when nothing was claimed, to choose the message. Another merchant's number, or
  // one of another type, reads as invalid and not as used.
  auto q = db.query(
      "SELECT used_at IS NOT NULL FROM document_number WHERE number = ? AND type = ? AND "
      "merchant_id = ?",
      {number, type, merchantId});
  if (q.next() && q.integer(0) != 0) return std::string("单据编号已使用，请重新获取");
  return std::string("单据编号无效，请重新获取");
}

// Example: 12.5 yuan per unit is 125000; with 10 minUnits to the unit, 3 minUnits cost 125000 × 3
// / (10 × 100) = 375 fen, the scale cancelling out.
std::int64_t amountFen(const ledger::Units& units, std::int64_t quantity, std::int64_t pricePerUnit) {
  // price (1/10000 yuan per unit) × quantity (1/kQuantityScale minUnit) over the minUnits of a unit
  // is 1/(10000 × kQuantityScale) yuan; fen are 1/100 yuan.
  const __int128 numerator = static_cast<__int128>(pricePerUnit) * quantity;
  // A conversion below 1 counts as 1, which keeps the divisor above zero.
  const __int128 denominator =
      static_cast<__int128>(std::max<std::int64_t>(units.minConversion, 1)) * ledger::kQuantityScale * 100;
  if (numerator <= 0) return 0;
  // Adding half the divisor first rounds half a fen up.
  return static_cast<std::int64_t>((numerator + denominator / 2) / denominator);
}

Written write(svc::Db& db, const NewDocument& doc) {
  if (doc.lines.empty()) throw std::invalid_argument("a stock document without lines");
  // This one flag decides the prefix, the direction column, whose prices count and the sign of the
  // movement.
  const bool in = ledger::isReceipt(doc.kind);
  Written w;
  w.code = issueNumber(db, in ? "RK" : "CK", doc.merchantId);
  const std::string now = svc::nowText();
  // The header goes in first because the lines refer to its id; its totals and line count stay at
  // their default 0 until the loop is done.
  db.run(
      "INSERT INTO stock_document (direction, code, type, merchant_id, store_id, holder_type, holder_id, "
      "holder_name, supplier_id, supplier_name, link_code, invoice_no, remark, user_id, user_name, "
      "created_at, audited_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {std::string(in ? "in" : "out"), w.code, typeCode(doc.kind), doc.merchantId, doc.storeId,
       static_cast<std::int64_t>(doc.holder), doc.holderId, doc.holderName,
       doc.supplierId ? svc::Value(doc.supplierId) : svc::Value(nullptr), doc.supplierName, doc.linkCode,
       doc.invoiceNo, doc.remark, doc.userId ? svc::Value(doc.userId) : svc::Value(nullptr),
       userName(db, doc.userId), now, now});
  w.id = db.lastInsertId();

  std::int64_t lineNo = 0;
  for (const auto& l : doc.lines) {
    ++lineNo;
    if (l.quantity <= 0) throw std::invalid_argument("a stock document line without a quantity");
    std::int64_t batchId = l.batchId;
    // Batch id 0 asks for a new batch, which only a stock-in may do. Owner and stock-in code are
    // always overwritten from the document, while a supplier name given on the line wins over the
    // document's.
    if (batchId == 0) {
      if (!in) throw std::invalid_argument("a stock-out line names no batch");
      ledger::NewBatch nb = l.newBatch;
      nb.merchantId = doc.merchantId;
      nb.storeId = doc.storeId;
      nb.holder = doc.holder;
      nb.holderId = doc.holderId;
      nb.stockInCode = w.code;
      if (nb.supplierName.empty()) nb.supplierName = doc.supplierName;
      batchId = ledger::createBatch(db, nb);
    }
    // A batch just created is read back the same way, so both cases share the owner check and the
    // source of the copied texts.
    auto b = db.query(
        "SELECT b.merchant_id, b.store_id, b.holder_type, b.holder_id, b.goods_id, b.batch_no, "
        "b.production_date, b.expiry_date, b.purchase_price, b.retail_price, b.split_price, g.project_code, "
        "g.project_name, g.project_type, g.body FROM inventory_batch b JOIN goods g ON g.id = b.goods_id "
        "WHERE b.id = ?",
        {batchId});
    // A batch of another store is not this document's to move: it answers as an unknown one.
    if (!b.next() || b.integer(0) != doc.merchantId || b.integer(1) != doc.storeId ||
        b.integer(2) != static_cast<std::int64_t>(doc.holder) || b.integer(3) != doc.holderId)
      throw ledger::Refused("库存批次不存在");
    const std::int64_t goodsId = b.integer(4);
    const ledger::Units units = ledger::unitsOf(db, goodsId);
    const std::string projectName = b.text(12);
    if (!ledger::perUnit(units, l.unit)) throw ledger::Refused(projectName + " 的单位不属于该药品");
    // A stock-out is valued at the batch's own prices, and the prices on the caller's line are
    // ignored.
    const std::int64_t purchasePrice = in ? l.purchasePrice : b.integer(8);
    const std::int64_t retailPrice = in ? l.retailPrice : b.integer(9);
    const std::int64_t splitPrice = in ? l.splitPrice : b.integer(10);
    const std::int64_t purchaseTotal = amountFen(units, l.quantity, purchasePrice);
    const std::int64_t retailTotal = amountFen(units, l.quantity, retailPrice);
    // With exceptions off, unreadable JSON gives a discarded value, which recordText answers with
    // empty texts.
    Json record = Json::parse(b.text(14), nullptr, false);
    std::string spec = recordText(record, "spec");
    if (spec.empty()) spec = recordText(record, "codeTrustSpec");
    db.run(
        "INSERT INTO stock_document_line (document_id, line_no, batch_id, goods_id, source_id, unit, "
        "quantity, "
        "purchase_price, retail_price, split_price, purchase_total, retail_total, batch_no, production_date, "
        "expiry_date, project_code, project_name, project_type, spec, approval, enterprise) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {w.id,
         lineNo,
         batchId,
         goodsId,
         l.sourceId ? svc::Value(l.sourceId) : svc::Value(nullptr),
         l.unit,
         l.quantity,
         purchasePrice,
         retailPrice,
         splitPrice,
         purchaseTotal,
         retailTotal,
         b.text(5),
         b.text(6),
         b.text(7),
         b.text(11),
         projectName,
         b.text(13),
         spec,
         recordText(record, "approval"),
         recordText(record, "enterprise")});
    const std::int64_t lineId = db.lastInsertId();
    // The movement names the line's id, so the line must be inserted before it. Line quantities
    // are always positive; the sign is set here.
    ledger::apply(db, batchId, doc.kind, in ? l.quantity : -l.quantity,
                  {in ? "stockIn" : "stockOut", w.code, lineId, doc.userId});
    for (const auto& [code, num] : l.traceCodes) {
      // The lookup spans every batch, whatever its merchant or store.
      auto held = db.query("SELECT 1 FROM inventory_trace_code WHERE trace_code = ?", {code});
      if (held.next()) throw ledger::Refused("追溯码 " + code + " 已在库存中");
      ledger::addTraceCode(db, batchId, code, num);
    }
    // The document's totals are held to what the columns and the pages' yuan keep exact.
    w.purchaseTotal += purchaseTotal;
    w.retailTotal += retailTotal;
    // Tested after each line, so the sums stop growing at the first line that passes the limit.
    if (w.purchaseTotal > Fields::kMostTotalFen || w.retailTotal > Fields::kMostTotalFen)
      throw ledger::Refused("单据金额过大");
    w.batchIds.push_back(batchId);
  }
  db.run("UPDATE stock_document SET purchase_total = ?, retail_total = ?, line_count = ? WHERE id = ?",
         {w.purchaseTotal, w.retailTotal, lineNo, w.id});
  return w;
}

}  // namespace documents

}  // namespace business

// The stock a transfer moves: the locks of a sent order, the sender's stock-out, the booking back
// of a shipped order, and the receiver's stock-in with the trace codes that travel.
#include <map>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "stock/documents.h"
#include "stock/stock.h"
#include "stock/transfers_parts.h"

namespace business::transfers {

using svc::fail;
using svc::ok;

// Takes the order id and reads the rows from the database, so confirmOut can call it right after
// saving and checking the form.
void lockLines(svc::Db& db, std::int64_t orderId) {
  auto q = db.query("SELECT id, batch_id, quantity FROM transfer_line WHERE order_id = ? ORDER BY line_no",
                    {orderId});
  // All rows are collected before the first update, so transfer_line is not written while it is
  // still being read.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> lines;
  while (q.next()) lines.emplace_back(q.integer(0), q.integer(1), q.integer(2));
  for (const auto& [lineId, batchId, quantity] : lines) {
    ledger::lock(db, batchId, quantity);
    // Stores the amount reserved on the line itself, which is the figure releaseLocks later hands
    // back.
    db.run("UPDATE transfer_line SET locked = ? WHERE id = ?", {quantity, lineId});
  }
}

// Undoes lockLines by locking the negative amount: a line with locked 500 calls ledger::lock with
// -500. Lines holding nothing are skipped, so moveBack can call this for either mode. Only the
// database row is zeroed; the Order passed in keeps its old locked values, so a second call with
// the same object would release the stock twice.
void releaseLocks(svc::Db& db, const Order& o) {
  for (const auto& l : o.lines)
    if (l.locked > 0) {
      ledger::lock(db, l.batchId, -l.locked);
      db.run("UPDATE transfer_line SET locked = 0 WHERE id = ?", {l.id});
    }
}

// Fills the header shared by the three stock movements. Kind and side are independent: bookBack
// asks for a TransferIn on the sender. The supplier name is the store on the opposite side.
documents::NewDocument documentOf(const Order& o, ledger::Kind kind, bool onSender, const Identity& who) {
  documents::NewDocument d;
  d.kind = kind;
  d.merchantId = o.merchantId;
  d.storeId = onSender ? o.outStoreId : o.inStoreId;
  d.holder = onSender ? o.outHolder : o.inHolder;
  d.holderId = onSender ? o.outHolderId : o.inHolderId;
  d.holderName = onSender ? o.outHolderName : o.inHolderName;
  d.supplierName = onSender ? o.inStoreName : o.outStoreName;
  d.linkCode = o.code;
  d.userId = who.userId;
  return d;
}

std::string shipOut(svc::Db& db, const Order& o, const Identity& who) {
  documents::NewDocument doc = documentOf(o, ledger::Kind::TransferOut, true, who);
  for (const auto& l : o.lines) {
    documents::Line dl;
    dl.batchId = l.batchId;
    dl.sourceId = l.id;
    dl.unit = ledger::unitsOf(db, l.goodsId).unit;
    if (dl.unit.empty()) dl.unit = ledger::unitsOf(db, l.goodsId).minUnit;
    dl.quantity = l.quantity;
    doc.lines.push_back(dl);
  }
  // The document's lines carry no trace codes; the loop below checks and removes them one by one.
  const documents::Written w = documents::write(db, doc);
  for (const auto& l : o.lines)
    for (const auto& c : l.codes) {
      auto held = db.query("SELECT num FROM inventory_trace_code WHERE trace_code = ? AND batch_id = ?",
                           {c, l.batchId});
      // A package that left the batch since the order was written (sold, returned) cannot travel.
      if (!held.next()) refuse("追溯码 " + c + " 已不在调出批次，请修改调拨单");
      // Each package's count is saved before removeTraceCode takes the code off the batch, because
      // travellingCodes reads it from here afterwards.
      db.run("UPDATE transfer_trace_code SET num = ? WHERE line_id = ? AND trace_code = ?",
             {held.integer(0), l.id, c});
      ledger::removeTraceCode(db, l.batchId, c);
    }
  // With shipped set, stockIn skips a second stock-out and moveBack books the goods back.
  db.run("UPDATE transfer_order SET shipped = 1, link_out_code = ? WHERE id = ?", {w.code, o.id});
  return w.code;
}

// The codes of a line with what each package holds: as it left the sending batch, else one unit.
std::vector<std::pair<std::string, std::int64_t>> travellingCodes(svc::Db& db, const Line& l) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  const auto per = ledger::perUnit(ledger::unitsOf(db, l.goodsId), ledger::unitsOf(db, l.goodsId).unit);
  auto q =
      db.query("SELECT trace_code, num FROM transfer_trace_code WHERE line_id = ? ORDER BY rowid", {l.id});
  // A null num falls back to the goods' perUnit figure, and to kQuantityScale if there is none.
  while (q.next())
    out.emplace_back(q.text(0), q.isNull(1) ? per.value_or(ledger::kQuantityScale) : q.integer(1));
  return out;
}

void bookBack(svc::Db& db, const Order& o, const Identity& who) {
  documents::NewDocument doc = documentOf(o, ledger::Kind::TransferIn, true, who);
  doc.remark = "调拨单退回";
  for (const auto& l : o.lines) {
    auto b = db.query("SELECT purchase_price, retail_price, split_price FROM inventory_batch WHERE id = ?",
                      {l.batchId});
    b.next();
    documents::Line dl;
    // Naming the existing batch, where receive fills newBatch, returns the goods to the batch they
    // left.
    dl.batchId = l.batchId;
    dl.sourceId = l.id;
    const ledger::Units u = ledger::unitsOf(db, l.goodsId);
    dl.unit = u.unit.empty() ? u.minUnit : u.unit;
    dl.quantity = l.quantity;
    dl.purchasePrice = b.integer(0);
    dl.retailPrice = b.integer(1);
    dl.splitPrice = b.integer(2);
    dl.traceCodes = travellingCodes(db, l);
    doc.lines.push_back(dl);
  }
  documents::write(db, doc);
  // Clearing the flag lets the order ship again if it is resubmitted.
  db.run("UPDATE transfer_order SET shipped = 0 WHERE id = ?", {o.id});
}

std::string receive(svc::Db& db, const Order& o, const Identity& who) {
  documents::NewDocument doc = documentOf(o, ledger::Kind::TransferIn, false, who);
  std::size_t row = 0;
  for (const auto& l : o.lines) {
    ++row;
    // The receiving store has its own goods record, so the sender's goods id is mapped first; a
    // missing one refuses the whole order, naming the line counted from 1.
    auto goods = receivingRecord(db, l.goodsId, o.merchantId, o.inStoreId);
    if (!goods)
      refuse("第" + std::to_string(row) + "行，调入机构没有药品「" + drugName(db, l.goodsId) + "」的档案");
    // Batch facts come from the sender's batch, but retail and split prices from the receiver's
    // goods record, with a null split price read as 0.
    auto b = db.query(
        "SELECT b.batch_no, b.production_date, b.expiry_date, b.purchase_price, b.supplier_name, "
        "g.retail_price, "
        "coalesce(g.split_price, 0) FROM inventory_batch b, goods g WHERE b.id = ? AND g.id = ?",
        {l.batchId, *goods});
    b.next();
    documents::Line dl;
    dl.newBatch.goodsId = *goods;
    dl.newBatch.batchNo = b.text(0);
    dl.newBatch.productionDate = b.text(1);
    dl.newBatch.expiryDate = b.text(2);
    dl.newBatch.purchasePrice = b.integer(3);
    dl.newBatch.supplierName = b.text(4);
    dl.newBatch.retailPrice = b.integer(5);
    dl.newBatch.splitPrice = b.integer(6);
    dl.sourceId = l.id;
    const ledger::Units u = ledger::unitsOf(db, *goods);
    dl.unit = u.unit.empty() ? u.minUnit : u.unit;
    dl.quantity = l.quantity;
    dl.purchasePrice = dl.newBatch.purchasePrice;
    dl.retailPrice = dl.newBatch.retailPrice;
    dl.splitPrice = dl.newBatch.splitPrice;
    dl.traceCodes = travellingCodes(db, l);
    doc.lines.push_back(dl);
  }
  const documents::Written w = documents::write(db, doc);
  std::size_t i = 0;
  // New batch ids are matched by position: batchIds[0] belongs to the first order line. This holds
  // because the loop above adds exactly one document line per order line, in the same order.
  for (const auto& l : o.lines)
    db.run("UPDATE transfer_line SET in_batch_id = ? WHERE id = ?", {w.batchIds[i++], l.id});
  db.run("UPDATE transfer_order SET link_in_code = ? WHERE id = ?", {w.code, o.id});
  return w.code;
}

}  // namespace business::transfers

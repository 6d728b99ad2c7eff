// The transfer order's form: the line amount, the lines read and checked against the batches,
// and the order written from them.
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

// The transfer line amount in fen: maxNum × maxConversion × price + num × price + minNum × (price ÷
// minConversion rounded to the fen), the sum rounded half up to the fen. Counts are thousandths.
std::optional<std::int64_t> lineAmount(const ledger::Units& u, std::int64_t maxNum, std::int64_t num,
                                       std::int64_t minNum, std::int64_t price) {
  // The floor of 1 keeps the divisions below from dividing by zero. Example: price 125000 (12.50
  // yuan) with 12 minUnits to the unit gives (125000 + 600) / 1200 = 104, times 100 = 10400, so
  // 1.04 yuan for each minUnit.
  const std::int64_t minConversion = std::max<std::int64_t>(1, u.minConversion);
  // The price of one minUnit, rounded half up to the fen (100 of 1/10000 yuan).
  const std::int64_t minPrice = (price + 50 * minConversion) / (100 * minConversion) * 100;
  // 128 bits, because a product of three 64-bit factors can overflow 64 bits. Example at price
  // 125000, maxConversion 10 and minPrice 10400: counts 1000, 2000 and 3000 give 1250000000 +
  // 250000000 + 31200000 = 1531200000, which is 15312 fen.
  const __int128 scaled = static_cast<__int128>(maxNum) * u.maxConversion * price +
                          static_cast<__int128>(num) * price + static_cast<__int128>(minNum) * minPrice;
  // thousandths × 1/10000 yuan = 1e-7 yuan; a fen is 1e5 of them.
  return Fields::lineFen(scaled, 100000);
}

// A count of the form in thousandths; 0 when absent or empty; nullopt when it is not a count or is
// not below the bound of a count (Fields::kMostCount).
std::optional<std::int64_t> countOf(const Json& line, const char* name) {
  auto it = line.find(name);
  // An empty field is a count of 0, not a format error, so a line may fill in just one of its
  // units; a line with all three empty is refused in readLine by its zero quantity. The string
  // test comes before get, which throws on another JSON type.
  if (it == line.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) return 0;
  return documents::countOf(*it);
}

// A transfer form after its checks: readForm fills it, createOrder and rewriteOrder store it. The
// names are those found at the time of saving and go into the order beside the ids.
struct Form {
  std::int64_t mode = 1;
  ledger::Holder outHolder = ledger::Holder::Pharmacy, inHolder = ledger::Holder::Pharmacy;
  std::int64_t outStoreId = 0, outHolderId = 0, inStoreId = 0, inHolderId = 0;
  std::string outStoreName, outHolderName, inStoreName, inHolderName, remark;
  std::vector<Line> lines;
};

std::optional<std::string> storeName(App& app, const Identity& who, std::int64_t id) {
  auto s = app.docs().get("store", who.merchantScope(), id);
  if (!s) return std::nullopt;
  return textOf(*s, "organizationName");
}

// The lookup is scoped to the given store, so a pharmacy or warehouse of another store is not
// found. This is how readForm ties each holder to the store chosen for it.
std::optional<std::string> holderName(App& app, const Identity& who, ledger::Holder h, std::int64_t storeId,
                                      std::int64_t id) {
  const bool pharmacy = h == ledger::Holder::Pharmacy;
  auto doc = app.docs().get(pharmacy ? "pharmacy" : "warehouse", {who.merchantId, storeId}, id);
  if (!doc) return std::nullopt;
  return textOf(*doc, pharmacy ? "pharmacyName" : "warehouseName");
}

// Finds the drug record the receiving store would use for a sent drug; nullopt when it has none.
// Records of two stores match by name, approval, all three units and both conversions, so that the
// same counts mean the same amount on either side.
std::optional<std::int64_t> receivingRecord(svc::Db& db, std::int64_t goodsId, std::int64_t merchantId,
                                            std::int64_t inStoreId) {
  auto g = db.query(
      "SELECT store_id, project_name, coalesce(json_extract(body, '$.approval'), ''), min_unit, unit, "
      "max_unit, "
      "min_conversion, coalesce(max_conversion, 1) FROM goods WHERE id = ?",
      {goodsId});
  if (!g.next()) return std::nullopt;
  // Between two holders of one store the drug keeps its own record and no match is needed.
  if (g.integer(0) == inStoreId) return goodsId;
  // The coalesce stands on both sides because NULL = NULL is not true in SQL; without it a drug
  // lacking an approval or a max_conversion would match nothing. If several records match, the
  // lowest id is taken, so the choice is repeatable.
  auto m = db.query(
      "SELECT id FROM goods WHERE merchant_id = ? AND store_id = ? AND status = 1 AND project_name = ? AND "
      "coalesce(json_extract(body, '$.approval'), '') = ? AND min_unit = ? AND unit = ? AND max_unit = ? AND "
      "min_conversion = ? AND coalesce(max_conversion, 1) = ? ORDER BY id LIMIT 1",
      {merchantId, inStoreId, g.text(1), g.text(2), g.text(3), g.text(4), g.text(5), g.integer(6),
       g.integer(7)});
  if (!m.next()) return std::nullopt;
  return m.integer(0);
}

std::string drugName(svc::Db& db, std::int64_t goodsId) {
  auto q = db.query("SELECT project_name FROM goods WHERE id = ?", {goodsId});
  return q.next() ? q.text(0) : "";
}

// One line of the editor: a batch of the sending store with its counts; the price is the batch's.
Line readLine(svc::Db& db, const Identity& who, const Form& form, const Json& item, std::size_t index,
              std::set<std::string>& seenCodes, std::set<std::int64_t>& seenBatches) {
  const std::string row = "第" + std::to_string(index + 1) + "行，";
  // Puts the row number, counted from 1, before the message. The code below relies on this call
  // not returning: the counts, for one, are dereferenced right after their check.
  auto refuse = [&](const std::string& what) { business::refuse(row + what); };
  if (!item.is_object()) refuse("参数格式错误");
  Fields f(item);
  std::int64_t batchId = 0;
  // inventoryId wins when both keys are present; id is read as the batch only without it.
  if (f.has("inventoryId"))
    batchId = f.id("inventoryId", "库存批次不能为空");
  else
    batchId = f.id("id", "库存批次不能为空");
  const std::string remark = f.text("remark", nullptr, 200, "备注过长");
  const Json codes = f.list("traceCodeList");
  // The reads above only record an error, so batchId must not be used before this check.
  if (auto e = f.error()) refuse(*f.message());

  auto b = db.query(
      "SELECT merchant_id, store_id, holder_type, holder_id, goods_id, purchase_price, status FROM "
      "inventory_batch WHERE id = ?",
      {batchId});
  // A missing batch and one held elsewhere get the same answer. next() must stay first, as the
  // columns can be read only once there is a row.
  if (!b.next() || b.integer(0) != who.merchantId || b.integer(1) != form.outStoreId ||
      b.integer(2) != static_cast<std::int64_t>(form.outHolder) || b.integer(3) != form.outHolderId)
    refuse("库存批次不属于调出药房/仓库");
  // The set spans the whole form. checkAvailable tests each line alone, so two lines of one batch
  // could each fit the available stock and together exceed it.
  if (!seenBatches.insert(batchId).second) refuse("库存批次重复");
  Line l;
  l.batchId = batchId;
  l.goodsId = b.integer(4);
  l.purchasePrice = b.integer(5);
  l.remark = remark;
  const ledger::Units u = ledger::unitsOf(db, l.goodsId);
  auto maxNum = countOf(item, "maxNum"), num = countOf(item, "num"), minNum = countOf(item, "minNum");
  if (!maxNum || !num || !minNum) refuse("调拨数量格式错误");
  // A zero in a unit the record lacks is harmless and passes; only a real count there is refused.
  if ((*maxNum != 0 && u.maxUnit.empty()) || (*minNum != 0 && u.minUnit.empty())) refuse("调拨数量格式错误");
  l.maxNum = *maxNum;
  l.num = *num;
  l.minNum = *minNum;
  // The base quantity of each part; a part in a unit the record lacks was refused above.
  std::int64_t quantity = 0;
  const std::pair<std::int64_t, const std::string*> parts[] = {
      {l.maxNum, &u.maxUnit}, {l.num, &u.unit}, {l.minNum, &u.minUnit}};
  for (const auto& [count, unitName] : parts) {
    if (count == 0) continue;
    // The count already carries its own scale, so the ledger's is divided out before multiplying.
    // With 12 minUnits' worth per unit after the division, a count of 2000 adds 24000. Overflow in
    // the product or the sum is refused instead of wrapping into a wrong quantity.
    auto per = ledger::perUnit(u, *unitName);
    std::int64_t part = 0;
    if (!per || __builtin_mul_overflow(count, *per / ledger::kQuantityScale, &part) ||
        __builtin_add_overflow(quantity, part, &quantity))
      refuse("调拨数量格式错误");
  }
  if (quantity <= 0) refuse("调拨数量不能为空");
  l.quantity = quantity;
  // Priced from the counts as typed, not from the summed quantity, since the minUnit price is
  // rounded on its own. At 12.50 yuan and 12 to the unit, 1 unit costs 12.50 but 12 minUnits cost
  // 12.48.
  const auto amount = lineAmount(u, l.maxNum, l.num, l.minNum, l.purchasePrice);
  if (!amount) refuse("调拨数量格式错误");
  l.totalPrice = *amount;

  if (codes.size() > kMaxCodesPerLine) refuse("追溯码过多");
  for (const auto& c : codes) {
    // A code may come as a plain string or as an object with traceCode; anything else becomes an
    // empty string and is left to the length check.
    std::string code = c.is_object() ? textOf(c, "traceCode") : c.is_string() ? c.get<std::string>() : "";
    if (code.size() < kTraceCodeMin || code.size() > kTraceCodeMax) refuse("追溯码格式错误");
    // Shared by all lines of the form, so one package cannot be listed under two batches.
    if (!seenCodes.insert(code).second) refuse("追溯码 " + code + " 重复");
    // Only a package the sending batch holds can travel: a code no batch holds would become a code of
    // the receiving batch on receipt.
    auto held = db.query("SELECT batch_id FROM inventory_trace_code WHERE trace_code = ?", {code});
    if (!held.next() || held.integer(0) != batchId) refuse("追溯码 " + code + " 不属于该批次");
    l.codes.push_back(std::move(code));
  }
  return l;
}

// Compares each line with its own batch only, which is enough because readLine lets a batch appear
// once per form. The first line that falls short is refused with what is left; a batch without a
// holding is reported as 0.
void checkAvailable(svc::Db& db, const std::vector<Line>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto h = ledger::holdingOf(db, lines[i].batchId);
    if (!h || lines[i].quantity > h->available())
      refuse("第" + std::to_string(i + 1) + "行，" + (h ? h->drugName : "") + " 批号 " +
             (h ? h->batchNo : "") + " 可调拨库存不足，剩余 " +
             (h ? ledger::quantityText(h->units, h->available()) : "0"));
  }
}

// Reads and checks the editor's form: both institutions the caller's, both stores theirs and not
// the same store, every line a batch of the sending store within what it has available, and a
// drug record for it on the receiving side.
Form readForm(App& app, svc::Db& db, const Identity& who, const Json& body, std::int64_t mode) {
  Fields f(body);
  Form form;
  form.mode = mode;
  form.outStoreId = f.id("transferOutStoreId", "请选择调出机构");
  form.inStoreId = f.id("transferInStoreId", "请选择调入机构");
  // Without a type the sender is a pharmacy. The range 1 to 2 is what makes the casts to Holder
  // below valid.
  const std::int64_t type = f.has("type") ? f.integer("type", "参数错误", 1, 2) : std::int64_t{1};
  const std::int64_t inType = f.integer("pharmacyWarehouseType", "请选择调拨去向", 1, 2);
  form.outHolder = static_cast<ledger::Holder>(type);
  form.inHolder = static_cast<ledger::Holder>(inType);
  form.outHolderId = f.id("transferOutPharmacyWarehouseId", type == 1 ? "请选择调出药房" : "请选择调出仓库");
  form.inHolderId = f.id("transferInPharmacyWarehouseId", inType == 1 ? "请选择调入药房" : "请选择调入仓库");
  form.remark = f.text("remark", nullptr, 500, "备注过长");
  const Json lines = f.list("projectList");
  // Nothing read above is looked up before this point, so a malformed field never reaches the
  // store or holder queries.
  if (auto e = f.error()) refuse(*e);
  // The raising side is the caller's current institution: the receiver in mode 1, the sender in 2.
  if ((mode == 1 ? form.inStoreId : form.outStoreId) != who.storeId)
    refuse(mode == 1 ? "调拨入库须由调入机构发起" : "调拨出库须由调出机构发起", 403);
  // One of the two stores is the caller's current one by now; the other must be within the
  // caller's reach as well.
  if (!who.hasStore(form.outStoreId) || !who.hasStore(form.inStoreId)) refuse("无权访问该机构", 403);
  auto outName = storeName(app, who, form.outStoreId), inName = storeName(app, who, form.inStoreId);
  if (!outName || !inName) refuse("机构不存在");
  form.outStoreName = *outName;
  form.inStoreName = *inName;
  auto outHolder = holderName(app, who, form.outHolder, form.outStoreId, form.outHolderId);
  if (!outHolder) refuse(type == 1 ? "调出药房不存在" : "调出仓库不存在");
  auto inHolder = holderName(app, who, form.inHolder, form.inStoreId, form.inHolderId);
  if (!inHolder) refuse(inType == 1 ? "调入药房不存在" : "调入仓库不存在");
  form.outHolderName = *outHolder;
  form.inHolderName = *inHolder;
  // Two holders of the same store may transfer to each other. The holder type is compared too,
  // because pharmacies and warehouses are looked up separately and equal ids alone do not prove
  // the same place.
  if (form.outStoreId == form.inStoreId && form.outHolder == form.inHolder &&
      form.outHolderId == form.inHolderId)
    refuse("调入与调出不能是同一药房/仓库");
  if (lines.size() > kMaxLines) refuse("调拨明细过多");
  std::set<std::string> codes;
  std::set<std::int64_t> batches;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line l = readLine(db, who, form, lines[i], i, codes, batches);
    // Only the existence of the record matters here: its id is dropped, and the line keeps the
    // sender's goods id.
    if (!receivingRecord(db, l.goodsId, who.merchantId, form.inStoreId))
      refuse("第" + std::to_string(i + 1) + "行，调入机构没有药品「" + drugName(db, l.goodsId) + "」的档案");
    form.lines.push_back(std::move(l));
  }
  checkAvailable(db, form.lines);
  return form;
}

// Inserts the lines numbered from 1 and then sets the order's total to their sum. A refusal for
// too large a total comes after rows were inserted, so the caller must be able to roll back.
void writeLines(svc::Db& db, std::int64_t orderId, const std::vector<Line>& lines) {
  std::int64_t total = 0, lineNo = 0;
  for (const auto& l : lines) {
    db.run(
        "INSERT INTO transfer_line (order_id, line_no, batch_id, goods_id, max_num, num, min_num, quantity, "
        "purchase_price, total_price, remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {orderId, ++lineNo, l.batchId, l.goodsId, l.maxNum, l.num, l.minNum, l.quantity, l.purchasePrice,
         l.totalPrice, l.remark});
    // Must be read before the trace codes are inserted, as each insert replaces the last id.
    const std::int64_t lineId = db.lastInsertId();
    for (const auto& c : l.codes)
      db.run("INSERT INTO transfer_trace_code (line_id, trace_code) VALUES (?, ?)", {lineId, c});
    const auto sum = Fields::addFen(total, l.totalPrice);
    if (!sum) refuse("单据金额过大");
    total = *sum;
  }
  db.run("UPDATE transfer_order SET total_price = ?, updated_at = ? WHERE id = ?",
         {total, nowText(), orderId});
}

void deleteLines(svc::Db& db, std::int64_t orderId) {
  // The codes go first: they are found through the lines, and could not be once those are deleted.
  db.run("DELETE FROM transfer_trace_code WHERE line_id IN (SELECT id FROM transfer_line WHERE order_id = ?)",
         {orderId});
  db.run("DELETE FROM transfer_line WHERE order_id = ?", {orderId});
}

// Stores a new order in status 0 under a claimed number and returns its id. The caller's current
// store becomes apply_store_id, which applicantsEditable later demands of whoever changes the
// order.
std::int64_t createOrder(svc::Db& db, const Identity& who, const Form& form, const std::string& code) {
  if (auto refused = documents::claimNumber(db, "DB", code, who.merchantId)) refuse(*refused);
  const std::string now = nowText();
  db.run(
      "INSERT INTO transfer_order (merchant_id, code, mode, type, out_store_id, out_store_name, "
      "out_holder_id, "
      "out_holder_name, in_store_id, in_store_name, in_holder_type, in_holder_id, in_holder_name, remark, "
      "status, apply_store_id, apply_user_id, apply_name, apply_time, created_at, updated_at) VALUES (?, ?, "
      "?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
      {who.merchantId,
       code,
       form.mode,
       static_cast<std::int64_t>(form.outHolder),
       form.outStoreId,
       form.outStoreName,
       form.outHolderId,
       form.outHolderName,
       form.inStoreId,
       form.inStoreName,
       static_cast<std::int64_t>(form.inHolder),
       form.inHolderId,
       form.inHolderName,
       form.remark,
       who.storeId,
       who.userId,
       documents::userName(db, who.userId),
       now,
       now,
       now});
  const std::int64_t id = db.lastInsertId();
  writeLines(db, id, form.lines);
  return id;
}

// States in which the applicant may still change, resubmit or delete an order.
bool editable(std::int64_t s) { return s == Draft || s == Rejected || s == Revoked; }

// Turns a lookup into an order the caller may change, or refuses: 404 when not found, 403 for
// another store, then by status. The verb only completes the messages.
Order applicantsEditable(std::optional<Order> o, const Identity& who, const char* verb) {
  if (!o) refuse("调拨单不存在", 404);
  if (o->applyStoreId != who.storeId) refuse(std::string("只有申请机构可以") + verb + "调拨单", 403);
  if (!editable(o->status)) refuse(std::string(statusName(o->status)) + "的调拨单不能" + verb);
  return std::move(*o);
}

// Replaces the header and the lines of a stored order of the caller's institution.
void rewriteOrder(svc::Db& db, const Identity& who, const Order& o, const Form& form) {
  if (form.mode != o.mode) refuse("调拨方式不能修改");
  // Lines are replaced, not merged, so their ids change with every save. The number, status,
  // applying store and apply time stay, while the applicant becomes the user who saves.
  deleteLines(db, o.id);
  db.run(
      "UPDATE transfer_order SET type = ?, out_store_id = ?, out_store_name = ?, out_holder_id = ?, "
      "out_holder_name = ?, in_store_id = ?, in_store_name = ?, in_holder_type = ?, in_holder_id = ?, "
      "in_holder_name = ?, remark = ?, apply_user_id = ?, apply_name = ?, updated_at = ? WHERE id = ?",
      {static_cast<std::int64_t>(form.outHolder), form.outStoreId, form.outStoreName, form.outHolderId,
       form.outHolderName, form.inStoreId, form.inStoreName, static_cast<std::int64_t>(form.inHolder),
       form.inHolderId, form.inHolderName, form.remark, who.userId, documents::userName(db, who.userId),
       nowText(), o.id});
  writeLines(db, o.id, form.lines);
}

// With an id in the body this edits that order under its stored mode and ignores the mode
// argument; without one it creates an order and needs the mode.
std::int64_t saveForm(App& app, svc::Db& db, const Identity& who, const Json& body,
                      std::optional<std::int64_t> mode) {
  Fields f(body);
  if (f.has("id")) {
    const std::int64_t id = f.id("id", "请选择调拨单");
    if (auto e = f.error()) refuse(*e);
    const Order o = applicantsEditable(readOrder(db, who, id), who, "修改");
    // readForm runs before rewriteOrder is entered, so a refused form leaves the stored lines
    // untouched.
    rewriteOrder(db, who, o, readForm(app, db, who, body, o.mode));
    return id;
  }
  if (!mode) refuse("请选择调拨单");
  const std::string code = f.text("transferCode", "请先获取调拨单编号", 32, "单据编号无效，请重新获取");
  if (auto e = f.error()) refuse(*e);
  // The form is likewise checked in full before createOrder claims the number, so a refused form
  // does not use it up.
  return createOrder(db, who, readForm(app, db, who, body, *mode), code);
}

// Answers with the stored code and status; the id must be of an existing order, since the row is
// read without a test.
Response orderAnswer(svc::Db& db, std::int64_t id) {
  auto q = db.query("SELECT code, status FROM transfer_order WHERE id = ?", {id});
  q.next();
  return ok(Json{{"id", id}, {"transferCode", q.text(0)}, {"status", q.integer(1)}});
}

// The old status in the WHERE makes check and change one step. If two requests both saw the same
// status, the first moves it and the second updates 0 rows and is refused.
void setStatus(svc::Db& db, std::int64_t id, std::int64_t from, std::int64_t to) {
  if (db.run("UPDATE transfer_order SET status = ?, updated_at = ? WHERE id = ? AND status = ?",
             {to, nowText(), id, from}) != 1)
    refuse("调拨单状态已变化，请刷新");
}

}  // namespace business::transfers

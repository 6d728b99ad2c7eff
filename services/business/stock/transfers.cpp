// Transfers area: orders (调拨单) that move batches from a pharmacy or warehouse of one institution
// (the sending side) to a store of the same or another institution of the merchant (the
// receiving side). Their life is a state machine kept here, each transition with the states it
// leaves from and the institution that may make it:
//
//   0 待提交 --submit (mode 1)--> 1 待确认 --stock-out by the sender--> 2 待入库
//   0 待提交 --send (mode 2), locking the lines' stock--> 2 待入库
//   2 待入库 --stock-in by the receiver--> 3 已完成
//   1 --reject by the sender, 2 --reject by the receiver--> 4 已驳回
//   1, 2 --revoke by the applicant--> 5 已撤销
//   0, 4, 5: edited, resubmitted or deleted by the applicant
//
// The acting institution is the caller's current one (Store-Id, checked against the user's
// institutions by identify()), compared with the order's sending, receiving or applying
// institution; the client's buttons only follow the same table. A mode-2 order holds its stock
// with ledger::lock from the send until the stock-in, a reject or a revoke; a mode-1 order shipped
// by the sender and then rejected or revoked is booked back onto the batches it left. Stock moves
// only through documents::write (a stock-out on the sender, a stock-in with new batches on the
// receiver), and the packages' trace codes travel with the goods.
//
// Scales: counts are thousandths of their unit, quantities the ledger's base quantity, unit prices
// 1/10000 yuan per unit, amounts fen.
#include <map>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "stock/documents.h"
#include "stock/stock.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// TransferStatus.
enum Status : std::int64_t { Draft = 0, Waiting = 1, Shipping = 2, Done = 3, Rejected = 4, Revoked = 5 };
const char* statusName(std::int64_t s) {
  static const char* const names[] = {"待提交", "待确认", "待入库", "已完成", "已驳回", "已撤销"};
  return s >= 0 && s <= 5 ? names[s] : "";
}
// TransferMode: 1 raised by the receiving side, 2 by the sending side.
const char* modeName(std::int64_t m) { return m == 1 ? "调拨入库" : "调拨出库"; }

constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxCodesPerLine = 2000;
constexpr std::size_t kTraceCodeMin = 20, kTraceCodeMax = 64;

Json fenJson(std::int64_t fen) { return ledger::priceJson(fen * 100); }

// A refusal found inside a write: thrown so that the transaction takes back what was written.
struct Stop {
  Response answer;
};
[[noreturn]] void stop(Response r) { throw Stop{std::move(r)}; }

template <typename F>
Response writing(App& app, F f) {
  std::optional<Response> answer;
  try {
    app.store().write([&](svc::Db& db) { answer = f(db); });
  } catch (const Stop& s) {
    return s.answer;
  } catch (const ledger::Refused& e) {
    return badRequest(e.what());
  }
  return *answer;
}

// --- the order as stored ------------------------------------------------------------------------

struct Line {
  std::int64_t id = 0, batchId = 0, goodsId = 0;
  std::int64_t maxNum = 0, num = 0, minNum = 0;  // thousandths of maxUnit, unit, minUnit
  std::int64_t quantity = 0;                     // base quantity
  std::int64_t locked = 0;                       // base quantity held on the batch (mode 2 sent)
  std::int64_t purchasePrice = 0;                // 1/10000 yuan per unit
  std::int64_t totalPrice = 0;                   // fen
  std::string remark;
  std::vector<std::string> codes;
};

struct Order {
  std::int64_t id = 0, merchantId = 0;
  std::string code;
  std::int64_t mode = 1, status = Draft;
  ledger::Holder outHolder = ledger::Holder::Pharmacy, inHolder = ledger::Holder::Pharmacy;
  std::int64_t outStoreId = 0, outHolderId = 0, inStoreId = 0, inHolderId = 0;
  std::string outStoreName, outHolderName, inStoreName, inHolderName;
  std::int64_t applyStoreId = 0;
  bool shipped = false;  // the sender's stock-out is written
  std::string linkOutCode, linkInCode;
  std::vector<Line> lines;
};

std::optional<Order> readOrder(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT id, merchant_id, code, mode, status, type, out_store_id, out_store_name, out_holder_id, "
      "out_holder_name, in_store_id, in_store_name, in_holder_type, in_holder_id, in_holder_name, "
      "apply_store_id, shipped, link_out_code, link_in_code FROM transfer_order WHERE id = ? AND merchant_id "
      "= ?",
      {id, who.merchantId});
  if (!q.next()) return std::nullopt;
  Order o;
  o.id = q.integer(0);
  o.merchantId = q.integer(1);
  o.code = q.text(2);
  o.mode = q.integer(3);
  o.status = q.integer(4);
  o.outHolder = static_cast<ledger::Holder>(q.integer(5));
  o.outStoreId = q.integer(6);
  o.outStoreName = q.text(7);
  o.outHolderId = q.integer(8);
  o.outHolderName = q.text(9);
  o.inStoreId = q.integer(10);
  o.inStoreName = q.text(11);
  o.inHolder = static_cast<ledger::Holder>(q.integer(12));
  o.inHolderId = q.integer(13);
  o.inHolderName = q.text(14);
  o.applyStoreId = q.integer(15);
  o.shipped = q.integer(16) != 0;
  o.linkOutCode = q.text(17);
  o.linkInCode = q.text(18);
  // Only the two institutions of an order see it.
  if (who.storeId != o.outStoreId && who.storeId != o.inStoreId) return std::nullopt;
  auto l = db.query(
      "SELECT id, batch_id, goods_id, max_num, num, min_num, quantity, locked, purchase_price, total_price, "
      "remark FROM transfer_line WHERE order_id = ? ORDER BY line_no",
      {id});
  while (l.next()) {
    Line line;
    line.id = l.integer(0);
    line.batchId = l.integer(1);
    line.goodsId = l.integer(2);
    line.maxNum = l.integer(3);
    line.num = l.integer(4);
    line.minNum = l.integer(5);
    line.quantity = l.integer(6);
    line.locked = l.integer(7);
    line.purchasePrice = l.integer(8);
    line.totalPrice = l.integer(9);
    line.remark = l.text(10);
    auto c =
        db.query("SELECT trace_code FROM transfer_trace_code WHERE line_id = ? ORDER BY rowid", {line.id});
    while (c.next()) line.codes.push_back(c.text(0));
    o.lines.push_back(std::move(line));
  }
  return o;
}

// --- the line amount and the form ----------------------------------------------------------------

// The transfer line amount in fen: maxNum × maxConversion × price + num × price + minNum × (price ÷
// minConversion rounded to the fen), the sum rounded half up to the fen. Counts are thousandths.
std::int64_t lineAmount(const ledger::Units& u, std::int64_t maxNum, std::int64_t num, std::int64_t minNum,
                        std::int64_t price) {
  const std::int64_t minConversion = std::max<std::int64_t>(1, u.minConversion);
  // The price of one minUnit, rounded half up to the fen (100 of 1/10000 yuan).
  const std::int64_t minPrice = (price + 50 * minConversion) / (100 * minConversion) * 100;
  const __int128 scaled = static_cast<__int128>(maxNum) * u.maxConversion * price +
                          static_cast<__int128>(num) * price + static_cast<__int128>(minNum) * minPrice;
  // thousandths × 1/10000 yuan = 1e-7 yuan; a fen is 1e5 of them.
  return static_cast<std::int64_t>((scaled + 50000) / 100000);
}

// A count of the form in thousandths; 0 when absent or empty; nullopt when it is not a count.
std::optional<std::int64_t> countOf(const Json& line, const char* name) {
  auto it = line.find(name);
  if (it == line.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) return 0;
  auto scaled = ledger::scaledPrice(*it);
  if (!scaled || *scaled % 10 != 0) return std::nullopt;
  return *scaled / 10;
}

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

std::optional<std::string> holderName(App& app, const Identity& who, ledger::Holder h, std::int64_t storeId,
                                      std::int64_t id) {
  const bool pharmacy = h == ledger::Holder::Pharmacy;
  auto doc = app.docs().get(pharmacy ? "pharmacy" : "warehouse", {who.merchantId, storeId}, id);
  if (!doc) return std::nullopt;
  return textOf(*doc, pharmacy ? "pharmacyName" : "warehouseName");
}

// The drug record of the receiving institution that a batch of the sending one books into: the
// same record within one institution; in another, its record of the same drug, the one with the
// same name, approval number and unit model (so the base quantity means the same there). nullopt
// when that institution has none.
std::optional<std::int64_t> receivingRecord(svc::Db& db, std::int64_t goodsId, std::int64_t merchantId,
                                            std::int64_t inStoreId) {
  auto g = db.query(
      "SELECT store_id, project_name, coalesce(json_extract(body, '$.approval'), ''), min_unit, unit, "
      "max_unit, "
      "min_conversion, coalesce(max_conversion, 1) FROM goods WHERE id = ?",
      {goodsId});
  if (!g.next()) return std::nullopt;
  if (g.integer(0) == inStoreId) return goodsId;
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
  auto refuse = [&](const std::string& what) { stop(badRequest(row + what)); };
  if (!item.is_object()) refuse("参数格式错误");
  Fields f(item);
  std::int64_t batchId = 0;
  if (f.has("inventoryId"))
    batchId = f.id("inventoryId", "库存批次不能为空");
  else
    batchId = f.id("id", "库存批次不能为空");
  const std::string remark = f.text("remark", nullptr, 200, "备注过长");
  const Json codes = f.list("traceCodeList");
  if (auto e = f.error()) refuse(*f.message());

  auto b = db.query(
      "SELECT merchant_id, store_id, holder_type, holder_id, goods_id, purchase_price, status FROM "
      "inventory_batch WHERE id = ?",
      {batchId});
  if (!b.next() || b.integer(0) != who.merchantId || b.integer(1) != form.outStoreId ||
      b.integer(2) != static_cast<std::int64_t>(form.outHolder) || b.integer(3) != form.outHolderId)
    refuse("库存批次不属于调出药房/仓库");
  if (!seenBatches.insert(batchId).second) refuse("库存批次重复");
  Line l;
  l.batchId = batchId;
  l.goodsId = b.integer(4);
  l.purchasePrice = b.integer(5);
  l.remark = remark;
  const ledger::Units u = ledger::unitsOf(db, l.goodsId);
  auto maxNum = countOf(item, "maxNum"), num = countOf(item, "num"), minNum = countOf(item, "minNum");
  if (!maxNum || !num || !minNum) refuse("调拨数量格式错误");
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
    auto per = ledger::perUnit(u, *unitName);
    std::int64_t part = 0;
    if (!per || __builtin_mul_overflow(count, *per / ledger::kQuantityScale, &part) ||
        __builtin_add_overflow(quantity, part, &quantity))
      refuse("调拨数量格式错误");
  }
  if (quantity <= 0) refuse("调拨数量不能为空");
  l.quantity = quantity;
  l.totalPrice = lineAmount(u, l.maxNum, l.num, l.minNum, l.purchasePrice);

  if (codes.size() > kMaxCodesPerLine) refuse("追溯码过多");
  for (const auto& c : codes) {
    std::string code = c.is_object() ? textOf(c, "traceCode") : c.is_string() ? c.get<std::string>() : "";
    if (code.size() < kTraceCodeMin || code.size() > kTraceCodeMax) refuse("追溯码格式错误");
    if (!seenCodes.insert(code).second) refuse("追溯码 " + code + " 重复");
    // A package another batch holds is not this line's to send.
    auto held = db.query("SELECT batch_id FROM inventory_trace_code WHERE trace_code = ?", {code});
    if (held.next() && held.integer(0) != batchId) refuse("追溯码 " + code + " 不属于该批次");
    l.codes.push_back(std::move(code));
  }
  return l;
}

// Every line within what its batch has available now (its quantity less what is locked).
void checkAvailable(svc::Db& db, const std::vector<Line>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto h = ledger::holdingOf(db, lines[i].batchId);
    if (!h || lines[i].quantity > h->available())
      stop(badRequest("第" + std::to_string(i + 1) + "行，" + (h ? h->drugName : "") + " 批号 " +
                      (h ? h->batchNo : "") + " 可调拨库存不足，剩余 " +
                      (h ? ledger::quantityText(h->units, h->available()) : "0")));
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
  const std::int64_t type = f.has("type") ? f.integer("type", "参数错误", 1, 2) : std::int64_t{1};
  const std::int64_t inType = f.integer("pharmacyWarehouseType", "请选择调拨去向", 1, 2);
  form.outHolder = static_cast<ledger::Holder>(type);
  form.inHolder = static_cast<ledger::Holder>(inType);
  form.outHolderId = f.id("transferOutPharmacyWarehouseId", type == 1 ? "请选择调出药房" : "请选择调出仓库");
  form.inHolderId = f.id("transferInPharmacyWarehouseId", inType == 1 ? "请选择调入药房" : "请选择调入仓库");
  form.remark = f.text("remark", nullptr, 500, "备注过长");
  const Json lines = f.list("projectList");
  if (auto e = f.error()) stop(*e);
  // The raising side is the caller's current institution: the receiver in mode 1, the sender in 2.
  if ((mode == 1 ? form.inStoreId : form.outStoreId) != who.storeId)
    stop(fail(403, mode == 1 ? "调拨入库须由调入机构发起" : "调拨出库须由调出机构发起"));
  if (!who.hasStore(form.outStoreId) || !who.hasStore(form.inStoreId)) stop(fail(403, "无权访问该机构"));
  auto outName = storeName(app, who, form.outStoreId), inName = storeName(app, who, form.inStoreId);
  if (!outName || !inName) stop(badRequest("机构不存在"));
  form.outStoreName = *outName;
  form.inStoreName = *inName;
  auto outHolder = holderName(app, who, form.outHolder, form.outStoreId, form.outHolderId);
  if (!outHolder) stop(badRequest(type == 1 ? "调出药房不存在" : "调出仓库不存在"));
  auto inHolder = holderName(app, who, form.inHolder, form.inStoreId, form.inHolderId);
  if (!inHolder) stop(badRequest(inType == 1 ? "调入药房不存在" : "调入仓库不存在"));
  form.outHolderName = *outHolder;
  form.inHolderName = *inHolder;
  if (form.outStoreId == form.inStoreId && form.outHolder == form.inHolder &&
      form.outHolderId == form.inHolderId)
    stop(badRequest("调入与调出不能是同一药房/仓库"));
  if (lines.size() > kMaxLines) stop(badRequest("调拨明细过多"));
  std::set<std::string> codes;
  std::set<std::int64_t> batches;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line l = readLine(db, who, form, lines[i], i, codes, batches);
    if (!receivingRecord(db, l.goodsId, who.merchantId, form.inStoreId))
      stop(badRequest("第" + std::to_string(i + 1) + "行，调入机构没有药品「" + drugName(db, l.goodsId) +
                      "」的档案"));
    form.lines.push_back(std::move(l));
  }
  checkAvailable(db, form.lines);
  return form;
}

void writeLines(svc::Db& db, std::int64_t orderId, const std::vector<Line>& lines) {
  std::int64_t total = 0, lineNo = 0;
  for (const auto& l : lines) {
    db.run(
        "INSERT INTO transfer_line (order_id, line_no, batch_id, goods_id, max_num, num, min_num, quantity, "
        "purchase_price, total_price, remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {orderId, ++lineNo, l.batchId, l.goodsId, l.maxNum, l.num, l.minNum, l.quantity, l.purchasePrice,
         l.totalPrice, l.remark});
    const std::int64_t lineId = db.lastInsertId();
    for (const auto& c : l.codes)
      db.run("INSERT INTO transfer_trace_code (line_id, trace_code) VALUES (?, ?)", {lineId, c});
    total += l.totalPrice;
  }
  db.run("UPDATE transfer_order SET total_price = ?, updated_at = ? WHERE id = ?",
         {total, nowText(), orderId});
}

void deleteLines(svc::Db& db, std::int64_t orderId) {
  db.run("DELETE FROM transfer_trace_code WHERE line_id IN (SELECT id FROM transfer_line WHERE order_id = ?)",
         {orderId});
  db.run("DELETE FROM transfer_line WHERE order_id = ?", {orderId});
}

std::int64_t createOrder(svc::Db& db, const Identity& who, const Form& form, const std::string& code) {
  if (auto refused = documents::claimNumber(db, "DB", code, who.merchantId)) stop(badRequest(*refused));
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

Order applicantsEditable(std::optional<Order> o, const Identity& who, const char* verb) {
  if (!o) stop(fail(404, "调拨单不存在"));
  if (o->applyStoreId != who.storeId) stop(fail(403, std::string("只有申请机构可以") + verb + "调拨单"));
  if (!editable(o->status)) stop(badRequest(std::string(statusName(o->status)) + "的调拨单不能" + verb));
  return std::move(*o);
}

// Replaces the header and the lines of a stored order of the caller's institution.
void rewriteOrder(svc::Db& db, const Identity& who, const Order& o, const Form& form) {
  if (form.mode != o.mode) stop(badRequest("调拨方式不能修改"));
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

// Saves the editor's form as a new order (no id) or over the caller's stored one; its id.
std::int64_t saveForm(App& app, svc::Db& db, const Identity& who, const Json& body,
                      std::optional<std::int64_t> mode) {
  Fields f(body);
  if (f.has("id")) {
    const std::int64_t id = f.id("id", "请选择调拨单");
    if (auto e = f.error()) stop(*e);
    const Order o = applicantsEditable(readOrder(db, who, id), who, "修改");
    rewriteOrder(db, who, o, readForm(app, db, who, body, o.mode));
    return id;
  }
  if (!mode) stop(badRequest("请选择调拨单"));
  const std::string code = f.text("transferCode", "请先获取调拨单编号", 32, "单据编号无效，请重新获取");
  if (auto e = f.error()) stop(*e);
  return createOrder(db, who, readForm(app, db, who, body, *mode), code);
}

Response orderAnswer(svc::Db& db, std::int64_t id) {
  auto q = db.query("SELECT code, status FROM transfer_order WHERE id = ?", {id});
  q.next();
  return ok(Json{{"id", id}, {"transferCode", q.text(0)}, {"status", q.integer(1)}});
}

void setStatus(svc::Db& db, std::int64_t id, std::int64_t from, std::int64_t to) {
  if (db.run("UPDATE transfer_order SET status = ?, updated_at = ? WHERE id = ? AND status = ?",
             {to, nowText(), id, from}) != 1)
    stop(badRequest("调拨单状态已变化，请刷新"));
}

// --- stock -----------------------------------------------------------------------------------------

// Locks each line's quantity on its batch (mode 2's send); refused beyond what is available.
void lockLines(svc::Db& db, std::int64_t orderId) {
  auto q = db.query("SELECT id, batch_id, quantity FROM transfer_line WHERE order_id = ? ORDER BY line_no",
                    {orderId});
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> lines;
  while (q.next()) lines.emplace_back(q.integer(0), q.integer(1), q.integer(2));
  for (const auto& [lineId, batchId, quantity] : lines) {
    ledger::lock(db, batchId, quantity);
    db.run("UPDATE transfer_line SET locked = ? WHERE id = ?", {quantity, lineId});
  }
}

void releaseLocks(svc::Db& db, const Order& o) {
  for (const auto& l : o.lines)
    if (l.locked > 0) {
      ledger::lock(db, l.batchId, -l.locked);
      db.run("UPDATE transfer_line SET locked = 0 WHERE id = ?", {l.id});
    }
}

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

// The sender's stock-out: every line leaves its batch, and the packages' codes leave with it (each
// code's remaining quantity kept on the order for the receiving batch).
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
  const documents::Written w = documents::write(db, doc);
  for (const auto& l : o.lines)
    for (const auto& c : l.codes) {
      auto held = db.query("SELECT num FROM inventory_trace_code WHERE trace_code = ? AND batch_id = ?",
                           {c, l.batchId});
      if (held.next()) {
        db.run("UPDATE transfer_trace_code SET num = ? WHERE line_id = ? AND trace_code = ?",
               {held.integer(0), l.id, c});
        ledger::removeTraceCode(db, l.batchId, c);
      }
    }
  db.run("UPDATE transfer_order SET shipped = 1, link_out_code = ? WHERE id = ?", {w.code, o.id});
  return w.code;
}

// The codes of a line with what each package holds: as it left the sending batch, else one unit.
std::vector<std::pair<std::string, std::int64_t>> travellingCodes(svc::Db& db, const Line& l) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  const auto per = ledger::perUnit(ledger::unitsOf(db, l.goodsId), ledger::unitsOf(db, l.goodsId).unit);
  auto q =
      db.query("SELECT trace_code, num FROM transfer_trace_code WHERE line_id = ? ORDER BY rowid", {l.id});
  while (q.next())
    out.emplace_back(q.text(0), q.isNull(1) ? per.value_or(ledger::kQuantityScale) : q.integer(1));
  return out;
}

// Books a shipped order back onto the batches it left (a reject or revoke after the stock-out).
void bookBack(svc::Db& db, const Order& o, const Identity& who) {
  documents::NewDocument doc = documentOf(o, ledger::Kind::TransferIn, true, who);
  doc.remark = "调拨单退回";
  for (const auto& l : o.lines) {
    auto b = db.query("SELECT purchase_price, retail_price, split_price FROM inventory_batch WHERE id = ?",
                      {l.batchId});
    b.next();
    documents::Line dl;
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
  db.run("UPDATE transfer_order SET shipped = 0 WHERE id = ?", {o.id});
}

// The receiver's stock-in: each line opens a batch of the receiving store with the same batch
// number, dates and purchase price, under the receiving institution's record of the drug and its
// retail prices; the codes go onto it.
std::string receive(svc::Db& db, const Order& o, const Identity& who) {
  documents::NewDocument doc = documentOf(o, ledger::Kind::TransferIn, false, who);
  std::size_t row = 0;
  for (const auto& l : o.lines) {
    ++row;
    auto goods = receivingRecord(db, l.goodsId, o.merchantId, o.inStoreId);
    if (!goods)
      stop(badRequest("第" + std::to_string(row) + "行，调入机构没有药品「" + drugName(db, l.goodsId) +
                      "」的档案"));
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
  for (const auto& l : o.lines)
    db.run("UPDATE transfer_line SET in_batch_id = ? WHERE id = ?", {w.batchIds[i++], l.id});
  db.run("UPDATE transfer_order SET link_in_code = ? WHERE id = ?", {w.code, o.id});
  return w.code;
}

// --- handlers ----------------------------------------------------------------------------------

Response saveIn(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writing(app, [&](svc::Db& db) { return orderAnswer(db, saveForm(app, db, who, *body, 1)); });
}

Response saveOut(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writing(app, [&](svc::Db& db) { return orderAnswer(db, saveForm(app, db, who, *body, 2)); });
}

// 驳回 (4): the institution whose confirmation is pending (the sender in 1, the receiver in 2).
// 撤销 (5): the applying institution while the order waits (1 or 2). Both give back what the order
// holds: a mode-2 lock is released, goods already shipped are booked back.
Response moveBack(App& app, const Identity& who, std::int64_t id, std::int64_t to) {
  return writing(app, [&](svc::Db& db) -> Response {
    auto o = readOrder(db, who, id);
    if (!o) return fail(404, "调拨单不存在");
    if (o->status != Waiting && o->status != Shipping)
      return badRequest(std::string(statusName(o->status)) + "的调拨单不能" +
                        (to == Rejected ? "驳回" : "撤销"));
    if (to == Rejected) {
      const std::int64_t confirming = o->status == Waiting ? o->outStoreId : o->inStoreId;
      if (who.storeId != confirming)
        return fail(403, o->status == Waiting ? "只有调出机构可以驳回" : "只有调入机构可以驳回");
    } else if (who.storeId != o->applyStoreId) {
      return fail(403, "只有申请机构可以撤销调拨单");
    }
    releaseLocks(db, *o);
    if (o->shipped) bookBack(db, *o, who);
    setStatus(db, id, o->status, to);
    return ok(nullptr);
  });
}

Response update(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  // {id, status}: the client writes only 驳回 and 撤销; anything else comes with the form.
  const bool statusOnly = body->contains("status") && !body->contains("projectList");
  if (statusOnly) {
    Fields f(*body);
    const std::int64_t id = f.id("id", "请选择调拨单");
    const std::int64_t to = f.integer("status", "调拨单状态错误", Rejected, Revoked);
    if (auto e = f.error()) return *e;
    return moveBack(app, who, id, to);
  }
  if (!body->contains("id")) return badRequest("请选择调拨单");
  return writing(app,
                 [&](svc::Db& db) { return orderAnswer(db, saveForm(app, db, who, *body, std::nullopt)); });
}

// 提交 (mode 1): saved, then 待确认 for the sending institution. A refusal after the save throws, so
// that the save is taken back with it.
Response submit(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writing(app, [&](svc::Db& db) -> Response {
    const std::int64_t id = saveForm(app, db, who, *body, 1);
    auto o = readOrder(db, who, id);
    if (o->mode != 1) stop(badRequest("调拨出库请确认出库"));
    if (o->lines.empty()) stop(badRequest("请添加调拨药品"));
    checkAvailable(db, o->lines);
    setStatus(db, id, o->status, Waiting);
    return orderAnswer(db, id);
  });
}

// 确认出库 of the editor (mode 2): saved, each line's stock locked, then 待入库 for the receiver.
Response confirmOut(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writing(app, [&](svc::Db& db) -> Response {
    const std::int64_t id = saveForm(app, db, who, *body, 2);
    auto o = readOrder(db, who, id);
    if (o->mode != 2) stop(badRequest("调拨入库请提交"));
    if (o->lines.empty()) stop(badRequest("请添加调拨药品"));
    checkAvailable(db, o->lines);
    lockLines(db, id);
    setStatus(db, id, o->status, Shipping);
    return orderAnswer(db, id);
  });
}

std::optional<std::int64_t> bodyId(const Request& req) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return std::nullopt;
  return idOf(*body);
}

// The sender's 确认出库 of a mode-1 order waiting for it.
Response stockOut(App& app, const Request& req, const Identity& who) {
  auto id = bodyId(req);
  if (!id) return badRequest("请选择调拨单");
  return writing(app, [&](svc::Db& db) -> Response {
    auto o = readOrder(db, who, *id);
    if (!o) return fail(404, "调拨单不存在");
    if (who.storeId != o->outStoreId) return fail(403, "只有调出机构可以确认出库");
    if (o->status != Waiting) return badRequest(std::string(statusName(o->status)) + "的调拨单不能出库");
    shipOut(db, *o, who);
    setStatus(db, o->id, Waiting, Shipping);
    return orderAnswer(db, o->id);
  });
}

// The receiver's 确认入库: a mode-2 order's lock becomes its stock-out now, then the stock-in.
Response stockIn(App& app, const Request& req, const Identity& who) {
  auto id = bodyId(req);
  if (!id) return badRequest("请选择调拨单");
  return writing(app, [&](svc::Db& db) -> Response {
    auto o = readOrder(db, who, *id);
    if (!o) return fail(404, "调拨单不存在");
    if (who.storeId != o->inStoreId) return fail(403, "只有调入机构可以确认入库");
    if (o->status != Shipping) return badRequest(std::string(statusName(o->status)) + "的调拨单不能入库");
    if (!o->shipped) {
      releaseLocks(db, *o);
      shipOut(db, *o, who);
    }
    receive(db, *o, who);
    setStatus(db, o->id, Shipping, Done);
    return orderAnswer(db, o->id);
  });
}

Response remove(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择调拨单");
  return writing(app, [&](svc::Db& db) -> Response {
    const Order o = applicantsEditable(readOrder(db, who, *id), who, "删除");
    // Its number stays used: numbers are never issued twice.
    deleteLines(db, o.id);
    db.run("DELETE FROM transfer_order WHERE id = ?", {o.id});
    return ok(nullptr);
  });
}

// --- reads -------------------------------------------------------------------------------------------

Json headerJson(svc::Query& q) {
  // Columns of kHeader, in order.
  const std::int64_t type = q.integer(4), inType = q.integer(11);
  Json h = {{"id", q.integer(0)},
            {"transferCode", q.text(1)},
            {"transferMode", q.integer(2)},
            {"transferModeName", modeName(q.integer(2))},
            {"status", q.integer(3)},
            {"statusName", statusName(q.integer(3))},
            {"type", type},
            {"transferOutStoreId", q.integer(5)},
            {"transferOutStoreName", q.text(6)},
            {"transferOutPharmacyWarehouseId", q.integer(7)},
            {"transferInStoreId", q.integer(9)},
            {"transferInStoreName", q.text(10)},
            {"pharmacyWarehouseType", inType},
            {"pharmacyWarehouseTypeName", inType == 1 ? "药房" : "仓库"},
            {"transferInPharmacyWarehouseId", q.integer(12)},
            {"remark", q.text(14)},
            {"applyMerchantStoreId", q.integer(15)},
            {"applyName", q.text(16)},
            {"createdByName", q.text(16)},
            {"applyTime", q.text(17)},
            {"linkOutCode", q.text(18)},
            {"linkInCode", q.text(19)},
            {"totalPrice", fenJson(q.integer(20))},
            {"updatedAt", q.text(21)},
            {"projectInfo", q.integer(22)}};
  h[type == 1 ? "transferOutPharmacyName" : "transferOutWarehouseName"] = q.text(8);
  h[inType == 1 ? "transferInPharmacyName" : "transferInWarehouseName"] = q.text(13);
  return h;
}

constexpr const char* kHeader =
    "SELECT o.id, o.code, o.mode, o.status, o.type, o.out_store_id, o.out_store_name, o.out_holder_id, "
    "o.out_holder_name, o.in_store_id, o.in_store_name, o.in_holder_type, o.in_holder_id, o.in_holder_name, "
    "o.remark, o.apply_store_id, o.apply_name, o.apply_time, o.link_out_code, o.link_in_code, o.total_price, "
    "o.updated_at, (SELECT count(*) FROM transfer_line l WHERE l.order_id = o.id) ";

using ledger::countJson;

Json lineJson(svc::Db& db, const Line& l) {
  auto g = db.query("SELECT project_code, project_name, body, project_type, split FROM goods WHERE id = ?",
                    {l.goodsId});
  g.next();
  const Json record = Json::parse(g.text(2), nullptr, false);
  const ledger::Units u = ledger::unitsOf(db, l.goodsId);
  auto b =
      db.query("SELECT batch_no, expiry_date, quantity, production_date FROM inventory_batch WHERE id = ?",
               {l.batchId});
  b.next();
  const std::string projectType = g.text(3);
  const bool chinese = projectType == "CHINESE_MEDICINE_DECOCTION_PIECES" ||
                       projectType == "TRADITIONAL_CHINESE_MEDICINE_FORMULA";
  Json codes = Json::array();
  for (const auto& c : l.codes) codes.push_back({{"traceCode", c}});
  std::string spec = textOf(record, "spec");
  if (spec.empty()) spec = textOf(record, "codeTrustSpec");
  return {{"id", l.id},
          {"inventoryId", l.batchId},
          {"projectId", l.goodsId},
          {"projectCode", g.text(0)},
          {"projectName", g.text(1)},
          {"spec", spec},
          {"approval", textOf(record, "approval")},
          {"enterprise", textOf(record, "enterprise")},
          {"batchNo", b.text(0)},
          {"startTime", b.text(3)},
          {"endTime", b.text(1)},
          {"bookNumStr", ledger::quantityText(u, b.integer(2))},
          {"unit", u.unit},
          {"minUnit", u.minUnit},
          {"maxUnit", u.maxUnit},
          {"minConversion", u.minConversion},
          {"maxConversion", u.maxUnit.empty() ? Json(nullptr) : Json(u.maxConversion)},
          {"split", g.integer(4)},
          {"purchasePrice", ledger::priceJson(l.purchasePrice)},
          {"isChineseMedicine", chinese ? 1 : 0},
          {"maxNum", l.maxNum ? countJson(l.maxNum) : Json(nullptr)},
          {"num", l.num ? countJson(l.num) : Json(nullptr)},
          {"minNum", l.minNum ? countJson(l.minNum) : Json(nullptr)},
          {"remark", l.remark},
          {"traceCodeList", codes},
          {"totalPrice", fenJson(l.totalPrice)},
          {"transferNum", ledger::quantityText(u, l.quantity)},
          {"transferPrice", fenJson(l.totalPrice)}};
}

Response transfer(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("请选择调拨单");
  svc::Db& db = app.store().db();
  auto o = readOrder(db, who, *id);
  if (!o) return fail(404, "调拨单不存在");
  auto q = db.query(std::string(kHeader) + "FROM transfer_order o WHERE o.id = ?", {*id});
  q.next();
  Json out = headerJson(q);
  Json lines = Json::array();
  std::int64_t counted = 0;
  for (const auto& l : o->lines) {
    lines.push_back(lineJson(db, l));
    counted += l.maxNum + l.num + l.minNum;
  }
  out["projectModelList"] = lines;
  // 合计数量: the lines' counts summed, whatever their units.
  out["priceAmount"] = countJson(counted);
  return ok(out);
}

std::optional<std::string> dateOf(const std::string& s) {
  if (s.size() < 10) return std::nullopt;
  const std::string d = s.substr(0, 10);
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (d[i] < '0' || d[i] > '9') return std::nullopt;
  if (d[4] != '-' || d[7] != '-') return std::nullopt;
  return d;
}

// The orders the caller's current institution sends or receives, of the page's kind of sending store.
Response transferPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  std::string where =
      "FROM transfer_order o WHERE o.merchant_id = ? AND (o.out_store_id = ? OR o.in_store_id = ?)";
  std::vector<svc::Value> args = {who.merchantId, who.storeId, who.storeId};
  auto number = [&](const char* name, const char* column, std::int64_t min, std::int64_t max) {
    if (req.queryValue(name).empty()) return;
    const std::int64_t v = f.integer(name, "参数错误", min, max);
    where += std::string(" AND ") + column + " = ?";
    args.emplace_back(v);
  };
  number("type", "o.type", 1, 2);
  number("transferMode", "o.mode", 1, 2);
  number("status", "o.status", 0, 5);
  number("transferOutStoreId", "o.out_store_id", 1, INT64_MAX);
  number("transferInStoreId", "o.in_store_id", 1, INT64_MAX);
  if (!req.queryValue("transferOutPharmacyId").empty()) {
    where += " AND o.type = 1";
    number("transferOutPharmacyId", "o.out_holder_id", 1, INT64_MAX);
  }
  if (!req.queryValue("transferOutWarehouseId").empty()) {
    where += " AND o.type = 2";
    number("transferOutWarehouseId", "o.out_holder_id", 1, INT64_MAX);
  }
  if (!req.queryValue("transferInPharmacyId").empty()) {
    where += " AND o.in_holder_type = 1";
    number("transferInPharmacyId", "o.in_holder_id", 1, INT64_MAX);
  }
  if (!req.queryValue("transferInWarehouseId").empty()) {
    where += " AND o.in_holder_type = 2";
    number("transferInWarehouseId", "o.in_holder_id", 1, INT64_MAX);
  }
  const std::string code = f.text("transferCode", nullptr, 64, "查询条件过长");
  const std::string maker = f.text("createdByName", nullptr, 64, "查询条件过长");
  if (auto e = f.error()) return *e;
  if (!code.empty()) {
    where += " AND instr(o.code, ?) > 0";
    args.emplace_back(code);
  }
  if (!maker.empty()) {
    where += " AND instr(o.apply_name, ?) > 0";
    args.emplace_back(maker);
  }
  for (const auto& [name, op] : {std::pair{"startTime", ">="}, std::pair{"endTime", "<="}}) {
    const std::string v = req.queryValue(name);
    if (v.empty()) continue;
    auto d = dateOf(v);
    if (!d) return badRequest("日期格式错误");
    where += std::string(" AND substr(o.apply_time, 1, 10) ") + op + " ?";
    args.emplace_back(*d);
  }
  svc::Db& db = app.store().db();
  std::int64_t total = 0;
  {
    auto q = db.query("SELECT count(*) " + where, args);
    q.next();
    total = q.integer(0);
  }
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  auto q = db.query(std::string(kHeader) + where + " ORDER BY o.id DESC LIMIT ? OFFSET ?", args);
  Json list = Json::array();
  while (q.next()) list.push_back(headerJson(q));
  return ok(Json{{"list", list}, {"total", total}});
}

}  // namespace

void transfersRoutes(App& app, svc::Router& r) {
  route(r, app, "GET", "/goods-api/v1/transfer/page", Access::User, transferPage);
  route(r, app, "GET", "/goods-api/v1/transfer/:id", Access::User, transfer);
  route(r, app, "POST", "/goods-api/v1/transfer/in/save", Access::User, saveIn);
  route(r, app, "POST", "/goods-api/v1/transfer/out/save", Access::User, saveOut);
  route(r, app, "POST", "/goods-api/v1/transfer/update", Access::User, update);
  route(r, app, "POST", "/goods-api/v1/transfer/submit", Access::User, submit);
  route(r, app, "POST", "/goods-api/v1/transfer/out/confirm", Access::User, confirmOut);
  route(r, app, "POST", "/goods-api/v1/transfer/stock/out", Access::User, stockOut);
  route(r, app, "POST", "/goods-api/v1/transfer/stock/in", Access::User, stockIn);
  route(r, app, "POST", "/goods-api/v1/transfer/delete", Access::User, remove);
}

}  // namespace business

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
#include "stock/transfers_parts.h"

namespace business {

namespace transfers {

const char* statusName(std::int64_t s) {
  static const char* const names[] = {"待提交", "待确认", "待入库", "已完成", "已驳回", "已撤销"};
  return s >= 0 && s <= 5 ? names[s] : "";
}

// --- the order as stored ------------------------------------------------------------------------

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

}  // namespace transfers

namespace {

using namespace transfers;

using svc::fail;
using svc::ok;

// TransferMode: 1 raised by the receiving side, 2 by the sending side.
const char* modeName(std::int64_t m) { return m == 1 ? "调拨入库" : "调拨出库"; }

// --- handlers ----------------------------------------------------------------------------------

Response saveIn(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writeTransaction(app.store(),
                          [&](svc::Db& db) { return orderAnswer(db, saveForm(app, db, who, *body, 1)); });
}

Response saveOut(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writeTransaction(app.store(),
                          [&](svc::Db& db) { return orderAnswer(db, saveForm(app, db, who, *body, 2)); });
}

// 驳回 (4): the institution whose confirmation is pending (the sender in 1, the receiver in 2).
// 撤销 (5): the applying institution while the order waits (1 or 2). Both give back what the order
// holds: a mode-2 lock is released, goods already shipped are booked back.
Response moveBack(App& app, const Identity& who, std::int64_t id, std::int64_t to) {
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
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
  return writeTransaction(
      app.store(), [&](svc::Db& db) { return orderAnswer(db, saveForm(app, db, who, *body, std::nullopt)); });
}

// 提交 (mode 1): saved, then 待确认 for the sending institution. A refusal after the save throws, so
// that the save is taken back with it.
Response submit(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    const std::int64_t id = saveForm(app, db, who, *body, 1);
    auto o = readOrder(db, who, id);
    if (o->mode != 1) refuse("调拨出库请确认出库");
    if (o->lines.empty()) refuse("请添加调拨药品");
    checkAvailable(db, o->lines);
    setStatus(db, id, o->status, Waiting);
    return orderAnswer(db, id);
  });
}

// 确认出库 of the editor (mode 2): saved, each line's stock locked, then 待入库 for the receiver.
Response confirmOut(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    const std::int64_t id = saveForm(app, db, who, *body, 2);
    auto o = readOrder(db, who, id);
    if (o->mode != 2) refuse("调拨入库请提交");
    if (o->lines.empty()) refuse("请添加调拨药品");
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
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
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
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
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
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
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

// A list filter's day, checked against the calendar as every stock list checks it.
using documents::dateOf;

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
  route(r, app, "POST", "/goods-api/v1/transfer/in/save", transferPages(), saveIn);
  route(r, app, "POST", "/goods-api/v1/transfer/out/save", transferPages(), saveOut);
  route(r, app, "POST", "/goods-api/v1/transfer/update", transferPages(), update);
  route(r, app, "POST", "/goods-api/v1/transfer/submit", transferPages(), submit);
  route(r, app, "POST", "/goods-api/v1/transfer/out/confirm", transferPages(), confirmOut);
  route(r, app, "POST", "/goods-api/v1/transfer/stock/out", transferPages(), stockOut);
  route(r, app, "POST", "/goods-api/v1/transfer/stock/in", transferPages(), stockIn);
  route(r, app, "POST", "/goods-api/v1/transfer/delete", transferPages(), remove);
}

}  // namespace business
// The batch changes of the stock pages: the retail and split prices, the expiry date and the enable
// switch of a pharmacy batch. None is a quantity change: those columns of inventory_batch are
// updated here directly, never quantity or locked.
#include <optional>

#include "fields.h"
#include "stock/stock_parts.h"

namespace business::stock {

using svc::fail;
using svc::ok;

namespace {

// A pharmacy batch of the caller's institution with its drug's split flag; nullopt otherwise (another
// institution's batch answers as an unknown one).
struct OwnBatch {
  std::int64_t id = 0, split = 0;
};
std::optional<OwnBatch> ownPharmacyBatch(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT b.id, g.split FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.id = ? AND "
      "b.merchant_id = ? AND b.store_id = ? AND b.holder_type = ?",
      {id, who.merchantId, who.storeId, static_cast<std::int64_t>(Holder::Pharmacy)});
  if (!q.next()) return std::nullopt;
  return OwnBatch{q.integer(0), q.integer(1)};
}

}  // namespace

// New retail and split prices of a batch, only those sent: a price sent empty is refused (it would
// blank the price), a split price only for a drug sold by its smallest unit.
Response adjustPrice(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  const bool retailSent = body->contains("retailPrice"), splitSent = body->contains("splitPrice");
  Json retail = f.amount("retailPrice", "零售价须为不小于0的数字", false, Fields::kMaxPrice);
  Json split = f.amount("splitPrice", "拆零售价须为不小于0的数字", false, Fields::kMaxPrice);
  if (auto e = f.error()) return *e;
  if (!retailSent && !splitSent) return badRequest("请输入新的价格");
  if (retailSent && retail.is_null()) return badRequest("新零售价不能为空");
  if (splitSent && split.is_null()) return badRequest("新拆零售价不能为空");
  auto retailE4 = retailSent ? ledger::scaledPrice(retail) : std::nullopt;
  auto splitE4 = splitSent ? ledger::scaledPrice(split) : std::nullopt;
  if (retailSent && !retailE4) return badRequest("零售价须为不小于0的数字");
  if (splitSent && !splitE4) return badRequest("拆零售价须为不小于0的数字");

  std::optional<Response> refusal;
  app.store().write([&](svc::Db& db) {
    auto batch = ownPharmacyBatch(db, who, id);
    if (!batch) {
      refusal = fail(404, kNoBatch);
      return;
    }
    if (splitE4 && batch->split != 1) {
      refusal = badRequest("该药品不支持拆零");
      return;
    }
    const std::string now = svc::nowText();
    if (retailE4)
      db.run("UPDATE inventory_batch SET retail_price = ?, updated_at = ? WHERE id = ?",
             {*retailE4, now, id});
    if (splitE4)
      db.run("UPDATE inventory_batch SET split_price = ?, updated_at = ? WHERE id = ?", {*splitE4, now, id});
  });
  if (refusal) return *refusal;
  return ok(nullptr, "修改成功");
}

// A new expiry date of a batch ("YYYY-MM-DD"; a date-time keeps its date).
Response updateExpireTime(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  std::string endTime = trimmed(f.text("endTime", "请输入项目有效期", 32));
  if (auto e = f.error()) return *e;
  // A day of the calendar from 1900 on.
  auto day = calendarDay(endTime);
  if (!day || day->compare(0, 4, "1900") < 0) return badRequest("有效期格式错误");
  endTime = *day;
  bool found = false;
  app.store().write([&](svc::Db& db) {
    if (!ownPharmacyBatch(db, who, id)) return;
    found = db.run("UPDATE inventory_batch SET expiry_date = ?, updated_at = ? WHERE id = ?",
                   {endTime, svc::nowText(), id}) > 0;
  });
  if (!found) return fail(404, kNoBatch);
  return ok(nullptr, "修改成功");
}

// Enables (1) or disables (0) a pharmacy batch: a disabled batch is left out of the stock searches.
Response changeStatus(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择库存批次");
  const std::int64_t status = f.integer("status", "状态错误", 0, 1);
  if (auto e = f.error()) return *e;
  bool found = false;
  app.store().write([&](svc::Db& db) {
    if (!ownPharmacyBatch(db, who, id)) return;
    found = db.run("UPDATE inventory_batch SET status = ?, updated_at = ? WHERE id = ?",
                   {status, svc::nowText(), id}) > 0;
  });
  if (!found) return fail(404, kNoBatch);
  return ok(nullptr, "操作成功");
}

}  // namespace business::stock

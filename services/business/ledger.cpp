#include "ledger.h"

#include <algorithm>

#include "common/clock.h"
#include "common/envelope.h"

namespace business::ledger {

namespace {

struct KindInfo {
  Kind kind;
  const char* name;  // the text stored in stock_movement.kind
  bool receipt;
};

constexpr KindInfo kKinds[] = {
    {Kind::Opening, "opening", true},
    {Kind::Acceptance, "acceptance", true},
    {Kind::TransferIn, "transferIn", true},
    {Kind::TransferOut, "transferOut", false},
    {Kind::StocktakeProfit, "stocktakeProfit", true},
    {Kind::StocktakeLoss, "stocktakeLoss", false},
    {Kind::PurchaseReturn, "purchaseReturn", false},
    {Kind::DeskSale, "deskSale", false},
    {Kind::DeskSaleReturn, "deskSaleReturn", true},
    {Kind::Dispensing, "dispensing", false},
    {Kind::DispensingReturn, "dispensingReturn", true},
};

const KindInfo& info(Kind k) {
  for (const auto& i : kKinds)
    if (i.kind == k) return i;
  throw std::invalid_argument("unknown movement kind");
}

// A batch with its drug, for the refusal's message.
struct Held {
  std::int64_t quantity = 0;
  std::int64_t locked = 0;
  std::string drugName, batchNo;
  Units units;
};

Held held(svc::Db& db, std::int64_t batchId) {
  auto q = db.query(
      "SELECT b.quantity, b.locked, b.batch_no, g.project_name, g.id FROM inventory_batch b "
      "JOIN goods g ON g.id = b.goods_id WHERE b.id = ?",
      {batchId});
  if (!q.next()) throw std::invalid_argument("no stock batch " + std::to_string(batchId));
  Held h;
  h.quantity = q.integer(0);
  h.locked = q.integer(1);
  h.batchNo = q.text(2);
  h.drugName = q.text(3);
  h.units = unitsOf(db, q.integer(4));
  return h;
}

[[noreturn]] void refuse(const Held& h) {
  std::string left = quantityText(h.units, h.quantity);
  std::string message = h.drugName + " 批号 " + h.batchNo + " 库存不足，剩余 " + left;
  if (h.locked > 0) message += "（已锁定 " + quantityText(h.units, h.locked) + "）";
  throw Refused(message);
}

}  // namespace

const char* kindName(Kind k) { return info(k).name; }
bool isReceipt(Kind k) { return info(k).receipt; }

Units unitsOf(svc::Db& db, std::int64_t goodsId) {
  auto q = db.query(
      "SELECT min_unit, unit, max_unit, min_conversion, coalesce(max_conversion, 1) FROM goods WHERE id = ?",
      {goodsId});
  Units u;
  if (!q.next()) return u;
  u.minUnit = q.text(0);
  u.unit = q.text(1);
  u.maxUnit = q.text(2);
  u.minConversion = std::max<std::int64_t>(1, q.integer(3));
  u.maxConversion = std::max<std::int64_t>(1, q.integer(4));
  return u;
}

std::string quantityText(const Units& u, std::int64_t quantity) {
  // Without a packing unit everything counts in minUnit; without a minUnit a unit has no parts.
  const std::int64_t perUnit = u.unit.empty() ? 1 : u.minConversion;
  const std::int64_t perMax = u.maxUnit.empty() ? 0 : perUnit * u.maxConversion;
  std::int64_t rest = quantity;
  std::string out;
  auto part = [&](std::int64_t n, const std::string& name) {
    if (n != 0) out += std::to_string(n) + name;
  };
  if (perMax > 0) {
    part(rest / perMax, u.maxUnit);
    rest %= perMax;
  }
  if (!u.unit.empty()) {
    part(rest / perUnit, u.unit);
    rest %= perUnit;
  }
  part(rest, u.minUnit.empty() ? u.unit : u.minUnit);
  if (out.empty()) out = "0" + (u.unit.empty() ? u.minUnit : u.unit);
  return out;
}

std::optional<std::int64_t> scaledPrice(const Json& yuan) {
  constexpr int kDecimals = 4;
  std::string t;
  if (yuan.is_number_integer()) {
    t = std::to_string(yuan.get<std::int64_t>());
  } else if (yuan.is_number_float()) {
    // A float from JSON: its shortest round-trip text is the decimal the client wrote.
    t = yuan.dump();
  } else if (yuan.is_string()) {
    t = yuan.get<std::string>();
  } else {
    return std::nullopt;
  }
  std::size_t dot = t.find('.');
  std::string whole = t.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : t.substr(dot + 1);
  auto digits = [](const std::string& s) {
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (whole.empty() || whole.size() > 10 || !digits(whole) || !digits(frac) || frac.size() > kDecimals)
    return std::nullopt;
  frac.resize(kDecimals, '0');
  return std::stoll(whole) * 10000 + std::stoll(frac);
}

Json priceJson(std::int64_t scaled) {
  if (scaled % 10000 == 0) return scaled / 10000;
  return static_cast<double>(scaled) / 10000.0;
}

std::int64_t createBatch(svc::Db& db, const NewBatch& b) {
  std::string now = svc::nowText();
  db.run(
      "INSERT INTO inventory_batch (merchant_id, store_id, holder_type, holder_id, goods_id, batch_no, "
      "production_date, expiry_date, purchase_price, retail_price, split_price, supplier_name, "
      "stock_in_code, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {b.merchantId, b.storeId, static_cast<std::int64_t>(b.holder), b.holderId, b.goodsId, b.batchNo,
       b.productionDate, b.expiryDate, b.purchasePrice, b.retailPrice, b.splitPrice, b.supplierName,
       b.stockInCode, now, now});
  return db.lastInsertId();
}

void addTraceCode(svc::Db& db, std::int64_t batchId, const std::string& code, std::int64_t num) {
  db.run("INSERT INTO inventory_trace_code (trace_code, batch_id, num, created_at) VALUES (?, ?, ?, ?)",
         {code, batchId, num, svc::nowText()});
}

void apply(svc::Db& db, std::int64_t batchId, Kind kind, std::int64_t quantity, const Source& source) {
  if (quantity == 0 || (quantity > 0) != isReceipt(kind))
    throw std::invalid_argument(std::string("quantity of the wrong sign for a ") + kindName(kind) +
                                " movement");
  Held h = held(db, batchId);
  // Sums of exact integers: the refusal is decided before anything is written.
  if (quantity < 0 && h.quantity + quantity < h.locked) refuse(h);
  const std::int64_t balance = h.quantity + quantity;
  std::string now = svc::nowText();
  db.run("UPDATE inventory_batch SET quantity = ?, updated_at = ? WHERE id = ?", {balance, now, batchId});
  db.run(
      "INSERT INTO stock_movement (batch_id, kind, quantity, balance, document_type, document_no, "
      "document_line, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {batchId, std::string(kindName(kind)), quantity, balance, source.documentType, source.documentNo,
       source.documentLine ? svc::Value(source.documentLine) : svc::Value(nullptr),
       source.userId ? svc::Value(source.userId) : svc::Value(nullptr), now});
}

void lock(svc::Db& db, std::int64_t batchId, std::int64_t delta) {
  Held h = held(db, batchId);
  const std::int64_t locked = h.locked + delta;
  if (locked > h.quantity) {
    // The message names what may still be locked: the part not locked yet.
    Held open = h;
    open.quantity = h.quantity - h.locked;
    open.locked = 0;
    refuse(open);
  }
  if (locked < 0) throw std::invalid_argument("releasing more than is locked");
  db.run("UPDATE inventory_batch SET locked = ?, updated_at = ? WHERE id = ?",
         {locked, svc::nowText(), batchId});
}

std::optional<Holding> holdingOf(svc::Db& db, std::int64_t batchId) {
  auto q = db.query(
      "SELECT b.merchant_id, b.store_id, b.goods_id, b.quantity, b.locked, g.project_name, b.batch_no "
      "FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.id = ?",
      {batchId});
  if (!q.next()) return std::nullopt;
  Holding h;
  h.merchantId = q.integer(0);
  h.storeId = q.integer(1);
  h.goodsId = q.integer(2);
  h.quantity = q.integer(3);
  h.locked = q.integer(4);
  h.drugName = q.text(5);
  h.batchNo = q.text(6);
  h.units = unitsOf(db, h.goodsId);
  return h;
}

std::vector<std::int64_t> inconsistentBatches(svc::Db& db) {
  std::vector<std::int64_t> out;
  auto q = db.query(
      "SELECT b.id FROM inventory_batch b LEFT JOIN (SELECT batch_id, sum(quantity) AS total FROM "
      "stock_movement GROUP BY batch_id) m ON m.batch_id = b.id WHERE b.quantity <> coalesce(m.total, 0) "
      "ORDER BY b.id");
  while (q.next()) out.push_back(q.integer(0));
  return out;
}

}  // namespace business::ledger

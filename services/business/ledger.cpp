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

// What a batch holds; the drug's names and units are read only for a refusal's message.
struct Held {
  std::int64_t quantity = 0;
  std::int64_t locked = 0;
  std::int64_t goodsId = 0;
};

Held held(svc::Db& db, std::int64_t batchId) {
  auto q = db.query("SELECT quantity, locked, goods_id FROM inventory_batch WHERE id = ?", {batchId});
  if (!q.next()) throw std::invalid_argument("no stock batch " + std::to_string(batchId));
  return {q.integer(0), q.integer(1), q.integer(2)};
}

[[noreturn]] void refuse(svc::Db& db, std::int64_t batchId, const Held& h) {
  auto q = db.query(
      "SELECT b.batch_no, g.project_name FROM inventory_batch b JOIN goods g ON g.id = b.goods_id "
      "WHERE b.id = ?",
      {batchId});
  const bool found = q.next();
  const std::string batchNo = found ? q.text(0) : "", drugName = found ? q.text(1) : "";
  const Units units = unitsOf(db, h.goodsId);
  std::string message = drugName + " 批号 " + batchNo + " 库存不足，剩余 " + quantityText(units, h.quantity);
  if (h.locked > 0) message += "（已锁定 " + quantityText(units, h.locked) + "）";
  throw Refused(message);
}

// A fixed-scale integer as decimal text without trailing zeros: 12500 of 1000 is "12.5".
std::string decimalText(std::int64_t value, std::int64_t scale) {
  std::string sign = value < 0 ? "-" : "";
  const std::uint64_t v =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto s = static_cast<std::uint64_t>(scale);
  std::string out = sign + std::to_string(v / s);
  std::uint64_t frac = v % s;
  if (frac == 0) return out;
  std::string digits = std::to_string(frac + s).substr(1);  // zero-padded to the scale's width
  while (digits.back() == '0') digits.pop_back();
  return out + "." + digits;
}

// A number or decimal text, not negative, with at most `decimals` decimals and ten whole digits,
// as an integer of 10^-decimals; nullopt when it is not one ("1e3", " 5", "-1", "").
std::optional<std::int64_t> decimalOf(const Json& v, int decimals) {
  std::string t;
  if (v.is_number_integer()) {
    t = std::to_string(v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    // A float from JSON: its shortest round-trip text is the decimal the client wrote.
    t = v.dump();
  } else if (v.is_string()) {
    t = v.get<std::string>();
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
  if (whole.empty() || whole.size() > 10 || !digits(whole) || !digits(frac) ||
      frac.size() > static_cast<std::size_t>(decimals))
    return std::nullopt;
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  frac.resize(static_cast<std::size_t>(decimals), '0');
  return std::stoll(whole) * scale + (frac.empty() ? 0 : std::stoll(frac));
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
  std::int64_t rest = quantity / kQuantityScale;
  const std::int64_t part = quantity % kQuantityScale;  // of one minUnit, in thousandths
  std::string out;
  auto put = [&](std::int64_t n, const std::string& name) {
    if (n != 0) out += std::to_string(n) + name;
  };
  if (perMax > 0) {
    put(rest / perMax, u.maxUnit);
    rest %= perMax;
  }
  const std::string& minName = u.minUnit.empty() ? u.unit : u.minUnit;
  // A unit of the minUnit's own name (grams counted in grams) is the minUnit part with its decimals.
  if (!u.unit.empty() && u.unit != minName) {
    put(rest / perUnit, u.unit);
    rest %= perUnit;
  }
  if (rest != 0 || part != 0) out += decimalText(rest * kQuantityScale + part, kQuantityScale) + minName;
  if (out.empty()) out = "0" + (u.unit.empty() ? u.minUnit : u.unit);
  return out;
}

std::optional<std::int64_t> perUnit(const Units& u, const std::string& unitName) {
  if (unitName.empty()) return std::nullopt;
  if (unitName == u.minUnit || (u.minUnit.empty() && unitName == u.unit)) return kQuantityScale;
  if (unitName == u.unit) return u.minConversion * kQuantityScale;
  if (!u.maxUnit.empty() && unitName == u.maxUnit) return u.minConversion * u.maxConversion * kQuantityScale;
  return std::nullopt;
}

std::optional<std::int64_t> baseQuantity(const Units& u, const Json& count, const std::string& unitName) {
  auto per = perUnit(u, unitName);
  auto thousandths = decimalOf(count, 3);
  if (!per || !thousandths) return std::nullopt;
  // thousandths of the unit times the base quantity of one unit, over the thousandths' scale
  // (exact: one unit's base quantity is a whole number of minUnits, each kQuantityScale).
  std::int64_t out = 0;
  if (__builtin_mul_overflow(*thousandths, *per / kQuantityScale, &out)) return std::nullopt;
  return out;
}

std::optional<Json> countIn(const Units& u, std::int64_t quantity, const std::string& unitName) {
  auto per = perUnit(u, unitName);
  if (!per) return std::nullopt;
  // In thousandths of the unit, rounded half up (away from zero for a negative quantity).
  const __int128 scaled = static_cast<__int128>(quantity) * 1000;
  const __int128 half = *per / 2;
  const auto thousandths =
      static_cast<std::int64_t>(quantity >= 0 ? (scaled + half) / *per : (scaled - half) / *per);
  if (thousandths % 1000 == 0) return Json(thousandths / 1000);
  return Json(std::stod(decimalText(thousandths, 1000)));
}

Json countJson(std::int64_t thousandths) {
  if (thousandths % kQuantityScale == 0) return thousandths / kQuantityScale;
  // The shortest text of the nearest double is the decimal itself: 12.5, 0.001.
  return std::stod(decimalText(thousandths, kQuantityScale));
}

Json minUnitCount(std::int64_t quantity) { return countJson(quantity); }

std::optional<std::int64_t> scaledPrice(const Json& yuan) { return decimalOf(yuan, 4); }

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

void removeTraceCode(svc::Db& db, std::int64_t batchId, const std::string& code) {
  db.run("DELETE FROM inventory_trace_code WHERE trace_code = ? AND batch_id = ?", {code, batchId});
}

void apply(svc::Db& db, std::int64_t batchId, Kind kind, std::int64_t quantity, const Source& source) {
  if (quantity == 0 || (quantity > 0) != isReceipt(kind))
    throw std::invalid_argument(std::string("quantity of the wrong sign for a ") + kindName(kind) +
                                " movement");
  Held h = held(db, batchId);
  // Sums of exact integers: the refusal is decided before anything is written.
  if (quantity < 0 && h.quantity + quantity < h.locked) refuse(db, batchId, h);
  // A batch is a running total that receipts add to, one document after another: held far inside
  // the column (and the sums of batches a stock page takes), so that no receipt overflows it.
  if (quantity > 0 && h.quantity > kMostBatchQuantity - quantity) throw Refused("库存数量过大");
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
    refuse(db, batchId, open);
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

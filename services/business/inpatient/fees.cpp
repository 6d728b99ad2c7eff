// The settlement office's writes on a stay: fees booked by hand (a bill the server numbers, its lines
// priced from the stored batch or service, a drug taken from its batch through the ledger), and the
// settlement state machine 1 未封账 -> 封账 -> 2 待结算 -> 结算 -> 3 已结算, with 解封 (2 -> 1) and
// 召回 (3 -> 2). A settlement is a record with its amounts as they stood; a recall marks it
// recalled. The amounts the settlement dialog shows are the stay's account figures, in fen.
//
// No inpatient call of the insurance settlement assistant exists: 医保记账 is 0 and an insured
// stay settles as self-pay. The main and subsidiary order fees and the discount have no source and
// read 0.
#include "fields.h"
#include "helpers.h"
#include "inpatient/admission_parts.h"
#include "inpatient/fee_parts.h"
#include "inpatient/inpatient.h"
#include "ledger.h"
#include "orders/order_parts.h"
#include "rules.h"
#include "stock/documents.h"

namespace business::fees {

// Looks the stay up by id within the caller's merchant and store, so another store's stay answers
// 404 as an unknown id does. A stay with no admission_care row yet reads settlement status 1,
// open. The write handlers call it inside their transaction, so the status they test is the one
// they then change.
Stay stayOrRefuse(svc::Db& db, const Identity& who, std::int64_t admissionId) {
  auto q = db.query(
      "SELECT a.inpatient_status, coalesce(a.inpatient_no, ''), a.admission_date, "
      "coalesce(c.settlement_status, 1) FROM admissions a LEFT JOIN admission_care c ON c.admission_id = "
      "a.id "
      "WHERE a.id = ? AND a.merchant_id = ? AND a.store_id = ?",
      {admissionId, who.merchantId, who.storeId});
  if (!q.next()) refuse("住院登记不存在", 404);
  Stay s;
  s.id = admissionId;
  s.inpatientStatus = q.integer(0);
  s.inpatientNo = q.text(1);
  s.admissionDate = q.text(2);
  s.settlementStatus = q.integer(3);
  return s;
}

namespace {

using svc::fail;
using svc::ok;

// Each move lists the states it may start from and the one it leads to. moveStay looks its verb up
// here, so a verb passed to it must match a name in this table exactly.
const Lifecycle kSettlement("患者", {{kOpen, "未封账"}, {kSealed, "待结算"}, {kSettled, "已结算"}},
                            {{"封账", {kOpen}, kSealed},
                             {"解封", {kSealed}, kOpen},
                             {"结算", {kSealed}, kSettled},
                             {"召回", {kSettled}, kSealed}});
// A stay's settlement record: in force (1) until a recall (2) undoes it.
const Lifecycle kSettlements("结算记录", {{1, "有效"}, {2, "已召回"}}, {{"召回", {1}, 2}});

// The bound of one bill's rows and of a request's bills: more than the dialog holds.
constexpr std::size_t kMostBills = 50;
// A hand-billed quantity is a whole count of its unit, at least 1, below the document lines'
// bound.
constexpr std::int64_t kMostQuantity = Fields::kMostCount / Fields::kCountScale;

// The settlement dialog's amounts, in fen.
struct Amounts {
  // amountsOf leaves insurance and discount at 0, so selfPay equals used for now; the subtraction
  // already allows for either being filled.
  std::int64_t estimated = 0, used = 0, prepay = 0, billed = 0, insurance = 0, discount = 0;
  std::int64_t selfPay() const { return used - insurance - discount; }
  // At most one of supplement and refund is above 0. With used 120000 and prepay 100000 the
  // supplement is 20000 and the refund 0; with the two figures swapped it is the reverse; when
  // they are equal both are 0.
  std::int64_t supplement() const { return used > prepay ? used - prepay : 0; }
  std::int64_t refund() const { return prepay > used ? prepay - used : 0; }
};

// Takes estimated, used and deposits from the stay's account figures and sums only the hand-billed
// lines itself. The billed sum is reported beside used and does not enter the supplement or
// refund.
Amounts amountsOf(svc::Db& db, std::int64_t admissionId) {
  const admission::AccountFigures a = admission::accountFigures(db, admissionId);
  Amounts out;
  out.estimated = a.estimated;
  out.used = a.used;
  out.prepay = a.total;
  auto q = db.query(
      "SELECT coalesce(sum(amount), 0) FROM inpatient_fee_lines WHERE admission_id = ? AND source = 'bill' "
      "AND status IN (1, 2)",
      {admissionId});
  // An aggregate without GROUP BY yields exactly one row, and coalesce turns the sum of no lines
  // into 0, so the result needs no test.
  q.next();
  out.billed = q.integer(0);
  return out;
}

// Writes the status without checking it, so the caller must have passed the state machine first.
// The upsert creates the care row for a stay that has none, and on an existing row changes only
// the status and the update time.
void setStatus(svc::Db& db, std::int64_t admissionId, std::int64_t status) {
  db.run(
      "INSERT INTO admission_care (admission_id, settlement_status, updated_at) VALUES (?, ?, ?) "
      "ON CONFLICT (admission_id) DO UPDATE SET settlement_status = excluded.settlement_status, "
      "updated_at = excluded.updated_at",
      {admissionId, status, nowText()});
}

// ---- Billing ----

struct BillRow {
  std::int64_t type = 0, quantity = 0;  // quantity in whole units
  // Which of these must be present depends on the row's type; readBillRow checks only their form
  // and leaves the rest to orders::priceRow.
  std::optional<std::int64_t> pharmacyId, inventoryId, projectId;
  std::string countUnit;
};
struct Bill {
  std::string time;
  std::vector<BillRow> rows;
};

// Absent, null and an empty string all count as not given; anything else must be a valid id or the
// form fails with `invalid`. `o` has to be the same object that `f` reads, since presence is
// tested on one and the value taken from the other.
std::optional<std::int64_t> optionalId(Fields& f, const Json& o, const char* name, const char* invalid) {
  if (!o.contains(name) || o[name].is_null() || o[name] == "") return std::nullopt;
  return f.id(name, invalid);
}

BillRow readBillRow(Fields& f, const Json& o) {
  BillRow r;
  r.type = f.integer("type", "记账类别不正确", orders::kDrug, orders::kService);
  r.pharmacyId = optionalId(f, o, "pharmacyId", "药房不正确");
  r.inventoryId = optionalId(f, o, "inventoryId", "药品批次不正确");
  r.projectId = optionalId(f, o, "projectId", "项目不正确");
  r.countUnit = f.text("countUnit", nullptr, 32, "单位不正确");
  // The upper bound is what keeps the multiplication by kCountScale in bookRow within kMostCount.
  r.quantity = f.integer("quantity", "数量必须为不小于1的整数", 1, kMostQuantity);
  return r;
}

// Checks the request's form without touching the database and returns either the admission id with
// its bills or the error answer. Checks that need the stay, such as the time against the admission
// date, are left to the write.
std::variant<std::pair<std::int64_t, std::vector<Bill>>, Response> readBilling(const Json& body) {
  Fields f(body);
  const std::int64_t admissionId = f.id("admissionId", "请先选择患者");
  std::vector<Bill> bills;
  const Json list = f.list("bills");
  if (!f.failed() && list.empty()) f.fail("请至少添加一条有效的记账项目");
  if (!f.failed() && list.size() > kMostBills) f.fail("记账单据过多");
  // The loop condition tests f.failed(), so reading stops at the first faulty bill and the answer
  // names that one, counted from 1.
  for (std::size_t i = 0; !f.failed() && i < list.size(); ++i) {
    const std::string at = "新增单据" + std::to_string(i + 1) + "：";
    if (!list[i].is_object()) {
      f.fail(at + "参数类型错误");
      break;
    }
    Fields bill(list[i]);
    Bill b;
    b.time = bill.text("billTime", "请选择记账时间", 19);
    // The format is tested only if the text was read, so a missing time keeps its own message.
    if (!bill.failed() && !calendarDateTime(b.time)) bill.fail("记账时间格式不正确");
    // The callback takes the raw row from `list` next to the line's Fields because optionalId has
    // to see whether a key is there at all.
    bill.lines(
        "rows", [&](Fields& line, std::size_t j) { b.rows.push_back(readBillRow(line, list[i]["rows"][j])); },
        "请至少添加一条有效的记账项目");
    // Each bill collects errors in its own Fields; copying the message to the outer one adds the
    // bill's position and ends the loop. The half-read bill pushed below is never returned, as
    // f.error() answers first.
    if (bill.failed()) f.fail(at + *bill.message());
    bills.push_back(std::move(b));
  }
  if (auto e = f.error()) return *e;
  return std::pair{admissionId, std::move(bills)};
}

// Returns an empty string both for an unknown item and for one with no enterprise in its body, so
// a missing maker does not stop the billing.
std::string goodsMaker(svc::Db& db, std::int64_t goodsId) {
  auto q =
      db.query("SELECT coalesce(json_extract(body, '$.enterprise'), '') FROM goods WHERE id = ?", {goodsId});
  return q.next() ? q.text(0) : "";
}

// One row of a bill: priced as an order row is (the batch's or service's stored price in the
// counted unit; another institution's item refused), a drug or consumable taken from its batch,
// then the fee line as the caller's. Its amount in fen.
std::int64_t bookRow(App& app, svc::Db& db, const Identity& who, const Stay& stay, const std::string& billNo,
                     const std::string& time, const BillRow& br, std::int64_t line, const std::string& at,
                     const orders::Pricing& pricing) {
  orders::Row r;
  r.admissionId = stay.id;
  r.type = br.type;
  r.countUnit = br.countUnit;
  r.pharmacyId = br.pharmacyId;
  r.inventoryId = br.inventoryId;
  r.projectId = br.projectId;
  // Pricing works on scaled counts, so a hand-billed 3 is passed on as 3 times kCountScale.
  r.count = br.quantity * Fields::kCountScale;
  const orders::Priced p = orders::priceRow(app, db, who, r, at, pricing);
  const std::int64_t quantity = p.count;
  // The amount uses the count and price that priceRow returned, and the same two are stored on the
  // fee line, so the line agrees with itself. An amount that cannot be held gives no value and is
  // refused before stock is touched.
  const auto amount = feeLineFen(quantity, p.price);
  if (!amount) refuse(at + p.name + "的金额过大");
  std::string batchNo, maker;
  // The priced result, not the request, decides whether stock moves: a row priced without a batch
  // skips this block and stores an empty batch number and maker.
  if (p.inventoryId) {
    const auto held = ledger::holdingOf(db, *p.inventoryId);
    // The ledger counts in the batch's base unit, so the quantity is converted from the priced
    // unit. The whole count br.quantity goes in here, not the scaled one. A unit the batch cannot
    // convert, or a result of 0 or less, is refused.
    const auto base = ledger::baseQuantity(held->units, Json(br.quantity), p.countUnit);
    if (!base || *base <= 0) refuse(at + p.name + "的数量单位不正确");
    // The change is negative because stock leaves the batch. Bill number and row number go along
    // as its source, so the ledger entry can be traced to this row; a later refusal undoes it with
    // the fee line.
    ledger::apply(db, *p.inventoryId, ledger::Kind::Dispensing, -*base,
                  {"inpatientBill", billNo, line, who.userId});
    batchNo = held->batchNo;
    maker = goodsMaker(db, held->goodsId);
  }
  // Name, classes, spec, unit and price are copied onto the line, so the booked fee does not
  // depend on later changes to the item. Ids that do not apply to the row go through
  // optionalValue.
  db.run(
      "INSERT INTO inpatient_fee_lines (admission_id, source, bill_no, fee_time, item_kind, inventory_id, "
      "goods_id, service_id, item_name, finance_class, project_class, spec, batch_no, manufacturer, unit, "
      "quantity, unit_price, amount, status, user_id, created_at) "
      "VALUES (?, 'bill', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
      {stay.id, billNo, time, std::string(p.inventoryId ? "batch" : "service"),
       orders::optionalValue(p.inventoryId), orders::optionalValue(p.goodsId),
       orders::optionalValue(p.serviceId), p.name, p.financeType, p.projectType, p.spec, batchNo, maker,
       p.countUnit, quantity, p.price, *amount, who.userId, nowText()});
  return *amount;
}

// Books the bills of the dialog, each under a number the server issues, all or none.
Response billing(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto read = readBilling(*body);
  if (auto* e = std::get_if<Response>(&read)) return *e;
  auto& [admissionId, bills] = std::get<std::pair<std::int64_t, std::vector<Bill>>>(read);
  // Fetched once before the write begins and shared by the rows, so one request is priced under
  // one set of pricing data.
  const orders::Pricing pricing = orders::pricingOf(app, who);
  Json numbers = Json::array();
  std::int64_t total = 0;
  // A refusal thrown anywhere in this function comes back as the answer and rolls back the lines,
  // stock changes and bill numbers written before it.
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        const Stay stay = stayOrRefuse(db, who, admissionId);
        // Tested before the in-hospital check: a settled stay is also discharged, and this order
        // tells the user that it is settled.
        refuseSealedStay(db, stay.id, "记账");
        if (stay.inpatientStatus != admission::kInHospital) refuse("该患者不在院，不能记账");
        const std::string now = nowText();
        for (std::size_t i = 0; i < bills.size(); ++i) {
          const Bill& b = bills[i];
          const std::string at = "新增单据" + std::to_string(i + 1) + "：";
          // Only the date parts are compared, so a bill timed 08:00 on the day of a 10:00
          // admission passes while one from the evening before is refused. Comparing as text works
          // because the year comes first and the fields have fixed width.
          if (b.time.substr(0, 10) < stay.admissionDate.substr(0, 10))
            refuse(at + "记账时间不能早于入院日期");
          if (b.time > now) refuse(at + "记账时间不能晚于当前时间");
          const std::string billNo = documents::issueNumber(db, "JZ", who.merchantId);
          for (std::size_t j = 0; j < b.rows.size(); ++j) {
            const std::string row = at + "第" + std::to_string(j + 1) + "行，";
            // The running total spans the bills of the whole request, not just this one. The row
            // is already written when addFen reports an overflow, and the refusal takes it back.
            const auto sum = Fields::addFen(total, bookRow(app, db, who, stay, billNo, b.time, b.rows[j],
                                                           static_cast<std::int64_t>(j + 1), row, pricing));
            if (!sum) refuse(row + "记账金额过大");
            total = *sum;
          }
          numbers.push_back(billNo);
        }
        // Has to run after the last line is written, so that it sees the stay's fees with this
        // request's included.
        boundStayFees(db, stay.id);
      }))
    return *refused;
  return ok(Json{{"billNos", numbers}, {"totalAmount", fenJson(total)}}, "记账成功");
}

// ---- Settlement moves ----

struct MoveForm {
  // Shared by the four moves. Only settling requires the form; the others may leave the texts
  // empty, and an empty text means not given.
  std::int64_t admissionId = 0;
  std::string dischargeTime, applyTime, settlementType, payType;
};

const char* const kSettlementTypes[] = {"正常出院", "医嘱出院", "医嘱转院"};

// `needsForm` decides whether the discharge time, settlement type and pay type are required.
// Values sent without being required are still checked, so a malformed time fails any move. The
// apply time is optional in either case; settling puts the current time in its place.
std::variant<MoveForm, Response> readMove(const Request& req, bool needsForm) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  MoveForm m;
  m.admissionId = f.id("admissionId", "请先选择患者");
  m.dischargeTime = f.text("dischargeTime", needsForm ? "请选择出院时间" : nullptr, 19);
  m.applyTime = f.text("applyTime", nullptr, 19);
  m.settlementType = f.text("settlementType", needsForm ? "请选择结算类型" : nullptr, 16, "结算类型不正确");
  m.payType = f.text("payType", needsForm ? "请选择付费类型" : nullptr, 16, "付费类型不正确");
  if (!f.failed() && !m.dischargeTime.empty() && !calendarDateTime(m.dischargeTime))
    f.fail("出院时间格式不正确");
  if (!f.failed() && !m.applyTime.empty() && !calendarDateTime(m.applyTime)) f.fail("申请时间格式不正确");
  if (!f.failed() && !m.settlementType.empty() &&
      std::find(std::begin(kSettlementTypes), std::end(kSettlementTypes), m.settlementType) ==
          std::end(kSettlementTypes))
    f.fail("结算类型不正确");
  if (auto e = f.error()) return *e;
  return m;
}

// The pay type must be a value in the stored dictionary. This needs the database, which is why
// moveStay checks it and readMove tests only the length.
bool chsType(svc::Db& db, const std::string& value) {
  auto q = db.query("SELECT 1 FROM dict_items WHERE family = 'general' AND code = 'CHS_TYPE' AND value = ?",
                    {value});
  return q.next();
}

// One move of the state machine; `act` runs in its transaction after the move was allowed.
using Act = std::function<void(svc::Db&, const Stay&, const MoveForm&)>;

// The common path of the four moves: read the form, load the stay, let the state machine allow the
// verb, check the times, run `act`, then store the new status. Everything after the form runs in
// one write, so a refusal from `act` leaves the stay and its status as they were. `act` may be
// null.
Response moveStay(App& app, const Request& req, const Identity& who, const char* verb, bool needsForm,
                  const char* done, const Act& act) {
  auto read = readMove(req, needsForm);
  if (auto* e = std::get_if<Response>(&read)) return *e;
  const MoveForm m = std::get<MoveForm>(read);
  std::int64_t to = 0;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        const Stay stay = stayOrRefuse(db, who, m.admissionId);
        // Must come before the state machine: a stay not yet admitted can lack a care row, would
        // then read as open, and could be sealed.
        if (stay.inpatientStatus == admission::kPending) refuse("该患者尚未入院");
        to = kSettlement.move(verb, stay.settlementStatus);
        // Unlike the billing check this compares the full time, so a discharge earlier on the
        // admission day is refused while the exact admission time passes.
        if (!m.dischargeTime.empty() && m.dischargeTime < stay.admissionDate)
          refuse("出院时间不能早于入院时间");
        if (!m.dischargeTime.empty() && m.dischargeTime > nowText()) refuse("出院时间不能晚于当前时间");
        if (needsForm && !chsType(db, m.payType)) refuse("付费类型不正确");
        if (act) act(db, stay, m);
        setStatus(db, stay.id, to);
      }))
    return *refused;
  return ok(Json{{"admissionId", m.admissionId}, {"settlementStatus", to}}, done);
}

Response closeStay(App& app, const Request& req, const Identity& who) {
  return moveStay(app, req, who, "封账", false, "封账成功",
                  [](svc::Db& db, const Stay& stay, const MoveForm&) {
                    const Amounts a = amountsOf(db, stay.id);
                    // The comparison is exact, so a difference of one fen in either direction
                    // blocks sealing. A stay with no fees at all has 0 on both sides and passes.
                    if (a.estimated != a.used) refuse("预估费用和已经产生费用不一致，请检查核对费用后再试！");
                  });
}

Response unsealStay(App& app, const Request& req, const Identity& who) {
  return moveStay(app, req, who, "解封", false, "解封成功", nullptr);
}

// The deposit pay type (PAYMENT_TYPE) a settlement's supplement is received in, from the
// settlement's pay type (CHS_TYPE): an insured stay's through the insurance, a credit stay's on
// account, a self-paying one's in cash.
std::string supplementPayType(const std::string& chsType) {
  if (chsType == "310" || chsType == "390") return "6";
  if (chsType == "999") return "2";
  // Any other code lands here without an error. Settling and recalling both call this function
  // with the settlement's pay type, so the reversal carries the same deposit type as the receipt.
  return "1";
}

// Prefers the real name and falls back to the login name when it is null or empty; an unknown user
// gives an empty string.
std::string userNameOf(svc::Db& db, std::int64_t userId) {
  auto u = db.query("SELECT coalesce(nullif(real_name, ''), username) FROM users WHERE id = ?", {userId});
  return u.next() ? u.text(0) : "";
}

// The sign of `fen` sets the direction: a supplement of 20000 is stored as 20000 with change type
// 0, and its recall as -20000 with change type 1, so the two cancel in a sum. Callers skip a zero
// amount, which would be stored as type 1.
void addDeposit(svc::Db& db, const Identity& who, std::int64_t admissionId, std::int64_t fen,
                const std::string& payType) {
  db.run(
      "INSERT INTO prepay_records (admission_id, amount, change_type, pay_type, print_receipt, user_id, "
      "user_name, created_at) VALUES (?, ?, ?, ?, 0, ?, ?, ?)",
      {admissionId, fen, std::int64_t{fen > 0 ? 0 : 1}, payType, who.userId, userNameOf(db, who.userId),
       nowText()});
}

// 结算 discharges the stay: 出院 at the dialog's time, its bed entry ended and the bed freed for the
// next patient; the stay keeps its bed's id (a recall returns to it) and reads bed status 4 已结床.
void discharge(svc::Db& db, const Stay& stay, const std::string& dischargeTime) {
  // A stay without a bed reads 0 here, which skips freeing a bed below.
  auto q = db.query("SELECT coalesce(bed_id, 0) FROM admissions WHERE id = ?", {stay.id});
  const std::int64_t bedId = q.next() ? q.integer(0) : 0;
  const std::string now = nowText();
  db.run(
      "UPDATE admissions SET inpatient_status = 2, discharge_date = ?, bed_status = '4', updated_at = ? "
      "WHERE id = ?",
      {dischargeTime, now, stay.id});
  db.run("UPDATE admission_beds SET is_current = 0 WHERE admission_id = ? AND is_current = 1", {stay.id});
  // The order matters: the NOT EXISTS also sees this stay, which still holds the bed's id, and it
  // stops counting only because its status was set to 2 above. If another patient in hospital is
  // on the bed, the bed is left as it is.
  if (bedId != 0)
    db.run(R"sql(
        UPDATE ward_beds SET status = ?3, updated_at = ?1 WHERE id = ?2
          AND NOT EXISTS (SELECT 1 FROM admissions WHERE bed_id = ?2 AND inpatient_status = 1))sql",
           {now, bedId, bedLife().to("腾空")});
}

Response settleStay(App& app, const Request& req, const Identity& who) {
  return moveStay(
      app, req, who, "结算", true, "结算成功", [&](svc::Db& db, const Stay& stay, const MoveForm& m) {
        // Being sealed is not enough, since the settlement state and the inpatient state are
        // stored apart; both must fit.
        if (stay.inpatientStatus != admission::kInHospital) refuse("该患者不在院，不能结算");
        // Read before the supplement is booked, so the record keeps the deposits as they were.
        // With used 120000 and prepay 100000 it stores a supplement of 20000, after which the
        // deposits cover the 120000.
        const Amounts a = amountsOf(db, stay.id);
        const std::string now = nowText();
        db.run(
            "INSERT INTO inpatient_settlements (admission_id, settlement_no, prepay_fen, used_fen, "
            "billed_fen, "
            "insurance_fen, discount_fen, self_pay_fen, supplement_fen, refund_fen, discharge_time, "
            "apply_time, "
            "settlement_type, pay_type, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?)",
            {stay.id, documents::issueNumber(db, "JS", who.merchantId), a.prepay, a.used, a.billed,
             a.insurance, a.discount, a.selfPay(), a.supplement(), a.refund(), m.dischargeTime,
             m.applyTime.empty() ? now : m.applyTime, m.settlementType, m.payType, who.userId, now});
        // The supplement is received now and counts as a deposit; a refund due stays on the account
        // (待退费) until the deposit refund pays it.
        if (a.supplement() > 0) addDeposit(db, who, stay.id, a.supplement(), supplementPayType(m.payType));
        discharge(db, stay, m.dischargeTime);
      });
}

// 召回 puts the stay back in hospital on the bed it left, while that bed is free, and takes back
// the settlement's supplement; a refund already paid must be received back first.
Response recallStay(App& app, const Request& req, const Identity& who) {
  return moveStay(
      app, req, who, "召回", false, "召回成功", [&](svc::Db& db, const Stay& stay, const MoveForm&) {
        auto s = db.query(
            "SELECT supplement_fen, refund_fen, pay_type FROM inpatient_settlements WHERE admission_id = ? "
            "AND status = 1",
            {stay.id});
        // Without a settlement in force both amounts stay 0, so the refund check and the deposit
        // reversal below are skipped and the rest of the recall still runs.
        const bool settled = s.next();
        const std::int64_t supplement = settled ? s.integer(0) : 0, refund = settled ? s.integer(1) : 0;
        const std::string payType = settled ? s.text(2) : "";
        // Fetches in one row the bed's id and status, its labels for the messages, and the name of
        // another patient now in hospital on that bed, null when there is none.
        auto q = db.query(
            "SELECT a.bed_id, a.patient_id, b.status, coalesce(r.room_no, ''), coalesce(b.bed_no, ''), "
            "(SELECT p.name FROM admissions o JOIN patients p ON p.id = o.patient_id WHERE o.bed_id = "
            "a.bed_id "
            "AND o.inpatient_status = 1 AND o.id <> a.id LIMIT 1) FROM admissions a "
            "LEFT JOIN ward_beds b ON b.id = a.bed_id LEFT JOIN ward_rooms r ON r.id = b.room_id WHERE a.id "
            "= ?",
            {stay.id});
        q.next();
        // The bed's status comes through a left join, so null there means the bed no longer
        // exists; such a stay is recalled without a bed.
        const bool hasBed = !q.isNull(0) && !q.isNull(2);
        // A patient can be in hospital on one stay at a time, so a newer admission blocks the
        // return of this one.
        auto again =
            db.query("SELECT 1 FROM admissions WHERE patient_id = ? AND inpatient_status = 1 AND id <> ?",
                     {q.integer(1), stay.id});
        if (again.next()) refuse("该患者已再次入院，不能召回");
        const std::string now = nowText();
        const std::string bed = q.text(3) + "病房" + q.text(4) + "床";
        if (hasBed && !q.isNull(5)) refuse(bed + "已由" + q.text(5) + "入住，不能召回");
        // The refund stays in the balance until it is paid out. With 20000 due and untouched the
        // balance covers it and the recall goes on; once paid, the balance falls short and the
        // recall is refused.
        if (refund > 0 && admission::figuresOf(db, stay.id).balance() < refund)
          refuse("结算退款已退还患者，请先收回退款后再召回");
        if (hasBed) {
          // The status condition sits in the UPDATE itself: if the bed is in a state that cannot
          // become occupied, no row changes and the recall is refused. This also catches a bed
          // held for a reason other than a patient.
          if (db.run("UPDATE ward_beds SET status = ?, updated_at = ? WHERE id = ? "
                     "AND status IN (SELECT value FROM json_each(?))",
                     {bedLife().to("占用"), now, q.integer(0), bedLife().fromList("占用")}) != 1)
            refuse(bed + "已被占用，不能召回");
          // Discharge ended the stay's bed entry, so the latest one is copied as a new current
          // entry. The ended entry is left in place and the bed history shows both periods.
          db.run(
              "INSERT INTO admission_beds (admission_id, dept_id, ward_id, bed_id, building, floor, room_no, "
              "bed_no, description, is_current, created_by, created_name, created_at) "
              "SELECT admission_id, dept_id, ward_id, bed_id, building, floor, room_no, bed_no, '召回', 1, "
              "?, ?, ? "
              "FROM admission_beds WHERE admission_id = ? ORDER BY id DESC LIMIT 1",
              {who.userId, userNameOf(db, who.userId), now, stay.id});
        }
        // Clears the discharge date and sets the bed id again, or null with bed status 1 when the
        // bed is gone.
        db.run(
            "UPDATE admissions SET inpatient_status = 1, discharge_date = NULL, bed_id = ?, bed_status = ?, "
            "updated_at = ? WHERE id = ?",
            {hasBed ? svc::Value(q.integer(0)) : svc::Value(nullptr), std::string(hasBed ? "2" : "1"), now,
             stay.id});
        // Books a negative deposit instead of deleting the receipt, so both movements stay on the
        // account.
        if (supplement > 0) addDeposit(db, who, stay.id, -supplement, supplementPayType(payType));
        // Only a record still in force is marked, so settlements recalled earlier keep their own
        // user and time.
        db.run(R"sql(
            UPDATE inpatient_settlements SET status = ?, recalled_by = ?, recalled_at = ?
            WHERE admission_id = ? AND status IN (SELECT value FROM json_each(?)))sql",
               {kSettlements.to("召回"), who.userId, now, stay.id, kSettlements.fromList("召回")});
      });
}

// ---- The dialog's amounts ----

Response info(App&, const Request& req, const Identity& who, svc::Db& db) {
  auto id = pathId(req, "admissionId");
  if (!id) return badRequest("住院编号错误");
  Stay stay;
  try {
    stay = stayOrRefuse(db, who, *id);
  } catch (const Refusal& r) {
    // This is a read with no refusedWrite around it, so the refusal has to be turned into an
    // answer here.
    return r.answer();
  }
  // The amounts are worked out from the account as it stands now, also for a settled stay; they
  // are not the figures stored in the settlement record.
  const Amounts a = amountsOf(db, *id);
  // Stays null unless a settlement is in force, so a recalled stay looks the same as one never
  // settled.
  Json settlement = nullptr;
  auto q = db.query(
      "SELECT settlement_no, discharge_time, settlement_type, pay_type, created_at FROM "
      "inpatient_settlements "
      "WHERE admission_id = ? AND status = 1",
      {*id});
  if (q.next())
    settlement = {{"settlementNo", q.text(0)},
                  {"dischargeTime", q.text(1)},
                  {"settlementType", q.text(2)},
                  {"payType", q.text(3)},
                  {"settledAt", q.text(4)}};
  return ok(Json{{"admissionId", *id},
                 {"inpatientNo", stay.inpatientNo},
                 {"admissionDate", stay.admissionDate},
                 {"settlementStatus", stay.settlementStatus},
                 {"hospitalDays", admission::hospitalDays(stay.admissionDate, "")},
                 {"estimatedAmount", fenJson(a.estimated)},
                 {"usedAmount", fenJson(a.used)},
                 {"prepayTotal", fenJson(a.prepay)},
                 {"billedAmount", fenJson(a.billed)},
                 {"mainOrderAmount", fenJson(0)},
                 {"subOrderAmount", fenJson(0)},
                 {"discountAmount", fenJson(a.discount)},
                 {"insuranceAmount", fenJson(a.insurance)},
                 {"selfPayAmount", fenJson(a.selfPay())},
                 {"supplementAmount", fenJson(a.supplement())},
                 {"refundAmount", fenJson(a.refund())},
                 {"settlement", settlement}});
}

}  // namespace

}  // namespace business::fees

namespace business {

// Stops a change to a stay that is no longer open. A missing care row counts as open and passes,
// as in stayOrRefuse. It must run in the caller's write, or the stay could be sealed between the
// check and the change.
void refuseSealedStay(svc::Db& db, std::int64_t admissionId, const std::string& verb, bool namePatient) {
  auto q = db.query(
      "SELECT c.settlement_status, p.name FROM admission_care c JOIN admissions a ON a.id = c.admission_id "
      "JOIN patients p ON p.id = a.patient_id WHERE c.admission_id = ?",
      {admissionId});
  if (!q.next() || q.integer(0) == fees::kOpen) return;
  const std::string state = q.integer(0) == fees::kSealed ? "该患者已封账，不能" : "该患者已结算，不能";
  // The verb completes the sentence: 记账 on a sealed stay gives 该患者已封账，不能记账. With namePatient the
  // patient's name goes in front.
  refuse((namePatient ? q.text(1) + "：" : std::string()) + state + verb);
}

void feesRoutes(App& app, svc::Router& r) {
  using namespace fees;
  const std::string p = "/inpatient-api/v1/inpatient/settlement";
  // Both frames carry the buttons: the settlement office's and the nurses' fee page.
  const Rule writers = pages({"/inpatient-m/settlement", "/nurse-m/fee-management"});
  route(r, app, "POST", p + "/billing", writers, billing);
  route(r, app, "POST", p + "/close", writers, closeStay);
  route(r, app, "POST", p + "/unseal", writers, unsealStay);
  route(r, app, "POST", p + "/settle", writers, settleStay);
  route(r, app, "POST", p + "/recall", writers, recallStay);
  // Reading the amounts asks only for Access::User, while the five moves above are tied to the two
  // pages in `writers`.
  route(r, app, "GET", p + "/info/:admissionId", Access::User, kept<info>);
  viewRoutes(app, r, p);
}

}  // namespace business

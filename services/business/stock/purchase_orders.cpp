// Purchase orders: their list and detail, and their life (save, update, submit, audit, delete).
#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "stock/codetrust.h"
#include "stock/documents.h"
#include "stock/purchasing_parts.h"
#include "stock/stock.h"

namespace business {

namespace {

using ledger::countJson;
using purchasing::AuditStatus;
using purchasing::codeJson;
using purchasing::countOf;
using purchasing::dateOf;
using purchasing::FormLine;
using purchasing::kCountScale;
using purchasing::kMaxOrderLines;
using purchasing::OrderLine;
using purchasing::recordLine;
using purchasing::rowCount;
using purchasing::TraceCode;
using purchasing::writeLines;
using svc::fail;
using svc::ok;

// The position in the list is the status number, 0 to 3; a number outside gives empty text instead
// of reading past the array.
const char* auditName(std::int64_t s) {
  static const char* const names[] = {"待提交", "待审核", "审核通过", "驳回"};
  return s >= 0 && s <= 3 ? names[s] : "";
}
// The order's 提交: from 待提交 or 驳回 to 待审核; from the others refused in the order's own words.
const Lifecycle& orderLife() {
  using purchasing::code;
  // Built on the first call and shared by all later ones. Only the submit is in the table: the
  // audit checks its state itself, and changing or deleting asks editable.
  static const Lifecycle table("采购单",
                               {{code(AuditStatus::Draft), "待提交"},
                                {code(AuditStatus::Submitted), "待审核"},
                                {code(AuditStatus::Approved), "审核通过"},
                                {code(AuditStatus::Rejected), "驳回"}},
                               {{.verb = "提交",
                                 .from = {code(AuditStatus::Draft), code(AuditStatus::Rejected)},
                                 .to = code(AuditStatus::Submitted),
                                 .said = {{code(AuditStatus::Submitted), "采购单已提交审核"},
                                          {code(AuditStatus::Approved), "采购单已审核通过"}}}});
  return table;
}

// Only 2 reads as stocked in; 0 (not approved) and 1 (approved and waiting) share one name. The
// list's filter groups them the same way.
const char* warehousingName(std::int64_t s) { return s == 2 ? "已入库" : "未入库"; }
const char* paymentName(std::int64_t s) {
  static const char* const names[] = {"待付款", "部分付款", "已付款"};
  return s >= 0 && s <= 2 ? names[s] : "";
}
Json codesJson(const std::vector<TraceCode>& codes) {
  Json out = Json::array();
  for (const auto& c : codes) out.push_back(codeJson(c));
  return out;
}

// refunded is passed apart because OrderLine does not carry it; orderJson reads it from an extra
// column. The trace codes are fetched here, with one query for each line.
Json lineJson(svc::Db& db, const OrderLine& l, std::int64_t refunded) {
  const bool maxUnit = !l.units.maxUnit.empty();
  // A line without a stock-in counts as 0 for what can be returned, while stockInNum itself is
  // answered as null. Example: 10 stocked in and 4 refunded leave a refundNum of 6; with no
  // stock-in it is 0, and it does not go below 0.
  const std::int64_t stockIn = l.stockInNum.value_or(0);
  return Json{{"id", l.id},
              {"purchaseOrderId", l.orderId},
              {"projectId", l.goodsId},
              {"projectCode", l.projectCode},
              {"projectName", l.projectName},
              {"productName", l.productName},
              {"spec", l.spec},
              {"codeTrustSpec", l.codeTrustSpec},
              {"dosageForm", l.dosageForm},
              {"approval", l.approval},
              {"enterprise", l.enterprise},
              {"unit", l.units.unit},
              {"minUnit", l.units.minUnit},
              {"maxUnit", l.units.maxUnit},
              {"minConversion", l.units.minConversion},
              {"maxConversion", maxUnit ? Json(l.units.maxConversion) : Json(nullptr)},
              {"split", l.split ? 1 : 0},
              {"splitPrice", ledger::priceJson(l.splitPrice)},
              {"retailPrice", ledger::priceJson(l.retailPrice)},
              {"purchaseUnit", l.purchaseUnit},
              {"num", countJson(l.num)},
              {"purchasePrice", ledger::priceJson(l.purchasePrice)},
              {"totalPrice", fenJson(l.totalPrice)},
              {"stockInNum", l.stockInNum ? countJson(*l.stockInNum) : Json(nullptr)},
              {"stockInUnit", l.stockInUnit},
              {"refunded", countJson(refunded)},
              {"refundNum", countJson(std::max<std::int64_t>(stockIn - refunded, 0))},
              {"batchNo", l.batchNo},
              {"startTime", l.startTime},
              {"endTime", l.endTime},
              {"remark", l.remark},
              {"billCode", l.billCode},
              {"isChineseMedicine", l.chineseMedicine ? 1 : 0},
              {"checkResult", l.checkResult},
              {"traceCodeList", codesJson(purchasing::lineCodes(db, l.id))}};
}

// The header of an order as the list and the detail read it (PurchaseOrder without productList).
const char* const kHeaderColumns =
    "o.id, o.code, o.store_id, o.holder_type, o.holder_id, o.holder_name, o.supplier_id, o.supplier_name, "
    "o.contact, o.mobile, o.buyer, o.remark, o.status, o.audit_name, o.audit_remark, o.audit_time, "
    "o.warehousing_status, o.stock_in_user_name, o.stock_in_time, o.return_status, o.payment_status, "
    "o.total_price, o.payment_price, o.return_price, o.bill_code, o.created_by_name, o.created_at, "
    "(SELECT count(*) FROM purchase_order_line l WHERE l.order_id = o.id)";

// Reads the current row by its place in kHeaderColumns, 0 to 27, so the two must change together;
// a new column is simplest to add at the end. The list and the detail share this header.
Json headerJson(svc::Query& q) {
  auto optionalText = [&q](int col) { return q.isNull(col) ? Json("") : Json(q.text(col)); };
  const std::int64_t total = q.integer(21), paid = q.integer(22), returned = q.integer(23);
  // Returns after payment can leave more paid than is owed: nothing is then to pay, and the status
  // reads 待退款 until the supplier pays it back.
  const Json pending = fenJson(std::max<std::int64_t>(total - paid - returned, 0));
  // Example in fen: a total of 10000 with 8000 paid and 3000 returned gives -1000. pendingPayment
  // is then 0 and the status name is 待退款, whatever payment_status says; paymentStatus itself still
  // carries the stored number.
  const bool owedBack = total - paid - returned < 0;
  // The contact is answered under two spellings and the pending amount under two names, each pair
  // from one value; a change to one has to reach the other.
  return Json{{"id", q.integer(0)},
              {"purchaseOrderCode", q.text(1)},
              {"merchantStoreId", q.integer(2)},
              {"pharmacyWarehouseType", q.integer(3)},
              {"pharmacyWarehouseId", q.integer(4)},
              {"pharmacyWarehouseName", q.text(5)},
              {"supplierId", q.integer(6)},
              {"supplierName", q.text(7)},
              {"contatc", q.text(8)},
              {"contact", q.text(8)},
              {"mobile", q.text(9)},
              {"buyer", q.text(10)},
              {"remark", q.text(11)},
              {"status", q.integer(12)},
              {"statusName", auditName(q.integer(12))},
              {"auditName", q.text(13)},
              {"auditRemark", q.text(14)},
              {"auditTime", optionalText(15)},
              {"warehousingStatus", q.integer(16)},
              {"warehousingStatusName", warehousingName(q.integer(16))},
              {"stockInUserName", q.text(17)},
              {"stockInTime", optionalText(18)},
              {"returnStatus", q.integer(19)},
              {"paymentStatus", q.integer(20)},
              {"paymentStatusName", owedBack ? "待退款" : paymentName(q.integer(20))},
              {"totalPrice", fenJson(total)},
              {"paymentPrice", fenJson(paid)},
              {"pendingPayment", pending},
              {"paymentPriceNow", pending},
              {"returnPrice", fenJson(returned)},
              {"billCode", q.text(24)},
              {"createdByName", q.text(25)},
              {"createdAt", q.text(26)},
              {"projectInfo", q.integer(27)}};
}

// Builds one condition from the filters that are present and uses it twice, for the count and for
// the page. Each filter adds its text and its value in the same step, because the marks are bound
// by position.
Response purchaseOrderPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  // Without the parameter the list is that of the institution the caller works in. A text that is
  // no number gets the same 403 as an institution the caller does not have.
  std::int64_t storeId = who.storeId;
  if (std::string asked = req.queryValue("merchantStoreId"); !asked.empty()) {
    auto id = svc::asInt(Json(asked));
    if (!id || !who.hasStore(*id)) return fail(403, "无权访问该机构");
    storeId = *id;
  }
  std::string where = "o.merchant_id = ? AND o.store_id = ?";
  std::vector<svc::Value> args = {who.merchantId, storeId};
  // A number filter: absent or "" asks nothing; anything but a number in its range is refused.
  bool bad = false;
  // A lambda cannot return from the page function, so a wrong number sets bad and reads as absent
  // for the moment. Example: status=4 adds no condition, but bad is tested before the first query
  // and the request is refused. A new filter must therefore be read above that test.
  auto number = [&](const char* name, std::int64_t min, std::int64_t max) -> std::optional<std::int64_t> {
    std::string v = req.queryValue(name);
    if (v.empty()) return std::nullopt;
    auto n = svc::asInt(Json(v));
    if (!n || *n < min || *n > max) {
      bad = true;
      return std::nullopt;
    }
    return n;
  };
  // likePattern prepares the caller's text for the ESCAPE character named here. column goes into
  // the statement as it is, so it must be a literal of this code and not a value of the request.
  auto like = [&](const char* name, const char* column) {
    std::string v = req.queryValue(name);
    if (v.empty()) return;
    where += std::string(" AND ") + column + " LIKE ? ESCAPE '\\'";
    args.push_back(svc::likePattern(v));
  };
  if (auto t = number("pharmacyWarehouseType", 1, 2)) {
    where += " AND o.holder_type = ?";
    args.push_back(*t);
  }
  // condition searches within the order number, purchaseOrderNo asks for exactly one; when both
  // are sent, both apply.
  like("condition", "o.code");
  if (std::string no = req.queryValue("purchaseOrderNo"); !no.empty()) {
    where += " AND o.code = ?";
    args.push_back(no);
  }
  // The filter is accepted under two names, and supplier is looked at only when supplierId gave no
  // number. An invalid supplierId still refuses the request through bad, even if supplier is
  // valid.
  auto supplier = number("supplierId", 0, INT64_MAX);
  if (!supplier) supplier = number("supplier", 0, INT64_MAX);
  if (supplier) {
    where += " AND o.supplier_id = ?";
    args.push_back(*supplier);
  }
  like("createdByName", "o.created_by_name");
  like("auditUser", "o.audit_name");
  if (auto s = number("status", 0, 3)) {
    where += " AND o.status = ?";
    args.push_back(*s);
  }
  if (auto s = number("paymentStatus", 0, 2)) {
    where += " AND o.payment_status = ?";
    args.push_back(*s);
  }
  if (auto s = number("warehousingStatus", 0, 2)) {
    // 0 and 1 both read 未入库.
    where += *s == 2 ? " AND o.warehousing_status = 2" : " AND o.warehousing_status < 2";
  }
  // The first letter of the name picks the comparison. Only the first ten characters of
  // created_at, the day, are compared, so both ends are included: an order made late on the last
  // day is still listed.
  for (const char* name : {"startTime", "endTime"}) {
    std::string v = req.queryValue(name);
    if (v.empty()) continue;
    auto d = dateOf(v);
    if (!d) return badRequest("日期格式错误");
    where += std::string(" AND substr(o.created_at, 1, 10) ") + (name[0] == 's' ? ">= ?" : "<= ?");
    args.push_back(*d);
  }
  if (bad) return badRequest("参数错误");

  svc::Db& db = app.store().db();
  // The count has to run before the two paging values are added, since its statement has no marks
  // for them. The total is that of all matching orders, not of the page.
  const std::int64_t total = rowCount(db, " FROM purchase_order o WHERE " + where, args);
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  // Orders made at the same moment are put in order by id; without it their sequence could differ
  // between two pages, and an order could show twice or not at all.
  auto q = db.query(std::string("SELECT ") + kHeaderColumns + " FROM purchase_order o WHERE " + where +
                        " ORDER BY o.created_at DESC, o.id DESC LIMIT ? OFFSET ?",
                    args);
  Json list = Json::array();
  while (q.next()) list.push_back(headerJson(q));
  return ok(svc::pageResult(std::move(list), total));
}

// The whole order as getPurchaseOrder answers it; nullopt when it is not the caller's.
std::optional<Json> orderJson(svc::Db& db, const Identity& who, std::int64_t id) {
  // The id alone is not enough: merchant and institution must be the caller's too. The lines are
  // asked by order id only and rely on this row having been found.
  auto q = db.query(std::string("SELECT ") + kHeaderColumns +
                        " FROM purchase_order o WHERE o.id = ? AND o.merchant_id = ? AND o.store_id = ?",
                    {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  Json order = headerJson(q);
  Json lines = Json::array();
  auto l = db.query(std::string("SELECT ") + purchasing::kLineColumns +
                        ", l.refunded FROM purchase_order_line l WHERE l.order_id = ? ORDER BY l.line_no",
                    {id});
  while (l.next()) {
    OrderLine line = purchasing::readLine(l);
    // refunded is selected right after kLineColumns, so its place is the number of columns in that
    // list. A column added to the list moves it, and the 32 must follow.
    lines.push_back(lineJson(db, line, l.integer(32)));
  }
  order["productList"] = std::move(lines);
  return order;
}

Response purchaseOrder(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return fail(404, "采购单不存在");
  auto order = orderJson(app.store().db(), who, *id);
  if (!order) return fail(404, "采购单不存在");
  {
    // Asked by order id alone, which is enough once orderJson has found the order to be the
    // caller's.
    auto q = app.store().db().query(
        "SELECT code, return_time, remark FROM purchase_return WHERE order_id = ?", {*id});
    // next moves the query, so it is called once and its result kept for the three fields; without
    // a return they are empty texts and not missing.
    const bool returned = q.next();
    (*order)["purchaseReturnCode"] = returned ? q.text(0) : "";
    (*order)["returnTime"] = returned ? q.text(1) : "";
    (*order)["returnRemark"] = returned ? q.text(2) : "";
  }
  return ok(std::move(*order));
}

// --- the order's life: save, update, submit, audit, delete ------------------------------------

// The writable fields of the editor's form. Status, amounts, audit and stock-in fields and the
// number are the server's and are never read from it.
struct OrderForm {
  std::int64_t storeId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t holderId = 0;
  // A copy of the place's name taken from its record when the form is read, so the order keeps the
  // name it was saved with.
  std::string holderName;
  std::int64_t supplierId = 0;
  // supplierName, contact and mobile are copied from the supplier's record and not taken from the
  // body; buyer and remark are the editor's. billCode is not a header field of the form: it comes
  // from the first line that has one.
  std::string supplierName, contact, mobile, buyer, remark, billCode;
  std::vector<FormLine> lines;
};

// Builds one line from the form and the drug record, or gives the first refusal. The record is
// laid down first and the form's values go over it, so units, maker and prices have to be set
// after recordLine. chineseStore comes from the pharmacy or warehouse of the order, not from the
// drug.
std::variant<FormLine, Response> readFormLine(svc::Db& db, const OrderForm& form, bool chineseStore,
                                              const Json& line, std::size_t index) {
  const std::string row = "第" + std::to_string(index + 1) + "行，";
  auto refuse = [&](const std::string& what) { return badRequest(row + what); };
  if (!line.is_object()) return badRequest("参数类型错误");
  Fields f(line);
  const std::int64_t goodsId = f.id("projectId", (row + "药品不能为空").c_str());
  std::string enterprise = f.text("enterprise", nullptr, 200);
  const std::string purchaseUnit = f.text("purchaseUnit", nullptr, 32);
  // Number and price stay Json so that a missing value can get a different answer from a wrong
  // one.
  const Json num = f.amount("num", (row + "采购数量格式错误").c_str(), false, Fields::kMaxCount);
  const Json price = f.amount("purchasePrice", (row + "采购单价格式错误").c_str(), false, Fields::kMaxPrice);
  const std::string batchNo = f.text("batchNo", nullptr, 64, "批号过长");
  std::string dates[2] = {f.text("startTime", nullptr, 32), f.text("endTime", nullptr, 32)};
  const std::string remark = f.text("remark", nullptr, 500);
  const std::string billCode = f.text("billCode", nullptr, 64);
  if (auto e = f.error()) return *e;

  FormLine l;
  {
    // A split price that is null in the table is read as 0. A drug of another institution than the
    // form's is answered like one that does not exist.
    auto g = db.query(
        "SELECT project_code, store_id, body, project_type, retail_price, coalesce(split_price, 0), "
        "project_name FROM goods WHERE id = ?",
        {goodsId});
    if (!g.next() || g.integer(1) != form.storeId) return refuse("药品不存在");
    // A body that cannot be parsed gives a discarded value instead of an exception, and the object
    // test then refuses it.
    const Json record = Json::parse(g.text(2), nullptr, false);
    if (!record.is_object()) return refuse("药品不存在");
    // Replaces the whole line, so anything set on l before this point would be lost.
    l = recordLine(goodsId, record, g.text(3));
    // The table's columns rule over the body.
    l.projectCode = g.text(0);
    l.projectName = g.text(6);
    l.retailPrice = g.integer(4);
    l.splitPrice = g.integer(5);
  }
  l.units = ledger::unitsOf(db, goodsId);
  // A Chinese-medicine store names the maker of each herb on the line; elsewhere it is the record's
  // unless the line names one.
  if (!enterprise.empty()) l.enterprise = enterprise;
  // The test is on what the form sent, not on l.enterprise: a maker known only from the drug
  // record does not do for a Chinese-medicine store.
  if (chineseStore && enterprise.empty()) return refuse("厂家不能为空");
  if (purchaseUnit.empty()) return refuse("采购单位不能为空");
  if (!ledger::perUnit(l.units, purchaseUnit)) return refuse("采购单位不是该药品的单位");
  l.purchaseUnit = purchaseUnit;
  if (num.is_null()) return refuse("采购数量不能为空");
  // Three cases have their own message: no number at all, one that countOf cannot take, and one
  // that is zero or less.
  auto count = countOf(num);
  if (!count) return refuse("采购数量格式错误");
  if (*count <= 0) return refuse("采购数量必须大于0");
  // Only herbs are bought by weight; packs and pieces come whole.
  if (!chineseStore && *count % kCountScale != 0) return refuse("采购数量须为整数");
  l.num = *count;
  if (price.is_null()) return refuse("采购单价不能为空");
  auto scaled = ledger::scaledPrice(price);
  if (!scaled) return refuse("采购单价格式错误");
  // Set before the amount is tried below: lineAmount gets the line's units, count and price, and
  // here it is asked only whether they give an amount. Its result is not kept in this function.
  l.purchasePrice = *scaled;
  // A count in the large packing unit multiplies by its conversion too.
  if (!purchasing::lineAmount(l.units, l.purchaseUnit, l.num, l.purchasePrice))
    return refuse("采购数量格式错误");
  // Dates are optional on an order. One that is given is replaced, in place, by the form dateOf
  // returns, so the loop must take d by reference.
  for (auto& d : dates) {
    if (d.empty()) continue;
    auto day = dateOf(d);
    if (!day) return badRequest("日期格式错误");
    d = *day;
  }
  l.batchNo = batchNo;
  l.startTime = dates[0];
  l.endTime = dates[1];
  l.remark = remark;
  l.billCode = billCode;
  return l;
}

// Reads and checks the editor's form: the institution must be one of the caller's, the store and
// the supplier their merchant's, every line a drug record of that institution.
std::variant<OrderForm, Response> readForm(App& app, svc::Db& db, const Identity& who, const Json& body) {
  // The cheap checks on the header come first, then the place and the supplier, and the lines
  // last, since each of them costs queries. One refused line refuses the whole form; no partly
  // filled form is returned.
  Fields f(body);
  OrderForm form;
  form.storeId = who.storeId;
  if (f.has("merchantStoreId")) form.storeId = f.id("merchantStoreId", "请选择机构");
  // A form without a type is for a pharmacy. A type out of range is reported by f.error() below;
  // until then the value only selects texts and the holder of a form that will be dropped.
  const std::int64_t type =
      f.has("pharmacyWarehouseType") ? f.integer("pharmacyWarehouseType", "参数错误", 1, 2) : std::int64_t{1};
  const bool pharmacy = type == 1;
  form.holder = pharmacy ? ledger::Holder::Pharmacy : ledger::Holder::Warehouse;
  form.holderId = f.id("pharmacyWarehouseId", pharmacy ? "请选择入库药房" : "请选择入库仓库");
  form.supplierId = f.id("supplierId", "请选择供货商");
  form.buyer = f.text("buyer", "请输入采购员", 64, "采购员过长");
  form.remark = f.text("remark", nullptr, 500, "备注过长");
  const Json lines = f.list("productList");
  if (auto e = f.error()) return *e;
  // Has to follow the error check, as storeId may just have been read from the body, and has to
  // precede the lookups, which use it as their scope.
  if (!who.hasStore(form.storeId)) return fail(403, "无权访问该机构");
  if (lines.size() > kMaxOrderLines) return badRequest("采购明细过多");

  // Looked up under the merchant and the form's institution, so the holder's id is tied to the
  // place where the order is made. The record also tells whether Chinese-medicine rules apply to
  // the lines.
  auto place =
      app.docs().get(pharmacy ? "pharmacy" : "warehouse", {who.merchantId, form.storeId}, form.holderId);
  if (!place) return badRequest(pharmacy ? "入库药房不存在" : "入库仓库不存在");
  form.holderName = textOf(*place, pharmacy ? "pharmacyName" : "warehouseName");
  const bool chineseStore = textOf(*place, pharmacy ? "category" : "warehouseType") == "2";
  auto supplier = app.docs().get("provider", who.merchantScope(), form.supplierId);
  if (!supplier) return badRequest("供货商不存在");
  form.supplierName = textOf(*supplier, "providerName");
  form.contact = textOf(*supplier, "contact");
  form.mobile = textOf(*supplier, "mobile");
  // A supplier filed without a mobile number gets its phone number here instead; if both are
  // missing the field stays empty.
  if (form.mobile.empty()) form.mobile = textOf(*supplier, "phone");

  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto got = readFormLine(db, form, chineseStore, lines[i], i);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    form.lines.push_back(std::move(std::get<FormLine>(got)));
    // Keeps the first bill code that is not empty: lines with none, then B7, then B9 give the
    // order B7. It reads from form.lines because got has been moved from.
    if (form.billCode.empty()) form.billCode = form.lines.back().billCode;
  }
  if (pharmacy)
    if (auto missing = documents::missingSpecs(form.lines)) return badRequest(*missing);
  return form;
}

// A new draft (status 0) under a number the caller was issued; the order's id, or the refusal.
std::variant<std::int64_t, Response> createOrder(svc::Db& db, const Identity& who, const OrderForm& form,
                                                 const std::string& code) {
  // The number is claimed before anything is inserted, so a refused one leaves neither an order
  // nor lines.
  if (auto refused = documents::claimNumber(db, "CG", code, who.merchantId)) return badRequest(*refused);
  const std::string now = nowText();
  // The two zeros stand in the statement, so 17 values fill the marks of 19 columns. now is bound
  // twice, which makes created_at and updated_at equal on a new order.
  db.run(
      "INSERT INTO purchase_order (merchant_id, store_id, code, holder_type, holder_id, holder_name, "
      "supplier_id, supplier_name, contact, mobile, buyer, remark, status, warehousing_status, bill_code, "
      "created_by, created_by_name, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?)",
      {who.merchantId, form.storeId, code, static_cast<std::int64_t>(form.holder), form.holderId,
       form.holderName, form.supplierId, form.supplierName, form.contact, form.mobile, form.buyer,
       form.remark, form.billCode, who.userId, documents::userName(db, who.userId), now, now});
  // Must be read before writeLines, whose inserts would change the last id.
  const std::int64_t id = db.lastInsertId();
  writeLines(db, id, form.lines);
  return id;
}

// States in which the editor may still change or delete an order: all but 审核通过.
bool editable(AuditStatus s) { return s != AuditStatus::Approved; }

// Replaces the header and the lines of the caller's order while it is editable; nullopt when done.
std::optional<Response> rewriteOrder(svc::Db& db, const Identity& who, std::int64_t id,
                                     const OrderForm& form) {
  // Read within the caller's transaction, and all three refusals come before the delete below, so
  // a refused rewrite has touched nothing.
  auto o = purchasing::readOrder(db, who, id);
  if (!o) return fail(404, "采购单不存在");
  if (!editable(o->status)) return badRequest("审核通过的采购单不能修改");
  // An order stays with the institution it was made in; the editor shows that one.
  if (form.storeId != o->storeId) return badRequest("采购单所属机构不能修改");
  // Codes come with an approved order only: a draft's lines carry none.
  db.run("DELETE FROM purchase_order_line WHERE order_id = ?", {id});
  // The status is not among the columns: a rewritten order stays a draft, submitted or rejected as
  // it was, and only a submit or an audit moves it. The order's number and its creator are kept as
  // well.
  db.run(
      "UPDATE purchase_order SET store_id = ?, holder_type = ?, holder_id = ?, holder_name = ?, supplier_id "
      "= ?, "
      "supplier_name = ?, contact = ?, mobile = ?, buyer = ?, remark = ?, bill_code = ?, updated_at = ? "
      "WHERE id = ?",
      {form.storeId, static_cast<std::int64_t>(form.holder), form.holderId, form.holderName, form.supplierId,
       form.supplierName, form.contact, form.mobile, form.buyer, form.remark, form.billCode, nowText(), id});
  // Runs after the delete and with the complete list: a line missing from the form is gone from
  // the order, and the lines get new row ids.
  writeLines(db, id, form.lines);
  return std::nullopt;
}

// A save, update or submit with the editor's form: the form read first, then one transaction.
template <typename F>
Response withForm(App& app, const Request& req, const Identity& who, F f) {
  // f gets the open transaction, the raw body for the fields readForm does not take (id,
  // purchaseOrderCode), and the checked form. It runs only when the form was accepted, so it need
  // not check the lines again.
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    // The form is read inside the transaction, so the drugs, units and prices it was checked
    // against are those in force when its lines are written.
    auto got = readForm(app, db, who, *body);
    if (auto* r = std::get_if<Response>(&got)) return *r;
    return f(db, *body, std::get<OrderForm>(got));
  });
}

// The result of next is not tested, so the id must be that of an order that exists in this
// transaction; the callers have just written or read it.
Response orderAnswer(std::int64_t id, svc::Db& db) {
  auto q = db.query("SELECT code FROM purchase_order WHERE id = ?", {id});
  q.next();
  return ok(Json{{"id", id}, {"purchaseOrderCode", q.text(0)}});
}

// An order may be saved without lines; only a submit asks for them. The number is read after the
// form was accepted, so a fault in the form is reported before a missing number.
Response savePurchaseOrder(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [&](svc::Db& db, const Json& body, const OrderForm& form) -> Response {
    Fields f(body);
    const std::string code =
        f.text("purchaseOrderCode", "请先获取采购单编号", 32, "单据编号无效，请重新获取");
    if (auto e = f.error()) return *e;
    auto made = createOrder(db, who, form, code);
    if (auto* r = std::get_if<Response>(&made)) return *r;
    return orderAnswer(std::get<std::int64_t>(made), db);
  });
}

// The order's state, owner and institution are checked in rewriteOrder; this only adds the id. A
// purchaseOrderCode in the body is ignored, since the number cannot change.
Response updatePurchaseOrder(App& app, const Request& req, const Identity& who) {
  return withForm(app, req, who, [&](svc::Db& db, const Json& body, const OrderForm& form) -> Response {
    Fields f(body);
    const std::int64_t id = f.id("id", "请选择采购单");
    if (auto e = f.error()) return *e;
    if (auto refused = rewriteOrder(db, who, id, form)) return *refused;
    return orderAnswer(id, db);
  });
}

// Moves the caller's order to 待审核 from 待提交 or 驳回, when it has lines.
std::optional<Response> submitOrder(svc::Db& db, const Identity& who, std::int64_t id) {
  // The order is read again here even when the caller has just read it, because rewriteOrder may
  // have replaced its lines in between.
  auto o = purchasing::readOrder(db, who, id);
  if (!o) return fail(404, "采购单不存在");
  const std::int64_t from = purchasing::code(o->status);
  // The state is put to the table before the lines are looked at, so an order already submitted
  // hears that first and not that it is empty.
  const std::int64_t to = orderLife().move("提交", from);
  if (o->lines.empty()) return badRequest("请添加采购药品");
  // The old state is part of the condition, so the change applies only to an order still in the
  // state that was checked. The audit columns are left alone: a resubmitted order keeps its last
  // audit remark until the next audit.
  db.run("UPDATE purchase_order SET status = ?, updated_at = ? WHERE id = ? AND status = ?",
         {to, nowText(), id, from});
  return std::nullopt;
}

// The editor's 提交审核 sends the whole form (saved first, as a new order without an id); a list
// action may send the id alone.
Response submitPurchaseOrder(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  // The presence of either key decides, whatever its value: an empty productList still counts as a
  // whole form and is then refused for having no lines, instead of submitting the stored ones.
  const bool wholeForm = body->contains("productList") || body->contains("pharmacyWarehouseId");
  if (!wholeForm) {
    Fields f(*body);
    const std::int64_t id = f.id("id", "请选择采购单");
    if (auto e = f.error()) return *e;
    return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
      if (auto refused = submitOrder(db, who, id)) return *refused;
      return orderAnswer(id, db);
    });
  }
  // Every check runs before the first write, so a refused submit leaves the order as it was.
  return withForm(app, req, who, [&](svc::Db& db, const Json& b, const OrderForm& form) -> Response {
    // submitOrder would notice missing lines too, but only after createOrder had claimed a number
    // and inserted the order, or rewriteOrder had deleted the old lines.
    if (form.lines.empty()) return badRequest("请添加采购药品");
    Fields f(b);
    std::int64_t id = 0;
    if (f.has("id")) {
      id = f.id("id", "请选择采购单");
      if (auto e = f.error()) return *e;
      auto o = purchasing::readOrder(db, who, id);
      if (!o) return fail(404, "采购单不存在");
      // Called for its check alone, the new state being set by submitOrder. It must stand before
      // rewriteOrder, which also accepts a submitted order and would replace its lines.
      orderLife().move("提交", purchasing::code(o->status));
      if (auto refused = rewriteOrder(db, who, id, form)) return *refused;
    } else {
      // Without an id the submit makes a new order first, so it needs an issued number just as a
      // save does.
      const std::string code =
          f.text("purchaseOrderCode", "请先获取采购单编号", 32, "单据编号无效，请重新获取");
      if (auto e = f.error()) return *e;
      auto made = createOrder(db, who, form, code);
      if (auto* r = std::get_if<Response>(&made)) return *r;
      id = std::get<std::int64_t>(made);
    }
    // The order is now the caller's, editable and with lines: the submit cannot be refused.
    (void)submitOrder(db, who, id);
    return orderAnswer(id, db);
  });
}

Response auditPurchaseOrder(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest();
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择采购单");
  // Only 2 (审核通过) and 3 (驳回) are decisions, and the number is stored as the order's status
  // unchanged.
  const std::int64_t decision = f.integer("status", "请选择状态", 2, 3);
  const std::string remark = f.text("auditRemark", nullptr, 500, "审核原因过长");
  if (auto e = f.error()) return *e;
  // A rejection must say why; an approval may come without a remark.
  if (decision == 3 && remark.empty()) return badRequest("请填写审核原因");
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto o = purchasing::readOrder(db, who, id);
    if (!o) return fail(404, "采购单不存在");
    // Tested inside the transaction, so of two audits of one order the second finds it decided and
    // is refused. The update repeats the condition as status = 1.
    if (o->status != AuditStatus::Submitted) return badRequest("只有待审核的采购单可以审核");
    // One moment for both audit_time and updated_at.
    const std::string now = nowText();
    // An approved order waits for its stock-in (未入库, 1); a rejected one goes back to the editor.
    db.run(
        "UPDATE purchase_order SET status = ?, warehousing_status = ?, audit_user_id = ?, audit_name = ?, "
        "audit_remark = ?, audit_time = ?, updated_at = ? WHERE id = ? AND status = 1",
        {decision, std::int64_t{decision == 2 ? 1 : 0}, who.userId, documents::userName(db, who.userId),
         remark, now, now, id});
    return ok(nullptr);
  });
}

// The id comes from the query string, although the route is a POST. Drafts, submitted and rejected
// orders can be deleted; only an approved one is kept.
Response deletePurchaseOrder(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择采购单");
  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    // Finding the order as the caller's is what permits the deletes below, which go by id alone.
    // They take the lines first, so no line is left without its order between the two statements.
    auto o = purchasing::readOrder(db, who, *id);
    if (!o) return fail(404, "采购单不存在");
    if (!editable(o->status)) return badRequest("审核通过的采购单不能删除");
    // Its number stays used: numbers are never issued twice.
    db.run("DELETE FROM purchase_order_line WHERE order_id = ?", {*id});
    db.run("DELETE FROM purchase_order WHERE id = ?", {*id});
    return ok(nullptr);
  });
}

}  // namespace

namespace purchasing {

// Reading is open to Access::User, while the five routes that change an order go through
// purchasePages(), the audit included. A new fixed GET path under this prefix has to be registered
// above the one with :id, or its name would be taken for an order's id.
void orderRoutes(App& app, svc::Router& r) {
  const std::string p = "/goods-api/v1/purchase/order";
  route(r, app, "GET", p + "/page", Access::User, purchaseOrderPage);
  route(r, app, "GET", p + "/:id", Access::User,
        purchaseOrder);  // after the fixed paths: the first match wins
  route(r, app, "POST", p + "/save", purchasePages(), savePurchaseOrder);
  route(r, app, "POST", p + "/update", purchasePages(), updatePurchaseOrder);
  route(r, app, "POST", p + "/submit", purchasePages(), submitPurchaseOrder);
  route(r, app, "POST", p + "/audit", purchasePages(), auditPurchaseOrder);
  route(r, app, "POST", p + "/delete", purchasePages(), deletePurchaseOrder);
}

}  // namespace purchasing

}  // namespace business

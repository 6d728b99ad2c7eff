// Documents area: the stock-in and stock-out documents that stock movements write, the document
// numbers the editors ask for, and the booking of an accepted purchase order (采购入库).
#include "stock/documents.h"

#include <algorithm>
#include <map>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "rules.h"
#include "stock/purchasing.h"
#include "stock/stock.h"

namespace business {

namespace documents {

std::optional<std::string> dateOf(const std::string& s) { return calendarDay(s); }

// The reader gives ten-thousandths, so a last digit other than 0 means a fourth decimal was used,
// and dividing by 10 leaves thousandths. For example 2.5 reads as 25000 and becomes 2500, while
// 1.2345 reads as 12345 and gives nullopt. The limit is compared after the division, so kMostCount
// is itself in thousandths.
std::optional<std::int64_t> countOf(const Json& v) {
  auto scaled = ledger::scaledPrice(v);
  if (!scaled || *scaled % 10 != 0 || *scaled / 10 > Fields::kMostCount) return std::nullopt;
  return *scaled / 10;
}

// Copies the texts out of the record body and leaves d.units at its defaults. A caller that goes
// on to insertLine() has to fill the units first, or the line is stored with blank unit names and
// conversions raised to 1.
DrugSnapshot snapshotOf(std::int64_t goodsId, const Json& record, const std::string& projectType) {
  DrugSnapshot d;
  d.goodsId = goodsId;
  d.projectCode = textOf(record, "projectCode");
  d.projectName = textOf(record, "projectName");
  d.productName = textOf(record, "productName");
  d.spec = textOf(record, "spec");
  d.codeTrustSpec = textOf(record, "codeTrustSpec");
  d.dosageForm = textOf(record, "dosageForm");
  d.approval = textOf(record, "approval");
  d.enterprise = textOf(record, "enterprise");
  d.split = textOf(record, "split") == "1";
  d.chineseMedicine = projectType == "CHINESE_MEDICINE_DECOCTION_PIECES" ||
                      projectType == "TRADITIONAL_CHINESE_MEDICINE_FORMULA";
  return d;
}

// Builds the statement from three lists that grow together: the column names, the question marks
// and the bound values. The table and column names go into the SQL as they are, so they must be
// fixed names from the code and not request input; the values are bound. A column given in head or
// tail must not repeat one of the snapshot's, or the INSERT names it twice.
void insertLine(svc::Db& db, const char* table, const std::vector<Column>& head, const DrugSnapshot& d,
                NoBigPack noBigPack, const std::vector<Column>& tail) {
  std::string names, marks;
  std::vector<svc::Value> args;
  auto add = [&](const char* name, const svc::Value& value) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += name;
    marks += "?";
    args.push_back(value);
  };
  for (const auto& [name, value] : head) add(name, value);
  add("goods_id", d.goodsId);
  add("project_code", d.projectCode);
  add("project_name", d.projectName);
  add("product_name", d.productName);
  add("spec", d.spec);
  add("code_trust_spec", d.codeTrustSpec);
  add("dosage_form", d.dosageForm);
  add("approval", d.approval);
  add("enterprise", d.enterprise);
  add("unit", d.units.unit);
  add("min_unit", d.units.minUnit);
  add("max_unit", d.units.maxUnit);
  add("min_conversion", std::max<std::int64_t>(d.units.minConversion, 1));
  // NULL is stored when the caller asked for it and the drug has no big unit. With NoBigPack::One,
  // or with a big unit present, the conversion is stored and a 0 becomes 1, so later arithmetic on
  // the column does not meet a zero.
  if (noBigPack == NoBigPack::Null && d.units.maxUnit.empty())
    add("max_conversion", nullptr);
  else
    add("max_conversion", std::max<std::int64_t>(d.units.maxConversion, 1));
  add("split", std::int64_t{d.split});
  add("is_chinese_medicine", std::int64_t{d.chineseMedicine});
  for (const auto& [name, value] : tail) add(name, value);
  db.run(std::string("INSERT INTO ") + table + " (" + names + ") VALUES (" + marks + ")", args);
}

}  // namespace documents

namespace {

using svc::fail;
using svc::ok;

// The numbers the editors ask for before they save; the server's own (RK, CK, PD) are issued
// only when it writes those documents.
Response documentNo(App& app, const Request& req, const Identity& who) {
  const std::string type = req.queryValue("type");
  if (type != "CG" && type != "TH" && type != "QC" && type != "DB") return badRequest("单据类型错误");
  std::string number;
  // Issuing a number writes to the database, so even this GET request needs a write transaction.
  // The number is used up by asking for it, whether or not the editor saves afterwards.
  app.store().write([&](svc::Db& db) { number = documents::issueNumber(db, type, who.merchantId); });
  return ok(number);
}

// Whether the store is a Chinese-medicine one (pharmacy category / warehouse type "2"): its lines
// may go without batch and dates.
bool chineseStore(App& app, const purchasing::Order& o) {
  // The two kinds of holder keep the type under different fields, category for a pharmacy and
  // warehouseType for a warehouse. When the record is not found the answer is false, so the
  // stricter rule applies and batch and dates are required.
  const bool pharmacy = o.holder == ledger::Holder::Pharmacy;
  auto doc = app.docs().get(pharmacy ? "pharmacy" : "warehouse", {o.merchantId, o.storeId}, o.holderId);
  return doc && textOf(*doc, pharmacy ? "category" : "warehouseType") == "2";
}

// The codes of a purchase line that came with the delivery: scanned or reported codes of the
// upstream bill and the codes typed in by hand; pulled codes never scanned were not delivered, and
// returned ones went back.
std::vector<std::string> deliveredCodes(svc::Db& db, std::int64_t lineId) {
  std::vector<std::string> out;
  for (const auto& c : purchasing::lineCodes(db, lineId)) {
    // Returned is tested before the manual flag, so a code typed in by hand that went back is left
    // out as well.
    if (c.status == purchasing::CodeStatus::Returned) continue;
    if (c.manual || c.status == purchasing::CodeStatus::Scanned ||
        c.status == purchasing::CodeStatus::Reported)
      out.push_back(c.traceCode);
  }
  return out;
}

// 采购入库: books an approved purchase order. Each accepted line (checkResult not 0) opens a batch
// through the ledger with its count, prices, batch and dates, and its delivered trace codes go onto
// the batch; failed lines are recorded on the order but not stocked. stockInNum counts in
// stockInUnit (the screens send the record's unit; any unit of the record is taken), amounts are
// recomputed from the counts and prices, never taken as sent. The order is marked stocked in in
// the same transaction, so a second save of it is refused.
Response saveStockIn(App& app, const Request& req, const Identity& who) {
  // Works in two passes inside one transaction. The first checks the request lines against the
  // order and collects the accepted ones in doc and the results of both accepted and failed ones
  // in booked. The second records the results and recomputes the amounts, and then the document is
  // written. A refusal on the last line therefore leaves nothing behind from the earlier ones.
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t orderId = f.id("id", "请选择采购单");
  const std::int64_t holderType = f.integer("pharmacyWarehouseType", "请选择药房或仓库", 1, 2);
  // A request without a type counts as 1001, the purchase stock-in. Another number is read without
  // complaint here and refused after the field errors have been answered.
  const std::int64_t type = f.has("type") ? f.integer("type", "入库类型错误") : 1001;
  const std::string invoiceNo = f.text("invoiceNo", nullptr, 64);
  const std::string remark = f.text("remark", nullptr, 500);
  Json lines = f.list("productList");
  if (auto e = f.error()) return *e;
  if (type != 1001) return badRequest("入库类型错误");
  if (lines.empty()) return badRequest("入库明细不能为空");

  return writeTransaction(app.store(), [&](svc::Db& db) -> Response {
    auto order = purchasing::readOrder(db, who, orderId);
    if (!order) refuse("采购单不存在", 404);
    if (static_cast<std::int64_t>(order->holder) != holderType) refuse("入库类型与采购单不符");
    // The order is marked before its lines are checked. That is harmless for a request that fails
    // later, because refuse() ends the transaction and the mark is taken back with it.
    if (auto refused = purchasing::markStockedIn(db, who, orderId)) refuse(*refused);
    const bool chinese = chineseStore(app, *order);

    std::map<std::int64_t, const purchasing::OrderLine*> orderLines;
    // The map holds pointers into order->lines, so that vector must not be changed or moved while
    // the map is in use. The second pass still reads through it.
    for (const auto& l : order->lines) orderLines[l.id] = &l;
    std::set<std::int64_t> seen;
    documents::NewDocument doc = purchasing::orderDocument(*order, ledger::Kind::Acceptance, who.userId);
    doc.invoiceNo = invoiceNo;
    doc.remark = remark;
    std::vector<std::pair<std::int64_t, purchasing::LineStockIn>> booked;
    std::int64_t row = 0;
    for (const auto& item : lines) {
      ++row;
      const std::string at = "第" + std::to_string(row) + "行，";
      if (!item.is_object()) refuse(at + "参数格式错误");
      Fields lf(item);
      if (!lf.has("projectId")) refuse(at + "项目不能为空");
      const std::int64_t projectId = lf.id("projectId", "项目不能为空");
      const std::int64_t lineId = lf.id("id", "采购明细不能为空");
      const std::string unitName = lf.text("stockInUnit", nullptr, 32);
      // A field sent as an empty text counts as missing, so the user is told that the value is
      // required and not that its format is wrong.
      const bool hasNum = lf.has("stockInNum") && textOf(item, "stockInNum") != "";
      const bool hasPurchase = lf.has("purchasePrice") && textOf(item, "purchasePrice") != "";
      const bool hasRetail = lf.has("retailPrice") && textOf(item, "retailPrice") != "";
      const bool hasSplit = lf.has("splitPrice") && textOf(item, "splitPrice") != "";
      purchasing::LineStockIn in;
      in.batchNo = lf.text("batchNo", nullptr, 64, "生产批号过长");
      in.startTime = lf.day("startTime", "生产日期格式错误");
      in.endTime = lf.day("endTime", "有效日期格式错误");
      in.remark = lf.text("remark", nullptr, 200, "备注过长");
      in.checkResult = lf.has("checkResult") ? lf.integer("checkResult", "验收结果错误", 0, 1) : 1;
      // The readers above only note a failure, so this check has to come before lineId, projectId
      // and the other values are used. The row number in front of the message tells the user which
      // line to correct.
      if (lf.failed()) refuse(at + *lf.message());
      auto it = orderLines.find(lineId);
      if (it == orderLines.end()) refuse(at + "不是该采购单的药品");
      if (!seen.insert(lineId).second) refuse(at + "药品重复");
      const purchasing::OrderLine& line = *it->second;
      if (projectId != line.goodsId) refuse(at + "项目与采购单不符");
      const ledger::Units units = ledger::unitsOf(db, line.goodsId);
      in.stockInUnit = unitName.empty() ? units.unit : unitName;
      // Besides refusing a foreign unit, this check is what allows perUnit() to be dereferenced
      // for stockInUnit further down without another test.
      if (!ledger::perUnit(units, in.stockInUnit)) refuse(at + "入库单位不属于该药品");
      if (!hasNum) refuse(at + "入库数量不能为空");
      // The count becomes a base quantity, so it can be compared with an order line kept in a
      // different unit. With 10 boxes of 12 tablets ordered, num is 10000 and a box is 12000 base;
      // receiving 121 tablets compares 121000 * 1000 with 10000 * 12000, which is more, and is
      // refused. The comparison multiplies both sides instead of dividing, so nothing is lost to
      // rounding, and uses 128 bits so the products cannot overflow.
      auto quantity = ledger::baseQuantity(units, item["stockInNum"], in.stockInUnit);
      if (!quantity) refuse(at + "入库数量格式错误");
      // A failed line may have a count of 0, since nothing of it is stocked; an accepted one may
      // not.
      if (*quantity == 0 && in.checkResult != 0) refuse(at + "入库数量必须大于0");
      // An order is accepted once, so what is still to accept is what was ordered.
      if (auto per = ledger::perUnit(units, line.purchaseUnit);
          per &&
          static_cast<__int128>(*quantity) * purchasing::kCountScale > static_cast<__int128>(line.num) * *per)
        refuse(at + "入库数量不能大于采购数量");
      // Tells a missing price from an unreadable one and returns it in ten-thousandths of a yuan,
      // so 12.5 becomes 125000.
      auto price = [&](bool present, const char* field, const char* label) {
        if (!present) refuse(at + label + "不能为空");
        auto p = ledger::scaledPrice(item[field]);
        if (!p) refuse(at + label + "格式错误");
        return *p;
      };
      in.purchasePrice = price(hasPurchase, "purchasePrice", "采购单价");
      in.retailPrice = price(hasRetail, "retailPrice", "售价");
      // A split price is demanded just for lines the order marks as split. For the others 0 is
      // stored, even if the request sent a price.
      in.splitPrice = line.split ? price(hasSplit, "splitPrice", "拆零售价") : 0;
      // One of the two is enough to lift the requirement: a Chinese-medicine store or a
      // Chinese-medicine drug. Dates that are sent have still passed the format check above.
      if (!chinese && !line.chineseMedicine) {
        if (in.batchNo.empty()) refuse(at + "生产批号不能为空");
        if (in.startTime.empty()) refuse(at + "生产日期不能为空");
        if (in.endTime.empty()) refuse(at + "有效日期不能为空");
      }
      // stockInNum in thousandths of stockInUnit, as the order line keeps counts.
      in.stockInNum = *quantity / (*ledger::perUnit(units, in.stockInUnit) / ledger::kQuantityScale);
      // Pushed before the check for failed lines, so that those also reach the second pass and
      // have their result recorded and their amount set to 0.
      booked.push_back({line.id, in});
      if (in.checkResult == 0) continue;

      documents::Line dl;
      // batchId stays 0, which tells documents::write() to open newBatch. The prices are filled in
      // twice, here for the batch and below for the document line, and have to agree.
      dl.newBatch.goodsId = line.goodsId;
      dl.newBatch.batchNo = in.batchNo;
      dl.newBatch.productionDate = in.startTime;
      dl.newBatch.expiryDate = in.endTime;
      dl.newBatch.purchasePrice = in.purchasePrice;
      dl.newBatch.retailPrice = in.retailPrice;
      dl.newBatch.splitPrice = in.splitPrice;
      dl.sourceId = line.id;
      dl.unit = in.stockInUnit;
      dl.quantity = *quantity;
      dl.purchasePrice = in.purchasePrice;
      dl.retailPrice = in.retailPrice;
      dl.splitPrice = in.splitPrice;
      // One package per code: what a code's package holds is the record's unit.
      const std::int64_t pack = *ledger::perUnit(units, units.unit.empty() ? units.minUnit : units.unit);
      // The set joins the codes known from the order with those in the request. A code that
      // appears in both is added to the batch once instead of being sent twice to the ledger.
      std::set<std::string> codes;
      for (const auto& c : deliveredCodes(db, line.id)) codes.insert(c);
      for (const auto& c : item.value("traceCodeList", Json::array())) {
        // An entry may be an object with traceCode or a plain string. Anything else becomes an
        // empty code, which the length check below then refuses.
        std::string code = c.is_object() ? textOf(c, "traceCode") : c.is_string() ? c.get<std::string>() : "";
        if (code.size() < 20 || code.size() > 64) refuse(at + "追溯码格式错误");
        codes.insert(code);
      }
      for (const auto& c : codes) dl.traceCodes.push_back({c, pack});
      doc.lines.push_back(std::move(dl));
    }
    // The line ids in seen belong to the order and are distinct, so equal sizes mean the request
    // covers the whole order. Two lines sent for an order of three are refused, because the order
    // cannot be stocked in a second time to add the third.
    if (seen.size() != order->lines.size()) refuse("入库明细与采购单不符，请刷新后重试");
    // The acceptance dialog's rule: codes pulled from the upstream bill are the delivered packages,
    // each scanned before the goods are booked (an unscanned one would never reach the batch).
    if (db.query("SELECT 1 FROM purchase_trace_code WHERE order_id = ? AND status = 0 LIMIT 1", {orderId})
            .next())
      refuse("请先点「追溯码」拉取并扫码，仍有未拉取或未扫码的追溯码");
    if (doc.lines.empty()) refuse("没有验收合格的药品，不能入库");
    // What is payable follows what was accepted: each line's amount becomes its accepted count at its
    // accepted price (nothing for a failed line), and the order's amount their sum.
    std::int64_t accepted = 0;
    // Runs after the checks on all lines, since the amounts follow the accepted result. With one
    // line accepted at 1200 fen, one failed and one accepted at 800 fen, the lines get 1200, 0 and
    // 800 and the order 2000. These updates overwrite the ordered amounts in total_price.
    for (const auto& [lineId, in] : booked) {
      purchasing::recordLineStockIn(db, orderId, lineId, in);
      std::int64_t amount = 0;
      if (in.checkResult != 0) {
        auto fen = purchasing::lineAmount(ledger::unitsOf(db, orderLines[lineId]->goodsId), in.stockInUnit,
                                          in.stockInNum, in.purchasePrice);
        if (!fen) refuse("入库数量格式错误");
        amount = *fen;
      }
      // The order's amount is a running total again, at the accepted prices.
      const auto sum = Fields::addFen(accepted, amount);
      if (!sum) refuse("单据金额过大");
      accepted = *sum;
      db.run("UPDATE purchase_order_line SET total_price = ? WHERE id = ?", {amount, lineId});
    }
    db.run("UPDATE purchase_order SET total_price = ? WHERE id = ?", {accepted, orderId});
    // The goods enter stock here, after the order rows are updated. If the ledger refuses a batch
    // or a trace code, the order's new amounts and its mark are undone too.
    auto written = documents::write(db, doc);
    return ok(Json{{"id", written.id}, {"stockInCode", written.code}}, "保存成功");
  });
}

// The filters both record pages share, as SQL on stock_document d.
struct ListQuery {
  std::string where;
  std::vector<svc::Value> args;
  // Each condition is put after an AND, so where must already hold a first condition. The values
  // have to be given in the order of the question marks in the condition, because they are bound
  // by position.
  void add(const std::string& condition, std::vector<svc::Value> values) {
    where += " AND " + condition;
    for (auto& v : values) args.push_back(std::move(v));
  }
};

// There are three outcomes: an empty text means no filter, a day is the filter, and nullopt means
// the caller must answer with a format error.
std::optional<std::string> dayOf(const std::string& s) {
  if (s.empty()) return std::string();
  return calendarDay(s);
}

// The text of a type code in its dictionary.
std::string typeName(svc::Db& db, const char* dict, const std::string& code) {
  // A code the dictionary does not hold gives an empty name, so the document is still shown.
  auto q = db.query("SELECT text FROM dict_items WHERE family = 'general' AND code = ? AND value = ?",
                    {std::string(dict), code});
  return q.next() ? q.text(0) : "";
}

// Short numeric codes go out as JSON numbers, so "1001" becomes 1001; others stay text. Fewer than
// 10 digits is well within what stoll can read.
Json typeJson(const std::string& code) {
  return allDigits(code) && code.size() < 10 ? Json(std::stoll(code)) : Json(code);
}

// The columns of a document's header row, as headerJson() reads them.
const char* const kHeaderColumns =
    "d.id, d.code, d.type, d.supplier_id, d.supplier_name, d.link_code, d.holder_type, d.holder_id, "
    "d.holder_name, d.user_id, d.user_name, d.purchase_total, d.retail_total, d.line_count, d.created_at, "
    "d.audited_at, d.invoice_no, d.remark";

// A document's header as the record pages read it (StockInDocument / StockOutDocument).
Json headerJson(const svc::Query& r, bool in, const std::string& typeText) {
  // The numbers are positions in kHeaderColumns, from 0 for d.id to 17 for d.remark. A column
  // inserted in the middle of that list shifts those after it and has to be followed here; adding
  // one at the end does not. Supplier and user can be NULL and then go out as null instead of 0.
  auto optionalId = [&](int col) { return r.isNull(col) ? Json(nullptr) : Json(r.integer(col)); };
  return {
      {"id", r.integer(0)},
      {in ? "stockInCode" : "stockOutCode", r.text(1)},
      {"type", typeJson(r.text(2))},
      {"typeName", typeText},
      {"supplierId", optionalId(3)},
      {"supplierName", r.text(4)},
      {"linkCode", r.text(5)},
      {"pharmacyWarehouseType", r.integer(6)},
      {"pharmacyWarehouseId", r.integer(7)},
      {"pharmacyWarehouseName", r.text(8)},
      {"pharmacyName", r.text(8)},
      {"userId", optionalId(9)},
      {"createBy", optionalId(9)},
      {"userName", r.text(10)},
      {"createdByName", r.text(10)},
      {"price", fenJson(r.integer(11))},
      {"purchasePriceTotal", fenJson(r.integer(11))},
      {"retailPriceTotal", fenJson(r.integer(12))},
      {"projectInfo", r.integer(13)},
      {"createdAt", r.text(14)},
      {"auditorTime", r.text(15)},
      {"invoiceNo", r.text(16)},
      {"remark", r.text(17)},
  };
}

// Serves both directions; the flag picks the direction condition, the parameter and field names
// and the dictionary. The filters build one WHERE text that the count and the page query share, so
// the total fits the list.
Response recordPage(App& app, const Request& req, const Identity& who, bool in) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  svc::Db& db = app.store().db();
  ListQuery q;
  // The caller's institution and store come from the identity and not from the request. The
  // filters added below are joined with AND, so they can narrow this scope but not widen it.
  q.where = "d.merchant_id = ? AND d.store_id = ? AND d.direction = ?";
  q.args = {who.merchantId, who.storeId, std::string(in ? "in" : "out")};
  auto value = [&](const char* name) {
    std::string v = req.queryValue(name);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    // For a value of nothing but spaces the loop has already emptied it, and min() turns the npos
    // of the search into 0, so substr() gets a valid position.
    return v.substr(std::min(v.size(), v.find_first_not_of(' ')));
  };
  if (std::string t = value("pharmacyWarehouseType"); !t.empty()) {
    if (t != "1" && t != "2") return badRequest("药房仓库类型错误");
    q.add("d.holder_type = ?", {std::stoll(t)});
  }
  if (std::string id = value("pharmacyWarehouseId"); !id.empty()) {
    // Any number of 18 digits fits a 64-bit integer, so stoll() cannot throw on what passes this
    // check.
    if (!allDigits(id) || id.size() > 18) return badRequest("药房参数错误");
    q.add("d.holder_id = ?", {std::stoll(id)});
  }
  // instr() finds the text anywhere in the code and gives % and _ no special meaning, unlike LIKE.
  if (std::string code = value(in ? "stockInCode" : "stockOutCode"); !code.empty())
    q.add("instr(d.code, ?) > 0", {code});
  if (std::string link = value("linkCode"); !link.empty()) q.add("instr(d.link_code, ?) > 0", {link});
  // receiptNo (a link from another page): the document itself or the one it was written for.
  if (std::string receipt = value("receiptNo"); !receipt.empty())
    q.add("(d.code = ? OR d.link_code = ?)", {receipt, receipt});
  if (std::string type = value("type"); !type.empty()) {
    // The stock-in page sends the RKFS item's dictId, the stock-out page the CKFS value.
    std::string code = type;
    // The number is first looked up as a dictionary id. If no RKFS item has that id, it is used as
    // the type code itself, so a request with the plain code can work as well.
    if (in && allDigits(type) && type.size() < 18) {
      auto d = db.query("SELECT value FROM dict_items WHERE id = ? AND family = 'general' AND code = 'RKFS'",
                        {std::stoll(type)});
      if (d.next()) code = d.text(0);
    }
    q.add("d.type = ?", {code});
  }
  // Digits may be a user's id or part of a name, so both are searched; other text can match a name
  // alone.
  if (std::string user = value(in ? "createBy" : "createdByName"); !user.empty()) {
    if (allDigits(user) && user.size() < 18)
      q.add("(d.user_id = ? OR instr(d.user_name, ?) > 0)", {std::stoll(user), user});
    else
      q.add("instr(d.user_name, ?) > 0", {user});
  }
  // EXISTS keeps a document to one row even when several of its lines match. A join would repeat
  // it and raise the total.
  if (std::string name = value("projectName"); !name.empty())
    q.add(
        "EXISTS (SELECT 1 FROM stock_document_line l WHERE l.document_id = d.id AND "
        "(instr(l.project_name, ?) > 0 OR instr(l.project_code, ?) > 0))",
        {name, name});
  auto from = dayOf(value("startTime")), to = dayOf(value("endTime"));
  if (!from || !to) return badRequest("日期格式错误");
  // Comparing the first ten characters makes both ends of the range inclusive. With the whole
  // text, a document written during the end day would sort after the bare date and be left out.
  if (!from->empty()) q.add("substr(d.created_at, 1, 10) >= ?", {*from});
  if (!to->empty()) q.add("substr(d.created_at, 1, 10) <= ?", {*to});

  std::int64_t total = 0;
  {
    auto c = db.query("SELECT count(*) FROM stock_document d WHERE " + q.where, q.args);
    if (c.next()) total = c.integer(0);
  }
  // A copy is extended because the two LIMIT values belong to the page query alone and must come
  // last, after those of the filters.
  auto args = q.args;
  args.push_back(paging->pageSize);
  args.push_back(paging->offset());
  // The id settles the order of documents with the same time. Without it such rows could change
  // places between requests and be repeated or skipped when paging.
  auto r = db.query(std::string("SELECT ") + kHeaderColumns + " FROM stock_document d WHERE " + q.where +
                        " ORDER BY d.created_at DESC, d.id DESC LIMIT ? OFFSET ?",
                    args);
  Json list = Json::array();
  std::map<std::string, std::string> names;
  const char* dict = in ? "RKFS" : "CKFS";
  while (r.next()) {
    const std::string type = r.text(2);
    // Names are kept by type while the page is built, so a type that appears on many rows is
    // looked up once.
    if (!names.count(type)) names[type] = typeName(db, dict, type);
    list.push_back(headerJson(r, in, names[type]));
  }
  return ok(Json{{"list", list}, {"total", total}});
}

Response stockInPage(App& app, const Request& req, const Identity& who) {
  return recordPage(app, req, who, true);
}
Response stockOutPage(App& app, const Request& req, const Identity& who) {
  return recordPage(app, req, who, false);
}

// One document with its lines (those whose name or code holds the condition, when one is given).
Response recordDetail(App& app, const Request& req, const Identity& who, bool in) {
  auto id = queryId(req, "id");
  if (!id || *id <= 0) return badRequest("请选择单据");
  const std::string condition = req.queryValue("condition");
  if (condition.size() > 200) return badRequest("查询条件过长");
  svc::Db& db = app.store().db();
  Json doc;
  std::string type;
  {
    // A document of another institution, store or direction gives the same 404 as one that does
    // not exist.
    auto r = db.query(std::string("SELECT ") + kHeaderColumns +
                          " FROM stock_document d WHERE d.id = ? AND d.merchant_id = ? AND "
                          "d.store_id = ? AND d.direction = ?",
                      {*id, who.merchantId, who.storeId, std::string(in ? "in" : "out")});
    if (!r.next()) return fail(404, "单据不存在");
    type = r.text(2);
    doc = headerJson(r, in, typeName(db, in ? "RKFS" : "CKFS", type));
  }
  Json lines = Json::array();
  // The condition is bound three times: for the test that lets every line through when none was
  // given, then for the name and for the code. If no line matches, the header is still returned
  // with an empty list.
  auto l = db.query(
      "SELECT l.id, l.source_id, l.batch_id, l.goods_id, l.project_code, l.project_name, l.project_type, "
      "l.spec, "
      "l.approval, l.enterprise, l.unit, l.quantity, l.purchase_price, l.retail_price, l.split_price, "
      "l.purchase_total, l.retail_total, l.batch_no, l.production_date, l.expiry_date FROM "
      "stock_document_line l "
      "WHERE l.document_id = ? AND (? = '' OR instr(l.project_name, ?) > 0 OR instr(l.project_code, ?) > 0) "
      "ORDER BY l.line_no",
      {*id, condition, condition, condition});
  // Units are read from the drug record by goods id and kept, since several lines can move batches
  // of the same drug.
  std::map<std::int64_t, ledger::Units> unitsOf;
  while (l.next()) {
    const std::int64_t goodsId = l.integer(3);
    if (!unitsOf.count(goodsId)) unitsOf[goodsId] = ledger::unitsOf(db, goodsId);
    const ledger::Units& u = unitsOf[goodsId];
    const std::string lineUnit = l.text(10);
    const std::int64_t quantity = l.integer(11);
    // The quantity is stored in base units and turned back into the line's own unit. If countIn()
    // cannot do that for the unit, the count is given in the smallest unit instead.
    Json count = ledger::countIn(u, quantity, lineUnit).value_or(ledger::minUnitCount(quantity));
    Json line = {
        {"id", l.integer(0)},
        {"inventoryId", l.integer(2)},
        {"projectId", goodsId},
        {"projectCode", l.text(4)},
        {"projectName", l.text(5)},
        {"projectType", l.text(6)},
        {"spec", l.text(7)},
        {"approval", l.text(8)},
        {"enterprise", l.text(9)},
        {"unit", u.unit},
        {"minUnit", u.minUnit},
        {"maxUnit", u.maxUnit},
        {"minConversion", u.minConversion},
        {"maxConversion", u.maxConversion},
        {"purchasePrice", ledger::priceJson(l.integer(12))},
        {"retailPrice", ledger::priceJson(l.integer(13))},
        {"splitPrice", ledger::priceJson(l.integer(14))},
        {"totalPrice", fenJson(l.integer(15))},
        {"purchasePriceTotal", fenJson(l.integer(15))},
        {"retailPriceTotal", fenJson(l.integer(16))},
        {"batchNo", l.text(17)},
        {"startTime", l.text(18)},
        {"endTime", l.text(19)},
    };
    const std::string text = ledger::quantityText(u, quantity);
    if (in) {
      line["sourceId"] = l.isNull(1) ? Json(nullptr) : Json(l.integer(1));
      line["stockInUnit"] = lineUnit;
      line["stockInNum"] = count;
      line["stockInNumStr"] = text;
      Json codes = Json::array();
      // The codes are read through the line's batch, not from the document, so the list shows what
      // the batch holds at the time of the request.
      auto c = db.query(
          "SELECT trace_code, num, created_at FROM inventory_trace_code WHERE batch_id = ? ORDER BY "
          "trace_code",
          {l.integer(2)});
      while (c.next())
        codes.push_back({{"traceCode", c.text(0)},
                         {"num", ledger::minUnitCount(c.integer(1))},
                         {"createdAt", c.text(2)}});
      line["traceCodeList"] = codes;
    } else {
      line["num"] = count;
      line["numStr"] = text;
    }
    lines.push_back(std::move(line));
  }
  doc[in ? "productList" : "projectList"] = lines;
  return ok(doc);
}

Response stockInDetail(App& app, const Request& req, const Identity& who) {
  return recordDetail(app, req, who, true);
}
Response stockOutDetail(App& app, const Request& req, const Identity& who) {
  return recordDetail(app, req, who, false);
}

}  // namespace

// The routes set who may call; the limits to the caller's institution and store are in the
// handlers' queries. A new route on these documents needs the same conditions in its own handler.
void documentsRoutes(App& app, svc::Router& r) {
  const std::string g = "/goods-api/v1";
  route(r, app, "GET", g + "/code/get", Access::User, documentNo);
  route(r, app, "POST", g + "/stock/in/save", purchasePages(), saveStockIn);
  route(r, app, "GET", g + "/stock/in/page", Access::User, stockInPage);
  route(r, app, "GET", g + "/stock/in/detail", Access::User, stockInDetail);
  route(r, app, "GET", g + "/stock/out/page", Access::User, stockOutPage);
  route(r, app, "GET", g + "/stock/out/detail", Access::User, stockOutDetail);
}

}  // namespace business

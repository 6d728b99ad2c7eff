// The order lists of a stay (the order panels of both stations, the lab and checkup pages and the
// batch execution page) and one order's detail, with the area's routes. A list answers up to a
// thousand rows, written as JSON text while they are read.
#include <algorithm>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "orders/order_parts.h"
#include "orders/orders.h"
#include "ward/row_text.h"
#include "ward/ward.h"

namespace business::orders {

namespace {

using svc::fail;

bool present(const Json& o, const char* name) {
  return o.contains(name) && !o[name].is_null() && o[name] != "";
}

// A count kept in thousandths, or a price in ten-thousandths of a yuan, as the number the answers
// carry: whole when it is one, else its decimals without trailing zeros (1500 -> 1.5).
std::string decimalText(std::int64_t v, std::int64_t scale, int digits) {
  std::string out = v < 0 ? "-" : "";
  const std::int64_t a = v < 0 ? -v : v;
  out += std::to_string(a / scale);
  std::int64_t rest = a % scale;
  if (rest == 0) return out;
  std::string decimals = std::to_string(rest);
  decimals.insert(0, static_cast<std::size_t>(digits) - decimals.size(), '0');
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  return out + "." + decimals;
}

// An order row: columns 0 to 33 the order's, 34 to 36 its stay's, 37 to 45 its batch and drug
// record (none for services and free texts).
constexpr const char* kOrderSelect =
    "SELECT o.id, o.order_no, o.admission_id, o.order_type, o.order_mode, o.order_sub_type, o.inventory_id, "
    "o.goods_id, o.service_id, o.pharmacy_id, o.executive_dept_id, o.order_name, o.spec, o.finance_type, "
    "o.finance_type_name, o.project_type, o.project_type_name, o.administration, o.approach, o.group_no, "
    "o.skin, o.skin_result, o.entrust, o.status, o.count, o.count_unit, o.unit_price, o.order_source, "
    "o.start_time, o.stop_time, o.submit_name, o.created_name, o.created_at, o.updated_at, "
    "a.inpatient_no, a.patient_id, a.id, "
    "b.batch_no, b.quantity, json_extract(g.body, '$.enterprise'), g.unit, g.min_unit, g.max_unit, "
    "g.min_conversion, g.max_conversion, b.expiry_date "
    "FROM medical_orders o JOIN admissions a ON a.id = o.admission_id "
    "LEFT JOIN inventory_batch b ON b.id = o.inventory_id LEFT JOIN goods g ON g.id = o.goods_id ";

// An order as the lists and the detail answer it. What its life cycle adds (processing, audit,
// checks, executions) is left out until it exists: the readers take every member as optional.
void writeOrder(RowText& t, const svc::Query& q) {
  t.beginObject();
  t.integer("id", q.integer(0));
  t.textAt("orderNo", q, 1);
  t.integer("admissionId", q.integer(2));
  t.textAt("inpatientNo", q, 34);
  t.idTextAt("patientId", q, 35);
  t.integer("orderType", q.integer(3));
  t.integer("orderMode", q.integer(4));
  t.textAt("orderSubType", q, 5);
  t.integerAt("inventoryId", q, 6);
  if (!q.isNull(7))
    t.integer("projectId", q.integer(7));
  else
    t.integerAt("projectId", q, 8);
  t.integerAt("pharmacyId", q, 9);
  t.integerAt("executiveDeptId", q, 10);
  t.textAt("orderName", q, 11);
  t.textAt("projectName", q, 11);
  t.textAt("spec", q, 12);
  t.textAt("financeType", q, 13);
  t.textAt("financeTypeName", q, 14);
  t.textAt("projectType", q, 15);
  t.textAt("projectTypeName", q, 16);
  // The usage as its JSON text, an empty object as none.
  t.text("administration", q.view(17) == "{}" ? std::string_view() : q.view(17));
  t.textAt("approach", q, 18);
  t.integerAt("groupNo", q, 19);
  t.integer("skin", q.integer(20));
  t.integerAt("skinResult", q, 21);
  t.textAt("entrust", q, 22);
  t.integer("status", q.integer(23));
  const std::int64_t count = q.integer(24);
  const std::string countText = decimalText(count, 1000, 3);
  const bool counted = q.integer(3) != kText;
  if (counted)
    t.raw("count", countText);
  else
    t.null("count");
  t.textAt("countUnit", q, 25);
  t.text("totalQuantity", counted ? countText + q.text(25) : std::string());
  const std::string price = decimalText(q.integer(26), 10000, 4);
  t.raw("price", price);
  // count × price, in fen rounded half up.
  const __int128 tenMillionths = static_cast<__int128>(count) * q.integer(26);
  t.raw("totalPrice", decimalText(static_cast<std::int64_t>((tenMillionths + 50000) / 100000), 100, 2));
  t.integer("orderSource", q.integer(27));
  t.textAt("startTime", q, 28);
  t.textAt("stopTime", q, 29);
  t.textAt("createDoctor", q, 31);
  t.textAt("submitDoctor", q, 30);
  t.textAt("createdAt", q, 32);
  t.textAt("batchNo", q, 37);
  t.textAt("expiryDate", q, 45);
  t.textAt("enterprise", q, 39);
  if (!q.isNull(38)) {
    ledger::Units u;
    u.unit = q.text(40);
    u.minUnit = q.text(41);
    u.maxUnit = q.isNull(42) ? "" : q.text(42);
    u.minConversion = q.integer(43);
    u.maxConversion = q.isNull(44) ? 1 : q.integer(44);
    t.text("inventoryBookNumStr", ledger::quantityText(u, q.integer(38)));
  } else {
    t.text("inventoryBookNumStr", "");
  }
  t.endObject();
}

struct Filter {
  std::string where;
  std::vector<svc::Value> args;
  bool none = false;  // a state no order is in yet: the list is empty
};

// The stay (admissionId, else its inpatientNo: the batch page names the patient by its stay's
// number) and the panels' and the batch page's filters, each left out when empty; no mode (or 0)
// is every mode.
std::variant<Filter, Response> filterOf(App& app, const Json& body, const Identity& who) {
  Fields f(body);
  Filter out;
  out.where = "WHERE a.merchant_id = ? AND a.store_id = ? ";
  out.args = {who.merchantId, who.storeId};
  if (present(body, "admissionId")) {
    out.where += "AND o.admission_id = ? ";
    out.args.emplace_back(f.id("admissionId", "请选择患者"));
  } else if (present(body, "inpatientNo")) {
    const std::string number = f.text("inpatientNo", nullptr, 32, "住院号不正确");
    auto q = app.store().db().query(
        "SELECT id FROM admissions WHERE inpatient_no = ? AND merchant_id = ? AND store_id = ?",
        {number, who.merchantId, who.storeId});
    out.where += "AND o.admission_id = ? ";
    out.args.emplace_back(q.next() ? q.integer(0) : std::int64_t{0});
  } else {
    f.fail("请选择患者");
  }
  if (present(body, "orderMode")) {
    const std::int64_t mode = f.integer("orderMode", "医嘱类型不正确", 0, 2);
    if (mode != 0) {
      out.where += "AND o.order_mode = ? ";
      out.args.emplace_back(mode);
    }
  }
  if (present(body, "orderSubType")) {
    out.where += "AND o.order_sub_type = ? ";
    out.args.emplace_back(f.text("orderSubType", nullptr, 16, "医嘱分类不正确"));
  }
  if (present(body, "orderType")) {
    out.where += "AND o.order_type = ? ";
    out.args.emplace_back(f.integer("orderType", "医嘱类别不正确", 1, 4));
  }
  // A finance class by its value or its name (the nursing orders are matched by the name).
  if (present(body, "financeType")) {
    const std::string finance = f.text("financeType", nullptr, 64, "财务分类不正确");
    out.where += "AND (o.finance_type = ? OR o.finance_type_name = ?) ";
    out.args.insert(out.args.end(), {finance, finance});
  }
  if (present(body, "approach")) {
    out.where += "AND o.approach = ? ";
    out.args.emplace_back(f.text("approach", nullptr, 64, "给药途径不正确"));
  }
  // The batch page's execution codes are order states, but for 8 执行中 (and the status 99 待退药),
  // which follow from executions that do not exist yet.
  for (const char* name : {"status", "executeStatus"})
    if (present(body, name)) {
      const std::int64_t s = f.integer(name, "状态不正确", 0, 999);
      if (s > 7) {
        out.none = true;
      } else {
        out.where += "AND o.status = ? ";
        out.args.emplace_back(s);
      }
    }
  if (present(body, "orderName")) {
    std::string name = f.text("orderName", nullptr, 64, "项目名称过长");
    out.where += "AND o.order_name LIKE ? ESCAPE '\\' ";
    out.args.emplace_back(svc::likePattern(name));
  }
  f.day("executeDate", "执行日期格式不正确");
  if (auto e = f.error()) return *e;
  return out;
}

Response orderPage(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  auto paging = stationPaging(*body);
  if (auto* e = std::get_if<Response>(&paging)) return *e;
  const svc::Paging& pg = std::get<svc::Paging>(paging);
  auto filter = filterOf(app, *body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  Filter& fl = std::get<Filter>(filter);
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  std::int64_t total = 0;
  if (!fl.none) {
    auto count = db.query(
        "SELECT count(*) FROM medical_orders o JOIN admissions a ON a.id = o.admission_id " + fl.where,
        fl.args);
    count.next();
    total = count.integer(0);
  }
  std::string text = "{\"list\":";
  text.reserve(static_cast<std::size_t>(std::min<std::int64_t>(total, pg.pageSize)) * 1200 + 64);
  RowText t(text);
  t.beginArray();
  if (pg.offset() < total) {
    std::vector<svc::Value> args = fl.args;
    args.emplace_back(pg.pageSize);
    args.emplace_back(pg.offset());
    auto q = db.query(std::string(kOrderSelect) + fl.where + "ORDER BY o.id LIMIT ? OFFSET ?", args);
    while (q.next()) writeOrder(t, q);
  }
  t.endArray();
  text += ",\"total\":" + std::to_string(total) + "}";
  return svc::okText(text);
}

Response pageDoctorOrderList(App& app, const Request& req, const Identity& who) {
  return orderPage(app, req, who);
}
Response pageNursingOrderList(App& app, const Request& req, const Identity& who) {
  return orderPage(app, req, who);
}

// One order with the reason of its rejection (remark; none until orders are audited).
Response orderDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("医嘱编号错误");
  svc::Db& db = app.store().db();
  auto q = db.query(std::string(kOrderSelect) + "WHERE o.id = ? AND a.merchant_id = ? AND a.store_id = ?",
                    {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "医嘱不存在");
  std::string text;
  RowText t(text);
  writeOrder(t, q);
  text.pop_back();
  text += ",\"remark\":\"\"}";
  return svc::okText(text);
}

Response createDoctorOrder(App& app, const Request& req, const Identity& who) {
  return createOrders(app, req, who);
}
Response createNursingOrder(App& app, const Request& req, const Identity& who) {
  return createOrders(app, req, who);
}

}  // namespace

}  // namespace business::orders

namespace business {

void ordersRoutes(App& app, svc::Router& r) {
  const std::string doctor = "/inpatient-api/v1/inpatient/doctorStation";
  const std::string nurse = "/inpatient-api/v1/inpatient/nursingStation/order";
  // The doctor family opens with the doctor station's grant or a lab or checkup report page's
  // (they write and read through it); the nursing family with the nursing station's.
  route(r, app, "POST", doctor + "/createOrder", doctorPages(), orders::createDoctorOrder);
  route(r, app, "POST", nurse + "/createOrder", nursingPages(), orders::createNursingOrder);
  // The lists are reads sent as POSTs; the batch execution page reads the doctor family's.
  Rule doctorLists = doctorPages();
  doctorLists.pages.push_back("/nurse-m/batch-execution");
  route(r, app, "POST", doctor + "/pageOrderList", doctorLists, orders::pageDoctorOrderList);
  route(r, app, "POST", nurse + "/pageOrderList", nursingPages(), orders::pageNursingOrderList);
  route(r, app, "GET", doctor + "/orderDetail/:id", Access::User, orders::orderDetail);
  route(r, app, "GET", nurse + "/orderDetail/:id", Access::User, orders::orderDetail);
}

}  // namespace business

// The order lists of a stay (the order panels of both stations, the lab and checkup pages and the
// batch execution page) and one order's detail, with the area's routes. A list answers up to a
// thousand rows, written as JSON text while they are read.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "fields.h"
#include "helpers.h"
#include "kept_pages.h"
#include "ledger.h"
#include "orders/order_life.h"
#include "orders/order_parts.h"
#include "orders/orders.h"
#include "row_text.h"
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

// An order row: the order's columns; its batch is read once per answer (ItemTexts).
constexpr const char* kOrderSelect =
    "SELECT o.id, o.order_no, o.order_type, o.order_mode, o.order_sub_type, o.inventory_id, o.goods_id, "
    "o.service_id, o.order_name, o.spec, o.finance_type, o.finance_type_name, o.project_type, "
    "o.project_type_name, o.administration, o.group_no, o.skin, o.skin_result, o.entrust, o.status, o.count, "
    "o.count_unit, o.unit_price, o.order_source, o.start_time, o.stop_time, o.submit_name, o.created_name "
    ", o.verify_name, o.verify_time, o.reject_remark, o.first_process_time, o.first_process_name, "
    "o.stop_name, "
    "o.skin_time, o.skin_name, json_extract(o.administration, '$.days') "
    "FROM medical_orders o ";

// The batch texts of the rows of one answer, read once per batch: a thousand orders name a few
// batches, and the maker is kept in the drug record's body.
struct ItemTexts {
  struct Batch {
    std::string batchNo, maker, stock;
  };
  svc::Db& db;
  std::map<std::int64_t, Batch> batches;

  const Batch& batch(std::int64_t id) {
    auto it = batches.find(id);
    if (it != batches.end()) return it->second;
    Batch b;
    auto q = db.query(
        "SELECT b.batch_no, b.quantity, coalesce(json_extract(g.body, '$.enterprise'), ''), g.unit, "
        "g.min_unit, "
        "g.max_unit, g.min_conversion, g.max_conversion FROM inventory_batch b JOIN goods g ON g.id = "
        "b.goods_id "
        "WHERE b.id = ?",
        {id});
    if (q.next()) {
      ledger::Units u;
      u.unit = q.text(3);
      u.minUnit = q.text(4);
      u.maxUnit = q.isNull(5) ? "" : q.text(5);
      u.minConversion = q.integer(6);
      u.maxConversion = q.isNull(7) ? 1 : q.integer(7);
      b = {q.text(0), q.text(2), ledger::quantityText(u, q.integer(1))};
    }
    return batches.emplace(id, std::move(b)).first->second;
  }
};

// An order as the lists and the detail answer it. What its life cycle adds (processing, audit,
// checks, executions) is left out until it exists: the readers take every member as optional.
void writeOrder(RowText& t, const svc::Query& q, ItemTexts& items) {
  t.beginObject();
  t.integer("id", q.integer(0));
  t.textAt("orderNo", q, 1);
  t.integer("orderType", q.integer(2));
  t.integer("orderMode", q.integer(3));
  t.textAt("orderSubType", q, 4);
  t.integerAt("inventoryId", q, 5);
  if (!q.isNull(6))
    t.integer("projectId", q.integer(6));
  else
    t.integerAt("projectId", q, 7);
  t.textAt("orderName", q, 8);
  t.textAt("projectName", q, 8);
  t.textAt("spec", q, 9);
  t.textAt("financeType", q, 10);
  t.textAt("financeTypeName", q, 11);
  t.textAt("projectType", q, 12);
  t.textAt("projectTypeName", q, 13);
  // The usage as its JSON text, an empty object as none.
  t.text("administration", q.view(14) == "{}" ? std::string_view() : q.view(14));
  t.integerAt("groupNo", q, 15);
  t.integer("skin", q.integer(16));
  t.integerAt("skinResult", q, 17);
  t.textAt("entrust", q, 18);
  t.integer("status", q.integer(19));
  // The count with its unit (6支); the usage holds the count as a number.
  t.text("totalQuantity",
         q.integer(2) != kText ? decimalText(q.integer(20), 1000, 3) + q.text(21) : std::string());
  t.raw("price", decimalText(q.integer(22), 10000, 4));
  t.integer("orderSource", q.integer(23));
  t.textAt("startTime", q, 24);
  t.textAt("stopTime", q, 25);
  t.textAt("submitDoctor", q, 26);
  t.textAt("createDoctor", q, 27);
  static const ItemTexts::Batch kNone;
  const ItemTexts::Batch& b = q.isNull(5) ? kNone : items.batch(q.integer(5));
  t.text("batchNo", b.batchNo);
  t.text("enterprise", b.maker);
  t.text("inventoryBookNumStr", b.stock);
  writeLifeMembers(t, q);
  t.endObject();
}

struct Filter {
  std::string where;
  std::vector<svc::Value> args;
  bool none = false;  // nothing can match (another institution's stay, a state no order is in yet)
};

// The stay (admissionId; else patientId, which the batch page fills with its tree node's id, the
// stay's, beside the stay's inpatientNo; else the inpatientNo alone) and the panels' and the batch
// page's filters, each left out when empty; no mode (or 0) is every mode.
std::variant<Filter, Response> filterOf(App& app, const Json& body, const Identity& who) {
  Fields f(body);
  Filter out;
  // The stay is the institution's; its orders are then read by the stay alone.
  std::optional<std::int64_t> stay;
  const char* stayField = present(body, "admissionId") ? "admissionId"
                          : present(body, "patientId") ? "patientId"
                                                       : nullptr;
  if (stayField != nullptr) {
    stay = f.id(stayField, "请选择患者");
    auto q = app.store().db().query(
        "SELECT inpatient_no FROM admissions WHERE id = ? AND merchant_id = ? AND store_id = ?",
        {*stay, who.merchantId, who.storeId});
    // An inpatient number sent beside the stay names that stay, or nothing matches.
    if (!q.next() ||
        (present(body, "inpatientNo") && f.text("inpatientNo", nullptr, 32, "住院号不正确") != q.text(0)))
      out.none = true;
  } else if (present(body, "inpatientNo")) {
    const std::string number = f.text("inpatientNo", nullptr, 32, "住院号不正确");
    auto q = app.store().db().query(
        "SELECT id FROM admissions WHERE inpatient_no = ? AND merchant_id = ? AND store_id = ?",
        {number, who.merchantId, who.storeId});
    if (q.next())
      stay = q.integer(0);
    else
      out.none = true;
  } else {
    f.fail("请选择患者");
  }
  out.where = "WHERE o.admission_id = ? ";
  out.where += "AND o.void_time IS NULL ";  // a voided order is kept but in no list
  out.args = {stay.value_or(0)};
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
  // An order state; the batch page's 99 待退药 is none (the execution-coded list reads it).
  if (present(body, "status")) {
    const std::int64_t s = f.integer("status", "状态不正确", 0, 999);
    if (s > kStopped) {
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

// Smaller pages are cheap to read again.
constexpr std::int64_t kKeptPageSize = 100;

Response orderPage(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  auto paging = stationPaging(*body);
  if (auto* e = std::get_if<Response>(&paging)) return *e;
  const svc::Paging& pg = std::get<svc::Paging>(paging);
  // The batch execution page's codes select executions, not orders.
  if (present(*body, "executeStatus")) return executionCodedList(app, *body, who, pg);
  auto filter = filterOf(app, *body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  Filter& fl = std::get<Filter>(filter);
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  thread_local KeptPages kept;
  const bool keepable = !fl.none && pg.pageSize >= kKeptPageSize;
  KeptPages::Stamp stamp;
  std::string key;
  if (keepable) {
    stamp = db.version();  // the transaction's first read: the stamp of the snapshot read below
    key = pageKey("orders", fl.where, fl.args, pg);
    if (auto page = kept.find(db, key, stamp)) return sharedAnswer(std::move(page));
  }
  std::int64_t total = 0;
  if (!fl.none) {
    auto count = db.query(
        "SELECT count(*) FROM medical_orders o JOIN admissions a ON a.id = o.admission_id " + fl.where,
        fl.args);
    count.next();
    total = count.integer(0);
  }
  // The envelope written around the rows in place: the answer is near a megabyte, and wrapping it
  // afterwards would copy it once more.
  std::string text = "{\"code\":200,\"message\":\"操作成功\",\"result\":{\"list\":";
  text.reserve(static_cast<std::size_t>(std::min<std::int64_t>(total, pg.pageSize)) * 900 + 128);
  RowText t(text);
  t.beginArray();
  if (pg.offset() < total) {
    std::vector<svc::Value> args = fl.args;
    args.emplace_back(pg.pageSize);
    args.emplace_back(pg.offset());
    auto q = db.query(std::string(kOrderSelect) + fl.where + "ORDER BY o.id LIMIT ? OFFSET ?", args);
    ItemTexts items{db, {}};
    while (q.next()) writeOrder(t, q, items);
  }
  t.endArray();
  text += ",\"total\":" + std::to_string(total) + "}}";
  if (keepable) return keptAnswer(kept, db, std::move(key), stamp, std::move(text));
  Response answer;
  answer.body = std::move(text);
  return answer;
}

Response pageDoctorOrderList(App& app, const Request& req, const Identity& who) {
  return orderPage(app, req, who);
}
Response pageNursingOrderList(App& app, const Request& req, const Identity& who) {
  return orderPage(app, req, who);
}

// One order with the reason of its rejection (remark).
Response orderDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("医嘱编号错误");
  svc::Db& db = app.store().db();
  auto q = db.query(std::string(kOrderSelect) +
                        "JOIN admissions a ON a.id = o.admission_id WHERE o.id = ? AND a.merchant_id = ? AND "
                        "a.store_id = ?",
                    {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "医嘱不存在");
  std::string text;
  RowText t(text);
  ItemTexts items{db, {}};
  writeOrder(t, q, items);
  return svc::okText(text);
}

Response createDoctorOrder(App& app, const Request& req, const Identity& who) {
  return createOrders(app, req, who);
}
Response createNursingOrder(App& app, const Request& req, const Identity& who) {
  return createOrders(app, req, who);
}

}  // namespace

// The execution list's and the life cycle's readers of the lists' rows and filters.
std::variant<OrderWhere, Response> orderWhere(App& app, Json body, const Identity& who) {
  body.erase("status");
  body.erase("executeStatus");
  auto filter = filterOf(app, body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  Filter& f = std::get<Filter>(filter);
  return OrderWhere{std::move(f.where), std::move(f.args), f.none};
}

std::string orderSelect(const std::string& extra) {
  std::string sql = kOrderSelect;
  sql.insert(sql.rfind("FROM medical_orders o"), extra);
  return sql;
}

void writeOrderList(svc::Db& db, const std::string& sql, const std::vector<svc::Value>& args,
                    std::string& out, const std::function<void(std::string&, const svc::Query&)>& more) {
  ItemTexts items{db, {}};
  auto q = db.query(sql, args);
  bool first = true;
  while (q.next()) {
    if (!first) out += ',';
    first = false;
    RowText t(out);
    writeOrder(t, q, items);
    if (more) {
      out.pop_back();
      more(out, q);
      out += '}';
    }
  }
}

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
  orders::lifeRoutes(app, r, doctor, nurse);
  orders::changeRoutes(app, r, doctor, nurse);
  orders::execRoutes(app, r, nurse);
}

}  // namespace business

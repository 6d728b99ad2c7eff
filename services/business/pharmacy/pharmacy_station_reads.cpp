// The reads of the inpatient pharmacy station: the ward tree of the stays with work on a tab (orders
// waiting for the pharmacy's audit, or the day's executions waiting for preparation or for
// dispensing), and a stay's rows of each: its drug and consumable orders at the audit, its
// executions of the day with their batch, units, packages and the codes scanned. A drug the patient
// brings (自备药品) never comes to the pharmacy.
#include <algorithm>
#include <functional>

#include "fields.h"
#include "helpers.h"
#include "kept_pages.h"
#include "orders/order_life.h"
#include "orders/order_parts.h"
#include "pharmacy/pharmacy.h"
#include "pharmacy/pharmacy_station.h"
#include "row_text.h"
#include "rules.h"
#include "ward/ward.h"

namespace business::station {

std::optional<std::int64_t> executionBase(const ledger::Units& u, std::int64_t quantity,
                                          const std::string& countUnit) {
  const auto per = ledger::perUnit(u, countUnit);
  if (!per) return std::nullopt;
  const __int128 base = static_cast<__int128>(quantity) * *per;
  return static_cast<std::int64_t>((base + ledger::kQuantityScale - 1) / ledger::kQuantityScale);
}

std::int64_t packagesOf(const ledger::Units& u, std::int64_t base) {
  const std::int64_t package = ledger::perUnit(u, u.unit).value_or(ledger::kQuantityScale);
  return package <= 0 ? 0 : (base + package - 1) / package;
}

namespace {

// The pharmacy's part of an order: a drug or consumable from stock, not one the patient brings.
constexpr const char* kPharmacyOrder =
    "o.order_type IN (1, 2) AND o.entrust <> '自备药品' AND o.void_time IS NULL";

// More stays than one list asks for (the station asks for one at a time).
constexpr std::size_t kMostStays = 200;

bool present(const Json& body, const char* name) {
  return body.contains(name) && !body[name].is_null() && body[name] != "";
}

// The pharmacy asked for: an id, or 0 for every pharmacy of the institution.
std::int64_t pharmacyOf(Fields& f, const Json& body) {
  return present(body, "pharmacyId") ? f.id("pharmacyId", "药房不正确") : 0;
}

// The day of the executions: executeDate, else today.
std::string dayOf(Fields& f, const char* name) {
  std::string day = f.day(name, "执行日期格式不正确");
  return day.empty() ? nowText().substr(0, 10) : day;
}

// The execution states of the preparation and dispensing tabs.
std::int64_t executeStatusOf(Fields& f) {
  return f.integer("executeStatus", "执行状态不正确", orders::kExecDispatch, orders::kExecDispense);
}

// The stays of the ward tree with work on the tab, grouped by ward: [{wardId, wardName, children}].
Response tree(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  Fields f(*body);
  bool audit = false;
  if (present(*body, "isWaitAudit")) {
    const Json& v = (*body)["isWaitAudit"];
    if (v.is_boolean())
      audit = v.get<bool>();
    else
      audit = f.integer("isWaitAudit", "参数类型错误", 0, 1) == 1;
  }
  const std::int64_t pharmacy = pharmacyOf(f, *body);
  std::int64_t status = 0;
  std::string day;
  if (!audit) {
    if (!present(*body, "executeStatus")) f.fail("执行状态不正确");
    status = executeStatusOf(f);
    day = dayOf(f, "executeDate");
  }
  if (auto e = f.error()) return *e;
  std::string narrow = "AND a.inpatient_status = 1 ";
  std::vector<svc::Value> args;
  if (audit) {
    narrow +=
        std::string(
            "AND EXISTS (SELECT 1 FROM medical_orders o WHERE o.status = 2 AND o.admission_id = a.id AND ") +
        kPharmacyOrder + " AND (? = 0 OR o.pharmacy_id = ?)) ";
    args = {pharmacy, pharmacy};
  } else {
    narrow += std::string(
                  "AND EXISTS (SELECT 1 FROM order_executions e JOIN medical_orders o ON o.id = e.order_id "
                  "WHERE e.admission_id = a.id AND e.execute_date = ? AND e.status = ? AND e.cancelled_at IS "
                  "NULL AND ") +
              kPharmacyOrder + " AND (? = 0 OR o.pharmacy_id = ?)) ";
    args = {day, status, pharmacy, pharmacy};
  }
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  // The pharmacist's screen reloads the tree while nothing changes, and every stay of the ward is a
  // full row: the text is kept for the next reads of the same snapshot on this connection, per
  // caller (whose grants decide the rows' ID numbers) and body.
  thread_local KeptPages kept;
  const KeptPages::Stamp stamp = db.version();  // the transaction's first read
  std::string key = "pharmacyTree";
  for (std::int64_t part : {who.merchantId, who.storeId, who.userId}) key += '\0' + std::to_string(part);
  key += '\0' + body->dump();
  if (auto page = kept.find(db, key, stamp)) return sharedAnswer(std::move(page));
  std::string text;
  RowText t(text);
  t.beginArray();
  std::optional<std::int64_t> ward;
  auto refused =
      writeStationRows(app, db, who, *body, narrow, args, t, [&](std::int64_t id, std::string_view name) {
        if (ward == id) return;
        if (ward) {
          t.endArray();
          t.endObject();
        }
        ward = id;
        t.beginObject();
        if (id == 0)
          t.null("wardId");
        else
          t.integer("wardId", id);
        t.text("wardName", name);
        t.beginArray("children");
      });
  if (refused) return *refused;
  if (ward) {
    t.endArray();
    t.endObject();
  }
  t.endArray();
  return keptAnswer(kept, db, std::move(key), stamp, svc::okText(text).body);
}

// The stays of a list body: admissionId, one id or a list of them (the station asks for one).
std::vector<std::int64_t> staysOf(Fields& f, const Json& body) {
  std::vector<std::int64_t> stays;
  const Json& v = body.contains("admissionId") ? body["admissionId"] : Json();
  if (v.is_array()) {
    if (v.size() > kMostStays) f.fail("患者过多");
    for (const auto& e : v) {
      auto id = svc::asInt(e);
      if (!id || *id <= 0) {
        f.fail("请选择患者");
        return {};
      }
      if (std::find(stays.begin(), stays.end(), *id) == stays.end()) stays.push_back(*id);
    }
  } else if (present(body, "admissionId")) {
    stays.push_back(f.id("admissionId", "请选择患者"));
  }
  if (stays.empty() && !f.failed()) f.fail("请选择患者");
  return stays;
}

// The columns the station's rows read after the order's and the life cycle's.
constexpr int kExtra = orders::kLifeColumn + orders::kLifeColumnCount;

// A member appended to a row whose closing brace the list's writer took off.
void textMember(std::string& out, const char* key, const svc::Query& q, int col) {
  out += ',';
  RowText(out).text(key, q.view(col));
}
void rawMember(std::string& out, const char* key, std::string_view json) {
  out += ',';
  RowText(out).raw(key, json);
}

// The audit of the order: the pharmacist (read as checkDoctor) and its time, and the pharmacy.
constexpr const char* kAuditColumns = ", o.audit_name, o.audit_time, o.pharmacy_id ";
void writeAudit(std::string& out, const svc::Query& q) {
  textMember(out, "pharmacist", q, kExtra);
  textMember(out, "auditTime", q, kExtra + 1);
  rawMember(out, "pharmacyId", q.isNull(kExtra + 2) ? "null" : std::to_string(q.integer(kExtra + 2)));
}

// A list answer {list, total} of the stays' rows, in one read: for each stay the panels' filters of
// the body (mode, type, route) with the stay's id, then the statement of the order's select with
// `columns`, `joins`, the filters' where and `where` (its values, those `args` gives for the stay,
// after the filters'), whose rows gain the members of `more`. A faulty filter answers.
Response stayLists(App& app, const Identity& who, const std::vector<std::int64_t>& stays, Json filters,
                   const char* columns, const std::string& joins, const std::string& where,
                   const std::function<std::vector<svc::Value>(std::int64_t stay)>& args,
                   const std::function<void(std::string&, const svc::Query&)>& more) {
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  std::string text = "{\"code\":200,\"message\":\"操作成功\",\"result\":{\"list\":[";
  std::int64_t total = 0;
  std::string rows;
  for (std::int64_t stay : stays) {
    filters["admissionId"] = stay;
    auto filter = orders::orderWhere(app, filters, who);
    if (auto* e = std::get_if<Response>(&filter)) return *e;
    const orders::OrderWhere& w = std::get<orders::OrderWhere>(filter);
    if (w.none) continue;
    std::vector<svc::Value> all = w.args;
    for (svc::Value& v : args(stay)) all.push_back(std::move(v));
    all.emplace_back(kMostStationPageSize);
    rows.clear();
    std::string sql = orders::orderSelect(columns);
    sql.append(joins).append(w.where).append(where).append(" LIMIT ?");
    orders::writeOrderList(db, sql, all, rows, [&](std::string& out, const svc::Query& q) {
      ++total;
      more(out, q);
    });
    if (rows.empty()) continue;
    if (text.back() != '[') text += ',';
    text += rows;
  }
  text += "],\"total\":" + std::to_string(total) + "}}";
  Response answer;
  answer.body = std::move(text);
  return answer;
}

// The orders of the stay at the audit: those waiting (2) and those the pharmacy rejected (3), or
// the state asked for; with the panels' filters of mode, type and route.
Response orderDetail(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  Fields f(*body);
  const std::vector<std::int64_t> stays = staysOf(f, *body);
  std::optional<std::int64_t> status;
  if (present(*body, "status")) status = f.integer("status", "状态不正确", 0, 7);
  if (auto e = f.error()) return *e;
  Json filters = *body;
  filters.erase("status");
  std::string where = std::string("AND ") + kPharmacyOrder + " ";
  std::vector<svc::Value> args;
  if (status) {
    where += "AND o.status = ? ";
    args.emplace_back(*status);
  } else {
    where += "AND (o.status = 2 OR (o.status = 3 AND o.audit_time IS NOT NULL)) ";
  }
  return stayLists(
      app, who, stays, std::move(filters), kAuditColumns, "", where + "ORDER BY o.id",
      [&](std::int64_t) { return args; }, writeAudit);
}

// The execution's columns: its id, state, day, quantity and unit; the drug record's units and
// maker; whether the batch is coded; the preparation with its codes.
constexpr const char* kExecutionColumns =
    ", o.audit_name, o.audit_time, o.pharmacy_id, e.id, e.status, e.execute_date, e.quantity, e.count_unit, "
    "g.unit, g.min_unit, coalesce(g.max_unit, ''), g.min_conversion, coalesce(g.max_conversion, 1), "
    "EXISTS (SELECT 1 FROM inventory_trace_code c WHERE c.batch_id = o.inventory_id), "
    "coalesce(d.trace_codes, '[]'), d.dispatcher_name, d.dispatch_date, "
    "coalesce(json_extract(g.body, '$.enterprise'), '') ";

void writeExecution(std::string& out, const svc::Query& q) {
  writeAudit(out, q);
  const int c = kExtra + 3;
  ledger::Units u;
  u.unit = q.text(c + 5);
  u.minUnit = q.text(c + 6);
  u.maxUnit = q.text(c + 7);
  u.minConversion = q.integer(c + 8);
  u.maxConversion = q.integer(c + 9);
  const bool coded = q.integer(c + 10) != 0;
  const std::int64_t base = executionBase(u, q.integer(c + 3), q.text(c + 4)).value_or(0);
  const std::int64_t packages = packagesOf(u, base);
  rawMember(out, "executeId", std::to_string(q.integer(c)));
  rawMember(out, "executeStatus", std::to_string(q.integer(c + 1)));
  textMember(out, "executeDate", q, c + 2);
  out += ',';
  RowText(out).text("quantity", ledger::countJson(q.integer(c + 3)).dump() + q.text(c + 4));
  textMember(out, "manufacturer", q, c + 14);
  textMember(out, "retailUnit", q, c + 5);
  textMember(out, "minUnit", q, c + 6);
  textMember(out, "warehousingUnit", q, c + 7);
  rawMember(out, "hasTraceCode", coded ? "1" : "0");
  rawMember(out, "collectAmount", std::to_string(packages));
  rawMember(out, "collectCodes", std::to_string(coded ? packages : 0));
  rawMember(out, "traceCodes", q.view(c + 11));
  textMember(out, "dispatcherName", q, c + 12);
  textMember(out, "dispatchDate", q, c + 13);
}

// The executions of the stay on the day at the tab's state (101 待调配, 102 待发药), of the pharmacy
// when one is asked for, with the panels' filters of mode, type and route.
Response dispenseDetail(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  Fields f(*body);
  const std::vector<std::int64_t> stays = staysOf(f, *body);
  if (!present(*body, "executeStatus")) f.fail("执行状态不正确");
  const std::int64_t status = executeStatusOf(f);
  const std::string day = dayOf(f, "executeDate");
  const std::int64_t pharmacy = pharmacyOf(f, *body);
  if (auto e = f.error()) return *e;
  Json filters = *body;
  for (const char* name : {"status", "executeStatus", "executeDate"}) filters.erase(name);
  return stayLists(
      app, who, stays, std::move(filters), kExecutionColumns,
      "JOIN order_executions e ON e.order_id = o.id JOIN goods g ON g.id = o.goods_id "
      "LEFT JOIN inpatient_dispatch d ON d.execution_id = e.id ",
      std::string("AND ") + kPharmacyOrder +
          " AND e.admission_id = ? AND e.execute_date = ? AND e.status = ? AND e.cancelled_at IS "
          "NULL AND (? = 0 OR o.pharmacy_id = ?) ORDER BY e.order_id",
      [&](std::int64_t stay) {
        return std::vector<svc::Value>{stay, day, status, pharmacy, pharmacy};
      },
      writeExecution);
}

}  // namespace

void readRoutes(App& app, svc::Router& r, const std::string& prefix) {
  // Reads sent as POSTs (their filters are a body), opened by the station's grant.
  route(r, app, "POST", prefix + "/treePharmacyStation", stationPages(), tree);
  route(r, app, "POST", prefix + "/orderDetail", stationPages(), orderDetail);
  route(r, app, "POST", prefix + "/dispenseDetail", stationPages(), dispenseDetail);
}

}  // namespace business::station

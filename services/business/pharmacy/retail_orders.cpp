// Retail orders: the sales an outside dispensing system recorded, which the details page brings in
// from the local DRG view service in batches, and the upload of chosen rows' trace codes (retail
// orders and the pharmacy's own dispensing) to the traceability platform as sold.
//
// One id space for the upload: an outpatient dispensing detail row is its number, an inpatient
// one "I" followed by its number, a retail order "R" followed by its number, so a list may name
// rows of all three.
#include <set>
#include <string>
#include <vector>

#include "fields.h"
#include "helpers.h"
#include "pharmacy/dispense_rows.h"
#include "pharmacy/pharmacy.h"
#include "rules.h"
#include "stock/codetrust.h"

namespace business {

namespace {

constexpr std::size_t kBatchOrders = 100;
constexpr std::size_t kOrderBytes = 8192;
constexpr const char* kRetailPrefix = "R";

// A retail order's codes go to the traceability platform once: 未上传 to 已上传.
const Lifecycle& retailLife() {
  static const Lifecycle table("零售订单", {{0, "未上传"}, {1, "已上传"}}, {{"上传", {0}, 1}});
  return table;
}

// The codes of an order's traceCodes text: comma-separated entries, each a code before an optional
// "*" (the count of pieces); blanks around are dropped, empty entries skipped.
std::vector<std::string> codesOf(const std::string& text) {
  std::vector<std::string> codes;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    entry = entry.substr(0, entry.find('*'));
    const auto a = entry.find_first_not_of(" \t"), b = entry.find_last_not_of(" \t");
    if (a != std::string::npos) codes.push_back(entry.substr(a, b - a + 1));
    start = end + 1;
  }
  return codes;
}

// A bill time as the service gives it, [year, month, day, hour?, minute?, second?] or the text
// "YYYY-MM-DD HH:mm:ss", as that text; nullopt when it names no time of the calendar.
std::optional<std::string> billTimeOf(const Json& v) {
  if (v.is_string()) {
    std::string t = v.get<std::string>();
    if (calendarDateTime(t)) return t;
    if (calendarDate(t)) return t + " 00:00:00";
    return std::nullopt;
  }
  if (!v.is_array() || v.size() < 3 || v.size() > 7) return std::nullopt;
  std::int64_t parts[6] = {0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < v.size() && i < 6; ++i) {
    auto n = svc::asInt(v[i]);
    if (!n || *n < 0 || *n > 9999) return std::nullopt;
    parts[i] = *n;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                static_cast<long long>(parts[0]), static_cast<long long>(parts[1]),
                static_cast<long long>(parts[2]), static_cast<long long>(parts[3]),
                static_cast<long long>(parts[4]), static_cast<long long>(parts[5]));
  if (!calendarDateTime(text)) return std::nullopt;
  return std::string(text);
}

std::string sourceOf(const std::string& s) { return s == "chs" || s == "his" ? s : "local"; }

struct RetailOrder {
  std::string orderId, userName, userTel, billType, physicType, doctor, dispenser, source, codes, billTime;
  std::int64_t dispenseStatus = 0;
  Json body;
};

// One order of a batch, checked; the 400 message names it by its place ("第3条，...").
RetailOrder readOrder(const Json& order, std::size_t index) {
  const std::string at = "第" + std::to_string(index + 1) + "条，";
  if (!order.is_object()) refuse(at + "参数类型错误");
  if (order.dump().size() > kOrderBytes) refuse(at + "订单内容过长");
  Fields f(order);
  RetailOrder o;
  o.orderId = f.text("id", "订单编号不能为空", 64, "订单编号过长");
  o.userName = f.text("userName", nullptr, 64);
  o.userTel = f.text("userTel", nullptr, 32);
  o.billType = f.text("billType", nullptr, 64);
  o.physicType = f.text("physicType", nullptr, 64);
  o.doctor = f.text("medicDoctor", nullptr, 64);
  o.dispenser = f.text("medicDispenser", nullptr, 64);
  o.source = sourceOf(f.text("source", nullptr, 16));
  o.codes = f.text("traceCodes", nullptr, 4096, "追溯码过多");
  if (f.has("dispenseStatus")) o.dispenseStatus = f.integer("dispenseStatus", "发药状态错误", 0, 9);
  if (auto m = f.message()) refuse(at + *m);
  for (const std::string& c : codesOf(o.codes))
    if (c.size() < 20 || c.size() > 64 || !allDigits(c))
      refuse(std::string(at).append("追溯码格式错误：").append(c));
  auto time = billTimeOf(order.value("billTime", Json()));
  if (!time) refuse(at + "单据时间格式错误");
  o.billTime = *time;
  o.body = order;
  return o;
}

// saveCodeTrace: up to 100 orders as the service gave them, each stored once per institution by its
// id (a batch sent again updates them; an uploaded order stays uploaded).
Response saveCodeTrace(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const Json list = f.list("list");
  if (auto e = f.error()) return *e;
  if (list.empty()) return badRequest("没有要保存的数据");
  if (list.size() > kBatchOrders) return badRequest("每批最多保存100条数据");
  return writeTransaction(app.store(), "保存成功", [&](svc::Db& db) {
    const std::string now = nowText();
    for (std::size_t i = 0; i < list.size(); ++i) {
      const RetailOrder o = readOrder(list[i], i);
      db.run(
          "INSERT INTO retail_orders (merchant_id, store_id, order_id, user_name, user_tel, bill_type, "
          "physic_type, medic_doctor, medic_dispenser, source, trace_codes, bill_time, dispense_status, "
          "body, saved_by, saved_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
          "ON CONFLICT (store_id, order_id) DO UPDATE SET user_name = excluded.user_name, "
          "user_tel = excluded.user_tel, bill_type = excluded.bill_type, physic_type = excluded.physic_type, "
          "medic_doctor = excluded.medic_doctor, medic_dispenser = excluded.medic_dispenser, "
          "source = excluded.source, trace_codes = excluded.trace_codes, bill_time = excluded.bill_time, "
          "dispense_status = excluded.dispense_status, body = excluded.body, saved_by = excluded.saved_by, "
          "saved_at = excluded.saved_at",
          {who.merchantId, who.storeId, o.orderId, o.userName, o.userTel, o.billType, o.physicType, o.doctor,
           o.dispenser, o.source, o.codes, o.billTime, o.dispenseStatus, o.body.dump(), who.userId, now});
    }
  });
}

Json billTimeList(const std::string& t) {
  Json parts = Json::array();
  for (std::size_t at : {0, 5, 8, 11, 14, 17}) parts.push_back(std::stoll(t.substr(at, at == 0 ? 4 : 2)));
  return parts;
}

// The stored orders with the filters of the details page: they are outpatient sales without a
// pharmacy, item or class of this system, so a filter on one of those finds none of them.
Response retailPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  auto parsed = dispense::readDetailQuery(app, req, who);
  if (auto* r = std::get_if<Response>(&parsed)) return *r;
  const auto& q = std::get<dispense::DetailQuery>(parsed);
  std::string where = "WHERE merchant_id = ? AND store_id = ?";
  std::vector<svc::Value> args = {q.merchantId, q.storeId};
  if (q.pharmacyId || q.visitType == "2" || q.classFilter || !q.code.empty()) where += " AND 0";
  if (q.dispenseStatus) {
    where += " AND dispense_status = ?";
    args.emplace_back(*q.dispenseStatus);
  }
  if (q.uploadStatus) {
    where += " AND status = ?";
    args.emplace_back(*q.uploadStatus);
  }
  if (!q.source.empty()) {
    where += " AND source = ?";
    args.emplace_back(q.source);
  }
  if (!q.startDate.empty()) {
    where += " AND bill_time >= ?";
    args.emplace_back(q.startDate);
  }
  if (!q.endDate.empty()) {
    where += " AND bill_time < date(?, '+1 day')";
    args.emplace_back(q.endDate);
  }
  if (!q.keyword.empty()) {
    where +=
        " AND (instr(user_name, ?) > 0 OR instr(bill_type, ?) > 0 OR instr(order_id, ?) > 0 OR "
        "instr(user_tel, ?) > 0)";
    for (int i = 0; i < 4; ++i) args.emplace_back(q.keyword);
  }
  svc::Db& db = app.store().db();
  ReadTransaction snapshot(db);
  auto count = db.query("SELECT count(*) FROM retail_orders " + where, args);
  count.next();
  Json result = svc::pageResult(Json::array(), count.integer(0));
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  auto rows = db.query(
      "SELECT id, order_id, user_name, user_tel, bill_type, physic_type, medic_doctor, medic_dispenser, "
      "source, trace_codes, bill_time, dispense_status, status FROM retail_orders " +
          where + " ORDER BY bill_time DESC, id DESC LIMIT ? OFFSET ?",
      args);
  while (rows.next())
    result["list"].push_back({{"id", kRetailPrefix + std::to_string(rows.integer(0))},
                              {"orderId", rows.text(1)},
                              {"userName", rows.text(2)},
                              {"userTel", rows.text(3)},
                              {"billType", rows.text(4)},
                              {"physicType", rows.text(5)},
                              {"medicDoctor", rows.text(6)},
                              {"medicDispenser", rows.text(7)},
                              {"source", rows.text(8)},
                              {"traceCodes", rows.text(9)},
                              {"billTime", billTimeList(rows.text(10))},
                              {"dispenseStatus", rows.integer(11)},
                              {"status", rows.integer(12)}});
  return svc::ok(result);
}

// upload: the chosen rows' codes go to the platform as sold by the institution, and the rows are
// 已上传. A dispensing row reports the codes its line still holds; a return is not a sale. All or
// nothing: a row without codes, a row already 已上传 (its sale is reported once; the refusal says
// how many of the chosen are), or the platform refusing, uploads none: the page's "成功上传 N 条"
// stays true.
Response uploadRetail(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const Json ids = f.list("ids");
  if (auto e = f.error()) return *e;
  if (ids.empty()) return badRequest("请选择要上传的数据");
  if (ids.size() > Fields::kMostLines) return badRequest("上传数据过多");
  std::vector<std::int64_t> details, inpatient, retail;
  for (const auto& v : ids) {
    const std::string id = svc::asText(v);
    const bool isRetail = id.rfind(kRetailPrefix, 0) == 0;
    const bool isInpatient = id.rfind(dispense::kInpatientPrefix, 0) == 0;
    const std::string digits = isRetail || isInpatient ? id.substr(1) : id;
    if (digits.empty() || digits.size() > 18 || !allDigits(digits)) return badRequest("上传的数据不存在");
    (isRetail ? retail : isInpatient ? inpatient : details).push_back(std::stoll(digits));
  }
  return writeTransaction(app.store(), "上传成功", [&](svc::Db& db) {
    std::vector<std::string> codes;
    std::set<std::string> seen;
    std::int64_t uploaded = 0;
    auto take = [&](const std::vector<std::string>& list, const std::string& name) {
      if (list.empty()) refuse(name + "没有追溯码，不能上传");
      for (const auto& c : list)
        if (seen.insert(c).second) codes.push_back(c);
    };
    for (std::int64_t id : details) {
      auto q = db.query(
          "SELECT d.status, l.project_name, l.charge_line_id, d.upload_status FROM dispense_details d "
          "JOIN dispense_lines l ON l.id = d.line_id WHERE d.id = ? AND d.merchant_id = ? AND d.store_id = ?",
          {id, who.merchantId, who.storeId});
      if (!q.next()) refuse("上传的数据不存在", 404);
      if (q.integer(0) != 1) refuse(q.text(1) + "为退药记录，不能上传");
      uploaded += q.integer(3);
      std::vector<std::string> list;
      auto c = db.query(
          "SELECT trace_code FROM charge_trace_codes WHERE line_id = ? AND return_flag = 0 ORDER BY id",
          {q.integer(2)});
      while (c.next()) list.push_back(c.text(0));
      take(list, q.text(1));
    }
    for (std::int64_t id : inpatient) {
      auto q = db.query(
          "SELECT status, project_name, trace_codes, upload_status FROM inpatient_dispense_details WHERE id "
          "= ? AND "
          "merchant_id = ? AND store_id = ?",
          {id, who.merchantId, who.storeId});
      if (!q.next()) refuse("上传的数据不存在", 404);
      if (q.integer(0) != 1) refuse(q.text(1) + "为退药记录，不能上传");
      uploaded += q.integer(3);
      take(dispense::inpatientCodes(q.text(2)), q.text(1));
    }
    for (std::int64_t id : retail) {
      auto q = db.query(
          "SELECT trace_codes, user_name, status FROM retail_orders WHERE id = ? AND merchant_id = ? AND "
          "store_id = "
          "?",
          {id, who.merchantId, who.storeId});
      if (!q.next()) refuse("上传的数据不存在", 404);
      if (!retailLife().allows("上传", q.integer(2))) ++uploaded;
      take(codesOf(q.text(0)), "订单" + (q.text(1).empty() ? std::string() : "（" + q.text(1) + "）"));
    }
    if (uploaded > 0)
      refuse("所选数据中有 " + std::to_string(uploaded) + " 条已上传，不能重复上传，请取消勾选后再上传");
    auto reported = codetrust::reportSale(db, who.storeId, codes);
    if (!reported.ok) refuse(reported.message);
    const std::string now = nowText();
    for (std::int64_t id : details)
      db.run("UPDATE dispense_details SET upload_status = 1 WHERE id = ?", {id});
    for (std::int64_t id : inpatient)
      db.run("UPDATE inpatient_dispense_details SET upload_status = 1 WHERE id = ?", {id});
    for (std::int64_t id : retail)
      db.run("UPDATE retail_orders SET status = ?, uploaded_by = ?, uploaded_at = ? WHERE id = ?",
             {retailLife().to("上传"), who.userId, now, id});
  });
}

}  // namespace

SchemaSteps retailOrdersSchema() {
  return {
      // The retail orders brought in from the DRG view service, one per institution and order id,
      // with the order as it came; the upload state of the pharmacy's own dispensing rows; and the
      // platform stand-in's record of the codes reported as sold.
      {31, R"(
CREATE TABLE retail_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  order_id TEXT NOT NULL CHECK (length(order_id) BETWEEN 1 AND 64),
  user_name TEXT NOT NULL DEFAULT '',
  user_tel TEXT NOT NULL DEFAULT '',
  bill_type TEXT NOT NULL DEFAULT '',
  physic_type TEXT NOT NULL DEFAULT '',
  medic_doctor TEXT NOT NULL DEFAULT '',
  medic_dispenser TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL CHECK (source IN ('local', 'his', 'chs')),
  trace_codes TEXT NOT NULL DEFAULT '',
  bill_time TEXT NOT NULL,
  dispense_status INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0 CHECK (status IN (0, 1)),
  body TEXT NOT NULL CHECK (json_valid(body)),
  saved_by INTEGER NOT NULL,
  saved_at TEXT NOT NULL,
  uploaded_by INTEGER,
  uploaded_at TEXT,
  UNIQUE (store_id, order_id)
);
CREATE INDEX retail_orders_list ON retail_orders (merchant_id, store_id, bill_time);
ALTER TABLE dispense_details ADD COLUMN upload_status INTEGER NOT NULL DEFAULT 0 CHECK (upload_status IN (0, 1));
CREATE TABLE codetrust_sale (
  trace_code TEXT PRIMARY KEY,
  store_id INTEGER NOT NULL,
  reported_at TEXT NOT NULL
);
)"},
  };
}

void retailOrderRoutes(App& app, svc::Router& r) {
  const std::string u = "/dispense-api/v1/uploadRetail";
  const Rule details = pages({"/pharmacy-m/dispensing/details"});
  route(r, app, "GET", u + "/page", Access::User, retailPage);
  route(r, app, "POST", u + "/saveCodeTrace", details, saveCodeTrace);
  route(r, app, "POST", u + "/upload", details, uploadRetail);
}

}  // namespace business

// The executions of the orders: a temporary order at 4 has one; a long-term order has one a day
// from its start day until it is stopped, made when its day is first listed (the nurse's day list
// of excOrderList) and at most two days ahead, as far as the day picker of the check dialog goes.
// The nurse processes them (100 to 101 for drugs and consumables, which go on to the pharmacy, or
// to 105), and the first processing moves the order from 4 to 5; a service's processing books its
// fee line. The execution list also answers the check dialog's check and stopped tabs (order
// states) and an order's execution record; the batch execution page lists a stay's executions by
// its own codes, and its tree the stays that have some.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "fields.h"
#include "helpers.h"
#include "inpatient/inpatient.h"
#include "kept_pages.h"
#include "orders/order_life.h"
#include "orders/orders.h"
#include "row_text.h"
#include "rules.h"
#include "ward/ward.h"

namespace business::orders {

namespace {

// The life cycle's members of a list row, from kLifeColumn on (see order_parts.h).
constexpr int kVerifyName = kLifeColumn + 0, kVerifyTime = kLifeColumn + 1, kRejectRemark = kLifeColumn + 2,
              kFirstProcessTime = kLifeColumn + 3, kFirstProcessName = kLifeColumn + 4,
              kStopName = kLifeColumn + 5, kSkinTime = kLifeColumn + 6, kSkinName = kLifeColumn + 7,
              kDays = kLifeColumn + 8, kExecution = kLifeColumn + 9;
// kExecution: the execution's columns of the execution list, after the life cycle's.
static_assert(kExecution == kLifeColumn + kLifeColumnCount);

// The execution's columns and the unit price and amount of the fee line booked for it, when one is:
// a service's at processing, a drug's or consumable's at dispensing (through the dispensing detail
// that points at it).
constexpr const char* kExecutionColumns =
    ", e.id, e.status, e.execute_date, e.process_time, e.process_name, e.quantity, e.count_unit, "
    "coalesce((SELECT f.unit_price FROM inpatient_fee_lines f WHERE f.admission_id = e.admission_id AND "
    "f.execution_id = e.id AND f.source = 'execution' ORDER BY f.id LIMIT 1), "
    "(SELECT f.unit_price FROM inpatient_dispense_details d JOIN inpatient_fee_lines f ON f.id = "
    "d.fee_line_id WHERE d.execution_id = e.id ORDER BY d.id LIMIT 1)), "
    "coalesce((SELECT f.amount FROM inpatient_fee_lines f WHERE f.admission_id = e.admission_id AND "
    "f.execution_id = e.id AND f.source = 'execution' ORDER BY f.id LIMIT 1), "
    "(SELECT f.amount FROM inpatient_dispense_details d JOIN inpatient_fee_lines f ON f.id = "
    "d.fee_line_id WHERE d.execution_id = e.id ORDER BY d.id LIMIT 1)) ";
// The record's more: who prepared the execution, when it was dispensed, and the pharmacy and the
// pharmacist who dispensed it.
constexpr int kRecordColumn = kExecution + 9;
constexpr const char* kRecordColumns =
    ", (SELECT t.dispatcher_name FROM inpatient_dispatch t WHERE t.execution_id = e.id), "
    "(SELECT d.dispensed_at FROM inpatient_dispense_details d WHERE d.execution_id = e.id ORDER BY d.id "
    "LIMIT 1), "
    "(SELECT coalesce(json_extract(p.body, '$.pharmacyName'), '') || '/' || d.dispenser_name FROM "
    "inpatient_dispense_details d LEFT JOIN docs p ON p.kind = 'pharmacy' AND p.id = d.pharmacy_id WHERE "
    "d.execution_id = e.id ORDER BY d.id LIMIT 1) ";

const char* executeStateName(std::int64_t status) {
  static const char* const kNames[] = {"待处理", "待调配", "待发药", "待查对", "待执行", "已完成"};
  return status >= 100 && status <= 105 ? kNames[status - 100] : "";
}

// A price in ten-thousandths of a yuan or a count in thousandths as the number the answers carry.
std::string scaledText(std::int64_t v, std::int64_t scale) {
  if (v % scale == 0) return std::to_string(v / scale);
  return Json(static_cast<double>(v) / static_cast<double>(scale)).dump();
}

void member(std::string& out, const char* key) {
  out += ",\"";
  out += key;
  out += "\":";
}

void textMember(std::string& out, const char* key, const svc::Query& q, int col) {
  member(out, key);
  RowText(out).quoted(q.isNull(col) ? std::string_view() : q.view(col));
}

// The execution's members of a row: its id, state and day, the processing time and nurse (also as
// the record's processTime and processor), the checking nurse (checker), the quantity with its unit,
// and the booked fee line's unit price and amount (null when none is booked).
void writeExecution(std::string& out, const svc::Query& q) {
  const int c = kExecution;
  member(out, "executeId");
  out += std::to_string(q.integer(c));
  member(out, "executeStatus");
  out += std::to_string(q.integer(c + 1));
  textMember(out, "executeDate", q, c + 2);
  textMember(out, "executeTime", q, c + 3);
  textMember(out, "processTime", q, c + 3);
  textMember(out, "executeNurseName", q, c + 4);
  textMember(out, "processor", q, c + 4);
  textMember(out, "checker", q, kVerifyName);
  member(out, "quantity");
  RowText(out).quoted(scaledText(q.integer(c + 5), 1000) + q.text(c + 6));
  member(out, "unitPrice");
  out += q.isNull(c + 7) ? "null" : scaledText(q.integer(c + 7), 10000);
  member(out, "amount");
  out += q.isNull(c + 8) ? "null" : scaledText(q.integer(c + 8), 100);
}

// An execution of the record: the list's members and the preparation's and dispensing's.
void writeRecordExecution(std::string& out, const svc::Query& q) {
  writeExecution(out, q);
  textMember(out, "dispenser", q, kRecordColumn);
  textMember(out, "issueTime", q, kRecordColumn + 1);
  textMember(out, "department", q, kRecordColumn + 2);
}

}  // namespace

void writeLifeMembers(RowText& t, const svc::Query& q) {
  t.textAt("verifyNurse", q, kVerifyName);
  t.textAt("verifyTime", q, kVerifyTime);
  t.textAt("remark", q, kRejectRemark);
  t.textAt("firstProcessTime", q, kFirstProcessTime);
  t.textAt("firstProcessNurse", q, kFirstProcessName);
  t.textAt("stopDoctor", q, kStopName);
  t.textAt("skinTestTime", q, kSkinTime);
  t.textAt("skinTestNurse", q, kSkinName);
  if (!q.isNull(kDays)) t.text("days", q.view(kDays));
}

namespace {

// The orders (o, at 4 or 5 and not voided) that lack what makeExecutions makes for a day: a
// long-term order started by the day and not stopped before it, the day at most two days ahead of
// today, without the day's execution, or a temporary order at 4 without its one. Bound with
// lacksArgs.
constexpr const char* kLacksExecution =
    "((o.order_mode = 1 AND ? <= date(?, '+2 day') AND substr(o.start_time, 1, 10) <= ? "
    "AND (o.stop_time IS NULL OR substr(o.stop_time, 1, 10) >= ?) "
    "AND NOT EXISTS (SELECT 1 FROM order_executions x WHERE x.order_id = o.id AND x.execute_date = ?)) "
    "OR (o.order_mode = 2 AND o.status = 4 AND o.start_time IS NOT NULL "
    "AND NOT EXISTS (SELECT 1 FROM order_executions x WHERE x.order_id = o.id))) ";
void lacksArgs(std::vector<svc::Value>& args, const std::string& day) {
  args.insert(args.end(), {day, nowText().substr(0, 10), day, day, day});
}

// The batch execution page's codes select executions: 4 待处理 (still to process, of an order at 4
// or 5), 5 已处理 (processed and not finished: 101 to 104), 8 执行中 (104) and 6 已完成 (105). Its
// status choice under 6 filters the orders' states, and 99 待退药 the executions waiting for a
// return, which nothing makes yet.
constexpr std::int64_t kPageWaiting = 4, kPageProcessed = 5, kPageFinished = 6, kPageExecuting = 8,
                       kPageReturn = 99;
// The patients' execution lists a serving thread keeps (a ward's).
constexpr std::size_t kKeptPatients = 64;

// The condition on an execution (e) and its order (o) of a page code, nullptr for a code that is none.
const char* pageCodeWhere(std::int64_t code) {
  switch (code) {
    case kPageWaiting:
      return "e.status = 100 AND e.cancelled_at IS NULL AND o.status IN (4, 5) ";
    case kPageProcessed:
      return "e.status BETWEEN 101 AND 104 ";
    case kPageExecuting:
      return "e.status = 104 ";
    case kPageFinished:
      return "e.status = 105 ";
    default:
      return nullptr;
  }
}

}  // namespace

bool executionsMissing(svc::Db& db, std::int64_t admissionId, const std::string& day) {
  std::vector<svc::Value> args = {admissionId};
  lacksArgs(args, day);
  auto q = db.query(
      std::string("SELECT 1 FROM medical_orders o WHERE o.status IN (4, 5) AND o.admission_id = ? AND "
                  "o.void_time IS NULL AND ") +
          kLacksExecution + "LIMIT 1",
      args);
  return q.next();
}

void makeExecutions(svc::Db& db, std::int64_t admissionId, const std::string& day) {
  const std::string now = nowText(), today = now.substr(0, 10);
  // The day of a long-term order; OR IGNORE: two lists of one day make it once.
  db.run(
      "INSERT OR IGNORE INTO order_executions (order_id, admission_id, execute_date, status, quantity, "
      "count_unit, created_at) "
      "SELECT o.id, o.admission_id, ?2, 100, o.count, o.count_unit, ?4 FROM medical_orders o "
      "WHERE o.status IN (4, 5) AND o.admission_id = ?1 AND o.void_time IS NULL AND o.order_mode = 1 "
      "AND ?2 <= date(?3, '+2 day') AND substr(o.start_time, 1, 10) <= ?2 "
      "AND (o.stop_time IS NULL OR substr(o.stop_time, 1, 10) >= ?2)",
      {admissionId, day, today, now});
  // The one of a temporary order, on its start day or today, whichever is later.
  db.run(
      "INSERT OR IGNORE INTO order_executions (order_id, admission_id, execute_date, status, quantity, "
      "count_unit, created_at) "
      "SELECT o.id, o.admission_id, max(substr(o.start_time, 1, 10), ?2), 100, o.count, o.count_unit, ?3 "
      "FROM medical_orders o WHERE o.status = 4 AND o.admission_id = ?1 AND o.void_time IS NULL "
      "AND o.order_mode = 2 AND o.start_time IS NOT NULL "
      "AND NOT EXISTS (SELECT 1 FROM order_executions e WHERE e.order_id = o.id)",
      {admissionId, today, now});
}

// A stopped or voided order gives nothing more: what the pharmacy has not yet dispensed (processed
// at 101, prepared at 102: no stock has moved and no fee is booked) is cancelled with what waits
// for the nurse. A cancelled execution is back at 100 without its processing time (the nurse's
// processing and the preparation stay in the order's acts and the preparation's row).
void cancelExecutions(svc::Db& db, std::int64_t orderId, const std::string& now) {
  static const Lifecycle executions("执行",
                                    {{kExecWaiting, "待处理"},
                                     {kExecDispatch, "待调配"},
                                     {kExecDispense, "待发药"},
                                     {kExecVerify, "待查对"},
                                     {kExecExecute, "待执行"},
                                     {kExecDone, "已完成"}},
                                    {{"取消", {kExecWaiting, kExecDispatch, kExecDispense}, kExecWaiting}});
  db.run(R"sql(
      UPDATE order_executions SET status = ?, process_time = NULL, cancelled_at = ?
      WHERE order_id = ? AND status IN (SELECT value FROM json_each(?)) AND cancelled_at IS NULL)sql",
         {executions.to("取消"), now, orderId, executions.fromList("取消")});
}

namespace {

// The stays' days found with no execution missing, as of the stay's order generation and the date
// they were checked on (an order passes to 4, starts, stops or is voided: the generation moves; a
// new date lets a day two days ahead of it in). The day's list reads the stay's generation, one row,
// where the check walks the stay's orders and their executions. The whole map goes when it holds
// kCapacity entries.
class CompleteDays {
 public:
  bool holds(const std::string& key, std::int64_t generation) {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(key);
    return it != kept_.end() && it->second == generation;
  }
  void keep(const std::string& key, std::int64_t generation) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kCapacity) kept_.clear();
    kept_[key] = generation;
  }

 private:
  static constexpr std::size_t kCapacity = 4096;
  std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> kept_;
};
CompleteDays& completeDays() {
  static CompleteDays kept;
  return kept;
}

std::int64_t stayGeneration(svc::Db& db, std::int64_t admissionId) {
  auto q = db.query("SELECT n FROM order_stay_generation WHERE admission_id = ?", {admissionId});
  return q.next() ? q.integer(0) : 0;  // no order written since the table came: its first write makes 1
}

// Whether the stay's day may lack executions, read in the caller's read transaction: false when a
// check of the same generation and date found none missing, else the check, remembered when it
// finds none.
bool dayIncomplete(App& app, svc::Db& db, std::int64_t admissionId, const std::string& day) {
  const std::int64_t generation = stayGeneration(db, admissionId);
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(&app));
  for (const std::string& part : {std::to_string(admissionId), day, nowText().substr(0, 10)})
    key += ':' + part;
  if (completeDays().holds(key, generation)) return false;
  if (executionsMissing(db, admissionId, day)) return true;
  completeDays().keep(key, generation);
  return false;
}

// With `read` open at `stamp`: when the stay's day may lack executions they are made first, in a
// write of their own, and `read` is opened again after it, at its new stamp.
void completeDay(App& app, svc::Db& db, std::optional<ReadTransaction>& read, KeptPages::Stamp& stamp,
                 std::int64_t stay, const std::string& day) {
  if (!dayIncomplete(app, db, stay, day)) return;
  read.reset();
  app.store().write([&](svc::Db& tx) { makeExecutions(tx, stay, day); });
  read.emplace(db);
  stamp = db.version();
}

std::string statusWhere(std::int64_t status) {
  if (status == kWaitProcess) return "AND e.status = 100 AND o.status IN (4, 5) ";
  return "AND e.status BETWEEN 101 AND 105 ";
}

// The envelope of a list, its rows written in place after listHead (an answer of a thousand
// rows is near a megabyte; wrapping it afterwards would copy it once more).
std::string listHead(std::int64_t rows) {
  std::string text = "{\"code\":200,\"message\":\"操作成功\",\"result\":{\"list\":[";
  text.reserve(static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)) * 1100 + 128);
  return text;
}
Response listAnswer(std::string text, std::int64_t total) {
  text += "],\"total\":" + std::to_string(total) + "}}";
  Response answer;
  answer.body = std::move(text);
  return answer;
}

// A page of order rows (with their executions' members when `executions`) of the statement's
// from, where and order, in the list's envelope. The rows first; the total is counted only when
// the page may not hold the last of them.
Response listPage(svc::Db& db, bool executions, const std::string& from, const std::string& where,
                  const std::string& order, const std::vector<svc::Value>& args, const svc::Paging& pg) {
  std::vector<svc::Value> paged = args;
  paged.emplace_back(pg.pageSize);
  paged.emplace_back(pg.offset());
  std::string text = listHead(std::min<std::int64_t>(pg.pageSize, 100));
  std::int64_t listed = 0;
  writeOrderList(db,
                 orderSelect(executions ? kExecutionColumns : "") + from + where + order + "LIMIT ? OFFSET ?",
                 paged, text, [&](std::string& out, const svc::Query& q) {
                   ++listed;
                   if (executions) writeExecution(out, q);
                 });
  std::int64_t total = pg.offset() + listed;
  if (listed == 0 ? pg.offset() > 0 : listed == pg.pageSize) {
    auto count = db.query("SELECT count(*) FROM medical_orders o " + from + where, args);
    count.next();
    total = count.integer(0);
  }
  return listAnswer(std::move(text), total);
}

// The execution record of one order: all its executions (cancelled ones left out), by day.
Response orderRecord(App& app, const Json& body, const Identity& who, const svc::Paging& pg) {
  Fields f(body);
  const std::int64_t id = f.id("orderId", "医嘱ID无效");
  if (auto e = f.error()) return *e;
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  auto owned = db.query(
      "SELECT 1 FROM medical_orders o JOIN admissions a ON a.id = o.admission_id WHERE o.id = ? AND "
      "a.merchant_id = ? AND a.store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!owned.next()) return svc::fail(404, "医嘱不存在");
  auto count =
      db.query("SELECT count(*) FROM order_executions WHERE order_id = ? AND cancelled_at IS NULL", {id});
  count.next();
  const std::int64_t total = count.integer(0);
  std::string text = listHead(std::min<std::int64_t>(total - pg.offset(), pg.pageSize));
  writeOrderList(db,
                 orderSelect(std::string(kExecutionColumns) + kRecordColumns) +
                     "JOIN order_executions e ON e.order_id = o.id WHERE o.id = ? AND e.cancelled_at IS NULL "
                     "ORDER BY e.execute_date, e.id LIMIT ? OFFSET ?",
                 {id, pg.pageSize, pg.offset()}, text, writeRecordExecution);
  return listAnswer(std::move(text), total);
}

// The check dialog's tabs: 1 the orders to check, 4 the day's executions still to process of the
// orders at 4 or 5, 5 the day's processed executions, 7 the stopped orders (any other state: its
// orders), with the panel's filters; by executeDate, today when none. orderId instead: the record.
Response executionList(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  auto paging = stationPaging(*body);
  if (auto* e = std::get_if<Response>(&paging)) return *e;
  const svc::Paging& pg = std::get<svc::Paging>(paging);
  if (body->contains("orderId") && !(*body)["orderId"].is_null() && (*body)["orderId"] != "")
    return orderRecord(app, *body, who, pg);
  Fields f(*body);
  if (!f.has("status")) f.fail("请选择医嘱状态");
  const std::int64_t status = f.integer("status", "状态不正确", 0, 7);
  std::string day = f.day("executeDate", "执行日期格式不正确");
  if (auto e = f.error()) return *e;
  if (day.empty()) day = nowText().substr(0, 10);
  auto filter = orderWhere(app, *body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  OrderWhere& w = std::get<OrderWhere>(filter);
  if (w.none) return listAnswer(listHead(0), 0);
  svc::Db& db = app.store().db();
  const bool executions = status == kWaitProcess || status == kProcessed;
  const std::int64_t stay = std::get<std::int64_t>(w.args.front());
  // The day's missing executions are made first; the list is then read in one transaction.
  std::optional<ReadTransaction> read;
  read.emplace(db);
  KeptPages::Stamp stamp = db.version();
  if (executions) completeDay(app, db, read, stamp, stay, day);
  std::vector<svc::Value> args = w.args;
  std::string from, where = w.where, order = "ORDER BY o.id ";
  if (executions) {
    // Read from the stay's executions of the day in the order of their orders (one a day each):
    // the stay's other orders, a thousand on a long stay, are never walked.
    from = "JOIN order_executions e ON e.order_id = o.id ";
    where +=
        "AND e.admission_id = ? AND e.execute_date = ? AND e.cancelled_at IS NULL " + statusWhere(status);
    args.emplace_back(stay);
    args.emplace_back(day);
    order = "ORDER BY e.order_id ";
  } else {
    where += "AND o.status = ? ";
    args.emplace_back(status);
  }
  return listPage(db, executions, from, where, order, args, pg);
}

}  // namespace

// The batch execution page's list of a stay: its executions at the page's code (executeStatus),
// one row each, of the days up to executeDate (today when none), by day and order; status filters
// the orders' states (99 待退药: none yet). The order list's other filters apply.
Response executionCodedList(App& app, const Json& body, const Identity& who, const svc::Paging& pg) {
  Fields f(body);
  const std::int64_t code = f.integer("executeStatus", "状态不正确", 0, 999);
  std::optional<std::int64_t> state;
  if (f.has("status") && body["status"] != "") state = f.integer("status", "状态不正确", 0, 999);
  std::string day = f.day("executeDate", "执行日期格式不正确");
  if (auto e = f.error()) return *e;
  const char* codeWhere = pageCodeWhere(code);
  if (codeWhere == nullptr || (state && *state != kPageReturn && *state > kStopped))
    return badRequest("状态不正确");
  if (day.empty()) day = nowText().substr(0, 10);
  auto filter = orderWhere(app, body, who);
  if (auto* e = std::get_if<Response>(&filter)) return *e;
  OrderWhere& w = std::get<OrderWhere>(filter);
  if (w.none || state == kPageReturn) return listAnswer(listHead(0), 0);
  svc::Db& db = app.store().db();
  const std::int64_t stay = std::get<std::int64_t>(w.args.front());
  const std::string from = "JOIN order_executions e ON e.order_id = o.id ";
  std::string where = w.where + "AND e.admission_id = ? AND e.execute_date <= ? AND " + codeWhere;
  std::vector<svc::Value> args = w.args;
  args.emplace_back(stay);
  args.emplace_back(day);
  if (state) {
    where += "AND o.status = ? ";
    args.emplace_back(*state);
  }
  // A patient's executions are a page of a few dozen rows; the batch page reads those of all the
  // ward's ticked patients at each reload. A page kept from the snapshot read was read with the
  // day's executions made (as of today, which the key holds).
  thread_local KeptPages kept(kKeptPatients);
  std::string key = pageKey("executions/" + nowText().substr(0, 10), where, args, pg);
  std::optional<ReadTransaction> read;
  read.emplace(db);
  KeptPages::Stamp stamp = db.version();
  if (auto page = kept.find(db, key, stamp)) return sharedAnswer(std::move(page));
  if (code == kPageWaiting) completeDay(app, db, read, stamp, stay, day);
  Response answer = listPage(db, true, from, where, "ORDER BY e.execute_date, e.order_id ", args, pg);
  return keptAnswer(kept, db, std::move(key), stamp, std::move(answer.body));
}

namespace {

// Books the fee line of a service's processed execution: the order's item, names, classes, unit
// and stored unit price, the execution's quantity, the amount recomputed from them, as the acting
// user's, at the processing time.
void bookServiceFee(svc::Db& db, const Order& o, std::int64_t executionId, std::int64_t quantity,
                    const std::string& at, const Actor& me) {
  auto q = db.query(
      "SELECT service_id, order_name, finance_type, project_type, spec, count_unit, unit_price "
      "FROM medical_orders WHERE id = ?",
      {o.id});
  q.next();
  const std::int64_t price = q.integer(6);
  const auto amount = feeLineFen(quantity, price);
  if (!amount) refuse(subject(o) + "的费用金额过大");
  db.run(
      "INSERT INTO inpatient_fee_lines (admission_id, source, order_id, execution_id, fee_time, item_kind, "
      "service_id, item_name, finance_class, project_class, spec, unit, quantity, unit_price, amount, "
      "status, "
      "user_id, created_at) VALUES (?, 'execution', ?, ?, ?, 'service', ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
      {o.admissionId, o.id, executionId, at, q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4),
       q.text(5), quantity, price, *amount, me.id, nowText()});
  boundStayFees(db, o.admissionId);
}

// The nurse processes the day's executions as of processTime, for the nurse named (processUserId):
// 100 to 101 for drugs and consumables (a drug the patient brings skips the pharmacy) or to 105;
// the first processing moves the order from 4 to 5 with its time and nurse. A service books its
// fee line (a drug or consumable books its own when dispensed; a free text or nursing order and a
// drug the patient brings book none). The whole batch or nothing: an id that is not an execution
// of the institution refuses it, naming the id.
Response processOrder(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::vector<std::int64_t> ids;
  for (const auto& v : f.list("executeIds")) {
    auto id = svc::asInt(v);
    if (!id || *id <= 0) {
      f.fail("执行记录编号错误");
      break;
    }
    if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
  }
  if (ids.empty()) f.fail("暂无可处理的医嘱");
  if (ids.size() > Fields::kMostLines * 4) f.fail("医嘱条数过多");
  const std::string at = timeField(f, "processTime", "请选择处理时间", "处理时间格式不正确");
  if (auto e = f.error()) return *e;
  if (at > nowText()) return badRequest("处理时间不能晚于当前时间");
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    allowPost(kProcess, me);
    const Named nurse = namedPerson(db, who, me, *body, "processUserId", "处理护士", kNurseJob);
    for (std::int64_t id : ids) {
      auto q = db.query(
          "SELECT e.order_id, e.status, e.cancelled_at IS NOT NULL, e.quantity, e.admission_id FROM "
          "order_executions e JOIN admissions a ON a.id = e.admission_id WHERE e.id = ? AND a.merchant_id = "
          "? "
          "AND a.store_id = ?",
          {id, who.merchantId, who.storeId});
      if (!q.next()) refuse("执行记录" + std::to_string(id) + "不存在", 404);
      refuseSealedStay(db, q.integer(4), "处理", true);
      const std::int64_t orderId = q.integer(0), status = q.integer(1), quantity = q.integer(3);
      const bool cancelled = q.integer(2) != 0;
      const Order o = orderOrRefuse(db, who, orderId);
      allow(kProcess, o, me);
      const std::string subject = "医嘱【" + o.name + "】的执行记录";
      if (cancelled) refuse(subject + "已取消，不能处理");
      if (status != kExecWaiting) refuse(subject + "当前状态为" + executeStateName(status) + "，不能处理");
      if (at < o.startTime) refuse("处理时间不能早于医嘱开始时间");
      const bool pharmacy = o.type == kMaterial || (o.type == kDrug && o.entrust != kSelfSupplied);
      if (db.run(
              "UPDATE order_executions SET status = ?, process_time = ?, process_by = ?, process_name = ?, "
              "process_actor = ? WHERE id = ? AND status = 100 AND cancelled_at IS NULL",
              {pharmacy ? kExecDispatch : kExecDone, at, nurse.id, nurse.name, me.id, id}) == 0)
        refuse(subject + "已被修改，请刷新后重试");
      if (o.type == kService) bookServiceFee(db, o, id, quantity, at, me);
      if (o.status == kWaitProcess)
        move(db, kProcess, o, kProcessed,
             "first_process_time = ?, first_process_by = ?, first_process_name = ?",
             {at, nurse.id, nurse.name}, me, &nurse, at);
      else
        logAct(db, o, kProcess.verb, o.status, me, &nurse, at);
    }
    return svc::ok(Json{{"count", ids.size()}}, "处理成功");
  });
}

}  // namespace

void execRoutes(App& app, svc::Router& r, const std::string& nurse) {
  // The execution list is a read sent as a POST: the nursing station's check dialog and the record
  // of either station's order panel read it. Processing is the nursing station's and the batch
  // execution page's.
  Rule readers = nursingListPages();
  for (const auto& p : doctorPages().pages) readers.pages.push_back(p);
  route(r, app, "POST", nurse + "/excOrderList", readers, executionList);
  Rule processing = nursingPages();
  processing.pages.push_back("/nurse-m/batch-execution");
  route(r, app, "POST", nurse + "/processOrder", processing, processOrder);
}

}  // namespace business::orders

namespace business {

std::optional<StayCondition> stayExecutionCondition(std::int64_t code, const std::string& day,
                                                    const std::optional<std::int64_t>& pharmacyId) {
  const char* codeWhere = orders::pageCodeWhere(code);
  if (codeWhere == nullptr) return std::nullopt;
  StayCondition c;
  // A drug or consumable of another pharmacy is that pharmacy's; services, nursing and free texts
  // name none, so a stay with only those is never hidden by the pharmacy chosen.
  const std::string pharmacy = pharmacyId ? "AND (o.pharmacy_id IS NULL OR o.pharmacy_id = ?) " : "";
  auto pharmacyArg = [&] {
    if (pharmacyId) c.args.emplace_back(*pharmacyId);
  };
  // What waits is listed until it is done, so waiting executions of earlier days count as well.
  c.sql = std::string(
              "AND (EXISTS (SELECT 1 FROM order_executions e JOIN medical_orders o ON o.id = e.order_id "
              "WHERE e.admission_id = a.id AND ") +
          (code == orders::kPageWaiting ? "e.execute_date <= ? " : "e.execute_date = ? ") +
          "AND o.void_time IS NULL AND " + codeWhere + pharmacy + ")";
  c.args.emplace_back(day);
  pharmacyArg();
  if (code == orders::kPageWaiting) {
    // The stays whose orders would make the day's waiting executions when the day is first listed
    // (a temporary order's one falls on its start day or the day it is listed, the later).
    c.sql +=
        std::string(
            " OR EXISTS (SELECT 1 FROM medical_orders o WHERE o.admission_id = a.id AND o.status IN (4, 5) "
            "AND o.void_time IS NULL ") +
        pharmacy + "AND (o.order_mode = 1 OR max(substr(o.start_time, 1, 10), ?) <= ?) AND " +
        orders::kLacksExecution + ")";
    pharmacyArg();
    c.args.insert(c.args.end(), {nowText().substr(0, 10), day});
    orders::lacksArgs(c.args, day);
  }
  c.sql += ") ";
  return c;
}

}  // namespace business

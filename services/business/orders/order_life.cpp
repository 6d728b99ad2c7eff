// The life cycle of the medical orders: one table of transitions, each with the states it leaves
// from and the staff posts that may make it, and the moves of the order panel, the action dialog
// and the nurse's check: submit and submit-all, stop, delete, void, the check and the rejection,
// the skin test and the change of the processing time. The actor of every move is the logged-in
// user, whose post (医生, 护士) decides what they may do, whatever station path they call; a
// person named beside the act is staff of the institution with the post the act needs. Every move
// is one transaction and a conditional write on the states it leaves from, so of two moves of one
// order at once one wins and the other is refused naming the state it found.
#include "orders/order_life.h"

#include <algorithm>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "orders/orders.h"
#include "rules.h"
#include "ward/ward.h"

namespace business::orders {

// The table. Nurses write consumables and services (order_create.cpp); they submit, change, delete
// and void only those (orderSource 2), and they alone check, reject, process, record skin tests
// and change processing times; both posts stop.
const std::vector<Lifecycle::State>& orderStates() {
  static const std::vector<Lifecycle::State> states = {
      {kWaitSubmit, "待提交"},  {kWaitCheck, "待核对"}, {kWaitAudit, "待审核"}, {kRejected, "已驳回"},
      {kWaitProcess, "待处理"}, {kProcessed, "已处理"}, {kFinished, "已完成"},  {kStopped, "已停止"}};
  return states;
}

const Lifecycle& orderLife() {
  using Move = Lifecycle::Move;
  static const Lifecycle table(
      "医嘱", orderStates(),
      {
          Move{.verb = kSubmit.verb, .from = {kWaitSubmit}, .posts = kBoth, .ownOnly = kNurses},
          Move{.verb = kCheck.verb, .from = {kWaitCheck}, .posts = kNurses},
          Move{.verb = kReject.verb, .from = {kWaitCheck}, .posts = kNurses},
          Move{.verb = kStop.verb,
               .from = {kWaitCheck, kWaitAudit, kRejected, kWaitProcess, kProcessed},
               .posts = kBoth},
          Move{.verb = kVoid.verb,
               .from = {kWaitCheck, kWaitAudit, kWaitProcess},
               .posts = kBoth,
               .ownOnly = kNurses},
          Move{.verb = kDelete.verb, .from = {kWaitSubmit, kRejected}, .posts = kBoth, .ownOnly = kNurses},
          Move{.verb = kGroup.verb, .from = {kWaitSubmit}, .posts = kDoctors},
          Move{.verb = kUngroup.verb, .from = {kWaitSubmit}, .posts = kDoctors},
          Move{.verb = kChange.verb, .from = {kWaitSubmit, kRejected}, .posts = kBoth, .ownOnly = kNurses},
          Move{.verb = kProcess.verb, .from = {kWaitProcess, kProcessed}, .posts = kNurses},
          Move{.verb = kSkinTest.verb,
               .from = {kWaitCheck, kWaitAudit, kRejected, kWaitProcess, kProcessed, kFinished, kStopped},
               .posts = kNurses},
          Move{.verb = kProcessTime.verb, .from = {kProcessed}, .posts = kNurses},
      });
  return table;
}

const char* stateName(std::int64_t status) { return orderLife().name(status); }

Order orderOrRefuse(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT o.id, o.admission_id, o.order_type, o.order_mode, o.status, o.order_source, o.skin, "
      "o.group_no, "
      "o.order_name, o.entrust, coalesce(o.start_time, ''), a.admission_date, o.void_time IS NOT NULL "
      "FROM medical_orders o JOIN admissions a ON a.id = o.admission_id "
      "WHERE o.id = ? AND a.merchant_id = ? AND a.store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) refuse("医嘱不存在", 404);
  Order o;
  o.id = q.integer(0);
  o.admissionId = q.integer(1);
  o.type = q.integer(2);
  o.mode = q.integer(3);
  o.status = q.integer(4);
  o.source = q.integer(5);
  o.skin = q.integer(6);
  if (!q.isNull(7)) o.groupNo = q.integer(7);
  o.name = q.text(8);
  o.entrust = q.text(9);
  o.startTime = q.text(10);
  o.admissionDate = q.text(11);
  o.voided = q.integer(12) != 0;
  return o;
}

std::string subject(const Order& o) { return "医嘱【" + o.name + "】"; }

Actor actorOf(svc::Db& db, const Identity& who) {
  Actor me;
  me.id = who.userId;
  me.job = jobOf(db, who.userId, me.name);
  return me;
}

void allowPost(const Transition& t, const Actor& me) { t.life().allowPost(t.verb, me); }

Lifecycle::Record recordOf(const Order& o) {
  // orderSource: 1 a doctor wrote it, 2 a nurse.
  const unsigned author = o.source == 1 ? kDoctors : o.source == 2 ? kNurses : 0;
  return {.status = o.status, .subject = subject(o), .voided = o.voided, .author = author};
}

void allow(const Transition& t, const Order& o, const Actor& me) { t.life().allow(t.verb, recordOf(o), me); }

Named namedPerson(svc::Db& db, const Identity& who, const Actor& me, const Json& body, const char* field,
                  const char* role, const std::string& job) {
  if (!body.contains(field) || body[field].is_null() || body[field] == "") return {me.id, me.name};
  const auto id = svc::asInt(body[field]);
  const std::string refused = std::string("所选") + role + "不是本机构的" + job;
  if (!id || *id <= 0 || !staffWithJob(db, who, *id, job)) refuse(refused);
  auto q = db.query("SELECT coalesce(nullif(real_name, ''), username) FROM users WHERE id = ?", {*id});
  if (!q.next()) refuse(refused);
  return {*id, q.text(0)};
}

void logAct(svc::Db& db, const Order& o, const char* act, std::int64_t to, const Actor& me,
            const Named* named, const std::string& at, const std::string& remark) {
  db.run(
      "INSERT INTO medical_order_acts (order_id, act, from_status, to_status, actor_id, actor_name, "
      "named_id, "
      "named_name, act_time, remark, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {o.id, std::string(act), o.status, to, me.id, me.name,
       named ? svc::Value(named->id) : svc::Value(nullptr), named ? named->name : std::string(), at, remark,
       nowText()});
}

void move(svc::Db& db, const Transition& t, const Order& o, std::int64_t to, const std::string& assignments,
          std::vector<svc::Value> values, const Actor& me, const Named* named, const std::string& at,
          const std::string& remark) {
  std::vector<svc::Value> args;
  args.reserve(values.size() + 4);
  args.emplace_back(to);
  for (auto& v : values) args.push_back(std::move(v));
  args.emplace_back(nowText());
  args.emplace_back(o.id);
  args.emplace_back(t.life().fromList(t.verb));
  const int changed =
      db.run("UPDATE medical_orders SET status = ?, " + assignments + (assignments.empty() ? "" : ", ") +
                 "updated_at = ? WHERE id = ? AND status IN (SELECT value FROM json_each(?)) "
                 "AND void_time IS NULL",
             args);
  if (changed == 0) {
    // Another write moved it first: refused with the state it left.
    Order now = o;
    auto q = db.query("SELECT status, void_time IS NOT NULL FROM medical_orders WHERE id = ?", {o.id});
    if (!q.next()) refuse("医嘱不存在", 404);
    now.status = q.integer(0);
    now.voided = q.integer(1) != 0;
    allow(t, now, me);
    refuse(subject(o) + "已被修改，请刷新后重试");
  }
  logAct(db, o, t.verb, to, me, named, at, remark);
}

std::string timeField(Fields& f, const char* name, const char* missing, const char* invalid) {
  const std::string v = f.text(name, missing, 32, invalid);
  if (!f.failed() && !calendarDateTime(v)) f.fail(invalid);
  return v;
}

namespace {

// The ids of an array field (numbers or digits), each once, in the order sent; anything else in
// it answers `invalid`.
std::vector<std::int64_t> idsOf(Fields& f, const char* name, const char* empty) {
  std::vector<std::int64_t> ids;
  const Json list = f.list(name);
  std::set<std::int64_t> seen;
  for (const auto& v : list) {
    auto id = svc::asInt(v);
    if (!id || *id <= 0) {
      f.fail("医嘱编号错误");
      return {};
    }
    if (seen.insert(*id).second) ids.push_back(*id);
  }
  if (ids.empty() && !f.failed()) f.fail(empty);
  if (ids.size() > Fields::kMostLines * 4 && !f.failed()) f.fail("医嘱条数过多");
  return ids;
}

// Submits the orders at 0 as of startTime, named for the chosen person (a doctor for a doctor, a
// nurse for a nurse); the start is not before the admission.
void submitEach(svc::Db& db, const Identity& who, const Actor& me, const Named& named,
                const std::vector<std::int64_t>& ids, const std::string& start) {
  const std::string now = nowText();
  for (std::int64_t id : ids) {
    const Order o = orderOrRefuse(db, who, id);
    allow(kSubmit, o, me);
    if (start < o.admissionDate) refuse(subject(o) + "的开始时间不能早于入院时间");
    move(db, kSubmit, o, kWaitCheck, "start_time = ?, submit_by = ?, submit_name = ?",
         {start, named.id, named.name}, me, &named, now);
  }
}

std::optional<Json> bodyOf(const Request& req) { return svc::jsonObjectBody(req); }

Response submit(App& app, const Request& req, const Identity& who) {
  auto body = bodyOf(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const auto ids = idsOf(f, "orderIds", "没有待提交的医嘱");
  const std::string start = timeField(f, "startTime", "请选择提交时间", "提交时间格式不正确");
  if (auto e = f.error()) return *e;
  std::size_t done = 0;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    allowPost(kSubmit, me);
    const Named named = namedPerson(db, who, me, *body, "submitDoctorId", "提交人", me.job);
    submitEach(db, who, me, named, ids, start);
    done = ids.size();
    return svc::ok(Json{{"count", done}}, "提交成功");
  });
}

// Every order of the stay at 0, the nurse's own for a nurse (the doctors' rows are not hers).
Response submitAll(App& app, const Request& req, const Identity& who) {
  auto body = bodyOf(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t stay = f.id("admissionId", "入院ID无效，请重新选择患者后重试");
  const std::string start = timeField(f, "startTime", "请选择提交时间", "提交时间格式不正确");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    allowPost(kSubmit, me);
    auto s = db.query("SELECT 1 FROM admissions WHERE id = ? AND merchant_id = ? AND store_id = ?",
                      {stay, who.merchantId, who.storeId});
    if (!s.next()) refuse("住院登记不存在", 404);
    const Named named = namedPerson(db, who, me, *body, "submitDoctorId", "提交人", me.job);
    std::vector<std::int64_t> ids;
    auto q = db.query(
        "SELECT id FROM medical_orders WHERE admission_id = ? AND status = 0 AND void_time IS NULL "
        "AND (? = 0 OR order_source <> 1) ORDER BY id",
        {stay, std::int64_t{me.post() == kNurses ? 1 : 0}});
    while (q.next()) ids.push_back(q.integer(0));
    if (ids.empty()) refuse("没有待提交的医嘱");
    submitEach(db, who, me, named, ids, start);
    return svc::ok(Json{{"count", ids.size()}}, "全部提交成功");
  });
}

// 停止 and 全部停止 (which sends every listed row, stopped ones too): the orders at 1 to 5 stop, the
// others are left as they are and counted.
Response stop(App& app, const Request& req, const Identity& who) {
  auto body = bodyOf(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const auto ids = idsOf(f, "orderIds", "没有需要停止的医嘱");
  const std::string at = timeField(f, "stopTime", "请选择停止时间", "停止时间格式不正确");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    allowPost(kStop, me);
    const Named named = namedPerson(db, who, me, *body, "doctorId", "停止确认人", me.job);
    const std::string now = nowText();
    std::int64_t stopped = 0, left = 0;
    for (std::int64_t id : ids) {
      auto q = db.query(
          "SELECT 1 FROM medical_orders o JOIN admissions a ON a.id = o.admission_id WHERE o.id = ? AND "
          "a.merchant_id = ? AND a.store_id = ?",
          {id, who.merchantId, who.storeId});
      if (!q.next()) {
        ++left;
        continue;
      }
      const Order o = orderOrRefuse(db, who, id);
      if (o.voided || !kStop.leavesFrom(o.status)) {
        ++left;
        continue;
      }
      if (!o.startTime.empty() && at < o.startTime) refuse(subject(o) + "的停止时间不能早于开始时间");
      move(db, kStop, o, kStopped, "stop_time = ?, stop_by = ?, stop_name = ?", {at, named.id, named.name},
           me, &named, now);
      cancelExecutions(db, o.id, now);
      ++stopped;
    }
    if (stopped == 0) refuse("没有需要停止的医嘱");
    return svc::ok(Json{{"stopped", stopped}, {"unchanged", left}}, "停止成功");
  });
}

void refuseGrouped(const Order& o) {
  if (o.groupNo) refuse("该条医嘱已分组，请先撤销分组后再操作");
}

// A draft (0) or a rejected order (3) is removed; its acts stay.
Response deleteOrder(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("医嘱ID无效");
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    const Order o = orderOrRefuse(db, who, *id);
    allow(kDelete, o, me);
    refuseGrouped(o);
    if (db.run("DELETE FROM medical_orders WHERE id = ? AND status IN (0, 3) AND void_time IS NULL",
               {o.id}) == 0)
      refuse(subject(o) + "已被修改，请刷新后重试");
    logAct(db, o, kDelete.verb, o.status, me, nullptr, nowText());
  });
}

// A void keeps the order in the state it had, in no list, never executed.
Response voidOrder(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("医嘱ID无效");
  return writeTransaction(app.store(), "作废成功", [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    const Order o = orderOrRefuse(db, who, *id);
    allow(kVoid, o, me);
    refuseGrouped(o);
    const std::string now = nowText();
    move(db, kVoid, o, o.status, "void_time = ?, void_by = ?, void_name = ?", {now, me.id, me.name}, me,
         nullptr, now);
    cancelExecutions(db, o.id, now);
  });
}

// The count of characters of a UTF-8 text.
std::size_t characters(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The nurse's check: passed, a drug or consumable goes to the pharmacy's audit (2), anything else
// and a drug the patient brings to 4; rejected, to 3 with its reason.
Response verify(App& app, const Request& req, const Identity& who) {
  auto body = bodyOf(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "医嘱ID无效");
  bool passed = false;
  if (body->contains("passed") && (*body)["passed"].is_boolean())
    passed = (*body)["passed"].get<bool>();
  else
    passed = f.integer("passed", "请选择核对结果", 0, 1) == 1;
  std::string remark = f.text("remark", nullptr, 800, "驳回原因最多200字");
  if (auto e = f.error()) return *e;
  remark.erase(0, std::min(remark.find_first_not_of(" \n\t"), remark.size()));
  while (!remark.empty() && (remark.back() == ' ' || remark.back() == '\n' || remark.back() == '\t'))
    remark.pop_back();
  if (!passed && remark.empty()) return badRequest("请输入驳回原因");
  if (characters(remark) > 200) return badRequest("驳回原因最多200字");
  return writeTransaction(app.store(), passed ? "核对成功" : "驳回成功", [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    const Order o = orderOrRefuse(db, who, id);
    const std::string now = nowText();
    if (!passed) {
      allow(kReject, o, me);
      move(db, kReject, o, kRejected, "verify_by = ?, verify_name = ?, verify_time = ?, reject_remark = ?",
           {me.id, me.name, now, remark}, me, nullptr, now, remark);
      return;
    }
    allow(kCheck, o, me);
    const bool pharmacy = o.type == kMaterial || (o.type == kDrug && o.entrust != kSelfSupplied);
    const std::int64_t to = pharmacy ? kWaitAudit : kWaitProcess;
    move(db, kCheck, o, to, "verify_by = ?, verify_name = ?, verify_time = ?", {me.id, me.name, now}, me,
         nullptr, now);
    if (to == kWaitProcess) makeExecutions(db, o.admissionId, now.substr(0, 10));
  });
}

// The skin test of a drug that asks for one, recorded for the nurse named (nurseId).
Response skinTest(App& app, const Request& req, const Identity& who) {
  auto body = bodyOf(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("orderId", "医嘱数据缺失");
  const std::int64_t result = f.integer("skinTestResult", "请选择皮试结果", 1, 2);
  const std::string at = timeField(f, "executeTime", "请选择执行时间", "执行时间格式不正确");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "皮试结果上传成功", [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    const Order o = orderOrRefuse(db, who, id);
    allow(kSkinTest, o, me);
    if (o.skin != 1) refuse(subject(o) + "无需皮试");
    const Named nurse = namedPerson(db, who, me, *body, "nurseId", "执行护士", kNurseJob);
    move(db, kSkinTest, o, o.status, "skin_result = ?, skin_time = ?, skin_by = ?, skin_name = ?",
         {result, at, nurse.id, nurse.name}, me, &nurse, at);
  });
}

// The first processing time of a processed order, never before its start.
Response updateProcessTime(App& app, const Request& req, const Identity& who) {
  auto body = bodyOf(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "医嘱ID无效");
  const std::string at = timeField(f, "firstProcessTime", "请选择处理时间", "处理时间格式不正确");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "处理时间修改成功", [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    const Order o = orderOrRefuse(db, who, id);
    allow(kProcessTime, o, me);
    if (at < o.startTime) refuse("处理时间不能早于医嘱开始时间");
    move(db, kProcessTime, o, kProcessed, "first_process_time = ?", {at}, me, nullptr, at);
  });
}

}  // namespace

void lifeRoutes(App& app, svc::Router& r, const std::string& doctor, const std::string& nurse) {
  // The doctor family's writes open with the doctor station's grant or a report page's, the nursing
  // family's with the nursing station's; the stop, which both stations call on the nursing path,
  // with either.
  Rule either = doctorPages();
  for (const auto& p : nursingPages().pages) either.pages.push_back(p);
  for (const std::string& family : {doctor, nurse}) {
    const Rule rule = family == doctor ? doctorPages() : nursingPages();
    route(r, app, "POST", family + "/submit", rule, submit);
    route(r, app, "POST", family + "/submitAll", rule, submitAll);
    route(r, app, "POST", family + "/delete/:id", rule, deleteOrder);
    route(r, app, "POST", family + "/orderVoid/:id", rule, voidOrder);
  }
  route(r, app, "POST", nurse + "/stop", either, stop);
  route(r, app, "POST", nurse + "/orderVerify", nursingPages(), verify);
  route(r, app, "POST", nurse + "/skinTest", nursingPages(), skinTest);
  route(r, app, "POST", nurse + "/updExcTime", nursingPages(), updateProcessTime);
}

}  // namespace business::orders

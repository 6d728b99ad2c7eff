// The writes of the inpatient pharmacy station: the pharmacist's audit of a drug or consumable
// order (2 待审核 to 4 待处理, or to 3 已驳回 with its reason), the preparation of the day's
// executions with the packages' codes scanned (101 待调配 to 102 待发药), and their dispensing to
// the ward (102 to 103 待查对): the batch gives the stock through the ledger, the stay is charged a
// fee line at the order's price and an inpatient dispensing detail is written, all of one call in
// one transaction. The acting user makes each move; the pharmacist named beside it is staff of the
// institution with the post 药剂. A call with any execution it may not move changes nothing.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "inpatient/inpatient.h"
#include "ledger.h"
#include "orders/order_life.h"
#include "orders/order_parts.h"
#include "pharmacy/pharmacy.h"
#include "pharmacy/pharmacy_station.h"
#include "rules.h"

namespace business::station {

namespace {

using orders::Actor;
using orders::Named;

// The audit's moves over the orders' states: whoever the station's grant admits makes them, naming
// the pharmacist.
const Lifecycle& audits() {
  static const Lifecycle table(
      "医嘱", orders::orderStates(),
      {{.verb = "审核", .from = {orders::kWaitAudit}}, {.verb = "驳回", .from = {orders::kWaitAudit}}});
  return table;
}
constexpr orders::Transition kAudit{"审核", audits}, kAuditReject{"驳回", audits};

// The bounds of a scanned trace code, and of the reason of a rejection in characters.
constexpr std::size_t kShortestCode = 20, kLongestCode = 40, kLongestReason = 200;

bool present(const Json& body, const char* name) {
  return body.contains(name) && !body[name].is_null() && body[name] != "";
}

std::size_t characters(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string trimmed(std::string s) {
  s.erase(0, std::min(s.find_first_not_of(" \n\t"), s.size()));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
  return s;
}

// The pharmacist named in `field`: absent, the acting user when a pharmacist (else "请选择<role>");
// otherwise staff of the institution with the post 药剂.
Named pharmacist(svc::Db& db, const Identity& who, const Actor& me, const Json& body, const char* field,
                 const char* role) {
  if (!present(body, field) && me.job != kPharmacistJob) refuse(std::string("请选择") + role);
  return orders::namedPerson(db, who, me, body, field, role, kPharmacistJob);
}

Response audit(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "医嘱ID无效");
  bool passed = false;
  if (body->contains("passed") && (*body)["passed"].is_boolean())
    passed = (*body)["passed"].get<bool>();
  else
    passed = f.integer("passed", "请选择审核结果", 0, 1) == 1;
  std::string remark = trimmed(f.text("remark", nullptr, kLongestReason * 4, "驳回原因最多200字"));
  if (auto e = f.error()) return *e;
  if (!passed && remark.empty()) return badRequest("请输入驳回原因");
  if (characters(remark) > kLongestReason) return badRequest("驳回原因最多200字");
  return writeTransaction(app.store(), passed ? "审核通过" : "驳回成功", [&](svc::Db& db) {
    const Actor me = orders::actorOf(db, who);
    const orders::Order o = orders::orderOrRefuse(db, who, id);
    if ((o.type != orders::kDrug && o.type != orders::kMaterial) || o.entrust == orders::kSelfSupplied)
      refuse(orders::subject(o) + "无需药房审核");
    const orders::Transition& t = passed ? kAudit : kAuditReject;
    orders::allow(t, o, me);
    const Named named = pharmacist(db, who, me, *body, "verifyUserId", "审核人");
    const std::string now = nowText();
    if (!passed) {
      orders::move(db, t, o, orders::kRejected,
                   "audit_by = ?, audit_name = ?, audit_time = ?, reject_remark = ?",
                   {named.id, named.name, now, remark}, me, &named, now, remark);
      return;
    }
    orders::move(db, t, o, orders::kWaitProcess, "audit_by = ?, audit_name = ?, audit_time = ?",
                 {named.id, named.name, now}, me, &named, now);
    orders::makeExecutions(db, o.admissionId, now.substr(0, 10));
  });
}

// The ids of orderIds (the executions' ids, numbers or digits), each once, in the order sent.
std::vector<std::int64_t> executionIds(Fields& f, const char* empty) {
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  for (const auto& v : f.list("orderIds")) {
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

// The call's day (date, else today) and pharmacy (0: any of the institution's).
struct Scope {
  std::string day;
  std::int64_t pharmacyId = 0;
};
Scope scopeOf(Fields& f, const Json& body) {
  Scope s;
  s.day = f.day("date", "日期格式不正确");
  if (s.day.empty()) s.day = nowText().substr(0, 10);
  if (present(body, "pharmacyId")) s.pharmacyId = f.id("pharmacyId", "药房不正确");
  return s;
}

// An execution as the preparation and the dispensing read it, the institution's, else 404.
struct Execution {
  std::int64_t id = 0, admissionId = 0, patientId = 0, status = 0, quantity = 0, batchId = 0, goodsId = 0,
               price = 0, pharmacyId = 0;
  std::string day, countUnit, spec, financeType, projectType, orderNo, maker;
  Json codes = Json::array();
  bool coded = false, cancelled = false, pharmacyOrder = false;
  orders::Order order;
  std::string subject() const { return "医嘱【" + order.name + "】的执行记录"; }
};

Execution executionOrRefuse(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT e.id, e.admission_id, a.patient_id, e.status, e.cancelled_at IS NOT NULL, e.execute_date, "
      "e.quantity, e.count_unit, o.id, o.status, o.order_type, o.entrust, o.order_name, o.void_time IS NOT "
      "NULL, "
      "o.inventory_id, o.goods_id, o.unit_price, coalesce(o.pharmacy_id, 0), o.spec, o.finance_type, "
      "o.project_type, o.order_no, "
      "EXISTS (SELECT 1 FROM inventory_trace_code c WHERE c.batch_id = o.inventory_id), "
      "coalesce(json_extract(g.body, '$.enterprise'), ''), coalesce(d.trace_codes, '[]') "
      "FROM order_executions e JOIN medical_orders o ON o.id = e.order_id JOIN admissions a ON a.id = "
      "e.admission_id LEFT JOIN goods g ON g.id = o.goods_id LEFT JOIN inpatient_dispatch d ON "
      "d.execution_id = e.id WHERE e.id = ? AND a.merchant_id = ? AND a.store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) refuse("执行记录不存在", 404);
  Execution x;
  x.id = q.integer(0);
  x.admissionId = q.integer(1);
  x.patientId = q.integer(2);
  x.status = q.integer(3);
  x.cancelled = q.integer(4) != 0;
  x.day = q.text(5);
  x.quantity = q.integer(6);
  x.countUnit = q.text(7);
  x.order.id = q.integer(8);
  x.order.admissionId = x.admissionId;
  x.order.status = q.integer(9);
  x.order.type = q.integer(10);
  x.order.entrust = q.text(11);
  x.order.name = q.text(12);
  x.order.voided = q.integer(13) != 0;
  x.pharmacyOrder = (x.order.type == orders::kDrug || x.order.type == orders::kMaterial) &&
                    x.order.entrust != orders::kSelfSupplied && !q.isNull(14);
  x.batchId = q.isNull(14) ? 0 : q.integer(14);
  x.goodsId = q.isNull(15) ? 0 : q.integer(15);
  x.price = q.integer(16);
  x.pharmacyId = q.integer(17);
  x.spec = q.text(18);
  x.financeType = q.text(19);
  x.projectType = q.text(20);
  x.orderNo = q.text(21);
  x.coded = q.integer(22) != 0;
  x.maker = q.text(23);
  x.codes = Json::parse(q.text(24), nullptr, false);
  if (!x.codes.is_array()) x.codes = Json::array();
  return x;
}

// Refuses an execution that the move (verb, from the state `from`) may not take within the call's
// scope: not the pharmacy's, cancelled, in another state, of another pharmacy or day.
void allowExecution(const Execution& x, std::int64_t from, std::int64_t alsoFrom, const char* verb,
                    const Scope& scope) {
  static const char* const kStates[] = {"待处理", "待调配", "待发药", "待查对", "待执行", "已完成"};
  if (!x.pharmacyOrder) refuse(x.subject() + "不经药房" + verb);
  if (x.order.voided || x.cancelled) refuse(x.subject() + "已取消，不能" + verb);
  if (x.status != from && (alsoFrom == 0 || x.status != alsoFrom))
    refuse(x.subject() + "当前状态为" + (x.status >= 100 && x.status <= 105 ? kStates[x.status - 100] : "") +
           "，不能" + verb);
  if (scope.pharmacyId != 0 && x.pharmacyId != scope.pharmacyId) refuse(x.subject() + "不属于所选药房");
  if (x.day != scope.day) refuse(x.subject() + "不是" + scope.day + "的执行记录");
}

// The move of the execution's state from the state it was read in, refused when another write
// moved it first.
void moveExecution(svc::Db& db, const Execution& x, std::int64_t to) {
  if (db.run("UPDATE order_executions SET status = ? WHERE id = ? AND status = ? AND cancelled_at IS NULL",
             {to, x.id, x.status}) == 0)
    refuse(x.subject() + "已被修改，请刷新后重试");
}

// The codes sent per execution: codes [{id, traceCodes: [code or {code, splitFlag}]}].
std::map<std::int64_t, Json> sentCodes(Fields& f, const std::vector<std::int64_t>& ids) {
  std::map<std::int64_t, Json> out;
  // A code names one package: within one call it goes with one execution only.
  std::map<std::string, std::int64_t> seen;
  for (const auto& entry : f.list("codes")) {
    if (f.failed()) break;
    const auto id = entry.is_object() ? svc::asInt(entry.value("id", Json())) : std::nullopt;
    if (!id || std::find(ids.begin(), ids.end(), *id) == ids.end()) {
      f.fail("追溯码对应的医嘱不在本次调配中");
      break;
    }
    const Json list = entry.value("traceCodes", Json::array());
    if (!list.is_array()) {
      f.fail("参数类型错误");
      break;
    }
    Json& kept = out[*id];
    if (!kept.is_array()) kept = Json::array();
    for (const auto& c : list) {
      const std::string code = trimmed(c.is_object() ? svc::asText(c.value("code", Json())) : svc::asText(c));
      const auto split =
          c.is_object() ? svc::asInt(c.value("splitFlag", Json(0))) : std::optional<std::int64_t>(0);
      const bool plain = std::all_of(code.begin(), code.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
      });
      if (code.size() < kShortestCode || code.size() > kLongestCode || !plain || !split || *split < 0 ||
          *split > 1) {
        f.fail("追溯码格式错误：" + code.substr(0, kLongestCode));
        break;
      }
      if (!seen.emplace(code, *id).second) {
        f.fail("追溯码重复：" + code);
        break;
      }
      kept.push_back({{"code", code}, {"splitFlag", *split}});
    }
  }
  return out;
}

// A move of a call's executions (the preparation, the dispensing): the ids of orderIds and the
// call's scope, what the move reads of its own (`read`), then in one transaction the pharmacist
// named in the step's field and every execution, checked at the step's state, handed to `each`.
struct Step {
  const char* empty;  // the refusal of a call without ids
  const char* field;  // the pharmacist named
  const char* role;
  std::int64_t from, alsoFrom;  // alsoFrom: a second state the step leaves from, 0 for none
  const char* verb;
  const char* done;
};
using EachExecution = std::function<void(svc::Db&, const Actor&, const Named&, const Execution&, const Scope&,
                                         const std::string& now)>;
// What a step checks of all its executions together before it moves any.
using AllExecutions = std::function<void(svc::Db&, const std::vector<Execution>&)>;
Response moveAll(App& app, const Request& req, const Identity& who, const Step& step,
                 const std::function<void(Fields&, const std::vector<std::int64_t>&)>& read,
                 const EachExecution& each, const AllExecutions& before = nullptr) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::vector<std::int64_t> ids = executionIds(f, step.empty);
  const Scope scope = scopeOf(f, *body);
  read(f, ids);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const Actor me = orders::actorOf(db, who);
    const Named named = pharmacist(db, who, me, *body, step.field, step.role);
    const std::string now = nowText();
    std::vector<Execution> all;
    all.reserve(ids.size());
    for (std::int64_t id : ids) {
      all.push_back(executionOrRefuse(db, who, id));
      refuseSealedStay(db, all.back().admissionId, step.verb, true);
      allowExecution(all.back(), step.from, step.alsoFrom, step.verb, scope);
    }
    if (before) before(db, all);
    for (const Execution& x : all) each(db, me, named, x, scope, now);
    return svc::ok(Json{{"count", ids.size()}}, step.done);
  });
}

// The base quantity a code of the batch has taken from its package: each dispensing that carried
// it (and each other execution prepared with it and not yet dispensed) its share of what that
// execution took, its base quantity over its codes, at most one package.
std::int64_t usedOfPackage(svc::Db& db, const Execution& x, const ledger::Units& u, const std::string& code,
                           std::int64_t package) {
  auto share = [&](std::int64_t base, std::int64_t codes) {
    return codes <= 0 ? package : std::min(package, (base + codes - 1) / codes);
  };
  std::int64_t used = 0;
  auto d = db.query(
      "SELECT d.base_quantity, json_array_length(d.trace_codes) FROM inpatient_dispense_details d, "
      "json_each(d.trace_codes) j WHERE d.inventory_id = ? AND d.status = 1 AND d.execution_id <> ? "
      "AND json_extract(j.value, '$.code') = ?",
      {x.batchId, x.id, code});
  while (d.next()) used += share(d.integer(0), d.integer(1));
  auto p = db.query(
      "SELECT e.quantity, e.count_unit, json_array_length(t.trace_codes) FROM inpatient_dispatch t, "
      "json_each(t.trace_codes) j JOIN order_executions e ON e.id = t.execution_id JOIN medical_orders o ON "
      "o.id = e.order_id WHERE o.inventory_id = ? AND e.status = 102 AND e.cancelled_at IS NULL AND e.id <> "
      "? "
      "AND json_extract(j.value, '$.code') = ?",
      {x.batchId, x.id, code});
  while (p.next()) used += share(executionBase(u, p.integer(0), p.text(1)).value_or(package), p.integer(2));
  return used;
}

// 101 to 102 with the codes scanned, each of the execution's batch when the code is known to the
// stock. A batch with trace codes takes exactly one code per package the execution takes, each
// code of a package with room left for its share (a split package goes out over several days, a
// whole one once). An execution prepared and not yet dispensed may be prepared again: its codes
// are replaced.
Response dispatch(App& app, const Request& req, const Identity& who) {
  std::map<std::int64_t, Json> codes;
  return moveAll(
      app, req, who,
      {"请选择要调配的医嘱", "dispatcherId", "调配人", orders::kExecDispatch, orders::kExecDispense, "调配",
       "调配成功"},
      [&](Fields& f, const std::vector<std::int64_t>& ids) { codes = sentCodes(f, ids); },
      [&](svc::Db& db, const Actor& me, const Named& named, const Execution& x, const Scope& scope,
          const std::string& now) {
        auto c = codes.find(x.id);
        const Json kept = c == codes.end() ? Json::array() : c->second;
        const auto held = ledger::holdingOf(db, x.batchId);
        if (!held) refuse(x.subject() + "的药品批次不存在");
        const std::int64_t base = executionBase(held->units, x.quantity, x.countUnit).value_or(0);
        const std::int64_t packages = packagesOf(held->units, base);
        const auto scanned = static_cast<std::int64_t>(kept.size());
        if (x.coded && scanned < packages)
          refuse("药品【" + x.order.name + "】需扫" + std::to_string(packages) + "个追溯码，已扫" +
                 std::to_string(scanned) + "个，还需再扫" + std::to_string(packages - scanned) + "个");
        if (scanned > packages) refuse(x.subject() + "最多扫" + std::to_string(packages) + "个追溯码");
        if (!kept.empty()) {
          const std::int64_t package = ledger::perUnit(held->units, held->units.unit).value_or(base);
          const std::int64_t share = std::min(package, (base + scanned - 1) / scanned);
          for (const auto& k : kept) {
            const std::string code = k["code"].get<std::string>();
            auto other = db.query("SELECT batch_id FROM inventory_trace_code WHERE trace_code = ?", {code});
            if (other.next() && other.integer(0) != x.batchId)
              refuse("追溯码" + code + "不属于" + x.subject() + "的批次");
            if (usedOfPackage(db, x, held->units, code, package) + share > package)
              refuse("追溯码" + code + "的包装已发完，不能再用于药品【" + x.order.name + "】");
          }
        }
        moveExecution(db, x, orders::kExecDispense);
        db.run(
            "INSERT OR REPLACE INTO inpatient_dispatch (execution_id, dispatcher_id, dispatcher_name, "
            "actor_id, "
            "dispatch_date, trace_codes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {x.id, named.id, named.name, me.id, scope.day, kept.dump(), now});
        orders::logAct(db, x.order, "调配", x.order.status, me, &named, now);
      });
}

// Hands one prepared execution to the ward: the batch gives its base quantity through the ledger
// (refused naming drug, batch and what is left), the stay's fee line at the order's price, the
// dispensing detail, 102 to 103.
void dispenseOne(svc::Db& db, const Identity& who, const Actor& me, const Named& named, const Execution& x,
                 const Scope& scope, const std::string& now) {
  const auto held = ledger::holdingOf(db, x.batchId);
  if (!held || held->merchantId != who.merchantId || held->storeId != who.storeId)
    refuse(x.subject() + "的药品批次不存在");
  const auto base = executionBase(held->units, x.quantity, x.countUnit);
  if (!base || *base <= 0) refuse(x.subject() + "的数量单位不正确");
  const std::int64_t packages = packagesOf(held->units, *base);
  if (x.coded && static_cast<std::int64_t>(x.codes.size()) != packages)
    refuse(x.subject() +
           (x.codes.empty() ? "未扫追溯码"
                            : "的追溯码数量不一致（需" + std::to_string(packages) + "个，已扫" +
                                  std::to_string(x.codes.size()) + "个）") +
           "，不能发药");
  const auto amount = feeLineFen(x.quantity, x.price);
  if (!amount) refuse(x.subject() + "的金额过大");
  ledger::apply(db, x.batchId, ledger::Kind::Dispensing, -*base,
                {"inpatientDispense", x.orderNo, x.id, me.id});
  db.run(
      "INSERT INTO inpatient_fee_lines (admission_id, source, order_id, execution_id, fee_time, item_kind, "
      "inventory_id, goods_id, item_name, finance_class, project_class, spec, batch_no, manufacturer, unit, "
      "quantity, unit_price, amount, status, user_id, created_at) "
      "VALUES (?, 'dispensing', ?, ?, ?, 'batch', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
      {x.admissionId, x.order.id, x.id, now, x.batchId, x.goodsId, x.order.name, x.financeType, x.projectType,
       x.spec, held->batchNo, x.maker, x.countUnit, x.quantity, x.price, *amount, me.id, now});
  const std::int64_t feeLine = db.lastInsertId();
  boundStayFees(db, x.admissionId);
  db.run(
      "INSERT INTO inpatient_dispense_details (merchant_id, store_id, status, num, base_quantity, amount, "
      "trace_codes, user_id, created_at, admission_id, patient_id, order_id, execution_id, inventory_id, "
      "goods_id, pharmacy_id, fee_line_id, order_type, project_name, spec, batch_no, manufacturer, unit, "
      "price, "
      "dispense_date, dispensed_at, dispenser_id, dispenser_name) "
      "VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {who.merchantId, who.storeId,  x.quantity,   *base,         *amount,
       x.codes.dump(), me.id,        now,          x.admissionId, x.patientId,
       x.order.id,     x.id,         x.batchId,    x.goodsId,     x.pharmacyId,
       feeLine,        x.order.type, x.order.name, x.spec,        held->batchNo,
       x.maker,        x.countUnit,  x.price,      scope.day,     now,
       named.id,       named.name});
  moveExecution(db, x, orders::kExecVerify);
  orders::logAct(db, x.order, "发药", x.order.status, me, &named, now);
}

// A batch that cannot give what the call takes from it is refused before anything moves, naming
// what it holds and what the whole call asks of it (not what is left after the call's earlier rows).
// A batch not of the institution is left to the dispensing's own refusal.
void refuseShortBatches(svc::Db& db, const Identity& who, const std::vector<Execution>& all) {
  std::map<std::int64_t, std::int64_t> asked;
  for (const Execution& x : all) {
    const auto held = ledger::holdingOf(db, x.batchId);
    if (!held || held->merchantId != who.merchantId || held->storeId != who.storeId) continue;
    if (const auto base = executionBase(held->units, x.quantity, x.countUnit); base && *base > 0)
      asked[x.batchId] += *base;
  }
  for (const auto& [batchId, total] : asked) {
    const auto held = ledger::holdingOf(db, batchId);
    if (held->available() >= total) continue;
    refuse(held->drugName + "库存不足：批次 " + held->batchNo + "现有 " +
           ledger::quantityText(held->units, held->available()) + "，本次需 " +
           ledger::quantityText(held->units, total));
  }
}

Response dispense(App& app, const Request& req, const Identity& who) {
  return moveAll(
      app, req, who,
      {"请选择要发药的医嘱", "dispenserId", "发药人", orders::kExecDispense, 0, "发药", "发药成功"},
      [](Fields&, const std::vector<std::int64_t>&) {},
      [&](svc::Db& db, const Actor& me, const Named& named, const Execution& x, const Scope& scope,
          const std::string& now) { dispenseOne(db, who, me, named, x, scope, now); },
      [&](svc::Db& db, const std::vector<Execution>& all) { refuseShortBatches(db, who, all); });
}

}  // namespace

}  // namespace business::station

namespace business {

void wardPharmacyRoutes(App& app, svc::Router& r) {
  const std::string p = "/inpatient-api/v1/inpatient/pharmacyStation";
  station::readRoutes(app, r, p);
  route(r, app, "POST", p + "/orderAudit", station::stationPages(), station::audit);
  route(r, app, "POST", p + "/dispatchOrders", station::stationPages(), station::dispatch);
  route(r, app, "POST", p + "/dispenseOrders", station::stationPages(), station::dispense);
}

}  // namespace business

// The life cycle of the medical orders, shared by its files: one table of transitions, each naming
// the states it leaves from and the staff posts that may make it (order_life.cpp), the order as a
// transition reads it, the acting and the named person, and the executions (order_exec.cpp).
//
//   const Order o = orderOrRefuse(db, who, id);           // 404 "医嘱不存在"
//   const Actor me = actorOf(db, who);
//   allow(kDelete, o, me);   // "医嘱【…】当前状态为待核对，不能删除", or the post's refusal (403)
//   move(db, kDelete, o, ...);  // the conditional write: of two at once, one wins
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "business.h"
#include "fields.h"
#include "orders/order_parts.h"
#include "rules.h"

namespace business::orders {

// OrderStatus
inline constexpr std::int64_t kWaitSubmit = 0, kWaitCheck = 1, kWaitAudit = 2, kRejected = 3,
                              kWaitProcess = 4, kProcessed = 5, kFinished = 6, kStopped = 7;
// ExecuteStatus
inline constexpr std::int64_t kExecWaiting = 100, kExecDispatch = 101, kExecDispense = 102, kExecVerify = 103,
                              kExecExecute = 104, kExecDone = 105;

// The table of the orders' life (order_life.cpp): each move names the states it leaves from and
// the staff posts that may make it (kDoctors, kNurses, kBoth of the rules kit); where it leads the
// caller names. The state refusals name the order: "医嘱【…】当前状态为待核对，不能删除".
const Lifecycle& orderLife();
// The orders' states, for a table of other moves of them (the pharmacy's audit).
const std::vector<Lifecycle::State>& orderStates();

// A move of an order: its verb in a table of the orders' states (orderLife() unless named).
struct Transition {
  const char* verb;
  const Lifecycle& (*life)() = orderLife;
  bool leavesFrom(std::int64_t status) const { return life().allows(verb, status); }
};

inline constexpr Transition kSubmit{"提交"}, kCheck{"核对"}, kReject{"驳回"}, kStop{"停止"}, kVoid{"作废"},
    kDelete{"删除"}, kGroup{"分组"}, kUngroup{"撤组"}, kChange{"修改"}, kProcess{"处理"},
    kSkinTest{"记录皮试"}, kProcessTime{"修改处理时间"};

// The name of a state (待核对), "" for a code that is none.
const char* stateName(std::int64_t status);

// An order as a transition reads it: the institution's, else 404 "医嘱不存在".
struct Order {
  std::int64_t id = 0, admissionId = 0, type = 0, mode = 0, status = 0, source = 0, skin = 0;
  std::optional<std::int64_t> groupNo;
  std::string name, entrust, startTime, admissionDate;
  bool voided = false;
};
Order orderOrRefuse(svc::Db& db, const Identity& who, std::int64_t id);

// The logged-in user as the actor of a transition: id, name and staff post.
using business::Actor;
Actor actorOf(svc::Db& db, const Identity& who);

// "医嘱【name】", the subject of the refusals.
std::string subject(const Order& o);
// Refuses an actor whose post may not make the transition (403 "仅护士可核对医嘱").
void allowPost(const Transition& t, const Actor& me);
// The order as its life cycle reads it: state, subject, voided, and the post that wrote it.
Lifecycle::Record recordOf(const Order& o);
// The table's allow() on the order: an actor whose post may not make it (403), a nurse on a
// doctor's order where the move is open to nurses on their own only (403), a voided order, a
// state the move does not leave from (400, naming the order and its state).
void allow(const Transition& t, const Order& o, const Actor& me);

// The person named beside the act (submitDoctorId, doctorId, processUserId, nurseId): absent is
// the actor; otherwise staff of the institution with that post, else refused ("所选<role>不是本机构
// 的<job>"), 0 and unknown ids alike.
struct Named {
  std::int64_t id = 0;
  std::string name;
};
Named namedPerson(svc::Db& db, const Identity& who, const Actor& me, const Json& body, const char* field,
                  const char* role, const std::string& job);

// The conditional write of a transition: sets status to `to` and the given assignments (a constant
// "a = ?, b = ?" with its values) where the order is still in one of the transition's states and
// not voided; when another write got there first, refuses naming the state it found. Logs the act.
void move(svc::Db& db, const Transition& t, const Order& o, std::int64_t to, const std::string& assignments,
          std::vector<svc::Value> values, const Actor& me, const Named* named, const std::string& at,
          const std::string& remark = "");
// The act in medical_order_acts (a change that keeps the state logs from and to alike).
void logAct(svc::Db& db, const Order& o, const char* act, std::int64_t to, const Actor& me,
            const Named* named, const std::string& at, const std::string& remark = "");

// A "YYYY-MM-DD HH:mm:ss" field, required: `missing` when absent, `invalid` when not a time of the
// calendar.
std::string timeField(Fields& f, const char* name, const char* missing, const char* invalid);

// Executions (order_exec.cpp). The executions of the stay's long-term orders at 4 or 5 for `day`
// and of its temporary orders at 4 that have none, made where missing (in the caller's write);
// a day more than two days ahead makes none.
void makeExecutions(svc::Db& db, std::int64_t admissionId, const std::string& day);
// Whether makeExecutions would make any (a read: the day's list writes only then).
bool executionsMissing(svc::Db& db, std::int64_t admissionId, const std::string& day);
// Cancels the order's executions not yet dispensed (a stop, a void): 100, 101 and 102.
void cancelExecutions(svc::Db& db, std::int64_t orderId, const std::string& now);

// The routes of the life cycle (order_life.cpp), the changes at 0 and 3 (order_change.cpp) and the
// executions (order_exec.cpp), under the doctor and nursing families' prefixes.
void lifeRoutes(App& app, svc::Router& r, const std::string& doctor, const std::string& nurse);
void changeRoutes(App& app, svc::Router& r, const std::string& doctor, const std::string& nurse);
void execRoutes(App& app, svc::Router& r, const std::string& nurse);

}  // namespace business::orders

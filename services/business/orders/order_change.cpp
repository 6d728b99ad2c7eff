// The changes of orders not yet submitted or rejected: grouping and ungrouping (only while every row
// of the group is 0; the rows of a group share type, approach, frequency and drip speed, checked
// here again; the group number is the server's), and the change of the usage (updateProject, at 0
// or 3: a changed rejected order returns to 0), which checks the batch, unit and count through the
// create's own checks and prices the order again from the stored batch or service; a price sent
// with it is never read.
#include <algorithm>
#include <iterator>

#include "fields.h"
#include "helpers.h"
#include "inpatient/inpatient.h"
#include "ledger.h"
#include "orders/order_life.h"
#include "orders/orders.h"
#include "rules.h"
#include "ward/ward.h"

namespace business::orders {

namespace {

// The usage members a group shares, in the order its refusal names them.
constexpr const char* kGroupKeys[] = {"approach", "frequency", "ivgtt"};
constexpr const char* kGroupNames[] = {"途径", "频次", "滴速"};

std::vector<std::string> groupUsage(const std::string& usageText) {
  const Json usage = Json::parse(usageText, nullptr, false);
  std::vector<std::string> out;
  for (const char* key : kGroupKeys) out.push_back(textOf(usage, key));
  return out;
}

std::string storedUsage(svc::Db& db, std::int64_t id) {
  auto q = db.query("SELECT administration FROM medical_orders WHERE id = ?", {id});
  return q.next() ? q.text(0) : "{}";
}

// "【途径】、【频次】" of the members that differ, "" when none does.
std::string differing(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string out;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out += std::string(out.empty() ? "" : "、") + "【" + kGroupNames[i] + "】";
  return out;
}

// The ids of the group call's body (an array of order ids).
Response group(App& app, const Request& req, const Identity& who) {
  const Json sent = Json::parse(req.body, nullptr, false);
  if (!sent.is_array()) return badRequest("请求格式错误");
  std::vector<std::int64_t> ids;
  for (const auto& v : sent) {
    auto id = svc::asInt(v);
    if (!id || *id <= 0) return badRequest("医嘱编号错误");
    if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
  }
  if (ids.size() < 2) return badRequest("请选择2条以上医嘱进行分组");
  if (ids.size() > Fields::kMostLines) return badRequest("医嘱条数过多");
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    allowPost(kGroup, me);
    std::vector<Order> rows;
    std::vector<std::string> first;
    std::vector<bool> differs(std::size(kGroupKeys), false);
    for (std::int64_t id : ids) {
      const Order o = orderOrRefuse(db, who, id);
      allow(kGroup, o, me);
      if (o.groupNo) refuse(subject(o) + "已分组，请先撤组");
      const auto usage = groupUsage(storedUsage(db, o.id));
      if (rows.empty()) {
        first = usage;
      } else {
        if (o.admissionId != rows.front().admissionId) refuse("所选医嘱不属于同一患者");
        if (o.type != rows.front().type) refuse("项目类别不同，不能进行分组，请重新选择后再分组！");
        for (std::size_t i = 0; i < usage.size(); ++i) differs[i] = differs[i] || usage[i] != first[i];
      }
      rows.push_back(o);
    }
    std::string names;
    for (std::size_t i = 0; i < differs.size(); ++i)
      if (differs[i]) names += std::string(names.empty() ? "" : "、") + "【" + kGroupNames[i] + "】";
    if (!names.empty()) refuse("所选分组项目" + names + "不一致，无法进行分组，请检查修改后重试！");
    const std::string now = nowText();
    db.run("INSERT INTO medical_order_groups (admission_id, created_by, created_at) VALUES (?, ?, ?)",
           {rows.front().admissionId, me.id, now});
    const std::int64_t number = db.lastInsertId();
    for (const Order& o : rows) move(db, kGroup, o, kWaitSubmit, "group_no = ?", {number}, me, nullptr, now);
    return svc::ok(Json{{"groupNo", number}}, "分组成功");
  });
}

// Ungroups the whole group of the order named (?orderId=), while every row of it is 0.
Response ungroup(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "orderId");
  if (!id || *id <= 0) return badRequest("医嘱ID无效");
  return writeTransaction(app.store(), "撤组成功", [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    allowPost(kUngroup, me);
    const Order named = orderOrRefuse(db, who, *id);
    if (!named.groupNo) refuse(subject(named) + "未分组");
    std::vector<std::int64_t> members;
    auto q = db.query("SELECT id FROM medical_orders WHERE group_no = ? AND admission_id = ? ORDER BY id",
                      {*named.groupNo, named.admissionId});
    while (q.next()) members.push_back(q.integer(0));
    std::vector<Order> rows;
    for (std::int64_t m : members) {
      rows.push_back(orderOrRefuse(db, who, m));
      allow(kUngroup, rows.back(), me);
    }
    const std::string now = nowText();
    for (const Order& o : rows) move(db, kUngroup, o, kWaitSubmit, "group_no = NULL", {}, me, nullptr, now);
  });
}

// The usage members the change dialogs send beside the usage object.
constexpr const char* kUsageMembers[] = {"approach",    "frequency", "ivgtt", "doseUnit",
                                         "contentUnit", "dose",      "days"};
// The members of the order a change may send; the rest (stay, type, mode, class, item) stay stored.
constexpr const char* kChangeMembers[] = {"inventoryId", "count",   "countUnit",
                                          "skin",        "entrust", "executiveDeptId"};

// The order as the create reads a row (the panel's payload), with the change's members over it.
std::variant<Json, Response> mergedPayload(svc::Db& db, std::int64_t id, const Json& body) {
  auto q = db.query(
      "SELECT admission_id, order_mode, order_type, order_sub_type, order_name, finance_type, project_type, "
      "entrust, inventory_id, coalesce(goods_id, service_id), executive_dept_id, count_unit, count, skin, "
      "administration FROM medical_orders WHERE id = ?",
      {id});
  if (!q.next()) return svc::fail(404, "医嘱不存在");
  Json p = {{"admissionId", q.integer(0)}, {"orderMode", q.integer(1)},
            {"orderType", q.integer(2)},   {"orderSubType", q.text(3)},
            {"orderName", q.text(4)},      {"financeType", q.text(5)},
            {"projectType", q.text(6)},    {"entrust", q.text(7)},
            {"countUnit", q.text(11)},     {"count", ledger::countJson(q.integer(12))},
            {"skin", q.integer(13)}};
  if (!q.isNull(8)) p["inventoryId"] = q.integer(8);
  if (!q.isNull(9)) p["projectId"] = q.integer(9);
  if (!q.isNull(10)) p["executiveDeptId"] = q.integer(10);
  Json usage = Json::parse(q.text(14), nullptr, false);
  if (body.contains("administration") && !body["administration"].is_null() && body["administration"] != "") {
    const Json& sent = body["administration"];
    if (sent.is_object())
      usage = sent;
    else if (sent.is_string() && sent.get<std::string>().size() <= 4096)
      usage = Json::parse(sent.get<std::string>(), nullptr, false);
    else
      usage = nullptr;
    if (!usage.is_object()) return badRequest("用法格式不正确");
    if (usage.contains("executiveDeptId") && !body.contains("executiveDeptId"))
      p["executiveDeptId"] = usage["executiveDeptId"];
  }
  for (const char* name : kUsageMembers)
    if (body.contains(name) && !body[name].is_null() && body[name] != "") usage[name] = body[name];
  p["administration"] = usage;
  for (const char* name : kChangeMembers)
    if (body.contains(name) && !body[name].is_null() && body[name] != "") p[name] = body[name];
  return p;
}

Response updateProject(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "医嘱ID缺失，无法修改");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "修改成功", [&](svc::Db& db) {
    const Actor me = actorOf(db, who);
    const Order o = orderOrRefuse(db, who, id);
    refuseSealedStay(db, o.admissionId, "修改医嘱");
    allow(kChange, o, me);
    if (o.type != kDrug && o.type != kService) refuse("该医嘱类型暂不支持修改");
    auto payload = mergedPayload(db, id, *body);
    if (auto* e = std::get_if<Response>(&payload)) refuse(*e);
    auto row = readOneRow(std::get<Json>(payload));
    if (auto* e = std::get_if<Response>(&row)) refuse(*e);
    const Row& r = std::get<Row>(row);
    const Priced p = priceRow(app, db, who, r, "", pricingOf(app, who));
    if (o.groupNo) {
      auto mate = db.query("SELECT administration FROM medical_orders WHERE group_no = ? AND id <> ? LIMIT 1",
                           {*o.groupNo, o.id});
      if (mate.next()) {
        const std::string differ = differing(groupUsage(p.usageText), groupUsage(mate.text(0)));
        if (!differ.empty()) refuse(subject(o) + "已分组，" + differ + "须与同组医嘱一致，请先撤组");
      }
    }
    const std::string now = nowText();
    move(db, kChange, o, kWaitSubmit,
         "inventory_id = ?, goods_id = ?, service_id = ?, pharmacy_id = ?, executive_dept_id = ?, order_name "
         "= ?, "
         "spec = ?, finance_type = ?, finance_type_name = ?, project_type = ?, project_type_name = ?, "
         "administration = ?, approach = ?, skin = ?, entrust = ?, count = ?, count_unit = ?, unit_price = ?",
         {optionalValue(p.inventoryId), optionalValue(p.goodsId), optionalValue(p.serviceId),
          optionalValue(p.pharmacyId), optionalValue(p.executiveDeptId), p.name, p.spec, p.financeType,
          p.financeTypeName, p.projectType, p.projectTypeName, p.usageText, p.approach, p.skin, r.entrust,
          p.count, p.countUnit, p.price},
         me, nullptr, now);
  });
}

}  // namespace

void changeRoutes(App& app, svc::Router& r, const std::string& doctor, const std::string& nurse) {
  route(r, app, "POST", doctor + "/group", doctorPages(), group);
  route(r, app, "POST", doctor + "/ungroup", doctorPages(), ungroup);
  route(r, app, "POST", doctor + "/updateProject", doctorPages(), updateProject);
  route(r, app, "POST", nurse + "/updateProject", nursingPages(), updateProject);
}

}  // namespace business::orders

// Outpatient area: the doctor station's visits and the patient's earlier visits.
//
// A visit begins when a doctor of the institution receives a 待诊 registration (reception): the
// visit is made in status 1 with the receiving doctor as its doctor, who alone writes it from then
// on, and the registration moves to 1 就诊中. The doctor saves (挂单) and submits (提交) the
// record with its blocks: five kinds of services and four of prescriptions, each block a list of
// lines. A line orders a batch of a drug or a service; it stays the doctor's to change while its
// status is 1 and no bill past 待收费 holds it. Submitting also files the open lines on the visit's
// bill (charge.cpp). Finishing (2) and reopening (1) move the visit and its registration together.
//
// The history pane (就诊轨迹) lists the visits of the open registration's patient in this
// institution, read from the registrations a doctor received (1 就诊中, 2 完成) with their visit
// when one is kept.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "ledger.h"
#include "outpatient/outpatient.h"
#include "outpatient/outpatient_parts.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

using namespace outpatient;

constexpr std::size_t kTimeBytes = 32;

// The registrations that were visits, with what a history row shows: the visit's id and the
// diagnosis of its record when the visit is kept, else the registration's id and the symptoms
// written at registration (visits received before visits were kept).
const char* const kHistoryFrom =
    "FROM registrations r LEFT JOIN outpatient_visits v ON v.registration_id = r.id "
    "WHERE r.merchant_id = ?1 AND r.store_id = ?2 AND r.patient_id = ?3 AND r.id <> ?4 "
    "AND r.status IN (1, 2) "
    "AND (?5 = '' OR coalesce(v.clinic_time, r.clinic_time, r.created_at) >= ?5) "
    "AND (?6 = '' OR coalesce(v.clinic_time, r.clinic_time, r.created_at) <= ?6) ";

Response medicalRecordPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  const std::string start = f.text("startTime", nullptr, kTimeBytes, "时间格式不正确");
  const std::string end = f.text("endTime", nullptr, kTimeBytes, "时间格式不正确");
  if (auto e = f.error()) return *e;
  auto from = calendarBound(start, false);
  auto to = calendarBound(end, true);
  if (!from || !to) return badRequest("时间格式不正确");

  svc::Db& db = app.store().db();
  std::int64_t patientId = 0;
  {
    auto q =
        db.query("SELECT patient_id FROM registrations WHERE id = ? AND merchant_id = ? AND store_id = ?",
                 {registrationId, who.merchantId, who.storeId});
    if (!q.next()) return fail(404, "挂号记录不存在");
    patientId = q.integer(0);
  }
  std::vector<svc::Value> args = {who.merchantId, who.storeId, patientId, registrationId, *from, *to};
  std::int64_t total = 0;
  {
    auto q = db.query(std::string("SELECT count(*) ") + kHistoryFrom, args);
    q.next();
    total = q.integer(0);
  }
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  Json list = Json::array();
  auto q = db.query(
      std::string("SELECT coalesce(v.id, r.id), r.id, "
                  "coalesce(nullif(json_extract(v.case_content, '$.diagnosis'), ''), r.initial_diagnosis), "
                  "coalesce(v.clinic_time, r.clinic_time, r.created_at), r.code, r.status ") +
          kHistoryFrom +
          "ORDER BY coalesce(v.clinic_time, r.clinic_time, r.created_at) DESC, r.id DESC LIMIT ?7 OFFSET ?8",
      args);
  while (q.next())
    list.push_back(Json{{"id", q.integer(0)},
                        {"registrationId", q.integer(1)},
                        {"caseName", q.text(2)},
                        {"clinicTime", q.text(3)},
                        {"registrationCode", q.text(4)},
                        {"status", q.integer(5)}});
  return ok(svc::pageResult(std::move(list), total));
}

// ---- the handlers ----

Response receiveOutpatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  if (auto e = f.error()) return *e;
  std::int64_t visitId = 0;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        // The visit's doctor is the one who receives: a doctor of this institution.
        if (!staffWithJob(db, who, who.userId, kDoctorJob)) refuse("仅医生可接诊患者", 403);
        auto was = moveRegistration(db, who, registrationId, {0}, 1);
        if (!was) refuse("挂号记录不存在", 404);
        if (*was == 3) refuse("该患者已退号");
        if (*was != 0) refuse("该患者已接诊");
        const std::string now = nowText();
        // The visit starts with the registration's department, 初(复)诊 and the patient's insurance
        // type (with its name in the insurance dictionary), which the doctor may change.
        auto q = db.query(
            "SELECT r.department_id, r.visit_status, p.insurance_type, coalesce((SELECT i.text FROM "
            "dict_items i WHERE i.family = 'medical' AND i.code = 'INSUTYPE' AND i.value = p.insurance_type "
            "LIMIT 1), '') FROM registrations r JOIN patients p ON p.id = r.patient_id WHERE r.id = ?",
            {registrationId});
        q.next();
        db.run(
            "INSERT INTO outpatient_visits (merchant_id, store_id, registration_id, code, status, "
            "clinic_time, doctor_id, department_id, visit_status, insurance_type, insurance_type_name, "
            "created_by, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {who.merchantId, who.storeId, registrationId, issueVisitCode(db, "outpatient", "MZ"), now,
             who.userId, q.isNull(0) ? svc::Value(nullptr) : svc::Value(q.integer(0)), q.integer(1),
             q.text(2), q.text(3), who.userId, now, now});
        visitId = db.lastInsertId();
      }))
    return *refused;
  return ok(Json{{"id", visitId}}, "接诊成功");
}

Json lineAnswer(svc::Db& db, svc::Query& q) {
  Json line = Json::parse(q.text(13), nullptr, false);
  if (!line.is_object()) line = Json::object();
  const std::int64_t type = q.integer(3);
  line["id"] = q.integer(0);
  line["status"] = q.integer(2);
  line["projectType"] = type;
  line["count"] = q.integer(8) % kCountScale == 0 ? Json(q.integer(8) / kCountScale)
                                                  : Json(static_cast<double>(q.integer(8)) / kCountScale);
  line["countUnit"] = q.text(10);
  line["groupCode"] = q.text(11);
  line["chsPayType"] = q.text(12);
  if (type == 1) {
    line["projectId"] = q.integer(4);
    line["inventoryId"] = q.integer(5);
    // The prices shown are the batch's own, whatever the page had when it added the line.
    auto b = db.query("SELECT retail_price, split_price FROM inventory_batch WHERE id = ?", {q.integer(5)});
    if (b.next()) {
      line["retailPrice"] = ledger::priceJson(b.integer(0));
      line["splitPrice"] = ledger::priceJson(b.integer(1));
    }
  } else {
    line["projectId"] = q.integer(6);
  }
  return line;
}

// The state the history pane shows of a block, or of the visit's services together: that of its
// lines when they all share one (each line follows its bill), else that of the block; an editable
// one has not been charged.
const char* shownStatus(std::int64_t status) { return status == 1 ? "未收费" : statusName(status); }

struct Shown {
  std::int64_t status = 1, total = 0;
  std::set<std::int64_t> lineStatuses;
  std::string name() const { return shownStatus(lineStatuses.size() == 1 ? *lineStatuses.begin() : status); }
};

// A service line answers what the history pane prints and 引用医疗服务 copies into a new block, from
// the catalogue record it names (a line keeps only what the page sent, which may be no name at all):
// name, code, spec, unit, unit price (the typed one when the line has it) and category.
void serviceLineFields(App& app, const Identity& who, const Line& l, Json& line) {
  if (!l.serviceId) return;
  auto s = app.docs().get("medicalService", who.storeScope(), *l.serviceId);
  if (!s) return;
  line["projectName"] = textOf(*s, "projectName");
  line["projectCode"] = textOf(*s, "projectCode");
  if (!line.contains("spec") || !line["spec"].is_string()) line["spec"] = textOf(*s, "spec");
  line["unit"] = textOf(*s, "priceUnit");
  if (!line.contains("priceUnit")) line["priceUnit"] = textOf(*s, "priceUnit");
  line["price"] = l.typedPrice
                      ? ledger::priceJson(*l.typedPrice)
                      : ledger::priceJson(ledger::scaledPrice(s->value("price", Json(0))).value_or(0));
  if (!line.contains("category")) line["category"] = s->value("category", Json(4));
}

Response outpatientInfo(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  if (auto e = f.error()) return *e;
  svc::Db& db = app.store().db();
  auto v = visitOf(db, who, "registration_id", registrationId);
  if (!v) return fail(404, "未找到就诊记录");
  auto q = db.query(
      "SELECT v.case_type, v.case_content, v.doctor_advice, v.visit_status, v.insurance_type, "
      "v.insurance_type_name, v.doctor_id, coalesce(json_extract(u.profile, '$.userName'), u.real_name), "
      "v.department_id, json_extract(d.body, '$.departmentName') FROM outpatient_visits v "
      "LEFT JOIN users u ON u.id = v.doctor_id "
      "LEFT JOIN docs d ON d.id = v.department_id AND d.kind = 'department' WHERE v.id = ?",
      {v->id});
  q.next();
  Json content = Json::parse(q.text(1), nullptr, false);
  Json record = {{"caseType", q.integer(0)},
                 {"caseContent", content.is_object() ? content : Json::object()},
                 {"doctorAdvice", q.text(2)},
                 {"visitStatus", q.integer(3)},
                 {"insuranceType", q.text(4)},
                 {"insuranceTypeName", q.text(5)},
                 {"doctorId", q.isNull(6) ? Json(nullptr) : Json(q.integer(6))},
                 {"doctorName", q.text(7)},
                 {"departmentId", q.isNull(8) ? Json(nullptr) : Json(q.integer(8))},
                 {"departmentName", q.text(9)}};
  Json answer = {{"id", v->id},
                 {"code", v->code},
                 {"clinicTime", v->clinicTime},
                 {"status", v->status},
                 {"registrationId", v->registrationId},
                 {"medicalRecord", record},
                 {"medicalService", Json::object()},
                 {"outpatientPrescription", Json::object()}};
  for (const auto& k : kKinds) answer[k.section][k.list] = Json::array();
  // Where each block sits in the answer: its kind and its index in the kind's list; and what the
  // history pane shows of it: its total and its state.
  std::map<std::int64_t, std::pair<const BlockKind*, std::size_t>> blocks;
  std::map<std::int64_t, std::int64_t> doses;
  std::map<std::int64_t, Shown> shown;
  Shown services;
  Json productItems = Json::array();
  {
    auto b = db.query(
        "SELECT id, kind, status, pharmacy_id, sub_type, sub_type_name, dose_count, extend_content "
        "FROM visit_blocks WHERE visit_id = ? ORDER BY position, id",
        {v->id});
    while (b.next()) {
      const BlockKind* k = kindNamed(b.text(1));
      if (!k) continue;
      Json block = {{"id", b.integer(0)}, {"status", b.integer(2)}, {"prescriptionItems", Json::array()}};
      if (!k->service) block["pharmacyId"] = b.isNull(3) ? Json(nullptr) : Json(b.integer(3));
      if (isKind(k, "western") || isKind(k, "infusion")) {
        block["subType"] = b.text(4);
        block["subTypeName"] = b.text(5);
      }
      if (isKind(k, "chinese")) {
        Json ext = Json::parse(b.text(7), nullptr, false);
        block["extendContent"] = ext.is_object() ? ext : Json::object();
        block["extendContent"]["doseCount"] = b.integer(6);
      }
      Json& list = answer[k->section][k->list];
      blocks[b.integer(0)] = {k, list.size()};
      doses[b.integer(0)] = b.integer(6);
      shown[b.integer(0)].status = b.integer(2);
      list.push_back(std::move(block));
    }
  }
  auto l = db.query(
      std::string("SELECT l.id, l.block_id, l.status, l.project_type, l.goods_id, l.inventory_id, "
                  "l.service_id, l.typed_price, l.count, l.days, l.count_unit, l.group_code, "
                  "l.chs_pay_type, l.body FROM visit_lines l JOIN visit_blocks b ON b.id = l.block_id "
                  "WHERE b.visit_id = ? ORDER BY l.position, l.id"),
      {v->id});
  while (l.next()) {
    auto it = blocks.find(l.integer(1));
    if (it == blocks.end()) continue;
    const BlockKind* k = it->second.first;
    Json line = lineAnswer(db, l);
    OpenLine o;
    o.id = l.integer(0);
    o.blockId = l.integer(1);
    o.kind = k;
    o.doseCount = doses[o.blockId];
    o.line.projectType = l.integer(3);
    o.line.goodsId = l.isNull(4) ? std::nullopt : std::optional(l.integer(4));
    o.line.inventoryId = l.isNull(5) ? std::nullopt : std::optional(l.integer(5));
    o.line.serviceId = l.isNull(6) ? std::nullopt : std::optional(l.integer(6));
    o.line.typedPrice = l.isNull(7) ? std::nullopt : std::optional(l.integer(7));
    o.line.count = l.integer(8);
    o.line.days = l.integer(9);
    o.line.countUnit = l.text(10);
    // The line's amount (a herb's over all the doses), and the block's total of them.
    const auto amount = orderedAmount(app, db, who, o);
    line["countPrice"] = amount ? Json(fenToYuan(*amount)) : Json(nullptr);
    Shown& block = shown[o.blockId];
    block.total += amount.value_or(0);
    block.lineStatuses.insert(l.integer(2));
    if (k->service) {
      serviceLineFields(app, who, o.line, line);
      services.total += amount.value_or(0);
      services.lineStatuses.insert(l.integer(2));
      productItems.push_back(line);
    }
    answer[k->section][k->list][it->second.second]["prescriptionItems"].push_back(std::move(line));
  }
  for (const auto& [id, where] : blocks) {
    if (where.first->service) continue;
    Json& block = answer[where.first->section][where.first->list][where.second];
    block["totalPrice"] = fenToYuan(shown[id].total);
    block["statusName"] = shown[id].name();
  }
  // The services of every block in one list, as the history pane shows and quotes them.
  answer["medicalService"]["productItems"] = std::move(productItems);
  answer["medicalService"]["totalPrice"] = fenToYuan(services.total);
  answer["medicalService"]["statusName"] = services.name();
  auto c =
      db.query("SELECT id FROM charges WHERE registration_id = ? AND source = 1 ORDER BY id DESC LIMIT 1",
               {v->registrationId});
  answer["chargeId"] = c.next() ? Json(c.integer(0)) : Json(nullptr);
  return ok(answer);
}

// The patient header of the dispensing page: the registration's patient, and where, by whom and
// when they were seen with the record the doctor wrote. A registration the doctor never received
// (the cashier's quick one) answers its own department, doctor and time with an empty record.
Response medicalRecordInfo(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  if (auto e = f.error()) return *e;
  auto q = app.store().db().query(
      "SELECT p.name, p.gender, p.birthday, p.mobile, CASE WHEN p.birthday = '' THEN NULL ELSE "
      "strftime('%Y', 'now', 'localtime') - strftime('%Y', p.birthday) "
      "- (strftime('%m-%d', 'now', 'localtime') < strftime('%m-%d', p.birthday)) END, "
      "coalesce(v.clinic_time, r.clinic_time, r.created_at), "
      "coalesce(json_extract(u.profile, '$.userName'), u.real_name, ''), "
      "coalesce(json_extract(d.body, '$.departmentName'), ''), coalesce(v.case_content, '{}') "
      "FROM registrations r JOIN patients p ON p.id = r.patient_id "
      "LEFT JOIN outpatient_visits v ON v.registration_id = r.id "
      "LEFT JOIN users u ON u.id = coalesce(v.doctor_id, r.doctor_id) "
      "LEFT JOIN docs d ON d.id = coalesce(v.department_id, r.department_id) AND d.kind = 'department' "
      "WHERE r.id = ? AND r.merchant_id = ? AND r.store_id = ?",
      {registrationId, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "挂号记录不存在");
  const Json stored = Json::parse(q.text(8), nullptr, false);
  Json content = Json::object();
  for (const char* k : {"chiefComplaint", "presentHistory", "pastHistory", "personalHistory", "familyHistory",
                        "physicalExamination", "auxiliaryExamination", "diagnosis"})
    content[k] = stored.is_object() ? textOf(stored, k) : "";
  return ok(Json{{"registrationId", registrationId},
                 {"patientName", q.text(0)},
                 {"gender", q.isNull(1) ? Json(nullptr) : Json(q.integer(1))},
                 {"genderName", q.isNull(1) ? "" : (q.integer(1) == 1 ? "男" : "女")},
                 {"birthday", q.text(2)},
                 {"mobile", q.text(3)},
                 {"age", q.isNull(4) ? Json("") : Json(q.integer(4))},
                 {"clinicTime", q.text(5)},
                 {"doctorName", q.text(6)},
                 {"departmentName", q.text(7)},
                 {"caseContent", content}});
}

Response saveOutpatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  const std::string flag = text(*body, "operateFlag");
  if (flag != "save" && flag != "submit") return badRequest("操作类型不正确");
  auto id = idOf(*body);
  if (!id) return badRequest("请先接诊患者");
  const Settings settings = settingsOf(app, who);
  WrittenBill bill;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        const std::vector<Block> blocks = readBlocks(*body);
        auto v = visitOf(db, who, "id", *id);
        if (!v) refuse("就诊记录不存在", 404);
        checkDoctor(*v, who);
        checkOpen(*v);
        writeRecord(app, db, who, *v, *body);
        writeBlocks(app, db, who, *v, blocks, withinModifyWindow(settings, *v));
        if (flag == "submit") {
          const auto lines = openLines(db, v->id);
          if (!settings.shortStockAllowed) checkStock(db, lines);
          bill = fileBill(app, db, who, *v, lines);
          db.run("UPDATE outpatient_visits SET submitted_at = ? WHERE id = ?", {nowText(), v->id});
        }
      }))
    return *refused;
  if (flag == "save") return ok(nullptr, "信息已保存");
  return ok(Json{{"chargeId", bill.id}, {"chargeCode", bill.code}}, "提交成功");
}

// 就诊完成 (2) from an open visit, 修改 (1) from a finished one; the registration moves with it.
Response updateOutpatientStatus(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请先接诊患者");
  const std::int64_t to = f.integer("status", "就诊状态不正确", 1, 2);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), to == 2 ? "就诊完成" : "已重新打开就诊", [&](svc::Db& db) {
    auto v = visitOf(db, who, "id", id);
    if (!v) refuse("就诊记录不存在", 404);
    checkDoctor(*v, who);
    if (v->registrationStatus == 3) refuse("该患者已退号");
    if (to == 2 && v->status == 2) refuse("该就诊已完成");
    if (to == 1 && v->status != 2) refuse("该就诊尚未完成，无需修改");
    auto was = moveRegistration(db, who, v->registrationId, {to == 2 ? 1 : 2}, to);
    if (!was || *was != (to == 2 ? 1 : 2)) refuse("挂号状态已变更，请刷新后重试");
    db.run("UPDATE outpatient_visits SET status = ?, updated_at = ? WHERE id = ?", {to, nowText(), id});
  });
}

// A whole block ({id}), one line ({projectId}) or several ({projectIds}): only what is still the
// doctor's to change, all or nothing; their unpaid bill lines go with them.
Response deletePrescription(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  const Settings settings = settingsOf(app, who);
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    std::optional<std::int64_t> blockId = optionalId(*body, "id");
    std::vector<std::int64_t> lineIds;
    if (auto one = optionalId(*body, "projectId")) lineIds.push_back(*one);
    if (body->contains("projectIds") && !(*body)["projectIds"].is_null()) {
      if (!(*body)["projectIds"].is_array()) refuse("参数类型错误");
      for (const auto& x : (*body)["projectIds"]) {
        auto n = svc::asInt(x);
        if (!n || *n <= 0) refuse("参数类型错误");
        lineIds.push_back(*n);
      }
    }
    if (!blockId && lineIds.empty()) refuse("请选择要删除的处方");
    // The visit of each block named, checked open, and what is deleted checked editable.
    auto visitOfBlock = [&](std::int64_t block) {
      auto q = db.query("SELECT visit_id, kind, status FROM visit_blocks WHERE id = ?", {block});
      if (!q.next()) refuse("处方不存在或已删除", 404);
      const std::int64_t visitId = q.integer(0);
      const BlockKind* k = kindNamed(q.text(1));
      const std::int64_t status = q.integer(2);
      auto v = visitOf(db, who, "id", visitId);
      if (!v) refuse("处方不存在或已删除", 404);
      checkDoctor(*v, who);
      checkOpen(*v);
      if (!k->service && !withinModifyWindow(settings, *v)) refuse(kWindowClosed);
      if (status != 1) refuse(std::string("该处方") + statusName(status) + "，不能删除");
    };
    if (blockId) {
      visitOfBlock(*blockId);
      auto q = db.query(std::string("SELECT ") + kLineColumns + "FROM visit_lines l WHERE l.block_id = ?",
                        {*blockId});
      while (q.next())
        if (storedLine(db, q).locked) refuse("该处方中有已收费的项目，不能删除");
      deleteBlock(db, *blockId);
    }
    for (auto lineId : lineIds) {
      auto q =
          db.query(std::string("SELECT ") + kLineColumns + "FROM visit_lines l WHERE l.id = ?", {lineId});
      if (!q.next()) refuse("处方明细不存在或已删除", 404);
      const StoredLine l = storedLine(db, q);
      visitOfBlock(l.blockId);
      if (l.locked) refuse(std::string("该项目") + statusName(l.status == 1 ? 2 : l.status) + "，不能删除");
    }
    deleteLines(db, lineIds);
  });
}

}  // namespace

void outpatientRoutes(App& app, svc::Router& r) {
  const std::string p = "/outpatient-api/v1/outpatient";
  route(r, app, "GET", p + "/medicalRecord/page", Access::User, medicalRecordPage);
  route(r, app, "POST", p + "/reception", pages({"/outpatient-m/outpatient"}), receiveOutpatient);
  route(r, app, "GET", p + "/info", Access::User, outpatientInfo);
  route(r, app, "GET", p + "/medicalRecord/info", Access::User, medicalRecordInfo);
  route(r, app, "POST", p + "/save", pages({"/outpatient-m/outpatient"}), saveOutpatient);
  route(r, app, "POST", p + "/updateStatus", pages({"/outpatient-m/outpatient"}), updateOutpatientStatus);
  route(r, app, "POST", p + "/prescription/delete", pages({"/outpatient-m/outpatient"}), deletePrescription);
}

}  // namespace business
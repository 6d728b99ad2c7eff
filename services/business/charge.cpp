// Charge area: the cashier's bills. A bill is a row of the charges table with its number issued
// here, its patient, the registration it charges for, where it came from (1 the doctor station, 2
// the cashier's 登记) and its amounts in fen. Its lines sit in groups: 0 the doctor's services,
// 1-4 the doctor's prescriptions (one group per block), 5-7 what the cashier adds at the desk.
// The cashier's quick registration opens an empty bill, 待收费; the doctor station's submit files
// the visit's lines on the registration's 待收费 bill (writeVisitBill).
#include <cstdio>
#include <cstdlib>
#include <set>

#include "areas.h"
#include "ledger.h"

namespace business {

namespace {

using svc::ok;

// Status of a row in charges, and the index of its name in kStatusNames. writeVisitBill changes
// lines only on bills that hold it. The bare 1 compared with c.status in the SQL is the status of
// a single line, a separate column.
constexpr std::int64_t kAwaitingPayment = 1;  // 待收费

// A refusal inside the write, so the archive and the registration already filed roll back with it.
struct Refused {
  Response answer;
};

// The cashier's 登记: patient, registration (source 2, the cashier as its doctor) and an empty
// bill, in one transaction.
Response storeCharge(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  // Declared outside the lambda because the reply is built from them once the write has finished.
  FiledRegistration filed;
  std::int64_t chargeId = 0;
  std::string code;
  try {
    app.store().write([&](svc::Db& db) {
      auto reg = fileQuickRegistration(app, db, who, *body);
      // The refusal has to leave the lambda as an exception: an ordinary return would end the
      // write as if it had succeeded. The catch below hands the carried response back unchanged.
      if (auto* e = std::get_if<Response>(&reg)) throw Refused{*e};
      filed = std::get<FiledRegistration>(reg);
      code = issueVisitCode(db, "charge", "SF");
      const std::string now = nowText();
      // The literal 2 is the source. writeVisitBill looks up its open bill by source 1, so that
      // lookup passes over a bill opened here.
      db.run(
          "INSERT INTO charges (merchant_id, store_id, code, patient_id, registration_id, source, status, "
          "created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 2, ?, ?, ?, ?)",
          {who.merchantId, who.storeId, code, filed.patientId, filed.id, kAwaitingPayment, who.userId, now,
           now});
      // Read straight after the insert, since any later insert on this connection would replace
      // the id.
      chargeId = db.lastInsertId();
    });
  } catch (const Refused& r) {
    return r.answer;
  }
  // The bill has no lines yet, so its status and zero amounts are written as constants instead of
  // being read back.
  return ok(Json{{"id", chargeId},
                 {"chargeId", chargeId},
                 {"code", code},
                 {"status", kAwaitingPayment},
                 {"statusName", "待收费"},
                 {"totalPrice", "0.00"},
                 {"paymentPrice", "0.00"},
                 {"registrationId", filed.id},
                 {"registration", registrationRow(app, who, filed.id)}},
            "登记成功");
}

// ---- the bill as the charging page reads it ----

// Thousandths of a unit as the number the page reads.
Json countJson(std::int64_t thousandths) {
  // Whole counts go out as integers and the rest as fractions: 2000 gives 2, 1500 gives 1.5.
  if (thousandths % 1000 == 0) return thousandths / 1000;
  return static_cast<double>(thousandths) / 1000;
}

// Fen as yuan text with two decimals: 12345 gives "123.45". The sign is printed apart from the
// digits because integer division would lose it below one yuan: -5 / 100 is 0, yet the result is
// "-0.05".
std::string fenText(std::int64_t fen) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", fen < 0 ? "-" : "",
                static_cast<long long>(std::llabs(fen) / 100), static_cast<long long>(std::llabs(fen) % 100));
  return buf;
}

// Indexed by the bill's status, 0 to 8. chargeInfo checks that range before indexing, so a change
// in the number of entries must be made there too.
const char* const kStatusNames[] = {"已退", "待收费", "收费中", "已收费", "已退费",
                                    "记账", "记账",   "已还",   ""};

// Reads the current row of q by column position, so the indexes here and the SELECT list in
// chargeGroups must change together. The group's type comes in as an argument because that SELECT
// does not carry it.
Json chargeLine(svc::Db& db, svc::Query& q, std::int64_t groupType) {
  const std::int64_t type = q.integer(1);
  const std::int64_t num = q.integer(9);
  Json line = {{"id", q.integer(0)},
               {"type", groupType},
               {"projectType", type},
               {"projectName", q.text(5)},
               {"unit", q.text(6)},
               {"price", ledger::priceJson(q.integer(7))},
               {"num", countJson(num)},
               {"totalCount", countJson(num)},
               {"countPrice", fenText(q.integer(8))},
               {"groupCode", q.text(10)},
               {"remark", q.text(11)},
               {"status", q.integer(12)},
               {"paymentPrice", q.isNull(13) ? Json(nullptr) : Json(fenText(q.integer(13)))},
               {"refundNum", countJson(q.integer(14))},
               {"traceCodeList", Json::array()}};
  // Type 1 is a stocked article, identified by goods and batch; the other types are identified by
  // service id.
  if (type == 1) {
    const std::int64_t goodsId = q.integer(2), batchId = q.integer(3);
    line["projectId"] = goodsId;
    line["inventoryId"] = batchId;
    // The lookup goes through the batch, which supplies its number and prices, and joins to its
    // goods. If no row comes back the line is still shown, with the name, unit and price stored on
    // the bill but without these extra keys.
    auto g = db.query(
        "SELECT g.project_code, g.unit, g.min_unit, g.split, g.min_conversion, g.project_type, g.body, "
        "b.batch_no, "
        "b.retail_price, b.split_price FROM goods g JOIN inventory_batch b ON b.goods_id = g.id WHERE b.id = "
        "?",
        {batchId});
    if (g.next()) {
      // With exceptions turned off, malformed text yields a discarded value, so the parse cannot
      // throw and fail the whole bill.
      Json body = Json::parse(g.text(6), nullptr, false);
      line["code"] = g.text(0);
      line["projectCode"] = g.text(0);
      line["middleUnit"] = g.text(1);
      line["minUnit"] = g.text(2);
      line["split"] = g.integer(3);
      line["minConversion"] = g.integer(4);
      line["projectCategory"] = g.text(5);
      line["chsCode"] = textOf(body, "chsCode");
      line["hisCode"] = textOf(body, "hisCode");
      line["spec"] = textOf(body, "spec");
      line["enterprise"] = textOf(body, "enterprise");
      line["batchNo"] = g.text(7);
      line["retailPrice"] = ledger::priceJson(g.integer(8));
      line["splitPrice"] = ledger::priceJson(g.integer(9));
    }
    // A negative available quantity is shown as 0. Without a holding for the batch, minNum is left
    // out altogether.
    if (auto held = ledger::holdingOf(db, batchId))
      line["minNum"] = ledger::minUnitCount(std::max<std::int64_t>(0, held->available()));
  } else {
    line["projectId"] = q.integer(4);
    line["serviceId"] = q.integer(4);
  }
  return line;
}

// Works in two passes: the groups first, then one query per group for its lines. ids is filled in
// step with groups, so index i means the same group in both.
Json chargeGroups(svc::Db& db, std::int64_t chargeId) {
  Json groups = Json::array();
  std::vector<std::pair<std::int64_t, std::int64_t>> ids;  // group id, type
  {
    // Prescriptions follow the order of their blocks in the visit. A group without a block counts
    // as position 0, and the id settles ties so the order stays stable between reads.
    auto q = db.query(
        "SELECT g.id, g.type, g.usage_info FROM charge_groups g LEFT JOIN visit_blocks b ON b.id = "
        "g.visit_block_id "
        "WHERE g.charge_id = ? ORDER BY g.type, coalesce(b.position, 0), g.id",
        {chargeId});
    while (q.next()) {
      // Usage text that is malformed or not an object is sent as an empty object, so the page can
      // count on the type.
      Json usage = Json::parse(q.text(2), nullptr, false);
      groups.push_back({{"id", q.integer(0)},
                        {"type", q.integer(1)},
                        {"chargeId", chargeId},
                        {"usageInfo", usage.is_object() ? usage : Json::object()},
                        {"projectList", Json::array()}});
      ids.emplace_back(q.integer(0), q.integer(1));
    }
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Lines follow the visit's order of blocks and lines. One with no visit line gets 0 for both
    // positions and then falls back on its id.
    auto q = db.query(
        "SELECT c.id, c.project_type, c.goods_id, c.inventory_id, c.service_id, c.project_name, c.unit, "
        "c.price, "
        "c.amount, c.num, c.group_code, c.remark, c.status, c.paid_price, c.refund_num FROM charge_lines c "
        "LEFT JOIN visit_lines l ON l.id = c.visit_line_id LEFT JOIN visit_blocks b ON b.id = l.block_id "
        "WHERE c.group_id = ? ORDER BY coalesce(b.position, 0), coalesce(l.position, 0), c.id",
        {ids[i].first});
    while (q.next()) groups[i]["projectList"].push_back(chargeLine(db, q, ids[i].second));
  }
  return groups;
}

// The bill with its visit, record and groups (ChargeBill).
Response chargeInfo(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  if (!id) return badRequest("请选择收费单");
  svc::Db& db = app.store().db();
  // The left joins keep a bill that has no visit, doctor or department. Merchant and store are
  // part of the condition, so a bill of another store gets the same 404 as one that does not
  // exist.
  auto q = db.query(
      "SELECT c.id, c.code, c.status, c.registration_id, c.total_price, c.payment_price, c.discount_price, "
      "c.refund_price, c.created_at, v.code, v.clinic_time, v.visit_status, v.insurance_type_name, "
      "v.case_content, "
      "coalesce(json_extract(u.profile, '$.userName'), u.real_name), json_extract(d.body, "
      "'$.departmentName'), "
      "v.id FROM charges c LEFT JOIN outpatient_visits v ON v.registration_id = c.registration_id "
      "LEFT JOIN users u ON u.id = v.doctor_id LEFT JOIN docs d ON d.id = v.department_id AND d.kind = "
      "'department' "
      "WHERE c.id = ? AND c.merchant_id = ? AND c.store_id = ?",
      {*id, who.merchantId, who.storeId});
  if (!q.next()) return svc::fail(404, "收费单不存在");
  const std::int64_t status = q.integer(2);
  Json bill = {{"id", q.integer(0)},
               {"code", q.text(1)},
               {"status", status},
               {"statusName", status >= 0 && status <= 8 ? kStatusNames[status] : ""},
               {"registration", q.isNull(3) ? Json(nullptr) : registrationRow(app, who, q.integer(3))},
               {"totalPrice", fenText(q.integer(4))},
               {"paymentPrice", fenText(q.integer(5))},
               {"discountPrice", fenText(q.integer(6))},
               {"refundPrice", fenText(q.integer(7))},
               {"createdAt", q.text(8)},
               {"chargeRecords", Json::array()},
               {"chargeGroups", chargeGroups(db, *id)}};
  // Column 16 is the visit's id, null only when the join found no visit. The three keys below are
  // then absent, not empty.
  if (!q.isNull(16)) {
    Json content = Json::parse(q.text(13), nullptr, false);
    bill["outpatientCode"] = q.text(9);
    bill["clinicTime"] = q.text(10);
    bill["medicalRecord"] = {{"code", q.text(9)},
                             {"doctorName", q.text(14)},
                             {"departmentName", q.text(15)},
                             {"visitStatus", q.integer(11)},
                             {"insuranceTypeName", q.text(12)},
                             {"caseContent", content.is_object() ? content : Json::object()}};
  }
  return ok(bill);
}

// ---- the doctor station's lines on the bill ----

void recount(svc::Db& db, std::int64_t chargeId) {
  // The total is summed afresh from the lines, so calling this again does no harm. Lines in status
  // 0 or 5 do not count: amounts 1200 and 800 in status 1 and 500 in status 0 give 2000. A sum
  // over no rows is NULL, which coalesce turns into 0.
  db.run(
      "UPDATE charges SET total_price = (SELECT coalesce(sum(amount), 0) FROM charge_lines "
      "WHERE charge_id = ?1 AND status NOT IN (0, 5)), updated_at = ?2 WHERE id = ?1",
      {chargeId, nowText()});
}

// Limited to types 0 to 4, so a group added at the desk stays even while it is empty. Call it
// after lines have been deleted or moved, as only then is a group known to be empty.
void dropEmptyGroups(svc::Db& db, std::int64_t chargeId) {
  db.run(
      "DELETE FROM charge_groups WHERE charge_id = ? AND type BETWEEN 0 AND 4 AND NOT EXISTS "
      "(SELECT 1 FROM charge_lines c WHERE c.group_id = charge_groups.id)",
      {chargeId});
}

// Finds the line's group on the bill or creates it. All services share the one group without a
// block, while prescriptions get one per block. The two lookups differ because in SQL a comparison
// with NULL by = is never true.
std::int64_t groupFor(svc::Db& db, std::int64_t chargeId, const BillLine& l, const std::string& now) {
  const bool services = l.groupType == 0;
  auto q =
      services
          ? db.query(
                "SELECT id FROM charge_groups WHERE charge_id = ? AND type = 0 AND visit_block_id IS NULL",
                {chargeId})
          : db.query("SELECT id FROM charge_groups WHERE charge_id = ? AND visit_block_id = ?",
                     {chargeId, l.blockId});
  if (q.next()) {
    const std::int64_t id = q.integer(0);
    // An existing group of type 3 takes the usage of the line being filed; the other types keep
    // what was stored when the group was created.
    if (l.groupType == 3)
      db.run("UPDATE charge_groups SET usage_info = ?, updated_at = ? WHERE id = ?",
             {l.usageInfo.dump(), now, id});
    return id;
  }
  // Services store NULL as their block, which is what the lookup above searches for on the next
  // call.
  db.run(
      "INSERT INTO charge_groups (charge_id, type, visit_block_id, usage_info, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {chargeId, l.groupType, services ? svc::Value(nullptr) : svc::Value(l.blockId), l.usageInfo.dump(), now,
       now});
  return db.lastInsertId();
}

}  // namespace

// True once the visit line's billed copy, or the bill it sits on, has left status 1. A visit line
// that was never billed gives false. writeVisitBill applies the same test when it skips a line.
bool billedPastPayment(svc::Db& db, std::int64_t visitLineId) {
  auto q = db.query(
      "SELECT 1 FROM charge_lines c JOIN charges ch ON ch.id = c.charge_id "
      "WHERE c.visit_line_id = ? AND (c.status <> 1 OR ch.status <> ?)",
      {visitLineId, kAwaitingPayment});
  return q.next();
}

void dropBillLines(svc::Db& db, const std::vector<std::int64_t>& visitLineIds) {
  // A set, so a bill that loses several lines is tidied and recounted once, after the last
  // deletion.
  std::set<std::int64_t> charges;
  for (auto id : visitLineIds) {
    auto q = db.query("SELECT charge_id FROM charge_lines WHERE visit_line_id = ? AND status = 1", {id});
    if (!q.next()) continue;
    // The bill's id must be noted before the delete, which removes the row that holds it.
    charges.insert(q.integer(0));
    db.run("DELETE FROM charge_lines WHERE visit_line_id = ? AND status = 1", {id});
  }
  for (auto c : charges) {
    dropEmptyGroups(db, c);
    recount(db, c);
  }
}

// Brings the registration's unpaid bill into line with the visit: known lines are updated, new
// ones inserted, vanished ones deleted, then every bill touched is recounted. Filing the same
// lines again updates the same rows and adds none. It opens no transaction of its own.
WrittenBill writeVisitBill(svc::Db& db, const Identity& who, std::int64_t registrationId,
                           std::int64_t patientId, const std::vector<BillLine>& lines) {
  const std::string now = nowText();
  WrittenBill open;
  {
    auto q = db.query(
        "SELECT id, code FROM charges WHERE registration_id = ? AND source = 1 AND status = ? ORDER BY id "
        "DESC "
        "LIMIT 1",
        {registrationId, kAwaitingPayment});
    if (q.next()) open = {q.integer(0), q.text(1)};
  }
  // Opens a bill only when the first new line needs one, so a submit without new lines neither
  // uses up a number nor leaves an empty bill. The id is kept in open, and later lines join the
  // same bill.
  auto openBill = [&] {
    if (open.id != 0) return open.id;
    open.code = issueVisitCode(db, "charge", "SF");
    db.run(
        "INSERT INTO charges (merchant_id, store_id, code, patient_id, registration_id, source, status, "
        "created_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?)",
        {who.merchantId, who.storeId, open.code, patientId, registrationId, kAwaitingPayment, who.userId, now,
         now});
    open.id = db.lastInsertId();
    return open.id;
  };
  std::set<std::int64_t> touched, filed;
  for (const BillLine& l : lines) {
    // Recorded before the skip below, so filed names every line the visit holds, including those
    // not written again.
    filed.insert(l.visitLineId);
    std::int64_t chargeId = 0;
    std::optional<std::int64_t> existing;
    {
      auto q = db.query(
          "SELECT c.id, c.charge_id, c.status, ch.status FROM charge_lines c JOIN charges ch ON ch.id = "
          "c.charge_id "
          "WHERE c.visit_line_id = ?",
          {l.visitLineId});
      if (q.next()) {
        // Past 待收费 the line is the cashier's: the doctor's copy is not filed again.
        if (q.integer(2) != 1 || q.integer(3) != kAwaitingPayment) continue;
        // A line already billed stays on its own bill, which need not be the one held in open.
        existing = q.integer(0);
        chargeId = q.integer(1);
      }
    }
    if (!existing) chargeId = openBill();
    // A line may change group here; if that empties its former group, dropEmptyGroups removes it
    // at the end.
    const std::int64_t groupId = groupFor(db, chargeId, l, now);
    // The columns both writes set, in this order.
    auto columns = [&](std::vector<svc::Value>& v) {
      v.emplace_back(groupId);
      v.emplace_back(l.projectType);
      v.emplace_back(l.goodsId ? svc::Value(*l.goodsId) : svc::Value(nullptr));
      v.emplace_back(l.inventoryId ? svc::Value(*l.inventoryId) : svc::Value(nullptr));
      v.emplace_back(l.serviceId ? svc::Value(*l.serviceId) : svc::Value(nullptr));
      v.emplace_back(l.name);
      v.emplace_back(l.unit);
      v.emplace_back(l.price);
      v.emplace_back(l.num);
      v.emplace_back(l.amount);
      v.emplace_back(l.groupCode);
      v.emplace_back(l.remark);
      v.emplace_back(now);
    };
    std::vector<svc::Value> args;
    if (existing) {
      columns(args);
      // The row's id goes last, for the WHERE. Neither the line's status nor its bill is changed
      // by the update.
      args.emplace_back(*existing);
      db.run(
          "UPDATE charge_lines SET group_id = ?, project_type = ?, goods_id = ?, inventory_id = ?, "
          "service_id = ?, "
          "project_name = ?, unit = ?, price = ?, num = ?, amount = ?, group_code = ?, remark = ?, "
          "updated_at = ? "
          "WHERE id = ?",
          args);
    } else {
      // The insert wraps the 13 shared values: the bill's id before them, the visit line and
      // creation time after, 16 in all.
      args.emplace_back(chargeId);
      columns(args);
      args.emplace_back(l.visitLineId);
      args.emplace_back(now);
      db.run(
          "INSERT INTO charge_lines (charge_id, group_id, project_type, goods_id, inventory_id, service_id, "
          "project_name, unit, price, num, amount, group_code, remark, updated_at, visit_line_id, "
          "created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          args);
    }
    touched.insert(chargeId);
  }
  // The doctor's unpaid lines on this registration's open bills that the visit no longer holds.
  {
    std::vector<std::pair<std::int64_t, std::int64_t>> stale;  // line, charge
    auto q = db.query(
        "SELECT c.id, c.charge_id, c.visit_line_id FROM charge_lines c JOIN charges ch ON ch.id = "
        "c.charge_id "
        "WHERE ch.registration_id = ? AND ch.source = 1 AND ch.status = ? AND c.status = 1 "
        "AND c.visit_line_id IS NOT NULL",
        {registrationId, kAwaitingPayment});
    while (q.next())
      if (!filed.count(q.integer(2))) stale.emplace_back(q.integer(0), q.integer(1));
    for (auto [line, charge] : stale) {
      db.run("DELETE FROM charge_lines WHERE id = ?", {line});
      touched.insert(charge);
    }
  }
  // Has to follow both the writes and the deletions, since group clean-up and total depend on the
  // final set of lines.
  for (auto c : touched) {
    dropEmptyGroups(db, c);
    recount(db, c);
  }
  // Reached when no open bill of source 1 was found or created but existing lines were updated on
  // another unpaid bill. The set is ordered, so the lowest id is reported.
  if (open.id == 0 && !touched.empty()) {
    auto q = db.query("SELECT code FROM charges WHERE id = ?", {*touched.begin()});
    if (q.next()) open = {*touched.begin(), q.text(0)};
  }
  // The id stays 0 when there was no bill to report. An open bill that has just lost its last line
  // is still returned, with a total of 0.
  return open;
}

void chargeRoutes(App& app, svc::Router& r) {
  const std::string c = "/charge-api/v1/charge";
  route(r, app, "POST", c + "/store", Access::User, storeCharge);
  route(r, app, "GET", c + "/info", Access::User, chargeInfo);
}

}  // namespace business

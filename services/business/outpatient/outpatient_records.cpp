// The doctor station's stored visits, lines and settings, and the writes of a save and a submit:
// the record, the blocks, the stock check and the bill.
#include <algorithm>
#include <map>
#include <set>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "ledger.h"
#include "outpatient/outpatient.h"
#include "outpatient/outpatient_parts.h"

namespace business::outpatient {

// ---- what is stored ----

std::optional<Visit> visitOf(svc::Db& db, const Identity& who, const std::string& column, std::int64_t id) {
  // The column name is pasted into the SQL, so callers must pass a fixed column of
  // outpatient_visits and never text from a request. The merchant and store conditions make
  // another institution's visit look the same as a missing one.
  auto q = db.query(
      "SELECT v.id, v.registration_id, r.patient_id, v.status, r.status, coalesce(v.doctor_id, 0), v.code, "
      "v.clinic_time "
      "FROM outpatient_visits v JOIN registrations r ON r.id = v.registration_id "
      "WHERE v." +
          column + " = ? AND v.merchant_id = ? AND v.store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  return Visit{q.integer(0), q.integer(1), q.integer(2), q.integer(3),
               q.integer(4), q.integer(5), q.text(6),    q.text(7)};
}

// A visit with no doctor reads as doctorId 0 from visitOf, so it fails this check too for a caller
// with a real user id.
void checkDoctor(const Visit& v, const Identity& who) {
  if (v.doctorId != who.userId) refuse("无权操作", 403);
}

// The registration is tested first: a visit that is completed and also given back reports 已退号,
// because reopening it would not help.
void checkOpen(const Visit& v) {
  if (v.registrationStatus == 3) refuse("该患者已退号");
  if (v.status == 2) refuse("该就诊已完成，请先修改");
}

// A block counts as locked when its own status has left 1 or when a single line of it is locked.
// writeBlocks uses the two separately: an open block with one paid line still takes new lines, but
// its dose count is frozen and it is not deleted.
struct StoredBlock {
  std::int64_t id = 0, status = 1, doseCount = 1;
  // Compared by address in writeBlocks, so it has to point at the same kind entry that a sent
  // block's kind points at.
  const BlockKind* kind = nullptr;
  std::vector<StoredLine> lines;
  bool locked() const {
    if (status != 1) return true;
    return std::any_of(lines.begin(), lines.end(), [](const StoredLine& l) { return l.locked; });
  }
};

// Keeps NULL apart from 0. sameOrder depends on that: a typed price of 0 is a price, and differs
// from none typed.
std::optional<std::int64_t> optionalColumn(svc::Query& q, int col) {
  return q.isNull(col) ? std::nullopt : std::optional<std::int64_t>(q.integer(col));
}

// storedLine reads these by index, 0 to 11, so a column added or moved here must be moved there
// too. The trailing space separates the list from the FROM that storedBlocks appends.
const char* const kLineColumns =
    "l.id, l.block_id, l.status, l.project_type, l.goods_id, l.inventory_id, l.service_id, l.typed_price, "
    "l.count, l.days, l.count_unit, l.group_code ";

StoredLine storedLine(svc::Db& db, svc::Query& q) {
  StoredLine l;
  l.id = q.integer(0);
  l.blockId = q.integer(1);
  l.status = q.integer(2);
  l.projectType = q.integer(3);
  l.goodsId = optionalColumn(q, 4);
  l.inventoryId = optionalColumn(q, 5);
  l.serviceId = optionalColumn(q, 6);
  l.typedPrice = optionalColumn(q, 7);
  l.count = q.integer(8);
  l.days = q.integer(9);
  l.countUnit = q.text(10);
  l.groupCode = q.text(11);
  // Status 1 alone does not prove a line is free: its bill may have gone past payment while the
  // line still says 1. The bill is looked up only for lines that are still in status 1.
  l.locked = l.status != 1 || billedPastPayment(db, l.id);
  return l;
}

// Blocks are read first and lines attached afterwards, so a block without lines is still in the
// result. Lines stay in position order inside their block; the map itself is ordered by block id.
std::map<std::int64_t, StoredBlock> storedBlocks(svc::Db& db, std::int64_t visitId) {
  std::map<std::int64_t, StoredBlock> out;
  {
    auto q = db.query("SELECT id, kind, status, dose_count FROM visit_blocks WHERE visit_id = ?", {visitId});
    while (q.next()) {
      StoredBlock b;
      b.id = q.integer(0);
      b.kind = kindNamed(q.text(1));
      b.status = q.integer(2);
      b.doseCount = q.integer(3);
      out[b.id] = b;
    }
  }
  std::vector<StoredLine> lines;
  {
    auto q = db.query(std::string("SELECT ") + kLineColumns +
                          "FROM visit_lines l JOIN visit_blocks b ON b.id = l.block_id WHERE b.visit_id = ? "
                          "ORDER BY l.position, l.id",
                      {visitId});
    while (q.next()) lines.push_back(storedLine(db, q));
  }
  for (auto& l : lines) {
    // The block is already in the map because both queries filter on the same visit. If the
    // filters drifted apart, this would create an empty block with a null kind.
    StoredBlock& b = out[l.blockId];
    // A block the cashier closed or charged as a whole holds its lines with it.
    l.locked = l.locked || b.status != 1;
    b.lines.push_back(l);
  }
  return out;
}

// Whether a sent line orders what the stored one does (the fields the bill and the stock count).
bool sameOrder(const Line& s, const StoredLine& t) {
  return s.projectType == t.projectType && s.inventoryId == t.inventoryId && s.serviceId == t.serviceId &&
         (!s.goodsId || s.goodsId == t.goodsId) && s.count == t.count && s.countUnit == t.countUnit &&
         s.days == t.days && s.typedPrice == t.typedPrice && s.groupCode == t.groupCode;
}

// Status 1 reaches the default and reads 已收费, which suits a line that is locked by its bill alone.
const char* statusName(std::int64_t status) {
  switch (status) {
    case 2:
      return "已收费";
    case 3:
      return "已退费";
    case 4:
      return "已关闭";
    case 0:
      return "已退单";
    default:
      return "已收费";
  }
}

// ---- the institution's outpatient settings ----

Settings settingsOf(App& app, const Identity& who) {
  // Only the first stored settings document counts. With none, or with one that is not an object,
  // the defaults of Settings stand.
  Settings s;
  Json list = app.docs().list("outpatientSetting", who.storeScope());
  if (list.empty() || !list[0].is_object()) return s;
  const Json& row = list[0];
  // Only a whole number of at least 1 is taken as the window; 0, a negative or an unreadable value
  // leaves the default in place.
  if (row.contains("prescriptionModifyTimeScope"))
    if (auto d = svc::asInt(row["prescriptionModifyTimeScope"]); d && *d >= 1) s.modifyDays = d;
  if (row.contains("prescriptionInventoryNotEnough") && row["prescriptionInventoryNotEnough"].is_boolean())
    s.shortStockAllowed = row["prescriptionInventoryNotEnough"].get<bool>();
  return s;
}

// Days since the civil epoch of a "YYYY-MM-DD..." text (the proleptic Gregorian calendar).
std::int64_t dayNumber(const std::string& t) {
  // Needs at least ten characters with digits in the three places, since substr and stoll throw
  // otherwise. withinModifyWindow checks the length before it calls.
  std::int64_t y = std::stoll(t.substr(0, 4)), m = std::stoll(t.substr(5, 2)), d = std::stoll(t.substr(8, 2));
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at a year's end.
  y -= m <= 2;
  // C++ division rounds toward zero; taking 399 off a negative year makes it round down, which
  // keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The day within the March-based year. 1 March gives (0 + 2) / 5 + 1 - 1 = 0, and 29 February
  // gives (153 * 11 + 2) / 5 + 29 - 1 = 365.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves day 0 to the epoch. For 1 January 1970 the era is 4 and doe is 135080, so
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Counts calendar days, not hours. With modifyDays 1 only the day of the visit passes (0 < 1), and
// the window closes at midnight however late the visit was; with 3 the two following days pass as
// well.
bool withinModifyWindow(const Settings& s, const Visit& v) {
  // Without a limit, or with a clinic time too short to hold a date, the window counts as open.
  if (!s.modifyDays || v.clinicTime.size() < 10) return true;
  return dayNumber(nowText()) - dayNumber(v.clinicTime) < *s.modifyDays;
}

// ---- the batch or service a line orders ----

struct Priced {
  std::string name;
  std::int64_t price = 0;  // 1/10000 yuan per count unit
  std::int64_t goodsId = 0;
};

// The batch of the caller's institution a drug line orders, priced in the line's unit: the retail
// price per sale unit, the split price per smallest unit (only for a drug that may be split), the
// retail price of the packs in a big package.
Priced pricedBatch(svc::Db& db, const Identity& who, const Line& l, const std::string& at) {
  // A drug line must carry its batch id by now, as it is dereferenced unchecked. For stored lines
  // the table's CHECK on project_type 1 guarantees it.
  auto held = ledger::holdingOf(db, *l.inventoryId);
  if (!held || held->merchantId != who.merchantId || held->storeId != who.storeId)
    refuse(at + "的药品批次不存在");
  // The drug id is optional in what the page sends, but when present it must agree with the batch,
  // which decides the drug that is stored.
  if (l.goodsId && *l.goodsId != held->goodsId) refuse(at + "的药品与批次不符");
  auto q = db.query(
      "SELECT b.retail_price, b.split_price, g.split FROM inventory_batch b JOIN goods g ON g.id = "
      "b.goods_id "
      "WHERE b.id = ?",
      {*l.inventoryId});
  q.next();
  const std::int64_t retail = q.integer(0), split = q.integer(1);
  const bool splittable = q.integer(2) == 1;
  const ledger::Units& u = held->units;
  Priced p{held->drugName, 0, held->goodsId};
  // The sale unit is tested first, so a drug whose smallest unit has the same name is sold at the
  // retail price and needs no split permission. For a big package of 10, a retail price of 125000
  // (12.5 yuan) becomes 1250000.
  if (l.countUnit == u.unit)
    p.price = retail;
  else if (l.countUnit == u.minUnit && splittable)
    p.price = split;
  else if (!u.maxUnit.empty() && l.countUnit == u.maxUnit)
    p.price = retail * u.maxConversion;
  else
    refuse(held->drugName + "不能按" + l.countUnit + "开具");
  return p;
}

// A service of the caller's institution, priced by its unit price, or by its separate retail
// price when the line counts in the separate retail unit.
Priced pricedService(App& app, const Identity& who, const Line& l, const std::string& at) {
  auto s = app.docs().get("medicalService", who.storeScope(), *l.serviceId);
  if (!s) refuse(at + "的医疗服务项目不存在");
  Priced p{textOf(*s, "projectName"), 0, 0};
  const Json separate = s->value("isSeparate", Json());
  // The separate price needs all three: the flag, given as true or 1, a line counted in the retail
  // unit, and a stored separate price. If one is lacking, the ordinary unit price applies.
  const bool bySeparate = (separate == true || svc::asInt(separate) == 1) &&
                          l.countUnit == textOf(*s, "retailUnit") && s->contains("separateRetailPrice");
  auto price = ledger::scaledPrice(bySeparate ? (*s)["separateRetailPrice"] : s->value("price", Json(0)));
  p.price = price.value_or(0);
  return p;
}

// Used by the save, the amounts shown and the bill alike, so a line is priced by the same rules in
// each. It refuses when the batch or service is gone; callers that must not fail have to catch
// that, as orderedAmount does.
Priced priced(App& app, svc::Db& db, const Identity& who, const Line& l, const std::string& at) {
  return l.projectType == 1 ? pricedBatch(db, who, l, at) : pricedService(app, who, l, at);
}

// ---- the write of a save ----

Json lineBody(const Line& l, const Priced& p) {
  // The client's body is kept as sent, except that a drug's projectId is overwritten with the
  // goods id of its batch, so the stored JSON cannot disagree with the goods_id column.
  Json b = l.body;
  if (l.projectType == 1) b["projectId"] = p.goodsId;
  b["projectType"] = l.projectType;
  return b;
}

// A new line starts open, in status 1. Its goods id comes from the priced batch and not from the
// sent line, which may lack it, while the table demands one for a drug.
void insertLine(svc::Db& db, std::int64_t blockId, std::int64_t position, const Line& l, const Priced& p,
                const std::string& now) {
  db.run(
      "INSERT INTO visit_lines (block_id, position, status, project_type, goods_id, inventory_id, "
      "service_id, "
      "count, count_unit, days, typed_price, group_code, chs_pay_type, body, created_at, updated_at) "
      "VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {blockId, position, l.projectType, l.projectType == 1 ? svc::Value(p.goodsId) : svc::Value(nullptr),
       l.inventoryId ? svc::Value(*l.inventoryId) : svc::Value(nullptr),
       l.serviceId ? svc::Value(*l.serviceId) : svc::Value(nullptr), l.count, l.countUnit, l.days,
       l.typedPrice ? svc::Value(*l.typedPrice) : svc::Value(nullptr), l.groupCode, l.chsPayType,
       lineBody(l, p).dump(), now, now});
}

// Finds the row by id alone and leaves its block, status and creation time untouched. The caller
// must already have proved that the line belongs to the visit and is not locked, as writeBlocks
// does.
void updateLine(svc::Db& db, std::int64_t id, std::int64_t position, const Line& l, const Priced& p,
                const std::string& now) {
  db.run(
      "UPDATE visit_lines SET position = ?, project_type = ?, goods_id = ?, inventory_id = ?, service_id = "
      "?, "
      "count = ?, count_unit = ?, days = ?, typed_price = ?, group_code = ?, chs_pay_type = ?, body = ?, "
      "updated_at = ? WHERE id = ?",
      {position, l.projectType, l.projectType == 1 ? svc::Value(p.goodsId) : svc::Value(nullptr),
       l.inventoryId ? svc::Value(*l.inventoryId) : svc::Value(nullptr),
       l.serviceId ? svc::Value(*l.serviceId) : svc::Value(nullptr), l.count, l.countUnit, l.days,
       l.typedPrice ? svc::Value(*l.typedPrice) : svc::Value(nullptr), l.groupCode, l.chsPayType,
       lineBody(l, p).dump(), now, id});
}

// The bill's lines are dropped first, while the visit lines they refer to still exist.
void deleteLines(svc::Db& db, const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return;
  dropBillLines(db, ids);
  for (auto id : ids) db.run("DELETE FROM visit_lines WHERE id = ?", {id});
}

// Works from the inside out: the lines and their bill lines, then the charge groups, then the
// block. The ids are collected before anything is deleted, so the query is finished when its table
// changes.
void deleteBlock(svc::Db& db, std::int64_t id) {
  std::vector<std::int64_t> lines;
  {
    auto q = db.query("SELECT id FROM visit_lines WHERE block_id = ?", {id});
    while (q.next()) lines.push_back(q.integer(0));
  }
  deleteLines(db, lines);
  // A group goes only once it has no charge lines left. One that still holds some is kept for the
  // bill and loses its link in the next statement, so nothing points at the deleted block.
  db.run(
      "DELETE FROM charge_groups WHERE visit_block_id = ? AND NOT EXISTS "
      "(SELECT 1 FROM charge_lines c WHERE c.group_id = charge_groups.id)",
      {id});
  db.run("UPDATE charge_groups SET visit_block_id = NULL WHERE visit_block_id = ?", {id});
  db.run("DELETE FROM visit_blocks WHERE id = ?", {id});
}

// All checks come before the single UPDATE, so a refusal leaves the record as it was. A body
// without medicalRecord is treated as an empty one and ends at the demand for the 主诉.
void writeRecord(App& app, svc::Db& db, const Identity& who, const Visit& v, const Json& body) {
  const Json rec = body.value("medicalRecord", Json::object());
  if (!rec.is_object()) refuse("参数类型错误");
  // The page sends the doctor it shows; the visit's doctor stays the one who received the patient.
  auto departmentId = optionalId(rec, "departmentId");
  if (departmentId && !app.docs().get("department", who.storeScope(), *departmentId))
    refuse("科室不属于当前机构");
  const Json content = rec.value("caseContent", Json::object());
  if (!content.is_null() && !content.is_object()) refuse("参数类型错误");
  // A caseContent sent as null becomes an empty object, so what is stored below is an object, as
  // the column's CHECK requires.
  const Json c = content.is_object() ? content : Json::object();
  // A missing caseType means 1, but one that is present and not a number becomes 0 and is refused.
  const std::int64_t caseType = svc::asInt(rec.value("caseType", Json(1))).value_or(0);
  if (caseType != 1 && caseType != 2) refuse("病历类型不正确");
  if (text(c, "chiefComplaint").empty()) refuse("请输入门诊病历【主诉】");
  if (caseType == 2 && text(c, "chineseExamination").empty()) refuse("请输入门诊病历【望闻问切】");
  if (text(c, "diagnosis").empty()) refuse("请输入门诊病历【诊断】");
  const Json visitStatus = rec.value("visitStatus", Json(1));
  // Here a blank value is accepted as 1, where caseType falls back only when its key is missing.
  // Other unreadable input becomes 0 and is refused.
  const std::int64_t vs = blankValue(visitStatus) ? 1 : svc::asInt(visitStatus).value_or(0);
  if (vs != 1 && vs != 2) refuse("初(复)诊格式不正确");
  // Advice inside the record wins; the one at the top level of the body is used only when the
  // record's is empty.
  const std::string advice =
      text(rec, "doctorAdvice").empty() ? text(body, "doctorAdvice") : text(rec, "doctorAdvice");
  if (advice.size() > Fields::kTextBytes) refuse("医嘱内容过长");
  db.run(
      "UPDATE outpatient_visits SET department_id = ?, case_type = ?, visit_status = ?, "
      "insurance_type = ?, insurance_type_name = ?, case_content = ?, doctor_advice = ?, updated_at = ? "
      "WHERE id = ?",
      {departmentId ? svc::Value(*departmentId) : svc::Value(nullptr), caseType, vs,
       text(rec, "insuranceType").substr(0, 32), text(rec, "insuranceTypeName").substr(0, 64), c.dump(),
       advice, nowText(), v.id});
}

// Takes the sent blocks as the whole wanted state: those with an id are updated, those without are
// inserted, and stored ones left out are deleted unless locked. Blocks are checked and written in
// turn, so a refusal at the third comes after the first two were written; the caller must run this
// in a transaction that rolls back.
void writeBlocks(App& app, svc::Db& db, const Identity& who, const Visit& v, const std::vector<Block>& sent,
                 bool windowOpen) {
  // One snapshot from before the first write. The old pointers below point into this map, so it
  // must not be changed while the loop runs.
  auto stored = storedBlocks(db, v.id);
  std::set<std::int64_t> keptBlocks;
  // Positions restart for each kind: two western blocks and a Chinese one are stored as 1, 2 and
  // 1.
  std::map<std::string, std::int64_t> positions;
  const std::string now = nowText();
  std::map<std::string, std::size_t> ordinal;
  for (const Block& b : sent) {
    const std::size_t bNo = ++ordinal[b.kind->name];
    const bool prescription = !b.kind->service;
    const std::int64_t position = ++positions[b.kind->name];
    StoredBlock* old = nullptr;
    if (b.id) {
      auto it = stored.find(*b.id);
      // The map holds this visit's blocks only, so an id from another visit is refused here as
      // missing. A block cannot change its kind either.
      if (it == stored.end() || it->second.kind != b.kind) refuse("处方不存在或已删除");
      old = &it->second;
      if (!keptBlocks.insert(*b.id).second) refuse("处方重复提交");
    }
    const bool blockOpen = !old || old->status == 1;
    std::map<std::int64_t, const StoredLine*> oldLines;
    if (old)
      for (const auto& l : old->lines) oldLines[l.id] = &l;
    // The dose count multiplies every herb in totalCount, so changing it would alter the amount of
    // lines already paid.
    if (old && old->locked() && isKind(b.kind, "chinese") && old->doseCount != b.doseCount)
      refuse("中药处方(" + std::to_string(bNo) + ")已收费，不能修改剂数");
    // Changes are checked before anything of the block is written.
    bool changed = !old || (isKind(b.kind, "chinese") && old->doseCount != b.doseCount);
    std::set<std::int64_t> sentIds;
    std::size_t n = 0;
    for (const Line& l : b.lines) {
      ++n;
      const std::string at = where(b.kind, bNo, n, isKind(b.kind, "chinese") ? "项" : "行");
      if (!l.id) {
        if (!blockOpen) refuse(at + "所在处方" + statusName(old->status) + "，不能添加");
        changed = true;
        continue;
      }
      auto it = oldLines.find(*l.id);
      if (it == oldLines.end()) refuse(at + "不存在或已删除");
      if (!sentIds.insert(*l.id).second) refuse(at + "重复提交");
      const StoredLine& t = *it->second;
      const bool same = sameOrder(l, t);
      // A locked line may be sent back unchanged, which lets the page resend the whole
      // prescription. A line in status 1 that is locked by its bill is named as 已收费.
      if (t.locked && !same) refuse(at + statusName(t.status == 1 ? 2 : t.status) + "，不能修改");
      changed = changed || !same;
    }
    std::vector<std::int64_t> gone;
    if (old)
      for (const auto& t : old->lines) {
        // A locked line the page left out is kept without a message; the other missing ones are
        // deleted.
        if (sentIds.count(t.id) || t.locked) continue;
        gone.push_back(t.id);
      }
    changed = changed || !gone.empty();
    // The window guards prescriptions, not service blocks, and only when something ordered has
    // changed, so an unchanged prescription can still be saved with a late edit of the record.
    if (prescription && changed && !windowOpen) refuse(kWindowClosed);

    std::int64_t blockId = 0;
    if (!old) {
      db.run(
          "INSERT INTO visit_blocks (visit_id, kind, position, status, pharmacy_id, sub_type, sub_type_name, "
          "dose_count, extend_content, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)",
          {v.id, std::string(b.kind->name), position,
           b.pharmacyId ? svc::Value(*b.pharmacyId) : svc::Value(nullptr), b.subType, b.subTypeName,
           b.doseCount, b.extendContent.dump(), now, now});
      // Has to be read before the lines are inserted, since each insert replaces the last id.
      blockId = db.lastInsertId();
    } else {
      blockId = old->id;
      if (blockOpen)
        db.run(
            "UPDATE visit_blocks SET position = ?, pharmacy_id = ?, sub_type = ?, sub_type_name = ?, "
            "dose_count = ?, extend_content = ?, updated_at = ? WHERE id = ?",
            {position, b.pharmacyId ? svc::Value(*b.pharmacyId) : svc::Value(nullptr), b.subType,
             b.subTypeName, b.doseCount, b.extendContent.dump(), now, blockId});
    }
    deleteLines(db, gone);
    n = 0;
    for (const Line& l : b.lines) {
      ++n;
      const std::string at = where(b.kind, bNo, n, isKind(b.kind, "chinese") ? "项" : "行");
      // Skipping before the pricing matters: a paid line whose batch is gone or no longer sold in
      // that unit would otherwise make the whole save fail. The counter has already moved on, so
      // the other lines keep their places around it.
      if (l.id && oldLines.at(*l.id)->locked) continue;
      const Priced p = priced(app, db, who, l, at);
      if (l.id)
        updateLine(db, *l.id, static_cast<std::int64_t>(n), l, p, now);
      else
        insertLine(db, blockId, static_cast<std::int64_t>(n), l, p, now);
    }
  }
  for (auto& [id, b] : stored) {
    if (keptBlocks.count(id)) continue;
    if (b.locked()) continue;  // what the cashier holds stays with the visit
    // A service block may be removed after the window has closed; dropping a prescription counts
    // as a change to it.
    if (!b.kind->service && !windowOpen) refuse(kWindowClosed);
    deleteBlock(db, id);
  }
}

// ---- the submit: stock, and the bill ----

std::vector<OpenLine> openLines(svc::Db& db, std::int64_t visitId) {
  std::vector<OpenLine> out;
  auto q = db.query(
      "SELECT l.id, l.block_id, b.kind, b.dose_count, b.extend_content, l.project_type, l.goods_id, "
      "l.inventory_id, l.service_id, l.count, l.count_unit, l.days, l.typed_price, l.group_code, l.body "
      "FROM visit_lines l JOIN visit_blocks b ON b.id = l.block_id "
      "WHERE b.visit_id = ? AND b.status = 1 AND l.status = 1 ORDER BY b.kind, b.position, l.position, l.id",
      {visitId});
  while (q.next()) {
    OpenLine o;
    o.id = q.integer(0);
    o.blockId = q.integer(1);
    o.kind = kindNamed(q.text(2));
    o.doseCount = q.integer(3);
    o.extendContent = Json::parse(q.text(4), nullptr, false);
    // Unreadable JSON parses to a discarded value here instead of throwing, and is replaced by an
    // empty object so that usageOf can look up its keys.
    if (!o.extendContent.is_object()) o.extendContent = Json::object();
    o.line.projectType = q.integer(5);
    o.line.goodsId = optionalColumn(q, 6);
    o.line.inventoryId = optionalColumn(q, 7);
    o.line.serviceId = optionalColumn(q, 8);
    o.line.count = q.integer(9);
    o.line.countUnit = q.text(10);
    o.line.days = q.integer(11);
    o.line.typedPrice = optionalColumn(q, 12);
    o.line.groupCode = q.text(13);
    o.line.body = Json::parse(q.text(14), nullptr, false);
    out.push_back(std::move(o));
  }
  // The query sees only the line's own status. Lines whose bill has gone past payment while they
  // still say 1 are taken out here, so they are not billed or counted against the stock again.
  std::erase_if(out, [&](const OpenLine& o) { return billedPastPayment(db, o.id); });
  return out;
}

// The total count a line orders, in thousandths of its unit: a Chinese herb per dose times the
// doses, an external row per time times the times.
std::int64_t totalCount(const OpenLine& o) {
  // 10 g a dose (10000) for 7 doses gives 70000. The days of a western line are not multiplied in,
  // because its count is already the whole quantity.
  if (isKind(o.kind, "chinese")) return o.line.count * o.doseCount;
  if (isKind(o.kind, "external")) return o.line.count * o.line.days;
  return o.line.count;
}

// Sums per batch before comparing, since two lines may draw on the same batch and fit one by one
// but not together. A line whose batch or unit is unknown is passed over here; priced refuses it.
void checkStock(svc::Db& db, const std::vector<OpenLine>& lines) {
  std::map<std::int64_t, std::int64_t> wanted;  // batch -> base quantity
  for (const auto& o : lines) {
    if (o.line.projectType != 1 || !o.line.inventoryId) continue;
    auto held = ledger::holdingOf(db, *o.line.inventoryId);
    if (!held) continue;
    auto per = ledger::perUnit(held->units, o.line.countUnit);
    if (!per) continue;
    // Where perUnit gives 10, a count of 2.5 (2500) adds 2500 * 10 / 1000 = 25. The product is
    // formed in 128 bits so that a large count cannot overflow.
    wanted[*o.line.inventoryId] += roundedDivision(static_cast<__int128>(totalCount(o)) * *per, kCountScale);
  }
  for (const auto& [batch, base] : wanted) {
    auto held = ledger::holdingOf(db, batch);
    // A batch that is already overdrawn is reported as having 0 left, not a negative quantity.
    const std::int64_t available = std::max<std::int64_t>(0, held->available());
    if (base > available)
      refuse(held->drugName + " 批号 " + held->batchNo + " 库存不足，剩余可用 " +
             ledger::quantityText(held->units, available));
  }
}

// Looks for the amount in a fixed order: the bill's own, then the doctor's typed total, then
// today's price. A billed line thus keeps its amount when the price changes later.
std::optional<std::int64_t> orderedAmount(App& app, svc::Db& db, const Identity& who, const OpenLine& o) {
  auto billed = db.query("SELECT amount FROM charge_lines WHERE visit_line_id = ?", {o.id});
  if (billed.next()) return billed.integer(0);
  // Turns 1/10000 yuan into fen: a typed 125000 (12.5 yuan) for 3 days is 375000 / 100 = 3750 fen.
  if (o.line.typedPrice) return roundedDivision(static_cast<__int128>(*o.line.typedPrice) * o.line.days, 100);
  try {
    const Priced p = priced(app, db, who, o.line, "处方");
    // Divides by the count's scale and by 100 together, so it rounds once: 125000 * 2000 / 100000
    // = 2500 fen for two units at 12.5 yuan.
    return roundedDivision(static_cast<__int128>(p.price) * totalCount(o),
                           static_cast<__int128>(kCountScale) * 100);
  } catch (const Refusal&) {
    return std::nullopt;  // a batch or service gone since: no amount to show
  }
}

// The Chinese usage the bill's group carries: what the page calls usageInfo, from the block's
// extendContent.
Json usageOf(const OpenLine& o) {
  Json u = Json::object();
  for (const char* k : {"frequency", "frequencyValue", "requirement", "remark", "herbForm", "pharmacyId"})
    if (o.extendContent.contains(k)) u[k] = o.extendContent[k];
  // The doses come from the block's own column, which totalCount also uses, so the usage shown
  // agrees with the quantity billed.
  u["doseCount"] = o.doseCount;
  return u;
}

// Each line is priced afresh at the submit. The bill is written only after the loop, so a line
// that can no longer be priced refuses before anything of it is stored.
WrittenBill fileBill(App& app, svc::Db& db, const Identity& who, const Visit& v,
                     const std::vector<OpenLine>& lines) {
  std::vector<BillLine> bill;
  for (const auto& o : lines) {
    const Priced p = priced(app, db, who, o.line, "处方");
    BillLine b;
    b.visitLineId = o.id;
    b.blockId = o.blockId;
    b.groupType = o.kind->group;
    if (isKind(o.kind, "chinese")) b.usageInfo = usageOf(o);
    b.projectType = o.line.projectType;
    if (o.line.projectType == 1) {
      b.goodsId = p.goodsId;
      b.inventoryId = o.line.inventoryId;
    } else {
      b.serviceId = o.line.serviceId;
    }
    b.name = p.name;
    b.unit = o.line.countUnit;
    b.groupCode = o.line.groupCode;
    b.remark = text(o.line.body, "remark").substr(0, 200);
    b.num = totalCount(o);
    if (o.line.typedPrice) {
      // The external row's 总价 is what the doctor typed for one time: it is charged as typed, and
      // the unit price shown is that total over the row's count.
      b.amount = roundedDivision(static_cast<__int128>(*o.line.typedPrice) * o.line.days, 100);
      // The table keeps counts above 0, so this cannot divide by zero. A typed 125000 for 2 pieces
      // (2000) shows 62500, or 6.25 yuan each; over 3 days that is 6 pieces and 3750 fen. The
      // amount is taken from the typed total, so rounding of this price does not reach it.
      b.price = roundedDivision(static_cast<__int128>(*o.line.typedPrice) * kCountScale, o.line.count);
    } else {
      b.price = p.price;
      b.amount =
          roundedDivision(static_cast<__int128>(p.price) * b.num, static_cast<__int128>(kCountScale) * 100);
    }
    bill.push_back(std::move(b));
  }
  return writeVisitBill(db, who, v.registrationId, v.patientId, bill);
}

}  // namespace business::outpatient

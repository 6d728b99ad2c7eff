// The dispense records a paid bill files (createForCharge, in the payment's transaction), what a
// refund takes off them, the rows of the dispensing details, and the life-cycle tables of records,
// lines and detail rows that the pharmacy's moves (dispense.cpp) and the details' audit follow.
#include <string>
#include <vector>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/dispense.h"
#include "pharmacy/dispense_rows.h"
#include "rules.h"

namespace business {

namespace dispense {

namespace {

// Each group's amount: the sum of its lines still on the record (a line taken off is status 0).
void recountGroups(svc::Db& db, std::int64_t recordId) {
  // Sums the lines afresh instead of adjusting the old total, so a repeat call does no harm, but
  // it has to run after the line writes it should reflect. A group with no line left gets 0, since
  // coalesce replaces the NULL of an empty sum.
  db.run(R"sql(
      UPDATE dispense_groups
      SET total_price = (SELECT coalesce(sum(total_price), 0) FROM dispense_lines WHERE group_id =
        dispense_groups.id AND status <> 0)
      WHERE record_id = ?)sql",
         {recordId});
}

// One paid charge line held in memory, so that the reading query is closed before the inserts
// begin. The doses stay 1 unless the group type is 5.
struct PaidLine {
  std::int64_t id = 0, groupId = 0, groupType = 0, goodsId = 0, batchId = 0;
  std::int64_t price = 0, num = 0, amount = 0, doses = 1;
  std::string name, unit, remark, usage;
};

// Parsing is told not to throw: malformed text, a non-object or a count below 1 all give 1, so the
// caller can multiply by the result without a check. For example, {"doseCount": 7} gives 7 and
// {"doseCount": 0} gives 1.
std::int64_t dosesOf(const std::string& usage) {
  Json u = Json::parse(usage, nullptr, false);
  auto n = u.is_object() ? svc::asInt(u.value("doseCount", Json())) : std::nullopt;
  return n && *n >= 1 ? *n : 1;
}

}  // namespace

// One row of the dispensing details: a line dispensed (status 1) or returned (0, 待退药 until
// its audit), its count in thousandths of the line's unit, base quantity and amount in fen, with
// the line's drug and its batch's pharmacy that the lists filter and sum by.
void addDetail(svc::Db& db, const Identity& who, std::int64_t recordId, std::int64_t lineId,
               std::int64_t status, std::int64_t num, std::int64_t base, std::int64_t amount,
               const Json& codes) {
  // The drug and the pharmacy are read through the line and its batch rather than passed in, so
  // the line must already be inserted. If either is missing the SELECT yields nothing and no row
  // is added.
  const int added = db.run(R"sql(
      INSERT INTO dispense_details (merchant_id, store_id, record_id, line_id, status, num, base_quantity,
        amount, trace_codes, user_id, created_at, goods_id, pharmacy_id)
      SELECT ?, ?, ?, l.id, ?, ?, ?, ?, ?, ?, ?, l.goods_id, b.holder_id
      FROM dispense_lines l
      JOIN inventory_batch b ON b.id = l.inventory_id
      WHERE l.id = ?)sql",
                           {who.merchantId, who.storeId, recordId, status, num, base, amount, codes.dump(),
                            who.userId, nowText(), lineId});
  // Throwing here also stops createForCharge before it moves stock for a line that has no detail
  // row.
  if (added != 1) throw std::logic_error("dispense detail without its line");
}

const Lifecycle& recordLife() {
  // A return may start from an already returned record, so the lines of one record can come back
  // in several steps. A single line can be returned only from the dispensed state (see lineLife).
  static const Lifecycle table(
      "发药单",
      {{kAwaiting, "待发药"}, {kDispensed, "已发药"}, {kReturned, "已退药"}, {kCancelled, "取消发药"}},
      {{"发药", {kAwaiting}, kDispensed}, {"退药", {kDispensed, kReturned}, kReturned}});
  return table;
}

// takeOffRefunded reads both its line filter and its target status from the 撤下 move, so editing
// that entry changes which lines a refund can touch.
const Lifecycle& lineLife() {
  static const Lifecycle table("发药项目",
                               {{kLineOff, "已撤下"},
                                {kLineAwaiting, "待发药"},
                                {kLineDispensed, "已发药"},
                                {kLineReturned, "已退药"}},
                               {{"发药", {kLineAwaiting}, kLineDispensed},
                                {"退药", {kLineDispensed}, kLineReturned},
                                {"撤下", {kLineAwaiting}, kLineOff}});
  return table;
}

const Lifecycle& detailLife() {
  // The audit also accepts a row already audited, which leaves its status as it was. A dispensed
  // row is turned down with its own message.
  static const Lifecycle table(
      "发药明细", {{kDetailReturning, "待退药"}, {kDetailDispensed, "已发药"}, {kDetailReturned, "已退药"}},
      {{.verb = "审核",
        .from = {kDetailReturning, kDetailReturned},
        .to = kDetailReturned,
        .said = {{kDetailDispensed, "该记录不是退药记录，不能审核"}}}});
  return table;
}

std::int64_t wholeYears(const std::string& birthday, const std::string& today) {
  // Only the first ten characters of today are used, so a full timestamp works too. A birthday
  // that is not a valid ten-character date gives 0.
  if (birthday.size() != 10 || today.size() < 10 || !calendarDate(birthday)) return 0;
  const int years = std::stoi(today.substr(0, 4)) - std::stoi(birthday.substr(0, 4));
  // Month and day compare as text. Born 1990-06-15, a person is 33 on 2024-06-14 and 34 the next
  // day; a 29 February birthday counts from 1 March in common years.
  return today.substr(5, 5) < birthday.substr(5, 5) ? years - 1 : years;
}

// Reads the paid lines and the bill first, then writes the record, its groups and lines and, when
// dispensing at once, the details and stock moves. A Refused can be thrown after some rows are
// written, so the caller's transaction must be rolled back on it.
std::optional<std::int64_t> createForCharge(svc::Db& db, const Identity& who, std::int64_t chargeId,
                                            bool dispenseNow) {
  std::vector<PaidLine> lines;
  {
    auto q = db.query(R"sql(
        SELECT c.id, c.group_id, g.type, c.goods_id, c.inventory_id, c.price, c.num, c.amount, g.usage_info,
          c.project_name, c.unit, c.remark
        FROM charge_lines c
        JOIN charge_groups g ON g.id = c.group_id
        WHERE c.charge_id = ? AND c.status = 3 AND c.project_type = 1
        ORDER BY g.type, g.id, c.id)sql",
                      {chargeId});
    while (q.next()) {
      PaidLine l;
      l.id = q.integer(0);
      l.groupId = q.integer(1);
      l.groupType = q.integer(2);
      l.batchId = q.integer(4);
      l.goodsId = q.isNull(3) ? 0 : q.integer(3);
      l.price = q.integer(5);
      l.num = q.integer(6);
      l.amount = q.integer(7);
      l.usage = q.text(8);
      // The desk's herbs count per dose; every other line holds its whole count already.
      if (l.groupType == 5) l.doses = dosesOf(l.usage);
      l.name = q.text(9);
      l.unit = q.text(10);
      l.remark = q.text(11);
      lines.push_back(std::move(l));
    }
  }
  // Leaves before the first write, so a bill without matching lines gets no empty record.
  if (lines.empty()) return std::nullopt;
  std::string code, advice;
  std::optional<std::int64_t> registrationId, patientId;
  {
    auto q = db.query(R"sql(
        SELECT c.code, c.registration_id, c.patient_id, coalesce(v.doctor_advice, '')
        FROM charges c
        LEFT JOIN outpatient_visits v ON v.registration_id = c.registration_id
        WHERE c.id = ?)sql",
                      {chargeId});
    if (q.next()) {
      code = q.text(0);
      if (!q.isNull(1)) registrationId = q.integer(1);
      if (!q.isNull(2)) patientId = q.integer(2);
      advice = q.text(3);
    }
  }
  const std::string now = nowText();
  // Without dispenseNow the record waits, its dispenser and time stay NULL, and no detail or stock
  // move is made below.
  const std::int64_t status = dispenseNow ? kDispensed : kAwaiting;
  db.run(R"sql(
      INSERT INTO dispense_records (merchant_id, store_id, charge_id, registration_id, patient_id, status,
        doctor_advice, dispensed_by, dispensed_at, created_by, created_at, updated_at)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
         {who.merchantId, who.storeId, chargeId,
          registrationId ? svc::Value(*registrationId) : svc::Value(nullptr),
          patientId ? svc::Value(*patientId) : svc::Value(nullptr), status, advice,
          dispenseNow ? svc::Value(who.userId) : svc::Value(nullptr),
          dispenseNow ? svc::Value(now) : svc::Value(nullptr), who.userId, now, now});
  const std::int64_t recordId = db.lastInsertId();
  std::map<std::int64_t, std::int64_t> groups;  // charge group -> dispense group
  for (const PaidLine& l : lines) {
    // A group is created when its first line turns up, so a charge group without matching lines
    // gets none. Its total is filled in by recountGroups at the end.
    if (!groups.count(l.groupId)) {
      db.run("INSERT INTO dispense_groups (record_id, charge_group_id, type, usage_info) VALUES (?, ?, ?, ?)",
             {recordId, l.groupId, l.groupType, l.usage});
      groups[l.groupId] = db.lastInsertId();
    }
    auto held = ledger::holdingOf(db, l.batchId);
    if (!held) throw ledger::Refused(l.name + " 的药品批次不存在");
    auto per = ledger::perUnit(held->units, l.unit);
    if (!per) throw ledger::Refused(l.name + " 不能按" + l.unit + "发药");
    const std::int64_t num = l.num * l.doses;
    // The factor from perUnit carries the ledger's scale, which is divided out first. With num
    // 3000, 7 doses and a unit of 10 base units, num becomes 21000 and base 210000.
    const std::int64_t base = num * (*per / ledger::kQuantityScale);
    db.run(R"sql(
        INSERT INTO dispense_lines (record_id, group_id, charge_line_id, goods_id, inventory_id, project_name,
          unit, price, num, base_quantity, total_price, status, remark, dispensed_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql",
           {recordId, groups[l.groupId], l.id, held->goodsId, l.batchId, l.name, l.unit, l.price, num, base,
            l.amount, dispenseNow ? 2 : 1, l.remark, dispenseNow ? svc::Value(now) : svc::Value(nullptr)});
    if (dispenseNow) {
      // The line's id is taken as an argument, before addDetail does its own insert; another
      // insert placed between the two would hand over the wrong id.
      addDetail(db, who, recordId, db.lastInsertId(), 1, num, base, l.amount);
      const bool desk = l.groupType == 5 || l.groupType == 6;
      // Stock leaves as a negative base quantity, booked under the bill's code and the charge
      // line's id, not the dispense line's.
      ledger::apply(db, l.batchId, desk ? ledger::Kind::DeskSale : ledger::Kind::Dispensing, -base,
                    {"charge", code, l.id, who.userId});
    }
  }
  recountGroups(db, recordId);
  return recordId;
}

std::int64_t handedOut(svc::Db& db, std::int64_t chargeLineId) {
  // The num summed here already includes the doses, so for group type 5 it is larger than the
  // charge line's own count. Waiting and withdrawn lines add nothing.
  auto q = db.query(
      "SELECT coalesce(sum(num), 0) FROM dispense_lines WHERE charge_line_id = ? AND status IN (2, 3, 8)",
      {chargeLineId});
  return q.next() ? q.integer(0) : 0;
}

// Here remaining is the charge line's count before this refund and count is the part refunded.
// Only a waiting line on a waiting record is changed; otherwise the call does nothing.
void takeOffRefunded(svc::Db& db, std::int64_t chargeLineId, std::int64_t count, std::int64_t remaining) {
  auto q = db.query(R"sql(
      SELECT l.id, l.record_id, l.num, l.base_quantity, l.total_price
      FROM dispense_lines l
      JOIN dispense_records r ON r.id = l.record_id
      WHERE l.charge_line_id = ? AND l.status IN (SELECT value FROM json_each(?)) AND r.status = ?)sql",
                    {chargeLineId, lineLife().fromList("撤下"), kAwaiting});
  // The check on remaining also guards the division below.
  if (!q.next() || remaining <= 0) return;
  const std::int64_t id = q.integer(0), recordId = q.integer(1), num = q.integer(2), base = q.integer(3),
                     total = q.integer(4);
  // A waiting line holds exactly the remaining units (times the doses of a desk herb), so the
  // refunded share and the base quantity per unit divide without a remainder.
  const std::int64_t left = num - count * (num / remaining);
  // With num 21000, remaining 3000 and count 1000, each charged unit stands for 7, so 14000 is
  // left. A refund of the whole remainder withdraws the line and keeps its figures.
  if (count >= remaining || left <= 0) {
    db.run("UPDATE dispense_lines SET status = ? WHERE id = ?", {lineLife().to("撤下"), id});
  } else {
    // Base and price shrink in proportion: base 210000 becomes 140000 and a total of 4200 becomes
    // 2800. The price multiplies before dividing to keep precision, in 128 bits so that the
    // product cannot overflow, and a fraction of a fen is dropped.
    db.run("UPDATE dispense_lines SET num = ?, base_quantity = ?, total_price = ? WHERE id = ?",
           {left, left * (base / num), static_cast<std::int64_t>(static_cast<__int128>(total) * left / num),
            id});
  }
  recountGroups(db, recordId);
  // Counted after the update above, so the line just withdrawn is no longer among the waiting
  // ones.
  auto lines = db.query(R"sql(
      SELECT coalesce(sum(status = 1), 0), coalesce(sum(status IN (2, 3, 8)), 0)
      FROM dispense_lines
      WHERE record_id = ?)sql",
                        {recordId});
  lines.next();
  // While another line still waits, the record keeps its waiting status.
  if (lines.integer(0) > 0) return;
  const bool handedOut = lines.integer(1) > 0;
  // With nothing left waiting, the record ends as dispensed if some line was handed out, and as
  // cancelled if none was.
  db.run("UPDATE dispense_records SET status = ?, updated_at = ? WHERE id = ?",
         {handedOut ? kDispensed : kCancelled, nowText(), recordId});
}

}  // namespace dispense

}  // namespace business

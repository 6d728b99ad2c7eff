// A case as it comes in (the case form, a batch of the view service's cases, a line of a case
// file) and its one writer: insert, or overwrite the institution's case of that admission number.
#include <algorithm>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "drg/drg.h"
#include "helpers.h"
#include "ledger.h"
#include "rules.h"

namespace business::drg {

// Turns a case from its incoming JSON into a CaseInput, writes it to the database and renders it
// back as JSON. readCase records errors in the Fields it is given, so callers check that before
// handing the result to upsertCase. upsertCase replaces the case row and its three lists, and
// clears the saved group when the two grouperInputs texts, old and new, differ. List order carries
// meaning: the first diagnosis and the first operation are the main ones, and renumber restores
// this after later edits. seedDrgCases sends the seed's cases down the same path once their times
// are moved.
std::optional<std::int64_t> epochOfTime(const std::string& t) {
  if (!calendarDateTime(t)) return std::nullopt;
  // The parts are cut at fixed positions of "YYYY-MM-DD HH:mm:ss", which works only because
  // calendarDateTime has accepted the text. tm counts years from 1900 and months from 0, so
  // 2024-03-05 becomes year 124, month 2, day 5.
  std::tm tm{};
  tm.tm_year = std::stoi(t.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(t.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(t.substr(8, 2));
  tm.tm_hour = std::stoi(t.substr(11, 2));
  tm.tm_min = std::stoi(t.substr(14, 2));
  tm.tm_sec = std::stoi(t.substr(17, 2));
  // timegm takes the parts as UTC, so the result does not depend on the server's time zone and a
  // day is 86400 seconds long. stayDays, movedByDays and the seed's day shift count on that.
  return static_cast<std::int64_t>(timegm(&tm));
}

namespace {

// Brings a time into the one form "YYYY-MM-DD HH:mm:ss", in which text order is also time order;
// readCase compares admission and discharge as plain strings because of this.
std::string dateTime(Fields& f, const char* name, const char* invalid, const char* required = nullptr) {
  std::string t = f.text(name, required, 32);
  if (!t.empty() && !calendarDateTime(t)) {
    // A day alone (a file's or the hospital system's) is that day's start.
    if (calendarDate(t))
      t += " 00:00:00";
    else
      f.fail(invalid);
  }
  return t;
}

// Keeps "not given" apart from zero: an absent or empty field gives nullopt, which is later stored
// as NULL, while a sent 0 stays 0. The text is looked at first so that an empty string is not
// refused as a bad number.
std::optional<std::int64_t> optionalInteger(Fields& f, const char* name, const char* invalid,
                                            std::int64_t max) {
  if (!f.has(name) || f.text(name, nullptr, 32).empty()) return std::nullopt;
  return f.integer(name, invalid, 0, max);
}

// Reads a money amount as whole fen. A missing amount counts as 0, and so does a refused one,
// after its error is recorded in f.
std::int64_t fenField(Fields& f, const char* name, const char* invalid) {
  Json v = f.amount(name, invalid);
  if (v.is_null()) return 0;
  auto scaled = ledger::scaledPrice(v);
  // The scaled price is in hundredths of a fen, so a remainder means the amount is finer than one
  // fen and is refused rather than rounded: 123400 gives 1234 fen, while 123450 leaves 50 and
  // fails.
  if (!scaled || *scaled % 100 != 0) {
    f.fail(invalid);
    return 0;
  }
  return *scaled / 100;
}

// An unknown code gives "" and not a null pointer: readCase looks at the first character to refuse
// such a code, and caseJson puts the result out as it is.
const char* chsTypeName(const std::string& c) {
  return c == "310" ? "职工" : c == "390" ? "居民" : c == "999" ? "其他" : "";
}
const char* dischargeMethodName(const std::string& c) {
  return c == "1" ? "正常出院" : c == "2" ? "死亡" : c == "3" ? "其他" : "";
}

}  // namespace

// Counts full 24-hour periods, not calendar days: from the 1st at 10:00 to the 3rd at 09:00 is
// 169200 seconds, which gives 1. A time that cannot be read, or a discharge before the admission,
// gives 0.
std::int64_t stayDays(const std::string& admission, const std::string& discharge) {
  auto a = epochOfTime(admission), b = epochOfTime(discharge);
  if (!a || !b || *b < *a) return 0;
  return (*b - *a) / 86400;
}

// Reading goes on after a bad field, so a CaseInput is returned even when there are errors; it may
// be used only if f reports none. The fields a form must have beyond these are checked separately,
// in formRules.
CaseInput readCase(Fields& f) {
  CaseInput c;
  // The number may come under either name, and admissionNo wins when both are sent. It identifies
  // the case within the institution, so it is required here.
  c.admissionNo = f.has("admissionNo") ? f.text("admissionNo", "请输入住院号", 64, "住院号过长")
                                       : f.text("patientCode", "请输入住院号", 64, "住院号过长");
  c.name = f.text("name", "请输入姓名", 100, "姓名过长");
  c.idCard = f.text("idCard", nullptr, 32, "证件号码格式不正确");
  // An absent or empty gender is taken as 0 and is no error here; formRules is what makes it
  // compulsory for the case form.
  c.gender =
      f.has("gender") && !f.text("gender", nullptr, 8).empty() ? f.integer("gender", "请选择性别", 0, 2) : 0;
  c.birthDate = f.date("birthDate", "出生日期格式不正确");
  c.age = optionalInteger(f, "age", "年龄不正确", 150);
  c.lessAge = optionalInteger(f, "lessAge", "新生儿年龄不正确", 365);
  c.neonatalWeight = optionalInteger(f, "neonatalAdmissionWeight", "新生儿体重不正确", 20000);
  c.chsType = f.text("chsType", nullptr, 8);
  // Blank is allowed; any other text must be a code that has a name, so adding a code to
  // chsTypeName is what makes it acceptable here.
  if (!c.chsType.empty() && *chsTypeName(c.chsType) == '\0') f.fail("请选择医保类型");
  c.admissionTime = dateTime(f, "admissionTime", "入院时间格式不正确", "请输入入院时间");
  c.dischargeTime = dateTime(f, "dischargeTime", "出院时间格式不正确");
  // Both times have been given their time of day by now, so comparing the strings compares the
  // moments. Equal times are accepted and give a stay of 0 days.
  if (!c.admissionTime.empty() && !c.dischargeTime.empty() && c.dischargeTime < c.admissionTime)
    f.fail("出院时间不能早于入院时间");
  c.dischargeMethod = f.text("dischargeMethod", nullptr, 8);
  if (!c.dischargeMethod.empty() && *dischargeMethodName(c.dischargeMethod) == '\0') f.fail("离院方式不正确");
  c.physicianCode = f.text("attendingPhysicianCode", nullptr, 64);
  c.physicianName = f.text("attendingPhysicianName", nullptr, 100);
  c.admittingDeptCode = f.text("admittingDeptCode", nullptr, 64);
  c.dischargingDept = f.text("dischargingDept", nullptr, 64);
  c.dischargingDeptCode = f.text("dischargingDeptCode", nullptr, 64);
  c.dischargingDeptName = f.text("dischargingDeptName", nullptr, 100);
  c.billingEndDate = dateTime(f, "billingEndDate", "结算时间格式不正确");
  c.setlId = f.text("setlId", nullptr, 64, "结算ID过长");
  // The stay counts whole 24-hour periods when both times are known; else as sent.
  if (!c.admissionTime.empty() && !c.dischargeTime.empty())
    c.lengthOfStay = stayDays(c.admissionTime, c.dischargeTime);
  else if (f.has("lengthOfStay") && !f.text("lengthOfStay", nullptr, 16).empty())
    c.lengthOfStay = f.integer("lengthOfStay", "住院天数不正确", 0, 36500);
  // The lines are kept in the order sent, and that order alone says which diagnosis is the main
  // one: no flag is read, and upsertCase marks the first.
  f.lines("diagnosisModelList", [&](Fields& line, std::size_t) {
    Diagnosis d;
    d.code = line.text("diagnosisCode", "请输入诊断编码", 64);
    d.name = line.text("diagnosisName", nullptr, 200);
    d.condition = line.text("admissionConditionType", nullptr, 4);
    // Blank passes; otherwise the text must be a single character from 1 to 4, so "2" passes and
    // "5" or "12" fails. updateDiagnosis applies the same test and has to change together with
    // this one.
    if (!d.condition.empty() && (d.condition.size() != 1 || d.condition[0] < '1' || d.condition[0] > '4'))
      line.fail("入院病情不正确");
    c.diagnoses.push_back(std::move(d));
  });
  f.lines("operationModelList", [&](Fields& line, std::size_t) {
    Operation o;
    o.code = line.text("operationCode", "请输入手术编码", 64);
    o.name = line.text("operationName", nullptr, 200);
    o.surgeonCode = line.text("surgeonCode", nullptr, 64);
    c.operations.push_back(std::move(o));
  });
  // Adds up the lines while they are read, for use as the total when none is sent.
  std::int64_t costSum = 0;
  f.lines("costItemList", [&](Fields& line, std::size_t) {
    Cost cost;
    cost.name = line.text("costName", "请输入费用名称", 100);
    cost.fen = fenField(line, "price", "费用金额不正确");
    costSum += cost.fen;
    c.costs.push_back(std::move(cost));
  });
  // A total that was sent is taken as it stands and is not compared with the sum of the lines;
  // totalCost goes before totalPrice. With neither, lines of 1000 and 250 fen give a total of
  // 1250.
  if (f.has("totalCost"))
    c.totalFen = fenField(f, "totalCost", "总费用不正确");
  else if (f.has("totalPrice"))
    c.totalFen = fenField(f, "totalPrice", "总费用不正确");
  else
    c.totalFen = costSum;
  return c;
}

// The counterpart of readCase: it uses the same field names, so its output can be read in again,
// and adds names and flags worked out from codes and positions. It needs no database and carries
// no row ids or group.
Json caseJson(const CaseInput& c) {
  Json d = Json::array(), o = Json::array(), costs = Json::array();
  // Numbers start at 1, and the flags come from the position: index 0 gets diagnosisNum 1 and is
  // the main one, as upsertCase would store it.
  for (std::size_t i = 0; i < c.diagnoses.size(); ++i)
    d.push_back({{"diagnosisCode", c.diagnoses[i].code},
                 {"diagnosisName", c.diagnoses[i].name},
                 {"admissionConditionType", c.diagnoses[i].condition},
                 {"diagnosisNum", i + 1},
                 {"diagnosisCategory", i == 0 ? "main_diagnosis" : "diagnosis"},
                 {"primaryDiagnosisFlag", i == 0 ? 1 : 0}});
  for (std::size_t i = 0; i < c.operations.size(); ++i)
    o.push_back({{"operationCode", c.operations[i].code},
                 {"operationName", c.operations[i].name},
                 {"surgeonCode", c.operations[i].surgeonCode},
                 {"operationNum", i + 1},
                 {"diagnosisCategory", i == 0 ? "main_surgical_operation" : "surgical_operation"},
                 {"operationCategory", i == 0 ? "main_surgical_operation" : "surgical_operation"},
                 {"sign", i == 0 ? 1 : 0}});
  for (const auto& cost : c.costs) costs.push_back({{"costName", cost.name}, {"price", fenJson(cost.fen)}});
  auto opt = [](const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); };
  // The admission number and the total each go out under two names, matching the two names
  // readCase accepts for them.
  return {{"admissionNo", c.admissionNo},
          {"patientCode", c.admissionNo},
          {"name", c.name},
          {"idCard", c.idCard},
          {"gender", c.gender},
          {"birthDate", c.birthDate},
          {"age", opt(c.age)},
          {"lessAge", opt(c.lessAge)},
          {"neonatalAdmissionWeight", opt(c.neonatalWeight)},
          {"chsType", c.chsType},
          {"chsTypeName", chsTypeName(c.chsType)},
          {"admissionTime", c.admissionTime},
          {"dischargeTime", c.dischargeTime},
          {"lengthOfStay", c.lengthOfStay},
          {"dischargeMethod", c.dischargeMethod},
          {"dischargeMethodName", dischargeMethodName(c.dischargeMethod)},
          {"attendingPhysicianCode", c.physicianCode},
          {"attendingPhysicianName", c.physicianName},
          {"admittingDeptCode", c.admittingDeptCode},
          {"dischargingDept", c.dischargingDept},
          {"dischargingDeptCode", c.dischargingDeptCode},
          {"dischargingDeptName", c.dischargingDeptName},
          {"totalCost", fenJson(c.totalFen)},
          {"totalPrice", fenJson(c.totalFen)},
          {"billingEndDate", c.billingEndDate},
          {"setlId", c.setlId},
          {"diagnosisModelList", d},
          {"operationModelList", o},
          {"costItemList", costs}};
}

// Confirms that the case belongs to the caller's merchant and store. A case of another institution
// gets the same 404 as one that does not exist. Call it before functions that work by id alone,
// such as storedCase, renumber and upsertCase with a caseId.
std::int64_t caseOrRefuse(svc::Db& db, const Identity& who, std::int64_t caseId) {
  auto q = db.query("SELECT id FROM drg_cases WHERE id = ? AND merchant_id = ? AND store_id = ?",
                    {caseId, who.merchantId, who.storeId});
  if (!q.next()) refuse("病例不存在", 404);
  return caseId;
}

// refuse throws, so the id is read only when a row was found.
std::int64_t caseByNumber(svc::Db& db, const Identity& who, const std::string& admissionNo) {
  auto q = db.query("SELECT id FROM drg_cases WHERE admission_no = ? AND merchant_id = ? AND store_id = ?",
                    {admissionNo, who.merchantId, who.storeId});
  if (!q.next()) refuse("病例不存在", 404);
  return q.integer(0);
}

namespace {

// Rewrites num as 1, 2, 3 without gaps and sets the flag on the first row only. A main of 0
// matches no row and leaves the order as it was. Table and column names cannot be bound as SQL
// parameters, so they are joined into the text, and callers pass literals.
void renumberTable(svc::Db& db, const char* table, const char* flag, std::int64_t caseId, std::int64_t main) {
  // The ids are collected first, so the reading query is closed before the same table is updated.
  std::vector<std::int64_t> ids;
  {
    auto q =
        db.query(std::string("SELECT id FROM ") + table + " WHERE case_id = ? ORDER BY num, id", {caseId});
    while (q.next()) ids.push_back(q.integer(0));
  }
  // Moves the chosen row to the front and keeps the others in their order: with ids 11, 12, 13 and
  // main 13 the result is 13, 11, 12.
  if (auto it = std::find(ids.begin(), ids.end(), main); it != ids.end())
    std::rotate(ids.begin(), it, it + 1);
  for (std::size_t i = 0; i < ids.size(); ++i)
    db.run(std::string("UPDATE ") + table + " SET num = ?, " + flag + " = ? WHERE id = ?",
           {static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(i == 0), ids[i]});
}

// What the grouper and the group's figures read of a case, as one comparable text: diagnoses and
// operations in their order, sex, birth date, age, the newborn's age and weight, stay and costs.
std::string grouperInputs(svc::Db& db, std::int64_t caseId) {
  // Must give exactly the same text as the CaseInput overload below for the same case: same keys,
  // same order inside the arrays, same types. A field added to only one of them would make each
  // overwrite look like a change and clear the group.
  Json out = {{"d", Json::array()}, {"o", Json::array()}, {"c", Json::array()}, {"f", Json::array()}};
  {
    auto q = db.query("SELECT code FROM drg_case_diagnoses WHERE case_id = ? ORDER BY num, id", {caseId});
    while (q.next()) out["d"].push_back(q.text(0));
  }
  {
    // Only codes are compared, here and for diagnoses, so a corrected name or surgeon leaves the
    // group standing, while a new order of the rows counts as a change.
    auto q = db.query("SELECT code FROM drg_case_operations WHERE case_id = ? ORDER BY num, id", {caseId});
    while (q.next()) out["o"].push_back(q.text(0));
  }
  {
    auto q =
        db.query("SELECT cost_name, price_fen FROM drg_case_costs WHERE case_id = ? ORDER BY id", {caseId});
    while (q.next()) out["c"].push_back({q.text(0), q.integer(1)});
  }
  auto q = db.query(
      "SELECT gender, birth_date, age, less_age, neonatal_weight, length_of_stay, total_fen FROM drg_cases "
      "WHERE id = ?",
      {caseId});
  if (q.next()) {
    out["f"] = {q.integer(0), q.text(1)};
    // NULL stays null, to match an unset optional on the other side; read as 0 it would differ
    // from a value that was never given.
    for (int col : {2, 3, 4}) out["f"].push_back(q.isNull(col) ? Json(nullptr) : Json(q.integer(col)));
    out["f"].push_back(q.integer(5));
    out["f"].push_back(q.integer(6));
  }
  return out.dump();
}

// The same text for a case not yet written. The order within "f" follows the SELECT above: gender,
// birth date, age, newborn's age, weight, stay, total.
std::string grouperInputs(const CaseInput& c) {
  Json out = {{"d", Json::array()}, {"o", Json::array()}, {"c", Json::array()}};
  for (const auto& x : c.diagnoses) out["d"].push_back(x.code);
  for (const auto& x : c.operations) out["o"].push_back(x.code);
  for (const auto& x : c.costs) out["c"].push_back({x.name, x.fen});
  auto opt = [](const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); };
  out["f"] = {c.gender,       c.birthDate, opt(c.age), opt(c.lessAge), opt(c.neonatalWeight),
              c.lengthOfStay, c.totalFen};
  return out.dump();
}

}  // namespace

// Call it after rows were added, removed or given a new main one. Each id names the row to put
// first in its own list, and 0 keeps that list's order.
void renumber(svc::Db& db, std::int64_t caseId, std::int64_t mainDiagnosis, std::int64_t mainOperation) {
  renumberTable(db, "drg_case_diagnoses", "primary_flag", caseId, mainDiagnosis);
  renumberTable(db, "drg_case_operations", "sign", caseId, mainOperation);
}

// With a caseId it overwrites that row without checking whose it is, so the caller does that
// first. Without one the admission number decides between overwrite and insert. It issues several
// statements and opens no transaction itself, so a caller who needs all or nothing must provide
// one.
std::int64_t upsertCase(svc::Db& db, const Json& rules, const Identity& who, const CaseInput& c,
                        std::optional<std::int64_t> caseId, bool* groupCleared) {
  if (!caseId) {
    auto q = db.query("SELECT id FROM drg_cases WHERE admission_no = ? AND merchant_id = ? AND store_id = ?",
                      {c.admissionNo, who.merchantId, who.storeId});
    if (q.next()) caseId = q.integer(0);
  }
  // The two shares are worked out from the cost lines at each write and stored beside the total,
  // so they follow the lines.
  std::int64_t drugFen = 0, consumableFen = 0;
  costShares(rules, c.costs, drugFen, consumableFen);
  auto opt = [](const std::optional<std::int64_t>& v) { return v ? svc::Value(*v) : svc::Value(nullptr); };
  const std::string now = nowText();
  // The order must match the SET list of the UPDATE and, after the three key columns, the column
  // list of the INSERT. Values are bound by position, so a new column has to be added at the same
  // place in all three.
  const std::vector<svc::Value> fields = {c.name,
                                          c.idCard,
                                          c.gender,
                                          c.birthDate,
                                          opt(c.age),
                                          opt(c.lessAge),
                                          opt(c.neonatalWeight),
                                          c.chsType,
                                          c.admissionTime,
                                          c.dischargeTime,
                                          c.lengthOfStay,
                                          c.dischargeMethod,
                                          c.physicianCode,
                                          c.physicianName,
                                          c.admittingDeptCode,
                                          c.dischargingDept,
                                          c.dischargingDeptCode,
                                          c.dischargingDeptName,
                                          c.totalFen,
                                          drugFen,
                                          consumableFen,
                                          c.billingEndDate,
                                          c.setlId,
                                          who.userId,
                                          now};
  if (caseId) {
    // The grouper's inputs before the overwrite: a saved group holds while they stay the same.
    const std::string before = grouperInputs(db, *caseId);
    // The id goes last, for the WHERE. The admission number is not among the fields, so an
    // overwrite cannot change it.
    std::vector<svc::Value> args = fields;
    args.push_back(*caseId);
    db.run(
        "UPDATE drg_cases SET name = ?, id_card = ?, gender = ?, birth_date = ?, age = ?, less_age = ?, "
        "neonatal_weight = ?, chs_type = ?, admission_time = ?, discharge_time = ?, length_of_stay = ?, "
        "discharge_method = ?, physician_code = ?, physician_name = ?, admitting_dept_code = ?, "
        "discharging_dept = ?, discharging_dept_code = ?, discharging_dept_name = ?, total_fen = ?, drug_fen "
        "= ?, "
        "consumable_fen = ?, billing_end_date = ?, setl_id = ?, saved_by = ?, updated_at = ? WHERE id = ?",
        args);
    // The lists are replaced whole and inserted again below, so their rows get new ids on each
    // save. This has to come after the old inputs were read into before.
    for (const char* sql : {"DELETE FROM drg_case_diagnoses WHERE case_id = ?",
                            "DELETE FROM drg_case_operations WHERE case_id = ?",
                            "DELETE FROM drg_case_costs WHERE case_id = ?"})
      db.run(sql, {*caseId});
    // The new side is taken from c because the new list rows are not in the tables yet.
    if (before != grouperInputs(c)) {
      auto g = db.query("SELECT id, drg_code FROM drg_groupings WHERE case_id = ?", {*caseId});
      // The old code is read before the UPDATE blanks it. A case that had no group is reset as
      // well, but without a log entry or a notice to the caller.
      const bool held = g.next() && !g.text(1).empty();
      // What the grouper reads changed, so a group predicted or saved for the old case no longer holds.
      db.run(
          "UPDATE drg_groupings SET group_status = 0, drg_code = '', drg_name = '', drg_type = '', weight = "
          "0, benchmark_fen = 0, profit_fen = 0, saved_at = '' WHERE case_id = ?",
          {*caseId});
      // groupCleared is only ever set to true here, so the caller has to start it at false; a null
      // pointer means the caller does not want to know.
      if (held) {
        logGrouping(db, who, g.integer(0), 2, 1, kRegroup);
        if (groupCleared) *groupCleared = true;
      }
    }
  } else {
    // Key columns first, then the shared fields, then now once more for created_at, which the
    // overwrite leaves alone.
    std::vector<svc::Value> args = {who.merchantId, who.storeId, c.admissionNo};
    args.insert(args.end(), fields.begin(), fields.end());
    args.push_back(now);
    db.run(
        "INSERT INTO drg_cases (merchant_id, store_id, admission_no, name, id_card, gender, birth_date, age, "
        "less_age, neonatal_weight, chs_type, admission_time, discharge_time, length_of_stay, "
        "discharge_method, "
        "physician_code, physician_name, admitting_dept_code, discharging_dept, discharging_dept_code, "
        "discharging_dept_name, total_fen, drug_fen, consumable_fen, billing_end_date, setl_id, saved_by, "
        "updated_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, "
        "?, ?, ?, ?)",
        args);
    // The id must be fetched before the next INSERT replaces it. The grouping row made right after
    // it is needed by storedCase, whose inner join would otherwise not find the case, and by the
    // UPDATEs that save or clear a group.
    caseId = db.lastInsertId();
    db.run("INSERT INTO drg_groupings (case_id) VALUES (?)", {*caseId});
  }
  // Runs for a new and an overwritten case alike. Numbers and the main flag are set as
  // renumberTable would set them, so no renumbering is needed afterwards.
  for (std::size_t i = 0; i < c.diagnoses.size(); ++i)
    db.run(
        "INSERT INTO drg_case_diagnoses (case_id, num, code, name, primary_flag, admission_condition) VALUES "
        "(?, "
        "?, ?, ?, ?, ?)",
        {*caseId, static_cast<std::int64_t>(i + 1), c.diagnoses[i].code, c.diagnoses[i].name,
         static_cast<std::int64_t>(i == 0), c.diagnoses[i].condition});
  for (std::size_t i = 0; i < c.operations.size(); ++i)
    db.run(
        "INSERT INTO drg_case_operations (case_id, num, code, name, sign, surgeon_code) VALUES (?, ?, ?, ?, "
        "?, ?)",
        {*caseId, static_cast<std::int64_t>(i + 1), c.operations[i].code, c.operations[i].name,
         static_cast<std::int64_t>(i == 0), c.operations[i].surgeonCode});
  for (const auto& cost : c.costs)
    db.run("INSERT INTO drg_case_costs (case_id, cost_name, price_fen) VALUES (?, ?, ?)",
           {*caseId, cost.name, cost.fen});
  return *caseId;
}

}  // namespace business::drg

namespace business {

namespace {

// "YYYY-MM-DD HH:mm:ss" moved by whole days (the time of day kept).
std::string movedByDays(const std::string& time, std::int64_t days) {
  // Text that is not a full date and time comes back unchanged and is left for readCase to accept
  // or refuse.
  auto at = drg::epochOfTime(time);
  if (!at) return time;
  const std::time_t moved = static_cast<std::time_t>(*at + days * 86400);
  std::tm tm{};
  gmtime_r(&moved, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
  return out;
}

// A seeded case marked grouped holds the grouper's recommended group, saved as the dialog saves it.
void saveSeededGroup(svc::Db& db, const Json& rules, const Identity& who, std::int64_t caseId,
                     const drg::CaseInput& c) {
  std::vector<std::string> diagnoses, operations;
  for (const auto& d : c.diagnoses) diagnoses.push_back(d.code);
  for (const auto& o : c.operations) operations.push_back(o.code);
  const drg::Forecast fc = drg::forecast(rules, diagnoses, operations);
  if (fc.groups.empty())
    throw std::runtime_error("seed case " + c.admissionNo + " is marked grouped but has no group");
  // The first group of the forecast is the recommended one.
  const drg::Group& g = fc.groups.front();
  // The result is benchmark minus total cost: 500000 fen against a total of 620000 is stored as
  // -120000, an overrun. The UPDATE relies on the grouping row that upsertCase created.
  db.run(
      "UPDATE drg_groupings SET group_status = 1, drg_code = ?, drg_name = ?, drg_type = ?, weight = ?, "
      "benchmark_fen = ?, profit_fen = ?, saved_at = ? WHERE case_id = ?",
      {g.code, g.name, g.type, g.weight, g.benchmarkFen, g.benchmarkFen - c.totalFen, nowText(), caseId});
  auto q = db.query("SELECT id FROM drg_groupings WHERE case_id = ?", {caseId});
  if (q.next()) drg::logGrouping(db, who, q.integer(0), 2, 1, g.code + " " + g.name);
}

}  // namespace

// Fills in the demonstration cases for one store. Any fault in the seed files throws and ends the
// seeding, as there is no user to send a message to.
void seedDrgCases(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                  const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "drg_cases.json");
  // Parsing is told not to throw; a missing file gives null and a broken one a discarded value,
  // and neither is an object, so a single test covers both.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file drg_cases.json is missing or not valid JSON");
  Identity who;
  who.merchantId = merchantId;
  // at throws if the store named in the seed is not in the map, so cases never land under a store
  // id of 0.
  who.storeId = storeIds.at(seed["store"].get<std::string>());
  // The merchant's admin with the lowest id is recorded as the one who saved the cases.
  auto adminId = db.query("SELECT id FROM users WHERE merchant_id = ? AND role = 'admin' ORDER BY id LIMIT 1",
                          {merchantId});
  if (adminId.next()) who.userId = adminId.integer(0);
  // Seeding runs before the server reads its fixed files: the rules are read here.
  std::ifstream rulesIn(seedDir / "drg.json");
  const Json rules = rulesIn ? Json::parse(rulesIn, nullptr, false) : Json();
  if (!rules.is_object()) throw std::runtime_error("seed file drg.json is missing or not valid JSON");
  // The cases' times are written as of the seed's seedDay and moved by whole days to the day the
  // data is made, so the screens' defaults that count from today (the analysis of today's
  // discharges) find them.
  const std::string seedDay = textOf(seed, "seedDay");
  if (!calendarDate(seedDay))
    throw std::runtime_error("seed file drg_cases.json has no seedDay (YYYY-MM-DD)");
  // Both ends are midnight, so the division is exact. With seedDay 2024-03-01 and today 2024-03-11
  // the shift is 10, and a discharge on 2024-02-28 09:30 moves to 2024-03-09 09:30. Admission and
  // discharge move alike, so the length of stay is kept.
  const std::int64_t by =
      (*drg::epochOfTime(nowText().substr(0, 10) + " 00:00:00") - *drg::epochOfTime(seedDay + " 00:00:00")) /
      86400;
  // Each case is a copy, so moving its times leaves the parsed seed as it was read.
  for (Json c : seed["cases"]) {
    for (const char* name : {"admissionTime", "dischargeTime", "billingEndDate"})
      if (c.contains(name) && c[name].is_string()) c[name] = movedByDays(c[name].get<std::string>(), by);
    Fields f(c);
    drg::CaseInput input = drg::readCase(f);
    if (f.failed()) throw std::runtime_error("seed case " + textOf(c, "admissionNo") + ": " + *f.message());
    // No caseId is passed, so a case whose number already exists is overwritten and not doubled.
    const std::int64_t caseId = drg::upsertCase(db, rules, who, input);
    if (c.value("grouped", false)) saveSeededGroup(db, rules, who, caseId, input);
  }
}

}  // namespace business

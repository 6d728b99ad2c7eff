// The 住院志 of a stay: its admission record (one body, saved over), the western and Chinese
// diagnoses with infectious-disease reporting, and the operations with their staff. Doctors write
// through the doctor station; both stations read.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helpers.h"
#include "records/records.h"
#include "rules.h"

namespace business::records {

namespace {

// Serves the reading and writing of one stay's admission record, diagnoses and operations over
// HTTP, each kept in a table keyed by admission id. Handlers collect and check the sent fields in
// a Fields object first and answer its error before touching the store. Writes then run in a
// callback which confirms the stay, finds the acting user and stamps the row with that user's id
// and name; refuse leaves the callback at once. Rules that depend on stored rows, such as one
// Chinese disease or no deletion of a reported diagnosis, are tested inside that callback. Reads
// go through stayRead and shared row builders, so the lists and the combined view give the same
// shape.
constexpr std::int64_t kWestern = 1, kChinese = 2;
// These repeat the stored diag_category and diagnosis_type numbers; several SQL strings below
// write the same numbers out as literals, so a change here must be made there too.
constexpr std::int64_t kDisease = 1, kSyndrome = 2;

// The members of a request: the body's, then the query's where the body lacks them (the panel
// sends the admission id and the changed members in the query, an operation in the body).
Json sentMembers(const Request& req) {
  // With an empty body the result is just the query's members. A member sent in both places keeps
  // the body's value: a body of {"primaryFlag":1} with primaryFlag=0 in the query gives 1.
  Json out = Json::object();
  if (!req.body.empty()) {
    auto body = svc::jsonObjectBody(req);
    // refuse must not return, since the next statement dereferences body.
    if (!body) refuse("请求格式错误");
    out = std::move(*body);
  }
  for (const auto& [k, v] : req.query)
    if (!out.contains(k)) out[k] = v;
  return out;
}

// Turns a collected field error into a refusal, for code already inside a write callback, where
// returning a Response is not possible.
void check(const Fields& f) {
  if (auto e = f.error()) refuse(*e);
}

// The admission record's texts, as the form names them (the examination fields at the top level).
constexpr const char* kRecordTexts[] = {
    "narrator",
    "chiefComplaint",
    "presentIllness",
    "pastHistory",
    "allergyHistory",
    "personalHistory",
    "maritalHistory",
    "menstrualHistory",
    "familyHistory",
    "chineseExamination",
    "auxiliaryExamination",
    "syndromeAnalysis",
    "chineseTherapy",
    "generalCondition",
    "skinMucosa",
    "headOrgans",
    "neck",
    "chest",
    "abdomen",
    "genitalAnus",
    "spine",
    "limbs",
    "nervousSystem",
    "specialtyExam",
};

// Gives JSON null, not an error, when the stay has no record yet, so a reader can tell an
// unwritten record from a saved one.
Json recordOf(svc::Db& db, std::int64_t admissionId) {
  auto q = db.query(
      "SELECT id, record_type, body, saved_name, updated_at FROM admission_records WHERE admission_id = ?",
      {admissionId});
  if (!q.next()) return nullptr;
  Json out = Json::parse(q.text(2));
  // The columns are laid over the parsed body, so if the stored text held a member of the same
  // name the column's value would win.
  out["id"] = q.integer(0);
  out["admissionId"] = admissionId;
  out["recordType"] = q.integer(1);
  out["savedName"] = q.text(3);
  out["updateTime"] = q.text(4);
  return out;
}

Response recordDetail(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t admissionId = admissionIdOf(f);
  if (auto e = f.error()) return *e;
  return stayRead(app, who, admissionId,
                  [&](svc::Db& db, const Stay&) -> Json { return recordOf(db, admissionId); });
}

// Insert and update share this one handler: the first save creates the stay's row and later saves
// replace its body whole. A text left out of a later request is therefore not carried over from
// the earlier body.
Response saveRecord(App& app, const Request& req, const Identity& who) {
  const Json sent = sentMembers(req);
  Fields f(sent);
  const std::int64_t admissionId = admissionIdOf(f);
  const std::int64_t type = f.integer("recordType", "病历类型不正确", 1, 2);
  const std::string inquiry = f.text("inquiryTime", "请选择问诊时间", 32, "问诊时间不正确");
  // The failed() guards here and below keep the cross-field tests from running on values that
  // already failed, so the earlier message is the one that stands.
  if (!f.failed() && !calendarDateTime(inquiry)) f.fail("问诊时间不正确");
  Json body = {{"inquiryTime", inquiry}};
  // Copies the listed texts into body, which must happen before the tests below read narrator,
  // chiefComplaint and chineseExamination from it.
  f.texts(body, kRecordTexts);
  if (!f.failed() && body["narrator"] == "") f.fail("请输入陈述人");
  if (!f.failed() && body["chiefComplaint"] == "") f.fail("请输入主诉");
  // Type 1 may leave this examination empty; type 2 may not.
  if (!f.failed() && type == 2 && body["chineseExamination"] == "") f.fail("请输入望闻问切");
  if (auto e = f.error()) return *e;
  // Filled by the callback through its reference capture and meaningful only once the write was
  // not refused.
  std::int64_t id = 0;
  auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
    stayOrRefuse(db, who, admissionId);
    std::string job;
    const Person me = actingUser(db, who, job);
    const std::string now = nowText();
    // The upsert relies on admission_id being unique in the table. created_at is missing from the
    // update list on purpose of the first save's time surviving, while saved_by, saved_name and
    // updated_at follow the latest save.
    db.run(
        "INSERT INTO admission_records (admission_id, record_type, body, saved_by, saved_name, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (admission_id) DO UPDATE SET "
        "record_type = excluded.record_type, body = excluded.body, saved_by = excluded.saved_by, "
        "saved_name = excluded.saved_name, updated_at = excluded.updated_at",
        {admissionId, type, body.dump(), me.id, me.name, now, now});
    // The id is read back by admission id because an upsert that took the update path inserts no
    // row, so the last insert id would not name this record. The row was just written, hence
    // next() is not tested.
    auto q = db.query("SELECT id FROM admission_records WHERE admission_id = ?", {admissionId});
    q.next();
    id = q.integer(0);
  });
  if (refused) return *refused;
  return svc::ok(id, "保存成功");
}

// A diagnosis row as the panel reads it.
constexpr const char* kDiagnosisSelect =
    "SELECT id, admission_id, diag_category, diag_stage, diagnosis_type, diagnosis_name, icd_code, "
    "primary_flag, "
    "admission_condition, infectious_flag, infectious_type, report_status, diagnosis_time, saved_name "
    "FROM inpatient_diagnoses ";

// Columns are read by position, so the order here must match kDiagnosisSelect; a column added in
// the middle shifts every index after it. The two type columns keep SQL null as JSON null, because
// 0 is a real value for infectiousType. admissionCondition goes out as text, such as "1", unlike
// the other numbers.
Json diagnosisRow(const svc::Query& q) {
  return {{"id", q.integer(0)},
          {"admissionId", q.integer(1)},
          {"diagCategory", q.integer(2)},
          {"diagStage", q.integer(3)},
          {"diagnosisType", q.isNull(4) ? Json(nullptr) : Json(q.integer(4))},
          {"diagnosisName", q.text(5)},
          {"icdCode", q.text(6)},
          {"primaryFlag", q.integer(7)},
          {"admissionCondition", std::to_string(q.integer(8))},
          {"infectiousFlag", q.integer(9)},
          {"infectiousType", q.isNull(10) ? Json(nullptr) : Json(q.integer(10))},
          {"reportStatus", q.integer(11)},
          {"diagnosisTime", q.text(12)},
          {"savedName", q.text(13)}};
}

// The stay's diagnoses of a category (0: both), a stage (0: any); the Chinese disease first.
Json diagnosesOf(svc::Db& db, std::int64_t admissionId, std::int64_t category, std::int64_t stage) {
  // Category and stage are each bound twice: once to switch the filter off at 0, once to compare.
  // With category 1 and stage 0 the first test comes down to diag_category = 1 and the second is
  // true for any row. Western rows have a null diagnosis_type, sorted as 0, so they fall in id
  // order; Chinese rows put type 1 before type 2.
  Json out = Json::array();
  auto q =
      db.query(std::string(kDiagnosisSelect) +
                   "WHERE admission_id = ? AND (? = 0 OR diag_category = ?) AND (? = 0 OR diag_stage = ?) "
                   "ORDER BY diag_category, coalesce(diagnosis_type, 0), id",
               {admissionId, category, category, stage, stage});
  while (q.next()) out.push_back(diagnosisRow(q));
  return out;
}

Response listDiagnoses(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t admissionId = admissionIdOf(f);
  // 0 stands for "not sent" and can't be asked for outright: a sent 0 is outside 1 to 2 and fails.
  const std::int64_t category = f.has("diagCategory") ? f.integer("diagCategory", "诊断类别不正确", 1, 2) : 0;
  // The filter accepts 1 to 9, wider than the single stage the write handlers take.
  const std::int64_t stage = f.has("diagStage") ? f.integer("diagStage", "诊断阶段不正确", 1, 9) : 0;
  if (auto e = f.error()) return *e;
  return stayRead(app, who, admissionId, [&](svc::Db& db, const Stay&) -> Json {
    return diagnosesOf(db, admissionId, category, stage);
  });
}

// The infectious flag and class of a western diagnosis code in the clinical-diagnosis dictionary
// (none when the dictionary lacks the code).
std::pair<std::int64_t, std::optional<std::int64_t>> infectiousOf(svc::Db& db, const std::string& code) {
  auto q = db.query(
      "SELECT coalesce(json_extract(body, '$.isInfectious'), 0), json_extract(body, '$.infectiousType') FROM "
      "docs "
      "WHERE kind = 'chsDiagnosis' AND json_extract(body, '$.type') = '2' AND "
      "json_extract(body, '$.diagnoseCode') = ? LIMIT 1",
      {code});
  // A missing dictionary entry, a missing isInfectious and a value other than 1 end the same way:
  // flag 0 and no class.
  if (!q.next() || q.integer(0) != 1) return {0, std::nullopt};
  std::optional<std::int64_t> type;
  // A class outside 0 to 2 is dropped but the flag stays: isInfectious 1 with infectiousType 5
  // gives {1, none}, stored as flag 1 and a null class, and the diagnosis can still be reported.
  if (!q.isNull(1) && q.integer(1) >= 0 && q.integer(1) <= 2) type = q.integer(1);
  return {1, type};
}

// A stay has one main western diagnosis: marking one as main takes the mark from the others.
void clearOtherMain(svc::Db& db, std::int64_t admissionId, std::int64_t keptId) {
  db.run(
      "UPDATE inpatient_diagnoses SET primary_flag = 0 WHERE admission_id = ? AND diag_category = 1 AND "
      "primary_flag = 1 AND id <> ?",
      {admissionId, keptId});
}

// The defaults are what a line gets when it omits the member: not main, admission condition 1.
// type stays 0 for western lines and is then stored as null.
struct NewDiagnosis {
  std::string name, code;
  std::int64_t type = 0, primary = 0, condition = 1;
};

// Adds a batch as a whole: every line is checked against the others and against the stored rows
// before the first insert, so a refusal on the last line leaves none of the batch behind.
Response addDiagnoses(App& app, const Request& req, const Identity& who) {
  const Json sent = sentMembers(req);
  Fields f(sent);
  const std::int64_t admissionId = admissionIdOf(f);
  const std::int64_t category = f.integer("diagCategory", "诊断类别不正确", 1, 2);
  // The stay's diagnoses are written at one stage, 2, whatever the page sends.
  const std::int64_t stage = f.has("diagStage") ? f.integer("diagStage", "诊断阶段不正确", 2, 2) : 2;
  std::vector<NewDiagnosis> rows;
  f.lines(
      "list",
      [&](Fields& line, std::size_t) {
        NewDiagnosis d;
        d.name = line.text("diagnosisName", "请选择诊断", 200, "诊断名称过长");
        d.code = line.text("icdCode", "诊断编码不能为空", 64, "诊断编码过长");
        // Depends on category having been read above; the type is demanded for Chinese lines alone
        // and ignored when a western line sends it.
        if (category == kChinese) d.type = line.integer("diagnosisType", "诊断类型不正确", 1, 2);
        if (line.has("primaryFlag")) d.primary = line.integer("primaryFlag", "主诊标记不正确", 0, 1);
        if (line.has("admissionCondition"))
          d.condition = line.integer("admissionCondition", "入院病情不正确", 1, 4);
        rows.push_back(std::move(d));
      },
      "请选择诊断");
  if (auto e = f.error()) return *e;
  // Two main marks in one request are refused, as there is no telling which was meant. One mark is
  // accepted even if the stay already has a main diagnosis; the insert loop then moves the mark.
  if (category == kWestern &&
      std::count_if(rows.begin(), rows.end(), [](const NewDiagnosis& d) { return d.primary == 1; }) > 1)
    return svc::fail(400, "主要诊断只能有一条");
  return writeTransaction(app.store(), "添加成功", [&](svc::Db& db) {
    stayOrRefuse(db, who, admissionId);
    std::string job;
    const Person me = actingUser(db, who, job);
    if (category == kChinese) {
      auto q = db.query(
          "SELECT count(*) FROM inpatient_diagnoses WHERE admission_id = ? AND diag_category = 2 AND "
          "diagnosis_type = 1",
          {admissionId});
      q.next();
      // Counts stored diseases and then those of the batch. With one stored, a disease in the
      // batch raises it to 2 and is refused; with none stored, one is accepted and a second
      // refused. The syndrome test is a separate loop after this one so that it sees the final
      // count: a batch listing the syndrome before its disease passes.
      std::int64_t diseases = q.integer(0);
      for (const auto& d : rows)
        if (d.type == kDisease && ++diseases > 1) refuse("中医诊断只能添加一条");
      for (const auto& d : rows)
        if (d.type == kSyndrome && diseases == 0) refuse("请先添加中医诊断");
    }
    // A code is on a stay's list once: the picker offers only what is not chosen yet.
    std::set<std::string> codes;
    {
      auto q =
          db.query("SELECT icd_code FROM inpatient_diagnoses WHERE admission_id = ? AND diag_category = ?",
                   {admissionId, category});
      while (q.next()) codes.insert(q.text(0));
    }
    // insert reports false for a code already in the set, which catches both a stored code and a
    // repeat within the batch. The set was loaded for this category, so the same code under the
    // other category doesn't collide.
    for (const auto& d : rows)
      if (!codes.insert(d.code).second) refuse("诊断已存在：" + d.name);
    // One time is taken for the batch, so its rows share diagnosis_time, created_at and
    // updated_at.
    const std::string now = nowText();
    for (const auto& d : rows) {
      std::pair<std::int64_t, std::optional<std::int64_t>> infectious{0, std::nullopt};
      // The dictionary's answer is copied into the row at this moment; a later change to the
      // dictionary doesn't alter stored diagnoses. Chinese rows keep flag 0 and so can't be
      // reported.
      if (category == kWestern) infectious = infectiousOf(db, d.code);
      // For Chinese rows a sent primaryFlag is overridden: the disease gets 1, a syndrome 0.
      const std::int64_t primary = category == kChinese ? (d.type == kDisease ? 1 : 0) : d.primary;
      db.run(
          "INSERT INTO inpatient_diagnoses (admission_id, diag_category, diag_stage, diagnosis_type, "
          "diagnosis_name, icd_code, primary_flag, admission_condition, infectious_flag, infectious_type, "
          "diagnosis_time, saved_by, saved_name, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {admissionId, category, stage, category == kChinese ? svc::Value(d.type) : svc::Value(nullptr),
           d.name, d.code, primary, d.condition, infectious.first,
           infectious.second ? svc::Value(*infectious.second) : svc::Value(nullptr), now, me.id, me.name, now,
           now});
      // lastInsertId must be read straight after the insert, before another insert replaces it.
      // Clearing inside the loop is enough, since at most one western line of the batch is marked.
      if (category == kWestern && primary == 1) clearOtherMain(db, admissionId, db.lastInsertId());
    }
  });
}

// A diagnosis of the stay sent, else refused: another stay's row is not this one's to change.
struct Diagnosis {
  // The row's state as read inside the transaction; report is report_status, infectious is
  // infectious_flag.
  std::int64_t id = 0, category = 0, report = 0, infectious = 0;
};
// The stay is checked before the row is looked up, so a caller without that stay learns nothing
// about the diagnosis id. An unknown id gives 404, while an existing row of another stay gives the
// ordinary refusal.
Diagnosis diagnosisOrRefuse(svc::Db& db, const Identity& who, std::int64_t admissionId, std::int64_t id) {
  stayOrRefuse(db, who, admissionId);
  auto q = db.query(
      "SELECT admission_id, diag_category, report_status, infectious_flag FROM inpatient_diagnoses WHERE id "
      "= ?",
      {id});
  if (!q.next()) refuse("诊断不存在", 404);
  if (q.integer(0) != admissionId) refuse("诊断不属于该住院记录");
  return {id, q.integer(1), q.integer(2), q.integer(3)};
}

struct DiagnosisCall {
  std::int64_t id = 0, admissionId = 0;
};
// Reads what update, delete and the report moves have in common. The result is empty exactly when
// f has failed, so callers must return on f.error() before they use call->; the fields they read
// in between may add errors but can't make an empty call look valid.
std::optional<DiagnosisCall> diagnosisCall(const Request& req, Fields& f) {
  const auto id = pathId(req);
  const std::int64_t admissionId = admissionIdOf(f);
  // Checked and then dropped: a sent stage other than 2 fails the request, and the stored stage
  // isn't changed.
  if (f.has("diagStage")) f.integer("diagStage", "诊断阶段不正确", 2, 2);
  if (!id) f.fail("诊断不存在");
  if (f.failed()) return std::nullopt;
  return DiagnosisCall{*id, admissionId};
}

Response updateDiagnosis(App& app, const Request& req, const Identity& who) {
  const Json sent = sentMembers(req);
  Fields f(sent);
  const auto call = diagnosisCall(req, f);
  std::optional<std::int64_t> condition, primary;
  if (f.has("admissionCondition")) condition = f.integer("admissionCondition", "入院病情不正确", 1, 4);
  if (f.has("primaryFlag")) primary = f.integer("primaryFlag", "主诊标记不正确", 0, 1);
  // The sent category is checked for range but not used; the stored row's category decides below.
  if (f.has("diagCategory")) f.integer("diagCategory", "诊断类别不正确", 1, 2);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "修改成功", [&](svc::Db& db) {
    const Diagnosis d = diagnosisOrRefuse(db, who, call->admissionId, call->id);
    std::string job;
    const Person me = actingUser(db, who, job);
    // The Chinese disease is the main one by what it is; its flag is not the page's to change.
    if (d.category == kChinese) primary.reset();
    // A null parameter keeps the stored value through coalesce. A request with just
    // admissionCondition 3 sets that column to 3 and leaves primary_flag as it was.
    db.run(
        "UPDATE inpatient_diagnoses SET admission_condition = coalesce(?, admission_condition), "
        "primary_flag = coalesce(?, primary_flag), saved_by = ?, saved_name = ?, updated_at = ? WHERE id = ?",
        {condition ? svc::Value(*condition) : svc::Value(nullptr),
         primary ? svc::Value(*primary) : svc::Value(nullptr), me.id, me.name, nowText(), d.id});
    // An empty optional doesn't equal 1, so this runs when the mark was sent as 1 and not reset
    // above. Sending 0 merely removes the mark and can leave the stay with no main diagnosis.
    if (primary == 1) clearOtherMain(db, call->admissionId, d.id);
  });
}

Response deleteDiagnosis(App& app, const Request& req, const Identity& who) {
  const Json sent = sentMembers(req);
  Fields f(sent);
  const auto call = diagnosisCall(req, f);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    const Diagnosis d = diagnosisOrRefuse(db, who, call->admissionId, call->id);
    // Answers the usual case from the row just read; the delete repeats the condition in SQL.
    if (d.report == 1) refuse("已上报的诊断不能删除");
    // Conditional: a report made meanwhile keeps the row.
    if (db.run("DELETE FROM inpatient_diagnoses WHERE id = ? AND report_status = 0", {d.id}) == 0)
      refuse("已上报的诊断不能删除");
  });
}

// The table of report states and the moves between them: 上报 leads from 0 to 1, 撤销上报 from 1 to 0.
// moveReport passes the same verb texts, so a verb renamed here must be renamed in its callers.
// The static is built once, on first use.
const Lifecycle& reports() {
  static const Lifecycle table("诊断", {{0, "未上报"}, {1, "已上报"}},
                               {{"上报", {0}, 1}, {"撤销上报", {1}, 0}});
  return table;
}

// Shared by reporting and revoking; verb picks the move in reports() and done is the success
// message.
Response moveReport(App& app, const Request& req, const Identity& who, const char* verb, const char* done) {
  const Json sent = sentMembers(req);
  Fields f(sent);
  const auto call = diagnosisCall(req, f);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), done, [&](svc::Db& db) {
    const Diagnosis d = diagnosisOrRefuse(db, who, call->admissionId, call->id);
    // The infectious test applies to reporting alone, so a revoke depends on the report state and
    // not on the flag. Wrapping verb in a string compares the text, not the pointers.
    if (d.infectious != 1 && std::string(verb) == "上报") refuse("非传染病诊断不能上报");
    // Must precede the update: it checks the move against the state read and yields the new state,
    // 1 for 上报 from 0.
    const std::int64_t to = reports().move(verb, d.report);
    std::string job;
    const Person me = actingUser(db, who, job);
    // Conditional on the state read: of two reports at once, the second finds the row moved.
    const int changed = db.run(
        "UPDATE inpatient_diagnoses SET report_status = ?, saved_by = ?, saved_name = ?, updated_at = ? "
        "WHERE id = ? AND report_status = ?",
        {to, me.id, me.name, nowText(), d.id, d.report});
    // No row changed means report_status was no longer d.report. Asking the table for the same
    // move from the state already reached, for example 上报 from 1, finds no such move and so yields
    // the same refusal as an ordinary repeat.
    if (changed == 0) reports().move(verb, to);
  });
}

Response reportDiagnosis(App& app, const Request& req, const Identity& who) {
  return moveReport(app, req, who, "上报", "上报成功");
}
Response revokeReport(App& app, const Request& req, const Identity& who) {
  return moveReport(app, req, who, "撤销上报", "已撤销上报");
}

// Operations.
constexpr const char* kOperationSelect =
    "SELECT id, admission_id, operation_date, operation_name, icd_code, primary_flag, operation_level, "
    "healing_grade, anesthesia_type, surgeon_id, surgeon_name, assist1_id, assist1_name, assist2_id, "
    "assist2_name, "
    "anesthesia_doctor_id, anesthesia_doctor, saved_name FROM inpatient_operations ";

// Reads by position in the order of kOperationSelect. The four staff ids go through the small
// lambda, which turns SQL null into JSON null, so a post nobody holds isn't shown as id 0.
Json operationsOf(svc::Db& db, std::int64_t admissionId) {
  Json out = Json::array();
  auto q = db.query(std::string(kOperationSelect) + "WHERE admission_id = ? ORDER BY id", {admissionId});
  auto id = [&](int col) { return q.isNull(col) ? Json(nullptr) : Json(q.integer(col)); };
  while (q.next())
    out.push_back({{"id", q.integer(0)},
                   {"admissionId", q.integer(1)},
                   {"operationDate", q.text(2)},
                   {"operationName", q.text(3)},
                   {"icdCode", q.text(4)},
                   {"primaryFlag", q.integer(5)},
                   {"operationLevel", q.text(6)},
                   {"healingGrade", q.text(7)},
                   {"anesthesiaType", q.text(8)},
                   {"surgeonId", id(9)},
                   {"surgeonName", q.text(10)},
                   {"assist1Id", id(11)},
                   {"assist1Name", q.text(12)},
                   {"assist2Id", id(13)},
                   {"assist2Name", q.text(14)},
                   {"anesthesiaDoctorId", id(15)},
                   {"anesthesiaDoctor", q.text(16)},
                   {"savedName", q.text(17)}});
  return out;
}

Response listOperations(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t admissionId = admissionIdOf(f);
  if (auto e = f.error()) return *e;
  return stayRead(app, who, admissionId,
                  [&](svc::Db& db, const Stay&) -> Json { return operationsOf(db, admissionId); });
}

// The operation's day and time as the picker sends it: a calendar day, with or without its time.
std::string operationDate(Fields& f) {
  const std::string v = f.text("operationDate", "请选择操作日期", 32, "操作日期不正确");
  if (!f.failed() && !calendarDateTime(v) && !calendarDate(v)) f.fail("操作日期不正确");
  return v;
}

// Creates operations with just name, code, date and main mark. Level, healing grade, anaesthesia
// and staff are not part of the insert; updateOperation fills them in afterwards.
Response addOperations(App& app, const Request& req, const Identity& who) {
  const Json sent = sentMembers(req);
  Fields f(sent);
  const std::int64_t admissionId = admissionIdOf(f);
  struct Added {
    std::string name, code, date;
    std::int64_t primary = 0;
  };
  std::vector<Added> rows;
  f.lines(
      "list",
      [&](Fields& line, std::size_t) {
        Added a;
        a.name = line.text("operationName", "请选择手术或操作", 200, "手术名称过长");
        a.code = line.text("icdCode", "手术编码不能为空", 64, "手术编码过长");
        // A line that omits the date gets the current time, while a date that is sent but invalid
        // fails the request instead of falling back.
        a.date = line.has("operationDate") ? operationDate(line) : nowText();
        if (line.has("primaryFlag")) a.primary = line.integer("primaryFlag", "主要手术标记不正确", 0, 1);
        rows.push_back(std::move(a));
      },
      "请选择手术或操作");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "添加成功", [&](svc::Db& db) {
    stayOrRefuse(db, who, admissionId);
    std::string job;
    const Person me = actingUser(db, who, job);
    const std::string now = nowText();
    for (const auto& a : rows)
      db.run(
          "INSERT INTO inpatient_operations (admission_id, operation_date, operation_name, icd_code, "
          "primary_flag, "
          "saved_by, saved_name, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {admissionId, a.date, a.name, a.code, a.primary, me.id, me.name, now, now});
  });
}

// The same order of checks as for diagnoses: stay, then existence with 404, then ownership. No
// state of the operation is looked at, so update and delete have no further condition.
std::int64_t operationOrRefuse(svc::Db& db, const Identity& who, std::int64_t admissionId, std::int64_t id) {
  stayOrRefuse(db, who, admissionId);
  auto q = db.query("SELECT admission_id FROM inpatient_operations WHERE id = ?", {id});
  if (!q.next()) refuse("手术记录不存在", 404);
  if (q.integer(0) != admissionId) refuse("手术记录不属于该住院记录");
  return id;
}

// Tests that a value is listed under a code of the general dictionary. Callers skip it for empty
// text, which means "not chosen" and would otherwise be refused unless the dictionary held an
// empty value.
bool dictValue(svc::Db& db, const char* code, const std::string& value) {
  auto q = db.query("SELECT 1 FROM dict_items WHERE family = 'general' AND code = ? AND value = ?",
                    {std::string(code), value});
  return q.next();
}

// A doctor named on the operation: none when absent, else staff of the institution with the post.
std::optional<Person> namedDoctor(svc::Db& db, const Identity& who, Fields& f, const char* field,
                                  const char* role) {
  // An empty string counts as absent, which lets the form clear a doctor by sending the field
  // blank.
  if (!f.has(field) || f.text(field) == "") return std::nullopt;
  const std::int64_t id = f.id(field, (std::string("所选") + role + "不是本机构的医生").c_str());
  // The handler tested f.error() before the transaction began, but this id is read later, inside
  // it. Without this check a malformed id would go on to the staff lookup.
  check(f);
  return staffPerson(db, who, id, role, kDoctorJob);
}

// Saves the operation's form with two different rules for absent members. The main mark and the
// date keep their stored values; level, grade, anaesthesia and the four doctors are overwritten,
// so leaving them out clears them. A request with just surgeonId sets the surgeon and empties the
// three assistants' and anaesthetist's columns along with the three dictionary fields.
Response updateOperation(App& app, const Request& req, const Identity& who) {
  const Json sent = sentMembers(req);
  Fields f(sent);
  const auto id = pathId(req);
  const std::int64_t admissionId = admissionIdOf(f);
  if (!id) f.fail("缺少手术记录 ID");
  std::optional<std::int64_t> primary;
  if (f.has("primaryFlag")) primary = f.integer("primaryFlag", "主要手术标记不正确", 0, 1);
  // These three have no "required" message and may be empty; whether a value is listed is tested
  // in the transaction, where the dictionary can be read.
  const std::string level = f.text("operationLevel", nullptr, 16, "手术级别不正确");
  const std::string healing = f.text("healingGrade", nullptr, 16, "愈合等级不正确");
  const std::string anesthesia = f.text("anesthesiaType", nullptr, 16, "麻醉方式不正确");
  std::optional<std::string> date;
  if (f.has("operationDate")) date = operationDate(f);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "保存成功", [&](svc::Db& db) {
    operationOrRefuse(db, who, admissionId, *id);
    if (!level.empty() && !dictValue(db, "RC029", level)) refuse("手术级别不正确");
    if (!healing.empty() && !dictValue(db, "RC014", healing)) refuse("愈合等级不正确");
    if (!anesthesia.empty() && !dictValue(db, "RC013", anesthesia)) refuse("麻醉方式不正确");
    // The four lookups finish before the update, so one doctor who is refused stops the whole
    // save.
    const auto surgeon = namedDoctor(db, who, f, "surgeonId", "术者");
    const auto assist1 = namedDoctor(db, who, f, "assist1Id", "I助");
    const auto assist2 = namedDoctor(db, who, f, "assist2Id", "II助");
    const auto anesthetist = namedDoctor(db, who, f, "anesthesiaDoctorId", "麻醉医师");
    std::string job;
    const Person me = actingUser(db, who, job);
    // Id and name are written as a pair from the same Person: null and empty text when no doctor
    // is named. The stored name is a copy, which is what the lists show.
    auto idOf = [](const std::optional<Person>& p) { return p ? svc::Value(p->id) : svc::Value(nullptr); };
    auto nameOf = [](const std::optional<Person>& p) { return p ? p->name : std::string(); };
    db.run(
        "UPDATE inpatient_operations SET primary_flag = coalesce(?, primary_flag), "
        "operation_date = coalesce(?, operation_date), operation_level = ?, healing_grade = ?, "
        "anesthesia_type = ?, surgeon_id = ?, surgeon_name = ?, assist1_id = ?, assist1_name = ?, assist2_id "
        "= ?, "
        "assist2_name = ?, anesthesia_doctor_id = ?, anesthesia_doctor = ?, saved_by = ?, saved_name = ?, "
        "updated_at = ? WHERE id = ?",
        {primary ? svc::Value(*primary) : svc::Value(nullptr), date ? svc::Value(*date) : svc::Value(nullptr),
         level, healing, anesthesia, idOf(surgeon), nameOf(surgeon), idOf(assist1), nameOf(assist1),
         idOf(assist2), nameOf(assist2), idOf(anesthetist), nameOf(anesthetist), me.id, me.name, nowText(),
         *id});
  });
}

Response deleteOperation(App& app, const Request& req, const Identity& who) {
  const Json sent = sentMembers(req);
  Fields f(sent);
  const auto id = pathId(req);
  const std::int64_t admissionId = admissionIdOf(f);
  if (!id) f.fail("缺少手术记录 ID");
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    operationOrRefuse(db, who, admissionId, *id);
    // The delete needs no admission id of its own, since operationOrRefuse has just tied this id
    // to the stay.
    db.run("DELETE FROM inpatient_operations WHERE id = ?", {*id});
  });
}

// The overview of the panel: {record, western, chinese, operations, nursingList}.
Response allDiagnoses(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t admissionId = admissionIdOf(f);
  if (auto e = f.error()) return *e;
  return stayRead(app, who, admissionId, [&](svc::Db& db, const Stay&) -> Json {
    return {{"record", recordOf(db, admissionId)},
            {"western", diagnosesOf(db, admissionId, kWestern, 0)},
            {"chinese", diagnosesOf(db, admissionId, kChinese, 0)},
            {"operations", operationsOf(db, admissionId)},
            {"nursingList", Json::array()}};
  });
}

}  // namespace

// doctor and nurse are path prefixes, and the same allDiagnoses handler serves both stations.
// Reads are registered with Access::User and the POST routes with the page rule; a new write route
// should take that rule too. The :id in a path is what pathId reads in the handlers.
void diagnosisRoutes(App& app, svc::Router& r, const std::string& doctor, const std::string& nurse) {
  // The 住院志 is written on the doctor station alone; the nursing station reads the overview.
  const Rule writes = pages({"/doctor-m/clinical-care"});
  const std::string d = doctor + "/diagnosis";
  route(r, app, "GET", d + "/record/detail", Access::User, recordDetail);
  route(r, app, "POST", d + "/record/save", writes, saveRecord);
  route(r, app, "GET", d + "/list", Access::User, listDiagnoses);
  route(r, app, "GET", d + "/all", Access::User, allDiagnoses);
  route(r, app, "GET", nurse + "/diagnosis/all", Access::User, allDiagnoses);
  route(r, app, "POST", d + "/addBatch", writes, addDiagnoses);
  route(r, app, "POST", d + "/update/:id", writes, updateDiagnosis);
  route(r, app, "POST", d + "/delete/:id", writes, deleteDiagnosis);
  route(r, app, "POST", d + "/report/:id", writes, reportDiagnosis);
  route(r, app, "POST", d + "/revokeReport/:id", writes, revokeReport);
  route(r, app, "GET", d + "/operation/list", Access::User, listOperations);
  route(r, app, "POST", d + "/operation/addBatch", writes, addOperations);
  route(r, app, "POST", d + "/operation/update/:id", writes, updateOperation);
  route(r, app, "POST", d + "/operation/delete/:id", writes, deleteOperation);
}

}  // namespace business::records

// The case repository: one case saved from the case form, cases saved in batches (the view
// service's or a file's, up to 500 a request), a case read with its lists, the admission number
// check, and the diagnosis and operation writes of the grouping dialog.
#include <set>

#include "drg/drg.h"
#include "helpers.h"
#include "rules.h"

namespace business::drg {

// Serves the requests that save, show and edit cases. Handlers read and check the whole request
// first, then do their writes inside writeTransaction, where refuse ends the work by throwing.
// Full saves go through readCase and upsertCase; edits of single rows go through rowCase, which
// finds and checks the owning case, and listsChanged, which renumbers the lists and clears the
// group. Reads select these columns and let caseRow turn them into JSON by position, so the two
// have to change together.
const char* const kCaseColumns =
    "g.id, c.id, c.admission_no, c.name, c.id_card, c.gender, c.birth_date, c.age, c.less_age, "
    "c.neonatal_weight, "
    "c.chs_type, c.admission_time, c.discharge_time, c.length_of_stay, c.discharge_method, c.physician_code, "
    "c.physician_name, c.admitting_dept_code, c.discharging_dept, c.discharging_dept_code, "
    "c.discharging_dept_name, c.total_fen, c.billing_end_date, c.setl_id, g.group_status, g.submit_status, "
    "g.audit_status, g.drg_code, g.drg_name, g.drg_type, g.weight, g.benchmark_fen, g.profit_fen, "
    "g.chs_drg_code, g.chs_drg_name";

namespace {

// Holds the same codes as the function of this name beside readCase, which decides what may be
// stored. A code added only there would be saved but shown here without a name.
const char* chsTypeName(const std::string& c) {
  return c == "310" ? "职工" : c == "390" ? "居民" : c == "999" ? "其他" : "";
}
const char* dischargeMethodName(const std::string& c) {
  return c == "1" ? "正常出院" : c == "2" ? "死亡" : c == "3" ? "其他" : "";
}
// Keeps a NULL as null in the answer, so an age that was never given does not show as 0.
Json optionalInt(const svc::Query& q, int col) {
  return q.isNull(col) ? Json(nullptr) : Json(q.integer(col));
}

}  // namespace

// The numbers are positions in kCaseColumns, so a column put in the middle of that list shifts all
// the later ones here. Column 0 is the grouping row's id, sent as "id"; the case's own id is
// column 1, sent as "caseId".
Json caseRow(const svc::Query& q) {
  const bool grouped = q.integer(24) == 1;
  const std::string chsType = q.text(10), method = q.text(14);
  const std::int64_t total = q.integer(21);
  // Clearing a group sets its amounts to 0. Sending null while the case is not grouped keeps those
  // zeros from being read as a real benchmark, weight or balance. For a grouped case a balance of
  // exactly 0 counts as a surplus.
  Json money = grouped ? fenJson(q.integer(31)) : Json(nullptr);
  return {{"id", q.integer(0)},
          {"caseId", q.integer(1)},
          {"admissionNo", q.text(2)},
          {"patientCode", q.text(2)},
          {"name", q.text(3)},
          {"idCard", q.text(4)},
          {"gender", q.integer(5)},
          {"birthDate", q.text(6)},
          {"age", optionalInt(q, 7)},
          {"lessAge", optionalInt(q, 8)},
          {"neonatalAdmissionWeight", optionalInt(q, 9)},
          {"chsType", chsType},
          {"chsTypeName", chsTypeName(chsType)},
          {"admissionTime", q.text(11)},
          {"dischargeTime", q.text(12)},
          {"lengthOfStay", q.integer(13)},
          {"dischargeMethod", method},
          {"dischargeMethodName", dischargeMethodName(method)},
          {"attendingPhysicianCode", q.text(15)},
          {"attendingPhysicianName", q.text(16)},
          {"admittingDeptCode", q.text(17)},
          {"dischargingDept", q.text(18)},
          {"dischargingDeptCode", q.text(19)},
          {"dischargingDeptName", q.text(20)},
          {"totalCost", fenJson(total)},
          {"totalPrice", fenJson(total)},
          {"billingEndDate", q.text(22)},
          {"setlId", q.text(23)},
          {"groupStatus", std::to_string(q.integer(24))},
          {"submitStatus", std::to_string(q.integer(25))},
          {"auditStatus", std::to_string(q.integer(26))},
          {"drgCode", q.text(27)},
          {"drgName", q.text(28)},
          {"drgType", q.text(29)},
          {"weights", grouped ? weightJson(q.integer(30)) : Json(nullptr)},
          {"standardPrice", money},
          {"benchmarkCost", money},
          {"balancePrice", grouped ? fenJson(q.integer(32)) : Json(nullptr)},
          {"profitOrLoss", grouped ? fenJson(q.integer(32)) : Json(nullptr)},
          {"profitOrLossExplain", grouped ? (q.integer(32) >= 0 ? "结余" : "超支") : ""},
          {"hifpPrice", nullptr},
          {"prepaidPrice", nullptr},
          {"chsDrgCode", q.text(33)},
          {"chsDrgName", q.text(34)}};
}

// Finds the case by id alone and does not check the institution, so callers run caseOrRefuse
// first. It makes four separate queries; caseDetail wraps them in a read transaction so that the
// row and its lists belong together.
Json storedCase(svc::Db& db, std::int64_t caseId) {
  Json out;
  {
    auto q = db.query(std::string("SELECT ") + kCaseColumns +
                          " FROM drg_cases c JOIN drg_groupings g ON g.case_id = c.id WHERE c.id = ?",
                      {caseId});
    if (!q.next()) refuse("病例不存在", 404);
    out = caseRow(q);
  }
  Json diagnoses = Json::array(), operations = Json::array(), costs = Json::array();
  {
    auto q = db.query(
        "SELECT id, num, code, name, primary_flag, admission_condition FROM drg_case_diagnoses WHERE case_id "
        "= ? "
        "ORDER BY num, id",
        {caseId});
    // Whether a diagnosis is the main one comes from its stored flag and not from its position;
    // renumberTable and upsertCase keep the two in step.
    while (q.next())
      diagnoses.push_back({{"id", q.integer(0)},
                           {"diagnosisNum", q.integer(1)},
                           {"diagnosisCode", q.text(2)},
                           {"diagnosisName", q.text(3)},
                           {"primaryDiagnosisFlag", q.integer(4)},
                           {"diagnosisCategory", q.integer(4) == 1 ? "main_diagnosis" : "diagnosis"},
                           {"admissionConditionType", q.text(5)},
                           {"patientCode", out["patientCode"]}});
  }
  {
    auto q = db.query(
        "SELECT id, num, code, name, sign, surgeon_code FROM drg_case_operations WHERE case_id = ? ORDER BY "
        "num, id",
        {caseId});
    while (q.next()) {
      // One value serves both category fields, so they cannot disagree.
      const char* category = q.integer(4) == 1 ? "main_surgical_operation" : "surgical_operation";
      operations.push_back({{"id", q.integer(0)},
                            {"operationNum", q.integer(1)},
                            {"operationCode", q.text(2)},
                            {"operationName", q.text(3)},
                            {"sign", q.integer(4)},
                            {"diagnosisCategory", category},
                            {"operationCategory", category},
                            {"surgeonCode", q.text(5)},
                            {"patientCode", out["patientCode"]}});
    }
  }
  {
    auto q =
        db.query("SELECT cost_name, price_fen FROM drg_case_costs WHERE case_id = ? ORDER BY id", {caseId});
    while (q.next()) costs.push_back({{"costName", q.text(0)}, {"price", fenJson(q.integer(1))}});
  }
  // Both lists go out twice, under the names a save sends and under the names starting with
  // medicalRecordRepository; a change to a row's fields shows in both.
  out["diagnosisModelList"] = diagnoses;
  out["medicalRecordRepositoryModels"] = diagnoses;
  out["operationModelList"] = operations;
  out["medicalRecordRepositoryOperationModels"] = operations;
  out["costItemList"] = costs;
  return out;
}

// Resolves a doctor's code to the user's id and display name, which is the username when the real
// name is empty. The user must belong to the caller's merchant and store and hold the doctor job;
// each failure gives the same message, with role naming the kind of doctor. An empty code matches
// nobody, so callers skip the check when the field was left blank.
std::pair<std::int64_t, std::string> doctorByCode(svc::Db& db, const Identity& who, const std::string& code,
                                                  const char* role) {
  const std::string refused = std::string("所选") + role + "不是本机构的医生";
  auto q = db.query(
      "SELECT u.id, coalesce(nullif(u.real_name, ''), u.username) FROM users u JOIN user_stores us ON "
      "us.user_id "
      "= u.id WHERE us.store_id = ? AND u.merchant_id = ? AND u.chs_code = ? AND u.chs_code <> ''",
      {who.storeId, who.merchantId, code});
  if (!q.next()) refuse(refused);
  const std::int64_t id = q.integer(0);
  std::string name = q.text(1);
  if (!staffWithJob(db, who, id, kDoctorJob)) refuse(refused);
  return {id, name};
}

namespace {

// Accepts any valid JSON, so that a bare array gets through; the caller checks the shape. Broken
// text is refused by a throw, which addRows catches.
Json bodyOrRefuse(const Request& req) {
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_discarded()) refuse("请求格式错误");
  return body;
}

// The ID number of the case form: a first digit 1-9, five digits, an optional century 18, 19 or 20,
// two year digits, month 01-12, day 01-31, three digits and a digit or X in either case.
bool formIdCard(const std::string& s) {
  // The length is checked first, so a short text gives false and no character past its end is
  // read.
  auto digits = [&](std::size_t from, std::size_t n) {
    if (from + n > s.size()) return false;
    for (std::size_t i = from; i < from + n; ++i)
      if (s[i] < '0' || s[i] > '9') return false;
    return true;
  };
  // The text must end exactly eight characters after at, so the form without a century is 16
  // characters long and the one with it 18, and no text fits both. stoi is reached only after
  // those positions are known to be digits.
  auto tail = [&](std::size_t at) {  // month, day, three digits, check character
    if (s.size() != at + 8 || !digits(at, 7)) return false;
    const int month = std::stoi(s.substr(at, 2)), day = std::stoi(s.substr(at + 2, 2));
    const char last = s.back();
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
           ((last >= '0' && last <= '9') || last == 'X' || last == 'x');
  };
  if (s.empty() || s[0] < '1' || s[0] > '9' || !digits(0, 6)) return false;
  // Without a century: six digits, two year digits; with one: six digits, 18/19/20, two digits.
  if (digits(6, 2) && tail(8)) return true;
  // A text of eight characters or fewer gets an empty century and fails below. By here the first
  // six characters are known to be digits.
  const std::string century = s.size() > 8 ? s.substr(6, 2) : "";
  return (century == "18" || century == "19" || century == "20") && digits(8, 2) && tail(10);
}

// The case form's own rules, which a save of the form must keep (the imports keep theirs).
void formRules(const Json& body, Fields& f) {
  // Present: a number, or a text that is not blank (the form sends its empty inputs as "").
  auto present = [&](const char* name) {
    // A number counts as present whatever its value, so an age of 0 is accepted, while null, ""
    // and a text of blanks are not.
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) return false;
    if (!it->is_string()) return true;  // a wrong type is the reader's to refuse
    return it->get<std::string>().find_first_not_of(" \t") != std::string::npos;
  };
  // The ID number is read a second time, now with a message that makes it compulsory; readCase let
  // it be empty. The layout is tested only when there is something to test.
  const std::string idCard = f.text("idCard", "请输入身份证号", 32, "证件号码格式不正确");
  if (!idCard.empty() && !formIdCard(idCard)) f.fail("证件号码格式不正确");
  if (!present("gender")) f.fail("请选择性别");
  if (!present("age")) f.fail("请输入年龄");
  if (!present("attendingPhysicianCode")) f.fail("请选择科室医生");
  if (!present("totalCost")) f.fail("请输入总费用");
  if (!present("lengthOfStay")) f.fail("请输入住院天数");
  if (!present("admissionTime")) f.fail("请输入入院时间");
  if (!present("chsType")) f.fail("请选择医保类型");
}

// Adds a case or edits one, depending on whether caseId was sent. All checks that need no database
// come before the transaction, and those that compare with stored rows run inside it, so that they
// and the write see the same data.
Response saveCase(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::optional<std::int64_t> caseId;
  // The form of a new case may send caseId as an empty text, which means the same as leaving it
  // out.
  if (f.has("caseId") && !f.text("caseId", nullptr, 32).empty()) caseId = f.id("caseId", "病例不存在");
  // Both steps record their errors in the same f, so one test of f.error() after them covers the
  // general rules and the form's own.
  CaseInput c = readCase(f);
  formRules(*body, f);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    if (caseId) {
      caseOrRefuse(db, who, *caseId);
      // An edit must bring the number the case already has. upsertCase does not write the number
      // when it overwrites, so a changed one would otherwise be dropped without a word.
      auto q = db.query("SELECT admission_no FROM drg_cases WHERE id = ?", {*caseId});
      q.next();
      if (q.text(0) != c.admissionNo) refuse("住院号不能修改");
    } else {
      // Without this test upsertCase would find the number and overwrite that case, which is what
      // a batch wants but not a form meant to add a new one.
      auto q = db.query("SELECT 1 FROM drg_cases WHERE admission_no = ? AND merchant_id = ? AND store_id = ?",
                        {c.admissionNo, who.merchantId, who.storeId});
      if (q.next()) refuse("住院号已存在");
    }
    // The doctor chosen on the form is the institution's, by the store's name.
    if (!c.physicianCode.empty()) c.physicianName = doctorByCode(db, who, c.physicianCode, "科室医生").second;
    // Surgeons are only checked; their codes are stored as sent. The attending doctor above also
    // has the name replaced by the one on record.
    for (const auto& o : c.operations)
      if (!o.surgeonCode.empty()) doctorByCode(db, who, o.surgeonCode, "手术医师");
    // Stays false unless the save changed what the grouper reads and a group stood before; the
    // answer then asks the user to group the case again.
    bool cleared = false;
    const std::int64_t id = upsertCase(db, rulesOf(app), who, c, caseId, &cleared);
    return svc::ok(Json{{"caseId", id}, {"regroup", cleared}}, cleared ? kRegroup : "保存成功");
  });
}

// Cases of the view service or a file: each admission number overwrites the institution's case of
// that number or adds one. The doctor codes are the hospital system's and kept as they came.
Response saveBatch(App& app, const Request& req, const Identity& who) {
  Json body = Json::parse(req.body, nullptr, false);
  // The list may come bare or inside an object under "list". An object without it turns into null
  // and is refused by the next test.
  if (body.is_object()) body = body.value("list", Json());
  if (!body.is_array()) return badRequest("请求格式错误");
  if (body.empty()) return badRequest("请选择要更新的数据");
  if (body.size() > kMostBatchCases) return badRequest("单次最多更新500条病例");
  // All cases are read and checked before the transaction starts, so one faulty case turns down
  // the whole request before anything is written. Messages count from 1: index 0 is the 1st case.
  std::vector<CaseInput> cases;
  std::set<std::string> numbers;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!body[i].is_object()) return badRequest("第" + std::to_string(i + 1) + "条，参数类型错误");
    Fields f(body[i]);
    CaseInput c = readCase(f);
    if (f.failed()) return badRequest("第" + std::to_string(i + 1) + "条，" + *f.message());
    // A number occurring twice is refused, because the later case would overwrite the earlier one
    // within the same request.
    if (!numbers.insert(c.admissionNo).second) return badRequest("住院号重复：" + c.admissionNo);
    cases.push_back(std::move(c));
  }
  std::int64_t added = 0, updated = 0;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    for (const auto& c : cases) {
      // Looked up before the write, since afterwards the number is always found and each case
      // would count as updated.
      auto q = db.query("SELECT 1 FROM drg_cases WHERE admission_no = ? AND merchant_id = ? AND store_id = ?",
                        {c.admissionNo, who.merchantId, who.storeId});
      (q.next() ? updated : added) += 1;
      // No caseId is given, so upsertCase finds the case by its number. The caller is not told
      // which groups were cleared; the cases concerned simply show as not grouped.
      upsertCase(db, rulesOf(app), who, c);
    }
    return svc::ok(Json{{"total", added + updated}, {"added", added}, {"updated", updated}}, "更新成功");
  });
}

Response caseDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req, "caseId");
  if (!id) return svc::fail(404, "病例不存在");
  svc::Db& db = app.store().db();
  // Keeps the ownership check and the queries of storedCase on one state of the data, so a save in
  // between cannot pair an old case row with new lists.
  ReadTransaction t(db);
  try {
    caseOrRefuse(db, who, *id);
    return svc::ok(storedCase(db, *id));
  } catch (const Refusal& r) {
    // This path does not go through writeTransaction, so the Refusal thrown by a missing case is
    // turned into an answer here.
    return r.answer();
  }
}

// True when the number is taken in the institution (the form's check answers false when free).
Response checkAdmissionNo(App& app, const Request& req, const Identity& who) {
  const std::string no = req.queryValue("admissionNo");
  if (no.empty()) return badRequest("请输入住院号");
  auto q = app.store().db().query(
      "SELECT 1 FROM drg_cases WHERE admission_no = ? AND merchant_id = ? AND store_id = ?",
      {no, who.merchantId, who.storeId});
  return svc::ok(q.next());
}

// The case of a diagnosis or operation row, checked as the institution's.
std::int64_t rowCase(svc::Db& db, const Identity& who, const char* table, std::int64_t id,
                     const char* missing) {
  // A diagnosis or operation row knows only its case, so ownership is checked through the case. A
  // row of another institution gets the same message as a missing one. The table name is joined
  // into the SQL, and callers pass a literal.
  auto q = db.query(std::string("SELECT case_id FROM ") + table + " WHERE id = ?", {id});
  if (!q.next()) refuse(missing, 404);
  const std::int64_t caseId = q.integer(0);
  auto c = db.query("SELECT 1 FROM drg_cases WHERE id = ? AND merchant_id = ? AND store_id = ?",
                    {caseId, who.merchantId, who.storeId});
  if (!c.next()) refuse(missing, 404);
  return caseId;
}

// The predicted group came from the old lists: it is cleared when they change.
void listsChanged(svc::Db& db, std::int64_t caseId, std::int64_t mainDiagnosis = 0,
                  std::int64_t mainOperation = 0) {
  // Call it after the rows were written, as it numbers what it finds. Unlike upsertCase it
  // compares nothing and clears the group each time, so callers use it only when the codes or
  // their order have changed.
  renumber(db, caseId, mainDiagnosis, mainOperation);
  db.run(
      "UPDATE drg_groupings SET group_status = 0, drg_code = '', drg_name = '', drg_type = '', weight = 0, "
      "benchmark_fen = 0, profit_fen = 0, saved_at = '' WHERE case_id = ?",
      {caseId});
  db.run("UPDATE drg_cases SET updated_at = ? WHERE id = ?", {nowText(), caseId});
}

// One handler for both lists: the flag picks field names, table and messages. The rows carry an
// admission number instead of a case id and may belong to different cases.
template <bool forOperations>
Response addRows(App& app, const Request& req, const Identity& who) {
  Json body;
  // The body is parsed outside writeTransaction, so the Refusal has to be caught here.
  try {
    body = bodyOrRefuse(req);
  } catch (const Refusal& r) {
    return r.answer();
  }
  if (!body.is_array()) return badRequest("请求格式错误");
  if (body.empty()) return badRequest(forOperations ? "请选择手术操作" : "请选择诊断");
  if (body.size() > Fields::kMostLines) return badRequest("明细行数过多");
  struct Row {
    std::string code, name, patientCode;
  };
  // All rows are checked before the first is written, and the message names the faulty row,
  // counting from 1.
  std::vector<Row> rows;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!body[i].is_object()) return badRequest("第" + std::to_string(i + 1) + "行，参数类型错误");
    Fields f(body[i]);
    Row r;
    r.code = f.text(forOperations ? "operationCode" : "diagnosisCode",
                    forOperations ? "请输入手术编码" : "请输入诊断编码", 64);
    r.name = f.text(forOperations ? "operationName" : "diagnosisName", nullptr, 200);
    r.patientCode = f.text("patientCode", "缺少住院号", 64);
    if (f.failed()) return badRequest("第" + std::to_string(i + 1) + "行，" + *f.message());
    rows.push_back(std::move(r));
  }
  return writeTransaction(app.store(), [&](svc::Db& db) {
    // Collects each case once, however many rows it received, so renumbering and clearing run once
    // per case and after all its rows are in.
    std::set<std::int64_t> cases;
    for (const auto& r : rows) {
      const std::int64_t caseId = caseByNumber(db, who, r.patientCode);
      // 100000 is a temporary number that sorts the new rows behind the existing ones; rows that
      // share it fall back to id, the order sent. listsChanged then closes the gap: after two
      // existing rows, two new ones become 3 and 4. In an empty list the first new row becomes the
      // main one.
      if (forOperations)
        db.run("INSERT INTO drg_case_operations (case_id, num, code, name) VALUES (?, 100000, ?, ?)",
               {caseId, r.code, r.name});
      else
        db.run("INSERT INTO drg_case_diagnoses (case_id, num, code, name) VALUES (?, 100000, ?, ?)",
               {caseId, r.code, r.name});
      cases.insert(caseId);
    }
    for (auto id : cases) listsChanged(db, id);
    return svc::ok(nullptr, forOperations ? "手术操作添加成功" : "诊断添加成功");
  });
}

Response updateDiagnosis(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "诊断不存在");
  std::string condition = f.text("admissionConditionType", nullptr, 4);
  if (!condition.empty() && (condition.size() != 1 || condition[0] < '1' || condition[0] > '4'))
    f.fail("入院病情不正确");
  // Left unset when the flag was not sent, so a request that only changes the condition does not
  // touch the order.
  std::optional<std::int64_t> primary;
  if (f.has("primaryDiagnosisFlag")) primary = f.integer("primaryDiagnosisFlag", "主诊标记不正确", 0, 1);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const std::int64_t caseId = rowCase(db, who, "drg_case_diagnoses", id, "诊断不存在");
    // The admission condition is not something the grouper reads, so writing it alone leaves the
    // saved group in place.
    db.run("UPDATE drg_case_diagnoses SET admission_condition = ? WHERE id = ?", {condition, id});
    auto q = db.query("SELECT primary_flag FROM drg_case_diagnoses WHERE id = ?", {id});
    q.next();
    const std::int64_t was = q.integer(0);
    // Sending the flag the row already has changes nothing and keeps the group; only a real switch
    // reorders the list.
    if (primary && *primary != was) {
      // Taking the flag away is refused, because a list with rows always has one main diagnosis.
      // Another row has to be chosen instead, and that moves this one back.
      if (*primary == 0) refuse("请将其他诊断设为主诊");
      // The main diagnosis is the first: the chosen row moves before the others.
      listsChanged(db, caseId, id);
    }
    return svc::ok(nullptr, "诊断修改成功");
  });
}

// Works like updateDiagnosis, but the main row is chosen by a category name and not by a 0 or 1.
// Here too, only a change of the main operation clears the group.
Response updateOperation(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "手术操作不存在");
  const std::string category = f.text("operationCategory", nullptr, 32);
  if (!category.empty() && category != "main_surgical_operation" && category != "surgical_operation")
    f.fail("手术操作类别不正确");
  const std::string surgeon = f.text("surgeonCode", nullptr, 64);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const std::int64_t caseId = rowCase(db, who, "drg_case_operations", id, "手术操作不存在");
    // An empty code removes the surgeon and needs no check; any other must belong to a doctor of
    // this institution, as in saveCase.
    if (!surgeon.empty()) doctorByCode(db, who, surgeon, "手术医师");
    db.run("UPDATE drg_case_operations SET surgeon_code = ? WHERE id = ?", {surgeon, id});
    auto q = db.query("SELECT sign FROM drg_case_operations WHERE id = ?", {id});
    q.next();
    const bool main = q.integer(0) == 1;
    // A category equal to the present state, or none at all, falls through both branches and
    // leaves the order and the group alone. Demoting the main operation is refused for the same
    // reason as with diagnoses.
    if (category == "main_surgical_operation" && !main) {
      listsChanged(db, caseId, 0, id);
    } else if (category == "surgical_operation" && main) {
      refuse("请将其他手术设为主要手术");
    }
    return svc::ok(nullptr, "手术操作修改成功");
  });
}

// Removes one row from either list, the flag choosing the table and the messages.
template <bool forOperations>
Response removeRow(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  const char* missing = forOperations ? "手术操作不存在" : "诊断不存在";
  if (!id) return badRequest(missing);
  const char* table = forOperations ? "drg_case_operations" : "drg_case_diagnoses";
  return writeTransaction(app.store(), [&](svc::Db& db) {
    // The owning case has to be found before the delete, since the row is the only link to it.
    const std::int64_t caseId = rowCase(db, who, table, *id, missing);
    db.run(std::string("DELETE FROM ") + table + " WHERE id = ?", {*id});
    // Closes the gap in the numbers. If the main row was removed, the next one becomes number 1
    // and takes over the flag: of rows 1, 2, 3, removing 1 makes 2 the main one.
    listsChanged(db, caseId);
    return svc::ok(nullptr, forOperations ? "手术操作移除成功" : "诊断移除成功");
  });
}

}  // namespace

// Ties the handlers to their paths; the template argument false stands for diagnoses and true for
// operations.
void caseRoutes(App& app, svc::Router& r) {
  // One rule guards all the routes below, the two GET reads included, so changing it changes who
  // may look at a case as well as who may edit it.
  const Rule writes = pages({kGroupingPage});
  const std::string m = std::string(kApi) + "/medical/record";
  route(r, app, "POST", m + "/diagnosis/saveBatch", writes, addRows<false>);
  route(r, app, "POST", m + "/diagnosis/update", writes, updateDiagnosis);
  route(r, app, "POST", m + "/diagnosis/remove", writes, removeRow<false>);
  route(r, app, "POST", m + "/operation/saveBatch", writes, addRows<true>);
  route(r, app, "POST", m + "/operation/update", writes, updateOperation);
  route(r, app, "POST", m + "/operation/remove", writes, removeRow<true>);
  route(r, app, "POST", m + "/repository/preview", writes, previewCaseFile);
  route(r, app, "POST", m + "/repository/save", writes, saveCase);
  route(r, app, "POST", m + "/repository/saveBatch/data", writes, saveBatch);
  // The literal path before the capture of the same depth.
  route(r, app, "GET", m + "/repository/checkAdmissionNo", writes, checkAdmissionNo);
  // The name after the colon must be the one caseDetail passes to pathId.
  route(r, app, "GET", m + "/repository/:caseId", writes, caseDetail);
}

}  // namespace business::drg

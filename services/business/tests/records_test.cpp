// The clinical records over real HTTP against the seeded demo hospital (institution 3): the
// admission record, diagnoses and operations of a stay, and the nurses' temperature days with the
// chart answer, their refusals, who may write them and the order of their routes.
#include <functional>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// The doctor and nursing stations each have their own path family. Some reads, such as the
// diagnosis overview and the temperature page, chart and detail, answer under both.
const std::string kDoctor = "/inpatient-api/v1/inpatient/doctorStation";
const std::string kNurse = "/inpatient-api/v1/inpatient/nursingStation";
const std::string kZhou = "330105198511119915";  // 周, in hospital for 10 days, no records seeded

// The tests share one stay: stay_ is its id and admitted_ its admission date. Dates are counted
// from admitted_, so the tests do not depend on the day they run.
class Records : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    // Has to come first, since the headers and queries after it work against what the base fixture
    // sets up.
    BusinessServer::SetUp();
    doctor_ = as("wangjg", "3");
    nurse_ = as("lixm", "3");
    // Keeps to the stay with inpatient_status 1, so another stay of the same patient in a
    // different state is not picked up.
    stay_ = std::stoll(
        sqlite("SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = ? AND "
               "a.inpatient_status = 1",
               {kZhou}));
    admitted_ = sqlite("SELECT substr(admission_date, 1, 10) FROM admissions WHERE id = ?", {stay_});
  }
  // Counts from the admission date: day(0) is the admission day, day(2) two days later and day(-1)
  // the day before it. SQLite does the arithmetic, so month and year ends come out right.
  std::string day(int n) { return sqlite("SELECT date(?, ?)", {admitted_, std::to_string(n) + " days"}); }
  // Starts the query string itself, so the path must not hold a ? yet and more has to begin with
  // &. Requests that name a different stay cannot use it and build their query by hand.
  std::string q(const std::string& path, const std::string& more = "") {
    return path + "?admissionId=" + std::to_string(stay_) + more;
  }
  // For the methods that get() and post() do not cover. A null body is sent as nothing at all,
  // while json::object() is sent as {}.
  json call(const std::string& method, const std::string& target, const json& body, const Headers& h) {
    return svctest::http(server_->port(), method, target, body.is_null() ? "" : body.dump(), h).json();
  }
  // Category 1 holds western diagnoses and 2 Chinese ones. The category travels in the query, so
  // one call adds to one category.
  json addDiagnoses(int category, const json& list) {
    return post(q(kDoctor + "/diagnosis/addBatch", "&diagCategory=" + std::to_string(category)),
                {{"list", list}}, doctor_);
  }
  // A stay does not take the same code twice, so stay and code together name one row.
  std::int64_t diagnosisId(const std::string& code) {
    return std::stoll(
        sqlite("SELECT id FROM inpatient_diagnoses WHERE admission_id = ? AND icd_code = ?", {stay_, code}));
  }
  // A complete valid day that a test bends by passing more. update() replaces whole top-level
  // keys: a vitalList in more takes the place of the 06:00 measurement and is not added to it. The
  // weight is text on purpose, next to numbers sent as numbers.
  json dayRecord(const std::string& date, const json& more = json::object()) {
    json r = {
        {"admissionId", stay_},
        {"recordDate", date},
        {"systolicPressure1", 128},
        {"diastolicPressure1", 80},
        {"weight", "62.35"},
        {"specialTreatment", "1"},
        {"vitalList",
         {{{"measureTime", date + " 06:00:00"}, {"tempAxillary", 36.6}, {"pulse", 78}, {"breathing", 18}}}},
        {"eventList", json::array()}};
    r.update(more);
    return r;
  }
  // The caller is a parameter, since who may write a day is itself under test.
  json create(const json& record, const Headers& h) { return post(kNurse + "/temperature", record, h); }
  // Asks for seven days, both ends included. begin is first turned back into an offset because
  // day() takes one: for begin = day(10) the offset is 10 and the end is day(16).
  json chart(const std::string& begin) {
    json r = get(
        q(kNurse + "/temperature/chart", "&beginDate=" + begin + "&endDate=" + day(daysBetween(begin) + 6)),
        nurse_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  }
  // In local time, because SQLite's 'now' alone gives UTC.
  std::string nowStamp() { return sqlite("SELECT datetime('now', 'localtime')"); }
  // Both values are bare dates, so the difference is a whole number of days and the cast cuts
  // nothing off.
  int daysBetween(const std::string& d) {
    return std::stoi(sqlite("SELECT CAST(julianday(?) - julianday(?) AS INTEGER)", {d, admitted_}));
  }

  Headers doctor_, nurse_;
  std::int64_t stay_ = 0;
  std::string admitted_;
};

// What the server refuses, each with the message the page shows.
TEST_F(Records, RefusalsNameWhatIsWrong) {
  // The rows added before the cases give them something to collide with: a Chinese disease, two
  // western diagnoses of which one is reported, a temperature day and an operation.
  ASSERT_EQ(
      addDiagnoses(2, {{{"diagnosisName", "感冒"}, {"icdCode", "A17.31"}, {"diagnosisType", 1}}})["code"],
      200);
  ASSERT_EQ(addDiagnoses(1, {{{"diagnosisName", "原发性高血压"}, {"icdCode", "I10.x00"}},
                             {{"diagnosisName", "肺结核"}, {"icdCode", "A15.000"}}})["code"],
            200);
  const std::string hypertension = std::to_string(diagnosisId("I10.x00"));
  const std::string tb = std::to_string(diagnosisId("A15.000"));
  ASSERT_EQ(post(q(kDoctor + "/diagnosis/report/" + tb), json::object(), doctor_)["code"], 200);
  // Another current stay of the same institution, so a refusal that uses it is about the stay and
  // not about the institution.
  const std::string otherStay = sqlite(
      "SELECT id FROM admissions WHERE id <> ? AND store_id = 3 AND inpatient_status = 1 LIMIT 1", {stay_});
  ASSERT_EQ(create(dayRecord(day(1)), nurse_)["code"], 200);
  const std::int64_t doctorId = userId("wangjg"), nurseId = userId("lixm");
  ASSERT_EQ(post(q(kDoctor + "/diagnosis/operation/addBatch"),
                 {{"list", {{{"operationName", "皮肤缝合术"}, {"icdCode", "86.5900"}}}}}, doctor_)["code"],
            200);
  const std::string operation = sqlite("SELECT id FROM inpatient_operations WHERE admission_id = ?", {stay_});

  // The request is kept as a function, so building the list sends nothing; each one goes out
  // inside the loop, under the trace that names it. The message is compared in full, since several
  // refusals share the code 400.
  struct Case {
    const char* what;
    std::function<json()> send;
    int code;
    std::string message;
  };
  // The same administrator from two institutions. From institution 3 the missing nurse role is
  // what stops the write; from institution 1 the stay itself is not found.
  const Headers admin = as("admin", "3"), elsewhere = as("admin", "1");
  const std::vector<Case> cases = {
      {"a second Chinese disease",
       [&] {
         // The code differs from the one added above, so it is the second disease that is refused,
         // not a duplicate.
         return addDiagnoses(2,
                             {{{"diagnosisName", "咳嗽"}, {"icdCode", "A04.03.01"}, {"diagnosisType", 1}}});
       },
       400, "中医诊断只能添加一条"},
      {"a code the stay's list holds",
       [&] {
         return addDiagnoses(1, {{{"diagnosisName", "原发性高血压"}, {"icdCode", "I10.x00"}}});
       },
       400, "诊断已存在：原发性高血压"},
      {"one code twice in one addition",
       [&] {
         // This code is not yet on the stay, so the clash lies within the request. The final count
         // shows that the first of the two was not kept either.
         return addDiagnoses(1, {{{"diagnosisName", "胃炎"}, {"icdCode", "K29.700"}},
                                 {{"diagnosisName", "胃炎"}, {"icdCode", "K29.700"}}});
       },
       400, "诊断已存在：胃炎"},
      {"a diagnosis of another stage",
       [&] {
         // The stage is given in the query here; a later test passes stage 2 in an update and is
         // accepted.
         return post(q(kDoctor + "/diagnosis/addBatch", "&diagCategory=1&diagStage=1"),
                     {{"list", {{{"diagnosisName", "胃炎"}, {"icdCode", "K29.700"}}}}}, doctor_);
       },
       400, "诊断阶段不正确"},
      {"a change at another stage",
       [&] {
         return post(q(kDoctor + "/diagnosis/update/" + hypertension, "&diagStage=3"),
                     {{"admissionCondition", 2}}, doctor_);
       },
       400, "诊断阶段不正确"},
      {"a syndrome without a disease",
       [&] {
         // Needs the other stay, because this one already has a Chinese disease and would have
         // something to attach the syndrome to.
         return post(
             kDoctor + "/diagnosis/addBatch?diagCategory=2&admissionId=" + otherStay,
             {{"list", {{{"diagnosisName", "风寒束表证"}, {"icdCode", "B01"}, {"diagnosisType", 2}}}}},
             doctor_);
       },
       400, "请先添加中医诊断"},
      {"deleting a reported diagnosis",
       [&] { return post(q(kDoctor + "/diagnosis/delete/" + tb), json::object(), doctor_); }, 400,
       "已上报的诊断不能删除"},
      {"reporting a non-infectious one",
       [&] { return post(q(kDoctor + "/diagnosis/report/" + hypertension), json::object(), doctor_); }, 400,
       "非传染病诊断不能上报"},
      {"revoking what was never reported",
       [&] { return post(q(kDoctor + "/diagnosis/revokeReport/" + hypertension), json::object(), doctor_); },
       400, "该诊断未上报，不能撤销上报"},
      {"a row not of the stay sent",
       [&] {
         // The row exists and the caller may change it, but the admissionId sent names a different
         // stay. The two are compared, so a page left open on another patient cannot change this
         // row.
         return post(
             kDoctor + "/diagnosis/update/" + hypertension + "?admissionCondition=2&admissionId=" + otherStay,
             json::object(), doctor_);
       },
       400, "诊断不属于该住院记录"},
      {"an operation not of the stay sent",
       [&] {
         // The same rule for operations: the id in the path has to belong to the stay in the
         // query.
         return post(kDoctor + "/diagnosis/operation/delete/" + operation + "?admissionId=" + otherStay,
                     json::object(), doctor_);
       },
       400, "手术记录不属于该住院记录"},
      {"a nurse as the surgeon",
       [&] {
         // The user exists in this institution, so it is the profession that is checked, not just
         // the id.
         return post(q(kDoctor + "/diagnosis/operation/update/" + operation), {{"surgeonId", nurseId}},
                     doctor_);
       },
       400, "所选术者不是本机构的医生"},
      {"a level outside RC029",
       [&] {
         return post(q(kDoctor + "/diagnosis/operation/update/" + operation), {{"operationLevel", "7"}},
                     doctor_);
       },
       400, "手术级别不正确"},
      {"a temperature day by one who is no nurse", [&] { return create(dayRecord(day(2)), admin); }, 403,
       "仅护士可记录体温"},
      {"another institution's stay", [&] { return get(q(kDoctor + "/diagnosis/all"), elsewhere); }, 404,
       "住院登记不存在"},
      {"a second record of a day", [&] { return create(dayRecord(day(1)), nurse_); }, 400,
       "该日期已有体温记录"},
      {"a day before the admission", [&] { return create(dayRecord(day(-1)), nurse_); }, 400,
       "记录日期不能早于入院日期"},
      {"a pulse that is no number",
       [&] {
         // The value ends in the letter o, not a zero. The hour in the message comes from the
         // measureTime: 06:00:00 gives 6时.
         return create(
             dayRecord(day(2), {{"vitalList", {{{"measureTime", day(2) + " 06:00:00"}, {"pulse", "8o"}}}}}),
             nurse_);
       },
       400, "脉搏(6时)必须为数字"},
      {"-1 where only 不升 and 卧床 take it",
       [&] {
         // -1 is a marker that the weight and the axillary temperature accept in a later test; for
         // blood pressure it is just a wrong value.
         return create(dayRecord(day(2), {{"systolicPressure1", -1}}), nurse_);
       },
       400, "收缩压必须为数字"},
      {"a temperature with two decimals",
       [&] {
         // One decimal is the limit: 36.6 and 38.7 are accepted elsewhere in these tests, 36.55 is
         // not.
         return create(dayRecord(day(2), {{"vitalList",
                                           {{{"measureTime", day(2) + " 10:00:00"}, {"tempOral", 36.55}}}}}),
                       nurse_);
       },
       400, "口表(10时)必须为数字"},
      {"a pulse out of range",
       [&] {
         // One above the upper limit of 200, so the case sits right at the edge of the range.
         return create(
             dayRecord(day(2), {{"vitalList", {{{"measureTime", day(2) + " 06:00:00"}, {"pulse", 201}}}}}),
             nurse_);
       },
       400, "脉搏(6时)范围:30-200次/分"},
      {"an event on another day",
       [&] {
         // The record is for day(2) and the event for day(3). Rows are counted from 1 in the
         // message, so the first event is 第1行.
         return create(
             dayRecord(day(2), {{"eventList", {{{"eventType", 3}, {"eventTime", day(3) + " 03:40:00"}}}}}),
             nurse_);
       },
       400, "第1行，事件时间不在记录日期内"},
      {"an event at no time of the day",
       [&] {
         // The date part is right and the hour is not, so a check that compared just the dates
         // would let this through.
         return create(
             dayRecord(day(2), {{"eventList", {{{"eventType", 3}, {"eventTime", day(2) + " 24:10:00"}}}}}),
             nurse_);
       },
       400, "第1行，事件时间不在记录日期内"},
      {"a doctor as the nurse of the shift",
       [&] {
         // The id is a real user of the institution, as with the nurse sent as surgeon, and is
         // refused for not being a nurse.
         return create(dayRecord(day(2), {{"executeNurseId", doctorId}}), nurse_);
       },
       400, "所选当班护士不是本机构的护士"},
  };
  // The cases run one after another on the same data, and many of them use day(2). That day stays
  // free only because each of those requests is refused without writing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const json r = c.send();
    EXPECT_EQ(r["code"], c.code) << r.dump();
    EXPECT_EQ(r["message"], c.message) << r.dump();
  }
  // Nothing refused was written: still one day, two western diagnoses, one disease.
  EXPECT_EQ(sqlite("SELECT count(*) FROM temperature_days WHERE admission_id = ?", {stay_}), "1");
  EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_diagnoses WHERE admission_id = ?", {stay_}), "3");
}

// The 住院志 round trip: one record per stay saved over, diagnoses with the dictionary's infectious
// class reported and revoked, an operation with its staff by the store's names.
TEST_F(Records, AdmissionRecordDiagnosesAndOperations) {
  // The temperature is sent along with the admission record to see what becomes of it; the read
  // further down shows the record without it.
  json record = {{"recordType", 1},
                 {"inquiryTime", admitted_ + " 10:00:00"},
                 {"narrator", "患者本人"},
                 {"chiefComplaint", "右下腹痛2天"},
                 {"temperature", 37.2}};
  json first = post(q(kDoctor + "/diagnosis/record/save"), record, doctor_);
  ASSERT_EQ(first["code"], 200) << first.dump();
  record["chiefComplaint"] = "右下腹痛3天";
  json second = post(q(kDoctor + "/diagnosis/record/save"), record, doctor_);
  // The second save answers with the same result as the first, so the stay's one record was
  // overwritten and no second one was added.
  EXPECT_EQ(second["result"], first["result"]);
  record.erase("chiefComplaint");
  // A save without the chief complaint is refused and must leave the stored text alone, which the
  // read below confirms with the 3天 of the second save.
  EXPECT_EQ(post(q(kDoctor + "/diagnosis/record/save"), record, doctor_)["message"], "请输入主诉");

  ASSERT_EQ(addDiagnoses(1, {{{"diagnosisName", "肺结核"}, {"icdCode", "A15.000"}}})["code"], 200);
  const std::string tb = std::to_string(diagnosisId("A15.000"));
  EXPECT_EQ(post(q(kDoctor + "/diagnosis/report/" + tb), json::object(), doctor_)["message"], "上报成功");
  EXPECT_EQ(post(q(kDoctor + "/diagnosis/report/" + tb), json::object(), doctor_)["message"],
            "该诊断已上报，不能上报");
  // Read by the nurse through the nursing family, so what the doctor wrote is also shown to reach
  // the other station.
  const json all = get(q(kNurse + "/diagnosis/all"), nurse_)["result"];
  EXPECT_EQ(all["record"]["chiefComplaint"], "右下腹痛3天");
  EXPECT_FALSE(all["record"].contains("temperature"));
  ASSERT_EQ(all["western"].size(), 1u);
  // The request carried just the name and the code; flag and class are filled in by the server.
  EXPECT_EQ(all["western"][0]["infectiousFlag"], 1);
  EXPECT_EQ(all["western"][0]["infectiousType"], 1);
  EXPECT_EQ(all["western"][0]["reportStatus"], 1);
  // The revocation has to come before the deletion, because a reported diagnosis cannot be
  // deleted.
  EXPECT_EQ(post(q(kDoctor + "/diagnosis/revokeReport/" + tb), json::object(), doctor_)["message"],
            "已撤销上报");
  EXPECT_EQ(post(q(kDoctor + "/diagnosis/delete/" + tb), json::object(), doctor_)["code"], 200);

  // The main flag is sent as the text "1" here and as a number in the change below; both forms are
  // accepted, and it reads back as a number.
  ASSERT_EQ(
      post(q(kDoctor + "/diagnosis/operation/addBatch"),
           {{"list", {{{"operationName", "皮肤缝合术"}, {"icdCode", "86.5900"}, {"primaryFlag", "1"}}}}},
           doctor_)["code"],
      200);
  const json ops = get(q(kDoctor + "/diagnosis/operation/list"), doctor_)["result"];
  ASSERT_EQ(ops.size(), 1u);
  const std::string id = std::to_string(ops[0]["id"].get<std::int64_t>());
  // surgeonId and surgeonName contradict each other on purpose. The name sent must be ignored in
  // favour of the one the user table has for the id.
  json change = {{"operationLevel", "2"},         {"healingGrade", "1"},   {"anesthesiaType", "3"},
                 {"surgeonId", userId("wangjg")}, {"surgeonName", "某人"}, {"primaryFlag", 1}};
  ASSERT_EQ(post(q(kDoctor + "/diagnosis/operation/update/" + id), change, doctor_)["code"], 200);
  const json op = get(q(kDoctor + "/diagnosis/operation/list"), doctor_)["result"][0];
  // Repeats the naming rule in SQL: the real name, or the username where the real name is null or
  // empty.
  EXPECT_EQ(op["surgeonName"],
            sqlite("SELECT coalesce(nullif(real_name, ''), username) FROM users WHERE username = 'wangjg'"));
  EXPECT_EQ(op["operationLevel"], "2");
  EXPECT_EQ(op["primaryFlag"], 1);
}

// A stay has one main western diagnosis: marking another as main takes the mark from the first,
// in a change and in an addition; an addition marking two is refused.
TEST_F(Records, OneMainDiagnosisPerStay) {
  ASSERT_EQ(addDiagnoses(1, {{{"diagnosisName", "原发性高血压"}, {"icdCode", "I10.x00"}, {"primaryFlag", 1}},
                             {{"diagnosisName", "2型糖尿病"}, {"icdCode", "E11.900"}}})["code"],
            200);
  // group_concat joins every marked code, so a mark left on the old diagnosis would show as a
  // second code in the text and fail the comparison.
  const auto mains = [&] {
    return sqlite(
        "SELECT group_concat(icd_code) FROM inpatient_diagnoses WHERE admission_id = ? AND diag_category = 1 "
        "AND primary_flag = 1",
        {stay_});
  };
  EXPECT_EQ(mains(), "I10.x00");
  const std::string diabetes = std::to_string(diagnosisId("E11.900"));
  // The fields of the change travel in the query and the body is empty; an update takes them from
  // there too.
  ASSERT_EQ(post(q(kDoctor + "/diagnosis/update/" + diabetes, "&primaryFlag=1&diagCategory=1&diagStage=2"),
                 json::object(), doctor_)["code"],
            200);
  EXPECT_EQ(mains(), "E11.900");
  ASSERT_EQ(
      addDiagnoses(1, {{{"diagnosisName", "肺结核"}, {"icdCode", "A15.000"}, {"primaryFlag", 1}}})["code"],
      200);
  EXPECT_EQ(mains(), "A15.000");
  // Both rows claim the mark, so there is no telling which should win. The whole addition is
  // refused and the earlier main diagnosis keeps its place.
  const json two = addDiagnoses(1, {{{"diagnosisName", "冠心病"}, {"icdCode", "I25.103"}, {"primaryFlag", 1}},
                                    {{"diagnosisName", "贫血"}, {"icdCode", "D64.900"}, {"primaryFlag", 1}}});
  EXPECT_EQ(two["message"], "主要诊断只能有一条");
  EXPECT_EQ(mains(), "A15.000");
  // The Chinese disease is main within its own category and takes nothing from the western one.
  ASSERT_EQ(
      addDiagnoses(2, {{{"diagnosisName", "感冒"}, {"icdCode", "A17.31"}, {"diagnosisType", 1}}})["code"],
      200);
  EXPECT_EQ(mains(), "A15.000");
}

// The stay's nursing level, as the stations and the temperature dialog read it, is its latest
// nursing order of the 护理级别 category that is not stopped, else the level kept with its care.
TEST_F(Records, NursingLevelFollowsTheNursingOrders) {
  // Reads the stay afresh on each call, so every check sees the effect of the order just given or
  // stopped.
  const auto level = [&] {
    return get(kNurse + "/" + std::to_string(stay_), nurse_)["result"]["nurseLevel"].get<std::string>();
  };
  // The level before any order is given. It is compared again at the end, when both orders are
  // stopped and the kept level has to show through.
  const std::string kept = level();
  std::vector<std::int64_t> ids;
  for (const char* name : {"二级护理", "一级护理"}) {
    // createOrder takes a list even for a single order and answers with a list, so the new id is
    // in its first element.
    const json r = post(kDoctor + "/createOrder",
                        json::array({{{"admissionId", stay_},
                                      {"orderMode", 1},
                                      {"orderType", 4},
                                      {"orderName", name},
                                      {"financeType", "0603"}}}),
                        doctor_);
    ASSERT_EQ(r["code"], 200) << r.dump();
    ids.push_back(r["result"][0]["id"]);
    ASSERT_EQ(
        post(kDoctor + "/submit", {{"orderIds", {ids.back()}}, {"startTime", nowStamp()}}, doctor_)["code"],
        200);
  }
  EXPECT_EQ(level(), "一级护理");
  // The list of the nursing station has to show the same level as the detail of the stay.
  const json listed =
      post(kNurse + "/pageNursingStation", {{"pageNum", 1}, {"pageSize", 100}, {"inpatientStatus", 1}},
           nurse_)["result"]["list"];
  // Stays false both when the stay is missing from the list and when its level is wrong, so one
  // check covers the two.
  bool found = false;
  for (const auto& row : listed)
    if (row["id"] == stay_) found = row["nurseLevel"] == "一级护理";
  EXPECT_TRUE(found) << listed.dump();
  // Stops the later order first. The earlier one still runs, so the level falls back to 二级护理 and
  // not straight to the kept one.
  ASSERT_EQ(post(kNurse + "/order/stop", {{"orderIds", {ids[1]}}, {"stopTime", nowStamp()}}, nurse_)["code"],
            200);
  EXPECT_EQ(level(), "二级护理");
  ASSERT_EQ(post(kNurse + "/order/stop", {{"orderIds", {ids[0]}}, {"stopTime", nowStamp()}}, nurse_)["code"],
            200);
  EXPECT_EQ(level(), kept);
}

// A day keeps exact values, -1 for 不升 and 卧床, the nurse of the shift by the store's name beside
// the saving user, and each event at the hour and minute it was given.
TEST_F(Records, TemperatureDayKeepsWhatWasMeasured) {
  // The measurements cover three cases: -1 as a marker, a number sent as text, and a measurement
  // with a status whose pulse of 500 would be out of range by itself. Of the two events, the
  // second has no time.
  json r = dayRecord(
      day(1), {{"weight", -1},
               {"vitalList",
                {{{"measureTime", day(1) + " 02:00:00"}, {"tempAxillary", -1}, {"pulse", 88}},
                 {{"measureTime", day(1) + " 06:00:00"}, {"tempOral", "38.7"}, {"coolingTempAfter", 37.6}},
                 {{"measureTime", day(1) + " 10:00:00"}, {"measureStatus", "1"}, {"pulse", 500}}}},
               {"eventList",
                {{{"eventType", 3}, {"eventTime", day(1) + " 03:40:00"}},
                 {{"eventType", 9}, {"remark", "外院会诊"}}}}});
  ASSERT_EQ(create(r, nurse_)["code"], 200);
  const json page = get(q(kNurse + "/temperature/page"), nurse_)["result"];
  ASSERT_EQ(page["total"], 1);
  const json d = page["list"][0];
  EXPECT_EQ(d["weight"], -1);
  // Put together from the two separate pressure fields, 128 and 80.
  EXPECT_EQ(d["bloodPressure1"], "128/80");
  // The admission day counts as 1, so day(1), the day after it, is 2.
  EXPECT_EQ(d["admissionDay"], 2);
  // The record named no nurse of the shift, so the nurse who saved it stands there.
  EXPECT_EQ(d["executeNurse"],
            sqlite("SELECT coalesce(nullif(real_name, ''), username) FROM users WHERE username = 'lixm'"));
  ASSERT_EQ(d["vitalList"].size(), 3u);
  EXPECT_EQ(d["vitalList"][0]["tempAxillary"], -1);
  EXPECT_EQ(d["vitalList"][1]["tempOral"], 38.7);
  EXPECT_EQ(d["vitalList"][1]["coolingTempAfter"], 37.6);
  EXPECT_EQ(d["vitalList"][2]["measureStatus"], "1");
  // Where a measureStatus is given, the pulse sent with it is dropped. That is why 500 neither
  // fails the save nor comes back.
  EXPECT_TRUE(d["vitalList"][2]["pulse"].is_null());
  EXPECT_EQ(d["eventList"][0]["eventTime"], day(1) + " 03:40:00");
  EXPECT_TRUE(d["eventList"][1]["eventTime"].is_null());

  // An update moves the day; the detail reads the same record under both families.
  const std::string id = std::to_string(d["id"].get<std::int64_t>());
  // An update sends the whole record again. Both lists are emptied along with the move to day(2).
  r["recordDate"] = day(2);
  r["vitalList"] = json::array();
  r["eventList"] = json::array();
  ASSERT_EQ(call("PUT", kNurse + "/temperature/" + id, r, nurse_)["code"], 200);
  EXPECT_EQ(get(kDoctor + "/temperature/" + id, doctor_)["result"]["recordDate"], day(2));
  // The doctor may read the record but not delete it. This is tried while the record still exists,
  // so the 403 is about the right and the nurse's deletion after it still has something to remove.
  EXPECT_EQ(call("DELETE", kNurse + "/temperature/" + id, nullptr, doctor_)["code"], 403);
  EXPECT_EQ(call("DELETE", kNurse + "/temperature/" + id, nullptr, nurse_)["code"], 200);
  EXPECT_EQ(get(kNurse + "/temperature/" + id, nurse_)["code"], 404);
}

// The chart holds every asked day: the day in hospital counted from 1 on the admission day, the
// days after an operation from 1 the next day to 14, then 0; oxygen and the day rows from the record.
TEST_F(Records, ChartCountsTheDays) {
  // The record of the admission day carries an event of type 3, the operation from which the chart
  // counts.
  ASSERT_EQ(
      create(dayRecord(day(0), {{"eventList", {{{"eventType", 3}, {"eventTime", day(0) + " 09:40:00"}}}}}),
             nurse_)["code"],
      200);
  json week = chart(day(0));
  ASSERT_EQ(week["days"].size(), 7u);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(week["days"][i]["date"], day(i));
    EXPECT_EQ(week["days"][i]["admissionDay"], i + 1);
    // The operation is on day(0), so the count equals the index: 0 on the day itself, 1 on the
    // next, 6 at the end of the week.
    EXPECT_EQ(week["days"][i]["postoperativeDay"], i);
    EXPECT_EQ(week["days"][i]["postpartumDay"], 0);
  }
  EXPECT_EQ(week["days"][0]["bloodPressure1"], "128/80");
  // dayRecord() sends no field of this name; the chart works the flag out from what the record
  // holds.
  EXPECT_EQ(week["days"][0]["oxygenFlag"], 1);
  EXPECT_EQ(week["days"][0]["points"][0]["tempAxillary"], 36.6);
  // A day without a record is still in the chart, with an empty list of points, so the page can
  // draw seven columns.
  EXPECT_EQ(week["days"][1]["points"].size(), 0u);
  EXPECT_EQ(week["events"][0]["eventType"], 3);
  json later = chart(day(10));
  // The chart runs from day(10) to day(16). Days 10 to 14 after the operation are still counted,
  // and 15 and 16 read 0.
  const int expected[] = {10, 11, 12, 13, 14, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(later["days"][i]["postoperativeDay"], expected[i]) << i;
  // The last day shown is day(16), and counting the admission day as 1 makes it 17.
  EXPECT_EQ(later["days"][6]["admissionDay"], 17);
  // day(0) to day(40) is 41 days with both ends counted, above the limit of 31.
  EXPECT_EQ(get(q(kNurse + "/temperature/chart", "&beginDate=" + day(0) + "&endDate=" + day(40)),
                nurse_)["message"],
            "查询范围最多31天");
}

// page and chart are their own routes in both families, never an id of the detail route.
TEST_F(Records, PageAndChartAreNotReadAsAnId) {
  for (const auto& family : {kDoctor, kNurse}) {
    SCOPED_TRACE(family);
    // The detail route has an id in the same place of the path. Read as an id, the word page would
    // not give an answer with a list.
    const json page = get(q(family + "/temperature/page"), doctor_);
    EXPECT_EQ(page["code"], 200) << page.dump();
    EXPECT_TRUE(page["result"].contains("list"));
    // Sent without dates, which gives the default span of seven days.
    const json chart = get(q(family + "/temperature/chart"), doctor_);
    EXPECT_EQ(chart["code"], 200) << chart.dump();
    EXPECT_EQ(chart["result"]["days"].size(), 7u);
  }
}

// Diagnosis, operation and record writes open with the doctor station's grant, temperature writes
// with the nursing station's; a refusal comes before anything is read.
TEST_F(Records, WritesFollowTheGrants) {
  // A user with neither grant, so a refusal does not depend on having the rights of the other
  // station.
  const Headers cashier = as("liuxr", "3");
  // The ids are just 1 and the bodies empty. That is enough here, because the grant is checked
  // before the row or the fields are looked at.
  const std::vector<std::string> doctorWrites = {
      "/diagnosis/record/save",        "/diagnosis/addBatch",           "/diagnosis/update/1",
      "/diagnosis/delete/1",           "/diagnosis/report/1",           "/diagnosis/revokeReport/1",
      "/diagnosis/operation/addBatch", "/diagnosis/operation/update/1", "/diagnosis/operation/delete/1"};
  for (const auto& w : doctorWrites) {
    SCOPED_TRACE(w);
    EXPECT_EQ(post(kDoctor + w, json::object(), nurse_)["message"], "无权操作");
    EXPECT_EQ(post(kDoctor + w, json::object(), cashier)["message"], "无权操作");
    // The permitted caller may still be refused for the empty body or the unknown id, so the check
    // asks just that the reason is not the missing grant.
    EXPECT_NE(post(kDoctor + w, json::object(), doctor_)["message"], "无权操作");
  }
  // The mirror image of the loop above: here the doctor is the one without the grant, and the
  // nurse gets past the check.
  for (const auto& [method, path] :
       {std::pair{"POST", kNurse + "/temperature"}, std::pair{"PUT", kNurse + "/temperature/1"},
        std::pair{"DELETE", kNurse + "/temperature/1"}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(call(method, path, json::object(), doctor_)["message"], "无权操作");
    EXPECT_EQ(call(method, path, json::object(), cashier)["message"], "无权操作");
    EXPECT_NE(call(method, path, json::object(), nurse_)["message"], "无权操作");
  }
}

// The demo stay shows a week of temperature days with its operation on the sheet.
TEST_F(Records, DemoStayHasAWeekWithAnOperation) {
  const std::string lin = sqlite(
      "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = "
      "'330106194510108824' "
      "AND a.inpatient_status = 1");
  // No dates are sent, so this is the chart a page gets when it first opens on the stay.
  const json week = get(kNurse + "/temperature/chart?admissionId=" + lin, nurse_)["result"];
  ASSERT_EQ(week["days"].size(), 7u);
  // The last of the seven days is the third after the operation, which puts the operation on the
  // fourth column, days[3].
  EXPECT_EQ(week["days"][6]["postoperativeDay"], 3);
  EXPECT_EQ(week["days"][0]["admissionDay"], 1);
  EXPECT_FALSE(week["days"][6]["points"].empty());
  // The operation list of the stay has to hold one row, beside the operation day that the chart
  // counts from.
  EXPECT_EQ(get(kDoctor + "/diagnosis/operation/list?admissionId=" + lin, doctor_)["result"].size(), 1u);
}

}  // namespace

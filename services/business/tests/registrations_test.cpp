// Registrations over real HTTP: the save with its issued or insured code and its archive, the
// institution's walls around departments and doctors, the 退号 state machine, the page's filters,
// the doctor's queue, and the cashier's quick registration that opens an empty bill.
#include <regex>
#include <tuple>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// Prefix of the registration calls. The cashier's bill call sits under another prefix and is
// written out where it is used.
const std::string kRegistrations = "/outpatient-api/v1/patient/registration";

// Each test gets a fresh fixture, so a desk login and one stored patient of institution 1 are
// ready before its body runs. The helpers come in layers: form builds a request body, save posts
// it and hands back the whole answer for refusals, and saved insists on success and returns only
// the result, whose id the later calls need.
class Registrations : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    desk_ = as("qiantai", "1");
    patientId_ = std::stoll(sqlite("SELECT min(id) FROM patients WHERE store_id = 1"));
  }
  // The lookup needs the institution as well as the name, because departments belong to one
  // institution. The default 1 is the desk's own; passing 3 yields a real department that the desk
  // may not use.
  std::int64_t department(const std::string& name, int store = 1) {
    return std::stoll(
        sqlite("SELECT id FROM docs WHERE kind = 'department' AND store_id = ? AND json_extract(body, "
               "'$.departmentName') = ?",
               {std::int64_t{store}, name}));
  }
  // The dialog's form for a stored patient, seen by 王建国 in 内科.
  json form(const json& changes = json::object()) {
    // The changes replace whole members of this valid form, so a case states just what differs. A
    // null change stays in the body as an explicit null rather than removing the member:
    // form({{"departmentId", nullptr}}) sends "departmentId":null.
    json reg = {{"departmentId", department("内科")},
                {"doctorId", userId("wangjg")},
                {"clinicType", "普通门诊"},
                {"registrationFee", "10.50"},
                {"paymentType", "1"},
                {"visitStatus", 1},
                {"source", 3},
                {"type", 1}};
    reg.update(changes);
    return {{"patient", {{"id", patientId_}}}, {"registration", reg}, {"agent", json::object()}};
  }
  json save(const json& body, const Headers& h) { return post(kRegistrations + "/save", body, h); }
  // The check on the code is not fatal: after a failure the test goes on with whatever result the
  // answer held, and the dump shows the reason.
  json saved(const json& body) {
    json r = save(body, desk_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  }
  // The row must be a result with an integer id, as saved returns it. The id travels in the path
  // and the body is an empty JSON value.
  json cancel(const json& row) {
    return post(kRegistrations + "/cancel/" + std::to_string(row["id"].get<std::int64_t>()), json(), desk_);
  }
  // The name is joined into the SQL because a table name can't be bound as a parameter, so callers
  // pass literals. The count covers the whole table, across institutions.
  std::int64_t count(const std::string& table) { return std::stoll(sqlite("SELECT count(*) FROM " + table)); }
  // Writes the status straight into the database file, past the HTTP rules, to put a registration
  // in visit (1) or completed (2); a save leaves it at 0.
  void setStatus(const json& row, int status) {
    svc::Store store((dir_ / "business.db").string(), {});
    store.write([&](svc::Db& db) {
      db.run("UPDATE registrations SET status = ? WHERE id = ?",
             {std::int64_t{status}, row["id"].get<std::int64_t>()});
    });
  }
  // Keeps the server's order, so comparing the result also checks the sorting. The query has to be
  // percent-encoded already. The page nests its rows under "list", while the queue's result is the
  // array itself.
  std::vector<std::string> codes(const std::string& query, const std::string& route = "/page") {
    json r = get(kRegistrations + route + query, desk_);
    EXPECT_EQ(r["code"], 200) << query << " " << r.dump();
    std::vector<std::string> out;
    for (const auto& row : route == "/page" ? r["result"]["list"] : r["result"]) out.push_back(row["code"]);
    return out;
  }

  Headers desk_;
  std::int64_t patientId_ = 0;
};

TEST_F(Registrations, SaveFilesAWaitingRegistrationUnderAnIssuedCode) {
  json a = saved(form({{"appointmentTime", "2026-12-20 09:30:00"}, {"initialDiagnosis", "咳嗽三天"}}));
  // regex_match covers the whole text, so the code is GH and exactly fourteen digits, with nothing
  // before or after.
  EXPECT_TRUE(std::regex_match(a["code"].get<std::string>(), std::regex(R"(GH\d{8}\d{6})"))) << a["code"];
  EXPECT_EQ(a["status"], 0);
  EXPECT_EQ(a["statusName"], "待诊");
  EXPECT_EQ(a["registrationFee"], "10.50");
  EXPECT_EQ(a["department"]["departmentName"], "内科");
  EXPECT_EQ(a["doctor"]["userName"], "王建国");
  EXPECT_EQ(a["patient"]["id"], patientId_);
  EXPECT_EQ(a["source"], 3);
  EXPECT_EQ(a["type"], 1);

  // Without a patient id the save files a new archive with the registration.
  json fresh = form({{"registrationFee", 0}});
  // Assigning a whole new object drops the stored patient's id, and that absence is what leads the
  // save to file an archive.
  fresh["patient"] = {{"name", "周明远"},         {"gender", 1},
                      {"idType", "01"},           {"idCard", "33010619900307121x"},
                      {"birthday", "1990-03-07"}, {"nation", "汉族"}};
  const std::int64_t archives = count("patients");
  json b = saved(fresh);
  EXPECT_EQ(count("patients"), archives + 1);
  EXPECT_EQ(b["patient"]["name"], "周明远");
  // The number was sent with a small x as its last character and comes back with a capital one.
  EXPECT_EQ(b["patient"]["idCard"], "33010619900307121X");
  EXPECT_TRUE(std::regex_match(b["patient"]["patientCode"].get<std::string>(), std::regex(R"(DA\d{8})")));
  EXPECT_NE(b["code"], a["code"]);
  // A fee of zero is valid and is answered with two decimals, unlike a null fee, which is refused.
  EXPECT_EQ(b["registrationFee"], "0.00");

  // The info call answers the dialog's form, a missing agent as {}.
  json info = get(kRegistrations + "/" + std::to_string(a["id"].get<std::int64_t>()), desk_);
  ASSERT_EQ(info["code"], 200) << info.dump();
  EXPECT_EQ(info["result"]["registration"]["appointmentTime"], "2026-12-20 09:30:00");
  EXPECT_EQ(info["result"]["registration"]["initialDiagnosis"], "咳嗽三天");
  EXPECT_EQ(info["result"]["patient"]["id"], patientId_);
  EXPECT_TRUE(info["result"]["agent"].is_object());
}

TEST_F(Registrations, AnInsuredSaveKeepsItsCodeAndNoCodeIsHeldTwice) {
  // The accepted form is REG and sixteen digits. The same code is sent twice below, and the second
  // save must fail without adding a row.
  const std::string code = "REG1765862400123042";
  json a = saved(form({{"code", code}}));
  EXPECT_EQ(a["code"], code);
  const std::int64_t before = count("registrations");
  json again = save(form({{"code", code}}), desk_);
  EXPECT_EQ(again["code"], 400);
  EXPECT_EQ(again["message"], "登记号已存在");
  // One is too short, one has the shape of an issued code, which a client may not send, and one
  // has the right length but a letter among its digits.
  for (const char* bad : {"REG12", "GH20261216000001", "REG17658624001230x2"}) {
    json r = save(form({{"code", bad}}), desk_);
    EXPECT_EQ(r["message"], "登记号格式不正确") << bad;
  }
  EXPECT_EQ(count("registrations"), before);
}

TEST_F(Registrations, BadFormsAndForeignDepartmentsOrDoctorsAreRefused) {
  // Each case is one change to a form that would otherwise pass, with the exact message expected,
  // so a refusal for another reason fails the test.
  struct Case {
    json changes;
    std::string message;
  } cases[] = {
      {{{"departmentId", department("外科", 3)}}, "挂号科室不属于当前机构"},
      {{{"doctorId", userId("lixm")}}, "接诊医生不属于当前机构"},
      // The doctor of 中医科, the cashier, and the administrator placed in 内科 but not a doctor.
      {{{"doctorId", userId("sunhm")}}, "接诊医生不是该挂号科室的医生"},
      {{{"doctorId", userId("liuxr")}}, "接诊医生不是该挂号科室的医生"},
      {{{"doctorId", userId("admin")}}, "接诊医生不是该挂号科室的医生"},
      {{{"departmentId", nullptr}}, "请选择挂号科室"},
      {{{"doctorId", ""}}, "请选择接诊医生"},
      {{{"clinicType", ""}}, "请选择门诊类型"},
      {{{"clinicType", "夜间门诊"}}, "门诊类型不正确"},
      {{{"registrationFee", nullptr}}, "请输入费用"},
      {{{"registrationFee", "10.123"}}, "请输入合法金额，最多两位小数"},
      {{{"registrationFee", 0.125}}, "请输入合法金额，最多两位小数"},
      {{{"registrationFee", "1e3"}}, "请输入合法金额，最多两位小数"},
      {{{"registrationFee", "-5"}}, "费用不能为负数"},
      {{{"registrationFee", "-0"}}, "费用不能为负数"},
      {{{"registrationFee", "-0.00"}}, "费用不能为负数"},
      {{{"registrationFee", -0.0}}, "费用不能为负数"},
      {{{"appointmentTime", "2026-13-01 09:00:00"}}, "预约时间格式不正确"},
      {{{"appointmentTime", "2026-02-29 09:00:00"}}, "预约时间格式不正确"},
      {{{"appointmentTime", "2026-04-31 09:00:00"}}, "预约时间格式不正确"},
      {{{"visitStatus", 3}}, "初(复)诊格式不正确"},
      {{{"type", 2}, {"source", 3}}, "挂号类型或来源不正确"},
  };
  const std::int64_t before = count("registrations");
  for (const auto& c : cases) {
    json r = save(form(c.changes), desk_);
    EXPECT_EQ(r["code"], 400) << c.changes.dump();
    EXPECT_EQ(r["message"], c.message) << c.changes.dump();
  }
  // A refused registration files no archive either: both are one transaction.
  json newPatient = form({{"doctorId", userId("lixm")}});
  newPatient["patient"] = {{"name", "林小雨"}};
  // The archive count is taken before two saves that carry a new patient. One fails on the
  // registration's doctor and the other on the patient's own number, so neither half may leave a
  // row.
  const std::int64_t archives = count("patients");
  EXPECT_EQ(save(newPatient, desk_)["message"], "接诊医生不属于当前机构");
  newPatient = form();
  newPatient["patient"] = {{"name", "林小雨"}, {"idCard", "123"}};
  EXPECT_EQ(save(newPatient, desk_)["message"], "证件号码格式不正确");
  EXPECT_EQ(count("patients"), archives);
  json noPatient = form();
  noPatient.erase("patient");
  EXPECT_EQ(save(noPatient, desk_)["message"], "请填写患者信息");
  // Valid JSON that is not an object must get a 400 too.
  EXPECT_EQ(postRaw(kRegistrations + "/save", "[1]", desk_)["code"], 400);
  // Coded fields keep their sets.
  for (const auto& [field, value, message] :
       {std::tuple{"clinicStatus", "9", "就诊状态不正确"}, std::tuple{"paymentType", "NaN", "支付方式不正确"},
        std::tuple{"mdtrt_cert_type", "' OR 1=1 --", "凭证类型不正确"}})
    EXPECT_EQ(save(form({{field, value}}), desk_)["message"], message) << field;
  EXPECT_EQ(count("registrations"), before);
  // A fee with one decimal passes.
  EXPECT_EQ(saved(form({{"registrationFee", 8.5}}))["registrationFee"], "8.50");
}

TEST_F(Registrations, CancelLeavesWaitingOrInVisitForCancelledOnly) {
  json waiting = saved(form());
  json r = cancel(waiting);
  EXPECT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(get(kRegistrations + "/" + std::to_string(waiting["id"].get<std::int64_t>()),
                desk_)["result"]["registration"]["status"],
            3);
  // Cancelling is not repeatable: the second call gets its own message instead of another success.
  EXPECT_EQ(cancel(waiting)["message"], "该挂号已退号");

  json inVisit = saved(form());
  setStatus(inVisit, 1);
  EXPECT_EQ(cancel(inVisit)["code"], 200);

  json done = saved(form());
  setStatus(done, 2);
  json refused = cancel(done);
  EXPECT_EQ(refused["code"], 400);
  EXPECT_EQ(refused["message"], "该挂号已完成就诊，不能退号");
  // Reads the stored row, since a refusal in the answer alone would not prove that the status
  // stayed at 2.
  EXPECT_EQ(sqlite("SELECT status FROM registrations WHERE id = ?", {done["id"].get<std::int64_t>()}), "2");

  // A cancelled registration is not changed any more; a waiting one is.
  json change = form({{"registrationFee", "12"}});
  // The id stands at the top of the body, beside patient and registration. The same body serves
  // both updates: first for the cancelled registration, then for the open one.
  change["id"] = waiting["id"];
  EXPECT_EQ(post(kRegistrations + "/update", change, desk_)["message"], "该挂号已退号，不能修改");
  json open = saved(form());
  change["id"] = open["id"];
  change["registration"]["code"] = open["code"];  // the form sends back the code it read
  // The form still names 内科, so changing the doctor alone breaks the match between doctor and
  // department. The update applies the same rule as the save and passes once the department is
  // changed with it.
  change["registration"]["doctorId"] = userId("sunhm");
  change["patient"]["mobile"] = "13912340000";
  EXPECT_EQ(post(kRegistrations + "/update", change, desk_)["message"], "接诊医生不是该挂号科室的医生");
  change["registration"]["departmentId"] = department("中医科");
  EXPECT_EQ(post(kRegistrations + "/update", change, desk_)["code"], 200);
  json info = get(kRegistrations + "/" + std::to_string(open["id"].get<std::int64_t>()), desk_)["result"];
  EXPECT_EQ(info["registration"]["registrationFee"], "12.00");
  EXPECT_EQ(info["registration"]["doctor"]["userName"], "孙惠敏");
  EXPECT_EQ(info["registration"]["code"], open["code"]);
  // The patient part of an update is written as well, not just the registration.
  EXPECT_EQ(info["patient"]["mobile"], "13912340000");

  // Ids in the path are digits of a registration of the caller's institution.
  for (const char* path :
       {"/cancel/abc", "/cancel/1%20OR%201=1", "/cancel/-1", "/cancel/99999999999999999999"})
    EXPECT_EQ(post(kRegistrations + path, json(), desk_)["message"], "挂号编号错误") << path;
  EXPECT_EQ(get(kRegistrations + "/1x", desk_)["message"], "挂号编号错误");
  // A well-formed id of another institution's registration is answered as not found, and the row
  // must still be waiting afterwards.
  Headers hospital = as("liuxr", "3");
  EXPECT_EQ(post(kRegistrations + "/cancel/" + std::to_string(open["id"].get<std::int64_t>()), json(),
                 hospital)["code"],
            404);
  EXPECT_EQ(sqlite("SELECT status FROM registrations WHERE id = ?", {open["id"].get<std::int64_t>()}), "0");
}

TEST_F(Registrations, PageFiltersAndTheDoctorsQueue) {
  json byWang = saved(form());
  json bySun = saved(form({{"departmentId", department("中医科")}, {"doctorId", userId("sunhm")}}));
  json cancelled = saved(form());
  cancel(cancelled);
  const std::string name = sqlite("SELECT name FROM patients WHERE id = ?", {patientId_});
  const std::string wang = byWang["code"], sun = bySun["code"], off = cancelled["code"];
  const std::string sunId = std::to_string(userId("sunhm"));
  // The day comes from the server's own createdAt, cut to its first ten characters, so the filters
  // use the same calendar as the rows.
  const std::string today = byWang["createdAt"].get<std::string>().substr(0, 10);

  using Codes = std::vector<std::string>;
  // The page lists the newest first and keeps cancelled registrations.
  EXPECT_EQ(codes(""), (Codes{off, sun, wang}));
  // The doctorId filter takes two kinds of value: digits select by id, other text searches the
  // name.
  EXPECT_EQ(codes("?doctorId=" + sunId), Codes{sun});
  EXPECT_EQ(codes("?doctorId=%E7%8E%8B"), (Codes{off, wang}));  // "王": a part of the name
  EXPECT_EQ(codes("?departmentId=" + std::to_string(department("中医科"))), Codes{sun});
  EXPECT_EQ(codes("?code=" + wang), Codes{wang});
  // A date without a time as endTime includes that whole day; otherwise the same date at both ends
  // would miss these rows.
  EXPECT_EQ(codes("?startTime=" + today + "&endTime=" + today).size(), 3u);
  EXPECT_TRUE(codes("?endTime=2000-01-01").empty());
  EXPECT_TRUE(codes("?startClinicTime=" + today).empty());  // nobody has been received yet
  // Three rows at two a page leave one for page 2, while the total still counts all three.
  json paged = get(kRegistrations + "/page?pageNum=2&pageSize=2", desk_)["result"];
  EXPECT_EQ(paged["total"], 3);
  EXPECT_EQ(paged["list"].size(), 1u);
  EXPECT_EQ(get(kRegistrations + "/page?startTime=yesterday", desk_)["code"], 400);

  // The queue: the day's registrations in the order they came, a status kept when asked for.
  const std::string day = "?startTime=" + today + "%2000:00:00&endTime=" + today + "%2023:59:58";
  // The same three rows as the page, in the opposite order. With no status given, the cancelled
  // one is in the queue too.
  EXPECT_EQ(codes(day, "/list"), (Codes{wang, sun, off}));
  EXPECT_EQ(codes(day + "&status=0", "/list"), (Codes{wang, sun}));
  json row = get(kRegistrations + "/list" + day + "&status=0", desk_)["result"][0];
  EXPECT_EQ(row["patient"]["name"], name);
  EXPECT_EQ(row["department"]["departmentName"], "内科");
  EXPECT_EQ(row["doctor"]["id"], userId("wangjg"));
  EXPECT_EQ(get(kRegistrations + "/list?status=9", desk_)["code"], 400);
}

TEST_F(Registrations, TheCashiersRegistrationOpensAnEmptyBillForTheCaller) {
  Headers cashier = as("liuxr", "1");
  // The body has no department and no fee, and it names a doctor who is not the caller. The checks
  // below show the server filling in the first two and overriding the third.
  json body = {{"patient", {{"id", patientId_}}},
               {"registration",
                {{"type", 2},
                 {"source", 2},
                 {"clinicType", "普通门诊"},
                 {"paymentType", "1"},
                 {"doctorId", userId("wangjg")},
                 {"mdtrt_cert_type", "02"},
                 {"mdtrt_cert_no", "610102196505123418"}}}};
  json r = post("/charge-api/v1/charge/store", body, cashier);
  ASSERT_EQ(r["code"], 200) << r.dump();
  // A reference into r, as reg is below, so r has to stay unchanged while they are in use.
  const json& bill = r["result"];
  EXPECT_TRUE(std::regex_match(bill["code"].get<std::string>(), std::regex(R"(SF\d{14})"))) << bill["code"];
  EXPECT_EQ(bill["status"], 1);
  const json& reg = bill["registration"];
  EXPECT_EQ(reg["source"], 2);
  EXPECT_EQ(reg["type"], 2);
  EXPECT_EQ(reg["status"], 0);
  EXPECT_EQ(reg["doctor"]["id"], userId("liuxr"));  // the caller, whatever the body says
  EXPECT_EQ(reg["department"]["departmentName"], "收费处");
  EXPECT_EQ(reg["registrationFee"], "0.00");
  const std::string id = std::to_string(bill["id"].get<std::int64_t>());
  // The columns are joined into one text to compare them at once: status 1, source 2, the patient,
  // the new registration and a total of 0. A NULL in any of them would make the whole text NULL
  // and fail the comparison.
  EXPECT_EQ(sqlite("SELECT status || '/' || source || '/' || patient_id || '/' || registration_id || '/' || "
                   "total_price FROM charges WHERE id = ?",
                   {std::stoll(id)}),
            "1/2/" + std::to_string(patientId_) + "/" + std::to_string(reg["id"].get<std::int64_t>()) + "/0");

  // A walk-in without an archive gets one.
  json walkIn = body;
  // Replacing the patient drops the stored id, as in the first test, but this route also demands
  // an ID number before it files the archive.
  walkIn["patient"] = {{"name", "郑可"}, {"gender", 2}, {"mobile", "13800138000"}, {"allergicHistory", "无"}};
  // The dialog asks the ID number of a walk-in; the server asks it too.
  EXPECT_EQ(post("/charge-api/v1/charge/store", walkIn, cashier)["message"], "请输入身份证号");
  walkIn["patient"]["idCard"] = "330106199001011226";
  json w = post("/charge-api/v1/charge/store", walkIn, cashier);
  ASSERT_EQ(w["code"], 200) << w.dump();
  const json& walkInPatient = w["result"]["registration"]["patient"];
  EXPECT_EQ(walkInPatient["name"], "郑可");
  // The bill must point at the archive just created, not at the patient of the earlier body.
  EXPECT_EQ(sqlite("SELECT patient_id FROM charges WHERE id = ?", {w["result"]["id"].get<std::int64_t>()}),
            std::to_string(walkInPatient["id"].get<std::int64_t>()));

  // The doctor station's quick registration goes through the save, under its own doctor too.
  json station = body;
  station["registration"]["source"] = 1;
  station["registration"]["departmentId"] = department("内科");
  // The body still names another doctor, and the answer must name the caller. No fee is sent
  // either, which this kind of registration allows.
  json s = save(station, as("sunhm", "1"));
  ASSERT_EQ(s["code"], 200) << s.dump();
  EXPECT_EQ(s["result"]["doctor"]["id"], userId("sunhm"));
  station["registration"].erase("departmentId");
  EXPECT_EQ(save(station, desk_)["message"], "请选择科室");
  // The untouched body has source 2, which the plain save turns away, so a cashier's registration
  // can't come into being without its bill.
  EXPECT_EQ(save(body, desk_)["message"], "收费处登记请通过收费登记办理");

  // A refused one leaves no registration and no bill behind.
  const std::int64_t regs = count("registrations"), bills = count("charges");
  body["registration"]["clinicType"] = "夜间门诊";
  EXPECT_EQ(post("/charge-api/v1/charge/store", body, cashier)["message"], "门诊类型不正确");
  // A valid clinic type is put back so that the unknown patient id is the one thing wrong and the
  // 404 can be laid to it.
  body["registration"]["clinicType"] = "急诊";
  body["patient"]["id"] = 99999999;
  EXPECT_EQ(post("/charge-api/v1/charge/store", body, cashier)["code"], 404);
  EXPECT_EQ(count("registrations"), regs);
  EXPECT_EQ(count("charges"), bills);
}

}  // namespace

// The ward and admission areas over real HTTP against the seeded demo hospital (institution 3):
// who may write, the literal paths beside the id captures, rooms saved with their beds, stays
// numbered by the server, the list's statistics and the deposit account with its refunds.
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "common/envelope.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/inpatient-api/v1/inpatient";

class Inpatient : public bustest::BusinessServer {
 protected:
  std::string one(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    return sqlite(sql, args);
  }
  std::int64_t dept(const std::string& code) {
    return number(
        "SELECT id FROM docs WHERE kind = 'department' AND store_id = 3 AND "
        "json_extract(body, '$.departmentCode') = ?",
        {code});
  }
  std::int64_t wardId(const std::string& name) {
    return number("SELECT id FROM wards WHERE name = ?", {name});
  }
  // A new archive of the hospital, with an 18-character identity card number.
  std::int64_t newPatient(const Headers& h, const std::string& name, const std::string& idCard) {
    json r = post(
        "/outpatient-api/v1/patient/save",
        {{"name", name}, {"mobile", "13800138000"}, {"idType", "01"}, {"idCard", idCard}, {"gender", 1}}, h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"]["id"].get<std::int64_t>();
  }
  // The admission dialog's body for the patient, in internal medicine's first ward.
  json admissionBody(std::int64_t patientId) {
    return {{"patientId", std::to_string(patientId)},
            {"paymentType", "310"},
            {"deptId", std::to_string(dept("NK"))},
            {"wardId", std::to_string(wardId("内科一病区"))},
            {"admissionDate", "2026-12-01 08:30:00"},
            {"admissionStatus", "1"},
            {"admissionType", "1"},
            {"inpatientStatus", 1},
            {"diagnosisType", "1"},
            {"relatedDiagJson", R"([{"diagnoseCode":"J18.900","diagnoseName":"肺炎"}])"}};
  }
  // The admission list's first page of ten under the filter.
  json listed(json filter, const Headers& h) {
    filter["pageNum"] = 1;
    filter["pageSize"] = 10;
    json r = post(kApi + "/inpatientAdmission/page", filter, h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  }
  json account(std::int64_t stay, const Headers& h) {
    json r = get(kApi + "/inpatientPrepayAccount/" + std::to_string(stay), h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  }
  json deposit(std::int64_t stay, const json& amount, int changeType, const Headers& h) {
    return post(kApi + "/inpatientPrepayRecord/save",
                {{"inpatientAdmissionId", stay},
                 {"amount", amount},
                 {"changeType", std::to_string(changeType)},
                 {"type", std::to_string(changeType)},
                 {"payType", "1"},
                 {"printReceipt", 1}},
                h);
  }
};

// Ward and room writes open with the ward page's grant, stays and deposits with the admission
// page's: the pharmacist's role has neither; the nurse's inpatient menus open both.
TEST_F(Inpatient, WritesNeedTheirPagesGrant) {
  Headers cashier = as("zhanghaifeng", "3");
  Headers nurse = as("lixm", "3");
  const json ward = {{"name", "新病区"},
                     {"building", "住院部D栋"},
                     {"floors", R"(["1"])"},
                     {"relatedDeptIds", json::array({std::to_string(dept("NK"))})}};
  for (const char* path : {"/ward/save", "/ward/update", "/wardRoom/save", "/wardRoom/update",
                           "/wardRoom/delete", "/inpatientAdmission/save", "/inpatientAdmission/update",
                           "/inpatientAdmission/delete", "/inpatientPrepayRecord/save"}) {
    json r = post(kApi + path, ward, cashier);
    EXPECT_EQ(r["code"], 403) << path << r.dump();
    EXPECT_EQ(r["message"], "无权操作") << path;
  }
  EXPECT_EQ(one("SELECT count(*) FROM wards WHERE name = '新病区'"), "0");
  json saved = post(kApi + "/ward/save", ward, nurse);
  EXPECT_EQ(saved["code"], 200) << saved.dump();
  // Reading the wards is every user's: the stations and the pharmacy list them.
  EXPECT_EQ(get(kApi + "/ward/list", cashier)["code"], 200);
}

// Each literal path answers its own handler, not the id capture registered beside it.
TEST_F(Inpatient, LiteralPathsAreNotTakenForIds) {
  Headers h = as("admin", "3");
  const std::string ward = std::to_string(wardId("内科一病区"));
  json rooms = get(kApi + "/wardRoom/page?pageNum=1&pageSize=10&wardId=" + ward, h);
  ASSERT_EQ(rooms["code"], 200) << rooms.dump();
  EXPECT_EQ(rooms["result"]["total"], 3);
  const std::int64_t room = rooms["result"]["list"][0]["id"];
  json detail = get(kApi + "/wardRoom/" + std::to_string(room), h);
  ASSERT_EQ(detail["code"], 200) << detail.dump();
  EXPECT_EQ(detail["result"]["roomNo"], "A301");
  EXPECT_EQ(detail["result"]["inpatientWardBedModelList"].size(), 4u);
  EXPECT_EQ(get(kApi + "/wardRoom/abc", h)["message"], "病房编号错误");

  struct Case {
    std::string method, path;
    json body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"GET", "/ward/page?pageNum=1&pageSize=10", nullptr, "操作成功"},
      {"GET", "/ward/list?status=1", nullptr, "操作成功"},
      {"POST", "/ward/save", json::object(), "请输入病区名称"},
      {"POST", "/ward/update", json::object(), "请选择病区"},
      {"POST", "/wardRoom/save", json::object(), "请选择病区"},
      {"POST", "/wardRoom/update", json::object(), "请选择病房"},
      {"POST", "/wardRoom/delete", json::array(), "请选择病房"},
      {"GET", "/wardBed/page?roomId=" + std::to_string(room), nullptr, "操作成功"},
      {"POST", "/inpatientAdmission/page", json::object(), "操作成功"},
      {"POST", "/inpatientAdmission/save", json::object(), "请选择患者"},
      {"POST", "/inpatientAdmission/update", json::object(), "请选择住院登记"},
      {"POST", "/inpatientAdmission/delete", json::object(), "请选择住院登记"},
      {"POST", "/inpatientPrepayRecord/save", json::object(), "请选择住院登记"},
  };
  for (const auto& c : cases) {
    json r = c.method == "GET" ? get(kApi + c.path, h) : post(kApi + c.path, c.body, h);
    EXPECT_EQ(r["message"], c.message) << c.method << " " << c.path << " " << r.dump();
  }
  json beds = get(kApi + "/wardBed/page?roomId=" + std::to_string(room) + "&bedNo=0", h)["result"];
  EXPECT_EQ(beds["total"], 4);
  EXPECT_EQ(beds["list"][0]["wardName"], "内科一病区");
  EXPECT_EQ(beds["list"][0]["status"], 1);  // taken by 林秀英's stay
}

// A ward is answered with its floors as JSON text, its departments as texts with their names and
// its counted beds; it needs a floor and a department of the institution; the list honours status.
TEST_F(Inpatient, WardsKeepFloorsDepartmentsAndStatus) {
  Headers h = as("admin", "3");
  const std::string nk = std::to_string(dept("NK")), wk = std::to_string(dept("WK"));
  json saved = post(kApi + "/ward/save",
                    {{"name", "综合病区"},
                     {"status", "1"},
                     {"building", "住院部D栋"},
                     {"floors", json::array({2, 3})},
                     {"relatedDeptIds", "[" + nk + "," + wk + "]"},
                     {"remark", "试运行"}},
                    h);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::int64_t id = saved["result"]["id"];
  json list = get(kApi + "/ward/list", h)["result"];
  json mine;
  for (const auto& w : list)
    if (w["id"] == id) mine = w;
  ASSERT_TRUE(mine.is_object()) << list.dump();
  EXPECT_EQ(mine["floors"], R"(["2","3"])");
  EXPECT_EQ(mine["relatedDeptIds"], json::array({nk, wk}));
  EXPECT_EQ(mine["relatedDepts"][1]["departmentName"], "外科");
  EXPECT_EQ(mine["status"], "1");
  EXPECT_EQ(mine["bedNum"], 0);
  json page = get(kApi + "/ward/page?pageNum=1&pageSize=10", h)["result"];
  EXPECT_EQ(page["list"][0]["bedNum"], 9);  // 内科一病区: 4 + 2 + 3

  const std::int64_t all = static_cast<std::int64_t>(list.size());
  EXPECT_EQ(get(kApi + "/ward/list?status=1", h)["result"].size(), static_cast<std::size_t>(all - 1));
  EXPECT_EQ(get(kApi + "/ward/list?status=0", h)["result"][0]["name"], "康复病区（筹）");

  const std::string clinicDept =
      one("SELECT id FROM docs WHERE kind = 'department' AND store_id = 1 LIMIT 1");
  const std::vector<std::pair<json, std::string>> refusals = {
      {{{"name", "A"}, {"building", "B"}, {"floors", "[]"}, {"relatedDeptIds", json::array({nk})}},
       "请输入楼层"},
      {{{"name", "A"}, {"building", "B"}, {"floors", "[1]"}, {"relatedDeptIds", json::array()}},
       "请选择科室"},
      {{{"name", "A"}, {"building", "B"}, {"floors", "[1]"}, {"relatedDeptIds", json::array({clinicDept})}},
       "科室不属于当前机构"},
      {{{"name", "A"}, {"building", ""}, {"floors", "[1]"}, {"relatedDeptIds", json::array({nk})}},
       "请输入楼宇名称"},
      {{{"id", 999999},
        {"name", "A"},
        {"building", "B"},
        {"floors", "[1]"},
        {"relatedDeptIds", json::array({nk})}},
       "病区不存在"},
  };
  for (const auto& [body, message] : refusals) {
    json r = post(kApi + (body.contains("id") ? "/ward/update" : "/ward/save"), body, h);
    EXPECT_EQ(r["message"], message) << body.dump() << r.dump();
  }
}

// A room is saved whole with its beds: kept beds keep their ids (two may swap numbers), new ones
// are made, and a taken bed is neither removed nor moved to another ward, nor its room deleted.
TEST_F(Inpatient, RoomsAreSavedWithTheirBeds) {
  Headers h = as("admin", "3");
  const std::int64_t ward = wardId("外科病区");
  const json room = {{"wardId", std::to_string(ward)},
                     {"wardName", "外科病区"},
                     {"building", "住院部B栋"},
                     {"floor", "2"},
                     {"roomNo", "B203"},
                     {"roomType", "1"},
                     {"inpatientWardBedModelList",
                      json::array({{{"tempId", "1765900000000"}, {"bedNo", "06"}, {"status", 0}},
                                   {{"tempId", "1765900000001"}, {"bedNo", "07"}, {"status", 1}}})}};
  const std::vector<std::pair<std::function<void(json&)>, std::string>> refusals = {
      {[](json& r) { r["inpatientWardBedModelList"] = json::array(); }, "请先生成床位"},
      {[](json& r) { r["inpatientWardBedModelList"][1]["bedNo"] = "06"; }, "床位号重复"},
      {[](json& r) { r["floor"] = "3"; }, "楼层不属于该病区"},
      {[](json& r) { r["roomType"] = "99"; }, "房间类型不正确"},
      {[](json& r) { r["roomNo"] = ""; }, "请输入病房号"},
      {[](json& r) { r["roomNo"] = "  "; }, "请输入病房号"},
      {[](json& r) { r["roomNo"] = " B201 "; }, "该病区已有病房B201"},
      {[](json& r) { r["inpatientWardBedModelList"][1]["bedNo"] = " "; }, "第2行，请输入床位号"},
      {[](json& r) {
         r["inpatientWardBedModelList"][0]["bedNo"] = "09";
         r["inpatientWardBedModelList"][1]["bedNo"] = "09 ";
       },
       "床位号重复"},
  };
  for (const auto& [change, message] : refusals) {
    json body = room;
    change(body);
    EXPECT_EQ(post(kApi + "/wardRoom/save", body, h)["message"], message) << body.dump();
  }
  json saved = post(kApi + "/wardRoom/save", room, h);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::string id = std::to_string(saved["result"]["id"].get<std::int64_t>());
  json stored = get(kApi + "/wardRoom/" + id, h)["result"];
  ASSERT_EQ(stored["inpatientWardBedModelList"].size(), 2u);
  EXPECT_EQ(stored["bedNum"], 2);
  EXPECT_EQ(stored["inpatientWardBedModelList"][1]["status"], 0);  // a new bed is free whatever is sent
  const std::int64_t bed6 = stored["inpatientWardBedModelList"][0]["id"],
                     bed7 = stored["inpatientWardBedModelList"][1]["id"];

  json change = stored;
  change["inpatientWardBedModelList"] = json::array({{{"id", bed6}, {"bedNo", "07"}},
                                                     {{"id", bed7}, {"bedNo", "06"}},
                                                     {{"tempId", "1765900000002"}, {"bedNo", "08"}}});
  json updated = post(kApi + "/wardRoom/update", change, h);
  ASSERT_EQ(updated["code"], 200) << updated.dump();
  json after = get(kApi + "/wardRoom/" + id, h)["result"]["inpatientWardBedModelList"];
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0]["id"], bed6);
  EXPECT_EQ(after[0]["bedNo"], "07");
  EXPECT_EQ(after[1]["bedNo"], "06");

  // B201 holds 罗鹏's taken bed 02.
  const std::int64_t b201 = number("SELECT id FROM ward_rooms WHERE room_no = 'B201'");
  json b = get(kApi + "/wardRoom/" + std::to_string(b201), h)["result"];
  json without = b;
  without["inpatientWardBedModelList"].erase(1);
  EXPECT_EQ(post(kApi + "/wardRoom/update", without, h)["message"], "床位02已占用，不能移除");
  json renamed = b;
  renamed["inpatientWardBedModelList"][1]["bedNo"] = "12";
  EXPECT_EQ(post(kApi + "/wardRoom/update", renamed, h)["message"], "床位02已占用，不能修改床位号");
  json moved = b;
  moved["wardId"] = std::to_string(wardId("内科一病区"));
  moved["floor"] = "3";
  EXPECT_EQ(post(kApi + "/wardRoom/update", moved, h)["message"], "床位02已占用，不能更换病区");
  json foreign = b;
  foreign["inpatientWardBedModelList"][0]["id"] = bed6;
  EXPECT_EQ(post(kApi + "/wardRoom/update", foreign, h)["message"], "床位不属于该病房");
  EXPECT_EQ(post(kApi + "/wardRoom/delete", json::array({b201}), h)["message"], "床位02已占用，不能删除病房");
  EXPECT_EQ(number("SELECT count(*) FROM ward_beds WHERE room_id = ?", {b201}), 3);

  json deleted = post(kApi + "/wardRoom/delete", json::array({std::stoll(id)}), h);
  EXPECT_EQ(deleted["code"], 200) << deleted.dump();
  EXPECT_EQ(number("SELECT count(*) FROM ward_beds WHERE room_id = ?", {std::stoll(id)}), 0);
}

// The first save numbers the stay; numbers of saves sent at once are all different. The dialog's
// checks, a second stay in hospital and the locks of a numbered or bedded stay are refused.
TEST_F(Inpatient, StaysAreNumberedCheckedAndLocked) {
  Headers h = as("admin", "3");
  constexpr int kThreads = 6, kEach = 3;
  std::vector<std::int64_t> patients;
  patients.reserve(static_cast<std::size_t>(kThreads) * kEach);
  for (int i = 0; i < kThreads * kEach; ++i)
    patients.push_back(
        newPatient(h, "并发" + std::to_string(i), "33010519900101" + std::to_string(1000 + i)));
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        json r = post(kApi + "/inpatientAdmission/save", admissionBody(patients[t * kEach + i]), h);
        got[t].push_back(r["code"] == 200 ? r["result"]["inpatientNo"].get<std::string>() : r.dump());
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> numbers;
  for (const auto& list : got)
    for (const auto& n : list) {
      EXPECT_EQ(n.rfind("ZY", 0), 0u) << n;
      numbers.insert(n);
    }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kThreads * kEach));

  json twice = post(kApi + "/inpatientAdmission/save", admissionBody(patients[0]), h);
  EXPECT_EQ(twice["message"], "该患者已在院，不能重复办理入院");

  const std::int64_t fresh = newPatient(h, "新入院", "33010519900101200X");
  const std::int64_t oldCard = number("SELECT id FROM patients WHERE id_card = '330105790919155'");
  const std::int64_t noCard = number("SELECT id FROM patients WHERE name = '谢婷婷'");
  const std::string nurse = std::to_string(userId("lixm")), doctor = std::to_string(userId("wangjg"));
  const std::vector<std::pair<std::function<void(json&)>, std::string>> refusals = {
      {[](json& b) { b.erase("patientId"); }, "请选择患者"},
      {[&](json& b) { b["patientId"] = noCard; }, "请输入身份证号"},
      {[&](json& b) { b["patientId"] = oldCard; }, "请输入正确的身份证号"},
      {[](json& b) { b["paymentType"] = ""; }, "请选择付费类型"},
      {[](json& b) { b.erase("deptId"); }, "请选择入院科室"},
      {[](json& b) { b["admissionDate"] = ""; }, "请选择入院时间"},
      {[](json& b) { b["admissionDate"] = "2026-02-30 08:00:00"; }, "入院时间格式不正确"},
      {[](json& b) { b["admissionType"] = ""; }, "请选择入院类型"},
      {[](json& b) { b["admissionStatus"] = ""; }, "请选择入院状态"},
      {[&](json& b) { b["wardId"] = std::to_string(wardId("外科病区")); }, "入院病区不属于该入院科室"},
      {[&](json& b) { b["outpatientDoctorId"] = nurse; }, "门诊医生不是本机构的医生"},
  };
  for (const auto& [change, message] : refusals) {
    json body = admissionBody(fresh);
    change(body);
    EXPECT_EQ(post(kApi + "/inpatientAdmission/save", body, h)["message"], message) << body.dump();
  }
  json body = admissionBody(fresh);
  body["outpatientDoctorId"] = doctor;
  json saved = post(kApi + "/inpatientAdmission/save", body, h);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::int64_t id = saved["result"]["id"];
  json stay = get(kApi + "/inpatientAdmission/" + std::to_string(id), h)["result"];
  EXPECT_EQ(stay["inpatientStatus"], 1);
  EXPECT_EQ(stay["relatedDiag"], "J18.900肺炎");
  EXPECT_EQ(stay["patientDetail"]["idCard"], "33010519900101200X");

  // Numbered: department, ward, time and condition stay; the rest changes.
  stay["admissionDate"] = "2026-12-02 08:30:00";
  EXPECT_EQ(post(kApi + "/inpatientAdmission/update", stay, h)["message"], "已生成住院号，不能修改入院时间");
  stay["admissionDate"] = "2026-12-01 08:30:00";
  stay["contactName"] = "家属";
  stay["paymentType"] = "390";
  EXPECT_EQ(post(kApi + "/inpatientAdmission/update", stay, h)["code"], 200);
  // A bed assigned (bedStatus 2): the payment type and the route stay.
  json bedded =
      get(kApi + "/inpatientAdmission/" + std::to_string(stayOf("330105198511119915")), h)["result"];
  bedded["paymentType"] = "07";
  EXPECT_EQ(post(kApi + "/inpatientAdmission/update", bedded, h)["message"], "已分床，不能修改付费类型");

  // 登记 completes a pending stay: numbered, in hospital. Only a pending stay is deleted.
  const std::int64_t pending = stayOf("330105198012121366");
  json p = get(kApi + "/inpatientAdmission/" + std::to_string(pending), h)["result"];
  EXPECT_EQ(p["inpatientNo"], "");
  EXPECT_EQ(post(kApi + "/inpatientAdmission/delete", {{"id", id}}, h)["message"],
            "仅待确认的住院登记可以删除");
  json registered = post(kApi + "/inpatientAdmission/update", p, h);
  ASSERT_EQ(registered["code"], 200) << registered.dump();
  p = get(kApi + "/inpatientAdmission/" + std::to_string(pending), h)["result"];
  EXPECT_EQ(p["inpatientStatus"], 1);
  EXPECT_EQ(p["inpatientNo"].get<std::string>().rfind("ZY", 0), 0u);
  const std::int64_t other = stayOf("330105196301221443");
  EXPECT_EQ(post(kApi + "/inpatientAdmission/delete", {{"id", other}}, h)["code"], 200);
  EXPECT_EQ(one("SELECT count(*) FROM admissions WHERE id = ?", {other}), "0");
}

// The list's six statistics over its filter, from the kept sums and from a scan alike, and each
// row's days in hospital counted from the admission day to today or to the discharge day.
TEST_F(Inpatient, ListStatisticsAndHospitalDays) {
  Headers h = as("admin", "3");
  auto page = [&](json filter) { return listed(std::move(filter), h); };
  // In hospital: 林秀英 (女), 罗鹏, 梁志强, 宋建平, 钱国强; deposits 1000 + 1000 + 2000 + 3000 + 200
  // (the discharged stay's 500 less its refund of 300); used 400 + 1000 + 140 + 200.
  json all = page(json::object());
  EXPECT_EQ(all["total"], 8);
  EXPECT_EQ(all["list"].size(), 8u);
  // The paging travels in the body with the filters.
  json second = post(kApi + "/inpatientAdmission/page", {{"pageNum", 2}, {"pageSize", 5}}, h)["result"];
  EXPECT_EQ(second["total"], 8);
  ASSERT_EQ(second["list"].size(), 3u);
  EXPECT_EQ(second["list"][1]["id"], all["list"][6]["id"]);
  EXPECT_EQ(all["inPatientCount"], 5);
  EXPECT_EQ(all["maleCount"], 4);
  EXPECT_EQ(all["femaleCount"], 1);
  EXPECT_EQ(all["totalPrepayAmount"], 7200);
  EXPECT_EQ(all["totalUsedAmount"], 1740);
  EXPECT_EQ(all["totalBalance"], 5460);
  // A date range that holds every stay goes past the kept sums and must agree with them.
  json scanned = page({{"startDate", "2000-01-01"}, {"endDate", "2099-12-31"}});
  for (const char* k : {"total", "inPatientCount", "maleCount", "femaleCount", "totalPrepayAmount",
                        "totalUsedAmount", "totalBalance"})
    EXPECT_EQ(scanned[k], all[k]) << k;

  json surgery = page({{"deptId", std::to_string(dept("WK"))}, {"inpatientStatus", "1"}});
  EXPECT_EQ(surgery["total"], 1);
  EXPECT_EQ(surgery["maleCount"], 1);
  EXPECT_EQ(surgery["list"][0]["patientName"], "罗鹏");
  EXPECT_EQ(surgery["list"][0]["totalAmount"], 1000);
  EXPECT_EQ(surgery["list"][0]["balanceAmount"], 0);
  EXPECT_EQ(surgery["list"][0]["bedNo"], "02");
  EXPECT_EQ(surgery["list"][0]["prepayStatus"], 1);
  json byName = page({{"condition", "林秀"}});
  ASSERT_EQ(byName["total"], 1);
  EXPECT_EQ(byName["list"][0]["hospitalDays"], 7);  // admitted six days ago: today is the seventh day
  EXPECT_EQ(byName["femaleCount"], 1);
  json discharged = page({{"inpatientStatus", 2}});
  ASSERT_EQ(discharged["total"], 1);
  EXPECT_EQ(discharged["list"][0]["hospitalDays"], 5);  // twelve to eight days ago, both counted
  EXPECT_EQ(discharged["list"][0]["prepayStatus"], 3);
  EXPECT_EQ(discharged["inPatientCount"], 0);
  EXPECT_EQ(page({{"inpatientNo", ""}, {"condition", "没有这个人"}})["total"], 0);
  // A keyword is the start of a number (typed in either case) or of a name, as the front desk's
  // patient search takes it.
  const std::int64_t lin = stayOf("330106194510108824");
  const std::string linNo = one("SELECT inpatient_no FROM admissions WHERE id = ?", {lin});
  json byNumber = page({{"condition", linNo}});
  ASSERT_EQ(byNumber["total"], 1);
  EXPECT_EQ(byNumber["list"][0]["id"], lin);
  EXPECT_EQ(byNumber["femaleCount"], 1);
  EXPECT_EQ(page({{"condition", "zy"}})["total"],
            number("SELECT count(*) FROM admissions WHERE store_id = 3 AND inpatient_no IS NOT NULL"));
  EXPECT_EQ(page({{"condition", "秀英"}})["total"], 0);
  // The page is written as dump writes it.
  svctest::HttpResult raw = svctest::http(server_->port(), "POST", kApi + "/inpatientAdmission/page",
                                          json{{"pageNum", 1}, {"pageSize", 10}}.dump(), h);
  EXPECT_EQ(json::parse(raw.body).dump(), raw.body);

  // A deposit moves the kept sums with it, and a keyword's statistics kept before it.
  const std::int64_t song = stayOf("330105197003031252");
  EXPECT_EQ(page({{"condition", "宋建平"}})["totalPrepayAmount"], 0);
  EXPECT_EQ(deposit(song, 50, 0, h)["code"], 200);
  EXPECT_EQ(page(json::object())["totalPrepayAmount"], 7250);
  json songPage = page({{"condition", "宋建平"}});
  EXPECT_EQ(songPage["totalPrepayAmount"], 50);
  EXPECT_EQ(songPage["list"][0]["prepayStatus"], 1);
  // A new name finds the stay, the old one no longer.
  sqlite("UPDATE patients SET name = '宋建华' WHERE id_card = '330105197003031252'");
  EXPECT_EQ(page({{"condition", "宋建平"}})["total"], 0);
  EXPECT_EQ(page({{"condition", "宋建华"}})["total"], 1);

  // Texts that need escaping, and one that is no UTF-8, are written as dump writes them.
  sqlite("UPDATE admissions SET body = json_set(body, '$.contactName', ?) WHERE id = ?",
         {std::string("引\"号\\斜\n行\x01\t"), lin});
  sqlite("UPDATE wards SET name = 'A' || CAST(x'ff' AS TEXT) WHERE name = '内科一病区'");
  raw = svctest::http(server_->port(), "POST", kApi + "/inpatientAdmission/page",
                      json{{"pageNum", 1}, {"pageSize", 10}, {"condition", linNo}}.dump(), h);
  json escaped = json::parse(raw.body);
  EXPECT_EQ(escaped.dump(), raw.body);
  EXPECT_EQ(escaped["result"]["list"][0]["contactName"], "引\"号\\斜\n行\x01\t");
  EXPECT_EQ(escaped["result"]["list"][0]["wardName"], "A\xEF\xBF\xBD");
}

// A number prefix most stays share ("ZY") is summed as the filter's group totals less the stays
// numbered otherwise, beside the stays its archives' names find: the same statistics and rows as
// the stays summed one by one (a date range holding every stay).
TEST_F(Inpatient, ACommonNumberPrefixCountsAsItsStaysSummed) {
  server_.reset();
  ASSERT_EQ(svctest::runCommand(bustest::kBinary,
                                {"--data", dir_.string(), "--fill-inpatient", "2500", "3000", "3000"}),
            0);
  start();
  const std::string store =
      one("SELECT store_id FROM admissions GROUP BY store_id ORDER BY count(*) DESC LIMIT 1");
  Headers h = as("admin", store);
  auto page = [&](json filter) { return listed(std::move(filter), h); };
  const std::int64_t numbered =
      number("SELECT count(*) FROM admissions WHERE store_id = ? AND inpatient_no LIKE 'ZY%'", {store});
  ASSERT_GT(numbered, 2000);
  // A pending stay (no number yet) whose archive's name starts with the keyword.
  sqlite(
      "UPDATE patients SET name = 'ZY测试' WHERE id = (SELECT patient_id FROM admissions WHERE store_id = ? "
      "AND inpatient_no IS NULL LIMIT 1)",
      {store});
  EXPECT_EQ(page({{"condition", "ZY"}})["total"], numbered + 1);
  for (const json& filter : {json{{"condition", "ZY"}}, json{{"condition", "zy"}, {"inpatientStatus", 1}},
                             json{{"condition", "ZY"}, {"paymentType", "390"}}, json{{"condition", "ZY2"}}}) {
    json common = page(filter);
    json all = filter;
    all["startDate"] = "2000-01-01";
    all["endDate"] = "2099-12-31";
    json summed = page(all);
    for (const char* k : {"total", "inPatientCount", "maleCount", "femaleCount", "totalPrepayAmount",
                          "totalUsedAmount", "totalBalance"})
      EXPECT_EQ(common[k], summed[k]) << filter.dump() << " " << k;
    EXPECT_EQ(common["list"], summed["list"]) << filter.dump();
  }
  // A deep page starts at the kept mark before it: its stays are those of the list's order at its
  // place, before and after a deposit, for a page size that does not divide the marks' stride.
  const std::string stays =
      "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE a.store_id = " + store;
  for (const auto& [filter, where] : std::vector<std::pair<json, std::string>>{
           {json::object(), "1"},
           {{{"inpatientStatus", 2}}, "a.inpatient_status = 2"},
           {{{"condition", "ZY"}}, "a.inpatient_no LIKE 'ZY%' OR p.name = 'ZY测试'"}}) {
    for (const std::int64_t pageNum : {29, 30, 58, 200, 357}) {
      json body = filter;
      body["pageNum"] = pageNum;
      body["pageSize"] = 7;
      const json r = post(kApi + "/inpatientAdmission/page", body, h);
      std::string ids;
      for (const json& row : r["result"]["list"])
        ids += (ids.empty() ? "" : ",") + std::to_string(row["id"].get<std::int64_t>());
      std::string ordered = "SELECT coalesce(group_concat(id), '') FROM (" + stays;
      ordered += " AND (" + where + ") ORDER BY a.admission_date DESC, a.id DESC LIMIT 7 OFFSET ";
      ordered += std::to_string((pageNum - 1) * 7) + ")";
      EXPECT_EQ(ids, one(ordered)) << body.dump();
    }
    if (filter.empty()) {
      EXPECT_EQ(deposit(number(stays + " AND a.inpatient_status = 1"), 5, 0, h)["code"], 200);
    }
  }
}

// Deposits in fen by the logged-in user; the refund is held to what can be paid back, recomputed in
// the write, so of two refunds of the whole amount sent at once one is refused.
TEST_F(Inpatient, DepositsAndRefundsAreExact) {
  Headers h = as("admin", "3");
  const std::int64_t lin = stayOf("330106194510108824");
  json a = account(lin, h);
  EXPECT_EQ(a["totalAmount"], 1000);
  EXPECT_EQ(a["usedAmount"], 400);
  EXPECT_EQ(a["estimatedAmount"], 400);
  EXPECT_EQ(a["balanceAmount"], 600);
  EXPECT_EQ(a["hospitalDays"], 7);
  EXPECT_EQ(a["inpatientPrepayRecordModels"].size(), 1u);
  // The list's statistics of the stay, kept from here until a write of the stay.
  auto linListed = [&] { return listed({{"condition", "林秀英"}}, h); };
  EXPECT_EQ(linListed()["totalPrepayAmount"], 1000);

  const std::vector<std::pair<json, std::string>> refused = {
      {0, "预交金额必须大于0"},
      {"-5", "预交金额必须大于0"},
      {"1.234", "金额格式错误，最多两位小数且不超过九位整数"},
      {"1000000000", "金额格式错误，最多两位小数且不超过九位整数"},
      {"1e3", "金额格式错误，最多两位小数且不超过九位整数"},
      {0.001, "金额格式错误，最多两位小数且不超过九位整数"},
      {"", "请输入预交金额"},
  };
  for (const auto& [amount, message] : refused)
    EXPECT_EQ(deposit(lin, amount, 0, h)["message"], message) << amount.dump();
  EXPECT_EQ(deposit(lin, "0.1", 0, h)["code"], 200);
  EXPECT_EQ(deposit(lin, 49.9, 0, h)["code"], 200);
  a = account(lin, h);
  EXPECT_EQ(a["totalAmount"], 1050);
  EXPECT_EQ(a["inpatientPrepayRecordModels"][2]["createName"], "林志远");
  EXPECT_EQ(a["inpatientPrepayRecordModels"][2]["amount"], 49.9);

  EXPECT_EQ(deposit(lin, "-650.01", 1, h)["message"], "退款金额超过可退款金额650.00元");
  EXPECT_EQ(deposit(lin, "650", 1, h)["message"], "退款金额不正确");
  // Two refunds of the whole refundable amount at once: one is paid, the other refused.
  std::atomic<int> paid{0};
  std::vector<std::string> messages(2);
  std::vector<std::thread> threads;
  threads.reserve(2);
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      json r = deposit(lin, -650, 1, h);
      if (r["code"] == 200) ++paid;
      messages[t] = r["message"];
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(paid.load(), 1) << messages[0] << " / " << messages[1];
  a = account(lin, h);
  EXPECT_EQ(a["totalAmount"], 400);
  EXPECT_EQ(a["balanceAmount"], 0);
  EXPECT_EQ(deposit(lin, -1, 1, h)["message"], "当前没有可退款金额");
  // 罗鹏 used all he deposited.
  EXPECT_EQ(deposit(stayOf("330105198511119915"), -1, 1, h)["message"], "当前没有可退款金额");
  // Only a stay in hospital takes deposits.
  EXPECT_EQ(deposit(stayOf("330105199702281028"), 10, 0, h)["message"], "该患者不在院，不能办理预交款");
  EXPECT_EQ(deposit(stayOf("330105198012121366"), 10, 0, h)["message"], "该患者不在院，不能办理预交款");
  // Records are appended only.
  EXPECT_THROW(sqlite("DELETE FROM prepay_records WHERE admission_id = ?", {lin}), std::exception);

  // After the receipts and refunds, the sums kept in each stay and in the list's groups are the
  // records and fee lines summed again, and the list's statistics of the stay say the same.
  EXPECT_EQ(
      one("SELECT count(*) FROM admissions a WHERE prepay_fen <> (SELECT coalesce(sum(amount), 0) FROM "
          "prepay_records r WHERE r.admission_id = a.id) OR used_fen <> (SELECT coalesce(sum(amount), 0) "
          "FROM inpatient_fee_lines l WHERE l.admission_id = a.id AND l.status IN (1, 2))"),
      "0");
  const std::string group =
      "FROM admissions a WHERE a.merchant_id = t.merchant_id AND a.store_id = t.store_id AND a.dept_id = "
      "t.dept_id "
      "AND coalesce(a.ward_id, 0) = t.ward_id AND a.inpatient_status = t.inpatient_status AND a.payment_type "
      "= "
      "t.payment_type AND coalesce(a.gender, 0) = t.gender)";
  EXPECT_EQ(one("SELECT count(*) FROM admission_totals t WHERE n <> (SELECT count(*) " + group +
                " OR prepay_fen <> (SELECT coalesce(sum(a.prepay_fen), 0) " + group +
                " OR used_fen <> (SELECT coalesce(sum(a.used_fen), 0) " + group),
            "0");
  EXPECT_EQ(one("SELECT (SELECT sum(n) FROM admission_totals) = (SELECT count(*) FROM admissions)"), "1");
  EXPECT_EQ(linListed()["totalPrepayAmount"], 400);
  EXPECT_EQ(linListed()["totalBalance"], 0);
}

// A ward keeps what its stays and rooms stand on: it is not disabled while a patient lies in it,
// loses no department of a patient in it and no floor that holds a room.
TEST_F(Inpatient, AWardKeepsItsPatientsDepartmentsAndFloors) {
  Headers h = as("admin", "3");
  const std::int64_t ward = wardId("外科病区");
  json w;
  const json wards = get(kApi + "/ward/list", h)["result"];
  for (const auto& row : wards)
    if (row["id"] == ward) w = row;
  ASSERT_TRUE(w.is_object());
  auto update = [&](const std::function<void(json&)>& change) {
    json body = w;
    change(body);
    return post(kApi + "/ward/update", body, h)["message"];
  };
  const std::string patient =
      one("SELECT p.name FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE a.ward_id = ? AND "
          "a.inpatient_status = 1 ORDER BY a.id LIMIT 1",
          {ward});
  EXPECT_EQ(update([](json& b) { b["status"] = "0"; }), "病区内有在院患者" + patient + "，不能停用");
  EXPECT_EQ(update([&](json& b) { b["relatedDeptIds"] = json::array({std::to_string(dept("NK"))}); }),
            "病区内有外科的在院患者" + patient + "，不能移除该科室");
  EXPECT_EQ(update([](json& b) { b["floors"] = "[\"9\"]"; }), "楼层2上有病房B201，不能移除该楼层");
  EXPECT_EQ(update([](json&) {}), "修改成功");
}

}  // namespace

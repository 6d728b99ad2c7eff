// The nurse's writes of the station over real HTTP against the seeded demo hospital (institution
// 3): the free beds, an assignment with its staff, a change and a transfer as one state machine of
// the stay and the ward's beds, two assignments of one bed at once, who may be named and who may
// write, and the patient's data with the vital-sign ranges.
#include <thread>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/inpatient-api/v1/inpatient/nursingStation";
// In hospital: 林秀英 and 钱国强 (内科一病区 A301 01 and 02), 宋建平 (内科一病区, waiting for a
// bed), 梁志强 (中西医结合病区, which serves 内科 too).
const std::string kLin = "330106194510108824", kSong = "330105197003031252", kLiang = "330105195507071131";

class StationBeds : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    nurse_ = as("lixm", "3");
  }
  std::int64_t ward(const std::string& name) { return number("SELECT id FROM wards WHERE name = ?", {name}); }
  std::int64_t bed(const std::string& room, const std::string& bedNo) {
    return number(
        "SELECT b.id FROM ward_beds b JOIN ward_rooms r ON r.id = b.room_id WHERE r.room_no = ? AND b.bed_no "
        "= ?",
        {room, bedNo});
  }
  std::string bedStatus(std::int64_t bedId) {
    return sqlite("SELECT status FROM ward_beds WHERE id = ?", {bedId});
  }
  json staff(std::int64_t stay) {
    return {{"admissionId", stay},
            {"chiefDoctorId", userId("wangjg")},
            {"attendingDoctorId", userId("wangjg")},
            {"primaryNurseId", userId("lixm")},
            {"headNurseId", userId("zhouyt")}};
  }
  json assign(std::int64_t stay, std::int64_t bedId, const Headers& h, json people = nullptr) {
    if (people.is_null()) people = staff(stay);
    return post(kApi + "/assignBed",
                {{"inpatientAdmissionStaffModel", people},
                 {"inpatientBedRecordModel", {{"admissionId", stay}, {"bedId", bedId}}}},
                h);
  }
  json detail(std::int64_t stay) { return get(kApi + "/" + std::to_string(stay), nurse_)["result"]; }
  std::vector<std::string> freeBeds(std::int64_t wardId) {
    json r = post(kApi + "/getBed", {{"wardId", wardId}}, nurse_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    std::vector<std::string> out;
    for (const auto& b : r["result"]["list"])
      out.push_back(b["roomNo"].get<std::string>() + "-" + b["bedNo"].get<std::string>());
    return out;
  }

  Headers nurse_;
};

// An assignment in another ward of the department moves the stay there, with its staff; the bed
// leaves the free list; a change frees the old bed and takes the new; a transfer frees the bed, sets
// 待分床 and leaves a staff entry without anyone. Each move from a state it does not leave from is
// refused.
TEST_F(StationBeds, AssignChangeAndTransferMoveTheStayAndTheBeds) {
  const std::int64_t song = stayOf(kSong), zx = ward("中西医结合病区"), nk1 = ward("内科一病区");
  const std::int64_t a502 = bed("A501", "02");
  EXPECT_EQ(freeBeds(zx), std::vector<std::string>({"A501-02"}));
  json paged = post(kApi + "/getBed", {{"wardId", nk1}, {"pageNum", 2}, {"pageSize", 3}}, nurse_)["result"];
  EXPECT_EQ(paged["total"], 7);  // 01 is 林秀英's, 02 钱国强's
  EXPECT_EQ(paged["list"].size(), 3u);
  EXPECT_EQ(post(kApi + "/getBed", {{"wardId", nk1}, {"bedNo", "8"}}, nurse_)["result"]["total"], 1);

  json r = assign(song, a502, nurse_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(bedStatus(a502), "1");
  EXPECT_TRUE(freeBeds(zx).empty());
  json d = detail(song);
  EXPECT_EQ(d["bedStatus"], "2");
  EXPECT_EQ(d["wardId"], std::to_string(zx));
  EXPECT_EQ(d["bedNo"], "02");
  ASSERT_EQ(d["inpatientBedRecordModelList"].size(), 1u);
  EXPECT_EQ(d["inpatientBedRecordModelList"][0]["desc"], "分配床位");
  EXPECT_EQ(d["inpatientBedRecordModelList"][0]["createdName"], "李晓梅");
  ASSERT_EQ(d["inpatientAdmissionStaffModelList"].size(), 1u);
  EXPECT_EQ(d["inpatientAdmissionStaffModelList"][0]["headNurseName"], "周雨桐");
  EXPECT_EQ(d["inpatientAdmissionStaffModelList"][0]["chiefDoctorName"], "王建国");
  EXPECT_EQ(assign(song, bed("A401", "07"), nurse_)["message"], "该患者已分床，不能分配床位");

  // A bed of the patient's own ward, then back: the list never holds a taken bed.
  const std::int64_t a407 = bed("A401", "07");
  EXPECT_EQ(post(kApi + "/updateBed", {{"admissionId", song}, {"bedId", a502}}, nurse_)["message"],
            "目标床位与当前床位相同");
  EXPECT_EQ(
      post(kApi + "/updateBed", {{"admissionId", song}, {"bedId", bed("A301", "01")}}, nurse_)["message"],
      "A301病房01床已被占用，请重新选择");
  EXPECT_EQ(
      post(kApi + "/updateBed", {{"admissionId", song}, {"bedId", bed("B201", "01")}}, nurse_)["message"],
      "该病区不收治患者所在科室");
  r = post(kApi + "/updateBed", {{"admissionId", song}, {"wardId", nk1}, {"bedId", a407}}, nurse_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(bedStatus(a502), "0");
  EXPECT_EQ(bedStatus(a407), "1");
  d = detail(song);
  EXPECT_EQ(d["wardId"], std::to_string(nk1));
  ASSERT_EQ(d["inpatientBedRecordModelList"].size(), 2u);
  EXPECT_EQ(d["inpatientBedRecordModelList"][0]["isCurrent"], 0);
  EXPECT_EQ(d["inpatientBedRecordModelList"][1]["desc"], "更换床位");

  // 转科换区 to 外科病区 of 外科.
  const std::int64_t wk = ward("外科病区");
  const std::string surgery = sqlite(
      "SELECT id FROM docs WHERE kind = 'department' AND store_id = 3 AND json_extract(body, "
      "'$.departmentCode') = "
      "'WK'");
  EXPECT_EQ(post(kApi + "/transfer", {{"admissionId", song}, {"deptId", surgery}, {"wardId", nk1}},
                 nurse_)["message"],
            "目标病区不收治目标科室");
  EXPECT_EQ(post(kApi + "/transfer", {{"admissionId", song}, {"deptId", surgery}}, nurse_)["message"],
            "请选择目标病区");
  r = post(kApi + "/transfer", {{"admissionId", song}, {"deptId", std::stoll(surgery)}, {"wardId", wk}},
           nurse_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(bedStatus(a407), "0");
  d = detail(song);
  EXPECT_EQ(d["bedStatus"], "1");
  EXPECT_EQ(d["deptId"], surgery);
  EXPECT_EQ(d["wardName"], "外科病区");
  EXPECT_EQ(d["bedNo"], "");
  const json& staffList = d["inpatientAdmissionStaffModelList"];
  ASSERT_EQ(staffList.size(), 2u);
  EXPECT_EQ(staffList[1]["isCurrent"], 1);
  EXPECT_EQ(staffList[1]["primaryNurseName"], "");
  EXPECT_TRUE(staffList[1]["primaryNurseId"].is_null());
  EXPECT_EQ(d["inpatientBedRecordModelList"][2]["desc"], "转科换区");
  EXPECT_EQ(d["inpatientBedRecordModelList"][2]["wardName"], "外科病区");
  // The admission list keeps the admitting department (入院科室) and shows the new one (转科科室).
  const json listed = post("/inpatient-api/v1/inpatient/inpatientAdmission/page",
                           {{"condition", "宋建平"}, {"pageNum", 1}, {"pageSize", 10}}, as("admin", "3"));
  ASSERT_EQ(listed["result"]["list"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["result"]["list"][0]["deptName"], "内科");
  EXPECT_EQ(listed["result"]["list"][0]["transferDeptName"], "外科");
  EXPECT_EQ(
      post(kApi + "/updateBed", {{"admissionId", song}, {"bedId", bed("B202", "04")}}, nurse_)["message"],
      "该患者待分床，不能更换床位");
  EXPECT_EQ(post(kApi + "/transfer",
                 {{"admissionId", stayOf("330105199702281028")}, {"deptId", surgery}, {"wardId", wk}},
                 nurse_)["message"],
            "该患者已出院，不能操作");
}

// Two assignments of one free bed at once, to two stays waiting for a bed: one wins, the other is
// refused naming the bed, and one stay lies in it.
TEST_F(StationBeds, OfTwoAssignmentsOfOneBedAtOnceOneWins) {
  const std::int64_t song = stayOf(kSong), lin = stayOf(kLin), target = bed("A401", "09");
  // 林秀英 waits for a bed again after a transfer within her department and ward.
  json r = post(kApi + "/transfer",
                {{"admissionId", lin},
                 {"deptId", sqlite("SELECT dept_id FROM admissions WHERE id = ?", {lin})},
                 {"wardId", ward("内科一病区")}},
                nurse_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(bedStatus(bed("A301", "01")), "0");
  json answers[2];
  std::thread first([&] { answers[0] = assign(song, target, nurse_); });
  std::thread second([&] { answers[1] = assign(lin, target, nurse_); });
  first.join();
  second.join();
  const int wins = (answers[0]["code"] == 200) + (answers[1]["code"] == 200);
  EXPECT_EQ(wins, 1) << answers[0].dump() << answers[1].dump();
  const json& lost = answers[0]["code"] == 200 ? answers[1] : answers[0];
  EXPECT_EQ(lost["message"], "A401病房09床已被占用，请重新选择");
  EXPECT_EQ(number("SELECT count(*) FROM admissions WHERE bed_id = ? AND inpatient_status = 1", {target}), 1);
  EXPECT_EQ(number("SELECT count(*) FROM admissions WHERE id IN (?, ?) AND bed_status = '2'", {song, lin}),
            1);
  EXPECT_EQ(bedStatus(target), "1");
}

// The four people must be the institution's doctors and nurses, all four named; the writes open
// with the nursing station's grant only.
TEST_F(StationBeds, WhoMayBeNamedAndWhoMayWrite) {
  const std::int64_t song = stayOf(kSong), free = bed("A401", "08");
  json people = staff(song);
  people["primaryNurseId"] = userId("wangjg");
  EXPECT_EQ(assign(song, free, nurse_, people)["message"], "责任护士须为本机构的护士");
  people = staff(song);
  people["chiefDoctorId"] = userId("admin");
  EXPECT_EQ(assign(song, free, nurse_, people)["message"], "主任医师须为本机构的医生");
  people = staff(song);
  people.erase("headNurseId");
  EXPECT_EQ(assign(song, free, nurse_, people)["message"], "请选择管床护士");
  EXPECT_EQ(post(kApi + "/updateStaff", {{"admissionId", song}, {"headNurseId", userId("wangjg")}},
                 nurse_)["message"],
            "管床护士须为本机构的护士");
  EXPECT_EQ(bedStatus(free), "0");

  json refused = assign(song, free, as("wangjg", "3"));
  EXPECT_EQ(refused["code"], 403);
  EXPECT_EQ(refused["message"], "无权操作");
  for (const char* path : {"/update", "/updateStaff", "/updateBed", "/transfer", "/getBed"})
    EXPECT_EQ(post(kApi + path, {{"admissionId", song}, {"id", song}}, as("wangjg", "3"))["code"], 403)
        << path;
  EXPECT_EQ(bedStatus(free), "0");
  EXPECT_EQ(detail(song)["bedStatus"], "1");
}

// The patient's data: contact texts kept when not sent, vital signs within the shared ranges (null
// clears one, an absent one is kept); the staff update adds an entry only when someone changes, with
// the store's names.
TEST_F(StationBeds, PatientDataAndStaffUpdates) {
  const std::int64_t liang = stayOf(kLiang);
  auto update = [&](json ext, const json& extra = json::object()) {
    json body = {{"id", liang}, {"inpatientAdmissionExtModel", std::move(ext)}};
    body.update(extra);
    return post(kApi + "/update", body, nurse_);
  };
  const std::vector<std::pair<json, std::string>> refused = {
      {{{"pulse", 200}}, "脉搏范围：60-160次/分钟"},
      {{{"temperature", 46.6}}, "体温范围：13.7-46.5℃"},
      {{{"temperature", 36.55}}, "体温最多一位小数"},
      {{{"systolicPressure", 181}}, "血压范围：30-180mmHg"},
      {{{"respiration", "x"}}, "呼吸范围：16-60次/分钟"},
      {{{"weight", 500.01}}, "体重范围：0-500kg"},
  };
  for (const auto& [ext, message] : refused) EXPECT_EQ(update(ext)["message"], message) << ext.dump();
  EXPECT_EQ(detail(liang)["inpatientAdmissionExtModel"]["pulse"], 70);

  json r = update({{"id", liang}, {"temperature", 46.5}, {"pulse", 160}, {"weight", nullptr}},
                  {{"patientAddress", "杭州市拱墅区湖墅南路8号"}, {"contactPhone", "13905719999"}});
  ASSERT_EQ(r["code"], 200) << r.dump();
  json d = detail(liang);
  EXPECT_EQ(d["inpatientAdmissionExtModel"]["temperature"], 46.5);
  EXPECT_EQ(d["inpatientAdmissionExtModel"]["pulse"], 160);
  EXPECT_TRUE(d["inpatientAdmissionExtModel"]["weight"].is_null());
  EXPECT_EQ(d["inpatientAdmissionExtModel"]["diastolicPressure"], 95);  // not sent: kept
  EXPECT_EQ(d["patientAddress"], "杭州市拱墅区湖墅南路8号");
  EXPECT_EQ(d["contactPhone"], "13905719999");
  EXPECT_EQ(d["contactName"], "梁晓燕");

  // The same people again add nothing; another nurse adds an entry with the store's name.
  json same = d["inpatientAdmissionStaffModelList"][2];
  json record = {{"admissionId", liang},
                 {"chiefDoctorId", same["chiefDoctorId"]},
                 {"attendingDoctorId", same["attendingDoctorId"]},
                 {"primaryNurseId", same["primaryNurseId"]},
                 {"headNurseId", same["headNurseId"]}};
  ASSERT_EQ(post(kApi + "/updateStaff", record, nurse_)["code"], 200);
  EXPECT_EQ(detail(liang)["inpatientAdmissionStaffModelList"].size(), 3u);
  record["headNurseId"] = userId("zhouyt");
  record["headNurseName"] = "别人";
  ASSERT_EQ(post(kApi + "/updateStaff", record, nurse_)["code"], 200);
  const json list = detail(liang)["inpatientAdmissionStaffModelList"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2]["isCurrent"], 0);
  EXPECT_EQ(list[3]["isCurrent"], 1);
  EXPECT_EQ(list[3]["headNurseName"], "周雨桐");
  EXPECT_EQ(list[3]["createdName"], "李晓梅");
}

}  // namespace

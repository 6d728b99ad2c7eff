// The station area over real HTTP against the seeded demo hospital (institution 3): the stays as
// the nursing and doctor stations list them with every filter, the page bound, and a stay's
// detail with its staff and bed histories, vital signs and the fee line of its deposit account.
#include <cstdio>
#include <ctime>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/inpatient-api/v1/inpatient";

class Stations : public bustest::BusinessServer {
 protected:
  std::int64_t ward(const std::string& name) { return number("SELECT id FROM wards WHERE name = ?", {name}); }
  std::int64_t dept(const std::string& code) {
    return number(
        "SELECT id FROM docs WHERE kind = 'department' AND store_id = 3 AND "
        "json_extract(body, '$.departmentCode') = ?",
        {code});
  }
  json page(const std::string& family, json filter, const Headers& h) {
    if (!filter.contains("pageNum")) filter["pageNum"] = 1;
    if (!filter.contains("pageSize")) filter["pageSize"] = 20;
    json r = post(kApi + family, filter, h);
    EXPECT_EQ(r["code"], 200) << filter.dump() << r.dump();
    return r["result"];
  }
  // A day `days` from today, "YYYY-MM-DD".
  static std::string day(int days) {
    const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[16];
    std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
    return out;
  }
  // A fee line of today, booked beside the server as the fee screens will.
  void bookToday(std::int64_t stay, std::int64_t fen) {
    sqlite(
        "INSERT INTO inpatient_fee_lines (admission_id, source, bill_no, fee_time, item_kind, service_id, "
        "item_name, quantity, unit_price, amount, status, user_id, created_at) "
        "VALUES (?, 'bill', 'ZFTEST', datetime('now', 'localtime'), 'service', 1, '测试', 1000, ?, ?, 1, 1, "
        "datetime('now', 'localtime'))",
        {stay, fen * 100, fen});
  }
};

const std::string kNursing = "/nursingStation/pageNursingStation";
const std::string kDoctor = "/doctorStation/pageDoctorStation";
const std::string kLin = "330106194510108824", kLuo = "330105198511119915", kLiang = "330105195507071131",
                  kSong = "330105197003031252", kDischarged = "330105199702281028";

// In hospital: 林秀英, 钱国强 and 宋建平 (内科一病区, 宋 without a bed and admitted today), 罗鹏
// (外科病区), 梁志强 (中西医结合病区); discharged eight days ago: one stay of 内科一病区. Pending
// stays are the admission office's alone. The execution tree's tab 4 keeps those with orders to
// process (宋's are not past the check), 5 those with processed ones (none yet).
TEST_F(Stations, ListsHonourEveryFilterAndThePageBound) {
  Headers nurse = as("lixm", "3"), doctor = as("wangjg", "3");
  const std::int64_t nk1 = ward("内科一病区"), wk = ward("外科病区");
  sqlite("UPDATE ward_beds SET bed_no = '加床1' WHERE id = (SELECT bed_id FROM admissions WHERE id = ?)",
         {stayOf(kLuo)});
  struct Case {
    json filter;
    std::int64_t total;
  };
  const std::vector<Case> cases = {
      {json::object(), 6},
      {{{"inpatientStatus", 1}}, 5},
      {{{"inpatientStatus", "2"}}, 1},
      {{{"detail", "林秀"}}, 1},
      {{{"detail", " 罗 "}}, 1},
      {{{"detail", "加床1"}}, 1},
      {{{"detail", sqlite("SELECT inpatient_no FROM admissions WHERE id = ?", {stayOf(kLiang)})}}, 1},
      {{{"detail", "没有这个人"}}, 0},
      {{{"inpatientStatus", 1}, {"wardId", nk1}}, 3},
      {{{"inpatientStatus", 1}, {"wardId", json::array({nk1, wk})}}, 4},
      {{{"deptId", dept("WK")}}, 1},
      {{{"inpatientStatus", 1}, {"bedStatus", "1"}}, 1},
      {{{"inpatientStatus", 1}, {"chiefDoctorId", userId("wangjg")}}, 4},
      {{{"inpatientStatus", 1}, {"paymentType", "390"}}, 1},
      {{{"inpatientStatus", 1}, {"insuranceType", "310"}}, 3},
      {{{"inpatientStatus", 1}, {"queryDate", day(-1)}}, 4},
      {{{"inpatientStatus", 2}, {"dischargeDateStart", day(-9)}, {"dischargeDateEnd", day(0)}}, 1},
      {{{"inpatientStatus", 2}, {"dischargeDateStart", day(-7)}}, 0},
      {{{"inpatientStatus", 2}, {"settlementStatus", 1}}, 1},
      {{{"inpatientStatus", 2}, {"settlementStatus", 2}}, 0},
      {{{"labStatus", 3}}, 0},  // no demo stay has a carried-out lab order
      {{{"tabStatus", 4}}, 4},
      {{{"tabStatus", 5}}, 2},  // the demo's drugs waiting at the pharmacy
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page(kNursing, c.filter, nurse)["total"], c.total) << c.filter.dump();
    EXPECT_EQ(page(kDoctor, c.filter, doctor)["total"], c.total) << c.filter.dump();
  }
  // Sealed: the discharged list's 已结算 (2) holds it, 待结算 (1) no longer.
  sqlite("UPDATE admission_care SET settlement_status = 2 WHERE admission_id = ?", {stayOf(kDischarged)});
  EXPECT_EQ(page(kNursing, {{"inpatientStatus", 2}, {"settlementStatus", 2}}, nurse)["total"], 1);
  EXPECT_EQ(page(kNursing, {{"inpatientStatus", 2}, {"settlementStatus", 1}}, nurse)["total"], 0);

  // Pages: the list's 20, the tree's 999, nothing above 1000.
  json second = page(kNursing, {{"pageNum", 2}, {"pageSize", 2}}, nurse);
  EXPECT_EQ(second["total"], 6);
  EXPECT_EQ(second["list"].size(), 2u);
  EXPECT_EQ(page(kNursing, {{"pageNum", 2}, {"pageSize", 4}}, nurse)["list"].size(), 2u);
  EXPECT_EQ(page(kNursing, {{"pageSize", 999}}, nurse)["list"].size(), 6u);
  EXPECT_EQ(page(kNursing, {{"pageSize", 1000}}, nurse)["list"].size(), 6u);
  const std::vector<std::pair<json, std::string>> refused = {
      {{{"pageSize", 1001}}, "每页最多1000条"},         {{{"pageSize", 0}}, "分页参数错误"},
      {{{"inpatientStatus", 3}}, "住院状态不正确"},     {{{"bedStatus", "9"}}, "床位状态不正确"},
      {{{"wardId", json::array({"x"})}}, "病区不正确"}, {{{"queryDate", "2026-02-30"}}, "查询日期格式不正确"},
      {{{"labStatus", "x"}}, "报告状态不正确"},
  };
  for (const auto& [filter, message] : refused)
    EXPECT_EQ(post(kApi + kNursing, filter, nurse)["message"], message) << filter.dump();
  for (const std::string& family : {kNursing, kDoctor})
    EXPECT_EQ(post(kApi + family, json::object(), as("zhanghaifeng", "3"))["code"], 403) << family;

  json rows = page(kNursing, {{"detail", "林秀英"}}, nurse)["list"];
  ASSERT_EQ(rows.size(), 1u);
  const json& lin = rows[0];
  EXPECT_EQ(lin["id"], stayOf(kLin));
  EXPECT_EQ(lin["bedNo"], "01");
  EXPECT_EQ(lin["bedStatus"], "2");
  EXPECT_EQ(lin["wardName"], "内科一病区");
  EXPECT_EQ(lin["deptName"], "内科");
  EXPECT_EQ(lin["patientDetail"]["name"], "林秀英");
  EXPECT_EQ(lin["diagnosis"], "脑梗死");
  EXPECT_EQ(lin["icdCode"], "I63.900");
  EXPECT_EQ(lin["nurseLevel"], "一级护理");
  EXPECT_EQ(lin["settlementStatus"], 1);
  ASSERT_EQ(lin["inpatientAdmissionStaffModelList"].size(), 1u);
  EXPECT_EQ(lin["inpatientAdmissionStaffModelList"][0]["attendingDoctorName"], "王建国");
  EXPECT_EQ(lin["inpatientAdmissionStaffModelList"][0]["chiefDoctorName"], "王建国");
}

// The detail: the stay with its patient, the staff and bed histories (a transfer's entry without
// anyone among them), the admission vital signs, and the fee line equal to the deposit account,
// red while the balance is below zero.
TEST_F(Stations, DetailCarriesHistoriesVitalSignsAndTheAccount) {
  Headers nurse = as("lixm", "3");
  auto detail = [&](std::int64_t stay) {
    json r = get(kApi + "/nursingStation/" + std::to_string(stay), nurse);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  };
  auto yuan = [](const json& amount) {
    char out[32];
    std::snprintf(out, sizeof out, "%.2f", amount.get<double>());
    return std::string(out);
  };
  for (const std::string& card : {kLin, kLuo}) {
    const std::int64_t stay = stayOf(card);
    bookToday(stay, card == kLin ? 12300 : 5000);
    json d = detail(stay);
    json a = get(kApi + "/inpatientPrepayAccount/" + std::to_string(stay), nurse)["result"];
    const json& fee = d["feeInfo"];
    EXPECT_EQ(fee["prepayFee"], yuan(a["totalAmount"])) << card;
    EXPECT_EQ(fee["usedFee"], yuan(a["usedAmount"])) << card;
    EXPECT_EQ(fee["estimatedFee"], yuan(a["estimatedAmount"])) << card;
    EXPECT_EQ(fee["balanceFee"], yuan(a["balanceAmount"])) << card;
    EXPECT_EQ(fee["todayFee"], card == kLin ? "123.00" : "50.00");
  }
  json lin = detail(stayOf(kLin));
  EXPECT_EQ(lin["feeInfo"]["balanceFee"], "477.00");
  EXPECT_EQ(lin["feeInfo"]["balanceColor"], "#303133");
  json luo = detail(stayOf(kLuo));
  EXPECT_EQ(luo["feeInfo"]["balanceFee"], "-50.00");
  EXPECT_EQ(luo["feeInfo"]["balanceColor"], "#f56c6c");
  EXPECT_EQ(luo["admissionId"], stayOf(kLuo));
  EXPECT_EQ(luo["patientDetail"]["name"], "罗鹏");

  json liang = detail(stayOf(kLiang));
  const json& staff = liang["inpatientAdmissionStaffModelList"];
  ASSERT_EQ(staff.size(), 3u);
  EXPECT_EQ(staff[1]["attendingDoctorName"], "");  // the transfer's entry without anyone
  EXPECT_EQ(staff[1]["isCurrent"], 0);
  EXPECT_EQ(staff[2]["isCurrent"], 1);
  EXPECT_EQ(staff[2]["primaryNurseName"], "周雨桐");
  EXPECT_EQ(staff[2]["chiefDoctorId"], userId("wangjg"));
  const json& beds = liang["inpatientBedRecordModelList"];
  ASSERT_EQ(beds.size(), 2u);
  EXPECT_EQ(beds[0]["wardName"], "内科一病区");
  EXPECT_EQ(beds[0]["isCurrent"], 0);
  EXPECT_EQ(beds[1]["wardName"], "中西医结合病区");
  EXPECT_EQ(beds[1]["bedNo"], "01");
  EXPECT_EQ(beds[1]["building"], "住院部A栋");
  EXPECT_EQ(beds[1]["floor"], "5");
  EXPECT_EQ(beds[1]["desc"], "转科换区");
  EXPECT_EQ(beds[1]["isCurrent"], 1);
  EXPECT_EQ(liang["nurseLevel"], "二级护理");
  const json& vitals = liang["inpatientAdmissionExtModel"];
  EXPECT_EQ(vitals["temperature"], 36.5);
  EXPECT_EQ(vitals["pulse"], 70);
  EXPECT_EQ(vitals["weight"], 80.25);
  EXPECT_EQ(vitals["diastolicPressure"], 95);

  json song = detail(stayOf(kSong));
  EXPECT_EQ(song["inpatientAdmissionStaffModelList"], json::array());
  EXPECT_EQ(song["inpatientBedRecordModelList"], json::array());
  EXPECT_EQ(song["bedStatus"], "1");

  EXPECT_EQ(get(kApi + "/nursingStation/999999", nurse)["code"], 404);
  EXPECT_EQ(get(kApi + "/nursingStation/abc", nurse)["message"], "住院编号错误");
  // Another institution's caller does not see the stay.
  EXPECT_EQ(get(kApi + "/nursingStation/" + std::to_string(stayOf(kLin)), as("admin", "1"))["code"], 404);

  // The wards of a department that take patients (the ward in preparation does not).
  json wards = get(kApi + "/nursingStation/getWard/" + std::to_string(dept("NK")), nurse);
  ASSERT_EQ(wards["code"], 200) << wards.dump();
  ASSERT_EQ(wards["result"].size(), 2u);
  EXPECT_EQ(wards["result"][0]["name"], "内科一病区");
  EXPECT_EQ(wards["result"][1]["wardName"], "中西医结合病区");
  EXPECT_EQ(get(kApi + "/nursingStation/getWard/abc", nurse)["message"], "科室编号错误");
}

}  // namespace

// The doctor station's history pane over real HTTP: the earlier visits of the open registration's
// patient, kept within the institution, bounded by the date range and paged; and the dictionaries
// the record editor and the pickers read (phrases per case type, acupoints, body parts).
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kHistory = "/outpatient-api/v1/outpatient/medicalRecord/page";

// Registrations are created through the HTTP API, but their status and clinic time are then set
// straight in the database, so a test can have visits in whatever state and on whatever day it
// needs.
class Outpatient : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    desk_ = as("qiantai", "1");
  }
  // Files a registration for an existing patient and returns its id. The symptoms text is sent as
  // initialDiagnosis, and the history test reads it back as caseName.
  std::int64_t registration(std::int64_t patientId, int status, const std::string& clinicTime,
                            const std::string& symptoms) {
    // The save call takes a department id, so it is looked up by name within store 1. std::stoll
    // below throws if the lookup gives no number.
    std::string dept = sqlite(
        "SELECT id FROM docs WHERE kind = 'department' AND store_id = 1 AND json_extract(body, "
        "'$.departmentName') = '内科'");
    json r = post("/outpatient-api/v1/patient/registration/save",
                  {{"patient", {{"id", patientId}}},
                   {"registration",
                    {{"departmentId", std::stoll(dept)},
                     {"doctorId", userId("wangjg")},
                     {"clinicType", "普通门诊"},
                     {"registrationFee", "10"},
                     {"paymentType", "1"},
                     {"initialDiagnosis", symptoms},
                     {"source", 3},
                     {"type", 1}}}},
                  desk_);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void. A refused save therefore carries on to the next line, where converting a
    // missing id throws.
    EXPECT_EQ(r["code"], 200) << r.dump();
    const std::int64_t id = r["result"]["id"];
    // Opens business.db a second time beside the server. An empty clinicTime is stored as SQL
    // NULL, not as empty text.
    svc::Store store((dir_ / "business.db").string(), {});
    store.write([&](svc::Db& db) {
      db.run("UPDATE registrations SET status = ?, clinic_time = ? WHERE id = ?",
             {std::int64_t{status}, clinicTime.empty() ? svc::Value(nullptr) : svc::Value(clinicTime), id});
    });
    return id;
  }
  json history(const std::string& query, const Headers& h) { return get(kHistory + query, h); }
  Headers desk_;
};

TEST_F(Outpatient, HistoryListsThePatientsEarlierVisitsNewestFirst) {
  const std::int64_t patient = std::stoll(sqlite("SELECT min(id) FROM patients WHERE store_id = 1"));
  const std::int64_t other = std::stoll(sqlite("SELECT max(id) FROM patients WHERE store_id = 1"));
  // The other patient's visit proves the filter only if the two ids differ, so the test stops here
  // when store 1 has a single patient.
  ASSERT_NE(patient, other);
  // Of the six registrations only this one (status 2) and the next (status 1) should be listed.
  // Those with status 3 or 0, the other patient's visit and the open registration itself must stay
  // out.
  const auto done = registration(patient, 2, "2026-11-02 09:00:00", "咳嗽三天");
  const auto seen = registration(patient, 1, "2026-12-01 10:30:00", "头晕一周");
  registration(patient, 3, "", "已退号的挂号");
  registration(patient, 0, "", "尚未接诊");
  registration(other, 2, "2026-11-20 08:00:00", "别的患者");
  const auto open = registration(patient, 0, "", "今天的挂号");

  json r = history("?registrationId=" + std::to_string(open) + "&pageNum=1&pageSize=20", desk_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["total"], 2);
  ASSERT_EQ(r["result"]["list"].size(), 2u);
  EXPECT_EQ(r["result"]["list"][0]["registrationId"], seen);
  EXPECT_EQ(r["result"]["list"][0]["caseName"], "头晕一周");
  EXPECT_EQ(r["result"]["list"][0]["clinicTime"], "2026-12-01 10:30:00");
  EXPECT_EQ(r["result"]["list"][1]["registrationId"], done);

  // The range bounds by day (the end day to its last second) or by the full time; the page pages.
  struct Case {
    std::string query;
    std::vector<std::int64_t> ids;
  };
  // The first range takes in the visit at 10:30 on its end day and drops the one of 2 November.
  // The third starts after both visits and must still answer 200 with an empty list. With one row
  // per page, page 2 holds the older visit.
  for (const Case& c : std::vector<Case>{
           {"&startTime=2026-11-15&endTime=2026-12-01", {seen}},
           {"&startTime=2026-11-01%2000:00:00&endTime=2026-11-30%2023:59:59", {done}},
           {"&startTime=2026-12-02", {}},
           {"&pageNum=2&pageSize=1", {done}},
       }) {
    json page = history("?registrationId=" + std::to_string(open) + c.query, desk_);
    ASSERT_EQ(page["code"], 200) << c.query << page.dump();
    std::vector<std::int64_t> ids;
    for (const auto& row : page["result"]["list"]) ids.push_back(row["registrationId"]);
    // Comparing whole vectors checks the order of the rows as well as which ones came back.
    EXPECT_EQ(ids, c.ids) << c.query;
  }
}

TEST_F(Outpatient, HistoryRefusesBadRequestsAndOtherInstitutionsRegistrations) {
  const std::int64_t patient = std::stoll(sqlite("SELECT min(id) FROM patients WHERE store_id = 1"));
  const auto open = registration(patient, 0, "", "");
  const std::string id = std::to_string(open);
  struct Case {
    std::string query;
    int code;
    std::string message;
  };
  // A missing id and a non-numeric one get the same message, while a well-formed unknown id gets
  // 404. Hour 24 is refused, and 29 February passes for 2028 because that is a leap year.
  for (const Case& c : std::vector<Case>{
           {"", 400, "请选择患者"},
           {"?registrationId=abc", 400, "请选择患者"},
           {"?registrationId=999999", 404, "挂号记录不存在"},
           {"?registrationId=" + id + "&startTime=2026-13", 400, "时间格式不正确"},
           {"?registrationId=" + id + "&endTime=2026-12-01'--", 400, "时间格式不正确"},
           // Bounds are days of the calendar, not only texts of its shape.
           {"?registrationId=" + id + "&startTime=2026-13-01", 400, "时间格式不正确"},
           {"?registrationId=" + id + "&endTime=2026-02-30", 400, "时间格式不正确"},
           {"?registrationId=" + id + "&startTime=2026-02-28%2024:00:00", 400, "时间格式不正确"},
           {"?registrationId=" + id + "&startTime=2028-02-29&endTime=2028-02-29%2023:59:59", 200, "操作成功"},
       }) {
    json r = history(c.query, desk_);
    EXPECT_EQ(r["code"], c.code) << c.query << r.dump();
    EXPECT_EQ(r["message"], c.message) << c.query;
  }
  // Another institution's desk cannot read this patient's visits through the registration.
  std::string otherStore = sqlite("SELECT min(store_id) FROM user_stores WHERE store_id <> 1");
  // Skipped when no user belongs to a second institution, since there is then nobody to ask as.
  if (!otherStore.empty()) {
    std::string user = sqlite(
        "SELECT u.username FROM users u JOIN user_stores s ON s.user_id = u.id WHERE s.store_id = ? "
        "LIMIT 1",
        {std::stoll(otherStore)});
    json r = history("?registrationId=" + id, as(user, otherStore));
    // The registration exists, yet the answer is the same 404 as for an unknown id.
    EXPECT_EQ(r["code"], 404) << r.dump();
  }
}

// Each node of a tree with its children flattened, depth first.
void flatten(const json& nodes, std::vector<json>& out) {
  for (const auto& n : nodes) {
    out.push_back(n);
    // A node without a children key yields an empty array, which ends the recursion.
    flatten(n.value("children", json::array()), out);
  }
}

TEST_F(Outpatient, RecordPhrasesFollowTheCaseType) {
  // Collects the top-level type codes for one case type, and also checks that each of them has
  // phrases beneath it.
  auto codes = [&](const std::string& type) {
    json r = get("/dict-api/v1/medical/record/tree?type=" + type, desk_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    std::set<std::string> out;
    for (const auto& n : r["result"]) {
      EXPECT_FALSE(n["children"].empty()) << n.dump();
      out.insert(n["typeCode"].get<std::string>());
    }
    return out;
  };
  const auto western = codes("1");
  const auto chinese = codes("2");
  // ZS and YZ belong to both case types. WWWQ must appear only for type 2, and the other four only
  // for type 1.
  for (const char* c : {"ZS", "JWS", "GRSS", "JZSS", "TGJC", "YZ"}) EXPECT_TRUE(western.count(c)) << c;
  EXPECT_FALSE(western.count("WWWQ"));
  for (const char* c : {"ZS", "WWWQ", "YZ"}) EXPECT_TRUE(chinese.count(c)) << c;
  for (const char* c : {"JWS", "GRSS", "JZSS", "TGJC"}) EXPECT_FALSE(chinese.count(c)) << c;
}

TEST_F(Outpatient, PickerTreesAreDeepEnoughAndCarryTheirValues) {
  // Acupoints: tab, meridian, region, then the points with their position and count.
  json acupoints = get("/dict-api/v1/acupoint/tree", desk_)["result"];
  ASSERT_FALSE(acupoints.empty());
  // Follows the first branch down four levels, so only that branch's depth is checked. The
  // reference points into acupoints, which must outlive it.
  const json& point = acupoints[0]["children"][0]["children"][0]["children"][0];
  EXPECT_FALSE(point["value"].get<std::string>().empty()) << point.dump();
  EXPECT_FALSE(point["num"].get<std::string>().empty()) << point.dump();
  // Body parts: tab, region, then the parts whose value counts the sites examined.
  json parts = get("/dict-api/v1/examine/part/tree", desk_)["result"];
  std::vector<json> all;
  flatten(parts, all);
  std::map<std::string, std::string> nums;
  for (const auto& n : all)
    if (n["children"].empty()) nums[n["dictName"]] = n.value("value", "");
  // Only leaves were put in the map. A part missing from the tree reads as an empty string here
  // and fails the comparison.
  EXPECT_EQ(nums["左膝"], "1");
  EXPECT_EQ(nums["双髋"], "2");
  for (const auto& tab : parts)
    for (const auto& region : tab["children"]) EXPECT_FALSE(region["children"].empty()) << region.dump();
}

}  // namespace

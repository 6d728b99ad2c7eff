// The chronic-disease drug service: a prescription uploaded, replaced by a second run and removed
// after a revocation; one report per settlement; a trace code reported once is refused again.
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// The trailing slash matters: call() appends bare names such as "rxUpload" directly to this
// prefix.
const std::string kChronic = "/chronicDisease/drugDetail/";

class Chronic : public bustest::BusinessServer {
 protected:
  // The id is looked up by the clinic's name in its stored JSON body and comes back as text, which
  // as() takes as the institution to act for.
  std::string clinic() {
    return sqlite("SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = ?",
                  {"安康仁心诊所"});
  }
  json call(const std::string& path, const json& body, const Headers& h) {
    return post(kChronic + path, body, h);
  }
  // Number and person are the only things that vary, so two bodies can clash on the person while
  // all other fields stay equal.
  static json rx(const std::string& rxNo, const std::string& person) {
    return {{"rxInfo", {{"status", 1}, {"rxNo", rxNo}, {"personId", person}, {"diagCode", "M03900"}}},
            {"rxDetail", json::array({{{"itemCode", "XJ01"}, {"itemNum", 2}}})}};
  }
};

TEST_F(Chronic, APrescriptionIsUploadedAgainAndRemovedOnce) {
  const Headers h = as("liuxr", clinic());
  EXPECT_EQ(call("rxUpload", rx("RX-C1", "P1"), h)["code"], 200);
  // A second settlement run uploads the same prescription again.
  EXPECT_EQ(call("rxUpload", rx("RX-C1", "P1"), h)["code"], 200);
  json other = call("rxUpload", rx("RX-C1", "P2"), h);
  EXPECT_EQ(other["message"], "处方号已登记给其他参保人");

  // Each body gets one check further than the one before: no rxInfo, no rxNo, an empty detail
  // list, then a detail that is the number 1 instead of an object. RX-C2 is never uploaded, so no
  // stored prescription can cause these answers.
  for (const auto& [body, message] : std::vector<std::pair<json, std::string>>{
           {json::object(), "缺少处方信息"},
           {{{"rxInfo", {{"personId", "P1"}}}, {"rxDetail", json::array({json::object()})}}, "缺少处方号"},
           {{{"rxInfo", {{"rxNo", "RX-C2"}, {"personId", "P1"}}}, {"rxDetail", json::array()}},
            "处方明细不能为空"},
           {{{"rxInfo", {{"rxNo", "RX-C2"}, {"personId", "P1"}}}, {"rxDetail", json::array({1})}},
            "明细格式错误"},
       }) {
    json r = call("rxUpload", body, h);
    EXPECT_EQ(r["code"], 400) << body.dump();
    EXPECT_EQ(r["message"], message) << body.dump();
  }

  json removal = {{"rxno", "RX-C1"}, {"diagCode", "M03900"}, {"personId", "P1"}};
  // This has to come before the real removal, because afterwards a 404 would prove nothing about
  // the person being checked.
  EXPECT_EQ(call("rxRemove", {{"rxno", "RX-C1"}, {"personId", "P2"}}, h)["code"], 404);
  EXPECT_EQ(call("rxRemove", removal, h)["code"], 200);
  // RX-C1 was accepted twice above, yet one removal is enough: the repeated upload left no second
  // prescription to find.
  json again = call("rxRemove", removal, h);
  EXPECT_EQ(again["code"], 404);
  EXPECT_EQ(again["message"], "未找到慢病处方");
}

TEST_F(Chronic, ASaleIsReportedOnceAndItsTraceCodesNeverAgain) {
  const Headers h = as("liuxr", clinic());
  json sale = {{"drugInfo", {{"setlId", "ST-C1"}, {"msgid", "MS-C1"}, {"psnNo", "P1"}}},
               {"drugDetail", json::array({{{"feedetlSn", 1}, {"medListCodg", "XJ01"}}})},
               {"his_id", 42}};
  EXPECT_EQ(call("settle", sale, h)["code"], 200);
  // The sale is unchanged, so its setlId ST-C1 is already known and the second report is refused.
  EXPECT_EQ(call("settle", sale, h)["message"], "该结算已上报慢病药品服务");
  EXPECT_EQ(call("settle", {{"drugInfo", {{"msgid", "x"}}}, {"drugDetail", json::array({json::object()})}},
                 h)["message"],
            "缺少结算流水号");

  const std::string a = "81234567890123456701", b = "81234567890123456702";
  // Code a stands in both traceCode and the first inner list, and the check still passes, so
  // overlap between the two fields is no repeat; a repeat inside one inner list is.
  json check = {{"traceCode", json::array({a})},
                {"traceList", json::array({json::array({a}), json::array({b})})}};
  // Asking records nothing, as the upload of the same two codes further down still succeeds.
  EXPECT_EQ(call("repeatedTrace", check, h)["code"], 200);
  // The same package twice in one sale is a repeat.
  EXPECT_EQ(call("repeatedTrace", {{"traceList", json::array({json::array({a, a})})}}, h)["message"],
            "追溯码重复：" + a);

  // The records sit in a list within a list, and both codes belong to the same sale line,
  // feedetlSn 1 of MS-C1.
  json upload = {{"traceCodeDetail",
                  json::array({json::array({{{"feedetlSn", 1}, {"msgid", "MS-C1"}, {"traceCode", a}},
                                            {{"feedetlSn", 1}, {"msgid", "MS-C1"}, {"traceCode", b}}})})}};
  EXPECT_EQ(call("traceCodeUpload", upload, h)["code"], 200);
  // The message names every refused code, joined by "、" in upload order.
  EXPECT_EQ(call("traceCodeUpload", upload, h)["message"], "追溯码已上报：" + a + "、" + b);
  // The body that passed before the upload now fails, and a is named once although it occurs twice
  // in the request.
  EXPECT_EQ(call("repeatedTrace", check, h)["message"], "追溯码重复：" + a + "、" + b);
  // Three shapes are refused alike: no traceList, an empty code, and an inner entry that is a
  // string instead of a list.
  for (const json& bad : {json::object(), json{{"traceList", json::array({json::array({""})})}},
                          json{{"traceList", json::array({"not a list"})}}}) {
    EXPECT_EQ(call("repeatedTrace", bad, h)["message"], "追溯码格式错误") << bad.dump();
  }
  // Nothing of a refused upload is kept.
  EXPECT_EQ(sqlite("SELECT count(*) FROM chronic_traces"), "2");
}

}  // namespace

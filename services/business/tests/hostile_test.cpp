// Hostile bodies against the business server binary: refused before any handler, and the server
// keeps serving.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "hostile_routes.h"

namespace {

using bustest::Headers;
using bustest::json;

class Hostile : public bustest::BusinessServer {
 protected:
  static std::string inpatient() { return "/inpatient-api/v1/inpatient"; }
  // Thousands of requests: the request log would fill the pipe nobody reads.
  void SetUp() override {
    useSeededFolder("hostile-test-");
    start({"--quiet"});
  }
};

TEST_F(Hostile, DeepBodiesGet400AndTheServerLives) {
  Headers admin = as("admin");
  const std::string deep = std::string(65000, '[') + std::string(65000, ']');
  for (const char* path : {"/auth-api/v1/auth/login", "/merchant-api/v1/merchant/user/update"}) {
    for (const std::string& body : {deep, "{\"id\":1,\"address\":" + deep + "}"}) {
      auto r = svctest::http(server_->port(), "POST", path, body, admin);
      EXPECT_EQ(r.status, 400) << path;
      EXPECT_EQ(r.json()["message"], "请求内容嵌套层级过深") << path;
    }
  }
  EXPECT_EQ(login("admin")["code"], 200);
}

// An upload over the JSON limit, brackets and all, reaches its handler; the same body to a JSON route
// does not.
TEST_F(Hostile, OnlyTheUploadRouteTakesALargeMultipartBody) {
  Headers h = as("admin");
  h["Content-Type"] = "multipart/form-data; boundary=b";
  std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\navatar\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n\x1a\n" +
      std::string(2 << 20, '[') + "\r\n--b--\r\n";
  EXPECT_EQ(svctest::http(server_->port(), "POST", "/upload/monofile", body, h).json()["code"], 200);
  auto r = svctest::http(server_->port(), "POST", "/merchant-api/v1/merchant/user/update", body, h);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.json()["message"], "请求内容过大");
}

// The doctor station's diagnosis and operation writes read their body before their transaction:
// a malformed one is refused like on every other route, and the server goes on.
TEST_F(Hostile, TheDiagnosisWritesRefuseAMalformedBody) {
  Headers doctor = as("wangjg", "3");
  const std::string d = "/inpatient-api/v1/inpatient/doctorStation/diagnosis";
  for (const std::string& path : {d + "/record/save", d + "/addBatch", d + "/update/1", d + "/delete/1",
                                  d + "/report/1", d + "/revokeReport/1", d + "/operation/addBatch",
                                  d + "/operation/update/1", d + "/operation/delete/1"}) {
    for (const char* body : {"{\"a\":", "[]", "null", "1"}) {
      auto r = svctest::http(server_->port(), "POST", path, body, doctor);
      EXPECT_EQ(r.json()["code"], 400) << path << " " << body << " " << r.body;
      EXPECT_EQ(r.json()["message"], "请求格式错误") << path << " " << body;
    }
  }
  EXPECT_EQ(svctest::http(server_->port(), "GET", "/health").status, 200);
}

// Every route of the table, as the administrator (granted every page), with every hostile family.
TEST_F(Hostile, EveryRouteRefusesEveryHostileFamilyAndTheServerLives) {
  auto table = svctest::http(server_->port(), "GET", "/test-api/routes").json();
  ASSERT_TRUE(table["result"].is_array());
  std::vector<std::pair<std::string, std::string>> routes;
  for (const auto& r : table["result"]) {
    const std::string path = r["path"];
    // The test tools move the log-in clock; they are no route of the service. The logout reads no
    // body: whatever it carries, it ends the session, as it should.
    if (path.rfind("/test-api/", 0) == 0 || path == "/auth-api/v1/auth/logout") continue;
    routes.emplace_back(r["method"], path);
  }
  ASSERT_GT(routes.size(), 100u);
  Headers admin = as("admin");
  svctest::walkHostileRoutes(
      server_->port(), routes,
      [&](bool fresh) {
        if (fresh) admin = as("admin");
        return admin;
      },
      "/health", nullptr,
      // The settlement's trace codes travel as a list of lists: [] reports none.
      [](const std::string&, const std::string& pattern, const std::string& family) {
        return pattern == "/charge-api/v1/charge/project/traceCode/status/update" && family == "[]";
      });
}

// Every write of a coded field takes only its set's values, a control character in any text is
// refused with the field's message, and nothing of a refused write is kept.
TEST_F(Hostile, CodedFieldsKeepTheirSetsAndNothingRefusedIsStored) {
  const std::string inpatient = "/inpatient-api/v1/inpatient";
  Headers nurse = as("lixm", "3");
  Headers desk = as("qiantai", "1");
  const std::int64_t stay = stayOf("330106194510108824");
  const std::string nul(1, '\0');
  auto deposit = [&](const json& payType) {
    return post(inpatient + "/inpatientPrepayRecord/save",
                {{"inpatientAdmissionId", stay}, {"amount", "10"}, {"changeType", "0"}, {"payType", payType}},
                nurse);
  };
  auto archive = [&](const json& fields) {
    json a = {{"name", "编码测试"}, {"mobile", "13900001111"}, {"gender", 1}};
    a.update(fields);
    return post("/outpatient-api/v1/patient/save", a, desk);
  };
  const std::string deposits = sqlite("SELECT count(*) FROM prepay_records");
  const std::string archives = sqlite("SELECT count(*) FROM patients");
  const std::string wards = sqlite("SELECT count(*) FROM wards");
  struct Case {
    std::function<json()> call;
    std::string message;
  };
  const Case cases[] = {
      {[&] { return deposit("' OR 1=1 --"); }, "支付方式不正确"},
      {[&] { return deposit("NaN"); }, "支付方式不正确"},
      {[&] { return deposit("０x10"); }, "支付方式不正确"},
      {[&] { return deposit("7"); }, "支付方式不正确"},
      {[&] { return deposit("1" + nul); }, "支付方式不正确"},
      {[&] {
         return archive({{"idType", "１"}});
       },
       "证件类型不正确"},
      {[&] {
         return archive({{"idType", "01"}, {"insuranceType", "' OR 1=1 --"}});
       },
       "险种类型不正确"},
      {[&] {
         return archive({{"name", nul}});
       },
       "请输入姓名"},
      {[&] {
         return post(inpatient + "/ward/save",
                     {{"name", nul}, {"building", "住院部D栋"}, {"floors", R"(["1"])"}}, nurse);
       },
       "请输入病区名称"},
  };
  for (const auto& c : cases) {
    json r = c.call();
    EXPECT_EQ(r["code"], 400) << r.dump();
    EXPECT_EQ(r["message"], c.message) << r.dump();
  }
  EXPECT_EQ(sqlite("SELECT count(*) FROM prepay_records"), deposits);
  EXPECT_EQ(sqlite("SELECT count(*) FROM patients"), archives);
  EXPECT_EQ(sqlite("SELECT count(*) FROM wards"), wards);
  // The set's own values, and the page's "0" for no choice, are taken.
  EXPECT_EQ(deposit("3")["code"], 200);
  EXPECT_EQ(deposit("0")["code"], 200);
  EXPECT_EQ(archive({{"idType", "01"}, {"insuranceType", "390"}})["code"], 200);
}

// A stay's fees are a running total that bill after bill adds to: the row that would carry it past
// the bound is refused, and the whole request with it.
TEST_F(Hostile, AStaysFeesStopBeforeTheyOverflow) {
  Headers admin = as("admin", "3");
  Headers nurse = as("lixm", "3");
  const std::int64_t stay = stayOf("330106194510108824");
  const std::int64_t service = number(
      "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 3 AND json_extract(body, "
      "'$.projectName') = '腹部彩色多普勒超声'");
  // The service at the largest price a record takes, at every level.
  json record = json::parse(sqlite("SELECT body FROM docs WHERE id = ?", {service}));
  record["id"] = service;
  for (const char* price : {"price", "firstLevelPrice", "secondLevelPrice", "thirdLevelPrice"})
    record[price] = "9999999.9999";
  ASSERT_EQ(post("/goods-api/v1/medical/service/update", record, admin)["code"], 200);
  // Each row is 9999999 at 9999999.9999, just under 10^16 fen; eleven pass the bound of 10^17.
  json rows = json::array();
  for (int i = 0; i < 11; ++i) rows.push_back({{"type", 3}, {"projectId", service}, {"quantity", 9999999}});
  const std::string lines = sqlite("SELECT count(*) FROM inpatient_fee_lines");
  json r = post(inpatient() + "/settlement/billing",
                {{"admissionId", stay},
                 {"bills", json::array({{{"billTime", "2026-12-17 09:00:00"}, {"rows", rows}}})}},
                nurse);
  EXPECT_EQ(r["code"], 400) << r.dump();
  EXPECT_EQ(r["message"], "新增单据1：第11行，记账金额过大");
  // Ten in one request pass; the next request's first row then carries the stay past the bound.
  rows.erase(rows.size() - 1);
  json ten = post(inpatient() + "/settlement/billing",
                  {{"admissionId", stay},
                   {"bills", json::array({{{"billTime", "2026-12-17 09:00:00"}, {"rows", rows}}})}},
                  nurse);
  ASSERT_EQ(ten["code"], 200) << ten.dump();
  const std::string afterTen = sqlite("SELECT count(*) FROM inpatient_fee_lines");
  json more = post(
      inpatient() + "/settlement/billing",
      {{"admissionId", stay},
       {"bills", json::array({{{"billTime", "2026-12-17 09:00:00"}, {"rows", json::array({rows[0]})}}})}},
      nurse);
  EXPECT_EQ(more["message"], "记账金额过大") << more.dump();
  EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_fee_lines"), afterTen);
  EXPECT_NE(afterTen, lines);
  // The stay's account still answers, in exact integers.
  json account = get(inpatient() + "/inpatientPrepayAccount/" + std::to_string(stay), nurse);
  EXPECT_EQ(account["code"], 200) << account.dump();
}

}  // namespace

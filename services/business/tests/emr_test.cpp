// The clinical documents over real HTTP against the seeded demo hospital (institution 3): the
// template tree and the prefill, documents and their bodies, and who may write them: the creator's
// role comes from the login, and signed, reviewed or other-role documents are refused.
#include <set>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kEmr = "/emr-api/v1/emr";
const std::string kSeededStay = "330106194510108824";  // seeded: a signed, a rejected and a nurse's document
const std::string kZhou = "330105198511119915";        // in hospital, no documents

class Emr : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    doctor_ = as("wangjg", "3");
    nurse_ = as("lixm", "3");
  }
  std::string visitOf(const std::string& idCard) {
    return sqlite(
        "SELECT a.inpatient_no FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = ? "
        "AND "
        "a.inpatient_status = 1",
        {idCard});
  }
  std::string stayOf(const std::string& idCard) {
    return sqlite("SELECT id FROM admissions WHERE inpatient_no = ?", {visitOf(idCard)});
  }
  std::string patientOf(const std::string& idCard) {
    return sqlite("SELECT id FROM patients WHERE id_card = ?", {idCard});
  }
  std::int64_t templateId(const std::string& code) {
    return std::stoll(sqlite("SELECT id FROM emr_templates WHERE template_code = ?", {code}));
  }
  std::int64_t seeded(const std::string& status) {
    return std::stoll(sqlite("SELECT id FROM emr_documents WHERE status = ?", {status}));
  }
  // A new document of 周's stay from the template, as the panel sends it (creatorRole included).
  json create(const std::string& code, const Headers& h, const std::string& role = "DOCTOR") {
    return post(kEmr + "/data/save",
                {{"visitCode", visitOf(kZhou)},
                 {"patientId", patientOf(kZhou)},
                 {"templateId", templateId(code)},
                 {"status", "DRAFT"},
                 {"authorType", "FORMAL"},
                 {"creatorRole", role}},
                h);
  }
  json saveHtml(std::int64_t emrId, const std::string& html, const Headers& h,
                const json& more = json::object()) {
    json body = {{"emrId", emrId}, {"docHtml", html}};
    body.update(more);
    return post(kEmr + "/html/save", body, h);
  }
  json list(const std::string& idCard, const Headers& h) {
    return get(kEmr + "/data/visitCode/" + visitOf(idCard), h);
  }

  Headers doctor_, nurse_;
};

// The tree holds the groups with their templates; the prefill names the stay's values.
TEST_F(Emr, TreeAndPrefill) {
  json tree = get(kEmr + "/template/treeByCate/" + visitOf(kZhou) + "/2", doctor_);
  ASSERT_EQ(tree["code"], 200) << tree.dump();
  ASSERT_EQ(tree["result"].size(), 3u);
  EXPECT_EQ(tree["result"][0]["templateName"], "入院文书");
  EXPECT_EQ(tree["result"][0]["children"][0]["templateName"], "入院记录");
  EXPECT_NE(tree["result"][0]["children"][0]["docHtml"].get<std::string>().find("data-key=\"patientName\""),
            std::string::npos);

  json init = get(kEmr + "/edit/init?templateId=" + std::to_string(templateId("RYJL")) +
                      "&patientId=" + patientOf(kZhou) + "&inpatientId=" + stayOf(kZhou),
                  doctor_);
  ASSERT_EQ(init["code"], 200) << init.dump();
  std::map<std::string, std::string> data;
  for (const auto& e : init["result"]["docData"]) data[e["keyCode"]] = e["keyValue"];
  EXPECT_EQ(data["inpatientNo"], visitOf(kZhou));
  EXPECT_EQ(data["patientName"], sqlite("SELECT name FROM patients WHERE id_card = ?", {kZhou}));
  EXPECT_EQ(data["admissionDate"],
            sqlite("SELECT substr(admission_date, 1, 10) FROM admissions WHERE id = ?", {stayOf(kZhou)}));
  for (const char* key : {"gender", "age", "deptName", "bedNo", "diagnosis"})
    EXPECT_TRUE(data.count(key)) << key;
  // 年龄 is the patient's age today by the birthday (an adult's in whole years).
  const std::string years = sqlite(
      "SELECT (strftime('%Y', 'now', 'localtime') - strftime('%Y', birthday)) - (strftime('%m-%d', 'now', "
      "'localtime') < strftime('%m-%d', birthday)) FROM patients WHERE id_card = ?",
      {kZhou});
  EXPECT_EQ(data["age"], years + "岁");
  EXPECT_EQ(init["result"]["templateName"], "入院记录");

  // The template without a body answers none, whatever asks.
  json empty = get(kEmr + "/template/" + std::to_string(templateId("HLPGD")), doctor_);
  EXPECT_EQ(empty["result"]["docHtml"], "") << empty.dump();
  // and makes no document: the panel refuses it, and so does the server.
  EXPECT_EQ(create("HLPGD", doctor_)["message"], "模板无正文");
}

// The role is the login's, whatever the body names; the author is the logged-in user; body and
// data read back as saved, a 2 MB body too; deleting removes the body.
TEST_F(Emr, CreateSaveReadAndDelete) {
  json made = create("HLJL", nurse_, "DOCTOR");
  ASSERT_EQ(made["code"], 200) << made.dump();
  const std::int64_t id = made["result"];
  EXPECT_EQ(
      sqlite("SELECT creator_role || '/' || author_name || '/' || status FROM emr_documents WHERE id = ?",
             {id}),
      "NURSE/" + sqlite("SELECT real_name FROM users WHERE username = 'lixm'") + "/DRAFT");

  const json data = json::array({{{"keyCode", "patientName"}, {"keyValue", "周"}}});
  json saved = saveHtml(id, "<p>护理观察：好</p>", nurse_, {{"docData", data.dump()}});
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  json html = get(kEmr + "/html/emrId/" + std::to_string(id), nurse_);
  EXPECT_EQ(html["result"]["docHtml"], "<p>护理观察：好</p>");
  EXPECT_EQ(html["result"]["docData"], data);
  EXPECT_EQ(html["result"]["id"], saved["result"]);

  const std::string big = "<p>" + std::string(2 << 20, 'x') + "</p>";
  json again = saveHtml(id, big, nurse_, {{"htmlId", saved["result"]}, {"docData", data}});
  ASSERT_EQ(again["code"], 200) << again.dump().substr(0, 200);
  EXPECT_EQ(again["result"], saved["result"]);
  EXPECT_EQ(get(kEmr + "/html/emrId/" + std::to_string(id), doctor_)["result"]["docHtml"], big);
  // Only the body's route takes a large body.
  EXPECT_EQ(postRaw(kEmr + "/data/save", json{{"visitCode", big}}.dump(), nurse_)["code"], 413);

  json rows = list(kZhou, doctor_)["result"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["creatorRole"], "NURSE");
  EXPECT_EQ(rows[0]["htmlId"], saved["result"]);

  ASSERT_EQ(post(kEmr + "/data/delete", json::array({id}), nurse_)["code"], 200);
  EXPECT_EQ(sqlite("SELECT count(*) FROM emr_htmls WHERE emr_id = ?", {id}), "0");
  EXPECT_TRUE(list(kZhou, doctor_)["result"].empty());
}

// Each refusal with the message the panel shows.
TEST_F(Emr, WritesAreRefusedByTheStoredRule) {
  const std::int64_t signedDoc = seeded("SIGNED"), rejected = seeded("REJECTED"), nursing = seeded("DRAFT");
  struct Case {
    const char* what;
    std::int64_t id;
    Headers* who;
    int code;
    const char* message;
  } cases[] = {
      {"signed", signedDoc, &doctor_, 400, "病历已签名，不能修改"},
      {"a nurse on the doctor's", rejected, &nurse_, 403, "无权修改其他角色的病历"},
      {"a doctor on the nurse's", nursing, &doctor_, 403, "无权修改其他角色的病历"},
  };
  for (const auto& c : cases) {
    json r = saveHtml(c.id, "<p>改</p>", *c.who);
    EXPECT_EQ(r["code"], c.code) << c.what << r.dump();
    EXPECT_EQ(r["message"], c.message) << c.what;
    json d = post(kEmr + "/data/delete", json::array({c.id}), *c.who);
    EXPECT_EQ(d["message"], c.message) << c.what;
  }
  EXPECT_EQ(sqlite("SELECT count(*) FROM emr_documents"), "3");
  // A rejected document is written again by its role; another status is not.
  EXPECT_EQ(saveHtml(rejected, "<p>补充查体</p>", doctor_)["code"], 200);
  sqlite("UPDATE emr_documents SET status = 'SUBMITTED' WHERE id = ?", {rejected});
  EXPECT_EQ(saveHtml(rejected, "<p>再改</p>", doctor_)["message"], "病历当前状态不能修改");
  // Bad data is refused before anything is written.
  json bad = saveHtml(nursing, "<p>x</p>", nurse_, {{"docData", "[{\"keyValue\": 1}]"}});
  EXPECT_EQ(bad["message"], "病历数据格式错误");
}

// Who may write at all: a post other than doctor or nurse creates nothing; a page without the
// panel may not call it; another institution's visit is not found.
TEST_F(Emr, WhoMayWrite) {
  json administrator = create("RYJL", as("admin", "3"));
  EXPECT_EQ(administrator["message"], "无权修改其他角色的病历") << administrator.dump();
  json cashier = saveHtml(seeded("DRAFT"), "<p>x</p>", as("liuxr", "3"));
  EXPECT_EQ(cashier["code"], 403) << cashier.dump();
  json elsewhere = get(kEmr + "/data/visitCode/" + visitOf(kSeededStay), as("wangjg", "1"));
  EXPECT_EQ(elsewhere["code"], 404) << elsewhere.dump();
  json other = saveHtml(seeded("REJECTED"), "<p>x</p>", as("wangjg", "1"));
  EXPECT_EQ(other["code"], 404) << other.dump();
  EXPECT_EQ(list(kSeededStay, doctor_)["result"].size(), 3u);
}

// The lab pages' list narrows by the state derived from the stay's 检验 orders.
TEST_F(Emr, LabStatusNarrowsTheList) {
  auto stays = [&](int state) {
    json r = post("/inpatient-api/v1/inpatient/doctorStation/pageDoctorStation",
                  {{"pageNum", 1}, {"pageSize", 100}, {"labStatus", state}}, doctor_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    std::set<std::string> out;
    for (const auto& row : r["result"]["list"]) out.insert(row["inpatientNo"]);
    return out;
  };
  const std::string zhou = visitOf(kZhou);
  EXPECT_FALSE(stays(1).count(zhou));
  // A checked lab order of the stay with a carried-out execution: 检测中.
  sqlite(
      "INSERT INTO medical_orders (admission_id, order_no, order_type, order_mode, order_name, "
      "finance_type_name, "
      "status, count, count_unit, unit_price, order_source, created_by, created_at, updated_at) VALUES (?, "
      "'T-LAB-1', 4, 2, '血常规', '检验', 1, 0, '', 0, 1, 1, '2026-01-01', '2026-01-01')",
      {stayOf(kZhou)});
  EXPECT_TRUE(stays(1).count(zhou));
  sqlite("UPDATE medical_orders SET status = 4 WHERE order_no = 'T-LAB-1'");
  EXPECT_TRUE(stays(2).count(zhou));
  EXPECT_FALSE(stays(1).count(zhou));
  sqlite(
      "INSERT INTO order_executions (order_id, admission_id, execute_date, status, quantity, process_time, "
      "created_at) SELECT id, admission_id, '2026-01-01', 105, 0, '2026-01-01 08:00:00', '2026-01-01' FROM "
      "medical_orders WHERE order_no = 'T-LAB-1'");
  EXPECT_TRUE(stays(3).count(zhou));
  EXPECT_FALSE(stays(2).count(zhou));
  EXPECT_EQ(post("/inpatient-api/v1/inpatient/doctorStation/pageDoctorStation", {{"labStatus", 5}},
                 doctor_)["code"],
            400);
}

}  // namespace

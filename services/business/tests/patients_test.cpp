// The patient archives over real HTTP (saving, changing, the search and its date range, the
// institution's walls, who sees an ID number whole), and the clinical dictionaries the archive and
// visit screens read: the diagnosis picker's pages and the drug and service descriptions.
#include <fstream>
#include <regex>
#include <set>

#include "common/envelope.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kPatients = "/outpatient-api/v1/patient";

class Patients : public bustest::BusinessServer {
 protected:
  json save(const json& archive, const Headers& h) { return post(kPatients + "/save", archive, h); }
  // Saves and answers the new archive, failing the test on a refusal.
  json created(const json& archive, const Headers& h) {
    json r = save(archive, h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  }
  std::vector<std::string> names(const std::string& query, const Headers& h,
                                 const std::string& route = "/list") {
    json r = get(kPatients + route + query, h);
    EXPECT_EQ(r["code"], 200) << query << " " << r.dump();
    const json& rows = route == "/list" ? r["result"] : r["result"]["list"];
    std::vector<std::string> out;
    for (const auto& p : rows) out.push_back(p["name"]);
    return out;
  }
  std::int64_t archiveCount() { return std::stoll(sqlite("SELECT count(*) FROM patients")); }
  // Moves an archive's creation time, as if it had been made then.
  void createdAt(std::int64_t id, const std::string& time) {
    svc::Store store((dir_ / "business.db").string(), {});
    store.write([&](svc::Db& db) { db.run("UPDATE patients SET created_at = ? WHERE id = ?", {time, id}); });
  }
};

TEST_F(Patients, SaveAnswersTheArchiveAndChangesKeepWhatIsNotSent) {
  Headers desk = as("qiantai", "1");
  json a = created({{"name", " 周明远 "},
                    {"mobile", "13912345678"},
                    {"idCard", "33010619900307121x"},
                    {"gender", "1"},
                    {"birthday", "1990-03-07 00:00:00"},
                    {"maritalStatus", 2},
                    {"height", "175.5"},
                    {"weight", 68},
                    {"nation", "汉族"},
                    {"job", "教师"},
                    {"pastHistory", "无"},
                    {"allergicHistory", "青霉素"}},
                   desk);
  EXPECT_EQ(a["name"], "周明远");
  EXPECT_EQ(a["idCard"], "33010619900307121X");
  EXPECT_EQ(a["idType"], "01");
  EXPECT_EQ(a["gender"], 1);
  EXPECT_EQ(a["birthday"], "1990-03-07");
  EXPECT_EQ(a["maritalStatus"], 2);
  EXPECT_EQ(a["height"], 175.5);
  EXPECT_EQ(a["allergicHistory"], "青霉素");
  EXPECT_TRUE(a["lastVisitTime"].is_null());
  EXPECT_TRUE(std::regex_match(a["createdAt"].get<std::string>(),
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));

  // Archive numbers come from one counter: each new one is the next, seeded ones included.
  const std::string code = a["patientCode"];
  ASSERT_TRUE(std::regex_match(code, std::regex("DA\\d{8}"))) << code;
  json b = created({{"name", "林小雨"}, {"mobile", "13700001111"}}, desk);
  EXPECT_EQ(std::stoll(b["patientCode"].get<std::string>().substr(2)), std::stoll(code.substr(2)) + 1);
  EXPECT_EQ(b["idCard"], "");
  EXPECT_TRUE(b["gender"].is_null());

  const std::string path = kPatients + "/" + std::to_string(a["id"].get<std::int64_t>());
  EXPECT_EQ(get(path, desk)["result"], a);

  // A change sends the form: what it lacks stays, the number and creation time are the server's.
  json changed = post(kPatients + "/update",
                      {{"id", std::to_string(a["id"].get<std::int64_t>())},
                       {"name", "周明远"},
                       {"mobile", "13912345679"},
                       {"patientCode", "DA99999999"},
                       {"createdAt", "2000-01-01 00:00:00"},
                       {"remark", "复诊"}},
                      desk);
  ASSERT_EQ(changed["code"], 200) << changed.dump();
  EXPECT_TRUE(changed["result"].is_null());
  json after = get(path, desk)["result"];
  EXPECT_EQ(after["mobile"], "13912345679");
  EXPECT_EQ(after["remark"], "复诊");
  EXPECT_EQ(after["allergicHistory"], "青霉素");
  EXPECT_EQ(after["patientCode"], code);
  EXPECT_EQ(after["createdAt"], a["createdAt"]);
}

TEST_F(Patients, BadArchivesAreRefusedAndStoreNothing) {
  Headers desk = as("qiantai", "1");
  const json good = {{"name", "郑可"}, {"mobile", "13800138000"}};
  auto with = [&](const json& changes) {
    json a = good;
    a.update(changes);
    return a;
  };
  struct Case {
    json archive;
    std::string message;
  } cases[] = {
      {json{{"mobile", "13800138000"}}, "请输入姓名"},
      {with({{"name", "   "}}), "请输入姓名"},
      {json{{"name", "郑可"}}, "请输入联系电话"},
      {with({{"mobile", ""}}), "请输入联系电话"},
      {with({{"mobile", "138-abc"}}), "联系电话格式不正确"},
      {with({{"idCard", "33010619900307121"}}), "证件号码格式不正确"},
      {with({{"idCard", "33010619900307121Y"}}), "证件号码格式不正确"},
      {with({{"idCard", "3301061990030712"}}), "证件号码格式不正确"},
      {with({{"idCard", "X30106199003071211"}}), "证件号码格式不正确"},
      {with({{"idType", "01"}, {"idCard", "E12345678"}}), "证件号码格式不正确"},
      {with({{"gender", 3}}), "性别格式不正确"},
      {with({{"gender", "男"}}), "性别格式不正确"},
      {with({{"birthday", "2023-02-29"}}), "出生日期格式不正确"},
      {with({{"birthday", "1990/03/07"}}), "出生日期格式不正确"},
      {with({{"birthday", "2999-01-01"}}), "出生日期不能晚于今天"},
      {with({{"maritalStatus", 5}}), "婚否格式不正确"},
      {with({{"height", "abc"}}), "身高格式不正确"},
      {with({{"weight", -3}}), "体重格式不正确"},
      {with({{"name", json::array()}}), "参数类型错误"},
  };
  const std::int64_t before = archiveCount();
  for (const auto& c : cases) {
    json r = save(c.archive, desk);
    EXPECT_EQ(r["code"], 400) << c.archive.dump();
    EXPECT_EQ(r["message"], c.message) << c.archive.dump();
  }
  EXPECT_EQ(postRaw(kPatients + "/save", "[1]", desk)["code"], 400);
  EXPECT_EQ(archiveCount(), before);

  // The ID number is optional; the old 15-digit card and a leap day pass.
  EXPECT_EQ(save(with({{"idCard", ""}, {"gender", ""}, {"birthday", ""}}), desk)["code"], 200);
  EXPECT_EQ(save(with({{"idCard", "330106900307121"}, {"birthday", "2024-02-29"}}), desk)["code"], 200);

  json a = created(good, desk);
  const std::string id = std::to_string(a["id"].get<std::int64_t>());
  struct Change {
    json body;
    int code;
    std::string message;
  } changes[] = {
      {json{{"name", "郑可"}}, 400, "请选择患者"},
      {json{{"id", 999999}, {"name", "郑可"}}, 404, "患者不存在"},
      {json{{"id", id}, {"mobile", ""}}, 400, "请输入联系电话"},
      {json{{"id", id}, {"idCard", "123"}}, 400, "证件号码格式不正确"},
  };
  for (const auto& c : changes) {
    json r = post(kPatients + "/update", c.body, desk);
    EXPECT_EQ(r["code"], c.code) << c.body.dump();
    EXPECT_EQ(r["message"], c.message) << c.body.dump();
  }
  EXPECT_EQ(get(kPatients + "/" + id, desk)["result"], a);
  for (const char* bad : {"abc", "1%20OR%201", "-1", "1.5", "99999999999999999999"})
    EXPECT_EQ(get(kPatients + "/" + bad, desk)["code"], 400) << bad;
  EXPECT_EQ(get(kPatients + "/999999", desk)["code"], 404);
}

// Every certificate type of the dictionary, through the archive dialog and through both
// registration dialogs: a resident ID is read (its date must be a day), any other number is kept as
// typed up to the field's bound; the registrations ask for a number, the archive does not.
TEST_F(Patients, EveryCertificateTypeIsKeptUpToItsBound) {
  Headers desk = as("qiantai", "1");
  const std::string dept = sqlite(
      "SELECT id FROM docs WHERE kind = 'department' AND store_id = 1 AND json_extract(body, "
      "'$.departmentName') = '内科'");
  const std::string longest(32, '9');
  struct Case {
    std::string idType, idCard;
    std::string message;  // "" when saved
  } cases[] = {
      {"01", "110101199003074512", ""},
      {"01", "11010119900307451x", ""},
      {"01", "110101900307451", ""},
      {"01", "110101199013321234", "身份证号110101199013321234中的出生日期不正确"},
      {"01", "110101900230451", "身份证号110101900230451中的出生日期不正确"},
      {"01", "E12345678", "证件号码格式不正确"},
      {"02", "军字第2026001号", ""},
      {"06", "810000199001011234", ""},
      {"07", "USA123456789012", ""},
      {"08", "E12345678", ""},
      {"08", "ej1234567", ""},
      {"99", longest, ""},
      {"99", longest + "9", "证件号码格式不正确"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "证件" + std::to_string(++n);
    const json patient = {
        {"name", name}, {"mobile", "13800138000"}, {"idType", c.idType}, {"idCard", c.idCard}};
    const json registration = {{"departmentId", dept},
                               {"doctorId", userId("wangjg")},
                               {"clinicType", "普通门诊"},
                               {"registrationFee", "10"},
                               {"paymentType", "1"},
                               {"source", 3},
                               {"type", 1}};
    json quick = registration;
    quick.erase("doctorId");
    quick["source"] = 1;
    quick["type"] = 2;
    const json answers[] = {
        save(patient, desk),
        post(kPatients + "/registration/save", {{"patient", patient}, {"registration", registration}}, desk),
        post(kPatients + "/registration/save", {{"patient", patient}, {"registration", quick}},
             as("wangjg", "1")),
        post("/charge-api/v1/charge/store",
             {{"patient", patient},
              {"registration", {{"clinicType", "普通门诊"}, {"type", 2}, {"source", 2}}}},
             as("liuxr", "1")),
    };
    for (const json& r : answers) {
      if (c.message.empty()) {
        EXPECT_EQ(r["code"], 200) << c.idType << " " << c.idCard << " " << r.dump();
      } else {
        EXPECT_EQ(r["code"], 400) << c.idType << " " << c.idCard << " " << r.dump();
        EXPECT_EQ(r["message"], c.message) << c.idType << " " << c.idCard;
      }
    }
    if (c.message.empty()) {
      // Kept as typed, its letters upper-cased, and found by its start.
      const std::string kept = sqlite("SELECT upper(?)", {c.idCard});
      EXPECT_EQ(sqlite("SELECT count(*) FROM patients WHERE name = ? AND id_card = ?", {name, kept}), "4")
          << kept;
      EXPECT_FALSE(names("?condition=" + svc::urlEncode(kept.substr(0, 9)), desk).empty()) << kept;
    }
  }
  // The registrations ask for the number; the archive dialog does not.
  const json none = {{"name", "无证件"}, {"mobile", "13800138000"}};
  EXPECT_EQ(save(none, desk)["code"], 200);
  const json r = post(kPatients + "/registration/save",
                      {{"patient", none},
                       {"registration",
                        {{"departmentId", dept},
                         {"doctorId", userId("wangjg")},
                         {"clinicType", "普通门诊"},
                         {"registrationFee", "10"},
                         {"source", 3},
                         {"type", 1}}}},
                      desk);
  EXPECT_EQ(r["message"], "请输入身份证号");
  // A stored archive without a number is registered once the number is given.
  const std::string id = sqlite("SELECT id FROM patients WHERE name = '无证件'");
  json withId = {{"patient", {{"id", std::stoll(id)}}},
                 {"registration", {{"clinicType", "普通门诊"}, {"type", 2}, {"source", 2}}}};
  EXPECT_EQ(post("/charge-api/v1/charge/store", withId, as("liuxr", "1"))["message"], "请输入身份证号");
  withId["patient"]["idCard"] = "110101199003074512";
  EXPECT_EQ(post("/charge-api/v1/charge/store", withId, as("liuxr", "1"))["code"], 200);
}

TEST_F(Patients, SearchMatchesNameMobileIdNumberAndArchiveNumberWithinTheRange) {
  Headers desk = as("qiantai", "1");
  json a = created({{"name", "欧阳明"}, {"mobile", "13566667777"}, {"idCard", "11010119800101001X"}}, desk);
  json b = created({{"name", "欧阳雪"}, {"mobile", "13912347777"}}, desk);
  json c = created({{"name", "明欧"}, {"mobile", "18600001234"}, {"idCard", "110101198001010029"}}, desk);
  const std::string code = a["patientCode"];
  struct Case {
    std::string condition;
    std::vector<std::string> found;  // newest first
  } cases[] = {
      {"欧阳", {"欧阳雪", "欧阳明"}},
      {"欧阳明", {"欧阳明"}},
      {"明", {"明欧"}},                // the start of a name, not any part of it
      {"1356666", {"欧阳明"}},         // the start of the mobile number
      {"7777", {"欧阳雪", "欧阳明"}},  // its last digits
      {"11010119800101", {"明欧", "欧阳明"}},
      {"11010119800101001x", {"欧阳明"}},  // the check character either way
      {code, {"欧阳明"}},
      {"da" + code.substr(2), {"欧阳明"}},
      {"  欧阳雪 ", {"欧阳雪"}},
      {"无此人", {}},
  };
  for (const auto& t : cases) {
    const std::string q = "?condition=" + svc::urlEncode(t.condition);
    EXPECT_EQ(names(q, desk), t.found) << t.condition;
    EXPECT_EQ(names(q + "&pageNum=1&pageSize=20", desk, "/page"), t.found) << t.condition;
  }

  // The range is on the creation time; an end day is taken whole.
  createdAt(a["id"], "2026-03-01 08:00:00");
  createdAt(b["id"], "2026-03-02 23:59:30");
  createdAt(c["id"], "2026-03-03 00:00:00");
  const std::string q = "?condition=" + svc::urlEncode("欧阳");
  EXPECT_EQ(names(q + "&startTime=2026-03-01&endTime=2026-03-02", desk),
            (std::vector<std::string>{"欧阳雪", "欧阳明"}));
  EXPECT_EQ(names("?startTime=2026-03-02&endTime=2026-03-03", desk),
            (std::vector<std::string>{"明欧", "欧阳雪"}));
  EXPECT_EQ(names("?startTime=2026-03-01%2009:00:00&endTime=2026-03-02%2023:59:00", desk),
            std::vector<std::string>{});
  EXPECT_EQ(names("?endTime=2026-03-01", desk), (std::vector<std::string>{"欧阳明"}));
  for (const char* bad : {"startTime=2026-13-01", "endTime=yesterday", "startTime=2026-03-01T00:00:00"})
    EXPECT_EQ(get(kPatients + "/list?" + bad, desk)["code"], 400) << bad;

  // Paging counts every match and serves one page of them.
  json page = get(kPatients + "/page?startTime=2026-03-01&endTime=2026-03-03&pageNum=2&pageSize=2", desk);
  EXPECT_EQ(page["result"]["total"], 3);
  ASSERT_EQ(page["result"]["list"].size(), 1u);
  EXPECT_EQ(page["result"]["list"][0]["name"], "欧阳明");
  EXPECT_EQ(get(kPatients + "/page?pageNum=0", desk)["code"], 400);
}

// Texts of one or two characters find a large share of the archives ("13" every mobile number, "D"
// every archive number): over generated archives their totals and pages are those of the plain
// match, newest first, whichever way the server answers them, also after changes and a restart.
TEST_F(Patients, ShortTextsFindWhatTheirMatchFinds) {
  server_.reset();
  ASSERT_EQ(svctest::runCommand(bustest::kBinary, {"--data", dir_.string(), "--fill-patients", "3000"}), 0);
  start();
  const std::string store = sqlite("SELECT min(id) FROM docs WHERE kind = 'store' AND merchant_id = 1");
  Headers desk = as("qiantai", store);
  // The plain match, read beside the server: the start of the name, of the ID and archive numbers
  // (upper-cased), of the mobile number and of its end for digits.
  auto expected = [&](const std::string& q, int offset, const std::string& range = "") {
    const std::string match =
        "merchant_id = 1 AND store_id = " + store +
        " AND (substr(name, 1, length(?1)) = ?1 OR substr(id_card, 1, length(?1)) = upper(?1) "
        "OR substr(patient_code, 1, length(?1)) = upper(?1) OR (?1 NOT GLOB '*[^0-9]*' AND "
        "(substr(mobile, 1, length(?1)) = ?1 OR substr(mobile, -length(?1)) = ?2)))" +
        range;
    std::string back(q.rbegin(), q.rend());
    const std::string total = sqlite("SELECT count(*) FROM patients WHERE " + match, {q, back});
    const std::string page =
        sqlite("SELECT group_concat(name, ',') FROM (SELECT name FROM patients WHERE " + match +
                   " ORDER BY created_at DESC, id DESC LIMIT 20 OFFSET " + std::to_string(offset) + ")",
               {q, back});
    return std::make_pair(static_cast<std::int64_t>(std::stoll(total)), page);
  };
  auto answered = [&](const std::string& q, int pageNum, const std::string& range = "") {
    json r = get(kPatients + "/page?pageSize=20&pageNum=" + std::to_string(pageNum) +
                     "&condition=" + svc::urlEncode(q) + range,
                 desk);
    EXPECT_EQ(r["code"], 200) << q << " " << r.dump();
    std::string names;
    for (const auto& p : r["result"]["list"])
      names += (names.empty() ? "" : ",") + p["name"].get<std::string>();
    return std::make_pair(r["result"]["total"].get<std::int64_t>(), names);
  };
  auto check = [&](const char* when) {
    for (const std::string q : {"1", "13", "3", "33", "D", "da", "王", "王伟", "7", "77", "X", "无"}) {
      for (int pageNum : {1, 3})
        EXPECT_EQ(answered(q, pageNum), expected(q, (pageNum - 1) * 20)) << when << q;
      // Within a creation range the range is read through.
      const std::string from = sqlite(
          "SELECT min(created_at) FROM (SELECT created_at FROM patients ORDER BY "
          "created_at DESC LIMIT 500)");
      EXPECT_EQ(answered(q, 1, "&startTime=" + svc::urlEncode(from)),
                expected(q, 0, " AND created_at >= '" + from + "'"))
          << when << q;
    }
    EXPECT_GT(expected("13", 0).first, 2000);  // beyond what the index scans answer at once
  };
  check("filled: ");
  // Changes move the counts: a mobile number off 13 and a new archive on it.
  const std::string id = sqlite("SELECT max(id) FROM patients WHERE mobile LIKE '13%'");
  ASSERT_EQ(post(kPatients + "/update", {{"id", id}, {"mobile", "15900001111"}}, desk)["code"], 200);
  created({{"name", "王伟"}, {"mobile", "13300001111"}, {"idType", "08"}, {"idCard", "E12345678"}}, desk);
  check("changed: ");
  // A database of an earlier build has no counts: the start counts them.
  server_.reset();
  {
    svc::Store db((dir_ / "business.db").string(), {});
    db.write([](svc::Db& d) { d.run("DELETE FROM patient_search_counts"); });
  }
  start();
  desk = as("qiantai", store);
  check("recounted: ");
}

TEST_F(Patients, ArchivesStayInTheirInstitution) {
  Headers clinic = as("admin", "1"), hospital = as("admin", "3");
  json a = created({{"name", "宁远"}, {"mobile", "13600002222"}}, clinic);
  const std::string id = std::to_string(a["id"].get<std::int64_t>());
  EXPECT_EQ(get(kPatients + "/" + id, hospital)["code"], 404);
  EXPECT_TRUE(names("?condition=" + svc::urlEncode("宁远"), hospital).empty());
  EXPECT_EQ(names("?condition=" + svc::urlEncode("宁远"), clinic), std::vector<std::string>{"宁远"});
  EXPECT_EQ(post(kPatients + "/update", {{"id", id}, {"name", "改名"}}, hospital)["code"], 404);
  EXPECT_EQ(get(kPatients + "/" + id, clinic)["result"]["name"], "宁远");
  // An institution the caller does not belong to is refused before the area runs.
  EXPECT_EQ(get(kPatients + "/list", as("lixm", "1"))["code"], 403);
  EXPECT_EQ(get(kPatients + "/list")["code"], 401);
}

// ID numbers go whole to roles with a patient screen (every seeded role has one); a role left
// with none sees them starred and may not write the archive.
TEST_F(Patients, IdNumbersAreStarredForRolesWithoutAPatientScreen) {
  Headers admin = as("admin", "3"), nurse = as("lixm", "3");
  const std::string card = "330106199003071234", starred = "3301**********1234";
  json a = created({{"name", "蒋琪"}, {"mobile", "13600003333"}, {"idCard", card}}, admin);
  const std::string path = kPatients + "/" + std::to_string(a["id"].get<std::int64_t>());
  EXPECT_EQ(get(path, nurse)["result"]["idCard"], card);

  std::int64_t roleId = 0;
  Headers merchantAdmin = as("admin");
  const json roles = get("/merchant-api/v1/merchant/role/list", merchantAdmin)["result"];
  for (const auto& role : roles)
    if (role["code"] == "nurse") roleId = role["id"];
  ASSERT_EQ(post("/merchant-api/v1/merchant/role/menu/save", {{"roleId", roleId}, {"menuId", {101}}},
                 merchantAdmin)["code"],
            200);
  const std::string q = "?condition=" + svc::urlEncode("蒋琪");
  EXPECT_EQ(get(path, nurse)["result"]["idCard"], starred);
  EXPECT_EQ(get(kPatients + "/list" + q, nurse)["result"][0]["idCard"], starred);
  EXPECT_EQ(get(kPatients + "/page" + q, nurse)["result"]["list"][0]["idCard"], starred);
  // Without the patient screen the role writes no archive either.
  json update =
      post(kPatients + "/update", {{"id", a["id"]}, {"idCard", starred}, {"remark", "已核对"}}, nurse);
  EXPECT_EQ(update["code"], 403);
  EXPECT_EQ(update["message"], "无权操作");
  EXPECT_EQ(get(path, admin)["result"]["idCard"], card);
}

// A registration files its patient through the archive checks: a new archive without a mobile
// number, or the stored one changed by the fields it carries; a refused archive files nothing.
TEST_F(Patients, RegistrationsFileTheirPatientsArchive) {
  Headers desk = as("qiantai", "1");
  const std::string department = sqlite(
      "SELECT id FROM docs WHERE kind = 'department' AND store_id = 1 AND json_extract(body, "
      "'$.departmentName') = ?",
      {std::string("内科")});
  auto registration = [&](const json& patient) {
    return post(kPatients + "/registration/save",
                {{"patient", patient},
                 {"registration",
                  {{"departmentId", std::stoll(department)},
                   {"doctorId", userId("wangjg")},
                   {"clinicType", "普通门诊"},
                   {"registrationFee", "10"},
                   {"paymentType", "1"},
                   {"visitStatus", 1},
                   {"source", 3},
                   {"type", 1}}},
                 {"agent", json::object()}},
                desk);
  };
  const std::int64_t before = archiveCount();
  json fresh = registration(
      {{"name", "包小青"}, {"gender", 2}, {"birthday", "2001-05-06"}, {"idCard", "330106200105064528"}});
  ASSERT_EQ(fresh["code"], 200) << fresh.dump();
  ASSERT_EQ(archiveCount(), before + 1);
  const std::string id = sqlite("SELECT id FROM patients WHERE name = ?", {std::string("包小青")});
  EXPECT_EQ(get(kPatients + "/" + id, desk)["result"]["mobile"], "");

  ASSERT_EQ(registration({{"id", std::stoll(id)}, {"mobile", "13511112222"}})["code"], 200);
  json a = get(kPatients + "/" + id, desk)["result"];
  EXPECT_EQ(a["mobile"], "13511112222");
  EXPECT_EQ(a["birthday"], "2001-05-06");
  json bad = registration({{"name", "错号"}, {"idCard", "12345"}});
  EXPECT_EQ(bad["message"], "证件号码格式不正确");
  EXPECT_EQ(archiveCount(), before + 1);
}

TEST_F(Patients, DemoArchivesAreSeeded) {
  Headers desk = as("qiantai", "1");
  json page = get(kPatients + "/page?pageSize=100", desk)["result"];
  EXPECT_GE(page["total"], 15);
  std::set<std::string> codes;
  int withoutId = 0, insured = 0;
  for (const auto& p : page["list"]) {
    codes.insert(p["patientCode"].get<std::string>());
    withoutId += p["idCard"] == "";
    insured += p["insuranceType"] != "";
  }
  EXPECT_EQ(codes.size(), page["list"].size());
  EXPECT_GT(withoutId, 0);
  EXPECT_GT(insured, 0);
}

class Dictionaries : public bustest::BusinessServer {};

TEST_F(Dictionaries, DiagnosisPagesFilterByTypeLetterRecommendationAndText) {
  Headers h = as("wangjg", "1");
  auto page = [&](const std::string& query) {
    json r = get("/chs-api/v1/chs/clinicalDiagnosis/page?pageSize=20" + query, h);
    EXPECT_EQ(r["code"], 200) << query << " " << r.dump();
    return r["result"];
  };
  // Recommended diagnoses fill more than one page of the picker.
  json first = page("&type=2&isRecommend=1&pageNum=1");
  EXPECT_GT(first["total"], 20);
  EXPECT_EQ(first["list"].size(), 20u);
  EXPECT_GT(page("&type=2&isRecommend=0")["total"], first["total"]);
  json second = page("&type=2&isRecommend=1&pageNum=2");
  EXPECT_NE(second["list"][0]["diagnoseCode"], first["list"][0]["diagnoseCode"]);

  bool infectious = false;
  for (int p = 1; p <= 3; ++p) {
    const json rows = page("&type=2&isRecommend=0&pageNum=" + std::to_string(p));
    for (const auto& row : rows["list"]) {
      EXPECT_EQ(row["type"], "2");
      EXPECT_FALSE(row.contains("keywords"));
      if (row["isInfectious"] == 1) {
        infectious = true;
        EXPECT_TRUE(row["infectiousType"] == 0 || row["infectiousType"] == 1 || row["infectiousType"] == 2)
            << row.dump();
      }
    }
  }
  EXPECT_TRUE(infectious);

  const json letterG = page("&type=2&isRecommend=0&pyInitial=g");
  for (const auto& row : letterG["list"]) EXPECT_EQ(row["pyInitial"], "G");
  EXPECT_GT(page("&type=2&isRecommend=0&pyInitial=G")["total"], 0);
  // Types 1 and 3 are the operations and the syndromes; 4 is another door to the diagnoses.
  for (const char* type : {"1", "3"}) {
    json rows = page(std::string("&isRecommend=0&type=") + type);
    EXPECT_GT(rows["total"], 0) << type;
    for (const auto& row : rows["list"]) EXPECT_EQ(row["type"], type);
  }
  EXPECT_EQ(page("&type=4&isRecommend=0")["total"], page("&type=2&isRecommend=0")["total"]);
  json found = page("&type=2&isRecommend=0&condition=" + svc::urlEncode("高血压"));
  ASSERT_GT(found["total"], 0);
  EXPECT_NE(found["list"][0]["diagnoseName"].get<std::string>().find("高血压"), std::string::npos);
  EXPECT_EQ(page("&type=2&isRecommend=0&condition=I10")["list"][0]["diagnoseCode"], "I10.x00");

  for (const char* bad : {"&type=9", "&pyInitial=AB", "&pyInitial=1", "&isRecommend=2", "&pageNum=0"})
    EXPECT_EQ(get("/chs-api/v1/chs/clinicalDiagnosis/page?pageSize=20" + std::string(bad), h)["code"], 400)
        << bad;
}

TEST_F(Dictionaries, DescriptionsOfTheDemoDrugsAndServices) {
  Headers h = as("wangjg", "1");
  const json catalogue = json::parse(std::ifstream(TORVANEL_BUSINESS_SEED_DIR "/catalogue.json"));
  for (const auto& manual : catalogue["drugManuals"]) {
    for (const char* key : {"chsCode", "code", "projectCode"}) {
      if (manual[key] == "") continue;
      json r = get("/dict-api/v1/drug/manual/info/" + svc::urlEncode(manual[key].get<std::string>()), h);
      ASSERT_EQ(r["code"], 200) << manual[key];
      EXPECT_EQ(r["result"]["drugName"], manual["drugName"]);
    }
  }
  for (const char* bad : {"a%20b", "%3Cscript%3E", "%E4%B8%AD", "a.b"})
    EXPECT_EQ(get(std::string("/dict-api/v1/drug/manual/info/") + bad, h)["code"], 400) << bad;
  EXPECT_EQ(get("/dict-api/v1/drug/manual/info/NOSUCHDRUG", h)["code"], 404);

  for (const auto& d : catalogue["herbDescriptions"]) {
    json r = get("/dict-api/v1/his/description?projectType=CHINESE_MEDICINE&condition=" +
                     svc::urlEncode(d["chsCode"].get<std::string>()),
                 h);
    ASSERT_EQ(r["code"], 200) << d["chsCode"];
    EXPECT_EQ(r["result"]["chsName"], d["chsName"]);
  }
  for (const auto& d : catalogue["serviceDescriptions"]) {
    json r = get("/dict-api/v1/his/description?projectType=MEDICINE_SERVICE&condition=" +
                     svc::urlEncode(d["countryCode"].get<std::string>()),
                 h);
    ASSERT_EQ(r["code"], 200) << d["countryCode"];
    EXPECT_EQ(r["result"]["chsName"], d["chsName"]);
  }
}

}  // namespace

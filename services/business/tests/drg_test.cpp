// The DRG grouper over real HTTP against the seeded demo hospital (institution 3): cases saved
// from the form, in batches and read from a case file, grouped by the rules of seed/drg.json,
// saved with the rules' figures, matched with the insurance's groups and summed per group.
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/drg-api/v1";
const std::string kRepo = kApi + "/medical/record/repository";
const std::string kGrouping = kApi + "/drg/grouping";

json diagnosis(const std::string& code) { return {{"diagnosisCode", code}, {"diagnosisName", code}}; }
json operation(const std::string& code) { return {{"operationCode", code}, {"operationName", code}}; }

json caseBody(const std::string& no, const json& diagnoses, const json& operations = json::array(),
              const std::string& total = "10000.00") {
  return {{"admissionNo", no},
          {"name", "测试病人"},
          {"idCard", "330106198001011234"},
          {"gender", "1"},
          {"age", 46},
          {"admissionTime", "2026-03-01 08:00:00"},
          {"dischargeTime", "2026-03-05 07:00:00"},
          {"lengthOfStay", 3},
          {"attendingPhysicianCode", "D330106000123"},
          {"chsType", "310"},
          {"dischargeMethod", "1"},
          {"totalCost", total},
          {"setlId", "S-" + no},
          {"diagnosisModelList", diagnoses},
          {"operationModelList", operations},
          {"costItemList",
           {{{"costName", "西药费"}, {"price", "2500.00"}},
            {{"costName", "治疗用一次性医用材料费"}, {"price", "1000.00"}}}}};
}

class Drg : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    doctor_ = as("wangjg", "3");
  }
  // A new case of the hospital, answered with its grouping id.
  std::int64_t newCase(const json& body) {
    json r = post(kRepo + "/save", body, doctor_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return groupingOf(body["admissionNo"]);
  }
  std::int64_t groupingOf(const std::string& no) {
    return std::stoll(sqlite(
        "SELECT g.id FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id WHERE c.admission_no = ?",
        {no}));
  }
  json forecast(std::int64_t id, const std::string& version = "2") {
    return post(kGrouping + "/forecast", {{"groupId", id}, {"drgVersionId", version}}, doctor_);
  }
  json save(std::int64_t id, const std::string& code, const json& more = json::object()) {
    json body = {{"id", id}, {"drgCode", code}, {"drgVersionId", "2"}};
    body.update(more);
    return post(kGrouping + "/save", body, doctor_);
  }
  json preview(const std::string& csv, const std::string& pageSize = "5000") {
    const std::string b = "drgcaseboundary";
    std::string body =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"cases.csv\"\r\n" +
        "Content-Type: text/csv\r\n\r\n" + csv + "\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"pageNum\"\r\n\r\n1\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"pageSize\"\r\n\r\n" + pageSize + "\r\n--" + b + "--\r\n";
    Headers h = doctor_;
    h["Content-Type"] = "multipart/form-data; boundary=" + b;
    return postRaw(kRepo + "/preview", body, h);
  }
  Headers doctor_;
};

// One case per rule: the main operation's ADRG, else the medical ADRG of the main diagnosis; an
// MCC among the other diagnoses gives 1, a CC 3, else 5 with the tip; nothing matched: no group.
TEST_F(Drg, TheRulesGroupEachKindOfCase) {
  struct Case {
    const char* no;
    json diagnoses, operations;
    const char* first;  // "" for no group
    bool tips;
  } cases[] = {
      {"T-SURG", json::array({diagnosis("K80.100")}), json::array({operation("51.2300")}), "HC35", true},
      {"T-MED", json::array({diagnosis("J18.900")}), json::array(), "ES25", true},
      {"T-MCC", json::array({diagnosis("J18.900"), diagnosis("E87.100"), diagnosis("J96.000")}),
       json::array(), "ES21", false},
      {"T-CC", json::array({diagnosis("J18.900"), diagnosis("E87.100")}), json::array(), "ES23", false},
      // A surgical ADRG's diagnosis alone is no medical ADRG's: nothing matches.
      {"T-NONE", json::array({diagnosis("K80.100")}), json::array({operation("99.9999")}), "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.no);
    json r = forecast(newCase(caseBody(c.no, c.diagnoses, c.operations)));
    ASSERT_EQ(r["code"], 200) << r.dump();
    const json& results = r["result"]["results"];
    if (*c.first == '\0') {
      EXPECT_TRUE(results.empty());
      EXPECT_EQ(r["message"], "分组失败");
    } else {
      ASSERT_EQ(results.size(), 3u);
      EXPECT_EQ(results[0]["drgCode"], c.first);
      // The other severities of the ADRG follow the recommended one.
      std::string adrg = std::string(c.first).substr(0, 3);
      for (const auto& g : results) EXPECT_EQ(g["drgCode"].get<std::string>().substr(0, 3), adrg);
    }
    EXPECT_EQ(!r["result"]["tips"].get<std::string>().empty(), c.tips);
    EXPECT_EQ(!r["result"]["suggest"].get<std::string>().empty(), c.tips);
  }
  // The benchmark of ES21 is 14700.00 and the case cost 10000.00: a surplus.
  json r = forecast(groupingOf("T-MCC"));
  EXPECT_EQ(r["result"]["results"][0]["benchmarkCost"], 14700);
  EXPECT_EQ(r["result"]["results"][0]["profitOrLoss"], 4700);
  EXPECT_EQ(r["result"]["results"][0]["profitOrLossExplain"], "结余");
  EXPECT_EQ(r["result"]["results"][0]["mainDiagnosisCode"], "J18.900");
  // A case without diagnoses and operations is not grouped; another version is refused.
  EXPECT_EQ(forecast(newCase(caseBody("T-EMPTY", json::array())))["message"], "请先完善诊断列表或手术列表");
  EXPECT_EQ(forecast(groupingOf("T-MED"), "1")["message"], "不支持的DRG版本");
}

// The save takes the rules' weight, benchmark and profit whatever the page sends, logs it beside
// the forecast with the acting user, and refuses a group that is not the case's.
TEST_F(Drg, SaveRecomputesFromTheRulesAndLogs) {
  const std::int64_t id =
      newCase(caseBody("T-SAVE", json::array({diagnosis("J18.900")}), json::array(), "12000.00"));
  ASSERT_EQ(forecast(id)["code"], 200);
  EXPECT_EQ(save(id, "HC35")["message"], "所选DRG分组不属于该病例的分组结果");
  json r = save(id, "ES23", {{"standardPrice", 1}, {"weights", 99}, {"benchmarkCost", 1}});
  ASSERT_EQ(r["code"], 200) << r.dump();
  json d = get(kGrouping + "/" + std::to_string(id), doctor_)["result"];
  EXPECT_EQ(d["groupStatus"], "1");
  EXPECT_EQ(d["drgCode"], "ES23");
  EXPECT_EQ(d["weights"], 1.08);
  EXPECT_EQ(d["standardPrice"], 11760);
  EXPECT_EQ(d["balancePrice"], -240);
  EXPECT_EQ(d["profitOrLossExplain"], "超支");
  ASSERT_EQ(d["drgGroupingRecordModels"].size(), 2u);
  EXPECT_EQ(d["drgGroupingRecordModels"][0]["type"], "2");
  EXPECT_EQ(d["drgGroupingRecordModels"][1]["type"], "1");
  EXPECT_EQ(d["drgGroupingRecordModels"][0]["operator"], "王建国");
  EXPECT_EQ(sqlite("SELECT benchmark_fen FROM drg_groupings WHERE id = ?", {id}), "1176000");
  EXPECT_EQ(d["lengthOfStay"], 3);  // 03-01 08:00 to 03-05 07:00: three whole days
}

// A case saved from the form as it was read keeps its group; a change of what the grouper reads
// clears it, says so and logs it.
TEST_F(Drg, AnEditKeepsTheGroupUnlessTheGrouperInputsChange) {
  const std::int64_t id = newCase(caseBody("T-KEEP", json::array({diagnosis("J18.900")})));
  ASSERT_EQ(forecast(id)["code"], 200);
  ASSERT_EQ(save(id, "ES25")["code"], 200);
  // The form sends back the case as the detail answered it.
  json form = get(kGrouping + "/" + std::to_string(id), doctor_)["result"];
  json r = post(kRepo + "/save", form, doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["message"], "保存成功");
  EXPECT_EQ(r["result"]["regroup"], false);
  json d = get(kGrouping + "/" + std::to_string(id), doctor_)["result"];
  EXPECT_EQ(d["groupStatus"], "1");
  EXPECT_EQ(d["drgCode"], "ES25");
  // A new name is not read by the grouper; a new total is.
  form["name"] = "改名病人";
  EXPECT_EQ(post(kRepo + "/save", form, doctor_)["result"]["regroup"], false);
  form["totalCost"] = "9000.00";
  r = post(kRepo + "/save", form, doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["message"], "病例信息已变更，请重新分组");
  EXPECT_EQ(r["result"]["regroup"], true);
  d = get(kGrouping + "/" + std::to_string(id), doctor_)["result"];
  EXPECT_EQ(d["groupStatus"], "0");
  EXPECT_EQ(d["drgCode"], "");
  EXPECT_EQ(d["drgGroupingRecordModels"][0]["content"], "病例信息已变更，请重新分组");
}

// The form's save keeps the form's rules; the imports keep their own.
TEST_F(Drg, TheFormsSaveKeepsTheFormsRules) {
  struct Case {
    const char* field;
    json value;  // null: the field left out
    const char* message;
  } cases[] = {
      {"idCard", nullptr, "请输入身份证号"},
      {"idCard", "12345", "证件号码格式不正确"},
      {"idCard", "330106198013011234", "证件号码格式不正确"},
      {"idCard", "03010619800101123X", "证件号码格式不正确"},
      {"gender", "", "请选择性别"},
      {"age", nullptr, "请输入年龄"},
      {"attendingPhysicianCode", "", "请选择科室医生"},
      {"totalCost", nullptr, "请输入总费用"},
      {"lengthOfStay", nullptr, "请输入住院天数"},
      {"chsType", nullptr, "请选择医保类型"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value.dump());
    json body = caseBody("T-RULE", json::array({diagnosis("J18.900")}));
    if (c.value.is_null())
      body.erase(c.field);
    else
      body[c.field] = c.value;
    EXPECT_EQ(post(kRepo + "/save", body, doctor_)["message"], c.message);
  }
  EXPECT_EQ(sqlite("SELECT count(*) FROM drg_cases WHERE admission_no = 'T-RULE'"), "0");
  // A check character x in small letters and gender 0 (未知) are the form's.
  json body = caseBody("T-RULE", json::array({diagnosis("J18.900")}));
  body["idCard"] = "33010619800101123x";
  body["gender"] = "0";
  EXPECT_EQ(post(kRepo + "/save", body, doctor_)["code"], 200);
  // An import of the view service carries no ID number and no doctor: its own rules take it.
  json imported = caseBody("T-IMPORT", json::array({diagnosis("J18.900")}));
  for (const char* f : {"idCard", "attendingPhysicianCode", "lengthOfStay", "age"}) imported.erase(f);
  EXPECT_EQ(post(kRepo + "/saveBatch/data", json::array({imported}), doctor_)["code"], 200);
}

// saveBatch/data and the form upsert by admission number; a new case's taken number is refused,
// another institution's case is not found, and the number check answers whether it is taken.
TEST_F(Drg, CasesUpsertByAdmissionNumber) {
  json first = caseBody("T-UP", json::array({diagnosis("J18.900")}));
  ASSERT_EQ(post(kRepo + "/saveBatch/data", json::array({first}), doctor_)["code"], 200);
  const std::int64_t id = groupingOf("T-UP");
  ASSERT_EQ(forecast(id)["code"], 200);
  ASSERT_EQ(save(id, "ES25")["code"], 200);
  json second = caseBody("T-UP", json::array({diagnosis("I50.900")}), json::array(), "8000");
  second["name"] = "改名病人";
  json r = post(kRepo + "/saveBatch/data",
                json::array({second, caseBody("T-UP2", json::array({diagnosis("I10.x00")}))}), doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["added"], 1);
  EXPECT_EQ(r["result"]["updated"], 1);
  EXPECT_EQ(sqlite("SELECT count(*) FROM drg_cases WHERE admission_no = 'T-UP'"), "1");
  json d = get(kGrouping + "/" + std::to_string(id), doctor_)["result"];
  EXPECT_EQ(d["name"], "改名病人");
  EXPECT_EQ(d["totalCost"], 8000);
  EXPECT_EQ(d["diagnosisModelList"].size(), 1u);
  EXPECT_EQ(d["diagnosisModelList"][0]["diagnosisCode"], "I50.900");
  EXPECT_EQ(d["groupStatus"], "0");  // the old group came from the old diagnoses

  EXPECT_EQ(post(kRepo + "/save", caseBody("T-UP", json::array({diagnosis("J18.900")})), doctor_)["message"],
            "住院号已存在");
  EXPECT_EQ(get(kRepo + "/checkAdmissionNo?admissionNo=T-UP", doctor_)["result"], true);
  EXPECT_EQ(get(kRepo + "/checkAdmissionNo?admissionNo=T-FREE", doctor_)["result"], false);
  const std::string caseId = std::to_string(d["caseId"].get<std::int64_t>());
  json edit = caseBody("T-UP", json::array({diagnosis("J18.900")}));
  edit["caseId"] = caseId;
  edit["attendingPhysicianCode"] = "D330106000123";
  edit["attendingPhysicianName"] = "随便写的名字";
  ASSERT_EQ(post(kRepo + "/save", edit, doctor_)["code"], 200);
  EXPECT_EQ(get(kRepo + "/" + caseId, doctor_)["result"]["attendingPhysicianName"], "王建国");
  edit["attendingPhysicianCode"] = "NOBODY";
  EXPECT_EQ(post(kRepo + "/save", edit, doctor_)["message"], "所选科室医生不是本机构的医生");

  // The clinic (institution 1) sees none of the hospital's cases.
  Headers clinic = as("wangjg", "1");
  EXPECT_EQ(get(kRepo + "/" + caseId, clinic)["code"], 404);
  EXPECT_EQ(get(kGrouping + "/" + std::to_string(id), clinic)["code"], 404);
  edit["attendingPhysicianCode"] = "D330106000123";
  EXPECT_EQ(post(kRepo + "/save", edit, clinic)["code"], 404);
  // A batch with a bad case stores nothing of it.
  json bad = caseBody("T-BAD", json::array({diagnosis("J18.900")}));
  bad["admissionTime"] = "2026-02-30 08:00:00";
  r = post(kRepo + "/saveBatch/data", json::array({caseBody("T-OK", json::array()), bad}), doctor_);
  EXPECT_EQ(r["message"], "第2条，入院时间格式不正确");
  EXPECT_EQ(sqlite("SELECT count(*) FROM drg_cases WHERE admission_no = 'T-OK'"), "0");
}

// The insurance's groups land by settlement id on the institution's cases only.
TEST_F(Drg, UpdateChsDrgWritesBySettlementId) {
  newCase(caseBody("T-CHS", json::array({diagnosis("J18.900")})));
  json r = post(kGrouping + "/updateChsDrg",
                json::array({{{"setlId", "S-T-CHS"}, {"chsDrgCode", "ES21"}, {"chsDrgName", "呼吸系统感染"}},
                             {{"setlId", "S-NONE"}, {"chsDrgCode", "X"}, {"chsDrgName", "X"}}}),
                doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["updated"], 1);
  EXPECT_EQ(r["message"], "更新成功，共 1 条");
  json row = get(kGrouping + "/page?condition=T-CHS", doctor_)["result"]["list"][0];
  EXPECT_EQ(row["chsDrgCode"], "ES21");
  EXPECT_EQ(row["chsDrgName"], "呼吸系统感染");
  // The same settlement id in another institution is not this one's to write.
  r = post(kGrouping + "/updateChsDrg", json::array({{{"setlId", "S-T-CHS"}, {"chsDrgCode", "Z"}}}),
           as("wangjg", "1"));
  EXPECT_EQ(r["result"]["updated"], 0);
  EXPECT_EQ(r["message"], "没有匹配的病例");
  // Its texts are read like every other: a NUL name or code is refused, the group kept.
  for (const char* field : {"chsDrgName", "chsDrgCode"}) {
    json line = {{"setlId", "S-T-CHS"}, {"chsDrgCode", "ES21"}, {"chsDrgName", "呼吸系统感染"}};
    line[field] = std::string("X\0", 2);
    json refused = post(kGrouping + "/updateChsDrg", json::array({line}), doctor_);
    EXPECT_EQ(refused["code"], 400) << refused.dump();
  }
  EXPECT_EQ(get(kGrouping + "/page?condition=T-CHS", doctor_)["result"]["list"][0]["chsDrgName"],
            "呼吸系统感染");
}

// The case file: its cases as the transfer reads them, the first 5,000 of a longer file, and the
// line and column of a fault.
TEST_F(Drg, CaseFilePreview) {
  const std::string head = "住院号,姓名,性别,年龄,入院时间,出院时间,总费用,诊断编码,诊断名称,费用明细\n";
  json r = preview(head +
                       "F001,\"张,三\",男,40,2026-03-01 08:00:00,2026-03-05 07:00:00,1200.50,J18.900|E87.100,"
                       "肺炎|低钠血症,西药费:200|检查费:100\r\nF002,李四,未知,,2026-03-02,,,,,\n",
                   "20");
  ASSERT_EQ(r["code"], 200) << r.dump();
  ASSERT_EQ(r["result"]["total"], 2);
  const json& a = r["result"]["list"][0];
  EXPECT_EQ(a["patientCode"], "F001");
  EXPECT_EQ(a["name"], "张,三");
  EXPECT_EQ(a["gender"], 1);
  EXPECT_EQ(a["lengthOfStay"], 3);
  EXPECT_EQ(a["totalCost"], 1200.5);
  EXPECT_EQ(a["diagnosisModelList"][1]["diagnosisCode"], "E87.100");
  EXPECT_EQ(a["diagnosisModelList"][1]["diagnosisNum"], 2);
  EXPECT_EQ(a["costItemList"][0]["price"], 200);
  EXPECT_EQ(r["result"]["list"][1]["gender"], 0);
  EXPECT_EQ(r["result"]["list"][1]["admissionTime"], "2026-03-02 00:00:00");
  EXPECT_EQ(sqlite("SELECT count(*) FROM drg_cases WHERE admission_no = 'F001'"), "0");  // read, not stored

  struct Bad {
    std::string csv, message;
  } bad[] = {
      {head + "F001,张三,男,40,2026-13-01 08:00:00,,,,,\n",
       "第2行第5列（入院时间）：时间格式不正确，应为YYYY-MM-DD HH:mm:ss"},
      {head + "F001,张三,男,40,2026-03-01,,1e3,,,\n", "第2行第7列（总费用）：金额格式不正确"},
      {head + "F001,张三,男,40,2026-03-01,,,,,\nF001,李四,女,40,2026-03-01,,,,,\n",
       "第3行：住院号重复“F001”"},
      {head + ",张三,男,40,2026-03-01,,,,,\n", "第2行第1列（住院号）：不能为空"},
      {head + "F001,\"张三,男,40,2026-03-01,,,,,\n", "第2行：引号未闭合"},
      {"姓名,入院时间\n张三,2026-03-01\n", "第1行：缺少列“住院号”"},
      {"住院号,姓名,入院时间,床号\n", "第1行第4列：未知的列名“床号”"},
      {"住院号,姓名,入院时间\nF1,\xff\xfe,2026-03-01\n", "文件不是UTF-8编码的CSV文件"},
  };
  for (const auto& b : bad) EXPECT_EQ(preview(b.csv)["message"], b.message) << b.csv;

  std::string big = "住院号,姓名,入院时间\n";
  for (int i = 0; i < 5003; ++i) big += "B" + std::to_string(i) + ",病人,2026-03-01\n";
  r = preview(big);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["total"], 5000);
  EXPECT_EQ(r["result"]["list"].size(), 5000u);
  EXPECT_EQ(r["result"]["truncated"], true);
}

// The analysis sums the saved groups of the cases discharged in the range, per group.
TEST_F(Drg, AnalysisSumsSavedGroupsInTheRange) {
  struct Saved {
    const char* no;
    const char* total;
    const char* discharge;
    // Years before the seeded cases (which count back from today) can reach.
  } saved[] = {{"A1", "9000.00", "2016-03-05 07:00:00"},
               {"A2", "11000.00", "2016-03-06 10:00:00"},
               {"A3", "5000.00", "2016-04-20 10:00:00"}};  // outside the range
  for (const auto& s : saved) {
    json body = caseBody(s.no, json::array({diagnosis("J18.900")}), json::array(), s.total);
    body["admissionTime"] = "2016-03-01 08:00:00";
    body["dischargeTime"] = s.discharge;
    const std::int64_t id = newCase(body);
    ASSERT_EQ(save(id, "ES25")["code"], 200);
  }
  json unsaved = caseBody("A4", json::array({diagnosis("J18.900")}));
  unsaved["admissionTime"] = "2016-03-01 08:00:00";
  unsaved["dischargeTime"] = "2016-03-05 07:00:00";
  newCase(unsaved);  // not saved: not counted
  json r =
      get(kApi + "/drg/analysis/diseaseGroup?startTime=2016-03-01%2000:00:00&endTime=2016-03-31%2023:59:59",
          doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  ASSERT_EQ(r["result"]["total"], 1);
  const json& g = r["result"]["list"][0];
  EXPECT_EQ(g["drgCode"], "ES25");
  EXPECT_EQ(g["casesNum"], 2);
  EXPECT_EQ(g["benchmarkCost"], 9800);
  EXPECT_EQ(g["summaryTotalCost"], 20000);
  EXPECT_EQ(g["profitOrLossCost"], -400);  // 2 × 9800 − 20000
  EXPECT_EQ(g["profitOrLossExplain"], "超支");
  EXPECT_EQ(g["averageHospitalNum"], 4);  // stays of 3 and 5 days
  // 2500 of 9000 and of 11000 in drugs: (27.78 + 22.73) / 2.
  EXPECT_EQ(g["drugsAveragePercentage"], 25.25);
  json items =
      get(kApi + "/drg/analysis/diseaseGroup/items?drgCode=ES25&startTime=2016-03-01&endTime=2016-03-31",
          doctor_)["result"];
  ASSERT_EQ(items["total"], 2);
  EXPECT_EQ(items["list"][0]["patientCode"], "A2");
  EXPECT_EQ(items["list"][0]["profitOrLossCost"], -1200);
  EXPECT_EQ(items["list"][0]["genderName"], "男");
  EXPECT_EQ(get(kApi + "/drg/analysis/diseaseGroup?startTime=2016-05-01&endTime=2016-05-31",
                doctor_)["result"]["total"],
            0);
}

// The seed counts back from today: the analysis of today's discharges opens on a seeded group with
// its case.
TEST_F(Drg, TheSeededGroupsOfTodaysDischargesAreAnalysed) {
  const std::string today = sqlite("SELECT date('now', 'localtime')");
  json r = get(
      kApi + "/drg/analysis/diseaseGroup?startTime=" + today + "%2000:00:00&endTime=" + today + "%2023:59:59",
      doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  ASSERT_GE(r["result"]["total"], 1) << r.dump();
  const std::string code = r["result"]["list"][0]["drgCode"];
  json items = get(
      kApi + "/drg/analysis/diseaseGroup/items?drgCode=" + code + "&startTime=" + today + "&endTime=" + today,
      doctor_)["result"];
  EXPECT_GE(items["total"], 1);
  // Every seeded case lies in the last half year, none after today.
  EXPECT_EQ(
      sqlite("SELECT count(*) FROM drg_cases WHERE admission_no LIKE 'ZY202%' AND (discharge_time > "
             "date('now', 'localtime', '+1 day') OR admission_time < date('now', 'localtime', '-6 months'))"),
      "0");
}

// The diagnosis and operation writes of the grouping dialog keep the lists numbered, the first
// the main one; a row of another institution's case is not found.
TEST_F(Drg, DiagnosisAndOperationWritesRenumber) {
  newCase(caseBody("T-DX", json::array({diagnosis("J18.900")})));
  const std::string m = kApi + "/medical/record";
  json r = post(
      m + "/diagnosis/saveBatch",
      json::array({{{"diagnosisCode", "E87.100"}, {"diagnosisName", "低钠血症"}, {"patientCode", "T-DX"}},
                   {{"diagnosisCode", "D64.900"}, {"diagnosisName", "贫血"}, {"patientCode", "T-DX"}}}),
      doctor_);
  ASSERT_EQ(r["message"], "诊断添加成功") << r.dump();
  auto list = [&] {
    return get(kGrouping + "/" + std::to_string(groupingOf("T-DX")),
               doctor_)["result"]["medicalRecordRepositoryModels"];
  };
  json d = list();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0]["diagnosisCode"], "J18.900");
  EXPECT_EQ(d[0]["diagnosisCategory"], "main_diagnosis");
  EXPECT_EQ(d[1]["diagnosisNum"], 2);
  EXPECT_EQ(d[2]["diagnosisNum"], 3);
  EXPECT_EQ(d[2]["primaryDiagnosisFlag"], 0);
  // 贫血 made the main one moves first.
  r = post(m + "/diagnosis/update",
           {{"id", d[2]["id"]}, {"admissionConditionType", "2"}, {"primaryDiagnosisFlag", 1}}, doctor_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  d = list();
  EXPECT_EQ(d[0]["diagnosisCode"], "D64.900");
  EXPECT_EQ(d[0]["admissionConditionType"], "2");
  EXPECT_EQ(d[1]["diagnosisCode"], "J18.900");
  ASSERT_EQ(post(m + "/diagnosis/remove?id=" + std::to_string(d[0]["id"].get<std::int64_t>()), json::object(),
                 doctor_)["message"],
            "诊断移除成功");
  d = list();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]["diagnosisCode"], "J18.900");
  EXPECT_EQ(d[0]["primaryDiagnosisFlag"], 1);

  r = post(m + "/operation/saveBatch", json::array({{{"operationCode", "51.2300"}, {"patientCode", "T-DX"}}}),
           doctor_);
  ASSERT_EQ(r["message"], "手术操作添加成功");
  const std::string op = sqlite(
      "SELECT o.id FROM drg_case_operations o JOIN drg_cases c ON c.id = o.case_id WHERE c.admission_no = "
      "'T-DX'");
  EXPECT_EQ(post(m + "/operation/update", {{"id", op}, {"surgeonCode", "D330106000123"}}, doctor_)["code"],
            200);
  EXPECT_EQ(post(m + "/operation/update", {{"id", op}, {"surgeonCode", "X1"}}, doctor_)["message"],
            "所选手术医师不是本机构的医生");
  EXPECT_EQ(post(m + "/operation/remove?id=" + op, json::object(), as("wangjg", "1"))["code"], 404);
  EXPECT_EQ(post(m + "/diagnosis/saveBatch", json::array({{{"diagnosisCode", "X"}, {"patientCode", "NOPE"}}}),
                 doctor_)["code"],
            404);
}

// Each literal path answers its own handler, not the capture beside it; a nurse may not save a
// case; bad paging is refused.
TEST_F(Drg, LiteralPathsGrantsAndPaging) {
  json page = get(kGrouping + "/page?pageNum=1&pageSize=20", doctor_);
  ASSERT_EQ(page["code"], 200) << page.dump();
  EXPECT_TRUE(page["result"]["list"].is_array());
  EXPECT_GE(page["result"]["total"], 6);  // the seeded cases
  const std::int64_t caseId = page["result"]["list"][0]["caseId"];
  json costs = get(kGrouping + "/cost/analysis?id=" + std::to_string(caseId), doctor_);
  ASSERT_EQ(costs["code"], 200) << costs.dump();
  EXPECT_TRUE(costs["result"].is_array());
  EXPECT_EQ(get(kRepo + "/checkAdmissionNo?admissionNo=ZY20260001", doctor_)["result"], true);
  EXPECT_EQ(get(kApi + "/drg/analysis/diseaseGroup/items?drgCode=ES25", doctor_)["code"], 200);

  EXPECT_EQ(post(kRepo + "/save", caseBody("T-NURSE", json::array()), as("lixm", "3"))["code"], 403);
  EXPECT_EQ(get(kGrouping + "/page", as("lixm", "3"))["code"], 403);
  for (const char* bad : {"pageNum=0", "pageSize=-1", "pageNum=x"})
    EXPECT_EQ(get(kGrouping + "/page?" + std::string(bad), doctor_)["message"], "分页参数错误") << bad;
  EXPECT_EQ(get(kGrouping + "/page?groupStatus=7", doctor_)["message"], "状态不正确");
  json adrg =
      get(kApi + "/adrg/diagnosis?type=" + std::string("%E5%86%85%E7%A7%91%E7%BB%84") + "&code=S", doctor_);
  ASSERT_EQ(adrg["code"], 200);
  EXPECT_EQ(adrg["result"]["list"][0]["diagnosisCode"], "J18.900");
  EXPECT_EQ(get(kApi + "/drg/mcc/page?condition=J96", doctor_)["result"]["list"][0]["diseaseCode"],
            "J96.000");
}

}  // namespace

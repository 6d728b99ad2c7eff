// The inpatient pharmacy station over real HTTP against the seeded demo hospital (institution 3):
// the ward tree by tab, the pharmacist's audit and who may make it, the preparation with its codes
// and the dispensing through the ledger into the stay's fees, and the refusals that leave every row
// as it was.
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/inpatient-api/v1/inpatient/pharmacyStation";
const std::string kWang = "330105198511119915";  // 外科病区: orders at each step, a coded batch at 102
const std::string kZhou = "330105195507071131";  // 中西医结合病区: 6粒 of an uncoded batch at 102

class PharmacyStation : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    pharmacist_ = as("zhanghaifeng", "3");
    today_ = sqlite("SELECT date('now', 'localtime')");
  }
  std::int64_t stayOf(const std::string& idCard) {
    return number(
        "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = ? AND "
        "a.inpatient_status = 1",
        {idCard});
  }
  void write(const std::string& sql, const std::vector<svc::Value>& args) {
    svc::Store store((dir_ / "business.db").string(), {});
    store.write([&](svc::Db& db) { db.run(sql, args); });
  }
  json call(const std::string& path, const json& body, const Headers& h) {
    return post(kApi + path, body, h);
  }
  // The stay's executions on the tab's state today, as the dispatch and dispense tabs list them.
  json executions(std::int64_t stay, int status) {
    json r = call("/dispenseDetail",
                  {{"admissionId", {stay}}, {"executeStatus", status}, {"executeDate", today_}}, pharmacist_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"]["list"];
  }
  json executionOf(std::int64_t stay, int status, const std::string& batchNo) {
    for (const auto& row : executions(stay, status))
      if (row["batchNo"] == batchNo) return row;
    ADD_FAILURE() << "no execution of " << batchNo << " at " << status;
    return json::object();
  }
  // What a dispensing writes or changes, to compare before and after a refused call.
  std::string footprint() {
    return sqlite(
        "SELECT (SELECT group_concat(id || ':' || quantity) FROM inventory_batch) || '|' || "
        "(SELECT count(*) FROM stock_movement) || '|' || (SELECT count(*) FROM inpatient_fee_lines) || '|' "
        "|| "
        "(SELECT count(*) FROM inpatient_dispense_details) || '|' || (SELECT group_concat(id || ':' || "
        "status) "
        "FROM order_executions) || '|' || (SELECT group_concat(id || ':' || used_fen) FROM admissions)");
  }

  Headers pharmacist_;
  std::string today_;
};

// Each tab lists the wards with the stays that have its work: orders at 2 of that pharmacy, or the
// day's executions at 101 or 102; another pharmacy or another day has none.
TEST_F(PharmacyStation, TreeByTab) {
  const std::string wang = sqlite("SELECT inpatient_no FROM admissions WHERE id = ?", {stayOf(kWang)});
  const std::string zhou = sqlite("SELECT inpatient_no FROM admissions WHERE id = ?", {stayOf(kZhou)});
  const std::int64_t ward = number(
      "SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = 3 AND json_extract(body, "
      "'$.pharmacyName') = '住院药房'");
  const std::int64_t herbs = number(
      "SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = 3 AND json_extract(body, "
      "'$.pharmacyName') = '中药房'");
  auto tree = [&](const json& body) {
    json r = call("/treePharmacyStation", body, pharmacist_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    std::vector<std::string> numbers;
    for (const auto& w : r["result"]) {
      EXPECT_FALSE(w["wardName"].get<std::string>().empty());
      for (const auto& p : w["children"]) {
        EXPECT_EQ(p["wardName"], w["wardName"]);
        EXPECT_TRUE(p.contains("patientDetail"));
        numbers.push_back(p["inpatientNo"]);
      }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  };
  std::vector<std::string> both = {wang, zhou};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(tree({{"isWaitAudit", true}, {"pharmacyId", ward}}), both);
  EXPECT_EQ(
      tree({{"isWaitAudit", false}, {"executeStatus", 101}, {"pharmacyId", ward}, {"executeDate", today_}}),
      both);
  EXPECT_EQ(tree({{"isWaitAudit", false}, {"executeStatus", 102}, {"executeDate", today_}}), both);
  EXPECT_EQ(tree({{"isWaitAudit", true}, {"pharmacyId", herbs}}), std::vector<std::string>{});
  const std::string tomorrow = sqlite("SELECT date('now', 'localtime', '+1 day')");
  EXPECT_EQ(tree({{"executeStatus", 101}, {"executeDate", tomorrow}}), std::vector<std::string>{});
  EXPECT_EQ(tree({{"isWaitAudit", true}, {"detail", wang}}), std::vector<std::string>{wang});
  // The tab's state is one of the two the pharmacy moves.
  EXPECT_EQ(call("/treePharmacyStation", {{"executeStatus", 103}}, pharmacist_)["message"], "执行状态不正确");
}

// The audit: a nurse's is refused by the page's grant; the named auditor must be a pharmacist of the
// institution; passed, the order waits for the nurse (4) with today's execution; rejected, it needs
// a reason and lists at 3 with the pharmacist beside it.
TEST_F(PharmacyStation, AuditByThePharmacist) {
  const std::int64_t stay = stayOf(kWang);
  json waiting = call("/orderDetail", {{"admissionId", {stay}}, {"status", 2}}, pharmacist_);
  ASSERT_EQ(waiting["code"], 200) << waiting.dump();
  ASSERT_EQ(waiting["result"]["list"].size(), 2u) << waiting.dump();
  const std::int64_t first = waiting["result"]["list"][0]["id"], second = waiting["result"]["list"][1]["id"];

  EXPECT_EQ(call("/orderAudit", {{"id", first}, {"passed", true}}, as("lixm", "3"))["code"], 403);
  EXPECT_EQ(call("/orderAudit", {{"id", first}, {"passed", true}, {"verifyUserId", userId("lixm")}},
                 pharmacist_)["message"],
            "所选审核人不是本机构的药剂");
  EXPECT_EQ(call("/orderAudit", {{"id", first}, {"passed", false}, {"remark", "  "}}, pharmacist_)["message"],
            "请输入驳回原因");
  // An administrator may act, naming the pharmacist; not naming one, she is asked to.
  EXPECT_EQ(call("/orderAudit", {{"id", first}, {"passed", true}}, as("admin", "3"))["message"],
            "请选择审核人");

  json passed =
      call("/orderAudit", {{"id", first}, {"passed", true}, {"verifyUserId", userId("zhanghaifeng")}},
           as("admin", "3"));
  ASSERT_EQ(passed["code"], 200) << passed.dump();
  EXPECT_EQ(sqlite("SELECT status || audit_name FROM medical_orders WHERE id = ?", {first}), "4张海峰");
  EXPECT_EQ(sqlite("SELECT count(*) FROM order_executions WHERE order_id = ? AND status = 100", {first}),
            "1");
  EXPECT_EQ(sqlite("SELECT actor_name || '/' || named_name FROM medical_order_acts WHERE order_id = ? "
                   "ORDER BY id DESC LIMIT 1",
                   {first}),
            sqlite("SELECT real_name FROM users WHERE username = 'admin'") + "/张海峰");
  EXPECT_EQ(call("/orderAudit", {{"id", first}, {"passed", true}}, pharmacist_)["message"],
            "医嘱【" + sqlite("SELECT order_name FROM medical_orders WHERE id = ?", {first}) +
                "】当前状态为待处理，不能审核");

  ASSERT_EQ(
      call("/orderAudit", {{"id", second}, {"passed", false}, {"remark", "剂量过大"}}, pharmacist_)["code"],
      200);
  json rejected = call("/orderDetail", {{"admissionId", {stay}}}, pharmacist_)["result"]["list"];
  ASSERT_EQ(rejected.size(), 1u) << rejected.dump();
  EXPECT_EQ(rejected[0]["status"], 3);
  EXPECT_EQ(rejected[0]["remark"], "剂量过大");
  EXPECT_EQ(rejected[0]["pharmacist"], "张海峰");
}

// The preparation stores the scanned codes of the execution, at most one per package; a coded
// batch's execution is not dispensed without them, an execution not yet prepared not at all.
TEST_F(PharmacyStation, CodesAndStatesBeforeDispensing) {
  const std::int64_t stay = stayOf(kWang);
  const json coded = executionOf(stay, 101, "B2504210");  // 6粒 of a coded box of 24
  EXPECT_EQ(coded["hasTraceCode"], 1);
  EXPECT_EQ(coded["collectAmount"], 1);
  EXPECT_EQ(coded["collectCodes"], 1);
  EXPECT_EQ(coded["retailUnit"], "盒");
  EXPECT_EQ(coded["manufacturer"], coded["enterprise"]);
  const std::int64_t id = coded["executeId"];
  const std::string before = footprint();

  json early = call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_);
  EXPECT_NE(early["code"], 200);
  EXPECT_NE(early["message"].get<std::string>().find("当前状态为待调配，不能发药"), std::string::npos)
      << early.dump();

  const std::string code1 = "81001060000000000027", code2 = "81001060000000000028";
  auto codes = [&](std::vector<std::string> list) {
    return json::array({{{"id", id}, {"traceCodes", list}}});
  };
  EXPECT_EQ(call("/dispatchOrders", {{"orderIds", {id}}, {"date", today_}, {"codes", codes({code1, code2})}},
                 pharmacist_)["message"],
            "医嘱【" + coded["orderName"].get<std::string>() + "】的执行记录最多扫1个追溯码");
  EXPECT_EQ(call("/dispatchOrders", {{"orderIds", {id}}, {"codes", codes({"8100106000000000002"})}},
                 pharmacist_)["message"],
            "追溯码格式错误：8100106000000000002");
  EXPECT_EQ(call("/dispatchOrders", {{"orderIds", {id}}, {"codes", codes({"81011060000000000029"})}},
                 pharmacist_)["code"],
            400);
  EXPECT_EQ(footprint(), before);

  // Prepared without a code, it waits at 102 and the dispensing refuses it.
  ASSERT_EQ(call("/dispatchOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_)["code"], 200);
  json bare = call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_);
  EXPECT_NE(bare["message"].get<std::string>().find("未扫追溯码，不能发药"), std::string::npos)
      << bare.dump();
  EXPECT_EQ(executionOf(stay, 102, "B2504210")["traceCodes"], json::array());

  // With its code (stored beside the execution) it is dispensed, the code on its detail.
  write("UPDATE inpatient_dispatch SET trace_codes = ? WHERE execution_id = ?",
        {json::array({{{"code", code1}, {"splitFlag", 0}}}).dump(), id});
  json done = call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_);
  ASSERT_EQ(done["code"], 200) << done.dump();
  EXPECT_EQ(sqlite("SELECT json_extract(trace_codes, '$[0].code') FROM inpatient_dispense_details WHERE "
                   "execution_id = ?",
                   {id}),
            code1);
}

// The preparation through the call itself stores the codes scanned.
TEST_F(PharmacyStation, DispatchStoresTheCodes) {
  const std::int64_t stay = stayOf(kWang);
  const std::int64_t id = executionOf(stay, 101, "B2504210")["executeId"];
  json r = call(
      "/dispatchOrders",
      {{"orderIds", {id}},
       {"dispatcherId", userId("zhanghaifeng")},
       {"date", today_},
       {"codes", {{{"id", id}, {"traceCodes", {{{"code", "81001060000000000027"}, {"splitFlag", 1}}}}}}}},
      as("admin", "3"));
  ASSERT_EQ(r["code"], 200) << r.dump();
  const json row = executionOf(stay, 102, "B2504210");
  EXPECT_EQ(row["traceCodes"], json::parse(R"([{"code":"81001060000000000027","splitFlag":1}])"));
  EXPECT_EQ(row["dispatcherName"], "张海峰");
  EXPECT_EQ(sqlite("SELECT actor_id FROM inpatient_dispatch WHERE execution_id = ?", {id}),
            std::to_string(userId("admin")));
}

// 6粒 at 0.55 each: the batch gives exactly 6粒 through the ledger, the stay's used amount rises by
// 3.30 through its fee line, the detail and the execution's state follow; a short batch among the
// executions of a call refuses the whole call with the ledger's message and every row unchanged.
TEST_F(PharmacyStation, DispensingThroughTheLedger) {
  const std::int64_t stay = stayOf(kZhou), other = stayOf(kWang);
  const json six = executionOf(stay, 102, "B2409211");
  const std::int64_t id = six["executeId"];
  EXPECT_EQ(six["hasTraceCode"], 0);
  EXPECT_EQ(six["quantity"], "6粒");
  const std::int64_t batch = number("SELECT id FROM inventory_batch WHERE batch_no = 'B2409211'");
  const std::int64_t held = number("SELECT quantity FROM inventory_batch WHERE id = ?", {batch});
  const std::int64_t used = number("SELECT used_fen FROM admissions WHERE id = ?", {stay});

  // The other stay's execution, prepared, then beyond its batch of 41盒.
  const std::int64_t big = executionOf(other, 101, "B2401221")["executeId"];
  ASSERT_EQ(call("/dispatchOrders", {{"orderIds", {big}}, {"date", today_}}, pharmacist_)["code"], 200);
  write("UPDATE order_executions SET quantity = 1000000 WHERE id = ?", {big});
  const std::string before = footprint();
  json refused = call("/dispenseOrders", {{"orderIds", {id, big}}, {"date", today_}}, pharmacist_);
  EXPECT_EQ(refused["code"], 400);
  EXPECT_NE(refused["message"].get<std::string>().find("批号 B2401221 库存不足，剩余 41盒"),
            std::string::npos)
      << refused.dump();
  EXPECT_EQ(footprint(), before);
  EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_dispense_details"), "0");

  json other2 =
      call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}, {"pharmacyId", 999999}}, pharmacist_);
  EXPECT_NE(other2["message"].get<std::string>().find("不属于所选药房"), std::string::npos) << other2.dump();

  json done = call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_);
  ASSERT_EQ(done["code"], 200) << done.dump();
  EXPECT_EQ(number("SELECT quantity FROM inventory_batch WHERE id = ?", {batch}), held - 6000);
  EXPECT_EQ(number("SELECT used_fen FROM admissions WHERE id = ?", {stay}), used + 330);
  EXPECT_EQ(sqlite("SELECT source || '/' || item_kind || '/' || inventory_id || '/' || quantity || '/' || "
                   "unit_price || '/' || amount FROM inpatient_fee_lines WHERE execution_id = ?",
                   {id}),
            "dispensing/batch/" + std::to_string(batch) + "/6000/5500/330");
  EXPECT_EQ(
      sqlite("SELECT status || '/' || base_quantity || '/' || amount || '/' || unit || '/' || batch_no || "
             "'/' || dispenser_name FROM inpatient_dispense_details WHERE execution_id = ?",
             {id}),
      "1/6000/330/粒/B2409211/张海峰");
  EXPECT_EQ(sqlite("SELECT status FROM order_executions WHERE id = ?", {id}), "103");
  EXPECT_EQ(
      sqlite("SELECT count(*) FROM inventory_batch b WHERE b.quantity <> (SELECT coalesce(sum(quantity), 0) "
             "FROM stock_movement m WHERE m.batch_id = b.id)"),
      "0");
  // Done once: a second call finds it past the dispensing.
  EXPECT_NE(call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_)["code"], 200);
}

}  // namespace

namespace {

// A dispensed execution is a 住院 row of the dispensing details ("I" + its number) and a sale of
// the summary, to the fen; 门诊 leaves it out; upload and return audit read its id.
TEST_F(PharmacyStation, ADispensedExecutionIsAnInpatientDetailAndSale) {
  const std::int64_t stay = stayOf(kZhou);
  const std::int64_t id = executionOf(stay, 102, "B2409211")["executeId"];
  ASSERT_EQ(call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_)["code"], 200);
  const std::string row =
      "I" + sqlite("SELECT id FROM inpatient_dispense_details WHERE execution_id = ?", {id});
  const Headers admin = as("admin", "3");
  auto page = [&](const std::string& path, const std::string& query) {
    json r = get("/dispense-api/v1/dispense/" + path + "?pageNum=1&pageSize=50&startDate=" + today_ +
                     "&endDate=" + today_ + query,
                 admin);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  };
  const json inpatient = page("detail/page", "&visitType=2");
  ASSERT_EQ(inpatient["total"], 1) << inpatient.dump();
  const json& d = inpatient["list"][0];
  EXPECT_EQ(d["id"], row);
  EXPECT_EQ(d["visitType"], "2");
  EXPECT_EQ(d["visitTypeName"], "住院");
  EXPECT_EQ(d["dispenseStatus"], 1);
  EXPECT_EQ(d["batchNo"], "B2409211");
  EXPECT_EQ(d["unit"], "粒");
  EXPECT_EQ(d["amount"], 3.3);
  EXPECT_EQ(d["dispenseOperator"], "张海峰");
  EXPECT_EQ(d["inpatientNo"], sqlite("SELECT inpatient_no FROM admissions WHERE id = ?", {stay}));
  EXPECT_EQ(page("detail/page", "&visitType=1")["total"], 0);
  EXPECT_EQ(page("detail/page", "")["total"], 1);

  const json sums = page("summary/page", "&visitType=2");
  ASSERT_EQ(sums["total"], 1) << sums.dump();
  EXPECT_EQ(sums["list"][0]["salesCount"], 1);
  EXPECT_EQ(sums["list"][0]["totalAmount"], 3.3);
  EXPECT_EQ(sums["summary"]["totalAmount"], 3.3);
  EXPECT_EQ(page("summary/page", "&visitType=1")["total"], 0);
  EXPECT_EQ(sqlite(bustest::kDispenseBucketDrift), "0");

  // Its batch has no codes: nothing to report. A sale is no return to audit.
  json upload = post("/dispense-api/v1/uploadRetail/upload", {{"ids", {row}}}, admin);
  EXPECT_EQ(upload["code"], 400);
  EXPECT_NE(upload["message"].get<std::string>().find("没有追溯码，不能上传"), std::string::npos)
      << upload.dump();
  json audit = post("/dispense-api/v1/dispense/detail/audit",
                    {{"id", row}, {"traceCodes", {"81001060000000000027"}}}, admin);
  EXPECT_EQ(audit["message"], "该记录不是退药记录，不能审核") << audit.dump();
  EXPECT_EQ(post("/dispense-api/v1/uploadRetail/upload", {{"ids", {"I999999"}}}, admin)["code"], 404);

  // With codes recorded (the hospital's link is seeded approved), the row uploads and is 已上传;
  // its bucket moves.
  write("UPDATE inpatient_dispense_details SET trace_codes = ? WHERE execution_id = ?",
        {R"([{"code":"81001060000000000027","splitFlag":0}])", id});
  upload = post("/dispense-api/v1/uploadRetail/upload", {{"ids", {row}}}, admin);
  ASSERT_EQ(upload["code"], 200) << upload.dump();
  EXPECT_EQ(page("detail/page", "&uploadStatus=1")["list"][0]["id"], row);
  EXPECT_EQ(page("summary/page", "&uploadStatus=0")["total"], 0);
  EXPECT_EQ(sqlite(bustest::kDispenseBucketDrift), "0");
}

}  // namespace

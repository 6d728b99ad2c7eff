// The inpatient pharmacy station over real HTTP against the seeded demo hospital (institution 3),
// every state reached through the routes: the ward tree by tab, the pharmacist's audit and who may
// make it, the preparation with its codes and the dispensing through the ledger into the stay's
// fees, and the refusals that leave every row as it was.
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
  // A new temporary order of the stay for count of the batch, through the routes: created by the
  // doctor, submitted now, checked by the nurse, passed by the pharmacist and its day processed by
  // the nurse (101); its execution.
  std::int64_t processedToday(std::int64_t stay, const std::string& batchNo, int count,
                              const std::string& unit) {
    const std::string now = sqlite("SELECT datetime('now', 'localtime')");
    const Headers doctor = as("wangjg", "3"), nurse = as("lixm", "3");
    const std::string family = "/inpatient-api/v1/inpatient/";
    json created = post(
        family + "doctorStation/createOrder",
        json::array({{{"admissionId", stay},
                      {"orderMode", 2},
                      {"orderSubType", 1},
                      {"orderType", 1},
                      {"inventoryId", number("SELECT id FROM inventory_batch WHERE batch_no = ?", {batchNo})},
                      {"count", count},
                      {"countUnit", unit}}}),
        doctor);
    EXPECT_EQ(created["code"], 200) << created.dump();
    const std::int64_t order = created["result"][0]["id"];
    EXPECT_EQ(
        post(family + "doctorStation/submit", {{"orderIds", {order}}, {"startTime", now}}, doctor)["code"],
        200);
    EXPECT_EQ(
        post(family + "nursingStation/order/orderVerify", {{"id", order}, {"passed", true}}, nurse)["code"],
        200);
    EXPECT_EQ(call("/orderAudit", {{"id", order}, {"passed", true}}, pharmacist_)["code"], 200);
    const std::int64_t execution =
        number("SELECT id FROM order_executions WHERE order_id = ? AND status = 100", {order});
    json processed =
        post(family + "nursingStation/order/processOrder",
             {{"executeIds", {execution}}, {"processTime", now}, {"processUserId", userId("lixm")}}, nurse);
    EXPECT_EQ(processed["code"], 200) << processed.dump();
    return execution;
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

// The preparation stores the scanned codes of the execution, at most one per package, and a coded
// batch's execution exactly one per package: prepared short it is refused naming the drug and what
// is missing, so nothing waits at 102 that the dispensing cannot take. A code goes with one
// execution of a call; a prepared execution is prepared again with other codes until dispensed.
TEST_F(PharmacyStation, CodesAndStatesBeforeDispensing) {
  const std::int64_t stay = stayOf(kWang);
  const json coded = executionOf(stay, 101, "B2504210");  // 6粒 of a coded box of 24
  EXPECT_EQ(coded["hasTraceCode"], 1);
  EXPECT_EQ(coded["collectAmount"], 1);
  EXPECT_EQ(coded["collectCodes"], 1);
  EXPECT_EQ(coded["retailUnit"], "盒");
  EXPECT_EQ(coded["manufacturer"], coded["enterprise"]);
  const std::int64_t id = coded["executeId"];
  const std::int64_t plain = executionOf(stay, 101, "B2401221")["executeId"];
  const std::string name = coded["orderName"];
  const std::string before = footprint();

  json early = call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_);
  EXPECT_NE(early["code"], 200);
  EXPECT_NE(early["message"].get<std::string>().find("当前状态为待调配，不能发药"), std::string::npos)
      << early.dump();

  const std::string code1 = "81001060000000000027", code2 = "81001060000000000028";
  auto codes = [&](std::vector<std::string> list) {
    return json::array({{{"id", id}, {"traceCodes", list}}});
  };
  auto dispatch = [&](const json& body) {
    json b = body;
    b["date"] = today_;
    return call("/dispatchOrders", b, pharmacist_);
  };
  EXPECT_EQ(dispatch({{"orderIds", {id}}, {"codes", codes({code1, code2})}})["message"],
            "医嘱【" + name + "】的执行记录最多扫1个追溯码");
  EXPECT_EQ(dispatch({{"orderIds", {id}}, {"codes", codes({"8100106000000000002"})}})["message"],
            "追溯码格式错误：8100106000000000002");
  EXPECT_EQ(dispatch({{"orderIds", {id}}, {"codes", codes({"81011060000000000029"})}})["code"], 400);
  EXPECT_EQ(dispatch({{"orderIds", {id}}})["message"],
            "药品【" + name + "】需扫1个追溯码，已扫0个，还需再扫1个");
  // One package, one execution: the same code for two executions of a call is refused.
  EXPECT_EQ(dispatch({{"orderIds", {id, plain}},
                      {"codes",
                       {{{"id", id}, {"traceCodes", {code1}}},
                        {{"id", plain}, {"traceCodes", {code1}}}}}})["message"],
            "追溯码重复：" + code1);
  EXPECT_EQ(footprint(), before);

  // Prepared with one code, then again with another before dispensing: the second replaces it.
  ASSERT_EQ(dispatch({{"orderIds", {id}}, {"codes", codes({code2})}})["code"], 200);
  EXPECT_EQ(executionOf(stay, 102, "B2504210")["traceCodes"],
            json::array({{{"code", code2}, {"splitFlag", 0}}}));
  ASSERT_EQ(dispatch({{"orderIds", {id}}, {"codes", codes({code1})}})["code"], 200);
  EXPECT_EQ(executionOf(stay, 102, "B2504210")["traceCodes"],
            json::array({{{"code", code1}, {"splitFlag", 0}}}));

  json done = call("/dispenseOrders", {{"orderIds", {id}}, {"date", today_}}, pharmacist_);
  ASSERT_EQ(done["code"], 200) << done.dump();
  EXPECT_EQ(sqlite("SELECT json_extract(trace_codes, '$[0].code') FROM inpatient_dispense_details WHERE "
                   "execution_id = ?",
                   {id}),
            code1);
  // The box code1 named gave 6 of its 24粒: a whole box more cannot come out of it, another box can.
  const std::int64_t whole = processedToday(stay, "B2504210", 24, "粒");
  auto wholeCodes = [&](const std::string& code) {
    return json::array({{{"id", whole}, {"traceCodes", {code}}}});
  };
  EXPECT_EQ(dispatch({{"orderIds", {whole}}, {"codes", wholeCodes(code1)}})["message"],
            "追溯码" + code1 + "的包装已发完，不能再用于药品【" + name + "】");
  EXPECT_EQ(dispatch({{"orderIds", {whole}}, {"codes", wholeCodes(code2)}})["code"], 200);

  // Dispensed, it is prepared no more.
  EXPECT_NE(dispatch({{"orderIds", {id}}, {"codes", codes({code2})}})["message"].get<std::string>().find(
                "当前状态为待查对，不能调配"),
            std::string::npos);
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
// executions of a call refuses the whole call, naming what the batch holds and what the call asks
// of it, every row unchanged.
TEST_F(PharmacyStation, DispensingThroughTheLedger) {
  const std::int64_t stay = stayOf(kZhou), other = stayOf(kWang);
  const json six = executionOf(stay, 102, "B2409211");
  const std::int64_t id = six["executeId"];
  EXPECT_EQ(six["hasTraceCode"], 0);
  EXPECT_EQ(six["quantity"], "6粒");
  const std::int64_t batch = number("SELECT id FROM inventory_batch WHERE batch_no = 'B2409211'");
  const std::int64_t held = number("SELECT quantity FROM inventory_batch WHERE id = ?", {batch});
  const std::int64_t used = number("SELECT used_fen FROM admissions WHERE id = ?", {stay});

  // The other stay's day of 2片 and a new order of 300盒 (1箱) of the same batch of 41盒1片, both
  // prepared: each alone is judged against what the batch holds, and so is the call's sum.
  const std::int64_t small = executionOf(other, 101, "B2401221")["executeId"];
  const std::int64_t big = processedToday(other, "B2401221", 300, "盒");
  ASSERT_EQ(call("/dispatchOrders", {{"orderIds", {small, big}}, {"date", today_}}, pharmacist_)["code"],
            200);
  const std::string before = footprint();
  json refused = call("/dispenseOrders", {{"orderIds", {id, small, big}}, {"date", today_}}, pharmacist_);
  EXPECT_EQ(refused["code"], 400);
  // The batch's holding and what the whole call asks of it.
  EXPECT_NE(refused["message"].get<std::string>().find("库存不足：批次 B2401221现有 41盒1片，本次需 1箱2片"),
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
  // The order's execution record shows the fee line booked at dispensing, who prepared it and who
  // dispensed it from which pharmacy.
  json record = post("/inpatient-api/v1/inpatient/nursingStation/order/excOrderList",
                     {{"orderId", six["id"]}, {"pageSize", 100}}, as("wangjg", "3"));
  ASSERT_EQ(record["code"], 200) << record.dump();
  ASSERT_EQ(record["result"]["list"].size(), 1u) << record.dump();
  const json& day = record["result"]["list"][0];
  EXPECT_EQ(day["unitPrice"], 0.55);
  EXPECT_EQ(day["amount"], 3.3);
  EXPECT_EQ(day["dispenser"], "张海峰");
  EXPECT_EQ(day["department"], "住院药房/张海峰");
  EXPECT_EQ(day["issueTime"].get<std::string>().substr(0, 10), today_);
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

  // A box prepared with its code and dispensed (the hospital's link is seeded approved): its row
  // uploads and is 已上传, its bucket moves; its sale is reported once.
  const std::int64_t boxed = executionOf(stayOf(kWang), 101, "B2504210")["executeId"];
  ASSERT_EQ(call("/dispatchOrders",
                 {{"orderIds", {boxed}},
                  {"date", today_},
                  {"codes", {{{"id", boxed}, {"traceCodes", {"81001060000000000027"}}}}}},
                 pharmacist_)["code"],
            200);
  ASSERT_EQ(call("/dispenseOrders", {{"orderIds", {boxed}}, {"date", today_}}, pharmacist_)["code"], 200);
  const std::string coded =
      "I" + sqlite("SELECT id FROM inpatient_dispense_details WHERE execution_id = ?", {boxed});
  upload = post("/dispense-api/v1/uploadRetail/upload", {{"ids", {coded}}}, admin);
  ASSERT_EQ(upload["code"], 200) << upload.dump();
  upload = post("/dispense-api/v1/uploadRetail/upload", {{"ids", {coded}}}, admin);
  EXPECT_EQ(upload["message"], "所选数据中有 1 条已上传，不能重复上传，请取消勾选后再上传") << upload.dump();
  const json uploaded = page("detail/page", "&uploadStatus=1");
  ASSERT_EQ(uploaded["total"], 1) << uploaded.dump();
  EXPECT_EQ(uploaded["list"][0]["id"], coded);
  EXPECT_EQ(page("detail/page", "&uploadStatus=0")["list"][0]["id"], row);
  EXPECT_EQ(sqlite(bustest::kDispenseBucketDrift), "0");
}

}  // namespace

namespace {

// A stopped order gives nothing more: its day processed (101) or prepared (102) and not yet
// dispensed is cancelled with it, leaves the station's lists and is neither prepared nor dispensed.
TEST_F(PharmacyStation, AStoppedOrdersUndispensedDaysAreCancelled) {
  const std::int64_t stay = stayOf(kWang);
  const json processed = executionOf(stay, 101, "B2401221"), prepared = executionOf(stay, 102, "B2403226");
  const std::string before = sqlite("SELECT count(*) FROM inpatient_dispense_details");
  json stopped = post("/inpatient-api/v1/inpatient/nursingStation/order/stop",
                      {{"orderIds", {processed["id"], prepared["id"]}}, {"stopTime", today_ + " 23:00:00"}},
                      as("wangjg", "3"));
  ASSERT_EQ(stopped["code"], 200) << stopped.dump();
  for (const auto& row : executions(stay, 101)) EXPECT_NE(row["batchNo"], "B2401221");
  for (const auto& row : executions(stay, 102)) EXPECT_NE(row["batchNo"], "B2403226");
  const std::int64_t a = processed["executeId"], b = prepared["executeId"];
  EXPECT_NE(call("/dispatchOrders", {{"orderIds", {a}}, {"date", today_}}, pharmacist_)["message"]
                .get<std::string>()
                .find("已取消，不能调配"),
            std::string::npos);
  EXPECT_NE(call("/dispenseOrders", {{"orderIds", {b}}, {"date", today_}}, pharmacist_)["message"]
                .get<std::string>()
                .find("已取消，不能发药"),
            std::string::npos);
  EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_dispense_details"), before);
}

}  // namespace

// The orders' life cycle over real HTTP against the seeded demo hospital (institution 3): every
// transition from every state, who may make it by the post of the logged-in user, the person named
// beside an act, executions by day, the stop of a whole list, the self-supplied road, the change of
// the usage and two moves of one order at once.
#include <atomic>
#include <functional>
#include <thread>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kDoctor = "/inpatient-api/v1/inpatient/doctorStation";
const std::string kNurse = "/inpatient-api/v1/inpatient/nursingStation/order";
const std::string kLin = "330106194510108824";  // 林秀英, in hospital

class OrderLife : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    doctor_ = as("wangjg", "3");
    nurse_ = as("lixm", "3");
    stay_ = std::stoll(
        sqlite("SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = ? AND "
               "a.inpatient_status = 1",
               {kLin}));
    now_ = sqlite("SELECT datetime('now', 'localtime')");
    today_ = now_.substr(0, 10);
    tomorrow_ = sqlite("SELECT date('now', 'localtime', '+1 day')");
  }
  // Writes beside the server, as an operator would: a state a test starts from.
  void write(const std::string& sql, const std::vector<svc::Value>& args) {
    svc::Store store((dir_ / "business.db").string(), {});
    store.write([&](svc::Db& db) { db.run(sql, args); });
  }
  std::string column(std::int64_t id, const std::string& name) {
    return sqlite("SELECT " + name + " FROM medical_orders WHERE id = ?", {id});
  }
  std::int64_t status(std::int64_t id) { return std::stoll(column(id, "status")); }

  json service(const std::string& name, int mode) {
    return {{"admissionId", stay_},
            {"orderMode", mode},
            {"orderSubType", 1},
            {"orderType", 3},
            {"projectId", number("SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 3 AND "
                                 "json_extract(body, '$.projectName') = ?",
                                 {name})},
            {"count", 1}};
  }
  json drug(const std::string& entrust = "", int count = 1) {
    return {{"admissionId", stay_},
            {"orderMode", 2},
            {"orderSubType", 1},
            {"orderType", 1},
            {"inventoryId", number("SELECT id FROM inventory_batch WHERE batch_no = 'B2407224'")},
            {"administration", R"j({"approach":"口服","frequency":"1次/日(qd)","dose":20,"doseUnit":"mg"})j"},
            {"count", count},
            {"countUnit", "片"},
            {"entrust", entrust}};
  }
  // Creates the rows as the headers' user; their ids.
  std::vector<std::int64_t> create(const json& rows, const Headers& h, const std::string& family = kDoctor) {
    json r = post(family + "/createOrder", rows, h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    std::vector<std::int64_t> ids;
    for (const auto& c : r["result"]) ids.push_back(c["id"]);
    return ids;
  }
  json submit(std::int64_t id, const Headers& h, const std::string& family = kDoctor,
              const json& named = json()) {
    json body = {{"orderIds", {id}}, {"startTime", now_}};
    if (!named.is_null()) body["submitDoctorId"] = named;
    return post(family + "/submit", body, h);
  }
  json verify(std::int64_t id, bool passed) {
    json body = {{"id", id}, {"passed", passed}};
    if (!passed) body["remark"] = "剂量有误";
    return post(kNurse + "/orderVerify", body, nurse_);
  }
  json stop(const std::vector<std::int64_t>& ids, const Headers& h) {
    return post(kNurse + "/stop", {{"orderIds", ids}, {"stopTime", now_}}, h);
  }
  json days(const std::string& day, int tab, const json& more = json::object()) {
    json body = more;
    body.update(
        {{"admissionId", stay_}, {"status", tab}, {"executeDate", day}, {"pageNum", 1}, {"pageSize", 1000}});
    json r = post(kNurse + "/excOrderList", body, nurse_);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"];
  }
  json executionsOf(std::int64_t orderId, const std::string& day, int tab) {
    json out = json::array();
    const json listed = days(day, tab);
    for (const auto& row : listed["list"])
      if (row["id"] == orderId) out.push_back(row);
    return out;
  }
  json process(const json& executeIds, const Headers& h, const json& processUser = json()) {
    json body = {{"executeIds", executeIds}, {"processTime", now_}};
    body["processUserId"] = processUser.is_null() ? json(userId("lixm")) : processUser;
    return post(kNurse + "/processOrder", body, h);
  }

  Headers doctor_, nurse_;
  std::int64_t stay_ = 0;
  std::string now_, today_, tomorrow_;
};

// Each transition from each state: allowed from the states its row names, refused from the others
// naming the order and its state. The orders are a doctor's temporary services (checked to 4).
TEST_F(OrderLife, EveryTransitionFromEveryState) {
  struct Move {
    const char* verb;
    std::vector<int> from;
    std::function<json(std::int64_t)> call;
    int to;  // -1: the state stays (a void); -2: the order is gone (a delete)
  };
  const std::vector<Move> moves = {
      {"提交", {0}, [&](std::int64_t id) { return submit(id, doctor_); }, 1},
      {"核对", {1}, [&](std::int64_t id) { return verify(id, true); }, 4},
      {"驳回", {1}, [&](std::int64_t id) { return verify(id, false); }, 3},
      {"停止", {1, 2, 3, 4, 5}, [&](std::int64_t id) { return stop({id}, doctor_); }, 7},
      {"作废",
       {1, 2, 4},
       [&](std::int64_t id) { return post(kDoctor + "/orderVoid/" + std::to_string(id), json(), doctor_); },
       -1},
      {"删除",
       {0, 3},
       [&](std::int64_t id) { return post(kDoctor + "/delete/" + std::to_string(id), json(), doctor_); },
       -2},
      {"修改",
       {0, 3},
       [&](std::int64_t id) {
         return post(kDoctor + "/updateProject", {{"id", id}, {"count", 2}}, doctor_);
       },
       0},
      {"修改处理时间",
       {5},
       [&](std::int64_t id) {
         return post(kNurse + "/updExcTime", {{"id", id}, {"firstProcessTime", now_}}, nurse_);
       },
       5},
  };
  json rows = json::array();
  for (std::size_t i = 0; i < moves.size() * 8; ++i) rows.push_back(service("肌肉注射", 2));
  const auto ids = create(rows, doctor_);
  ASSERT_EQ(ids.size(), moves.size() * 8);
  std::size_t next = 0;
  for (const Move& m : moves)
    for (int from = 0; from <= 7; ++from) {
      const std::int64_t id = ids[next++];
      write("UPDATE medical_orders SET status = ?, start_time = ? WHERE id = ?",
            {std::int64_t{from}, now_, id});
      const json r = m.call(id);
      const bool allowed = std::find(m.from.begin(), m.from.end(), from) != m.from.end();
      const std::string at = std::string(m.verb) + " from " + std::to_string(from) + ": " + r.dump();
      if (!allowed) {
        EXPECT_NE(r["code"], 200) << at;
        if (std::string(m.verb) == "停止")  // a stop leaves the others as they are
          EXPECT_EQ(r["message"], "没有需要停止的医嘱") << at;
        else
          EXPECT_NE(r["message"].get<std::string>().find("医嘱【肌肉注射】当前状态为"), std::string::npos)
              << at;
        EXPECT_EQ(status(id), from) << at;
        continue;
      }
      ASSERT_EQ(r["code"], 200) << at;
      if (m.to == -2)
        EXPECT_EQ(sqlite("SELECT count(*) FROM medical_orders WHERE id = ?", {id}), "0") << at;
      else
        EXPECT_EQ(status(id), m.to == -1 ? from : m.to) << at;
    }
  // A voided order is in no list and moves no further.
  const std::int64_t voided = ids[4 * 8 + 1];
  ASSERT_FALSE(column(voided, "void_time").empty());
  json all =
      post(kDoctor + "/pageOrderList", {{"admissionId", stay_}, {"pageSize", 1000}}, doctor_)["result"];
  for (const auto& r : all["list"]) EXPECT_NE(r["id"], voided);
  EXPECT_EQ(stop({voided}, doctor_)["message"], "没有需要停止的医嘱");
  EXPECT_EQ(verify(voided, true)["message"], "医嘱【肌肉注射】已作废，不能核对");
}

// The post of the logged-in user decides, whatever path: a nurse submits, changes, deletes and
// voids her own service but never a doctor's order; only nurses check; the administrator (all
// menus, no post) makes no clinical move; a cashier's route is closed.
TEST_F(OrderLife, WhoMayMoveByPost) {
  const std::int64_t doctors = create(json::array({service("肌肉注射", 2)}), doctor_)[0];
  const std::int64_t hers = create(json::array({service("肌肉注射", 2)}), nurse_, kNurse)[0];
  Headers admin = as("admin", "3"), cashier = as("liuxr", "3");

  json r = submit(doctors, nurse_, kNurse);
  EXPECT_EQ(r["code"], 403);
  EXPECT_EQ(r["message"], "医嘱【肌肉注射】由医生开立，护士不能提交");
  EXPECT_EQ(post(kNurse + "/delete/" + std::to_string(doctors), json(), nurse_)["code"], 403);
  EXPECT_EQ(post(kNurse + "/updateProject", {{"id", doctors}, {"count", 3}}, nurse_)["code"], 403);
  EXPECT_EQ(post(kNurse + "/submitAll", {{"admissionId", stay_}, {"startTime", now_}}, nurse_)["code"], 200);
  EXPECT_EQ(status(hers), 1);
  EXPECT_EQ(status(doctors), 0);  // submit-all of a nurse takes her own rows only
  for (const Headers* h : {&cashier}) {
    json c = submit(doctors, *h);
    EXPECT_EQ(c["code"], 403);
    EXPECT_EQ(c["message"], "无权操作");
  }
  json a = submit(doctors, admin);
  EXPECT_EQ(a["code"], 403);
  EXPECT_EQ(a["message"], "仅医生和护士可提交医嘱");
  ASSERT_EQ(submit(doctors, doctor_)["code"], 200);
  json check = post(kNurse + "/orderVerify", {{"id", doctors}, {"passed", true}}, admin);
  EXPECT_EQ(check["code"], 403);
  EXPECT_EQ(check["message"], "仅护士可核对医嘱");
  EXPECT_EQ(post(kDoctor + "/group", json::array({doctors, hers}), nurse_)["message"], "仅医生可分组医嘱");
  // Both posts stop, a nurse a doctor's order too.
  EXPECT_EQ(stop({doctors}, nurse_)["code"], 200);
  EXPECT_EQ(stop({hers}, doctor_)["code"], 200);
}

// The acting person is the logged-in user; the one named beside the act is staff of this
// institution with the post the act needs, stored as named; 0, unknown, another institution's and
// the wrong post are refused.
TEST_F(OrderLife, TheNamedPersonIsStaffWithThePost) {
  const auto ids = create(json::array({service("肌肉注射", 2), service("肌肉注射", 2)}), doctor_);
  for (const json& named : {json(0), json(987654), json(userId("lixm")), json(userId("sunhm")), json("x")}) {
    json r = submit(ids[0], doctor_, kDoctor, named);
    EXPECT_EQ(r["message"], "所选提交人不是本机构的医生") << named.dump();
    EXPECT_EQ(status(ids[0]), 0);
  }
  ASSERT_EQ(submit(ids[0], doctor_, kDoctor, userId("wangjg"))["code"], 200);
  EXPECT_EQ(column(ids[0], "submit_name"), "王建国");
  EXPECT_EQ(
      sqlite("SELECT actor_id || '/' || named_id FROM medical_order_acts WHERE order_id = ? AND act = '提交'",
             {ids[0]}),
      std::to_string(userId("wangjg")) + "/" + std::to_string(userId("wangjg")));
  ASSERT_EQ(verify(ids[0], true)["code"], 200);
  EXPECT_EQ(column(ids[0], "verify_name"), "李晓梅");
  const std::int64_t execution = executionsOf(ids[0], today_, 4)[0]["executeId"];
  for (const json& named : {json(0), json(userId("wangjg")), json(987654)})
    EXPECT_EQ(process(json::array({execution}), nurse_, named)["message"], "所选处理护士不是本机构的护士")
        << named.dump();
  json processed = process(json::array({execution}), nurse_, userId("zhouyt"));
  ASSERT_EQ(processed["code"], 200) << processed.dump();
  EXPECT_EQ(column(ids[0], "first_process_name"), "周雨桐");
  EXPECT_EQ(status(ids[0]), 5);
}

// A long-term order has one execution a day from its start: processed today, tomorrow's is still
// listed; after a stop the unprocessed ones are cancelled and no day makes one. The record answers
// the order's executions with the fee line booked for each processed one.
TEST_F(OrderLife, LongTermExecutionsByDay) {
  const std::int64_t care = create(json::array({service("一级护理", 1)}), doctor_)[0];
  ASSERT_EQ(submit(care, doctor_)["code"], 200);
  ASSERT_EQ(verify(care, true)["code"], 200);
  EXPECT_EQ(status(care), 4);
  json todays = executionsOf(care, today_, 4);
  ASSERT_EQ(todays.size(), 1u) << todays.dump();
  EXPECT_EQ(todays[0]["executeStatus"], 100);
  EXPECT_EQ(todays[0]["verifyNurse"], "李晓梅");
  json again = executionsOf(care, today_, 4);  // listed twice, made once
  EXPECT_EQ(again[0]["executeId"], todays[0]["executeId"]);
  ASSERT_EQ(process(json::array({todays[0]["executeId"]}), nurse_)["code"], 200);
  EXPECT_EQ(status(care), 5);
  EXPECT_EQ(column(care, "first_process_time"), now_);
  EXPECT_TRUE(executionsOf(care, today_, 4).empty());
  json done = executionsOf(care, today_, 5);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["executeStatus"], 105);
  EXPECT_EQ(done[0]["executeNurseName"], "李晓梅");
  EXPECT_EQ(executionsOf(care, tomorrow_, 4).size(), 1u);
  EXPECT_EQ(process(json::array({todays[0]["executeId"]}), nurse_)["message"],
            "医嘱【一级护理】的执行记录当前状态为已完成，不能处理");

  ASSERT_EQ(stop({care}, doctor_)["code"], 200);
  EXPECT_TRUE(executionsOf(care, tomorrow_, 4).empty());
  json record = post(kNurse + "/excOrderList", {{"orderId", care}, {"pageSize", 100}}, doctor_);
  ASSERT_EQ(record["code"], 200) << record.dump();
  ASSERT_EQ(record["result"]["total"], 1) << record.dump();
  const json& row = record["result"]["list"][0];
  EXPECT_EQ(row["executeDate"], today_);
  EXPECT_EQ(row["processor"], "李晓梅");
  EXPECT_EQ(row["checker"], "李晓梅");
  EXPECT_EQ(row["quantity"], "1日");
  EXPECT_EQ(row["unitPrice"], 30);  // the day's care booked when processed
  EXPECT_EQ(row["amount"], 30);
  // The stopped tab lists it by its state.
  bool stopped = false;
  const json stoppedTab = days(today_, 7);
  for (const auto& r : stoppedTab["list"]) stopped = stopped || r["id"] == care;
  EXPECT_TRUE(stopped);
}

// 全部停止 sends every listed row: the stopped ones keep their stop, the others are counted.
TEST_F(OrderLife, StopAllLeavesStoppedRowsAlone) {
  const auto ids =
      create(json::array({service("一级护理", 1), service("肌肉注射", 2), service("肌肉注射", 2)}), doctor_);
  for (std::int64_t id : ids) ASSERT_EQ(submit(id, doctor_)["code"], 200);
  write("UPDATE medical_orders SET status = 7, stop_time = '2026-01-02 08:00:00' WHERE id = ?", {ids[1]});
  write("UPDATE medical_orders SET status = 6 WHERE id = ?", {ids[2]});
  json r = stop(ids, nurse_);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(r["result"]["stopped"], 1);
  EXPECT_EQ(r["result"]["unchanged"], 2);
  EXPECT_EQ(column(ids[1], "stop_time"), "2026-01-02 08:00:00");
  EXPECT_EQ(status(ids[2]), 6);
  EXPECT_EQ(status(ids[0]), 7);
  EXPECT_EQ(column(ids[0], "stop_name"), "李晓梅");
}

// A drug the patient brings passes the check to 4: no pharmacy audit, no stock moved, no fee booked;
// its execution completes at once. A drug from the pharmacy goes to the audit (2).
TEST_F(OrderLife, SelfSuppliedDrugSkipsThePharmacy) {
  const auto ids = create(json::array({drug("自备药品", 0), drug()}), doctor_);
  const std::string stock = sqlite("SELECT quantity FROM inventory_batch WHERE batch_no = 'B2407224'");
  for (std::int64_t id : ids) {
    ASSERT_EQ(submit(id, doctor_)["code"], 200);
    ASSERT_EQ(verify(id, true)["code"], 200);
  }
  EXPECT_EQ(status(ids[0]), 4);
  EXPECT_EQ(status(ids[1]), 2);
  json own = executionsOf(ids[0], today_, 4);
  ASSERT_EQ(own.size(), 1u);
  ASSERT_EQ(process(json::array({own[0]["executeId"]}), nurse_)["code"], 200);
  EXPECT_EQ(executionsOf(ids[0], today_, 5)[0]["executeStatus"], 105);
  EXPECT_EQ(sqlite("SELECT quantity FROM inventory_batch WHERE batch_no = 'B2407224'"), stock);
  EXPECT_EQ(sqlite("SELECT count(*) FROM inpatient_fee_lines WHERE order_id IN (?, ?)", {ids[0], ids[1]}),
            "0");
  EXPECT_TRUE(executionsOf(ids[1], today_, 4).empty());
}

// The change of the usage checks batch, unit and count as the create does and prices from the
// stored batch; a sent price is never stored; a rejected order changed returns to 0 and its detail
// answers the rejection's reason.
TEST_F(OrderLife, ChangeOfTheUsageIsPricedByTheServer) {
  const std::int64_t id = create(json::array({drug()}), doctor_)[0];
  ASSERT_EQ(submit(id, doctor_)["code"], 200);
  ASSERT_EQ(verify(id, false)["code"], 200);
  json detail = get(kDoctor + "/orderDetail/" + std::to_string(id), doctor_);
  EXPECT_EQ(detail["result"]["remark"], "剂量有误") << detail.dump();
  EXPECT_EQ(detail["result"]["status"], 3);
  const std::vector<std::pair<json, std::string>> refused = {
      {{{"countUnit", "瓶"}}, "阿托伐他汀钙片不能按瓶开具"},
      {{{"count", 0}}, "阿托伐他汀钙片的数量必须大于0"},
      {{{"inventoryId", number("SELECT id FROM inventory_batch WHERE batch_no = 'B2510207'")}},
       "药品与批次不符"},
      {{{"administration", "[1]"}}, "用法格式不正确"},
  };
  for (const auto& [change, message] : refused) {
    json body = change;
    body["id"] = id;
    EXPECT_EQ(post(kDoctor + "/updateProject", body, doctor_)["message"], message) << body.dump();
    EXPECT_EQ(status(id), 3);
  }
  json changed =
      post(kDoctor + "/updateProject",
           {{"id", id}, {"count", 3}, {"price", 0.01}, {"frequency", "2次/日(bid)"}, {"countUnit", "盒"}},
           doctor_);
  ASSERT_EQ(changed["code"], 200) << changed.dump();
  EXPECT_EQ(status(id), 0);
  EXPECT_EQ(column(id, "unit_price"), "357000");  // the batch's retail price per box
  EXPECT_EQ(column(id, "count"), "3000");
  json usage = json::parse(column(id, "administration"));
  EXPECT_EQ(usage["frequency"], "2次/日(bid)");
  EXPECT_EQ(usage["approach"], "口服");
  EXPECT_EQ(usage["count"], 3);
}

// Grouping only while every row is 0, with type, approach, frequency and drip speed checked again
// (the refusal names what differs); the number is the server's; ungrouping one row ungroups its
// group, refused once a row of it is submitted.
TEST_F(OrderLife, GroupAndUngroup) {
  json a = drug(), b = drug(), c = drug();
  c["administration"] = R"j({"approach":"口服","frequency":"1次/日(qd)","ivgtt":"40滴/分"})j";
  const auto ids = create(json::array({a, b, c, service("肌肉注射", 2)}), doctor_);
  EXPECT_EQ(post(kDoctor + "/group", json::array({ids[0], ids[1], ids[2]}), doctor_)["message"],
            "所选分组项目【滴速】不一致，无法进行分组，请检查修改后重试！");
  EXPECT_EQ(post(kDoctor + "/group", json::array({ids[0], ids[3]}), doctor_)["message"],
            "项目类别不同，不能进行分组，请重新选择后再分组！");
  EXPECT_EQ(post(kDoctor + "/group", json::array({ids[0]}), doctor_)["message"], "请选择2条以上医嘱进行分组");
  json g = post(kDoctor + "/group", json::array({ids[0], ids[1]}), doctor_);
  ASSERT_EQ(g["code"], 200) << g.dump();
  EXPECT_EQ(column(ids[0], "group_no"), std::to_string(g["result"]["groupNo"].get<std::int64_t>()));
  EXPECT_EQ(column(ids[1], "group_no"), column(ids[0], "group_no"));
  EXPECT_EQ(post(kDoctor + "/delete/" + std::to_string(ids[0]), json(), doctor_)["message"],
            "该条医嘱已分组，请先撤销分组后再操作");
  ASSERT_EQ(submit(ids[1], doctor_)["code"], 200);
  EXPECT_EQ(post(kDoctor + "/ungroup?orderId=" + std::to_string(ids[0]), json(), doctor_)["message"],
            "医嘱【阿托伐他汀钙片】当前状态为待核对，不能撤组");
  write("UPDATE medical_orders SET status = 0 WHERE id = ?", {ids[1]});
  ASSERT_EQ(post(kDoctor + "/ungroup?orderId=" + std::to_string(ids[0]), json(), doctor_)["code"], 200);
  EXPECT_EQ(column(ids[1], "group_no"), "");
  // A new group gets a new number.
  json again = post(kDoctor + "/group", json::array({ids[0], ids[1]}), doctor_);
  EXPECT_GT(again["result"]["groupNo"].get<std::int64_t>(), g["result"]["groupNo"].get<std::int64_t>());
}

// Skin tests of a drug that asks for one, at a status above 0, by a nurse for a nurse; the
// processing time changes at 5 only, never to before the start.
TEST_F(OrderLife, SkinTestAndProcessingTime) {
  json skin = drug();
  skin["skin"] = 1;
  const auto ids = create(json::array({skin, service("肌肉注射", 2)}), doctor_);
  auto record = [&](std::int64_t id, json result) {
    return post(
        kNurse + "/skinTest",
        {{"orderId", id}, {"skinTestResult", result}, {"executeTime", now_}, {"nurseId", userId("lixm")}},
        nurse_);
  };
  EXPECT_EQ(record(ids[0], "1")["message"], "医嘱【阿托伐他汀钙片】当前状态为待提交，不能记录皮试");
  ASSERT_EQ(submit(ids[0], doctor_)["code"], 200);
  EXPECT_EQ(record(ids[0], "3")["message"], "请选择皮试结果");
  ASSERT_EQ(record(ids[0], "1")["code"], 200);
  EXPECT_EQ(column(ids[0], "skin_result"), "1");
  EXPECT_EQ(column(ids[0], "skin_name"), "李晓梅");
  ASSERT_EQ(submit(ids[1], doctor_)["code"], 200);
  EXPECT_EQ(record(ids[1], 2)["message"], "医嘱【肌肉注射】无需皮试");

  ASSERT_EQ(verify(ids[1], true)["code"], 200);
  ASSERT_EQ(process(json::array({executionsOf(ids[1], today_, 4)[0]["executeId"]}), nurse_)["code"], 200);
  const std::string start = column(ids[1], "start_time");
  const std::string before = sqlite("SELECT datetime(?, '-1 minute')", {start});
  EXPECT_EQ(post(kNurse + "/updExcTime", {{"id", ids[1]}, {"firstProcessTime", before}}, nurse_)["message"],
            "处理时间不能早于医嘱开始时间");
  const std::string later = sqlite("SELECT datetime(?, '+1 minute')", {start});
  ASSERT_EQ(post(kNurse + "/updExcTime", {{"id", ids[1]}, {"firstProcessTime", later}}, nurse_)["code"], 200);
  EXPECT_EQ(column(ids[1], "first_process_time"), later);
  json listed =
      post(kNurse + "/pageOrderList", {{"admissionId", stay_}, {"pageSize", 1000}}, nurse_)["result"];
  for (const auto& r : listed["list"]) {
    if (r["id"] == ids[1]) {
      EXPECT_EQ(r["firstProcessTime"], later);
    }
  }
}

// Two moves of one order at once (a submit and a delete; two checks): one wins, the other is
// refused, and the order is in the winner's state.
TEST_F(OrderLife, OfTwoMovesAtOnceOneWins) {
  constexpr int kRounds = 6;
  json rows = json::array();
  for (int i = 0; i < kRounds; ++i) rows.push_back(service("肌肉注射", 2));
  const auto ids = create(rows, doctor_);
  const unsigned short port = server_->port();
  for (std::int64_t id : ids) {
    std::atomic<int> won{0};
    json first, second;
    std::thread a([&] {
      first = svctest::http(port, "POST", kDoctor + "/submit",
                            json{{"orderIds", {id}}, {"startTime", now_}}.dump(), doctor_)
                  .json();
    });
    std::thread b([&] {
      second = svctest::http(port, "POST", kDoctor + "/delete/" + std::to_string(id), "", doctor_).json();
    });
    a.join();
    b.join();
    won = (first["code"] == 200) + (second["code"] == 200);
    EXPECT_EQ(won.load(), 1) << first.dump() << second.dump();
    const std::string left = sqlite("SELECT count(*) FROM medical_orders WHERE id = ?", {id});
    EXPECT_EQ(left, first["code"] == 200 ? "1" : "0");
  }
}

}  // namespace

namespace {

// A nursing order is created with its category's value (护理级别 of the class tree's 医嘱), answered
// in financeType with the label in financeTypeName, and found by either.
TEST_F(OrderLife, NursingOrdersCarryTheCategoryValue) {
  const std::int64_t id = create(json::array({{{"admissionId", stay_},
                                               {"orderMode", 1},
                                               {"orderType", 4},
                                               {"orderName", "二级护理"},
                                               {"financeType", "0603"}}}),
                                 doctor_)[0];
  for (const char* filter : {"0603", "护理级别"}) {
    json r = post(kDoctor + "/pageOrderList",
                  {{"admissionId", stay_}, {"financeType", filter}, {"pageSize", 1000}}, doctor_)["result"];
    ASSERT_EQ(r["total"], 1) << filter << r.dump();
    EXPECT_EQ(r["list"][0]["id"], id);
    EXPECT_EQ(r["list"][0]["financeType"], "0603");
    EXPECT_EQ(r["list"][0]["financeTypeName"], "护理级别");
  }
}

}  // namespace

namespace {

// A day the list found with nothing missing is asked again once the stay's orders or executions
// change, here or beside the server: tomorrow listed before an order passes the check lists its
// execution afterwards, and an execution an operator removed is made again.
TEST_F(OrderLife, ADayListedBeforeAChangeFollowsIt) {
  const std::int64_t before = days(tomorrow_, 4)["total"];
  const std::int64_t care = create(json::array({service("一级护理", 1)}), doctor_)[0];
  ASSERT_EQ(submit(care, doctor_)["code"], 200);
  EXPECT_EQ(days(tomorrow_, 4)["total"], before);  // submitted, not yet checked
  ASSERT_EQ(verify(care, true)["code"], 200);
  json listed = executionsOf(care, tomorrow_, 4);
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  write("DELETE FROM order_executions WHERE order_id = ? AND execute_date = ?", {care, tomorrow_});
  json again = executionsOf(care, tomorrow_, 4);
  ASSERT_EQ(again.size(), 1u) << again.dump();
  EXPECT_NE(again[0]["executeId"], listed[0]["executeId"]);
}

// The day's total whatever the page: a page short of the rest, a full one, one past the end.
TEST_F(OrderLife, TheDaysTotalOnEveryPage) {
  for (int i = 0; i < 3; ++i) {
    const std::int64_t id = create(json::array({service("一级护理", 1)}), doctor_)[0];
    ASSERT_EQ(submit(id, doctor_)["code"], 200);
    ASSERT_EQ(verify(id, true)["code"], 200);
  }
  const json all = days(today_, 4);
  const std::int64_t total = all["total"];
  ASSERT_GE(total, 3);
  ASSERT_EQ(all["list"].size(), static_cast<std::size_t>(total));
  struct Case {
    std::int64_t pageNum, pageSize;
    std::size_t rows;
  };
  const std::size_t n = static_cast<std::size_t>(total);
  for (const Case& c :
       {Case{1, 1, 1}, Case{1, total, n}, Case{2, total - 1, 1}, Case{2, total, 0}, Case{9, 2, 0}}) {
    json r = post(kNurse + "/excOrderList",
                  {{"admissionId", stay_},
                   {"status", 4},
                   {"executeDate", today_},
                   {"pageNum", c.pageNum},
                   {"pageSize", c.pageSize}},
                  nurse_)["result"];
    EXPECT_EQ(r["total"], total) << c.pageNum << "/" << c.pageSize;
    ASSERT_EQ(r["list"].size(), c.rows) << c.pageNum << "/" << c.pageSize;
    if (c.rows > 0) {
      EXPECT_EQ(r["list"][0]["executeId"], all["list"][(c.pageNum - 1) * c.pageSize]["executeId"]);
    }
  }
}

}  // namespace

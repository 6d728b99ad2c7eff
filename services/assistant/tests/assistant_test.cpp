// The assistant over real HTTP and WebSocket: every action answers, the platform keeps visits
// and settlements, the settle contexts walk their state machine and the fault switches work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "fixture.h"

namespace {

using assistanttest::AssistantTest;
using assistanttest::call;
using assistanttest::kPerson;
using svc::Json;
using svctest::WsClient;

// Checks the shape of the answers, not their codes: with an empty body many handlers refuse, and
// that must still come in the envelope.
TEST_F(AssistantTest, EveryPathAnswersWithTheEnvelope) {
  const char* paths[] = {
      "/chs/api/config/sync",
      "/chs/api/readCard/readSSECardS",
      "/chs/api/readCard/certificate",
      "/chs/api/readCard/readydSSECard",
      "/chs/api/readCard/readIDcard",
      "/chs/api/psnInfo/queryPsnInfo",
      "/chs/api/priorityInfo/getPsnPriorityInfo",
      "/chs/api/integratedQuery/queryPsnOpspReg",
      "/chs/api/integratedQuery/queryPsnFixMedIn",
      "/chs/api/fixMedIns/getFixMedIns",
      "/chs/api/outpatient/registration",
      "/chs/api/outpatient/registrationCancel",
      "/chs/api/outpatient/mdtrtInfoUp",
      "/chs/api/outpatient/feeListUp",
      "/chs/api/outpatient/feeListUpCancel",
      "/chs/api/outpatient/preSettlement",
      "/chs/api/outpatient/saveSettlement",
      "/chs/api/outpatient/cancelSettlement",
      "/chs/api/drugStore/settleAccountsPreB",
      "/chs/api/drugStore/settleAccountsB",
      "/chs/api/drugStore/settleRevokeB",
      "/chs/api/goods/goodsSellA",
      "/chs/api/integratedQuery/querySetlInfo",
      "/chs/api/reportForm/outpatient",
      "/chs/api/drgApply/queryDrgGrpRsltListPage",
      "/chs/api/settle/outpatient/register",
      "/chs/api/settle/outpatient/register/cancel",
      "/chs/api/settle/outpatient/mdtrtInfoUp",
      "/chs/api/settle/outpatient/feeDetailUp",
      "/chs/api/settle/outpatient/feeDetailUp/cancel",
      "/chs/api/settle/outpatient/preSettle",
      "/chs/api/settle/outpatient/settle",
      "/chs/api/settle/outpatient/settle/cancel",
  };
  for (const char* path : paths) {
    // An empty body is a business error at worst, never a transport one.
    Json body = post(path, Json::object());
    EXPECT_TRUE(body.contains("code") && body.contains("message") && body.contains("result")) << path;
  }
  // The context is read with GET and query parameters, so it stands outside the POST list. R0 was
  // never registered, and the read still succeeds.
  auto ctx = call(port_, "GET", "/chs/api/settle/outpatient/context?registrationId=R0&scene=CLINIC");
  EXPECT_EQ(Json::parse(ctx.body)["code"], "0");
  // An unknown path is an HTTP 404, in contrast to the business errors above.
  EXPECT_EQ(call(port_, "POST", "/chs/api/nothing/here", "{}").status, 404);
}

// The socket envelope differs from the HTTP one: the payload is under data instead of result, the
// code is text, and the requestId comes back.
TEST_F(AssistantTest, EveryActionAnswersOverTheSocketHeartbeatIncluded) {
  WsClient ws(port_, "/chs/ws/medical");
  const char* actions[] = {"heartbeat",
                           "syncConfig",
                           "readCard",
                           "readECode",
                           "queryPsnInfo",
                           "getPsnPriorityInfo",
                           "preSettle",
                           "settle",
                           "refund",
                           "outpatientRegistration",
                           "outpatientRegistrationCancel",
                           "outpatientMdtrtInfoUp",
                           "outpatientFeeListUp",
                           "outpatientFeeListUpCancel",
                           "outpatientPreSettlement",
                           "outpatientSettlement",
                           "outpatientCancelSettlement",
                           "queryPsnOpspReg",
                           "settleContext",
                           "settleRegister",
                           "settleMdtrtInfoUp",
                           "settleFeeDetailUp",
                           "settlePreSettle",
                           "settleSettle",
                           "settleCancel",
                           "noSuchAction"};
  int n = 0;
  for (const char* action : actions) {
    // A fresh id for each frame, such as REQ_1700000000000_1, so a reply belonging to an earlier
    // action would be noticed.
    std::string id = "REQ_1700000000000_" + std::to_string(++n);
    // One payload serves every action. Many will refuse it, so the loop checks only the form of
    // the reply.
    Json reply = frame(ws, action, {{"registrationId", "W1"}, {"cancelType", "REGISTER"}}, id);
    EXPECT_EQ(reply["requestId"], id) << action;
    EXPECT_TRUE(reply["code"].is_string()) << action;
    EXPECT_TRUE(reply.contains("message") && reply.contains("data")) << action;
  }
  EXPECT_EQ(frame(ws, "heartbeat", {{"clientVersion", "1.0.0"}, {"deviceSn", "WEB"}})["code"], "200");
  EXPECT_EQ(frame(ws, "noSuchAction", Json::object())["code"], "404");
  // Even a frame that is not JSON gets an answer.
  ws.send("not json");
  auto text = ws.read();
  // Stops here when no reply came, because the next line dereferences it.
  ASSERT_TRUE(text);
  EXPECT_EQ(Json::parse(*text)["code"], "400");
}

TEST_F(AssistantTest, SocketActionAndHttpPathReachTheSameHandler) {
  WsClient ws(port_, "/chs/ws/medical");
  // Sent over the socket and read back through the control path, which shows that the action
  // changed the server's own configuration.
  frame(ws, "syncConfig", {{"storeId", "7"}, {"mechanismNumber", "H61010300099"}});
  EXPECT_EQ(control({{"inspect", "config"}})["result"]["configs"][0]["mechanismNumber"], "H61010300099");
  Json overWs = frame(ws, "outpatientRegistration", {{"psn_no", kPerson}, {"ipt_otp_no", "MZ001"}});
  ASSERT_EQ(overWs["code"], "200") << overWs;
  // The same visit number registered again, over HTTP, answers the same visit.
  Json overHttp = registerVisit("MZ001");
  EXPECT_EQ(overHttp["result"]["mdtrt_id"], overWs["data"]["mdtrt_id"]);
  // A different visit number must give a different visit; otherwise the equality above would also
  // hold for a constant id.
  EXPECT_NE(registerVisit("MZ002")["result"]["mdtrt_id"], overWs["data"]["mdtrt_id"]);
}

// Each case looks a person up by another kind of certificate; the empty type in the last one
// searches by person number.
TEST_F(AssistantTest, PersonsAreFoundByVoucherCardIdNumberAndPersonNumber) {
  struct Case {
    const char* type;
    const char* number;
    const char* name;
  } cases[] = {
      {"01", "61010000202612150000000000000002", "李秀兰"},
      {"02", "610102196505123418", "张建国"},
      {"03", "K61010090123", "王小明"},
      {"", "61000006000000003456", "赵卫东"},
  };
  for (const auto& c : cases) {
    Json r =
        post("/chs/api/psnInfo/queryPsnInfo", {{"mdtrt_cert_type", c.type}, {"mdtrt_cert_no", c.number}});
    ASSERT_EQ(r["code"], 200) << c.number;
    EXPECT_EQ(r["result"]["baseinfo"]["psn_name"], c.name);
  }
  // This person holds two insurances, so insuinfo is a list whose size matters.
  Json two = post("/chs/api/psnInfo/queryPsnInfo",
                  {{"mdtrt_cert_type", "02"}, {"mdtrt_cert_no", "610103197811032026"}});
  EXPECT_EQ(two["result"]["insuinfo"].size(), 2u);
  Json none = post("/chs/api/psnInfo/queryPsnInfo",
                   {{"mdtrt_cert_type", "02"}, {"mdtrt_cert_no", "110101190001010000"}});
  // Not finding anyone is a business failure with a message, not an empty success.
  EXPECT_NE(none["code"], 200);
  EXPECT_EQ(none["message"], "未查询到参保人员信息");

  // The card in the reader and the voucher shown can be chosen by the harness.
  EXPECT_EQ(post("/chs/api/readCard/readSSECardS", Json::object())["result"], "K61010012345");
  // The harness names the holder by person number, while the reader answers with that person's
  // card number.
  control({{"readerCard", "61000006000000009012"}});
  EXPECT_EQ(post("/chs/api/readCard/readSSECardS", Json::object())["result"], "K61010090123");
  // The number is returned only when the name belongs to it. The next request sends the same
  // number with another name and gets a null result under the usual envelope.
  EXPECT_EQ(post("/chs/api/readCard/readIDcard",
                 {{"certno", "610102196505123418"}, {"psn_name", "张建国"}})["result"],
            "610102196505123418");
  EXPECT_TRUE(
      post("/chs/api/readCard/readIDcard", {{"certno", "610102196505123418"}, {"psn_name", "李四"}})["result"]
          .is_null());
  Json filings = post("/chs/api/integratedQuery/queryPsnOpspReg", {{"psn_no", "61000006000000003456"}});
  EXPECT_EQ(filings["result"]["feedetail"].size(), 2u);
}

TEST_F(AssistantTest, ClinicVisitFromRegistrationToRevocation) {
  // The visit id the platform assigns here ties together every later call of this test.
  std::string mdtrt = registerVisit("MZ100")["result"]["mdtrt_id"];
  // The platform paths use names like diag_code; the settle steps take diagCode.
  Json dise =
      Json::array({{{"diag_code", "J06.900"}, {"diag_name", "急性上呼吸道感染"}, {"diag_srt_no", 1}}});
  EXPECT_EQ(post("/chs/api/outpatient/mdtrtInfoUp",
                 {{"mdtrtinfo", {{"mdtrt_id", mdtrt}, {"psn_no", kPerson}}}, {"diseinfo", dise}})["code"],
            200);
  // Two lines of one batch: 3 at 1.20 makes 3.60, and 1 at 0.50 makes 0.50, so the batch totals
  // 4.10. The second starts without a catalogue code on purpose.
  Json lines = Json::array({
      {{"feedetl_sn", 1},
       {"mdtrt_id", mdtrt},
       {"psn_no", kPerson},
       {"chrg_bchno", "SF100"},
       {"med_list_codg", "XJ01"},
       {"pric", "1.20"},
       {"cnt", 3},
       {"det_item_fee_sumamt", "3.60"}},
      {{"feedetl_sn", 2},
       {"mdtrt_id", mdtrt},
       {"psn_no", kPerson},
       {"chrg_bchno", "SF100"},
       {"med_list_codg", ""},
       {"medins_list_name", "棉签"},
       {"pric", "0.50"},
       {"cnt", 1},
       {"det_item_fee_sumamt", "0.50"}},
  });
  // The platform names a fee line only by its catalogue code: a line without one is refused.
  Json uncoded = post("/chs/api/outpatient/feeListUp", {{"feedetail", lines}});
  // The message counts lines from 1 and names the item, so the desk can find the line to correct.
  EXPECT_EQ(uncoded["message"], "第2条明细【棉签】缺少医保目录编码(med_list_codg)");
  lines[1]["med_list_codg"] = "XB02";
  // A drug line (a herb of the desk too) goes up only with its trace codes; a material needs none.
  lines[0]["projectType"] = 1;
  lines[0]["medins_list_name"] = "阿莫西林胶囊";
  lines[1]["projectType"] = 1;
  lines[1]["projectCategory"] = "MEDICAL_CONSUMABLES";
  // Only the first line is named although both have projectType 1, which shows that the second
  // line's category exempts it.
  EXPECT_EQ(post("/chs/api/outpatient/feeListUp", {{"feedetail", lines}})["message"],
            "以下药品未采集追溯码，无法结算：阿莫西林胶囊");
  lines[0]["drug_trac_info"] = Json::array({{{"feedetl_sn", 1}, {"drug_trac_codg", "81234567890123456789"}}});
  Json up = post("/chs/api/outpatient/feeListUp", {{"feedetail", lines}});
  ASSERT_EQ(up["code"], 200) << up;
  // The answer has one result entry per uploaded line.
  EXPECT_EQ(up["result"]["result"].size(), 2u);
  // A second upload of the same batch must be cancelled first.
  EXPECT_NE(post("/chs/api/outpatient/feeListUp", {{"feedetail", lines}})["code"], 200);
  // The batch is identified by visit and batch number together.
  EXPECT_EQ(post("/chs/api/outpatient/feeListUpCancel",
                 {{"psn_no", kPerson}, {"mdtrt_id", mdtrt}, {"chrg_bchno", "SF100"}})["code"],
            200);
  // The very same lines are accepted again, so the refusal before came from the batch still being
  // there and not from its contents.
  ASSERT_EQ(post("/chs/api/outpatient/feeListUp", {{"feedetail", lines}})["code"], 200);

  // Shared by the pre-settlement and the settlement. The declared 4.10 has to equal the sum of the
  // uploaded lines.
  Json ask = {{"psn_no", kPerson}, {"mdtrt_id", mdtrt},     {"chrg_bchno", "SF100"},
              {"insutype", "310"}, {"acct_used_flag", "1"}, {"medfee_sumamt", "4.10"}};
  Json pre = post("/chs/api/outpatient/preSettlement", ask);
  ASSERT_EQ(pre["code"], 200) << pre;
  const Json& info = pre["result"]["setlinfo"];
  // 4.10 in the catalogue at 80 %.
  EXPECT_DOUBLE_EQ(info["medfee_sumamt"].get<double>(), 4.10);
  EXPECT_DOUBLE_EQ(info["fund_pay_sumamt"].get<double>(), 3.28);
  // What the fund leaves over: 4.10 - 3.28 = 0.82.
  EXPECT_DOUBLE_EQ(info["psn_part_amt"].get<double>(), 0.82);
  // With acct_used_flag "1" the person's whole part, 0.82, is drawn from the account.
  EXPECT_DOUBLE_EQ(info["acct_pay"].get<double>(), 0.82);
  // A pre-settlement only calculates; a settlement id appears once the settlement is saved.
  EXPECT_FALSE(info.contains("setl_id"));
  // A copy, so that ask stays valid for the real settlement further down.
  Json wrong = ask;
  wrong["medfee_sumamt"] = "5.00";
  EXPECT_NE(post("/chs/api/outpatient/preSettlement", wrong)["code"], 200);
  // A declared total sent empty is refused, not taken as undeclared.
  wrong["medfee_sumamt"] = "";
  EXPECT_EQ(post("/chs/api/outpatient/preSettlement", wrong)["message"], "金额 medfee_sumamt 不能为空");

  Json setl = post("/chs/api/outpatient/saveSettlement", ask);
  ASSERT_EQ(setl["code"], 200) << setl;
  std::string setlId = setl["result"]["setlinfo"]["setl_id"];
  // The same batch cannot be settled a second time.
  EXPECT_NE(post("/chs/api/outpatient/saveSettlement", ask)["code"], 200);
  EXPECT_EQ(post("/chs/api/integratedQuery/querySetlInfo",
                 {{"psn_no", kPerson}, {"setl_id", setlId}})["result"]["setlinfo"]["setl_id"],
            setlId);

  // Uses call instead of post, since the body is a PDF and the headers have to be checked as well.
  auto pdf = call(port_, "POST", "/chs/api/reportForm/outpatient",
                  Json{{"setl_id", setlId}, {"mdtrt_id", mdtrt}, {"psn_no", kPerson}}.dump());
  EXPECT_EQ(pdf.headers["content-type"], "application/pdf");
  EXPECT_NE(pdf.headers["content-disposition"].find("attachment"), std::string::npos);
  // rfind with position 0 can match only at the start, so this tests that the body begins with the
  // PDF header.
  EXPECT_EQ(pdf.body.rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(pdf.body.find("%%EOF"), std::string::npos);
  // For an unknown settlement the same path answers with the JSON envelope instead of a PDF.
  EXPECT_EQ(Json::parse(
                call(port_, "POST", "/chs/api/reportForm/outpatient", R"({"setl_id":"none"})").body)["code"],
            500);

  Json goods = post("/chs/api/goods/goodsSellA",
                    {{"selinfoDetail", Json::array({{{"setl_id", setlId}, {"med_list_codg", "XJ01"}}})}});
  EXPECT_EQ(goods["code"], 200);

  Json cancel = post("/chs/api/outpatient/cancelSettlement",
                     {{"setl_id", setlId}, {"mdtrt_id", mdtrt}, {"psn_no", kPerson}});
  ASSERT_EQ(cancel["code"], 200) << cancel;
  // The cancellation is a record of its own that points back to the settlement it reverses and
  // carries the amount with a minus sign.
  EXPECT_EQ(cancel["result"]["setlinfo"]["orgin_setl_id"], setlId);
  EXPECT_DOUBLE_EQ(cancel["result"]["setlinfo"]["medfee_sumamt"].get<double>(), -4.10);
  // A settlement can be revoked once; a second success would return the money twice.
  EXPECT_NE(post("/chs/api/outpatient/cancelSettlement",
                 {{"setl_id", setlId}, {"mdtrt_id", mdtrt}, {"psn_no", kPerson}})["code"],
            200);
  // The account got its money back.
  Json psn =
      post("/chs/api/psnInfo/queryPsnInfo", {{"mdtrt_cert_type", "03"}, {"mdtrt_cert_no", "K61010012345"}});
  // The settlement drew 0.82 from this account, so a refund left out would show here as 1267.58.
  EXPECT_DOUBLE_EQ(psn["result"]["insuinfo"][0]["balc"].get<double>(), 1268.40);
}

// A sale needs no registration beforehand: the person, the lines and the total come in one body,
// and the answer supplies the visit id.
TEST_F(AssistantTest, DrugstoreSaleSettlesFromItsLines) {
  Json body = {
      {"druginfo",
       {{"psn_no", kPerson}, {"insutype", "310"}, {"acct_used_flag", "0"}, {"medfee_sumamt", "20.00"}}},
      {"drugdetail",
       Json::array(
           {{{"med_list_codg", "XA01"}, {"pric", "10.00"}, {"cnt", 2}, {"det_item_fee_sumamt", "20.00"}}})}};
  // The pre-settlement and the settlement take the same body, and the first must not use anything
  // up that the second needs.
  Json pre = post("/chs/api/drugStore/settleAccountsPreB", body);
  ASSERT_EQ(pre["code"], 200) << pre;
  EXPECT_EQ(pre["result"]["detlcutinfo"].size(), 1u);
  Json setl = post("/chs/api/drugStore/settleAccountsB", body);
  ASSERT_EQ(setl["code"], 200);
  const Json& info = setl["result"]["setlinfo"];
  // Two at 10.00 make 20.00; the fund pays 16.00, and with acct_used_flag "0" the remaining 4.00
  // falls to cash.
  EXPECT_DOUBLE_EQ(info["psn_cash_pay"].get<double>(), 4.0);
  // Both ids come from the settlement's answer, as the sale never named a visit itself.
  Json revoke = post("/chs/api/drugStore/settleRevokeB",
                     {{"setl_id", info["setl_id"]}, {"mdtrt_id", info["mdtrt_id"]}, {"psn_no", kPerson}});
  EXPECT_EQ(revoke["code"], 200);
}

// The insurance's DRG groups of the inpatient settlements: a month's, paged, each with the fields
// the grouper's query shows; one settlement's by its id; an outpatient settlement has none.
TEST_F(AssistantTest, DrgResultsAnswerTheMonthsInpatientGroups) {
  auto query = [&](const Json& body) { return post("/chs/api/drgApply/queryDrgGrpRsltListPage", body); };
  // The results count back from today: this month holds some, settled today among them.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char todayText[16];
  std::strftime(todayText, sizeof todayText, "%Y-%m-%d", &tm);
  // Cuts the dash out of the date: 2025-03-09 gives the month 202503.
  const std::string today = todayText, month = today.substr(0, 4) + today.substr(5, 2);
  Json first = query({{"setl_ym", month}, {"page_num", 1}, {"page_size", 20}});
  ASSERT_EQ(first["code"], 200) << first;
  const auto total = first["result"]["recordCounts"].get<std::int64_t>();
  // More than one page is needed, otherwise the full first page and the paging loop below would
  // prove little.
  EXPECT_GT(total, 20);
  ASSERT_EQ(first["result"]["data"].size(), 20u);
  const Json& row = first["result"]["data"][0];
  // Checks that the fields are present, not what they hold; the relations between the values
  // follow below.
  for (const char* f : {"setl_id",
                        "place_drg_codg",
                        "place_drg_name",
                        "adrg_codg",
                        "adrg_name",
                        "mdc_codg",
                        "mdc_name",
                        "ccmcc",
                        "grp_rslt",
                        "grp_name",
                        "grp_ver",
                        "grp_typ",
                        "grp_time",
                        "grp_spec_ver",
                        "place_grp_pay_std",
                        "place_grp_ver",
                        "place_grp_spec_ver",
                        "addr",
                        "psn_no",
                        "drg_admdvs",
                        "setl_list_sn",
                        "setl_ym",
                        "fixmedins_code",
                        "vali_flag"})
    EXPECT_TRUE(row.contains(f)) << f;
  EXPECT_EQ(row["setl_ym"], month);
  // The first seven characters, such as 2025-03, are the year and month, so the group was made in
  // the month asked for.
  EXPECT_EQ(row["grp_time"].get<std::string>().substr(0, 7), today.substr(0, 7));
  // The full group code starts with the three characters of its adrg_codg.
  EXPECT_EQ(row["place_drg_codg"].get<std::string>().substr(0, 3), row["adrg_codg"].get<std::string>());
  std::int64_t seen = 0, settledToday = 0;
  // Adding 19 before dividing by 20 rounds up: 41 results give 60 / 20 = 3 pages, so a short last
  // page is read too.
  for (std::int64_t p = 1; p <= (total + 19) / 20; ++p) {
    // The month is written with its dash here and without it in the first query; both forms must
    // find the same results.
    const Json answer = query({{"setl_ym", today.substr(0, 7)}, {"page_num", p}, {"page_size", 20}});
    for (const auto& r : answer["result"]["data"]) {
      ++seen;
      if (r["grp_time"].get<std::string>().substr(0, 10) == today) ++settledToday;
    }
  }
  // The rows of all pages together must match the announced count, so paging neither drops nor
  // adds any.
  EXPECT_EQ(seen, total);
  EXPECT_GT(settledToday, 0);
  // An id alone is enough, with no month or page.
  Json one = query({{"setl_id", "SETL20260001"}});
  ASSERT_EQ(one["result"]["recordCounts"], 1);
  EXPECT_EQ(one["result"]["data"][0]["setl_id"], "SETL20260001");
  // A month without results is an empty success, not an error.
  EXPECT_EQ(query({{"setl_ym", "202501"}})["result"]["recordCounts"], 0);
}

// The card voucher "03" settles only the amount and account use its holder authorised, once.
TEST_F(AssistantTest, CardVoucherSettlesOnlyTheAuthorisedAmountOnce) {
  const std::string card = "K61010012345";
  // The xfmx text has three parts divided by bars. The first two are the amount and the account
  // flag that the later settlement is compared with.
  auto auth = [&](const std::string& xfmx) {
    return post("/chs/api/readCard/readydSSECard",
                {{"xfmx", xfmx}, {"aab034", "610100"}, {"baa001", "610100"}});
  };
  std::string mdtrt = registerVisit("MZ300")["result"]["mdtrt_id"];
  // Two at 6.25 make the 12.50 that the authorisations below are measured against.
  Json lines = Json::array({{{"feedetl_sn", 1},
                             {"mdtrt_id", mdtrt},
                             {"psn_no", kPerson},
                             {"chrg_bchno", "SF300"},
                             {"med_list_codg", "XJ01"},
                             {"pric", "6.25"},
                             {"cnt", 2},
                             {"det_item_fee_sumamt", "12.50"}}});
  ASSERT_EQ(post("/chs/api/outpatient/feeListUp", {{"feedetail", lines}}, {{"Store-Id", "7"}})["code"], 200);
  // Type "03" together with the card number is what makes the settlement ask for an authorisation.
  Json ask = {{"psn_no", kPerson},       {"mdtrt_id", mdtrt},     {"chrg_bchno", "SF300"},
              {"insutype", "310"},       {"acct_used_flag", "1"}, {"medfee_sumamt", "12.50"},
              {"mdtrt_cert_type", "03"}, {"mdtrt_cert_no", card}};
  // Sends the same request each time, so the different answers below come from the authorisation
  // alone.
  auto settle = [&] { return post("/chs/api/outpatient/saveSettlement", ask); };

  EXPECT_EQ(settle()["message"], "社保卡未完成卡密鉴权，请重新鉴权");
  // One fault in each: a flag that is neither 0 nor 1, an empty amount, text for an amount, a
  // negative amount, and a missing third part.
  for (const char* bad : {"12.50|2|0", "|1|0", "abc|1|0", "-1|1|0", "12.50|1"}) {
    EXPECT_NE(auth(bad)["code"], 200) << bad;
  }
  // The authorisation itself succeeds for any well-formed amount; the difference from 12.50 shows
  // up only at settlement.
  ASSERT_EQ(auth("10.00|1|0")["result"], card);
  EXPECT_EQ(settle()["message"], "社保卡鉴权金额与结算金额不一致");
  // Now the amount fits but the flag does not: 0 was authorised and the request asks for account
  // use with 1.
  ASSERT_EQ(auth("12.50|0|0")["code"], 200);
  EXPECT_EQ(settle()["message"], "社保卡鉴权的个人账户使用标志与结算不一致");
  // The pre-settlement needs no authentication.
  EXPECT_EQ(post("/chs/api/outpatient/preSettlement", ask)["code"], 200);

  // Both parts agree at last, and the settlement goes through after its earlier refusals, so those
  // left the batch unsettled.
  ASSERT_EQ(auth("12.50|1|0")["result"], card);
  Json done = settle();
  ASSERT_EQ(done["code"], 200) << done;
  EXPECT_DOUBLE_EQ(done["result"]["setlinfo"]["medfee_sumamt"].get<double>(), 12.5);

  // Used up: a drugstore sale with the same voucher needs its own authentication.
  Json sale = {{"druginfo",
                {{"psn_no", kPerson},
                 {"insutype", "310"},
                 {"acct_used_flag", "1"},
                 {"medfee_sumamt", "12.50"},
                 {"mdtrt_cert_type", "03"},
                 {"mdtrt_cert_no", card}}},
               {"drugdetail", lines}};
  EXPECT_EQ(post("/chs/api/drugStore/settleAccountsB", sale)["message"], "社保卡未完成卡密鉴权，请重新鉴权");
  ASSERT_EQ(auth("12.50|1|0")["code"], 200);
  Json sold = post("/chs/api/drugStore/settleAccountsB", sale);
  ASSERT_EQ(sold["code"], 200) << sold;
  const Json& info = sold["result"]["setlinfo"];
  Json revoke = post("/chs/api/drugStore/settleRevokeB",
                     {{"setl_id", info["setl_id"]}, {"mdtrt_id", info["mdtrt_id"]}, {"psn_no", kPerson}});
  ASSERT_EQ(revoke["code"], 200);
  // As in the clinic, the revocation names the original settlement and negates its amount.
  EXPECT_EQ(revoke["result"]["setlinfo"]["orgin_setl_id"], info["setl_id"]);
  EXPECT_DOUBLE_EQ(revoke["result"]["setlinfo"]["medfee_sumamt"].get<double>(), -12.5);
}

TEST_F(AssistantTest, SettleContextWalksItsStatesAndRefusesWrongSteps) {
  const std::string base = "/chs/api/settle/outpatient/";
  // Takes the body by value, so the registration and scene added here do not leak into the shared
  // requests that are sent several times below.
  auto step = [&](const std::string& path, Json body) {
    body["registrationId"] = "REG1";
    body["scene"] = "CLINIC";
    return post(base + path, body);
  };
  Json psn = {{"psnNo", kPerson}, {"psnName", "张建国"}};
  Json reg = {{"iptOtpNo", "MZ500"}, {"psnInfo", psn}, {"medType", "11"}};
  Json dise = {{"diseinfo", Json::array({{{"diagCode", "J06.900"}, {"diagName", "急性上呼吸道感染"}}})}};
  // Declares no total, so the amounts 3.60 and 0.50 are simply added up to 4.10.
  Json fees = {{"chargeId", "C1"},
               {"selectedItemIds", {"11", "12"}},
               {"items", Json::array({{{"itemId", "11"}, {"amount", "3.60"}},
                                      {{"itemId", "12"}, {"amount", "0.50"}}})}};

  // Wrong steps before anything exists; reading the context answers INIT and stores nothing.
  EXPECT_EQ(step("mdtrtInfoUp", dise)["code"], "CHS_CONTEXT_NOT_FOUND");
  Json fresh = Json::parse(call(port_, "GET", base + "context?registrationId=REG1&scene=CLINIC").body);
  EXPECT_EQ(fresh["result"]["status"], "INIT");
  // Asked again after the read: had reading stored a context, this would now be a precondition
  // error instead.
  EXPECT_EQ(step("mdtrtInfoUp", dise)["code"], "CHS_CONTEXT_NOT_FOUND");
  // A registration and its cancellation leave a stored context in INIT.
  ASSERT_EQ(step("register", reg)["code"], "0");
  ASSERT_EQ(step("register/cancel", Json::object())["code"], "0");
  // Each row pairs a request with the code expected while the stored context is in INIT.
  struct Wrong {
    const char* path;
    Json body;
    const char* code;
  } wrongInInit[] = {
      {"mdtrtInfoUp", dise, "CHS_MDRT_INFO_PRECONDITION"},
      {"feeDetailUp", fees, "CHS_FEE_DETAIL_PRECONDITION"},
      {"preSettle", Json::object(), "CHS_PRE_SETTLE_PRECONDITION"},
      {"settle", Json::object(), "CHS_SETTLE_PRECONDITION"},
      {"register/cancel", Json::object(), "CHS_CANCEL_PRECONDITION"},
      {"settle/cancel", Json::object(), "CHS_CANCEL_PRECONDITION"},
      {"register", {{"psnInfo", psn}}, "CHS_COMMON_PARAM_INVALID"},
  };
  // The last row, a register without a visit number, is refused for its parameters even though
  // INIT is the right status for it.
  for (const auto& w : wrongInInit) {
    Json r = step(w.path, w.body);
    EXPECT_EQ(r["code"], w.code) << w.path;
    EXPECT_TRUE(r["result"]["completedSteps"].is_array()) << w.path;
    // Besides the code, each refusal must say which step failed and list the steps done.
    EXPECT_FALSE(r["result"]["failedStep"].get<std::string>().empty()) << w.path;
  }

  // Works after the earlier cancellation because that put the context back to INIT.
  Json first = step("register", reg);
  ASSERT_EQ(first["code"], "0") << first;
  // The same visit again gets its first result; another visit number conflicts.
  Json again = step("register", reg);
  EXPECT_EQ(again["code"], "CHS_REGISTER_IDEMPOTENT");
  EXPECT_EQ(again["result"]["mdtrtId"], first["result"]["mdtrtId"]);
  // Only the visit number differs; the same person alone does not make it a repeat.
  Json other = reg;
  other["iptOtpNo"] = "MZ501";
  EXPECT_EQ(step("register", other)["code"], "CHS_REGISTER_PRECONDITION");

  // The refused empty list must leave the status alone, or the valid upload on the next line would
  // fail.
  EXPECT_EQ(step("mdtrtInfoUp", {{"diseinfo", Json::array()}})["code"], "CHS_MDRT_INFO_BIZ_REJECT");
  ASSERT_EQ(step("mdtrtInfoUp", dise)["code"], "0");
  // Uploaded once, the visit's diagnoses are past the step: a second upload is a conflict.
  EXPECT_EQ(step("mdtrtInfoUp", dise)["code"], "CHS_MDRT_INFO_PRECONDITION");
  Json mismatch = fees;
  // 9.99 is declared against lines worth 4.10. The step stops before uploading, so the next
  // request can still succeed.
  mismatch["medfeeSumamt"] = "9.99";
  EXPECT_EQ(step("feeDetailUp", mismatch)["code"], "CHS_FEE_DETAIL_AMOUNT_MISMATCH");
  Json feeUp = step("feeDetailUp", fees);
  ASSERT_EQ(feeUp["code"], "0") << feeUp;
  EXPECT_DOUBLE_EQ(feeUp["result"]["medfeeSumamt"].get<double>(), 4.10);
  // Returns the context to INFO_UPLOADED, which is the status the second upload needs.
  ASSERT_EQ(step("feeDetailUp/cancel", Json::object())["code"], "0");
  ASSERT_EQ(step("feeDetailUp", fees)["code"], "0");
  Json pre = step("preSettle", Json::object());
  ASSERT_EQ(pre["code"], "0") << pre;
  // The amount has come through the fee lines to the platform and back, since the preSettle
  // request names none.
  EXPECT_DOUBLE_EQ(pre["result"]["setlinfo"]["medfee_sumamt"].get<double>(), 4.10);
  Json settled = step("settle", Json::object());
  ASSERT_EQ(settled["code"], "0") << settled;
  EXPECT_EQ(step("settle", Json::object())["code"], "CHS_SETTLE_IDEMPOTENT");
  // The path names the cancellation: a cancelType in the body does not change it.
  EXPECT_EQ(step("settle/cancel", {{"cancelType", "REGISTER"}})["code"], "0");

  Json ctx =
      Json::parse(call(port_, "GET", base + "context?registrationId=REG1&scene=CLINIC").body)["result"];
  // Revoking the settlement goes back one step only; the visit and its uploaded fees remain.
  EXPECT_EQ(ctx["status"], "PRE_SETTLED");
  // REGISTER and FEE_DETAIL were each done twice but stand once, at their first position, while
  // each cancellation has an entry of its own.
  EXPECT_EQ(ctx["completedSteps"], Json({"REGISTER", "REGISTER_CANCEL", "MDRT_INFO", "FEE_DETAIL",
                                         "FEE_DETAIL_CANCEL", "PRE_SETTLE", "SETTLE", "SETTLE_CANCEL"}));
  EXPECT_EQ(ctx["mdtrtId"], first["result"]["mdtrtId"]);

  // The scene is compared before the status is looked at: this context was created for CLINIC, so
  // PHARMACY does not fit it.
  EXPECT_EQ(post(base + "preSettle", {{"registrationId", "REG1"}, {"scene", "PHARMACY"}})["code"],
            "CHS_COMMON_SCENE_MISMATCH");
  // HOSPITAL is refused before the context is even loaded, so the answer is not the mismatch of
  // the request above.
  EXPECT_EQ(post(base + "preSettle", {{"registrationId", "REG1"}, {"scene", "HOSPITAL"}})["code"],
            "SCENE_NOT_IMPLEMENTED");

  // Over the socket the cancellations share one action and carry the kind.
  WsClient ws(port_, "/chs/ws/medical");
  EXPECT_EQ(frame(ws, "settleCancel", {{"registrationId", "REG1"}, {"cancelType", "OTHER"}})["code"],
            "CHS_CANCEL_INVALID_TYPE");
  // A known type passes that check and then meets the status PRE_SETTLED, from which a
  // registration cannot be cancelled.
  Json viaWs = frame(ws, "settleCancel", {{"registrationId", "REG1"}, {"cancelType", "REGISTER"}});
  EXPECT_EQ(viaWs["code"], "CHS_CANCEL_PRECONDITION");
  // The failed step is the cancelType with _CANCEL added, not the name of the socket action.
  EXPECT_EQ(viaWs["data"]["failedStep"], "REGISTER_CANCEL");
}

// The person number is not empty, so the step's own checks pass and the refusal comes from the
// platform's registration.
TEST_F(AssistantTest, UnknownPersonIsRejectedByTheInsuranceSide) {
  Json r =
      post("/chs/api/settle/outpatient/register", {{"registrationId", "REG9"},
                                                   {"iptOtpNo", "MZ9"},
                                                   {"psnInfo", {{"psnNo", "000"}, {"psnName", "无名"}}}});
  EXPECT_EQ(r["code"], "CHS_REGISTER_BIZ_REJECT");
  EXPECT_EQ(r["result"]["failedStep"], "REGISTER");
}

TEST_F(AssistantTest, FaultSwitchesChangeTheAnswers) {
  // The code is Json rather than int so that it is compared by type as well as by value.
  struct Case {
    Json fault;
    int status;
    Json code;
    bool nullResult;
  } cases[] = {
      {{{"code", 500}, {"message", "读卡器未连接"}}, 200, 500, false},
      {{{"code", 401}, {"message", "登录已过期"}}, 200, 401, false},
      {{{"code", 10001}, {"message", "token失效"}}, 200, 10001, false},
      {{{"nullResult", true}}, 200, 200, true},
      {{{"httpStatus", 500}}, 500, 500, true},
      {{{"httpStatus", 502}}, 502, 502, true},
  };
  for (const auto& c : cases) {
    // Clearing and setting in one request keeps the fault of the previous case from mixing with
    // this one.
    control({{"clear", true}, {"faults", {{"readCard", c.fault}}}});
    // call is used here because the HTTP status has to be checked along with the body.
    auto r = call(port_, "POST", "/chs/api/readCard/readSSECardS");
    EXPECT_EQ(r.status, c.status) << c.fault;
    Json body = Json::parse(r.body);
    EXPECT_EQ(body["code"], c.code) << c.fault;
    EXPECT_EQ(body["result"].is_null(), c.nullResult) << c.fault;
    // Only some faults set a message, so the others are not held to a particular text.
    if (c.fault.contains("message")) {
      EXPECT_EQ(body["message"], c.fault["message"]);
    }
  }
  // Other actions are untouched; clearing restores the action.
  EXPECT_EQ(post("/chs/api/psnInfo/queryPsnInfo", {{"mdtrt_cert_no", kPerson}})["code"], 200);
  control({{"clear", true}});
  EXPECT_EQ(post("/chs/api/readCard/readSSECardS", Json::object())["code"], 200);

  // A code fault over the socket arrives as text.
  control({{"faults", {{"queryPsnInfo", {{"code", "500"}, {"message", "平台繁忙"}}}}}});
  WsClient ws(port_, "/chs/ws/medical");
  Json reply = frame(ws, "queryPsnInfo", {{"mdtrt_cert_no", kPerson}});
  EXPECT_EQ(reply["code"], "500");
  EXPECT_EQ(reply["message"], "平台繁忙");

  // A fault for an action that does not exist is refused, so a misspelt name in a test cannot pass
  // silently.
  EXPECT_EQ(post("/__control", {{"faults", {{"nope", Json::object()}}}})["code"], 400);
}

TEST_F(AssistantTest, DelaysDropsAndGarbageOnTheSocket) {
  // Three different faults at once, each on its own action, so they can be tried one after another
  // on a single connection.
  control({{"faults",
            {{"heartbeat", {{"delayMs", 300}}},
             {"readCard", {{"wsGarbage", true}}},
             {"readECode", {{"wsDrop", true}}}}}});
  WsClient ws(port_, "/chs/ws/medical");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(frame(ws, "heartbeat", Json::object())["code"], "200");
  // Only a lower bound is checked, as a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));

  // Sent by hand because the reply is not JSON and has to be read as raw text.
  ws.send(Json{{"action", "readCard"}, {"requestId", "REQ_1_2"}, {"data", Json::object()}}.dump());
  auto garbage = ws.read();
  ASSERT_TRUE(garbage);
  // With exceptions switched off, parse reports bad text as a discarded value instead of throwing.
  EXPECT_TRUE(Json::parse(*garbage, nullptr, false).is_discarded());

  ws.send(Json{{"action", "readECode"}, {"requestId", "REQ_1_3"}, {"data", {{"orgId", "H1"}}}}.dump());
  // A dropped reply can be seen only by waiting; nothing may arrive within 400 ms.
  EXPECT_FALSE(ws.read(std::chrono::milliseconds(400)));

  // The same delay holds over HTTP.
  control({{"clear", true}, {"faults", {{"readCard", {{"delayMs", 250}}}}}});
  // The clock must be restarted, or the time already spent on the socket would satisfy the check
  // by itself.
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(post("/chs/api/readCard/readSSECardS", Json::object())["code"], 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
}

TEST_F(AssistantTest, RefusedUpgradeClosesTheSocket) {
  control({{"refuseUpgrade", true}});
  {
    // The block ends this client's life before the refusal is lifted.
    WsClient ws(port_, "/chs/ws/medical");
    EXPECT_FALSE(ws.read(std::chrono::milliseconds(1000)));
    // An empty read alone could also be a timeout; closed() shows that the server ended the
    // connection.
    EXPECT_TRUE(ws.closed());
  }
  control({{"refuseUpgrade", false}});
  // Refusal is no lasting state: a new connection works as soon as the switch is off.
  WsClient ws(port_, "/chs/ws/medical");
  EXPECT_EQ(frame(ws, "heartbeat", Json::object())["code"], "200");
}

TEST_F(AssistantTest, OnlyLoopbackHarnessesWithoutAnOriginMaySetFaults) {
  // The Origin is itself a loopback address and is still refused, so it is the header's presence
  // that counts here.
  auto r = call(port_, "POST", "/__control", R"({"faults":{"readCard":{"httpStatus":500}}})",
                {{"Origin", "http://127.0.0.1:9001"}});
  EXPECT_EQ(Json::parse(r.body)["code"], 403);
  // The card reader still answers normally, which shows that the refused request set no fault.
  EXPECT_EQ(post("/chs/api/readCard/readSSECardS", Json::object())["code"], 200);
}

TEST_F(AssistantTest, OneRegistrationIsNotSettledOnTwoTransportsAtOnce) {
  // The delay holds the socket request open for 600 ms, long enough for a second one to overlap
  // with it.
  control({{"faults", {{"settleContext", {{"delayMs", 600}}}}}});
  // Runs on its own thread because the call blocks until the delayed reply arrives.
  auto overWs = std::async(std::launch::async, [&] {
    WsClient ws(port_, "/chs/ws/medical");
    return frame(ws, "settleContext", {{"registrationId", "REG7"}, {"scene", "CLINIC"}});
  });
  // By now the socket request should be under way with about 400 ms left, so the HTTP request
  // falls inside its time.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Json overHttp = post("/chs/api/settle/outpatient/register",
                       {{"registrationId", "REG7"}, {"iptOtpNo", "MZ7"}, {"psnInfo", {{"psnNo", kPerson}}}});
  // Even a mere read of the context counts as work in progress on the other transport.
  EXPECT_EQ(overHttp["code"], "CHS_CHANNEL_CONCURRENT_FORBIDDEN");
  // The request that came first is not disturbed by the refused one.
  EXPECT_EQ(overWs.get()["code"], "0");
}

TEST_F(AssistantTest, StateSurvivesARestart) {
  std::string mdtrt = registerVisit("MZ800")["result"]["mdtrt_id"];
  // Everything held in memory goes with the server, so the equal visit id afterwards must come
  // from stored data.
  stopServer();
  startServer();
  EXPECT_EQ(registerVisit("MZ800")["result"]["mdtrt_id"], mdtrt);
  EXPECT_EQ(post("/chs/api/readCard/readSSECardS", Json::object())["result"], "K61010012345");
}

// The register switches: a rejection, and a timeout with the visit registered or not. What the
// caller sees afterwards in the context tells it whether to register again or to cancel.
TEST_F(AssistantTest, RegisterSwitchesRejectOrTimeOutWithAndWithoutTheRegistration) {
  const std::string base = "/chs/api/settle/outpatient/";
  // The visit number is made from the id, so each registration below is a separate visit of the
  // same person.
  auto reg = [](const std::string& id) {
    return Json{{"registrationId", id},
                {"scene", "CLINIC"},
                {"iptOtpNo", "MZ-" + id},
                {"psnInfo", {{"psnNo", kPerson}, {"psnName", "张建国"}}}};
  };
  // Sends no scene, which a read accepts and answers with CLINIC for an unknown registration.
  auto context = [&](const std::string& id) {
    return Json::parse(call(port_, "GET", base + "context?registrationId=" + id).body)["result"];
  };

  control({{"register", {{"outcome", "reject"}, {"message", "参保人已在他院挂号"}, {"times", 1}}}});
  Json rejected = post(base + "register", reg("R1"));
  EXPECT_EQ(rejected["code"], "CHS_REGISTER_BIZ_REJECT");
  // The switch's own message follows the fixed prefix; without one the handler puts in a default
  // reason.
  EXPECT_EQ(rejected["message"], "医保挂号被医保侧拒绝：参保人已在他院挂号");
  EXPECT_EQ(rejected["result"]["failedStep"], "REGISTER");
  EXPECT_EQ(context("R1")["status"], "INIT");
  // times 1: the next registration goes through.
  EXPECT_EQ(post(base + "register", reg("R1"))["code"], "0");

  // Timed out before the insurance registered anything: the context stays INIT, a retry may follow.
  control({{"register", {{"outcome", "timeoutUnknown"}, {"made", false}}}});
  Json lost = post(base + "register", reg("R2"));
  EXPECT_EQ(lost["code"], "CHS_REGISTER_TIMEOUT_UNKNOWN");
  EXPECT_EQ(lost["message"], "医保挂号超时，结果尚未确认");
  EXPECT_EQ(lost["result"]["failedStep"], "REGISTER");
  EXPECT_EQ(context("R2")["status"], "INIT");
  // No visit id is stored, so the caller can see that there is nothing to cancel.
  EXPECT_EQ(context("R2")["mdtrtId"], "");

  // Timed out after the insurance registered the visit: the context shows it, a repeated register
  // of the visit answers the first result, and the compensating cancellation works.
  control({{"register", {{"outcome", "timeoutUnknown"}, {"made", true}}}});
  Json late = post(base + "register", reg("R3"));
  EXPECT_EQ(late["code"], "CHS_REGISTER_TIMEOUT_UNKNOWN");
  // The answer hides the registration on purpose: the list is the one from before the call, while
  // the stored context already contains REGISTER.
  EXPECT_EQ(late["result"]["completedSteps"], Json::array());
  Json made = context("R3");
  EXPECT_EQ(made["status"], "CHS_REGISTERED");
  EXPECT_FALSE(made["mdtrtId"].get<std::string>().empty());
  // The switch is still on, yet no timeout comes: the repeated visit is recognised before the
  // switch is consulted.
  Json again = post(base + "register", reg("R3"));
  EXPECT_EQ(again["code"], "CHS_REGISTER_IDEMPOTENT");
  EXPECT_EQ(again["message"], "本次医保挂号已提交过，返回首次结果");
  EXPECT_EQ(again["result"]["mdtrtId"], made["mdtrtId"]);
  EXPECT_EQ(again["result"]["iptOtpNo"], "MZ-R3");
  EXPECT_EQ(post(base + "register/cancel", {{"registrationId", "R3"}})["code"], "0");

  // Over the socket too, until cleared.
  WsClient ws(port_, "/chs/ws/medical");
  // A second registration meets the same switch that R3 did, so it was not used up by the first.
  EXPECT_EQ(frame(ws, "settleRegister", reg("R4"))["code"], "CHS_REGISTER_TIMEOUT_UNKNOWN");
  control({{"clear", true}});
  EXPECT_EQ(post(base + "register", reg("R5"))["code"], "0");
  // A switch with an unknown outcome or a negative count is refused when it is set, not when a
  // registration later meets it.
  EXPECT_EQ(post("/__control", {{"register", {{"outcome", "later"}}}})["code"], 400);
  EXPECT_EQ(post("/__control", {{"register", {{"outcome", "reject"}, {"times", -1}}}})["code"], 400);
}

}  // namespace

// Hostile input over both transports: every answer is an envelope with the assistant's own message,
// the process keeps answering and nothing a refused call carried is stored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fixture.h"
#include "hostile_routes.h"

namespace {

using assistanttest::AssistantTest;
using assistanttest::call;
using assistanttest::kPerson;
using svc::Json;
using svctest::WsClient;

// The general refusal, expected where a 400 names no particular field.
const std::string kParamInvalid = "医保结算请求参数不完整或格式不正确";

// Codes arrive as numbers or as text depending on route and transport. A numeric 400 dumps to
// "400", so one text comparison serves both.
std::string codeText(const Json& code) { return code.is_string() ? code.get<std::string>() : code.dump(); }

// What no caller should ever read: an exception's text or a library's name.
bool leaksInternals(const std::string& message) {
  // The search is case-sensitive and matches anywhere in the message, so "std::vector" is caught
  // by "vector" as well as by "::".
  for (const char* marker : {"exception", "json", "vector", "_M_", "what", "::"}) {
    if (message.find(marker) != std::string::npos) return true;
  }
  return false;
}

// Builds balanced, valid JSON: nested(3) is "[[[]]]". Only the depth can be the reason for a
// refusal.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Makes a sale of one line that is valid apart from what the test puts in. Keys in info are added
// to the defaults or replace them, which is how a case declares its own medfee_sumamt.
Json drugSale(const Json& line, const Json& info = Json::object()) {
  Json druginfo = {{"psn_no", kPerson}, {"insutype", "310"}, {"acct_used_flag", "1"}};
  druginfo.update(info);
  return {{"druginfo", druginfo}, {"drugdetail", Json::array({line})}};
}

class Hostile : public AssistantTest {
 protected:
  // Reads the account through the public query, so it sees what a caller would see. A missing balc
  // makes get throw and fails the test.
  double balance() {
    Json psn = post("/chs/api/psnInfo/queryPsnInfo", {{"mdtrt_cert_no", kPerson}});
    return psn["result"]["insuinfo"][0]["balc"].get<double>();
  }
  // Opens the running server's database file a second time and counts the rows directly, so a
  // settlement is noticed even when no answer mentions it.
  std::int64_t settlements() {
    svc::Store store((dir_ / "assistant.db").string(), {});
    auto q = store.db().query("SELECT count(*) FROM records WHERE kind = 'settlement'");
    // count(*) yields one row even for an empty table, and the query has to step onto it before
    // the column is read.
    q.next();
    return q.integer(0);
  }
};

TEST_F(Hostile, BadValuesGetTheAssistantsOwnAnswerOnBothTransports) {
  // One payload, sent as an HTTP body to path and as a frame's data under action; both answers
  // must meet the same expectation.
  struct Case {
    const char* why;
    const char* action;
    const char* path;
    Json data;
    const char* code;               // nullptr: any failure
    const char* message = nullptr;  // a 400's message when it names the field
  };
  // Declared before the table because the cases keep c_str() pointers into it; it must outlive
  // them and stay unmodified.
  const std::string lineFee = "金额 det_item_fee_sumamt 格式不正确";
  const std::string hugeText(300000, '9');
  // Most rows break one value of an otherwise plausible call. The page row that expects "200" is
  // about arithmetic: 4611686018427387904 is 2^62, so multiplying it by a page size of 1000 does
  // not fit in 64 bits, yet the answer has to be an ordinary one.
  std::vector<Case> cases = {
      {"a negative line pays into the account", "settle", "/chs/api/drugStore/settleAccountsB",
       drugSale({{"med_list_codg", "XA01"}, {"det_item_fee_sumamt", -500}}), "400", lineFee.c_str()},
      {"a negative price", "preSettle", "/chs/api/drugStore/settleAccountsPreB",
       drugSale({{"med_list_codg", "XA01"}, {"pric", "-5"}, {"cnt", 2}}), "400", "单价 pric 格式不正确"},
      {"an amount past any sane range", "settle", "/chs/api/drugStore/settleAccountsB",
       drugSale({{"det_item_fee_sumamt", 1e300}}), "400", lineFee.c_str()},
      {"nan as text", "settle", "/chs/api/drugStore/settleAccountsB",
       drugSale({{"det_item_fee_sumamt", "nan"}}), "400", lineFee.c_str()},
      {"infinity as text", "preSettle", "/chs/api/drugStore/settleAccountsPreB",
       drugSale({{"det_item_fee_sumamt", "-inf"}}), "400", lineFee.c_str()},
      {"a number with a tail", "preSettle", "/chs/api/drugStore/settleAccountsPreB",
       drugSale({{"det_item_fee_sumamt", "12abc"}}), "400", lineFee.c_str()},
      {"a count that is no number", "preSettle", "/chs/api/drugStore/settleAccountsPreB",
       drugSale({{"pric", "10.00"}, {"cnt", "abc"}}), "400"},
      {"a huge count", "settle", "/chs/api/drugStore/settleAccountsB",
       drugSale({{"pric", "10.00"}, {"cnt", 1e300}}), "400"},
      {"a declared total that is negative", "preSettle", "/chs/api/drugStore/settleAccountsPreB",
       drugSale({{"det_item_fee_sumamt", "1.00"}}, {{"medfee_sumamt", "-1"}}), "400",
       "金额 medfee_sumamt 格式不正确"},
      {"an amount of the wrong type", "preSettle", "/chs/api/drugStore/settleAccountsPreB",
       drugSale({{"det_item_fee_sumamt", Json::object({{"a", 1}})}}), "400", lineFee.c_str()},
      {"lines that are not objects",
       "preSettle",
       "/chs/api/drugStore/settleAccountsPreB",
       {{"druginfo", {{"psn_no", kPerson}}}, {"drugdetail", {1, "a"}}},
       "400"},
      {"druginfo that is text",
       "preSettle",
       "/chs/api/drugStore/settleAccountsPreB",
       {{"druginfo", "x"}, {"drugdetail", Json::array({{{"det_item_fee_sumamt", 1}}})}},
       "400"},
      {"detail that is text",
       "settle",
       "/chs/api/drugStore/settleAccountsB",
       {{"druginfo", {{"psn_no", kPerson}}}, {"drugdetail", "x"}},
       nullptr},
      {"fee lines that are text",
       "outpatientFeeListUp",
       "/chs/api/outpatient/feeListUp",
       {{"feedetail", {"a", "b"}}},
       nullptr},
      {"visit info that is text",
       "outpatientMdtrtInfoUp",
       "/chs/api/outpatient/mdtrtInfoUp",
       {{"mdtrtinfo", "x"}, {"diseinfo", {1}}},
       nullptr},
      {"a page that is no number",
       "queryDrgGrpRslt",
       "/chs/api/drgApply/queryDrgGrpRsltListPage",
       {{"page_num", "x"}},
       "400"},
      {"a page size below one",
       "queryDrgGrpRslt",
       "/chs/api/drgApply/queryDrgGrpRsltListPage",
       {{"page_size", -1}},
       "400"},
      {"a page past any list",
       "queryDrgGrpRslt",
       "/chs/api/drgApply/queryDrgGrpRsltListPage",
       {{"page_num", 4611686018427387904LL}, {"page_size", 1000}},
       "200"},
      {"a page as a huge float",
       "queryDrgGrpRslt",
       "/chs/api/drgApply/queryDrgGrpRsltListPage",
       {{"page_num", 1e300}},
       "400"},
      {"a long number to look up",
       "queryPsnInfo",
       "/chs/api/psnInfo/queryPsnInfo",
       {{"mdtrt_cert_no", hugeText}},
       nullptr},
      {"psnInfo that is a list",
       "settleRegister",
       "/chs/api/settle/outpatient/register",
       {{"registrationId", "H1"}, {"iptOtpNo", "MZ1"}, {"psnInfo", Json::array()}},
       "CHS_COMMON_PARAM_INVALID"},
      {"a registration id that is an object",
       "settleContext",
       "/chs/api/settle/outpatient/mdtrtInfoUp",
       {{"registrationId", {{"a", 1}}}},
       "CHS_COMMON_PARAM_INVALID"},
  };
  // One socket serves the whole table, so a refusal that closed the connection would fail the
  // cases after it.
  WsClient ws(port_, "/chs/ws/medical");
  for (const auto& c : cases) {
    Json overHttp = post(c.path, c.data);
    Json overWs = frame(ws, c.action, c.data);
    for (const Json* answer : {&overHttp, &overWs}) {
      const char* transport = answer == &overHttp ? "HTTP" : "WS";
      // Stops the test here, as the lookups below need an object with a code.
      ASSERT_TRUE(answer->is_object() && answer->contains("code")) << c.why << " " << transport;
      std::string code = codeText((*answer)["code"]);
      if (c.code) {
        EXPECT_EQ(code, c.code) << c.why << " " << transport << " " << *answer;
      } else {
        // "200" and "0" are the two success codes, the second used by the settle steps. With no
        // exact code given, anything else counts as a refusal.
        EXPECT_TRUE(code != "200" && code != "0") << c.why << " " << transport;
      }
      std::string message = (*answer)["message"];
      EXPECT_FALSE(leaksInternals(message)) << c.why << " " << transport << " " << message;
      // The exact wording is compared only for "400"; other codes just have to pass the leak check
      // above.
      if (c.code && std::string(c.code) == "400") {
        EXPECT_EQ(message, c.message ? c.message : kParamInvalid) << c.why;
      }
    }
  }
  // Checks the content as well as the code: a page far beyond the data is an empty array, not null
  // and not rows from a wrapped offset.
  EXPECT_EQ(post("/chs/api/drgApply/queryDrgGrpRsltListPage",
                 {{"page_num", 4611686018427387904LL}})["result"]["data"],
            Json::array());
  // Nothing was settled and the account is as seeded.
  EXPECT_DOUBLE_EQ(balance(), 1268.40);
  // Several rows above call settle itself, not just preSettle, so a bad amount let through would
  // leave a record here.
  EXPECT_EQ(settlements(), 0);
}

TEST_F(Hostile, DeepBodiesAreRefusedOnEveryRouteAndFrame) {
  // Far deeper than a recursive parser or destructor can be expected to survive on an ordinary
  // thread stack.
  const std::string deep = nested(65000);
  // Mixes reads, writes, the settle steps, the control call and a path with no route: the depth
  // answer has to come before any route-specific one.
  const char* paths[] = {
      "/chs/api/config/sync",
      "/chs/api/psnInfo/queryPsnInfo",
      "/chs/api/outpatient/registration",
      "/chs/api/outpatient/feeListUp",
      "/chs/api/drugStore/settleAccountsB",
      "/chs/api/goods/goodsSellA",
      "/chs/api/reportForm/outpatient",
      "/chs/api/settle/outpatient/register",
      "/chs/api/settle/outpatient/settle",
      "/chs/api/nothing/here",
      "/__control",
  };
  for (const char* path : paths) {
    // The second body is shallow by comparison, 65 arrays inside one object and so 66 levels, and
    // must be refused just like the 65000-level one.
    for (const std::string& body : {deep, "{\"data\":" + nested(65) + "}"}) {
      // Uses call() because this refusal also sets the HTTP status to 400, which post() would
      // report as a failure.
      auto r = call(port_, "POST", path, body);
      EXPECT_EQ(r.status, 400) << path;
      EXPECT_EQ(r.json()["message"], "请求内容嵌套层级过深") << path;
    }
  }
  WsClient ws(port_, "/chs/ws/medical");
  for (const char* action : {"heartbeat", "settleRegister", "noSuchAction"}) {
    // The frame is joined as text so that the test never has to build or dump a 65000-level value
    // itself. The requestId must still come back, or a client could not match the refusal to its
    // request.
    ws.send(std::string("{\"requestId\":\"REQ_1_9\",\"action\":\"") + action + "\",\"data\":" + deep + "}");
    auto text = ws.read();
    ASSERT_TRUE(text) << action;
    Json reply = Json::parse(*text);
    EXPECT_EQ(reply["requestId"], "REQ_1_9") << action;
    EXPECT_EQ(reply["code"], "400") << action;
  }
  // The socket and the server still serve.
  EXPECT_EQ(frame(ws, "heartbeat", Json::object())["code"], "200");
  // Compares with a number where the frame above compares with text: this route's HTTP code is
  // numeric, the socket's is a string.
  EXPECT_EQ(post("/chs/api/psnInfo/queryPsnInfo", {{"mdtrt_cert_no", kPerson}})["code"], 200);
}

TEST_F(Hostile, CallerFieldsCannotOverrideWhatTheVisitKeeps) {
  // Control characters are text; "settled" and "status" are the platform's own fields.
  Json reg = post("/chs/api/outpatient/registration", {{"psn_no", kPerson},
                                                       {"ipt_otp_no", "MZ\r\n\x1b[2J"},
                                                       {"settled", "yes"},
                                                       {"status", 5},
                                                       {"dept_name", std::string(100000, 'x')}});
  // The cancel below needs the mdtrt_id from this answer, so nothing further makes sense without
  // it.
  ASSERT_EQ(reg["code"], 200) << reg;
  // Cancelling is the probe: it has to succeed as for any open visit, although the caller sent
  // "settled" as "yes" and "status" as 5.
  Json cancel = post("/chs/api/outpatient/registrationCancel",
                     {{"mdtrt_id", reg["result"]["mdtrt_id"]}, {"psn_no", kPerson}});
  EXPECT_EQ(cancel["code"], 200) << cancel;
  // The line break and the escape sequence come back unchanged, neither stripped nor replaced.
  EXPECT_EQ(reg["result"]["ipt_otp_no"], "MZ\r\n\x1b[2J");
}

TEST_F(Hostile, AnAmountRefusedInASettleStepKeepsTheContext) {
  const std::string base = "/chs/api/settle/outpatient/";
  Json id = {{"registrationId", "H2"}};
  // The fee step comes after registration and visit info, so both must succeed before the amounts
  // are tried. These routes answer "0" as text.
  ASSERT_EQ(post(base + "register",
                 {{"registrationId", "H2"}, {"iptOtpNo", "MZ2"}, {"psnInfo", {{"psnNo", kPerson}}}})["code"],
            "0");
  ASSERT_EQ(post(base + "mdtrtInfoUp",
                 {{"registrationId", "H2"},
                  {"diseinfo", Json::array({{{"diagCode", "J06"}, {"diagName", "感冒"}}})}})["code"],
            "0");
  // Two kinds of refusal: an empty string and null count as absent and get the "不能为空" message,
  // while the rest are present but malformed. The "-0" row shows that a minus sign is refused even
  // when the value is zero.
  const std::vector<std::pair<Json, std::string>> refused = {
      {-1, "金额 amount 格式不正确"},    {"nan", "金额 amount 格式不正确"},
      {1e300, "金额 amount 格式不正确"}, {"0x10", "金额 amount 格式不正确"},
      {" 5", "金额 amount 格式不正确"},  {"-0", "金额 amount 格式不正确"},
      {"", "金额 amount 不能为空"},      {nullptr, "金额 amount 不能为空"},
  };
  for (const auto& [amount, message] : refused) {
    // Every amount goes to the same registration, so each turn also shows that the refusal before
    // it left the step open for another try.
    Json r = post(base + "feeDetailUp", {{"registrationId", "H2"},
                                         {"selectedItemIds", {"1"}},
                                         {"items", Json::array({{{"itemId", "1"}, {"amount", amount}}})}});
    EXPECT_EQ(r["code"], "CHS_COMMON_PARAM_INVALID") << amount;
    EXPECT_EQ(r["message"], message) << amount;
    EXPECT_EQ(r["result"]["failedStep"], "FEE_DETAIL");
    // Two plain strings in braces make a JSON array, not an object. The list must not grow, since
    // the fee step never completed.
    EXPECT_EQ(r["result"]["completedSteps"], Json({"REGISTER", "MDRT_INFO"}));
  }
  // Here the empty amount is the declared total, not an item's amount, and the message names that
  // field.
  Json empty = post(base + "feeDetailUp",
                    {{"registrationId", "H2"}, {"selectedItemIds", {"1"}}, {"medfeeSumamt", ""}});
  EXPECT_EQ(empty["message"], "金额 medfeeSumamt 不能为空") << empty;
  // After nine refused uploads the context still stands where the visit info step left it.
  Json ctx = call(port_, "GET", base + "context?registrationId=H2").json();
  EXPECT_EQ(ctx["result"]["status"], "INFO_UPLOADED");
}

// Every amount field reads one way: a plain decimal, as text or as a JSON number. A unit price
// takes four decimals, an amount two; the card authentication's xfmx carries an amount as text.
TEST_F(Hostile, AmountsArePlainDecimalsOnEveryField) {
  // Accepted values are zero or more, so -1 cannot be mistaken for a real number of cents.
  constexpr std::int64_t kNo = -1;
  // The same value is tried in several fields, and amount and price have separate results because
  // their allowed decimals differ.
  struct Case {
    Json value;
    std::int64_t amountCents;  // kNo: refused as an amount
    std::int64_t priceCents;   // kNo: refused as a unit price
    const char* refusal;       // the end of the refusal's message
  };
  // "1.2345" is too fine for an amount but fine as a price, where 123.45 cents round to 123;
  // "0.125" gives 12.5 cents and rounds up to 13. 0.30000000000000004 has too many decimals for
  // either. The upper limit is inclusive: "100000000" passes and "100000000.01" is out of range.
  // JSON numbers follow the same rules as text, so -0.0 is refused like "-0".
  const std::vector<Case> cases = {
      {"12", 1200, 1200, ""},
      {"12.5", 1250, 1250, ""},
      {"12.50", 1250, 1250, ""},
      {"0.01", 1, 1, ""},
      {"007", 700, 700, ""},
      {"0", 0, 0, ""},
      {12.34, 1234, 1234, ""},
      {5, 500, 500, ""},
      {"100000000", 10'000'000'000, 10'000'000'000, ""},
      {"1.2345", kNo, 123, "格式不正确"},
      {"0.125", kNo, 13, "格式不正确"},
      {0.30000000000000004, kNo, kNo, "格式不正确"},
      {"0x10", kNo, kNo, "格式不正确"},
      {" 5", kNo, kNo, "格式不正确"},
      {"5 ", kNo, kNo, "格式不正确"},
      {"+5", kNo, kNo, "格式不正确"},
      {"-0", kNo, kNo, "格式不正确"},
      {"-0.00", kNo, kNo, "格式不正确"},
      {-0.0, kNo, kNo, "格式不正确"},
      {"1e3", kNo, kNo, "格式不正确"},
      {".5", kNo, kNo, "格式不正确"},
      {"5.", kNo, kNo, "格式不正确"},
      {"1,5", kNo, kNo, "格式不正确"},
      {"１２", kNo, kNo, "格式不正确"},
      {true, kNo, kNo, "格式不正确"},
      {Json::array({5}), kNo, kNo, "格式不正确"},
      {"", kNo, kNo, "不能为空"},
      {nullptr, kNo, kNo, "不能为空"},
      {"100000000.01", kNo, kNo, "超出范围"},
      {"99999999999999999999999", kNo, kNo, "超出范围"},
  };
  auto preSettle = [&](const Json& line, const Json& info = Json::object()) {
    return post("/chs/api/drugStore/settleAccountsPreB", drugSale(line, info));
  };
  for (const auto& c : cases) {
    const std::string why = c.value.dump();
    // Each value is sent three times: as the line's fee, as its unit price, and as the declared
    // total beside a valid line.
    Json fee = preSettle({{"med_list_codg", "XA01"}, {"det_item_fee_sumamt", c.value}});
    const std::int64_t feeTotal = c.amountCents;
    // With a count of 1 the total equals the price rounded to cents, so priceCents can be compared
    // directly.
    Json price = preSettle({{"med_list_codg", "XA01"}, {"pric", c.value}, {"cnt", 1}});
    Json declared = preSettle({{"med_list_codg", "XA01"}, {"det_item_fee_sumamt", "12.50"}},
                              {{"medfee_sumamt", c.value}});
    // The string literals become const char* inside the tuples, giving both the same type as the
    // braced list requires. Pointers avoid copying the answers.
    for (auto [answer, field, cents] : {std::tuple{&fee, "金额 det_item_fee_sumamt ", feeTotal},
                                        std::tuple{&price, "单价 pric ", c.priceCents}}) {
      if (cents == kNo) {
        EXPECT_EQ((*answer)["code"], 400) << field << why;
        EXPECT_EQ((*answer)["message"], field + std::string(c.refusal)) << why;
      } else {
        // Ends the test on a refusal, because the total read next would not be there.
        ASSERT_EQ((*answer)["code"], 200) << field << why << *answer;
        // The total comes back as a double, and times 100 it may land just beside the whole
        // number; rounding makes the comparison exact.
        EXPECT_EQ(std::llround((*answer)["result"]["setlinfo"]["medfee_sumamt"].get<double>() * 100), cents)
            << field << why;
      }
    }
    // A declared total is read, then compared with the lines' 12.50.
    if (c.amountCents == kNo) {
      EXPECT_EQ(declared["code"], 400) << why;
      EXPECT_EQ(declared["message"], "金额 medfee_sumamt " + std::string(c.refusal)) << why;
    } else {
      // Only "12.5" and "12.50" equal the line's 1250 cents. Other valid values, 0 included, must
      // reach the comparison and get the mismatch message, which proves they were read.
      EXPECT_EQ(declared["message"], c.amountCents == 1250 ? "成功" : "医疗费总额与药品明细合计不一致")
          << why;
    }
    // xfmx is one string with the amount in front, such as "12.5|0|0", so numbers, null and the
    // empty string have no place in it.
    if (c.value.is_string() && !c.value.get<std::string>().empty()) {
      Json auth = post("/chs/api/readCard/readydSSECard", {{"xfmx", c.value.get<std::string>() + "|0|0"}});
      // Amount rules apply here, not price rules, so "1.2345" is refused. One message covers every
      // cause, a value out of range included.
      if (c.amountCents == kNo) {
        EXPECT_EQ(auth["code"], 400) << why;
        EXPECT_EQ(auth["message"], "卡密鉴权参数 xfmx 格式不正确") << why;
      } else {
        EXPECT_EQ(auth["code"], 200) << why << auth;
      }
    }
  }
  // Only previews and card calls were made, so even the accepted values must leave no settlement.
  EXPECT_EQ(settlements(), 0);
}

TEST_F(Hostile, AThrowingStepGivesItsRegistrationBack) {
  // Makes the register step throw on purpose, and stays in force for both transports until it is
  // cleared below.
  control({{"faults", {{"settleRegister", {{"raise", true}}}}}});
  Json body = {{"registrationId", "H3"}, {"iptOtpNo", "MZ3"}, {"psnInfo", {{"psnNo", kPerson}}}};
  Json overHttp = post("/chs/api/settle/outpatient/register", body);
  // HTTP reports the exception as the number 500, while the socket uses its own text code for the
  // same fault.
  EXPECT_EQ(overHttp["code"], 500);
  EXPECT_FALSE(leaksInternals(overHttp["message"])) << overHttp;
  WsClient ws(port_, "/chs/ws/medical");
  // Repeats the same registration id. Getting the internal error again shows that the call reached
  // the step, not a registration still held by the failed HTTP call.
  Json overWs = frame(ws, "settleRegister", body);
  EXPECT_EQ(overWs["code"], "CHS_INTERNAL_ERROR");
  EXPECT_EQ(overWs["message"], "医保结算发生未归类内部异常");
  // The fault has to go first, or the registration below would throw again.
  control({{"clear", true}});
  // Neither transport still holds the registration: the other one may go on.
  EXPECT_EQ(frame(ws, "settleRegister", body)["code"], "0");
  // Registered over the socket and cancelled over HTTP, so the two transports work on the same
  // context.
  EXPECT_EQ(post("/chs/api/settle/outpatient/register/cancel", {{"registrationId", "H3"}})["code"], "0");
}

TEST_F(Hostile, TheHarnessCallChecksItsTypes) {
  // Covers a delay that is text, one that is absurdly large, an HTTP status outside the valid
  // range, and two wrong types in one fault.
  for (const Json& fault : {Json{{"delayMs", "x"}}, Json{{"delayMs", 1e12}}, Json{{"httpStatus", 99999}},
                            Json{{"nullResult", "yes"}, {"httpStatus", Json::array()}}}) {
    Json r = control({{"faults", {{"readCard", fault}}}});
    EXPECT_EQ(r["code"], 400) << fault;
  }
  // In contrast to the faults, wrongly typed "inspect" and "clear" values do not make the call
  // fail.
  EXPECT_EQ(control({{"inspect", 5}, {"clear", "no"}})["code"], 200);
  // A card read still answers normally after the refused faults.
  EXPECT_EQ(post("/chs/api/readCard/readSSECardS", Json::object())["code"], 200);
}

// A line's price and count, wherever the line carries them, are plain decimals like its amounts
// (the count above zero), and a fee given beside them is their product within a fen: what the
// answer copies back was checked.
TEST_F(Hostile, PricesAndCountsOfALineAreCheckedWhereverTheyAre) {
  // Builds a line from the three values that have to agree.
  auto preSettle = [&](const Json& pric, const Json& cnt, const Json& fee) {
    Json line = {{"med_list_codg", "XA01"}, {"pric", pric}, {"cnt", cnt}};
    // A null fee is left out of the line, not sent as null, so the service has to work it out from
    // price and count.
    if (!fee.is_null()) line["det_item_fee_sumamt"] = fee;
    return post("/chs/api/drugStore/settleAccountsPreB", drugSale(line));
  };
  // Nothing but digits, so it is well formed as a decimal and fails on range alone.
  const std::string huge(100000, '9');
  // 2^63 is one more than a signed 64-bit integer can hold. The unsigned type keeps it an exact
  // JSON integer.
  const Json two63 = static_cast<std::uint64_t>(1) << 63;
  struct Case {
    Json pric, cnt, fee;
    const char* message;  // nullptr: taken
  };
  // The product is rounded to cents before the fee is compared: 3.3333 × 3 is 9.9999, so 10.00,
  // and a fee of 9.99 is one fen off and passes, while 10.02 against 2.50 × 4 is two off and
  // fails. A bad price is named in its message; a bad count gets the general one, and zero is as
  // bad as a negative.
  const std::vector<Case> cases = {
      {"2.50", 4, "10.00", nullptr},
      {"3.3333", 3, "10.00", nullptr},  // 9.9999 rounds to 10.00
      {"3.3333", 3, "9.99", nullptr},   // within a fen
      {"2.50", 4, nullptr, nullptr},    // the fee is the product
      {"2.50", 4, "10.02", "明细金额 det_item_fee_sumamt 与单价×数量不符"},
      {"2.50", 4, "1.00", "明细金额 det_item_fee_sumamt 与单价×数量不符"},
      {-1, 1, "1.00", "单价 pric 格式不正确"},
      {1e308, 1, "1.00", "单价 pric 格式不正确"},
      {two63, 1, "1.00", "单价 pric 超出范围"},
      {Json::array(), 1, "1.00", "单价 pric 格式不正确"},
      {huge, 1, "1.00", "单价 pric 超出范围"},
      {"1.00", -1, "1.00", kParamInvalid.c_str()},
      {"1.00", 0, "1.00", kParamInvalid.c_str()},
      {"1.00", 1e308, "1.00", kParamInvalid.c_str()},
      {"1.00", two63, "1.00", kParamInvalid.c_str()},
      {"1.00", Json::array(), "1.00", kParamInvalid.c_str()},
      {"1.00", huge, "1.00", kParamInvalid.c_str()},
  };
  for (const auto& c : cases) {
    Json r = preSettle(c.pric, c.cnt, c.fee);
    // Price and count are cut to 20 characters, or the 100000-digit values would flood a failure
    // report.
    const std::string why =
        c.pric.dump().substr(0, 20) + " " + c.cnt.dump().substr(0, 20) + " " + c.fee.dump();
    if (!c.message) {
      EXPECT_EQ(r["code"], 200) << why << r.dump().substr(0, 300);
    } else {
      EXPECT_EQ(r["code"], 400) << why;
      EXPECT_EQ(r["message"], c.message) << why;
    }
  }
  // These were all previews, so the accepted lines must not have stored anything either.
  EXPECT_EQ(settlements(), 0);
}

// Every route of the table with every hostile family: a 4xx envelope (a read may answer its
// page, reading nothing from a body), and the assistant answers after each.
TEST_F(Hostile, EveryRouteSurvivesEveryHostileFamily) {
  // An empty table would let the walk pass without sending a single request. The routes come from
  // the router itself, so a newly registered one is covered without a change here.
  ASSERT_FALSE(routes_.empty());
  // The settle frame answers its own codes: a malformed call is CHS_COMMON_PARAM_INVALID.
  svctest::walkHostileRoutes(
      port_, routes_, [](bool) { return std::map<std::string, std::string>{}; },
      "/chs/api/settle/outpatient/context",
      [](const Json& answer) { return answer["code"] == "CHS_COMMON_PARAM_INVALID"; });
}

}  // namespace

// The institution's interface settings: the traceability link (check, submission, the platform's
// review, the token never answered), the suppliers' upstream bills the platform stand-in serves,
// and the insurance fields of the institution record with their review and kept secrets.
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kConfig = "/dict-api/v1/codeTrustConfig";
const std::string kShip = "/goods-api/v1/codeTrust/shipOrder";
const std::string kStores = "/merchant-api/v1/merchant/store";

// The helpers hand back the server's whole reply or the command's result and assert nothing
// themselves, so the tests can use the same calls for accepted and for refused requests.
class CodeTrust : public bustest::BusinessServer {
 protected:
  // The id comes straight from the database as text: it goes into URLs and command arguments as it
  // is, and through std::stoll where a request body needs a number. The name has to match the
  // stored one exactly.
  std::string storeId(const std::string& name) {
    return sqlite("SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = ?",
                  {name});
  }
  std::string drugstore() { return storeId("安康大药房（文一店）"); }
  json link(const std::string& store, const Headers& h) {
    return get(kConfig + "/getByOrg?merchantStoreId=" + store, h);
  }
  // The body is taken by value because the institution's id is written into it; the caller's
  // object stays as it was. An empty store makes std::stoll throw instead of sending a request.
  json submit(const std::string& store, json body, const Headers& h) {
    body["merchantStoreId"] = std::stoll(store);
    return post(kConfig + "/submitAudit", body, h);
  }
  // Runs the service binary as a separate command on the fixture's data directory. The tests read
  // the outcome over HTTP straight afterwards, so the serving process must see what another
  // process wrote. 0 means the decision was taken; a review with nothing submitted gives another
  // value.
  int review(const std::string& kind, const std::string& store, const std::string& decision,
             const std::string& remark = "") {
    std::vector<std::string> args = {"--data", dir_.string(), "--review", kind, store, decision};
    // An empty remark is left off the command line altogether, not passed as an empty argument.
    if (!remark.empty()) args.push_back(remark);
    return svctest::runCommand(bustest::kBinary, args);
  }
  // Looks at the first twenty institutions the caller is shown. One that is not among them comes
  // back as null, whose fields are null too, so a comparison with an expected value fails.
  json card(const std::string& store, const Headers& h) {
    // The reply needs a name of its own: looping directly over a part of the temporary would leave
    // the loop with a dangling reference.
    const json page = get(kStores + "/page?pageNum=1&pageSize=20", h);
    for (const auto& s : page["result"]["list"])
      if (std::to_string(s["id"].get<std::int64_t>()) == store) return s;
    return nullptr;
  }
};

// One link is taken through its states in order, each step starting from what the last one left:
// nothing, "0" submitted, "2" rejected, "0" again, "1" approved. Moving a step changes what the
// later ones are allowed to do.
TEST_F(CodeTrust, OuterLinkIsCheckedSubmittedReviewedAndThenFixed) {
  const Headers h = as("admin");
  const std::string store = drugstore();
  // An institution that has submitted nothing is a normal answer with a null result, not an error.
  json none = link(store, h);
  ASSERT_EQ(none["code"], 200) << none.dump();
  EXPECT_TRUE(none["result"].is_null());

  // The check trims the identifier and names the enterprise; an unknown one is a failed check.
  json ok = post(
      kConfig + "/testRefEntId",
      {{"merchantStoreId", std::stoll(store)}, {"refEntId", "  ENT330106000000202 "}, {"deployType", 2}}, h);
  ASSERT_EQ(ok["code"], 200) << ok.dump();
  EXPECT_EQ(ok["result"]["success"], true);
  EXPECT_EQ(ok["result"]["entName"], "安康大药房（文一店）");
  json unknown =
      post(kConfig + "/testRefEntId", {{"merchantStoreId", std::stoll(store)}, {"refEntId", "ENT0"}}, h);
  EXPECT_EQ(unknown["result"]["success"], false);
  EXPECT_EQ(unknown["result"]["entName"], "");

  // The check answers an unknown identifier with success false, but a submission of the same one
  // is refused with 400. A lone space is trimmed to nothing and so gets the message for a missing
  // identifier.
  EXPECT_EQ(submit(store, {{"deployType", 2}, {"refEntId", "ENT0"}}, h)["code"], 400);
  EXPECT_EQ(submit(store, {{"deployType", 2}, {"refEntId", " "}}, h)["message"],
            "请填写企业唯一标识(refEntId)");
  // Only an administrator submits, and only for one of their institutions.
  EXPECT_EQ(
      submit(store, {{"deployType", 2}, {"refEntId", "ENT330106000000202"}}, as("zhanghf", store))["code"],
      403);
  // The user is signed in for the drugstore, so even reading the hospital's link is forbidden.
  EXPECT_EQ(link(storeId("安康中西医结合医院"), as("zhanghf", store))["code"], 403);

  json sent = submit(store, {{"deployType", 2}, {"refEntId", " ENT330106000000202 "}}, h);
  ASSERT_EQ(sent["code"], 200) << sent.dump();
  EXPECT_EQ(sent["message"], "提交成功");
  // The identifier was sent with spaces around it and is stored without them. The request held no
  // enterprise name, so the one shown here was filled in by the server.
  json pending = link(store, h)["result"];
  EXPECT_EQ(pending["auditStatus"], "0");
  EXPECT_EQ(pending["refEntId"], "ENT330106000000202");
  EXPECT_EQ(pending["enterpriseName"], "安康大药房（文一店）");

  // Rejected with a reason, submitted again (the reason goes), then approved and authorised.
  ASSERT_EQ(review("codetrust", store, "reject", "企业名称与营业执照不符"), 0);
  json rejected = link(store, h)["result"];
  EXPECT_EQ(rejected["auditStatus"], "2");
  EXPECT_EQ(rejected["auditRemark"], "企业名称与营业执照不符");
  ASSERT_EQ(submit(store, {{"deployType", 2}, {"refEntId", "ENT330106000000202"}}, h)["code"], 200);
  EXPECT_EQ(link(store, h)["result"]["auditRemark"], "");
  ASSERT_EQ(review("codetrust", store, "approve"), 0);
  json approved = link(store, h)["result"];
  EXPECT_EQ(approved["auditStatus"], "1");
  EXPECT_EQ(approved["authStatus"], "1");
  EXPECT_EQ(card(store, h)["codeTrustRefEntId"], "ENT330106000000202");

  // Approved is final: no resubmission, and the card's copies are the server's.
  EXPECT_EQ(submit(store, {{"deployType", 2}, {"refEntId", "ENT330106000000201"}}, h)["code"], 400);
  // The update answers 200 although it carries a foreign identifier: the field is ignored, not
  // refused, unlike a changed insurance field, which gives 400.
  ASSERT_EQ(post(kStores + "/update", {{"id", std::stoll(store)}, {"codeTrustRefEntId", "X"}}, h)["code"],
            200);
  EXPECT_EQ(card(store, h)["codeTrustRefEntId"], "ENT330106000000202");
  EXPECT_NE(review("codetrust", storeId("安康仁心诊所"), "approve"), 0) << "nothing submitted there";
}

// The link is never approved here, since an approved one refuses further submissions and each case
// needs its own.
TEST_F(CodeTrust, SwitchAddressRuleAndTheTokenNeverAnswered) {
  const Headers h = as("admin");
  const std::string store = drugstore();
  struct Case {
    const char* address;
    const char* message;  // nullptr: accepted
  };
  // The port is judged as a number, so 080 with http is 80 and counts as missing, while 99999 is
  // above the highest port, 65535, and makes the address malformed. The scheme may be in capitals,
  // and a closing slash is accepted.
  const Case cases[] = {
      {"http://192.168.1.10:8080", nullptr},
      {"HTTPS://switch.local:8443/", nullptr},
      {"https://[fd00::1]:8443", nullptr},
      {"http://192.168.1.10:443", nullptr},  // the other scheme's default is a port like any other
      // The scheme's own default port, written out, is dropped by URL parsing: missing.
      {"http://192.168.1.10:80", "交换机地址需包含主机与端口，形如 http://192.168.1.10:8080"},
      {"https://[fd00::1]:443", "交换机地址需包含主机与端口，形如 http://192.168.1.10:8080"},
      {"http://192.168.1.10:080", "交换机地址需包含主机与端口，形如 http://192.168.1.10:8080"},
      {"192.168.1.10:8080", "交换机地址需以 http:// 或 https:// 开头"},
      {"ftp://192.168.1.10:21", "交换机地址需以 http:// 或 https:// 开头"},
      {"http://192.168.1.10", "交换机地址需包含主机与端口，形如 http://192.168.1.10:8080"},
      {"http://:8080", "交换机地址格式不正确，形如 http://192.168.1.10:8080"},
      {"http://192.168.1.10:99999", "交换机地址格式不正确，形如 http://192.168.1.10:8080"},
      {"http://user@192.168.1.10:8080", "交换机地址格式不正确，形如 http://192.168.1.10:8080"},
  };
  // Each accepted address replaces the pending one before it, so the loop ends with the last
  // accepted address and the token stored. The checks after the two refusals below rely on that.
  for (const auto& c : cases) {
    json r = submit(store, {{"deployType", 1}, {"switchIp", c.address}, {"switchToken", "tk-9f2c"}}, h);
    if (c.message)
      EXPECT_EQ(r["message"], c.message) << c.address;
    else
      EXPECT_EQ(r["code"], 200) << c.address << " " << r.dump();
  }
  // A token is already stored from the loop, yet leaving it out is refused: the server does not
  // fall back on the kept one.
  EXPECT_EQ(submit(store, {{"deployType", 1}, {"switchIp", "http://10.0.0.2:8080"}}, h)["message"],
            "请填写交换机访问token");
  EXPECT_EQ(submit(store, {{"deployType", 1}, {"switchToken", "t"}}, h)["message"],
            "请填写交换机转发服务地址");

  json inner = link(store, h);
  EXPECT_EQ(inner["result"]["deployType"], 1);
  EXPECT_EQ(inner["result"]["switchTokenSet"], true);
  // Searching the whole reply finds the token under any field name. The database is then asked for
  // it, to show that it was stored and merely left out of the answer.
  EXPECT_EQ(inner.dump().find("tk-9f2c"), std::string::npos) << inner.dump();
  EXPECT_EQ(sqlite("SELECT switch_token FROM codetrust_config WHERE store_id = ?", {std::stoll(store)}),
            "tk-9f2c");
  // A change to 外网 forgets the switch.
  ASSERT_EQ(submit(store, {{"deployType", 2}, {"refEntId", "ENT330106000000202"}, {"switchIp", "http://x:1"}},
                   h)["code"],
            200);
  // The two columns are joined so that one comparison covers both. The switch address sent along
  // with deployType 2 must not have been stored either.
  EXPECT_EQ(sqlite("SELECT switch_ip || switch_token FROM codetrust_config WHERE store_id = ?",
                   {std::stoll(store)}),
            "");
}

TEST_F(CodeTrust, UpstreamBillsOfAnApprovedLinkBySupplierAndRange) {
  const std::string store = drugstore();
  const Headers h = as("zhanghf", store);
  // Wide enough that the dates of the seeded bills do not matter.
  const json range = {{"beginDate", "2000-01-01"}, {"endDate", "2999-12-31"}};
  EXPECT_EQ(post(kShip + "/list", range, h)["message"], "码上放心接口未审核通过");
  ASSERT_EQ(submit(store, {{"deployType", 2}, {"refEntId", "ENT330106000000202"}}, as("admin"))["code"], 200);
  ASSERT_EQ(review("codetrust", store, "approve"), 0);

  json all = post(kShip + "/list", range, h);
  ASSERT_EQ(all["code"], 200) << all.dump();
  // The exact count also shows that SO880003, used below as another institution's bill, is not
  // listed, however wide the range.
  ASSERT_EQ(all["result"].size(), 2u);
  EXPECT_EQ(all["result"][0]["billCode"], "SO880002");  // newest first
  EXPECT_EQ(all["result"][1]["fromRefUserId"], "ENT330100000000102");

  // A supplier with a platform identifier sees only its bills; an unknown supplier is refused.
  std::string supplier = sqlite(
      "SELECT id FROM docs WHERE kind = 'provider' AND json_extract(body, '$.codeTrustEntId') = "
      "'ENT330100000000102'");
  // The request names the supplier by the local record's id, and the server turns that into the
  // platform identifier. Here it is ENT330100000000102, the sender of SO880001, so SO880002 drops
  // out.
  json one = range;
  one["supplierId"] = std::stoll(supplier);
  json mine = post(kShip + "/list", one, h)["result"];
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["billCode"], "SO880001");
  one["supplierId"] = 999999;
  EXPECT_EQ(post(kShip + "/list", one, h)["code"], 404);
  EXPECT_TRUE(
      post(kShip + "/list", {{"beginDate", "2000-01-01"}, {"endDate", "2000-01-02"}}, h)["result"].empty());
  // In turn: a date without its day, an end before the beginning, and no beginning at all.
  for (const json& bad :
       {json{{"beginDate", "2026-13"}, {"endDate", "2026-12-01"}},
        json{{"beginDate", "2026-12-02"}, {"endDate", "2026-12-01"}}, json{{"endDate", "2026-12-01"}}})
    EXPECT_EQ(post(kShip + "/list", bad, h)["code"], 400) << bad.dump();

  json pulled =
      post(kShip + "/pullDetail", {{"billCode", "SO880001"}, {"fromRefUserId", "ENT330100000000102"}}, h);
  ASSERT_EQ(pulled["result"]["success"], true) << pulled.dump();
  // A reference into the reply, so pulled has to outlive it.
  const json& drugs = pulled["result"]["drugList"];
  ASSERT_EQ(drugs.size(), 3u);
  EXPECT_EQ(drugs[0]["projectName"], "阿莫西林胶囊");
  EXPECT_EQ(drugs[0]["codeTrustSpec"], "0.25g*24粒");
  EXPECT_EQ(drugs[0]["num"], 5);
  EXPECT_EQ(drugs[0]["batchNo"], "B2511021");
  // Matched to the drugstore's own record of that drug.
  EXPECT_EQ(sqlite("SELECT store_id FROM goods WHERE id = ?", {drugs[0]["productId"].get<std::int64_t>()}),
            store);

  // Another supplier's or another institution's bill yields nothing.
  for (const json& other : {json{{"billCode", "SO880001"}, {"fromRefUserId", "ENT330100000000101"}},
                            json{{"billCode", "SO880003"}}, json{{"billCode", "NOPE"}}}) {
    json r = post(kShip + "/pullDetail", other, h);
    // A bill that cannot be pulled is reported inside the result, with success false and an empty
    // list. A wrong sender, a bill of another institution and an unknown code all look alike to
    // the caller.
    EXPECT_EQ(r["result"]["success"], false) << other.dump();
    EXPECT_TRUE(r["result"]["drugList"].empty());
  }
  // The failure switch is the platform operator's (an administrator's), not a user's.
  EXPECT_EQ(post("/goods-api/v1/codeTrust/platform/switch", {{"failing", true}}, h)["code"], 403);
  // The administrator has the right to switch, so this 400 is about the text "yes" where true or
  // false is expected.
  EXPECT_EQ(post("/goods-api/v1/codeTrust/platform/switch", {{"failing", "yes"}}, as("admin"))["code"], 400);
}

// The insurance status is a number, where the link's is a string: it goes from 1 through a
// rejection to 0 after the new submission, and back to 1 on approval.
TEST_F(CodeTrust, InsuranceFieldsGoToReviewAndAreFixedOnceApproved) {
  const Headers h = as("admin");
  const std::string store = drugstore();
  const std::int64_t id = std::stoll(store);
  // Secrets the platform keeps for the institution, as an operator would have set them.
  sqlite(
      "UPDATE docs SET body = json_set(body, '$.alipayPrivateKey', 'PK-1', '$.wechatAppId', 'wx1') WHERE id "
      "= ?",
      {id});

  // Seeded as approved: a change of an insurance field is refused, the same values pass.
  json s = card(store, h);
  ASSERT_EQ(s["medicalStatus"], 1);
  EXPECT_FALSE(s.contains("alipayPrivateKey")) << "a secret is never answered";
  // Set by the same statement as the key, so its presence proves the record was changed and that
  // only the key was held back.
  EXPECT_EQ(s["wechatAppId"], "wx1");
  EXPECT_EQ(post(kStores + "/update", {{"id", id}, {"mechanismNumber", "P330106009999"}}, h)["code"], 400);
  ASSERT_EQ(post(kStores + "/update", s, h)["code"], 200) << "the whole card saved unchanged";

  // A rejection is possible even from the approved state, and it is what opens the insurance
  // fields to changes again.
  ASSERT_EQ(review("medical", store, "reject", "定点机构编码有误"), 0);
  // The card leaves the key out, so a form can only send it back blank: a blank one keeps the
  // stored PK-1. The status sent as 1 is not believed either; the changed fields put the record
  // back to 0, awaiting review.
  json sent = post(kStores + "/update",
                   {{"id", id},
                    {"mechanismNumber", "P330106009999"},
                    {"medicalIp", "10.1.2.3"},
                    {"alipayPrivateKey", ""},
                    {"medicalStatus", 1}},
                   h);
  ASSERT_EQ(sent["code"], 200) << sent.dump();
  json pending = card(store, h);
  EXPECT_EQ(pending["medicalStatus"], 0);
  EXPECT_EQ(pending["medicalRemark"], "");
  EXPECT_EQ(pending["mechanismNumber"], "P330106009999");
  EXPECT_EQ(pending["organizationName"], "安康大药房（文一店）") << "fields not sent are kept";
  EXPECT_EQ(sqlite("SELECT json_extract(body, '$.alipayPrivateKey') FROM docs WHERE id = ?", {id}), "PK-1");

  ASSERT_EQ(review("medical", store, "approve"), 0);
  EXPECT_EQ(card(store, h)["medicalStatus"], 1);
  // Approval closes the fields again, for the address just as for the institution number.
  EXPECT_EQ(post(kStores + "/update", {{"id", id}, {"medicalIp", "10.1.2.4"}}, h)["code"], 400);
}

}  // namespace

/*
 * Exercises the business server from outside, through HTTP requests, its command line, its
 * database and the files in its data directory. A log-in starts with a captcha whose uuid is also
 * the key that encrypts the password; auth() turns the answer's result into headers, and later
 * calls carry them. Most outcomes are read from the code field of the JSON body, where 200 means
 * success, and not from the HTTP status. The restart tests reuse headers from before the restart,
 * so sessions as well as records must outlive the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fixture.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

using bustest::kBinary;
using bustest::kPassword;

// The log-in helpers of these tests: a captcha code read as a person reads the picture, and the
// SMS outbox.
class Business : public bustest::BusinessServer {
 protected:
  // A fresh uuid is asked for on each call, because checking a captcha code uses its uuid up.
  // Callers must encrypt with the same uuid they send.
  std::string captcha() { return get("/auth-api/v1/auth/captcha/easy")["result"]["uuid"]; }
  // Returns the whole answer unchecked, so it serves for refusals too. Without withCode the body
  // has no code field, which is enough until the account has a failed attempt.
  json login(const std::string& user, const std::string& password, bool withCode = false) {
    std::string uuid = captcha();
    json body = {{"username", user}, {"password", *svc::aesEcbEncryptBase64(password, uuid)}, {"uuid", uuid}};
    if (withCode) body["code"] = captchaCode(uuid);
    return post("/auth-api/v1/auth/login", body);
  }
  // Logs in without a captcha code, so it has to run before any failed admin log-in in the same
  // test.
  std::map<std::string, std::string> adminAuth() { return auth(login("admin", kPassword)["result"]); }
  // Finds the newest code sent to the number; the result is empty when the outbox has no line for
  // it.
  std::string lastSms(const std::string& mobile) {
    std::ifstream in(dir_ / "sms-outbox.txt");
    std::string line, code;
    while (std::getline(in, line)) {
      // The tabs on both sides make the number match as a whole field, and the code is what
      // follows the last tab. Later lines overwrite earlier ones, so a second message to the same
      // number wins.
      if (line.find("\t" + mobile + "\t") != std::string::npos) code = line.substr(line.rfind('\t') + 1);
    }
    return code;
  }
};

TEST_F(Business, CaptchaIsAPngWithAnAesKeyUuid) {
  auto r = get("/auth-api/v1/auth/captcha/easy")["result"];
  std::string uuid = r["uuid"];
  // Clients use this text as the AES key, so its form is part of the contract: 32 lower-case hex
  // digits and no dashes.
  EXPECT_EQ(uuid.size(), 32u);
  EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::string src = r["code"];
  ASSERT_EQ(src.rfind("data:image/png;base64,", 0), 0u);
  // The data URL prefix checked above is 22 characters long, so the base64 text starts at index
  // 22.
  auto png = svc::base64Decode(src.substr(22));
  ASSERT_TRUE(png);
  // These eight bytes are the PNG signature, which shows that the decoded data is an image and not
  // just valid base64.
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(Business, PasswordLoginAnswersTheLoginUser) {
  auto r = login("admin", kPassword);
  ASSERT_EQ(r["code"], 200) << r.dump();
  auto u = r["result"];
  // contains() also passes for a null value, which matters for pwdResetTime: the field must be
  // there even when no reset has happened.
  for (const char* f : {"token", "tokenName", "tokenPrefix", "userId", "merchantId", "userName", "realName",
                        "mobile", "pwdResetTime", "storeList", "userInfo"}) {
    EXPECT_TRUE(u.contains(f)) << f;
  }
  EXPECT_EQ(u["storeList"].size(), 3u);
  EXPECT_EQ(u["userInfo"]["storeDeptMap"].size(), 3u);
  EXPECT_EQ(u["realName"], "林志远");
  // The initial-password user has no reset time, so the client asks for a change.
  EXPECT_TRUE(login("zhouyt", "Ankang#123")["result"]["pwdResetTime"].is_null());
  // The lock screen logs in with the mobile number.
  EXPECT_EQ(login("13800010001", kPassword, true)["code"], 200);
}

TEST_F(Business, BadPasswordsAndCaptchasAreRefused) {
  EXPECT_EQ(login("admin", "wrong")["message"], "账号或密码错误");
  // After a failure the captcha code is required.
  EXPECT_EQ(login("admin", kPassword)["message"], "验证码错误");
  // The same password passes once the code is sent, so one failure asks for more proof but does
  // not lock the account.
  EXPECT_EQ(login("admin", kPassword, true)["code"], 200);

  std::string uuid = captcha();
  json body = {{"username", "admin"},
               {"password", *svc::aesEcbEncryptBase64(kPassword, uuid)},
               {"uuid", uuid},
               {"code", "0000"}};
  // The drawn code could happen to be 0000; switching to 1111 then keeps the attempt surely wrong.
  if (captchaCode(uuid) == "0000") body["code"] = "1111";
  EXPECT_EQ(post("/auth-api/v1/auth/login", body)["message"], "验证码错误");
  // The right code on the same uuid comes too late, since the wrong guess has already used the
  // captcha up. Each guess therefore costs a new picture.
  body["code"] = captchaCode(uuid);
  EXPECT_EQ(post("/auth-api/v1/auth/login", body)["message"], "验证码已失效，请刷新重试");  // spent

  // These are a uuid with dashes, one of the right form that was not issued by captcha(), a user
  // name holding SQL, and fields of the wrong JSON type. The exact refusal is left open, as long
  // as the code is not 200.
  json cases[] = {
      {{"username", "admin"}, {"password", "x"}, {"uuid", "123e4567-e89b-12d3-a456-426614174000"}},
      {{"username", "admin"}, {"password", "x"}, {"uuid", std::string(32, 'a')}},
      {{"username", "admin' OR '1'='1"},
       {"password", *svc::aesEcbEncryptBase64("x", uuid)},
       {"uuid", captcha()}},
      {{"username", 12}, {"password", true}, {"uuid", captcha()}},
  };
  for (const auto& c : cases) EXPECT_NE(post("/auth-api/v1/auth/login", c)["code"], 200) << c.dump();
}

TEST_F(Business, SmsLoginUsesTheOutboxAndCodesAreSingleUse) {
  EXPECT_NE(post("/auth-api/v1/auth/captcha/smsCode", {{"mobile", "1380001"}})["code"], 200);
  EXPECT_EQ(post("/auth-api/v1/auth/captcha/smsCode", {{"mobile", "13800010003"}})["code"], 200);
  // The code is read after the request has been answered, so the outbox line must be written by
  // then.
  std::string code = lastSms("13800010003");
  ASSERT_EQ(code.size(), 6u);
  auto r = post("/auth-api/v1/auth/sms/login", {{"mobile", "13800010003"}, {"smsCode", code}});
  ASSERT_EQ(r["code"], 200);
  EXPECT_EQ(r["result"]["realName"], "王建国");
  // Repeats the very request that just succeeded; it fails because the first log-in consumed the
  // code.
  EXPECT_NE(post("/auth-api/v1/auth/sms/login", {{"mobile", "13800010003"}, {"smsCode", code}})["code"], 200);
  // Stopping the server first means that lines written while it shuts down are searched as well.
  server_->stop(SIGTERM);
  EXPECT_EQ(server_->log().find(code), std::string::npos) << "an SMS code reached the log";
}

TEST_F(Business, QrTicketLogsInOnceConfirmed) {
  auto q = get("/auth-api/v1/auth/wechat/qrcode")["result"];
  std::string uuid = q["uuid"];
  EXPECT_EQ(q["imageBase"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  // The ticket exists but is not confirmed yet, so asking for the log-in must fail without
  // spoiling the ticket for the confirmed try below.
  EXPECT_NE(get("/auth-api/v1/auth/wechat/login?uuid=" + uuid)["code"], 200);
  // A second process confirms the ticket for a user through the same data directory, so the
  // running server has to see a change made outside it. Exit status 0 is needed before the log-in
  // can be expected to work.
  ASSERT_EQ(svctest::runCommand(kBinary, {"--data", dir_.string(), "--confirm-qr", uuid, "lixm"}), 0);
  auto r = get("/auth-api/v1/auth/wechat/login?uuid=" + uuid);
  ASSERT_EQ(r["code"], 200);
  EXPECT_EQ(r["result"]["realName"], "李晓梅");
  EXPECT_NE(get("/auth-api/v1/auth/wechat/login?uuid=" + uuid)["code"], 200);
}

TEST_F(Business, MissingBadAndExpiredTokensAnswer401) {
  const std::string menu = "/merchant-api/v1/merchant/menu/list";
  EXPECT_EQ(get(menu)["code"], 401);
  // Covers an empty token, an unknown token, a token without its scheme and another scheme.
  for (const char* h : {"Bearer ", "Bearer deadbeef", "deadbeef", "Basic YWRtaW46eA=="}) {
    EXPECT_EQ(get(menu, {{"Authorization", h}})["code"], 401) << h;
  }
  auto good = adminAuth();
  EXPECT_EQ(get(menu, good)["code"], 200);
  // Logging out must end the session on the server: the same headers worked one line earlier and
  // get 401 one line later.
  EXPECT_EQ(post("/auth-api/v1/auth/logout", json::object(), good)["code"], 200);
  EXPECT_EQ(get(menu, good)["code"], 401);

  // The old server is ended before another one starts with different options.
  server_.reset();
  // Long enough that a busy machine still reads the menu before the token ends.
  start({"--token-ttl", "10"});
  auto shortLived = adminAuth();
  EXPECT_EQ(get(menu, shortLived)["code"], 200);
  // Half a second more than the ten-second lifetime, so the token is past its end even if the
  // clock is read in whole seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(10500));
  // getRaw shows both layers: an expired token is an HTTP 200 whose JSON body carries code 401.
  auto r = getRaw(menu, shortLived);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.json()["code"], 401);
}

TEST_F(Business, ForeignStoreIdIsRefused) {
  auto h = auth(login("qiantai", kPassword)["result"]);  // front desk of the clinic only
  h["Store-Id"] = "1";
  EXPECT_EQ(get("/merchant-api/v1/merchant/department/list", h)["code"], 200);
  // Covers another store, a store number not expected to exist, and text. "1 OR 1=1" starts with
  // the permitted 1, so reading just the leading digits would let it through.
  for (const char* foreign : {"3", "999", "1 OR 1=1", "abc"}) {
    h["Store-Id"] = foreign;
    EXPECT_EQ(get("/merchant-api/v1/merchant/department/list", h)["code"], 403) << foreign;
  }
  // Without the header, the store named in the query is what gets judged, and it has to pass the
  // same check.
  h.erase("Store-Id");
  EXPECT_EQ(get("/merchant-api/v1/merchant/user/list?merchantStoreId=3", h)["code"], 403);
  EXPECT_EQ(get("/merchant-api/v1/merchant/user/list?merchantStoreId=1", h)["code"], 200);
}

TEST_F(Business, MenusFollowTheRoleAndLeavesAreRoutes) {
  auto doctor = get("/merchant-api/v1/merchant/menu/list", auth(login("wangjg", kPassword)["result"]));
  std::vector<std::string> tops;
  for (const auto& n : doctor["result"]) tops.push_back(n["component"]);
  EXPECT_NE(std::find(tops.begin(), tops.end(), "/outpatient-m"), tops.end());
  EXPECT_EQ(std::find(tops.begin(), tops.end(), "/sys-m"), tops.end());
  for (const auto& n : doctor["result"]) EXPECT_EQ(n["icon"].get<std::string>().rfind("http://", 0), 0u);

  auto all = get("/merchant-api/v1/merchant/menu/list", adminAuth())["result"];
  // A lambda can't call itself by name through auto here, so it is held in a std::function and
  // captured by reference.
  std::function<void(const json&)> leaves = [&](const json& nodes) {
    for (const auto& n : nodes) {
      // A node without children is a route the client opens, so its joined path must have no empty
      // part and no trailing slash. The recursive call below then loops zero times and ends the
      // descent.
      if (n["children"].empty()) {
        std::string c = n["component"];
        EXPECT_EQ(c.find("//"), std::string::npos);
        EXPECT_NE(c.back(), '/');
      }
      leaves(n["children"]);
    }
  };
  leaves(all);
  EXPECT_EQ(all.size(), 15u);
}

TEST_F(Business, ListsPageFromOne) {
  auto h = adminAuth();
  // Five providers in pages of two give 2, 2 and 1 rows, so page 3 holds the last one. Counting
  // pages from zero would leave it empty.
  auto p1 = get("/merchant-api/v1/provider/page?pageNum=1&pageSize=2", h)["result"];
  auto p3 = get("/merchant-api/v1/provider/page?pageNum=3&pageSize=2", h)["result"];
  EXPECT_EQ(p1["total"], 5);
  EXPECT_EQ(p1["list"].size(), 2u);
  EXPECT_EQ(p3["list"].size(), 1u);
  EXPECT_EQ(get("/merchant-api/v1/provider/page", h)["result"]["list"].size(), 5u);
  // Malformed paging values are refused with 400 and not replaced by defaults, which apply when
  // the parameters are absent.
  for (const char* bad : {"pageNum=0", "pageNum=-1", "pageSize=abc", "pageNum=1.5"}) {
    EXPECT_EQ(get(std::string("/merchant-api/v1/provider/page?") + bad, h)["code"], 400) << bad;
  }
  // The condition is the percent-encoded UTF-8 of 高血压, which matches inside the longer name
  // 原发性高血压.
  auto d = get("/dict-api/v1/disease/page?condition=%E9%AB%98%E8%A1%80%E5%8E%8B&pageNum=1&pageSize=20", h);
  ASSERT_EQ(d["result"]["total"], 1);
  EXPECT_EQ(d["result"]["list"][0]["name"], "原发性高血压");
  auto gend = get("/dict-api/v1/medical/items/GEND", h)["result"];
  ASSERT_FALSE(gend.empty());
  EXPECT_TRUE(gend[0].contains("value") && gend[0].contains("text") && gend[0].contains("dictId"));
}

TEST_F(Business, HostileInputGivesErrorsAndStoresNothing) {
  auto h = adminAuth();
  // The record is kept as text before the bad requests and compared whole afterwards, so a partly
  // applied update would show in any field of the answer.
  std::string before = get("/merchant-api/v1/merchant/user/detail?id=1", h).dump();
  struct Case {
    std::string body;
    const char* why;
  } cases[] = {
      {"{not json", "malformed"},
      {"[1,2]", "not an object"},
      {R"({"id":1,"email":12345})", "wrong type"},
      {R"({"id":"1; DROP TABLE users","email":"a@b.c"})", "id with SQL"},
      {R"({"id":1,"merchantUserEduList":"x"})", "wrong type of list"},
      {R"({"id":9999,"email":"a@b.c"})", "no such record"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(postRaw("/merchant-api/v1/merchant/user/update", c.body, h)["code"], 200) << c.why;
  }
  // A valid body from a role without the right: this checks permission, where the cases above
  // check input.
  auto doctor = auth(login("wangjg", kPassword)["result"]);
  EXPECT_EQ(post("/merchant-api/v1/merchant/user/update", {{"id", 1}, {"email", "x@y.z"}}, doctor)["code"],
            403);
  EXPECT_EQ(get("/merchant-api/v1/merchant/user/detail?id=1", h).dump(), before);
  // The body is 2 << 20 = 2,097,152 bytes. This refusal is a real HTTP status, so the test reads
  // status and not the JSON code.
  EXPECT_EQ(svctest::http(server_->port(), "POST", "/merchant-api/v1/merchant/user/update",
                          std::string(2 << 20, ' '), h)
                .status,
            413);

  for (const char* q :
       {"/dict-api/v1/dict/items/GEND'%20OR%201=1--", "/dict-api/v1/medical/items/..%2F..%2Fetc"}) {
    EXPECT_NE(get(q, h)["code"], 200) << q;
  }
  // The query decodes to %' OR 1=1 --, and the next one is a bare underscore. Both % and _ are
  // LIKE wildcards, so a total of 0 shows that they are matched as plain characters.
  EXPECT_EQ(get("/merchant-api/v1/provider/page?providerName=%25'%20OR%201=1%20--", h)["result"]["total"], 0);
  EXPECT_EQ(get("/dict-api/v1/disease/page?condition=_", h)["result"]["total"], 0);
  // A quote in a stored text stays text.
  ASSERT_EQ(
      post("/merchant-api/v1/merchant/user/update", {{"id", 1}, {"address", "O'Brien\"); --"}}, h)["code"],
      200);
  EXPECT_EQ(get("/merchant-api/v1/merchant/user/detail?id=1", h)["result"]["address"], "O'Brien\"); --");
  EXPECT_EQ(login("admin", kPassword, true)["code"], 200);
}

TEST_F(Business, UploadsGoToFixedFoldersUnderGeneratedNames) {
  auto h = adminAuth();
  auto upload = [&](const std::string& folder, const std::string& name) {
    // The multipart body is built by hand so that folder and file name reach the server exactly as
    // given. The line break before each --b belongs to the boundary, so the stored file ends with
    // DATA.
    std::string body = "--b\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\n" + folder +
                       "\r\n--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                       "\"\r\nContent-Type: image/png\r\n\r\n\x89PNG\r\n\x1a\nDATA\r\n--b--\r\n";
    // The content type goes on a copy, which leaves h fit for ordinary requests.
    auto hh = h;
    hh["Content-Type"] = "multipart/form-data; boundary=b";
    return postRaw("/upload/monofile", body, hh);
  };
  auto ok = upload("avatar", "../../我的头像.PNG");
  ASSERT_EQ(ok["code"], 200) << ok.dump();
  std::string url = ok["result"];
  ASSERT_EQ(url.rfind("http://127.0.0.1:" + std::to_string(server_->port()) + "/upload/files/avatar/", 0),
            0u);
  // The answer is an absolute URL; cutting it at /upload/files/ gives the path that getRaw needs.
  std::string path = url.substr(url.find("/upload/files/"));
  EXPECT_EQ(path.find(".."), std::string::npos);
  EXPECT_EQ(getRaw(path).body, "\x89PNG\r\n\x1a\nDATA");
  EXPECT_NE(upload("../etc", "a.png")["code"], 200);
  EXPECT_NE(upload("avatar", "a.sh")["code"], 200);
  // %2F hides the slashes from a plain look at the path, so the check must hold after decoding
  // too. Going up two folders must not reach the database.
  EXPECT_EQ(getRaw("/upload/files/avatar/..%2F..%2Fbusiness.db").json()["code"], 404);
}

TEST_F(Business, AccountChangesAndPasswordReset) {
  auto u = login("wangjg", kPassword)["result"];
  auto h = auth(u);
  // One uuid encrypts both the old and the new password, since the request names a single key.
  std::string key = captcha();
  auto change = post("/auth-api/v1/auth/update/password",
                     {{"uuid", key},
                      {"mobile", "13800010003"},
                      {"password", *svc::aesEcbEncryptBase64(kPassword, key)},
                      {"newPassword", *svc::aesEcbEncryptBase64("Xin@2026abc", key)}},
                     h);
  ASSERT_EQ(change["code"], 200) << change.dump();
  EXPECT_EQ(get("/merchant-api/v1/merchant/menu/list", h)["code"], 401);  // the session ended
  EXPECT_NE(login("wangjg", kPassword)["code"], 200);
  // The failed try with the old password makes the captcha code necessary here.
  EXPECT_EQ(login("wangjg", "Xin@2026abc", true)["code"], 200);
  EXPECT_FALSE(svc::hashPassword("x", 1000).empty());
  EXPECT_EQ(sqlite("SELECT count(*) FROM users WHERE password_hash LIKE '%Xin@2026abc%'"), "0");

  // The reset has its own SMS request. lastSms takes the newest line, so this must come before the
  // code is read.
  ASSERT_EQ(post("/auth-api/v1/auth/captcha/forget/smsCode", {{"mobile", "13800010003"}})["code"], 200);
  std::string reset = captcha();
  auto r =
      post("/auth-api/v1/auth/forget/password", {{"mobile", "13800010003"},
                                                 {"code", lastSms("13800010003")},
                                                 {"password", *svc::aesEcbEncryptBase64("Reset#2026", reset)},
                                                 {"uuid", reset}});
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(login("wangjg", "Reset#2026", true)["code"], 200);
}

TEST_F(Business, DataSurviveRestartAndKill) {
  auto h = adminAuth();
  ASSERT_EQ(post("/merchant-api/v1/merchant/user/update", {{"id", 1}, {"address", "重启前"}}, h)["code"],
            200);
  // A clean stop has to exit with 0; the address is then read with the headers from before the
  // restart.
  EXPECT_EQ(server_->stop(SIGTERM), 0);
  start();
  EXPECT_EQ(get("/merchant-api/v1/merchant/user/detail?id=1", h)["result"]["address"], "重启前");

  // Writes acknowledged before a kill -9 are all there afterwards.
  std::atomic<int> acked{0};
  std::atomic<bool> stop{false};
  // The port is copied so the writer does not touch server_ while the main thread kills it.
  unsigned short port = server_->port();
  std::thread writer([&] {
    for (int i = 1; !stop; ++i) {
      try {
        auto r = svctest::http(port, "POST", "/merchant-api/v1/merchant/user/update",
                               json{{"id", 1}, {"address", std::to_string(i)}}.dump(), h)
                     .json();
        // A number counts as acknowledged after a 200 answer, so acked trails what the database
        // may hold by one at most.
        if (r.is_object() && r["code"] == 200) acked = i;
      } catch (...) {
        return;
      }
    }
  });
  while (acked < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server_->stop(SIGKILL);
  stop = true;
  // Joining before acked is read makes its value final. The kill breaks the connection, and the
  // writer's catch ends its loop instead of letting the exception end the test process.
  writer.join();
  int last = acked;
  start();
  int stored =
      std::stoi(get("/merchant-api/v1/merchant/user/detail?id=1", h)["result"]["address"].get<std::string>());
  // If 23 was the last acknowledged, the stored value may be 23, or 24 when that write was
  // committed but its answer was lost. Less than 23 would be lost data.
  EXPECT_GE(stored, last);
  EXPECT_LE(stored, last + 1);  // at most the one in flight
}

TEST_F(Business, LookupsAnswerTheFieldsTheScreensRead) {
  auto h = adminAuth();
  h["Store-Id"] = "3";
  auto staff = get("/merchant-api/v1/merchant/user/userDeptList?storeId=3", h)["result"];
  ASSERT_FALSE(staff.empty());
  EXPECT_TRUE(staff[0].contains("userName") && staff[0].contains("deptName"));
  auto stores = get("/merchant-api/v1/merchant/store/dept/search", h)["result"];
  ASSERT_EQ(stores.size(), 3u);
  EXPECT_FALSE(stores[2]["deptList"].empty());
  // One pharmacy is set and the other sent as an empty string, which must be accepted as no choice
  // and not fail as a bad number.
  auto setting = post("/merchant-api/v1/merchant/user/setting/update",
                      {{"defaultWesternPharmacyId", 7}, {"defaultChinesePharmacyId", ""}}, h);
  EXPECT_EQ(setting["code"], 200);
  EXPECT_EQ(get("/merchant-api/v1/merchant/user/setting/info", h)["result"]["defaultWesternPharmacyId"], 7);
  EXPECT_EQ(get("/merchant-api/v1/image/list?imageType=1")["result"].size(), 1u);
  EXPECT_FALSE(get("/dict-api/v1/acupoint/tree", h)["result"].empty());
  EXPECT_FALSE(get("/merchant-api/v1/manufacturer/search?condition=%E8%8D%AF%E4%B8%9A", h)["result"].empty());
}

}  // namespace

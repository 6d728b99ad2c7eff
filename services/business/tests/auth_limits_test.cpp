// Log-ins under guessing and floods: password and SMS limits on the server's test clock, from one
// client and from many loopback addresses, floods that leave logins working, captchas and QR tickets
// kept in memory and spent once, and a captcha picture a grid reader cannot read.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>

#include "auth/auth_limits.h"
#include "common/image.h"
#include "fixture.h"

namespace {

using namespace bustest;

class AuthLimits : public BusinessServer {
 protected:
  void SetUp() override {
    useSeededFolder("auth-limits-test-");
    start({"--quiet"});
  }

  void advance(std::int64_t seconds) {
    ASSERT_EQ(post("/test-api/clock", {{"advance", seconds}})["code"], 200);
  }
  // The i-th client of a crowd: a loopback address of its own ("" is the tests' usual client).
  static std::string client(int i) { return "127.0.1." + std::to_string(i + 1); }
  json call(const std::string& method, const std::string& target, const json& body, const std::string& from) {
    auto answer = svctest::http(server_->port(), method, target, body.is_null() ? "" : body.dump(), {}, from);
    json parsed = answer.json();
    // An answer that is no envelope says what came instead, so a fault of the connection is not
    // read as one of the limits.
    if (parsed.is_discarded())
      ADD_FAILURE() << method << " " << target << " from '" << from << "': status " << answer.status
                    << ", body [" << answer.body << "]";
    return parsed;
  }
  // The last code the SMS outbox holds for a mobile (time, mobile, purpose, code).
  std::string lastSms(const std::string& mobile) {
    std::ifstream in(dir_ / "sms-outbox.txt");
    std::string line, code;
    while (std::getline(in, line))
      if (line.find("\t" + mobile + "\t") != std::string::npos) code = line.substr(line.rfind('\t') + 1);
    return code;
  }
  std::pair<std::string, std::string> captcha(const std::string& from = "") {
    std::string uuid = call("GET", "/auth-api/v1/auth/captcha/easy", nullptr, from)["result"]["uuid"];
    return {uuid, captchaCode(uuid)};
  }
  // A password login as the page sends it; withCode reads the picture (from the outbox).
  json login(const std::string& user, const std::string& password, bool withCode = true,
             const std::string& from = "") {
    auto [uuid, code] = captcha(from);
    return loginWith(user, password, uuid, withCode ? code : "", from);
  }
  json loginWith(const std::string& user, const std::string& password, const std::string& uuid,
                 const std::string& code, const std::string& from = "") {
    json body = {{"username", user}, {"password", *svc::aesEcbEncryptBase64(password, uuid)}, {"uuid", uuid}};
    if (!code.empty()) body["code"] = code;
    return call("POST", "/auth-api/v1/auth/login", body, from);
  }
  // An SMS request; a captcha {uuid, code} goes along when given.
  json withCaptcha(json body, const std::pair<std::string, std::string>& pic) {
    if (!pic.first.empty()) body["uuid"] = pic.first, body["captchaCode"] = pic.second;
    return body;
  }
  json sendSms(const std::string& mobile, const std::string& from = "",
               const std::pair<std::string, std::string>& pic = {}) {
    return call("POST", "/auth-api/v1/auth/captcha/smsCode", withCaptcha({{"mobile", mobile}}, pic), from);
  }
  json smsLogin(const std::string& mobile, const std::string& code, const std::string& from = "",
                const std::pair<std::string, std::string>& pic = {}) {
    return call("POST", "/auth-api/v1/auth/sms/login",
                withCaptcha({{"mobile", mobile}, {"smsCode", code}}, pic), from);
  }
  std::uintmax_t databaseBytes() {
    std::uintmax_t total = 0;
    for (const char* f : {"business.db", "business.db-wal"}) {
      std::error_code ec;
      auto n = fs::file_size(dir_ / f, ec);
      if (!ec) total += n;
    }
    return total;
  }
};

TEST_F(AuthLimits, WrongPasswordsAskForAFreshCaptchaButNeverLockTheOwnerOut) {
  for (const std::string name : {"nobody-of-this-name", "admin"}) {
    // The first try needs no captcha code; after a failure of the account it does.
    EXPECT_EQ(login(name, "wrong", false)["message"], "账号或密码错误") << name;
    EXPECT_EQ(login(name, kPassword, false)["message"], "验证码错误") << name;
    // Guesses with read codes, one per address, as an unattended prober sends them.
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(login(name, "wrong", true, client(i))["message"], "账号或密码错误") << name << i;
  }
  // Without the right code of a fresh captcha the right password does not log in.
  auto [uuid, code] = captcha();
  EXPECT_EQ(loginWith("admin", kPassword, uuid, "")["message"], "验证码错误");
  EXPECT_EQ(loginWith("admin", kPassword, uuid, code)["message"], "验证码已失效，请刷新重试") << "spent";
  auto [uuid2, code2] = captcha();
  EXPECT_EQ(loginWith("admin", kPassword, uuid2, code2 == "0000" ? "1111" : "0000")["message"], "验证码错误");
  // The mobile number is the same account as the name; another account needs no code.
  EXPECT_EQ(login("13800010001", kPassword, false)["message"], "验证码错误");
  EXPECT_EQ(login("qiantai", kPassword, false)["code"], 200);
  // With it the owner logs in at once, after any number of failures and from any address.
  EXPECT_EQ(login("admin", kPassword)["code"], 200);
  EXPECT_EQ(login("nobody-of-this-name", kPassword)["message"], "账号或密码错误");

  // A success clears the account's count: the next try needs no code.
  EXPECT_EQ(login("admin", kPassword, false)["code"], 200);
  // An account's count ends with its window.
  advance(15 * 60 + 1);
  EXPECT_EQ(login("nobody-of-this-name", "wrong", false)["message"], "账号或密码错误");
}

TEST_F(AuthLimits, UnknownNamesCostAHashLikeKnownOnes) {
  auto attempt = [&](const std::string& name) {
    auto [uuid, code] = captcha();
    json body = {{"username", name},
                 {"password", *svc::aesEcbEncryptBase64("wrong", uuid)},
                 {"uuid", uuid},
                 {"code", code}};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(post("/auth-api/v1/auth/login", body)["message"], "账号或密码错误");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  // The two names take turns, and each keeps its fastest answer: load on a shared machine only ever
  // adds time, so the fastest of five is close to the work the server really did. A name that
  // skipped the hash would answer in about a millisecond against the hash's tens.
  const std::string stranger = "no-such-user-" + svc::randomHex(4);
  double known = 1e9, unknown = 1e9;
  for (int i = 0; i < 5; ++i) {
    known = std::min(known, attempt("wangjg"));
    unknown = std::min(unknown, attempt(stranger));
  }
  EXPECT_GT(unknown, known / 3) << "known " << known << " ms, unknown " << unknown << " ms";
}

TEST_F(AuthLimits, OneClientTryingManyNamesNeedsTheCodeThenWaits) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login("spray" + std::to_string(i), "Password1", false)["code"], 400);
  // After five failures of this client even a fresh name needs the code.
  EXPECT_EQ(login("lixm", kPassword, false)["message"], "验证码错误");
  for (int i = 5; i < 20; ++i) EXPECT_EQ(login("spray" + std::to_string(i), "Password1")["code"], 400);
  auto locked = login("lixm", kPassword);
  EXPECT_EQ(locked["code"], 429);
  EXPECT_EQ(locked["message"], "登录失败次数过多，请15分钟后再试");
  advance(15 * 60 + 1);
  EXPECT_EQ(login("lixm", kPassword, false)["code"], 200);
}

TEST_F(AuthLimits, SmsSendsArePacedPerMobileAndCountedPerDayAndClient) {
  const std::string mobile = "13800010003";
  ASSERT_EQ(sendSms(mobile)["code"], 200);
  auto again = sendSms(mobile);
  EXPECT_EQ(again["code"], 429);
  // The wall clock may tick between the two sends: the wait is then told in seconds.
  const std::string wait = again["message"];
  EXPECT_TRUE(wait == "验证码发送过于频繁，请1分钟后再试" || wait == "验证码发送过于频繁，请59秒后再试")
      << wait;
  for (int sent = 1; sent < 10; ++sent) {
    advance(60);
    ASSERT_EQ(sendSms(mobile)["code"], 200) << sent;
  }
  advance(60);
  // Past ten a day each send needs a captcha, so strangers cannot use the mobile's allowance up.
  auto daily = sendSms(mobile);
  EXPECT_EQ(daily["code"], 428);
  EXPECT_EQ(daily["message"], "请输入图形验证码");
  // The reset code shares the mobile's allowance.
  EXPECT_EQ(post("/auth-api/v1/auth/captcha/forget/smsCode", {{"mobile", mobile}})["code"], 428);
  EXPECT_EQ(sendSms(mobile, "", captcha())["code"], 200);
  advance(business::kDaySeconds);
  EXPECT_EQ(sendSms(mobile)["code"], 200);

  // One client sends at most twenty codes an hour (the one above included).
  for (int i = 0; i < 19; ++i) ASSERT_EQ(sendSms("139000000" + std::to_string(10 + i))["code"], 200) << i;
  EXPECT_EQ(sendSms("13900000099")["message"], "短信发送过于频繁，请1小时后再试");
}

TEST_F(AuthLimits, WrongSmsCodesAskForACaptchaPerMobileAndStopAClient) {
  const std::string mobile = "13800010003";
  ASSERT_EQ(sendSms(mobile)["code"], 200);
  std::string code = lastSms(mobile);
  std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(smsLogin(mobile, wrong, client(i))["message"], "验证码错误或已过期");
  EXPECT_NE(smsLogin(mobile, code)["code"], 200) << "five wrong tries spend the code";
  // A fresh code does not bring fresh guesses: past ten tries an hour, from whatever addresses,
  // each send and check of the mobile needs a captcha.
  advance(60);
  ASSERT_EQ(sendSms(mobile)["code"], 200);
  code = lastSms(mobile);
  for (int i = 5; i < 9; ++i) EXPECT_EQ(smsLogin(mobile, wrong, client(i))["message"], "验证码错误或已过期");
  auto asked = smsLogin(mobile, code);
  EXPECT_EQ(asked["code"], 428);
  EXPECT_EQ(asked["message"], "请输入图形验证码");
  EXPECT_EQ(smsLogin(mobile, wrong, client(9), captcha(client(9)))["message"], "验证码错误或已过期");
  advance(60);
  EXPECT_EQ(sendSms(mobile)["code"], 428);
  ASSERT_EQ(sendSms(mobile, "", captcha())["code"], 200);
  code = lastSms(mobile);
  // A refused check spends no try of the code; a spent or misread captcha is refused alike.
  EXPECT_EQ(smsLogin(mobile, code)["code"], 428);
  auto pic = captcha();
  EXPECT_EQ(smsLogin(mobile, code, "", {pic.first, pic.second == "0000" ? "1111" : "0000"})["message"],
            "图形验证码错误，请重新输入");
  EXPECT_EQ(smsLogin(mobile, code, "", pic)["message"], "图形验证码错误，请重新输入") << "spent";
  // The right code with a fresh captcha logs the owner in, and clears the mobile's count.
  EXPECT_EQ(smsLogin(mobile, code, "", captcha())["code"], 200);
  advance(60);
  ASSERT_EQ(sendSms(mobile)["code"], 200);
  EXPECT_EQ(smsLogin(mobile, lastSms(mobile))["code"], 200);

  // Twenty wrong codes of one client, spread over mobiles, stop it for every mobile.
  const std::string prober = client(20);
  for (int i = 0; i < 20; ++i) smsLogin("139000000" + std::to_string(10 + i), "123456", prober);
  ASSERT_EQ(sendSms("13800010004")["code"], 200);
  EXPECT_EQ(smsLogin("13800010004", lastSms("13800010004"), prober)["message"],
            "验证码错误次数过多，请15分钟后再试");
  EXPECT_EQ(smsLogin("13800010004", lastSms("13800010004"))["code"], 200) << "other clients go on";
}

TEST_F(AuthLimits, AResetOfAGuessedMobileTakesTheCaptchaWhoseUuidKeysThePassword) {
  const std::string mobile = "13800010003";  // wangjg
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(smsLogin(mobile, "000000", client(i))["message"], "验证码错误或已过期") << i;
  const std::string path = "/auth-api/v1/auth/captcha/forget/smsCode";
  EXPECT_EQ(call("POST", path, {{"mobile", mobile}}, "")["code"], 428);
  ASSERT_EQ(call("POST", path, withCaptcha({{"mobile", mobile}}, captcha()), "")["code"], 200);
  const std::string code = lastSms(mobile);
  auto reset = [&](const std::pair<std::string, std::string>& pic) {
    json body = {{"mobile", mobile},
                 {"code", code},
                 {"password", *svc::aesEcbEncryptBase64("Reset#2026", pic.first)},
                 {"uuid", pic.first}};
    return call("POST", "/auth-api/v1/auth/forget/password", withCaptcha(body, pic), "");
  };
  // The dialog's first try carries the page's captcha without its code.
  auto [uuid, ignored] = captcha();
  EXPECT_EQ(reset({uuid, ""})["code"], 428);
  auto r = reset(captcha());
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(login("wangjg", "Reset#2026", false)["code"], 200);
}

// Strangers spending every open route cannot keep a user from logging in: each client's own
// allowance stays usable whatever the others spend.
TEST_F(AuthLimits, AFloodOfOpenRoutesLeavesLoginsWorking) {
  // 600 pictures from ten addresses in a minute, each address at its own limit.
  for (int i = 0; i < 600; ++i)
    ASSERT_EQ(call("GET", "/auth-api/v1/auth/captcha/easy", nullptr, client(i / 60))["code"], 200) << i;
  EXPECT_EQ(call("GET", "/auth-api/v1/auth/captcha/easy", nullptr, client(0))["code"], 429);
  // A fresh address gets its picture and logs in.
  EXPECT_EQ(login("admin", kPassword, true, client(100))["code"], 200);
  // Tickets likewise: past every shared figure, a fresh address still gets one.
  for (int i = 0; i < 320; ++i)
    ASSERT_EQ(call("GET", "/auth-api/v1/auth/wechat/qrcode", nullptr, client(i / 20))["code"], 200) << i;
  EXPECT_EQ(call("GET", "/auth-api/v1/auth/wechat/qrcode", nullptr, client(0))["code"], 429);
  EXPECT_EQ(call("GET", "/auth-api/v1/auth/wechat/qrcode", nullptr, client(100))["code"], 200);
  // SMS sends are paced per mobile: a crowd sending to other mobiles leaves this one's code coming.
  for (int i = 0; i < 80; ++i)
    ASSERT_EQ(sendSms("1370000" + std::to_string(1000 + i), client(i / 20))["code"], 200) << i;
  EXPECT_EQ(sendSms("13700001000", client(101))["code"], 429);  // that mobile's minute
  ASSERT_EQ(sendSms("13800010004", client(100))["code"], 200);
  EXPECT_EQ(smsLogin("13800010004", lastSms("13800010004"), client(100))["code"], 200);
}

TEST_F(AuthLimits, CodesAndTicketsExpireOnTheServerClock) {
  auto [uuid, code] = captcha();
  std::string ticket = get("/auth-api/v1/auth/wechat/qrcode")["result"]["uuid"];
  ASSERT_EQ(sendSms("13800010004")["code"], 200);
  std::string sms = lastSms("13800010004");
  advance(301);
  json body = {{"username", "admin"},
               {"password", *svc::aesEcbEncryptBase64(kPassword, uuid)},
               {"uuid", uuid},
               {"code", code}};
  EXPECT_EQ(post("/auth-api/v1/auth/login", body)["message"], "验证码已失效，请刷新重试");
  EXPECT_EQ(get("/auth-api/v1/auth/wechat/login?uuid=" + ticket)["message"], "二维码已过期，请刷新重新获取");
  EXPECT_EQ(smsLogin("13800010004", sms)["message"], "验证码错误或已过期");

  // Without the flag the clock cannot be moved.
  server_.reset();
  svctest::ServerProcess plain(kBinary, {"--listen", "127.0.0.1:0", "--data", dir_.string(), "--quiet"});
  EXPECT_EQ(svctest::http(plain.port(), "POST", "/test-api/clock", R"({"advance":1})").json()["code"], 404);
}

TEST_F(AuthLimits, CaptchasAndTicketsLiveInMemoryAndAreSpentOnce) {
  std::uintmax_t before = databaseBytes();
  for (int i = 0; i < 15; ++i) {
    ASSERT_EQ(get("/auth-api/v1/auth/captcha/easy")["code"], 200);
    ASSERT_EQ(get("/auth-api/v1/auth/wechat/qrcode")["code"], 200);
  }
  std::string name(200000, 'x');
  EXPECT_EQ(login(name, "wrong", false)["message"], "账号或密码错误");
  EXPECT_EQ(databaseBytes(), before) << "open routes wrote the database";

  auto [uuid, code] = captcha();
  json body = {{"username", "admin"},
               {"password", *svc::aesEcbEncryptBase64(kPassword, uuid)},
               {"uuid", uuid},
               {"code", code}};
  std::string ticket = get("/auth-api/v1/auth/wechat/qrcode")["result"]["uuid"];
  ASSERT_EQ(svctest::runCommand(kBinary, {"--data", dir_.string(), "--confirm-qr", ticket, "lixm"}), 0);
  std::vector<std::future<std::pair<int, int>>> runs;
  runs.reserve(20);
  for (int i = 0; i < 20; ++i) {
    runs.push_back(std::async(std::launch::async, [&] {
      int loginCode = post("/auth-api/v1/auth/login", body)["code"];
      int pollCode = get("/auth-api/v1/auth/wechat/login?uuid=" + ticket)["code"];
      return std::pair{loginCode, pollCode};
    }));
  }
  int logins = 0, polls = 0;
  for (auto& r : runs) {
    auto [l, p] = r.get();
    logins += l == 200;
    polls += p == 200;
  }
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(polls, 1);
}

TEST_F(AuthLimits, CaptchaAndTicketFloodsOfOneClientAreRefusedCheaply) {
  int refused = 0;
  for (int i = 0; i < 61; ++i) refused += get("/auth-api/v1/auth/captcha/easy")["code"] == 429;
  EXPECT_EQ(refused, 1);
  std::string message = get("/auth-api/v1/auth/captcha/easy")["message"];
  EXPECT_EQ(message.rfind("请求过于频繁，请", 0), 0u) << message;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(get("/auth-api/v1/auth/wechat/qrcode")["code"], 200);
  EXPECT_EQ(get("/auth-api/v1/auth/wechat/qrcode")["code"], 429);
  advance(60);
  EXPECT_EQ(get("/auth-api/v1/auth/captcha/easy")["code"], 200);
  EXPECT_EQ(get("/auth-api/v1/auth/wechat/qrcode")["code"], 200);
}

TEST(AuthLimitTables, StayBoundedAndDropTheOldestFirst) {
  business::WindowCounter counter(2, 60, 3);
  for (const char* key : {"a", "b", "c", "d"}) EXPECT_EQ(counter.reserve(key, 100), 0);
  EXPECT_EQ(counter.size(), 3u);
  EXPECT_EQ(counter.count("a", 100), 0) << "the oldest key makes room";
  EXPECT_EQ(counter.reserve("d", 110), 0);
  EXPECT_EQ(counter.reserve("d", 120), 40) << "allowance used: wait for the window's end";
  EXPECT_EQ(counter.reserve("d", 160), 0) << "a new window";
  EXPECT_EQ(counter.size(), 1u) << "ended windows are purged";
  // record() never refuses: it answers the count before the event and stops growing at the allowance.
  for (int before : {0, 1, 2, 2}) EXPECT_EQ(counter.record("e", 170), before);

  business::CaptchaBook book(2, 1000);
  book.add("u1", "1111", 0, 300);
  book.add("u2", "2222", 10, 310);
  book.add("u3", "3333", 20, 320);
  EXPECT_EQ(book.size(), 2u);
  EXPECT_FALSE(book.known("u1", 20));
  EXPECT_EQ(book.spend("u2", 20), "2222");
  EXPECT_EQ(book.spend("u2", 20), std::nullopt);
  EXPECT_TRUE(book.known("u2", 20)) << "a spent captcha stays a password key";
  EXPECT_EQ(book.spend("u3", 320), std::nullopt) << "expired";
  book.add("u4", "4444", 1015, 1315);
  EXPECT_FALSE(book.known("u2", 1015));
  EXPECT_TRUE(book.known("u3", 1015));
}

// A reader that binarises the picture, cuts it at blank columns and matches each piece's dots to
// the font: it reads the plain grid drawing, and must fail on the captcha.
std::string gridRead(const svc::Image& img) {
  auto dark = [&](int x, int y) {
    std::uint32_t c = img.at(x, y);
    return ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff) < 3 * 140;
  };
  static const auto templates = [] {
    std::vector<svc::Image> t;
    for (char c = '0'; c <= '9'; ++c) {
      t.emplace_back(5, 7, 0xffffff);
      t.back().digit(0, 0, c, 1, 0);
    }
    return t;
  }();
  std::string out;
  for (int x = 0; x < img.width();) {
    int x0 = x;
    auto columnDark = [&](int cx) {
      for (int y = 0; y < img.height(); ++y)
        if (dark(cx, y)) return true;
      return false;
    };
    while (x0 < img.width() && !columnDark(x0)) ++x0;
    int x1 = x0;
    while (x1 < img.width() && columnDark(x1)) ++x1;
    x = x1 + 1;
    if (x1 - x0 < 3) continue;
    int y0 = img.height(), y1 = 0;
    for (int cx = x0; cx < x1; ++cx)
      for (int y = 0; y < img.height(); ++y)
        if (dark(cx, y)) y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
    int best = -1, bestScore = -1;
    for (int d = 0; d < 10; ++d) {
      int score = 0;
      for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
          int px = x0 + (2 * c + 1) * (x1 - x0) / 10, py = y0 + (2 * r + 1) * (y1 - y0) / 14;
          score += dark(px, py) == (templates[static_cast<std::size_t>(d)].at(c, r) == 0);
        }
      if (score > bestScore) best = d, bestScore = score;
    }
    out += static_cast<char>('0' + best);
  }
  return out;
}

TEST(CaptchaPicture, AGridReaderReadsThePlainDrawingButNotTheCaptcha) {
  int plainRead = 0, captchaRead = 0;
  const int rounds = 40;
  for (int i = 0; i < rounds; ++i) {
    std::string code = svc::randomDigits(4);
    svc::Image plain(100, 40, 0xf3f6fb);
    for (int k = 0; k < 4; ++k)
      plain.digit(8 + k * 23, 6 + (i + k) % 8, code[static_cast<std::size_t>(k)], 4, 0x1f4e9c);
    plainRead += gridRead(plain) == code;
    captchaRead += gridRead(svc::captchaPicture(code, static_cast<std::uint32_t>(i * 7919 + 1))) == code;
  }
  EXPECT_GT(plainRead, rounds * 9 / 10) << "the reader itself does not work";
  EXPECT_LT(captchaRead, rounds / 10);
}

}  // namespace

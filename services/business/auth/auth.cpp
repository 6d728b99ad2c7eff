// Auth area: captchas, password, SMS and QR log-ins, logout and the account changes. Everything a
// caller without a login can make the server keep (captchas, QR tickets, failure counts) lives in
// AuthLimits in memory, bounded; the database is written only for SMS codes, which are limited
// per mobile and per client, and for logins that succeed.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "auth/auth.h"
#include "common/crypto.h"
#include "common/image.h"
#include "fields.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

constexpr int kLimited = 429;        // envelope code of a refusal by a limit
constexpr int kCaptchaNeeded = 428;  // envelope code: show the image captcha and send its code
constexpr std::uintmax_t kOutboxBytes = 1 << 20;

bool isUuid(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Clients are told apart by their address; the port changes with every connection.
std::string clientKey(const Request& req) { return req.peer.empty() ? "-" : req.peer; }

Response limited(const std::string& before, std::int64_t waitSeconds) {
  return fail(kLimited, before + "，请" + waitText(waitSeconds) + "后再试");
}

// The image captcha an SMS request carries for when a count of its mobile asks for one.
struct CaptchaAnswer {
  std::string uuid;
  std::string code;
};

CaptchaAnswer readCaptchaAnswer(Fields& f) {
  return {f.text("uuid", nullptr, 0), f.text("captchaCode", nullptr, 0)};
}

// Spends the captcha whatever the outcome, so every try past a limit costs a fresh picture read.
// nullopt when the code is right.
std::optional<Response> checkCaptcha(AuthLimits& limits, const CaptchaAnswer& answer, std::int64_t now) {
  if (answer.code.empty()) return fail(kCaptchaNeeded, "请输入图形验证码");
  auto expected = isUuid(answer.uuid) ? limits.captchas.spend(answer.uuid, now) : std::nullopt;
  if (!expected || *expected != answer.code) return fail(kCaptchaNeeded, "图形验证码错误，请重新输入");
  return std::nullopt;
}

// A mobile whose codes were tried too often: its sends and checks need the captcha.
bool mobileUnderSuspicion(const AuthLimits& limits, const std::string& mobile, std::int64_t now) {
  return limits.smsMobileChecks.count(mobile, now) >= limits.smsMobileChecks.allowance();
}

std::string dataUri(const std::string& png) { return "data:image/png;base64," + svc::base64Encode(png); }

// A square pattern derived from the ticket: the stand-in draws no scannable code, the demo
// confirms tickets with the confirm tool instead.
std::string ticketImage(const std::string& uuid) {
  svc::Image img(210, 210, 0xffffff);
  std::string bits = svc::sha256Hex(uuid) + svc::sha256Hex(uuid + "#");
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) {
      bool finder = (x < 7 && y < 7) || (x > 13 && y < 7) || (x < 7 && y > 13);
      bool on;
      if (finder) {
        int fx = x > 13 ? x - 14 : x, fy = y > 13 ? y - 14 : y;
        on = fx == 0 || fy == 0 || fx == 6 || fy == 6 || (fx >= 2 && fx <= 4 && fy >= 2 && fy <= 4);
      } else {
        on = (bits[static_cast<std::size_t>((y * 21 + x) % bits.size())] - '0') % 2 == 1;
      }
      if (on) img.fill(x * 10, y * 10, 10, 10, 0x000000);
    }
  return dataUri(img.png());
}

// Appends a line to an outbox file of the data folder. Past kOutboxBytes the file is moved to
// "<name>.old" (replacing the earlier one), so the newest codes stay in the file tests read.
void appendOutbox(App& app, const char* name, const std::string& line) {
  namespace fs = std::filesystem;
  std::lock_guard<std::mutex> lock(app.authLimits().outboxMutex);
  fs::path path = app.config().dataDir / name;
  std::error_code ec;
  if (fs::file_size(path, ec) > kOutboxBytes && !ec) fs::rename(path, fs::path(path) += ".old", ec);
  std::ofstream(path, std::ios::app) << line << '\n';
}

// The stand-in SMS gateway: codes go to the outbox file, never to the log. nullopt when sent.
// A client and a mobile are paced; past the mobile's daily allowance, or while its codes are being
// guessed, a send needs the captcha rather than being refused, so strangers cannot keep the owner
// from getting a code.
std::optional<Response> sendSms(App& app, const std::string& mobile, const std::string& purpose,
                                const std::string& client, const CaptchaAnswer& captcha) {
  AuthLimits& limits = app.authLimits();
  std::int64_t now = limits.clock.now();
  if (auto wait = limits.smsClientSends.reserve(client, now)) return limited("短信发送过于频繁", wait);
  if (auto wait = limits.smsInterval.reserve(mobile, now)) {
    limits.smsClientSends.refund(client);
    return limited("验证码发送过于频繁", wait);
  }
  const int sentBefore = limits.smsDaily.record(mobile, now);
  auto undo = [&] {
    limits.smsClientSends.refund(client);
    limits.smsInterval.refund(mobile);
    if (sentBefore < limits.smsDaily.allowance()) limits.smsDaily.refund(mobile);
  };
  if (sentBefore >= limits.smsDaily.allowance() || mobileUnderSuspicion(limits, mobile, now)) {
    if (auto refused = checkCaptcha(limits, captcha, now)) {
      undo();
      return refused;
    }
  }
  std::string code = svc::randomDigits(6);
  app.store().write([&](svc::Db& db) {
    // Only live codes stay: the expired, the spent and this mobile's earlier code of the purpose go.
    db.run("DELETE FROM sms_codes WHERE expires_at <= ? OR used = 1 OR (mobile = ? AND purpose = ?)",
           {now, mobile, purpose});
    db.run("INSERT INTO sms_codes (mobile, purpose, code, expires_at) VALUES (?, ?, ?, ?)",
           {mobile, purpose, code, now + app.config().smsTtlSeconds});
  });
  appendOutbox(app, "sms-outbox.txt", nowText() + '\t' + mobile + '\t' + purpose + '\t' + code);
  return std::nullopt;
}

// Checks and spends an SMS code; five wrong tries spend it too. A client's wrong codes stop that
// client for a while. A mobile's are counted too, so sending fresh codes does not open fresh
// guesses, but past its allowance they ask for the captcha on each try instead of refusing: the
// owner with the right code still logs in. nullopt when the code is good.
std::optional<Response> checkSms(App& app, const std::string& mobile, const std::string& purpose,
                                 const std::string& code, const std::string& client,
                                 const CaptchaAnswer& captcha) {
  AuthLimits& limits = app.authLimits();
  std::int64_t now = limits.clock.now();
  if (auto wait = limits.smsClientChecks.reserve(client, now)) return limited("验证码错误次数过多", wait);
  // Counted before the check, so parallel tries past the allowance all meet the captcha.
  if (limits.smsMobileChecks.record(mobile, now) >= limits.smsMobileChecks.allowance()) {
    if (auto refused = checkCaptcha(limits, captcha, now)) {
      limits.smsClientChecks.refund(client);
      return refused;
    }
  }
  bool good = false;
  app.store().write([&](svc::Db& db) {
    std::int64_t id = 0, attempts = 0;
    {
      auto q = db.query(
          "SELECT id, code, attempts FROM sms_codes WHERE mobile = ? AND purpose = ? AND used = 0 "
          "AND expires_at > ? ORDER BY id DESC LIMIT 1",
          {mobile, purpose, now});
      if (!q.next()) return;
      id = q.integer(0);
      good = !code.empty() && q.text(1) == code;
      attempts = q.integer(2);
    }
    if (good || attempts + 1 >= 5) {
      db.run("DELETE FROM sms_codes WHERE id = ?", {id});
    } else {
      db.run("UPDATE sms_codes SET attempts = attempts + 1 WHERE id = ?", {id});
    }
  });
  if (!good) return fail(400, "验证码错误或已过期");
  limits.smsMobileChecks.clear(mobile);
  limits.smsClientChecks.refund(client);
  return std::nullopt;
}

// The user of a login name or mobile: id and password hash, or 0 and "".
std::pair<std::int64_t, std::string> findLogin(App& app, const std::string& name) {
  auto q = app.store().db().query("SELECT id, password_hash FROM users WHERE username = ? OR mobile = ?",
                                  {name, name});
  if (!q.next()) return {0, ""};
  return {q.integer(0), q.text(1)};
}

// The failure counter's key of an account. Unknown names are counted too, under a digest of the
// name, so they are locked out alike and the counter keeps no caller's text of any length.
std::string accountKey(std::int64_t userId, const std::string& name) {
  return userId ? "u:" + std::to_string(userId) : "n:" + svc::sha256Hex(name);
}

Response issueCaptcha(App& app, const Request& req) {
  AuthLimits& limits = app.authLimits();
  std::int64_t now = limits.clock.now();
  const std::string client = clientKey(req);
  if (auto wait = limits.captchaIssues.reserve(client, now)) return limited("请求过于频繁", wait);
  std::unique_lock<std::mutex> lane(limits.floodLane, std::defer_lock);
  if (limits.totalCaptchas.record(AuthLimits::kTotal, now) >= limits.totalCaptchas.allowance()) lane.lock();
  std::string uuid = svc::randomHex(16);
  std::string code = svc::randomDigits(4);
  std::string seed = svc::randomBytes(4);
  std::uint32_t seedValue = 0;
  for (char c : seed) seedValue = (seedValue << 8) | static_cast<unsigned char>(c);
  std::string picture = dataUri(svc::captchaPicture(code, seedValue).png());
  limits.captchas.add(uuid, code, now, now + app.config().captchaTtlSeconds);
  if (app.config().testHooks) appendOutbox(app, "captcha-outbox.txt", uuid + '\t' + code);
  return ok(Json{{"uuid", uuid}, {"code", picture}});
}

Response passwordLogin(App& app, const Request& req) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  // A field of the wrong type answers the plain "参数错误" here, before any check of its value. The
  // auth fields take no length bound of their own (0): an over-long name answers as any unknown one,
  // and the request reader already bounds the body.
  Fields f(*body);
  std::string username = f.text("username", nullptr, 0);
  std::string password = f.text("password", nullptr, 0);
  std::string code = f.text("code", nullptr, 0);
  std::string uuid = f.text("uuid", nullptr, 0);
  if (f.failed()) return badRequest();
  if (username.empty() || password.empty()) return badRequest("请输入账号和密码");
  if (!isUuid(uuid)) return fail(400, "验证码已失效，请刷新重试");

  AuthLimits& limits = app.authLimits();
  std::int64_t now = limits.clock.now();
  // The captcha is spent by this attempt whatever its outcome.
  auto expected = limits.captchas.spend(uuid, now);
  if (!expected) return fail(400, "验证码已失效，请刷新重试");

  auto [userId, hash] = findLogin(app, username);
  const std::string client = clientKey(req), account = accountKey(userId, username);
  const bool clientSuspect = limits.clientFailures.count(client, now) >= AuthLimits::kClientCaptchaAfter;
  if (auto wait = limits.clientFailures.reserve(client, now)) return limited("登录失败次数过多", wait);
  // The attempt counts against the account before the password is checked, so of parallel first
  // tries only one goes without the code. The account's count never refuses: past a failure the
  // right password with the right code of a fresh captcha still logs in.
  const int failedBefore = limits.accountFailures.record(account, now);
  // The page sends no code before its first failure; after one of this account, or several of
  // this client under any names, the code is required.
  bool needCode = !code.empty() || failedBefore > 0 || clientSuspect;
  if (needCode && code != *expected) {
    limits.clientFailures.refund(client);
    if (failedBefore < limits.accountFailures.allowance()) limits.accountFailures.refund(account);
    return fail(400, "验证码错误");
  }

  auto plain = svc::aesEcbDecryptBase64(password, uuid);
  // One hash whatever went wrong, so an unknown name answers as slowly as a known one.
  bool matches = svc::verifyPassword(plain.value_or(""), userId ? hash : limits.dummyHash);
  if (!plain || !userId || !matches) return fail(400, "账号或密码错误");
  limits.accountFailures.clear(account);
  limits.clientFailures.refund(client);
  return ok(app.loginUser(userId, app.issueToken(userId)), "登录成功");
}

Response sendSmsCode(App& app, const Request& req, const char* purpose, const char* badMobile) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string mobile = f.text("mobile", nullptr, 0);
  CaptchaAnswer captcha = readCaptchaAnswer(f);
  if (f.failed() || !isMobile(mobile)) return badRequest(badMobile);
  if (auto refused = sendSms(app, mobile, purpose, clientKey(req), captcha)) return *refused;
  return ok(nullptr, "短信发送成功");
}

Response sendLoginSms(App& app, const Request& req) {
  return sendSmsCode(app, req, "sms", "手机号格式不正确");
}
Response sendResetSms(App& app, const Request& req) {
  return sendSmsCode(app, req, "forget", "请输入正确的手机号");
}

Response smsLogin(App& app, const Request& req) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string mobile = f.text("mobile", nullptr, 0);
  std::string code = f.text("smsCode", nullptr, 0);
  CaptchaAnswer captcha = readCaptchaAnswer(f);
  if (f.failed() || !isMobile(mobile)) return badRequest("手机号格式不正确");
  if (auto refused = checkSms(app, mobile, "sms", code, clientKey(req), captcha)) return *refused;
  std::int64_t userId = 0;
  {
    auto q = app.store().db().query("SELECT id FROM users WHERE mobile = ?", {mobile});
    if (q.next()) userId = q.integer(0);
  }
  if (!userId) return fail(400, "该手机号未注册");
  return ok(app.loginUser(userId, app.issueToken(userId)), "登录成功");
}

Response issueQrTicket(App& app, const Request& req) {
  AuthLimits& limits = app.authLimits();
  std::int64_t now = limits.clock.now();
  const std::string client = clientKey(req);
  if (auto wait = limits.qrIssues.reserve(client, now)) return limited("请求过于频繁", wait);
  std::unique_lock<std::mutex> lane(limits.floodLane, std::defer_lock);
  if (limits.totalQrTickets.record(AuthLimits::kTotal, now) >= limits.totalQrTickets.allowance()) lane.lock();
  std::string uuid = svc::randomHex(16);
  limits.qrTickets.add(uuid, now, now + app.config().qrTtlSeconds);
  return ok(Json{{"uuid", uuid}, {"imageBase", ticketImage(uuid)}});
}

// The page polls a ticket until the confirm tool has left a confirmation for it. Unknown and
// finished tickets are answered from memory; only a waiting one reads the database.
Response pollQrTicket(App& app, const Request& req) {
  std::string uuid = req.queryValue("uuid");
  if (!isUuid(uuid)) return badRequest("二维码无效");
  AuthLimits& limits = app.authLimits();
  Response expired = fail(400, "二维码已过期，请刷新重新获取");
  if (!limits.qrTickets.waiting(uuid, limits.clock.now())) return expired;
  std::int64_t userId = 0;
  {
    auto q = app.store().db().query("SELECT user_id FROM qr_confirmations WHERE uuid = ?", {uuid});
    if (q.next()) userId = q.integer(0);
  }
  if (!userId) return fail(201, "等待扫码确认");
  if (!limits.qrTickets.spend(uuid, limits.clock.now())) return expired;  // a parallel poll won
  app.store().write([&](svc::Db& db) { db.run("DELETE FROM qr_confirmations WHERE uuid = ?", {uuid}); });
  return ok(app.loginUser(userId, app.issueToken(userId)), "登录成功");
}

Response logout(App& app, const Request& req) {
  std::string auth = req.header("authorization");
  if (auth.rfind("Bearer ", 0) == 0) {
    std::string hash = svc::sha256Hex(auth.substr(7));
    app.store().write([&](svc::Db& db) { db.run("DELETE FROM sessions WHERE token_hash = ?", {hash}); });
  }
  return ok(nullptr, "已退出登录");
}

Response forgetPassword(App& app, const Request& req) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string mobile = f.text("mobile", nullptr, 0);
  std::string code = f.text("code", nullptr, 0);
  std::string password = f.text("password", nullptr, 0);
  // uuid is the key of the password field and, when the mobile asks for one, the captcha.
  CaptchaAnswer captcha = readCaptchaAnswer(f);
  const std::string& uuid = captcha.uuid;
  if (f.failed() || !isMobile(mobile)) return badRequest();
  AuthLimits& limits = app.authLimits();
  if (!limits.captchas.known(uuid, limits.clock.now())) return fail(400, "验证码已失效，请刷新重试");
  auto plain = svc::aesEcbDecryptBase64(password, uuid);
  if (!plain || plain->empty()) return fail(400, "请输入密码");
  if (auto refused = checkSms(app, mobile, "forget", code, clientKey(req), captcha)) return *refused;
  std::string hash = svc::hashPassword(*plain);
  int changed = 0;
  app.store().write([&](svc::Db& db) {
    changed = db.run("UPDATE users SET password_hash = ?, pwd_reset_time = ? WHERE mobile = ?",
                     {hash, nowText(), mobile});
    db.run("DELETE FROM sessions WHERE user_id IN (SELECT id FROM users WHERE mobile = ?)", {mobile});
  });
  if (!changed) return fail(400, "该手机号未注册");
  return ok(nullptr, "密码重置成功");
}

Response updatePassword(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string uuid = f.text("uuid", nullptr, 0);
  std::string mobile = f.text("mobile", nullptr, 0);
  std::string oldPw = f.text("password", nullptr, 0);
  std::string newPw = f.text("newPassword", nullptr, 0);
  if (f.failed()) return badRequest();
  AuthLimits& limits = app.authLimits();
  std::int64_t now = limits.clock.now();
  if (!limits.captchas.known(uuid, now)) return fail(400, "验证码已失效，请重新登录");
  auto oldPlain = svc::aesEcbDecryptBase64(oldPw, uuid);
  auto newPlain = svc::aesEcbDecryptBase64(newPw, uuid);
  if (!oldPlain || !newPlain) return fail(400, "密码格式错误");
  if (newPlain->empty()) return fail(400, "请输入新密码");
  std::string hash, userMobile;
  {
    auto q = app.store().db().query("SELECT password_hash, mobile FROM users WHERE id = ?", {who.userId});
    if (q.next()) {
      hash = q.text(0);
      userMobile = q.text(1);
    }
  }
  if (!mobile.empty() && mobile != userMobile) return fail(400, "手机号与当前账号不符");
  const std::string account = std::to_string(who.userId);
  if (auto wait = limits.passwordChanges.reserve(account, now)) return limited("密码错误次数过多", wait);
  if (!svc::verifyPassword(*oldPlain, hash)) return fail(400, "原密码错误");
  limits.passwordChanges.clear(account);
  std::string newHash = svc::hashPassword(*newPlain);
  app.store().write([&](svc::Db& db) {
    db.run("UPDATE users SET password_hash = ?, pwd_reset_time = ? WHERE id = ?",
           {newHash, nowText(), who.userId});
    db.run("DELETE FROM sessions WHERE user_id = ?", {who.userId});
  });
  return ok(nullptr, "密码修改成功");
}

Response updateUsername(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string name = f.text("username", nullptr, 0);
  std::string mobile = f.text("mobile", nullptr, 0);
  if (f.failed()) return badRequest();
  if (name.empty() || name.size() > 64) return badRequest("请输入姓名");
  bool done = false;
  app.store().write([&](svc::Db& db) {
    std::string profileText, userMobile;
    {
      auto q = db.query("SELECT profile, mobile FROM users WHERE id = ?", {who.userId});
      if (!q.next()) return;
      profileText = q.text(0);
      userMobile = q.text(1);
    }
    if (!mobile.empty() && mobile != userMobile) return;
    Json profile = Json::parse(profileText, nullptr, false);
    if (!profile.is_object()) profile = Json::object();
    profile["userName"] = name;
    db.run("UPDATE users SET real_name = ?, profile = ? WHERE id = ?", {name, profile.dump(), who.userId});
    done = true;
  });
  if (!done) return fail(400, "手机号与当前账号不符");
  return ok(nullptr, "姓名修改成功");
}

Response updateMobile(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string mobile = f.text("mobile", nullptr, 0);
  std::string newMobile = f.text("newMobile", nullptr, 0);
  std::string code = f.text("code", nullptr, 0);
  CaptchaAnswer captcha = readCaptchaAnswer(f);
  if (f.failed()) return badRequest();
  if (!isMobile(newMobile)) return badRequest("手机号格式不正确");
  {
    auto q = app.store().db().query("SELECT mobile FROM users WHERE id = ?", {who.userId});
    if (!q.next() || q.text(0) != mobile) return fail(400, "原手机号与当前账号不符");
  }
  {
    auto q = app.store().db().query("SELECT 1 FROM users WHERE mobile = ?", {newMobile});
    if (q.next()) return fail(400, "该手机号已被使用");
  }
  if (auto refused = checkSms(app, newMobile, "sms", code, clientKey(req), captcha)) return *refused;
  app.store().write([&](svc::Db& db) {
    Json profile;
    {
      auto q = db.query("SELECT profile FROM users WHERE id = ?", {who.userId});
      if (q.next()) profile = Json::parse(q.text(0), nullptr, false);
    }
    if (!profile.is_object()) profile = Json::object();
    profile["mobile"] = newMobile;
    db.run("UPDATE users SET mobile = ?, profile = ? WHERE id = ?", {newMobile, profile.dump(), who.userId});
    db.run("DELETE FROM sessions WHERE user_id = ?", {who.userId});
  });
  return ok(nullptr, "手机号修改成功");
}

// Test hook: moves the clock of the log-in limits and codes by {"advance": seconds}.
Response advanceClock(App& app, const Request& req) {
  auto body = svc::jsonObjectBody(req);
  auto seconds = body ? svc::asInt(body->value("advance", Json())) : std::nullopt;
  if (!seconds || *seconds < 0 || *seconds > 10 * (366 * kDaySeconds)) return badRequest("advance 参数错误");
  app.authLimits().clock.advance(*seconds);
  return ok(Json{{"now", app.authLimits().clock.now()}});
}

}  // namespace

void authRoutes(App& app, svc::Router& r) {
  const auto open = Access::Open;
  const auto user = Access::User;
  route(r, app, "GET", "/auth-api/v1/auth/captcha/easy", open, issueCaptcha);
  route(r, app, "POST", "/auth-api/v1/auth/login", open, passwordLogin);
  route(r, app, "POST", "/auth-api/v1/auth/captcha/smsCode", open, sendLoginSms);
  route(r, app, "POST", "/auth-api/v1/auth/captcha/forget/smsCode", open, sendResetSms);
  route(r, app, "POST", "/auth-api/v1/auth/sms/login", open, smsLogin);
  route(r, app, "GET", "/auth-api/v1/auth/wechat/qrcode", open, issueQrTicket);
  route(r, app, "GET", "/auth-api/v1/auth/wechat/login", open, pollQrTicket);
  route(r, app, "POST", "/auth-api/v1/auth/logout", open, logout);
  route(r, app, "POST", "/auth-api/v1/auth/forget/password", open, forgetPassword);
  route(r, app, "POST", "/auth-api/v1/auth/update/password", user, updatePassword);
  route(r, app, "POST", "/auth-api/v1/auth/update/username", user, updateUsername);
  route(r, app, "POST", "/auth-api/v1/auth/update/mobile", user, updateMobile);
  if (app.config().testHooks) route(r, app, "POST", "/test-api/clock", open, advanceClock);
}

// Runs in its own process beside the server: it cannot see the server's tickets, so it leaves a
// confirmation row that the server's next poll of a waiting ticket takes.
bool App::confirmQr(const std::string& uuid, const std::string& username) {
  if (!isUuid(uuid)) return false;
  bool done = false;
  store_.write([&](svc::Db& db) {
    std::int64_t userId = 0;
    {
      auto q = db.query("SELECT id FROM users WHERE username = ? OR mobile = ?", {username, username});
      if (!q.next()) return;
      userId = q.integer(0);
    }
    // Confirmations of tickets nobody polled are dropped a day later.
    db.run("DELETE FROM qr_confirmations WHERE confirmed_at < ?", {nowSeconds() - kDaySeconds});
    db.run("INSERT OR REPLACE INTO qr_confirmations (uuid, user_id, confirmed_at) VALUES (?, ?, ?)",
           {uuid, userId, nowSeconds()});
    done = true;
  });
  return done;
}

}  // namespace business

// Auth area: captchas, password, SMS and QR log-ins, logout and the account changes.
#include <algorithm>
#include <fstream>
#include <mutex>

#include "business.h"
#include "common/crypto.h"
#include "common/image.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// Matches what randomHex(16) issues: 16 bytes as 32 lowercase hex digits. Uppercase letters and
// hyphens are refused.
bool isUuid(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string captchaImage(const std::string& code) {
  svc::Image img(100, 40, 0xf3f6fb);
  // Four bytes go to each speck, so 160 bytes give 40 specks. The first bytes are read again below
  // to shift the digits.
  std::string noise = svc::randomBytes(160);
  for (std::size_t i = 0; i + 3 < noise.size(); i += 4) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(noise[i + k]); };
    // The random byte is added to the green part of the colour and may carry into red: 0xff turns
    // 0x9fb3d1 into 0xa0b2d1, still a pale blue.
    img.fill(b(0) % 100, b(1) % 40, 2, 2, 0x9fb3d1 + (b(2) << 8));
  }
  static const std::uint32_t colors[] = {0x1f4e9c, 0x9c1f3a, 0x1f7a3a, 0x6a1f9c};
  for (std::size_t i = 0; i < code.size(); ++i) {
    int dy = static_cast<unsigned char>(noise[i]) % 8;
    // Four digits start at x 8, 31, 54 and 77, each moved down by 0 to 7 pixels from y 6.
    img.digit(8 + static_cast<int>(i) * 23, 6 + dy, code[i], 4, colors[i % 4]);
  }
  return "data:image/png;base64," + svc::base64Encode(img.png());
}

// A square pattern derived from the ticket: the stand-in draws no scannable code, the demo
// confirms tickets with the confirm tool instead.
std::string ticketImage(const std::string& uuid) {
  // 21 by 21 cells of 10 pixels fill the 210 pixel square. The same uuid gives the same picture.
  svc::Image img(210, 210, 0xffffff);
  std::string bits = svc::sha256Hex(uuid) + svc::sha256Hex(uuid + "#");
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) {
      bool finder = (x < 7 && y < 7) || (x > 13 && y < 7) || (x < 7 && y > 13);
      bool on;
      if (finder) {
        int fx = x > 13 ? x - 14 : x, fy = y > 13 ? y - 14 : y;
        // Draws the three corner marks: fx and fy run from 0 to 6 inside a mark, the outer ring is
        // dark and so is the 3 by 3 centre. At the right corner x 14 becomes 0 and x 20 becomes 6.
        on = fx == 0 || fy == 0 || fx == 6 || fy == 6 || (fx >= 2 && fx <= 4 && fy >= 2 && fy <= 4);
      } else {
        // The two hashes give 128 hex characters for 441 cells, so the index wraps round. A cell
        // is dark when its character's code is odd relative to '0': '7' and 'a' (97 - 48 = 49) are
        // dark, '4' is light.
        on = (bits[static_cast<std::size_t>((y * 21 + x) % bits.size())] - '0') % 2 == 1;
      }
      if (on) img.fill(x * 10, y * 10, 10, 10, 0x000000);
    }
  return "data:image/png;base64," + svc::base64Encode(img.png());
}

// Keeps the outbox lines of concurrent requests from mixing, as each request opens the file for
// itself.
std::mutex outboxMutex;

}  // namespace

// The helper lambdas below are locals, so the handlers capture them by copy. They hold this, which
// means the App must outlive the router. Routes wrapped in withIdentity need a caller with a
// session; the others also serve people who are not logged in.
void App::authRoutes(svc::Router& r) {
  // The stand-in SMS gateway: codes go to a file in the data folder, never to the log.
  auto sendSms = [this](const std::string& mobile, const std::string& purpose) {
    std::string code = svc::randomDigits(6);
    store_.write([&](svc::Db& db) {
      // Retires the earlier codes of this number and purpose, so a newly sent code is the one that
      // counts.
      db.run("UPDATE sms_codes SET used = 1 WHERE mobile = ? AND purpose = ? AND used = 0",
             {mobile, purpose});
      db.run("INSERT INTO sms_codes (mobile, purpose, code, expires_at) VALUES (?, ?, ?, ?)",
             {mobile, purpose, code, nowSeconds() + config_.smsTtlSeconds});
    });
    // The code is stored before its line is written, so a code read from the outbox can be used at
    // once.
    std::lock_guard<std::mutex> lock(outboxMutex);
    std::ofstream out(config_.dataDir / "sms-outbox.txt", std::ios::app);
    out << nowText() << '\t' << mobile << '\t' << purpose << '\t' << code << '\n';
  };

  // Checks and spends an SMS code; five wrong tries spend it too.
  auto useSms = [this](const std::string& mobile, const std::string& purpose, const std::string& code) {
    bool good = false;
    store_.write([&](svc::Db& db) {
      // Reading the code and spending it happen in one write, so the result and the row's new
      // state belong together. The inner block ends the query before the row is updated.
      std::int64_t id = 0;
      {
        auto q = db.query(
            "SELECT id, code FROM sms_codes WHERE mobile = ? AND purpose = ? AND used = 0 AND expires_at > ? "
            "ORDER BY id DESC LIMIT 1",
            {mobile, purpose, nowSeconds()});
        // With no live code the answer is false and no try is counted.
        if (!q.next()) return;
        id = q.integer(0);
        // An empty code is a wrong try, whatever is stored.
        good = !code.empty() && q.text(1) == code;
      }
      if (good) {
        db.run("UPDATE sms_codes SET used = 1 WHERE id = ?", {id});
      } else {
        // SQL evaluates both right-hand sides with the old row. At the fifth wrong try attempts is
        // still 4, so 4 + 1 >= 5 sets used to 1.
        db.run("UPDATE sms_codes SET attempts = attempts + 1, used = (attempts + 1 >= 5) WHERE id = ?", {id});
      }
    });
    return good;
  };

  // A uuid the server issued as a captcha, used only as the AES key of a password field.
  auto knownKey = [this](const std::string& uuid) {
    // Looks at the age alone, not at used or expires_at: a log-in spends its captcha, yet the same
    // uuid can still carry a password change for 24 hours.
    if (!isUuid(uuid)) return false;
    auto q = store_.db().query("SELECT 1 FROM captchas WHERE uuid = ? AND issued_at > ?",
                               {uuid, nowSeconds() - 24 * 3600});
    return q.next();
  };

  r.add("GET", "/auth-api/v1/auth/captcha/easy", [this](Request&) {
    std::string uuid = svc::randomHex(16);
    std::string code = svc::randomDigits(4);
    store_.write([&](svc::Db& db) {
      // Rows must stay for the same 24 hours that knownKey accepts; a shorter time here would make
      // password changes fail early.
      db.run("DELETE FROM captchas WHERE issued_at < ?", {nowSeconds() - 24 * 3600});
      db.run("INSERT INTO captchas (uuid, code, issued_at, expires_at) VALUES (?, ?, ?, ?)",
             {uuid, code, nowSeconds(), nowSeconds() + config_.captchaTtlSeconds});
    });
    // The code field carries the picture as a data URI, not the digits. The page sends the uuid
    // back with the log-in, where it is also the key of the password field.
    return ok(Json{{"uuid", uuid}, {"code", captchaImage(code)}});
  });

  r.add("POST", "/auth-api/v1/auth/login", [this](Request& req) {
    auto body = svc::jsonObjectBody(req);
    if (!body) return badRequest("请求格式错误");
    auto username = textField(*body, "username");
    auto password = textField(*body, "password");
    auto code = textField(*body, "code");
    auto uuid = textField(*body, "uuid");
    if (!username || !password || !code || !uuid) return badRequest();
    if (username->empty() || password->empty()) return badRequest("请输入账号和密码");
    // A malformed uuid gets the same answer as an expired captcha and does not reach the database.
    if (!isUuid(*uuid)) return fail(400, "验证码已失效，请刷新重试");

    // The captcha is spent by this attempt whatever its outcome.
    std::string expected;
    bool fresh = false;
    store_.write([&](svc::Db& db) {
      {
        // fresh stays false for an unknown, used or expired captcha. Finding the row and marking
        // it used share one write, so that one captcha serves one attempt.
        auto q = db.query("SELECT code FROM captchas WHERE uuid = ? AND used = 0 AND expires_at > ?",
                          {*uuid, nowSeconds()});
        if (q.next()) {
          fresh = true;
          expected = q.text(0);
        }
      }
      if (fresh) db.run("UPDATE captchas SET used = 1 WHERE uuid = ?", {*uuid});
    });
    if (!fresh) return fail(400, "验证码已失效，请刷新重试");

    // Failures are counted under the name as typed, whether it is a username or a mobile number,
    // and also for names without an account. With no failures an empty code passes, but a wrong
    // one that was filled in is refused. A wrong captcha code returns before the counter is
    // raised.
    int failures = 0;
    {
      auto q = store_.db().query("SELECT count FROM login_failures WHERE username = ?", {*username});
      if (q.next()) failures = static_cast<int>(q.integer(0));
    }
    // After a failed attempt the page shows the captcha row and the code becomes required.
    if ((failures > 0 || !code->empty()) && *code != expected) return fail(400, "验证码错误");

    // The result is empty when the field cannot be decrypted, which is then treated like a wrong
    // password.
    auto plain = svc::aesEcbDecryptBase64(*password, *uuid);
    std::int64_t userId = 0;
    std::string hash;
    {
      auto q = store_.db().query("SELECT id, password_hash FROM users WHERE username = ? OR mobile = ?",
                                 {*username, *username});
      if (q.next()) {
        userId = q.integer(0);
        hash = q.text(1);
      }
    }
    // The order matters: plain is dereferenced only after it was checked, and hash is filled only
    // when a user was found. The three causes share one message.
    if (!plain || !userId || !svc::verifyPassword(*plain, hash)) {
      store_.write([&](svc::Db& db) {
        db.run(
            "INSERT INTO login_failures (username, count) VALUES (?, 1) "
            "ON CONFLICT (username) DO UPDATE SET count = count + 1",
            {*username});
      });
      return fail(400, "账号或密码错误");
    }
    // A successful log-in resets the counter, so the next one may again leave the captcha code
    // empty.
    store_.write([&](svc::Db& db) { db.run("DELETE FROM login_failures WHERE username = ?", {*username}); });
    return ok(loginUser(userId, issueToken(userId)), "登录成功");
  });

  r.add("POST", "/auth-api/v1/auth/captcha/smsCode", [sendSms](Request& req) {
    auto body = svc::jsonObjectBody(req);
    if (!body) return badRequest("请求格式错误");
    auto mobile = textField(*body, "mobile");
    if (!mobile || !isMobile(*mobile)) return badRequest("手机号格式不正确");
    // Purpose "sms" covers both the SMS log-in and the change of mobile number. The number is not
    // looked up among the users, because a new number belongs to nobody yet.
    sendSms(*mobile, "sms");
    return ok(nullptr, "短信发送成功");
  });

  r.add("POST", "/auth-api/v1/auth/captcha/forget/smsCode", [sendSms](Request& req) {
    auto body = svc::jsonObjectBody(req);
    if (!body) return badRequest("请求格式错误");
    auto mobile = textField(*body, "mobile");
    if (!mobile || !isMobile(*mobile)) return badRequest("请输入正确的手机号");
    // A separate purpose: a log-in code cannot reset a password, nor can a reset code log in.
    sendSms(*mobile, "forget");
    return ok(nullptr, "短信发送成功");
  });

  r.add("POST", "/auth-api/v1/auth/sms/login", [this, useSms](Request& req) {
    auto body = svc::jsonObjectBody(req);
    if (!body) return badRequest("请求格式错误");
    auto mobile = textField(*body, "mobile");
    auto code = textField(*body, "smsCode");
    if (!mobile || !code || !isMobile(*mobile)) return badRequest("手机号格式不正确");
    // The code is spent before the account is looked up, so a number without an account uses up
    // its code too.
    if (!useSms(*mobile, "sms", *code)) return fail(400, "验证码错误或已过期");
    std::int64_t userId = 0;
    {
      auto q = store_.db().query("SELECT id FROM users WHERE mobile = ?", {*mobile});
      if (q.next()) userId = q.integer(0);
    }
    if (!userId) return fail(400, "该手机号未注册");
    return ok(loginUser(userId, issueToken(userId)), "登录成功");
  });

  // Starts a QR log-in. A ticket goes from waiting to confirmed in confirmQr, and from confirmed
  // to used in the log-in route below.
  r.add("GET", "/auth-api/v1/auth/wechat/qrcode", [this](Request&) {
    std::string uuid = svc::randomHex(16);
    store_.write([&](svc::Db& db) {
      db.run("DELETE FROM qr_tickets WHERE expires_at < ?", {nowSeconds()});
      db.run("INSERT INTO qr_tickets (uuid, status, expires_at) VALUES (?, 'waiting', ?)",
             {uuid, nowSeconds() + config_.qrTtlSeconds});
    });
    return ok(Json{{"uuid", uuid}, {"imageBase", ticketImage(uuid)}});
  });

  r.add("GET", "/auth-api/v1/auth/wechat/login", [this](Request& req) {
    std::string uuid = req.queryValue("uuid");
    if (!isUuid(uuid)) return badRequest("二维码无效");
    std::string status;
    std::int64_t userId = 0;
    // Reading the ticket and marking it used share one write, so one confirmation gives one
    // session. The local status keeps the value it had before the update, and "confirmed" leads to
    // the log-in below.
    store_.write([&](svc::Db& db) {
      {
        auto q = db.query("SELECT status, user_id FROM qr_tickets WHERE uuid = ? AND expires_at > ?",
                          {uuid, nowSeconds()});
        if (!q.next()) return;
        status = q.text(0);
        // user_id is null until confirmQr fills it in.
        userId = q.isNull(1) ? 0 : q.integer(1);
      }
      if (status == "confirmed") db.run("UPDATE qr_tickets SET status = 'used' WHERE uuid = ?", {uuid});
    });
    if (status.empty() || status == "used") return fail(400, "二维码已过期，请刷新重新获取");
    // Waiting changes nothing in the ticket, so the page can ask again with the same uuid until it
    // expires.
    if (status != "confirmed") return fail(201, "等待扫码确认");
    return ok(loginUser(userId, issueToken(userId)), "登录成功");
  });

  r.add("POST", "/auth-api/v1/auth/logout", [this](Request& req) {
    std::string auth = req.header("authorization");
    // A missing header or an unknown token still answers success, so logging out twice is
    // harmless. Only the session of this token ends; 7 is the length of the prefix.
    if (auth.rfind("Bearer ", 0) == 0) {
      std::string hash = svc::sha256Hex(auth.substr(7));
      store_.write([&](svc::Db& db) { db.run("DELETE FROM sessions WHERE token_hash = ?", {hash}); });
    }
    return ok(nullptr, "已退出登录");
  });

  r.add("POST", "/auth-api/v1/auth/forget/password", [this, useSms, knownKey](Request& req) {
    auto body = svc::jsonObjectBody(req);
    if (!body) return badRequest("请求格式错误");
    auto mobile = textField(*body, "mobile");
    auto code = textField(*body, "code");
    auto password = textField(*body, "password");
    auto uuid = textField(*body, "uuid");
    if (!mobile || !code || !password || !uuid || !isMobile(*mobile)) return badRequest();
    // The key and the new password are checked before the SMS code, so that a mistake in them does
    // not use up the code.
    if (!knownKey(*uuid)) return fail(400, "验证码已失效，请刷新重试");
    auto plain = svc::aesEcbDecryptBase64(*password, *uuid);
    if (!plain || plain->empty()) return fail(400, "请输入密码");
    if (!useSms(*mobile, "forget", *code)) return fail(400, "验证码错误或已过期");
    std::string hash = svc::hashPassword(*plain);
    int changed = 0;
    store_.write([&](svc::Db& db) {
      // The number of changed rows tells whether the mobile number has an account. Zero gives the
      // refusal below, by which time the code is already spent.
      changed = db.run("UPDATE users SET password_hash = ?, pwd_reset_time = ? WHERE mobile = ?",
                       {hash, nowText(), *mobile});
      // Ends the sessions opened with the old password, in the same write that replaces it.
      db.run("DELETE FROM sessions WHERE user_id IN (SELECT id FROM users WHERE mobile = ?)", {*mobile});
    });
    if (!changed) return fail(400, "该手机号未注册");
    return ok(nullptr, "密码重置成功");
  });

  r.add("POST", "/auth-api/v1/auth/update/password",
        withIdentity(*this, [this, knownKey](Request& req, const Identity& who) {
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto uuid = textField(*body, "uuid");
          auto mobile = textField(*body, "mobile");
          auto oldPw = textField(*body, "password");
          auto newPw = textField(*body, "newPassword");
          if (!uuid || !mobile || !oldPw || !newPw) return badRequest();
          if (!knownKey(*uuid)) return fail(400, "验证码已失效，请重新登录");
          // Both passwords are encrypted with the same uuid as key.
          auto oldPlain = svc::aesEcbDecryptBase64(*oldPw, *uuid);
          auto newPlain = svc::aesEcbDecryptBase64(*newPw, *uuid);
          if (!oldPlain || !newPlain) return fail(400, "密码格式错误");
          if (newPlain->empty()) return fail(400, "请输入新密码");
          std::string hash, userMobile;
          {
            auto q = store_.db().query("SELECT password_hash, mobile FROM users WHERE id = ?", {who.userId});
            if (q.next()) {
              hash = q.text(0);
              userMobile = q.text(1);
            }
          }
          // The mobile number is optional here: an empty one skips the comparison.
          if (!mobile->empty() && *mobile != userMobile) return fail(400, "手机号与当前账号不符");
          if (!svc::verifyPassword(*oldPlain, hash)) return fail(400, "原密码错误");
          std::string newHash = svc::hashPassword(*newPlain);
          store_.write([&](svc::Db& db) {
            db.run("UPDATE users SET password_hash = ?, pwd_reset_time = ? WHERE id = ?",
                   {newHash, nowText(), who.userId});
            // The session making this request goes as well, so the caller must log in again with
            // the new password.
            db.run("DELETE FROM sessions WHERE user_id = ?", {who.userId});
          });
          return ok(nullptr, "密码修改成功");
        }));

  // Changes the displayed name, not the username column that people log in with. Sessions stay
  // valid.
  r.add("POST", "/auth-api/v1/auth/update/username",
        withIdentity(*this, [this](Request& req, const Identity& who) {
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto name = textField(*body, "username");
          auto mobile = textField(*body, "mobile");
          if (!name || !mobile) return badRequest();
          // The limit counts bytes, not characters: 21 Chinese characters of three bytes make 63
          // and fit, 22 make 66 and do not.
          if (name->empty() || name->size() > 64) return badRequest("请输入姓名");
          bool done = false;
          store_.write([&](svc::Db& db) {
            std::string profileText, userMobile;
            {
              auto q = db.query("SELECT profile, mobile FROM users WHERE id = ?", {who.userId});
              if (!q.next()) return;
              profileText = q.text(0);
              userMobile = q.text(1);
            }
            // Leaving the lambda here keeps done false and writes nothing. A user row that is gone
            // ends the same way, with the same message.
            if (!mobile->empty() && *mobile != userMobile) return;
            Json profile = Json::parse(profileText, nullptr, false);
            if (!profile.is_object()) profile = Json::object();
            // loginUser prefers the profile's userName to real_name, so both must change together
            // or the next log-in would show the old name. The other profile fields are kept.
            profile["userName"] = *name;
            db.run("UPDATE users SET real_name = ?, profile = ? WHERE id = ?",
                   {*name, profile.dump(), who.userId});
            done = true;
          });
          if (!done) return fail(400, "手机号与当前账号不符");
          return ok(nullptr, "姓名修改成功");
        }));

  r.add("POST", "/auth-api/v1/auth/update/mobile",
        withIdentity(*this, [this, useSms](Request& req, const Identity& who) {
          auto body = svc::jsonObjectBody(req);
          if (!body) return badRequest("请求格式错误");
          auto mobile = textField(*body, "mobile");
          auto newMobile = textField(*body, "newMobile");
          auto code = textField(*body, "code");
          if (!mobile || !newMobile || !code) return badRequest();
          if (!isMobile(*newMobile)) return badRequest("手机号格式不正确");
          {
            auto q = store_.db().query("SELECT mobile FROM users WHERE id = ?", {who.userId});
            // Unlike in the two routes above, the current number must match here; leaving it empty
            // does not skip the test.
            if (!q.next() || q.text(0) != *mobile) return fail(400, "原手机号与当前账号不符");
          }
          {
            // Checked before the code is spent. Log-ins find users by mobile number, so two
            // accounts must not share one.
            auto q = store_.db().query("SELECT 1 FROM users WHERE mobile = ?", {*newMobile});
            if (q.next()) return fail(400, "该手机号已被使用");
          }
          // The code was sent to the new number, which shows that the caller can receive messages
          // there.
          if (!useSms(*newMobile, "sms", *code)) return fail(400, "验证码错误或已过期");
          store_.write([&](svc::Db& db) {
            Json profile;
            {
              auto q = db.query("SELECT profile FROM users WHERE id = ?", {who.userId});
              if (q.next()) profile = Json::parse(q.text(0), nullptr, false);
            }
            if (!profile.is_object()) profile = Json::object();
            // The profile holds its own copy of the number, which is kept equal to the column.
            profile["mobile"] = *newMobile;
            db.run("UPDATE users SET mobile = ?, profile = ? WHERE id = ?",
                   {*newMobile, profile.dump(), who.userId});
            // All sessions of the user end, including this one, so the next step is a fresh
            // log-in.
            db.run("DELETE FROM sessions WHERE user_id = ?", {who.userId});
          });
          return ok(nullptr, "手机号修改成功");
        }));
}

// Binds a waiting ticket to the user named by username or mobile number. The page that shows the
// ticket gets its session from its next request to the QR log-in route, not from here.
bool App::confirmQr(const std::string& uuid, const std::string& username) {
  bool done = false;
  store_.write([&](svc::Db& db) {
    std::int64_t userId = 0;
    {
      auto q = db.query("SELECT id FROM users WHERE username = ? OR mobile = ?", {username, username});
      if (!q.next()) return;
      userId = q.integer(0);
    }
    // The conditions sit in the UPDATE itself, so a ticket that is already confirmed, used or
    // expired matches no row and the result is false. A second confirmation therefore cannot move
    // the ticket to another user.
    done = db.run(
               "UPDATE qr_tickets SET status = 'confirmed', user_id = ? "
               "WHERE uuid = ? AND status = 'waiting' AND expires_at > ?",
               {userId, uuid, nowSeconds()}) > 0;
  });
  return done;
}

}  // namespace business

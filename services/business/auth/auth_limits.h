// Log-in state kept in memory: captchas, QR tickets and the counters that limit guessing and
// floods. None of it touches the database, so requests open without a login stay off its write
// path; every table here is bounded in total and drops what has expired as it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace business {

// Spans of time in seconds. They are 64-bit so that a product of them is taken in 64 bits too.
constexpr std::int64_t kMinuteSeconds = 60;
constexpr std::int64_t kHourSeconds = 60 * kMinuteSeconds;
constexpr std::int64_t kDaySeconds = 24 * kHourSeconds;

// The clock every log-in limit and code expiry reads: the wall clock plus an offset that only the
// test hook (--test-hooks) moves, so tests cross a lockout without sleeping.
class LimitClock {
 public:
  std::int64_t now() const;
  void advance(std::int64_t seconds) { offset_ += seconds; }

 private:
  std::atomic<std::int64_t> offset_{0};
};

// Events per key, counted in a window that opens with the key's first event. A key that has used
// its allowance waits until its window ends. At most maxKeys keys are held: ended windows are
// dropped first, then the oldest ones.
class WindowCounter {
 public:
  WindowCounter(int allowance, std::int64_t windowSeconds, std::size_t maxKeys);

  // Counts one event and answers 0, or, when the allowance is used up, counts nothing and answers
  // the seconds until the key may try again. Check and count are one step, so parallel requests
  // cannot overrun the allowance.
  std::int64_t reserve(const std::string& key, std::int64_t now);
  // Counts one event whatever the count (it stops growing at the allowance) and answers the count
  // before it, in one step: of parallel first events exactly one sees 0. For counts that decide
  // what a caller must show rather than refuse it.
  int record(const std::string& key, std::int64_t now);
  // Takes back one event counted by reserve() (an attempt that turned out not to count).
  void refund(const std::string& key);
  void clear(const std::string& key);
  int count(const std::string& key, std::int64_t now) const;
  std::size_t size() const;
  int allowance() const { return allowance_; }

 private:
  struct Slot {
    std::int64_t start = 0;
    int count = 0;
  };
  void makeRoom(std::int64_t now);  // mutex_ held
  // The key's slot in its current window; a key without one opens a window of no events. mutex_ held.
  Slot& current(const std::string& key, std::int64_t now);

  const int allowance_;
  const std::int64_t window_;
  const std::size_t maxKeys_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Slot> slots_;
  std::set<std::pair<std::int64_t, std::string>> byStart_;
};

// Issued captchas. The code may be spent once before it expires; the uuid stays known for a day
// as the key of password fields (the lock screen encrypts under the login page's captcha).
class CaptchaBook {
 public:
  CaptchaBook(std::size_t maxEntries, std::int64_t keySeconds);
  void add(const std::string& uuid, const std::string& code, std::int64_t now, std::int64_t expiresAt);
  // The code of an issued, unspent, unexpired captcha, which is spent by this call; else nullopt.
  std::optional<std::string> spend(const std::string& uuid, std::int64_t now);
  bool known(const std::string& uuid, std::int64_t now) const;
  std::size_t size() const;

 private:
  struct Entry {
    std::string code;
    std::int64_t issuedAt = 0;
    std::int64_t expiresAt = 0;
    bool spent = false;
  };
  const std::size_t maxEntries_;
  const std::int64_t keySeconds_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> order_;  // issue order, so the oldest go first
};

// QR log-in tickets waiting for the confirm tool; each logs in at most once.
class QrBook {
 public:
  explicit QrBook(std::size_t maxEntries);
  void add(const std::string& uuid, std::int64_t now, std::int64_t expiresAt);
  bool waiting(const std::string& uuid, std::int64_t now) const;
  // True for exactly one caller of a waiting ticket.
  bool spend(const std::string& uuid, std::int64_t now);
  std::size_t size() const;

 private:
  struct Entry {
    std::int64_t expiresAt = 0;
    bool spent = false;
  };
  const std::size_t maxEntries_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> order_;
};

// How many pictures and tickets per minute, all clients together, the server draws at full speed.
// Past them it goes on answering every client inside its own limits, one answer at a time: a
// flooded machine answers slower, but a stranger's flood never refuses the picture a login needs.
// (Every address of a network, 127.0.0.0/8 alone holds millions, counts as a client of its own, so
// a budget shared by all that refused would be a lock-out anyone could cause.) SMS sends have no
// shared budget: they are paced per mobile and per client.
struct OpenBudgets {
  int captchas = 600;
  int qrTickets = 300;
};

// The limits of the auth area, owned by the App. Clients are told apart by their peer address.
//
// The counts of an account or a mobile never refuse the right answer, so a stranger cannot lock a
// user out: past them the captcha is required (a fresh one each try), which is what makes guessing
// slow. Only the counts of a client refuse, and they stop that client alone.
struct AuthLimits {
  explicit AuthLimits(const OpenBudgets& perMinute);

  LimitClock clock;
  CaptchaBook captchas{50000, kDaySeconds};
  QrBook qrTickets{20000};
  WindowCounter captchaIssues{60, kMinuteSeconds, 20000};  // pictures per client and minute
  WindowCounter qrIssues{20, kMinuteSeconds, 20000};       // tickets per client and minute
  WindowCounter totalCaptchas, totalQrTickets;  // per minute, key kTotal: past them, the flood lane
  static constexpr const char* kTotal = "*";
  // Held while a picture or ticket past the minute's budget is made, so a flood takes one thread.
  std::mutex floodLane;

  WindowCounter smsInterval{1, kMinuteSeconds, 100000};  // one send per mobile and minute
  // Sends per mobile and day; past ten each send needs the captcha.
  WindowCounter smsDaily{10, kDaySeconds, 100000};
  WindowCounter smsClientSends{20, kHourSeconds, 20000};  // sends per client and hour
  // Code checks per mobile and hour (a right code clears them); past ten, every check and send of
  // the mobile needs the captcha.
  WindowCounter smsMobileChecks{10, kHourSeconds, 100000};
  WindowCounter smsClientChecks{20, 15 * kMinuteSeconds, 20000};  // wrong codes per client and quarter hour

  // Wrong passwords per account: from the first on, the account's logins need the captcha code.
  WindowCounter accountFailures{5, 15 * kMinuteSeconds, 50000};
  WindowCounter clientFailures{20, 15 * kMinuteSeconds, 20000};  // wrong passwords per client
  // From this many recent failures of a client on, every name it tries needs the captcha code.
  static constexpr int kClientCaptchaAfter = 5;
  // Wrong old passwords of a logged-in user changing it: a stolen session must not become a way to
  // try passwords. Apart from the login's count, so strangers failing logins cannot block it.
  WindowCounter passwordChanges{5, 15 * kMinuteSeconds, 50000};

  std::mutex outboxMutex;  // the SMS and captcha outbox files, appended by parallel requests

  // Verified against when the name is unknown, so unknown and known names cost the same.
  const std::string dummyHash;
};

// "N分钟" / "N秒" / "N小时": how long a refused client waits, rounded up.
std::string waitText(std::int64_t seconds);

}  // namespace business

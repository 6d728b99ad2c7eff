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
  // Takes back one event counted by reserve() (an attempt that turned out not to count).
  void refund(const std::string& key);
  void clear(const std::string& key);
  int count(const std::string& key, std::int64_t now) const;
  std::size_t size() const;

 private:
  struct Slot {
    std::int64_t start = 0;
    int count = 0;
  };
  void makeRoom(std::int64_t now);  // mutex_ held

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

// The limits of the auth area, owned by the App. Clients are told apart by their peer address.
struct AuthLimits {
  AuthLimits();

  LimitClock clock;
  CaptchaBook captchas{50000, kDaySeconds};
  QrBook qrTickets{20000};
  WindowCounter captchaIssues{60, kMinuteSeconds, 20000};  // pictures per client and minute
  WindowCounter qrIssues{20, kMinuteSeconds, 20000};       // tickets per client and minute

  WindowCounter smsInterval{1, kMinuteSeconds, 100000};           // one send per mobile and minute
  WindowCounter smsDaily{10, kDaySeconds, 100000};                // ten sends per mobile and day
  WindowCounter smsClientSends{20, kHourSeconds, 20000};          // sends per client and hour
  WindowCounter smsMobileChecks{10, kHourSeconds, 100000};        // wrong codes per mobile and hour
  WindowCounter smsClientChecks{20, 15 * kMinuteSeconds, 20000};  // wrong codes per client and quarter hour

  WindowCounter accountFailures{5, 15 * kMinuteSeconds, 50000};  // wrong passwords per account
  WindowCounter clientFailures{20, 15 * kMinuteSeconds, 20000};  // wrong passwords per client
  // From this many recent failures of a client on, every name it tries needs the captcha code.
  static constexpr int kClientCaptchaAfter = 5;

  std::mutex outboxMutex;  // the SMS and captcha outbox files, appended by parallel requests

  // Verified against when the name is unknown, so unknown and known names cost the same.
  const std::string dummyHash;
};

// "N分钟" / "N秒" / "N小时": how long a refused client waits, rounded up.
std::string waitText(std::int64_t seconds);

}  // namespace business

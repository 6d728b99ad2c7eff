/*
 * Counts attempts per key in fixed time windows and holds one-time captchas and QR tickets in
 * memory. Callers read the time from LimitClock and pass it in, so windows and expiries follow one
 * clock that can be moved forward. The counter and both books pair a lookup map with an age order,
 * changed together under the object's mutex; entries are dropped when a later add needs room or
 * finds them aged out, with no background sweep.
 */
#include "auth/auth_limits.h"

#include <ctime>

#include "common/crypto.h"

namespace business {

std::int64_t LimitClock::now() const {
  return static_cast<std::int64_t>(std::time(nullptr)) + offset_.load();
}

WindowCounter::WindowCounter(int allowance, std::int64_t windowSeconds, std::size_t maxKeys)
    : allowance_(allowance), window_(windowSeconds), maxKeys_(maxKeys) {}

// Caller holds mutex_. The earliest start is also the first to expire, since all keys share one
// window length.
void WindowCounter::makeRoom(std::int64_t now) {
  while (!byStart_.empty() && byStart_.begin()->first + window_ <= now) {
    slots_.erase(byStart_.begin()->second);
    byStart_.erase(byStart_.begin());
  }
  // A flood of fresh keys pushes out the oldest windows rather than growing without bound.
  while (slots_.size() >= maxKeys_ && !byStart_.empty()) {
    slots_.erase(byStart_.begin()->second);
    byStart_.erase(byStart_.begin());
  }
}

// Caller holds mutex_. A window runs from a key's first use: started at 100 with length 60, it is
// replaced from 160 on. Room is made before the insert, so the new slot cannot be the one evicted.
WindowCounter::Slot& WindowCounter::current(const std::string& key, std::int64_t now) {
  auto it = slots_.find(key);
  if (it != slots_.end() && it->second.start + window_ > now) return it->second;
  if (it != slots_.end()) {
    byStart_.erase({it->second.start, key});
    slots_.erase(it);
  }
  makeRoom(now);
  byStart_.insert({now, key});
  return slots_[key] = Slot{now, 0};
}

// Returns 0 when the attempt is counted, otherwise the seconds left: start 100, window 60, now 130
// gives 30. A refused attempt neither counts nor extends the window.
std::int64_t WindowCounter::reserve(const std::string& key, std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = current(key, now);
  if (slot.count >= allowance_) return slot.start + window_ - now;
  ++slot.count;
  return 0;
}

int WindowCounter::record(const std::string& key, std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = current(key, now);
  int before = slot.count;
  // The count stops at the allowance, so a caller that got the allowance back added nothing and
  // must not refund.
  if (before < allowance_) ++slot.count;
  return before;
}

void WindowCounter::refund(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = slots_.find(key);
  if (it != slots_.end() && it->second.count > 0) --it->second.count;
}

void WindowCounter::clear(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = slots_.find(key);
  if (it == slots_.end()) return;
  byStart_.erase({it->second.start, key});
  slots_.erase(it);
}

int WindowCounter::count(const std::string& key, std::int64_t now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = slots_.find(key);
  // A stale slot may still be stored, so its age is checked here.
  if (it == slots_.end() || it->second.start + window_ <= now) return 0;
  return it->second.count;
}

std::size_t WindowCounter::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slots_.size();
}

CaptchaBook::CaptchaBook(std::size_t maxEntries, std::int64_t keySeconds)
    : maxEntries_(maxEntries), keySeconds_(keySeconds) {}

void CaptchaBook::add(const std::string& uuid, const std::string& code, std::int64_t now,
                      std::int64_t expiresAt) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Issue order is age order: the front holds the oldest, whether aged out or pushed out.
  while (!order_.empty() &&
         (entries_.size() >= maxEntries_ || entries_.at(order_.front()).issuedAt + keySeconds_ <= now)) {
    // Both containers must shrink together, or at() above would throw on a uuid without an entry.
    entries_.erase(order_.front());
    order_.pop_front();
  }
  if (!entries_.emplace(uuid, Entry{code, now, expiresAt, false}).second) return;
  order_.push_back(uuid);
}

std::optional<std::string> CaptchaBook::spend(const std::string& uuid, std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(uuid);
  if (it == entries_.end() || it->second.spent || it->second.expiresAt <= now) return std::nullopt;
  // The entry stays after spending, because known() must still accept the uuid as a password key
  // until keySeconds_ have passed.
  it->second.spent = true;
  return std::exchange(it->second.code, std::string());
}

// Ignores spent and expiresAt on purpose: only the age since issue counts.
bool CaptchaBook::known(const std::string& uuid, std::int64_t now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(uuid);
  return it != entries_.end() && it->second.issuedAt + keySeconds_ > now;
}

std::size_t CaptchaBook::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

QrBook::QrBook(std::size_t maxEntries) : maxEntries_(maxEntries) {}

void QrBook::add(const std::string& uuid, std::int64_t now, std::int64_t expiresAt) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every ticket lives equally long, so the front is also the first to expire.
  while (!order_.empty() &&
         (entries_.size() >= maxEntries_ || entries_.at(order_.front()).expiresAt <= now)) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  if (!entries_.emplace(uuid, Entry{expiresAt, false}).second) return;
  order_.push_back(uuid);
}

bool QrBook::waiting(const std::string& uuid, std::int64_t now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(uuid);
  return it != entries_.end() && !it->second.spent && it->second.expiresAt > now;
}

// Checks again what waiting() saw, under one lock, so only one of several parallel polls gets
// true.
bool QrBook::spend(const std::string& uuid, std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(uuid);
  if (it == entries_.end() || it->second.spent || it->second.expiresAt <= now) return false;
  it->second.spent = true;
  return true;
}

std::size_t QrBook::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// The totals use a single shared key, hence room for one.
AuthLimits::AuthLimits(const OpenBudgets& perMinute)
    : totalCaptchas(perMinute.captchas, kMinuteSeconds, 1),
      totalQrTickets(perMinute.qrTickets, kMinuteSeconds, 1),
      dummyHash(svc::hashPassword(svc::randomHex(16))) {}

// Rounds up, so nobody is told to return too early: 61 gives 2 minutes, and 3541 rounds to 60
// minutes and so reads 1 hour.
std::string waitText(std::int64_t seconds) {
  if (seconds < 1) seconds = 1;
  if (seconds < 60) return std::to_string(seconds) + "秒";
  if (std::int64_t minutes = (seconds + 59) / 60; minutes < 60) return std::to_string(minutes) + "分钟";
  return std::to_string((seconds + 3599) / 3600) + "小时";
}

}  // namespace business

/*
 * Carries out checked writes and the state rules of records. A check deep in a write body calls
 * refuse(), which throws; refusedWrite() catches that outside store.write and turns it into an
 * answer, and both writeTransaction() forms are built on it. Lifecycle holds a table checked once
 * in its constructor, so its later lookups can rely on unique verbs and known states. Its checks
 * report through the same refuse(), so they belong inside a write body, where a throw also undoes
 * earlier rows.
 */
#include "rules.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "helpers.h"
#include "ledger.h"

namespace business {

void refuse(std::string message, int code) { throw Refusal{code, std::move(message)}; }

// Parsing runs without exceptions, so a body that is not JSON becomes a discarded value, fails
// is_object() and ends in the logic_error. The tests short-circuit in order: contains() must come
// before each e[...] because indexing a const object by a missing key is undefined.
void refuse(const Response& failure) {
  const Json e = Json::parse(failure.body, nullptr, false);
  const bool envelope = e.is_object() && e.size() == 3 && e.contains("code") &&
                        e["code"].is_number_integer() && e["code"] != 200 && e.contains("message") &&
                        e["message"].is_string() && e.contains("result") && e["result"].is_null() &&
                        failure.status == 200;
  if (!envelope)
    throw std::logic_error("refuse() was handed an answer that is not a failure: " + failure.body);
  throw Refusal{e["code"].get<int>(), e["message"].get<std::string>()};
}

// The catches sit outside store.write, so the exception has already left the transaction when it
// becomes an answer. Other exceptions pass through to the caller.
std::optional<Response> refusedWrite(svc::Store& store, const std::function<void(svc::Db&)>& body) {
  try {
    store.write(body);
  } catch (const Refusal& r) {
    return r.answer();
  } catch (const ledger::Refused& e) {
    return badRequest(e.what());
  }
  return std::nullopt;
}

Response writeTransaction(svc::Store& store, const std::function<Response(svc::Db&)>& body) {
  // Filled by the lambda. A nullopt from refusedWrite means the body ran to its end, so the
  // dereference below finds a value.
  std::optional<Response> answer;
  if (auto refused = refusedWrite(store, [&](svc::Db& db) { answer = body(db); })) return *refused;
  return *answer;
}

Response writeTransaction(svc::Store& store, const char* done, const std::function<void(svc::Db&)>& body) {
  if (auto refused = refusedWrite(store, body)) return *refused;
  return svc::ok(nullptr, done);
}

Json fenJson(std::int64_t fen) {
  // Keeps whole amounts integers in the JSON: 1200 gives 12 and not 12.0, while -50 leaves
  // remainder -50 and gives -0.5.
  if (fen % 100 == 0) return fen / 100;
  return static_cast<double>(fen) / 100.0;
}

std::string fenToYuan(std::int64_t fen) {
  // The magnitude in unsigned arithmetic: -INT64_MIN does not fit an int64.
  const std::uint64_t magnitude =
      fen < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(fen) : static_cast<std::uint64_t>(fen);
  // The sign is kept apart because -5 / 100 is 0 and would lose it. For -1230 the magnitude is
  // 1230, so the pieces are "-", "12", "." and "30"; for 5 they are "0", ".0" and "5".
  const std::uint64_t cents = magnitude % 100;
  // Appended piece by piece: GCC 12 at -O3 misreads "-" + std::string&& as an overlapping memcpy
  // (-Wrestrict).
  std::string yuan = fen < 0 ? "-" : "";
  yuan += std::to_string(magnitude / 100);
  yuan += cents < 10 ? ".0" : ".";
  yuan += std::to_string(cents);
  return yuan;
}

// A job that is neither gives 0, which shares no bit with a mask, so moves limited to posts refuse
// it.
unsigned Actor::post() const {
  if (job == kDoctorJob) return kDoctors;
  if (job == kNurseJob) return kNurses;
  return 0;
}

Lifecycle::Lifecycle(std::string record, std::vector<State> states, std::vector<Move> moves)
    : record_(std::move(record)), states_(std::move(states)), moves_(std::move(moves)) {
  // Counts in states_, not in the parameter, which has been moved from by now. A count of 1 means
  // known and unique.
  auto known = [&](std::int64_t code) {
    return std::count_if(states_.begin(), states_.end(), [&](const State& s) { return s.code == code; });
  };
  for (const State& s : states_)
    if (known(s.code) != 1)
      throw std::invalid_argument(record_ + ": state " + std::to_string(s.code) + " twice");
  for (const Move& m : moves_) {
    const std::string verb = m.verb;
    if (std::count_if(moves_.begin(), moves_.end(), [&](const Move& o) { return verb == o.verb; }) != 1)
      throw std::invalid_argument(record_ + ": move " + verb + " twice");
    if (m.from.empty()) throw std::invalid_argument(record_ + ": move " + verb + " leaves from no state");
    for (std::int64_t f : m.from)
      if (known(f) != 1) throw std::invalid_argument(record_ + ": move " + verb + " from an unnamed state");
    if (m.to && known(*m.to) != 1)
      throw std::invalid_argument(record_ + ": move " + verb + " to an unnamed state");
    // refuseFrom() runs only for states outside m.from, so words for a state inside it could never
    // be shown.
    for (const Said& w : m.said)
      if (known(w.state) != 1 || std::find(m.from.begin(), m.from.end(), w.state) != m.from.end())
        throw std::invalid_argument(record_ + ": move " + verb + " refuses a state it leaves from or none");
  }
}

const char* Lifecycle::name(std::int64_t state) const {
  for (const State& s : states_)
    if (s.code == state) return s.name;
  return "";
}

const Lifecycle::Move& Lifecycle::find(const char* verb) const {
  for (const Move& m : moves_)
    if (std::string(m.verb) == verb) return m;
  throw std::logic_error(record_ + " has no move " + verb);
}

bool Lifecycle::allows(const char* verb, std::int64_t current) const {
  const Move& m = find(verb);
  return std::find(m.from.begin(), m.from.end(), current) != m.from.end();
}

// The move's own words win over the general sentence; refuse() does not return, so the first match
// ends the search.
void Lifecycle::refuseFrom(const Move& m, const Record& r) const {
  for (const Said& w : m.said)
    if (w.state == r.status) refuse(w.message);
  if (r.subject.empty()) refuse("该" + record_ + name(r.status) + "，不能" + m.verb);
  refuse(r.subject + "当前状态为" + name(r.status) + "，不能" + m.verb);
}

std::int64_t Lifecycle::move(const char* verb, std::int64_t current) const {
  const Move& m = find(verb);
  if (!allows(verb, current)) refuseFrom(m, Record{.status = current});
  // A move without a target keeps the state it was given.
  return m.to.value_or(current);
}

namespace {

const char* postName(unsigned post) { return post == kDoctors ? "医生" : post == kNurses ? "护士" : ""; }

}  // namespace

void Lifecycle::allowPost(const char* verb, const Actor& actor) const {
  const Move& m = find(verb);
  // kAnyPost needs its own test: an actor with post 0 would fail the mask even with all bits set.
  if (m.posts == kAnyPost || (m.posts & actor.post()) != 0) return;
  const char* who = m.posts == kDoctors ? "仅医生可" : m.posts == kNurses ? "仅护士可" : "仅医生和护士可";
  refuse(std::string(who) + m.verb + record_, 403);
}

void Lifecycle::allow(const char* verb, const Record& record, const Actor& actor) const {
  allowPost(verb, actor);
  const Move& m = find(verb);
  const std::string subject = record.subject.empty() ? "该" + record_ : record.subject;
  const unsigned post = actor.post();
  // With ownOnly = kBoth, a nurse (2) on a doctor's record (1) is refused. An unknown author (0)
  // passes.
  if ((m.ownOnly & post) != 0 && record.author != 0 && record.author != post)
    refuse(subject + "由" + postName(record.author) + "开立，" + postName(post) + "不能" + m.verb, 403);
  if (record.voided) refuse(subject + "已作废，不能" + m.verb);
  if (std::find(m.from.begin(), m.from.end(), record.status) == m.from.end()) refuseFrom(m, record);
}

std::int64_t Lifecycle::to(const char* verb) const {
  const Move& m = find(verb);
  // No current state is at hand here, so unlike move() there is nothing to fall back on.
  if (!m.to) throw std::logic_error(record_ + ": move " + m.verb + " leads where its caller says");
  return *m.to;
}

std::string Lifecycle::fromList(const char* verb) const {
  std::string list = "[";
  // The size exceeds 1 once a state follows the bracket, so {0,1} grows as "[0" and then "[0,1]"
  // without a leading comma.
  for (std::int64_t s : find(verb).from) list += (list.size() > 1 ? "," : "") + std::to_string(s);
  return list + "]";
}

}  // namespace business

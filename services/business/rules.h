// The rules every area's writes keep. A check that fails deep inside a write refuses: it throws a
// Refusal, the write's transaction takes back everything written so far, and the caller answers
// the refusal's envelope ({code, message, result: null}) in place of the success. Amounts of fen
// become the yuan texts the pages show, and a record's life cycle names, for each move, the states
// it leaves from.
//
//   return writeTransaction(app.store(), "关闭成功", [&](svc::Db& db) {
//     const Bill bill = billOrRefuse(db, who, id);         // refuse("收费单不存在", 404) inside
//     const std::int64_t to = kBills.move("关闭", bill.status);  // "该收费单已收费，不能关闭"
//     db.run("UPDATE charges SET status = ? WHERE id = ?", {to, id});
//   });
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "business.h"

namespace business {

// A request refused where the check found it. `code` is the envelope's code (400 unless the check
// names another: 404 for a record that is not the caller's, 403 for a side that may not act).
struct Refusal {
  int code = 400;
  std::string message;
  Response answer() const { return svc::fail(code, message); }
};

[[noreturn]] void refuse(std::string message, int code = 400);
// Throws the failure answer of a helper that answers instead of throwing (a Fields error(), the
// archive of fileArchive): the same envelope, so the write rolls back and answers it unchanged.
// An answer that is not a failure envelope ({code other than 200, message, result null}) is a
// programming error: std::logic_error.
[[noreturn]] void refuse(const Response& failure);

// Runs body in one write transaction (BEGIN IMMEDIATE ... COMMIT) and answers what it returns. A
// Refusal thrown inside rolls everything back and answers its envelope; so does a movement the
// stock ledger refuses (ledger::Refused, answered 400 with its message). Any other exception rolls
// back and propagates. An answer the body returns is committed with what it wrote, a failure too:
// a check that answers instead of throwing must come before the first write.
Response writeTransaction(svc::Store& store, const std::function<Response(svc::Db&)>& body);
// The same for a body that answers nothing of its own: ok(null, done) once committed.
Response writeTransaction(svc::Store& store, const char* done, const std::function<void(svc::Db&)>& body);
// The same for a caller that builds its answer after the commit: the refusal's answer, or nullopt
// once committed.
std::optional<Response> refusedWrite(svc::Store& store, const std::function<void(svc::Db&)>& body);

// An amount of fen as the pages show yuan: always two decimals, a minus before a negative amount
// ("12.30", "0.05", "-0.05", "-12.30"), exact over the whole int64 range.
std::string fenToYuan(std::int64_t fen);
// An amount of fen as the answers carry yuan: a whole number of yuan as an integer, else a number
// (12 for 1200, 12.3 for 1230).
Json fenJson(std::int64_t fen);

// numerator / denominator rounded half up, for a positive denominator and a non-negative numerator
// (a fen of a discounted total, a base quantity of a count); the caller keeps both inside int64's
// range once divided.
inline std::int64_t roundedDivision(__int128 numerator, __int128 denominator) {
  return static_cast<std::int64_t>((numerator + denominator / 2) / denominator);
}

// The life cycle of one kind of record: its states (stored code and the name the screens show) and
// its moves, each naming the states it leaves from and the state it leads to. A move from any
// other state is refused in the words the bills use: "该收费单已收费，不能关闭".
class Lifecycle {
 public:
  struct State {
    std::int64_t code;
    const char* name;
  };
  struct Move {
    const char* verb;                // what the refusal says cannot be done: "关闭", "发药"
    std::vector<std::int64_t> from;  // the states it leaves from
    std::int64_t to;
  };
  // record: the refusal's subject ("收费单"). A table that contradicts itself (a state code or a
  // verb twice, a move from or to a state it does not name, a move from nowhere) throws
  // std::invalid_argument: tables are built once at start, so it stops the start-up.
  Lifecycle(std::string record, std::vector<State> states, std::vector<Move> moves);

  // The state's name; "" for a code that is none of the table's.
  const char* name(std::int64_t state) const;
  bool allows(const char* verb, std::int64_t current) const;
  // The state the move leads to from `current`; refuses "该<record><current's name>，不能<verb>"
  // (400) when the move does not leave from it. A verb the table lacks is a programming error
  // (std::logic_error).
  std::int64_t move(const char* verb, std::int64_t current) const;

 private:
  const Move& find(const char* verb) const;

  std::string record_;
  std::vector<State> states_;
  std::vector<Move> moves_;
};

}  // namespace business

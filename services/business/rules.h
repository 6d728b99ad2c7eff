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

// The staff posts a move is open to. kAnyPost: whoever the route's page grant admits, whatever
// their post (a stock document, a bill, the pharmacy's audit where the acting user names the
// pharmacist).
inline constexpr unsigned kDoctors = 1, kNurses = 2, kBoth = kDoctors | kNurses, kAnyPost = ~0U;

// Who makes a move: the logged-in user, whose staff post (医生, 护士) decides the moves open to
// them whatever path they call.
struct Actor {
  std::int64_t id = 0;
  std::string name, job;
  unsigned post() const;  // kDoctors, kNurses or 0
};

// The life cycle of one kind of record: its states (stored code and the name the screens show) and
// its moves, each naming the states it leaves from, the state it leads to and the staff posts that
// may make it. A move from any other state is refused in the words the bills use ("该收费单已收费，
// 不能关闭"), the words of a record named by its subject ("医嘱【…】当前状态为待核对，不能删除"),
// or the record's own words for that state where the move names them ("采购单已审核通过").
class Lifecycle {
 public:
  struct State {
    std::int64_t code;
    const char* name;
  };
  // The record's own refusal of a move from one state the move does not leave from.
  struct Said {
    std::int64_t state;
    const char* message;
  };
  struct Move {
    const char* verb;                // what the refusal says cannot be done: "关闭", "发药"
    std::vector<std::int64_t> from;  // the states it leaves from
    // The state it leads to; absent where the caller names it (an order's check leads to 待审核 or
    // 待处理 by the order's kind) or the move keeps the state (a void, a skin test): move() then
    // answers the current state.
    std::optional<std::int64_t> to = std::nullopt;
    unsigned posts = kAnyPost;  // who may make it: "仅护士可核对医嘱" (403) for anyone else
    // The posts that make it only on a record their own post wrote: "医嘱【…】由医生开立，护士不能删除"
    // (403).
    unsigned ownOnly = 0;
    std::vector<Said> said = {};  // the record's own refusals, by state
  };
  // A record as a move reads it.
  struct Record {
    std::int64_t status = 0;
    std::string subject = "";  // "医嘱【…】" for the refusals that name it; "" for "该<record>"
    bool voided = false;       // a voided record moves no more: "医嘱【…】已作废，不能停止"
    unsigned author = 0;       // the post that wrote it (kDoctors, kNurses), 0 when none is known
  };
  // record: the refusal's subject ("收费单"). A table that contradicts itself (a state code or a
  // verb twice, a move from or to a state it does not name, a move from nowhere, its own words for
  // a state it leaves from or one the table does not name) throws std::invalid_argument: tables
  // are built once at start, so it stops the start-up.
  Lifecycle(std::string record, std::vector<State> states, std::vector<Move> moves);

  // The state's name; "" for a code that is none of the table's.
  const char* name(std::int64_t state) const;
  bool allows(const char* verb, std::int64_t current) const;
  // The state the move leads to from `current`; refuses "该<record><current's name>，不能<verb>"
  // (400), or the move's own words for `current`, when the move does not leave from it. A verb the
  // table lacks is a programming error (std::logic_error).
  std::int64_t move(const char* verb, std::int64_t current) const;
  // Refuses, in this order: an actor whose post may not make the move (403), one who may make it
  // only on records of their own post (403), a voided record, and a state the move does not leave
  // from (400).
  void allow(const char* verb, const Record& record, const Actor& actor) const;
  // The post check of allow() alone, for a write that checks who acts before it reads a record.
  void allowPost(const char* verb, const Actor& actor) const;
  // The state the move leads to, for a write of rows that are not read one by one (the open lines
  // of a closed bill). A move whose caller names it is a programming error (std::logic_error).
  std::int64_t to(const char* verb) const;
  // The states the move leaves from as a JSON array ("[0,1,2]"), for the condition of such a write:
  // `status IN (SELECT value FROM json_each(?))`.
  std::string fromList(const char* verb) const;

 private:
  const Move& find(const char* verb) const;
  [[noreturn]] void refuseFrom(const Move& m, const Record& r) const;

  std::string record_;
  std::vector<State> states_;
  std::vector<Move> moves_;
};

}  // namespace business

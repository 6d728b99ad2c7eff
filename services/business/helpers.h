// Small readers and list helpers every area uses.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "business.h"

namespace business {

// Whether the field's text holds needle.
bool contains(const Json& doc, const char* field, const std::string& needle);
// One page of rows already filtered in memory: {list, total}.
Response pageOf(const Json& rows, const svc::Paging& p);
// The id field of a body (a number or its digits).
std::optional<std::int64_t> idOf(const Json& body, const char* name = "id");
// The ids of an array (numbers or digits), others skipped.
std::vector<std::int64_t> idList(const Json& v);
// An integer query value; nullopt when absent or not a number.
std::optional<std::int64_t> queryId(const Request& req, const char* name);
// The institutions a list covers: the caller's, or the one its merchantStoreId asks for when that is
// one of the caller's; nullopt when it is not (the list answers 403 "无权访问该机构").
std::optional<std::vector<std::int64_t>> askedStores(const Request& req, const Identity& who);
// Whether the text is one or more ASCII digits.
bool allDigits(const std::string& s);
// The id in the path: digits only, as many as an id can have (pages send it percent-encoded, so
// anything may arrive there); nullopt otherwise.
std::optional<std::int64_t> pathId(const Request& req, const char* name = "id");

// The staff post (profile jobName) of the people who see patients: the doctor of a reception, a
// visit and a registration holds it.
inline constexpr const char* kDoctorJob = "医生";
// The staff post of the nurses: the nurse of a stay, the one who checks and processes its orders.
inline constexpr const char* kNurseJob = "护士";
// Whether the user is staff of the caller's merchant and current institution with that post, and,
// when deptId is given, placed in that department there.
bool staffWithJob(svc::Db& db, const Identity& who, std::int64_t userId, const std::string& job,
                  std::optional<std::int64_t> deptId = std::nullopt);

// Whether value is an item of the code set `code` of a dictionary family ("general": "PAYMENT_TYPE",
// "RC029"; "medical": "INSUTYPE"): the check of every write of a field whose values it lists.
bool dictItem(svc::Db& db, const char* code, const std::string& value, const char* family = "general");

// One read transaction for a whole answer: a statement outside one takes and drops the database's
// shared lock by itself (system calls each time), and the stock searches and pages run several; the
// statements of one answer also read one state of the database.
class ReadTransaction {
 public:
  explicit ReadTransaction(svc::Db& db) : db_(db) { db_.run("BEGIN"); }
  ~ReadTransaction() {
    try {
      db_.run("COMMIT");
    } catch (const std::exception&) {
      try {
        db_.run("ROLLBACK");
      } catch (const std::exception&) {  // nothing is left open that a later request would meet
      }
    }
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  svc::Db& db_;
};

}  // namespace business

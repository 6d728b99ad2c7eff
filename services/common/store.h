// SQLite store of the stand-in services: WAL, a busy timeout, prepared statements with bound
// parameters only, one connection per thread, one transaction per write and numbered schema
// versions applied at start. DocStore keeps the many plain records as JSON documents; records
// that move through states get tables and handlers of their own in the service.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace svc {

using Json = nlohmann::json;
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Db;

// A running prepared statement; resets and clears its bindings when it goes out of scope.
class Query {
 public:
  Query(sqlite3_stmt* stmt, Db& db);
  ~Query();
  Query(Query&& other) noexcept;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool next();  // false at the end; throws on error
  std::int64_t integer(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  // The column's text without a copy; valid until the next call of next() (or of any other
  // reader of the same column), so for comparing, not keeping.
  std::string_view view(int col) const;
  bool isNull(int col) const;

 private:
  sqlite3_stmt* stmt_;
  Db* db_;
};

class Db {
 public:
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Prepares (once per connection) and binds. The SQL must be a constant of the program; every
  // outside value goes in args.
  Query query(const std::string& sql, const std::vector<Value>& args = {});
  // Runs a statement to its end; returns the number of changed rows.
  int run(const std::string& sql, const std::vector<Value>& args = {});
  std::int64_t lastInsertId() const;
  // What this connection can see, as a stamp that differs from an earlier one of the same
  // connection whenever the database may have changed since: a commit of any other connection, of
  // this process or another (SQLite's data_version), or a row this one changed. Read inside the
  // read transaction whose answers it stamps, as its first statement: it then names that snapshot.
  std::pair<std::int64_t, std::int64_t> version();
  // Unique for the life of the process (an address may be reused by a later connection).
  std::uint64_t serial() const { return serial_; }
  // Schema scripts only (constants of the program, several statements).
  void script(const std::string& sql);
  [[noreturn]] void raise(const std::string& what) const;

 private:
  sqlite3* db_ = nullptr;
  std::uint64_t serial_;
  std::map<std::string, sqlite3_stmt*> cache_;
};

class Store {
 public:
  // migrations[i] brings the schema from version i to i + 1.
  Store(std::string path, std::vector<std::string> migrations);
  ~Store();

  // The calling thread's connection.
  Db& db();
  // Runs f in BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows when f throws.
  void write(const std::function<void(Db&)>& f);
  int schemaVersion();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::uint64_t serial_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Db>> all_;  // owned here, handed out per thread
};

// Who a document belongs to: the merchant and, for institution records, the institution (0 for
// merchant-wide records and shared dictionaries).
struct Scope {
  std::int64_t merchantId = 0;
  std::int64_t storeId = 0;
};

struct Filter {
  enum class Op { Equals, Contains };
  std::string field;  // a top-level field name of the document (a constant of the program)
  Op op = Op::Equals;
  Value value;
};

// The LIKE pattern (with ESCAPE '\\') that finds text anywhere, its wildcards taken literally.
std::string likePattern(const std::string& text);

class DocStore {
 public:
  explicit DocStore(Store& store) : store_(store) {}
  static std::string schema();  // the tables it needs, for a service's first migration

  // Writes run in their own transaction unless db is inside one already (pass the Db of write()).
  std::int64_t insert(Db& db, const std::string& kind, const Scope& scope, Json body);
  bool update(Db& db, const std::string& kind, const Scope& scope, std::int64_t id, const Json& body);
  bool remove(Db& db, const std::string& kind, const Scope& scope, std::int64_t id);

  std::int64_t insert(const std::string& kind, const Scope& scope, Json body);
  bool update(const std::string& kind, const Scope& scope, std::int64_t id, const Json& body);
  bool remove(const std::string& kind, const Scope& scope, std::int64_t id);

  std::optional<Json> get(const std::string& kind, const Scope& scope, std::int64_t id);
  // Rows in id order (newest first when newestFirst), filtered; total counts all matches.
  Json page(const std::string& kind, const Scope& scope, const std::vector<Filter>& filters,
            std::int64_t offset, std::int64_t limit, bool newestFirst = true);
  Json list(const std::string& kind, const Scope& scope, const std::vector<Filter>& filters = {},
            std::int64_t limit = 100000);
  // The same page as page(), already serialised: the stored texts are spliced, not parsed, which
  // keeps busy list pages cheap.
  std::string pageText(const std::string& kind, const Scope& scope, const std::vector<Filter>& filters,
                       std::int64_t offset, std::int64_t limit, bool newestFirst = true);

 private:
  std::int64_t total(Db& db, const std::string& kind, const Scope& scope, const std::vector<Filter>& filters);

  Store& store_;
};

}  // namespace svc

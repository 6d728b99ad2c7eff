#include "common/store.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace svc {

// ---- Query ----

Query::Query(sqlite3_stmt* stmt, Db& db) : stmt_(stmt), db_(&db) {}

Query::Query(Query&& other) noexcept : stmt_(other.stmt_), db_(other.db_) { other.stmt_ = nullptr; }

Query::~Query() {
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

bool Query::next() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_->raise("step");
}

std::int64_t Query::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double Query::real(int col) const { return sqlite3_column_double(stmt_, col); }
bool Query::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::string Query::text(int col) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}

std::string_view Query::view(int col) const {
  // The column's value once, then its text and length from it: each sqlite3_column_ call checks
  // the statement and the column again, which a list of a thousand rows of thirty texts pays for.
  // The value is unprotected (read without the connection's mutex), which is sound here: a
  // connection belongs to one thread and is opened without a mutex at all.
  sqlite3_value* v = sqlite3_column_value(stmt_, col);
  auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// ---- Db ----

namespace {
std::atomic<std::uint64_t> nextConnection{1};
}  // namespace

Db::Db(const std::string& path) : serial_(nextConnection++) {
  // SQLite's memory statistics take a process-wide mutex on every allocation, which threads serving
  // reads then queue on; we read no statistics. Only possible before the library initialises.
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  // A write in WAL mode empties every other connection's page cache, so the first read after it
  // fetched each page again by a system call: thousands of them for a search over thousands of
  // records. Mapped, the database file's pages are read in place whatever was written.
  script("PRAGMA mmap_size=1073741824;");
}

Db::~Db() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void Db::raise(const std::string& what) const {
  throw std::runtime_error("sqlite " + what + ": " + sqlite3_errmsg(db_));
}

Query Db::query(const std::string& sql, const std::vector<Value>& args) {
  sqlite3_stmt*& stmt = cache_[sql];
  if (!stmt && sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                  &stmt, nullptr) != SQLITE_OK) {
    cache_.erase(sql);
    raise("prepare");
  }
  Query q(stmt, *this);
  for (std::size_t i = 0; i < args.size(); ++i) {
    int idx = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) return sqlite3_bind_null(stmt, idx);
          if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(stmt, idx, v);
          if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(stmt, idx, v);
          if constexpr (std::is_same_v<T, std::string>)
            return sqlite3_bind_text(stmt, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        },
        args[i]);
    if (rc != SQLITE_OK) raise("bind");
  }
  return q;
}

int Db::run(const std::string& sql, const std::vector<Value>& args) {
  auto q = query(sql, args);
  while (q.next()) {
  }
  return sqlite3_changes(db_);
}

std::int64_t Db::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

std::pair<std::int64_t, std::int64_t> Db::version() {
  // data_version leaves out this connection's own commits; the count of rows it changed covers
  // them (a rolled back change counts too, which only makes a stamp differ without need).
  auto q = query("PRAGMA data_version");
  if (!q.next()) raise("data_version");
  return {q.integer(0), sqlite3_total_changes64(db_)};
}

void Db::script(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error("sqlite script: " + msg);
  }
}

// ---- Store ----

namespace {
std::atomic<std::uint64_t> nextSerial{1};
// Per thread: the connection of each store it has used, keyed by the store's serial (not its
// address, which a later store may reuse).
thread_local std::map<std::uint64_t, Db*> threadConnections;
}  // namespace

Store::Store(std::string path, std::vector<std::string> migrations)
    : path_(std::move(path)), serial_(nextSerial++) {
  Db& d = db();
  d.script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  int current = schemaVersion();
  for (std::size_t v = static_cast<std::size_t>(current); v < migrations.size(); ++v) {
    write([&](Db& w) {
      w.script(migrations[v]);
      w.run("DELETE FROM schema_version");
      w.run("INSERT INTO schema_version (version) VALUES (?)", {static_cast<std::int64_t>(v + 1)});
    });
  }
}

Store::~Store() {
  std::lock_guard<std::mutex> lock(mutex_);
  threadConnections.erase(serial_);
  all_.clear();
}

int Store::schemaVersion() {
  auto q = db().query("SELECT version FROM schema_version");
  return q.next() ? static_cast<int>(q.integer(0)) : 0;
}

Db& Store::db() {
  auto it = threadConnections.find(serial_);
  if (it != threadConnections.end()) return *it->second;
  auto conn = std::make_unique<Db>(path_);
  Db* raw = conn.get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    all_.push_back(std::move(conn));
  }
  threadConnections[serial_] = raw;
  return *raw;
}

void Store::write(const std::function<void(Db&)>& f) {
  Db& d = db();
  d.run("BEGIN IMMEDIATE");
  try {
    f(d);
    d.run("COMMIT");
  } catch (...) {
    try {
      d.run("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

// ---- DocStore ----

std::string DocStore::schema() {
  return R"(
CREATE TABLE docs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX docs_scope ON docs (kind, merchant_id, store_id, id);
CREATE TABLE doc_counts (
  kind TEXT NOT NULL,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (kind, merchant_id, store_id)
);
)";
}

std::string likePattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

namespace {

Json withMeta(Query& q) {
  Json body = Json::parse(q.text(0), nullptr, false);
  if (!body.is_object()) body = Json::object();
  body["id"] = q.integer(1);
  if (!body.contains("createdAt")) body["createdAt"] = q.text(2);
  if (!body.contains("updatedAt")) body["updatedAt"] = q.text(3);
  return body;
}

// Builds "AND ..." clauses; field names become JSON paths bound as parameters.
std::string whereClause(const std::vector<Filter>& filters, std::vector<Value>& args) {
  std::string sql;
  for (const auto& f : filters) {
    args.emplace_back("$." + f.field);
    if (f.op == Filter::Op::Equals) {
      sql += " AND CAST(json_extract(body, ?) AS TEXT) = CAST(? AS TEXT)";
      args.push_back(f.value);
    } else {
      sql += " AND json_extract(body, ?) LIKE ? ESCAPE '\\'";
      args.emplace_back(likePattern(
          std::holds_alternative<std::string>(f.value) ? std::get<std::string>(f.value) : std::string()));
    }
  }
  return sql;
}

void bumpCount(Db& db, const std::string& kind, const Scope& s, std::int64_t delta) {
  db.run(
      "INSERT INTO doc_counts (kind, merchant_id, store_id, n) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (kind, merchant_id, store_id) DO UPDATE SET n = n + excluded.n",
      {kind, s.merchantId, s.storeId, delta});
}

}  // namespace

std::int64_t DocStore::insert(Db& db, const std::string& kind, const Scope& scope, Json body) {
  body.erase("id");
  body.erase("createdAt");
  body.erase("updatedAt");
  db.run("INSERT INTO docs (kind, merchant_id, store_id, body) VALUES (?, ?, ?, ?)",
         {kind, scope.merchantId, scope.storeId, body.dump()});
  std::int64_t id = db.lastInsertId();
  bumpCount(db, kind, scope, 1);
  return id;
}

bool DocStore::update(Db& db, const std::string& kind, const Scope& scope, std::int64_t id,
                      const Json& body) {
  Json copy = body;
  copy.erase("id");
  copy.erase("createdAt");
  copy.erase("updatedAt");
  return db.run(
             "UPDATE docs SET body = ?, updated_at = datetime('now', 'localtime') "
             "WHERE id = ? AND kind = ? AND merchant_id = ? AND store_id = ?",
             {copy.dump(), id, kind, scope.merchantId, scope.storeId}) > 0;
}

bool DocStore::remove(Db& db, const std::string& kind, const Scope& scope, std::int64_t id) {
  int n = db.run("DELETE FROM docs WHERE id = ? AND kind = ? AND merchant_id = ? AND store_id = ?",
                 {id, kind, scope.merchantId, scope.storeId});
  if (n > 0) bumpCount(db, kind, scope, -1);
  return n > 0;
}

std::int64_t DocStore::insert(const std::string& kind, const Scope& scope, Json body) {
  std::int64_t id = 0;
  store_.write([&](Db& db) { id = insert(db, kind, scope, std::move(body)); });
  return id;
}

bool DocStore::update(const std::string& kind, const Scope& scope, std::int64_t id, const Json& body) {
  bool done = false;
  store_.write([&](Db& db) { done = update(db, kind, scope, id, body); });
  return done;
}

bool DocStore::remove(const std::string& kind, const Scope& scope, std::int64_t id) {
  bool done = false;
  store_.write([&](Db& db) { done = remove(db, kind, scope, id); });
  return done;
}

std::optional<Json> DocStore::get(const std::string& kind, const Scope& scope, std::int64_t id) {
  auto q = store_.db().query(
      "SELECT body, id, created_at, updated_at FROM docs WHERE id = ? AND kind = ? AND merchant_id = ? AND "
      "store_id = ?",
      {id, kind, scope.merchantId, scope.storeId});
  if (!q.next()) return std::nullopt;
  return withMeta(q);
}

std::int64_t DocStore::total(Db& db, const std::string& kind, const Scope& scope,
                             const std::vector<Filter>& filters) {
  if (filters.empty()) {
    // The running count keeps an unfiltered page from scanning the whole index.
    auto c = db.query("SELECT n FROM doc_counts WHERE kind = ? AND merchant_id = ? AND store_id = ?",
                      {kind, scope.merchantId, scope.storeId});
    return c.next() ? c.integer(0) : 0;
  }
  std::vector<Value> args{kind, scope.merchantId, scope.storeId};
  std::string where = " WHERE kind = ? AND merchant_id = ? AND store_id = ?" + whereClause(filters, args);
  auto c = db.query("SELECT count(*) FROM docs" + where, args);
  return c.next() ? c.integer(0) : 0;
}

namespace {

std::string rowsQuery(const std::string& kind, const Scope& scope, const std::vector<Filter>& filters,
                      std::int64_t offset, std::int64_t limit, bool newestFirst, std::vector<Value>& args) {
  args = {kind, scope.merchantId, scope.storeId};
  // Numbered so that a count column placed before the WHERE can reuse ?1 to ?3; the plain "?" that
  // follow count on from 4.
  std::string where = " WHERE kind = ?1 AND merchant_id = ?2 AND store_id = ?3" + whereClause(filters, args);
  args.emplace_back(limit);
  args.emplace_back(offset);
  return "SELECT body, id, created_at, updated_at FROM docs" + where + " ORDER BY id " +
         (newestFirst ? "DESC" : "ASC") + " LIMIT ? OFFSET ?";
}

}  // namespace

Json DocStore::page(const std::string& kind, const Scope& scope, const std::vector<Filter>& filters,
                    std::int64_t offset, std::int64_t limit, bool newestFirst) {
  Db& db = store_.db();
  std::int64_t n = total(db, kind, scope, filters);
  std::vector<Value> args;
  auto q = db.query(rowsQuery(kind, scope, filters, offset, limit, newestFirst, args), args);
  Json list = Json::array();
  while (q.next()) list.push_back(withMeta(q));
  return Json{{"list", std::move(list)}, {"total", n}};
}

std::string DocStore::pageText(const std::string& kind, const Scope& scope,
                               const std::vector<Filter>& filters, std::int64_t offset, std::int64_t limit,
                               bool newestFirst) {
  Db& db = store_.db();
  std::vector<Value> args;
  std::string sql = rowsQuery(kind, scope, filters, offset, limit, newestFirst, args);
  if (filters.empty()) {
    // The running count rides along as one more column: one statement per page.
    sql.insert(sql.find(" FROM docs"),
               ", (SELECT n FROM doc_counts WHERE kind = ?1 AND merchant_id = ?2 AND store_id = ?3)");
  }
  std::string out = "{\"list\":[";
  std::int64_t n = -1;
  {
    auto q = db.query(sql, args);
    bool first = true;
    while (q.next()) {
      if (filters.empty()) n = q.integer(4);
      // Stored bodies are JSON objects written by insert()/update(), without id and time stamps.
      std::string body = q.text(0);
      if (body.size() < 2 || body.front() != '{') continue;
      if (!first) out += ',';
      first = false;
      out += "{\"id\":" + std::to_string(q.integer(1)) + ",\"createdAt\":\"" + q.text(2) +
             "\",\"updatedAt\":\"" + q.text(3) + "\"";
      if (body != "{}") out += ',';
      out.append(body, 1, std::string::npos);
    }
  }
  if (n < 0) n = total(db, kind, scope, filters);
  out += "],\"total\":" + std::to_string(n) + "}";
  return out;
}

Json DocStore::list(const std::string& kind, const Scope& scope, const std::vector<Filter>& filters,
                    std::int64_t limit) {
  return page(kind, scope, filters, 0, limit, false)["list"];
}

}  // namespace svc

// The big list pages a serving thread answered last (the stations' stay lists, the order lists),
// each with the stamp of the snapshot it was read in. A ward's tree or a stay's thousand orders take
// milliseconds to read and write, and the stations reload the same list while nothing changed; a
// page is answered from here only while its connection sees the database unchanged since (a write
// to any table, by anyone, makes it be read anew), so it is byte for byte what reading it again
// would give, whatever a later member of the rows is read from.
//
//   thread_local KeptPages kept;
//   ReadTransaction read(db);
//   const KeptPages::Stamp stamp = db.version();  // the transaction's first read
//   if (auto page = kept.find(db, key, stamp)) ...  // else read, answer and kept.keep(...)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "business.h"

namespace business {

class KeptPages {
 public:
  using Stamp = std::pair<std::int64_t, std::int64_t>;
  // A few big pages, or a ward's worth of small ones (the batch page lists every ticked patient).
  explicit KeptPages(std::size_t capacity = 4) : capacity_(capacity) {}

  std::shared_ptr<const std::string> find(const svc::Db& db, const std::string& key,
                                          const Stamp& stamp) const {
    for (const Page& p : pages_)
      if (p.connection == db.serial() && p.stamp == stamp && p.key == key) return p.text;
    return nullptr;
  }
  void keep(const svc::Db& db, std::string key, const Stamp& stamp, std::shared_ptr<const std::string> text) {
    if (pages_.size() >= capacity_) pages_.erase(pages_.begin());
    pages_.push_back({db.serial(), std::move(key), stamp, std::move(text)});
  }

 private:
  struct Page {
    std::uint64_t connection;
    std::string key;
    Stamp stamp;
    std::shared_ptr<const std::string> text;  // shared with the answers still being sent
  };
  std::size_t capacity_;
  std::vector<Page> pages_;  // the oldest first
};

// What a page's text follows from besides the database: the kind of list (with whatever else of
// the caller its rows depend on), its statement's filter and arguments, and the page.
inline std::string pageKey(std::string_view kind, const std::string& where,
                           const std::vector<svc::Value>& args, const svc::Paging& pg) {
  std::string key(kind);
  key += '\0';
  key += where;
  for (const svc::Value& v : args) {
    key += '\0';
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      key += 'i' + std::to_string(*i);
    } else if (const auto* t = std::get_if<std::string>(&v)) {
      key += 't' + std::to_string(t->size()) + ':' + *t;
    } else if (const auto* d = std::get_if<double>(&v)) {
      key += 'd' + std::to_string(*d);
    } else {
      key += 'n';
    }
  }
  return key + '\0' + std::to_string(pg.pageSize) + '/' + std::to_string(pg.offset());
}

// The answer of a page text kept for the next reads of the same snapshot.
inline Response keptAnswer(KeptPages& kept, const svc::Db& db, std::string key, const KeptPages::Stamp& stamp,
                           std::string text) {
  Response answer;
  answer.sharedBody = std::make_shared<const std::string>(std::move(text));
  kept.keep(db, std::move(key), stamp, answer.sharedBody);
  return answer;
}
inline Response sharedAnswer(std::shared_ptr<const std::string> text) {
  Response answer;
  answer.sharedBody = std::move(text);
  return answer;
}

}  // namespace business

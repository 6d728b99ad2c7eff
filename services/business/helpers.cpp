/*
 * Turns loosely typed request and JSON values into ids, texts and pages, and checks staff posts
 * and dictionary values in the database. Unusable input comes back as nullopt, empty text or a
 * skipped element, so the caller chooses the error reply. Nothing is kept between calls, and the
 * lookups run on the connection passed in, inside any transaction it has open.
 */
#include <algorithm>

#include "helpers.h"

namespace business {

std::string textOf(const Json& doc, const char* name) {
  if (!doc.is_object()) return "";
  auto it = doc.find(name);
  return it == doc.end() ? "" : svc::asText(*it);
}

std::string maskedText(const std::string& s) {
  constexpr std::size_t kKept = 4;
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (s.empty()) return s;
  // Up to 8 bytes, keeping both ends would reveal everything, so all become stars. Non-ASCII text
  // gets four stars whatever its length, as cutting by bytes could split a character. 13812345678
  // becomes 1381***5678.
  if (!ascii || s.size() <= 2 * kKept) return std::string(ascii ? s.size() : 4, '*');
  return s.substr(0, kKept) + std::string(s.size() - 2 * kKept, '*') + s.substr(s.size() - kKept);
}

bool contains(const Json& doc, const char* field, const std::string& needle) {
  if (!doc.contains(field)) return false;
  return svc::asText(doc[field]).find(needle) != std::string::npos;
}

Response pageOf(const Json& rows, const svc::Paging& p) {
  Json list = Json::array();
  auto total = static_cast<std::int64_t>(rows.size());
  // An offset past the end gives an empty list, still with the full total.
  for (std::int64_t i = p.offset(); i < total && i < p.offset() + p.pageSize; ++i) list.push_back(rows[i]);
  return svc::ok(Json{{"list", list}, {"total", total}});
}

std::optional<std::int64_t> idOf(const Json& body, const char* name) {
  if (!body.contains(name)) return std::nullopt;
  return svc::asInt(body[name]);
}

std::vector<std::int64_t> idList(const Json& v) {
  std::vector<std::int64_t> out;
  if (!v.is_array()) return out;
  for (const auto& x : v)
    if (auto id = svc::asInt(x)) out.push_back(*id);
  return out;
}

std::optional<std::int64_t> queryId(const Request& req, const char* name) {
  return svc::asInt(Json(req.queryValue(name)));
}

std::optional<std::vector<std::int64_t>> askedStores(const Request& req, const Identity& who) {
  std::string asked = req.queryValue("merchantStoreId");
  if (asked.empty()) return who.storeIds;
  auto id = svc::asInt(Json(asked));
  // Text that is no id is refused like an institution the caller lacks, not treated as absent.
  if (!id || !who.hasStore(*id)) return std::nullopt;
  return std::vector<std::int64_t>{*id};
}

bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<std::int64_t> pathId(const Request& req, const char* name) {
  auto it = req.params.find(name);
  // Eighteen digits always fit in 64 bits, so stoll cannot throw; nineteen could overflow.
  if (it == req.params.end() || !allDigits(it->second) || it->second.size() > 18) return std::nullopt;
  return std::stoll(it->second);
}

bool isMobile(const std::string& s) {
  if (s.size() != 11 || s[0] != '1') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool staffWithJob(svc::Db& db, const Identity& who, std::int64_t userId, const std::string& job,
                  std::optional<std::int64_t> deptId) {
  // A profile that is not valid JSON (an older faulty write) holds no post.
  auto q = db.query(
      "SELECT 1 FROM users u JOIN user_stores us ON us.user_id = u.id "
      "WHERE u.id = ?1 AND u.merchant_id = ?2 AND us.store_id = ?3 AND (?4 IS NULL OR us.dept_id = ?4) "
      "AND CASE WHEN json_valid(u.profile) THEN json_extract(u.profile, '$.jobName') END = ?5",
      {userId, who.merchantId, who.storeId, deptId ? svc::Value(*deptId) : svc::Value(nullptr), job});
  return q.next();
}

bool dictItem(svc::Db& db, const char* code, const std::string& value, const char* family) {
  // The placeholders bind in the order family, code, value, unlike the parameters.
  auto q = db.query("SELECT 1 FROM dict_items WHERE family = ? AND code = ? AND value = ?",
                    {std::string(family), std::string(code), value});
  return q.next();
}

}  // namespace business

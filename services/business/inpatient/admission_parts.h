// What the admission area's files share (admissions.cpp: the stay's writes; admission_rows.cpp: the
// stay as the answers show it; admission_list.cpp: the list and its statistics; prepay.cpp): the
// stay's answer and its account figures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "business.h"
#include "fields.h"

namespace business::admission {

// inpatientStatus
inline constexpr std::int64_t kPending = 0, kInHospital = 1, kDischarged = 2;

// The deposit figures of one stay, in fen, summed from its records and fee lines when read.
struct Figures {
  std::int64_t total = 0;  // Σ deposit records (receipts less refunds)
  std::int64_t used = 0;   // Σ fee lines still charged (1 已完成, 2 待退费)
  bool anyRecord = false, anyRefund = false;
  std::int64_t balance() const { return total - used; }
};
Figures figuresOf(svc::Db& db, std::int64_t admissionId);

// The deposit account of a stay as its answer and the ward stations show it, in fen: the estimate,
// what was used, the deposits and the balance, and the fees booked today (fee lines still charged
// whose fee time is today).
struct AccountFigures {
  std::int64_t estimated = 0, used = 0, total = 0, balance = 0, today = 0;
};
AccountFigures accountFigures(svc::Db& db, std::int64_t admissionId);

// PrepayStatus: 0 未缴费 (no record), 1 已缴费, 2 待退费 (discharged with money left), 3 已退费
// (refunded: nothing deposited is left, or nothing is left to pay back after discharge).
std::int64_t prepayStatus(const Figures& f, std::int64_t inpatientStatus);

// Days in hospital: the admission day and today counted both (the discharge day once
// discharged), as the patient strip counts them; 0 before the admission day.
std::int64_t hospitalDays(const std::string& admissionDate, const std::string& dischargeDate);

// The stay's answer from a row of kStaySelect, its figures given, appended to out as JSON text (as
// dump writes it); department names are looked up once per answer through deptNames.
extern const char* const kStaySelect;
void appendStayRow(std::string& out, App& app, const Identity& who, svc::Query& q, bool idCards,
                   const Figures& f, std::map<std::int64_t, std::string>& deptNames);

// The stay of the caller's institution as the list, the dialog and the account show it (patient
// archive nested as patientDetail, its identity card number whole when idCards, names, figures);
// nullopt when it is not the caller's.
std::optional<Json> stayJson(App& app, const Identity& who, std::int64_t id, bool idCards);

// The deposit account and its records (prepay.cpp), registered with the admission area.
void prepayRoutes(App& app, svc::Router& r);

// The dialog's free texts, kept in the stay's body as sent.
inline constexpr const char* kBodyTexts[] = {
    "marriageStatus", "occupation",  "insutype",        "nationality",  "nation",         "birthPlace",
    "patientAddress", "contactName", "contactRelation", "contactPhone", "contactAddress", "diagnosis"};

inline constexpr std::size_t kCodeBytes = 16;

// An optional id field: absent, null or "" is none.
std::optional<std::int64_t> optionalId(Fields& f, const Json& body, const char* name, const char* invalid);

// Appends s as a JSON string, as dump writes it (non-ASCII kept, control characters escaped); a
// text that is no valid UTF-8 is written by dump itself, which replaces what it cannot read.
void appendQuoted(std::string& out, std::string_view s);

// The fields of one JSON object gathered in any order and written in the order of their keys, as
// dump writes an object. Keys are literals (or names of static storage) and plain identifiers. The
// value texts keep their storage from row to row, so a page's rows are written without building
// an object per field.
class ObjectText {
 public:
  void text(std::string_view key, std::string_view v) { appendQuoted(slot(key), v); }
  void integer(std::string_view key, std::int64_t v) { slot(key) += std::to_string(v); }
  void json(std::string_view key, const Json& v) {
    slot(key) += v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  void raw(std::string_view key, std::string_view jsonText) { slot(key) += jsonText; }
  void idText(std::string_view key, svc::Query& q, int col) {
    if (q.isNull(col))
      slot(key) += "\"\"";
    else
      slot(key) += '"' + std::to_string(q.integer(col)) + '"';
  }
  void nullableInt(std::string_view key, svc::Query& q, int col) {
    if (q.isNull(col))
      slot(key) += "null";
    else
      slot(key) += std::to_string(q.integer(col));
  }
  // The value text of key, as last given.
  const std::string& operator[](std::string_view key) const {
    for (std::size_t i = 0; i < used_; ++i)
      if (fields_[i].key == key) return fields_[i].value;
    static const std::string none;
    return none;
  }
  // Appends the object and starts the next one.
  void writeTo(std::string& out) {
    std::sort(fields_.begin(), fields_.begin() + static_cast<std::ptrdiff_t>(used_),
              [](const Field& a, const Field& b) { return a.key < b.key; });
    char open = '{';
    for (std::size_t i = 0; i < used_; ++i) {
      out += open;
      open = ',';
      out += '"';
      out += fields_[i].key;
      out += "\":";
      out += fields_[i].value;
    }
    out += open == '{' ? "{}" : "}";
    used_ = 0;
  }

 private:
  struct Field {
    std::string_view key;
    std::string value;
  };
  std::string& slot(std::string_view key) {
    if (used_ == fields_.size()) fields_.emplace_back();
    Field& f = fields_[used_++];
    f.key = key;
    f.value.clear();
    return f.value;
  }
  std::vector<Field> fields_;
  std::size_t used_ = 0;
};

// The admission list (住院登记) with its six statistics (admission_list.cpp).
Response admissionPage(App& app, const Request& req, const Identity& who);

}  // namespace business::admission

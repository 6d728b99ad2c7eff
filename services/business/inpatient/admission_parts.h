// What the admission area's files share: the stay as the answers show it and its account figures.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "business.h"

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

}  // namespace business::admission

// The front desk's areas: patient archives, registrations, the cashier's bills and takings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "business.h"
#include "schema.h"

namespace business {

void patientsRoutes(App& app, svc::Router& r);       // patient archives
void registrationsRoutes(App& app, svc::Router& r);  // outpatient registrations and their queue
void chargeRoutes(App& app, svc::Router& r);         // the cashier's bills
void cashierRoutes(App& app, svc::Router& r);        // the cashiers' takings and their settlement

// Patient archives (patients.cpp): files the archive a registration carries inside the caller's
// transaction, a new one when it has no id, else the stored one of the caller's institution changed
// by the fields sent; the registration dialogs ask the certificate number (idCardRequired). The
// archive id, or the answer of the first failed check (nothing written).
std::variant<std::int64_t, Response> fileArchive(App& app, svc::Db& db, const Identity& who,
                                                 const Json& patient, bool idCardRequired);
// Whether the caller's role may open a screen that shows patients' identity card numbers whole;
// others read them starred.
bool seesPatientIdCards(App& app, const Identity& who);
// The caller's institution's patient archive as the archive answers show it; nullopt when none.
std::optional<Json> findArchive(App& app, const Identity& who, std::int64_t id, bool idCards);
// At start-up, for a database of an earlier build: counts the short search texts of the archives
// when none are counted yet, and keeps the pinyin initials of the names that have none.
void indexPatients(App& app);

// Registrations (registrations.cpp). fileQuickRegistration: the cashier's quick registration
// ({patient, registration}, type 2, source 2, the caller as its doctor) filed with its archive in the
// caller's transaction; the answer of the first failed check otherwise, after which the caller must
// roll its transaction back. registrationRow: a registration as the lists show it (null when not
// the caller's institution's).
struct FiledRegistration {
  std::int64_t id = 0, patientId = 0;
  std::string code;
};
std::variant<FiledRegistration, Response> fileQuickRegistration(App& app, svc::Db& db, const Identity& who,
                                                                const Json& body);
Json registrationRow(App& app, const Identity& who, std::int64_t id);
// The next number of a kind of visit document ("registration", "charge"): prefix, today's date
// (YYYYMMDD, for people) and the kind's serial, which only grows (so the number is unique).
std::string issueVisitCode(svc::Db& db, const std::string& kind, const std::string& prefix);

// Registration status moves of the doctor station (registrations.cpp): moves the caller's
// registration to `to` inside the caller's transaction when its status is one of `from`; the
// status it had (nullopt when it is not the caller's institution's), so the caller can answer a
// refusal from it.
std::optional<std::int64_t> moveRegistration(svc::Db& db, const Identity& who, std::int64_t id,
                                             std::initializer_list<std::int64_t> from, std::int64_t to);

// The visit's bill (charge.cpp). A doctor's line to charge: the visit line it comes from, the
// group it joins (type 0 services, 1 western, 2 infusion, 3 Chinese, 4 external; blockId names
// the block a group 1-4 stands for), what it is (a batch of a drug or a service), its unit price
// in 1/10000 yuan per `unit`, `num` in thousandths of `unit`, and the amount in fen.
struct BillLine {
  std::int64_t visitLineId = 0, blockId = 0;
  std::int64_t groupType = 0;
  Json usageInfo = Json::object();
  std::int64_t projectType = 1;
  std::optional<std::int64_t> goodsId, inventoryId, serviceId;
  std::string name, unit, groupCode, remark;
  std::int64_t price = 0, num = 0, amount = 0;
};
struct WrittenBill {
  std::int64_t id = 0;
  std::string code;
};
// Files the visit's open lines on its bill in the caller's transaction: lines already on a bill
// that is still 待收费 are updated there, new ones join the registration's 待收费 bill of the
// doctor station (made when there is none), and that bill's unpaid lines of the visit's
// blocks that are no longer among `lines` leave it. The bill written.
WrittenBill writeVisitBill(svc::Db& db, const Identity& who, std::int64_t registrationId,
                           std::int64_t patientId, const std::vector<BillLine>& lines);
// Whether the visit line is on a bill past 待收费 (or its line is): then it is no longer the
// doctor's to change.
bool billedPastPayment(svc::Db& db, std::int64_t visitLineId);
// Takes the visit lines off their bills (unpaid lines only; the caller checked) and recounts the
// bills' totals; groups left empty go.
void dropBillLines(svc::Db& db, const std::vector<std::int64_t>& visitLineIds);
// Books the caller's submitted (收费中) bill paid by the insurance in the caller's transaction, as
// the cashier's payment would with payment type 6 and no discount; a bill already paid by the
// insurance (its settlement revoked, settled again) is left as it is. The settled amount (medfee, in
// fen; nullopt when none was sent) must be what the bill still holds: its total when first settled,
// what was paid less what was refunded since when settled again. nullopt when done, else the
// refusal's message.
std::optional<std::string> settleChargeByInsurance(svc::Db& db, const Identity& who, std::int64_t chargeId,
                                                   std::optional<std::int64_t> medfee);

// The demo patient archives of the seeded institutions (seed/patients.json).
void seedPatients(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                  const std::map<std::string, std::int64_t>& storeIds);
// Adds n generated patient archives to the first institution of the first merchant (benchmark data).
void fillPatients(App& app, std::int64_t n);

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps patientsSchema();
SchemaSteps registrationsSchema();
SchemaSteps chargeSchema();
SchemaSteps cashierSchema();

}  // namespace business

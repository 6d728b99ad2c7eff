// The areas of the business server. Each area is one file exposing its routes function, which
// registers named handlers with their access rule (see route() in business.h); App::routes calls
// them from one table. Helpers more than one area needs are declared here too.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "business.h"
#include "fields.h"

namespace business {

void authRoutes(App& app, svc::Router& r);           // captchas, log-ins, logout, account changes
void rolesRoutes(App& app, svc::Router& r);          // roles, menu grants, the caller's menus and buttons
void organisationRoutes(App& app, svc::Router& r);   // the organisation tree
void institutionsRoutes(App& app, svc::Router& r);   // the merchant, its institutions, outpatient settings
void departmentsRoutes(App& app, svc::Router& r);    // departments of the institutions
void staffRoutes(App& app, svc::Router& r);          // staff, their lists, export and own settings
void partnersRoutes(App& app, svc::Router& r);       // suppliers and manufacturers
void servicesRoutes(App& app, svc::Router& r);       // the institution's service catalogue
void catalogueRoutes(App& app, svc::Router& r);      // platform and insurance catalogues, class tree
void dictRoutes(App& app, svc::Router& r);           // dictionaries and clinical catalogues
void filesRoutes(App& app, svc::Router& r);          // uploads, uploaded files, demo images
void goodsRoutes(App& app, svc::Router& r);          // drug and consumable records
void storesRoutes(App& app, svc::Router& r);         // pharmacies and warehouses
void inventoryRoutes(App& app, svc::Router& r);      // stock batches of the stores
void patientsRoutes(App& app, svc::Router& r);       // patient archives
void chsRoutes(App& app, svc::Router& r);            // insurance rule check, diagnoses, settlements
void registrationsRoutes(App& app, svc::Router& r);  // outpatient registrations and their queue
void chargeRoutes(App& app, svc::Router& r);         // the cashier's bills
void outpatientRoutes(App& app, svc::Router& r);     // the doctor station's visits and their history
void documentsRoutes(App& app, svc::Router& r);      // stock-in and stock-out documents, document numbers
void purchasingRoutes(App& app, svc::Router& r);     // purchase orders and their trace codes
void codetrustRoutes(App& app, svc::Router& r);      // the traceability link and its platform
void stockRoutes(App& app, svc::Router& r);          // current stock, warnings, price and expiry changes
void dispenseRoutes(App& app, svc::Router& r);       // the pharmacy's dispense records of paid bills
void openingRoutes(App& app, svc::Router& r);        // opening stock sheets and their audit
void transfersRoutes(App& app, svc::Router& r);      // transfers between stores and institutions
void stocktakesRoutes(App& app, svc::Router& r);     // stocktaking sheets and their profit and loss
void chronicRoutes(App& app, svc::Router& r);        // the chronic-disease drug service's calls
void cashierRoutes(App& app, svc::Router& r);        // the cashiers' takings and their settlement

// The finance classes of the medical services (the children of type FWS in the class tree), each
// with its project classes as children.
Json serviceClasses(App& app);

// Signs every link to a private upload (an identity card picture) in the record, so a page can show
// it without a token until the link expires; unsignFileLinks strips the signatures before storing.
void signFileLinks(const App& app, Json& record);
void unsignFileLinks(Json& record);

// One sheet of text cells as an .xlsx file.
std::string makeXlsx(const std::string& sheetName, const std::vector<std::vector<std::string>>& rows);

// The menu tree reduced to a grant: a granted node keeps its whole subtree, an ungranted parent
// stays only for its granted descendants.
Json grantMenuTree(const Json& nodes, const std::vector<std::int64_t>& grant);

// The button codes a granted menu tree carries: those of the pages (leaves) it holds, in the order
// of buttonPages ([[code, page], ...]).
Json buttonsOfMenu(const Json& granted, const Json& buttonPages);

// Drug records (goods.cpp). goodsRecord: the record of the caller's institution as the screens read
// it (nullopt when it is not theirs). setGoodsFields: sets top-level fields of that record and stamps
// it; false when it is not theirs. seedGoodsRecord: stores a demo record under a fixed drug code
// through the checks of the editor's save (a seed the checks refuse stops the seeding); its id.
std::optional<Json> goodsRecord(App& app, const Identity& who, std::int64_t id);
bool setGoodsFields(App& app, const Identity& who, std::int64_t id, const Json& fields);
// Files an enabled western-medicine record of the caller's institution from a traceability
// platform code's fields (physicName, prodName, productEntName, approvalNo, packageSpec, pkgUnitDesc,
// preparationsUnit, prepnAmount), without prices, in the caller's transaction; its id. For a
// package scanned in a store that has no record of its drug yet.
std::int64_t fileGoodsFromPlatform(svc::Db& db, const Identity& who, const Json& platform);
std::int64_t seedGoodsRecord(App& app, svc::Db& db, std::int64_t merchantId, std::int64_t storeId,
                             const std::string& projectCode, const Json& entry);

// Patient archives (patients.cpp): files the archive a registration carries inside the caller's
// transaction, a new one when it has no id, else the stored one of the caller's institution changed
// by the fields sent. The archive id, or the answer of the first failed check (nothing written).
std::variant<std::int64_t, Response> fileArchive(App& app, svc::Db& db, const Identity& who,
                                                 const Json& patient);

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
// insurance (its settlement revoked, settled again) is left as it is. nullopt when done, else the
// refusal's message.
std::optional<std::string> settleChargeByInsurance(svc::Db& db, const Identity& who, std::int64_t chargeId);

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
// A bound of a time-range filter: "YYYY-MM-DD HH:mm:ss" as it is, a plain "YYYY-MM-DD" as the
// start or (dayEnd) the end of its day, "" as no bound; nullopt for anything else.
std::optional<std::string> timeBound(const std::string& text, bool dayEnd);

}  // namespace business

// The inpatient areas: the wards with their rooms and beds, the stays in hospital (admissions) with
// their deposit accounts, and the stay's fee lines that later fees are booked as.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "business.h"
#include "rules.h"
#include "schema.h"

namespace business {

void wardsRoutes(App& app, svc::Router& r);       // wards, rooms and beds
void admissionsRoutes(App& app, svc::Router& r);  // stays in hospital, deposit accounts
// A stay's fees booked by hand, its fee views and its settlement (registered by admissionsRoutes).
void feesRoutes(App& app, svc::Router& r);

// The screens whose grant opens the writes: the ward page keeps wards, rooms and beds; the
// admission page registers stays and takes and refunds their deposits.
inline Rule wardPages() { return pages({"/inpatient-m/ward-beds"}); }
inline Rule admissionPages() { return pages({"/inpatient-m/admission"}); }

// A bed's state: 0 free, 1 taken by a stay. 占用 takes a free one, 腾空 frees a taken one
// (wards.cpp): the writes of the stations and the settlement bind these, conditional on the state
// they leave from, so of two stays after one bed one is refused.
inline constexpr std::int64_t kBedFree = 0, kBedTaken = 1;
const Lifecycle& bedLife();

// The settlement state machine's answer to "may this stay's money move now": every writer of a
// stay's fee lines and deposits asks it inside its own write transaction, so a seal that commits
// between a writer's checks and its write cannot be passed by (the writes are serialised). A stay
// sealed (2 待结算) or settled (3 已结算) refuses "该患者已封账，不能<verb>" or "该患者已结算，不能<verb>";
// a batch call names the patient before it ("张三：该患者已封账，不能处理"), so the whole batch is
// refused with the patient it met.
void refuseSealedStay(svc::Db& db, std::int64_t admissionId, const std::string& verb,
                      bool namePatient = false);

// A fee line's amount in fen: quantity in thousandths of the counted unit times the unit price in
// ten-thousandths of a yuan, rounded half up; nullopt when beyond what a line may hold.
std::optional<std::int64_t> feeLineFen(std::int64_t quantity, std::int64_t unitPrice);
// Refuses "记账金额过大" when the fee lines still charged to the stay (those just written in the
// caller's transaction included) sum beyond Fields::kMostTotalFen: the write rolls back whole.
// Called after each fee line a writer adds, so no sum of them can overflow.
void boundStayFees(svc::Db& db, std::int64_t admissionId);

// The local time `daysAgo` days before now at a clock time ("09:30:00"), as the seeds date their
// records.
std::string daysAgoAt(std::int64_t daysAgo, const char* clock);

// The demo hospital's wards, rooms, beds, stays, deposits and fee lines (seed/inpatient.json), in
// the seeding transaction, after the patients and the departments.
void seedInpatient(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                   const std::map<std::string, std::int64_t>& storeIds,
                   const std::map<std::string, std::int64_t>& deptIds);
// Adds generated stays with deposit records and fee lines to the first inpatient institution of
// the first merchant, with one generated ward serving its first department (benchmark data).
void fillInpatient(App& app, std::int64_t stays, std::int64_t records, std::int64_t feeLines);

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps wardsSchema();
SchemaSteps admissionsSchema();
SchemaSteps feeLinesSchema();
SchemaSteps feesSchema();

}  // namespace business

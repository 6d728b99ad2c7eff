// What the doctor station's files share (outpatient.cpp, outpatient_form.cpp,
// outpatient_records.cpp): the kinds of blocks, the refusal, the page's blocks as read, the stored
// visit and lines, the settings, and the writes of a save and a submit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "business.h"
#include "fields.h"
#include "front-desk/front_desk.h"
#include "rules.h"

namespace business::outpatient {

// Counts of visit lines are thousandths of their unit: a herb's 2.5 g is held exactly.
inline constexpr std::int64_t kCountScale = 1000;
// More of one thing than any prescription orders; keeps every product of counts and prices in range.
inline constexpr std::int64_t kMostCount = 1000000 * kCountScale;
inline constexpr std::int64_t kMostDays = 3650;
// An external row's typed 总价 for one time, in ten-thousandths of a yuan, stays below the bound of
// a unit price (Fields::kMaxPrice yuan).
inline constexpr std::int64_t kMostTypedPrice = static_cast<std::int64_t>(Fields::kMaxPrice) * 10000;
inline constexpr const char* kWindowClosed = "已超过处方可修改时间，不能修改处方";

// ---- the kinds of blocks (outpatient_form.cpp) ----

struct BlockKind {
  const char* name;     // visit_blocks.kind
  const char* section;  // the part of the visit that holds its list
  const char* list;
  const char* title;   // as the messages name it
  std::int64_t group;  // the bill's group type
  bool service;
};

// Five kinds of services, then four of prescriptions, in the order the page lists them.
extern const BlockKind kKinds[9];
const BlockKind* kindNamed(const std::string& name);
bool isKind(const BlockKind* k, const char* name);

// ---- reading what the page sends (outpatient_form.cpp) ----

bool blankValue(const Json& v);
// An optional id: absent, null or "" is none; anything but a positive whole number is refused.
std::optional<std::int64_t> optionalId(const Json& o, const char* name);
std::string text(const Json& o, const char* name);

// One line as sent, with what counts typed.
struct Line {
  std::optional<std::int64_t> id;
  std::int64_t projectType = 1;
  std::optional<std::int64_t> goodsId, inventoryId, serviceId;
  std::int64_t count = 0;
  std::string countUnit;
  std::int64_t days = 1;
  std::optional<std::int64_t> typedPrice;  // the external row's 总价 per time, 1/10000 yuan
  std::string groupCode, chsPayType;
  Json body;
};

struct Block {
  std::optional<std::int64_t> id;
  const BlockKind* kind = nullptr;
  std::optional<std::int64_t> pharmacyId;
  std::string subType, subTypeName;
  std::int64_t doseCount = 1;
  Json extendContent = Json::object();
  std::vector<Line> lines;
};

// The messages name a block by its position among the blocks of its kind (b) and a line by its
// position in the block (n), both from 1, as the page's own checks do.
std::string where(const BlockKind* k, std::size_t b, std::size_t n, const char* item = "行");
std::vector<Block> readBlocks(const Json& body);

// ---- what is stored (outpatient_records.cpp) ----

struct Visit {
  std::int64_t id = 0, registrationId = 0, patientId = 0, status = 0, registrationStatus = 0, doctorId = 0;
  std::string code, clinicTime;
};

std::optional<Visit> visitOf(svc::Db& db, const Identity& who, const std::string& column, std::int64_t id);
// A visit is written by its doctor alone (the one who received the patient): anyone else is
// refused, whatever the request names.
void checkDoctor(const Visit& v, const Identity& who);
// A visit open to the doctor's changes, or the refusal that says why not.
void checkOpen(const Visit& v);

struct StoredLine {
  std::int64_t id = 0, blockId = 0, status = 1, projectType = 1;
  std::optional<std::int64_t> goodsId, inventoryId, serviceId, typedPrice;
  std::int64_t count = 0, days = 1;
  std::string countUnit, groupCode;
  bool locked = false;  // not the doctor's to change any more
};

extern const char* const kLineColumns;
StoredLine storedLine(svc::Db& db, svc::Query& q);
const char* statusName(std::int64_t status);

struct Settings {
  std::optional<std::int64_t> modifyDays;  // prescriptions change within this many days of the visit
  bool shortStockAllowed = true;
};

Settings settingsOf(App& app, const Identity& who);
// 1 is the day of the visit only, 2 that day and the next, and so on.
bool withinModifyWindow(const Settings& s, const Visit& v);

// ---- the writes of a save and a submit (outpatient_records.cpp) ----

void deleteLines(svc::Db& db, const std::vector<std::int64_t>& ids);
void deleteBlock(svc::Db& db, std::int64_t id);
// The record part of the save: where the visit's doctor saw the patient, under which insurance,
// and the record.
void writeRecord(App& app, svc::Db& db, const Identity& who, const Visit& v, const Json& body);
// The blocks part: sent blocks are stored, changed or added; the doctor's blocks and lines not
// sent any more go (the page sends every block it shows). What a bill past 待收费 holds, or what a
// status other than 1 marks, stays as it is: sending it changed is refused.
void writeBlocks(App& app, svc::Db& db, const Identity& who, const Visit& v, const std::vector<Block>& sent,
                 bool windowOpen);

struct OpenLine {
  std::int64_t id = 0, blockId = 0, doseCount = 1;
  const BlockKind* kind = nullptr;
  Line line;
  Json extendContent;
};

std::vector<OpenLine> openLines(svc::Db& db, std::int64_t visitId);
// With short stock not allowed, every batch must hold, beside what is locked, all that the visit's
// open lines order of it.
void checkStock(svc::Db& db, const std::vector<OpenLine>& lines);
WrittenBill fileBill(App& app, svc::Db& db, const Identity& who, const Visit& v,
                     const std::vector<OpenLine>& lines);
// What a line of the visit amounts to, in fen: what its bill charges once it is on one, else its
// count (times the doses or times) at today's price; nullopt when its batch or service is gone.
std::optional<std::int64_t> orderedAmount(App& app, svc::Db& db, const Identity& who, const OpenLine& o);

}  // namespace business::outpatient

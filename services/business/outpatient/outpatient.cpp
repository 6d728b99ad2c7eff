// Outpatient area: the doctor station's visits and the patient's earlier visits.
//
// A visit begins when the doctor receives a 待诊 registration (reception): the visit is made in
// status 1 and the registration moves to 1 就诊中. The doctor saves (挂单) and submits (提交) the
// record with its blocks: five kinds of services and four of prescriptions, each block a list of
// lines. A line orders a batch of a drug or a service; it stays the doctor's to change while its
// status is 1 and no bill past 待收费 holds it. Submitting also files the open lines on the visit's
// bill (charge.cpp). Finishing (2) and reopening (1) move the visit and its registration together.
//
// The history pane (就诊轨迹) lists the visits of the open registration's patient in this
// institution, read from the registrations a doctor received (1 就诊中, 2 完成) with their visit
// when one is kept.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "ledger.h"
#include "outpatient/outpatient.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

constexpr std::size_t kTimeBytes = 32;
// Counts of visit lines are thousandths of their unit: a herb's 2.5 g is held exactly.
constexpr std::int64_t kCountScale = 1000;
// More of one thing than any prescription orders; keeps every product of counts and prices in range.
constexpr std::int64_t kMostCount = 1000000 * kCountScale;
constexpr std::int64_t kMostDays = 3650;

// "YYYY-MM-DD" or "YYYY-MM-DD HH:mm:ss" with digits where digits belong; "" is no bound. A date
// alone bounds from its first second (a start) or to its last (an end).
std::optional<std::string> timeBound(const std::string& s, bool end) {
  if (s.empty()) return s;
  const std::string full = s.size() == 10 ? s + (end ? " 23:59:59" : " 00:00:00") : s;
  if (full.size() != 19) return std::nullopt;
  for (std::size_t i = 0; i < full.size(); ++i) {
    const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '9';
    if (want == '9' ? (full[i] < '0' || full[i] > '9') : full[i] != want) return std::nullopt;
  }
  return full;
}

// The registrations that were visits, with what a history row shows: the visit's id and the
// diagnosis of its record when the visit is kept, else the registration's id and the symptoms
// written at registration (visits received before visits were kept).
const char* const kHistoryFrom =
    "FROM registrations r LEFT JOIN outpatient_visits v ON v.registration_id = r.id "
    "WHERE r.merchant_id = ?1 AND r.store_id = ?2 AND r.patient_id = ?3 AND r.id <> ?4 "
    "AND r.status IN (1, 2) "
    "AND (?5 = '' OR coalesce(v.clinic_time, r.clinic_time, r.created_at) >= ?5) "
    "AND (?6 = '' OR coalesce(v.clinic_time, r.clinic_time, r.created_at) <= ?6) ";

Response medicalRecordPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  const std::string start = f.text("startTime", nullptr, kTimeBytes, "时间格式不正确");
  const std::string end = f.text("endTime", nullptr, kTimeBytes, "时间格式不正确");
  if (auto e = f.error()) return *e;
  auto from = timeBound(start, false);
  auto to = timeBound(end, true);
  if (!from || !to) return badRequest("时间格式不正确");

  svc::Db& db = app.store().db();
  std::int64_t patientId = 0;
  {
    auto q =
        db.query("SELECT patient_id FROM registrations WHERE id = ? AND merchant_id = ? AND store_id = ?",
                 {registrationId, who.merchantId, who.storeId});
    if (!q.next()) return fail(404, "挂号记录不存在");
    patientId = q.integer(0);
  }
  std::vector<svc::Value> args = {who.merchantId, who.storeId, patientId, registrationId, *from, *to};
  std::int64_t total = 0;
  {
    auto q = db.query(std::string("SELECT count(*) ") + kHistoryFrom, args);
    q.next();
    total = q.integer(0);
  }
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  Json list = Json::array();
  auto q = db.query(
      std::string("SELECT coalesce(v.id, r.id), r.id, "
                  "coalesce(nullif(json_extract(v.case_content, '$.diagnosis'), ''), r.initial_diagnosis), "
                  "coalesce(v.clinic_time, r.clinic_time, r.created_at), r.code, r.status ") +
          kHistoryFrom +
          "ORDER BY coalesce(v.clinic_time, r.clinic_time, r.created_at) DESC, r.id DESC LIMIT ?7 OFFSET ?8",
      args);
  while (q.next())
    list.push_back(Json{{"id", q.integer(0)},
                        {"registrationId", q.integer(1)},
                        {"caseName", q.text(2)},
                        {"clinicTime", q.text(3)},
                        {"registrationCode", q.text(4)},
                        {"status", q.integer(5)}});
  return ok(svc::pageResult(std::move(list), total));
}

// ---- the kinds of blocks ----

struct BlockKind {
  const char* name;     // visit_blocks.kind
  const char* section;  // the part of the visit that holds its list
  const char* list;
  const char* title;   // as the messages name it
  std::int64_t group;  // the bill's group type
  bool service;
};

const BlockKind kKinds[] = {
    {"check", "medicalService", "checkItemList", "检查", 0, true},
    {"inspect", "medicalService", "inspectItemList", "检验", 0, true},
    {"treat", "medicalService", "treatItemList", "治疗", 0, true},
    {"operate", "medicalService", "operateItemList", "手术", 0, true},
    {"other", "medicalService", "otherItemList", "其他", 0, true},
    {"western", "outpatientPrescription", "prescriptionWesternList", "西药处方", 1, false},
    {"infusion", "outpatientPrescription", "prescriptionInfusionList", "输注处方", 2, false},
    {"chinese", "outpatientPrescription", "prescriptionChineseList", "中药处方", 3, false},
    {"external", "outpatientPrescription", "prescriptionExternalList", "外治处方", 4, false},
};

const BlockKind* kindNamed(const std::string& name) {
  for (const auto& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

bool isKind(const BlockKind* k, const char* name) { return std::string(k->name) == name; }

// ---- reading what the page sends ----

// A refusal found while reading or writing: thrown so the whole transaction rolls back.
struct Refused {
  Response answer;
};
[[noreturn]] void refuse(const std::string& message, int code = 400) { throw Refused{fail(code, message)}; }

bool blankValue(const Json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()); }

// An optional id: absent, null or "" is none; anything but a positive whole number is refused.
std::optional<std::int64_t> optionalId(const Json& o, const char* name) {
  if (!o.contains(name) || blankValue(o[name])) return std::nullopt;
  auto id = svc::asInt(o[name]);
  if (!id || *id <= 0) refuse("参数类型错误");
  return id;
}

// A count (a number or decimal text, at most three decimals) in thousandths; nullopt when it is
// absent, not a count, zero or beyond any prescription.
std::optional<std::int64_t> countOf(const Json& o, const char* name) {
  if (!o.contains(name) || blankValue(o[name])) return std::nullopt;
  auto tenThousandths = ledger::scaledPrice(o[name]);
  if (!tenThousandths || *tenThousandths % 10 != 0) return std::nullopt;
  const std::int64_t c = *tenThousandths / 10;
  if (c <= 0 || c > kMostCount) return std::nullopt;
  return c;
}

// A whole number of at least 1; nullopt when absent or blank, refused (by the caller's message)
// when it is anything else.
std::optional<std::int64_t> wholeOf(const Json& o, const char* name, std::int64_t most, bool& bad) {
  if (!o.contains(name) || blankValue(o[name])) return std::nullopt;
  auto n = svc::asInt(o[name]);
  if (!n || *n < 1 || *n > most) {
    bad = true;
    return std::nullopt;
  }
  return n;
}

std::string text(const Json& o, const char* name) {
  if (!o.is_object() || !o.contains(name)) return "";
  const Json& v = o[name];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  return "";
}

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
std::string where(const BlockKind* k, std::size_t b, std::size_t n, const char* item = "行") {
  if (k->service) return std::string("医疗服务-") + k->title + "第【" + std::to_string(n) + "】" + item;
  return std::string(k->title) + "(" + std::to_string(b) + ")第" + std::to_string(n) + item;
}

Line readLine(const BlockKind* k, const Json& v, std::size_t b, std::size_t n) {
  if (!v.is_object()) refuse("参数类型错误");
  Line l;
  l.id = optionalId(v, "id");
  const bool chinese = isKind(k, "chinese");
  const char* item = chinese ? "项" : "行";
  const std::string at = where(k, b, n, item);
  if (k->service) {
    l.projectType = 2;
  } else if (isKind(k, "external")) {
    const std::string type = text(v, "projectType");
    if (type != "1" && type != "2") refuse("请选择" + at + "的项目类型");
    l.projectType = type == "1" ? 1 : 2;
  }
  if (l.projectType == 2) {
    l.serviceId = optionalId(v, "projectId");
  } else {
    l.inventoryId = optionalId(v, "inventoryId");
    l.goodsId = optionalId(v, "projectId");
  }
  auto count = countOf(v, "count");
  const char* countName = k->service || isKind(k, "external") ? "【数量】" : "【总量】";
  bool bad = false;
  if (isKind(k, "infusion")) {
    if (text(v, "approach").empty()) refuse("请输入" + at + "【输注方式】");
    if (text(v, "frequency").empty()) refuse("请输入" + at + "【频次】");
    auto days = wholeOf(v, "days", kMostDays, bad);
    if (!days) refuse("请输入" + at + "【天数】");
    l.days = *days;
  }
  if (!count) refuse("请输入" + at + countName);
  l.count = *count;
  if (isKind(k, "external")) {
    auto price =
        v.contains("price") && !blankValue(v["price"]) ? ledger::scaledPrice(v["price"]) : std::nullopt;
    if (!price || *price <= 0) refuse("请输入" + at + "【总价】");
    l.typedPrice = price;
    auto days = wholeOf(v, "days", kMostDays, bad);
    if (!days) refuse("请输入" + at + "【次数】");
    l.days = *days;
  } else if (isKind(k, "western")) {
    // Days are the doctor's note here: the total is typed or computed on the page.
    if (auto days = wholeOf(v, "days", kMostDays, bad)) l.days = *days;
  }
  if (l.projectType == 2 ? !l.serviceId : !l.inventoryId)
    refuse("请选择" + at + (l.projectType == 2 ? "的项目" : "的药品"));
  l.countUnit = text(v, "countUnit");
  if (l.countUnit.empty() || l.countUnit.size() > 32) refuse("请选择" + at + "的单位");
  l.groupCode = text(v, "groupCode").substr(0, 32);
  l.chsPayType = text(v, "chsPayType").substr(0, 8);
  l.body = v;
  for (const char* drop : {"id", "status"}) l.body.erase(drop);
  return l;
}

Block readBlock(const BlockKind* k, const Json& v, std::size_t b) {
  if (!v.is_object()) refuse("参数类型错误");
  Block blk;
  blk.kind = k;
  blk.id = optionalId(v, "id");
  blk.pharmacyId = optionalId(v, "pharmacyId");
  blk.subType = text(v, "subType").substr(0, 32);
  blk.subTypeName = text(v, "subTypeName").substr(0, 64);
  if (isKind(k, "chinese")) {
    const Json ext = v.value("extendContent", Json::object());
    if (!ext.is_object()) refuse("参数类型错误");
    bool bad = false;
    auto doses = wholeOf(ext, "doseCount", 1000, bad);
    const std::string at = "中药处方(" + std::to_string(b) + ")";
    if (!doses) refuse("请输入" + at + "【剂数】");
    if (text(ext, "frequency").empty()) refuse("请输入" + at + "【频次】");
    blk.doseCount = *doses;
    blk.extendContent = ext;
    blk.extendContent["doseCount"] = *doses;
    if (!blk.pharmacyId) blk.pharmacyId = optionalId(ext, "pharmacyId");
  }
  const Json items = v.value("prescriptionItems", Json::array());
  if (!items.is_null() && !items.is_array()) refuse("参数类型错误");
  std::size_t n = 0;
  for (const auto& item : items.is_array() ? items : Json::array()) {
    ++n;
    // An infusion group without drugs arrives as its group fields alone: nothing to order.
    if (isKind(k, "infusion") && item.is_object() && blankValue(item.value("inventoryId", Json())) &&
        blankValue(item.value("projectId", Json())))
      continue;
    blk.lines.push_back(readLine(k, item, b, n));
  }
  return blk;
}

std::vector<Block> readBlocks(const Json& body) {
  std::vector<Block> out;
  for (const auto& k : kKinds) {
    if (!body.contains(k.section) || body[k.section].is_null()) continue;
    const Json& section = body[k.section];
    if (!section.is_object()) refuse("参数类型错误");
    if (!section.contains(k.list) || section[k.list].is_null()) continue;
    if (!section[k.list].is_array()) refuse("参数类型错误");
    std::size_t b = 0;
    for (const auto& v : section[k.list]) out.push_back(readBlock(&k, v, ++b));
  }
  return out;
}

// ---- what is stored ----

struct Visit {
  std::int64_t id = 0, registrationId = 0, patientId = 0, status = 0, registrationStatus = 0;
  std::string code, clinicTime;
};

std::optional<Visit> visitOf(svc::Db& db, const Identity& who, const std::string& column, std::int64_t id) {
  auto q = db.query(
      "SELECT v.id, v.registration_id, r.patient_id, v.status, r.status, v.code, v.clinic_time "
      "FROM outpatient_visits v JOIN registrations r ON r.id = v.registration_id "
      "WHERE v." +
          column + " = ? AND v.merchant_id = ? AND v.store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  return Visit{q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4), q.text(5), q.text(6)};
}

// A visit open to the doctor's changes, or the refusal that says why not.
void checkOpen(const Visit& v) {
  if (v.registrationStatus == 3) refuse("该患者已退号");
  if (v.status == 2) refuse("该就诊已完成，请先修改");
}

struct StoredLine {
  std::int64_t id = 0, blockId = 0, status = 1, projectType = 1;
  std::optional<std::int64_t> goodsId, inventoryId, serviceId, typedPrice;
  std::int64_t count = 0, days = 1;
  std::string countUnit, groupCode;
  bool locked = false;  // not the doctor's to change any more
};

struct StoredBlock {
  std::int64_t id = 0, status = 1, doseCount = 1;
  const BlockKind* kind = nullptr;
  std::vector<StoredLine> lines;
  bool locked() const {
    if (status != 1) return true;
    return std::any_of(lines.begin(), lines.end(), [](const StoredLine& l) { return l.locked; });
  }
};

std::optional<std::int64_t> optionalColumn(svc::Query& q, int col) {
  return q.isNull(col) ? std::nullopt : std::optional<std::int64_t>(q.integer(col));
}

const char* const kLineColumns =
    "l.id, l.block_id, l.status, l.project_type, l.goods_id, l.inventory_id, l.service_id, l.typed_price, "
    "l.count, l.days, l.count_unit, l.group_code ";

StoredLine storedLine(svc::Db& db, svc::Query& q) {
  StoredLine l;
  l.id = q.integer(0);
  l.blockId = q.integer(1);
  l.status = q.integer(2);
  l.projectType = q.integer(3);
  l.goodsId = optionalColumn(q, 4);
  l.inventoryId = optionalColumn(q, 5);
  l.serviceId = optionalColumn(q, 6);
  l.typedPrice = optionalColumn(q, 7);
  l.count = q.integer(8);
  l.days = q.integer(9);
  l.countUnit = q.text(10);
  l.groupCode = q.text(11);
  l.locked = l.status != 1 || billedPastPayment(db, l.id);
  return l;
}

std::map<std::int64_t, StoredBlock> storedBlocks(svc::Db& db, std::int64_t visitId) {
  std::map<std::int64_t, StoredBlock> out;
  {
    auto q = db.query("SELECT id, kind, status, dose_count FROM visit_blocks WHERE visit_id = ?", {visitId});
    while (q.next()) {
      StoredBlock b;
      b.id = q.integer(0);
      b.kind = kindNamed(q.text(1));
      b.status = q.integer(2);
      b.doseCount = q.integer(3);
      out[b.id] = b;
    }
  }
  std::vector<StoredLine> lines;
  {
    auto q = db.query(std::string("SELECT ") + kLineColumns +
                          "FROM visit_lines l JOIN visit_blocks b ON b.id = l.block_id WHERE b.visit_id = ? "
                          "ORDER BY l.position, l.id",
                      {visitId});
    while (q.next()) lines.push_back(storedLine(db, q));
  }
  for (auto& l : lines) {
    StoredBlock& b = out[l.blockId];
    // A block the cashier closed or charged as a whole holds its lines with it.
    l.locked = l.locked || b.status != 1;
    b.lines.push_back(l);
  }
  return out;
}

// Whether a sent line orders what the stored one does (the fields the bill and the stock count).
bool sameOrder(const Line& s, const StoredLine& t) {
  return s.projectType == t.projectType && s.inventoryId == t.inventoryId && s.serviceId == t.serviceId &&
         (!s.goodsId || s.goodsId == t.goodsId) && s.count == t.count && s.countUnit == t.countUnit &&
         s.days == t.days && s.typedPrice == t.typedPrice && s.groupCode == t.groupCode;
}

const char* statusName(std::int64_t status) {
  switch (status) {
    case 2:
      return "已收费";
    case 3:
      return "已退费";
    case 4:
      return "已关闭";
    case 0:
      return "已退单";
    default:
      return "已收费";
  }
}

// ---- the institution's outpatient settings ----

struct Settings {
  std::optional<std::int64_t> modifyDays;  // prescriptions change within this many days of the visit
  bool shortStockAllowed = true;
};

Settings settingsOf(App& app, const Identity& who) {
  Settings s;
  Json list = app.docs().list("outpatientSetting", who.storeScope());
  if (list.empty() || !list[0].is_object()) return s;
  const Json& row = list[0];
  if (row.contains("prescriptionModifyTimeScope"))
    if (auto d = svc::asInt(row["prescriptionModifyTimeScope"]); d && *d >= 1) s.modifyDays = d;
  if (row.contains("prescriptionInventoryNotEnough") && row["prescriptionInventoryNotEnough"].is_boolean())
    s.shortStockAllowed = row["prescriptionInventoryNotEnough"].get<bool>();
  return s;
}

// Days since the civil epoch of a "YYYY-MM-DD..." text (the proleptic Gregorian calendar).
std::int64_t dayNumber(const std::string& t) {
  std::int64_t y = std::stoll(t.substr(0, 4)), m = std::stoll(t.substr(5, 2)), d = std::stoll(t.substr(8, 2));
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// 1 is the day of the visit only, 2 that day and the next, and so on.
bool withinModifyWindow(const Settings& s, const Visit& v) {
  if (!s.modifyDays || v.clinicTime.size() < 10) return true;
  return dayNumber(nowText()) - dayNumber(v.clinicTime) < *s.modifyDays;
}

constexpr const char* kWindowClosed = "已超过处方可修改时间，不能修改处方";

// ---- the batch or service a line orders ----

struct Priced {
  std::string name;
  std::int64_t price = 0;  // 1/10000 yuan per count unit
  std::int64_t goodsId = 0;
};

// The batch of the caller's institution a drug line orders, priced in the line's unit: the retail
// price per sale unit, the split price per smallest unit (only for a drug that may be split), the
// retail price of the packs in a big package.
Priced pricedBatch(svc::Db& db, const Identity& who, const Line& l, const std::string& at) {
  auto held = ledger::holdingOf(db, *l.inventoryId);
  if (!held || held->merchantId != who.merchantId || held->storeId != who.storeId)
    refuse(at + "的药品批次不存在");
  if (l.goodsId && *l.goodsId != held->goodsId) refuse(at + "的药品与批次不符");
  auto q = db.query(
      "SELECT b.retail_price, b.split_price, g.split FROM inventory_batch b JOIN goods g ON g.id = "
      "b.goods_id "
      "WHERE b.id = ?",
      {*l.inventoryId});
  q.next();
  const std::int64_t retail = q.integer(0), split = q.integer(1);
  const bool splittable = q.integer(2) == 1;
  const ledger::Units& u = held->units;
  Priced p{held->drugName, 0, held->goodsId};
  if (l.countUnit == u.unit)
    p.price = retail;
  else if (l.countUnit == u.minUnit && splittable)
    p.price = split;
  else if (!u.maxUnit.empty() && l.countUnit == u.maxUnit)
    p.price = retail * u.maxConversion;
  else
    refuse(held->drugName + "不能按" + l.countUnit + "开具");
  return p;
}

// A service of the caller's institution, priced by its unit price, or by its separate retail
// price when the line counts in the separate retail unit.
Priced pricedService(App& app, const Identity& who, const Line& l, const std::string& at) {
  auto s = app.docs().get("medicalService", who.storeScope(), *l.serviceId);
  if (!s) refuse(at + "的医疗服务项目不存在");
  Priced p{textOf(*s, "projectName"), 0, 0};
  const Json separate = s->value("isSeparate", Json());
  const bool bySeparate = (separate == true || svc::asInt(separate) == 1) &&
                          l.countUnit == textOf(*s, "retailUnit") && s->contains("separateRetailPrice");
  auto price = ledger::scaledPrice(bySeparate ? (*s)["separateRetailPrice"] : s->value("price", Json(0)));
  p.price = price.value_or(0);
  return p;
}

Priced priced(App& app, svc::Db& db, const Identity& who, const Line& l, const std::string& at) {
  return l.projectType == 1 ? pricedBatch(db, who, l, at) : pricedService(app, who, l, at);
}

std::int64_t roundedDivision(__int128 n, __int128 d) { return static_cast<std::int64_t>((n + d / 2) / d); }

// ---- the write of a save ----

Json lineBody(const Line& l, const Priced& p) {
  Json b = l.body;
  if (l.projectType == 1) b["projectId"] = p.goodsId;
  b["projectType"] = l.projectType;
  return b;
}

void insertLine(svc::Db& db, std::int64_t blockId, std::int64_t position, const Line& l, const Priced& p,
                const std::string& now) {
  db.run(
      "INSERT INTO visit_lines (block_id, position, status, project_type, goods_id, inventory_id, "
      "service_id, "
      "count, count_unit, days, typed_price, group_code, chs_pay_type, body, created_at, updated_at) "
      "VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {blockId, position, l.projectType, l.projectType == 1 ? svc::Value(p.goodsId) : svc::Value(nullptr),
       l.inventoryId ? svc::Value(*l.inventoryId) : svc::Value(nullptr),
       l.serviceId ? svc::Value(*l.serviceId) : svc::Value(nullptr), l.count, l.countUnit, l.days,
       l.typedPrice ? svc::Value(*l.typedPrice) : svc::Value(nullptr), l.groupCode, l.chsPayType,
       lineBody(l, p).dump(), now, now});
}

void updateLine(svc::Db& db, std::int64_t id, std::int64_t position, const Line& l, const Priced& p,
                const std::string& now) {
  db.run(
      "UPDATE visit_lines SET position = ?, project_type = ?, goods_id = ?, inventory_id = ?, service_id = "
      "?, "
      "count = ?, count_unit = ?, days = ?, typed_price = ?, group_code = ?, chs_pay_type = ?, body = ?, "
      "updated_at = ? WHERE id = ?",
      {position, l.projectType, l.projectType == 1 ? svc::Value(p.goodsId) : svc::Value(nullptr),
       l.inventoryId ? svc::Value(*l.inventoryId) : svc::Value(nullptr),
       l.serviceId ? svc::Value(*l.serviceId) : svc::Value(nullptr), l.count, l.countUnit, l.days,
       l.typedPrice ? svc::Value(*l.typedPrice) : svc::Value(nullptr), l.groupCode, l.chsPayType,
       lineBody(l, p).dump(), now, id});
}

void deleteLines(svc::Db& db, const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return;
  dropBillLines(db, ids);
  for (auto id : ids) db.run("DELETE FROM visit_lines WHERE id = ?", {id});
}

void deleteBlock(svc::Db& db, std::int64_t id) {
  std::vector<std::int64_t> lines;
  {
    auto q = db.query("SELECT id FROM visit_lines WHERE block_id = ?", {id});
    while (q.next()) lines.push_back(q.integer(0));
  }
  deleteLines(db, lines);
  db.run(
      "DELETE FROM charge_groups WHERE visit_block_id = ? AND NOT EXISTS "
      "(SELECT 1 FROM charge_lines c WHERE c.group_id = charge_groups.id)",
      {id});
  db.run("UPDATE charge_groups SET visit_block_id = NULL WHERE visit_block_id = ?", {id});
  db.run("DELETE FROM visit_blocks WHERE id = ?", {id});
}

// The record part of the save: who saw the patient where, under which insurance, and the record.
void writeRecord(App& app, svc::Db& db, const Identity& who, const Visit& v, const Json& body) {
  const Json rec = body.value("medicalRecord", Json::object());
  if (!rec.is_object()) refuse("参数类型错误");
  auto doctorId = optionalId(rec, "doctorId");
  if (!doctorId) refuse("请选择门诊医生");
  {
    auto q = db.query(
        "SELECT 1 FROM users u JOIN user_stores us ON us.user_id = u.id "
        "WHERE u.id = ? AND u.merchant_id = ? AND us.store_id = ?",
        {*doctorId, who.merchantId, who.storeId});
    if (!q.next()) refuse("门诊医生不属于当前机构");
  }
  auto departmentId = optionalId(rec, "departmentId");
  if (departmentId && !app.docs().get("department", who.storeScope(), *departmentId))
    refuse("科室不属于当前机构");
  const Json content = rec.value("caseContent", Json::object());
  if (!content.is_null() && !content.is_object()) refuse("参数类型错误");
  const Json c = content.is_object() ? content : Json::object();
  const std::int64_t caseType = svc::asInt(rec.value("caseType", Json(1))).value_or(0);
  if (caseType != 1 && caseType != 2) refuse("病历类型不正确");
  if (text(c, "chiefComplaint").empty()) refuse("请输入门诊病历【主诉】");
  if (caseType == 2 && text(c, "chineseExamination").empty()) refuse("请输入门诊病历【望闻问切】");
  if (text(c, "diagnosis").empty()) refuse("请输入门诊病历【诊断】");
  const Json visitStatus = rec.value("visitStatus", Json(1));
  const std::int64_t vs = blankValue(visitStatus) ? 1 : svc::asInt(visitStatus).value_or(0);
  if (vs != 1 && vs != 2) refuse("初(复)诊格式不正确");
  const std::string advice =
      text(rec, "doctorAdvice").empty() ? text(body, "doctorAdvice") : text(rec, "doctorAdvice");
  if (advice.size() > Fields::kTextBytes) refuse("医嘱内容过长");
  db.run(
      "UPDATE outpatient_visits SET doctor_id = ?, department_id = ?, case_type = ?, visit_status = ?, "
      "insurance_type = ?, insurance_type_name = ?, case_content = ?, doctor_advice = ?, updated_at = ? "
      "WHERE id = ?",
      {*doctorId, departmentId ? svc::Value(*departmentId) : svc::Value(nullptr), caseType, vs,
       text(rec, "insuranceType").substr(0, 32), text(rec, "insuranceTypeName").substr(0, 64), c.dump(),
       advice, nowText(), v.id});
}

// The blocks part: sent blocks are stored, changed or added; the doctor's blocks and lines not
// sent any more go (the page sends every block it shows). What a bill past 待收费 holds, or what a
// status other than 1 marks, stays as it is: sending it changed is refused.
void writeBlocks(App& app, svc::Db& db, const Identity& who, const Visit& v, const std::vector<Block>& sent,
                 bool windowOpen) {
  auto stored = storedBlocks(db, v.id);
  std::set<std::int64_t> keptBlocks;
  std::map<std::string, std::int64_t> positions;
  const std::string now = nowText();
  std::map<std::string, std::size_t> ordinal;
  for (const Block& b : sent) {
    const std::size_t bNo = ++ordinal[b.kind->name];
    const bool prescription = !b.kind->service;
    const std::int64_t position = ++positions[b.kind->name];
    StoredBlock* old = nullptr;
    if (b.id) {
      auto it = stored.find(*b.id);
      if (it == stored.end() || it->second.kind != b.kind) refuse("处方不存在或已删除");
      old = &it->second;
      if (!keptBlocks.insert(*b.id).second) refuse("处方重复提交");
    }
    const bool blockOpen = !old || old->status == 1;
    std::map<std::int64_t, const StoredLine*> oldLines;
    if (old)
      for (const auto& l : old->lines) oldLines[l.id] = &l;
    if (old && old->locked() && isKind(b.kind, "chinese") && old->doseCount != b.doseCount)
      refuse("中药处方(" + std::to_string(bNo) + ")已收费，不能修改剂数");
    // Changes are checked before anything of the block is written.
    bool changed = !old || (isKind(b.kind, "chinese") && old->doseCount != b.doseCount);
    std::set<std::int64_t> sentIds;
    std::size_t n = 0;
    for (const Line& l : b.lines) {
      ++n;
      const std::string at = where(b.kind, bNo, n, isKind(b.kind, "chinese") ? "项" : "行");
      if (!l.id) {
        if (!blockOpen) refuse(at + "所在处方" + statusName(old->status) + "，不能添加");
        changed = true;
        continue;
      }
      auto it = oldLines.find(*l.id);
      if (it == oldLines.end()) refuse(at + "不存在或已删除");
      if (!sentIds.insert(*l.id).second) refuse(at + "重复提交");
      const StoredLine& t = *it->second;
      const bool same = sameOrder(l, t);
      if (t.locked && !same) refuse(at + statusName(t.status == 1 ? 2 : t.status) + "，不能修改");
      changed = changed || !same;
    }
    std::vector<std::int64_t> gone;
    if (old)
      for (const auto& t : old->lines) {
        if (sentIds.count(t.id) || t.locked) continue;
        gone.push_back(t.id);
      }
    changed = changed || !gone.empty();
    if (prescription && changed && !windowOpen) refuse(kWindowClosed);

    std::int64_t blockId = 0;
    if (!old) {
      db.run(
          "INSERT INTO visit_blocks (visit_id, kind, position, status, pharmacy_id, sub_type, sub_type_name, "
          "dose_count, extend_content, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)",
          {v.id, std::string(b.kind->name), position,
           b.pharmacyId ? svc::Value(*b.pharmacyId) : svc::Value(nullptr), b.subType, b.subTypeName,
           b.doseCount, b.extendContent.dump(), now, now});
      blockId = db.lastInsertId();
    } else {
      blockId = old->id;
      if (blockOpen)
        db.run(
            "UPDATE visit_blocks SET position = ?, pharmacy_id = ?, sub_type = ?, sub_type_name = ?, "
            "dose_count = ?, extend_content = ?, updated_at = ? WHERE id = ?",
            {position, b.pharmacyId ? svc::Value(*b.pharmacyId) : svc::Value(nullptr), b.subType,
             b.subTypeName, b.doseCount, b.extendContent.dump(), now, blockId});
    }
    deleteLines(db, gone);
    n = 0;
    for (const Line& l : b.lines) {
      ++n;
      const std::string at = where(b.kind, bNo, n, isKind(b.kind, "chinese") ? "项" : "行");
      if (l.id && oldLines.at(*l.id)->locked) continue;
      const Priced p = priced(app, db, who, l, at);
      if (l.id)
        updateLine(db, *l.id, static_cast<std::int64_t>(n), l, p, now);
      else
        insertLine(db, blockId, static_cast<std::int64_t>(n), l, p, now);
    }
  }
  for (auto& [id, b] : stored) {
    if (keptBlocks.count(id)) continue;
    if (b.locked()) continue;  // what the cashier holds stays with the visit
    if (!b.kind->service && !windowOpen) refuse(kWindowClosed);
    deleteBlock(db, id);
  }
}

// ---- the submit: stock, and the bill ----

struct OpenLine {
  std::int64_t id = 0, blockId = 0, doseCount = 1;
  const BlockKind* kind = nullptr;
  Line line;
  Json extendContent;
};

std::vector<OpenLine> openLines(svc::Db& db, std::int64_t visitId) {
  std::vector<OpenLine> out;
  auto q = db.query(
      "SELECT l.id, l.block_id, b.kind, b.dose_count, b.extend_content, l.project_type, l.goods_id, "
      "l.inventory_id, l.service_id, l.count, l.count_unit, l.days, l.typed_price, l.group_code, l.body "
      "FROM visit_lines l JOIN visit_blocks b ON b.id = l.block_id "
      "WHERE b.visit_id = ? AND b.status = 1 AND l.status = 1 ORDER BY b.kind, b.position, l.position, l.id",
      {visitId});
  while (q.next()) {
    OpenLine o;
    o.id = q.integer(0);
    o.blockId = q.integer(1);
    o.kind = kindNamed(q.text(2));
    o.doseCount = q.integer(3);
    o.extendContent = Json::parse(q.text(4), nullptr, false);
    if (!o.extendContent.is_object()) o.extendContent = Json::object();
    o.line.projectType = q.integer(5);
    o.line.goodsId = optionalColumn(q, 6);
    o.line.inventoryId = optionalColumn(q, 7);
    o.line.serviceId = optionalColumn(q, 8);
    o.line.count = q.integer(9);
    o.line.countUnit = q.text(10);
    o.line.days = q.integer(11);
    o.line.typedPrice = optionalColumn(q, 12);
    o.line.groupCode = q.text(13);
    o.line.body = Json::parse(q.text(14), nullptr, false);
    out.push_back(std::move(o));
  }
  std::erase_if(out, [&](const OpenLine& o) { return billedPastPayment(db, o.id); });
  return out;
}

// The total count a line orders, in thousandths of its unit: a Chinese herb per dose times the
// doses, an external row per time times the times.
std::int64_t totalCount(const OpenLine& o) {
  if (isKind(o.kind, "chinese")) return o.line.count * o.doseCount;
  if (isKind(o.kind, "external")) return o.line.count * o.line.days;
  return o.line.count;
}

// With short stock not allowed, every batch must hold, beside what is locked, all that the visit's
// open lines order of it.
void checkStock(svc::Db& db, const std::vector<OpenLine>& lines) {
  std::map<std::int64_t, std::int64_t> wanted;  // batch -> base quantity
  for (const auto& o : lines) {
    if (o.line.projectType != 1 || !o.line.inventoryId) continue;
    auto held = ledger::holdingOf(db, *o.line.inventoryId);
    if (!held) continue;
    auto per = ledger::perUnit(held->units, o.line.countUnit);
    if (!per) continue;
    wanted[*o.line.inventoryId] += roundedDivision(static_cast<__int128>(totalCount(o)) * *per, kCountScale);
  }
  for (const auto& [batch, base] : wanted) {
    auto held = ledger::holdingOf(db, batch);
    const std::int64_t available = std::max<std::int64_t>(0, held->available());
    if (base > available)
      refuse(held->drugName + " 批号 " + held->batchNo + " 库存不足，剩余可用 " +
             ledger::quantityText(held->units, available));
  }
}

// The Chinese usage the bill's group carries: what the page calls usageInfo, from the block's
// extendContent.
Json usageOf(const OpenLine& o) {
  Json u = Json::object();
  for (const char* k : {"frequency", "frequencyValue", "requirement", "remark", "herbForm", "pharmacyId"})
    if (o.extendContent.contains(k)) u[k] = o.extendContent[k];
  u["doseCount"] = o.doseCount;
  return u;
}

WrittenBill fileBill(App& app, svc::Db& db, const Identity& who, const Visit& v,
                     const std::vector<OpenLine>& lines) {
  std::vector<BillLine> bill;
  for (const auto& o : lines) {
    const Priced p = priced(app, db, who, o.line, "处方");
    BillLine b;
    b.visitLineId = o.id;
    b.blockId = o.blockId;
    b.groupType = o.kind->group;
    if (isKind(o.kind, "chinese")) b.usageInfo = usageOf(o);
    b.projectType = o.line.projectType;
    if (o.line.projectType == 1) {
      b.goodsId = p.goodsId;
      b.inventoryId = o.line.inventoryId;
    } else {
      b.serviceId = o.line.serviceId;
    }
    b.name = p.name;
    b.unit = o.line.countUnit;
    b.groupCode = o.line.groupCode;
    b.remark = text(o.line.body, "remark").substr(0, 200);
    b.num = totalCount(o);
    if (o.line.typedPrice) {
      // The external row's 总价 is what the doctor typed for one time: it is charged as typed, and
      // the unit price shown is that total over the row's count.
      b.amount = roundedDivision(static_cast<__int128>(*o.line.typedPrice) * o.line.days, 100);
      b.price = roundedDivision(static_cast<__int128>(*o.line.typedPrice) * kCountScale, o.line.count);
    } else {
      b.price = p.price;
      b.amount =
          roundedDivision(static_cast<__int128>(p.price) * b.num, static_cast<__int128>(kCountScale) * 100);
    }
    bill.push_back(std::move(b));
  }
  return writeVisitBill(db, who, v.registrationId, v.patientId, bill);
}

// ---- the handlers ----

Response receiveOutpatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  if (auto e = f.error()) return *e;
  std::int64_t visitId = 0;
  try {
    app.store().write([&](svc::Db& db) {
      auto was = moveRegistration(db, who, registrationId, {0}, 1);
      if (!was) refuse("挂号记录不存在", 404);
      if (*was == 3) refuse("该患者已退号");
      if (*was != 0) refuse("该患者已接诊");
      const std::string now = nowText();
      auto q = db.query("SELECT doctor_id, department_id, visit_status FROM registrations WHERE id = ?",
                        {registrationId});
      q.next();
      db.run(
          "INSERT INTO outpatient_visits (merchant_id, store_id, registration_id, code, status, clinic_time, "
          "doctor_id, department_id, visit_status, created_by, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)",
          {who.merchantId, who.storeId, registrationId, issueVisitCode(db, "outpatient", "MZ"), now,
           q.integer(0), q.isNull(1) ? svc::Value(nullptr) : svc::Value(q.integer(1)), q.integer(2),
           who.userId, now, now});
      visitId = db.lastInsertId();
    });
  } catch (const Refused& r) {
    return r.answer;
  }
  return ok(Json{{"id", visitId}}, "接诊成功");
}

Json lineAnswer(svc::Db& db, svc::Query& q) {
  Json line = Json::parse(q.text(13), nullptr, false);
  if (!line.is_object()) line = Json::object();
  const std::int64_t type = q.integer(3);
  line["id"] = q.integer(0);
  line["status"] = q.integer(2);
  line["projectType"] = type;
  line["count"] = q.integer(8) % kCountScale == 0 ? Json(q.integer(8) / kCountScale)
                                                  : Json(static_cast<double>(q.integer(8)) / kCountScale);
  line["countUnit"] = q.text(10);
  line["groupCode"] = q.text(11);
  line["chsPayType"] = q.text(12);
  if (type == 1) {
    line["projectId"] = q.integer(4);
    line["inventoryId"] = q.integer(5);
    // The prices shown are the batch's own, whatever the page had when it added the line.
    auto b = db.query("SELECT retail_price, split_price FROM inventory_batch WHERE id = ?", {q.integer(5)});
    if (b.next()) {
      line["retailPrice"] = ledger::priceJson(b.integer(0));
      line["splitPrice"] = ledger::priceJson(b.integer(1));
    }
  } else {
    line["projectId"] = q.integer(6);
  }
  return line;
}

Response outpatientInfo(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  if (auto e = f.error()) return *e;
  svc::Db& db = app.store().db();
  auto v = visitOf(db, who, "registration_id", registrationId);
  if (!v) return fail(404, "未找到就诊记录");
  auto q = db.query(
      "SELECT v.case_type, v.case_content, v.doctor_advice, v.visit_status, v.insurance_type, "
      "v.insurance_type_name, v.doctor_id, coalesce(json_extract(u.profile, '$.userName'), u.real_name), "
      "v.department_id, json_extract(d.body, '$.departmentName') FROM outpatient_visits v "
      "LEFT JOIN users u ON u.id = v.doctor_id "
      "LEFT JOIN docs d ON d.id = v.department_id AND d.kind = 'department' WHERE v.id = ?",
      {v->id});
  q.next();
  Json content = Json::parse(q.text(1), nullptr, false);
  Json record = {{"caseType", q.integer(0)},
                 {"caseContent", content.is_object() ? content : Json::object()},
                 {"doctorAdvice", q.text(2)},
                 {"visitStatus", q.integer(3)},
                 {"insuranceType", q.text(4)},
                 {"insuranceTypeName", q.text(5)},
                 {"doctorId", q.isNull(6) ? Json(nullptr) : Json(q.integer(6))},
                 {"doctorName", q.text(7)},
                 {"departmentId", q.isNull(8) ? Json(nullptr) : Json(q.integer(8))},
                 {"departmentName", q.text(9)}};
  Json answer = {{"id", v->id},
                 {"code", v->code},
                 {"clinicTime", v->clinicTime},
                 {"status", v->status},
                 {"registrationId", v->registrationId},
                 {"medicalRecord", record},
                 {"medicalService", Json::object()},
                 {"outpatientPrescription", Json::object()}};
  for (const auto& k : kKinds) answer[k.section][k.list] = Json::array();
  // Where each block sits in the answer: its kind and its index in the kind's list.
  std::map<std::int64_t, std::pair<const BlockKind*, std::size_t>> blocks;
  {
    auto b = db.query(
        "SELECT id, kind, status, pharmacy_id, sub_type, sub_type_name, dose_count, extend_content "
        "FROM visit_blocks WHERE visit_id = ? ORDER BY position, id",
        {v->id});
    while (b.next()) {
      const BlockKind* k = kindNamed(b.text(1));
      if (!k) continue;
      Json block = {{"id", b.integer(0)}, {"status", b.integer(2)}, {"prescriptionItems", Json::array()}};
      if (!k->service) block["pharmacyId"] = b.isNull(3) ? Json(nullptr) : Json(b.integer(3));
      if (isKind(k, "western") || isKind(k, "infusion")) {
        block["subType"] = b.text(4);
        block["subTypeName"] = b.text(5);
      }
      if (isKind(k, "chinese")) {
        Json ext = Json::parse(b.text(7), nullptr, false);
        block["extendContent"] = ext.is_object() ? ext : Json::object();
        block["extendContent"]["doseCount"] = b.integer(6);
      }
      Json& list = answer[k->section][k->list];
      blocks[b.integer(0)] = {k, list.size()};
      list.push_back(std::move(block));
    }
  }
  auto l = db.query(
      std::string("SELECT l.id, l.block_id, l.status, l.project_type, l.goods_id, l.inventory_id, "
                  "l.service_id, l.typed_price, l.count, l.days, l.count_unit, l.group_code, "
                  "l.chs_pay_type, l.body FROM visit_lines l JOIN visit_blocks b ON b.id = l.block_id "
                  "WHERE b.visit_id = ? ORDER BY l.position, l.id"),
      {v->id});
  while (l.next()) {
    auto it = blocks.find(l.integer(1));
    if (it == blocks.end()) continue;
    const BlockKind* k = it->second.first;
    answer[k->section][k->list][it->second.second]["prescriptionItems"].push_back(lineAnswer(db, l));
  }
  auto c =
      db.query("SELECT id FROM charges WHERE registration_id = ? AND source = 1 ORDER BY id DESC LIMIT 1",
               {v->registrationId});
  answer["chargeId"] = c.next() ? Json(c.integer(0)) : Json(nullptr);
  return ok(answer);
}

// The patient header of the dispensing page: the registration's patient, and where, by whom and
// when they were seen with the record the doctor wrote. A registration the doctor never received
// (the cashier's quick one) answers its own department, doctor and time with an empty record.
Response medicalRecordInfo(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  if (auto e = f.error()) return *e;
  auto q = app.store().db().query(
      "SELECT p.name, p.gender, p.birthday, p.mobile, CASE WHEN p.birthday = '' THEN NULL ELSE "
      "strftime('%Y', 'now', 'localtime') - strftime('%Y', p.birthday) "
      "- (strftime('%m-%d', 'now', 'localtime') < strftime('%m-%d', p.birthday)) END, "
      "coalesce(v.clinic_time, r.clinic_time, r.created_at), "
      "coalesce(json_extract(u.profile, '$.userName'), u.real_name, ''), "
      "coalesce(json_extract(d.body, '$.departmentName'), ''), coalesce(v.case_content, '{}') "
      "FROM registrations r JOIN patients p ON p.id = r.patient_id "
      "LEFT JOIN outpatient_visits v ON v.registration_id = r.id "
      "LEFT JOIN users u ON u.id = coalesce(v.doctor_id, r.doctor_id) "
      "LEFT JOIN docs d ON d.id = coalesce(v.department_id, r.department_id) AND d.kind = 'department' "
      "WHERE r.id = ? AND r.merchant_id = ? AND r.store_id = ?",
      {registrationId, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "挂号记录不存在");
  const Json stored = Json::parse(q.text(8), nullptr, false);
  Json content = Json::object();
  for (const char* k : {"chiefComplaint", "presentHistory", "pastHistory", "personalHistory", "familyHistory",
                        "physicalExamination", "auxiliaryExamination", "diagnosis"})
    content[k] = stored.is_object() ? textOf(stored, k) : "";
  return ok(Json{{"registrationId", registrationId},
                 {"patientName", q.text(0)},
                 {"gender", q.isNull(1) ? Json(nullptr) : Json(q.integer(1))},
                 {"genderName", q.isNull(1) ? "" : (q.integer(1) == 1 ? "男" : "女")},
                 {"birthday", q.text(2)},
                 {"mobile", q.text(3)},
                 {"age", q.isNull(4) ? Json("") : Json(q.integer(4))},
                 {"clinicTime", q.text(5)},
                 {"doctorName", q.text(6)},
                 {"departmentName", q.text(7)},
                 {"caseContent", content}});
}

Response saveOutpatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  const std::string flag = text(*body, "operateFlag");
  if (flag != "save" && flag != "submit") return badRequest("操作类型不正确");
  auto id = idOf(*body);
  if (!id) return badRequest("请先接诊患者");
  const Settings settings = settingsOf(app, who);
  WrittenBill bill;
  try {
    const std::vector<Block> blocks = readBlocks(*body);
    app.store().write([&](svc::Db& db) {
      auto v = visitOf(db, who, "id", *id);
      if (!v) refuse("就诊记录不存在", 404);
      checkOpen(*v);
      writeRecord(app, db, who, *v, *body);
      writeBlocks(app, db, who, *v, blocks, withinModifyWindow(settings, *v));
      if (flag == "submit") {
        const auto lines = openLines(db, v->id);
        if (!settings.shortStockAllowed) checkStock(db, lines);
        bill = fileBill(app, db, who, *v, lines);
        db.run("UPDATE outpatient_visits SET submitted_at = ? WHERE id = ?", {nowText(), v->id});
      }
    });
  } catch (const Refused& r) {
    return r.answer;
  }
  if (flag == "save") return ok(nullptr, "信息已保存");
  return ok(Json{{"chargeId", bill.id}, {"chargeCode", bill.code}}, "提交成功");
}

// 就诊完成 (2) from an open visit, 修改 (1) from a finished one; the registration moves with it.
Response updateOutpatientStatus(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请先接诊患者");
  const std::int64_t to = f.integer("status", "就诊状态不正确", 1, 2);
  if (auto e = f.error()) return *e;
  try {
    app.store().write([&](svc::Db& db) {
      auto v = visitOf(db, who, "id", id);
      if (!v) refuse("就诊记录不存在", 404);
      if (v->registrationStatus == 3) refuse("该患者已退号");
      if (to == 2 && v->status == 2) refuse("该就诊已完成");
      if (to == 1 && v->status != 2) refuse("该就诊尚未完成，无需修改");
      auto was = moveRegistration(db, who, v->registrationId, {to == 2 ? 1 : 2}, to);
      if (!was || *was != (to == 2 ? 1 : 2)) refuse("挂号状态已变更，请刷新后重试");
      db.run("UPDATE outpatient_visits SET status = ?, updated_at = ? WHERE id = ?", {to, nowText(), id});
    });
  } catch (const Refused& r) {
    return r.answer;
  }
  return ok(nullptr, to == 2 ? "就诊完成" : "已重新打开就诊");
}

// A whole block ({id}), one line ({projectId}) or several ({projectIds}): only what is still the
// doctor's to change, all or nothing; their unpaid bill lines go with them.
Response deletePrescription(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  const Settings settings = settingsOf(app, who);
  try {
    std::optional<std::int64_t> blockId = optionalId(*body, "id");
    std::vector<std::int64_t> lineIds;
    if (auto one = optionalId(*body, "projectId")) lineIds.push_back(*one);
    if (body->contains("projectIds") && !(*body)["projectIds"].is_null()) {
      if (!(*body)["projectIds"].is_array()) refuse("参数类型错误");
      for (const auto& x : (*body)["projectIds"]) {
        auto n = svc::asInt(x);
        if (!n || *n <= 0) refuse("参数类型错误");
        lineIds.push_back(*n);
      }
    }
    if (!blockId && lineIds.empty()) refuse("请选择要删除的处方");
    app.store().write([&](svc::Db& db) {
      // The visit of each block named, checked open, and what is deleted checked editable.
      auto visitOfBlock = [&](std::int64_t block) {
        auto q = db.query("SELECT visit_id, kind, status FROM visit_blocks WHERE id = ?", {block});
        if (!q.next()) refuse("处方不存在或已删除", 404);
        const std::int64_t visitId = q.integer(0);
        const BlockKind* k = kindNamed(q.text(1));
        const std::int64_t status = q.integer(2);
        auto v = visitOf(db, who, "id", visitId);
        if (!v) refuse("处方不存在或已删除", 404);
        checkOpen(*v);
        if (!k->service && !withinModifyWindow(settings, *v)) refuse(kWindowClosed);
        if (status != 1) refuse(std::string("该处方") + statusName(status) + "，不能删除");
      };
      if (blockId) {
        visitOfBlock(*blockId);
        auto q = db.query(std::string("SELECT ") + kLineColumns + "FROM visit_lines l WHERE l.block_id = ?",
                          {*blockId});
        while (q.next())
          if (storedLine(db, q).locked) refuse("该处方中有已收费的项目，不能删除");
        deleteBlock(db, *blockId);
      }
      for (auto lineId : lineIds) {
        auto q =
            db.query(std::string("SELECT ") + kLineColumns + "FROM visit_lines l WHERE l.id = ?", {lineId});
        if (!q.next()) refuse("处方明细不存在或已删除", 404);
        const StoredLine l = storedLine(db, q);
        visitOfBlock(l.blockId);
        if (l.locked) refuse(std::string("该项目") + statusName(l.status == 1 ? 2 : l.status) + "，不能删除");
      }
      deleteLines(db, lineIds);
    });
  } catch (const Refused& r) {
    return r.answer;
  }
  return ok(nullptr, "删除成功");
}

}  // namespace

void outpatientRoutes(App& app, svc::Router& r) {
  const std::string p = "/outpatient-api/v1/outpatient";
  route(r, app, "GET", p + "/medicalRecord/page", Access::User, medicalRecordPage);
  route(r, app, "POST", p + "/reception", Access::User, receiveOutpatient);
  route(r, app, "GET", p + "/info", Access::User, outpatientInfo);
  route(r, app, "GET", p + "/medicalRecord/info", Access::User, medicalRecordInfo);
  route(r, app, "POST", p + "/save", Access::User, saveOutpatient);
  route(r, app, "POST", p + "/updateStatus", Access::User, updateOutpatientStatus);
  route(r, app, "POST", p + "/prescription/delete", Access::User, deletePrescription);
}

}  // namespace business

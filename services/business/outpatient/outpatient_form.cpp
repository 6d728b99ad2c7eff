// The doctor station's kinds of blocks, and the blocks and lines of a save as the page sends them,
// checked and typed.
#include <algorithm>
#include <map>
#include <set>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "ledger.h"
#include "outpatient/outpatient.h"
#include "outpatient/outpatient_parts.h"

namespace business::outpatient {

using svc::fail;

// ---- the kinds of blocks ----

const BlockKind kKinds[9] = {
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

bool blankValue(const Json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()); }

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

std::string where(const BlockKind* k, std::size_t b, std::size_t n, const char* item) {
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
    // Below the bound of a unit price, so that the price times the times stays exact in fen.
    if (!price || *price <= 0 || *price >= kMostTypedPrice) refuse("请输入" + at + "【总价】");
    l.typedPrice = price;
    auto days = wholeOf(v, "days", kMostDays, bad);
    if (!days) refuse("请输入" + at + "【次数】");
    l.days = *days;
  } else if (isKind(k, "western")) {
    // Days are the doctor's note here (the total is typed or computed on the page): optional, but
    // kept only as a whole number of days the visit can hold.
    if (auto days = wholeOf(v, "days", kMostDays, bad)) l.days = *days;
    if (bad) refuse("请输入" + at + "【天数】");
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
    // A herb is ordered per dose: its count for all the doses stays within a prescription's count,
    // so that the bill's amount of it stays exact in fen.
    if (isKind(k, "chinese") && blk.lines.back().count * blk.doseCount > kMostCount)
      refuse("请输入" + where(k, b, n, "项") + "【总量】");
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

}  // namespace business::outpatient

// Creating orders: the order panel sends the rows of its editors as one array, and they are stored
// together or not at all; a refusal names the row ("第2行，…"). Every row is checked against what
// the server holds: the stay is the institution's and in hospital, a drug or consumable names a
// pharmacy batch of the institution and one of its drug record's units, a service one of the
// institution's catalogue and its units. The unit price is the server's: the batch's retail price
// per pack (the split price per smallest unit for a drug that may be split, the retail price of the
// packs in a big package), or the service's price at the institution's level; a price sent with a
// row is never read. The creator is the logged-in user, whose job decides what they may write
// (nurses write consumables and services), and orderSource follows from it (1 for a doctor).
#include <algorithm>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "inpatient/inpatient.h"
#include "ledger.h"
#include "orders/order_parts.h"
#include "orders/orders.h"
#include "rules.h"

namespace business::orders {

std::map<std::string, std::string> classNames(App& app) {
  std::map<std::string, std::string> out;
  std::vector<const Json*> open;
  const Json tree = app.tree("projectClassList");
  for (const auto& n : tree) open.push_back(&n);
  while (!open.empty()) {
    const Json* n = open.back();
    open.pop_back();
    if (!n->is_object()) continue;
    out.emplace(textOf(*n, "value"), textOf(*n, "dictName"));
    if (n->contains("children") && (*n)["children"].is_array())
      for (const auto& c : (*n)["children"]) open.push_back(&c);
  }
  return out;
}

namespace {

constexpr std::size_t kNameBytes = 500;
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kUnitBytes = 32;
constexpr std::size_t kEntrustBytes = 500;
constexpr std::size_t kAdministrationBytes = 4096;
// The members of a drug's usage the editors send beside the usage object.
const char* const kUsageTexts[] = {"approach", "frequency", "ivgtt", "doseUnit", "contentUnit"};

bool present(const Json& o, const char* name) {
  return o.contains(name) && !o[name].is_null() && o[name] != "";
}

std::optional<std::int64_t> optionalId(Fields& f, const Json& o, const char* name, const char* invalid) {
  if (!present(o, name)) return std::nullopt;
  return f.id(name, invalid);
}

// The usage: the JSON text of an object (or the object itself), bounded; absent or blank is none.
Json usageOf(Fields& f, const Json& o) {
  if (!present(o, "administration")) return Json::object();
  const Json& v = o["administration"];
  if (v.is_object()) return v;
  if (!v.is_string() || v.get<std::string>().size() > kAdministrationBytes) {
    f.fail("用法格式不正确");
    return Json::object();
  }
  Json parsed = Json::parse(v.get<std::string>(), nullptr, false);
  if (!parsed.is_object()) f.fail("用法格式不正确");
  return parsed.is_object() ? parsed : Json::object();
}

Row readRow(Fields& f, const Json& o) {
  Row r;
  r.admissionId = f.id("admissionId", "请选择患者");
  r.inpatientNo = f.text("inpatientNo", nullptr, 32);
  r.patientId = optionalId(f, o, "patientId", "患者不正确");
  if (!present(o, "orderMode")) f.fail("请选择医嘱类型");
  r.mode = f.integer("orderMode", "医嘱类型不正确", 1, 2);
  if (!present(o, "orderType")) f.fail("请选择医嘱类别");
  r.type = f.integer("orderType", "医嘱类别不正确", kDrug, kText);
  r.subType = f.text("orderSubType", nullptr, 16, "医嘱分类不正确");
  r.name = f.text("orderName", nullptr, kNameBytes, "医嘱内容过长");
  r.financeType = f.text("financeType", nullptr, kClassBytes, "财务分类不正确");
  r.projectType = f.text("projectType", nullptr, kClassBytes, "项目分类不正确");
  r.entrust = f.text("entrust", nullptr, kEntrustBytes, "嘱托过长");
  if (r.type == kText) return r;  // a free text orders nothing: its other members are not read
  r.inventoryId = optionalId(f, o, "inventoryId", "药品批次不正确");
  r.projectId = optionalId(f, o, "projectId", "项目不正确");
  r.pharmacyId = optionalId(f, o, "pharmacyId", "药房不正确");
  r.executiveDeptId = optionalId(f, o, "executiveDeptId", "执行科室不正确");
  r.countUnit = f.text("countUnit", nullptr, kUnitBytes, "单位不正确");
  if (present(o, "count")) r.count = f.count("count", "数量格式不正确", "数量不能小于0");
  if (present(o, "skin")) {
    if (o["skin"].is_boolean())
      r.skin = o["skin"].get<bool>() ? 1 : 0;
    else
      r.skin = f.integer("skin", "皮试标识不正确", 0, 1);
  }
  r.administration = usageOf(f, o);
  if (r.type == kDrug) {
    // The editors send a new drug's usage beside the object as well, its days only there.
    for (const char* name : kUsageTexts)
      if (!r.administration.contains(name)) {
        const std::string v = f.text(name, nullptr, 64, "用法过长");
        if (!v.empty()) r.administration[name] = v;
      }
    if (!r.administration.contains("dose") && present(o, "dose") && o["dose"].is_number())
      r.administration["dose"] = o["dose"];
    if (r.mode == 2 && !present(r.administration, "days")) {
      const std::string days = f.text("days", nullptr, 8, "执行天数不正确");
      r.administration["days"] = days.empty() ? "1" : days;
    }
    if (present(r.administration, "days")) {
      const std::string days = svc::asText(r.administration["days"]);
      if (days.empty() || days.size() > 4 || !allDigits(days) || std::stoll(days) < 1)
        f.fail("执行天数不正确");
    }
  }
  return r;
}

// What a row orders as the server holds it: the item's names, classes and spec, its unit price in
// the counted unit, and where it comes from.
struct Item {
  std::string name, spec, financeType, financeTypeName, projectType, projectTypeName, countUnit;
  std::int64_t price = 0;
  std::optional<std::int64_t> goodsId, serviceId, pharmacyId;
};

// formatDrugSpec of the record: content, its unit, "*", the pieces and their unit when all are
// set, else the record's spec text.
std::string drugSpec(svc::Db& db, std::int64_t goodsId) {
  auto q = db.query(
      "SELECT json_extract(body, '$.content'), json_extract(body, '$.contentUnit'), min_conversion, "
      "min_unit, "
      "json_extract(body, '$.spec'), json_extract(body, '$.codeTrustSpec') FROM goods WHERE id = ?",
      {goodsId});
  if (!q.next()) return "";
  const std::string content = q.isNull(0) ? "" : q.text(0), unit = q.isNull(1) ? "" : q.text(1);
  if (!content.empty() && content != "0" && !unit.empty() && !q.text(3).empty())
    return content + unit + "*" + std::to_string(q.integer(2)) + q.text(3);
  if (!q.isNull(4) && !q.text(4).empty()) return q.text(4);
  return q.isNull(5) ? "" : q.text(5);
}

Item batchItem(svc::Db& db, const Identity& who, const Row& r, const std::string& at) {
  if (!r.inventoryId) refuse(at + (r.type == kDrug ? "请选择药品" : "请选择耗材"));
  auto held = ledger::holdingOf(db, *r.inventoryId);
  if (!held || held->merchantId != who.merchantId || held->storeId != who.storeId)
    refuse(at + "药品批次不存在");
  auto q = db.query(
      "SELECT b.holder_type, b.holder_id, b.retail_price, b.split_price, g.split, "
      "coalesce(json_extract(g.body, '$.type'), ''), g.finance_type, g.project_type, "
      "coalesce(json_extract(g.body, '$.financeTypeName'), ''), coalesce(json_extract(g.body, "
      "'$.projectTypeName'), '') "
      "FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.id = ?",
      {*r.inventoryId});
  q.next();
  if (q.integer(0) != static_cast<std::int64_t>(ledger::Holder::Pharmacy))
    refuse(at + held->drugName + "的批次不在药房");
  if (r.pharmacyId && *r.pharmacyId != q.integer(1)) refuse(at + held->drugName + "的批次不属于所选药房");
  if (r.projectId && *r.projectId != held->goodsId) refuse(at + "药品与批次不符");
  const bool drug = q.text(5) == "01";
  if (r.type == kDrug && !drug) refuse(at + held->drugName + "不是药品");
  if (r.type == kMaterial && drug) refuse(at + held->drugName + "不是耗材");
  Item it;
  it.name = held->drugName;
  it.goodsId = held->goodsId;
  it.pharmacyId = q.integer(1);
  it.financeType = q.text(6);
  it.projectType = q.text(7);
  it.financeTypeName = q.text(8);
  it.projectTypeName = q.text(9);
  it.countUnit = r.countUnit;
  const ledger::Units& u = held->units;
  const std::int64_t retail = q.integer(2), split = q.integer(3);
  if (it.countUnit.empty()) refuse(at + "请选择" + held->drugName + "的单位");
  if (it.countUnit == u.unit)
    it.price = retail;
  else if (it.countUnit == u.minUnit && q.integer(4) == 1) {
    // A split price of 0 is one never filled in: the drug would go out free by the piece. Orders and
    // hand billing both price through here.
    if (split <= 0)
      refuse(at + held->drugName + "（批号" + held->batchNo + "）未设置拆零价，不能按" + it.countUnit +
             "开具");
    it.price = split;
  } else if (!u.maxUnit.empty() && it.countUnit == u.maxUnit)
    it.price = retail * u.maxConversion;
  else
    refuse(at + held->drugName + "不能按" + it.countUnit + "开具");
  it.spec = drugSpec(db, held->goodsId);
  return it;
}

// A set price of the record ("", 0 and what is no amount are not set).
std::optional<std::int64_t> setPrice(const Json& service, const char* name) {
  if (!service.contains(name)) return std::nullopt;
  auto p = ledger::scaledPrice(service[name]);
  if (!p || *p == 0) return std::nullopt;
  return p;
}

// The level of the institution (hospitalLevel 1, 2 or 3), nullopt when it has none.
std::optional<std::int64_t> institutionLevel(App& app, const Identity& who) {
  auto store = app.docs().get("store", who.merchantScope(), who.storeId);
  if (!store) return std::nullopt;
  auto level = svc::asInt(store->value("hospitalLevel", Json()));
  if (!level || *level < 1 || *level > 3) return std::nullopt;
  return level;
}

Item serviceItem(App& app, const Identity& who, const Row& r, const std::string& at,
                 std::optional<std::int64_t> level, const std::map<std::string, std::string>& classes) {
  if (!r.projectId) refuse(at + "请选择服务项目");
  auto s = app.docs().get("medicalService", who.storeScope(), *r.projectId);
  if (!s) refuse(at + "医疗服务项目不存在");
  Item it;
  it.name = textOf(*s, "projectName");
  if (svc::asInt(s->value("status", Json(1))) == 0) refuse(at + it.name + "已停用");
  it.serviceId = *r.projectId;
  it.spec = textOf(*s, "spec");
  it.financeType = textOf(*s, "financeType");
  it.projectType = textOf(*s, "projectType");
  auto name = [&](const std::string& value, const char* stored) {
    auto c = classes.find(value);
    return c != classes.end() ? c->second : textOf(*s, stored);
  };
  it.financeTypeName = name(it.financeType, "financeTypeName");
  it.projectTypeName = name(it.projectType, "projectTypeName");
  const std::string unit = textOf(*s, "unit"), priceUnit = textOf(*s, "priceUnit");
  const std::string retailUnit = textOf(*s, "retailUnit");
  const Json separate = s->value("isSeparate", Json());
  const bool bySeparate = (separate == true || svc::asInt(separate) == 1) && !retailUnit.empty();
  it.countUnit = r.countUnit.empty() ? (unit.empty() ? priceUnit : unit) : r.countUnit;
  if (bySeparate && it.countUnit == retailUnit) {
    it.price = setPrice(*s, "separateRetailPrice").value_or(0);
  } else if (it.countUnit == unit || it.countUnit == priceUnit) {
    static const char* const kLevelPrices[] = {"firstLevelPrice", "secondLevelPrice", "thirdLevelPrice"};
    std::optional<std::int64_t> p;
    if (level) p = setPrice(*s, kLevelPrices[*level - 1]);
    it.price = p ? *p : ledger::scaledPrice(s->value("price", Json(0))).value_or(0);
  } else {
    refuse(at + it.name + "不能按" + it.countUnit + "开具");
  }
  if (it.countUnit.empty()) refuse(at + "请选择" + it.name + "的单位");
  return it;
}

struct Stay {
  std::int64_t status = 0, patientId = 0;
  std::string inpatientNo;
};

Stay stayOrRefuse(svc::Db& db, const Identity& who, const Row& r, const std::string& at) {
  auto q = db.query(
      "SELECT inpatient_status, coalesce(inpatient_no, ''), patient_id FROM admissions "
      "WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {r.admissionId, who.merchantId, who.storeId});
  if (!q.next()) refuse(at + "住院登记不存在", 404);
  refuseSealedStay(db, r.admissionId, "开具医嘱");
  Stay s{q.integer(0), q.integer(2), q.text(1)};
  if (s.status != 1) refuse(at + "该患者不在院，不能开具医嘱");
  if (!r.inpatientNo.empty() && r.inpatientNo != s.inpatientNo) refuse(at + "住院号与住院登记不符");
  if (r.patientId && *r.patientId != s.patientId) refuse(at + "患者与住院登记不符");
  return s;
}

bool dictValue(svc::Db& db, const char* code, const std::string& value) {
  auto q = db.query("SELECT 1 FROM dict_items WHERE family = 'general' AND code = ? AND value = ?",
                    {std::string(code), value});
  return q.next();
}

Json countNumber(std::int64_t thousandths) { return ledger::countJson(thousandths); }

}  // namespace

std::string jobOf(svc::Db& db, std::int64_t userId, std::string& realName) {
  auto q = db.query(
      "SELECT CASE WHEN json_valid(profile) THEN coalesce(json_extract(profile, '$.jobName'), '') ELSE '' "
      "END, "
      "coalesce(nullif(real_name, ''), username) FROM users WHERE id = ?",
      {userId});
  if (!q.next()) return "";
  realName = q.text(1);
  return q.text(0);
}

std::variant<Row, Response> readOneRow(const Json& sent) {
  if (!sent.is_object()) return badRequest("请求格式错误");
  Fields f(sent);
  Row r = readRow(f, sent);
  if (auto e = f.error()) return *e;
  return r;
}

svc::Value optionalValue(const std::optional<std::int64_t>& v) {
  return v ? svc::Value(*v) : svc::Value(nullptr);
}

std::variant<std::vector<Row>, Response> readRows(Json sent) {
  if (!sent.is_array()) return badRequest("请求格式错误");
  const Json all = {{"orders", std::move(sent)}};
  std::vector<Row> rows;
  Fields f(all);
  f.lines(
      "orders", [&](Fields& line, std::size_t i) { rows.push_back(readRow(line, all["orders"][i])); },
      "请添加医嘱", "医嘱条数过多");
  if (auto e = f.error()) return *e;
  return rows;
}

Pricing pricingOf(App& app, const Identity& who) { return {institutionLevel(app, who), classNames(app)}; }

Priced priceRow(App& app, svc::Db& db, const Identity& who, const Row& r, const std::string& at,
                const Pricing& pricing) {
  stayOrRefuse(db, who, r, at);
  if (!r.subType.empty() && !dictValue(db, "YZFL", r.subType)) refuse(at + "医嘱分类不正确");
  const auto& classes = pricing.classes;
  Item it;
  Json usage = r.administration;
  std::int64_t count = 0;
  if (r.type == kText) {
    std::string text = r.name;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    text.erase(0, std::min(text.find_first_not_of(" \n"), text.size()));
    if (text.empty()) refuse(at + "请输入医嘱内容");
    it.name = text;
    it.financeType = r.financeType;
    it.projectType = r.projectType;
    auto c = classes.find(r.financeType);
    it.financeTypeName = c != classes.end() ? c->second : r.financeType;
    auto p = classes.find(r.projectType);
    it.projectTypeName = p != classes.end() ? p->second : r.projectType;
    usage = Json::object();
  } else {
    it =
        r.type == kService ? serviceItem(app, who, r, at, pricing.level, classes) : batchItem(db, who, r, at);
    // A record filed before its classes were named names them from the tree.
    for (auto [value, name] :
         {std::pair{&it.financeType, &it.financeTypeName}, std::pair{&it.projectType, &it.projectTypeName}})
      if (name->empty())
        if (auto c = classes.find(*value); c != classes.end()) *name = c->second;
    if (!r.count) refuse(at + "请输入" + it.name + "的数量");
    count = *r.count;
    if (count == 0 && !(r.type == kDrug && r.entrust == kSelfSupplied))
      refuse(at + it.name + "的数量必须大于0");
    // The editors count whole units of the unit ordered (a drug split by the piece counts whole
    // pieces): a part of a box is no quantity the pharmacy can hand out or the ward execute.
    if (count % 1000 != 0) refuse(at + it.name + "的数量必须是整数");
    // The usage holds the stored count (a service's only when it names one).
    if (r.type != kService || usage.contains("count")) usage["count"] = countNumber(count);
    if (r.type != kService || usage.contains("countUnit")) usage["countUnit"] = it.countUnit;
  }
  if (r.executiveDeptId && !app.docs().get("department", who.storeScope(), *r.executiveDeptId))
    refuse(at + "执行科室不属于当前机构");
  Priced out;
  out.usageText = usage.dump();
  if (out.usageText.size() > kAdministrationBytes) refuse(at + "用法过长");
  out.approach = usage.contains("approach") ? svc::asText(usage["approach"]) : "";
  if (out.approach.size() > 64) refuse(at + "用法过长");
  out.name = it.name.substr(0, kNameBytes);
  out.spec = it.spec.substr(0, 200);
  out.financeType = it.financeType;
  out.financeTypeName = it.financeTypeName.substr(0, kClassBytes);
  out.projectType = it.projectType;
  out.projectTypeName = it.projectTypeName.substr(0, kClassBytes);
  out.countUnit = it.countUnit;
  out.price = it.price;
  out.count = count;
  out.goodsId = it.goodsId;
  out.serviceId = it.serviceId;
  out.pharmacyId = it.pharmacyId;
  if (r.type == kDrug || r.type == kMaterial) out.inventoryId = r.inventoryId;
  if (r.type == kService) out.executiveDeptId = r.executiveDeptId;
  out.skin = r.type == kDrug ? r.skin : 0;
  return out;
}

std::vector<Json> writeOrders(App& app, svc::Db& db, const Identity& who, const std::vector<Row>& rows) {
  const Pricing pricing = pricingOf(app, who);
  std::vector<Json> created;
  std::string userName;
  const std::string job = jobOf(db, who.userId, userName);
  const std::int64_t source = job == kDoctorJob ? 1 : 2;
  const std::string now = nowText();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string at = "第" + std::to_string(i + 1) + "行，";
    if (job == kNurseJob && r.type != kMaterial && r.type != kService)
      refuse(at + "护士只能开具耗材和服务医嘱", 403);
    const Priced p = priceRow(app, db, who, r, at, pricing);
    const std::string number = issueVisitCode(db, "medicalOrder", "YZ");
    db.run(
        "INSERT INTO medical_orders (admission_id, order_no, order_type, order_mode, order_sub_type, "
        "inventory_id, goods_id, service_id, pharmacy_id, executive_dept_id, order_name, spec, finance_type, "
        "finance_type_name, project_type, project_type_name, administration, approach, skin, entrust, "
        "status, count, count_unit, unit_price, order_source, created_by, created_name, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, "
        "?, ?, ?)",
        {r.admissionId,
         number,
         r.type,
         r.mode,
         r.subType,
         optionalValue(p.inventoryId),
         optionalValue(p.goodsId),
         optionalValue(p.serviceId),
         optionalValue(p.pharmacyId),
         optionalValue(p.executiveDeptId),
         p.name,
         p.spec,
         p.financeType,
         p.financeTypeName,
         p.projectType,
         p.projectTypeName,
         p.usageText,
         p.approach,
         p.skin,
         r.entrust,
         p.count,
         p.countUnit,
         p.price,
         source,
         who.userId,
         userName,
         now,
         now});
    created.push_back({{"id", db.lastInsertId()}, {"orderNo", number}});
  }
  return created;
}

// Whether a row is a nursing order: a text order of a nursing category (a child of the class tree's
// 医嘱 root with options of its own, other than 嘱托).
bool nursingOrder(const Json& tree, const Row& r) {
  if (r.type != kText || r.financeType.empty()) return false;
  for (const auto& root : tree) {
    if (!root.is_object() || textOf(root, "dictName") != "医嘱" || !root.contains("children")) continue;
    for (const auto& c : root["children"])
      if (c.is_object() && textOf(c, "value") == r.financeType && textOf(c, "dictName") != "嘱托" &&
          c.contains("children") && c["children"].is_array() && !c["children"].empty())
        return true;
  }
  return false;
}

Response createOrders(App& app, const Request& req, const Identity& who) {
  auto rows = readRows(Json::parse(req.body, nullptr, false));
  if (auto* e = std::get_if<Response>(&rows)) return *e;
  // Nursing orders are the doctor station's and the nurse's: the report pages share the doctor
  // station's calls but not that feature.
  const Json tree = app.tree("projectClassList");
  for (const Row& r : std::get<std::vector<Row>>(rows))
    if (nursingOrder(tree, r) &&
        !app.mayOpen(who, std::vector<std::string>{"/doctor-m/clinical-care", "/nurse-m/nursing-station"}))
      return svc::fail(403, "无权开具护理医嘱");
  std::vector<Json> created;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        created = writeOrders(app, db, who, std::get<std::vector<Row>>(rows));
      }))
    return *refused;
  return svc::ok(Json(created), "新增成功");
}

}  // namespace business::orders

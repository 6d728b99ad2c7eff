// The institution's service catalogue: examinations, laboratory tests, packages and other services,
// with their prices and their insurance code match. The project code is the server's.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/text_index.h"
#include "fields.h"
#include "helpers.h"
#include "pinyin.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// receiptFee is not among them: it is the platform row's fee kind ("检查费"), a text.
const char* const kPrices[] = {"price",           "costPrice",     "firstLevelPrice", "secondLevelPrice",
                               "thirdLevelPrice", "chsPriceLimit", "sellingPrice"};
// The text fields of a service the screens read back; stored as texts whatever the client sent.
const char* const kTexts[] = {"projectName",
                              "projectAlias",
                              "financeType",
                              "financeTypeName",
                              "projectType",
                              "projectTypeName",
                              "priceUnit",
                              "costPriceUnit",
                              "checkContent",
                              "sampleType",
                              "catalogType",
                              "projectOwnership",
                              "executeDepartmentNames",
                              "medicalConnectionType",
                              "countryCode",
                              "chsName",
                              "chsCode",
                              "approval",
                              "baseCode",
                              "onlyCode",
                              "chsPay",
                              "serverType",
                              "projectContent",
                              "exceptContent",
                              "state",
                              "unit",
                              "receiptFee",
                              "abclass"};

// The code of a service: the category's letters and the record number, unique as the record is.
std::string serviceCode(std::int64_t category, std::int64_t id) {
  static const char* const prefix[] = {"", "JC", "JY", "ZH", "QT"};
  char code[32];
  std::snprintf(code, sizeof code, "%s%06lld", prefix[category >= 1 && category <= 4 ? category : 0],
                static_cast<long long>(id));
  return code;
}

// The names list rows show for what a record stores as codes and ids: finance and project classes
// from the class tree, executing departments from the institution's departments. The names are
// looked up on every read, so a renamed department or class shows its new name.
struct RowNames {
  std::map<std::string, std::string> finance;  // finance class value -> name
  std::map<std::string, std::string> project;  // project class value -> name
  std::map<std::int64_t, std::string> departments;

  RowNames(App& app, const Identity& who) {
    for (const auto& fc : serviceClasses(app)) {
      finance[textOf(fc, "value")] = textOf(fc, "dictName");
      if (!fc.contains("children") || !fc["children"].is_array()) continue;
      for (const auto& pc : fc["children"]) project[textOf(pc, "value")] = textOf(pc, "dictName");
    }
    for (const auto& d : app.docs().list("department", who.storeScope()))
      if (auto id = idOf(d)) departments[*id] = textOf(d, "departmentName");
  }

  // A code the tree no longer holds (or a record without department ids) keeps the name stored
  // with the record.
  void fill(Json& row) const {
    if (!row.is_object()) return;
    if (auto it = finance.find(textOf(row, "financeType")); it != finance.end())
      row["financeTypeName"] = it->second;
    if (auto it = project.find(textOf(row, "projectType")); it != project.end())
      row["projectTypeName"] = it->second;
    if (!row.contains("executeDepartmentIds")) return;
    std::string names;
    for (std::int64_t id : idList(row["executeDepartmentIds"])) {
      auto it = departments.find(id);
      if (it == departments.end()) continue;
      if (!names.empty()) names += "、";
      names += it->second;
    }
    row["executeDepartmentNames"] = names;
  }

  // The executing departments of a record that still exist, as the order lines pick them.
  Json departmentList(const Json& row) const {
    Json list = Json::array();
    if (!row.contains("executeDepartmentIds")) return list;
    for (std::int64_t id : idList(row["executeDepartmentIds"]))
      if (auto it = departments.find(id); it != departments.end())
        list.push_back({{"id", id}, {"departmentName", it->second}});
    return list;
  }
};

}  // namespace

std::optional<std::string> servicePriceError(const Json& row) {
  Fields f(row);
  for (const char* p : kPrices) f.amount(p, "价格格式错误", false, Fields::kMaxPrice);
  if (auto m = f.message()) return *m;
  return std::nullopt;
}

namespace {

// The menu page whose grant writes a category's services: the laboratory page keeps single items
// and combinations alike.
const std::string& pageOfCategory(std::int64_t category) {
  static const std::string pages[] = {"/project-m/medical-service/check",
                                      "/project-m/medical-service/inspect",
                                      "/project-m/medical-service/other"};
  return pages[category == 1 ? 0 : category == 4 ? 2 : 1];
}

bool mayWrite(App& app, const Identity& who, const Json& row) {
  return app.mayOpen(who, pageOfCategory(svc::asInt(row.value("category", Json(4))).value_or(4)));
}

// The members a service record keeps: its prices and texts above and these; whatever else a body
// carries is not the record's and is dropped.
const char* const kOwnMembers[] = {
    "id",          "category", "type",   "status", "genderLimit", "detailsList", "executeDepartmentIds",
    "projectCode", "hisCode",  "hisName"};

bool ownMember(const std::string& key) {
  for (const char* k : kPrices)
    if (key == k) return true;
  for (const char* k : kTexts)
    if (key == k) return true;
  for (const char* k : kOwnMembers)
    if (key == k) return true;
  return false;
}

void keepOwnMembers(Json& body) {
  for (auto it = body.begin(); it != body.end();) {
    if (ownMember(it.key()))
      ++it;
    else
      it = body.erase(it);
  }
}

bool blank(const Json& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end() || it->is_null()) return true;
  return it->is_string() && it->get<std::string>().find_first_not_of(" \t") == std::string::npos;
}

// The editors' rules on a record as it will be stored (a new one, or an old one with an update's
// fields over it): the first broken one's message.
std::optional<std::string> serviceRuleError(App& app, const Json& s, std::int64_t category) {
  const bool combination = category == 3;
  if (blank(s, "projectName")) return combination ? "请输入组合名称" : "请输入项目名称";
  if (blank(s, "financeType")) return "请选择财务分类";
  if (blank(s, "projectType")) return "请选择项目分类";
  const Json tree = serviceClasses(app);
  const Json* finance = nullptr;
  for (const auto& fc : tree)
    if (textOf(fc, "value") == textOf(s, "financeType")) finance = &fc;
  if (!finance) return "所选财务分类不存在";
  bool child = false;
  if (finance->contains("children") && (*finance)["children"].is_array())
    for (const auto& pc : (*finance)["children"])
      if (textOf(pc, "value") == textOf(s, "projectType")) child = true;
  if (!child) return "所选项目分类不属于该财务分类";
  // Examinations are filed under 检查, laboratory items under 化验 or 检验, and other services
  // under any class but those, as each editor fixes or offers them.
  const std::string financeName = textOf(*finance, "dictName");
  const bool check = financeName == "检查", lab = financeName == "化验" || financeName == "检验";
  if ((category == 1 && !check) || ((category == 2 || category == 3) && !lab) ||
      (category == 4 && (check || lab)))
    return "所选财务分类与项目类别不符";
  if (blank(s, "price")) return "请输入单价";
  if (!combination && blank(s, "priceUnit")) return "请选择单价单位";
  if (blank(s, "costPrice")) return "请输入成本价";
  if (!combination && blank(s, "costPriceUnit")) return "请选择成本价单位";
  if (blank(s, "projectOwnership")) return "请选择项目所属";
  const std::string ownership = textOf(s, "projectOwnership");
  if (ownership != "1" && ownership != "2" && ownership != "3") return "项目所属不正确";
  if (blank(s, "status")) return "请选择状态";
  const auto status = svc::asInt(s["status"]);
  if (!status || (*status != 0 && *status != 1)) return "状态不正确";
  if (!blank(s, "genderLimit")) {
    const auto gender = svc::asInt(s["genderLimit"]);
    if (!gender || *gender < 0 || *gender > 2) return "性别限制不正确";
  }
  if (!blank(s, "medicalConnectionType")) {
    const std::string t = textOf(s, "medicalConnectionType");
    if (t != "0" && t != "1" && t != "2") return "医联体类型不正确";
  }
  if (category == 2 && blank(s, "sampleType")) return "请选择样本类型";
  return std::nullopt;
}

// The category of a service body (1 to 4) with the body made ready to store, or the message of
// its first bad field. An update names no category (it keeps the record's): `fixed` is it.
std::variant<std::int64_t, Response> checkService(Json& body, std::optional<std::int64_t> fixed = {}) {
  Fields f(body);
  std::int64_t category = 0;
  if (!fixed || f.has("category")) category = f.integer("category", "项目类别错误", 1, 4);
  if (auto e = f.error()) return *e;
  if (fixed && f.has("category") && category != *fixed) return badRequest("项目类别不能修改");
  if (fixed) category = *fixed;
  f.text("projectName");  // required on the record it makes (serviceRuleError)
  Json lines = f.list("detailsList");
  Json departments = f.list("executeDepartmentIds");
  for (const char* p : kPrices) f.amount(p, "价格格式错误", false, Fields::kMaxPrice);
  f.presentTexts(body, kTexts);
  for (auto& line : lines) {
    if (!line.is_object()) {
      f.fail("参数类型错误");
      continue;
    }
    Fields lf(line);
    for (const char* p : kPrices) lf.amount(p, "价格格式错误", false, Fields::kMaxPrice);
    lf.presentTexts(line, kTexts);
    if (lf.message()) f.fail(*lf.message());
  }
  if (auto e = f.error()) return *e;
  if (body.contains("detailsList")) body["detailsList"] = lines;
  if (body.contains("executeDepartmentIds")) body["executeDepartmentIds"] = idList(departments);
  keepOwnMembers(body);
  return category;
}

// What the list filters and searches of each service, kept per institution so that a page does
// not read every record: the catalogue's own writes (below) are the only ones, and each forgets the
// institution's keys once it is committed. A list made while a write ran is not kept (its
// generation moved), so a kept list is never older than the last write.
struct ServiceKeys {
  std::int64_t id = 0;
  std::string category, status, projectOwnership;
  std::uint32_t finance = 0, project = 0;  // indexes into the list's class codes
  std::string projectName, projectCode, projectAlias, financeTypeName, projectTypeName;
};
// The rows newest first. The class codes are few and shared by many rows, so a page looks each one
// up in the class tree once rather than once per row.
struct KeyList {
  std::vector<ServiceKeys> rows;
  std::vector<std::string> financeCodes, projectCodes;
  TextIndex texts;  // per row: projectName, projectCode, projectAlias
};

class ServiceKeyCache {
 public:
  std::shared_ptr<const KeyList> get(App& app, const svc::Scope& scope) {
    const auto key = std::make_pair(scope.merchantId, scope.storeId);
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mutex_);
      auto& entry = entries_[key];
      if (entry.keys) return entry.keys;
      generation = entry.generation;
    }
    auto keys = std::make_shared<KeyList>();
    std::map<std::string, std::uint32_t> finance, project;
    auto intern = [](std::map<std::string, std::uint32_t>& index, std::vector<std::string>& codes,
                     const std::string& code) {
      auto [it, added] = index.emplace(code, static_cast<std::uint32_t>(codes.size()));
      if (added) codes.push_back(code);
      return it->second;
    };
    Json all = app.docs().list("medicalService", scope);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      const Json& d = *it;
      keys->rows.push_back({idOf(d).value_or(0), textOf(d, "category"), textOf(d, "status"),
                            textOf(d, "projectOwnership"),
                            intern(finance, keys->financeCodes, textOf(d, "financeType")),
                            intern(project, keys->projectCodes, textOf(d, "projectType")),
                            textOf(d, "projectName"), textOf(d, "projectCode"), textOf(d, "projectAlias"),
                            textOf(d, "financeTypeName"), textOf(d, "projectTypeName")});
      const ServiceKeys& k = keys->rows.back();
      keys->texts.add({k.projectName, k.projectCode, k.projectAlias});
    }
    std::lock_guard lock(mutex_);
    auto& entry = entries_[key];
    if (entry.generation == generation && !entry.keys) entry.keys = keys;
    return keys;
  }
  void forget(const svc::Scope& scope) {
    std::lock_guard lock(mutex_);
    auto& entry = entries_[std::make_pair(scope.merchantId, scope.storeId)];
    ++entry.generation;
    entry.keys.reset();
  }

 private:
  struct Entry {
    std::uint64_t generation = 0;
    std::shared_ptr<const KeyList> keys;
  };
  std::mutex mutex_;
  std::map<std::pair<std::int64_t, std::int64_t>, Entry> entries_;
};

ServiceKeyCache& serviceKeys() {
  static ServiceKeyCache cache;
  return cache;
}

// Per class code of a page's rows: whether the name the rows show for it holds the condition, 1 or
// 0, or -1 where the tree does not hold the code and each row shows the name stored with it.
std::vector<signed char> classHits(const std::vector<std::string>& codes,
                                   const std::map<std::string, std::string>& treeNames,
                                   const std::string& cond) {
  std::vector<signed char> hits;
  hits.reserve(codes.size());
  for (const auto& code : codes) {
    auto it = treeNames.find(code);
    const int hit = it == treeNames.end() ? -1 : it->second.find(cond) != std::string::npos ? 1 : 0;
    hits.push_back(static_cast<signed char>(hit));
  }
  return hits;
}

// The index of an asked class code among the rows' codes: every index when none is asked, none
// (the size) when no row has it.
std::size_t askedClass(const std::vector<std::string>& codes, const std::string& asked) {
  if (asked.empty()) return codes.size() + 1;
  return static_cast<std::size_t>(std::find(codes.begin(), codes.end(), asked) - codes.begin());
}

Response servicePage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  const std::string category = req.queryValue("category"), status = req.queryValue("status"),
                    ownership = req.queryValue("projectOwnership"), cond = req.queryValue("condition");
  auto equal = [](const std::string& asked, const std::string& value) {
    return asked.empty() || asked == value;
  };
  const RowNames names(app, who);
  const auto keys = serviceKeys().get(app, who.storeScope());
  const std::size_t finance = askedClass(keys->financeCodes, req.queryValue("financeType"));
  const std::size_t project = askedClass(keys->projectCodes, req.queryValue("projectType"));
  auto inClass = [](std::size_t asked, std::size_t count, std::uint32_t value) {
    return asked == count + 1 || asked == value;
  };
  // The condition reads "分类、名称、编码": it finds the name, code and alias, and the finance and
  // project class names as the rows show them (the tree's name of a class it holds, else the name
  // stored with the record).
  const auto financeHits = classHits(keys->financeCodes, names.finance, cond);
  const auto projectHits = classHits(keys->projectCodes, names.project, cond);
  // The rows whose name, code or alias holds the condition, found in one pass over their texts.
  std::vector<char> textHits;
  if (TextIndex::searchable(cond)) {
    textHits.assign(keys->rows.size(), 0);
    keys->texts.forEachHit(cond, [&](std::size_t row) { textHits[row] = 1; });
  }
  auto has = [&](const std::string& text) { return text.find(cond) != std::string::npos; };
  auto matches = [&](std::size_t row) {
    const ServiceKeys& k = keys->rows[row];
    if (textHits.empty() ? has(k.projectName) || has(k.projectCode) || has(k.projectAlias)
                         : textHits[row] != 0)
      return true;
    signed char hit = financeHits[k.finance];
    if (hit > 0 || (hit < 0 && has(k.financeTypeName))) return true;
    hit = projectHits[k.project];
    return hit > 0 || (hit < 0 && has(k.projectTypeName));
  };
  std::int64_t total = 0;
  std::vector<std::int64_t> ids;
  for (std::size_t row = 0; row < keys->rows.size(); ++row) {
    const ServiceKeys& k = keys->rows[row];
    if (!inClass(finance, keys->financeCodes.size(), k.finance) ||
        !inClass(project, keys->projectCodes.size(), k.project) || !equal(category, k.category) ||
        !equal(status, k.status) || !equal(ownership, k.projectOwnership))
      continue;
    if (!cond.empty() && !matches(row)) continue;
    if (total >= paging->offset() && total < paging->offset() + paging->pageSize) ids.push_back(k.id);
    ++total;
  }
  Json list = Json::array();
  for (std::int64_t id : ids)
    if (auto row = app.docs().get("medicalService", who.storeScope(), id)) {
      names.fill(*row);
      list.push_back(std::move(*row));
    }
  return ok(Json{{"list", std::move(list)}, {"total", total}});
}

// The doctor station orders services in five blocks of its own, asked for by their kind: "1"
// examinations, "2" laboratory tests, "3" treatments, "4" operations, "5" everything else. Only
// the first two are catalogue categories (a test block takes single items and combinations alike);
// treatments, operations and the rest are all "other services" (category 4), told apart by the
// name of their finance class in the service class tree, so a class renamed there moves its
// services to the block of its new name. No kind asked: every service.
enum class OrderBlock { Any, Check, Inspect, Treat, Operate, Other };

std::optional<OrderBlock> orderBlockOf(const std::string& kind) {
  static const std::map<std::string, OrderBlock> kinds = {
      {"", OrderBlock::Any},    {"1", OrderBlock::Check},   {"2", OrderBlock::Inspect},
      {"3", OrderBlock::Treat}, {"4", OrderBlock::Operate}, {"5", OrderBlock::Other}};
  auto it = kinds.find(kind);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

// row: a record with its class names filled in.
bool inOrderBlock(OrderBlock block, const Json& row) {
  const std::int64_t category = svc::asInt(row.value("category", Json(4))).value_or(4);
  const std::string finance = textOf(row, "financeTypeName");
  const bool treat = finance == "治疗", operate = finance == "手术";
  switch (block) {
    case OrderBlock::Any:
      return true;
    case OrderBlock::Check:
      return category == 1;
    case OrderBlock::Inspect:
      return category == 2 || category == 3;
    case OrderBlock::Treat:
      return category == 4 && treat;
    case OrderBlock::Operate:
      return category == 4 && operate;
    case OrderBlock::Other:
      return category == 4 && !treat && !operate;
  }
  return false;
}

// The "拼音简码" of the search: the initials of the name and of the alias, compared without case.
bool matchesKeyword(const Json& row, const std::string& cond, const std::string& upperCond) {
  if (cond.empty()) return true;
  if (contains(row, "projectName", cond) || contains(row, "projectCode", cond) ||
      contains(row, "projectAlias", cond))
    return true;
  for (const char* f : {"projectName", "projectAlias"})
    if (pinyinInitials(textOf(row, f)).find(upperCond) != std::string::npos) return true;
  return false;
}

// The services an order line may pick: enabled ones only, the first matches in code order, each
// with its executing departments by name (deptList) and its remark as the line's note.
Response searchServices(App& app, const Request& req, const Identity& who) {
  constexpr std::size_t kMostHits = 50;
  Fields f = Fields::query(req);
  const std::string cond = f.text("condition", nullptr, 100);
  const std::string kind = f.text("category", nullptr, 8);
  if (auto e = f.error()) return *e;
  auto block = orderBlockOf(kind);
  if (!block) return badRequest("项目类别错误");
  std::string upperCond;
  for (unsigned char c : cond) upperCond += static_cast<char>(c < 0x80 ? std::toupper(c) : c);
  const RowNames names(app, who);
  Json list = Json::array();
  for (Json row : app.docs().list("medicalService", who.storeScope())) {
    if (list.size() >= kMostHits) break;
    if (svc::asInt(row.value("status", Json(1))).value_or(1) == 0) continue;
    names.fill(row);
    if (!inOrderBlock(*block, row) || !matchesKeyword(row, cond, upperCond)) continue;
    row["deptList"] = names.departmentList(row);
    if (!row.contains("note")) row["note"] = textOf(row, "state");
    list.push_back(std::move(row));
  }
  return ok(list);
}

Response serviceDetail(App& app, const Request& req, const Identity& who) {
  auto id = queryId(req, "id");
  auto row = id ? app.docs().get("medicalService", who.storeScope(), *id) : std::nullopt;
  if (!row) return fail(404, "项目不存在");
  RowNames(app, who).fill(*row);
  return ok(*row);
}

// The items of a combination as stored: each a single laboratory item of the institution, found by
// its projectCode and kept as the catalogue holds it (the sent copy may be stale), once per code in
// the order sent.
std::variant<Json, Response> combinationItems(App& app, const Identity& who, const Json& lines) {
  if (!lines.is_array() || lines.empty()) return badRequest("请添加项目");
  std::map<std::string, Json> singles;
  for (auto& row :
       app.docs().list("medicalService", who.storeScope(), {{"category", svc::Filter::Op::Equals, "2"}}))
    singles[textOf(row, "projectCode")] = row;
  Json items = Json::array();
  std::set<std::string> seen;
  for (const auto& line : lines) {
    const std::string code = textOf(line, "projectCode");
    auto it = singles.find(code);
    if (code.empty() || it == singles.end())
      return badRequest("组合只能包含本机构的检验单项：" + textOf(line, "projectName"));
    if (seen.insert(code).second) items.push_back(it->second);
  }
  return items;
}

// Registered twice: create is true for the creating route. An update changes only the members it
// sends, never the category, and the record it makes keeps every rule a new one keeps.
template <bool create>
Response saveService(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  std::optional<Json> old;
  std::optional<std::int64_t> id;
  if (!create) {
    id = idOf(*body);
    old = id ? app.docs().get("medicalService", who.storeScope(), *id) : std::nullopt;
    if (!old) return fail(404, "项目不存在");
    if (!mayWrite(app, who, *old)) return fail(403, "无权操作");
  }
  auto checked = checkService(
      *body, old ? std::optional(svc::asInt(old->value("category", Json(4))).value_or(4)) : std::nullopt);
  if (auto* e = std::get_if<Response>(&checked)) return *e;
  std::int64_t category = std::get<std::int64_t>(checked);
  if (!app.mayOpen(who, pageOfCategory(category))) return fail(403, "无权操作");
  Json s = old ? *old : Json::object();
  if (old) keepOwnMembers(s);
  for (auto& [key, value] : body->items())
    if (key != "id" && key != "projectCode") s[key] = value;
  s["category"] = category;
  if (auto e = serviceRuleError(app, s, category)) return badRequest(*e);
  if (category == 3) {
    s["type"] = 2;
    auto items = combinationItems(app, who, s.value("detailsList", Json::array()));
    if (auto* e = std::get_if<Response>(&items)) return *e;
    s["detailsList"] = std::get<Json>(items);
  }
  if (create) {
    app.store().write([&](svc::Db& db) {
      std::int64_t newId = app.docs().insert(db, "medicalService", who.storeScope(), s);
      s["projectCode"] = serviceCode(category, newId);
      app.docs().update(db, "medicalService", who.storeScope(), newId, s);
    });
    serviceKeys().forget(who.storeScope());
    return ok(nullptr, "新增成功");
  }
  s["projectCode"] = old->value("projectCode", Json(""));
  s.erase("id");
  app.docs().update("medicalService", who.storeScope(), *id, s);
  serviceKeys().forget(who.storeScope());
  return ok(nullptr, "修改成功");
}

// A single item that a combination still holds stays: the combination names it by its code.
Response deleteService(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  auto id = body ? idOf(*body) : std::nullopt;
  auto row = id ? app.docs().get("medicalService", who.storeScope(), *id) : std::nullopt;
  if (!row) return fail(404, "项目不存在");
  if (!mayWrite(app, who, *row)) return fail(403, "无权操作");
  if (svc::asInt(row->value("category", Json(4))).value_or(4) == 2) {
    const std::string code = textOf(*row, "projectCode");
    for (const auto& combo :
         app.docs().list("medicalService", who.storeScope(), {{"category", svc::Filter::Op::Equals, "3"}}))
      for (const auto& item : combo.value("detailsList", Json::array()))
        if (textOf(item, "projectCode") == code)
          return badRequest("组合项目「" + textOf(combo, "projectName") + "」包含此项目，无法删除");
  }
  const bool removed = app.docs().remove("medicalService", who.storeScope(), *id);
  serviceKeys().forget(who.storeScope());
  if (!removed) return fail(404, "项目不存在");
  return ok(nullptr, "删除成功");
}

Response matchServiceCode(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  auto id = body ? idOf(*body) : std::nullopt;
  auto row = id ? app.docs().get("medicalService", who.storeScope(), *id) : std::nullopt;
  if (!row) return fail(404, "项目不存在");
  if (!mayWrite(app, who, *row)) return fail(403, "无权操作");
  Fields f(*body);
  f.presentTexts(*row, {"chsName", "chsCode", "approval", "baseCode", "onlyCode", "countryCode"});
  if (auto e = f.error()) return *e;
  app.docs().update("medicalService", who.storeScope(), *id, *row);
  serviceKeys().forget(who.storeScope());
  return ok(nullptr, "对码成功");
}

}  // namespace

// Each seeded service is its platform row taken over as the editor takes it (every field but the
// id, the insurance name preset from the row's name, the row's unit as both price units), matched
// to the insurance row of its national code (its catalogue code and name also as hisCode and
// hisName), then priced and classed by the institution.
void seedServices(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir,
                  std::int64_t merchantId, const std::map<std::string, std::int64_t>& storeIds,
                  const std::map<std::string, std::int64_t>& deptIds) {
  std::ifstream in(seedDir / "catalogue.json");
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file catalogue.json is missing or not valid JSON");
  std::map<std::int64_t, Json> platform;
  for (const auto& row : seed.value("platformServices", Json::array()))
    if (auto id = idOf(row)) platform[*id] = row;
  std::map<std::string, Json> insurance;
  for (const auto& row : seed.value("chsServices", Json::array())) insurance[textOf(row, "baseCode")] = row;

  for (const auto& entry : seed.value("institutionServices", Json::array())) {
    const std::string store = entry.at("store").get<std::string>();
    auto from = platform.find(entry.value("platformId", std::int64_t{0}));
    if (from == platform.end()) throw std::runtime_error("seeded service without its platform row");
    Json s = from->second;
    s.erase("id");
    s["chsName"] = s.value("projectName", "");
    s["priceUnit"] = s["costPriceUnit"] = s.value("unit", "");
    if (auto chs = insurance.find(textOf(s, "countryCode")); chs != insurance.end()) {
      for (const char* f : {"chsName", "chsCode", "approval", "baseCode", "onlyCode"})
        s[f] = chs->second.value(f, "");
      // The catalogue code and name the insurance's fee upload names the service by.
      s["hisCode"] = s["chsCode"];
      s["hisName"] = s["chsName"];
    }
    Json ids = Json::array();
    for (const auto& code : entry.value("executeDepartments", Json::array()))
      ids.push_back(deptIds.at(store + "/" + code.get<std::string>()));
    for (const auto& [key, value] : entry.items())
      if (key != "store" && key != "platformId" && key != "executeDepartments") s[key] = value;
    s["executeDepartmentIds"] = ids;
    std::int64_t category = s.value("category", std::int64_t{4});
    const svc::Scope scope{merchantId, storeIds.at(store)};
    std::int64_t id = docs.insert(db, "medicalService", scope, s);
    s["projectCode"] = serviceCode(category, id);
    docs.update(db, "medicalService", scope, id, s);
  }
}

// Reading is every user's (the desks bill services); writing and code matching open with the grant
// of the catalogue page of the service's category (the handlers check which one).
void servicesRoutes(App& app, svc::Router& r) {
  const std::string s = "/goods-api/v1/medical/service";
  const Rule writers = pages({pageOfCategory(1), pageOfCategory(2), pageOfCategory(4)});
  route(r, app, "GET", s + "/page", Access::User, servicePage);
  route(r, app, "GET", s + "/detail", Access::User, serviceDetail);
  route(r, app, "GET", s + "/search", Access::User, searchServices);
  route(r, app, "POST", s + "/save", writers, saveService<true>);
  route(r, app, "POST", s + "/update", writers, saveService<false>);
  route(r, app, "POST", s + "/delete", writers, deleteService);
  route(r, app, "POST", s + "/codeMatching", writers, matchServiceCode);
}

}  // namespace business

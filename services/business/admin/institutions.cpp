// The merchant and its institutions, their departments as one search, and the outpatient settings
// of an institution. Fields that only the server owns (review states, levels, payment and invoice
// keys) are never taken from a client body, so an editor's whole-record update cannot overwrite
// them.
#include <algorithm>
#include <set>

#include "admin/admin.h"
#include "fields.h"
#include "helpers.h"
#include "stock/codetrust.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// Server-owned fields of an institution: set at creation, changed only by the platform's review.
const std::vector<std::string> kStoreServerFields = {
    "merchantId",       "examineStatus",   "remark",           "medicalStatus",
    "medicalRemark",    "medicalName",     "settleType",       "hospitalLevel",
    "isHeadOffice",     "alipayAppId",     "alipayPrivateKey", "alipayPublicKey",
    "alipayNotifyUrl",  "wechatAppId",     "wechatAppSecret",  "wechatMchId",
    "wechatApiKey",     "wechatNotifyUrl", "invoiceTaxNo",     "invoiceTitle",
    "invoiceUrl",       "invoiceUsername", "invoicePassword",  "oneCodeMchId",
    "oneCodeAppId",     "oneCodeSecret",   "oneCodeNotifyUrl", "codeTrustEnterpriseName",
    "codeTrustRefEntId"};

const char* const kMerchantFields[] = {"contactName",
                                       "contactMobile",
                                       "merchantName",
                                       "institutionRegistrationCert",
                                       "corporateName",
                                       "idCard",
                                       "description",
                                       "idCardFront",
                                       "idCardVerso",
                                       "businessLicense",
                                       "institutionalBusinessLicenses",
                                       "coverImage"};

// The screen whose users may read the merchant's legal person's identity card number; others get
// it masked.
const char* const kMerchantPage = "/sys-m/merchant-info";

// Whether a value sent back is an identity card number as a masked read showed it: it never
// replaces the stored number.
bool maskedCard(const Json& v) {
  return v.is_string() && v.get<std::string>().find('*') != std::string::npos;
}

// The insurance interface fields: a change of any of them goes to the platform's insurance review
// (medicalStatus 0), and none may change once that review approved them.
const char* const kInsuranceFields[] = {
    "mechanismName", "regionalNumber", "mechanismNumber", "medicalType",
    "medinsType",    "medical",        "medicalIp",       "localClearingHouseCode"};

bool serverField(const std::string& name) {
  return std::find(kStoreServerFields.begin(), kStoreServerFields.end(), name) != kStoreServerFields.end();
}

// The caller's merchant's own record; {} for a merchant that has none yet (or one an older faulty
// write left unreadable).
Json merchantRecord(App& app, const Identity& who) {
  auto q = app.store().db().query("SELECT body FROM merchants WHERE id = ?", {who.merchantId});
  if (!q.next()) return Json::object();
  Json j = Json::parse(q.text(0), nullptr, false);
  return j.is_object() ? j : Json::object();
}

Response merchantDetail(App& app, const Request& req, const Identity& who) {
  std::string m = req.queryValue("id");
  if (!m.empty() && svc::asInt(Json(m)) != who.merchantId) return fail(403, "无权访问该商户");
  Json j = merchantRecord(app, who);
  j["id"] = who.merchantId;
  if (!app.mayOpen(who, kMerchantPage) && j.contains("idCard")) j["idCard"] = maskedText(textOf(j, "idCard"));
  signFileLinks(app, j);
  return ok(j);
}

Response updateMerchant(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  // The record written is always the caller's merchant's; a body naming another one is refused.
  if (auto named = body->find("id");
      named != body->end() && !named->is_null() && *named != "" && svc::asInt(*named) != who.merchantId)
    return fail(403, "无权访问该商户");
  Json m = merchantRecord(app, who);
  const Json storedCard = m.value("idCard", Json());
  Fields f(*body);
  f.presentTexts(m, kMerchantFields);
  if (auto e = f.error()) return *e;
  if (maskedCard(m.value("idCard", Json()))) {
    if (storedCard.is_null())
      m.erase("idCard");
    else
      m["idCard"] = storedCard;
  }
  unsignFileLinks(m);
  // The stored record with the changes laid over it must still carry its required fields.
  Fields merged(m);
  merged.text("merchantName", "请填写机构名称");
  merged.text("contactMobile", "请填写联系电话");
  // 256 characters of up to four bytes each.
  merged.text("description", nullptr, std::size_t{256} * 4, "商家介绍过长");
  if (auto e = merged.error()) return *e;
  m["id"] = who.merchantId;
  app.store().write([&](svc::Db& db) {
    db.run(
        "INSERT INTO merchants (id, body) VALUES (?, ?) ON CONFLICT (id) DO UPDATE SET body = excluded.body",
        {who.merchantId, m.dump()});
  });
  return ok(nullptr, "修改成功");
}

// The members of an institution, from the user-to-institution table (the one record of who
// belongs where), ascending.
std::vector<std::int64_t> storeMembers(svc::Db& db, std::int64_t storeId) {
  std::vector<std::int64_t> out;
  auto q = db.query("SELECT user_id FROM user_stores WHERE store_id = ? ORDER BY user_id", {storeId});
  while (q.next()) out.push_back(q.integer(0));
  return out;
}

// Institution records as the screens read them: userList derived from the table, as texts.
Json withMembers(App& app, Json stores) {
  for (auto& s : stores) {
    Json list = Json::array();
    if (auto id = svc::asInt(s.value("id", Json())))
      for (auto u : storeMembers(app.store().db(), *id)) list.push_back(std::to_string(u));
    s["userList"] = std::move(list);
  }
  return stores;
}

// The members an institution keeps after its editor's save: those listed, and always the
// merchant's administrators (the editor cannot take them out). nullopt when the list names someone
// who is not staff of the merchant.
std::optional<std::set<std::int64_t>> wantedMembers(svc::Db& db, const Identity& who, const Json& userList) {
  std::set<std::int64_t> staff, wanted;
  auto q = db.query("SELECT id, role FROM users WHERE merchant_id = ?", {who.merchantId});
  while (q.next()) {
    staff.insert(q.integer(0));
    if (q.text(1) == "admin") wanted.insert(q.integer(0));
  }
  for (auto id : idList(userList)) {
    if (!staff.count(id)) return std::nullopt;
    wanted.insert(id);
  }
  return wanted;
}

// Brings the table to the wanted members, touching only the rows that change: a member who stays
// keeps their department there; one who leaves leaves it too.
void setMembers(svc::Db& db, std::int64_t storeId, const std::set<std::int64_t>& wanted) {
  std::vector<std::int64_t> current = storeMembers(db, storeId);
  for (auto id : current)
    if (!wanted.count(id))
      db.run("DELETE FROM user_stores WHERE user_id = ? AND store_id = ?", {id, storeId});
  for (auto id : wanted)
    if (!std::binary_search(current.begin(), current.end(), id))
      db.run("INSERT INTO user_stores (user_id, store_id) VALUES (?, ?)", {id, storeId});
}

// Whether a body carries a member list (null or absent: the members stay as they are).
bool sendsMembers(const Json& body) { return body.contains("userList") && !body["userList"].is_null(); }

Response storePage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  return pageOf(withMembers(app, app.storeList(who)), *paging);
}

Response merchantStores(App& app, const Request& req, const Identity& who) {
  std::string m = req.queryValue("merchantId");
  if (!m.empty() && svc::asInt(Json(m)) != who.merchantId) return fail(403, "无权访问该商户");
  return ok(withMembers(app, app.storeList(who)));
}

// Checks an institution record and makes it ready to store: the required fields, the texts the
// screens and the log-in read back stored as texts, private picture links without their
// signature. nullopt when it may be stored.
std::optional<Response> checkStore(Json& s) {
  Fields f(s);
  s["organizationName"] = f.text("organizationName", "请输入机构名称", 256);
  f.integer("organizationType", "请选择机构类型", 1, 3);
  s["address"] = f.text("address", "请选择机构地址");
  s["contactName"] = f.text("contactName", "请输入联系人", 128);
  s["contactMobile"] = f.text("contactMobile", "请输入联系电话", 64);
  f.presentTexts(s, {"province", "city", "area", "userName", "idCard", "idCardFront", "idCardVerso",
                     "businessCertificate", "businessLicense", "institutionalIntroduction", "key",
                     "mechanismNumber", "mechanismName"});
  f.list("userList");
  if (auto e = f.error()) return e;
  unsignFileLinks(s);
  return std::nullopt;
}

Response createStore(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Json s = *body;
  if (auto e = checkStore(s)) return *e;
  for (const auto& f : kStoreServerFields) s.erase(f);
  s.erase("id");
  std::int64_t type = *svc::asInt(s["organizationType"]);
  s["organizationType"] = type;
  s["merchantId"] = who.merchantId;
  // A new institution waits for the platform's onboarding and insurance review.
  s["examineStatus"] = 0;
  s["medicalStatus"] = 0;
  s["settleType"] = type;
  s["hospitalLevel"] = 1;
  s["isHeadOffice"] = 0;
  const Json members = s.value("userList", Json::array());
  // Membership lives in the table alone.
  s.erase("userList");
  bool known = true;
  app.store().write([&](svc::Db& db) {
    auto wanted = wantedMembers(db, who, members);
    if (!wanted) {
      known = false;
      return;
    }
    std::int64_t id = app.docs().insert(db, "store", who.merchantScope(), s);
    setMembers(db, id, *wanted);
  });
  if (!known) return badRequest("机构成员不存在");
  return ok(nullptr, "新增成功");
}

Response updateStore(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id || !who.hasStore(*id)) return fail(404, "机构不存在");
  auto old = app.docs().get("store", who.merchantScope(), *id);
  if (!old) return fail(404, "机构不存在");
  Json s = *old;
  for (auto& [k, v] : body->items())
    if (!serverField(k) && !(k == "idCard" && maskedCard(v))) s[k] = v;
  if (auto e = checkStore(s)) return *e;
  bool insuranceChanged = false;
  for (const char* k : kInsuranceFields)
    if (textOf(s, k) != textOf(*old, k)) insuranceChanged = true;
  if (insuranceChanged) {
    if (svc::asInt(old->value("medicalStatus", Json())) == 1)
      return badRequest("医保接口信息已审核通过，不可修改");
    s["medicalStatus"] = 0;
    s["medicalRemark"] = "";
  }
  s["organizationType"] = *svc::asInt(s["organizationType"]);
  s.erase("userList");
  bool known = true;
  app.store().write([&](svc::Db& db) {
    if (sendsMembers(*body)) {
      auto wanted = wantedMembers(db, who, (*body)["userList"]);
      if (!wanted) {
        known = false;
        return;
      }
      setMembers(db, *id, *wanted);
    }
    app.docs().update(db, "store", who.merchantScope(), *id, s);
  });
  if (!known) return badRequest("机构成员不存在");
  return ok(nullptr, "修改成功");
}

// The institutions with their departments; condition matches an institution's name (all of its
// departments) or a department's name.
Response storeDeptSearch(App& app, const Request& req, const Identity& who) {
  std::string cond = req.queryValue("condition");
  if (cond.empty()) cond = req.queryValue("organizationName");
  Json out = Json::array();
  for (auto s : app.storeList(who)) {
    std::int64_t sid = s["id"];
    bool storeMatch = cond.empty() || contains(s, "organizationName", cond);
    Json kept = Json::array(), shortList = Json::array();
    for (const auto& d : app.docs().list("department", {who.merchantId, sid})) {
      if (!storeMatch && !contains(d, "departmentName", cond)) continue;
      kept.push_back(d);
      shortList.push_back(
          Json{{"merchantDeptId", d["id"]}, {"merchantDeptName", textOf(d, "departmentName")}});
    }
    if (!storeMatch && kept.empty()) continue;
    s["deptList"] = kept;
    s["merchantStoreId"] = sid;
    s["merchantStoreName"] = textOf(s, "organizationName");
    s["storeOrDeptList"] = shortList;
    out.push_back(std::move(s));
  }
  return ok(out);
}

// The institution a setting call names (the caller's current one when empty).
std::optional<std::int64_t> settingStore(const Identity& who, const std::string& raw) {
  if (raw.empty()) return who.storeId;
  auto id = svc::asInt(Json(raw));
  if (!id || !who.hasStore(*id)) return std::nullopt;
  return id;
}

Response outpatientSetting(App& app, const Request& req, const Identity& who) {
  auto store = settingStore(who, req.queryValue("merchantStoreId"));
  if (!store) return fail(403, "无权访问该机构");
  Json list = app.docs().list("outpatientSetting", {who.merchantId, *store});
  Json s = list.empty() ? Json::object() : list[0];
  s.erase("id");
  s["merchantStoreId"] = *store;
  return ok(s);
}

bool blank(const Json& body, const char* f) {
  return !body.contains(f) || body[f].is_null() || body[f] == "";
}

Response updateOutpatientSetting(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  // The institution is named, never defaulted: a setting written to the wrong one is silent.
  auto named = svc::asInt(body->value("merchantStoreId", Json()));
  if (!named || !who.hasStore(*named)) return fail(403, "无权访问该机构");
  std::optional<std::int64_t> store = named;
  Json s = Json::object();
  Fields f(*body);
  if (!blank(*body, "prescriptionModifyTimeScope"))
    s["prescriptionModifyTimeScope"] =
        f.integer("prescriptionModifyTimeScope", "处方可修改时间范围错误", 1, 3);
  if (auto e = f.error()) return *e;
  for (const char* name : {"prescriptionPrintShowPrice", "prescriptionInventoryNotEnough",
                           "prescriptionSpecifyBatch", "prescriptionLockInventory"}) {
    if (blank(*body, name)) continue;
    const Json& v = (*body)[name];
    if (v.is_boolean())
      s[name] = v;
    else if (v.is_number_integer())
      s[name] = v.get<std::int64_t>() != 0;
    else
      return badRequest("参数类型错误");
  }
  svc::Scope scope{who.merchantId, *store};
  app.store().write([&](svc::Db& db) {
    Json list = app.docs().list("outpatientSetting", scope);
    if (list.empty()) {
      app.docs().insert(db, "outpatientSetting", scope, s);
      return;
    }
    Json merged = list[0];
    for (auto& [k, v] : s.items()) merged[k] = v;
    app.docs().update(db, "outpatientSetting", scope, merged["id"].get<std::int64_t>(), merged);
  });
  // The cashier's print reads the flag from the institution record.
  if (s.contains("prescriptionPrintShowPrice")) {
    if (auto st = app.docs().get("store", who.merchantScope(), *store)) {
      (*st)["prescriptionPrintShowPrice"] = s["prescriptionPrintShowPrice"].get<bool>() ? 1 : 0;
      app.docs().update("store", who.merchantScope(), *store, *st);
    }
  }
  return ok(nullptr, "设置成功");
}

}  // namespace

// The reviews the platform makes of an institution, by kind: the field of its state (0 under
// review, 1 approved, 2 rejected, as the institution cards read them) and of the rejection reason.
struct ReviewKind {
  const char* kind;
  const char* status;
  const char* remark;
};
constexpr ReviewKind kReviews[] = {
    {"store", "examineStatus", "remark"},
    {"medical", "medicalStatus", "medicalRemark"},
};

// Runs in its own process beside the server, which reads the record afresh on every request.
std::optional<std::string> App::reviewStore(const std::string& kind, std::int64_t storeId,
                                            const std::string& decision, const std::string& remark) {
  if (kind == "codetrust") {
    if (decision != "approve" && decision != "reject") return "the decision is approve or reject";
    std::optional<std::string> problem;
    store_.write([&](svc::Db& db) {
      problem = codetrust::review(db, storeId, decision == "approve", remark);
      if (problem) return;
      // The institution record keeps copies of the approved link's enterprise for its screens.
      auto q = db.query("SELECT merchant_id FROM docs WHERE kind = 'store' AND id = ?", {storeId});
      if (!q.next()) return;
      svc::Scope scope{q.integer(0), 0};
      auto s = docs_.get("store", scope, storeId);
      auto l = codetrust::link(db, storeId);
      if (!s || !l || !l->approved()) return;
      (*s)["codeTrustEnterpriseName"] = l->enterpriseName;
      (*s)["codeTrustRefEntId"] = l->refEntId;
      docs_.update(db, "store", scope, storeId, *s);
    });
    return problem;
  }
  const ReviewKind* review = nullptr;
  for (const auto& k : kReviews)
    if (kind == k.kind) review = &k;
  if (!review) return "unknown review kind " + kind + " (store, medical or codetrust)";
  if (decision != "approve" && decision != "reject") return "the decision is approve or reject";
  std::optional<std::string> problem;
  store_.write([&](svc::Db& db) {
    std::int64_t merchantId = 0;
    {
      auto q = db.query("SELECT merchant_id FROM docs WHERE kind = 'store' AND id = ?", {storeId});
      if (!q.next()) {
        problem = "there is no institution " + std::to_string(storeId);
        return;
      }
      merchantId = q.integer(0);
    }
    auto s = docs_.get("store", {merchantId, 0}, storeId);
    if (!s) {
      problem = "there is no institution " + std::to_string(storeId);
      return;
    }
    const bool approve = decision == "approve";
    (*s)[review->status] = approve ? 1 : 2;
    // An approval clears the reason of an earlier rejection.
    (*s)[review->remark] = approve ? std::string() : remark;
    docs_.update(db, "store", {merchantId, 0}, storeId, *s);
  });
  return problem;
}

void institutionsRoutes(App& app, svc::Router& r) {
  const std::string m = "/merchant-api/v1/merchant";
  route(r, app, "GET", m + "/detail", Access::User, merchantDetail);
  route(r, app, "POST", m + "/update", Access::Admin, updateMerchant);
  route(r, app, "GET", m + "/store/page", Access::User, storePage);
  route(r, app, "GET", m + "/store/merchantId", Access::User, merchantStores);
  route(r, app, "POST", m + "/store/create", Access::Admin, createStore);
  route(r, app, "POST", m + "/store/update", Access::Admin, updateStore);
  route(r, app, "GET", m + "/store/dept/search", Access::User, storeDeptSearch);
  route(r, app, "GET", m + "/outpatient/setting/info", Access::User, outpatientSetting);
  route(r, app, "POST", m + "/outpatient/setting/update", Access::Admin, updateOutpatientSetting);
}

}  // namespace business

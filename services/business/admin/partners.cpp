// Suppliers and manufacturers of the merchant.
#include "admin/admin.h"
#include "fields.h"
#include "helpers.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// Serves paged lists, searches and writes over two kinds of merchant-scoped documents, "provider"
// and "manufacturer", through the handlers that partnersRoutes binds at the end. Both save
// handlers read the body through Fields, return its error before touching the store, then insert
// or update by id according to their template flag. The page handlers either let the store cut the
// page or filter rows in memory and pass them to pageOf. The array here names the manufacturer
// fields that saveManufacturer copies in one call, besides the name and status it treats on their
// own.
const char* const kManufacturerFields[] = {"socialCreditCode",
                                           "licence",
                                           "legalPerson",
                                           "responsiblePersons",
                                           "manufactureHead",
                                           "qualityDirecter",
                                           "qualityAuthorizer",
                                           "corporateContacts",
                                           "enterpriseMobile",
                                           "telephone",
                                           "businessOwner",
                                           "businessMobile",
                                           "openingDate",
                                           "validity",
                                           "dora",
                                           "licenceIssuingAuthority",
                                           "categoryCode",
                                           "area",
                                           "gmpCertificate",
                                           "productionAddress",
                                           "registeredAddress",
                                           "businessScope"};

// The screen whose users may read the suppliers' bank cards; others get them masked.
const char* const kSupplierPage = "/sys-m/supplier";

// The three field filters narrow the rows on both paths below and combine with the condition,
// which needs to match only one of its three fields.
Response providerPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  std::string cond = req.queryValue("condition");
  std::vector<svc::Filter> filters;
  for (const char* f : {"providerName", "type", "mobile"}) {
    std::string v = req.queryValue(f);
    if (!v.empty()) filters.push_back({f, svc::Filter::Op::Contains, v});
  }
  // Decides both the path taken and the masking. mayOpen is true for an administrator without
  // looking at any menu.
  const bool cards = app.mayOpen(who, kSupplierPage);
  // The store's page text goes out as it is, so this path fits only when no row has to be dropped
  // or masked. A condition or a missing card right leads to the slower path below.
  if (cond.empty() && cards)
    return svc::okText(
        app.docs().pageText("provider", who.merchantScope(), filters, paging->offset(), paging->pageSize));
  Json rows = Json::array();
  // Asks for one page of up to 1000000 rows instead of the caller's page: the condition is matched
  // here, so cutting the page first would lose matches that lie beyond it.
  Json all = app.docs().page("provider", who.merchantScope(), filters, 0, 1000000)["list"];
  for (auto& p : all) {
    if (cond.empty() || contains(p, "providerName", cond) || contains(p, "contact", cond) ||
        contains(p, "mobile", cond)) {
      // Masked only when the key is present, so a supplier stored without a card does not gain the
      // field.
      if (!cards && p.contains("bankCard")) p["bankCard"] = maskedText(textOf(p, "bankCard"));
      rows.push_back(p);
    }
  }
  return pageOf(rows, *paging);
}

// Registered twice: create is true for the creating route.
template <bool create>
Response saveProvider(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  Json p = Json::object();
  p["providerName"] = f.text("providerName", "请输入供货商全称");
  p["type"] = f.text("type", "请选择分类");
  p["contact"] = f.text("contact", "请输入联系人");
  p["mobile"] = f.text("mobile", "请输入手机号");
  f.texts(p, {"phone", "bankName", "accountBank", "bankCard"});
  // One check covers all the reads above; nothing has been written yet when it returns.
  if (auto e = f.error()) return *e;
  if (create) {
    app.docs().insert("provider", who.merchantScope(), p);
    return ok(nullptr, "新增成功");
  }
  // The id is needed only by the updating route. An unreadable id and an update that finds no
  // record within the merchant give the same 404.
  auto id = idOf(*body);
  if (!id || !app.docs().update("provider", who.merchantScope(), *id, p)) return fail(404, "供货商不存在");
  return ok(nullptr, "修改成功");
}

Response deleteProvider(App& app, const Request& req, const Identity& who) {
  // The id comes from the query string, although the route is a POST.
  auto id = queryId(req, "id");
  if (!id || !app.docs().remove("provider", who.merchantScope(), *id)) return fail(404, "供货商不存在");
  return ok(nullptr, "删除成功");
}

Response manufacturerPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  std::string cond = req.queryValue("condition");
  Json rows = Json::array();
  Json all = app.docs().list("manufacturer", who.merchantScope());
  // Walks the list backwards, so the rows come out in the reverse of the store's order before the
  // page is cut.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (cond.empty() || contains(*it, "enterpriseName", cond) || contains(*it, "socialCreditCode", cond))
      rows.push_back(*it);
  }
  return pageOf(rows, *paging);
}

// The manufacturers of an area, for the drug record's picker.
Response manufacturersOfArea(App& app, const Request& req, const Identity& who) {
  std::string area = req.queryValue("area");
  std::vector<svc::Filter> filters;
  // An empty area adds no filter, so the picker then gets manufacturers of every area, up to the
  // limit of 500.
  if (!area.empty()) filters.push_back({"area", svc::Filter::Op::Equals, area});
  return ok(app.docs().list("manufacturer", who.merchantScope(), filters, 500));
}

// By name, short rows for the search boxes.
Response searchManufacturers(App& app, const Request& req, const Identity& who) {
  std::vector<svc::Filter> filters;
  std::string condition = req.queryValue("condition");
  if (!condition.empty()) filters.push_back({"enterpriseName", svc::Filter::Op::Contains, condition});
  Json out = Json::array();
  // At most 50 rows come back. An empty condition is no error: it gives up to 50 manufacturers
  // unfiltered by name.
  for (auto& m : app.docs().list("manufacturer", who.merchantScope(), filters, 50)) {
    out.push_back(
        Json{{"id", m["id"]}, {"enterpriseName", textOf(m, "enterpriseName")}, {"area", textOf(m, "area")}});
  }
  return ok(out);
}

// Registered twice: create is true for the creating route.
template <bool create>
Response saveManufacturer(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  Json m = Json::object();
  // The name is required only at creation: an update keeps the stored one.
  m["enterpriseName"] = f.text("enterpriseName", create ? "请输入企业名称" : nullptr);
  f.texts(m, kManufacturerFields);
  if (auto e = f.error()) return *e;
  // A body without a status counts as 0, so such a record is stored with status 0. A status of 2,
  // or one that is not a number, is refused before any write.
  auto status = svc::asInt(body->value("status", Json(0)));
  if (!status || (*status != 0 && *status != 1)) return badRequest("状态说明错误");
  m["status"] = *status;
  if (create) {
    // An exact match within this merchant only; other merchants may hold the same name. One row is
    // enough to know that the name is taken. Updates skip this check because they cannot change
    // the name.
    auto same = app.docs().list(
        "manufacturer", who.merchantScope(),
        {{"enterpriseName", svc::Filter::Op::Equals, m["enterpriseName"].get<std::string>()}}, 1);
    if (!same.empty()) return badRequest("企业名称已存在");
    app.docs().insert("manufacturer", who.merchantScope(), m);
    return ok(nullptr, "新增成功");
  }
  auto id = idOf(*body);
  // The stored record serves twice: its absence gives the 404, and its name replaces whatever name
  // the body carried.
  auto old = id ? app.docs().get("manufacturer", who.merchantScope(), *id) : std::nullopt;
  if (!old) return fail(404, "生产企业不存在");
  // The name identifies the manufacturer in drug records; it is fixed once created.
  m["enterpriseName"] = (*old)["enterpriseName"];
  app.docs().update("manufacturer", who.merchantScope(), *id, m);
  return ok(nullptr, "修改成功");
}

}  // namespace

// Reading is every user's (the drug records pick manufacturers, the purchase screens suppliers);
// writing is the administrator's, as every other administration screen.
void partnersRoutes(App& app, svc::Router& r) {
  const std::string p = "/merchant-api/v1/provider";
  route(r, app, "GET", p + "/page", Access::User, providerPage);
  route(r, app, "POST", p + "/save", Access::Admin, saveProvider<true>);
  route(r, app, "POST", p + "/update", Access::Admin, saveProvider<false>);
  route(r, app, "POST", p + "/delete", Access::Admin, deleteProvider);
  const std::string m = "/merchant-api/v1/manufacturer";
  route(r, app, "GET", m + "/page", Access::User, manufacturerPage);
  route(r, app, "GET", m + "/enterprise", Access::User, manufacturersOfArea);
  route(r, app, "GET", m + "/search", Access::User, searchManufacturers);
  route(r, app, "POST", m + "/save", Access::Admin, saveManufacturer<true>);
  route(r, app, "POST", m + "/update", Access::Admin, saveManufacturer<false>);
}

}  // namespace business

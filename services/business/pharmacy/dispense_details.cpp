// Dispensing details: the lines handed out and taken back by the institution's pharmacies, listed
// with every filter of the details page, summed per item for the sales summary, and the audit of a
// return against the codes of the packages that came back.
#include <set>
#include <string>
#include <vector>

#include "fields.h"
#include "helpers.h"
#include "ledger.h"
#include "pharmacy/dispense_rows.h"
#include "pharmacy/pharmacy.h"
#include "rules.h"

namespace business {

namespace {

using dispense::DetailQuery;

// The filters of the request with the paging, or the 400 answer of a bad one.
struct ListRequest {
  DetailQuery query;
  svc::Paging paging;
};
std::variant<ListRequest, Response> readList(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 500);
  if (!paging) return badRequest("分页参数错误");
  auto parsed = dispense::readDetailQuery(app, req, who);
  if (auto* r = std::get_if<Response>(&parsed)) return *r;
  return ListRequest{std::get<DetailQuery>(parsed), *paging};
}

// The item's whole quantity in its record's units ("3盒2粒").
std::string quantityOf(svc::Db& db, std::int64_t goodsId, std::int64_t base) {
  return ledger::quantityText(ledger::unitsOf(db, goodsId), base);
}

// One page of the rows, newest first. With a code (one item's sales) the answer carries the item's
// totals over all its dispensed rows of the query as `summary`: the page holds at most 500.
Response detailPage(App& app, const Request& req, const Identity& who) {
  auto read = readList(app, req, who);
  if (auto* r = std::get_if<Response>(&read)) return *r;
  const auto& [q, paging] = std::get<ListRequest>(read);
  std::vector<svc::Value> args, countArgs;
  const std::string from = dispense::detailRowsFrom(q, args);
  const std::string counted = dispense::detailRowsFrom(q, countArgs, true);
  svc::Db& db = app.store().db();
  ReadTransaction snapshot(db);
  auto count = db.query(
      // The item's totals only for one item: its drug is then a join the plain count leaves out.
      q.code.empty()
          ? "SELECT count(*), 0, 0, 0, NULL " + from
          : "SELECT count(*), coalesce(sum(d.status = 1), 0), coalesce(sum(CASE WHEN d.status = 1 "
            "THEN d.base_quantity END), 0), coalesce(sum(CASE WHEN d.status = 1 THEN d.amount END), 0), "
            "max(d.goods_id) " +
                from,
      args);
  count.next();
  const std::int64_t total = count.integer(0);
  Json result = svc::pageResult(Json::array(), total);
  if (!q.code.empty())
    result["summary"] = {
        {"salesCount", count.integer(1)},
        {"quantity", count.isNull(4) ? "" : quantityOf(db, count.integer(4), count.integer(2))},
        {"amount", fenJson(count.integer(3))}};
  std::vector<svc::Value> page = args;
  page.emplace_back(paging.pageSize);
  page.emplace_back(paging.offset());
  const dispense::ClassNames names(app);
  const std::string today = nowText();
  auto rows = db.query("SELECT " + dispense::detailColumns() + " " + from +
                           " ORDER BY d.dispense_time DESC, d.id DESC LIMIT ? OFFSET ?",
                       page);
  while (rows.next()) result["list"].push_back(dispense::detailRow(rows, names, today));
  return svc::ok(result);
}

// The dispensed rows of the query summed per item and pharmacy: the sales, the quantity in the
// record's units and the amount, the largest amounts first; `summary` holds the sales and the
// amount of the whole query.
Response summaryPage(App& app, const Request& req, const Identity& who) {
  auto read = readList(app, req, who);
  if (auto* r = std::get_if<Response>(&read)) return *r;
  auto [q, paging] = std::get<ListRequest>(read);
  q.dispenseStatus = 1;
  std::vector<svc::Value> args;
  const std::string from = dispense::detailRowsFrom(q, args, true);
  svc::Db& db = app.store().db();
  ReadTransaction snapshot(db);
  std::vector<svc::Value> twice = args;
  twice.insert(twice.end(), args.begin(), args.end());
  auto totals = db.query("SELECT count(*), coalesce(sum(d.amount), 0), (SELECT count(*) FROM (SELECT 1 " +
                             from + " GROUP BY d.goods_id, d.pharmacy_id)) " + from,
                         twice);
  totals.next();
  Json result = svc::pageResult(Json::array(), totals.integer(2));
  result["summary"] = {{"salesCount", totals.integer(0)}, {"totalAmount", fenJson(totals.integer(1))}};
  std::vector<svc::Value> page = args;
  page.emplace_back(paging.pageSize);
  page.emplace_back(paging.offset());
  const dispense::ClassNames names(app);
  auto rows = db.query(
      "SELECT d.goods_id, d.pharmacy_id, count(*), sum(d.base_quantity), sum(d.amount) " + from +
          " GROUP BY d.goods_id, d.pharmacy_id ORDER BY sum(d.amount) DESC, d.goods_id, d.pharmacy_id "
          "LIMIT ? OFFSET ?",
      page);
  while (rows.next()) {
    const std::int64_t goodsId = rows.integer(0);
    const ledger::Units u = ledger::unitsOf(db, goodsId);
    auto g = db.query(
        "SELECT g.project_code, g.project_name, g.finance_type, coalesce(json_extract(g.body, '$.type'), "
        "''), "
        "coalesce(json_extract(g.body, '$.spec'), ''), coalesce(json_extract(g.body, '$.enterprise'), ''), "
        "coalesce(json_extract(g.body, '$.approval'), ''), coalesce(json_extract(g.body, '$.chsName'), ''), "
        "coalesce(json_extract(g.body, '$.chsCode'), ''), (SELECT json_extract(x.body, '$.pharmacyName') "
        "FROM "
        "docs x WHERE x.id = ? AND x.kind = 'pharmacy') FROM goods g WHERE g.id = ?",
        {rows.integer(1), goodsId});
    g.next();
    auto type = names.types.find(g.text(3));
    auto fee = names.finances.find(g.text(2));
    result["list"].push_back(
        {{"id", std::to_string(goodsId) + "-" + std::to_string(rows.integer(1))},
         {"code", g.text(0)},
         {"projectName", g.text(1)},
         {"feeCategory", g.text(2)},
         {"feeCategoryName", fee == names.finances.end() ? "" : fee->second.second},
         {"projectCategory", g.text(3)},
         {"projectCategoryName", type == names.types.end() ? "" : type->second},
         {"spec", g.text(4)},
         {"manufacturer", g.text(5)},
         {"approvalNo", g.text(6)},
         {"insuranceName", g.text(7)},
         {"insuranceCode", g.text(8)},
         {"pharmacyName", g.text(9)},
         {"packagingQty", u.minUnit.empty() || u.minUnit == u.unit
                              ? u.unit
                              : std::to_string(u.minConversion) + u.minUnit + "/" + u.unit},
         {"salesCount", rows.integer(2)},
         {"totalQuantity", ledger::quantityText(u, rows.integer(3))},
         {"totalAmount", fenJson(rows.integer(4))}});
  }
  return svc::ok(result);
}

// The codes a request names, trimmed, each once; a code of more than 64 characters refuses.
std::vector<std::string> scannedCodes(const Json& list) {
  std::vector<std::string> codes;
  for (const auto& c : list) {
    std::string code = svc::asText(c);
    const auto a = code.find_first_not_of(' '), b = code.find_last_not_of(' ');
    code = a == std::string::npos ? "" : code.substr(a, b - a + 1);
    if (code.empty() || code.size() > 64) refuse("追溯码格式错误");
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  return codes;
}

// 审核 of a return (待退药 or 已退药, not audited yet): the pharmacist scans the packages that came
// back. A return that recorded its codes is audited when exactly those are scanned; one without
// takes codes of its line, at most one per package returned. The return is then 已退药 and keeps
// the scanned codes.
Response auditReturn(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "请选择退药记录");
  const Json list = f.list("traceCodes");
  if (auto e = f.error()) return *e;
  if (list.size() > 500) return badRequest("追溯码数量过多");
  return writeTransaction(app.store(), "审核成功", [&](svc::Db& db) {
    const std::vector<std::string> codes = scannedCodes(list);
    if (codes.empty()) refuse("请扫描追溯码");
    auto q = db.query(
        "SELECT d.status, d.audit_status, d.num, d.trace_codes, l.charge_line_id, l.project_name "
        "FROM dispense_details d JOIN dispense_lines l ON l.id = d.line_id "
        "WHERE d.id = ? AND d.merchant_id = ? AND d.store_id = ?",
        {id, who.merchantId, who.storeId});
    if (!q.next()) refuse("退药记录不存在", 404);
    const std::int64_t status = q.integer(0), num = q.integer(2), chargeLine = q.integer(4);
    const std::string name = q.text(5);
    if (status == 1) refuse("该记录不是退药记录，不能审核");
    if (q.integer(1) == 1) refuse("该退药记录已审核，请勿重复操作");
    Json recorded = Json::parse(q.text(3), nullptr, false);
    std::set<std::string> own;
    if (recorded.is_array())
      for (const auto& c : recorded) own.insert(svc::asText(c));
    if (!own.empty()) {
      for (const std::string& c : codes)
        if (!own.count(c)) refuse("追溯码不属于该退药记录：" + c);
      if (codes.size() < own.size())
        refuse("还有" + std::to_string(own.size() - codes.size()) + "条退回的追溯码未扫描");
    } else {
      for (const std::string& c : codes) {
        auto held = db.query("SELECT 1 FROM charge_trace_codes WHERE line_id = ? AND trace_code = ?",
                             {chargeLine, c});
        if (!held.next()) refuse(std::string("追溯码不属于").append(name).append("：").append(c));
      }
      if (static_cast<std::int64_t>(codes.size()) > (num + 999) / 1000)
        refuse(name + "的追溯码数量不能大于退药数量");
    }
    db.run(
        "UPDATE dispense_details SET status = 2, audit_status = 1, audited_by = ?, audited_at = ?, "
        "trace_codes = ? WHERE id = ?",
        {who.userId, nowText(), Json(codes).dump(), id});
  });
}

}  // namespace

void dispenseDetailRoutes(App& app, svc::Router& r) {
  const std::string d = "/dispense-api/v1/dispense";
  route(r, app, "GET", d + "/detail/page", Access::User, detailPage);
  route(r, app, "GET", d + "/summary/page", Access::User, summaryPage);
  route(r, app, "POST", d + "/detail/audit", pages({"/pharmacy-m/dispensing/details"}), auditReturn);
}

}  // namespace business

// The grouping list of the institution's cases, a case's grouping detail with its log, the
// forecast and the save of a group, the cost structure of a case and the insurance's groups
// written back by settlement id.
#include <set>

#include "drg/drg.h"
#include "helpers.h"
#include "kept_pages.h"
#include "rules.h"

namespace business::drg {

namespace {

// The one DRG version that forecast and save accept; versionRefused compares the request's text
// with it.
constexpr const char* kVersion = "2";

// The list's filters; a bad bound or code answers in f.
CaseFilter listFilter(const Request& req, const Identity& who, Fields& f) {
  // Each condition added below must append its placeholder and its argument together and in the
  // same order, because the arguments are bound by position. The institution always comes first,
  // so no filter can widen the list beyond it.
  CaseFilter out{"c.merchant_id = ? AND c.store_id = ?", {who.merchantId, who.storeId}};
  // Both bounds are inclusive and independent, so a range may be open at either end. The column
  // names are literals of this function; request values reach the SQL only as arguments.
  auto range = [&](const char* from, const char* to, const char* column) {
    const std::string a = f.timeBound(from, "时间格式不正确", false),
                      b = f.timeBound(to, "时间格式不正确", true);
    if (!a.empty()) {
      out.sql += std::string(" AND ") + column + " >= ?";
      out.args.emplace_back(a);
    }
    if (!b.empty()) {
      out.sql += std::string(" AND ") + column + " <= ?";
      out.args.emplace_back(b);
    }
  };
  range("startTime", "endTime", "c.admission_time");
  range("dischargeStartTime", "dischargeEndTime", "c.discharge_time");
  for (auto [name, column] :
       {std::pair{"groupStatus", "g.group_status"}, std::pair{"submitStatus", "g.submit_status"},
        std::pair{"auditStatus", "g.audit_status"}}) {
    // The raw text is tested, not the number, because 0 is a real filter value: "0" lists the
    // ungrouped cases, an absent parameter lists both.
    if (req.queryValue(name).empty()) continue;
    const std::int64_t v = f.integer(name, "状态不正确", 0, 1);
    out.sql += std::string(" AND ") + column + " = ?";
    out.args.emplace_back(v);
  }
  const std::string condition = f.text("condition", nullptr, 100);
  if (!condition.empty()) {
    // The same pattern is added twice, once for each placeholder. The ESCAPE clause belongs to the
    // pattern's escaping, so the two must change together.
    out.sql += " AND (c.admission_no LIKE ? ESCAPE '\\' OR c.name LIKE ? ESCAPE '\\')";
    out.args.emplace_back(svc::likePattern(condition));
    out.args.emplace_back(svc::likePattern(condition));
  }
  return out;
}

Response groupingPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  const CaseFilter filter = listFilter(req, who, f);
  // A failed field may already have left its condition in the filter, so this check has to come
  // before the filter is used.
  if (auto e = f.error()) return *e;
  // The LIMIT and OFFSET placeholders stand last because keptCasePage appends their values after
  // the filter's. The id in the ordering separates cases of equal admission time, which keeps a
  // case from moving between pages.
  return keptCasePage(
      app, "drg-grouping", filter, *paging,
      "SELECT count(*) FROM drg_cases c JOIN drg_groupings g ON g.case_id = c.id WHERE " + filter.sql,
      std::string("SELECT ") + kCaseColumns +
          " FROM drg_cases c JOIN drg_groupings g ON g.case_id = c.id WHERE " + filter.sql +
          " ORDER BY c.admission_time DESC, c.id DESC LIMIT ? OFFSET ?",
      [](svc::Query& q) { return caseRow(q); });
}

struct Grouping {
  std::int64_t id = 0, caseId = 0;
};
// The institution is part of the lookup, so a grouping of another institution gets the same 404 as
// one that does not exist. The refusal is thrown: callers outside a write transaction helper catch
// it themselves, as groupingDetail does.
Grouping groupingOrRefuse(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT g.id, c.id FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id WHERE g.id = ? AND "
      "c.merchant_id = ? AND c.store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) refuse("病例不存在", 404);
  return {q.integer(0), q.integer(1)};
}

// Newest first by id, cut at 200 rows. The type is answered as text and the status as a number.
Json logsOf(svc::Db& db, std::int64_t groupingId) {
  Json out = Json::array();
  auto q = db.query(
      "SELECT id, operate_time, operator_name, type, content, status FROM drg_grouping_logs WHERE "
      "grouping_id = ? "
      "ORDER BY id DESC LIMIT 200",
      {groupingId});
  while (q.next())
    out.push_back({{"id", q.integer(0)},
                   {"operateTime", q.text(1)},
                   {"operator", q.text(2)},
                   {"type", std::to_string(q.integer(3))},
                   {"content", q.text(4)},
                   {"status", q.integer(5)}});
  return out;
}

Response groupingDetail(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return svc::fail(404, "病例不存在");
  svc::Db& db = app.store().db();
  // One read transaction spans the lookup, the case and the log, so a save running meanwhile
  // cannot show its group without its log row.
  ReadTransaction t(db);
  try {
    const Grouping g = groupingOrRefuse(db, who, *id);
    Json out = storedCase(db, g.caseId);
    out["drgGroupingRecordModels"] = logsOf(db, g.id);
    return svc::ok(out);
  } catch (const Refusal& r) {
    return r.answer();
  }
}

// The codes and names are parallel lists in the order of the case's numbering, so the front entry
// is the main one. forecast relies on that order.
struct CaseCodes {
  std::vector<std::string> diagnoses, operations, diagnosisNames, operationNames;
  std::int64_t totalFen = 0;
};
CaseCodes codesOf(svc::Db& db, std::int64_t caseId) {
  CaseCodes out;
  {
    auto q =
        db.query("SELECT code, name FROM drg_case_diagnoses WHERE case_id = ? ORDER BY num, id", {caseId});
    while (q.next()) {
      out.diagnoses.push_back(q.text(0));
      out.diagnosisNames.push_back(q.text(1));
    }
  }
  {
    auto q =
        db.query("SELECT code, name FROM drg_case_operations WHERE case_id = ? ORDER BY num, id", {caseId});
    while (q.next()) {
      out.operations.push_back(q.text(0));
      out.operationNames.push_back(q.text(1));
    }
  }
  auto q = db.query("SELECT total_fen FROM drg_cases WHERE id = ?", {caseId});
  if (q.next()) out.totalFen = q.integer(0);
  return out;
}

// Used by both forecast and save, so the page sees the same figures before and after saving. A
// benchmark of 800000 fen against a total of 750000 gives a profit of 50000; exactly 0 still
// counts as 结余, and only a negative result is 超支.
Json groupJson(const Group& g, const CaseCodes& c) {
  const std::int64_t profit = g.benchmarkFen - c.totalFen;
  auto first = [](const std::vector<std::string>& v) { return v.empty() ? std::string() : v.front(); };
  return {{"drgCode", g.code},
          {"drgName", g.name},
          {"drgType", g.type},
          {"weights", weightJson(g.weight)},
          {"benchmarkCost", fenJson(g.benchmarkFen)},
          {"profitOrLoss", fenJson(profit)},
          {"profitOrLossExplain", profit >= 0 ? "结余" : "超支"},
          {"mainDiagnosisCode", first(c.diagnoses)},
          {"mainDiagnosisName", first(c.diagnosisNames)},
          {"mainSurgicalOperationCode", first(c.operations)},
          {"mainSurgicalOperationName", first(c.operationNames)}};
}

// Returns the error of the whole field set, not just the version's. Callers therefore read their
// other fields first and need only this one check. An earlier failure is kept, as the version is
// compared only while nothing has failed.
std::optional<Response> versionRefused(Fields& f) {
  const std::string v = f.text("drgVersionId", "请选择DRG版本", 8);
  if (!f.failed() && v != kVersion) f.fail("不支持的DRG版本");
  return f.error();
}

Response forecastGroup(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("groupId", "病例不存在");
  if (auto e = versionRefused(f)) return *e;
  // A forecast changes no group, but it adds a log row and so needs the write transaction.
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const Grouping g = groupingOrRefuse(db, who, id);
    const CaseCodes codes = codesOf(db, g.caseId);
    // A case without any codes is refused before the log is written, so such a request leaves no
    // row. One of the two lists is enough to go on.
    if (codes.diagnoses.empty() && codes.operations.empty()) refuse("请先完善诊断列表或手术列表");
    const Forecast fc = forecast(app, codes.diagnoses, codes.operations);
    Json results = Json::array();
    for (const auto& grp : fc.groups) results.push_back(groupJson(grp, codes));
    // A forecast without groups is logged with status 0 and still answered as ok, with empty
    // results and the tips explaining why. Otherwise the log names the front group, the
    // recommended one.
    logGrouping(db, who, g.id, 1, fc.groups.empty() ? 0 : 1,
                fc.groups.empty() ? "未能入组" : fc.groups.front().code + " " + fc.groups.front().name);
    return svc::ok(Json{{"results", results}, {"tips", fc.tips}, {"suggest", fc.suggest}},
                   fc.groups.empty() ? "分组失败" : "分组成功");
  });
}

// The chosen group is one of the case's forecast; its weight, benchmark and profit are the rules'
// (a standardPrice the page sends is never taken).
Response saveGroup(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = f.id("id", "病例不存在");
  const std::string drgCode = f.text("drgCode", "请先生成分组结果并选择目标分组，才能继续操作。", 16);
  if (auto e = versionRefused(f)) return *e;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    const Grouping g = groupingOrRefuse(db, who, id);
    const CaseCodes codes = codesOf(db, g.caseId);
    // The forecast is computed again from the stored codes inside the transaction, so a case
    // edited since the page's forecast is judged by its present diagnoses and operations.
    const Forecast fc = forecast(app, codes.diagnoses, codes.operations);
    // Points into fc.groups, which must stay unchanged until the last use below.
    const Group* chosen = nullptr;
    for (const auto& grp : fc.groups)
      if (grp.code == drgCode) chosen = &grp;
    // Also the outcome when the forecast is empty. Any severity of the forecast ADRG may be
    // chosen, not only the recommended one.
    if (!chosen) refuse("所选DRG分组不属于该病例的分组结果");
    const std::int64_t profit = chosen->benchmarkFen - codes.totalFen;
    // Saving again overwrites the previous group. The submit and audit states and the insurance's
    // own group are left as they are. The profit is stored as of now, from the total just read.
    db.run(
        "UPDATE drg_groupings SET group_status = 1, drg_code = ?, drg_name = ?, drg_type = ?, weight = ?, "
        "benchmark_fen = ?, profit_fen = ?, saved_at = ? WHERE id = ?",
        {chosen->code, chosen->name, chosen->type, chosen->weight, chosen->benchmarkFen, profit, nowText(),
         g.id});
    logGrouping(db, who, g.id, 2, 1, chosen->code + " " + chosen->name);
    return svc::ok(groupJson(*chosen, codes), "保存成功");
  });
}

Response costAnalysis(App& app, const Request& req, const Identity& who) {
  // This id is the case's, checked by caseOrRefuse, while the detail, forecast and save take the
  // grouping's id.
  auto id = queryId(req, "id");
  if (!id) return badRequest("病例不存在");
  svc::Db& db = app.store().db();
  ReadTransaction t(db);
  try {
    caseOrRefuse(db, who, *id);
  } catch (const Refusal& r) {
    return r.answer();
  }
  auto total = db.query("SELECT total_fen FROM drg_cases WHERE id = ?", {*id});
  // The row needs no check: caseOrRefuse found the case in this same read transaction.
  total.next();
  const std::int64_t all = total.integer(0);
  Json out = Json::array();
  auto q = db.query(
      "SELECT cost_name, price_fen FROM drg_case_costs WHERE case_id = ? ORDER BY price_fen DESC, id", {*id});
  // Doubling both sides lets integer division round: an item of 2 fen in a total of 3 gives (40000
  // + 3) / 6 = 6667, answered as 66.67. A total of 0 gives 0 instead of dividing by it. Each item
  // is rounded alone, so the shares need not add up to exactly 100.
  while (q.next()) {
    // The share in hundredths of a percent, rounded half up.
    const std::int64_t share = all > 0 ? (q.integer(1) * 10000 * 2 + all) / (2 * all) : 0;
    out.push_back({{"costName", q.text(0)},
                   {"price", fenJson(q.integer(1))},
                   {"proportion", static_cast<double>(share) / 100.0}});
  }
  return svc::ok(out);
}

// The insurance's groups by settlement id, on the institution's cases of that settlement.
Response updateChsDrg(App& app, const Request& req, const Identity& who) {
  // Parsing does not throw; broken text becomes a discarded value that is neither object nor array
  // and ends in the format error below. Both a bare array and an object with a "list" are
  // accepted.
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_object()) body = body.value("list", Json());
  if (!body.is_array()) return badRequest("请求格式错误");
  if (body.empty()) return badRequest("当前无DRG分组结果数据！！");
  // The limit is the constant, but the message spells out 5000, so the two must change together.
  if (body.size() > kMostFileCases) return badRequest("单次最多更新5000条分组结果");
  struct Row {
    std::string setlId, code, name;
  };
  std::vector<Row> rows;
  // Every row is checked before the transaction opens, so one bad row rejects the whole request
  // with nothing written. Rows are numbered from 1 in the messages.
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!body[i].is_object()) return badRequest("第" + std::to_string(i + 1) + "行，参数类型错误");
    Fields f(body[i]);
    Row r{f.text("setlId", "缺少结算ID", 64), f.text("chsDrgCode", nullptr, 64, "DRG分组编码不正确"),
          f.text("chsDrgName", nullptr, 200, "DRG分组名称不正确")};
    if (f.failed()) return badRequest("第" + std::to_string(i + 1) + "行，" + *f.message());
    rows.push_back(std::move(r));
  }
  std::int64_t written = 0;
  return writeTransaction(app.store(), [&](svc::Db& db) {
    // Rows apply in order, so for a repeated settlement id the last one stands, yet each pass adds
    // to the count. One settlement id may also update several cases. Empty codes and names are
    // written too, replacing what was stored.
    for (const auto& r : rows)
      written += db.run(
          "UPDATE drg_groupings SET chs_drg_code = ?, chs_drg_name = ? WHERE case_id IN (SELECT id FROM "
          "drg_cases "
          "WHERE merchant_id = ? AND store_id = ? AND setl_id = ?)",
          {r.code, r.name, who.merchantId, who.storeId, r.setlId});
    // A settlement id that names no case is not an update: the page says so instead of "更新成功".
    if (written == 0) return svc::ok(Json{{"updated", 0}}, "没有匹配的病例");
    return svc::ok(Json{{"updated", written}}, "更新成功，共 " + std::to_string(written) + " 条");
  });
}

}  // namespace

void logGrouping(svc::Db& db, const Identity& who, std::int64_t groupingId, std::int64_t type,
                 std::int64_t status, const std::string& content) {
  // The operator's name is copied into the log row, so a later renaming does not alter old
  // entries. A blank real name falls back to the username, and an unknown user leaves the name
  // empty.
  auto q = db.query("SELECT coalesce(nullif(real_name, ''), username) FROM users WHERE id = ?", {who.userId});
  const std::string name = q.next() ? q.text(0) : "";
  db.run(
      "INSERT INTO drg_grouping_logs (grouping_id, type, status, content, operator_id, operator_name, "
      "operate_time) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {groupingId, type, status, content, who.userId, name, nowText()});
}

Response keptCasePage(App& app, const char* kind, const CaseFilter& filter, const svc::Paging& paging,
                      const std::string& countSql, const std::string& listSql,
                      const std::function<Json(svc::Query&)>& row) {
  svc::Db& db = app.store().db();
  ReadTransaction t(db);
  // Each thread has its own store and needs no lock, but all kinds of lists served by that thread
  // share it.
  thread_local KeptPages kept(24);
  const KeptPages::Stamp stamp = db.version();  // the transaction's first read
  // The key holds the kind, the filter with its arguments and the paging, but neither the two SQL
  // texts nor the row function. Lists that differ in those must therefore use different kinds, or
  // one would be answered with the other's page. The institution is told apart through the
  // filter's arguments, as listFilter puts it there.
  std::string key = pageKey(kind, filter.sql, filter.args, paging);
  if (auto page = kept.find(db, key, stamp)) return sharedAnswer(std::move(page));
  // The count takes the filter's arguments alone; the copy made below adds the page size and
  // offset that only the list query has placeholders for.
  auto count = db.query(countSql, filter.args);
  count.next();
  const std::int64_t total = count.integer(0);
  std::vector<svc::Value> args = filter.args;
  args.emplace_back(paging.pageSize);
  args.emplace_back(paging.offset());
  Json list = Json::array();
  auto q = db.query(listSql, args);
  while (q.next()) list.push_back(row(q));
  // What is kept is the finished body text under the stamp read at the start, so a repeated
  // request skips both queries and the building of the rows.
  return keptAnswer(kept, db, std::move(key), stamp, svc::ok(svc::pageResult(std::move(list), total)).body);
}

void groupingRoutes(App& app, svc::Router& r) {
  // Despite its name the rule guards the reading routes too: everything registered here, the
  // dictionaries included, requires the grouping page.
  const Rule writes = pages({kGroupingPage});
  const std::string g = std::string(kApi) + "/drg/grouping";
  // The literal paths before the capture of the same depth.
  route(r, app, "GET", g + "/page", writes, groupingPage);
  route(r, app, "GET", g + "/cost/analysis", writes, costAnalysis);
  route(r, app, "POST", g + "/forecast", writes, forecastGroup);
  route(r, app, "POST", g + "/save", writes, saveGroup);
  route(r, app, "POST", g + "/updateChsDrg", writes, updateChsDrg);
  route(r, app, "GET", g + "/:id", writes, groupingDetail);
  route(r, app, "GET", std::string(kApi) + "/adrg/diagnosis", writes, adrgDiagnoses);
  route(r, app, "GET", std::string(kApi) + "/adrg/operation", writes, adrgOperations);
  route(r, app, "GET", std::string(kApi) + "/drg/mcc/page", writes, mccPage);
  route(r, app, "GET", std::string(kApi) + "/drg/cc/page", writes, ccPage);
}

}  // namespace business::drg

// Traceability area: the institution's link to the traceability platform, and a small stand-in
// of that platform (enterprises, upstream bills and the report of accepted codes).
//
// The link is submitted by the institution's administrator and reviewed by the platform (the
// --review codetrust tool); only an approved link is authorised, and only then does the
// institution see its suppliers' bills. The switch token of a 内网 link is kept for the server's
// own calls and never answered: a page learns only whether one is set.
#include "stock/codetrust.h"

#include <cctype>
#include <ctime>
#include <fstream>

#include "fields.h"
#include "helpers.h"
#include "stock/stock.h"

namespace business {

namespace codetrust {

namespace {

// Gives the local calendar day that many times 86400 seconds ago, joined to the fixed time of day
// passed in. With daysAgo 0 and "09:30:00" the result is today's date followed by " 09:30:00", the
// text form that bill times are stored and compared in.
std::string dayText(std::int64_t daysAgo, const char* time) {
  std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  // The formatted date takes 10 characters and its terminator, so 16 bytes hold it.
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return std::string(buf) + " " + time;
}

}  // namespace

std::optional<Enterprise> enterprise(svc::Db& db, const std::string& refEntId) {
  auto q = db.query("SELECT ref_ent_id, name FROM codetrust_enterprise WHERE ref_ent_id = ?", {refEntId});
  if (!q.next()) return std::nullopt;
  return Enterprise{q.text(0), q.text(1)};
}

std::optional<Link> link(svc::Db& db, std::int64_t storeId) {
  // The token is compared inside SQL, so the query yields 0 or 1 for it and the secret does not
  // enter the Link. Keep it that way when adding columns, and keep the column order in step with
  // the indexes read below.
  auto q = db.query(
      "SELECT deploy_type, switch_ip, switch_token <> '', ref_ent_id, enterprise_name, audit_status, "
      "auth_status, audit_remark FROM codetrust_config WHERE store_id = ?",
      {storeId});
  if (!q.next()) return std::nullopt;
  Link l;
  l.storeId = storeId;
  l.deployType = q.integer(0);
  l.switchIp = q.text(1);
  l.switchTokenSet = q.integer(2) != 0;
  l.refEntId = q.text(3);
  l.enterpriseName = q.text(4);
  l.auditStatus = q.text(5);
  l.authStatus = q.text(6);
  l.auditRemark = q.text(7);
  return l;
}

bool linkApproved(svc::Db& db, std::int64_t storeId) {
  auto l = link(db, storeId);
  // A store without a row counts as not approved. The test rests on audit_status through
  // approved(); auth_status is not consulted.
  return l && l->approved();
}

std::vector<Bill> bills(svc::Db& db, const BillQuery& q) {
  std::string sql =
      "SELECT b.bill_code, b.bill_time, b.upload_time, b.from_ref_ent_id, e.name, b.store_id "
      "FROM codetrust_bill b JOIN codetrust_enterprise e ON e.ref_ent_id = b.from_ref_ent_id "
      "WHERE b.store_id = ?";
  // The values bind to the question marks by position, so each optional filter below must append
  // its condition and its value together and in the same order.
  std::vector<svc::Value> args = {q.storeId};
  if (!q.beginDate.empty()) {
    sql += " AND b.bill_time >= ?";
    // Bill times are compared as text, which orders correctly because they are fixed-width from
    // year down to second. Adding midnight here and 23:59:59 to the end date makes both days
    // inclusive: a bill of 11:05:00 on the end date still passes.
    args.emplace_back(q.beginDate + " 00:00:00");
  }
  if (!q.endDate.empty()) {
    sql += " AND b.bill_time <= ?";
    args.emplace_back(q.endDate + " 23:59:59");
  }
  if (!q.fromRefUserId.empty()) {
    sql += " AND b.from_ref_ent_id = ?";
    args.emplace_back(q.fromRefUserId);
  }
  // The bill code breaks ties, so bills with the same time come back in a stable order.
  sql += " ORDER BY b.bill_time DESC, b.bill_code DESC";
  std::vector<Bill> out;
  auto r = db.query(sql, args);
  while (r.next()) out.push_back(Bill{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.integer(5)});
  return out;
}

std::optional<BillDetail> bill(svc::Db& db, std::int64_t storeId, const std::string& billCode) {
  // Built in three steps: the header, which also checks the receiving store, then the lines, then
  // the codes of each line. The later queries filter by bill code alone and rely on the header
  // check having passed.
  BillDetail d;
  {
    auto q = db.query(
        "SELECT b.bill_code, b.bill_time, b.upload_time, b.from_ref_ent_id, e.name, b.store_id "
        "FROM codetrust_bill b JOIN codetrust_enterprise e ON e.ref_ent_id = b.from_ref_ent_id "
        "WHERE b.bill_code = ? AND b.store_id = ?",
        {billCode, storeId});
    if (!q.next()) return std::nullopt;
    d.bill = Bill{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5)};
  }
  auto q = db.query(
      "SELECT line_no, physic_name, prod_name, prepn_spec, package_spec, product_ent_name, approval_no, "
      "pkg_unit_desc, preparations_unit, prepn_amount, produce_batch_no, produce_date, valid_end_date "
      "FROM codetrust_bill_line WHERE bill_code = ? ORDER BY line_no",
      {billCode});
  while (q.next()) {
    BillLine l;
    l.lineNo = q.integer(0);
    l.physicName = q.text(1);
    l.prodName = q.text(2);
    l.prepnSpec = q.text(3);
    l.packageSpec = q.text(4);
    l.productEntName = q.text(5);
    l.approvalNo = q.text(6);
    l.pkgUnitDesc = q.text(7);
    l.preparationsUnit = q.text(8);
    l.prepnAmount = q.integer(9);
    l.produceBatchNo = q.text(10);
    l.produceDate = q.text(11);
    l.validEndDate = q.text(12);
    d.lines.push_back(std::move(l));
  }
  // The codes are read only after the line query has been walked to its end, so the lines are
  // complete in memory before they are changed here.
  for (auto& l : d.lines) {
    auto c = db.query(
        "SELECT trace_code FROM codetrust_code WHERE bill_code = ? AND line_no = ? ORDER BY trace_code",
        {billCode, l.lineNo});
    while (c.next()) l.traceCodes.push_back(c.text(0));
    // The count is derived from the codes found and not stored with the line: a line with 30 codes
    // ships 30 packages, and one without codes has count 0.
    l.count = static_cast<std::int64_t>(l.traceCodes.size());
  }
  return d;
}

Json traceCodeEntry(const BillLine& line, const std::string& traceCode) {
  // One code stands for one package, hence the constant level and package amounts of 1. Both
  // preparation amounts come from the line: with 24 preparations per package, prepnAmount and
  // leastPrepnAmount are both 24.
  return Json{{"traceCode", traceCode},
              {"produceBatchNo", line.produceBatchNo},
              {"produceDate", line.produceDate},
              {"validEndDate", line.validEndDate},
              {"packageSpec", line.packageSpec},
              {"prepnSpec", line.prepnSpec},
              {"codeLevel", 1},
              {"physicName", line.physicName},
              {"productEntName", line.productEntName},
              {"prodName", line.prodName},
              {"prepnAmount", line.prepnAmount},
              {"preparationsUnit", line.preparationsUnit},
              {"pkgUnitDesc", line.pkgUnitDesc},
              {"leastPrepnAmount", line.prepnAmount},
              {"leastPkgAmount", 1},
              {"pkgAmount", 1},
              {"approvalNo", line.approvalNo}};
}

namespace {

// Why the platform takes no report of the institution now; nullopt when it does.
std::optional<std::string> refusedReport(svc::Db& db, std::int64_t storeId) {
  // The failure switch is asked before the link, so while it is on even an unapproved institution
  // gets the platform's message. A missing row counts as switched off, and an empty stored message
  // falls back to a general one.
  auto q = db.query("SELECT failing, message FROM codetrust_platform WHERE id = 1");
  if (q.next() && q.integer(0) != 0) {
    std::string m = q.text(1);
    return m.empty() ? "码上放心平台服务异常，请稍后重试" : m;
  }
  if (!linkApproved(db, storeId)) return "码上放心接口未审核通过，无法上报追溯码";
  return std::nullopt;
}

}  // namespace

ReportResult reportSale(svc::Db& db, std::int64_t storeId, const std::vector<std::string>& codes) {
  if (auto why = refusedReport(db, storeId)) return {false, *why};
  // All codes are checked before the first one is written, so a refusal at the last code leaves
  // nothing recorded from this call. Run it inside a write transaction, so that no other report
  // comes between the check and the inserts.
  for (const auto& code : codes) {
    auto q = db.query("SELECT store_id FROM codetrust_sale WHERE trace_code = ?", {code});
    if (q.next() && q.integer(0) != storeId) return {false, "追溯码 " + code + " 已被其他机构上报销售"};
  }
  // One timestamp is taken for the whole call, so codes reported together carry the same time.
  const std::string now = svc::nowText();
  // A code that is already recorded, from an earlier call or listed twice in this one, is skipped
  // by OR IGNORE and keeps its first reported_at. An empty list passes both loops and succeeds.
  for (const auto& code : codes)
    db.run("INSERT OR IGNORE INTO codetrust_sale (trace_code, store_id, reported_at) VALUES (?, ?, ?)",
           {code, storeId, now});
  return {true, ""};
}

// Works in the same two passes as reportSale() but on codetrust_report. Receipts and sales are
// kept apart: a receipt by one institution does not stop another from reporting the sale of that
// code.
ReportResult report(svc::Db& db, std::int64_t storeId, const std::vector<std::string>& codes) {
  if (auto why = refusedReport(db, storeId)) return {false, *why};
  for (const auto& code : codes) {
    auto q = db.query("SELECT store_id FROM codetrust_report WHERE trace_code = ?", {code});
    if (q.next() && q.integer(0) != storeId) return {false, "追溯码 " + code + " 已被其他机构上报"};
  }
  const std::string now = svc::nowText();
  for (const auto& code : codes)
    db.run("INSERT OR IGNORE INTO codetrust_report (trace_code, store_id, reported_at) VALUES (?, ?, ?)",
           {code, storeId, now});
  return {true, ""};
}

bool reported(svc::Db& db, std::int64_t storeId, const std::string& traceCode) {
  // Looks at receipts only; a code known just from a sale report gives false, and so does one
  // received by another institution.
  auto q =
      db.query("SELECT 1 FROM codetrust_report WHERE trace_code = ? AND store_id = ?", {traceCode, storeId});
  return q.next();
}

std::optional<std::string> review(svc::Db& db, std::int64_t storeId, bool approve,
                                  const std::string& remark) {
  // The link is looked up first because an UPDATE that matches no row would otherwise pass as a
  // finished review.
  auto l = link(db, storeId);
  if (!l) return "institution " + std::to_string(storeId) + " has submitted no traceability link";
  // Approval writes audit "1", authorisation "1" and an empty remark, dropping any remark passed
  // in; rejection writes "2", "0" and the remark. The earlier status is not consulted, so a later
  // review replaces an earlier one.
  db.run(
      "UPDATE codetrust_config SET audit_status = ?, auth_status = ?, audit_remark = ?, reviewed_at = ? "
      "WHERE store_id = ?",
      {std::string(approve ? "1" : "2"), std::string(approve ? "1" : "0"), approve ? std::string() : remark,
       svc::nowText(), storeId});
  return std::nullopt;
}

std::optional<std::string> switchProblem(const std::string& address) {
  const std::string example = std::string(" ") + kSwitchExample;
  std::string lower;
  for (char c : address) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t start = 0;
  long defaultPort = 0;
  if (lower.rfind("http://", 0) == 0) {
    start = 7;
    defaultPort = 80;
  } else if (lower.rfind("https://", 0) == 0) {
    start = 8;
    defaultPort = 443;
  } else {
    return "交换机地址需以 http:// 或 https:// 开头";
  }
  std::string rest = address.substr(start);
  std::size_t end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  // An "@" would mean a user name before the host, which is refused here, as are blanks, tabs and
  // backslashes.
  if (authority.find('@') != std::string::npos || authority.find_first_of(" \t\\") != std::string::npos)
    return "交换机地址格式不正确，形如" + example;
  std::size_t colon = authority.rfind(':');
  // A bracketed IPv6 host contains colons of its own, so the port's colon is searched from the
  // closing bracket on. "[::1]:8080" splits into host "[::1]" and port "8080", while a plain rfind
  // on "[::1]" would cut inside the address.
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string::npos) return "交换机地址格式不正确，形如" + example;
    colon = authority.find(':', close);
  }
  std::string host = colon == std::string::npos ? authority : authority.substr(0, colon);
  std::string port = colon == std::string::npos ? "" : authority.substr(colon + 1);
  // As URL parsing reads the address: without a host it does not parse at all; a port out of
  // range or not a number does not parse either; an empty port, or the scheme's default one
  // written out (which parsing drops), leaves the address without a port.
  if (host.empty() || host == "[]") return "交换机地址格式不正确，形如" + example;
  // The order matters: the digit and length tests come before stol, so it gets at most five digits
  // and can neither throw on text nor overflow. 65535 passes and 65536 is refused.
  if (!port.empty() && (!allDigits(port) || port.size() > 5 || std::stol(port) > 65535))
    return "交换机地址格式不正确，形如" + example;
  if (port.empty() || std::stol(port) == defaultPort) return "交换机地址需包含主机与端口，形如" + example;
  return std::nullopt;
}

// The order of the steps counts: enterprises go in first because the links look them up and the
// suppliers are matched to them by name. storeIds must hold each store name used in the file,
// since at() throws on an unknown one.
void seed(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
          const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "codetrust.json");
  if (!in) throw std::runtime_error("missing seed file codetrust.json");
  // With exceptions turned off, a parse error yields a discarded value, which is not an object and
  // so ends in the same error as valid JSON of another type.
  Json all = Json::parse(in, nullptr, false);
  if (!all.is_object()) throw std::runtime_error("seed file codetrust.json is not valid JSON");
  std::map<std::string, std::string> providerEnts;  // providerName -> refEntId
  for (const auto& e : all["enterprises"]) {
    db.run("INSERT INTO codetrust_enterprise (ref_ent_id, name) VALUES (?, ?)",
           {e["refEntId"].get<std::string>(), e["name"].get<std::string>()});
    // Only enterprises flagged as provider enter the map, so a supplier that shares its name with
    // another kind of enterprise gets no identifier.
    if (e.value("provider", false)) providerEnts[e["name"]] = e["refEntId"];
  }
  // Institutions whose link (外网) the platform has already approved: the demo hospital reports its
  // dispensing codes out of the box.
  for (const auto& l : all.value("links", Json::array())) {
    const std::string refEntId = l["refEntId"];
    const auto ent = enterprise(db, refEntId);
    if (!ent) throw std::runtime_error("codetrust.json links an unknown enterprise " + refEntId);
    const std::string now = svc::nowText();
    // Written directly as type 2 with both statuses at "1", bypassing submission and review;
    // submitted_at and reviewed_at get the same moment.
    db.run(
        "INSERT INTO codetrust_config (store_id, merchant_id, deploy_type, ref_ent_id, enterprise_name, "
        "audit_status, auth_status, submitted_at, reviewed_at) VALUES (?, ?, 2, ?, ?, '1', '1', ?, ?)",
        {storeIds.at(l["store"].get<std::string>()), merchantId, refEntId, ent->name, now, now});
  }
  // The seeded suppliers that ship through the platform carry their enterprise's identifier, which
  // the purchase editor uses to keep only their bills.
  {
    // The suppliers are collected first and updated afterwards, so docs is not changed while the
    // query is still stepping through it. Store 0 is the merchant-wide scope, and the update below
    // must name the same one.
    std::vector<std::pair<std::int64_t, Json>> providers;
    auto q =
        db.query("SELECT id, body FROM docs WHERE kind = 'provider' AND merchant_id = ? AND store_id = 0",
                 {merchantId});
    while (q.next()) providers.emplace_back(q.integer(0), Json::parse(q.text(1)));
    for (auto& [id, body] : providers) {
      // Names must match exactly; a supplier not found in the map keeps its record unchanged.
      auto it = providerEnts.find(textOf(body, "providerName"));
      if (it == providerEnts.end()) continue;
      body["codeTrustEntId"] = it->second;
      docs.update(db, "provider", {merchantId, 0}, id, body);
    }
  }
  for (const auto& b : all["bills"]) {
    const std::string code = b["billCode"];
    const std::int64_t daysAgo = b["daysAgo"];
    // Both times fall on the same day, counted back from the moment of seeding, so the bills stay
    // recent whenever the data is first loaded.
    db.run(
        "INSERT INTO codetrust_bill (bill_code, from_ref_ent_id, store_id, bill_time, upload_time) "
        "VALUES (?, ?, ?, ?, ?)",
        {code, b["from"].get<std::string>(), storeIds.at(b["store"].get<std::string>()),
         dayText(daysAgo, "09:30:00"), dayText(daysAgo, "11:05:00")});
    std::int64_t lineNo = 0;
    for (const auto& l : b["lines"]) {
      // Line numbers start at 1 in file order. Together with the bill code they tie each trace
      // code to its line, and bill() reads the codes back by that pair.
      ++lineNo;
      db.run(
          "INSERT INTO codetrust_bill_line (bill_code, line_no, physic_name, prod_name, prepn_spec, "
          "package_spec, product_ent_name, approval_no, pkg_unit_desc, preparations_unit, prepn_amount, "
          "produce_batch_no, produce_date, valid_end_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {code, lineNo, textOf(l, "physicName"), textOf(l, "prodName"), textOf(l, "prepnSpec"),
           textOf(l, "packageSpec"), textOf(l, "productEntName"), textOf(l, "approvalNo"),
           textOf(l, "pkgUnitDesc"), textOf(l, "preparationsUnit"), l["prepnAmount"].get<std::int64_t>(),
           textOf(l, "produceBatchNo"), textOf(l, "produceDate"), textOf(l, "validEndDate")});
      // Package codes: the line's prefix and a six-digit serial, 20 digits in all.
      const std::string prefix = l["codes"]["prefix"];
      const std::int64_t n = l["codes"]["count"];
      for (std::int64_t i = 1; i <= n; ++i) {
        std::string serial = std::to_string(i);
        std::string traceCode = prefix;
        // Pads the serial to six digits: for i = 42 four zeros are added, giving the prefix
        // followed by "000042". The count must stay below 1000000, because the unsigned
        // subtraction would wrap around for a seven-digit serial.
        traceCode.append(6 - serial.size(), '0').append(serial);
        db.run("INSERT INTO codetrust_code (trace_code, bill_code, line_no) VALUES (?, ?, ?)",
               {traceCode, code, lineNo});
      }
    }
  }
}

}  // namespace codetrust

namespace {

using svc::fail;
using svc::ok;

Json linkJson(const codetrust::Link& l) {
  Json j = {{"merchantStoreId", l.storeId}, {"deployType", l.deployType},
            {"switchIp", l.switchIp},       {"switchTokenSet", l.switchTokenSet},
            {"refEntId", l.refEntId},       {"enterpriseName", l.enterpriseName},
            {"auditStatus", l.auditStatus}, {"auditRemark", l.auditRemark}};
  // The key is left out when no authorisation status is stored, so a reader must allow for its
  // absence.
  if (!l.authStatus.empty()) j["authStatus"] = l.authStatus;
  return j;
}

// The institution a configuration call names: one of the caller's.
std::optional<std::int64_t> namedStore(const Identity& who, const Json& raw) {
  auto id = svc::asInt(raw);
  // An unreadable id and a store outside the caller's reach give the same nullopt, and the
  // handlers answer both with 403. The result must be tested before it is used.
  if (!id || !who.hasStore(*id)) return std::nullopt;
  return id;
}

Response configByOrg(App& app, const Request& req, const Identity& who) {
  auto store = namedStore(who, Json(req.queryValue("merchantStoreId")));
  if (!store) return fail(403, "无权访问该机构");
  auto l = codetrust::link(app.store().db(), *store);
  // A store that has submitted nothing is answered with success and null data, which sets it apart
  // from the 403 above.
  return ok(l ? linkJson(*l) : Json(nullptr));
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  // Text made only of blanks gives "" here; without this return, the npos start would make substr
  // throw.
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

Response testRefEntId(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string refEntId = trimmed(f.text("refEntId", "请先填写企业唯一标识", 128));
  if (auto e = f.error()) return *e;
  // The store is checked only for access. The lookup that follows does not depend on it, and
  // nothing is saved: submitAudit() looks the identifier up again for itself.
  if (!namedStore(who, body->value("merchantStoreId", Json()))) return fail(403, "无权访问该机构");
  auto ent = codetrust::enterprise(app.store().db(), refEntId);
  // An unknown enterprise is a result of the test and not a request error, so it goes out as a
  // normal answer with success false and an empty name.
  if (!ent)
    return ok(
        Json{{"success", false}, {"msgInfo", "企业唯一标识校验未通过：平台未找到该企业"}, {"entName", ""}});
  return ok(Json{{"success", true}, {"msgInfo", "校验通过"}, {"entName", ent->name}});
}

Response submitAudit(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto store = namedStore(who, body->value("merchantStoreId", Json()));
  if (!store) return fail(403, "无权访问该机构");
  Fields f(*body);
  std::int64_t deployType = f.integer("deployType", "请选择部署方式", 1, 2);
  std::string switchIp = trimmed(f.text("switchIp", nullptr, 512, "交换机地址过长"));
  std::string switchToken = trimmed(f.text("switchToken", nullptr, 1024, "交换机Token过长"));
  std::string refEntId = trimmed(f.text("refEntId", nullptr, 128, "企业唯一标识过长"));
  if (auto e = f.error()) return *e;
  std::string entName;
  // Each deployment type requires its own fields and blanks those of the other, so the stored row
  // does not mix the two. For type 1 the enterprise name stays empty as well.
  if (deployType == 1) {
    if (switchIp.empty()) return badRequest("请填写交换机转发服务地址");
    if (auto p = codetrust::switchProblem(switchIp)) return badRequest(*p);
    if (switchToken.empty()) return badRequest("请填写交换机访问token");
    refEntId.clear();
  } else {
    if (refEntId.empty()) return badRequest("请填写企业唯一标识(refEntId)");
    auto ent = codetrust::enterprise(app.store().db(), refEntId);
    if (!ent) return badRequest("企业唯一标识校验未通过");
    // The name is taken from the platform's record and not from the request, so the page cannot
    // store a different one.
    entName = ent->name;
    switchIp.clear();
    switchToken.clear();
  }
  std::optional<Response> refused;
  // The approval test and the upsert run in the same write call, so a link approved since the page
  // was loaded is not overwritten. The lambda returns no value and therefore passes its refusal
  // out through the captured variable.
  app.store().write([&](svc::Db& db) {
    auto l = codetrust::link(db, *store);
    if (l && l->approved()) {
      refused = fail(400, "码上放心接口已审核通过，不可修改");
      return;
    }
    // A store keeps one row. Submitting again after a rejection, or while still waiting, replaces
    // the entered values, sets both statuses back to '0' and clears the old remark and review
    // time, so the link has to be reviewed afresh.
    db.run(
        "INSERT INTO codetrust_config (store_id, merchant_id, deploy_type, switch_ip, switch_token, "
        "ref_ent_id, "
        "enterprise_name, audit_status, auth_status, audit_remark, submitted_at, reviewed_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, '0', '0', '', ?, NULL) "
        "ON CONFLICT (store_id) DO UPDATE SET deploy_type = excluded.deploy_type, switch_ip = "
        "excluded.switch_ip, "
        "switch_token = excluded.switch_token, ref_ent_id = excluded.ref_ent_id, "
        "enterprise_name = excluded.enterprise_name, audit_status = '0', auth_status = '0', audit_remark = "
        "'', "
        "submitted_at = excluded.submitted_at, reviewed_at = NULL",
        {*store, who.merchantId, deployType, switchIp, switchToken, refEntId, entName, svc::nowText()});
  });
  if (refused) return *refused;
  return ok(nullptr, "提交成功");
}

// The platform enterprise of the supplier a bill call names: "" when none is named or the supplier
// ships without one; nullopt when the supplier is not the merchant's.
std::optional<std::string> supplierEnt(App& app, const Identity& who, const Json& body) {
  // contains() must come first: operator[] on a const object requires the key to exist. A missing
  // key, null and "" all mean that no supplier was chosen.
  if (!body.contains("supplierId") || body["supplierId"].is_null() || body["supplierId"] == "")
    return std::string();
  auto id = svc::asInt(body["supplierId"]);
  if (!id) return std::nullopt;
  // The lookup is limited to the merchant's scope, so the id of another merchant's supplier ends
  // as not found.
  auto p = app.docs().get("provider", who.merchantScope(), *id);
  if (!p) return std::nullopt;
  return trimmed(textOf(*p, "codeTrustEntId"));
}

Response shipOrderList(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string begin = f.text("beginDate", "请选择拉取时间范围", 32);
  std::string end = f.text("endDate", "请选择拉取时间范围", 32);
  if (auto e = f.error()) return *e;
  // The range check compares the dates as text, which works for the year-month-day form; equal
  // dates are allowed and cover that single day.
  if (!calendarDate(begin) || !calendarDate(end) || begin > end) return badRequest("拉取时间范围不正确");
  auto from = supplierEnt(app, who, *body);
  if (!from) return fail(404, "供应商不存在");
  svc::Db& db = app.store().db();
  if (!codetrust::linkApproved(db, who.storeId)) return fail(400, "码上放心接口未审核通过");
  Json list = Json::array();
  // An empty supplier enterprise switches that filter off in bills(), so the list then holds the
  // bills of all suppliers to the caller's store in the range.
  for (const auto& b : codetrust::bills(db, {who.storeId, begin, end, *from}))
    list.push_back(Json{{"billCode", b.billCode},
                        {"billTime", b.billTime},
                        {"billUploadTime", b.billUploadTime},
                        {"fromRefUserId", b.fromRefUserId},
                        {"fromEntName", b.fromEntName}});
  return ok(list);
}

// The caller's drug record a bill line names: the same name and approval number (the platform's
// drug identity), else nothing.
std::optional<Json> matchedGoods(svc::Db& db, const Identity& who, const codetrust::BillLine& l) {
  // When several records match, the one with the highest status wins, and among equals the lowest
  // id, so repeated pulls choose the same record.
  auto q = db.query(
      "SELECT id, body FROM goods WHERE merchant_id = ? AND store_id = ? AND project_name = ? "
      "AND json_extract(body, '$.approval') = ? ORDER BY status DESC, id LIMIT 1",
      {who.merchantId, who.storeId, l.physicName, l.approvalNo});
  if (!q.next()) return std::nullopt;
  // An unreadable body becomes an empty object, so the match still returns its id and the caller
  // keeps the platform's values for the rest.
  Json g = Json::parse(q.text(1), nullptr, false);
  if (!g.is_object()) g = Json::object();
  g["id"] = q.integer(0);
  return g;
}

Response pullShipOrderDetail(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  std::string billCode = trimmed(f.text("billCode", "请先选择上游单据", 64));
  std::string fromRef = trimmed(f.text("fromRefUserId", nullptr, 128));
  if (auto e = f.error()) return *e;
  auto supplier = supplierEnt(app, who, *body);
  if (!supplier) return fail(404, "供应商不存在");
  svc::Db& db = app.store().db();
  if (!codetrust::linkApproved(db, who.storeId)) return fail(400, "码上放心接口未审核通过");
  // Problems with the bill itself are answered as a normal response with success false, a message
  // and an empty drug list; bad input, an unknown supplier and an unapproved link use error
  // responses instead.
  auto failed = [](const std::string& m) {
    return ok(Json{{"success", false}, {"errorMsg", m}, {"drugList", Json::array()}});
  };
  auto d = codetrust::bill(db, who.storeId, billCode);
  // bill() filters by the caller's store, so another institution's bill code gives the same answer
  // as one that does not exist.
  if (!d) return failed("上游单据不存在");
  // The enterprise sent by the page and the one on the supplier record are checked separately, and
  // an empty one is skipped. If both are given, both must equal the bill's sender.
  if ((!fromRef.empty() && fromRef != d->bill.fromRefUserId) ||
      (!supplier->empty() && *supplier != d->bill.fromRefUserId))
    return failed("上游单据不属于所选供应商");
  Json drugs = Json::array();
  for (const auto& l : d->lines) {
    // Starts from the platform's data so that a drug without a local record is still complete. A
    // line with 30 codes and 24 preparations per package gives num 30 and minConversion 24.
    Json drug = {{"projectName", l.physicName},
                 {"spec", l.packageSpec},
                 {"codeTrustSpec", l.packageSpec},
                 {"approval", l.approvalNo},
                 {"enterprise", l.productEntName},
                 {"unit", l.pkgUnitDesc},
                 {"minUnit", l.preparationsUnit},
                 {"minConversion", l.prepnAmount},
                 {"num", l.count},
                 {"batchNo", l.produceBatchNo},
                 {"produceDate", l.produceDate},
                 {"validEndDate", l.validEndDate},
                 {"remark", ""}};
    // With a local match the institution's own values win where they are present and not null: a
    // record with minConversion 12 replaces the platform's 24. Quantity, batch and dates stay
    // those of the shipment.
    if (auto g = matchedGoods(db, who, l)) {
      drug["productId"] = (*g)["id"];
      for (const char* k :
           {"projectCode", "projectName", "productName", "dosageForm", "approval", "enterprise", "unit",
            "minUnit", "maxUnit", "minConversion", "maxConversion", "split", "retailPrice"})
        if (g->contains(k) && !(*g)[k].is_null()) drug[k] = (*g)[k];
      // Spec is taken from the local record without the presence test above; the platform's
      // package spec remains readable in codeTrustSpec.
      drug["spec"] = textOf(*g, "spec");
    }
    drugs.push_back(std::move(drug));
  }
  return ok(Json{{"success", true}, {"errorMsg", ""}, {"billCode", billCode}, {"drugList", drugs}});
}

// Tests and demos: turns the platform's refusal of reports on or off.
Response platformSwitch(App& app, const Request& req, const Identity& /*who*/) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  // value() returns a new object whose lifetime the const reference extends to the end of the
  // function, so the lambda below can still read it. A missing key gives null and fails the
  // boolean test.
  const Json& v = body->value("failing", Json());
  if (!v.is_boolean()) return badRequest("参数类型错误");
  Fields f(*body);
  std::string message = f.text("message", nullptr, 256);
  if (auto e = f.error()) return *e;
  app.store().write([&](svc::Db& db) {
    // This sets the row that refusedReport() reads before each report and sale. The message is
    // overwritten on each call, so leaving it out clears an earlier one and brings back the
    // general text.
    db.run("UPDATE codetrust_platform SET failing = ?, message = ? WHERE id = 1",
           {static_cast<std::int64_t>(v.get<bool>()), message});
  });
  return ok(Json{{"failing", v.get<bool>()}});
}

}  // namespace

void codetrustRoutes(App& app, svc::Router& r) {
  const std::string c = "/dict-api/v1/codeTrustConfig";
  // Any signed-in user may read a link, but testing and submitting one needs an administrator. The
  // handlers still check the named store themselves, since the access level does not tell which
  // stores the caller has.
  route(r, app, "GET", c + "/getByOrg", Access::User, configByOrg);
  route(r, app, "POST", c + "/testRefEntId", Access::Admin, testRefEntId);
  route(r, app, "POST", c + "/submitAudit", Access::Admin, submitAudit);
  const std::string g = "/goods-api/v1/codeTrust";
  // The bill calls are open to whoever purchasePages() admits and work on the caller's current
  // store, unlike the configuration calls, which name their store in the request.
  route(r, app, "POST", g + "/shipOrder/list", purchasePages(), shipOrderList);
  route(r, app, "POST", g + "/shipOrder/pullDetail", purchasePages(), pullShipOrderDetail);
  route(r, app, "POST", g + "/platform/switch", Access::Admin, platformSwitch);
}

}  // namespace business

// Insurance area of the business server: the rule check of a visit's insured items against its
// diagnoses, the clinical diagnosis catalogue, and the settlement records of charge bills.
#include <fstream>
#include <map>
#include <set>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "insurance/insurance.h"
#include "ledger.h"
#include "rules.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// A list of texts (codes); nullopt when it is not an array of texts.
std::optional<std::vector<std::string>> textList(const Json& body, const char* name) {
  std::vector<std::string> out;
  if (!body.contains(name) || body[name].is_null()) return out;
  if (!body[name].is_array()) return std::nullopt;
  for (const auto& v : body[name]) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

// A diagnosis code matches a rule's code when equal, or when the rule names a code family
// ("E11" covers "E11.900").
bool codeMatches(const std::string& diag, const std::string& rule) {
  return diag == rule ||
         (diag.size() > rule.size() && diag.compare(0, rule.size(), rule) == 0 && diag[rule.size()] == '.');
}

bool anyMatch(const std::vector<std::string>& diags, const Json& codes) {
  for (const auto& d : diags)
    for (const auto& c : codes)
      if (c.is_string() && codeMatches(d, c.get<std::string>())) return true;
  return false;
}

const char* const kAmounts[] = {"medfeeSumamt", "fundPaySumamt", "psnPartAmt",
                                "acctPay",      "psnCashPay",    "balc"};
const char* const kTexts[] = {"chargeId", "registrationId", "outpatientId",  "patientId", "mdtrtId",
                              "psnNo",    "setlId",         "orginSettleId", "chrgBchno", "setlTime"};

}  // namespace

namespace {

Response checkRule(App& app, const Request& req, const Identity&) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto items = textList(*body, "mainItemCodes");
  auto diags = textList(*body, "diagCodes");
  if (!items || !diags) return badRequest("参数类型错误");
  if (items->empty()) return badRequest("请提供待审核的医保编码");
  Json rows = Json::array();
  std::set<std::string> seen;
  for (const auto& code : *items) {
    if (!seen.insert(code).second) continue;
    Json violations = Json::array(), sxViolations = Json::array();
    for (const auto& rule :
         app.docs().list("chsRule", {0, 0}, {{"mainItemCode", svc::Filter::Op::Equals, code}})) {
      // An indication rule is broken when no diagnosis fits it, a contraindication rule when one
      // does.
      bool broken = rule.contains("indications")
                        ? !anyMatch(*diags, rule["indications"])
                        : anyMatch(*diags, rule.value("contraindications", Json::array()));
      if (!broken) continue;
      Json finding = {{"problemDesc", rule.value("problemDesc", "")},
                      {"policyBasis", rule.value("policyBasis", "")}};
      (rule.value("level", "") == "province" ? sxViolations : violations).push_back(finding);
    }
    if (violations.empty() && sxViolations.empty()) continue;
    rows.push_back({{"mainItemCode", code},
                    {"chsCode", code},
                    {"violations", violations},
                    {"sxViolations", sxViolations}});
  }
  return ok(rows);
}

Response diagnosisPage(App& app, const Request& req, const Identity&) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  std::string type = req.queryValue("type");
  if (type.empty()) type = "2";
  // Types 2 and 4 are both diagnosis pickers.
  if (type == "4") type = "2";
  if (type != "1" && type != "2" && type != "3") return badRequest("诊断类型错误");
  std::string initial = req.queryValue("pyInitial");
  if (initial.size() > 1 || (initial.size() == 1 && !std::isalpha(static_cast<unsigned char>(initial[0]))))
    return badRequest("首字母错误");
  std::string recommend = req.queryValue("isRecommend");
  if (!recommend.empty() && recommend != "0" && recommend != "1") return badRequest("参数错误");
  std::vector<svc::Filter> filters = {{"type", svc::Filter::Op::Equals, type}};
  if (!initial.empty())
    filters.push_back(
        {"pyInitial", svc::Filter::Op::Equals,
         std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(initial[0]))))});
  if (recommend == "1") filters.push_back({"isRecommend", svc::Filter::Op::Equals, std::string("1")});
  std::string condition = req.queryValue("condition");
  if (!condition.empty()) filters.push_back({"keywords", svc::Filter::Op::Contains, condition});
  Json result = app.docs().page("chsDiagnosis", {0, 0}, filters, paging->offset(), paging->pageSize, false);
  for (auto& row : result["list"]) row.erase("keywords");
  return ok(result);
}

// An amount as the insurance answered it, in fen (rounded half up from its fourth decimal).
std::int64_t fenOfAmount(const Json& v) {
  auto scaled = v.is_null() ? std::nullopt : ledger::scaledPrice(v);
  return scaled ? (*scaled + 50) / 100 : 0;
}

// The settlement record of a bill (status 1) or its revocation (status 2). A settlement books the
// submitted bill paid by the insurance (as the cashier's payment would); a bill holds at most one
// effective settlement. A revocation names the settlement it revokes either as orginSettleId
// (under its own setlId) or as setlId itself (orginSettleId empty or the same); it is written onto
// that settlement, which stops being effective. The record is kept as sent beside its typed columns.
Response saveSettlement(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  Json record = Json::object();
  f.texts(record, kTexts);
  // A revocation (status 2) carries the revoked amounts negated; a settlement's are never below zero.
  const bool revocation = svc::asInt(body->value("status", Json())) == 2;
  // An amount the insurance did not answer is left out; one that is sent, null or "" included, must
  // be an amount.
  for (const char* a : kAmounts) {
    record[a] = f.amount(a, "金额格式错误", revocation);
    if (record[a].is_null() && body->contains(a)) f.fail("金额格式错误");
  }
  const std::string medType = f.text("medType", nullptr, 16);
  if (auto e = f.error()) return *e;
  if (record["chargeId"] == "") return badRequest("缺少收费单主键");
  if (record["setlId"] == "") return badRequest("缺少结算流水号");
  auto status = svc::asInt(body->value("status", Json()));
  if (!status || (*status != 1 && *status != 2)) return badRequest("结算状态错误");
  record["status"] = *status;
  Json setlinfo = body->value("setlinfoJson", Json(""));
  if (!setlinfo.is_string() && !setlinfo.is_object()) return badRequest("参数类型错误");
  record["setlinfoJson"] = setlinfo.is_object() ? setlinfo.dump() : setlinfo.get<std::string>();
  const std::string chargeText = record["chargeId"], setlId = record["setlId"],
                    orig = record["orginSettleId"];
  if (!allDigits(chargeText) || chargeText.size() > 18) return fail(404, "收费单不存在");
  if (setlId.size() > 64 || orig.size() > 64) return badRequest("结算流水号过长");
  const std::int64_t chargeId = std::stoll(chargeText);
  std::string med = medType;
  if (med.empty()) {
    Json info = setlinfo.is_object() ? setlinfo : Json::parse(setlinfo.get<std::string>(), nullptr, false);
    med = textOf(info, "med_type").substr(0, 16);
  }
  return writeTransaction(app.store(), "保存成功", [&](svc::Db& db) {
    const std::string now = nowText();
    if (*status == 1) {
      auto same = db.query(
          "SELECT status FROM chs_settlements WHERE charge_id = ? AND setl_id = ? AND merchant_id = ? AND "
          "store_id = ?",
          {chargeId, setlId, who.merchantId, who.storeId});
      if (same.next()) {
        // The same settlement written again (a retry): it stands as first written.
        if (same.integer(0) == 2) refuse("该医保结算已撤销");
        return;
      }
      auto effective =
          db.query("SELECT 1 FROM chs_settlements WHERE charge_id = ? AND status = 1", {chargeId});
      if (effective.next()) refuse("该收费单已存在有效医保结算，请先撤销");
      const std::optional<std::int64_t> medfee =
          record["medfeeSumamt"].is_null() ? std::nullopt
                                           : std::optional<std::int64_t>(fenOfAmount(record["medfeeSumamt"]));
      if (auto refusal = settleChargeByInsurance(db, who, chargeId, medfee))
        refuse(*refusal, *refusal == "收费单不存在" ? 404 : 400);
      db.run(
          "INSERT INTO chs_settlements (merchant_id, store_id, charge_id, setl_id, status, med_type, "
          "psn_no, "
          "mdtrt_id, chrg_bchno, medfee_sumamt, fund_pay_sumamt, psn_part_amt, acct_pay, psn_cash_pay, "
          "balc, "
          "setl_time, body, created_by, created_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
          "?, ?, ?, ?)",
          {who.merchantId, who.storeId, chargeId, setlId, med, std::string(record["psnNo"]),
           std::string(record["mdtrtId"]), std::string(record["chrgBchno"]).substr(0, 64),
           fenOfAmount(record["medfeeSumamt"]), fenOfAmount(record["fundPaySumamt"]),
           fenOfAmount(record["psnPartAmt"]), fenOfAmount(record["acctPay"]),
           fenOfAmount(record["psnCashPay"]), fenOfAmount(record["balc"]),
           std::string(record["setlTime"]).substr(0, 32), record.dump(), who.userId, now});
      return;
    }
    const std::string revoked = orig.empty() ? setlId : orig;
    auto q = db.query(
        "SELECT id, status FROM chs_settlements WHERE charge_id = ? AND setl_id = ? AND merchant_id = ? "
        "AND "
        "store_id = ?",
        {chargeId, revoked, who.merchantId, who.storeId});
    if (!q.next()) refuse("未找到要撤销的医保结算记录", 404);
    // Already revoked: the first revocation stands.
    static const Lifecycle settlements("医保结算", {{1, "已结算"}, {2, "已撤销"}}, {{"撤销", {1}, 2}});
    if (!settlements.allows("撤销", q.integer(1))) return;
    db.run(R"sql(
        UPDATE chs_settlements SET status = ?, revoke_setl_id = ?, revoke_body = ?, revoked_by = ?,
          revoked_at = ? WHERE id = ?)sql",
           {settlements.to("撤销"), setlId, record.dump(), who.userId, now, q.integer(0)});
  });
}

// The effective settlement of the bill (not revoked), as it was written; none answers null.
Response settlementOfCharge(App& app, const Request& req, const Identity& who) {
  std::string chargeId = req.queryValue("chargeId");
  if (chargeId.empty()) return badRequest("缺少收费单主键");
  if (!allDigits(chargeId) || chargeId.size() > 18) return ok(nullptr);
  auto q = app.store().db().query(
      "SELECT id, body, setl_id, status, created_at FROM chs_settlements WHERE charge_id = ? AND merchant_id "
      "= ? "
      "AND store_id = ? AND status = 1",
      {std::stoll(chargeId), who.merchantId, who.storeId});
  if (!q.next()) return ok(nullptr);
  Json row = Json::parse(q.text(1), nullptr, false);
  if (!row.is_object()) row = Json::object();
  row["id"] = q.integer(0);
  row["setlId"] = q.text(2);
  row["status"] = q.integer(3);
  row["settleStatus"] = q.integer(3);
  row["createdAt"] = q.text(4);
  return ok(row);
}

// ---- the insurance settlement list ----

constexpr std::int64_t kInsurancePayment = 6;  // PaymentType 医保

// The bills of the caller's institution paid by the insurance (or holding a settlement record),
// each with its effective settlement, else its latest revoked one: 0 待结算 without any record, 1
// 已结算, 2 已撤销. A bill booked paid by the insurance that has no record at all contradicts its
// records: it is listed 0 with settleLookupFailed, so the page offers no settlement of it. Filters:
// condition (patient name, bill number, visit number), settleStatus, the settlement date range
// (startTime, endTime; a plain end date is its whole day), insutype and medType (read from the
// settlement, so a waiting bill, which has neither, is not filtered by them).
Response settlementPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  const std::string condition = req.queryValue("condition"), insutype = req.queryValue("insutype"),
                    medType = req.queryValue("medType"), statusText = req.queryValue("settleStatus");
  if (condition.size() > 64 || insutype.size() > 16 || medType.size() > 16) return badRequest("查询条件过长");
  std::optional<std::int64_t> wanted;
  if (!statusText.empty() && statusText != "ALL") {
    if (statusText != "0" && statusText != "1" && statusText != "2") return badRequest("结算状态错误");
    wanted = std::stoll(statusText);
  }
  auto start = calendarBound(req.queryValue("startTime"), false);
  auto end = calendarBound(req.queryValue("endTime"), true);
  if (!start || !end) return badRequest("结算日期格式错误");
  svc::Db& db = app.store().db();
  std::map<std::string, std::map<std::string, std::string>> labels;
  {
    auto q = db.query(
        "SELECT code, value, text FROM dict_items WHERE family = 'medical' AND code IN ('INSUTYPE', "
        "'MED_TYPE', "
        "'PSN_TYPE')");
    while (q.next()) labels[q.text(0)][q.text(1)] = q.text(2);
  }
  auto label = [&](const char* dict, const std::string& value) {
    auto it = labels[dict].find(value);
    return it == labels[dict].end() ? std::string() : it->second;
  };
  const bool idCards = app.mayOpen(who, "/chs/outpatient/settlement");
  auto q = db.query(
      "SELECT c.id, c.code, c.registration_id, v.id, coalesce(v.code, ''), c.patient_id, coalesce(p.name, "
      "''), "
      "p.gender, coalesce(json_extract(p.body, '$.age'), ''), coalesce(p.id_card, ''), coalesce(p.id_type, "
      "''), "
      "c.total_price, c.status, coalesce(c.payment_type, 0), coalesce(c.payment_time, c.created_at), "
      "s.id, s.status, s.setl_id, s.med_type, s.psn_no, s.mdtrt_id, s.medfee_sumamt, s.fund_pay_sumamt, "
      "s.acct_pay, s.psn_cash_pay, s.balc, s.setl_time, s.created_at, s.body "
      "FROM charges c LEFT JOIN chs_settlements s ON s.id = (SELECT x.id FROM chs_settlements x "
      "WHERE x.charge_id = c.id ORDER BY x.status = 1 DESC, x.id DESC LIMIT 1) "
      "LEFT JOIN outpatient_visits v ON v.registration_id = c.registration_id "
      "LEFT JOIN patients p ON p.id = c.patient_id "
      "WHERE c.merchant_id = ? AND c.store_id = ? AND (c.payment_type = ? OR s.id IS NOT NULL) "
      "ORDER BY c.created_at DESC, c.id DESC",
      {who.merchantId, who.storeId, kInsurancePayment});
  Json rows = Json::array();
  while (q.next()) {
    const bool recorded = !q.isNull(15);
    const std::int64_t settleStatus = recorded ? q.integer(16) : 0;
    if (wanted && *wanted != settleStatus) continue;
    // Past 收费中 a bill paid by the insurance was settled: without a record its state is unknown.
    const bool lookupFailed = !recorded && q.integer(12) != 2;
    Json info = Json::object();
    if (recorded) {
      Json body = Json::parse(q.text(28), nullptr, false);
      const std::string setlinfo = textOf(body, "setlinfoJson");
      info = Json::parse(setlinfo, nullptr, false);
      if (!info.is_object()) info = Json::object();
    }
    const std::string rowInsutype = textOf(info, "insutype"), rowMedType = recorded ? q.text(18) : "";
    if (recorded && !insutype.empty() && rowInsutype != insutype) continue;
    if (recorded && !medType.empty() && rowMedType != medType) continue;
    std::string date = q.text(14);
    if (recorded) {
      auto setl = calendarBound(q.text(26), false);
      date = setl && !setl->empty() ? *setl : q.text(27);
    }
    if ((!start->empty() && date < *start) || (!end->empty() && date > *end)) continue;
    const std::string code = q.text(1), visitCode = q.text(4), name = q.text(6);
    if (!condition.empty() && name.find(condition) == std::string::npos &&
        code.find(condition) == std::string::npos && visitCode.find(condition) == std::string::npos)
      continue;
    auto fen = [&](int col) { return recorded ? Json(fenToYuan(q.integer(col))) : Json(nullptr); };
    auto text = [&](int col) { return recorded ? q.text(col) : std::string(); };
    const std::string psnType = textOf(info, "psn_type");
    rows.push_back(
        {{"code", code},
         {"chargeId", q.integer(0)},
         {"registrationId", q.isNull(2) ? Json(nullptr) : Json(q.integer(2))},
         {"outpatientId", q.isNull(3) ? Json(nullptr) : Json(q.integer(3))},
         {"outpatientCode", visitCode},
         {"patientId", q.isNull(5) ? Json(nullptr) : Json(q.integer(5))},
         {"patientName", name},
         {"gender", q.isNull(7) ? Json("") : Json(std::to_string(q.integer(7)))},
         {"age", q.text(8)},
         {"certNo", idCards ? q.text(9) : maskedText(q.text(9))},
         {"certType", q.text(10)},
         {"insutype", rowInsutype},
         {"insutypeName", label("INSUTYPE", rowInsutype)},
         {"medType", rowMedType},
         {"medTypeName", label("MED_TYPE", rowMedType)},
         {"psnTypeName", psnType.empty() ? "" : label("PSN_TYPE", psnType)},
         {"civilServantFlag", textOf(info, "cvlserv_flag")},
         {"totalPrice", fenToYuan(q.integer(11))},
         {"medfeeSumamt", fen(21)},
         {"fundPaySumamt", fen(22)},
         {"acctPay", fen(23)},
         {"psnCashPay", fen(24)},
         {"balc", fen(25)},
         {"setlId", text(17)},
         {"mdtrtId", text(20)},
         {"psnNo", text(19)},
         {"setlTime", recorded ? Json(q.text(26).empty() ? q.text(27) : q.text(26)) : Json(nullptr)},
         {"settleStatus", settleStatus},
         {"settleLookupFailed", lookupFailed}});
  }
  return pageOf(rows, *paging);
}

}  // namespace

void chsRoutes(App& app, svc::Router& r) {
  const std::string c = "/chs-api/v1/chs";
  route(r, app, "POST", c + "/ruleVersion/checkRule",
        pages({"/outpatient-m/outpatient", "/charge-m/charge", "/chs/outpatient/settlement"}), checkRule);
  route(r, app, "GET", c + "/clinicalDiagnosis/page", Access::User, diagnosisPage);
  route(r, app, "POST", c + "/settlement/save", pages({"/charge-m/charge", "/chs/outpatient/settlement"}),
        saveSettlement);
  route(r, app, "GET", c + "/settlement/queryByCharge", Access::User, settlementOfCharge);
  route(r, app, "GET", "/charge-api/v1/charge/chs/settlement/page", Access::User, settlementPage);
}

void seedChs(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir) {
  std::ifstream in(seedDir / "chs.json");
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file chs.json is missing or not valid JSON");
  for (auto row : seed["diagnoses"]) {
    row["keywords"] = row.value("diagnoseCode", "") + " " + row.value("diagnoseName", "") + " " +
                      row.value("chsCode", "") + " " + row.value("chsName", "") + " " +
                      row.value("pinyin", "");
    docs.insert(db, "chsDiagnosis", {0, 0}, row);
  }
  for (const auto& rule : seed["rules"]) docs.insert(db, "chsRule", {0, 0}, rule);
}

}  // namespace business

// Insurance area of the business server: the rule check of a visit's insured items against its
// diagnoses, the clinical diagnosis catalogue, and the settlement records of charge bills.
#include <fstream>
#include <set>

#include "areas.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

// A list of texts (codes); nullopt when it is not an array of texts.
std::optional<std::vector<std::string>> textList(const Json& body, const char* name) {
  std::vector<std::string> out;
  // An absent or null field gives an empty list, not nullopt, so a caller can tell "nothing was
  // sent" from "the wrong type was sent".
  if (!body.contains(name) || body[name].is_null()) return out;
  if (!body[name].is_array()) return std::nullopt;
  for (const auto& v : body[name]) {
    // One element that is not text rejects the whole list; dropping it silently would let an item
    // or diagnosis escape the rule check.
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

// A diagnosis code matches a rule's code when equal, or when the rule names a code family
// ("E11" covers "E11.900").
bool codeMatches(const std::string& diag, const std::string& rule) {
  // The length test comes first so that diag[rule.size()] is a valid index. The dot is what keeps
  // families apart: rule "E11" covers "E11.900", but not "E119", whose fourth character is '9'.
  return diag == rule ||
         (diag.size() > rule.size() && diag.compare(0, rule.size(), rule) == 0 && diag[rule.size()] == '.');
}

// An empty list on either side gives false. For checkRule this means that a visit without
// diagnoses breaks every indication rule and no contraindication rule.
bool anyMatch(const std::vector<std::string>& diags, const Json& codes) {
  for (const auto& d : diags)
    for (const auto& c : codes)
      if (c.is_string() && codeMatches(d, c.get<std::string>())) return true;
  return false;
}

// Each name serves both as the request field that is read and as the key in the stored record, so
// renaming one changes the API and the stored data together.
const char* const kAmounts[] = {"medfeeSumamt", "fundPaySumamt", "psnPartAmt",
                                "acctPay",      "psnCashPay",    "balc"};
const char* const kTexts[] = {"chargeId", "registrationId", "outpatientId",  "patientId", "mdtrtId",
                              "psnNo",    "setlId",         "orginSettleId", "chrgBchno", "setlTime"};

}  // namespace

namespace {

// Answers one row per insured item that breaks at least one rule. Findings are split by the rule's
// level: "province" goes to sxViolations, everything else, including a rule without a level, to
// violations.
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
    // A code sent twice is checked once; rows keep the order in which the codes first appear in
    // the request.
    if (!seen.insert(code).second) continue;
    Json violations = Json::array(), sxViolations = Json::array();
    // Rules are read under the scope {0, 0}, the same one seedChs stores them in, so they do not
    // depend on the user's store.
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
    // Items without findings are left out, so an empty array is the answer when no rule is broken.
    if (violations.empty() && sxViolations.empty()) continue;
    rows.push_back({{"mainItemCode", code},
                    {"chsCode", code},
                    {"violations", violations},
                    {"sxViolations", sxViolations}});
  }
  return ok(rows);
}

// Pages through the catalogue that seedChs loads. Each query value is checked before it becomes a
// filter, and an empty one adds none, except for the type, which falls back to "2".
Response diagnosisPage(App& app, const Request& req, const Identity&) {
  auto paging = svc::readPaging(req);
  if (!paging) return badRequest("分页参数错误");
  std::string type = req.queryValue("type");
  if (type.empty()) type = "2";
  // Types 2 and 4 are both diagnosis pickers.
  if (type == "4") type = "2";
  if (type != "1" && type != "2" && type != "3") return badRequest("诊断类型错误");
  std::string initial = req.queryValue("pyInitial");
  // The cast to unsigned char is needed because isalpha is undefined for negative values. A
  // Chinese character takes several bytes in UTF-8, so the size test already refuses it.
  if (initial.size() > 1 || (initial.size() == 1 && !std::isalpha(static_cast<unsigned char>(initial[0]))))
    return badRequest("首字母错误");
  std::string recommend = req.queryValue("isRecommend");
  if (!recommend.empty() && recommend != "0" && recommend != "1") return badRequest("参数错误");
  std::vector<svc::Filter> filters = {{"type", svc::Filter::Op::Equals, type}};
  if (!initial.empty())
    filters.push_back(
        {"pyInitial", svc::Filter::Op::Equals,
         std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(initial[0]))))});
  // "0" passes the check above but adds no filter, so it answers recommended and other diagnoses
  // alike, just as leaving the value out does.
  if (recommend == "1") filters.push_back({"isRecommend", svc::Filter::Op::Equals, std::string("1")});
  std::string condition = req.queryValue("condition");
  if (!condition.empty()) filters.push_back({"keywords", svc::Filter::Op::Contains, condition});
  Json result = app.docs().page("chsDiagnosis", {0, 0}, filters, paging->offset(), paging->pageSize, false);
  // The keywords field exists only to be searched by the condition filter; it is removed so that
  // clients do not receive it.
  for (auto& row : result["list"]) row.erase("keywords");
  return ok(result);
}

// Checks the whole request first and opens the transaction only when the record is complete, so a
// refused request writes nothing.
Response saveSettlement(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  Json record = Json::object();
  f.texts(record, kTexts);
  // A revocation (status 2) carries the revoked amounts negated; a settlement's are never below zero.
  const bool revocation = svc::asInt(body->value("status", Json())) == 2;
  // Faults in the texts and amounts are gathered in f and answered once, by the check after this
  // loop.
  for (const char* a : kAmounts) record[a] = f.amount(a, "金额格式错误", revocation);
  if (auto e = f.error()) return *e;
  if (record["chargeId"] == "") return badRequest("缺少收费单主键");
  if (record["setlId"] == "") return badRequest("缺少结算流水号");
  auto status = svc::asInt(body->value("status", Json()));
  if (!status || (*status != 1 && *status != 2)) return badRequest("结算状态错误");
  record["status"] = *status;
  Json setlinfo = body->value("setlinfoJson", Json(""));
  if (!setlinfo.is_string() && !setlinfo.is_object()) return badRequest("参数类型错误");
  // An object is stored as its serialized text, so the stored field is a text whichever form the
  // client sent.
  record["setlinfoJson"] = setlinfo.is_object() ? setlinfo.dump() : setlinfo.get<std::string>();
  // The store comes from the signed-in identity, not from the request body.
  record["merchantStoreId"] = who.storeId;
  const std::string chargeId = record["chargeId"], setlId = record["setlId"], orig = record["orginSettleId"];
  // One record per settlement of a bill: writing the same settlement again (its revocation naming
  // the settlement itself) replaces it.
  app.store().write([&](svc::Db& db) {
    auto& docs = app.docs();
    // The bill and the settlement number together identify a record, within the user's store. The
    // lookup sits in the same write as the insert or update that it decides.
    auto same = docs.list(
        "chsSettlement", who.storeScope(),
        {{"chargeId", svc::Filter::Op::Equals, chargeId}, {"setlId", svc::Filter::Op::Equals, setlId}});
    if (!same.empty())
      docs.update(db, "chsSettlement", who.storeScope(), same[0]["id"].get<std::int64_t>(), record);
    else
      docs.insert(db, "chsSettlement", who.storeScope(), record);
    // A revocation under its own settlement number also ends the settlement it revokes.
    if (*status == 2 && !orig.empty() && orig != setlId) {
      // For example, S1 is saved with status 1, then S2 with status 2 and orginSettleId S1. S2
      // gets its own record, and this loop sets S1 to 2, so settlementOfCharge no longer finds S1.
      // When both numbers are equal, the update above has already done this.
      for (auto o : docs.list("chsSettlement", who.storeScope(),
                              {{"chargeId", svc::Filter::Op::Equals, chargeId},
                               {"setlId", svc::Filter::Op::Equals, orig}})) {
        std::int64_t id = o["id"];
        o["status"] = 2;
        docs.update(db, "chsSettlement", who.storeScope(), id, o);
      }
    }
  });
  return ok(nullptr, "保存成功");
}

// The standing settlement of the bill: the newest one not revoked; none answers null.
Response settlementOfCharge(App& app, const Request& req, const Identity& who) {
  std::string chargeId = req.queryValue("chargeId");
  if (chargeId.empty()) return badRequest("缺少收费单主键");
  auto rows = app.docs().list("chsSettlement", who.storeScope(),
                              {{"chargeId", svc::Filter::Op::Equals, chargeId},
                               {"status", svc::Filter::Op::Equals, std::string("1")}});
  if (rows.empty()) return ok(nullptr);
  // Taking the last row as the newest relies on list answering rows in the order they were
  // inserted.
  return ok(rows.back());
}

}  // namespace

void chsRoutes(App& app, svc::Router& r) {
  const std::string c = "/chs-api/v1/chs";
  route(r, app, "POST", c + "/ruleVersion/checkRule", Access::User, checkRule);
  route(r, app, "GET", c + "/clinicalDiagnosis/page", Access::User, diagnosisPage);
  route(r, app, "POST", c + "/settlement/save", Access::User, saveSettlement);
  route(r, app, "GET", c + "/settlement/queryByCharge", Access::User, settlementOfCharge);
}

// Fills the two document kinds that checkRule and diagnosisPage read. It throws when the file
// cannot be used, and does not check for rows that are already there.
void seedChs(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir) {
  std::ifstream in(seedDir / "chs.json");
  // With exceptions turned off, a parse error gives a discarded value, which is not an object. A
  // missing file, broken JSON and a top-level array therefore all end in the throw below.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file chs.json is missing or not valid JSON");
  // The row is copied because the search text is added to it. A missing "diagnoses" key reads as
  // null here and gives no iterations.
  for (auto row : seed["diagnoses"]) {
    // Codes, names and pinyin are joined into one text so that a single Contains filter can find a
    // diagnosis by any of them.
    row["keywords"] = row.value("diagnoseCode", "") + " " + row.value("diagnoseName", "") + " " +
                      row.value("chsCode", "") + " " + row.value("chsName", "") + " " +
                      row.value("pinyin", "");
    docs.insert(db, "chsDiagnosis", {0, 0}, row);
  }
  for (const auto& rule : seed["rules"]) docs.insert(db, "chsRule", {0, 0}, rule);
}

}  // namespace business

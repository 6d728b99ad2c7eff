// The grouper: its rules are seed/drg.json (documented in the server's README). A case whose main
// operation is in an ADRG's operation list takes that ADRG, else the medical ADRG whose diagnosis
// list holds its main diagnosis; another diagnosis in the MCC list gives severity 1, in the CC
// list 3, else 5, and the DRG is the ADRG's code and that digit. The pickers' dictionaries are the
// same lists: an ADRG's second letter is its group's (A-J surgical, K-Q non-operating-room
// procedures, R-Z medical).
#include <algorithm>

#include "drg/drg.h"
#include "helpers.h"
#include "ledger.h"
#include "rules.h"

namespace business::drg {

namespace {

const Json& rules(const App& app) { return rulesOf(app); }

// Compares whole codes, so a more detailed or shorter form of a listed code does not match. A code
// missing from the list is simply not listed.
bool listed(const Json& list, const std::string& code) {
  return std::any_of(list.begin(), list.end(), [&](const Json& d) { return textOf(d, "code") == code; });
}

// A value that cannot be read as a price counts as 0 rather than failing.
std::int64_t scaled(const Json& v) { return ledger::scaledPrice(v).value_or(0); }

// Both numbers arrive in ten-thousandths: a weight of 1.25 stays 12500, while a benchmark of
// 8000.50 yuan is 80005000 and the division by 100 leaves 800050 fen. The type comes from the
// ADRG, the rest from the DRG.
Group groupFrom(const Json& adrg, const Json& drg) {
  return {textOf(drg, "code"), textOf(drg, "name"), textOf(adrg, "type"), scaled(drg["weight"]),
          scaled(drg["benchmarkCost"]) / 100};
}

// The pointer leads into the rules themselves, so it is valid only as long as that Json lives
// unchanged. Null means no ADRG has the code.
const Json* adrgOf(const Json& rules, const std::string& code) {
  for (const auto& a : rules["adrgs"])
    if (textOf(a, "code") == code) return &a;
  return nullptr;
}

// The picker's group (外科组, 非手术室操作组, 内科组) and letter hold the ADRG.
bool inGroup(const Json& adrg, const std::string& type, const std::string& letter) {
  const std::string code = textOf(adrg, "code");
  if (!type.empty() && textOf(adrg, "type") != type) return false;
  // The size check keeps substr within a code of one character. An empty type or letter does not
  // filter, and both must hold when both are given.
  return letter.empty() || (code.size() > 1 && code.substr(1, 1) == letter);
}

// A plain substring search in the code or the name. An empty condition matches everything, which
// is how the pickers show the full list.
bool matches(const std::string& condition, const std::string& code, const std::string& name) {
  return condition.empty() || code.find(condition) != std::string::npos ||
         name.find(condition) != std::string::npos;
}

// The list argument is the key of the ADRG's array to read, and operations are answered under the
// diagnosisCode and diagnosisName keys as well. The query's "code" is the group letter, not a code
// to search for; searching goes through "condition".
Response dictionaryPage(App& app, const Request& req, const char* list) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  const std::string condition = req.queryValue("condition"), type = req.queryValue("type"),
                    letter = req.queryValue("code");
  Json rows = Json::array();
  for (const auto& a : rules(app)["adrgs"]) {
    if (!inGroup(a, type, letter)) continue;
    for (const auto& d : a[list]) {
      const std::string code = textOf(d, "code"), name = textOf(d, "name");
      if (!matches(condition, code, name)) continue;
      // A code listed by two ADRGs gives two rows with the same id, told apart by adrgCode.
      rows.push_back(
          {{"id", code}, {"diagnosisCode", code}, {"diagnosisName", name}, {"adrgCode", textOf(a, "code")}});
    }
  }
  return pageOf(rows, *paging);
}

Response diseasePage(App& app, const Request& req, const char* list) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  const std::string condition = req.queryValue("condition");
  Json rows = Json::array();
  for (const auto& d : rules(app)[list]) {
    const std::string code = textOf(d, "code"), name = textOf(d, "name");
    if (matches(condition, code, name))
      rows.push_back({{"id", code}, {"diseaseCode", code}, {"diseaseName", name}});
  }
  return pageOf(rows, *paging);
}

}  // namespace

const Json& rulesOf(const App& app) { return app.fixed("drg"); }

// 9000 becomes 0.9. The division is for answers only; calculation and storage keep the integer.
Json weightJson(std::int64_t weight) { return static_cast<double>(weight) / 10000.0; }

std::optional<Group> groupOf(const App& app, const std::string& drgCode) {
  return groupOf(rules(app), drgCode);
}

std::optional<Group> groupOf(const Json& rules, const std::string& drgCode) {
  // At least one character must remain for the ADRG after the severity digit is cut off.
  if (drgCode.size() < 2) return std::nullopt;
  // The DRG code without its last character is the ADRG's code: "XY15" looks up the ADRG "XY1".
  // Both the ADRG and the full DRG must be in the rules, else there is no group.
  const Json* adrg = adrgOf(rules, drgCode.substr(0, drgCode.size() - 1));
  if (!adrg) return std::nullopt;
  for (const auto& d : rules["drgs"])
    if (textOf(d, "code") == drgCode) return groupFrom(*adrg, d);
  return std::nullopt;
}

Forecast forecast(const App& app, const std::vector<std::string>& diagnoses,
                  const std::vector<std::string>& operations) {
  return forecast(rules(app), diagnoses, operations);
}

Forecast forecast(const Json& rules, const std::vector<std::string>& diagnoses,
                  const std::vector<std::string>& operations) {
  Forecast out;
  const Json* adrg = nullptr;
  // Only the first operation is looked at, so the caller's order decides the main one. When
  // several ADRGs list it, the earliest in the rules wins.
  if (!operations.empty())
    for (const auto& a : rules["adrgs"])
      if (listed(a["operations"], operations.front())) {
        adrg = &a;
        break;
      }
  // Reached only when the main operation gave no ADRG. The type check keeps a surgical or
  // procedure ADRG from being chosen by diagnosis alone, even if its own diagnosis list holds the
  // code.
  if (!adrg && !diagnoses.empty())
    for (const auto& a : rules["adrgs"])
      if (textOf(a, "type") == "内科组" && listed(a["diagnoses"], diagnoses.front())) {
        adrg = &a;
        break;
      }
  if (!adrg) {
    out.tips = "主要诊断或主要手术操作未能进入任何ADRG组";
    out.suggest = "请核对主要诊断与主要手术操作的编码，确认后重新分组预测。";
    return out;
  }
  char severity = '5';
  // Starts at 1 because the main diagnosis never raises its own severity. An MCC ends the search
  // as nothing outranks it, while a CC lets it go on since a later diagnosis may still be an MCC.
  for (std::size_t i = 1; i < diagnoses.size(); ++i) {
    if (listed(rules["mcc"], diagnoses[i])) {
      severity = '1';
      break;
    }
    if (listed(rules["cc"], diagnoses[i])) severity = '3';
  }
  const std::string base = textOf(*adrg, "code");
  // The case's own severity is tried first, then the rest in fixed order: severity 3 gives 3, 1,
  // 5. The check below drops the repeated digit, and digits without a DRG in the rules are left
  // out.
  for (char s : {severity, '1', '3', '5'}) {
    if (std::any_of(out.groups.begin(), out.groups.end(), [&](const Group& g) { return g.code == base + s; }))
      continue;
    if (auto g = groupOf(rules, base + s)) out.groups.push_back(*g);
  }
  // The hint accompanies the groups here; it does not mean that grouping failed.
  if (severity == '5') {
    out.tips = "其他诊断中未匹配到MCC或CC";
    out.suggest = "如患者存在严重并发症或合并症，请补充相应的其他诊断后重新分组预测。";
  }
  return out;
}

void costShares(const Json& rules, const std::vector<Cost>& costs, std::int64_t& drugFen,
                std::int64_t& consumableFen) {
  // The outputs are overwritten, not added to, so the caller need not clear them.
  drugFen = consumableFen = 0;
  const Json& kinds = rules["costKinds"];
  auto in = [](const Json& names, const std::string& n) {
    return std::any_of(names.begin(), names.end(), [&](const Json& x) { return x.is_string() && x == n; });
  };
  // The two tests are independent: an item in neither list adds to neither part, and a name in
  // both lists would count in both.
  for (const auto& c : costs) {
    if (in(kinds["drugs"], c.name)) drugFen += c.fen;
    if (in(kinds["consumables"], c.name)) consumableFen += c.fen;
  }
}

Response adrgDiagnoses(App& app, const Request& req, const Identity&) {
  return dictionaryPage(app, req, "diagnoses");
}
Response adrgOperations(App& app, const Request& req, const Identity&) {
  return dictionaryPage(app, req, "operations");
}
Response mccPage(App& app, const Request& req, const Identity&) { return diseasePage(app, req, "mcc"); }
Response ccPage(App& app, const Request& req, const Identity&) { return diseasePage(app, req, "cc"); }

}  // namespace business::drg

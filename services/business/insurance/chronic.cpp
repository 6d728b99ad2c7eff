// Chronic-disease area: the chronic-disease drug service that insured sales of the medical type 14
// are reported to. A prescription is uploaded before the insurance settlement and removed after a
// revocation; a sale is reported once per settlement, with the trace codes of the packages sold.
// A trace code names one package, so a code reported once is never reported again.
#include <set>

#include "fields.h"
#include "insurance/insurance.h"
#include "rules.h"

namespace business {

namespace {

using svc::ok;

// The bound of the lists of one call: a chronic prescription is a few dozen lines at most.
constexpr std::size_t kMaxLines = 500;

std::optional<Json> objectBody(const Request& req) { return svc::jsonObjectBody(req); }

// A non-empty list of objects, or the message that says what is wrong with it.
std::optional<std::string> badLines(const Json& lines, const char* empty) {
  if (!lines.is_array() || lines.empty()) return std::string(empty);
  if (lines.size() > kMaxLines) return std::string("明细行数过多");
  for (const auto& l : lines)
    if (!l.is_object()) return std::string("明细格式错误");
  return std::nullopt;
}

// The trace codes of a list of lists (each inner entry a code text, or an object with traceCode).
std::optional<std::vector<std::string>> codesOf(const Json& lists) {
  std::vector<std::string> codes;
  if (!lists.is_array() || lists.size() > kMaxLines) return std::nullopt;
  for (const auto& list : lists) {
    if (!list.is_array() || list.size() > kMaxLines) return std::nullopt;
    for (const auto& c : list) {
      std::string code = c.is_object() ? textOf(c, "traceCode") : c.is_string() ? c.get<std::string>() : "";
      if (code.empty() || code.size() > 128) return std::nullopt;
      codes.push_back(code);
    }
  }
  return codes;
}

std::string joined(const std::vector<std::string>& codes) {
  std::string out;
  for (std::size_t i = 0; i < codes.size() && i < 5; ++i) out += (i ? "、" : "") + codes[i];
  if (codes.size() > 5) out += "等";
  return out;
}

// The codes among these that were reported before, or repeat within the list itself.
std::vector<std::string> repeatedCodes(svc::Db& db, const Identity& who,
                                       const std::vector<std::string>& codes) {
  std::vector<std::string> repeated;
  std::set<std::string> seen;
  for (const auto& code : codes) {
    bool again = !seen.insert(code).second;
    auto q =
        db.query("SELECT 1 FROM chronic_traces WHERE store_id = ? AND trace_code = ?", {who.storeId, code});
    if (again || q.next()) repeated.push_back(code);
  }
  return repeated;
}

Response rxUpload(App& app, const Request& req, const Identity& who) {
  auto body = objectBody(req);
  if (!body) return badRequest("请求格式错误");
  const Json info = body->value("rxInfo", Json());
  if (!info.is_object()) return badRequest("缺少处方信息");
  Fields f(info);
  const std::string rxNo = f.text("rxNo", "缺少处方号", 64);
  const std::string person = f.text("personId", "缺少人员编号", 64);
  const std::string diag = f.text("diagCode", nullptr, 64);
  if (auto e = f.error()) return *e;
  if (auto bad = badLines(body->value("rxDetail", Json()), "处方明细不能为空")) return badRequest(*bad);
  return writeTransaction(app.store(), "上传成功", [&](svc::Db& db) {
    auto q = db.query("SELECT person_id FROM chronic_prescriptions WHERE store_id = ? AND rx_no = ?",
                      {who.storeId, rxNo});
    if (q.next() && q.text(0) != person) refuse("处方号已登记给其他参保人");
    // The same prescription uploaded again (a settlement run again) replaces the first upload.
    db.run(
        "INSERT INTO chronic_prescriptions (merchant_id, store_id, rx_no, person_id, diag_code, status, "
        "body, "
        "updated_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?) ON CONFLICT (store_id, rx_no) DO UPDATE SET "
        "diag_code = excluded.diag_code, status = 1, body = excluded.body, updated_at = "
        "excluded.updated_at",
        {who.merchantId, who.storeId, rxNo, person, diag, body->dump(), nowText()});
  });
}

Response rxRemove(App& app, const Request& req, const Identity& who) {
  auto body = objectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::string rxNo = f.text("rxno", "缺少处方号", 64);
  const std::string person = f.text("personId", "缺少人员编号", 64);
  if (auto e = f.error()) return *e;
  // A prescription on file (有效) is withdrawn once; a withdrawn one is not found again.
  static const Lifecycle prescriptions("慢病处方", {{0, "已撤销"}, {1, "有效"}}, {{"撤销", {1}, 0}});
  bool removed = false;
  app.store().write([&](svc::Db& db) {
    removed = db.run(R"sql(
        UPDATE chronic_prescriptions SET status = ?, updated_at = ?
        WHERE store_id = ? AND rx_no = ? AND person_id = ? AND status IN (SELECT value FROM json_each(?)))sql",
                     {prescriptions.to("撤销"), nowText(), who.storeId, rxNo, person,
                      prescriptions.fromList("撤销")}) > 0;
  });
  if (!removed) return svc::fail(404, "未找到慢病处方");
  return ok(nullptr, "撤销成功");
}

Response settle(App& app, const Request& req, const Identity& who) {
  auto body = objectBody(req);
  if (!body) return badRequest("请求格式错误");
  const Json info = body->value("drugInfo", Json());
  if (!info.is_object()) return badRequest("缺少结算信息");
  Fields f(info);
  const std::string setlId = f.text("setlId", "缺少结算流水号", 64);
  const std::string msgid = f.text("msgid", nullptr, 64);
  const std::string psnNo = f.text("psnNo", nullptr, 64);
  if (auto e = f.error()) return *e;
  const Json lines = body->value("drugDetail", Json());
  if (auto bad = badLines(lines, "药品明细不能为空")) return badRequest(*bad);
  const std::string hisId = textOf(*body, "his_id").substr(0, 32);
  return writeTransaction(app.store(), "上报成功", [&](svc::Db& db) {
    auto q =
        db.query("SELECT 1 FROM chronic_sales WHERE store_id = ? AND setl_id = ?", {who.storeId, setlId});
    if (q.next()) refuse("该结算已上报慢病药品服务");
    db.run(
        "INSERT INTO chronic_sales (merchant_id, store_id, setl_id, msgid, psn_no, his_id, line_count, "
        "body, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {who.merchantId, who.storeId, setlId, msgid, psnNo, hisId, static_cast<std::int64_t>(lines.size()),
         body->dump(), nowText()});
  });
}

Response repeatedTrace(App& app, const Request& req, const Identity& who) {
  auto body = objectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto codes = codesOf(body->value("traceList", Json()));
  if (!codes || codes->empty()) return badRequest("追溯码格式错误");
  auto repeated = repeatedCodes(app.store().db(), who, *codes);
  if (!repeated.empty()) return badRequest("追溯码重复：" + joined(repeated));
  return ok(Json{{"repeated", Json::array()}}, "追溯码校验通过");
}

Response traceCodeUpload(App& app, const Request& req, const Identity& who) {
  auto body = objectBody(req);
  if (!body) return badRequest("请求格式错误");
  const Json lists = body->value("traceCodeDetail", Json());
  auto codes = codesOf(lists);
  if (!codes || codes->empty()) return badRequest("追溯码格式错误");
  return writeTransaction(app.store(), "上传成功", [&](svc::Db& db) {
    auto repeated = repeatedCodes(db, who, *codes);
    if (!repeated.empty()) refuse("追溯码已上报：" + joined(repeated));
    const std::string now = nowText();
    for (const auto& list : lists) {
      for (const auto& c : list) {
        const bool entry = c.is_object();
        auto sn = entry ? svc::asInt(c.value("feedetlSn", Json(0))) : std::optional<std::int64_t>(0);
        db.run(
            "INSERT INTO chronic_traces (store_id, trace_code, msgid, feedetl_sn, created_at) VALUES (?, "
            "?, ?, "
            "?, ?)",
            {who.storeId, entry ? textOf(c, "traceCode") : c.get<std::string>(),
             entry ? textOf(c, "msgid").substr(0, 64) : std::string(), sn.value_or(0), now});
      }
    }
  });
}

}  // namespace

void chronicRoutes(App& app, svc::Router& r) {
  const std::string c = "/chronicDisease/drugDetail";
  route(r, app, "POST", c + "/rxUpload", pages({"/charge-m/charge", "/chs/outpatient/settlement"}), rxUpload);
  route(r, app, "POST", c + "/rxRemove", pages({"/charge-m/charge", "/chs/outpatient/settlement"}), rxRemove);
  route(r, app, "POST", c + "/settle", pages({"/charge-m/charge", "/chs/outpatient/settlement"}), settle);
  route(r, app, "POST", c + "/repeatedTrace", pages({"/charge-m/charge", "/chs/outpatient/settlement"}),
        repeatedTrace);
  route(r, app, "POST", c + "/traceCodeUpload", pages({"/charge-m/charge", "/chs/outpatient/settlement"}),
        traceCodeUpload);
}

}  // namespace business

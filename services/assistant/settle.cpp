// The settle contexts: one per registration, moving through a fixed state machine. A step asked
// in the wrong status is answered with that step's precondition code; every failure carries
// {failedStep, completedSteps}.
#include <map>

#include "assistant/platform.h"

namespace assistant {

namespace {

using svc::asText;

// Built on the first call and shared afterwards. The BIZ_REJECT codes of the pre-settlement, the
// settlement and the cancellations have no entry here, so those steps must pass their own message
// to settleFailure or the caller would see the bare code as text.
const std::map<std::string, std::string>& catalogue() {
  static const std::map<std::string, std::string> m = {
      {"CHS_COMMON_PARAM_INVALID", "医保结算请求参数不完整或格式不正确"},
      {"CHS_COMMON_SCENE_MISMATCH", "医保结算场景与当前机构配置不一致"},
      {"SCENE_NOT_IMPLEMENTED", "当前机构尚未启用该医保结算能力"},
      {"CHS_CONTEXT_NOT_FOUND", "未找到该次就诊的医保结算上下文"},
      {"CHS_CONTEXT_PRECONDITION", "医保结算上下文状态与当前操作冲突"},
      {"CHS_REGISTER_PRECONDITION", "当前就诊已完成医保挂号，不能重复挂号"},
      {"CHS_REGISTER_IDEMPOTENT", "本次医保挂号已提交过，返回首次结果"},
      {"CHS_REGISTER_BIZ_REJECT", "医保挂号被医保侧拒绝"},
      {"CHS_REGISTER_TIMEOUT_UNKNOWN", "医保挂号超时，结果尚未确认"},
      {"CHS_MDRT_INFO_PRECONDITION", "就诊信息上传前置状态不满足"},
      {"CHS_MDRT_INFO_BIZ_REJECT", "就诊信息或诊断信息被医保侧拒绝"},
      {"CHS_FEE_DETAIL_PRECONDITION", "费用明细上传前置状态不满足"},
      {"CHS_FEE_DETAIL_AMOUNT_MISMATCH", "费用明细合计与申报金额不一致"},
      {"CHS_FEE_DETAIL_BIZ_REJECT", "费用明细被医保侧拒绝"},
      {"CHS_PRE_SETTLE_PRECONDITION", "预结算前置状态不满足"},
      {"CHS_SETTLE_PRECONDITION", "正式结算前置状态不满足"},
      {"CHS_SETTLE_IDEMPOTENT", "本次结算已提交过，返回首次结果"},
      {"CHS_CANCEL_PRECONDITION", "撤销操作前置状态不满足"},
      {"CHS_CANCEL_INVALID_TYPE", "撤销类别缺失或不属于合法取值"},
      {"CHS_CHANNEL_CONCURRENT_FORBIDDEN", "同一就诊正在其他接入方式上结算"},
      {"CHS_INTERNAL_ERROR", "医保结算发生未归类内部异常"},
  };
  return m;
}

}  // namespace

// An unknown code gives an empty string here, whereas settleFailure falls back to the code itself.
std::string catalogueMessage(const std::string& code) {
  auto it = catalogue().find(code);
  return it == catalogue().end() ? std::string() : it->second;
}

namespace {

// The settle steps report success as the text "0". The platform handlers they call report the
// number 200, so the two kinds of Answer must not be tested alike.
Answer success(Json result) {
  Answer a;
  a.code = "0";
  a.message = "成功";
  a.result = std::move(result);
  return a;
}

// Every key a step reads later exists from the start, so the steps can index the context without
// asking first whether a field is there.
Json emptyContext(const std::string& registrationId, const std::string& scene) {
  return {{"scene", scene},
          {"registrationId", registrationId},
          {"status", "INIT"},
          {"currentStep", ""},
          {"completedSteps", Json::array()},
          {"failedStep", ""},
          {"mdtrtId", ""},
          {"psnNo", ""},
          {"iptOtpNo", ""},
          {"psnInfo", nullptr},
          {"chargeId", ""},
          {"chrgBchno", ""},
          {"medfeeSumamt", 0},
          {"setlId", ""}};
}

// Changes only the copy in memory; the caller must still run save(). completedSteps is a history
// without duplicates: a step done twice keeps its first place, and a cancellation adds its own
// name, as in REGISTER, REGISTER_CANCEL, instead of removing the step it undoes.
void markDone(Json& c, const std::string& step, const std::string& status) {
  bool seen = false;
  for (const auto& s : c["completedSteps"]) seen = seen || s == step;
  if (!seen) c["completedSteps"].push_back(step);
  c["currentStep"] = step;
  c["failedStep"] = "";
  c["status"] = status;
}

}  // namespace

// The text is picked in order: the caller's message, then the catalogue entry, then the code
// itself. An empty message therefore means "use the catalogue".
Answer settleFailure(const std::string& code, const std::string& message, const std::string& step,
                     const Json& completedSteps) {
  Answer a;
  a.code = code;
  auto it = catalogue().find(code);
  a.message = !message.empty() ? message : (it != catalogue().end() ? it->second : code);
  a.result = {{"failedStep", step}, {"completedSteps", completedSteps}};
  return a;
}

// Gives the step name that failures carry. A cancelType of FEE_DETAIL becomes FEE_DETAIL_CANCEL, a
// missing one gives plain CANCEL, and an action outside the table comes back unchanged. The type
// is not checked here; settleCancel does that.
std::string stepOf(const std::string& action, const Json& data) {
  static const std::map<std::string, std::string> m = {
      {"settleContext", "CONTEXT"},       {"settleRegister", "REGISTER"},
      {"settleMdtrtInfoUp", "MDRT_INFO"}, {"settleFeeDetailUp", "FEE_DETAIL"},
      {"settlePreSettle", "PRE_SETTLE"},  {"settleSettle", "SETTLE"}};
  if (action == "settleCancel") {
    // Json::value throws on anything but an object, so other data counts as having no cancelType.
    std::string t = data.is_object() ? asText(data.value("cancelType", Json())) : "";
    return t.empty() ? "CANCEL" : t + "_CANCEL";
  }
  auto it = m.find(action);
  return it == m.end() ? action : it->second;
}

// The scene asked for only fills the INIT answer, with CLINIC as default. A stored context is
// returned with the scene it was created with.
Answer Assistant::settleContext(const Json& data, const CallContext&) {
  std::string id = asText(data.value("registrationId", Json()));
  std::string scene = asText(data.value("scene", Json()));
  if (id.empty()) return settleFailure("CHS_COMMON_PARAM_INVALID", "", "CONTEXT", Json::array());
  if (scene.empty()) scene = "CLINIC";
  // A read stores nothing: a registration never asked about has the INIT context, which the first
  // step that changes it writes.
  auto c = record("context", id);
  return success(c ? *c : emptyContext(id, scene));
}

namespace {

// HOSPITAL counts as valid here although SETTLE_LOAD refuses it next: the caller then gets
// SCENE_NOT_IMPLEMENTED, where an unknown scene gets the parameter error.
bool validScene(const std::string& s) { return s == "CLINIC" || s == "PHARMACY" || s == "HOSPITAL"; }

}  // namespace

// The common checks before a step that changes a context. On success *out holds the context.
#define SETTLE_LOAD(STEP, CREATE)                                                                  \
  std::string id = asText(data.value("registrationId", Json()));                                   \
  std::string scene = asText(data.value("scene", Json()));                                         \
  if (id.empty() || (!scene.empty() && !validScene(scene)))                                        \
    return settleFailure("CHS_COMMON_PARAM_INVALID", "", STEP, Json::array());                     \
  if (scene == "HOSPITAL") return settleFailure("SCENE_NOT_IMPLEMENTED", "", STEP, Json::array()); \
  auto found = record("context", id);                                                              \
  if (!found && !(CREATE)) return settleFailure("CHS_CONTEXT_NOT_FOUND", "", STEP, Json::array()); \
  Json c = found ? *found : emptyContext(id, scene.empty() ? "CLINIC" : scene);                    \
  if (!scene.empty() && asText(c["scene"]) != scene)                                               \
    return settleFailure("CHS_COMMON_SCENE_MISMATCH", "", STEP, c["completedSteps"]);              \
  auto fail = [&](const std::string& code, const std::string& message = "") {                      \
    return settleFailure(code, message, STEP, c["completedSteps"]);                                \
  };                                                                                               \
  auto save = [&] { store_.write([&](svc::Db& db) { putRecord(db, "context", id, "", c); }); }

Answer Assistant::settleRegister(const Json& data, const CallContext& ctx) {
  // The macro may return from this method, and otherwise declares id, scene, c, fail and save in
  // its scope. c is a private copy, so nothing reaches the store until save() runs. Registration
  // alone passes true, which lets it start from an empty context.
  SETTLE_LOAD("REGISTER", true);
  std::string otp = asText(data.value("iptOtpNo", Json()));
  Json psnInfo = data.value("psnInfo", Json::object());
  // A psnInfo that is not an object leaves psnNo empty and is refused on the next line, so the
  // psnInfo.value call further down meets only objects.
  std::string psnNo = psnInfo.is_object() ? asText(psnInfo.value("psnNo", Json())) : "";
  if (otp.empty() || psnNo.empty()) return fail("CHS_COMMON_PARAM_INVALID");
  std::string status = asText(c["status"]);
  if (status != "INIT") {
    // The same visit registered again gets its first result; anything else is a conflict.
    if (status == "CHS_REGISTERED" && asText(c["iptOtpNo"]) == otp && asText(c["psnNo"]) == psnNo) {
      // Goes through fail, so the answer carries a failure code and failedStep although the visit
      // is registered. The stored identifiers are added so that the caller can carry on from the
      // first result.
      Answer a = fail("CHS_REGISTER_IDEMPOTENT");
      a.result["mdtrtId"] = c["mdtrtId"];
      a.result["psnNo"] = c["psnNo"];
      a.result["iptOtpNo"] = c["iptOtpNo"];
      a.result["status"] = c["status"];
      return a;
    }
    return fail("CHS_REGISTER_PRECONDITION");
  }
  // Translates the caller's field names into those the platform's registration reads, with a
  // default for each optional field.
  Json reg = {{"psn_no", psnNo},
              {"ipt_otp_no", otp},
              {"med_type", data.value("medType", Json("11"))},
              {"begntime", data.value("begntime", Json(""))},
              {"dept_code", data.value("deptCode", Json(""))},
              {"dept_name", data.value("deptName", Json(""))},
              {"atddr_no", data.value("atddrNo", Json(""))},
              {"dr_name", data.value("drName", Json(""))},
              {"caty", data.value("caty", Json("1"))},
              {"mdtrt_cert_type", psnInfo.value("mdtrtCertType", Json("02"))}};
  // Must be copied before markDone adds REGISTER, because the lost-answer case below reports the
  // steps as they were before this call.
  const Json before = c["completedSteps"];
  // Unlike plain fail, this stores the failed step. The status stays INIT, so the registration can
  // be tried again, and a later success clears failedStep through markDone.
  auto refused = [&](const std::string& code, const std::string& message = "") {
    c["failedStep"] = "REGISTER";
    save();
    return fail(code, message);
  };
  // Asked for only after the checks above, so an incomplete or repeated registration is answered
  // without touching the switch.
  const auto sw = takeRegisterSwitch();
  using Outcome = RegisterSwitch::Outcome;
  if (sw && sw->outcome == Outcome::Reject) {
    return refused(
        "CHS_REGISTER_BIZ_REJECT",
        "医保挂号被医保侧拒绝：" + (sw->message.empty() ? "参保人当前不能享受门诊待遇" : sw->message));
  }
  // The timeout without a registration returns before the platform is called, so no visit exists
  // and the stored context stays in INIT.
  if (sw && !sw->made) return refused("CHS_REGISTER_TIMEOUT_UNKNOWN");
  Answer r = registration(reg, ctx);
  if (r.code != 200) return refused("CHS_REGISTER_BIZ_REJECT", "医保挂号被医保侧拒绝：" + r.message);
  // The context moves on only after the platform has accepted the visit. The later steps take
  // mdtrtId and psnNo from here, not from their requests.
  markDone(c, "REGISTER", "CHS_REGISTERED");
  c["psnInfo"] = psnInfo;
  c["mdtrtId"] = r.result["mdtrt_id"];
  c["psnNo"] = psnNo;
  c["iptOtpNo"] = otp;
  c["chargeId"] = data.value("chargeId", Json(""));
  save();
  // Registered, but the answer is lost on the way back: the caller knows only what it knew before.
  if (sw) return settleFailure("CHS_REGISTER_TIMEOUT_UNKNOWN", "", "REGISTER", before);
  return success({{"mdtrtId", c["mdtrtId"]}, {"psnNo", psnNo}, {"iptOtpNo", otp}, {"status", c["status"]}});
}

// Runs only straight after registration. Its failures leave the stored context as it was, so the
// caller can correct the diagnoses and send them again.
Answer Assistant::settleMdtrtInfoUp(const Json& data, const CallContext& ctx) {
  SETTLE_LOAD("MDRT_INFO", false);
  if (asText(c["status"]) != "CHS_REGISTERED") return fail("CHS_MDRT_INFO_PRECONDITION");
  Json dise = data.value("diseinfo", Json::array());
  if (!dise.is_array() || dise.empty())
    return fail("CHS_MDRT_INFO_BIZ_REJECT", "就诊信息或诊断信息被医保侧拒绝：门诊诊断不能为空");
  // Each entry needs a code and a name, and the first bad one ends the step before anything is
  // sent to the platform.
  for (const auto& d : dise) {
    if (!d.is_object() || asText(d.value("diagCode", Json())).empty() ||
        asText(d.value("diagName", Json())).empty()) {
      return fail("CHS_MDRT_INFO_BIZ_REJECT", "就诊信息或诊断信息被医保侧拒绝：诊断编码和名称不能为空");
    }
  }
  Json up = {{"mdtrtinfo", {{"mdtrt_id", c["mdtrtId"]}, {"psn_no", c["psnNo"]}}}, {"diseinfo", dise}};
  Answer r = mdtrtInfoUp(up, ctx);
  if (r.code != 200) return fail("CHS_MDRT_INFO_BIZ_REJECT", "就诊信息或诊断信息被医保侧拒绝：" + r.message);
  markDone(c, "MDRT_INFO", "INFO_UPLOADED");
  save();
  // The receipt is formed here from the visit id, not by the platform, and the snapshot echoes the
  // diagnoses as sent.
  return success(
      {{"receipt", "RCPT-" + asText(c["mdtrtId"])}, {"diseSnapshot", dise}, {"status", c["status"]}});
}

// The fee lines are the selected items, with their amounts when the caller sends them
// (items [{itemId, amount}]); a declared total must match them.
Answer Assistant::settleFeeDetailUp(const Json& data, const CallContext& ctx) {
  SETTLE_LOAD("FEE_DETAIL", false);
  if (asText(c["status"]) != "INFO_UPLOADED") return fail("CHS_FEE_DETAIL_PRECONDITION");
  Json ids = data.value("selectedItemIds", Json::array());
  if (!ids.is_array() || ids.empty())
    return fail("CHS_FEE_DETAIL_BIZ_REJECT", "费用明细被医保侧拒绝：未选择收费项目");
  // Amounts are whole cents, so sums and comparisons are exact: "3.60" and "0.50" become 360 and
  // 50. If an itemId comes twice, the later amount wins.
  std::map<std::string, std::int64_t> amounts;
  Json items = data.value("items", Json::array());
  if (items.is_array()) {
    for (const auto& it : items) {
      if (it.is_object()) amounts[asText(it.value("itemId", Json()))] = amountField(it, "amount");
    }
  }
  Json lines = Json::array();
  // Derived from the visit alone, so a repeated upload has the same batch number and the
  // cancellation below can find the earlier batch.
  std::string bchno = "BCH" + asText(c["mdtrtId"]);
  std::int64_t total = 0;
  int sn = 0;
  for (const auto& idv : ids) {
    std::string itemId = asText(idv);
    // A selected item without an amount still gets a line, at 0. An id selected twice gets two
    // lines and counts twice in the total.
    std::int64_t amount = amounts.count(itemId) ? amounts[itemId] : 0;
    total += amount;
    // Checked at every addition and thrown before any upload or save, so neither the platform nor
    // the context has changed.
    if (total > kMaxCents) throw BadInput("total out of range");
    // Each line has a quantity of 1, so its price equals its amount. The serial numbers are text
    // and start at "1" for every upload.
    lines.push_back({{"feedetl_sn", std::to_string(++sn)},
                     {"mdtrt_id", c["mdtrtId"]},
                     {"psn_no", c["psnNo"]},
                     {"chrg_bchno", bchno},
                     {"med_list_codg", "ITEM-" + itemId},
                     {"det_item_fee_sumamt", yuan(amount)},
                     {"cnt", 1},
                     {"pric", yuan(amount)}});
  }
  // Compared in cents and only when a total was declared: 9.99 against lines of 3.60 and 0.50 is
  // 999 against 410, a mismatch. This must precede the cancellation below, or a refused request
  // would already have removed the earlier batch.
  if (data.contains("medfeeSumamt") && amountField(data, "medfeeSumamt") != total) {
    return fail("CHS_FEE_DETAIL_AMOUNT_MISMATCH");
  }
  // An earlier batch of the same visit is replaced.
  Json cancelEarlier = {{"mdtrt_id", c["mdtrtId"]}, {"chrg_bchno", bchno}};
  (void)feeListUpCancel(cancelEarlier, ctx);
  Answer r = feeListUp({{"feedetail", lines}}, ctx);
  if (r.code != 200) return fail("CHS_FEE_DETAIL_BIZ_REJECT", "费用明细被医保侧拒绝：" + r.message);
  markDone(c, "FEE_DETAIL", "FEE_UPLOADED");
  // Without a chargeId in the request, the one stored at registration stays.
  c["chargeId"] = data.value("chargeId", c["chargeId"]);
  c["chrgBchno"] = bchno;
  c["medfeeSumamt"] = yuan(total);
  save();
  Json sns = Json::array();
  for (const auto& l : lines) sns.push_back(l["feedetl_sn"]);
  return success(
      {{"chrgBchno", bchno}, {"feedetlSn", sns}, {"medfeeSumamt", yuan(total)}, {"status", c["status"]}});
}

// Visit and batch come from the context, so the request cannot point the pre-settlement at other
// fee lines.
Answer Assistant::settlePreSettle(const Json& data, const CallContext& ctx) {
  SETTLE_LOAD("PRE_SETTLE", false);
  if (asText(c["status"]) != "FEE_UPLOADED") return fail("CHS_PRE_SETTLE_PRECONDITION");
  Json req = {{"mdtrt_id", c["mdtrtId"]}, {"chrg_bchno", c["chrgBchno"]}, {"acct_used_flag", "0"}};
  Answer r = outpatientPreSettle(req, ctx);
  if (r.code != 200) return fail("CHS_PRE_SETTLE_BIZ_REJECT", "预结算被医保侧拒绝：" + r.message);
  markDone(c, "PRE_SETTLE", "PRE_SETTLED");
  save();
  return success({{"setlinfo", r.result["setlinfo"]},
                  {"setldetail", r.result["setldetail"]},
                  {"medfeeSumamt", c["medfeeSumamt"]},
                  {"status", c["status"]}});
}

Answer Assistant::settleSettle(const Json& data, const CallContext& ctx) {
  SETTLE_LOAD("SETTLE", false);
  std::string status = asText(c["status"]);
  // Tested before the precondition, so a repeated settlement returns the stored setlId and never
  // reaches outpatientSettle a second time.
  if (status == "SETTLED") {
    Answer a = fail("CHS_SETTLE_IDEMPOTENT");
    a.result["setlId"] = c["setlId"];
    return a;
  }
  if (status != "PRE_SETTLED") return fail("CHS_SETTLE_PRECONDITION");
  Json req = {{"mdtrt_id", c["mdtrtId"]}, {"chrg_bchno", c["chrgBchno"]}, {"acct_used_flag", "0"}};
  Answer r = outpatientSettle(req, ctx);
  if (r.code != 200) return fail("CHS_SETTLE_BIZ_REJECT", "正式结算被医保侧拒绝：" + r.message);
  markDone(c, "SETTLE", "SETTLED");
  // Kept for two later uses: the answer to a repeated settlement and the cancellation, which names
  // the settlement by it.
  c["setlId"] = r.result["setlinfo"]["setl_id"];
  save();
  return success({{"setlId", c["setlId"]},
                  {"setlinfo", r.result["setlinfo"]},
                  {"setldetail", r.result["setldetail"]},
                  {"status", c["status"]}});
}

// Each kind undoes exactly one status: REGISTER takes CHS_REGISTERED to INIT, FEE_DETAIL takes
// FEE_UPLOADED to INFO_UPLOADED, and SETTLE takes SETTLED to PRE_SETTLED. From any other status
// the answer is CHS_CANCEL_PRECONDITION.
Answer Assistant::settleCancel(const Json& data, const CallContext& ctx) {
  std::string type = asText(data.value("cancelType", Json()));
  std::string step = stepOf("settleCancel", data);
  // Comes before the context is loaded, so a wrong type is reported even for an unknown
  // registration.
  if (type != "REGISTER" && type != "FEE_DETAIL" && type != "SETTLE") {
    return settleFailure("CHS_CANCEL_INVALID_TYPE", "", step, Json::array());
  }
  SETTLE_LOAD(step, false);
  std::string status = asText(c["status"]);
  if (type == "REGISTER") {
    if (status != "CHS_REGISTERED") return fail("CHS_CANCEL_PRECONDITION");
    Answer r = registrationCancel({{"mdtrt_id", c["mdtrtId"]}, {"psn_no", c["psnNo"]}}, ctx);
    if (r.code != 200) return fail("CHS_CANCEL_BIZ_REJECT", "撤销交易被医保侧拒绝：" + r.message);
    // The fields are cleared only after the platform has agreed. Back in INIT, the context accepts
    // a new registration, also under another visit number.
    markDone(c, step, "INIT");
    c["mdtrtId"] = "";
    c["psnNo"] = "";
    c["iptOtpNo"] = "";
    save();
    return success({{"canceled", true}, {"status", c["status"]}});
  }
  if (type == "FEE_DETAIL") {
    if (status != "FEE_UPLOADED") return fail("CHS_CANCEL_PRECONDITION");
    Answer r = feeListUpCancel({{"mdtrt_id", c["mdtrtId"]}, {"chrg_bchno", c["chrgBchno"]}}, ctx);
    if (r.code != 200) return fail("CHS_CANCEL_BIZ_REJECT", "撤销交易被医保侧拒绝：" + r.message);
    // Back at INFO_UPLOADED the fees can be uploaded again without repeating the diagnoses.
    markDone(c, step, "INFO_UPLOADED");
    c["chrgBchno"] = "";
    c["medfeeSumamt"] = 0;
    save();
    return success({{"canceled", true}, {"status", c["status"]}});
  }
  if (status != "SETTLED") return fail("CHS_CANCEL_PRECONDITION");
  // Copied before the context's field is cleared, since the answer still has to name the revoked
  // settlement.
  std::string setlId = asText(c["setlId"]);
  Answer r = outpatientCancel({{"setl_id", setlId}, {"mdtrt_id", c["mdtrtId"]}, {"psn_no", c["psnNo"]}}, ctx);
  if (r.code != 200) return fail("CHS_CANCEL_BIZ_REJECT", "撤销交易被医保侧拒绝：" + r.message);
  markDone(c, step, "PRE_SETTLED");
  c["setlId"] = "";
  save();
  return success({{"canceled", true}, {"orginSettleId", setlId}, {"status", c["status"]}});
}

}  // namespace assistant

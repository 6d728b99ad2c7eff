// The simulated insurance platform's transactions on a visit or a sale: the visit's details and fee
// uploads, pre-settlement and settlement with their revocation, the drugstore's sales, the
// settlement queries, reports and DRG group results (the persons, cards and registrations are
// platform.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "assistant/pdf.h"
#include "assistant/platform.h"

namespace assistant {

namespace {

// The fund's share of the costs inside the catalogue, by insurance type.
int fundPercent(const std::string& insutype) { return insutype == "390" ? 60 : 80; }

}  // namespace

// The settlement of a total: the catalogue part is shared with the fund by insurance type, the
// personal part is paid from the account first when the person asks for it.
Json Assistant::settlementInfo(const Json& psn, const Json& visit, std::int64_t totalCents, bool useAccount,
                               const std::string& insutypeAsked) {
  // Every amount in here is whole cents; yuan() converts only when the answer is built. Example
  // for insutype "390": a total of 10000 with ownpay 1000 leaves inscp 9000, of which the fund
  // pays 60 percent, 5400, and the person's part is 4600. With 2000 on the account and useAccount
  // set, acct is 2000, the cash part 2600 and the new balance 0.
  const Json& base = psn["baseinfo"];
  // The insurance type named in the request wins; without one the person's first insuinfo entry
  // decides, and with it the fund's percentage.
  std::string insutype = insutypeAsked.empty() ? textField(psn["insuinfo"][0], "insutype") : insutypeAsked;
  std::int64_t ownpay = ownCents(visit.value("fulamt_ownpay_amt", Json(0)));
  // Floored at 0, so an own-pay figure above the total cannot give the fund a negative share.
  std::int64_t inscp = std::max<std::int64_t>(0, totalCents - ownpay);
  // The integer division drops the fraction of a cent, and since part is the total minus fund,
  // that fraction falls to the person: 99 cents at 80 percent give fund 79 and part 20. The two
  // shares therefore add up to the total exactly.
  std::int64_t fund = inscp * fundPercent(insutype) / 100;
  std::int64_t part = totalCents - fund;
  std::int64_t balc = ownCents(psn.value("balc", Json(0)));
  // The account pays at most the person's part and at most its balance; the rest becomes
  // psn_cash_pay.
  std::int64_t acct = useAccount ? std::min(balc, part) : 0;
  // The shares hold together: fund_pay_sumamt plus psn_part_amt is medfee_sumamt, acct_pay plus
  // psn_cash_pay is psn_part_amt, and pool_prop_selfpay plus fulamt_ownpay_amt is psn_part_amt as
  // long as ownpay does not exceed the total. The balc given here is the balance after acct_pay;
  // the settle methods write that same figure back to the person.
  return {{"mdtrt_id", textField(visit, "mdtrt_id")},
          {"psn_no", base["psn_no"]},
          {"psn_name", base["psn_name"]},
          {"psn_cert_type", base["psn_cert_type"]},
          {"certno", base["certno"]},
          {"gend", base["gend"]},
          {"naty", base["naty"]},
          {"brdy", base["brdy"]},
          {"age", base["age"]},
          {"insutype", insutype},
          {"psn_type", psn["insuinfo"][0]["psn_type"]},
          {"cvlserv_flag", "0"},
          {"med_type", textField(visit, "med_type")},
          {"mdtrt_cert_type", textField(visit, "mdtrt_cert_type")},
          {"setl_time", nowText()},
          {"medfee_sumamt", yuan(totalCents)},
          {"fulamt_ownpay_amt", yuan(ownpay)},
          {"overlmt_selfpay", 0},
          {"preselfpay_amt", 0},
          {"inscp_scp_amt", yuan(inscp)},
          {"act_pay_dedc", 0},
          {"hifp_pay", yuan(fund)},
          {"pool_prop_selfpay", yuan(inscp - fund)},
          {"cvlserv_pay", 0},
          {"hifes_pay", 0},
          {"hifmi_pay", 0},
          {"hifob_pay", 0},
          {"maf_pay", 0},
          {"oth_pay", 0},
          {"fund_pay_sumamt", yuan(fund)},
          {"psn_part_amt", yuan(part)},
          {"acct_pay", yuan(acct)},
          {"psn_cash_pay", yuan(part - acct)},
          {"hosp_part_amt", 0},
          {"balc", yuan(balc - acct)},
          {"acct_mulaid_pay", 0},
          {"clr_optins", "610100"},
          {"clr_way", "1"},
          {"clr_type", "11"}};
}

namespace {

// Splits a settlement into one row per paying source, reading only insutype and the amounts of
// info. Adding the settlement's ids to info later therefore does not change the rows.
Json setlDetail(const Json& info) {
  Json rows = Json::array();
  // The fund row is present even when the fund pays 0, so the array is not empty.
  rows.push_back({{"fund_pay_type", info["insutype"] == "390" ? "390100" : "310100"},
                  {"fund_pay_type_name",
                   info["insutype"] == "390" ? "城乡居民基本医疗保险基金" : "职工基本医疗保险统筹基金"},
                  {"inscp_scp_amt", info["inscp_scp_amt"]},
                  {"crt_payb_lmt_amt", 0},
                  {"fund_payamt", info["fund_pay_sumamt"]},
                  {"setl_proc_info", ""}});
  // The account gets a row only when it paid something. A negated acct_pay fails this test too,
  // which matters to callers that handle revocations.
  if (info["acct_pay"].get<double>() > 0) {
    rows.push_back({{"fund_pay_type", "310200"},
                    {"fund_pay_type_name", "职工基本医疗保险个人账户"},
                    {"inscp_scp_amt", 0},
                    {"crt_payb_lmt_amt", 0},
                    {"fund_payamt", info["acct_pay"]},
                    {"setl_proc_info", ""}});
  }
  return rows;
}

// The platform's verdict on each uploaded fee line.
Json lineResults(const Json& lines) {
  // Expects lines that sumLines has already accepted: there each element was checked to be an
  // object and each amount to be readable.
  Json out = Json::array();
  for (const auto& l : lines) {
    // The presence of med_list_codg alone decides; the code is not looked up. A coded line puts
    // its whole fee in inscp_scp_amt, an uncoded one puts it in fulamt_ownpay_amt with
    // selfpay_prop 1, so the two amounts always add up to the fee.
    bool inCatalogue = !textField(l, "med_list_codg").empty();
    const double fee = yuan(amountField(l, "det_item_fee_sumamt"));
    // cnt and pric are echoed as the caller sent them, number or text, while the fee goes out as a
    // number in yuan. feedetl_sn lets the caller match each verdict to its line.
    out.push_back({{"feedetl_sn", l.value("feedetl_sn", Json(""))},
                   {"det_item_fee_sumamt", fee},
                   {"cnt", l.value("cnt", Json(0))},
                   {"pric", l.value("pric", Json(0))},
                   {"pric_uplmt_amt", l.value("pric", Json(0))},
                   {"selfpay_prop", inCatalogue ? 0 : 1},
                   {"fulamt_ownpay_amt", inCatalogue ? 0.0 : fee},
                   {"overlmt_amt", 0},
                   {"preselfpay_amt", 0},
                   {"inscp_scp_amt", inCatalogue ? fee : 0.0},
                   {"chrgitm_lv", inCatalogue ? "01" : "03"},
                   {"med_chrgitm_type", "09"},
                   {"bas_medn_flag", "0"},
                   {"hi_nego_drug_flag", "0"},
                   {"chld_medc_flag", "0"},
                   {"list_sp_item_flag", "0"},
                   {"lmt_used_flag", "0"},
                   {"drt_reim_flag", "0"},
                   {"memo", inCatalogue ? "" : "目录外项目，全自费"}});
  }
  return out;
}

namespace {

// A plain decimal (a JSON number by its shortest text, or a text) with at most four decimals, in
// ten-thousandths, at most maxWhole before the point; nullopt for anything else.
std::optional<std::int64_t> plainTenThousandths(const Json& v, std::int64_t maxWhole) {
  // Works on the text, not on a double, so four decimals stay exact. "12.5" gives whole 12, scaled
  // 125 after one place, then three more tens: 125000.
  std::string t;
  if (v.is_string()) {
    t = v.get<std::string>();
  } else if (v.is_number()) {
    // A number that prints with a sign or an exponent is refused further down, just like the same
    // text would be.
    t = v.dump();
  } else {
    return std::nullopt;
  }
  std::size_t i = 0;
  std::int64_t whole = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    whole = whole * 10 + (t[i] - '0');
    // Tested after each digit, so a very long run of digits is refused before whole can overflow.
    // The limit covers the whole part only: with a maxWhole of 1000000, "1000000.5" still passes.
    if (whole > maxWhole) return std::nullopt;
    ++i;
  }
  // No digit before the point: this refuses "", ".5" and "-1".
  if (i == 0) return std::nullopt;
  std::int64_t scaled = whole;
  int places = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    // Stops after four places; a fifth digit is left unread and makes the length test below refuse
    // the value instead of rounding it.
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && places < 4) {
      scaled = scaled * 10 + (t[i] - '0');
      ++places, ++i;
    }
    // A point needs at least one digit after it, so "12." is refused.
    if (places == 0) return std::nullopt;
  }
  // Whatever is left over, such as a space, an "e" or a second point, makes the value invalid.
  if (i != t.size()) return std::nullopt;
  for (; places < 4; ++places) scaled *= 10;
  return scaled;
}

}  // namespace

// Each line's amount and the sum are held to kMaxCents, so no sum overflows and no product of a
// price and a count escapes the amount check. A line's price and count, where it carries them, are
// plain decimals like its amounts (the price not negative, the count above zero), and its fee, when
// given too, is their product within a fen: what the answer copies back was checked.
std::int64_t sumLines(const Json& lines, std::int64_t* ownpay) {
  // Has to come first: the loop looks up fields by name, which needs objects. Callers run
  // lineResults and untracedDrugs after this call and rely on the same check.
  requireObjects(lines);
  std::int64_t total = 0;
  *ownpay = 0;
  for (const auto& l : lines) {
    // An absent fee reads as 0 and, on a line with both price and count, is filled in from their
    // product below. A line lacking either of the two counts with the fee as sent.
    std::int64_t c = amountField(l, "det_item_fee_sumamt");
    const bool priced = l.contains("pric"), counted = l.contains("cnt");
    std::optional<std::int64_t> price, count;
    if (priced) {
      centsField(l, "pric", 4, "单价");  // refuses what is no amount, in the amounts' words
      // Parsed a second time because centsField rounds to the cent, which would spoil the product.
      // A price of 0.0125 times 1000 is 12.50 yuan, but rounded to 0.01 first it would come to
      // 10.00.
      price = plainTenThousandths(l["pric"], kMaxCents / 100);
      if (!price) throw BadInput("not a plain price", "单价 pric 格式不正确");
    }
    // The assignment inside the condition runs only when cnt is present. A count of 0 is refused
    // along with malformed ones; up to four decimals are allowed, so goods can be sold in
    // fractions of a unit.
    if (counted && (!(count = plainTenThousandths(l["cnt"], 1'000'000)) || *count == 0))
      throw BadInput("not a plain count");
    // Needs 128 bits: a price near 10^12 ten-thousandths times a count near 10^10 is about 10^22,
    // beyond a 64-bit integer.
    if (priced && counted) {
      // Ten-thousandths of a yuan times ten-thousandths of a unit: 10^-8 yuan, rounded to fen.
      const __int128 product = static_cast<__int128>(*price) * *count;
      // Adding half the divisor rounds to the nearest fen. Price 2.5 and count 3 are 25000 and
      // 30000, their product 750000000, which gives 750 fen, or 7.50 yuan.
      const __int128 fen = (product + 500'000) / 1'000'000;
      // Checked while still 128 bits wide, so the narrowing below cannot cut off digits.
      if (fen > kMaxCents) throw BadInput("line out of range", "金额 det_item_fee_sumamt 超出范围");
      const auto computed = static_cast<std::int64_t>(fen);
      // A fee of 0 is replaced by the product; any other may differ from it by one fen for the
      // caller's own rounding. With 333 computed, 332 to 334 pass and 335 is refused. The fee as
      // sent, not the product, then goes into the total.
      if (c == 0) {
        c = computed;
      } else if (c - computed > 1 || computed - c > 1) {
        throw BadInput("fee is not price times count", "明细金额 det_item_fee_sumamt 与单价×数量不符");
      }
    }
    total += c;
    // Checked on every line, not once at the end: both total and c are at most kMaxCents when
    // added, so the sum stays far inside 64 bits.
    if (total > kMaxCents) throw BadInput("total out of range");
    // A line without a catalogue code is borne wholly by the person, so its amount also goes into
    // *ownpay.
    if (textField(l, "med_list_codg").empty()) *ownpay += c;
  }
  return total;
}

// The platform takes a fee line only under its catalogue code: the first line without
// med_list_codg is named (by its feedetl_sn, else its place), nullopt when every line has one.
std::optional<std::string> uncodedLine(const Json& lines) {
  requireObjects(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!textField(lines[i], "med_list_codg").empty()) continue;
    std::string sn = textField(lines[i], "feedetl_sn");
    // The place is counted from 1, so the first line reads as 1 in the message.
    if (sn.empty()) sn = std::to_string(i + 1);
    std::string name = textField(lines[i], "medins_list_name");
    return "第" + sn + "条明细" + (name.empty() ? "" : "【" + name + "】") +
           "缺少医保目录编码(med_list_codg)";
  }
  return std::nullopt;
}

// The drug lines of an upload without a trace code (the insurance takes no drug sale without
// them): a goods line (projectType 1, or a line of the desk's herbs) that is no material and carries
// neither drug_trac_info codes nor traceCode nor traceCodeList; the refusal names the first five.
std::optional<std::string> untracedDrugs(const Json& lines) {
  // Collects every untraced line before answering, so one refusal can list several drugs.
  std::vector<std::string> names;
  for (const auto& l : lines) {
    const std::string category = textField(l, "projectCategory");
    // Materials are skipped before the goods test, since they may also carry projectType 1.
    if (category == "MEDICAL_CONSUMABLES" || category == "HEALTH_MATERIALS") continue;
    if (textField(l, "projectType") != "1" && textField(l, "type") != "5") continue;
    // One code in any of the three fields is enough for a line, whatever its count.
    bool traced = !textField(l, "traceCode").empty();
    for (const char* list : {"drug_trac_info", "traceCodeList"}) {
      const Json& codes = l.contains(list) ? l[list] : Json();
      // A missing or non-array field counts as no codes. Within an array only objects with a
      // non-empty drug_trac_codg or traceCode count; a bare string does not.
      if (!codes.is_array()) continue;
      for (const auto& c : codes)
        if (c.is_object() && (!textField(c, "drug_trac_codg").empty() || !textField(c, "traceCode").empty()))
          traced = true;
    }
    if (traced) continue;
    std::string name = textField(l, "medins_list_name");
    if (name.empty()) name = textField(l, "projectName");
    names.push_back(name.empty() ? "未知药品" : name);
  }
  if (names.empty()) return std::nullopt;
  std::string out = "以下药品未采集追溯码，无法结算：";
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) out += (i ? "、" : "") + names[i];
  return out;
}

}  // namespace

// Stores the visit's details and diagnoses on the visit record itself. A repeated upload replaces
// both, and nothing is written unless the visit is registered and at least one diagnosis is given.
Answer Assistant::mdtrtInfoUp(const Json& data, const CallContext&) {
  Json info = data.value("mdtrtinfo", Json::object());
  auto visit = record("visit", textField(info, "mdtrt_id"));
  if (!visit || visit->value("status", "") != "registered") return refused("未找到有效的就诊登记");
  Json dise = data.value("diseinfo", Json::array());
  if (!dise.is_array() || dise.empty()) return refused("门诊诊断信息不能为空");
  (*visit)["mdtrtinfo"] = info;
  (*visit)["diseinfo"] = dise;
  store_.write([&](svc::Db& db) { putVisit(db, *visit); });
  Answer a;
  a.result = {{"mdtrt_id", (*visit)["mdtrt_id"]}};
  return a;
}

// Stores one batch of fee lines under "mdtrt_id|chrg_bchno", the key by which cancelling,
// pre-settlement and settlement find it again. Both parts are taken from the first line. The
// checks come before the write, so a refused or malformed upload leaves no batch behind.
Answer Assistant::feeListUp(const Json& data, const CallContext&) {
  Json lines = data.value("feedetail", Json::array());
  if (!lines.is_array() || lines.empty()) return refused("费用明细不能为空");
  std::string mdtrtId = textField(lines[0], "mdtrt_id"), bchno = textField(lines[0], "chrg_bchno");
  auto visit = record("visit", mdtrtId);
  if (!visit || visit->value("status", "") != "registered") return refused("未找到有效的就诊登记");
  auto earlier = record("fee", mdtrtId + "|" + bchno);
  // A batch number can be used again only after its earlier upload was cancelled; otherwise the
  // new lines would replace those already uploaded.
  if (earlier && earlier->value("status", "") != "canceled") return refused("该收费批次明细已上传，请先撤销");
  std::int64_t ownpay = 0;
  // Runs before the two line checks below because it rejects elements that are not objects and
  // amounts that cannot be read.
  std::int64_t total = sumLines(lines, &ownpay);
  if (auto uncoded = uncodedLine(lines)) return refused(*uncoded);
  if (auto untraced = untracedDrugs(lines)) return refused(*untraced);
  // total and ownpay are stored as whole cents, unlike the yuan figures of a settlement, and are
  // read back as int64. Pre-settlement relies on them and does not add up the lines again.
  Json batch = {{"mdtrt_id", mdtrtId},  {"chrg_bchno", bchno}, {"lines", lines},
                {"status", "uploaded"}, {"total", total},      {"ownpay", ownpay}};
  store_.write([&](svc::Db& db) { putRecord(db, "fee", mdtrtId + "|" + bchno, mdtrtId, batch); });
  Answer a;
  a.result = {{"result", lineResults(lines)}};
  return a;
}

// Marks the batch canceled and keeps its record. A second cancel is refused because the status is
// no longer "uploaded", and feeListUp accepts the same batch number again.
Answer Assistant::feeListUpCancel(const Json& data, const CallContext&) {
  std::string id = textField(data, "mdtrt_id") + "|" + textField(data, "chrg_bchno");
  auto batch = record("fee", id);
  if (!batch || batch->value("status", "") != "uploaded") return refused("未找到可撤销的费用明细");
  (*batch)["status"] = "canceled";
  store_.write([&](svc::Db& db) { putRecord(db, "fee", id, textField(*batch, "mdtrt_id"), *batch); });
  Answer a;
  a.result = {{"mdtrt_id", (*batch)["mdtrt_id"]}, {"chrg_bchno", (*batch)["chrg_bchno"]}};
  return a;
}

// Calculates a settlement from the stored visit and batch without writing anything, so it can be
// repeated freely. outpatientSettle calls it for its own checks and figures.
Answer Assistant::outpatientPreSettle(const Json& data, const CallContext&) {
  auto visit = record("visit", textField(data, "mdtrt_id"));
  if (!visit || visit->value("status", "") != "registered") return refused("未找到有效的就诊登记");
  auto batch = record("fee", textField(data, "mdtrt_id") + "|" + textField(data, "chrg_bchno"));
  if (!batch || batch->value("status", "") != "uploaded") return refused("请先上传费用明细");
  std::int64_t total = (*batch)["total"].get<std::int64_t>();
  // The caller's total is optional and only compared; the settlement uses the stored one. The
  // match must be exact to the cent.
  if (data.contains("medfee_sumamt") && amountField(data, "medfee_sumamt") != total) {
    return refused("医疗费总额与上传的费用明细合计不一致");
  }
  auto p = person(textField(*visit, "psn_no"));
  // A copy, so the own-pay amount and the med_type and mdtrt_cert_type taken from the request
  // affect this calculation and not the stored visit.
  Json v = *visit;
  v["fulamt_ownpay_amt"] = yuan((*batch)["ownpay"].get<std::int64_t>());
  if (!textField(data, "med_type").empty()) v["med_type"] = data["med_type"];
  if (!textField(data, "mdtrt_cert_type").empty()) v["mdtrt_cert_type"] = data["mdtrt_cert_type"];
  Json info =
      settlementInfo(*p, v, total, textField(data, "acct_used_flag") == "1", textField(data, "insutype"));
  Answer a;
  a.result = {{"setlinfo", info}, {"setldetail", setlDetail(info)}};
  return a;
}

// Settles by repeating the pre-settlement, so the amounts come from the stored batch and not from
// figures the caller saw earlier. A refusal there is passed on unchanged.
Answer Assistant::outpatientSettle(const Json& data, const CallContext& ctx) {
  Answer pre = outpatientPreSettle(data, ctx);
  if (pre.code != 200) return pre;
  std::string bchId = textField(data, "mdtrt_id") + "|" + textField(data, "chrg_bchno");
  auto batch = record("fee", bchId);
  // Settling leaves the batch's status at "uploaded", so the pre-settlement accepts it again; this
  // separate flag is what stops a second settlement. outpatientCancel clears it.
  if (batch->value("settled", false)) return refused("该收费批次已结算，请勿重复结算");
  Json info = pre.result["setlinfo"];
  // Asked before the write, so a refused voucher leaves the batch, the visit and the balance as
  // they were.
  if (auto refusal = refuseCardVoucher(data, (*batch)["total"].get<std::int64_t>())) return *refusal;
  // info is captured by reference: the ids assigned in here are also in the answer built
  // afterwards.
  store_.write([&](svc::Db& db) {
    useCardVoucher(db, data);
    info["setl_id"] = nextId(db, "ST");
    // Derived from setl_id by exchanging its first two characters for "MS", so setl_id must be set
    // first.
    info["medins_setl_id"] = "MS" + textField(info, "setl_id").substr(2);
    info["chrg_bchno"] = textField(data, "chrg_bchno");
    // outpatientCancel reads kind and chrg_bchno back from the stored settlement to tell whether
    // there is a batch and a visit to reopen, and which batch.
    info["kind"] = "clinic";
    (*batch)["settled"] = true;
    putRecord(db, "fee", bchId, textField(*batch, "mdtrt_id"), *batch);
    auto visit = record("visit", textField(data, "mdtrt_id"));
    (*visit)["settled"] = true;
    putVisit(db, *visit);
    Json setl = {{"setlinfo", info}, {"setldetail", setlDetail(info)}, {"status", "settled"}};
    putRecord(db, "settlement", textField(info, "setl_id"), textField(info, "mdtrt_id"), setl);
    // json_set changes only balc inside the person's JSON body and leaves the other fields alone.
    // The value is the balance after acct_pay, in yuan.
    db.run("UPDATE persons SET body = json_set(body, '$.balc', ?) WHERE psn_no = ?",
           {info["balc"].get<double>(), textField(info, "psn_no")});
  });
  Answer a;
  a.result = {{"setlinfo", info}, {"setldetail", setlDetail(info)}};
  return a;
}

namespace {

// A revocation: a new settlement with the negated amounts that names the one it revokes.
Json revocation(const Json& original, const std::string& newId) {
  // Starts from a full copy, so kind, chrg_bchno, mdtrt_id and the person's data carry over to the
  // revocation; outpatientCancel relies on this.
  Json info = original;
  for (const char* f : {"medfee_sumamt", "fulamt_ownpay_amt", "inscp_scp_amt", "hifp_pay",
                        "pool_prop_selfpay", "fund_pay_sumamt", "psn_part_amt", "acct_pay", "psn_cash_pay"}) {
    // A missing amount counts as 0. The original and its revocation cancel out: 46.00 and -46.00
    // sum to 0.
    info[f] = -info.value(f, Json(0.0)).get<double>();
  }
  info["setl_id"] = newId;
  info["orgin_setl_id"] = original["setl_id"];
  info["setl_time"] = nowText();
  info["balc"] = original["balc"].get<double>() + original["acct_pay"].get<double>();
  return info;
}

}  // namespace

// Revokes clinic and drugstore settlements alike. The original is kept with status "revoked", and
// a second settlement with negated amounts is stored beside it.
Answer Assistant::outpatientCancel(const Json& data, const CallContext&) {
  auto setl = record("settlement", textField(data, "setl_id"));
  // The person and the visit must both match the settlement; a mismatch gets the same answer as an
  // unknown setl_id and does not reveal that the settlement exists.
  if (!setl || (*setl)["setlinfo"]["psn_no"] != textField(data, "psn_no") ||
      (*setl)["setlinfo"]["mdtrt_id"] != textField(data, "mdtrt_id")) {
    return refused("未找到该结算记录");
  }
  // Also refuses a setl_id that belongs to a revocation, whose status is "revocation", so a
  // revocation cannot itself be revoked.
  if (setl->value("status", "") != "settled") return refused("该结算已撤销，请勿重复操作");
  Json info;
  store_.write([&](svc::Db& db) {
    info = revocation((*setl)["setlinfo"], nextId(db, "ST"));
    (*setl)["status"] = "revoked";
    putRecord(db, "settlement", textField((*setl)["setlinfo"], "setl_id"), textField(info, "mdtrt_id"),
              *setl);
    // The detail rows are built from the original, not from info: setlDetail adds the account row
    // only for a positive acct_pay, so the negated figure would lose it. The rows therefore show
    // positive amounts beside the negated setlinfo.
    putRecord(
        db, "settlement", textField(info, "setl_id"), textField(info, "mdtrt_id"),
        Json{{"setlinfo", info}, {"setldetail", setlDetail((*setl)["setlinfo"])}, {"status", "revocation"}});
    // Only a clinic settlement has a fee batch and a visit behind it. Clearing both settled flags
    // lets the same batch be settled again without a new upload.
    if (textField(info, "kind") == "clinic") {
      std::string bchId = textField(info, "mdtrt_id") + "|" + textField(info, "chrg_bchno");
      if (auto batch = record("fee", bchId)) {
        (*batch)["settled"] = false;
        putRecord(db, "fee", bchId, textField(info, "mdtrt_id"), *batch);
      }
      if (auto visit = record("visit", textField(info, "mdtrt_id"))) {
        (*visit)["settled"] = false;
        putVisit(db, *visit);
      }
    }
    db.run("UPDATE persons SET body = json_set(body, '$.balc', ?) WHERE psn_no = ?",
           {info["balc"].get<double>(), textField(info, "psn_no")});
  });
  Answer a;
  a.result = {{"setlinfo", info}, {"setldetail", setlDetail((*setl)["setlinfo"])}};
  return a;
}

// The sale's counterpart of outpatientPreSettle: no visit or stored batch is involved, the lines
// come with the request, and druginfo takes the visit's place in settlementInfo. Nothing is
// written.
Answer Assistant::drugStorePreSettle(const Json& data, const CallContext&) {
  Json druginfo = data.value("druginfo", Json::object());
  if (!druginfo.is_object()) throw BadInput("druginfo is not an object");
  Json lines = data.value("drugdetail", Json::array());
  if (!lines.is_array() || lines.empty()) return refused("药品明细不能为空");
  auto p = person(textField(druginfo, "psn_no"));
  if (!p) return refused("未查询到参保人员信息");
  std::int64_t ownpay = 0;
  std::int64_t total = sumLines(lines, &ownpay);
  if (druginfo.contains("medfee_sumamt") && amountField(druginfo, "medfee_sumamt") != total) {
    return refused("医疗费总额与药品明细合计不一致");
  }
  if (auto uncoded = uncodedLine(lines)) return refused(*uncoded);
  // druginfo is copied so that the own-pay sum worked out from the lines replaces any
  // fulamt_ownpay_amt the caller sent.
  Json v = druginfo;
  v["fulamt_ownpay_amt"] = yuan(ownpay);
  Json info = settlementInfo(*p, v, total, textField(druginfo, "acct_used_flag") == "1",
                             textField(druginfo, "insutype"));
  Answer a;
  a.result = {{"setlinfo", info}, {"setldetail", setlDetail(info)}, {"detlcutinfo", lineResults(lines)}};
  return a;
}

// Repeats the pre-settlement on the same request, then stores the result as a settlement and
// updates the balance.
Answer Assistant::drugStoreSettle(const Json& data, const CallContext& ctx) {
  Answer pre = drugStorePreSettle(data, ctx);
  if (pre.code != 200) return pre;
  Json info = pre.result["setlinfo"];
  const Json druginfo = data.value("druginfo", Json::object());
  // The figure in info is in yuan, so ownCents turns it back into cents for the voucher check.
  if (auto refusal = refuseCardVoucher(druginfo, ownCents(info["medfee_sumamt"]))) return *refusal;
  store_.write([&](svc::Db& db) {
    useCardVoucher(db, druginfo);
    info["setl_id"] = nextId(db, "ST");
    // A sale has no registered visit, so it gets an mdtrt_id of its own here, replacing whatever
    // druginfo carried. The caller must send this id back to revoke the sale or to fetch its
    // report.
    info["mdtrt_id"] = nextId(db, "MD");
    info["medins_setl_id"] = "MS" + textField(info, "setl_id").substr(2);
    info["kind"] = "drugstore";
    Json setl = {{"setlinfo", info}, {"setldetail", setlDetail(info)}, {"status", "settled"}};
    putRecord(db, "settlement", textField(info, "setl_id"), textField(info, "mdtrt_id"), setl);
    db.run("UPDATE persons SET body = json_set(body, '$.balc', ?) WHERE psn_no = ?",
           {info["balc"].get<double>(), textField(info, "psn_no")});
  });
  Answer a;
  a.result = {
      {"setlinfo", info}, {"setldetail", setlDetail(info)}, {"detlcutinfo", pre.result["detlcutinfo"]}};
  return a;
}

// Drugstore settlements are stored in the same form as clinic ones, and their kind makes
// outpatientCancel skip the batch and visit steps.
Answer Assistant::drugStoreRevoke(const Json& data, const CallContext& ctx) {
  return outpatientCancel(data, ctx);
}

// Records goods sold against existing settlements. Every row is checked before the single write,
// so one bad setl_id refuses the whole call.
Answer Assistant::goodsSell(const Json& data, const CallContext&) {
  Json rows = data.value("selinfoDetail", Json::array());
  if (!rows.is_array() || rows.empty()) return refused("销售明细不能为空");
  for (const auto& r : rows) {
    if (textField(r, "setl_id").empty() || !record("settlement", textField(r, "setl_id"))) {
      return refused("销售明细的结算流水号无效");
    }
  }
  store_.write([&](svc::Db& db) {
    // The record is filed under the first row's setl_id; the other rows keep their own setl_id
    // inside the stored rows.
    putRecord(db, "sale", nextId(db, "SL"), textField(rows[0], "setl_id"),
              Json{{"rows", rows}, {"at", nowText()}});
  });
  Answer a;
  a.result = {{"count", rows.size()}};
  return a;
}

// Returns the settlement as stored, without recalculating it. The status is not looked at, so
// revoked settlements and revocations are found too.
Answer Assistant::querySetlInfo(const Json& data, const CallContext&) {
  auto setl = record("settlement", textField(data, "setl_id"));
  if (!setl || (*setl)["setlinfo"]["psn_no"] != textField(data, "psn_no")) return refused("未查询到结算信息");
  Answer a;
  a.result = {{"setlinfo", (*setl)["setlinfo"]}, {"setldetail", (*setl)["setldetail"]}};
  return a;
}

// Prints a stored settlement as a PDF returned in file and fileName instead of result. The visit
// must match the settlement; a revocation prints with its negative amounts.
Answer Assistant::reportForm(const Json& data, const CallContext&) {
  auto setl = record("settlement", textField(data, "setl_id"));
  if (!setl || (*setl)["setlinfo"]["mdtrt_id"] != textField(data, "mdtrt_id"))
    return refused("未查询到结算信息");
  const Json& i = (*setl)["setlinfo"];
  // Always two decimals, so 12.5 prints as "12.50"; a value that is not a number prints as "0.00".
  auto money = [](const Json& v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v.is_number() ? v.get<double>() : 0.0);
    return std::string(buf);
  };
  std::vector<std::string> lines = {
      "结算流水号：" + textField(i, "setl_id"),
      "就诊流水号：" + textField(i, "mdtrt_id"),
      "姓名：" + textField(i, "psn_name") + "    人员编号：" + textField(i, "psn_no"),
      "险种类型：" + textField(i, "insutype") + "    医疗类别：" + textField(i, "med_type"),
      "结算时间：" + textField(i, "setl_time"),
      "医疗费总额：" + money(i["medfee_sumamt"]),
      "基金支付：" + money(i["fund_pay_sumamt"]),
      "个人负担：" + money(i["psn_part_amt"]),
      "个人账户支付：" + money(i["acct_pay"]),
      "现金支付：" + money(i["psn_cash_pay"]),
      "账户余额：" + money(i["balc"]),
  };
  Answer a;
  a.fileName = "门诊结算单-" + textField(i, "setl_id") + ".pdf";
  a.file = textPdf("门诊结算单", lines);
  return a;
}

// The groups the insurance assigned to the inpatient settlements of a month (setl_ym "YYYYMM", or
// "YYYY-MM"), or to one settlement, a page of them with the count of all.
Answer Assistant::drgGroupResults(const Json& data, const CallContext&) {
  std::string ym = textField(data, "setl_ym"), setlId = textField(data, "setl_id");
  // Brings "2024-05" to "202405", the form compared with the rows' setl_ym. Text of any other
  // shape is compared as it stands.
  if (ym.size() == 7 && ym[4] == '-') ym.erase(4, 1);
  auto page = svc::asInt(data.value("page_num", Json(1)));
  auto size = svc::asInt(data.value("page_size", Json(20)));
  if (!page || !size || *page < 1 || *size < 1) throw BadInput("page_num and page_size must be positive");
  *size = std::min<std::int64_t>(*size, 1000);
  std::int64_t count = 0;
  Json pageRows = Json::array();
  // Compared before multiplying: a page number near 2^62 must give an empty page, not wrap around.
  const std::int64_t pages =
      static_cast<std::int64_t>(drgResults_.size() / static_cast<std::size_t>(*size)) + 1;
  // Index of the page's first matching row: page 3 of size 20 starts at 40. With 45 results and
  // size 20, pages is 3, so page 4 gets INT64_MAX, which no row reaches. The limit uses the
  // unfiltered count, which is enough to keep the product small.
  const std::int64_t first = *page <= pages ? (*page - 1) * *size : INT64_MAX;
  for (const auto& r : drgResults_) {
    if (!ym.empty() && textField(r, "setl_ym") != ym) continue;
    if (!setlId.empty() && textField(r, "setl_id") != setlId) continue;
    // Written as count - first because first + *size would overflow when first is INT64_MAX; the
    // left-hand test keeps the difference from going negative.
    if (count >= first && count - first < *size) pageRows.push_back(r);
    // Counts each row that passes the filters, on the page or not, so recordCounts is the full
    // number of matches even for an empty page.
    ++count;
  }
  Answer a;
  a.result = {{"data", pageRows}, {"recordCounts", count}};
  return a;
}

}  // namespace assistant

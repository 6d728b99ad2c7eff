// The simulated insurance platform: insured persons, card and voucher readings, clinic visits with
// their uploads and settlements, drugstore sales, reports. All state lives in SQLite.
#include "assistant/platform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "assistant/pdf.h"

namespace assistant {

std::vector<std::string> schemaMigrations() {
  return {R"(
CREATE TABLE persons (
  psn_no TEXT PRIMARY KEY,
  certno TEXT NOT NULL,
  card_no TEXT NOT NULL,
  ecode TEXT NOT NULL,
  psn_name TEXT NOT NULL,
  body TEXT NOT NULL
);
CREATE TABLE records (
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  ref TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL,
  PRIMARY KEY (kind, id)
);
CREATE INDEX records_ref ON records (kind, ref);
CREATE TABLE serials (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)"};
}

namespace {

enum class Plain { Ok, Empty, Malformed, TooLarge };

// The text of a plain decimal with at most `decimals` decimals, in cents. A JSON number is read by
// its shortest round-trip text, so 12.5 reads as "12.5" and 1e300 or 0.1 + 0.2 are not plain.
Plain plainCents(const Json& v, int decimals, std::int64_t& out) {
  std::string t;
  if (v.is_null()) return Plain::Empty;
  if (v.is_string()) {
    t = v.get<std::string>();
  } else if (v.is_number()) {
    t = v.dump();
  } else {
    return Plain::Malformed;
  }
  if (t.empty()) return Plain::Empty;
  std::size_t i = 0;
  std::int64_t whole = 0;
  bool tooLarge = false;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    if (!tooLarge) whole = whole * 10 + (t[i] - '0');
    tooLarge = tooLarge || whole > kMaxCents / 100;
    ++i;
  }
  if (i == 0) return Plain::Malformed;
  std::int64_t scaled = whole;
  int places = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && places < decimals) {
      scaled = scaled * 10 + (t[i] - '0');
      ++places, ++i;
    }
    if (places == 0) return Plain::Malformed;
  }
  if (i != t.size()) return Plain::Malformed;
  if (tooLarge) return Plain::TooLarge;
  for (; places < decimals; ++places) scaled *= 10;
  std::int64_t unit = 1;
  for (int k = 2; k < decimals; ++k) unit *= 10;
  out = (scaled + unit / 2) / unit;
  return out > kMaxCents ? Plain::TooLarge : Plain::Ok;
}

std::int64_t readField(const Json& obj, const char* field, int decimals, const char* label) {
  if (!obj.is_object() || !obj.contains(field)) return 0;
  std::int64_t c = 0;
  const std::string name = std::string(label) + " " + field;
  switch (plainCents(obj[field], decimals, c)) {
    case Plain::Ok:
      return c;
    case Plain::Empty:
      throw BadInput("empty amount", name + " 不能为空");
    case Plain::TooLarge:
      throw BadInput("amount out of range", name + " 超出范围");
    case Plain::Malformed:
      break;
  }
  throw BadInput("not a plain amount", name + " 格式不正确");
}

}  // namespace

std::int64_t amountField(const Json& obj, const char* field) { return readField(obj, field, 2, "金额"); }

std::int64_t ownCents(const Json& v) {
  const double d = v.is_number() ? v.get<double>() * 100 : 0;
  // The comparisons are false for NaN, so it fails them too.
  if (!(d >= 0 && d <= static_cast<double>(kMaxCents))) throw BadInput("stored amount out of range");
  return std::llround(d);
}

void requireObjects(const Json& lines) {
  for (const auto& l : lines) {
    if (!l.is_object()) throw BadInput("a line is not an object");
  }
}

double yuan(std::int64_t c) { return static_cast<double>(c) / 100.0; }

Answer refused(const std::string& message, int code) {
  Answer a;
  a.code = code;
  a.message = message;
  a.result = nullptr;
  return a;
}

namespace {

using svc::asText;

std::string text(const Json& obj, const char* name) {
  if (!obj.is_object() || !obj.contains(name)) return "";
  const Json& v = obj[name];
  // A text field holds a text (or a number's digits); a list or an object in its place, or a NUL
  // in it (which cuts a text short where it is kept), is a malformed call.
  if (v.is_object() || v.is_array()) throw BadInput(std::string("not a text: ") + name);
  std::string out = asText(v);
  if (out.find('\0') != std::string::npos) throw BadInput(std::string("a NUL in ") + name);
  return out;
}

int ageOf(const std::string& brdy) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  int y = std::atoi(brdy.substr(0, 4).c_str());
  int m = std::atoi(brdy.substr(5, 2).c_str());
  int d = std::atoi(brdy.substr(8, 2).c_str());
  int age = tm.tm_year + 1900 - y;
  if (tm.tm_mon + 1 < m || (tm.tm_mon + 1 == m && tm.tm_mday < d)) --age;
  return age;
}

// The fund's share of the costs inside the catalogue, by insurance type.
int fundPercent(const std::string& insutype) { return insutype == "390" ? 60 : 80; }

Json readSeed(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read seed file " + file.string());
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw std::runtime_error("seed file is not a JSON object: " + file.string());
  return j;
}

// The insurance's group results are written as of the seed's seedDay and moved by whole days to
// today, as the view service's cases they belong to are: each group time, and its settlement month
// from it, so this month and the months before it always hold results.
void movedToToday(Json& results, const std::string& seedDay) {
  using namespace std::chrono;
  auto dayOf = [](const std::string& t) -> std::optional<sys_days> {
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    const year_month_day d{year{std::atoi(t.substr(0, 4).c_str())},
                           month{static_cast<unsigned>(std::atoi(t.substr(5, 2).c_str()))},
                           day{static_cast<unsigned>(std::atoi(t.substr(8, 2).c_str()))}};
    if (!d.ok()) return std::nullopt;
    return sys_days{d};
  };
  const auto from = dayOf(seedDay);
  if (!from) throw std::runtime_error("drg_results.json has no seedDay (YYYY-MM-DD)");
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const sys_days today{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                       day{static_cast<unsigned>(tm.tm_mday)}};
  const days by = today - *from;
  for (auto& r : results) {
    const std::string time = text(r, "grp_time");
    const auto d = dayOf(time);
    if (!d) continue;
    const year_month_day moved{*d + by};
    char head[32];
    std::snprintf(head, sizeof head, "%04d-%02u-%02u", static_cast<int>(moved.year()),
                  static_cast<unsigned>(moved.month()), static_cast<unsigned>(moved.day()));
    const std::string day(head);
    r["grp_time"] = day + time.substr(10);
    r["setl_ym"] = day.substr(0, 4) + day.substr(5, 2);
  }
}

}  // namespace

// The insured persons go into an empty database once; the card in the reader, the voucher shown
// and the institutions are read at every start.
void Assistant::seed(const std::filesystem::path& seedDir) {
  Json persons = readSeed(seedDir / "persons.json");
  institutions_ = readSeed(seedDir / "institutions.json").value("institutions", Json::array());
  if (!institutions_.is_array() || institutions_.empty() || !institutions_[0].is_object())
    throw std::runtime_error("institutions.json names no institution");
  const Json drg = readSeed(seedDir / "drg_results.json");
  drgResults_ = drg.value("results", Json::array());
  if (!drgResults_.is_array()) throw std::runtime_error("drg_results.json holds no list of results");
  movedToToday(drgResults_, text(drg, "seedDay"));
  readerCard_ = text(persons, "readerCard");
  scannedCode_ = text(persons, "scannedCode");
  auto& db = store_.db();
  auto q = db.query("SELECT COUNT(*) FROM persons");
  q.next();
  if (q.integer(0) > 0) return;
  store_.write([&](svc::Db& w) {
    for (Json body : persons.value("persons", Json::array())) {
      const Json& base = body["baseinfo"];
      body["baseinfo"]["age"] = ageOf(text(base, "brdy"));
      std::string cardNo = text(body, "card_no"), ecode = text(body, "ecode");
      body.erase("card_no");
      body.erase("ecode");
      w.run("INSERT INTO persons (psn_no, certno, card_no, ecode, psn_name, body) VALUES (?, ?, ?, ?, ?, ?)",
            {text(base, "psn_no"), text(base, "certno"), cardNo, ecode, text(base, "psn_name"), body.dump()});
    }
  });
}

std::optional<Json> Assistant::person(const std::string& psnNo) {
  auto q = store_.db().query("SELECT body, card_no, ecode FROM persons WHERE psn_no = ?", {psnNo});
  if (!q.next()) return std::nullopt;
  Json p = Json::parse(q.text(0));
  p["card_no"] = q.text(1);
  p["ecode"] = q.text(2);
  return p;
}

std::optional<Json> Assistant::findPerson(const std::string& certType, const std::string& number) {
  if (number.empty()) return std::nullopt;
  const char* sql = "SELECT psn_no FROM persons WHERE certno = ?";
  if (certType == "01") sql = "SELECT psn_no FROM persons WHERE ecode = ?";
  if (certType == "03") sql = "SELECT psn_no FROM persons WHERE card_no = ?";
  auto q = store_.db().query(sql, {number});
  if (q.next()) return person(q.text(0));
  // Any kind of number finds the person when the voucher type is absent.
  if (certType.empty()) {
    auto any = store_.db().query(
        "SELECT psn_no FROM persons WHERE psn_no = ? OR certno = ? OR card_no = ? OR ecode = ?",
        {number, number, number, number});
    if (any.next()) return person(any.text(0));
  }
  return std::nullopt;
}

std::optional<Json> Assistant::record(const std::string& kind, const std::string& id) {
  auto q = store_.db().query("SELECT body FROM records WHERE kind = ? AND id = ?", {kind, id});
  if (!q.next()) return std::nullopt;
  return Json::parse(q.text(0));
}

void Assistant::putRecord(svc::Db& db, const std::string& kind, const std::string& id, const std::string& ref,
                          const Json& body) {
  db.run(
      "INSERT INTO records (kind, id, ref, body) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (kind, id) DO UPDATE SET ref = excluded.ref, body = excluded.body",
      {kind, id, ref, body.dump()});
}

void Assistant::putVisit(svc::Db& db, const Json& visit) {
  putRecord(db, "visit", text(visit, "mdtrt_id"), text(visit, "storeId") + "|" + text(visit, "ipt_otp_no"),
            visit);
}

std::string Assistant::nextId(svc::Db& db, const std::string& prefix) {
  db.run("INSERT INTO serials (name, value) VALUES (?, 1) ON CONFLICT (name) DO UPDATE SET value = value + 1",
         {prefix});
  auto q = db.query("SELECT value FROM serials WHERE name = ?", {prefix});
  q.next();
  char serial[16];
  std::snprintf(serial, sizeof serial, "%06lld", static_cast<long long>(q.integer(0)));
  return prefix + svc::localTimeText("%Y%m%d") + serial;
}

// The settlement of a total: the catalogue part is shared with the fund by insurance type, the
// personal part is paid from the account first when the person asks for it.
Json Assistant::settlementInfo(const Json& psn, const Json& visit, std::int64_t totalCents, bool useAccount,
                               const std::string& insutypeAsked) {
  const Json& base = psn["baseinfo"];
  std::string insutype = insutypeAsked.empty() ? text(psn["insuinfo"][0], "insutype") : insutypeAsked;
  std::int64_t ownpay = ownCents(visit.value("fulamt_ownpay_amt", Json(0)));
  std::int64_t inscp = std::max<std::int64_t>(0, totalCents - ownpay);
  std::int64_t fund = inscp * fundPercent(insutype) / 100;
  std::int64_t part = totalCents - fund;
  std::int64_t balc = ownCents(psn.value("balc", Json(0)));
  std::int64_t acct = useAccount ? std::min(balc, part) : 0;
  return {{"mdtrt_id", text(visit, "mdtrt_id")},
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
          {"med_type", text(visit, "med_type")},
          {"mdtrt_cert_type", text(visit, "mdtrt_cert_type")},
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

Json setlDetail(const Json& info) {
  Json rows = Json::array();
  rows.push_back({{"fund_pay_type", info["insutype"] == "390" ? "390100" : "310100"},
                  {"fund_pay_type_name",
                   info["insutype"] == "390" ? "城乡居民基本医疗保险基金" : "职工基本医疗保险统筹基金"},
                  {"inscp_scp_amt", info["inscp_scp_amt"]},
                  {"crt_payb_lmt_amt", 0},
                  {"fund_payamt", info["fund_pay_sumamt"]},
                  {"setl_proc_info", ""}});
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
  Json out = Json::array();
  for (const auto& l : lines) {
    bool inCatalogue = !text(l, "med_list_codg").empty();
    const double fee = yuan(amountField(l, "det_item_fee_sumamt"));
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
  std::string t;
  if (v.is_string()) {
    t = v.get<std::string>();
  } else if (v.is_number()) {
    t = v.dump();
  } else {
    return std::nullopt;
  }
  std::size_t i = 0;
  std::int64_t whole = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    whole = whole * 10 + (t[i] - '0');
    if (whole > maxWhole) return std::nullopt;
    ++i;
  }
  if (i == 0) return std::nullopt;
  std::int64_t scaled = whole;
  int places = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && places < 4) {
      scaled = scaled * 10 + (t[i] - '0');
      ++places, ++i;
    }
    if (places == 0) return std::nullopt;
  }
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
  requireObjects(lines);
  std::int64_t total = 0;
  *ownpay = 0;
  for (const auto& l : lines) {
    std::int64_t c = amountField(l, "det_item_fee_sumamt");
    const bool priced = l.contains("pric"), counted = l.contains("cnt");
    std::optional<std::int64_t> price, count;
    if (priced) {
      readField(l, "pric", 4, "单价");  // refuses what is no amount, in the amounts' words
      price = plainTenThousandths(l["pric"], kMaxCents / 100);
      if (!price) throw BadInput("not a plain price", "单价 pric 格式不正确");
    }
    if (counted && (!(count = plainTenThousandths(l["cnt"], 1'000'000)) || *count == 0))
      throw BadInput("not a plain count");
    if (priced && counted) {
      // Ten-thousandths of a yuan times ten-thousandths of a unit: 10^-8 yuan, rounded to fen.
      const __int128 product = static_cast<__int128>(*price) * *count;
      const __int128 fen = (product + 500'000) / 1'000'000;
      if (fen > kMaxCents) throw BadInput("line out of range", "金额 det_item_fee_sumamt 超出范围");
      const auto computed = static_cast<std::int64_t>(fen);
      if (c == 0) {
        c = computed;
      } else if (c - computed > 1 || computed - c > 1) {
        throw BadInput("fee is not price times count", "明细金额 det_item_fee_sumamt 与单价×数量不符");
      }
    }
    total += c;
    if (total > kMaxCents) throw BadInput("total out of range");
    if (text(l, "med_list_codg").empty()) *ownpay += c;
  }
  return total;
}

// The platform takes a fee line only under its catalogue code: the first line without
// med_list_codg is named (by its feedetl_sn, else its place), nullopt when every line has one.
std::optional<std::string> uncodedLine(const Json& lines) {
  requireObjects(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!text(lines[i], "med_list_codg").empty()) continue;
    std::string sn = text(lines[i], "feedetl_sn");
    if (sn.empty()) sn = std::to_string(i + 1);
    std::string name = text(lines[i], "medins_list_name");
    return "第" + sn + "条明细" + (name.empty() ? "" : "【" + name + "】") +
           "缺少医保目录编码(med_list_codg)";
  }
  return std::nullopt;
}

// The drug lines of an upload without a trace code (the insurance takes no drug sale without
// them): a goods line (projectType 1, or a line of the desk's herbs) that is no material and carries
// neither drug_trac_info codes nor traceCode nor traceCodeList; the refusal names the first five.
std::optional<std::string> untracedDrugs(const Json& lines) {
  std::vector<std::string> names;
  for (const auto& l : lines) {
    const std::string category = text(l, "projectCategory");
    if (category == "MEDICAL_CONSUMABLES" || category == "HEALTH_MATERIALS") continue;
    if (text(l, "projectType") != "1" && text(l, "type") != "5") continue;
    bool traced = !text(l, "traceCode").empty();
    for (const char* list : {"drug_trac_info", "traceCodeList"}) {
      const Json& codes = l.contains(list) ? l[list] : Json();
      if (!codes.is_array()) continue;
      for (const auto& c : codes)
        if (c.is_object() && (!text(c, "drug_trac_codg").empty() || !text(c, "traceCode").empty()))
          traced = true;
    }
    if (traced) continue;
    std::string name = text(l, "medins_list_name");
    if (name.empty()) name = text(l, "projectName");
    names.push_back(name.empty() ? "未知药品" : name);
  }
  if (names.empty()) return std::nullopt;
  std::string out = "以下药品未采集追溯码，无法结算：";
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) out += (i ? "、" : "") + names[i];
  return out;
}

}  // namespace

Answer Assistant::heartbeat(const Json&, const CallContext&) {
  Answer a;
  a.result = {{"serverTime", nowText()}, {"version", "1.0.0"}};
  return a;
}

Answer Assistant::syncConfig(const Json& data, const CallContext&) {
  std::string storeId = text(data, "storeId");
  if (storeId.empty()) return refused("缺少机构标识 storeId", 400);
  Json cfg = data;
  cfg["syncedAt"] = nowText();
  store_.write([&](svc::Db& db) { putRecord(db, "config", storeId, text(data, "mechanismNumber"), cfg); });
  Answer a;
  a.message = "机构配置已同步";
  a.result = {{"storeId", storeId}, {"syncedAt", cfg["syncedAt"]}};
  return a;
}

Answer Assistant::readCard(const Json&, const CallContext&) {
  auto p = person(readerCard_);
  if (!p) return refused("读卡器内无社保卡");
  Answer a;
  a.result = (*p)["card_no"];
  return a;
}

Answer Assistant::readECode(const Json& data, const CallContext&) {
  if (text(data, "orgId").empty()) return refused("缺少定点机构编号 orgId", 400);
  auto p = person(scannedCode_);
  if (!p) return refused("未识别到医保电子凭证");
  Answer a;
  a.result = (*p)["ecode"];
  return a;
}

// The card authentication before a settlement: xfmx is "amount|acct_used_flag|0". The holder
// confirms that amount with the card's password, so the voucher it answers (the card number) is
// good for one settlement of exactly that amount and account use.
Answer Assistant::readCardAuth(const Json& data, const CallContext&) {
  std::string xfmx = text(data, "xfmx");
  auto bar = std::count(xfmx.begin(), xfmx.end(), '|');
  if (bar != 2) return refused("卡密鉴权参数 xfmx 格式不正确", 400);
  const auto first = xfmx.find('|'), second = xfmx.find('|', first + 1);
  const std::string amount = xfmx.substr(0, first), flag = xfmx.substr(first + 1, second - first - 1);
  if (amount.empty() || (flag != "0" && flag != "1")) return refused("卡密鉴权参数 xfmx 格式不正确", 400);
  std::int64_t authorised = 0;
  try {
    authorised = amountField(Json{{"xfmx", amount}}, "xfmx");
  } catch (const BadInput&) {
    return refused("卡密鉴权参数 xfmx 格式不正确", 400);
  }
  auto p = person(readerCard_);
  if (!p) return refused("读卡器内无社保卡");
  const std::string cardNo = text(*p, "card_no");
  store_.write([&](svc::Db& db) {
    putRecord(db, "cardAuth", cardNo, text(*p, "psn_no"),
              Json{{"amount", authorised}, {"acct_used_flag", flag}, {"at", nowText()}});
  });
  Answer a;
  a.result = cardNo;
  return a;
}

std::optional<Answer> Assistant::refuseCardVoucher(const Json& ask, std::int64_t totalCents) {
  if (text(ask, "mdtrt_cert_type") != "03") return std::nullopt;
  auto auth = record("cardAuth", text(ask, "mdtrt_cert_no"));
  if (!auth) return refused("社保卡未完成卡密鉴权，请重新鉴权");
  if ((*auth)["amount"].get<std::int64_t>() != totalCents) return refused("社保卡鉴权金额与结算金额不一致");
  std::string flag = text(ask, "acct_used_flag");
  if (flag.empty()) flag = "0";
  if (text(*auth, "acct_used_flag") != flag) return refused("社保卡鉴权的个人账户使用标志与结算不一致");
  return std::nullopt;
}

void Assistant::useCardVoucher(svc::Db& db, const Json& ask) {
  if (text(ask, "mdtrt_cert_type") != "03") return;
  db.run("DELETE FROM records WHERE kind = 'cardAuth' AND id = ?", {text(ask, "mdtrt_cert_no")});
}

Answer Assistant::readIdCard(const Json& data, const CallContext&) {
  auto p = findPerson("02", text(data, "certno"));
  if (!p || (*p)["baseinfo"]["psn_name"] != text(data, "psn_name")) return refused("身份证号与姓名不匹配");
  Answer a;
  a.result = (*p)["baseinfo"]["certno"];
  return a;
}

Answer Assistant::queryPsnInfo(const Json& data, const CallContext&) {
  std::string type = text(data, "mdtrt_cert_type");
  std::string number = text(data, "mdtrt_cert_no");
  if (number.empty()) number = text(data, "certno");
  if (number.empty()) number = text(data, "card_sn");
  if (number.empty()) return refused("缺少就诊凭证编号", 400);
  auto p = findPerson(type, number);
  if (!p) p = findPerson("", number);
  if (!p) return refused("未查询到参保人员信息");
  Answer a;
  a.result = {{"baseinfo", (*p)["baseinfo"]}, {"insuinfo", (*p)["insuinfo"]}, {"idetinfo", (*p)["idetinfo"]}};
  return a;
}

// The person's treatment checks of the insurance type asked (all of them when none is asked); a
// person without filed checks gets the basic one of the first insurance.
Answer Assistant::priorityInfo(const Json& data, const CallContext&) {
  auto p = person(text(data, "psn_no"));
  if (!p) return refused("未查询到参保人员信息");
  Answer a;
  if (p->contains("psnpriority")) {
    const std::string insutype = text(data, "insutype");
    a.result = {{"psnpriority", Json::array()}};
    for (Json row : (*p)["psnpriority"]) {
      if (!insutype.empty() && text(row, "insutype") != insutype) continue;
      row["psn_no"] = text(data, "psn_no");
      a.result["psnpriority"].push_back(row);
    }
    return a;
  }
  a.result = {{"psnpriority", Json::array({{{"psn_no", text(data, "psn_no")},
                                            {"trt_chk_type", "1"},
                                            {"fund_pay_type", text((*p)["insuinfo"][0], "insutype") + "100"},
                                            {"trt_enjymnt_flag", "1"},
                                            {"begndate", "2026-01-01"},
                                            {"enddate", "2026-12-31"},
                                            {"trt_chk_rslt", "正常享受待遇"}}})}};
  return a;
}

Answer Assistant::opspReg(const Json& data, const CallContext&) {
  auto p = person(text(data, "psn_no"));
  if (!p) return refused("未查询到参保人员信息");
  Answer a;
  a.result = {{"feedetail", p->value("opsp", Json::array())}};
  return a;
}

// The person's designated institutions of the application type asked (all when none is asked); a
// person without filed ones is filed with the first institution of the seed.
Answer Assistant::psnFixMedIn(const Json& data, const CallContext&) {
  auto p = person(text(data, "psn_no"));
  if (!p) return refused("未查询到参保人员信息");
  Answer a;
  a.result = {{"psnfixmedin", Json::array()}};
  if (p->contains("psnfixmedin")) {
    const std::string type = text(data, "biz_appy_type");
    for (Json row : (*p)["psnfixmedin"]) {
      if (!type.empty() && text(row, "biz_appy_type") != type) continue;
      row["psn_no"] = text(data, "psn_no");
      a.result["psnfixmedin"].push_back(row);
    }
    return a;
  }
  for (const auto& insu : (*p)["insuinfo"]) {
    // Every person is filed with the first institution of the seed.
    a.result["psnfixmedin"].push_back({{"psn_no", text(data, "psn_no")},
                                       {"insutype", insu["insutype"]},
                                       {"fixmedins_code", text(institutions_[0], "fixmedins_code")},
                                       {"fixmedins_name", text(institutions_[0], "fixmedins_name")},
                                       {"fix_srt_no", "1"},
                                       {"begndate", "2024-01-01"},
                                       {"enddate", "2099-12-31"},
                                       {"memo", ""}});
  }
  return a;
}

namespace {

// A synced configuration as a row of the platform's registry.
Json medinsOfConfig(const Json& c) {
  return {{"fixmedins_type", text(c, "medicalType")},
          {"fixmedins_code", text(c, "mechanismNumber")},
          {"fixmedins_name", text(c, "mechanismName")},
          {"admdvs", text(c, "regionalNumber")},
          {"uscc", ""},
          {"hosp_lv", ""}};
}

}  // namespace

// Asked with no code, name or type, the answer is the institution the assistant serves: the one
// whose configuration the caller synced (the Store-Id of the call, or the socket's last sync; the
// latest sync of any institution when the caller's has none), as the platform registers it (its
// credit code and level come from the registry, not from the sync). Asked with any of them, the
// platform's registry is searched.
Answer Assistant::fixMedIns(const Json& data, const CallContext& ctx) {
  std::vector<Json> configs;
  {
    auto q = store_.db().query(
        "SELECT id, body FROM records WHERE kind = 'config' ORDER BY json_extract(body, '$.syncedAt'), "
        "rowid");
    while (q.next()) {
      Json c = Json::parse(q.text(1), nullptr, false);
      if (c.is_object() && !text(c, "mechanismNumber").empty()) configs.push_back(c);
    }
  }
  auto registered = [&](const Json& row) {
    for (const auto& m : institutions_)
      if (m.is_object() && text(m, "fixmedins_code") == text(row, "fixmedins_code")) return m;
    return row;
  };
  std::string code = text(data, "fixmedins_code"), name = text(data, "fixmedins_name");
  std::string type = text(data, "fixmedins_type");
  Answer a;
  a.result = {{"medinsinfo", Json::array()}};
  if (code.empty() && name.empty() && type.empty()) {
    const Json* served = nullptr;
    for (const auto& c : configs)
      if (text(c, "storeId") == ctx.storeId) served = &c;
    if (!served && !configs.empty()) served = &configs.back();
    // Before any sync the assistant serves the institution it was installed for, the registry's
    // first.
    a.result["medinsinfo"].push_back(served ? registered(medinsOfConfig(*served)) : institutions_[0]);
    return a;
  }
  Json all = institutions_;
  for (const auto& c : configs) {
    Json row = medinsOfConfig(c);
    bool known = false;
    for (const auto& m : institutions_)
      known = known || text(m, "fixmedins_code") == text(row, "fixmedins_code");
    if (!known) all.push_back(row);
  }
  for (const auto& m : all) {
    if (!code.empty() && text(m, "fixmedins_code") != code) continue;
    if (!name.empty() && text(m, "fixmedins_name").find(name) == std::string::npos) continue;
    if (!type.empty() && text(m, "fixmedins_type") != type) continue;
    a.result["medinsinfo"].push_back(m);
  }
  return a;
}

// A repeated registration of one visit number answers the visit it made the first time.
Answer Assistant::registration(const Json& data, const CallContext& ctx) {
  std::string psnNo = text(data, "psn_no"), otp = text(data, "ipt_otp_no");
  if (psnNo.empty() || otp.empty()) return refused("缺少人员编号或门诊号", 400);
  auto p = person(psnNo);
  if (!p) return refused("未查询到参保人员信息");
  std::string ref = ctx.storeId + "|" + otp;
  auto q = store_.db().query("SELECT body FROM records WHERE kind = 'visit' AND ref = ?", {ref});
  Json visit;
  if (q.next()) {
    visit = Json::parse(q.text(0));
    if (visit["psn_no"] != psnNo) return refused("门诊号 " + otp + " 已登记给其他参保人");
    if (visit.value("status", "") == "canceled") {
      visit["status"] = "registered";
      store_.write([&](svc::Db& db) { putRecord(db, "visit", text(visit, "mdtrt_id"), ref, visit); });
    }
  } else {
    store_.write([&](svc::Db& db) {
      // The visit keeps what the caller sent, less the fields the platform itself keeps: a caller's
      // "settled" or "status" would otherwise block or break the visit's later steps.
      visit = data;
      for (const char* own :
           {"mdtrt_id", "status", "settled", "storeId", "registeredAt", "mdtrtinfo", "diseinfo"})
        visit.erase(own);
      visit["mdtrt_id"] = nextId(db, "MD");
      visit["status"] = "registered";
      visit["storeId"] = ctx.storeId;
      visit["registeredAt"] = nowText();
      putRecord(db, "visit", text(visit, "mdtrt_id"), ref, visit);
    });
  }
  Answer a;
  a.result = {{"mdtrt_id", visit["mdtrt_id"]}, {"psn_no", psnNo}, {"ipt_otp_no", otp}};
  return a;
}

Answer Assistant::registrationCancel(const Json& data, const CallContext&) {
  auto visit = record("visit", text(data, "mdtrt_id"));
  if (!visit || (*visit)["psn_no"] != text(data, "psn_no")) return refused("未找到该就诊登记");
  if (visit->value("settled", false)) return refused("该就诊已结算，请先撤销结算");
  (*visit)["status"] = "canceled";
  store_.write([&](svc::Db& db) { putVisit(db, *visit); });
  Answer a;
  a.result = {{"mdtrt_id", (*visit)["mdtrt_id"]}};
  return a;
}

Answer Assistant::mdtrtInfoUp(const Json& data, const CallContext&) {
  Json info = data.value("mdtrtinfo", Json::object());
  auto visit = record("visit", text(info, "mdtrt_id"));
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

Answer Assistant::feeListUp(const Json& data, const CallContext&) {
  Json lines = data.value("feedetail", Json::array());
  if (!lines.is_array() || lines.empty()) return refused("费用明细不能为空");
  std::string mdtrtId = text(lines[0], "mdtrt_id"), bchno = text(lines[0], "chrg_bchno");
  auto visit = record("visit", mdtrtId);
  if (!visit || visit->value("status", "") != "registered") return refused("未找到有效的就诊登记");
  auto earlier = record("fee", mdtrtId + "|" + bchno);
  if (earlier && earlier->value("status", "") != "canceled") return refused("该收费批次明细已上传，请先撤销");
  std::int64_t ownpay = 0;
  std::int64_t total = sumLines(lines, &ownpay);
  if (auto uncoded = uncodedLine(lines)) return refused(*uncoded);
  if (auto untraced = untracedDrugs(lines)) return refused(*untraced);
  Json batch = {{"mdtrt_id", mdtrtId},  {"chrg_bchno", bchno}, {"lines", lines},
                {"status", "uploaded"}, {"total", total},      {"ownpay", ownpay}};
  store_.write([&](svc::Db& db) { putRecord(db, "fee", mdtrtId + "|" + bchno, mdtrtId, batch); });
  Answer a;
  a.result = {{"result", lineResults(lines)}};
  return a;
}

Answer Assistant::feeListUpCancel(const Json& data, const CallContext&) {
  std::string id = text(data, "mdtrt_id") + "|" + text(data, "chrg_bchno");
  auto batch = record("fee", id);
  if (!batch || batch->value("status", "") != "uploaded") return refused("未找到可撤销的费用明细");
  (*batch)["status"] = "canceled";
  store_.write([&](svc::Db& db) { putRecord(db, "fee", id, text(*batch, "mdtrt_id"), *batch); });
  Answer a;
  a.result = {{"mdtrt_id", (*batch)["mdtrt_id"]}, {"chrg_bchno", (*batch)["chrg_bchno"]}};
  return a;
}

Answer Assistant::outpatientPreSettle(const Json& data, const CallContext&) {
  auto visit = record("visit", text(data, "mdtrt_id"));
  if (!visit || visit->value("status", "") != "registered") return refused("未找到有效的就诊登记");
  auto batch = record("fee", text(data, "mdtrt_id") + "|" + text(data, "chrg_bchno"));
  if (!batch || batch->value("status", "") != "uploaded") return refused("请先上传费用明细");
  std::int64_t total = (*batch)["total"].get<std::int64_t>();
  if (data.contains("medfee_sumamt") && amountField(data, "medfee_sumamt") != total) {
    return refused("医疗费总额与上传的费用明细合计不一致");
  }
  auto p = person(text(*visit, "psn_no"));
  Json v = *visit;
  v["fulamt_ownpay_amt"] = yuan((*batch)["ownpay"].get<std::int64_t>());
  if (!text(data, "med_type").empty()) v["med_type"] = data["med_type"];
  if (!text(data, "mdtrt_cert_type").empty()) v["mdtrt_cert_type"] = data["mdtrt_cert_type"];
  Json info = settlementInfo(*p, v, total, text(data, "acct_used_flag") == "1", text(data, "insutype"));
  Answer a;
  a.result = {{"setlinfo", info}, {"setldetail", setlDetail(info)}};
  return a;
}

Answer Assistant::outpatientSettle(const Json& data, const CallContext& ctx) {
  Answer pre = outpatientPreSettle(data, ctx);
  if (pre.code != 200) return pre;
  std::string bchId = text(data, "mdtrt_id") + "|" + text(data, "chrg_bchno");
  auto batch = record("fee", bchId);
  if (batch->value("settled", false)) return refused("该收费批次已结算，请勿重复结算");
  Json info = pre.result["setlinfo"];
  if (auto refusal = refuseCardVoucher(data, (*batch)["total"].get<std::int64_t>())) return *refusal;
  store_.write([&](svc::Db& db) {
    useCardVoucher(db, data);
    info["setl_id"] = nextId(db, "ST");
    info["medins_setl_id"] = "MS" + text(info, "setl_id").substr(2);
    info["chrg_bchno"] = text(data, "chrg_bchno");
    info["kind"] = "clinic";
    (*batch)["settled"] = true;
    putRecord(db, "fee", bchId, text(*batch, "mdtrt_id"), *batch);
    auto visit = record("visit", text(data, "mdtrt_id"));
    (*visit)["settled"] = true;
    putVisit(db, *visit);
    Json setl = {{"setlinfo", info}, {"setldetail", setlDetail(info)}, {"status", "settled"}};
    putRecord(db, "settlement", text(info, "setl_id"), text(info, "mdtrt_id"), setl);
    db.run("UPDATE persons SET body = json_set(body, '$.balc', ?) WHERE psn_no = ?",
           {info["balc"].get<double>(), text(info, "psn_no")});
  });
  Answer a;
  a.result = {{"setlinfo", info}, {"setldetail", setlDetail(info)}};
  return a;
}

namespace {

// A revocation: a new settlement with the negated amounts that names the one it revokes.
Json revocation(const Json& original, const std::string& newId) {
  Json info = original;
  for (const char* f : {"medfee_sumamt", "fulamt_ownpay_amt", "inscp_scp_amt", "hifp_pay",
                        "pool_prop_selfpay", "fund_pay_sumamt", "psn_part_amt", "acct_pay", "psn_cash_pay"}) {
    info[f] = -info.value(f, Json(0.0)).get<double>();
  }
  info["setl_id"] = newId;
  info["orgin_setl_id"] = original["setl_id"];
  info["setl_time"] = nowText();
  info["balc"] = original["balc"].get<double>() + original["acct_pay"].get<double>();
  return info;
}

}  // namespace

Answer Assistant::outpatientCancel(const Json& data, const CallContext&) {
  auto setl = record("settlement", text(data, "setl_id"));
  if (!setl || (*setl)["setlinfo"]["psn_no"] != text(data, "psn_no") ||
      (*setl)["setlinfo"]["mdtrt_id"] != text(data, "mdtrt_id")) {
    return refused("未找到该结算记录");
  }
  if (setl->value("status", "") != "settled") return refused("该结算已撤销，请勿重复操作");
  Json info;
  store_.write([&](svc::Db& db) {
    info = revocation((*setl)["setlinfo"], nextId(db, "ST"));
    (*setl)["status"] = "revoked";
    putRecord(db, "settlement", text((*setl)["setlinfo"], "setl_id"), text(info, "mdtrt_id"), *setl);
    putRecord(
        db, "settlement", text(info, "setl_id"), text(info, "mdtrt_id"),
        Json{{"setlinfo", info}, {"setldetail", setlDetail((*setl)["setlinfo"])}, {"status", "revocation"}});
    if (text(info, "kind") == "clinic") {
      std::string bchId = text(info, "mdtrt_id") + "|" + text(info, "chrg_bchno");
      if (auto batch = record("fee", bchId)) {
        (*batch)["settled"] = false;
        putRecord(db, "fee", bchId, text(info, "mdtrt_id"), *batch);
      }
      if (auto visit = record("visit", text(info, "mdtrt_id"))) {
        (*visit)["settled"] = false;
        putVisit(db, *visit);
      }
    }
    db.run("UPDATE persons SET body = json_set(body, '$.balc', ?) WHERE psn_no = ?",
           {info["balc"].get<double>(), text(info, "psn_no")});
  });
  Answer a;
  a.result = {{"setlinfo", info}, {"setldetail", setlDetail((*setl)["setlinfo"])}};
  return a;
}

Answer Assistant::drugStorePreSettle(const Json& data, const CallContext&) {
  Json druginfo = data.value("druginfo", Json::object());
  if (!druginfo.is_object()) throw BadInput("druginfo is not an object");
  Json lines = data.value("drugdetail", Json::array());
  if (!lines.is_array() || lines.empty()) return refused("药品明细不能为空");
  auto p = person(text(druginfo, "psn_no"));
  if (!p) return refused("未查询到参保人员信息");
  std::int64_t ownpay = 0;
  std::int64_t total = sumLines(lines, &ownpay);
  if (druginfo.contains("medfee_sumamt") && amountField(druginfo, "medfee_sumamt") != total) {
    return refused("医疗费总额与药品明细合计不一致");
  }
  if (auto uncoded = uncodedLine(lines)) return refused(*uncoded);
  Json v = druginfo;
  v["fulamt_ownpay_amt"] = yuan(ownpay);
  Json info =
      settlementInfo(*p, v, total, text(druginfo, "acct_used_flag") == "1", text(druginfo, "insutype"));
  Answer a;
  a.result = {{"setlinfo", info}, {"setldetail", setlDetail(info)}, {"detlcutinfo", lineResults(lines)}};
  return a;
}

Answer Assistant::drugStoreSettle(const Json& data, const CallContext& ctx) {
  Answer pre = drugStorePreSettle(data, ctx);
  if (pre.code != 200) return pre;
  Json info = pre.result["setlinfo"];
  const Json druginfo = data.value("druginfo", Json::object());
  if (auto refusal = refuseCardVoucher(druginfo, ownCents(info["medfee_sumamt"]))) return *refusal;
  store_.write([&](svc::Db& db) {
    useCardVoucher(db, druginfo);
    info["setl_id"] = nextId(db, "ST");
    info["mdtrt_id"] = nextId(db, "MD");
    info["medins_setl_id"] = "MS" + text(info, "setl_id").substr(2);
    info["kind"] = "drugstore";
    Json setl = {{"setlinfo", info}, {"setldetail", setlDetail(info)}, {"status", "settled"}};
    putRecord(db, "settlement", text(info, "setl_id"), text(info, "mdtrt_id"), setl);
    db.run("UPDATE persons SET body = json_set(body, '$.balc', ?) WHERE psn_no = ?",
           {info["balc"].get<double>(), text(info, "psn_no")});
  });
  Answer a;
  a.result = {
      {"setlinfo", info}, {"setldetail", setlDetail(info)}, {"detlcutinfo", pre.result["detlcutinfo"]}};
  return a;
}

Answer Assistant::drugStoreRevoke(const Json& data, const CallContext& ctx) {
  return outpatientCancel(data, ctx);
}

Answer Assistant::goodsSell(const Json& data, const CallContext&) {
  Json rows = data.value("selinfoDetail", Json::array());
  if (!rows.is_array() || rows.empty()) return refused("销售明细不能为空");
  for (const auto& r : rows) {
    if (text(r, "setl_id").empty() || !record("settlement", text(r, "setl_id"))) {
      return refused("销售明细的结算流水号无效");
    }
  }
  store_.write([&](svc::Db& db) {
    putRecord(db, "sale", nextId(db, "SL"), text(rows[0], "setl_id"),
              Json{{"rows", rows}, {"at", nowText()}});
  });
  Answer a;
  a.result = {{"count", rows.size()}};
  return a;
}

Answer Assistant::querySetlInfo(const Json& data, const CallContext&) {
  auto setl = record("settlement", text(data, "setl_id"));
  if (!setl || (*setl)["setlinfo"]["psn_no"] != text(data, "psn_no")) return refused("未查询到结算信息");
  Answer a;
  a.result = {{"setlinfo", (*setl)["setlinfo"]}, {"setldetail", (*setl)["setldetail"]}};
  return a;
}

Answer Assistant::reportForm(const Json& data, const CallContext&) {
  auto setl = record("settlement", text(data, "setl_id"));
  if (!setl || (*setl)["setlinfo"]["mdtrt_id"] != text(data, "mdtrt_id")) return refused("未查询到结算信息");
  const Json& i = (*setl)["setlinfo"];
  auto money = [](const Json& v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v.is_number() ? v.get<double>() : 0.0);
    return std::string(buf);
  };
  std::vector<std::string> lines = {
      "结算流水号：" + text(i, "setl_id"),
      "就诊流水号：" + text(i, "mdtrt_id"),
      "姓名：" + text(i, "psn_name") + "    人员编号：" + text(i, "psn_no"),
      "险种类型：" + text(i, "insutype") + "    医疗类别：" + text(i, "med_type"),
      "结算时间：" + text(i, "setl_time"),
      "医疗费总额：" + money(i["medfee_sumamt"]),
      "基金支付：" + money(i["fund_pay_sumamt"]),
      "个人负担：" + money(i["psn_part_amt"]),
      "个人账户支付：" + money(i["acct_pay"]),
      "现金支付：" + money(i["psn_cash_pay"]),
      "账户余额：" + money(i["balc"]),
  };
  Answer a;
  a.fileName = "门诊结算单-" + text(i, "setl_id") + ".pdf";
  a.file = textPdf("门诊结算单", lines);
  return a;
}

// The groups the insurance assigned to the inpatient settlements of a month (setl_ym "YYYYMM", or
// "YYYY-MM"), or to one settlement, a page of them with the count of all.
Answer Assistant::drgGroupResults(const Json& data, const CallContext&) {
  std::string ym = text(data, "setl_ym"), setlId = text(data, "setl_id");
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
  const std::int64_t first = *page <= pages ? (*page - 1) * *size : INT64_MAX;
  for (const auto& r : drgResults_) {
    if (!ym.empty() && text(r, "setl_ym") != ym) continue;
    if (!setlId.empty() && text(r, "setl_id") != setlId) continue;
    if (count >= first && count - first < *size) pageRows.push_back(r);
    ++count;
  }
  Answer a;
  a.result = {{"data", pageRows}, {"recordCounts", count}};
  return a;
}

}  // namespace assistant

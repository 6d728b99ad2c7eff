// The simulated insurance platform: insured persons, card and voucher readings, clinic visits with
// their uploads and settlements, drugstore sales, reports. All state lives in SQLite. This file holds
// the platform's store and seed, the amount readers, the persons, cards and institutions, and the
// registrations; the fee uploads, settlements, revocations, drugstore sales and reports are
// platform_settlements.cpp.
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

}  // namespace

std::int64_t centsField(const Json& obj, const char* field, int decimals, const char* label) {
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

std::int64_t amountField(const Json& obj, const char* field) { return centsField(obj, field, 2, "金额"); }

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

std::string textField(const Json& obj, const char* name) {
  if (!obj.is_object() || !obj.contains(name)) return "";
  const Json& v = obj[name];
  // A text field holds a text (or a number's digits); a list or an object in its place, or a NUL
  // in it (which cuts a text short where it is kept), is a malformed call.
  if (v.is_object() || v.is_array()) throw BadInput(std::string("not a text: ") + name);
  std::string out = svc::asText(v);
  if (out.find('\0') != std::string::npos) throw BadInput(std::string("a NUL in ") + name);
  return out;
}

namespace {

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
    const std::string time = textField(r, "grp_time");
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
  movedToToday(drgResults_, textField(drg, "seedDay"));
  readerCard_ = textField(persons, "readerCard");
  scannedCode_ = textField(persons, "scannedCode");
  auto& db = store_.db();
  auto q = db.query("SELECT COUNT(*) FROM persons");
  q.next();
  if (q.integer(0) > 0) return;
  store_.write([&](svc::Db& w) {
    for (Json body : persons.value("persons", Json::array())) {
      const Json& base = body["baseinfo"];
      body["baseinfo"]["age"] = ageOf(textField(base, "brdy"));
      std::string cardNo = textField(body, "card_no"), ecode = textField(body, "ecode");
      body.erase("card_no");
      body.erase("ecode");
      w.run("INSERT INTO persons (psn_no, certno, card_no, ecode, psn_name, body) VALUES (?, ?, ?, ?, ?, ?)",
            {textField(base, "psn_no"), textField(base, "certno"), cardNo, ecode, textField(base, "psn_name"),
             body.dump()});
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
  putRecord(db, "visit", textField(visit, "mdtrt_id"),
            textField(visit, "storeId") + "|" + textField(visit, "ipt_otp_no"), visit);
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

Answer Assistant::heartbeat(const Json&, const CallContext&) {
  Answer a;
  a.result = {{"serverTime", nowText()}, {"version", "1.0.0"}};
  return a;
}

Answer Assistant::syncConfig(const Json& data, const CallContext&) {
  std::string storeId = textField(data, "storeId");
  if (storeId.empty()) return refused("缺少机构标识 storeId", 400);
  Json cfg = data;
  cfg["syncedAt"] = nowText();
  store_.write(
      [&](svc::Db& db) { putRecord(db, "config", storeId, textField(data, "mechanismNumber"), cfg); });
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
  if (textField(data, "orgId").empty()) return refused("缺少定点机构编号 orgId", 400);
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
  std::string xfmx = textField(data, "xfmx");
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
  const std::string cardNo = textField(*p, "card_no");
  store_.write([&](svc::Db& db) {
    putRecord(db, "cardAuth", cardNo, textField(*p, "psn_no"),
              Json{{"amount", authorised}, {"acct_used_flag", flag}, {"at", nowText()}});
  });
  Answer a;
  a.result = cardNo;
  return a;
}

std::optional<Answer> Assistant::refuseCardVoucher(const Json& ask, std::int64_t totalCents) {
  if (textField(ask, "mdtrt_cert_type") != "03") return std::nullopt;
  auto auth = record("cardAuth", textField(ask, "mdtrt_cert_no"));
  if (!auth) return refused("社保卡未完成卡密鉴权，请重新鉴权");
  if ((*auth)["amount"].get<std::int64_t>() != totalCents) return refused("社保卡鉴权金额与结算金额不一致");
  std::string flag = textField(ask, "acct_used_flag");
  if (flag.empty()) flag = "0";
  if (textField(*auth, "acct_used_flag") != flag) return refused("社保卡鉴权的个人账户使用标志与结算不一致");
  return std::nullopt;
}

void Assistant::useCardVoucher(svc::Db& db, const Json& ask) {
  if (textField(ask, "mdtrt_cert_type") != "03") return;
  db.run("DELETE FROM records WHERE kind = 'cardAuth' AND id = ?", {textField(ask, "mdtrt_cert_no")});
}

Answer Assistant::readIdCard(const Json& data, const CallContext&) {
  auto p = findPerson("02", textField(data, "certno"));
  if (!p || (*p)["baseinfo"]["psn_name"] != textField(data, "psn_name"))
    return refused("身份证号与姓名不匹配");
  Answer a;
  a.result = (*p)["baseinfo"]["certno"];
  return a;
}

Answer Assistant::queryPsnInfo(const Json& data, const CallContext&) {
  std::string type = textField(data, "mdtrt_cert_type");
  std::string number = textField(data, "mdtrt_cert_no");
  if (number.empty()) number = textField(data, "certno");
  if (number.empty()) number = textField(data, "card_sn");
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
  auto p = person(textField(data, "psn_no"));
  if (!p) return refused("未查询到参保人员信息");
  Answer a;
  if (p->contains("psnpriority")) {
    const std::string insutype = textField(data, "insutype");
    a.result = {{"psnpriority", Json::array()}};
    for (Json row : (*p)["psnpriority"]) {
      if (!insutype.empty() && textField(row, "insutype") != insutype) continue;
      row["psn_no"] = textField(data, "psn_no");
      a.result["psnpriority"].push_back(row);
    }
    return a;
  }
  a.result = {
      {"psnpriority", Json::array({{{"psn_no", textField(data, "psn_no")},
                                    {"trt_chk_type", "1"},
                                    {"fund_pay_type", textField((*p)["insuinfo"][0], "insutype") + "100"},
                                    {"trt_enjymnt_flag", "1"},
                                    {"begndate", "2026-01-01"},
                                    {"enddate", "2026-12-31"},
                                    {"trt_chk_rslt", "正常享受待遇"}}})}};
  return a;
}

Answer Assistant::opspReg(const Json& data, const CallContext&) {
  auto p = person(textField(data, "psn_no"));
  if (!p) return refused("未查询到参保人员信息");
  Answer a;
  a.result = {{"feedetail", p->value("opsp", Json::array())}};
  return a;
}

// The person's designated institutions of the application type asked (all when none is asked); a
// person without filed ones is filed with the first institution of the seed.
Answer Assistant::psnFixMedIn(const Json& data, const CallContext&) {
  auto p = person(textField(data, "psn_no"));
  if (!p) return refused("未查询到参保人员信息");
  Answer a;
  a.result = {{"psnfixmedin", Json::array()}};
  if (p->contains("psnfixmedin")) {
    const std::string type = textField(data, "biz_appy_type");
    for (Json row : (*p)["psnfixmedin"]) {
      if (!type.empty() && textField(row, "biz_appy_type") != type) continue;
      row["psn_no"] = textField(data, "psn_no");
      a.result["psnfixmedin"].push_back(row);
    }
    return a;
  }
  for (const auto& insu : (*p)["insuinfo"]) {
    // Every person is filed with the first institution of the seed.
    a.result["psnfixmedin"].push_back({{"psn_no", textField(data, "psn_no")},
                                       {"insutype", insu["insutype"]},
                                       {"fixmedins_code", textField(institutions_[0], "fixmedins_code")},
                                       {"fixmedins_name", textField(institutions_[0], "fixmedins_name")},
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
  return {{"fixmedins_type", textField(c, "medicalType")},
          {"fixmedins_code", textField(c, "mechanismNumber")},
          {"fixmedins_name", textField(c, "mechanismName")},
          {"admdvs", textField(c, "regionalNumber")},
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
      if (c.is_object() && !textField(c, "mechanismNumber").empty()) configs.push_back(c);
    }
  }
  auto registered = [&](const Json& row) {
    for (const auto& m : institutions_)
      if (m.is_object() && textField(m, "fixmedins_code") == textField(row, "fixmedins_code")) return m;
    return row;
  };
  std::string code = textField(data, "fixmedins_code"), name = textField(data, "fixmedins_name");
  std::string type = textField(data, "fixmedins_type");
  Answer a;
  a.result = {{"medinsinfo", Json::array()}};
  if (code.empty() && name.empty() && type.empty()) {
    const Json* served = nullptr;
    for (const auto& c : configs)
      if (textField(c, "storeId") == ctx.storeId) served = &c;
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
      known = known || textField(m, "fixmedins_code") == textField(row, "fixmedins_code");
    if (!known) all.push_back(row);
  }
  for (const auto& m : all) {
    if (!code.empty() && textField(m, "fixmedins_code") != code) continue;
    if (!name.empty() && textField(m, "fixmedins_name").find(name) == std::string::npos) continue;
    if (!type.empty() && textField(m, "fixmedins_type") != type) continue;
    a.result["medinsinfo"].push_back(m);
  }
  return a;
}

// A repeated registration of one visit number answers the visit it made the first time.
Answer Assistant::registration(const Json& data, const CallContext& ctx) {
  std::string psnNo = textField(data, "psn_no"), otp = textField(data, "ipt_otp_no");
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
      store_.write([&](svc::Db& db) { putRecord(db, "visit", textField(visit, "mdtrt_id"), ref, visit); });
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
      putRecord(db, "visit", textField(visit, "mdtrt_id"), ref, visit);
    });
  }
  Answer a;
  a.result = {{"mdtrt_id", visit["mdtrt_id"]}, {"psn_no", psnNo}, {"ipt_otp_no", otp}};
  return a;
}

Answer Assistant::registrationCancel(const Json& data, const CallContext&) {
  auto visit = record("visit", textField(data, "mdtrt_id"));
  if (!visit || (*visit)["psn_no"] != textField(data, "psn_no")) return refused("未找到该就诊登记");
  if (visit->value("settled", false)) return refused("该就诊已结算，请先撤销结算");
  (*visit)["status"] = "canceled";
  store_.write([&](svc::Db& db) { putVisit(db, *visit); });
  Answer a;
  a.result = {{"mdtrt_id", (*visit)["mdtrt_id"]}};
  return a;
}

}  // namespace assistant

// Patients area: the patient archives of an institution. An archive is a row of the patients table
// (typed columns for what is searched, checked or shown in lists; the free texts in a JSON body),
// scoped to the caller's merchant and institution; its archive number is issued here and never
// reused. This file reads, checks and writes the archives; their searches are patients_search.cpp.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "fields.h"
#include "front-desk/front_desk.h"
#include "front-desk/patients_parts.h"
#include "helpers.h"
#include "pinyin.h"

namespace business {

namespace {

using patients::kColumns;
using patients::kNameBytes;
using patients::reversed;
using patients::shortKeys;
using patients::upper;
using svc::fail;
using svc::ok;

// The screens whose users work with a patient's identity card number (registering, the archive,
// the doctor's reception, charging, dispensing, admission): their callers get it whole, anyone
// else starred.
const char* const kIdCardPages[] = {
    "/register-m/patient",
    "/register-m/register",
    "/outpatient-m/outpatient",
    "/charge-m/charge",
    "/pharmacy-m/dispensing/outpatient",
    "/inpatient-m/admission",
    "/doctor-m/clinical-care",
};

// The free texts of an archive, kept in its body as sent.
const char* const kBodyTexts[] = {"age",     "nation", "job",         "companyName",
                                  "address", "remark", "pastHistory", "allergicHistory"};

constexpr std::size_t kShortBytes = 32;
constexpr std::size_t kAddressBytes = 512;

// 15 digits (the old card), 18 digits, or 17 digits and a check character X.
bool validIdCard(const std::string& s) {
  if (s.size() == 15) return allDigits(s);
  if (s.size() != 18) return false;
  const std::string head = s.substr(0, 17);
  const char last = s[17];
  return allDigits(head) && ((last >= '0' && last <= '9') || last == 'X' || last == 'x');
}

// "YYYY-MM-DD" naming a day of the calendar from 1800 on.
bool validDate(const std::string& s) { return calendarDate(s) && s.compare(0, 4, "1800") >= 0; }

// "HH:mm:ss" of a day.
bool validTime(const std::string& s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  if (!allDigits(s.substr(0, 2)) || !allDigits(s.substr(3, 2)) || !allDigits(s.substr(6, 2))) return false;
  return std::stoi(s.substr(0, 2)) < 24 && std::stoi(s.substr(3, 2)) < 60 && std::stoi(s.substr(6, 2)) < 60;
}

std::string localTimeAt(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// A telephone as the desk types it: digits, with a dash or a leading plus for landlines and
// numbers abroad.
bool validPhone(const std::string& s) {
  if (s.size() > 20) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if ((c < '0' || c > '9') && c != '-' && !(c == '+' && i == 0)) return false;
  }
  return true;
}

// 1/2 (or 0/1/2) as a number or its digits; absent, null or "" is none.
std::optional<std::int64_t> smallCode(Fields& f, const Json& body, const char* name, std::int64_t min,
                                      std::int64_t max, const char* invalid) {
  if (!f.has(name)) return std::nullopt;
  const Json& v = body[name];
  if (v.is_string() && v.get<std::string>().empty()) return std::nullopt;
  std::int64_t code = f.integer(name, invalid, min, max);
  return f.failed() ? std::nullopt : std::optional(code);
}

// A measure (cm, kg) below its bound, stored as a number; absent or "" is none.
Json measure(Fields& f, const char* name, double maxValue, const char* invalid) {
  Json v = f.amount(name, invalid);
  if (v.is_null()) return nullptr;
  double d = v.is_number() ? v.get<double>() : std::strtod(v.get<std::string>().c_str(), nullptr);
  if (d > maxValue) {
    f.fail(invalid);
    return nullptr;
  }
  return d;
}

// The checked archive of a save or an update, in the shape of the answer.
struct Archive {
  std::string name, idType, idCard, mobile, birthday, insuranceType;
  std::optional<std::int64_t> gender, maritalStatus;
  Json body = Json::object();  // the free texts, height and weight
};

// The birthday a resident ID number carries ("YYYY-MM-DD"; the old 15-digit card's year is 19xx).
std::string idCardBirthday(const std::string& s) {
  if (s.size() == 18) return s.substr(6, 4) + "-" + s.substr(10, 2) + "-" + s.substr(12, 2);
  return "19" + s.substr(6, 2) + "-" + s.substr(8, 2) + "-" + s.substr(10, 2);
}

// Reads and checks the archive fields of the body. The mobile number is required of the archive
// dialog's saves (mobileRequired); a registration may file an archive without one. The registration
// dialogs require the certificate number (idCardRequired); the archive dialog does not.
std::variant<Archive, Response> readArchive(const Json& body, bool mobileRequired,
                                            bool idCardRequired = false) {
  Fields f(body);
  Archive a;
  a.name = f.text("name", "请输入姓名", kNameBytes, "姓名过长");
  a.mobile = f.text("mobile", mobileRequired ? "请输入联系电话" : nullptr, kShortBytes, "联系电话格式不正确");
  a.idType = f.text("idType", nullptr, kShortBytes);
  // Any certificate's number up to the field's bound: a passport or a permit has its own length.
  a.idCard = f.text("idCard", idCardRequired ? "请输入身份证号" : nullptr, kShortBytes, "证件号码格式不正确");
  a.birthday = f.text("birthday", nullptr, kShortBytes, "出生日期格式不正确");
  a.insuranceType = f.text("insuranceType", nullptr, kShortBytes);
  a.gender = smallCode(f, body, "gender", 1, 2, "性别格式不正确");
  a.maritalStatus = smallCode(f, body, "maritalStatus", 0, 2, "婚否格式不正确");
  for (const char* t : kBodyTexts)
    a.body[t] = f.text(t, nullptr, std::string(t) == "address" ? kAddressBytes : Fields::kTextBytes);
  a.body["height"] = measure(f, "height", 300, "身高格式不正确");
  a.body["weight"] = measure(f, "weight", 500, "体重格式不正确");
  if (auto e = f.error()) return *e;
  // Spaces typed around a name would hide the archive from the prefix search.
  a.name.erase(0, a.name.find_first_not_of(' '));
  a.name.erase(a.name.find_last_not_of(' ') + 1);
  if (a.name.empty()) return badRequest("请输入姓名");
  if (!a.mobile.empty() && !validPhone(a.mobile)) return badRequest("联系电话格式不正确");
  // Only the resident ID card ("01", or no type) has a known form; a passport or permit number is
  // kept as typed.
  const bool residentCard = a.idType.empty() || a.idType == "01";
  if (!a.idCard.empty() && residentCard) {
    if (!validIdCard(a.idCard)) return badRequest("证件号码格式不正确");
    // The page fills the birthday from the number; a number whose date is no day of the calendar is
    // the number's fault, not the birthday's, and the message says so.
    if (!validDate(idCardBirthday(a.idCard))) return badRequest("身份证号" + a.idCard + "中的出生日期不正确");
    if (a.idType.empty()) a.idType = "01";
  }
  // One spelling of the letters (the check character, a passport's), so the number is found
  // whichever way it is typed.
  a.idCard = upper(a.idCard);
  // The initials of the name, for the searches by pinyin code (the doctor's queue, the cashier's
  // bills); kept in the body beside the other texts.
  a.body["pinyin"] = pinyinInitials(a.name);
  // A picker may send the birthday with a time of day; the archive keeps the day.
  if (a.birthday.size() == 19 && a.birthday[10] == ' ' && validTime(a.birthday.substr(11)))
    a.birthday.resize(10);
  if (!a.birthday.empty()) {
    if (!validDate(a.birthday)) return badRequest("出生日期格式不正确");
    if (a.birthday > localTimeAt(std::time(nullptr), "%Y-%m-%d")) return badRequest("出生日期不能晚于今天");
  }
  return a;
}

// The archive's coded fields against their sets of the medical dictionary: the certificate type
// (PSN_CERT_TYPE) and the insurance type (INSUTYPE), each when given.
std::optional<Response> codesRefused(svc::Db& db, const Archive& a) {
  if (!a.idType.empty() && !dictItem(db, "PSN_CERT_TYPE", a.idType, "medical"))
    return badRequest("证件类型不正确");
  if (!a.insuranceType.empty() && !dictItem(db, "INSUTYPE", a.insuranceType, "medical"))
    return badRequest("险种类型不正确");
  return std::nullopt;
}

// The last visit of the patient: the newest registration that was not cancelled, at the time the
// doctor received it, else at the time it was made (a registration still waiting). Null for none.
Json lastVisitTime(svc::Db& db, std::int64_t patientId) {
  auto q = db.query(
      R"sql(
SELECT coalesce(clinic_time, created_at) FROM registrations
 WHERE patient_id = ? AND status <> 3
 ORDER BY created_at DESC, id DESC LIMIT 1
)sql",
      {patientId});
  return q.next() ? Json(q.text(0)) : Json(nullptr);
}

}  // namespace

bool seesPatientIdCards(App& app, const Identity& who) {
  for (const char* page : kIdCardPages)
    if (app.mayOpen(who, page)) return true;
  return false;
}

Json patients::archiveOf(svc::Db& db, svc::Query& q, bool idCards) {
  Json body = Json::parse(q.text(12), nullptr, false);
  if (!body.is_object()) body = Json::object();
  Json a = {
      {"id", q.integer(0)},
      {"patientCode", q.text(1)},
      {"name", q.text(2)},
      {"gender", q.isNull(3) ? Json(nullptr) : Json(q.integer(3))},
      {"birthday", q.text(4)},
      {"idType", q.text(5)},
      {"idCard", idCards ? q.text(6) : maskedText(q.text(6))},
      {"mobile", q.text(7)},
      {"insuranceType", q.text(8)},
      {"maritalStatus", q.isNull(9) ? Json(nullptr) : Json(q.integer(9))},
      {"createdAt", q.text(10)},
      {"updatedAt", q.text(11)},
      {"lastVisitTime", lastVisitTime(db, q.integer(0))},
  };
  for (const char* t : kBodyTexts) a[t] = textOf(body, t);
  for (const char* m : {"height", "weight"})
    a[m] = body.contains(m) && body[m].is_number() ? body[m] : Json(nullptr);
  return a;
}

std::optional<Json> findArchive(App& app, const Identity& who, std::int64_t id, bool idCards) {
  auto q = app.store().db().query(
      std::string(kColumns) + "FROM patients WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) return std::nullopt;
  return patients::archiveOf(app.store().db(), q, idCards);
}

namespace {

// The next archive number: one counter for the whole server, so a number is never issued twice,
// whatever is deleted later.
std::string issuePatientCode(svc::Db& db) {
  db.run(
      R"sql(
INSERT INTO patient_serial (name, value) VALUES ('patient', 1)
    ON CONFLICT (name) DO UPDATE SET value = value + 1
)sql");
  auto q = db.query("SELECT value FROM patient_serial WHERE name = 'patient'");
  q.next();
  char code[24];
  std::snprintf(code, sizeof code, "DA%08lld", static_cast<long long>(q.integer(0)));
  return code;
}

void countKeys(svc::Db& db, const svc::Scope& scope, const std::set<std::string>& keys, std::int64_t delta) {
  for (const auto& k : keys)
    if (delta > 0)
      db.run(
          R"sql(
INSERT INTO patient_search_counts (merchant_id, store_id, key, n) VALUES (?, ?, ?, ?)
    ON CONFLICT (merchant_id, store_id, key) DO UPDATE SET n = n + excluded.n
)sql",
          {scope.merchantId, scope.storeId, k, delta});
    else
      db.run("UPDATE patient_search_counts SET n = n + ? WHERE merchant_id = ? AND store_id = ? AND key = ?",
             {delta, scope.merchantId, scope.storeId, k});
}

std::int64_t insertArchive(svc::Db& db, const svc::Scope& scope, const Archive& a,
                           const std::string& createdAt) {
  const std::string code = issuePatientCode(db);
  db.run(
      R"sql(
INSERT INTO patients (merchant_id, store_id, patient_code, name, gender, birthday, id_type, id_card,
                      mobile, mobile_reversed, insurance_type, marital_status, created_at, updated_at, body)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
)sql",
      {scope.merchantId, scope.storeId, code, a.name, a.gender ? svc::Value(*a.gender) : svc::Value(nullptr),
       a.birthday, a.idType, a.idCard, a.mobile, reversed(a.mobile), a.insuranceType,
       a.maritalStatus ? svc::Value(*a.maritalStatus) : svc::Value(nullptr), createdAt, createdAt,
       a.body.dump()});
  const std::int64_t id = db.lastInsertId();
  countKeys(db, scope, shortKeys(a.name, a.mobile, a.idCard, code), 1);
  return id;
}

Response patientInfo(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("患者编号错误");
  auto a = findArchive(app, who, *id, seesPatientIdCards(app, who));
  if (!a) return fail(404, "患者不存在");
  return ok(*a);
}

Response savePatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto read = readArchive(*body, true);
  if (auto* e = std::get_if<Response>(&read)) return *e;
  if (auto e = codesRefused(app.store().db(), std::get<Archive>(read))) return *e;
  std::int64_t id = 0;
  app.store().write(
      [&](svc::Db& db) { id = insertArchive(db, who.storeScope(), std::get<Archive>(read), nowText()); });
  return ok(*findArchive(app, who, id, seesPatientIdCards(app, who)), "建档成功");
}

// A change keeps what the body does not carry: the stored archive is the base the body overlays,
// and the merged archive passes the checks of a save. The archive number and creation time stay.
// Runs inside the caller's transaction; nullopt when done, else the refusal (nothing written).
std::optional<Response> changeArchive(App& app, svc::Db& db, const Identity& who, std::int64_t id,
                                      const Json& body, bool idCardRequired = false) {
  auto stored = findArchive(app, who, id, true);
  if (!stored) return fail(404, "患者不存在");
  Json merged = *stored;
  for (const auto& [k, v] : body.items())
    if (k != "id" && k != "patientCode" && k != "createdAt" && merged.contains(k)) merged[k] = v;
  // A screen that sees the number starred sends it back starred: the stored number stands.
  if (merged["idCard"] != (*stored)["idCard"] && merged["idCard"] == maskedText(textOf(*stored, "idCard")))
    merged["idCard"] = (*stored)["idCard"];
  auto read = readArchive(merged, !textOf(*stored, "mobile").empty(), idCardRequired);
  if (auto* e = std::get_if<Response>(&read)) return *e;
  if (auto e = codesRefused(app.store().db(), std::get<Archive>(read))) return *e;
  const Archive& a = std::get<Archive>(read);
  const std::string code = textOf(*stored, "patientCode");
  const auto was =
      shortKeys(textOf(*stored, "name"), textOf(*stored, "mobile"), textOf(*stored, "idCard"), code);
  const auto now = shortKeys(a.name, a.mobile, a.idCard, code);
  if (was != now) {
    countKeys(db, who.storeScope(), was, -1);
    countKeys(db, who.storeScope(), now, 1);
  }
  db.run(
      R"sql(
UPDATE patients
   SET name = ?, gender = ?, birthday = ?, id_type = ?, id_card = ?, mobile = ?, mobile_reversed = ?,
       insurance_type = ?, marital_status = ?, updated_at = ?, body = ?
 WHERE id = ? AND merchant_id = ? AND store_id = ?
)sql",
      {a.name, a.gender ? svc::Value(*a.gender) : svc::Value(nullptr), a.birthday, a.idType, a.idCard,
       a.mobile, reversed(a.mobile), a.insuranceType,
       a.maritalStatus ? svc::Value(*a.maritalStatus) : svc::Value(nullptr), nowText(), a.body.dump(), id,
       who.merchantId, who.storeId});
  return std::nullopt;
}

Response updatePatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id) return badRequest("请选择患者");
  std::optional<Response> refused;
  app.store().write([&](svc::Db& db) { refused = changeArchive(app, db, who, *id, *body); });
  return refused ? *refused : ok(nullptr, "修改成功");
}

}  // namespace

void patientsRoutes(App& app, svc::Router& r) {
  const std::string p = "/outpatient-api/v1/patient";
  route(r, app, "GET", p + "/list", Access::User, patients::patientList);
  route(r, app, "GET", p + "/page", Access::User, patients::patientPage);
  route(r, app, "POST", p + "/save", pages({"/register-m/patient"}), savePatient);
  route(r, app, "POST", p + "/update", pages({"/register-m/patient"}), updatePatient);
  route(r, app, "GET", p + "/:id", Access::User, patientInfo);
}

// A registration's patient: without an id a new archive (the registration dialogs ask no mobile
// number, so none is required here), with one the stored archive changed by the fields sent.
std::variant<std::int64_t, Response> fileArchive(App& app, svc::Db& db, const Identity& who,
                                                 const Json& patient, bool idCardRequired) {
  if (!patient.contains("id") || patient["id"].is_null() || patient["id"] == "") {
    auto read = readArchive(patient, false, idCardRequired);
    if (auto* e = std::get_if<Response>(&read)) return *e;
    if (auto e = codesRefused(db, std::get<Archive>(read))) return *e;
    return insertArchive(db, who.storeScope(), std::get<Archive>(read), nowText());
  }
  auto id = idOf(patient);
  if (!id) return badRequest("请选择患者");
  if (auto refused = changeArchive(app, db, who, *id, patient, idCardRequired)) return *refused;
  return *id;
}

void indexPatients(App& app) {
  // Every archive saved by this build is counted and has its initials: only a database of an
  // earlier build, which has archives and no counts, needs the pass.
  {
    auto q = app.store().db().query(
        "SELECT EXISTS (SELECT 1 FROM patient_search_counts) OR NOT EXISTS (SELECT 1 FROM patients)");
    if (q.next() && q.integer(0) == 1) return;
  }
  std::map<std::tuple<std::int64_t, std::int64_t, std::string>, std::int64_t> counts;
  std::vector<std::pair<std::int64_t, std::string>> pinyin;
  {
    auto q = app.store().db().query(
        R"sql(
SELECT id, merchant_id, store_id, name, mobile, id_card, patient_code, json_type(body, '$.pinyin') IS NULL
  FROM patients
)sql");
    while (q.next()) {
      for (auto& k : shortKeys(q.text(3), q.text(4), q.text(5), q.text(6)))
        ++counts[{q.integer(1), q.integer(2), k}];
      if (q.integer(7) == 1) pinyin.emplace_back(q.integer(0), pinyinInitials(q.text(3)));
    }
  }
  app.store().write([&](svc::Db& db) {
    for (const auto& [key, n] : counts)
      db.run("INSERT INTO patient_search_counts (merchant_id, store_id, key, n) VALUES (?, ?, ?, ?)",
             {std::get<0>(key), std::get<1>(key), std::get<2>(key), n});
    for (const auto& [id, initials] : pinyin)
      db.run("UPDATE patients SET body = json_set(body, '$.pinyin', ?) WHERE id = ?", {initials, id});
  });
}

void seedPatients(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
                  const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "patients.json");
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object() || !seed["patients"].is_array())
    throw std::runtime_error("seed file patients.json is missing or not valid JSON");
  const std::time_t now = std::time(nullptr);
  for (const auto& row : seed["patients"]) {
    auto read = readArchive(row, false);
    if (auto* e = std::get_if<Response>(&read))
      throw std::runtime_error("patients.json: " + textOf(row, "name") + ": " + e->body);
    // Spread over the last weeks, so the date range of the patient list has something to cut.
    const std::int64_t daysAgo = row.value("createdDaysAgo", 0);
    const std::string createdAt =
        localTimeAt(now - static_cast<std::time_t>(daysAgo * kDaySeconds), "%Y-%m-%d %H:%M:%S");
    insertArchive(db, {merchantId, storeIds.at(row.value("store", "clinic"))}, std::get<Archive>(read),
                  createdAt);
  }
}

void fillPatients(App& app, std::int64_t n) {
  static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                         "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
                                         "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹"};
  static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                      "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
                                      "刚", "桂", "英", "华", "玉", "兰", "文", "建", "国", "云",
                                      "飞", "红", "海", "波", "鹏", "辉", "琳", "晨", "宇", "欣"};
  std::int64_t storeId = 0;
  {
    auto q = app.store().db().query("SELECT min(id) FROM docs WHERE kind = 'store' AND merchant_id = 1");
    if (q.next() && !q.isNull(0)) storeId = q.integer(0);
  }
  if (storeId == 0) throw std::runtime_error("no institution to file the patients under");
  const std::int64_t batch = 5000;
  // Created over the last three years.
  constexpr std::int64_t kFillDays = 3LL * 365;
  const std::time_t now = std::time(nullptr);
  for (std::int64_t done = 0; done < n; done += batch) {
    app.store().write([&](svc::Db& db) {
      for (std::int64_t i = done; i < std::min(n, done + batch); ++i) {
        Archive a;
        a.name = std::string(surnames[i % 30]) + given[(i / 30) % 40] + given[(i / 1200) % 40];
        a.gender = i % 2 + 1;
        const int year = 1940 + static_cast<int>(i % 80);
        char birthday[16], idCard[32];
        std::snprintf(birthday, sizeof birthday, "%04d-%02d-%02d", year, static_cast<int>(i % 12) + 1,
                      static_cast<int>(i % 28) + 1);
        a.birthday = birthday;
        std::snprintf(idCard, sizeof idCard, "330106%04d%02d%02d%03d%d", year, static_cast<int>(i % 12) + 1,
                      static_cast<int>(i % 28) + 1, static_cast<int>(i % 1000), static_cast<int>(i % 10));
        if (i % 5 != 0) {
          a.idCard = idCard;
          a.idType = "01";
        }
        a.mobile = "13" + std::to_string(100000000 + (i * 7919) % 900000000);
        a.insuranceType = i % 3 == 0 ? "310" : (i % 3 == 1 ? "390" : "");
        a.body = {{"address", "杭州市西湖区文一路" + std::to_string(i % 500 + 1) + "号"}};
        insertArchive(db, {1, storeId}, a,
                      localTimeAt(now - static_cast<std::time_t>((n - i) % kFillDays * kDaySeconds),
                                  "%Y-%m-%d %H:%M:%S"));
      }
    });
  }
}

}  // namespace business

// Demo data, read from the JSON files of the seed folder on the first start.
#include <fstream>
#include <map>
#include <stdexcept>

#include "catalogue/catalogue.h"
#include "common/crypto.h"
#include "drg/drg.h"
#include "front-desk/front_desk.h"
#include "helpers.h"
#include "inpatient/inpatient.h"
#include "insurance/insurance.h"
#include "orders/orders.h"
#include "pharmacy/pharmacy.h"
#include "records/records.h"
#include "stock/codetrust.h"
#include "stock/purchasing.h"
#include "ward/ward.h"

namespace business {

namespace {

// Both failures throw with the path. Parsing itself does not throw, so the discarded value has to
// be tested before it is returned.
Json readJson(const std::filesystem::path& p) {
  std::ifstream in(p);
  if (!in) throw std::runtime_error("missing seed file " + p.string());
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("seed file is not valid JSON: " + p.string());
  return j;
}

}  // namespace

// The users table decides whether to seed. All rows go in through one write, so a seeder that
// throws leaves no users behind and the next start tries again from the beginning. Inside the
// write the order matters: ids collected in storeIds, orgIds and deptIds are looked up by later
// steps.
void App::seedIfEmpty() {
  {
    // The braces end the query before the write transaction below begins.
    auto q = store_.db().query("SELECT count(*) FROM users");
    if (q.next() && q.integer(0) > 0) return;
  }
  // Read before the transaction, so a missing or malformed file among these four stops the seeding
  // before a row is written.
  Json org = readJson(config_.seedDir / "merchant.json");
  Json menu = readJson(config_.seedDir / "menu.json");
  Json dicts = readJson(config_.seedDir / "dicts.json");
  Json clinical = readJson(config_.seedDir / "clinical.json");

  // Hash outside the transaction: it is the slow part.
  std::vector<std::string> hashes;
  // Kept in the order of org["users"]; the insert loop below takes them by position.
  for (const auto& u : org["users"]) hashes.push_back(svc::hashPassword(u["password"].get<std::string>()));

  store_.write([&](svc::Db& db) {
    const std::int64_t merchantId = org["merchant"].value("id", 1);
    std::map<std::string, std::int64_t> storeIds;
    std::map<std::string, std::int64_t> deptIds;  // "storeKey/departmentCode"
    db.run("INSERT INTO merchants (id, body) VALUES (?, ?)", {merchantId, org["merchant"].dump()});
    // Taken by value: the key is erased from the copy alone, and org["stores"] still has it when
    // it is passed to seedStores.
    for (auto s : org["stores"]) {
      std::string key = s["key"];
      s.erase("key");
      s["merchantId"] = merchantId;
      storeIds[key] = docs_.insert(db, "store", {merchantId, 0}, s);
    }
    // The organisation tree, parents listed before their children; departments name their node.
    std::map<std::string, std::int64_t> orgIds;
    for (auto n : org.value("organisation", Json::array())) {
      std::string key = n["key"];
      std::string parent = n.value("parent", "");
      n.erase("key");
      n.erase("parent");
      // The parent's id is stored as text, "0" for a root. at() throws when a parent is listed
      // after its child, which fails the whole seeding.
      n["parentId"] = parent.empty() ? std::string("0") : std::to_string(orgIds.at(parent));
      n["merchantId"] = merchantId;
      orgIds[key] = docs_.insert(db, "org", {merchantId, 0}, n);
    }
    for (auto d : org["departments"]) {
      std::string key = d["store"];
      d.erase("store");
      // The node is optional, but a named one must be in the organisation list, or at() throws.
      // The seed's own key is replaced by the id.
      if (d.contains("org")) {
        d["merchantOrgId"] = orgIds.at(d["org"].get<std::string>());
        d.erase("org");
      }
      std::int64_t storeId = storeIds.at(key);
      d["merchantStoreId"] = storeId;
      // The key joins store and department code, since two stores may use the same code. The
      // users' store links below build the same text to find the id.
      deptIds[key + "/" + d.value("departmentCode", "")] =
          docs_.insert(db, "department", {merchantId, storeId}, d);
    }
    // Steps through hashes in time with the users, so neither loop may skip a user.
    std::size_t i = 0;
    for (const auto& u : org["users"]) {
      // The fields set here overwrite the same names in the seed's profile.
      Json profile = u.value("profile", Json::object());
      profile["userName"] = u.value("realName", "");
      profile["mobile"] = u["mobile"];
      profile["adminSign"] = u["role"] == "admin" ? 1 : 0;
      // pwd_reset_time stays NULL for a user marked initialPassword; the others get one fixed
      // time.
      db.run(
          "INSERT INTO users (merchant_id, username, mobile, password_hash, pwd_reset_time, role, nick_name, "
          "real_name, his_code, chs_code, profile) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {merchantId, u["username"].get<std::string>(), u["mobile"].get<std::string>(), hashes[i++],
           u.value("initialPassword", false) ? svc::Value(nullptr)
                                             : svc::Value(std::string("2026-01-05 09:00:00")),
           u["role"].get<std::string>(), u.value("nickName", ""), u.value("realName", ""),
           u.value("hisCode", ""), u.value("chsCode", ""), profile.dump()});
      // Read straight after the insert, before another insert on this connection changes it.
      std::int64_t userId = db.lastInsertId();
      for (const auto& m : u["stores"]) {
        std::string key = m["store"];
        std::string dept = m.value("dept", "");
        std::string deptKey = key;
        deptKey.append("/").append(dept);
        // A department that is not found leaves dept_id NULL, while an unknown store key throws
        // from at().
        auto it = deptIds.find(deptKey);
        db.run(
            "INSERT INTO user_stores (user_id, store_id, dept_id) VALUES (?, ?, ?)",
            {userId, storeIds.at(key), it == deptIds.end() ? svc::Value(nullptr) : svc::Value(it->second)});
      }
    }
    // The pair gives merchant and store; 0 stands where a record belongs to no single store.
    for (const auto& p : org.value("providers", Json::array()))
      docs_.insert(db, "provider", {merchantId, 0}, p);
    for (const auto& m : org.value("manufacturers", Json::array()))
      docs_.insert(db, "manufacturer", {merchantId, 0}, m);
    for (auto s : org.value("outpatientSettings", Json::array())) {
      std::int64_t storeId = storeIds.at(s["store"].get<std::string>());
      s.erase("store");
      docs_.insert(db, "outpatientSetting", {merchantId, storeId}, s);
    }

    // These seeders need the merchant row and the filled id maps, so they come after the loops
    // above.
    seedStores(docs_, db, config_.seedDir, merchantId, storeIds, org["stores"]);
    seedChs(docs_, db, config_.seedDir);
    seedServices(docs_, db, config_.seedDir, merchantId, storeIds, deptIds);
    seedPatients(db, config_.seedDir, merchantId, storeIds);
    db.run("INSERT INTO trees (name, body) VALUES ('menu', ?)", {menu["menu"].dump()});
    db.run("INSERT INTO trees (name, body) VALUES ('roles', ?)", {menu["roles"].dump()});
    db.run("INSERT INTO trees (name, body) VALUES ('images', ?)", {menu["images"].dump()});

    for (const char* family : {"general", "medical"}) {
      for (const auto& [code, list] : dicts[family].items()) {
        for (const auto& item : list) {
          // The value is stored as text, so this flag is what tells a JSON 1 from a JSON "1"
          // afterwards.
          bool numeric = item["value"].is_number_integer();
          db.run("INSERT INTO dict_items (family, code, value, text, numeric) VALUES (?, ?, ?, ?, ?)",
                 {std::string(family), code, svc::asText(item["value"]), item["text"].get<std::string>(),
                  static_cast<std::int64_t>(numeric)});
        }
      }
    }
    // Clinical lists go in under {0, 0}, tied to neither merchant nor store. Code, name and pinyin
    // are joined into one keywords text; an absent part adds only its space.
    for (const char* kind : {"disease", "tcmDiagnosis", "tcmSyndrome", "diseaseDirectory"}) {
      for (auto row : clinical[kind]) {
        row["keywords"] = row.value("code", "") + " " + row.value("name", "") + " " + row.value("pinyin", "");
        docs_.insert(db, kind, {0, 0}, row);
      }
    }
    // Each of these is kept whole as one row. trees.name is the primary key, so a name may not
    // repeat one used above.
    for (const char* name : {"acupoint", "examinePart", "medicalRecord", "projectClassList"}) {
      db.run("INSERT INTO trees (name, body) VALUES (?, ?)", {std::string(name), clinical[name].dump()});
    }
    // The demo drug records, after the class tree that names their classes. Every institution of
    // drugStores keeps the whole list; its drug codes are the listed ones (YP1001...) moved up by
    // its codeOffset, and the ids follow drugStores and then the list, so stock can be seeded for
    // them by code or by position.
    Json goods = readJson(config_.seedDir / "goods.json");
    for (const auto& place : goods["drugStores"]) {
      const std::int64_t storeId = storeIds.at(place["store"].get<std::string>());
      const std::int64_t offset = place["codeOffset"];
      for (const auto& drug : goods["drugs"]) {
        std::string code = drug["projectCode"];
        // Keeps the two-letter prefix and shifts the number: "YP1001" with an offset of 1000
        // becomes "YP2001". Offsets must lie far enough apart that the ranges of two institutions
        // do not overlap if their codes are to differ. stoll throws when no number follows the
        // prefix.
        code = code.substr(0, 2) + std::to_string(std::stoll(code.substr(2)) + offset);
        seedGoodsRecord(*this, db, merchantId, storeId, code, drug);
      }
    }
    // Runs after the drug loop because inventory_batch rows refer to goods rows.
    seedStock(docs_, db, config_.seedDir, merchantId, storeIds);
    codetrust::seed(docs_, db, config_.seedDir, merchantId, storeIds);
    purchasing::seedPurchaseOrders(docs_, db, config_.seedDir, merchantId, storeIds);
    seedInpatient(db, config_.seedDir, merchantId, storeIds, deptIds);
    seedStations(db, config_.seedDir, merchantId, storeIds);
    seedOrders(*this, db, config_.seedDir, merchantId, storeIds);
    seedPharmacyStation(*this, db, config_.seedDir, merchantId, storeIds);
    seedRecords(db, config_.seedDir, merchantId, storeIds);
    seedEmr(db, config_.seedDir, merchantId, storeIds);
    seedDrgCases(db, config_.seedDir, merchantId, storeIds);
  });
}

// Adds n generated suppliers to merchant 1 in separate transactions of at most 5000 rows, so a
// failure keeps the batches already committed. With n = 12000 the writes cover 0 to 4999, 5000 to
// 9999 and 10000 to 11999; n of zero or less writes nothing. A second call starts again at index 0
// and repeats the same names.
void App::fillProviders(std::int64_t n) {
  static const char* kinds[] = {"药品供应商", "器械供应商", "耗材供应商"};
  const std::int64_t batch = 5000;
  for (std::int64_t done = 0; done < n; done += batch) {
    store_.write([&](svc::Db& db) {
      for (std::int64_t i = done; i < std::min(n, done + batch); ++i) {
        // Values derive from the overall index, so numbering runs on across batches: i = 5000
        // gives supplier 5001. The bases and remainders fix the widths: the mobile's last part
        // runs from 10000000 to 99999998, always eight digits, and the phone's from 1000 to 9999.
        docs_.insert(db, "provider", {1, 0},
                     Json{{"providerName", "测试供应商" + std::to_string(i + 1) + "有限公司"},
                          {"type", kinds[i % 3]},
                          {"contact", "联系人" + std::to_string(i % 100)},
                          {"mobile", "139" + std::to_string(10000000 + i % 89999999)},
                          {"phone", "0571-8800" + std::to_string(1000 + i % 9000)},
                          {"bankName", "中国工商银行"},
                          {"accountBank", "杭州分行"},
                          {"bankCard", "6222" + std::to_string(100000000000LL + i)}});
      }
    });
  }
}

}  // namespace business

// The one fixture of the business server's tests: the real server binary on a free loopback port
// over a fresh data folder, driven through the shared test client as the web client drives it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto.h"
#include "common/store.h"
#include "test_client.h"

namespace bustest {

using nlohmann::json;
using Headers = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// The server the tests drive: the one TORVANEL_BUSINESS_BINARY names (the sanitizer suite runs
// these tests against its instrumented server), or this build's, one folder above the tests. Found
// at run time, not named by the build, so that the tests' objects hold no path of the checkout and
// a compiler cache serves them to another clone.
inline const std::string kBinary = [] {
  const char* other = std::getenv("TORVANEL_BUSINESS_BINARY");
  if (other && *other) return std::string(other);
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "torvanel-business").string();
}();
// The seeded staff's password.
inline const std::string kPassword = "Torvanel@2026";

// The data folder the server leaves after its first start on an empty one (the schema and the demo
// data). Seeding is most of a start's work, several times more under the sanitizers, and ctest runs
// every test in a process of its own, so the folder is made once per server binary and shared by
// all of them: it lives beside the tests under a name made of the binary's path, size and time, the
// first process that needs it makes it under a lock, and afterwards it is only read (each test
// starts on a copy). Folders of other binaries left for a day are removed when one is made.
inline const fs::path& seededFolder() {
  static const fs::path folder = [] {
    const fs::path binary = fs::absolute(kBinary);
    const fs::path tests = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string identity = binary.string() + '|' + std::to_string(fs::file_size(binary)) + '|' +
                                 std::to_string(fs::last_write_time(binary).time_since_epoch().count());
    const std::string name = "seeded-" + svc::sha256Hex(identity).substr(0, 16);
    const fs::path path = tests / name, ready = tests / (name + ".ready");
    const int lock = ::open((tests / (name + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + name);
    if (!fs::exists(ready)) {
      std::error_code ignored;
      const auto stale = fs::file_time_type::clock::now() - std::chrono::hours(24);
      for (const auto& entry : fs::directory_iterator(tests, ignored))
        if (entry.path().filename().string().rfind("seeded-", 0) == 0 &&
            entry.path().filename().string().rfind(name, 0) != 0 && entry.last_write_time(ignored) < stale)
          fs::remove_all(entry.path(), ignored);
      fs::remove_all(path, ignored);
      fs::create_directories(path);
      {
        svctest::ServerProcess seeding(
            kBinary, {"--listen", "127.0.0.1:0", "--data", path.string(), "--test-hooks", "--quiet"});
      }
      std::ofstream(ready) << identity << '\n';
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return path;
  }();
  return folder;
}

class BusinessServer : public ::testing::Test {
 protected:
  void SetUp() override {
    useSeededFolder("business-test-");
    start();
  }
  // A new data folder for this test, holding what the server seeds on its first start.
  void useSeededFolder(const std::string& prefix) {
    dir_ = fs::temp_directory_path() / (prefix + svc::randomHex(6));
    fs::copy(seededFolder(), dir_, fs::copy_options::recursive);
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }
  // (Re)starts the server on the same data folder.
  void start(std::vector<std::string> extra = {}) {
    // --test-hooks: the clock route and the captcha outbox that captchaCode() reads.
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data", dir_.string(), "--test-hooks"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<svctest::ServerProcess>(kBinary, args);
  }

  svctest::HttpResult getRaw(const std::string& target, const Headers& h = {}) {
    return svctest::http(server_->port(), "GET", target, "", h);
  }
  json get(const std::string& target, const Headers& h = {}) { return getRaw(target, h).json(); }
  json post(const std::string& target, const json& body, const Headers& h = {}) {
    return postRaw(target, body.dump(), h);
  }
  json postRaw(const std::string& target, const std::string& body, const Headers& h = {}) {
    return svctest::http(server_->port(), "POST", target, body, h).json();
  }

  // Logs in with the password (no captcha code: the first try of a user needs none).
  json login(const std::string& user, const std::string& password = kPassword) {
    std::string uuid = get("/auth-api/v1/auth/captcha/easy")["result"]["uuid"];
    json body = {{"username", user}, {"password", *svc::aesEcbEncryptBase64(password, uuid)}, {"uuid", uuid}};
    return post("/auth-api/v1/auth/login", body);
  }
  // The code on a captcha's picture, as a person reads it (from the outbox of --test-hooks).
  std::string captchaCode(const std::string& uuid) {
    std::ifstream in(dir_ / "captcha-outbox.txt");
    std::string line;
    while (std::getline(in, line))
      if (line.size() > uuid.size() && line.compare(0, uuid.size() + 1, uuid + "\t") == 0)
        return line.substr(uuid.size() + 1);
    return "";
  }
  static Headers auth(const json& loginUser) {
    return {{"Authorization",
             loginUser["tokenPrefix"].get<std::string>() + " " + loginUser["token"].get<std::string>()}};
  }
  // The headers of a logged-in seeded user, optionally in one of their institutions.
  Headers as(const std::string& user, const std::string& store = "") {
    Headers h = auth(login(user)["result"]);
    if (!store.empty()) h["Store-Id"] = store;
    return h;
  }

  // The first cell of a query on the server's database, read beside it as an operator would.
  std::string sqlite(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    svc::Store store((dir_ / "business.db").string(), {});
    auto q = store.db().query(sql, args);
    return q.next() ? q.text(0) : "";
  }
  // The first cell of a query as a number.
  std::int64_t number(const std::string& sql, const std::vector<svc::Value>& args = {}) {
    return std::stoll(sqlite(sql, args));
  }
  // The stay of a patient, by ID card number.
  std::int64_t stayOf(const std::string& idCard) {
    return number("SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = ?",
                  {idCard});
  }
  // A stock batch's id, by its batch number.
  std::int64_t batch(const std::string& batchNo) {
    return number("SELECT id FROM inventory_batch WHERE batch_no = ?", {batchNo});
  }
  std::int64_t userId(const std::string& username) {
    std::string id = sqlite("SELECT id FROM users WHERE username = ?", {username});
    return id.empty() ? 0 : std::stoll(id);
  }

  // A second merchant beside the seeded one, as the platform's onboarding would leave it: its
  // administrator (the seeded staff's password) with no institution yet, written beside the server.
  void addMerchant(std::int64_t merchantId, const std::string& username, const std::string& mobile) {
    svc::Store store((dir_ / "business.db").string(), {});
    const std::string hash = svc::hashPassword(kPassword);
    store.write([&](svc::Db& db) {
      db.run(
          "INSERT INTO users (merchant_id, username, mobile, password_hash, pwd_reset_time, role, real_name, "
          "profile) VALUES (?, ?, ?, ?, '2026-01-05 09:00:00', 'admin', ?, ?)",
          {merchantId, username, mobile, hash, username,
           json{{"userName", username}, {"mobile", mobile}, {"jobName", "管理员"}, {"adminSign", 1}}.dump()});
    });
  }

  // The institution's traceability link (外网, to the platform enterprise refEntId), submitted by
  // the administrator and approved by the server's review tool, as the platform would.
  void linkPlatform(const std::string& store, const std::string& refEntId) {
    json r = post("/dict-api/v1/codeTrustConfig/submitAudit",
                  {{"merchantStoreId", std::stoll(store)}, {"deployType", 2}, {"refEntId", refEntId}},
                  as("admin"));
    ASSERT_EQ(r["code"], 200) << r.dump();
    ASSERT_EQ(
        svctest::runCommand(kBinary, {"--data", dir_.string(), "--review", "codetrust", store, "approve"}),
        0);
  }

  fs::path dir_;
  std::unique_ptr<svctest::ServerProcess> server_;
};

// The rows' per-day buckets against the rows themselves: the same counts and sums, bucket by
// bucket, in both directions: the count of buckets that differ (0 when they agree).
inline const char* const kDispenseBucketDrift =
    "SELECT count(*) FROM (SELECT * FROM (SELECT merchant_id, store_id, '1', substr(created_at, 1, 10), "
    "status, upload_status, pharmacy_id, goods_id, count(*), sum(base_quantity), sum(amount) FROM "
    "dispense_details GROUP BY 1, 2, 4, 5, 6, 7, 8 UNION ALL SELECT merchant_id, store_id, '2', "
    "substr(created_at, 1, 10), status, upload_status, pharmacy_id, goods_id, count(*), sum(base_quantity), "
    "sum(amount) FROM inpatient_dispense_details GROUP BY 1, 2, 4, 5, 6, 7, 8) EXCEPT SELECT * FROM "
    "dispense_day_totals UNION ALL SELECT * FROM (SELECT * FROM dispense_day_totals EXCEPT SELECT * FROM "
    "(SELECT merchant_id, store_id, '1', substr(created_at, 1, 10), status, upload_status, pharmacy_id, "
    "goods_id, count(*), sum(base_quantity), sum(amount) FROM dispense_details GROUP BY 1, 2, 4, 5, 6, 7, 8 "
    "UNION ALL SELECT merchant_id, store_id, '2', substr(created_at, 1, 10), status, upload_status, "
    "pharmacy_id, goods_id, count(*), sum(base_quantity), sum(amount) FROM inpatient_dispense_details GROUP "
    "BY 1, 2, 4, 5, 6, 7, 8)))";

}  // namespace bustest

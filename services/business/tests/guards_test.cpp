// Who may write the administration records, what a stored record may hold, who reads personal data,
// and what an upload may be: over real HTTP against the server binary, as a logged-in clinic user
// with a hostile client would try it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kMerchant = "/merchant-api/v1/merchant";
const std::string kService = "/goods-api/v1/medical/service";

class Guards : public bustest::BusinessServer {
 protected:
  std::string docsText() { return sqlite("SELECT group_concat(id || kind || body) FROM docs"); }
  // The server still answers, and the administrator and a clinic member can still log in and read.
  void expectStillServing(const std::string& why) {
    EXPECT_EQ(get("/health")["code"], 200) << why;
    for (const char* user : {"admin", "sunhm", "lixm"}) {
      json l = login(user);
      ASSERT_EQ(l["code"], 200) << why << " " << user << " " << l.dump();
    }
    Headers admin = as("admin");
    for (const std::string& path : {kMerchant + "/department/page", kMerchant + "/store/page",
                                    kMerchant + "/user/page", kMerchant + "/store/dept/search",
                                    kService + "/page", std::string("/merchant-api/v1/provider/page")})
      EXPECT_EQ(get(path, admin)["code"], 200) << why << " " << path;
  }
  std::int64_t firstId(const std::string& listPath, const Headers& h) {
    json rows = get(listPath, h)["result"]["list"];
    return rows.empty() ? 0 : rows[0]["id"].get<std::int64_t>();
  }
  json upload(const Headers& who, const std::string& folder, const std::string& name,
              const std::string& data) {
    std::string body = "--b\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\n" + folder +
                       "\r\n--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                       "\"\r\nContent-Type: image/png\r\n\r\n" + data + "\r\n--b--\r\n";
    Headers h = who;
    h["Content-Type"] = "multipart/form-data; boundary=b";
    return postRaw("/upload/monofile", body, h);
  }
  // The path and query of a link the server answered.
  std::string pathOf(const std::string& url) { return url.substr(url.find("/upload/files/")); }
};

// Suppliers, manufacturers and the service catalogue are administration screens like the rest:
// a nurse's token writes none of them, the administrator's reaches the handler.
TEST_F(Guards, AdministrationWritesAreTheAdministratorsOnly) {
  Headers admin = as("admin"), nurse = as("lixm");
  const std::int64_t provider = firstId("/merchant-api/v1/provider/page", admin);
  const std::string providerId = std::to_string(provider);
  struct Write {
    std::string path;
    json body;
  } writes[] = {
      {"/merchant-api/v1/provider/save",
       {{"providerName", "新供货商"}, {"type", "药品供应商"}, {"contact", "赵"}, {"mobile", "13900000001"}}},
      {"/merchant-api/v1/provider/update",
       {{"id", provider}, {"providerName", "改名"}, {"type", "x"}, {"contact", "x"}, {"mobile", "1"}}},
      {"/merchant-api/v1/provider/delete?id=" + providerId, json::object()},
      {"/merchant-api/v1/manufacturer/save", {{"enterpriseName", "新企业"}}},
      {"/merchant-api/v1/manufacturer/update", {{"id", 1}, {"legalPerson", "x"}}},
      {kService + "/save", {{"category", 4}, {"projectName", "护理费"}, {"price", "10"}}},
      {kService + "/update", {{"id", 1}, {"category", 4}, {"projectName", "x"}}},
      {kService + "/delete", {{"id", 1}}},
      {kService + "/codeMatching", {{"id", 1}, {"chsCode", "X"}}},
  };
  const std::string before = docsText();
  for (const auto& w : writes) {
    json answer = post(w.path, w.body, nurse);
    EXPECT_EQ(answer["code"], 403) << w.path;
    // The catalogue's writes open with the grant of its pages, the rest with the administrator's.
    EXPECT_EQ(answer["message"], w.path.rfind(kService, 0) == 0 ? "无权操作" : "仅管理员可操作") << w.path;
  }
  EXPECT_EQ(docsText(), before);
  for (const auto& w : writes) EXPECT_NE(post(w.path, w.body, admin)["code"], 403) << w.path;
  // Reading stays every user's: the purchase and billing screens pick from these lists.
  for (const std::string& path : {std::string("/merchant-api/v1/provider/page"),
                                  std::string("/merchant-api/v1/manufacturer/page"), kService + "/page"})
    EXPECT_EQ(get(path, nurse)["code"], 200) << path;
}

// Each bad field is refused with its message, nothing of it is stored, and every later read and
// log-in still works.
TEST_F(Guards, HostileFieldsAreRefusedAndNeverBreakLaterReads) {
  Headers admin = as("admin");
  const std::string store = sqlite("SELECT id FROM docs WHERE kind = 'store' ORDER BY id LIMIT 1");
  const std::int64_t storeId = std::stoll(store);
  const std::int64_t dept = firstId(kMerchant + "/department/page?merchantStoreId=" + store, admin);
  const std::int64_t nurse = userId("lixm");
  json dep = {
      {"id", dept}, {"merchantStoreId", storeId}, {"departmentCode", "NK"}, {"departmentName", "内科"}};
  auto with = [](json body, const char* field, json value) {
    body[field] = std::move(value);
    return body;
  };
  json service = {
      {"category", 4},     {"projectName", "护理费"}, {"financeType", "0303"},   {"projectType", "030301"},
      {"priceUnit", "次"}, {"costPriceUnit", "次"},   {"projectOwnership", "1"}, {"status", 1}};
  const std::string longText(5000, 'x');
  struct Case {
    std::string path;
    json body;
    std::string message;
  } cases[] = {
      {kMerchant + "/department/update", with(dep, "departmentName", json::array({"内科"})), "参数类型错误"},
      {kMerchant + "/department/update", with(dep, "departmentName", longText), "内容过长"},
      {kMerchant + "/department/update", with(dep, "departmentCode", json::array({1})), "参数类型错误"},
      {kMerchant + "/department/update", with(dep, "introduction", json::object()), "参数类型错误"},
      {kMerchant + "/department/create", with(with(dep, "departmentCode", "X9"), "departmentName", 1.5),
       "参数类型错误"},
      {kMerchant + "/store/update", {{"id", storeId}, {"organizationName", json::object()}}, "参数类型错误"},
      {kMerchant + "/store/update", {{"id", storeId}, {"contactName", true}}, "参数类型错误"},
      {kMerchant + "/user/update", {{"id", nurse}, {"jobName", 7}}, "参数类型错误"},
      {kMerchant + "/user/update", {{"id", nurse}, {"jobTitle", json::array()}}, "参数类型错误"},
      {kMerchant + "/user/update", {{"id", nurse}, {"address", longText}}, "内容过长"},
      {kMerchant + "/user/create",
       {{"userName", "新人"}, {"mobile", "13911112222"}, {"jobName", 3}},
       "参数类型错误"},
      {kMerchant + "/user/create",
       {{"userName", "新人"}, {"mobile", "13911112222"}, {"idCard", false}},
       "参数类型错误"},
      {"/merchant-api/v1/provider/save",
       {{"providerName", json::object()}, {"type", "x"}, {"contact", "x"}, {"mobile", "1"}},
       "参数类型错误"},
      {"/merchant-api/v1/manufacturer/save", {{"enterpriseName", "企业"}, {"licence", 12.5}}, "参数类型错误"},
      // Amounts: not finite, negative, beyond range, or not in plain decimal form.
      {kService + "/save", with(service, "price", "-1"), "价格格式错误"},
      {kService + "/save", with(service, "price", "nan"), "价格格式错误"},
      {kService + "/save", with(service, "costPrice", "inf"), "价格格式错误"},
      {kService + "/save", with(service, "price", "1e999"), "价格格式错误"},
      {kService + "/save", with(service, "price", "0x10"), "价格格式错误"},
      {kService + "/save", with(service, "price", " 5"), "价格格式错误"},
      {kService + "/save", with(service, "price", "5."), "价格格式错误"},
      {kService + "/save", with(service, "firstLevelPrice", -0.01), "价格格式错误"},
      {kService + "/save", with(service, "price", 1e12), "价格格式错误"},
      {kService + "/save", with(service, "sellingPrice", json::array({1})), "价格格式错误"},
      {kService + "/save", with(service, "detailsList", json::array({{{"price", "-3"}}})), "价格格式错误"},
      {kService + "/save", with(service, "projectAlias", 99.5), "参数类型错误"},
      {kService + "/save", with(service, "projectName", std::string("a\0b", 3) + longText), "内容过长"},
      {"/chs-api/v1/chs/settlement/save",
       {{"chargeId", "1"}, {"setlId", "S1"}, {"status", 1}, {"medfeeSumamt", "-12.5"}},
       "金额格式错误"},
      {"/chs-api/v1/chs/settlement/save",
       {{"chargeId", "1"}, {"setlId", "S1"}, {"status", 1}, {"psnCashPay", "1e3"}},
       "金额格式错误"},
      // An amount that is sent is one: empty is not.
      {"/chs-api/v1/chs/settlement/save",
       {{"chargeId", "1"}, {"setlId", "S1"}, {"status", 1}, {"medfeeSumamt", ""}},
       "金额格式错误"},
      {"/chs-api/v1/chs/settlement/save",
       {{"chargeId", "1"}, {"setlId", "S1"}, {"status", 2}, {"balc", nullptr}},
       "金额格式错误"},
      // The setting names its institution; it is never defaulted to the current one.
      {kMerchant + "/outpatient/setting/update",
       {{"merchantStoreId", "abc"}, {"prescriptionLockInventory", 1}},
       "无权访问该机构"},
      {kMerchant + "/outpatient/setting/update",
       {{"merchantStoreId", true}, {"prescriptionLockInventory", 1}},
       "无权访问该机构"},
      {kMerchant + "/outpatient/setting/update",
       {{"merchantStoreId", ""}, {"prescriptionLockInventory", 1}},
       "无权访问该机构"},
  };
  const std::string docsBefore = docsText();
  const std::string usersBefore = sqlite("SELECT group_concat(id || profile) FROM users");
  for (const auto& c : cases) {
    json answer = post(c.path, c.body, admin);
    EXPECT_NE(answer["code"], 200) << c.path << " " << c.body.dump().substr(0, 200);
    EXPECT_EQ(answer["message"], c.message) << c.path << " " << c.body.dump().substr(0, 200);
  }
  EXPECT_EQ(docsText(), docsBefore);
  EXPECT_EQ(sqlite("SELECT group_concat(id || profile) FROM users"), usersBefore);
  expectStillServing("after the refused writes");

  // What is accepted is stored as the type the reads expect: digits become text, null becomes "".
  ASSERT_EQ(post(kMerchant + "/user/update", {{"id", nurse}, {"jobTitle", nullptr}, {"address", "a\tb\nc"}},
                 admin)["code"],
            200);
  ASSERT_EQ(post(kMerchant + "/department/update",
                 with(with(dep, "departmentCode", 1234), "departmentName", 12345), admin)["code"],
            200);
  ASSERT_EQ(post(kMerchant + "/store/update", {{"id", storeId}, {"organizationName", 42}}, admin)["code"],
            200);
  EXPECT_EQ(sqlite("SELECT json_type(body, '$.organizationName') FROM docs WHERE id = ?", {storeId}), "text");
  EXPECT_EQ(sqlite("SELECT json_type(body, '$.departmentName') FROM docs WHERE id = ?", {dept}), "text");
  EXPECT_EQ(sqlite("SELECT json_type(profile, '$.jobTitle') FROM users WHERE id = ?", {nurse}), "text");
  EXPECT_EQ(sqlite("SELECT json_extract(body, '$.departmentCode') FROM docs WHERE id = ?", {dept}), "1234");
  EXPECT_EQ(get(kMerchant + "/department/page?merchantStoreId=" + store + "&department=1234",
                admin)["result"]["total"],
            1);
  ASSERT_EQ(post(kService + "/save", with(with(service, "price", "12.50"), "costPrice", 3), admin)["code"],
            200);
  // A revocation carries its amounts negated: the reader passes them (there is no settlement 1 to revoke).
  EXPECT_EQ(post("/chs-api/v1/chs/settlement/save",
                 {{"chargeId", "1"},
                  {"setlId", "S2"},
                  {"orginSettleId", "S1"},
                  {"status", 2},
                  {"medfeeSumamt", "-12.5"},
                  {"psnCashPay", -2}},
                 admin)["message"],
            "未找到要撤销的医保结算记录");
  expectStillServing("after the accepted writes");
}

// A record an older write left with a wrong type (as the stores held before the checks) does not
// fail a log-in or the administration reads.
TEST_F(Guards, ReadsTolerateStoredValuesOfTheWrongType) {
  {
    svc::Store store((dir_ / "business.db").string(), {});
    store.write([](svc::Db& db) {
      db.run("UPDATE docs SET body = json_set(body, '$.departmentName', 12345) WHERE kind = 'department'");
      db.run("UPDATE docs SET body = json_set(body, '$.organizationName', 7) WHERE kind = 'store'");
      db.run("UPDATE users SET profile = json_set(profile, '$.jobName', 3, '$.jobTitle', json('null'))");
    });
  }
  json l = login("lixm");
  ASSERT_EQ(l["code"], 200) << l.dump();
  EXPECT_EQ(l["result"]["userInfo"]["jobName"], "3");
  EXPECT_EQ(l["result"]["userInfo"]["jobTitle"], "");
  EXPECT_EQ(l["result"]["userInfo"]["departmentName"], "12345");
  expectStillServing("with wrongly typed stored values");
  Headers admin = as("admin");
  EXPECT_EQ(get(kMerchant + "/user/detail?id=" + std::to_string(userId("lixm")), admin)["code"], 200);
  EXPECT_EQ(get(kMerchant + "/user/userDeptList", admin)["code"], 200);
}

// Identity card and bank card numbers go whole only to roles that may open the staff, supplier,
// merchant or institution screen (the administrator always, a person to their own record); others
// get them masked.
TEST_F(Guards, PersonalDataIsMaskedForRolesWithoutTheScreen) {
  const std::string hospital = sqlite(
      "SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') LIKE '%医院'");
  Headers admin = as("admin", hospital), nurse = as("lixm", hospital);
  const std::string nurseId = std::to_string(userId("lixm"));
  const std::string adminCard =
      sqlite("SELECT json_extract(profile, '$.idCard') FROM users WHERE username = 'admin'");
  const std::string nurseCard =
      sqlite("SELECT json_extract(profile, '$.idCard') FROM users WHERE username = 'lixm'");
  ASSERT_EQ(adminCard.size(), 18u);
  const std::string masked = adminCard.substr(0, 4) + std::string(10, '*') + adminCard.substr(14);
  auto cardOf = [](const json& rows, const std::string& username,
                   const char* field = "idCard") -> std::string {
    for (const auto& r : rows)
      if (r.value("mobile", "") == username || r.value("userName", "") == username) return r.value(field, "");
    return "?";
  };
  const std::string adminName = "林志远";
  struct Read {
    std::string path;
    const char* rows;  // where the rows are: "list" under result, or "" for result itself
  } reads[] = {{kMerchant + "/user/page", "list"},
               {kMerchant + "/user/list", ""},
               {kMerchant + "/user/userDeptList?storeId=" + hospital, ""}};
  for (const auto& r : reads) {
    json a = get(r.path, admin)["result"], n = get(r.path, nurse)["result"];
    if (*r.rows) a = a[r.rows], n = n[r.rows];
    EXPECT_EQ(cardOf(a, adminName), adminCard) << r.path;
    EXPECT_EQ(cardOf(n, adminName), masked) << r.path;
  }
  EXPECT_EQ(get(kMerchant + "/user/detail?id=1", nurse)["result"]["idCard"], masked);
  EXPECT_EQ(get(kMerchant + "/user/detail?id=" + nurseId, nurse)["result"]["idCard"], nurseCard);
  EXPECT_EQ(get(kMerchant + "/user/detail?id=" + nurseId, admin)["result"]["idCard"], nurseCard);
  // Saving her record back as she saw it keeps the stored card.
  ASSERT_EQ(
      post(kMerchant + "/user/update", {{"id", 1}, {"idCard", masked}, {"email", "a@b.c"}}, admin)["code"],
      200);
  EXPECT_EQ(sqlite("SELECT json_extract(profile, '$.idCard') FROM users WHERE id = 1"), adminCard);

  const std::string bankCard =
      sqlite("SELECT json_extract(body, '$.bankCard') FROM docs WHERE kind = 'provider' ORDER BY id LIMIT 1");
  const std::string providers = "/merchant-api/v1/provider/page?pageSize=100";
  auto firstCard = [&](const Headers& h, const std::string& query) {
    return get(providers + query, h)["result"]["list"].back().value("bankCard", "");
  };
  for (const char* query : {"", "&condition=%E5%8D%8E"}) {
    EXPECT_EQ(firstCard(admin, query), bankCard) << query;
    EXPECT_EQ(firstCard(nurse, query), bankCard.substr(0, 4) + std::string(bankCard.size() - 8, '*') +
                                           bankCard.substr(bankCard.size() - 4))
        << query;
  }

  // The legal person's card of the merchant and of the institutions, in the login answer as in the
  // reads, goes whole only to roles that may open the merchant or institution screen.
  const std::string legalCard = "330106198001011234", legalMasked = "3301**********1234";
  const std::int64_t hospitalId = std::stoll(hospital);
  auto storeCard = [&](const json& rows) -> std::string {
    for (const auto& r : rows)
      if (r.value("id", std::int64_t{0}) == hospitalId) return r.value("idCard", "");
    return "?";
  };
  auto legalCards = [&](const char* user, const Headers& h) {
    return std::vector<std::string>{
        storeCard(login(user)["result"]["storeList"]),
        storeCard(get(kMerchant + "/store/page?pageSize=100", h)["result"]["list"]),
        storeCard(get(kMerchant + "/store/merchantId", h)["result"]),
        storeCard(get(kMerchant + "/store/dept/search", h)["result"]),
        get(kMerchant + "/detail", h)["result"].value("idCard", "")};
  };
  auto setLegalCards = [&](const std::string& card) {
    ASSERT_EQ(post(kMerchant + "/store/update", {{"id", hospitalId}, {"idCard", card}}, admin)["code"], 200);
    ASSERT_EQ(post(kMerchant + "/update", {{"idCard", card}}, admin)["code"], 200);
  };
  setLegalCards(legalCard);
  EXPECT_EQ(legalCards("admin", admin), std::vector<std::string>(5, legalCard));
  EXPECT_EQ(legalCards("lixm", nurse), std::vector<std::string>(5, legalMasked));
  // Saved back as a masked read showed them, the stored cards stay.
  setLegalCards(legalMasked);
  EXPECT_EQ(legalCards("admin", admin), std::vector<std::string>(5, legalCard));

  // Granting the screens to her role lifts the masks, as it grants the menus.
  std::int64_t roleId = 0;
  const json roles = get(kMerchant + "/role/list", admin)["result"];
  for (const auto& role : roles)
    if (role["code"] == "nurse") roleId = role["id"];
  json granted =
      post(kMerchant + "/role/menu/save", {{"roleId", roleId}, {"menuId", {179, 181, 183, 184}}}, admin);
  ASSERT_EQ(granted["code"], 200) << granted.dump();
  EXPECT_EQ(get(kMerchant + "/user/detail?id=1", nurse)["result"]["idCard"], adminCard);
  EXPECT_EQ(firstCard(nurse, ""), bankCard);
  EXPECT_EQ(legalCards("lixm", nurse), std::vector<std::string>(5, legalCard));
}

// Only raster pictures whose content is what their name says are taken; every file is served so
// that a browser neither sniffs nor runs it; identity card pictures need a token or a signed link.
TEST_F(Guards, UploadsArePicturesServedInertAndCardPicturesArePrivate) {
  Headers admin = as("admin");
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string bmp = "BM" + std::string(40, '\0');
  struct Case {
    std::string name, data;
    bool taken;
  } cases[] = {
      {"a.png", png, true},
      {"a.JPG", "\xff\xd8\xff\xe0JFIF", true},
      {"a.gif", std::string("GIF89a\x01\x00", 8), true},
      {"a.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {"a.bmp", bmp, true},
      {"a.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>", false},
      {"a.png", "<html><script>alert(1)</script></html>", false},
      {"a.jpg", png, false},
      {"a.pdf", "%PDF-1.4", false},
      {"a.html", "<html></html>", false},
  };
  for (const auto& c : cases) {
    json answer = upload(admin, "avatar", c.name, c.data);
    EXPECT_EQ(answer["code"] == 200, c.taken) << c.name << " " << answer.dump();
    if (!c.taken) {
      EXPECT_EQ(answer["message"], "文件类型不支持") << c.name;
      continue;
    }
    auto served = getRaw(pathOf(answer["result"]));
    EXPECT_EQ(served.status, 200) << c.name;
    EXPECT_EQ(served.body, c.data) << c.name;
    EXPECT_EQ(served.headers["x-content-type-options"], "nosniff") << c.name;
    EXPECT_EQ(served.headers["content-security-policy"].rfind("default-src 'none'", 0), 0u) << c.name;
  }
  auto demo =
      getRaw("/static/" + sqlite("SELECT json_extract(body, '$.logo[0]') FROM trees WHERE name = 'images'"));
  EXPECT_EQ(demo.headers["x-content-type-options"], "nosniff");
  EXPECT_EQ(demo.headers["content-security-policy"].rfind("default-src 'none'", 0), 0u);

  // An identity card picture: its link is signed; the bare file needs a token.
  json card = upload(admin, "IDCard", "front.png", png);
  ASSERT_EQ(card["code"], 200);
  const std::string signedLink = pathOf(card["result"]);
  const std::string bare = signedLink.substr(0, signedLink.find('?'));
  ASSERT_NE(signedLink, bare);
  EXPECT_EQ(getRaw(signedLink).body, png);
  EXPECT_EQ(getRaw(bare).json()["code"], 401);
  EXPECT_EQ(getRaw(bare, admin).body, png);
  EXPECT_EQ(getRaw(bare, {{"Authorization", "Bearer nope"}}).json()["code"], 401);
  std::string forged = signedLink;
  forged[forged.size() - 1] = forged.back() == '0' ? '1' : '0';
  EXPECT_EQ(getRaw(forged).json()["code"], 401);
  std::string later = signedLink;
  later.replace(later.find("expires=") + 8, 1, "9");
  EXPECT_EQ(getRaw(later).json()["code"], 401) << "the expiry is part of the signature";

  // Stored without the signature; every read answers a fresh signed link the screen can show.
  const std::string store = sqlite("SELECT id FROM docs WHERE kind = 'store' ORDER BY id LIMIT 1");
  ASSERT_EQ(post(kMerchant + "/store/update", {{"id", std::stoll(store)}, {"idCardFront", card["result"]}},
                 admin)["code"],
            200);
  std::string stored = sqlite("SELECT json_extract(body, '$.idCardFront') FROM docs WHERE id = ?", {store});
  EXPECT_EQ(stored.find('?'), std::string::npos) << stored;
  std::string answered;
  const json stores = get(kMerchant + "/store/page", admin)["result"]["list"];
  for (const auto& s : stores)
    if (std::to_string(s["id"].get<std::int64_t>()) == store) answered = s.value("idCardFront", "");
  ASSERT_NE(answered.find("sign="), std::string::npos) << answered;
  EXPECT_EQ(getRaw(pathOf(answered)).body, png);
}

// Each merchant keeps its own merchant record and its own card pictures: a second merchant's
// administrator reads and writes only theirs, and the first's pictures need the first's token or a
// signed link.
TEST_F(Guards, MerchantRecordAndCardPicturesStayWithTheirMerchant) {
  addMerchant(2, "admin2", "13900020001");
  Headers first = as("admin"), second = as("admin2");
  ASSERT_FALSE(second["Authorization"].empty());
  const json own = get(kMerchant + "/detail?id=1", first)["result"];
  ASSERT_EQ(own["merchantName"], "安康医疗健康管理有限公司") << own.dump();

  json read = get(kMerchant + "/detail", second);
  ASSERT_EQ(read["code"], 200) << read.dump();
  EXPECT_EQ(read["result"]["id"], 2);
  EXPECT_FALSE(read["result"].contains("merchantName")) << read.dump();
  EXPECT_EQ(get(kMerchant + "/detail?id=1", second)["code"], 403);

  json theirs = {{"merchantName", "第二商户"}, {"contactMobile", "13900020001"}, {"corporateName", "赵"}};
  json foreign = theirs;
  foreign["id"] = 1;
  EXPECT_EQ(post(kMerchant + "/update", foreign, second)["code"], 403);
  ASSERT_EQ(post(kMerchant + "/update", theirs, second)["code"], 200);
  EXPECT_EQ(get(kMerchant + "/detail", second)["result"]["merchantName"], "第二商户");
  const json after = get(kMerchant + "/detail", first)["result"];
  for (const char* field : {"merchantName", "contactMobile", "corporateName", "description"})
    EXPECT_EQ(after.value(field, json()), own.value(field, json())) << field;

  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (const char* folder : {"IDCard", "merchant"}) {
    json card = upload(first, folder, "front.png", png);
    ASSERT_EQ(card["code"], 200) << card.dump();
    const std::string signedLink = pathOf(card["result"]);
    const std::string bare = signedLink.substr(0, signedLink.find('?'));
    EXPECT_EQ(getRaw(bare, first).body, png) << folder;
    json refused = getRaw(bare, second).json();
    EXPECT_EQ(refused["code"], 403) << folder;
    EXPECT_EQ(refused["message"], "无权访问该文件") << folder;
    EXPECT_EQ(getRaw(signedLink).body, png) << folder;
    // The second merchant's own picture is theirs to fetch, and not the first's.
    json mine = upload(second, folder, "front.png", png);
    const std::string mineBare = pathOf(mine["result"]).substr(0, pathOf(mine["result"]).find('?'));
    EXPECT_EQ(getRaw(mineBare, second).body, png) << folder;
    EXPECT_EQ(getRaw(mineBare, first).json()["code"], 403) << folder;
  }
}

}  // namespace

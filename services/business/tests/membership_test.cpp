// Who belongs to which institution and department, over real HTTP: the lists read the one record of
// membership, the editors change only what they change, the counts follow; the review tool, the
// staff editor's mobile and the seeded organisation tree.
#include <functional>
#include <set>

#include "common/envelope.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kApi = "/merchant-api/v1/merchant";

class Membership : public bustest::BusinessServer {
 protected:
  // Every membership row as user:store:dept, in order: what no editor save may lose by accident.
  std::string memberships() {
    return sqlite(
        "SELECT group_concat(r, ' ') FROM (SELECT user_id || ':' || store_id || ':' || "
        "ifnull(dept_id, '-') AS r FROM user_stores ORDER BY user_id, store_id)");
  }
  std::string deptOf(const std::string& user, std::int64_t store) {
    return sqlite("SELECT ifnull(dept_id, '-') FROM user_stores WHERE user_id = ? AND store_id = ?",
                  {userId(user), store});
  }
  std::string id(const std::string& user) { return std::to_string(userId(user)); }
  json ids(std::initializer_list<const char*> users) {
    std::set<std::int64_t> sorted;
    for (const char* u : users) sorted.insert(userId(u));
    json out = json::array();
    for (auto i : sorted) out.push_back(std::to_string(i));
    return out;
  }
  json stores(const Headers& h) {
    return get(kApi + "/store/page?pageNum=1&pageSize=50", h)["result"]["list"];
  }
  json store(const Headers& h, std::int64_t storeId) {
    for (const auto& s : stores(h))
      if (s["id"] == storeId) return s;
    return nullptr;
  }
  json departments(const Headers& h, std::int64_t storeId) {
    return get(kApi + "/department/page?pageNum=1&pageSize=50&merchantStoreId=" + std::to_string(storeId),
               h)["result"]["list"];
  }
  json department(const Headers& h, std::int64_t storeId, const std::string& code) {
    for (const auto& d : departments(h, storeId))
      if (d["departmentCode"] == code) return d;
    return nullptr;
  }
  // orgName -> orgMemberNumber over the whole tree.
  std::map<std::string, std::int64_t> orgCounts(const Headers& h) {
    std::map<std::string, std::int64_t> out;
    std::function<void(const json&)> walk = [&](const json& nodes) {
      for (const auto& n : nodes) {
        out[n["orgName"]] = n["orgMemberNumber"];
        walk(n["children"]);
      }
    };
    walk(get(kApi + "/org/tree", h)["result"]);
    return out;
  }
  int review(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--data", dir_.string(), "--review"};
    all.insert(all.end(), args.begin(), args.end());
    return svctest::runCommand(bustest::kBinary, all);
  }
};

TEST_F(Membership, SavingSeededRecordsAsTheEditorsDoKeepsEveryMembershipAndCount) {
  Headers h = as("admin");
  const std::string before = memberships();
  ASSERT_FALSE(before.empty());

  // The lists read the seeded memberships, not an empty stored list.
  EXPECT_EQ(store(h, 1)["userList"], ids({"admin", "qiantai", "wangjg", "sunhm", "zhanghf", "liuxr"}));
  EXPECT_EQ(store(h, 3)["userList"], ids({"admin", "wangjg", "lixm", "liuxr", "zhouyt", "zhanghaifeng"}));
  // The hospital's nurses belong to 内科, whose patients they nurse.
  json nk = department(h, 3, "NK");
  EXPECT_EQ(nk["userList"], ids({"admin", "wangjg", "lixm", "zhouyt"}));
  EXPECT_EQ(nk["deptMemberNumber"], 4);
  EXPECT_EQ(department(h, 1, "NK")["deptMemberNumber"], 2);
  const std::map<std::string, std::int64_t> counts = orgCounts(h);
  // Subtrees count their people once, whatever the number of their departments.
  EXPECT_EQ(counts.at("公司总部"), 9);
  EXPECT_EQ(counts.at("医疗管理部"), 5);
  EXPECT_EQ(counts.at("临床诊疗组"), 5);
  EXPECT_EQ(counts.at("护理管理组"), 0);
  EXPECT_EQ(counts.at("行政人事部"), 0);

  // Opening and confirming every editor unchanged sends the records back whole.
  for (const auto& s : stores(h)) {
    json r = post(kApi + "/store/update", s, h);
    EXPECT_EQ(r["code"], 200) << s["organizationName"] << r.dump();
    for (const auto& d : departments(h, s["id"])) {
      r = post(kApi + "/department/update", d, h);
      EXPECT_EQ(r["code"], 200) << d["departmentName"] << r.dump();
    }
  }
  EXPECT_EQ(memberships(), before);
  EXPECT_EQ(orgCounts(h), counts);
  EXPECT_EQ(department(h, 3, "NK")["deptMemberNumber"], 4);
  // The lists are derived, never stored with the records.
  EXPECT_EQ(sqlite("SELECT count(*) FROM docs WHERE kind IN ('store', 'department') AND "
                   "json_extract(body, '$.userList') IS NOT NULL"),
            "0");
  // A department with people is not deleted, and says so.
  json refused = post(kApi + "/department/delete", {{"id", nk["id"]}}, h);
  EXPECT_EQ(refused["message"], "该科室下仍有人员，不能删除");
}

TEST_F(Membership, InstitutionEditorChangesOnlyTheMembersItChanges) {
  Headers h = as("admin");
  const std::string nk = deptOf("wangjg", 1);
  json clinic = store(h, 1);
  // sunhm leaves, lixm joins; the administrator is left out of the list but stays.
  clinic["userList"] = ids({"qiantai", "wangjg", "zhanghf", "liuxr", "lixm"});
  ASSERT_EQ(post(kApi + "/store/update", clinic, h)["code"], 200);
  EXPECT_EQ(store(h, 1)["userList"], ids({"admin", "qiantai", "wangjg", "zhanghf", "liuxr", "lixm"}));
  EXPECT_EQ(deptOf("sunhm", 1), "");
  EXPECT_EQ(deptOf("lixm", 1), "-");
  EXPECT_EQ(deptOf("wangjg", 1), nk);  // a member who stays keeps their department
  EXPECT_EQ(deptOf("lixm", 3), department(h, 3, "NK")["id"].dump());

  const std::string now = memberships();
  struct Case {
    json change;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      // A member who is nobody's staff: refused, nothing changes.
      {{{"userList", {id("wangjg"), "99999"}}}, 400, "机构成员不存在"},
      // The interface form carries no members: they stay (its insurance fields as approved: a
      // change of them is refused while approved).
      {{{"mechanismName", "杭州市西湖区安康仁心诊所"}}, 200, "修改成功"},
      {{{"userList", nullptr}}, 200, "修改成功"},
  };
  for (const auto& c : cases) {
    json body = {{"id", 1}};
    for (const char* f : {"organizationName", "organizationType", "address", "contactName", "contactMobile"})
      body[f] = clinic[f];
    body.update(c.change);
    json r = post(kApi + "/store/update", body, h);
    EXPECT_EQ(r["code"], c.code) << c.change.dump();
    EXPECT_EQ(r["message"], c.message) << c.change.dump();
    EXPECT_EQ(memberships(), now) << c.change.dump();
  }

  // A new institution starts with the administrators and the chosen staff.
  json fresh = {{"organizationName", "安康社区卫生站"},     {"organizationType", 1},
                {"address", "浙江省杭州市西湖区古墩路1号"}, {"contactName", "林志远"},
                {"contactMobile", "13800010001"},           {"userList", {id("sunhm")}}};
  ASSERT_EQ(post(kApi + "/store/create", fresh, h)["code"], 200);
  json created = stores(h).back();
  EXPECT_EQ(created["organizationName"], "安康社区卫生站");
  EXPECT_EQ(created["userList"], ids({"admin", "sunhm"}));
}

TEST_F(Membership, DepartmentEditorMovesAndReleasesOnlyTheMembersItChanges) {
  Headers h = as("admin");
  json nk = department(h, 1, "NK");
  json yfk = department(h, 1, "YFK");
  ASSERT_EQ(yfk["userList"], ids({"zhanghf"}));
  // zhanghf moves from the pharmacy to internal medicine; wangjg leaves it but stays in the clinic.
  nk["userList"] = ids({"admin", "zhanghf"});
  ASSERT_EQ(post(kApi + "/department/update", nk, h)["code"], 200);
  EXPECT_EQ(department(h, 1, "NK")["userList"], ids({"admin", "zhanghf"}));
  EXPECT_EQ(department(h, 1, "YFK")["deptMemberNumber"], 0);
  EXPECT_EQ(deptOf("wangjg", 1), "-");
  EXPECT_EQ(deptOf("wangjg", 3), department(h, 3, "NK")["id"].dump());  // the other institution's stays
  EXPECT_EQ(deptOf("zhanghf", 2), department(h, 2, "YFK")["id"].dump());

  // A save without a member list changes no membership.
  const std::string now = memberships();
  json renamed = department(h, 1, "ZYK");
  renamed.erase("userList");
  renamed["departmentName"] = "中医内科";
  ASSERT_EQ(post(kApi + "/department/update", renamed, h)["code"], 200);
  EXPECT_EQ(memberships(), now);
  EXPECT_EQ(department(h, 1, "ZYK")["deptMemberNumber"], 1);

  // Emptied, the pharmacy may go.
  EXPECT_EQ(post(kApi + "/department/delete", {{"id", yfk["id"]}}, h)["code"], 200);
}

TEST_F(Membership, ReviewToolSetsTheStatesAndReasonsTheCardsRead) {
  Headers h = as("admin");
  json fresh = {{"organizationName", "安康社区卫生站"},
                {"organizationType", 1},
                {"address", "浙江省杭州市西湖区古墩路1号"},
                {"contactName", "林志远"},
                {"contactMobile", "13800010001"}};
  ASSERT_EQ(post(kApi + "/store/create", fresh, h)["code"], 200);
  const std::int64_t sid = stores(h).back()["id"];
  const std::string id = std::to_string(sid);
  EXPECT_EQ(store(h, sid)["examineStatus"], 0);

  struct Step {
    std::vector<std::string> args;
    const char* status;
    int value;
    const char* remarkField;
    std::string remark;
  };
  const std::vector<Step> steps = {
      {{"store", id, "reject", "营业执照不清晰"}, "examineStatus", 2, "remark", "营业执照不清晰"},
      {{"store", id, "approve"}, "examineStatus", 1, "remark", ""},
      {{"medical", id, "reject", "医保编码有误"}, "medicalStatus", 2, "medicalRemark", "医保编码有误"},
      {{"medical", id, "approve"}, "medicalStatus", 1, "medicalRemark", ""},
  };
  for (const auto& s : steps) {
    ASSERT_EQ(review(s.args), 0) << s.args[0] << " " << s.args[2];
    json card = store(h, sid);  // the running server reads the review at once
    EXPECT_EQ(card[s.status], s.value) << s.args[0] << " " << s.args[2];
    EXPECT_EQ(card[s.remarkField], s.remark) << s.args[0] << " " << s.args[2];
  }

  for (const auto& bad : std::vector<std::vector<std::string>>{{"payment", id, "approve"},
                                                               {"store", "99999", "approve"},
                                                               {"store", id, "maybe"},
                                                               {"store", "x", "approve"}})
    EXPECT_NE(review(bad), 0) << bad[0] << " " << bad[1] << " " << bad[2];
  EXPECT_EQ(store(h, sid)["examineStatus"], 1);
  // The editor cannot set a review state itself.
  json card = store(h, sid);
  card["examineStatus"] = 0;
  ASSERT_EQ(post(kApi + "/store/update", card, h)["code"], 200);
  EXPECT_EQ(store(h, sid)["examineStatus"], 1);
}

TEST_F(Membership, StaffEditorStoresTheMobileAndItLogsIn) {
  Headers h = as("admin");
  auto detail = [&](const std::string& user) {
    return get(kApi + "/user/detail?id=" + std::to_string(userId(user)), h)["result"];
  };
  json wang = detail("wangjg");
  const std::string before = wang.dump();

  struct Refusal {
    std::string mobile;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {"13800010004", "手机号已存在"},  // lixm's
      {"1380001", "手机号格式错误"},
      {"2390000000a", "手机号格式错误"},
      {"", "请输入手机号码"},
  };
  for (const auto& r : refusals) {
    json body = wang;
    body["mobile"] = r.mobile;
    json answer = post(kApi + "/user/update", body, h);
    EXPECT_EQ(answer["code"], 400) << r.mobile;
    EXPECT_EQ(answer["message"], r.message) << r.mobile;
  }
  EXPECT_EQ(detail("wangjg").dump(), before);

  wang["mobile"] = "13911110003";
  wang["jobTitle"] = "副主任医师";
  ASSERT_EQ(post(kApi + "/user/update", wang, h)["code"], 200);
  EXPECT_EQ(detail("wangjg")["mobile"], "13911110003");
  EXPECT_EQ(detail("wangjg")["jobTitle"], "副主任医师");
  EXPECT_EQ(login("13911110003")["code"], 200);
  EXPECT_EQ(login("wangjg")["code"], 200);
  EXPECT_NE(login("13800010003")["code"], 200);

  // Staff made here log in by their mobile as their login name: it follows the number, and the
  // old number is free again.
  ASSERT_EQ(post(kApi + "/user/create", {{"userName", "赵敏"}, {"mobile", "13922220001"}}, h)["code"], 200);
  json zhao = detail("13922220001");
  zhao["mobile"] = "13922220002";
  ASSERT_EQ(post(kApi + "/user/update", zhao, h)["code"], 200);
  EXPECT_EQ(login("13922220002")["code"], 200);
  EXPECT_NE(login("13922220001")["code"], 200);
  EXPECT_EQ(post(kApi + "/user/create", {{"userName", "钱多"}, {"mobile", "13922220001"}}, h)["code"], 200);

  // A person saving their own profile keeps their number; changing it takes the SMS-checked call.
  Headers lixm = as("lixm");
  json own = get(kApi + "/user/detail?id=" + std::to_string(userId("lixm")), lixm)["result"];
  own["address"] = "浙江省杭州市拱墅区";
  EXPECT_EQ(post(kApi + "/user/update", own, lixm)["code"], 200);
  own["mobile"] = "13933330004";
  json refused = post(kApi + "/user/update", own, lixm);
  EXPECT_EQ(refused["code"], 403);
  EXPECT_EQ(refused["message"], "本人手机号请在个人中心“更换手机”中修改");
  EXPECT_EQ(sqlite("SELECT mobile FROM users WHERE username = 'lixm'"), "13800010004");
}

TEST_F(Membership, SeededDepartmentsCarryWhatTheirEditorRequires) {
  Headers h = as("admin");
  std::set<std::int64_t> nodes;
  std::function<void(const json&)> walk = [&](const json& list) {
    for (const auto& n : list) {
      nodes.insert(n["id"].get<std::int64_t>());
      walk(n["children"]);
    }
  };
  walk(get(kApi + "/org/tree", h)["result"]);
  ASSERT_FALSE(nodes.empty());
  for (std::int64_t s : {1, 2, 3}) {
    for (const auto& d : departments(h, s)) {
      const std::string name = d["departmentName"];
      EXPECT_TRUE(nodes.count(svc::asInt(d.value("merchantOrgId", json())).value_or(0))) << name;
      for (const char* f : {"departmentCode", "caty", "establishedTime", "responsibleName",
                            "responsibleMobile", "introduction"})
        EXPECT_FALSE(svc::asText(d.value(f, json())).empty()) << name << " " << f;
    }
  }
}

}  // namespace

// The administration areas over real HTTP: organisation, departments, staff, suppliers and
// manufacturers (their errors and who may call them).
#include <functional>

#include "common/envelope.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// A call that is refused: where (below the test's prefix), what is sent, and the answer.
struct Refusal {
  std::string path;
  json body;
  // Compared with the code field of the JSON answer.
  int code;
  // Compared as a whole, so a changed wording fails the case.
  std::string message;
};

// The prefix of the administration areas' routes.
const std::string kMerchantApi = "/merchant-api/v1/merchant";

// Helpers for tests that both call the routes and read the database behind them. The usual pattern
// is to count the stored rows, send a table of calls that must be refused, and count again, so a
// call that answers with an error but still stores a row is caught.
class Areas : public bustest::BusinessServer {
 protected:
  // The ids of a list's rows, in order.
  static std::vector<std::int64_t> ids(const json& rows) {
    std::vector<std::int64_t> out;
    // An id that cannot be read as an integer becomes 0, which then shows up as a difference in
    // the comparison.
    for (const auto& r : rows) out.push_back(svc::asInt(r["id"]).value_or(0));
    return out;
  }
  // Asks for the store's departments filtered by code, then compares the code exactly, so a row
  // that merely resembles it is not taken. Only the answered page is searched, and 0 means no
  // match.
  std::int64_t deptId(const Headers& h, const std::string& store, const std::string& code) {
    json rows = get(kMerchantApi + "/department/page?merchantStoreId=" + store + "&department=" + code,
                    h)["result"]["list"];
    for (const auto& d : rows)
      if (d["departmentCode"] == code) return d["id"];
    return 0;
  }
  std::int64_t count(const std::string& kind) {
    // Reads the table directly, so the count does not depend on what the list routes choose to
    // show.
    return std::stoll(sqlite("SELECT count(*) FROM docs WHERE kind = ?", {kind}));
  }
  // Expects the answer's code and message.
  static void expectAnswer(const json& answer, int code, const std::string& message, const std::string& why) {
    // Both checks are non-fatal, and why names the call, so one run reports all wrong answers of a
    // table.
    EXPECT_EQ(answer["code"], code) << why << " " << answer.dump();
    EXPECT_EQ(answer["message"], message) << why;
  }
  // Posts the refusals in order with the same headers. It checks the answers only; that nothing
  // was stored is left to the caller's count before and after.
  void expectRefusals(const std::string& prefix, const std::vector<Refusal>& refusals, const Headers& h) {
    for (const auto& c : refusals)
      expectAnswer(post(prefix + c.path, c.body, h), c.code, c.message, c.path + c.body.dump());
  }
};

// The staff pickers of the wards ask by department and job; both used to be ignored.
TEST_F(Areas, StaffListHonoursDepartmentAndJob) {
  Headers h = as("admin");
  // Looked up in store 3, the hospital; the same id is used below with store 1 to show that the
  // two filters must agree.
  std::int64_t hospitalNk = deptId(h, "3", "NK");
  ASSERT_NE(hospitalNk, 0);
  auto list = [&](const std::string& query) {
    json r = get(kMerchantApi + "/user/list" + query, h);
    EXPECT_EQ(r["code"], 200) << query << " " << r.dump();
    return ids(r["result"]);
  };
  std::int64_t admin = userId("admin"), wangjg = userId("wangjg"), sunhm = userId("sunhm");
  // Starts with "&" so that it can be appended to a query that already has a parameter.
  const std::string doctor = "&jobName=" + svc::urlEncode("医生");
  // With no filter the whole seeded staff is listed. The tests that add staff remove them again.
  EXPECT_EQ(list("").size(), 9u);
  // The ward's nurses are staff of the department whose patients they nurse.
  const std::vector<std::int64_t> nk = {admin, wangjg, userId("lixm"), userId("zhouyt")};
  // The order counts too, as the ids are compared as a vector. Naming the department's own store
  // as well must not change the answer.
  EXPECT_EQ(list("?merchantDeptId=" + std::to_string(hospitalNk)), nk);
  EXPECT_EQ(list("?merchantStoreId=3&merchantDeptId=" + std::to_string(hospitalNk)), nk);
  // The department belongs to the hospital: in the clinic it has nobody.
  EXPECT_TRUE(list("?merchantStoreId=1&merchantDeptId=" + std::to_string(hospitalNk)).empty());
  // The filters combine: of the four people in the department, only one has the doctor's job.
  EXPECT_EQ(list("?merchantDeptId=" + std::to_string(hospitalNk) + doctor),
            (std::vector<std::int64_t>{wangjg}));
  // The empty merchantStoreId counts as no store filter, so the doctors of all stores are found,
  // two instead of the one above.
  EXPECT_EQ(list("?merchantStoreId=" + doctor), (std::vector<std::int64_t>{wangjg, sunhm}));
  // A department id that is not a number is refused rather than treated as no filter.
  EXPECT_EQ(get(kMerchantApi + "/user/list?merchantDeptId=abc", h)["code"], 400);
}

// Every administrator-only call answers 403 to other staff before reading the body, and stores
// nothing.
TEST_F(Areas, AdministrationIsRefusedToOtherStaff) {
  Headers doctor = as("wangjg");
  // Joins the full contents of the rows, not just their number, so an edit to an existing row is
  // noticed as well as an added or deleted one.
  const std::string before = sqlite("SELECT group_concat(id || kind || body) FROM docs") +
                             sqlite("SELECT group_concat(id || profile || role) FROM users");
  const char* routes[] = {"/role/save",
                          "/role/delete?id=1",
                          "/role/menu/save",
                          "/user/role/save",
                          "/org/create",
                          "/org/update",
                          "/org/delete",
                          "/update",
                          "/store/create",
                          "/store/update",
                          "/outpatient/setting/update",
                          "/department/create",
                          "/department/update",
                          "/department/delete",
                          "/user/create",
                          "/user/delete"};
  // One body with the fields of many different routes. A route that skipped the role check would
  // thus find values to work with, and the changed answer or the snapshot below would show it.
  json body = {{"id", 1},
               {"name", "x"},
               {"orgName", "x"},
               {"merchantStoreId", 1},
               {"departmentCode", "X1"},
               {"departmentName", "x"},
               {"userName", "x"},
               {"mobile", "13900000000"},
               {"merchantName", "x"},
               {"contactMobile", "1"},
               {"roleId", 1},
               {"userId", 1}};
  // The same code and message are expected from all the routes, so the refusal does not depend on
  // which one is called.
  for (const char* r : routes) expectAnswer(post(kMerchantApi + r, body, doctor), 403, "仅管理员可操作", r);
  EXPECT_EQ(sqlite("SELECT group_concat(id || kind || body) FROM docs") +
                sqlite("SELECT group_concat(id || profile || role) FROM users"),
            before);
  // Reading stays open to every user.
  EXPECT_EQ(get(kMerchantApi + "/org/tree", doctor)["code"], 200);
  EXPECT_EQ(get(kMerchantApi + "/department/page", doctor)["code"], 200);
}

TEST_F(Areas, OrganisationTreeChecksFieldsParentsAndChildren) {
  Headers h = as("admin");
  // Taken before the two creations, as the base for the later counts: seeded + 2 while both exist,
  // seeded again once they are deleted.
  const std::int64_t seeded = count("org");
  ASSERT_EQ(post(kMerchantApi + "/org/create", {{"orgName", "医务部"}, {"responsibleName", "林"}}, h)["code"],
            200);
  // Fetches the tree anew on each call, so it sees departments created since the last one. 0 means
  // the name is nowhere in the tree.
  auto find = [&](const std::string& name) -> std::int64_t {
    // A std::function, because the lambda has to call itself by name for the children.
    std::function<std::int64_t(const json&)> walk = [&](const json& nodes) -> std::int64_t {
      for (const auto& n : nodes) {
        if (n["orgName"] == name) return n["id"];
        // A result of 0 is false here, so the search goes on with the next sibling instead of
        // stopping at the first branch without a match.
        if (auto id = walk(n["children"])) return id;
      }
      return 0;
    };
    return walk(get(kMerchantApi + "/org/tree", h)["result"]);
  };
  std::int64_t top = find("医务部");
  ASSERT_NE(top, 0);
  // The parent's id is sent as text here and must be accepted in that form, while the deletes send
  // a department's own id as a number.
  ASSERT_EQ(post(kMerchantApi + "/org/create", {{"orgName", "质控科"}, {"parentId", std::to_string(top)}},
                 h)["code"],
            200);
  std::int64_t child = find("质控科");
  ASSERT_NE(child, 0);

  // A match keeps its ancestors; a miss leaves nothing.
  json tree = get(kMerchantApi + "/org/tree?condition=" + svc::urlEncode("质控"), h)["result"];
  // The search word matches only the child, so the parent is in the answer just as the path to it,
  // and the other top departments are left out.
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["orgName"], "医务部");
  EXPECT_EQ(tree[0]["children"][0]["orgName"], "质控科");
  EXPECT_TRUE(get(kMerchantApi + "/org/tree?condition=nothing", h)["result"].empty());
  // Naming another merchant is refused outright, not answered with an empty tree.
  EXPECT_EQ(get(kMerchantApi + "/org/tree?merchantId=2", h)["code"], 403);

  // Relies on the parent and child made above. Moving the parent below its own child, or below
  // itself, would cut the pair off from the root as a loop, so both get the same refusal. The
  // parent cannot be deleted while the child exists.
  const std::vector<Refusal> refusals = {
      {"/org/create", {{"remark", "x"}}, 400, "请输入部门名称"},
      {"/org/create", {{"orgName", json::array()}}, 400, "参数类型错误"},
      {"/org/create", {{"orgName", "x"}, {"location", true}}, 400, "参数类型错误"},
      {"/org/create", {{"orgName", "x"}, {"parentId", "99999"}}, 400, "上级部门不存在"},
      {"/org/update",
       {{"id", top}, {"orgName", "医务部"}, {"parentId", std::to_string(child)}},
       400,
       "不能移动到自身或其下级部门"},
      {"/org/update",
       {{"id", top}, {"orgName", "医务部"}, {"parentId", std::to_string(top)}},
       400,
       "不能移动到自身或其下级部门"},
      {"/org/update", {{"id", 99999}, {"orgName", "x"}}, 404, "部门不存在"},
      {"/org/delete", {{"id", top}}, 400, "该部门下仍有下级部门，不能删除"},
      {"/org/delete", {{"id", 99999}}, 404, "部门不存在"},
  };
  expectRefusals(kMerchantApi, refusals, h);
  EXPECT_EQ(count("org"), seeded + 2);

  // The child goes first, since a department with children is refused, as the table above shows.
  EXPECT_EQ(post(kMerchantApi + "/org/delete", {{"id", child}}, h)["code"], 200);
  EXPECT_EQ(post(kMerchantApi + "/org/delete", {{"id", top}}, h)["code"], 200);
  EXPECT_EQ(count("org"), seeded);
}

TEST_F(Areas, DepartmentsCheckFieldsCodesMembersAndStaff) {
  Headers h = as("admin");
  // A valid body that the refusals below vary one or two fields at a time. It names one existing
  // user as member.
  json dept = {{"merchantStoreId", 1},
               {"departmentCode", "EK"},
               {"departmentName", "儿科"},
               {"userList", {userId("sunhm")}}};
  ASSERT_EQ(post(kMerchantApi + "/department/create", dept, h)["code"], 200);
  std::int64_t ek = deptId(h, "1", "EK");
  ASSERT_NE(ek, 0);
  // The member now sits in the new department, and the pickers see it.
  json staff =
      get(kMerchantApi + "/user/list?merchantStoreId=1&merchantDeptId=" + std::to_string(ek), h)["result"];
  // Exactly one person: the member named in the create call, now listed under the new department's
  // name.
  ASSERT_EQ(staff.size(), 1u);
  EXPECT_EQ(staff[0]["deptName"], "儿科");

  // Includes the department just created, which is why the final count is one lower.
  const std::int64_t before = count("department");
  // Copies the valid body and overwrites the given fields. A null value is stored as null and the
  // key stays, so these cases send an explicit null rather than leave the field out.
  auto with = [&](json changes) {
    json b = dept;
    for (auto& [k, v] : changes.items()) b[k] = v;
    return b;
  };
  // Code EK is taken by now, so the create cases about other fields use X2; otherwise the
  // duplicate code could be what is refused. Deleting the new department fails because its member
  // is still in it.
  const std::vector<Refusal> refusals = {
      {"/department/create", with({{"departmentCode", "NK"}}), 400, "科室编码已存在"},
      {"/department/create", with({{"merchantStoreId", nullptr}}), 400, "请选择所属机构"},
      {"/department/create", with({{"merchantStoreId", 99}}), 400, "请选择所属机构"},
      {"/department/create", with({{"departmentCode", ""}}), 400, "请输入科室编码"},
      {"/department/create", with({{"departmentCode", "X2"}, {"departmentName", nullptr}}), 400,
       "请输入科室名称"},
      {"/department/create", with({{"departmentCode", "X2"}, {"caty", json::object()}}), 400, "参数类型错误"},
      {"/department/create", with({{"departmentCode", "X2"}, {"userList", "1"}}), 400, "参数类型错误"},
      {"/department/create", with({{"departmentCode", "X2"}, {"userList", {99999}}}), 400, "科室成员不存在"},
      {"/department/update", with({{"id", 99999}}), 404, "科室不存在"},
      // A department stays in its institution.
      {"/department/update", with({{"id", ek}, {"merchantStoreId", 3}}), 404, "科室不存在"},
      {"/department/delete", {{"id", ek}}, 400, "该科室下仍有人员，不能删除"},
      {"/department/delete", {{"id", 99999}}, 404, "科室不存在"},
  };
  expectRefusals(kMerchantApi, refusals, h);
  EXPECT_EQ(count("department"), before);

  // An empty userList removes the members, which the delete below needs. The rest of the body is
  // unchanged, so the department keeps its own code without being refused as a duplicate.
  ASSERT_EQ(
      post(kMerchantApi + "/department/update", with({{"id", ek}, {"userList", json::array()}}), h)["code"],
      200);
  EXPECT_TRUE(get(kMerchantApi + "/user/list?merchantDeptId=" + std::to_string(ek), h)["result"].empty());
  EXPECT_EQ(post(kMerchantApi + "/department/delete", {{"id", ek}}, h)["code"], 200);
  EXPECT_EQ(count("department"), before - 1);
}

TEST_F(Areas, StaffAreCreatedCheckedAndRemoved) {
  Headers h = as("admin");
  const std::string users = "SELECT count(*) FROM users";
  // Kept as the text the query returns, since it is only compared for equality.
  const std::string before = sqlite(users);
  // Covers a mobile number that is too short, missing, or already in use by other staff; a missing
  // number gets the same message as a malformed one. The administrator cannot be deleted even by
  // the administrator's own call.
  const std::vector<Refusal> refusals = {
      {"/user/create", {{"mobile", "13900000001"}}, 400, "请输入姓名"},
      {"/user/create", {{"userName", json::array()}, {"mobile", "13900000001"}}, 400, "参数类型错误"},
      {"/user/create", {{"userName", "赵六"}, {"mobile", "1390000"}}, 400, "手机号格式错误"},
      {"/user/create", {{"userName", "赵六"}}, 400, "手机号格式错误"},
      {"/user/create", {{"userName", "赵六"}, {"mobile", "13800010003"}}, 400, "手机号已存在"},
      {"/user/delete", {{"id", userId("admin")}}, 400, "管理员不能删除"},
      {"/user/delete", {{"id", 99999}}, 404, "人员不存在"},
      {"/user/update", {{"id", 99999}, {"email", "a@b.c"}}, 404, "人员不存在"},
  };
  expectRefusals(kMerchantApi, refusals, h);
  EXPECT_EQ(sqlite(users), before);
  EXPECT_EQ(get(kMerchantApi + "/user/detail?id=99999", h)["message"], "人员不存在");

  ASSERT_EQ(post(kMerchantApi + "/user/create",
                 {{"userName", "赵六"}, {"mobile", "13900000001"}, {"jobName", "医生"}}, h)["code"],
            200);
  // New staff log in with the mobile number and the initial password.
  json login = this->login("13900000001");
  ASSERT_EQ(login["code"], 200) << login.dump();
  // The create call's answer is checked only for its code, so the new id comes from the login.
  std::int64_t id = login["result"]["userId"];
  json detail = get(kMerchantApi + "/user/detail?id=" + std::to_string(id), h)["result"];
  EXPECT_EQ(detail["userName"], "赵六");
  // Staff made through this route are not administrators.
  EXPECT_EQ(detail["adminSign"], 0);
  EXPECT_EQ(post(kMerchantApi + "/user/delete", {{"id", id}}, h)["code"], 200);
  EXPECT_EQ(sqlite(users), before);
  // Uses the login made before the deletion: removing a person also ends the session they already
  // had.
  EXPECT_EQ(get(kMerchantApi + "/menu/list", bustest::BusinessServer::auth(login["result"]))["code"], 401);
}

TEST_F(Areas, SuppliersCheckTheirRequiredFields) {
  Headers h = as("admin");
  const std::string p = "/merchant-api/v1/provider";
  // A complete supplier, varied by the refusals and then saved as it stands.
  json good = {{"providerName", "杭州医药有限公司"},
               {"type", "药品供应商"},
               {"contact", "王"},
               {"mobile", "13900000002"}};
  // Despite its name it can set a field to any value: with one argument it blanks the field, with
  // two it replaces or adds it, as for id and bankCard below.
  auto without = [&](const char* field, const json& value = "") {
    json b = good;
    b[field] = value;
    return b;
  };
  // An empty string and null both count as a missing field. A body that is an array is refused for
  // its form before any field is looked at, and a field of the wrong type has its own message.
  const std::vector<Refusal> refusals = {
      {"/save", without("providerName"), 400, "请输入供货商全称"},
      {"/save", without("type"), 400, "请选择分类"},
      {"/save", without("contact", nullptr), 400, "请输入联系人"},
      {"/save", without("mobile"), 400, "请输入手机号"},
      {"/save", without("bankCard", json::array()), 400, "参数类型错误"},
      {"/save", json::array(), 400, "请求格式错误"},
      {"/update", without("id", 99999), 404, "供货商不存在"},
      {"/delete?id=99999", json::object(), 404, "供货商不存在"},
  };
  expectRefusals(p, refusals, h);
  // The seed holds five suppliers, so this shows that none of the refused saves was stored.
  EXPECT_EQ(count("provider"), 5);
  ASSERT_EQ(post(p + "/save", good, h)["code"], 200);
  json found = get(p + "/page?condition=" + svc::urlEncode("杭州医药"), h)["result"];
  // A total of one makes it certain that the first row is the supplier just saved, whose id is
  // used to update and delete it.
  ASSERT_EQ(found["total"], 1);
  std::int64_t id = found["list"][0]["id"];
  EXPECT_EQ(post(p + "/update", without("id", id), h)["code"], 200);
  EXPECT_EQ(post(p + "/delete?id=" + std::to_string(id), json::object(), h)["code"], 200);
  // Back to the seeded five, so the delete took effect and the update added no second row.
  EXPECT_EQ(count("provider"), 5);
}

TEST_F(Areas, ManufacturersKeepTheirNameAndStatus) {
  Headers h = as("admin");
  const std::string p = "/merchant-api/v1/manufacturer";
  json good = {{"enterpriseName", "钱塘制药有限公司"}, {"area", "浙江"}, {"status", 1}};
  // Saved before the refusals so that sending the same body again meets the name already in use.
  ASSERT_EQ(post(p + "/save", good, h)["code"], 200);
  json rows = get(p + "/page?condition=" + svc::urlEncode("钱塘"), h)["result"]["list"];
  ASSERT_EQ(rows.size(), 1u);
  std::int64_t id = rows[0]["id"];
  // Counted after the save, so the new manufacturer is part of the number that must not change.
  const std::int64_t before = count("manufacturer");
  // The status case uses a new name, so the duplicate check cannot be what refuses it; 3 is not an
  // accepted status, while the 1 saved above is.
  const std::vector<Refusal> refusals = {
      {"/save", {{"area", "浙江"}}, 400, "请输入企业名称"},
      {"/save", good, 400, "企业名称已存在"},
      {"/save", {{"enterpriseName", "新企业"}, {"status", 3}}, 400, "状态说明错误"},
      {"/save", {{"enterpriseName", "新企业"}, {"licence", {1}}}, 400, "参数类型错误"},
      {"/update", {{"id", 99999}, {"enterpriseName", "x"}}, 404, "生产企业不存在"},
  };
  expectRefusals(p, refusals, h);
  EXPECT_EQ(count("manufacturer"), before);

  // The name identifies the manufacturer in drug records: an update keeps it.
  ASSERT_EQ(post(p + "/update", {{"id", id}, {"enterpriseName", "改名"}, {"area", "江苏"}}, h)["code"], 200);
  json search = get(p + "/search?condition=" + svc::urlEncode("钱塘"), h)["result"];
  // Still found under the old name after an update that sent another one. The update answers 200
  // and changes the area, but leaves the name as it was without an error.
  ASSERT_EQ(search.size(), 1u);
  EXPECT_EQ(search[0]["area"], "江苏");
  EXPECT_EQ(search[0]["enterpriseName"], "钱塘制药有限公司");
}

}  // namespace

// Pharmacies and warehouses over real HTTP: issued codes, the checks of their saves, and deletion
// refused while a store still holds stock.
#include "common/http.h"
#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

// The pharmacy and warehouse bases take the same endings (/page, /save, /update, /delete), so
// byName and the remove lambda can serve both by taking the base as an argument.
const std::string kPharmacy = "/goods-api/v1/pharmacy";
const std::string kWarehouse = "/goods-api/v1/warehouse";

// Tests count on the seeded rows alone being there at the start: six pharmacies and three
// warehouses. Saved rows therefore must not carry over from one test to the next.
class Stores : public bustest::BusinessServer {
 protected:
  // The rows of a page call, expecting success.
  json rows(const std::string& target, const Headers& h) {
    // An ASSERT macro can only return from a void function, so a failed call is recorded here and
    // execution goes on. A reply without a list then yields null, and loops over it run zero
    // times.
    json r = get(target, h);
    EXPECT_EQ(r["code"], 200) << target << " " << r.dump();
    return r["result"]["list"];
  }
  // Returns the first row whose field equals the name, or JSON null when none does. It reads a
  // single page of 100 rows, so the name must be unique and within that page. Converting a field
  // of the null result to a number throws, which fails the test at the lookup.
  json byName(const std::string& base, const char* field, const std::string& name, const Headers& h) {
    for (const auto& p : rows(base + "/page?pageNum=1&pageSize=100", h))
      if (p[field] == name) return p;
    return nullptr;
  }
  static json pharmacy(const std::string& name, const json& extra = json::object()) {
    json p = {{"pharmacyName", name},
              {"merchantStoreId", 1},
              {"category", 1},
              {"businessScope", "0101"},
              {"managerContact", "何静"},
              {"managerContactPhone", "13800029999"},
              {"address", "门诊楼三层"},
              {"remarks", ""}};
    // update overwrites key by key and keeps an explicit null: {"category", nullptr} sends
    // "category": null instead of leaving the key out. One valid body can thus be turned into one
    // with a single fault.
    p.update(extra);
    return p;
  }
  static json warehouse(const std::string& name, const json& extra = json::object()) {
    json w = {{"warehouseName", name},
              {"merchantStoreId", 1},
              {"warehouseType", "2"},
              {"managerContact", "何静"},
              {"managerContactPhone", "13800028888"},
              {"area", "40"},
              {"address", "地下一层"}};
    w.update(extra);
    return w;
  }
};

// Codes are the server's, in one series per kind that never hands a deleted store's code out again.
TEST_F(Stores, IssuesCodesThatAreNeverReused) {
  Headers h = as("admin");
  // The body brings its own code, YF0001, which the server must ignore in favour of the next in
  // its series.
  ASSERT_EQ(post(kPharmacy + "/save", pharmacy("急诊药房", {{"pharmacyCode", "YF0001"}}), h)["code"], 200);
  json first = byName(kPharmacy, "pharmacyName", "急诊药房", h);
  EXPECT_EQ(first["pharmacyCode"], "YF1007");  // after the six seeded pharmacies
  EXPECT_EQ(first["categoryName"], "西药房");
  EXPECT_EQ(first["merchantStoreName"], "安康仁心诊所");
  EXPECT_EQ(post(kPharmacy + "/delete?id=" + std::to_string(first["id"].get<std::int64_t>()), json::object(),
                 h)["code"],
            200);
  // The row with YF1007 is gone by now, so a number taken from the highest remaining code would
  // give YF1007 again. Expecting YF1008 tells a lasting series from such a count.
  ASSERT_EQ(post(kPharmacy + "/save", pharmacy("发热门诊药房"), h)["code"], 200);
  EXPECT_EQ(byName(kPharmacy, "pharmacyName", "发热门诊药房", h)["pharmacyCode"], "YF1008");

  ASSERT_EQ(post(kWarehouse + "/save", warehouse("耗材库"), h)["code"], 200);
  json w = byName(kWarehouse, "warehouseName", "耗材库", h);
  // Three warehouses are seeded, so the next is 1004; the two pharmacies saved above have not
  // advanced this series.
  EXPECT_EQ(w["warehouseCode"], "CK1004");
  EXPECT_EQ(w["warehouseTypeName"], "耗材仓库");
  // An update keeps the code whatever it sends.
  w["warehouseCode"] = "CK0001";
  // The type changes in the same request as the code, so the new type name below proves that the
  // update was applied and the old code was not kept merely because nothing was written.
  w["warehouseType"] = "3";
  ASSERT_EQ(post(kWarehouse + "/update", w, h)["code"], 200);
  json after = byName(kWarehouse, "warehouseName", "耗材库", h);
  EXPECT_EQ(after["warehouseCode"], "CK1004");
  EXPECT_EQ(after["warehouseTypeName"], "器械仓库");
}

// The business scope is stored as one "," text with empty pieces dropped, whichever form it came
// in, and named from the class tree; the category is fixed once stored.
TEST_F(Stores, KeepsScopeAndCategory) {
  Headers h = as("admin");
  ASSERT_EQ(post(kPharmacy + "/save", pharmacy("二号药房", {{"businessScope", "0101,0102,"}}), h)["code"],
            200);
  json p = byName(kPharmacy, "pharmacyName", "二号药房", h);
  EXPECT_EQ(p["businessScope"], "0101,0102");
  // Both elements are plain strings, so this braced list builds a JSON array, not an object. The
  // names follow the order of the codes.
  EXPECT_EQ(p["businessScopeNames"], json({"西药", "中成药"}));
  // The array form has its empty piece in the middle and its codes out of numeric order: the
  // stored "0201,0102" shows that the piece is dropped and the order sent is kept.
  p["businessScope"] = json::array({"0201", "", "0102"});
  ASSERT_EQ(post(kPharmacy + "/update", p, h)["code"], 200);
  p = byName(kPharmacy, "pharmacyName", "二号药房", h);
  EXPECT_EQ(p["businessScope"], "0201,0102");
  EXPECT_EQ(p["businessScopeNames"], json({"医用耗材", "中成药"}));

  // p is the row as just stored, so the category is the only difference and must be what the
  // refusal is about.
  p["category"] = 2;
  json r = post(kPharmacy + "/update", p, h);
  EXPECT_EQ(r["code"], 400);
  EXPECT_EQ(r["message"], "药房类型不能修改");
  EXPECT_EQ(byName(kPharmacy, "pharmacyName", "二号药房", h)["category"], 1);
}

// Pharmacists keep the stores from the settings pages their role opens; a role without those pages
// may list stores but not change them.
TEST_F(Stores, ChangesNeedTheSettingsPage) {
  Headers pharmacist = as("zhanghf", "1");
  EXPECT_EQ(post(kPharmacy + "/save", pharmacy("夜间药房"), pharmacist)["code"], 200);
  EXPECT_EQ(byName(kPharmacy, "pharmacyName", "夜间药房", pharmacist)["merchantStoreId"], 1);
  Headers frontDesk = as("qiantai", "1");
  // Apart from the name, this is the body the pharmacist saved, sent in the same institution, so
  // only the role can account for the 403.
  json r = post(kPharmacy + "/save", pharmacy("挂号处药房"), frontDesk);
  EXPECT_EQ(r["code"], 403);
  EXPECT_EQ(r["message"], "无权操作");
  EXPECT_EQ(post(kWarehouse + "/save", warehouse("挂号处仓库"), frontDesk)["code"], 403);
  EXPECT_FALSE(rows(kPharmacy + "/page?pageNum=1&pageSize=100", frontDesk).empty());
}

TEST_F(Stores, RefusesBadSaves) {
  Headers h = as("admin");  // of institutions 1, 2 and 3
  // This pharmacy belongs to an institution other than 1, while pharmacy() fills in 1, so the
  // update case below amounts to a move. The id is needed before the table because the bodies are
  // built with it.
  std::int64_t seeded = byName(kPharmacy, "pharmacyName", "零售药房", h)["id"];
  // Each body starts out valid and is spoiled by its overrides, so the message shows which check
  // answered. The last row has two faults, an empty type and an empty contact, and expects the
  // type's message because that check comes first.
  struct Case {
    std::string path;
    json body;
    int code;
    std::string message;
  } cases[] = {
      {kPharmacy + "/save", pharmacy(""), 400, "请输入药房名称"},
      {kPharmacy + "/save", pharmacy("A", {{"merchantStoreId", nullptr}}), 400, "请选择所属机构"},
      {kPharmacy + "/save", pharmacy("A", {{"category", nullptr}}), 400, "请选择药房类型"},
      {kPharmacy + "/save", pharmacy("A", {{"category", 3}}), 400, "请选择药房类型"},
      {kPharmacy + "/save", pharmacy("A", {{"merchantStoreId", 99}}), 403, "无权访问该机构"},
      {kPharmacy + "/update", pharmacy("A", {{"id", 999999}}), 404, "药房不存在"},
      // A store does not move to another institution under its stock.
      {kPharmacy + "/update", pharmacy("A", {{"id", seeded}}), 400, "所属机构不能修改"},
      {kWarehouse + "/save", warehouse("B", {{"merchantStoreId", ""}}), 400, "请选择所属机构"},
      {kWarehouse + "/save", warehouse("B", {{"warehouseType", ""}}), 400, "请选择仓库类型"},
      {kWarehouse + "/save", warehouse("B", {{"warehouseType", "9"}}), 400, "仓库类型错误"},
      {kWarehouse + "/save", warehouse(""), 400, "请输入仓库名称"},
      // What the editors require, in their order.
      {kPharmacy + "/save", pharmacy("A", {{"managerContact", ""}}), 400, "请输入负责人"},
      {kPharmacy + "/save", pharmacy("A", {{"managerContactPhone", nullptr}}), 400, "请输入联系电话"},
      {kPharmacy + "/save", pharmacy("A", {{"businessScope", ""}}), 400, "请选择经营范围"},
      {kPharmacy + "/save", pharmacy("A", {{"businessScope", json::array()}}), 400, "请选择经营范围"},
      {kWarehouse + "/save", warehouse("B", {{"managerContact", ""}}), 400, "请输入仓管员"},
      {kWarehouse + "/save", warehouse("B", {{"managerContactPhone", ""}}), 400, "请输入仓管员联系电话"},
      {kWarehouse + "/save", warehouse("B", {{"managerContact", ""}, {"warehouseType", ""}}), 400,
       "请选择仓库类型"},
  };
  for (const auto& c : cases) {
    json r = post(c.path, c.body, h);
    EXPECT_EQ(r["code"], c.code) << c.body.dump() << " " << r.dump();
    EXPECT_EQ(r["message"], c.message) << c.body.dump();
  }
  // The counts are still the seeded ones, so no refused save left a row behind.
  EXPECT_EQ(rows(kPharmacy + "/page?pageNum=1&pageSize=100", h).size(), 6u);
  EXPECT_EQ(rows(kWarehouse + "/page?pageNum=1&pageSize=100", h).size(), 3u);
}

TEST_F(Stores, DeleteIsRefusedWhileStockIsHeld) {
  Headers h = as("admin");
  auto remove = [&](const std::string& base, std::int64_t id) {
    return post(base + "/delete?id=" + std::to_string(id), json::object(), h);
  };
  json r = remove(kPharmacy, byName(kPharmacy, "pharmacyName", "门诊西药房", h)["id"]);
  EXPECT_EQ(r["code"], 400);
  EXPECT_EQ(r["message"], "该药房尚有库存，不能删除");
  r = remove(kWarehouse, byName(kWarehouse, "warehouseName", "药品库", h)["id"]);
  EXPECT_EQ(r["message"], "该仓库尚有库存，不能删除");
  EXPECT_EQ(rows(kPharmacy + "/page?pageNum=1&pageSize=100", h).size(), 6u);

  // A new warehouse has no stock, which leaves the open stocktake as the only reason to refuse its
  // deletion.
  ASSERT_EQ(post(kWarehouse + "/save", warehouse("空库"), h)["code"], 200);
  const std::int64_t empty = byName(kWarehouse, "warehouseName", "空库", h)["id"];
  // An open document names the store: its booking would land in a store that is gone.
  json sheet = post("/goods-api/v1/stock/take/save",
                    {{"pharmacyWarehouseId", empty}, {"pharmacyWarehouseType", 2}}, h);
  ASSERT_EQ(sheet["code"], 200) << sheet.dump();
  // The refusal quotes the sheet's code, while the save's result is used below as its id, so the
  // code is read from the database. Holder type 2 matches the warehouse type sent with the sheet.
  const std::string code =
      sqlite("SELECT code FROM stocktake WHERE holder_type = 2 AND holder_id = ?", {empty});
  r = remove(kWarehouse, empty);
  EXPECT_EQ(r["message"], "盘点单" + code + "未完成，不能删除");
  ASSERT_EQ(post("/goods-api/v1/stock/take/delete?id=" + sheet["result"].dump(), json::object(), h)["code"],
            200);
  // The same request now succeeds, since the sheet that blocked it has been deleted.
  r = remove(kWarehouse, empty);
  EXPECT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(remove(kWarehouse, 999999)["message"], "仓库不存在");
}

TEST_F(Stores, PagesFilterByCodeNameAndKeeper) {
  Headers h = as("admin");
  // Collects one field in page order. Comparing whole vectors also catches extra, missing or
  // reordered rows.
  auto names = [&](const std::string& target, const char* field) {
    std::vector<std::string> out;
    for (const auto& p : rows(target, h)) out.push_back(p[field]);
    return out;
  };
  const std::string page = "/page?pageNum=1&pageSize=20";
  EXPECT_EQ(names(kPharmacy + page + "&pharmacy=YF1004", "pharmacyName"),
            std::vector<std::string>{"门诊药房"});
  // The parameter that matched a code above also matches part of a name. The expected vector needs
  // its outer parentheses because the preprocessor would split the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ(names(kPharmacy + page + "&pharmacy=" + svc::urlEncode("中药"), "pharmacyName"),
            (std::vector<std::string>{"中药房", "中药房"}));
  EXPECT_EQ(names(kPharmacy + page + "&condition=13800020005", "pharmacyName"),
            std::vector<std::string>{"住院药房"});
  EXPECT_EQ(names(kWarehouse + page + "&merchantStoreId=3", "warehouseName"),
            std::vector<std::string>{"药库"});
  EXPECT_EQ(names(kWarehouse + page + "&condition=" + svc::urlEncode("王丽华"), "warehouseName"),
            std::vector<std::string>{"总仓"});
  // Filtering by an institution the user has no access to is refused outright, not answered with
  // an empty page.
  EXPECT_EQ(get(kWarehouse + page + "&merchantStoreId=99", h)["code"], 403);
  // The pickers' list stays the current institution's.
  EXPECT_EQ(get(kPharmacy + "/list?category=2", as("admin", "3"))["result"].size(), 1u);
}

}  // namespace

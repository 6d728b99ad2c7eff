// The order area over real HTTP against the seeded demo hospital (institution 3): an array is stored
// whole or not at all, the prices and the source are the server's, who may write what, and the
// order lists with their filters.
#include <functional>

#include "fixture.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kDoctor = "/inpatient-api/v1/inpatient/doctorStation";
const std::string kNurse = "/inpatient-api/v1/inpatient/nursingStation/order";

class Orders : public bustest::BusinessServer {
 protected:
  std::int64_t service(const std::string& name) {
    return number(
        "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 3 AND json_extract(body, "
        "'$.projectName') = ?",
        {name});
  }
  std::int64_t orders(std::int64_t stay) {
    return number("SELECT count(*) FROM medical_orders WHERE admission_id = ?", {stay});
  }
  // The order panel's payload of a drug (阿托伐他汀钙片 of the inpatient pharmacy, by the piece)
  // and of a service for the stay.
  json drugRow(std::int64_t stay) {
    return {{"admissionId", stay},
            {"orderMode", 1},
            {"orderSubType", 1},
            {"orderType", 1},
            {"orderName", "阿托伐他汀钙片"},
            {"inventoryId", batch("B2407224")},
            {"administration", R"j({"approach":"口服","frequency":"1次/日(qd)","dose":20,"doseUnit":"mg"})j"},
            {"count", 1},
            {"countUnit", "片"},
            {"skin", 0},
            {"price", 5.1}};
  }
  json serviceRow(std::int64_t stay, const std::string& name) {
    return {{"admissionId", stay}, {"orderMode", 2},    {"orderSubType", 1},
            {"orderType", 3},      {"orderName", name}, {"projectId", service(name)},
            {"count", 1},          {"price", 1}};
  }
  json create(const std::string& family, const json& rows, const Headers& h) {
    return post(family + "/createOrder", rows, h);
  }
  json list(const std::string& family, const json& query, const Headers& h) {
    json r = post(family + "/pageOrderList", query, h);
    EXPECT_EQ(r["code"], 200) << query.dump() << r.dump();
    return r["result"];
  }
};

const std::string kLin = "330106194510108824";         // 林秀英, in hospital
const std::string kDischarged = "330105199702281028";  // discharged eight days ago

// Each bad row refuses the whole array, naming the row, and nothing of it is stored; the good rows
// alone are stored together.
TEST_F(Orders, AnArrayWithOneBadRowStoresNothing) {
  Headers h = as("wangjg", "3");
  const std::int64_t stay = stayOf(kLin);
  const std::int64_t before = orders(stay);
  const std::vector<std::pair<std::function<void(json&)>, std::string>> faults = {
      {[&](json& r) { r["inventoryId"] = batch("B2510207"); }, "第2行，一次性使用无菌注射器不是药品"},
      {[&](json& r) { r["inventoryId"] = batch("B2407261"); }, "第2行，阿托伐他汀钙片的批次不在药房"},
      {[&](json& r) { r["inventoryId"] = batch("B2407019"); }, "第2行，药品批次不存在"},  // the clinic's
      {[](json& r) { r["countUnit"] = "瓶"; }, "第2行，阿托伐他汀钙片不能按瓶开具"},
      {[](json& r) { r["count"] = 0; }, "第2行，阿托伐他汀钙片的数量必须大于0"},
      {[](json& r) { r["count"] = "1.0001"; }, "第2行，数量格式不正确"},
      // Whole numbers of the unit ordered, as the editors take them: pieces of a split drug, boxes.
      {[](json& r) { r["count"] = "2.5"; }, "第2行，阿托伐他汀钙片的数量必须是整数"},
      {[](json& r) {
         r["countUnit"] = "盒";
         r["count"] = 0.5;
       },
       "第2行，阿托伐他汀钙片的数量必须是整数"},
      {[](json& r) { r.erase("inventoryId"); }, "第2行，请选择药品"},
      {[](json& r) { r["orderSubType"] = 9; }, "第2行，医嘱分类不正确"},
      {[](json& r) { r["orderMode"] = 3; }, "第2行，医嘱类型不正确"},
      {[](json& r) { r["administration"] = "[1]"; }, "第2行，用法格式不正确"},
      {[&](json& r) { r["admissionId"] = stayOf(kDischarged); }, "第2行，该患者不在院，不能开具医嘱"},
      {[](json& r) { r["inpatientNo"] = "ZY0"; }, "第2行，住院号与住院登记不符"},
      {[](json& r) {
         r["orderType"] = 4;
         r["orderName"] = "  ";
       },
       "第2行，请输入医嘱内容"},
  };
  for (const auto& [change, message] : faults) {
    json bad = drugRow(stay);
    change(bad);
    json r = create(kDoctor, json::array({serviceRow(stay, "肌肉注射"), bad}), h);
    EXPECT_EQ(r["message"], message) << bad.dump() << r.dump();
    EXPECT_NE(r["code"], 200);
    EXPECT_EQ(orders(stay), before) << message;
  }
  json halfService = serviceRow(stay, "肌肉注射");
  halfService["count"] = 1.5;
  EXPECT_EQ(create(kDoctor, json::array({halfService}), h)["message"], "第1行，肌肉注射的数量必须是整数");
  EXPECT_EQ(orders(stay), before);
  EXPECT_EQ(create(kDoctor, json::array(), h)["message"], "请添加医嘱");
  EXPECT_EQ(postRaw(kDoctor + "/createOrder", R"({"admissionId":1})", h)["message"], "请求格式错误");

  // A split price of 0 is none: the piece is refused, the box at its retail price is not.
  json unpriced = post("/goods-api/v1/pharmacy/inventory/adjustPrice",
                       {{"id", batch("B2407224")}, {"splitPrice", 0}}, as("admin", "3"));
  ASSERT_EQ(unpriced["code"], 200) << unpriced.dump();
  EXPECT_EQ(create(kDoctor, json::array({drugRow(stay)}), h)["message"],
            "第1行，阿托伐他汀钙片（批号B2407224）未设置拆零价，不能按片开具");
  json byBox = drugRow(stay);
  byBox["countUnit"] = "盒";
  EXPECT_EQ(create(kDoctor, json::array({byBox}), h)["code"], 200);
  ASSERT_EQ(post("/goods-api/v1/pharmacy/inventory/adjustPrice",
                 {{"id", batch("B2407224")}, {"splitPrice", 5.1}}, as("admin", "3"))["code"],
            200);

  // A drug the patient brings may count nothing.
  json own = drugRow(stay);
  own["count"] = 0;
  own["entrust"] = "自备药品";
  json saved = create(kDoctor, json::array({serviceRow(stay, "肌肉注射"), drugRow(stay), own}), h);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  EXPECT_EQ(saved["result"].size(), 3u);
  EXPECT_EQ(orders(stay), before + 4);
}

// The unit price is the batch's in the counted unit or the service's at the institution's level
// (the hospital is of level 2), whatever the row sends; orderSource and the creator are the
// login's; the usage carries the stored count.
TEST_F(Orders, PricesSourceAndCreatorAreTheServers) {
  const std::int64_t stay = stayOf(kLin);
  json byPiece = drugRow(stay);
  byPiece["orderSource"] = 2;
  byPiece["createDoctor"] = "别人";
  byPiece["administration"] = R"({"approach":"口服","count":99,"countUnit":"盒"})";
  byPiece["frequency"] = "1次/日(qd)";
  byPiece["count"] = "3";
  json byBox = drugRow(stay);
  byBox["countUnit"] = "盒";
  byBox["price"] = "0.01";
  json ultrasound = serviceRow(stay, "腹部彩色多普勒超声");  // price 120, second-level price 150
  ultrasound["price"] = 120;
  json text = {{"admissionId", stay},     {"orderMode", 1},        {"orderType", 4},
               {"orderName", "低盐饮食"}, {"financeType", "0602"}, {"price", 9}};
  json saved = create(kDoctor, json::array({byPiece, byBox, ultrasound, text}), as("wangjg", "3"));
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::int64_t first = saved["result"][0]["id"];
  auto column = [&](std::int64_t id, const char* name) {
    return sqlite(std::string("SELECT ") + name + " FROM medical_orders WHERE id = ?", {id});
  };
  EXPECT_EQ(column(first, "unit_price"), "51000");       // split price 5.1 per piece
  EXPECT_EQ(column(first + 1, "unit_price"), "357000");  // retail 35.7 per box
  EXPECT_EQ(column(first + 2, "unit_price"), "1500000");
  EXPECT_EQ(column(first + 3, "unit_price"), "0");
  EXPECT_EQ(column(first, "count"), "3000");
  for (std::int64_t id = first; id < first + 4; ++id) EXPECT_EQ(column(id, "order_source"), "1");

  json rows = list(kDoctor, {{"admissionId", stay}, {"pageNum", 1}, {"pageSize", 1000}}, as("wangjg", "3"));
  json mine;
  for (const auto& r : rows["list"])
    if (r["id"] == first) mine = r;
  ASSERT_TRUE(mine.is_object()) << rows.dump();
  EXPECT_EQ(mine["price"], 5.1);
  EXPECT_EQ(mine["totalQuantity"], "3片");
  EXPECT_EQ(mine["createDoctor"], "王建国");
  EXPECT_EQ(mine["orderSource"], 1);
  EXPECT_EQ(mine["status"], 0);
  EXPECT_EQ(mine["spec"], "20mg*7片");
  json usage = json::parse(mine["administration"].get<std::string>());
  EXPECT_EQ(usage["count"], 3);
  EXPECT_EQ(usage["countUnit"], "片");
  EXPECT_EQ(usage["frequency"], "1次/日(qd)");  // sent beside the object, kept in it

  // A nurse's consumable is the nurse's: orderSource 2.
  json syringe = {
      {"admissionId", stay}, {"orderMode", 2},    {"orderType", 2},   {"inventoryId", batch("B2510207")},
      {"count", 2},          {"countUnit", "支"}, {"orderSource", 1}, {"price", 100}};
  json nurse = create(kNurse, json::array({syringe}), as("lixm", "3"));
  ASSERT_EQ(nurse["code"], 200) << nurse.dump();
  const std::int64_t id = nurse["result"][0]["id"];
  EXPECT_EQ(column(id, "order_source"), "2");
  EXPECT_EQ(column(id, "unit_price"), "6000");
  EXPECT_EQ(column(id, "created_name"), "李晓梅");
}

// The doctor family opens with the doctor station's grant (or a report page's), the nursing
// family with the nursing station's; a nurse writes consumables and services only, whichever
// family she calls.
TEST_F(Orders, WhoMayCreateWhat) {
  const std::int64_t stay = stayOf(kLin);
  Headers doctor = as("wangjg", "3"), nurse = as("lixm", "3"), cashier = as("liuxr", "3");
  const json drug = json::array({drugRow(stay)});
  const json care = json::array({serviceRow(stay, "一级护理")});
  for (const std::string& family : {kDoctor, kNurse}) {
    json r = create(family, drug, cashier);
    EXPECT_EQ(r["code"], 403) << family;
    EXPECT_EQ(r["message"], "无权操作") << family;
  }
  EXPECT_EQ(create(kNurse, drug, doctor)["message"], "无权操作");
  const std::int64_t before = orders(stay);
  for (const std::string& family : {kNurse, kDoctor}) {
    json r = create(family, drug, nurse);
    EXPECT_EQ(r["code"], 403) << family << r.dump();
    EXPECT_EQ(r["message"], "第1行，护士只能开具耗材和服务医嘱") << family;
  }
  json text =
      json::array({{{"admissionId", stay}, {"orderMode", 1}, {"orderType", 4}, {"orderName", "卧床"}}});
  EXPECT_EQ(create(kNurse, text, nurse)["code"], 403);
  EXPECT_EQ(orders(stay), before);
  EXPECT_EQ(create(kNurse, care, nurse)["code"], 200);
  EXPECT_EQ(create(kDoctor, drug, doctor)["code"], 200);
}

// The order lists of the seeded stay with the panel's and the batch page's filters: no mode is
// every mode; the page is at most 1000 rows; the detail is the institution's only.
TEST_F(Orders, ListsFilterPageAndDetail) {
  Headers doctor = as("wangjg", "3"), nurse = as("lixm", "3");
  const std::int64_t stay = stayOf(kLin);
  const std::string number = sqlite("SELECT inpatient_no FROM admissions WHERE id = ?", {stay});
  struct Case {
    json filter;
    std::int64_t total;
  };
  const std::vector<Case> cases = {
      {json::object(), 10},        {{{"orderMode", 0}}, 10},       {{{"orderMode", 1}}, 4},
      {{{"orderMode", "2"}}, 6},   {{{"orderType", 3}}, 4},        {{{"orderType", 3}, {"orderMode", 1}}, 1},
      {{{"status", 5}}, 4},        {{{"status", 0}}, 2},           {{{"status", 6}}, 2},
      {{{"status", 99}}, 0},       {{{"financeType", "0302"}}, 1}, {{{"financeType", "检验"}}, 1},
      {{{"approach", "口服"}}, 2}, {{{"orderName", "护理"}}, 1},   {{{"orderSubType", 2}}, 0},
  };
  for (const auto& c : cases) {
    json q = c.filter;
    q["admissionId"] = stay;
    q["pageNum"] = 1;
    q["pageSize"] = 1000;
    EXPECT_EQ(list(kDoctor, q, doctor)["total"], c.total) << q.dump();
    EXPECT_EQ(list(kNurse, q, nurse)["total"], c.total) << q.dump();
  }
  // The batch page names the stay by its tree node's id beside its number.
  json byNumber = list(kDoctor, {{"patientId", stay}, {"inpatientNo", number}, {"pageSize", 1000}}, nurse);
  EXPECT_EQ(byNumber["total"], 10);
  json page = list(kDoctor, {{"admissionId", stay}, {"pageNum", 2}, {"pageSize", 4}}, doctor);
  EXPECT_EQ(page["total"], 10);
  EXPECT_EQ(page["list"].size(), 4u);
  EXPECT_EQ(post(kDoctor + "/pageOrderList", {{"admissionId", stay}, {"pageSize", 1001}}, doctor)["message"],
            "每页最多1000条");
  EXPECT_EQ(post(kDoctor + "/pageOrderList", {{"pageSize", 10}}, doctor)["message"], "请选择患者");
  EXPECT_EQ(post(kDoctor + "/pageOrderList", {{"admissionId", stay}}, as("liuxr", "3"))["code"], 403);

  json all = list(kNurse, {{"admissionId", stay}, {"pageSize", 1000}}, nurse)["list"];
  json ct;
  for (const auto& r : all)
    if (r["orderName"] == "颅脑CT平扫") ct = r;
  ASSERT_TRUE(ct.is_object()) << all.dump();
  EXPECT_EQ(ct["financeTypeName"], "检查");
  EXPECT_EQ(ct["orderMode"], 2);
  EXPECT_EQ(ct["status"], 6);
  EXPECT_EQ(ct["price"], 180);
  EXPECT_FALSE(ct["startTime"].get<std::string>().empty());
  const std::string id = std::to_string(ct["id"].get<std::int64_t>());
  json detail = get(kNurse + "/orderDetail/" + id, nurse);
  ASSERT_EQ(detail["code"], 200) << detail.dump();
  EXPECT_EQ(detail["result"]["orderName"], "颅脑CT平扫");
  EXPECT_EQ(detail["result"]["remark"], "");
  EXPECT_EQ(get(kDoctor + "/orderDetail/" + id, doctor)["result"]["id"], ct["id"]);
  EXPECT_EQ(get(kDoctor + "/orderDetail/" + id, as("admin", "1"))["code"], 404);
  EXPECT_EQ(get(kDoctor + "/orderDetail/x1", doctor)["message"], "医嘱编号错误");
}

}  // namespace

namespace {

// The report pages share the doctor station's order calls but make no nursing orders: a role
// holding only the lab report pages is refused one, and keeps its other orders.
TEST_F(Orders, AReportPageMakesNoNursingOrder) {
  Headers admin = as("admin");
  // The built-in roles are made on the first list.
  ASSERT_EQ(get("/merchant-api/v1/merchant/role/list", admin)["code"], 200);
  ASSERT_EQ(post("/merchant-api/v1/merchant/role/save", {{"name", "检验科"}, {"remark", ""}}, admin)["code"],
            200);
  std::int64_t role = 0;
  const json roles = get("/merchant-api/v1/merchant/role/list", admin)["result"];
  for (const auto& r : roles)
    if (r["name"] == "检验科") role = r["id"];
  ASSERT_NE(role, 0);
  ASSERT_EQ(post("/merchant-api/v1/merchant/role/menu/save",
                 {{"roleId", role}, {"menuId", json::array({101, 165, 166, 167, 168})}}, admin)["code"],
            200);
  ASSERT_EQ(post("/merchant-api/v1/merchant/user/role/save",
                 {{"userId", userId("zhanghaifeng")}, {"roleId", role}}, admin)["code"],
            200);
  const Headers lab = as("zhanghaifeng", "3");
  const std::int64_t stay = stayOf(kLin);
  const json nursing = {{"admissionId", stay}, {"orderMode", 1},        {"orderSubType", 1},
                        {"orderType", 4},      {"financeType", "0603"}, {"orderName", "一级护理"}};
  const std::int64_t before = orders(stay);
  json refused = create(kDoctor, json::array({nursing}), lab);
  EXPECT_EQ(refused["code"], 403) << refused.dump();
  EXPECT_EQ(refused["message"], "无权开具护理医嘱");
  EXPECT_EQ(orders(stay), before);
  json service = create(kDoctor, json::array({serviceRow(stay, "肌肉注射")}), lab);
  EXPECT_EQ(service["code"], 200) << service.dump();
  // The doctor station's doctor makes it.
  EXPECT_EQ(create(kDoctor, json::array({nursing}), as("wangjg", "3"))["code"], 200);
}

}  // namespace

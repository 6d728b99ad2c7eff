// A stay's big order page over real HTTP: answered again while nothing changed, and changed by every
// write, whether the server makes it (a new order) or it is made beside the server (a batch's
// quantity, which the rows show as their stock text).
#include "fixture.h"

namespace {

using bustest::json;

const std::string kDoctor = "/inpatient-api/v1/inpatient/doctorStation";

class OrderPages : public bustest::BusinessServer {};

TEST_F(OrderPages, ABigPageFollowsEveryWrite) {
  const auto doctor = as("wangjg", "3");
  const std::int64_t stay = number(
      "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.id_card = "
      "'330106194510108824'");
  const std::int64_t batch = number("SELECT id FROM inventory_batch WHERE batch_no = 'B2407224'");
  const json query = {{"admissionId", stay}, {"pageNum", 1}, {"pageSize", 1000}};
  // Enough calls for every serving thread to answer some of them, from its kept page or not.
  auto pages = [&] {
    std::vector<json> out;
    for (int i = 0; i < 24; ++i) {
      json r = post(kDoctor + "/pageOrderList", query, doctor);
      EXPECT_EQ(r["code"], 200) << r.dump();
      out.push_back(r["result"]);
    }
    return out;
  };
  // The row of each page for the order, against its detail, read anew every time.
  auto rowsMatchDetail = [&](const std::vector<json>& all, std::int64_t order) {
    json detail = get(kDoctor + "/orderDetail/" + std::to_string(order), doctor)["result"];
    for (const json& page : all) {
      json row;
      for (const auto& r : page["list"])
        if (r["id"] == order) row = r;
      EXPECT_EQ(row, detail);
    }
  };

  const std::vector<json> before = pages();
  for (const json& p : before) EXPECT_EQ(p, before.front());

  json drug = {{"admissionId", stay},
               {"orderMode", 1},
               {"orderSubType", 1},
               {"orderType", 1},
               {"orderName", "阿托伐他汀钙片"},
               {"inventoryId", batch},
               {"administration", R"({"approach":"口服"})"},
               {"count", 1},
               {"countUnit", "片"},
               {"skin", 0},
               {"price", 5.1}};
  json saved = post(kDoctor + "/createOrder", json::array({drug}), doctor);
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::int64_t order = saved["result"][0]["id"];
  const std::vector<json> added = pages();
  for (const json& p : added) {
    EXPECT_EQ(p["total"], before.front()["total"].get<std::int64_t>() + 1);
    EXPECT_EQ(p["list"].back()["id"], order);
  }
  rowsMatchDetail(added, order);
  const std::string stock = added.front()["list"].back()["inventoryBookNumStr"];

  sqlite("UPDATE inventory_batch SET quantity = 3 WHERE id = ?", {batch});
  const std::vector<json> moved = pages();
  EXPECT_NE(moved.front()["list"].back()["inventoryBookNumStr"], stock);
  rowsMatchDetail(moved, order);
}

}  // namespace

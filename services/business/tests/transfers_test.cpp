// Transfer orders between the stores of the demo merchant's institutions: the life cycle and who
// may move it, the stock a sent mode-2 order locks, and the stock-out and stock-in bookings with
// the packages' trace codes moving along.
#include <functional>

#include "fixture.h"
#include "ledger.h"

namespace {

using bustest::Headers;
using bustest::json;

const std::string kTransfer = "/goods-api/v1/transfer";
const std::string kClinic = "安康仁心诊所", kDrugstore = "安康大药房（文一店）",
                  kHospital = "安康中西医结合医院";

class Transfers : public bustest::BusinessServer {
 protected:
  void SetUp() override {
    BusinessServer::SetUp();
    clinic_ = storeId(kClinic);
    drugstore_ = storeId(kDrugstore);
    hospital_ = storeId(kHospital);
    clinicPharmacy_ = holder("pharmacy", clinic_, "pharmacyName", "门诊西药房");
    drugstorePharmacy_ = holder("pharmacy", drugstore_, "pharmacyName", "零售药房");
    // 阿莫西林胶囊: 24 粒 a 盒, 200 盒 a 箱, 8.96 a 盒; 52 盒 with two codes of 24 粒 each.
    batch_ =
        std::stoll(sqlite("SELECT b.id FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE "
                          "g.project_code = 'YP1001' "
                          "AND b.batch_no = 'B2504001' AND b.holder_id = ?",
                          {clinicPharmacy_}));
  }

  std::int64_t storeId(const std::string& name) {
    return std::stoll(sqlite(
        "SELECT id FROM docs WHERE kind = 'store' AND json_extract(body, '$.organizationName') = ?", {name}));
  }
  std::int64_t holder(const char* kind, std::int64_t store, const char* field, const std::string& name) {
    return std::stoll(
        sqlite("SELECT id FROM docs WHERE kind = ? AND store_id = ? AND json_extract(body, '$." +
                   std::string(field) + "') = ?",
               {std::string(kind), store, name}));
  }
  Headers in(std::int64_t store, const std::string& user = "admin") {
    return as(user, std::to_string(store));
  }
  std::int64_t quantity(std::int64_t batch) {
    return std::stoll(sqlite("SELECT quantity FROM inventory_batch WHERE id = ?", {batch}));
  }
  std::int64_t locked(std::int64_t batch) {
    return std::stoll(sqlite("SELECT locked FROM inventory_batch WHERE id = ?", {batch}));
  }
  std::string codesOf(std::int64_t batch) {
    return sqlite(
        "SELECT group_concat(trace_code) FROM (SELECT trace_code FROM inventory_trace_code WHERE "
        "batch_id = ? ORDER BY trace_code)",
        {batch});
  }
  bool ledgerHolds() {
    return sqlite(
               "SELECT count(*) FROM inventory_batch b WHERE b.quantity <> coalesce((SELECT sum(quantity) "
               "FROM stock_movement m WHERE m.batch_id = b.id), 0)") == "0";
  }

  // A mode-1 order (asked by the drugstore of the clinic's pharmacy) or a mode-2 one (sent by the
  // clinic), with one line of the batch.
  json form(int mode, const json& line, const Headers& h) {
    json f = {{"transferMode", mode},
              {"type", 1},
              {"transferOutStoreId", clinic_},
              {"transferOutPharmacyWarehouseId", clinicPharmacy_},
              {"transferInStoreId", drugstore_},
              {"pharmacyWarehouseType", 1},
              {"transferInPharmacyWarehouseId", drugstorePharmacy_},
              {"remark", "补货"},
              {"projectList", json::array({line})}};
    f["transferCode"] = get("/goods-api/v1/code/get?type=DB", h)["result"];
    return f;
  }
  json line(const json& counts, const json& codes = json::array()) {
    json l = {{"inventoryId", batch_}, {"traceCodeList", codes}, {"totalPrice", 99999}};
    l.update(counts);
    return l;
  }
  // A submitted mode-1 order (state 1); its id.
  std::int64_t asked(const json& counts, const json& codes = json::array()) {
    const Headers h = in(drugstore_);
    json r = post(kTransfer + "/submit", form(1, line(counts, codes), h), h);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return r["result"]["id"];
  }
  static json withId(json f, std::int64_t id) {
    f["id"] = id;
    return f;
  }
  json order(std::int64_t id, const Headers& h) { return get(kTransfer + "/" + std::to_string(id), h); }
  json call(const std::string& path, std::int64_t id, const Headers& h) {
    return post(kTransfer + path, {{"id", id}}, h);
  }
  json move(std::int64_t id, int status, const Headers& h) {
    return post(kTransfer + "/update", {{"id", id}, {"status", status}}, h);
  }

  std::int64_t clinic_ = 0, drugstore_ = 0, hospital_ = 0, clinicPharmacy_ = 0, drugstorePharmacy_ = 0,
               batch_ = 0;
};

const std::int64_t kBox = 24 * business::ledger::kQuantityScale;  // one 盒 in base quantity

TEST_F(Transfers, ModeOneShipsOutThenBooksANewBatchWithTheCodes) {
  const std::int64_t before = quantity(batch_);
  const json codes = {{{"traceCode", "81001000000000000001"}}};
  // 2 盒 3 粒: 2 × 8.96 + 3 × 0.37 (8.96 ÷ 24 rounded to the fen first) = 19.03, whatever is sent.
  const std::int64_t id = asked({{"num", 2}, {"minNum", 3}}, codes);
  json o = order(id, in(drugstore_));
  ASSERT_EQ(o["code"], 200) << o.dump();
  EXPECT_EQ(o["result"]["status"], 1);
  EXPECT_EQ(o["result"]["transferModeName"], "调拨入库");
  EXPECT_EQ(o["result"]["applyMerchantStoreId"], drugstore_);
  EXPECT_EQ(o["result"]["totalPrice"], 19.03);
  EXPECT_EQ(o["result"]["projectModelList"][0]["transferNum"], "2盒3粒");
  EXPECT_EQ(quantity(batch_), before);  // nothing moves before the sender confirms

  json out = call("/stock/out", id, in(clinic_));
  ASSERT_EQ(out["code"], 200) << out.dump();
  EXPECT_EQ(quantity(batch_), before - 2 * kBox - 3000);
  EXPECT_EQ(codesOf(batch_), "81001000000000000002");  // the package left with the goods
  o = order(id, in(clinic_))["result"];
  EXPECT_EQ(o["status"], 2);
  const std::string outCode = o["linkOutCode"];
  EXPECT_EQ(sqlite("SELECT type FROM stock_document WHERE code = ?", {outCode}), "2002");

  json stocked = call("/stock/in", id, in(drugstore_));
  ASSERT_EQ(stocked["code"], 200) << stocked.dump();
  o = order(id, in(drugstore_))["result"];
  EXPECT_EQ(o["status"], 3);
  const std::string inCode = o["linkInCode"];
  // The new batch: the drugstore's record of the same drug, the batch's number, dates and price.
  const std::string newBatch = sqlite("SELECT in_batch_id FROM transfer_line WHERE order_id = ?", {id});
  EXPECT_EQ(
      sqlite("SELECT g.project_code || ' ' || b.batch_no || ' ' || b.production_date || ' ' || "
             "b.expiry_date || ' ' || b.purchase_price || ' ' || b.quantity || ' ' || b.store_id || ' ' || "
             "b.holder_id || ' ' || b.stock_in_code FROM inventory_batch b JOIN goods g ON g.id = b.goods_id "
             "WHERE b.id = ?",
             {newBatch}),
      "YP2001 B2504001 2025-04-03 2027-03-21 89600 " + std::to_string(2 * kBox + 3000) + " " +
          std::to_string(drugstore_) + " " + std::to_string(drugstorePharmacy_) + " " + inCode);
  EXPECT_EQ(codesOf(std::stoll(newBatch)), "81001000000000000001");
  EXPECT_TRUE(ledgerHolds());
  // Completed orders are read-only.
  EXPECT_EQ(move(id, 5, in(drugstore_))["code"], 400);
  EXPECT_EQ(post(kTransfer + "/delete?id=" + std::to_string(id), json::object(), in(drugstore_))["code"],
            400);
}

TEST_F(Transfers, WhoMayMoveAnOrderIsTheOrdersInstitutionNotTheButtons) {
  const std::int64_t id = asked({{"num", 1}});
  const Headers sender = in(clinic_), receiver = in(drugstore_);
  // zhanghf works for both institutions: the current one decides, as for admin.
  const Headers senderAsReceiver = in(drugstore_, "zhanghf");
  const Headers third = in(hospital_, "admin");
  struct Case {
    const char* what;
    std::function<json()> act;
    int code;
  };
  const std::vector<Case> waiting = {
      {"stock-out by the receiver", [&] { return call("/stock/out", id, receiver); }, 403},
      {"stock-out by a user of both, in the receiver",
       [&] { return call("/stock/out", id, senderAsReceiver); }, 403},
      {"stock-out by a third institution", [&] { return call("/stock/out", id, third); }, 404},
      {"reading by a third institution", [&] { return order(id, third); }, 404},
      {"stock-in before the stock-out", [&] { return call("/stock/in", id, receiver); }, 400},
      {"reject by the applicant (receiver) in 1", [&] { return move(id, 4, receiver); }, 403},
      {"revoke by the sender", [&] { return move(id, 5, sender); }, 403},
      {"a free status write", [&] { return move(id, 3, receiver); }, 400},
      {"edit while waiting",
       [&] {
         return post(kTransfer + "/update", withId(form(1, line({{"num", 1}}), receiver), id), receiver);
       },
       400},
      {"delete while waiting",
       [&] { return post(kTransfer + "/delete?id=" + std::to_string(id), json::object(), receiver); }, 400},
  };
  for (const auto& c : waiting) EXPECT_EQ(c.act()["code"], c.code) << c.what;
  EXPECT_EQ(order(id, receiver)["result"]["status"], 1);

  ASSERT_EQ(call("/stock/out", id, sender)["code"], 200);
  const std::vector<Case> shipping = {
      {"stock-out twice", [&] { return call("/stock/out", id, sender); }, 400},
      {"reject by the sender in 2", [&] { return move(id, 4, sender); }, 403},
      {"stock-in by the sender", [&] { return call("/stock/in", id, sender); }, 403},
      {"stock-in by a third institution", [&] { return call("/stock/in", id, third); }, 404},
  };
  for (const auto& c : shipping) EXPECT_EQ(c.act()["code"], c.code) << c.what;
  EXPECT_EQ(order(id, receiver)["result"]["status"], 2);
}

TEST_F(Transfers, FormsAreRefusedBeyondStockToTheSameStoreOrWithoutARecordThere) {
  const Headers h = in(drugstore_);
  auto save = [&](const json& f) { return post(kTransfer + "/in/save", f, h); };
  const std::int64_t available = quantity(batch_) - locked(batch_);
  json tooMany = save(form(1, line({{"num", available / kBox + 1}}), h));
  EXPECT_EQ(tooMany["code"], 400);
  EXPECT_NE(tooMany["message"].get<std::string>().find("可调拨库存不足"), std::string::npos)
      << tooMany.dump();

  json same = form(1, line({{"num", 1}}), h);
  same["transferInStoreId"] = clinic_;
  same["transferInPharmacyWarehouseId"] = clinicPharmacy_;
  // Raised by the clinic itself, so that only the store decides.
  EXPECT_EQ(post(kTransfer + "/out/save", same, in(clinic_))["message"], "调入与调出不能是同一药房/仓库");

  const std::vector<std::pair<json, std::string>> lines = {
      {{{"num", 0}, {"minNum", ""}}, "第1行，调拨数量不能为空"},
      {{{"num", -1}}, "第1行，调拨数量格式错误"},
      {{{"num", 1}, {"traceCodeList", {"short"}}}, "第1行，追溯码格式错误"},
  };
  for (const auto& [counts, message] : lines) EXPECT_EQ(save(form(1, line(counts), h))["message"], message);
  // Only packages the sending batch holds travel: a code no batch holds, or another batch's, is refused.
  const std::string other =
      sqlite("SELECT trace_code FROM inventory_trace_code WHERE batch_id <> ? ORDER BY trace_code LIMIT 1",
             {batch_});
  ASSERT_FALSE(other.empty());
  for (const std::string& code : {std::string("89999000000000000001"), other})
    EXPECT_EQ(save(form(1, line({{"num", 1}}, {{{"traceCode", code}}}), h))["message"],
              "第1行，追溯码 " + code + " 不属于该批次");
  // A mode-1 order is raised by the receiving institution only.
  EXPECT_EQ(post(kTransfer + "/in/save", form(1, line({{"num", 1}}), h), in(clinic_))["code"], 403);

  // The drugstore's record of the drug is disabled: it has none to book the batch into.
  {
    svc::Store store((dir_ / "business.db").string(), {});
    store.db().run("UPDATE goods SET status = 0 WHERE project_code = 'YP2001'");
  }
  EXPECT_EQ(save(form(1, line({{"num", 1}}), h))["message"], "第1行，调入机构没有药品「阿莫西林胶囊」的档案");
}

TEST_F(Transfers, TheListFiltersDaysOfTheCalendar) {
  const Headers h = in(drugstore_);
  asked({{"num", 1}});
  const std::string page = "/goods-api/v1/transfer/page?pageNum=1&pageSize=10&";
  EXPECT_EQ(get(page + "startTime=2026-01-01&endTime=2099-12-31", h)["result"]["total"], 1);
  for (const char* bad : {"startTime=2026-13-01", "endTime=2026-02-30", "startTime=2026-04-31"})
    EXPECT_EQ(get(page + bad, h)["message"], "日期格式错误") << bad;
}

TEST_F(Transfers, ASentOrderLocksItsStockUntilRejected) {
  const Headers sender = in(clinic_), receiver = in(drugstore_);
  const std::int64_t before = quantity(batch_);
  json sent = post(kTransfer + "/out/confirm", form(2, line({{"num", 50}}), sender), sender);
  ASSERT_EQ(sent["code"], 200) << sent.dump();
  const std::int64_t id = sent["result"]["id"];
  EXPECT_EQ(sent["result"]["status"], 2);
  EXPECT_EQ(locked(batch_), 50 * kBox);
  EXPECT_EQ(quantity(batch_), before);

  // What is left to take is quantity − locked: a desk sale beyond it is refused by the ledger.
  {
    svc::Store store((dir_ / "business.db").string(), {});
    auto h = business::ledger::holdingOf(store.db(), batch_);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->available(), before - 50 * kBox);
    EXPECT_THROW(store.write([&](svc::Db& db) {
      business::ledger::apply(db, batch_, business::ledger::Kind::DeskSale, -(h->available() + 1000),
                              {"deskSale", "T", 0, 0});
    }),
                 business::ledger::Refused);
  }
  // A second order of the batch cannot take the locked part either.
  EXPECT_EQ(post(kTransfer + "/out/confirm", form(2, line({{"num", 3}}), sender), sender)["code"], 400);

  ASSERT_EQ(move(id, 4, receiver)["code"], 200);
  EXPECT_EQ(locked(batch_), 0);
  EXPECT_EQ(quantity(batch_), before);
  EXPECT_EQ(order(id, sender)["result"]["statusName"], "已驳回");
  EXPECT_TRUE(ledgerHolds());
}

TEST_F(Transfers, RevokingAShippedOrderBooksTheGoodsAndCodesBack) {
  const std::int64_t before = quantity(batch_);
  const std::int64_t id = asked({{"num", 1}}, {"81001000000000000002"});
  ASSERT_EQ(call("/stock/out", id, in(clinic_))["code"], 200);
  EXPECT_EQ(codesOf(batch_), "81001000000000000001");
  ASSERT_EQ(move(id, 5, in(drugstore_))["code"], 200);
  EXPECT_EQ(quantity(batch_), before);
  EXPECT_EQ(codesOf(batch_), "81001000000000000001,81001000000000000002");
  EXPECT_TRUE(ledgerHolds());
  // A revoked order is the applicant's again: resubmitted, then deleted once revoked again.
  json resubmit =
      post(kTransfer + "/submit", withId(form(1, line({{"num", 1}}), in(drugstore_)), id), in(drugstore_));
  ASSERT_EQ(resubmit["code"], 200) << resubmit.dump();
  EXPECT_EQ(resubmit["result"]["status"], 1);
  ASSERT_EQ(move(id, 5, in(drugstore_))["code"], 200);
  // Sending a mode-1 order as a mode-2 one is refused, and the edit it carried is taken back.
  json asSent = withId(form(1, line({{"num", 1}}), in(drugstore_)), id);
  asSent["remark"] = "改过";
  EXPECT_EQ(post(kTransfer + "/out/confirm", asSent, in(drugstore_))["message"], "调拨入库请提交");
  EXPECT_EQ(order(id, in(drugstore_))["result"]["remark"], "补货");
  EXPECT_EQ(post(kTransfer + "/delete?id=" + std::to_string(id), json::object(), in(clinic_))["code"], 403);
  EXPECT_EQ(post(kTransfer + "/delete?id=" + std::to_string(id), json::object(), in(drugstore_))["code"],
            200);
  EXPECT_EQ(order(id, in(drugstore_))["code"], 404);
}

// A transfer's total is a running total of its lines. Eleven batches of the clinic's pharmacy, each
// of 9999999盒 阿莫西林胶囊 bought at 9999999.9999 (two opening sheets, approved), sent in one order:
// past what a total may hold, refused whole; nothing is locked and the order's number stays free.
TEST_F(Transfers, AnOrdersTotalIsBounded) {
  const Headers h = in(clinic_);
  const std::int64_t goods =
      std::stoll(sqlite("SELECT goods_id FROM inventory_batch WHERE id = ?", {batch_}));
  const std::int64_t supplier =
      std::stoll(sqlite("SELECT id FROM docs WHERE kind = 'provider' AND json_extract(body, "
                        "'$.providerName') = '华东医药股份有限公司'"));
  std::vector<std::int64_t> batches;
  for (const int count : {6, 5}) {
    json lines = json::array();
    for (int i = 0; i < count; ++i)
      lines.push_back({{"projectId", goods},
                       {"stockInNum", 9999999},
                       {"purchasePrice", "9999999.9999"},
                       {"retailPrice", 1},
                       {"batchNo", "MAX" + std::to_string(batches.size() + lines.size())},
                       {"startTime", "2026-01-02"},
                       {"endTime", "2028-01-01"}});
    json sheet = {{"stockInitialCode", get("/goods-api/v1/code/get?type=QC", h)["result"]},
                  {"pharmacyWarehouseType", 1},
                  {"pharmacyWarehouseId", clinicPharmacy_},
                  {"supplierId", supplier},
                  {"projectList", lines}};
    json r = post("/goods-api/v1/stock/initial/save", sheet, h);
    ASSERT_EQ(r["code"], 200) << r.dump();
    const std::int64_t id = r["result"]["id"];
    ASSERT_EQ(post("/goods-api/v1/stock/initial/submit", {{"id", id}}, h)["code"], 200);
    r = post("/goods-api/v1/stock/initial/audit", {{"id", id}, {"status", 2}}, h);
    ASSERT_EQ(r["code"], 200) << r.dump();
    for (int i = 0; i < count; ++i)
      batches.push_back(
          std::stoll(sqlite("SELECT id FROM inventory_batch WHERE holder_id = ? AND batch_no = ?",
                            {clinicPharmacy_, "MAX" + std::to_string(batches.size())})));
  }
  json f = form(2, line({{"num", 1}}), h);
  f["projectList"] = json::array();
  for (const auto b : batches) f["projectList"].push_back({{"inventoryId", b}, {"num", 9999999}});
  const std::int64_t orders = std::stoll(sqlite("SELECT count(*) FROM transfer_order"));
  json r = post(kTransfer + "/out/confirm", f, h);
  EXPECT_EQ(r["code"], 400) << r.dump();
  EXPECT_EQ(r["message"], "单据金额过大");
  EXPECT_EQ(std::stoll(sqlite("SELECT count(*) FROM transfer_order")), orders);
  for (const auto b : batches) {
    EXPECT_EQ(locked(b), 0);
    EXPECT_EQ(quantity(b), 9999999 * kBox);
  }
  // Ten of them are an order, with the same number: 99999989999000000 fen.
  f["projectList"].erase(f["projectList"].size() - 1);
  r = post(kTransfer + "/out/confirm", f, h);
  ASSERT_EQ(r["code"], 200) << r.dump();
  EXPECT_EQ(
      sqlite("SELECT total_price FROM transfer_order WHERE code = ?", {f["transferCode"].get<std::string>()}),
      "99999989999000000");
}

}  // namespace

// The insured persons of the fixture as the person dialog reads them (by voucher, ID card and
// social-security card, then the treatment, designated-institution and filing tabs), the reader
// switched off by a harness, and the institution the assistant serves.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using assistanttest::AssistantTest;
using svc::Json;

// The person with two insured places and a row in every tab.
const char* const kTwoPlaces = "61000006000000005678";

TEST_F(AssistantTest, APersonWithTwoPlacesFillsEveryTab) {
  // Read three ways: the voucher shown, the ID card with its name, the card in the reader.
  control({{"readerCard", kTwoPlaces}});
  std::string voucher = post("/chs/api/readCard/certificate", {{"orgId", "H33010600123"}})["result"];
  std::string card = post("/chs/api/readCard/readSSECardS", Json::object())["result"];
  std::string certno = post("/chs/api/readCard/readIDcard",
                            {{"certno", "610103197811032026"}, {"psn_name", "李秀兰"}})["result"];
  for (const auto& [type, number] :
       {std::pair<std::string, std::string>{"01", voucher}, {"03", card}, {"02", certno}}) {
    Json r = post("/chs/api/psnInfo/queryPsnInfo", {{"mdtrt_cert_type", type}, {"mdtrt_cert_no", number}});
    ASSERT_EQ(r["code"], 200) << type << " " << r;
    EXPECT_EQ(r["result"]["baseinfo"]["psn_no"], kTwoPlaces) << type;
    ASSERT_EQ(r["result"]["insuinfo"].size(), 2u);
    EXPECT_NE(r["result"]["insuinfo"][0]["insuplc_admdvs"], r["result"]["insuinfo"][1]["insuplc_admdvs"]);
    EXPECT_EQ(r["result"]["idetinfo"].size(), 2u);
  }

  Json all =
      post("/chs/api/priorityInfo/getPsnPriorityInfo",
           {{"psn_no", kTwoPlaces}, {"insutype", "390"}, {"med_type", "11"}, {"begntime", "2026-03-01"}});
  ASSERT_EQ(all["result"]["psnpriority"].size(), 3u);
  EXPECT_EQ(all["result"]["psnpriority"][0]["psn_no"], kTwoPlaces);
  EXPECT_TRUE(post("/chs/api/priorityInfo/getPsnPriorityInfo",
                   {{"psn_no", kTwoPlaces}, {"insutype", "310"}})["result"]["psnpriority"]
                  .empty());

  auto fixed = [&](const char* type) {
    return post("/chs/api/integratedQuery/queryPsnFixMedIn",
                {{"psn_no", kTwoPlaces}, {"biz_appy_type", type}})["result"]["psnfixmedin"];
  };
  EXPECT_EQ(fixed("").size(), 3u);
  ASSERT_EQ(fixed("02").size(), 1u);
  EXPECT_EQ(fixed("02")[0]["fixmedins_code"], "H33010600123");

  Json filings = post("/chs/api/integratedQuery/queryPsnOpspReg", {{"psn_no", kTwoPlaces}});
  ASSERT_EQ(filings["result"]["feedetail"].size(), 1u);
  EXPECT_EQ(filings["result"]["feedetail"][0]["opsp_dise_name"], "高血压");

  // Persons without filed rows still answer every tab.
  EXPECT_EQ(post("/chs/api/priorityInfo/getPsnPriorityInfo",
                 {{"psn_no", assistanttest::kPerson}})["result"]["psnpriority"]
                .size(),
            1u);
  EXPECT_EQ(post("/chs/api/integratedQuery/queryPsnFixMedIn",
                 {{"psn_no", assistanttest::kPerson}})["result"]["psnfixmedin"]
                .size(),
            1u);
}

TEST_F(AssistantTest, AHarnessEmptiesTheReaderAndPutsItBack) {
  Json before = control(Json::object())["result"];
  ASSERT_NE(before["readerCard"], "");
  ASSERT_NE(before["scannedCode"], "");
  control({{"readerCard", ""}, {"scannedCode", ""}});
  Json card = post("/chs/api/readCard/readSSECardS", Json::object());
  EXPECT_NE(card["code"], 200);
  EXPECT_EQ(card["message"], "读卡器内无社保卡");
  Json voucher = post("/chs/api/readCard/certificate", {{"orgId", "H33010600123"}});
  EXPECT_NE(voucher["code"], 200);
  EXPECT_EQ(voucher["message"], "未识别到医保电子凭证");
  control({{"readerCard", before["readerCard"]}, {"scannedCode", before["scannedCode"]}});
  EXPECT_EQ(post("/chs/api/readCard/readSSECardS", Json::object())["code"], 200);
}

TEST_F(AssistantTest, TheServedInstitutionIsTheOneThatSynced) {
  auto served = [&](const std::string& store) {
    return post("/chs/api/fixMedIns/getFixMedIns",
                {{"fixmedins_code", ""}, {"fixmedins_name", ""}, {"fixmedins_type", ""}},
                store.empty()
                    ? std::map<std::string, std::string>{}
                    : std::map<std::string, std::string>{{"Store-Id", store}})["result"]["medinsinfo"];
  };
  // Before any sync: the institution the assistant was installed for.
  ASSERT_EQ(served("1").size(), 1u);
  EXPECT_EQ(served("1")[0]["fixmedins_code"], "H61010300001");
  post("/chs/api/config/sync", {{"storeId", "1"},
                                {"mechanismNumber", "H33010600123"},
                                {"mechanismName", "杭州市西湖区安康仁心诊所"},
                                {"medicalType", "1"},
                                {"regionalNumber", "330106"}});
  post("/chs/api/config/sync", {{"storeId", "9"},
                                {"mechanismNumber", "H33019900001"},
                                {"mechanismName", "未登记的诊所"},
                                {"medicalType", "1"},
                                {"regionalNumber", "330199"}});
  Json clinic = served("1");
  ASSERT_EQ(clinic.size(), 1u);
  EXPECT_EQ(clinic[0]["fixmedins_code"], "H33010600123");
  EXPECT_EQ(clinic[0]["admdvs"], "330106");
  EXPECT_EQ(clinic[0]["uscc"], "92330106MA2H8K3L5P");  // from the platform's registry
  EXPECT_EQ(clinic[0]["fixmedins_type"], "1");
  // An institution the registry does not know answers what it synced.
  Json unknown = served("9");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0]["fixmedins_name"], "未登记的诊所");
  EXPECT_EQ(unknown[0]["uscc"], "");
  // A caller whose institution has not synced gets the latest sync.
  EXPECT_EQ(served("")[0]["fixmedins_code"], unknown[0]["fixmedins_code"]);
  EXPECT_EQ(served("5")[0]["fixmedins_code"], unknown[0]["fixmedins_code"]);
  // A search goes through the registry.
  Json drugstores =
      post("/chs/api/fixMedIns/getFixMedIns", {{"fixmedins_type", "2"}})["result"]["medinsinfo"];
  ASSERT_FALSE(drugstores.empty());
  for (const auto& m : drugstores) EXPECT_EQ(m["fixmedins_type"], "2");
  EXPECT_EQ(
      post("/chs/api/fixMedIns/getFixMedIns", {{"fixmedins_code", "H33019900001"}})["result"]["medinsinfo"]
          .size(),
      1u);
}

}  // namespace

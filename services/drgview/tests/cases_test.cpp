// The case calls of the service as the grouper's data update makes them: the state, and the
// discharged cases of an institution by admission number or name and admission dates, paged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "fixture.h"

namespace {

using drgviewtest::DrgViewTest;
using svc::Json;

const std::string kHospital =
    "%E5%AE%89%E5%BA%B7%E4%B8%AD%E8%A5%BF%E5%8C%BB%E7%BB%93%E5%90%88%E5%8C%BB%E9%99%A2";

using DrgViewCases = DrgViewTest;

// The fixture's today moved by some days, and the day some months back, as "YYYY-MM-DD".
std::string dayText(int daysFromToday) {
  using namespace std::chrono;
  const year_month_day d{sys_days{drgviewtest::kToday} + days{daysFromToday}};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return out;
}
std::string monthsBack(int n) {
  using namespace std::chrono;
  year_month_day d = drgviewtest::kToday - months{n};
  if (!d.ok()) d = d.year() / d.month() / last;
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return out;
}

TEST_F(DrgViewCases, StateAnswersReady) {
  Json r = get("/drg/api/state").json();
  EXPECT_EQ(r["code"], 200);
  EXPECT_FALSE(r["message"].get<std::string>().empty());
}

TEST_F(DrgViewCases, PagesTheInstitutionsCasesWithTheirLists) {
  const std::string page = "/drg/api/cases/page?storeName=" + kHospital;
  Json all = get(page + "&pageNum=1&pageSize=1000").json();
  ASSERT_EQ(all["code"], 200) << all.dump();
  const auto total = all["result"]["total"].get<std::int64_t>();
  EXPECT_GT(total, 300);  // more than one page of the data update's first fetch
  ASSERT_EQ(all["result"]["list"].size(), static_cast<std::size_t>(total));
  std::set<std::string> numbers;
  std::string first = "9999", last;
  for (const auto& c : all["result"]["list"]) {
    numbers.insert(c["patientCode"].get<std::string>());
    EXPECT_FALSE(c["setlId"].get<std::string>().empty());
    EXPECT_FALSE(c["diagnosisModelList"].empty());
    first = std::min(first, c["admissionTime"].get<std::string>());
    last = std::max(last, c["admissionTime"].get<std::string>());
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(total));
  // The seed counts back from today: every admission in the last three months (the data update's
  // default range), the latest this month, and some cases discharged and settled today.
  const std::string today = dayText(0), threeMonthsAgo = monthsBack(3);
  EXPECT_GE(first.substr(0, 10), threeMonthsAgo);
  EXPECT_LE(last.substr(0, 10), today);
  int dischargedToday = 0;
  for (const auto& c : all["result"]["list"]) {
    EXPECT_LE(c["dischargeTime"].get<std::string>().substr(0, 10), today);
    if (c["dischargeTime"].get<std::string>().substr(0, 10) == today &&
        c["billingEndDate"].get<std::string>().substr(0, 10) == today)
      ++dischargedToday;
  }
  EXPECT_GT(dischargedToday, 0);

  // Pages of 300 join to the whole list.
  Json second = get(page + "&pageNum=2&pageSize=300").json();
  EXPECT_EQ(second["result"]["list"].size(), static_cast<std::size_t>(total - 300));
  EXPECT_EQ(second["result"]["list"][0], all["result"]["list"][300]);

  Json one = get(page + "&condition=ZY20260001").json();
  ASSERT_EQ(one["result"]["total"], 1);
  EXPECT_EQ(one["result"]["list"][0]["patientCode"], "ZY20260001");
  // The last 30 days' admissions and nothing older.
  const std::string from = dayText(-30);
  Json recent =
      get(page + "&startTime=" + from + "%2000:00:00&endTime=" + today + "%2023:59:59&pageSize=1000").json();
  ASSERT_GT(recent["result"]["total"], 0);
  ASSERT_LT(recent["result"]["total"], total);
  for (const auto& c : recent["result"]["list"]) EXPECT_GE(c["admissionTime"].get<std::string>(), from);
  // An institution without cases has an empty list.
  EXPECT_EQ(get("/drg/api/cases/page?storeName=nobody").json()["result"]["total"], 0);
}

TEST_F(DrgViewCases, BadQueriesAreRefusedWithAMessage) {
  const std::string page = "/drg/api/cases/page?storeName=" + kHospital;
  for (const std::string& bad :
       {page + "&pageSize=1001", page + "&pageNum=0", page + "&pageSize=-1",
        page + "&startTime=2026-02-30%2000:00:00", std::string("/drg/api/cases/page"),
        page + "&startTime=2026-08-01%2000:00:00&endTime=2026-07-01%2000:00:00"}) {
    Json r = get(bad).json();
    EXPECT_EQ(r["code"], 400) << bad;
    EXPECT_FALSE(r["message"].get<std::string>().empty()) << bad;
  }
}

}  // namespace

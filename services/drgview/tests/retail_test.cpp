// The retail order page over the demo seed: its paging, its time range and the orders' shape, and
// a seed with a mistake refused at start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "fixture.h"

namespace {

using drgviewtest::DrgViewTest;
using drgviewtest::kToday;
using svc::Json;

// "12.80" as 1280.
std::int64_t fen(const Json& money) {
  std::string s = money.get<std::string>();
  auto dot = s.find('.');
  // Counting from the dot, two decimals make a length of 3: "12.80" has size 5 and its dot at 2. A
  // failed expectation is only recorded, so the parse below still runs.
  EXPECT_EQ(s.size() - dot, 3u) << s;
  // 12 * 100 + 80 gives 1280. Whole numbers keep the products and sums of the order checks exact,
  // which floating point would not.
  return std::stoll(s.substr(0, dot)) * 100 + std::stoll(s.substr(dot + 1));
}

// "YYYY-MM-DD HH:mm:ss" of a billTime list.
std::string timeText(const Json& t) {
  char buf[64];
  // The zero padding matters: with fixed widths, comparing two of these texts as strings compares
  // the times, and the tests rely on that for ranges and order.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t[0].get<int>(), t[1].get<int>(),
                t[2].get<int>(), t[3].get<int>(), t[4].get<int>(), t[5].get<int>());
  return buf;
}

// Every order of the service, page by page.
class DrgViewRetail : public DrgViewTest {
 protected:
  std::vector<Json> all() {
    std::vector<Json> rows;
    // The first empty page ends the walk. The bound of 99 pages stops it even if the service never
    // returned an empty list; a walk cut short shows up when the caller compares the row count
    // with orderCount().
    for (int n = 1; n < 100; ++n) {
      Json p = page(n, 100);
      if (p["result"]["list"].empty()) break;
      for (auto& row : p["result"]["list"]) rows.push_back(row);
    }
    return rows;
  }
};

// Walks one range through full, partial and empty pages, carrying the seen ids and the last time
// from page to page so that faults at a page edge show too.
TEST_F(DrgViewRetail, FiveDaysOfOrdersComeInPagesOfAHundredInBillTimeOrder) {
  // The last five days hold 230 orders: an upload of 100, 100 and 30.
  const std::string start = "2026-02-27 00:00:00", end = "2026-03-03 23:59:59";
  std::set<std::string> ids;
  std::string previous;
  // Pages 4 and 40 lie just past and far past the end: the list is empty there, yet the total must
  // still read 230.
  for (auto [n, size] :
       std::vector<std::pair<int, std::size_t>>{{1, 100}, {2, 100}, {3, 30}, {4, 0}, {40, 0}}) {
    Json p = page(n, 100, start, end);
    // The fatal form leaves the test here, before the list of a refused reply is read.
    ASSERT_EQ(p["code"], 200) << p.dump();
    EXPECT_EQ(p["result"]["total"], 230) << "page " << n;
    ASSERT_EQ(p["result"]["list"].size(), size) << "page " << n;
    for (const auto& row : p["result"]["list"]) {
      std::string t = timeText(row["billTime"]);
      EXPECT_GE(t, start);
      EXPECT_LE(t, end);
      // An empty text sorts before the first time, so the first row passes. Equal times are
      // allowed, as two orders may share a second.
      EXPECT_LE(previous, t) << "pages follow the bill time";
      previous = t;
      ids.insert(row["id"].get<std::string>());
    }
  }
  EXPECT_EQ(ids.size(), 230u) << "no order on two pages";
  // The smallest and the largest page size the service takes.
  EXPECT_EQ(page(230, 1, start, end)["result"]["list"].size(), 1u);
  // With one order to a page, 230 orders fill pages 1 to 230, which makes 231 the first empty
  // page.
  EXPECT_EQ(page(231, 1, start, end)["result"]["list"].size(), 0u);
}

TEST_F(DrgViewRetail, AnOrderCarriesWhatTheDispensingPageReadsAndItsDrugLines) {
  // Twenty or more digits, then optionally a star and a count without a leading zero:
  // "81003351234567890123*2" matches, the same code with "*0" does not.
  const std::regex traceEntry(R"(\d{20,}(\*[1-9]\d*)?)");
  std::vector<Json> rows = all();
  ASSERT_EQ(rows.size(), app_->orderCount());
  std::set<std::string> ids, days;
  int starred = 0, uploaded = 0, awaitingReturn = 0, returned = 0, withoutCodes = 0;
  for (const auto& row : rows) {
    // Adds the whole order to the message of a failure inside this iteration, since the checks
    // below don't name the row.
    SCOPED_TRACE(row.dump());
    ids.insert(row["id"].get<std::string>());
    EXPECT_FALSE(row["userName"].get<std::string>().empty());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with "LS".
    EXPECT_EQ(row["billType"].get<std::string>().rfind("LS", 0), 0u);
    EXPECT_EQ(row["source"], "his");
    // Fatal because timeText reads six elements by index.
    ASSERT_TRUE(row["billTime"].is_array() && row["billTime"].size() == 6);
    ASSERT_TRUE(drgview::readTime(timeText(row["billTime"])).has_value());
    days.insert(timeText(row["billTime"]).substr(0, 10));
    for (const char* f : {"userTel", "physicType", "medicDoctor", "medicDispenser"})
      EXPECT_TRUE(row[f].is_string()) << f;
    // A comparison adds 1 or 0, so these counters tally the orders in each state for the check
    // after the loop.
    uploaded += row["status"] == 1;
    EXPECT_TRUE(row["status"] == 0 || row["status"] == 1);
    awaitingReturn += row["dispenseStatus"] == 0;
    returned += row["dispenseStatus"] == 2;
    EXPECT_TRUE(row["dispenseStatus"].is_number_integer());

    // The order's codes are its lines' codes; a line's count of packages is its quantity.
    std::string codes;
    std::int64_t total = 0;
    ASSERT_FALSE(row["details"].empty());
    for (const auto& line : row["details"]) {
      for (const char* f : {"drugName", "spec", "manufacturer", "batchNo", "unit"})
        EXPECT_FALSE(line[f].get<std::string>().empty()) << f;
      // Both sides are in hundredths: a price of 6.50 and a quantity of 2 must give 650 * 2 =
      // 1300, an amount of 13.00.
      EXPECT_EQ(fen(line["amount"]), fen(line["price"]) * line["quantity"].get<std::int64_t>());
      total += fen(line["amount"]);
      std::string lineCodes = line["traceCodes"];
      // The comma goes in only between two non-empty parts, so lines with codes A, none and B join
      // as "A,B". The order's own text must match this exactly, including the sequence of its
      // lines.
      if (!lineCodes.empty()) codes += (codes.empty() ? "" : ",") + lineCodes;
    }
    EXPECT_EQ(fen(row["totalAmount"]), total);
    EXPECT_EQ(row["traceCodes"], codes);
    if (codes.empty()) ++withoutCodes;
    std::stringstream entries(codes);
    // For an order without codes getline fails at once and the body never runs, so such orders
    // pass without an entry to match.
    for (std::string e; std::getline(entries, e, ',');) {
      EXPECT_TRUE(std::regex_match(e, traceEntry)) << e;
      starred += e.find('*') != std::string::npos;
    }
  }
  EXPECT_EQ(ids.size(), rows.size());
  // Ten days back from today, each of them with orders, and every state the page shows.
  EXPECT_EQ(*days.begin(), "2026-02-22");
  EXPECT_EQ(*days.rbegin(), "2026-03-03");
  // 22 to 28 February are 7 days and 1 to 3 March are 3. Ten distinct dates between those two ends
  // therefore leave no day out.
  EXPECT_EQ(days.size(), 10u);
  // A zero here would mean that the seed has no order of that kind and that the checks above never
  // met one.
  for (int n : {starred, uploaded, awaitingReturn, returned, withoutCodes}) EXPECT_GT(n, 0);
}

// Checks the bounds to the second, with ranges of one second on either side of midnight, then
// confirms that single days neither lose nor repeat an order.
TEST_F(DrgViewRetail, TheRangeHoldsBothBoundsAndNothingOutsideThem) {
  const auto everything = static_cast<std::int64_t>(app_->orderCount());
  struct Case {
    const char* why;
    std::string start, end;
    std::int64_t total;
  };
  // The rows support each other: the two single-second rows find one order each and the range
  // joining them finds 2. The open-ended rows meet between 23:59:59 and 00:00:00, so their totals,
  // 230 and the rest, must make up the whole.
  for (const Case& c : std::vector<Case>{
           {"the four days before the last five", "2026-02-22 00:00:00", "2026-02-25 23:59:59", 100},
           {"an order at the first second of a day", "2026-03-01 00:00:00", "2026-03-01 00:00:00", 1},
           {"an order at the last second of a day", "2026-02-28 23:59:59", "2026-02-28 23:59:59", 1},
           {"the two seconds around midnight", "2026-02-28 23:59:59", "2026-03-01 00:00:00", 2},
           {"the hours after midnight without orders", "2026-03-01 00:00:01", "2026-03-01 07:59:59", 0},
           {"days to come", "2026-03-04 00:00:00", "2026-03-10 23:59:59", 0},
           {"before the first order", "2025-01-01 00:00:00", "2026-02-21 23:59:59", 0},
           {"from a start on", "2026-02-27 00:00:00", "", 230},
           {"up to an end", "", "2026-02-26 23:59:59", everything - 230},
           {"no bounds", "", "", everything},
       }) {
    Json p = page(1, 100, c.start, c.end);
    EXPECT_EQ(p["code"], 200) << c.why;
    // The total is compared, not the list, because a page holds at most 100 of the orders found.
    EXPECT_EQ(p["result"]["total"], c.total) << c.why;
  }
  // Day by day, the days add up to the whole.
  std::int64_t sum = 0;
  for (int d = 0; d < 10; ++d) {
    // Going through a day count carries the subtraction over the month's edge: with today at
    // 2026-03-03, d = 3 gives 2026-02-28 and d = 9 gives 2026-02-22.
    std::chrono::year_month_day day{std::chrono::sys_days{kToday} - std::chrono::days{d}};
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    Json p = page(1, 1, std::string(date) + " 00:00:00", std::string(date) + " 23:59:59");
    EXPECT_GT(p["result"]["total"].get<std::int64_t>(), 0) << date;
    sum += p["result"]["total"].get<std::int64_t>();
  }
  // Equality shows that no order is counted on two days and that none lies outside these ten.
  EXPECT_EQ(sum, everything);
  // A blank written as "+" reads as one written "%20".
  EXPECT_EQ(
      envelope("/drg/api/retail/page?pageNum=1&pageSize=1&startTime=2026-03-01+00:00:00&endTime=2026-03-01+"
               "00:00:00")["result"]["total"],
      1);
}

// Each query has one mistake and must bring back the exact message for the parameter at fault,
// with a null result.
TEST_F(DrgViewRetail, BadPagingAndTimesGetAClearRefusal) {
  struct Case {
    std::string query;
    std::string message;
  };
  const std::string pageNum = "pageNum 须为不小于 1 的整数", pageSize = "pageSize 须为 1 到 100 的整数";
  const std::string start = "startTime 须为 YYYY-MM-DD HH:mm:ss 格式的有效时间";
  const std::string end = "endTime 须为 YYYY-MM-DD HH:mm:ss 格式的有效时间";
  // Several values are ones a lenient parser would accept: %2B1 decodes to "+1", %20100 to a space
  // and 100, and 1e2 equals 100. 2026 is no leap year, so 29 February fails. In the last row both
  // times are valid, but the end is one second before the start.
  for (const Case& c : std::vector<Case>{
           {"pageNum=0", pageNum},
           {"pageNum=-1", pageNum},
           {"pageNum=abc", pageNum},
           {"pageNum=1.5", pageNum},
           {"pageNum=%2B1", pageNum},
           {"pageNum=99999999999", pageNum},
           {"pageNum=100000001", pageNum},
           {"pageSize=0", pageSize},
           {"pageSize=101", pageSize},
           {"pageSize=1e2", pageSize},
           {"pageSize=%20100", pageSize},
           {"startTime=2026-02-29%2000:00:00", start},
           {"startTime=2026-03-03", start},
           {"startTime=2026-03-03%2024:00:00", start},
           {"startTime=2026-03-03T00:00:00", start},
           {"startTime=2026-3-3%200:00:00", start},
           {"startTime=0000-01-01%2000:00:00", start},
           {"startTime=2026-03-03%2000:00:00%00", start},
           {"startTime=%zz", start},
           {"endTime=2026-13-01%2000:00:00", end},
           {"endTime=2026-03-03%2012:60:00", end},
           {"startTime=2026-03-03%2000:00:01&endTime=2026-03-03%2000:00:00", "结束时间不能早于开始时间"},
       }) {
    Json r = envelope("/drg/api/retail/page?" + c.query);
    EXPECT_EQ(r["code"], 400) << c.query;
    EXPECT_EQ(r["message"], c.message) << c.query;
    EXPECT_TRUE(r["result"].is_null()) << c.query;
  }
  // The largest page number is taken and lies past the end.
  Json far = envelope("/drg/api/retail/page?pageNum=100000000&pageSize=100");
  // The rows before this page number 99999999 * 100 = 9999999900, more than 32 bits hold, so this
  // also guards the offset arithmetic against overflow.
  EXPECT_EQ(far["code"], 200);
  EXPECT_TRUE(far["result"]["list"].empty());
  EXPECT_EQ(far["result"]["total"], app_->orderCount());
  // Absent paging values are page 1 of 20.
  EXPECT_EQ(envelope("/drg/api/retail/page")["result"]["list"].size(), 20u);
}

// A seed with a mistake does not start the service, and the error says where the mistake is.
TEST(DrgViewSeed, AMistakeStopsTheStartWithItsPlace) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("drgview-seed-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The drug list is the real one, so only the orders file differs between cases.
  fs::copy_file(fs::path(TORVANEL_DRGVIEW_SEED_DIR) / "drugs.json", dir / "drugs.json",
                fs::copy_options::overwrite_existing);
  // A valid order to start from: its single code ends in "*2" and so covers the quantity of 2.
  const Json good = {{"day", -1},
                     {"time", "09:00:00"},
                     {"userName", "刘玉梅"},
                     {"userTel", ""},
                     {"physicType", "西药"},
                     {"medicDoctor", ""},
                     {"medicDispenser", "王丽华"},
                     {"status", 0},
                     {"dispenseStatus", 1},
                     {"lines", Json::array({{{"drug", "YP1006"},
                                             {"batchNo", "B2512015"},
                                             {"quantity", 2},
                                             {"traceCodes", {"81003351234567890123*2"}}}})}};
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // loader opens it.
  auto write = [&](const Json& orders) {
    std::ofstream(dir / "orders.json") << Json{{"orders", orders}}.dump();
  };
  // Works on a copy, which leaves the valid order intact and gives each changed case a single
  // mistake.
  auto changed = [&](const std::function<void(Json&)>& change) {
    Json o = good;
    change(o);
    return o;
  };
  // The unchanged order has to load first; otherwise the refusals below could come from something
  // other than the mistake under test.
  write(Json::array({good}));
  auto orders = drgview::loadRetailOrders(dir, kToday);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].time, "2026-03-02 09:00:00");
  EXPECT_EQ(orders[0].row["id"], "HIS202603020001");
  EXPECT_EQ(orders[0].row["totalAmount"], "13.00");

  struct Case {
    const char* why;
    Json orders;
    std::string error;  // part of the error text
  };
  // Orders are counted from 1, so the repeated code is reported at order 2. The code of another
  // drug keeps the full 20 digits and differs only in the seventh, which separates that refusal
  // from the one for a malformed code.
  for (const Case& c : std::vector<Case>{
           {"an unknown drug", Json::array({changed([](Json& o) { o["lines"][0]["drug"] = "YP9999"; })}),
            "order 1: unknown drug YP9999"},
           {"a batch the drug has not",
            Json::array({changed([](Json& o) { o["lines"][0]["batchNo"] = "X"; })}), "has no batch X"},
           {"codes short of the quantity",
            Json::array({changed([](Json& o) { o["lines"][0]["quantity"] = 3; })}), "not the quantity"},
           {"a code of another drug",
            Json::array({changed([](Json& o) { o["lines"][0]["traceCodes"] = {"81003301234567890123*2"}; })}),
            "is not one of drug YP1006"},
           {"a short code",
            Json::array({changed([](Json& o) { o["lines"][0]["traceCodes"] = {"8100335123*2"}; })}),
            "malformed trace code"},
           {"a code sold twice", Json::array({good, good}), "order 2: trace code used twice"},
           {"a day to come", Json::array({changed([](Json& o) { o["day"] = 1; })}), "field day"},
           {"a time of no day", Json::array({changed([](Json& o) { o["time"] = "25:00:00"; })}),
            "time is not"},
           {"an order without lines", Json::array({changed([](Json& o) { o["lines"] = Json::array(); })}),
            "no lines"},
           {"a status of its own", Json::array({changed([](Json& o) { o["status"] = 5; })}), "field status"},
       }) {
    write(c.orders);
    try {
      drgview::loadRetailOrders(dir, kToday);
      // Reached only when the loader did not throw.
      ADD_FAILURE() << c.why << ": loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.why << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("orders.json"), std::string::npos) << c.why;
    }
  }
  fs::remove_all(dir);
}

}  // namespace

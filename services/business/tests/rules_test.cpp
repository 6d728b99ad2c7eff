// The rules kit on its own: the write wrapper on a real SQLite store, the field readers on bodies
// and queries, the yuan text of fen and the life-cycle table. No server runs.
#include "rules.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "fields.h"
#include "ledger.h"

namespace {

using business::Fields;
using business::Lifecycle;
using business::refuse;
using svc::Json;

// A store with one table of values, in a folder of its own that goes with the test.
class Write : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("torvanel-rules-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    store_ = std::make_unique<svc::Store>((dir_ / "t.db").string(),
                                          std::vector<std::string>{"CREATE TABLE t (v INTEGER NOT NULL)"});
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::int64_t rows() {
    auto q = store_->db().query("SELECT count(*) FROM t");
    q.next();
    return q.integer(0);
  }
  static void insert(svc::Db& db) { db.run("INSERT INTO t (v) VALUES (1)"); }

  std::filesystem::path dir_;
  std::unique_ptr<svc::Store> store_;
};

TEST_F(Write, ARefusalAfterTheFirstRowTakesTheWholeWriteBackAndAnswersItsEnvelope) {
  struct Case {
    const char* what;
    std::function<void(svc::Db&)> body;
    const char* answer;  // the envelope, byte for byte
  };
  const Case cases[] = {
      {"a refusal with its code",
       [](svc::Db& db) {
         insert(db);
         refuse("收费单不存在", 404);
       },
       R"({"code":404,"message":"收费单不存在","result":null})"},
      {"a refusal of the default 400",
       [](svc::Db& db) {
         insert(db);
         insert(db);
         refuse("该收费单已收费，不能关闭");
       },
       R"({"code":400,"message":"该收费单已收费，不能关闭","result":null})"},
      {"a helper's failure answer thrown on",
       [](svc::Db& db) {
         insert(db);
         refuse(svc::fail(403, "无权访问该机构"));
       },
       R"({"code":403,"message":"无权访问该机构","result":null})"},
      {"a movement the ledger refuses",
       [](svc::Db& db) {
         insert(db);
         throw business::ledger::Refused("阿莫西林胶囊 批号 B2301 库存不足，剩余 3盒2粒");
       },
       R"({"code":400,"message":"阿莫西林胶囊 批号 B2301 库存不足，剩余 3盒2粒","result":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(business::writeTransaction(*store_, "保存成功", c.body).body, c.answer);
    EXPECT_EQ(business::writeTransaction(*store_,
                                         [&](svc::Db& db) -> svc::Response {
                                           c.body(db);
                                           return svc::ok();
                                         })
                  .body,
              c.answer);
    auto refused = business::refusedWrite(*store_, c.body);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->body, c.answer);
    EXPECT_EQ(rows(), 0);
  }
  // The envelope is the one an area answers without the kit.
  const business::Refusal notFound{404, "收费单不存在"};
  EXPECT_EQ(notFound.answer().body, svc::fail(404, "收费单不存在").body);
}

TEST_F(Write, WhatTheBodyAnswersIsCommittedWithItsRows) {
  EXPECT_EQ(business::writeTransaction(*store_, "支付成功", insert).body, svc::ok(nullptr, "支付成功").body);
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(business::writeTransaction(*store_,
                                       [](svc::Db& db) {
                                         insert(db);
                                         return svc::ok(Json{{"id", 7}}, "提交成功");
                                       })
                .body,
            svc::ok(Json{{"id", 7}}, "提交成功").body);
  EXPECT_EQ(rows(), 2);
  EXPECT_FALSE(business::refusedWrite(*store_, insert));
  EXPECT_EQ(rows(), 3);
  // A failure the body returns (a check that answers instead of throwing) keeps what it wrote.
  EXPECT_EQ(business::writeTransaction(*store_,
                                       [](svc::Db& db) {
                                         insert(db);
                                         return business::badRequest("请添加入库药品");
                                       })
                .body,
            business::badRequest("请添加入库药品").body);
  EXPECT_EQ(rows(), 4);
}

TEST_F(Write, AnyOtherFailureRollsBackAndReachesTheCaller) {
  EXPECT_THROW(business::writeTransaction(*store_, "保存成功",
                                          [](svc::Db& db) {
                                            insert(db);
                                            throw std::runtime_error("disk I/O error");
                                          }),
               std::runtime_error);
  EXPECT_EQ(rows(), 0);
  // Only a failure envelope can be refused on: anything else is a fault of the caller.
  for (const svc::Response& notFailure :
       {svc::ok(nullptr), svc::Response::json(Json{{"code", 400}, {"message", "x"}, {"result", 1}}),
        svc::Response::text(500, "boom"),
        svc::Response::json(Json{{"code", 400}, {"message", "x"}, {"result", nullptr}}, 403)}) {
    EXPECT_THROW(refuse(notFailure), std::logic_error) << notFailure.body;
  }
}

// ---- counts ----

// What a count reader answers: the thousandths, or the message of its failure.
struct CountCase {
  Json value;
  const char* negative;
  std::int64_t most;
  std::variant<std::int64_t, std::string> expected;
};

std::string shown(const Json& v) { return v.is_discarded() ? "(absent)" : v.dump(); }

TEST(Fields, CountsAreExactThousandthsAndAnswerTheFieldsMessage) {
  const char* bad = "数量格式错误";
  const char* positive = "数量需要大于0";  // as the return of a dispensing says it
  const std::int64_t most = Fields::kMostCount;
  const Json absent = Json(Json::value_t::discarded);
  const CountCase cases[] = {
      {2, nullptr, most, std::int64_t{2000}},
      {"2", nullptr, most, std::int64_t{2000}},
      {"2.5", nullptr, most, std::int64_t{2500}},
      {2.5, nullptr, most, std::int64_t{2500}},
      {0.001, nullptr, most, std::int64_t{1}},
      {"0.10", nullptr, most, std::int64_t{100}},
      {"007", nullptr, most, std::int64_t{7000}},
      {0, positive, most, std::int64_t{0}},
      {"0.000", positive, most, std::int64_t{0}},
      // below zero with a message of its own
      {-1, positive, most, std::string(positive)},
      {"-0", positive, most, std::string(positive)},
      {"-0.5", positive, most, std::string(positive)},
      {-1, nullptr, most, std::string(bad)},
      // missing and mistyped
      {absent, positive, most, std::string(bad)},
      {nullptr, nullptr, most, std::string(bad)},
      {"", nullptr, most, std::string(bad)},
      {true, nullptr, most, std::string(bad)},
      {Json::array({1}), nullptr, most, std::string(bad)},
      {Json::object(), nullptr, most, std::string(bad)},
      {"abc", positive, most, std::string(bad)},
      {"-abc", positive, most, std::string(bad)},
      {" 2", nullptr, most, std::string(bad)},
      {"2 ", nullptr, most, std::string(bad)},
      {"+2", nullptr, most, std::string(bad)},
      {"1e3", nullptr, most, std::string(bad)},
      {1e3, nullptr, most, std::int64_t{1000000}},  // a JSON number written 1e3 is 1000
      {"0x10", nullptr, most, std::string(bad)},
      {".5", nullptr, most, std::string(bad)},
      {"5.", nullptr, most, std::string(bad)},
      {"1.2.3", nullptr, most, std::string(bad)},
      {"0.0001", nullptr, most, std::string(bad)},
      {0.0001, nullptr, most, std::string(bad)},
      {"inf", nullptr, most, std::string(bad)},
      // overflowing
      {"9999999.999", nullptr, most, std::int64_t{9999999999}},
      {"10000000", nullptr, most, std::string(bad)},
      {INT64_MAX, nullptr, most, std::string(bad)},
      {UINT64_MAX, nullptr, most, std::string(bad)},
      {1e300, nullptr, most, std::string(bad)},
      {"99999999999999999999999999999999", nullptr, most, std::string(bad)},
      {"9223372036854775.807", nullptr, INT64_MAX, std::int64_t{INT64_MAX}},
      {"9223372036854775.808", nullptr, INT64_MAX, std::string(bad)},
      // a bound of the caller's
      {999, positive, 999000, std::int64_t{999000}},
      {"999.001", positive, 999000, std::string(bad)},
      {"0.005", nullptr, 4, std::string(bad)},
  };
  for (const CountCase& c : cases) {
    Json body = Json::object();
    if (!c.value.is_discarded()) body["num"] = c.value;
    Fields f(body);
    const std::int64_t n = f.count("num", bad, c.negative, c.most);
    if (const auto* want = std::get_if<std::int64_t>(&c.expected)) {
      EXPECT_FALSE(f.failed()) << shown(c.value) << ": " << f.message().value_or("");
      EXPECT_EQ(n, *want) << shown(c.value);
    } else {
      EXPECT_EQ(f.message().value_or("(read)"), std::get<std::string>(c.expected)) << shown(c.value);
      EXPECT_EQ(n, 0) << shown(c.value);
    }
  }
}

TEST(Fields, WholeNumbersBeyondInt64AreRefusedNotWrapped) {
  const Json body = {{"n", UINT64_MAX}, {"code", UINT64_MAX}};
  Fields f(body);
  EXPECT_EQ(f.text("code"), "18446744073709551615");
  EXPECT_FALSE(f.failed());
  f.integer("n", "数量格式错误");  // read as int64 it would be -1, inside the default bounds
  EXPECT_EQ(f.message(), "数量格式错误");
}

// A control character is in no text a screen sends: refused with the field's own message (its
// required one, else its own invalid one, else the type error), where a line break and a tab are
// kept. A NUL alone would pass the length check and fail SQLite's.
TEST(Fields, ControlCharactersAreRefusedWithTheFieldsMessage) {
  struct Case {
    std::string value;
    const char* required;
    const char* tooLong;
    std::optional<std::string> refusal;  // nullopt: read as sent
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {nul, "请输入病区名称", "内容过长", "请输入病区名称"},
      {"内科" + nul, "请输入病区名称", "内容过长", "请输入病区名称"},
      {nul, nullptr, "支付方式不正确", "支付方式不正确"},
      {"a\x01b", nullptr, "内容过长", "参数类型错误"},
      {"\x1b[2J", nullptr, "内容过长", "参数类型错误"},
      {"\x7f", nullptr, "内容过长", "参数类型错误"},
      {"第一行\n第二行\t缩进\r\n", nullptr, "内容过长", std::nullopt},
  };
  for (const auto& c : cases) {
    const Json body = {{"v", c.value}};
    Fields f(body);
    const std::string read = f.text("v", c.required, Fields::kTextBytes, c.tooLong);
    if (c.refusal) {
      EXPECT_EQ(f.message(), c.refusal) << Json(c.value).dump();
      EXPECT_EQ(read, "") << Json(c.value).dump();
    } else {
      EXPECT_FALSE(f.failed()) << Json(c.value).dump();
      EXPECT_EQ(read, c.value);
    }
  }
}

// Running totals stop at kMostTotalFen either way.
TEST(Fields, RunningTotalsAreBounded) {
  EXPECT_EQ(Fields::addFen(Fields::kMostTotalFen - 1, 1), Fields::kMostTotalFen);
  EXPECT_EQ(Fields::addFen(Fields::kMostTotalFen, 1), std::nullopt);
  EXPECT_EQ(Fields::addFen(-Fields::kMostTotalFen, -1), std::nullopt);
  EXPECT_EQ(Fields::addFen(INT64_MAX, INT64_MAX), std::nullopt);
}

// ---- dates and time ranges ----

TEST(CalendarBound, TakesRealDatesAndTimesOnly) {
  struct Case {
    const char* text;
    const char* start;  // the bound as a start; nullptr: refused
    const char* end;
  };
  const Case cases[] = {
      {"", "", ""},
      {"2026-03-15", "2026-03-15 00:00:00", "2026-03-15 23:59:59"},
      {"2026-03-15 08:30:00", "2026-03-15 08:30:00", "2026-03-15 08:30:00"},
      {"2028-02-29", "2028-02-29 00:00:00", "2028-02-29 23:59:59"},
      {"2000-02-29", "2000-02-29 00:00:00", "2000-02-29 23:59:59"},
      {"2026-12-31 23:59:59", "2026-12-31 23:59:59", "2026-12-31 23:59:59"},
      {"0001-01-01", "0001-01-01 00:00:00", "0001-01-01 23:59:59"},
      {"2026-02-29", nullptr, nullptr},
      {"1900-02-29", nullptr, nullptr},
      {"2026-02-30", nullptr, nullptr},
      {"2026-04-31", nullptr, nullptr},
      {"2026-13-01", nullptr, nullptr},
      {"2026-00-10", nullptr, nullptr},
      {"2026-01-00", nullptr, nullptr},
      {"0000-01-01", nullptr, nullptr},
      {"2026-13-01 00:00:00", nullptr, nullptr},
      {"2026-02-30 12:00:00", nullptr, nullptr},
      {"2026-03-15 24:00:00", nullptr, nullptr},
      {"2026-03-15 23:60:00", nullptr, nullptr},
      {"2026-03-15 23:59:60", nullptr, nullptr},
      {"2026-3-15", nullptr, nullptr},
      {"2026/03/15", nullptr, nullptr},
      {"2026-03-15T08:30:00", nullptr, nullptr},
      {"2026-03-15 08:30", nullptr, nullptr},
      {"2026-03-15 08:30:00.000", nullptr, nullptr},
      {"2026-03-15 ", nullptr, nullptr},
      {" 2026-03-15", nullptr, nullptr},
      {"2026-03-1a", nullptr, nullptr},
      {"2026-03-15 0a:30:00", nullptr, nullptr},
      {"+026-03-15", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto start = business::calendarBound(c.text, false);
    auto end = business::calendarBound(c.text, true);
    if (!c.start) {
      EXPECT_FALSE(start) << c.text;
      EXPECT_FALSE(end) << c.text;
      continue;
    }
    EXPECT_EQ(start.value_or("(refused)"), c.start) << c.text;
    EXPECT_EQ(end.value_or("(refused)"), c.end) << c.text;
  }
}

TEST(Fields, TimeBoundsAndDatesAnswerTheFieldsMessage) {
  svc::Request req;
  req.query = {{"startTime", "2026-02-30"}, {"endTime", "2026-03-01"}};
  Fields q = Fields::query(req);
  EXPECT_EQ(q.timeBound("endTime", "结束时间格式不正确", true), "2026-03-01 23:59:59");
  EXPECT_EQ(q.timeBound("absent", "时间格式不正确", true), "");
  EXPECT_EQ(q.timeBound("startTime", "开始时间格式不正确", false), "");
  EXPECT_EQ(q.message(), "开始时间格式不正确");

  const Json body = {{"startTime", 20260301},
                     {"endTime", nullptr},
                     {"productionDate", "2026-02-29"},
                     {"expiryDate", "2028-02-29"},
                     {"emptyDate", ""}};
  Fields f(body);
  EXPECT_EQ(f.timeBound("endTime", "结束时间格式不正确", true), "");
  EXPECT_EQ(f.date("expiryDate", "有效日期格式错误"), "2028-02-29");
  EXPECT_EQ(f.date("emptyDate", "有效日期格式错误"), "");
  EXPECT_FALSE(f.failed());
  EXPECT_EQ(f.timeBound("startTime", "开始时间格式不正确", false), "");
  EXPECT_EQ(f.date("productionDate", "生产日期格式错误"), "");
  EXPECT_EQ(f.message(), "开始时间格式不正确");  // the first failure stands

  for (const Json& v : {Json("2026-02-29"), Json("2026-02-29 00:00:00"), Json(20260301), Json::array()}) {
    const Json day = {{"day", v}};
    Fields d(day);
    d.date("day", "生产日期格式错误");
    EXPECT_EQ(d.message(), "生产日期格式错误") << v.dump();
  }
}

// The day of a picker's date or date-time, always checked against the calendar.
TEST(Fields, DaysOfDatesAndDateTimes) {
  struct Case {
    const char* text;
    const char* day;  // nullptr: refused
  } cases[] = {
      {"2028-02-29", "2028-02-29"},     {"2028-02-29 23:59:59", "2028-02-29"},
      {"2028-02-31", nullptr},          {"2027-02-29", nullptr},
      {"2028-99-99", nullptr},          {"2028-02-28x", nullptr},
      {"2028-02-28T08:00:00", nullptr}, {"2028-02-28 24:00:00", nullptr},
      {"2028-02-28 08:00", nullptr},    {"", nullptr},
  };
  for (const Case& c : cases) {
    auto day = business::calendarDay(c.text);
    EXPECT_EQ(day.value_or("(refused)"), c.day ? c.day : "(refused)") << c.text;
    const Json body = {{"endTime", c.text}};
    Fields f(body);
    const std::string read = f.day("endTime", "有效日期格式错误");
    EXPECT_EQ(f.failed(), c.day == nullptr && *c.text != 0) << c.text;
    EXPECT_EQ(read, c.day ? c.day : "") << c.text;
  }
}

// ---- nested lines ----

TEST(Fields, LinesAnswerTheFirstFailingLineByItsPlace) {
  // Reads each line's drug and count, as a document's editor sends them; collects what it read.
  auto read = [](const Json& body, const char* empty = nullptr) {
    Fields f(body);
    std::vector<std::int64_t> counts;
    f.lines(
        "lines",
        [&](Fields& line, std::size_t) {
          line.id("projectId", "药品不能为空");
          counts.push_back(line.count("num", "数量格式错误", "数量需要大于0"));
          if (line.text("unit") == "箱") line.fail("单位不属于该药品");
        },
        empty);
    return std::pair(f.message().value_or(""), counts);
  };
  const Json good = {{"projectId", 3}, {"num", "2.5"}};
  struct Case {
    Json body;
    const char* message;
  };
  const Case cases[] = {
      {Json{{"lines", {good, good}}}, ""},
      {Json::object(), ""},
      {Json{{"lines", nullptr}}, ""},
      {Json{{"lines", {good, {{"projectId", 3}}}}}, "第2行，数量格式错误"},
      {Json{{"lines", {good, good, {{"projectId", 3}, {"num", -2}}}}}, "第3行，数量需要大于0"},
      {Json{{"lines", {{{"num", 1}}, {{"num", -1}}}}}, "第1行，药品不能为空"},
      {Json{{"lines", {good, {{"projectId", 3}, {"num", 1}, {"unit", "箱"}}}}}, "第2行，单位不属于该药品"},
      {Json{{"lines", {good, 5, good}}}, "第2行，参数类型错误"},
      {Json{{"lines", {good, {{"projectId", 3}, {"num", 1}, {"unit", 5.5}}}}}, "第2行，参数类型错误"},
      {Json{{"lines", "abc"}}, "参数类型错误"},
      {Json{{"lines", Json::object()}}, "参数类型错误"},
      {Json{{"lines", Json(Fields::kMostLines + 1, good)}}, "明细行数过多"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.body).first, c.message) << c.body.dump().substr(0, 200);

  // The lines after a failing one are not read; a full list of the bound is.
  EXPECT_EQ(read(Json{{"lines", {good, {{"num", 1}}, good}}}).second,
            (std::vector<std::int64_t>{2500, 1000}));
  EXPECT_EQ(read(Json{{"lines", Json(Fields::kMostLines, good)}}).second.size(), Fields::kMostLines);
  // An empty list answers the caller's message when it gives one.
  EXPECT_EQ(read(Json{{"lines", Json::array()}}, "入库明细不能为空").first, "入库明细不能为空");
  EXPECT_EQ(read(Json::object(), "入库明细不能为空").first, "入库明细不能为空");
  // An earlier failure of the request stops the lines before the first.
  const Json one = {{"lines", {good}}};
  Fields f(one);
  f.text("name", "请输入名称");
  bool called = false;
  f.lines("lines", [&](Fields&, std::size_t) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(f.message(), "请输入名称");
}

// ---- yuan texts ----

TEST(FenToYuan, WritesTwoDecimalsAndTheSignOfEveryAmount) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.00"},
      {5, "0.05"},
      {10, "0.10"},
      {99, "0.99"},
      {100, "1.00"},
      {1230, "12.30"},
      {123456, "1234.56"},
      {-5, "-0.05"},
      {-10, "-0.10"},
      {-99, "-0.99"},
      {-100, "-1.00"},
      {-105, "-1.05"},
      {-1230, "-12.30"},
      {INT64_MAX, "92233720368547758.07"},
      {INT64_MIN, "-92233720368547758.08"},
      {INT64_MIN + 1, "-92233720368547758.07"},
  };
  for (const auto& [fen, text] : cases) EXPECT_EQ(business::fenToYuan(fen), text) << fen;
}

// ---- life cycles ----

// The bill's life as the cashier sees it.
const Lifecycle& bills() {
  static const Lifecycle table("收费单",
                               {{0, "已关闭"}, {1, "待收费"}, {2, "收费中"}, {3, "已收费"}, {4, "已退费"}},
                               {{"提交", {1}, 2}, {"收费", {2}, 3}, {"关闭", {1, 2}, 0}, {"退费", {3}, 4}});
  return table;
}

std::string refusalOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const business::Refusal& r) {
    return std::to_string(r.code) + " " + r.message;
  }
  return "(allowed)";
}

TEST(Lifecycle, AMoveLeavesOnlyFromItsStatesAndARefusalNamesTheCurrentOne) {
  const Lifecycle& t = bills();
  EXPECT_EQ(t.move("提交", 1), 2);
  EXPECT_EQ(t.move("关闭", 1), 0);
  EXPECT_EQ(t.move("关闭", 2), 0);
  EXPECT_TRUE(t.allows("退费", 3));
  EXPECT_FALSE(t.allows("退费", 2));
  EXPECT_EQ(refusalOf([&] { t.move("关闭", 3); }), "400 该收费单已收费，不能关闭");
  EXPECT_EQ(refusalOf([&] { t.move("收费", 1); }), "400 该收费单待收费，不能收费");
  EXPECT_EQ(refusalOf([&] { t.move("退费", 0); }), "400 该收费单已关闭，不能退费");
  EXPECT_EQ(t.name(4), std::string("已退费"));
  EXPECT_EQ(t.name(9), std::string(""));
  EXPECT_THROW(t.move("删除", 1), std::logic_error);
}

TEST(Lifecycle, ATableThatContradictsItselfStopsTheStart) {
  using States = std::vector<Lifecycle::State>;
  using Moves = std::vector<Lifecycle::Move>;
  const States two = {{1, "待发药"}, {2, "已发药"}};
  const std::pair<States, Moves> bad[] = {
      {{{1, "待发药"}, {1, "已发药"}}, {}},  // a code twice
      {two, {{"发药", {1}, 2}, {"发药", {2}, 1}}},
      {two, {{"发药", {3}, 2}}},
      {two, {{"发药", {1}, 3}}},
      {two, {{"发药", {}, 2}}},
      {two, {{.verb = "发药", .from = {1}, .to = 2, .said = {{1, "发药单待发药"}}}}},  // words for a state it
                                                                                       // leaves
      {two, {{.verb = "发药", .from = {1}, .to = 2, .said = {{3, "发药单已退药"}}}}},  // words for no state
  };
  for (const auto& [states, moves] : bad)
    EXPECT_THROW(Lifecycle("发药单", states, moves), std::invalid_argument);
  EXPECT_NO_THROW(Lifecycle("发药单", two, {{"发药", {1}, 2}, {"退药", {2}, 1}}));
}

// A life with the actor in it: three moves of different posts over three states, one of them
// open to nurses on their own records only, one with the record's own words for a state.
const Lifecycle& notes() {
  using Move = Lifecycle::Move;
  static const Lifecycle table(
      "医嘱", {{0, "待提交"}, {1, "待核对"}, {7, "已停止"}},
      {Move{.verb = "提交", .from = {0}, .to = 1, .posts = business::kBoth, .ownOnly = business::kNurses},
       Move{.verb = "核对", .from = {1}, .posts = business::kNurses},
       Move{.verb = "停止",
            .from = {0, 1},
            .to = 7,
            .posts = business::kDoctors,
            .said = {{7, "医嘱已停止"}}}});
  return table;
}

TEST(Lifecycle, EachMoveFromEachStateByEachPost) {
  struct Case {
    const char* verb;
    std::int64_t state;
    const char* job;  // the actor's post; 药剂 is neither doctor nor nurse
    const char* outcome;
  };
  // The record is a nurse's, named by its subject.
  const Case cases[] = {
      {"提交", 0, "医生", "(allowed)"},
      {"提交", 0, "护士", "(allowed)"},
      {"提交", 0, "药剂", "403 仅医生和护士可提交医嘱"},
      {"提交", 1, "医生", "400 医嘱【甲】当前状态为待核对，不能提交"},
      {"提交", 1, "护士", "400 医嘱【甲】当前状态为待核对，不能提交"},
      {"提交", 1, "药剂", "403 仅医生和护士可提交医嘱"},
      {"提交", 7, "医生", "400 医嘱【甲】当前状态为已停止，不能提交"},
      {"提交", 7, "护士", "400 医嘱【甲】当前状态为已停止，不能提交"},
      {"提交", 7, "药剂", "403 仅医生和护士可提交医嘱"},
      {"核对", 0, "医生", "403 仅护士可核对医嘱"},
      {"核对", 0, "护士", "400 医嘱【甲】当前状态为待提交，不能核对"},
      {"核对", 0, "药剂", "403 仅护士可核对医嘱"},
      {"核对", 1, "医生", "403 仅护士可核对医嘱"},
      {"核对", 1, "护士", "(allowed)"},
      {"核对", 1, "药剂", "403 仅护士可核对医嘱"},
      {"核对", 7, "医生", "403 仅护士可核对医嘱"},
      {"核对", 7, "护士", "400 医嘱【甲】当前状态为已停止，不能核对"},
      {"核对", 7, "药剂", "403 仅护士可核对医嘱"},
      {"停止", 0, "医生", "(allowed)"},
      {"停止", 0, "护士", "403 仅医生可停止医嘱"},
      {"停止", 0, "药剂", "403 仅医生可停止医嘱"},
      {"停止", 1, "医生", "(allowed)"},
      {"停止", 1, "护士", "403 仅医生可停止医嘱"},
      {"停止", 1, "药剂", "403 仅医生可停止医嘱"},
      {"停止", 7, "医生", "400 医嘱已停止"},
      {"停止", 7, "护士", "403 仅医生可停止医嘱"},
      {"停止", 7, "药剂", "403 仅医生可停止医嘱"},
  };
  const Lifecycle& t = notes();
  for (const Case& c : cases) {
    const business::Actor actor{.id = 1, .name = "张三", .job = c.job};
    const Lifecycle::Record record{.status = c.state, .subject = "医嘱【甲】", .author = business::kNurses};
    EXPECT_EQ(refusalOf([&] { t.allow(c.verb, record, actor); }), c.outcome) << c.verb << c.state << c.job;
  }
}

TEST(Lifecycle, TheRecordDecidesOwnershipVoidingAndTheWordsOfItsRefusal) {
  const Lifecycle& t = notes();
  const business::Actor nurse{.id = 2, .name = "李四", .job = "护士"};
  const business::Actor doctor{.id = 3, .name = "王五", .job = "医生"};
  // A doctor's order: a nurse may not submit it, the doctor may; an unknown author bars no one.
  Lifecycle::Record doctors{.status = 0, .subject = "医嘱【乙】", .author = business::kDoctors};
  EXPECT_EQ(refusalOf([&] { t.allow("提交", doctors, nurse); }), "403 医嘱【乙】由医生开立，护士不能提交");
  EXPECT_EQ(refusalOf([&] { t.allow("提交", doctors, doctor); }), "(allowed)");
  doctors.author = 0;
  EXPECT_EQ(refusalOf([&] { t.allow("提交", doctors, nurse); }), "(allowed)");
  // A voided record moves no more, before its state is read; without a subject it is "该<record>".
  EXPECT_EQ(
      refusalOf([&] { t.allow("停止", {.status = 0, .subject = "医嘱【乙】", .voided = true}, doctor); }),
      "400 医嘱【乙】已作废，不能停止");
  EXPECT_EQ(refusalOf([&] { t.allow("核对", {.status = 0}, nurse); }), "400 该医嘱待提交，不能核对");
  // The record's own words hold for move() too; a move whose caller names the state keeps it.
  EXPECT_EQ(refusalOf([&] { t.move("停止", 7); }), "400 医嘱已停止");
  EXPECT_EQ(t.move("核对", 1), 1);
  EXPECT_EQ(t.to("停止"), 7);
  EXPECT_THROW(t.to("核对"), std::logic_error);
  EXPECT_EQ(t.fromList("停止"), "[0,1]");
  EXPECT_EQ(t.fromList("核对"), "[1]");
}

}  // namespace

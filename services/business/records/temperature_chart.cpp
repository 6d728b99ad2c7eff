// The chart answer the temperature sheet reads: every day of the asked range (a week on the
// panel) with its day counts, measurements as points, the day rows and the stay's events.
#include <map>
#include <string>

#include "helpers.h"
#include "records/records.h"
#include "records/temperature_days.h"
#include "rules.h"

namespace business::records {

namespace {

// A sheet is drawn a page of days at a time; a range longer than a month asks for no page.
constexpr std::int64_t kMostChartDays = 31;

// Prefers organizationName from the store's JSON body. nullif turns an empty one into NULL, so
// coalesce moves on to mechanismName and then to ''. When no store matches both the id and the
// merchant, the name is "" and the chart is still answered.
std::string hospitalName(svc::Db& db, const Identity& who) {
  auto q = db.query(
      "SELECT coalesce(nullif(json_extract(body, '$.organizationName'), ''), json_extract(body, "
      "'$.mechanismName'), "
      "'') FROM docs WHERE kind = 'store' AND id = ? AND merchant_id = ?",
      {who.storeId, who.merchantId});
  return q.next() ? q.text(0) : "";
}

// The shape of a day nobody recorded. The three day counts come from the stay and its events, so
// they are right even on such a day; temperatureChart overwrites the rest where a record exists.
// It has no eventList member: only recorded days get one.
Json emptyDay(const std::string& day, const Stay& stay, const StayEvents& events) {
  return {{"date", day},
          {"admissionDay", hospitalDay(stay.admissionDay, day)},
          {"postoperativeDay", daysSince(events.operations, day)},
          {"postpartumDay", daysSince(events.births, day)},
          {"points", Json::array()},
          {"bloodPressure1", ""},
          {"bloodPressure2", ""},
          {"intakeValue", ""},
          {"outputValue", ""},
          {"stoolValue", ""},
          {"weight", ""},
          {"height", ""},
          {"oxygenFlag", 0},
          {"oxygenFlow", nullptr},
          {"skinTestDrug", "0"},
          {"skinTestResult", ""},
          {"drugAllergy", ""},
          {"allergyLevel", ""}};
}

}  // namespace

Response temperatureChart(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t admissionId = admissionIdOf(f);
  std::string begin = f.day("beginDate", "开始日期不正确");
  std::string end = f.day("endDate", "结束日期不正确");
  if (auto e = f.error()) return *e;
  svc::Db& db = app.store().db();
  // Opened before the first query and held until the function returns, so the stay, days, events
  // and hospital name are all read within it.
  ReadTransaction read(db);
  return refusedRead([&] {
    const Stay stay = stayOrRefuse(db, who, admissionId);
    // Must come before the default of end, which is counted from begin: a begin on the 1st gives
    // an end on the 7th, seven days inclusive.
    if (begin.empty()) begin = stay.admissionDay;
    if (end.empty()) end = dayAfter(begin, 6);
    // Plain string comparison orders YYYY-MM-DD days correctly. Without this check a reversed
    // range would give a negative span, pass the limit below and answer no days.
    if (end < begin) refuse("结束日期不能早于开始日期");
    if (daysBetween(begin, end) + 1 > kMostChartDays) refuse("查询范围最多31天");
    const StayEvents events = stayEvents(db, admissionId);
    std::map<std::string, Json> recorded;
    for (auto& r :
         readDays(db, admissionId, stay.admissionDay, "record_date BETWEEN ? AND ?", {begin, end})) {
      // Copied out before the move on the next line empties r.
      const std::string date = r["recordDate"];
      recorded[date] = std::move(r);
    }
    Json days = Json::array();
    Json units = {{"总入量", "ml"}, {"总出量", "ml"}, {"大便次数", "次"}};
    std::string skinDrug = "0", skinResult, allergy;
    // Walks the calendar rather than the records, so a day without a record still gets its place.
    // From the 1st to the 7th, i runs from 0 to 6.
    for (std::int64_t i = 0; i <= daysBetween(begin, end); ++i) {
      const std::string day = dayAfter(begin, i);
      Json out = emptyDay(day, stay, events);
      auto it = recorded.find(day);
      if (it != recorded.end()) {
        Json& r = it->second;
        // The points can be moved out because each date is visited once.
        out["points"] = std::move(r["vitalList"]);
        for (const char* k : {"bloodPressure1", "bloodPressure2", "intakeValue", "outputValue", "stoolValue",
                              "skinTestDrug", "skinTestResult", "drugAllergy", "allergyLevel"})
          out[k] = r[k];
        // A null weight or height becomes "", the same blank an unrecorded day carries.
        out["weight"] = r["weight"].is_null() ? Json("") : r["weight"];
        out["height"] = r["height"].is_null() ? Json("") : r["height"];
        out["oxygenFlag"] = r["specialTreatment"] == "1" ? 1 : 0;
        out["eventList"] = std::move(r["eventList"]);
        // Drug and result are taken together, so the result shown belongs to that drug. Days run
        // in ascending order, so the latest test wins: one on day 2 stands when day 5 holds "0".
        if (r["skinTestDrug"] != "0") {
          skinDrug = r["skinTestDrug"];
          skinResult = r["skinTestResult"];
        }
        if (r["drugAllergy"] != "") allergy = r["drugAllergy"];
        // Units apply to the whole page: the last recorded day naming one replaces the default,
        // and a blank leaves the earlier value.
        for (const auto& [row, kind] : {std::pair{"总入量", "intakeUnit"}, std::pair{"总出量", "outputUnit"},
                                        std::pair{"大便次数", "stoolUnit"}})
          if (r[kind] != "") units[row] = r[kind];
      }
      days.push_back(std::move(out));
    }
    // Every event of the stay up to the last day: an operation before the page still counts its
    // days on it.
    Json eventList = Json::array();
    // Within a day, IS NULL sorts as 0 or 1, which puts events without a time last; the id settles
    // equal times.
    auto q = db.query(
        "SELECT e.event_type, e.event_time, e.remark, d.record_date FROM temperature_events e "
        "JOIN temperature_days d ON d.id = e.day_id WHERE d.admission_id = ? AND d.record_date <= ? "
        "ORDER BY d.record_date, e.event_time IS NULL, e.event_time, e.id",
        {admissionId, end});
    while (q.next())
      eventList.push_back({{"eventType", q.integer(0)},
                           {"eventTime", q.isNull(1) ? Json(nullptr) : Json(q.text(1))},
                           {"remark", q.text(2)},
                           {"recordDate", q.text(3)}});
    // Built member by member: an initializer list would copy the days once more.
    Json answer = Json::object();
    answer["admissionId"] = admissionId;
    // The range as resolved above, so a caller that sent no dates learns which days it got.
    answer["beginDate"] = begin;
    answer["endDate"] = end;
    answer["hspName"] = hospitalName(db, who);
    answer["skinTestDrug"] = skinDrug;
    answer["skinTestResult"] = skinResult;
    answer["drugAllergy"] = allergy;
    answer["dayUnits"] = std::move(units);
    answer["events"] = std::move(eventList);
    answer["days"] = std::move(days);
    return svc::ok(std::move(answer));
  });
}

}  // namespace business::records

// Ward area: the wards (病区) of an inpatient institution, the rooms of each ward and the beds of
// each room. A ward serves one or more departments of its institution and lies on one or more
// floors of its building; a room lies on one of its ward's floors and is saved with its whole bed
// list in one transaction. A bed is free (0) or taken (1) by a stay; a taken bed stays where it is:
// it is not removed from its room, not moved with its room to another ward, and its room is not
// deleted. How many beds a ward or room has is counted from the beds, never stored.
#include <map>
#include <set>

#include "fields.h"
#include "helpers.h"
#include "inpatient/inpatient.h"
#include "rules.h"

namespace business {

// Answers the HTTP requests that list and edit wards, rooms and beds, and holds the table of moves
// between a free and a taken bed. A write request is parsed into a form struct and checked field
// by field, then one write transaction confirms that the rows belong to the caller's institution,
// tests the change against the stored rows and writes. Refusals inside that transaction go through
// refuse, and the code after such a call relies on it not returning. Page reads take their count
// and their rows under one ReadTransaction, and the row builders read columns by position, so a
// SELECT list and its builder must change together.
const Lifecycle& bedLife() {
  // Built on the first call and shared afterwards, so the returned reference stays valid. The
  // moves mirror each other: 占用 takes a free bed, 腾空 frees a taken one.
  static const Lifecycle table("床位", {{kBedFree, "空闲"}, {kBedTaken, "占用"}},
                               {{"占用", {kBedFree}, kBedTaken}, {"腾空", {kBedTaken}, kBedFree}});
  return table;
}

namespace {

using svc::fail;
using svc::ok;

constexpr std::size_t kNameBytes = 64;
// Compared with std::string::size, so it counts bytes: in UTF-8 five Chinese characters (15 bytes)
// fit and six do not. The table's CHECK counts characters, so a floor that passes here passes
// there too.
constexpr std::size_t kFloorBytes = 16;
constexpr std::size_t kRoomNoBytes = 32;
constexpr std::size_t kBedNoBytes = 16;
constexpr std::size_t kRemarkBytes = 500;
// More floors, departments or beds than any ward or room has.
constexpr std::size_t kMostFloors = 200;
constexpr std::size_t kMostDepts = 200;

// A list field that the pages send as a list or as the JSON array text of one ("[\"3\",\"5\"]");
// its elements as texts (numbers as their digits). nullopt when it is neither, or an element is
// neither a text nor a whole number.
std::optional<std::vector<std::string>> textList(const Json& v) {
  // A copy, because the text form is replaced below by what it parses to.
  Json list = v;
  // Null and the empty text count as an empty list, not as a malformed one, so that readWard can
  // answer that the field is required instead of that its format is wrong.
  if (v.is_null()) return std::vector<std::string>{};
  if (v.is_string()) {
    if (v.get<std::string>().empty()) return std::vector<std::string>{};
    // With exceptions off, bad text parses to a discarded value, which is not an array and so ends
    // as nullopt on the next check.
    list = Json::parse(v.get<std::string>(), nullptr, false);
  }
  if (!list.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : list) {
    if (e.is_string()) {
      out.push_back(e.get<std::string>());
    } else if (e.is_number_integer()) {
      // The whole number 5 becomes "5", the same text as the element "5"; 5.0 is a floating number
      // and spoils the whole list.
      out.push_back(std::to_string(e.get<std::int64_t>()));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The floors of a stored ward (its JSON array text); a value an older write left unreadable reads
// as no floor.
std::vector<std::string> floorsOf(const std::string& text) {
  // Json(text) wraps the column as one JSON string without parsing it; textList does the parsing.
  // For a ward whose floors cannot be read, checkFloor then refuses whatever floor a room names.
  auto list = textList(Json(text));
  return list ? *list : std::vector<std::string>{};
}

// A number as typed, without the blanks around it: "09 " and "09" are one bed.
std::string trimmedNumber(std::string s) {
  // Blanks inside the number stay: " 0 9 " becomes "0 9". Leading zeros stay too, so "09" and "9"
  // are different beds.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  // A text of blanks alone comes out empty, which is why readRoom tests for an empty number again
  // after trimming.
  return s.substr(start);
}

// A ward as stored, read before a change is checked against it; floors is still the raw JSON text
// of the column, to be read through floorsOf.
struct Ward {
  std::int64_t id = 0;
  std::string name, building, floors;
};

// The caller's institution's ward; refuses "病区不存在" (404) otherwise.
Ward wardOrRefuse(svc::Db& db, const Identity& who, std::int64_t id) {
  // Institution and id are matched in one query, so another institution's ward gets the same
  // answer as one that does not exist. Later statements of the same transaction may then address
  // the ward by id alone.
  auto q =
      db.query("SELECT name, building, floors FROM wards WHERE id = ? AND merchant_id = ? AND store_id = ?",
               {id, who.merchantId, who.storeId});
  if (!q.next()) refuse("病区不存在", 404);
  return {id, q.text(0), q.text(1), q.text(2)};
}

// The departments of the ward rows' ids, each with its name from the institution's records.
void addDepartments(App& app, const Identity& who, svc::Db& db, Json& ward) {
  // The two lists run in the same order. The ids go out as texts, a form that textList accepts
  // when the editor sends relatedDeptIds back.
  Json ids = Json::array(), depts = Json::array();
  auto q = db.query("SELECT dept_id FROM ward_departments WHERE ward_id = ? ORDER BY dept_id",
                    {ward["id"].get<std::int64_t>()});
  while (q.next()) {
    const std::int64_t id = q.integer(0);
    ids.push_back(std::to_string(id));
    // Department names live in the document store, not in a table that the ward query could join,
    // so this is one lookup per department of each ward listed. A department whose record is gone
    // keeps its id in both lists and shows an empty name.
    auto d = app.docs().get("department", who.storeScope(), id);
    depts.push_back({{"id", std::to_string(id)}, {"departmentName", d ? textOf(*d, "departmentName") : ""}});
  }
  ward["relatedDeptIds"] = ids;
  ward["relatedDepts"] = depts;
}

constexpr const char* kWardColumns =
    "SELECT w.id, w.name, w.status, w.building, w.floors, w.remark, w.created_at, w.updated_at, "
    "(SELECT count(*) FROM ward_rooms r JOIN ward_beds b ON b.room_id = r.id WHERE r.ward_id = w.id) "
    "FROM wards w ";

// The query must stand on a row of kWardColumns. Column 8 is the bed count, taken by a subquery
// rather than a join, so a ward without rooms still gives one row, with 0.
Json wardRow(App& app, const Identity& who, svc::Db& db, svc::Query& q) {
  Json w = {{"id", q.integer(0)},     {"name", q.text(1)},      {"status", std::to_string(q.integer(2))},
            {"building", q.text(3)},  {"floors", q.text(4)},    {"remark", q.text(5)},
            {"createdAt", q.text(6)}, {"updatedAt", q.text(7)}, {"bedNum", q.integer(8)}};
  // Comes after the object is built, since it reads the ward's id back from it.
  addDepartments(app, who, db, w);
  return w;
}

Response wardPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  svc::Db& db = app.store().db();
  // Count and page are read in one transaction, so a ward saved between the two queries cannot
  // make the total disagree with the rows.
  ReadTransaction read(db);
  auto c = db.query("SELECT count(*) FROM wards WHERE merchant_id = ? AND store_id = ?",
                    {who.merchantId, who.storeId});
  // A count without GROUP BY yields exactly one row, even over no wards, so the result needs no
  // test.
  c.next();
  const std::int64_t total = c.integer(0);
  Json list = Json::array();
  {
    auto q = db.query(std::string(kWardColumns) +
                          "WHERE w.merchant_id = ? AND w.store_id = ? ORDER BY w.id LIMIT ? OFFSET ?",
                      {who.merchantId, who.storeId, paging->pageSize, paging->offset()});
    while (q.next()) list.push_back(wardRow(app, who, db, q));
  }
  return ok(svc::pageResult(std::move(list), total));
}

// Every ward of the institution; status 1 or 0 keeps those of that status (the stations ask for
// the wards in use).
Response wardList(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  std::optional<std::int64_t> status;
  // An empty status, as an unset select box sends it, means no filter. A value other than 0 or 1
  // is recorded in f and answered on the next line.
  if (f.has("status") && !f.text("status").empty()) status = f.integer("status", "病区状态不正确", 0, 1);
  if (auto e = f.error()) return *e;
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  Json list = Json::array();
  // The status is bound twice because each plain ? takes its own argument. Null makes the first
  // half of the condition true and keeps every ward; 0 makes it false and leaves w.status = 0 to
  // decide.
  auto q =
      db.query(std::string(kWardColumns) +
                   "WHERE w.merchant_id = ? AND w.store_id = ? AND (? IS NULL OR w.status = ?) ORDER BY w.id",
               {who.merchantId, who.storeId, status ? svc::Value(*status) : svc::Value(nullptr),
                status ? svc::Value(*status) : svc::Value(nullptr)});
  while (q.next()) list.push_back(wardRow(app, who, db, q));
  return ok(list);
}

// The checked fields of a ward save. Status starts at 1, so a body that leaves it out or sends it
// empty writes an enabled ward, on an update as well as on a new one. Floors are kept as a JSON
// array because the column stores exactly its dump.
struct WardForm {
  std::string name, building, remark;
  std::int64_t status = 1;
  Json floors = Json::array();
  std::vector<std::int64_t> deptIds;
};

// The ward editor's fields, checked as the editor checks them, and the departments against the
// institution's.
std::variant<WardForm, Response> readWard(App& app, const Identity& who, const Json& body) {
  Fields f(body);
  WardForm w;
  w.name = f.text("name", "请输入病区名称", kNameBytes, "病区名称过长");
  if (f.has("status") && body["status"] != "") w.status = f.integer("status", "启用状态不正确", 0, 1);
  w.building = f.text("building", "请输入楼宇名称", kNameBytes, "楼宇名称过长");
  w.remark = f.text("remark", nullptr, kRemarkBytes, "备注过长");
  // The plain fields are settled before the lists are looked at, so their errors are answered
  // first.
  if (auto e = f.error()) return *e;
  // A missing key is passed on as null and so becomes an empty list, refused further down with the
  // message that floors are required.
  auto floors = textList(body.contains("floors") ? body["floors"] : Json());
  if (!floors) return badRequest("楼层格式不正确");
  std::set<std::string> seenFloor;
  for (const auto& fl : *floors) {
    if (fl.empty() || fl.size() > kFloorBytes) return badRequest("楼层格式不正确");
    // Repeats are dropped and the first order kept: ["3","5","3"] is stored as ["3","5"]. The
    // limit below therefore counts distinct floors.
    if (seenFloor.insert(fl).second) w.floors.push_back(fl);
  }
  if (w.floors.empty()) return badRequest("请输入楼层");
  if (w.floors.size() > kMostFloors) return badRequest("楼层过多");
  auto depts = textList(body.contains("relatedDeptIds") ? body["relatedDeptIds"] : Json());
  if (!depts) return badRequest("科室格式不正确");
  std::set<std::int64_t> seenDept;
  for (const auto& d : *depts) {
    // Eighteen digits are at most 999999999999999999, which fits in 64 bits, so std::stoll cannot
    // go out of range.
    if (!allDigits(d) || d.size() > 18) return badRequest("科室不属于当前机构");
    const std::int64_t id = std::stoll(d);
    if (!app.docs().get("department", who.storeScope(), id)) return badRequest("科室不属于当前机构");
    // Repeats are found on the number, not the text, so "7" and "07" are one department.
    // writeDepartments needs this: a repeated pair would break the primary key of
    // ward_departments.
    if (seenDept.insert(id).second) w.deptIds.push_back(id);
  }
  if (w.deptIds.empty()) return badRequest("请选择科室");
  if (w.deptIds.size() > kMostDepts) return badRequest("科室过多");
  return w;
}

// Replaces the whole set instead of working out the difference. It must run inside the caller's
// transaction, or a failure between the delete and the inserts would leave the ward without its
// departments.
void writeDepartments(svc::Db& db, std::int64_t wardId, const std::vector<std::int64_t>& deptIds) {
  db.run("DELETE FROM ward_departments WHERE ward_id = ?", {wardId});
  for (std::int64_t d : deptIds)
    db.run("INSERT INTO ward_departments (ward_id, dept_id) VALUES (?, ?)", {wardId, d});
}

Response saveWard(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto form = readWard(app, who, *body);
  if (auto* e = std::get_if<Response>(&form)) return *e;
  const WardForm& w = std::get<WardForm>(form);
  // Declared outside the lambda so that the new id is still there for the answer once the
  // transaction is over.
  std::int64_t id = 0;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        const std::string now = nowText();
        db.run(
            "INSERT INTO wards (merchant_id, store_id, name, status, building, floors, remark, created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {who.merchantId, who.storeId, w.name, w.status, w.building, w.floors.dump(), w.remark, now, now});
        id = db.lastInsertId();
        writeDepartments(db, id, w.deptIds);
      }))
    return *refused;
  return ok(Json{{"id", id}}, "新增成功");
}

// A ward is not disabled, nor loses a department or a floor, under the stays and rooms it holds:
// refused naming one patient in hospital or one room.
void keepsItsStays(App& app, svc::Db& db, const Identity& who, const Ward& before, const WardForm& w) {
  // Finds the first patient in hospital in the ward by order of admission id, or "" when there is
  // none. The extra condition is appended after a.ward_id = ?, so the arguments start with the
  // ward id and its own values follow.
  auto lying = [&](const std::string& sql, const std::vector<svc::Value>& args) {
    auto q = db.query(
        "SELECT p.name FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE a.ward_id = ? AND "
        "a.inpatient_status = 1 " +
            sql + " ORDER BY a.id LIMIT 1",
        args);
    return q.next() ? q.text(0) : std::string();
  };
  if (w.status == 0) {
    const std::string name = lying("", {before.id});
    if (!name.empty()) refuse("病区内有在院患者" + name + "，不能停用");
  }
  auto d = db.query("SELECT dept_id FROM ward_departments WHERE ward_id = ?", {before.id});
  // The old department ids are collected in full first, so the loop below does not run its queries
  // in the middle of this one.
  std::vector<std::int64_t> old;
  while (d.next()) old.push_back(d.integer(0));
  for (std::int64_t dept : old) {
    // Departments that stay need no test. Going from 3 and 5 to 5 and 8, only 3 is checked for
    // patients; 8 is new and can have no stay to lose.
    if (std::find(w.deptIds.begin(), w.deptIds.end(), dept) != w.deptIds.end()) continue;
    const std::string name = lying("AND a.dept_id = ?", {before.id, dept});
    if (name.empty()) continue;
    const auto doc = app.docs().get("department", who.storeScope(), dept);
    const std::string deptName = doc ? textOf(*doc, "departmentName") : std::string();
    std::string message = "病区内有" + deptName;
    message += "的在院患者" + name;
    refuse(message + "，不能移除该科室");
  }
  // Floors follow the same rule, but a room is enough to hold one, even an empty room: checkFloor
  // demands that a room's floor be among its ward's floors, and dropping the floor would break
  // that for rooms already saved.
  for (const auto& floor : floorsOf(before.floors)) {
    if (std::find(w.floors.begin(), w.floors.end(), floor) != w.floors.end()) continue;
    auto r = db.query("SELECT room_no FROM ward_rooms WHERE ward_id = ? AND floor = ? ORDER BY id LIMIT 1",
                      {before.id, floor});
    if (r.next()) refuse("楼层" + floor + "上有病房" + r.text(0) + "，不能移除该楼层");
  }
}

// A change keeps the ward's rooms.
Response updateWard(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id) return badRequest("请选择病区");
  auto form = readWard(app, who, *body);
  if (auto* e = std::get_if<Response>(&form)) return *e;
  const WardForm& w = std::get<WardForm>(form);
  return writeTransaction(app.store(), "修改成功", [&](svc::Db& db) {
    const Ward before = wardOrRefuse(db, who, *id);
    // Has to come before the two writes below, because it reads the ward's old departments from
    // the table that writeDepartments is about to empty.
    keepsItsStays(app, db, who, before, w);
    db.run(
        "UPDATE wards SET name = ?, status = ?, building = ?, floors = ?, remark = ?, updated_at = ? WHERE "
        "id = ?",
        {w.name, w.status, w.building, w.floors.dump(), w.remark, nowText(), *id});
    writeDepartments(db, *id, w.deptIds);
  });
}

// ---- rooms and beds ----

constexpr const char* kRoomColumns =
    "SELECT r.id, r.ward_id, w.name, w.building, r.floor, r.room_no, r.room_type, r.remark, r.created_at, "
    "r.updated_at, (SELECT count(*) FROM ward_beds b WHERE b.room_id = r.id) "
    "FROM ward_rooms r JOIN wards w ON w.id = r.ward_id ";

// Reads a row of kRoomColumns by position; column 10 is the bed count. The ward id goes out as
// text, while the room's own id stays a number.
Json roomRow(svc::Query& q) {
  return {{"id", q.integer(0)},     {"wardId", std::to_string(q.integer(1))},
          {"wardName", q.text(2)},  {"building", q.text(3)},
          {"floor", q.text(4)},     {"roomNo", q.text(5)},
          {"roomType", q.text(6)},  {"remark", q.text(7)},
          {"createdAt", q.text(8)}, {"updatedAt", q.text(9)},
          {"bedNum", q.integer(10)}};
}

constexpr const char* kBedColumns =
    "SELECT b.id, b.room_id, r.ward_id, r.room_no, w.name, b.bed_no, b.status, b.remark, b.position "
    "FROM ward_beds b JOIN ward_rooms r ON r.id = b.room_id JOIN wards w ON w.id = r.ward_id ";

// Reads a row of kBedColumns. A bed row stores no ward, so wardId and wardName come through its
// room, and moving a room moves its beds with it.
Json bedRow(svc::Query& q) {
  return {{"id", q.integer(0)},
          {"roomId", std::to_string(q.integer(1))},
          {"wardId", std::to_string(q.integer(2))},
          {"roomNo", q.text(3)},
          {"wardName", q.text(4)},
          {"bedNo", q.text(5)},
          {"status", q.integer(6)},
          {"remark", q.text(7)},
          {"index", q.integer(8)}};
}

// An optional id filter of a query; a value that is no id finds nothing.
svc::Value idFilter(const Request& req, const char* name) {
  auto it = req.query.find(name);
  // Null switches the filter off, because the queries test each filter with IS NULL first.
  if (it == req.query.end() || it->second.empty()) return nullptr;
  // Stored ids are positive, so -1 matches no row: wardId=abc gives an empty page, not an error
  // and not an unfiltered list.
  if (!allDigits(it->second) || it->second.size() > 18) return std::int64_t{-1};
  return static_cast<std::int64_t>(std::stoll(it->second));
}

std::string queryText(const Request& req, const char* name) {
  auto it = req.query.find(name);
  return it == req.query.end() ? std::string() : it->second;
}

Response roomPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  const std::string roomNo = queryText(req, "roomNo"), roomType = queryText(req, "roomType");
  // The order is the contract with ?1 to ?5 in kWhere. The room number is matched by pattern, the
  // room type exactly.
  std::vector<svc::Value> args = {who.merchantId, who.storeId, idFilter(req, "wardId"),
                                  roomNo.empty() ? svc::Value(nullptr) : svc::Value(svc::likePattern(roomNo)),
                                  roomType.empty() ? svc::Value(nullptr) : svc::Value(roomType)};
  // Numbered parameters let one bound value serve both the IS NULL test and the comparison. The
  // count and the page share this text, so the total counts the same rows that are paged through.
  constexpr const char* kWhere =
      "WHERE w.merchant_id = ?1 AND w.store_id = ?2 AND (?3 IS NULL OR r.ward_id = ?3) "
      "AND (?4 IS NULL OR r.room_no LIKE ?4 ESCAPE '\\') AND (?5 IS NULL OR r.room_type = ?5) ";
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  auto c = db.query(
      std::string("SELECT count(*) FROM ward_rooms r JOIN wards w ON w.id = r.ward_id ") + kWhere, args);
  c.next();
  const std::int64_t total = c.integer(0);
  // Added after the count has run, since that query has five parameters; these two become ?6 and
  // ?7.
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  Json list = Json::array();
  auto q = db.query(std::string(kRoomColumns) + kWhere + "ORDER BY r.id LIMIT ?6 OFFSET ?7", args);
  while (q.next()) list.push_back(roomRow(q));
  return ok(svc::pageResult(std::move(list), total));
}

Response roomInfo(App& app, const Request& req, const Identity& who) {
  auto id = pathId(req);
  if (!id) return badRequest("病房编号错误");
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  auto q = db.query(std::string(kRoomColumns) + "WHERE r.id = ? AND w.merchant_id = ? AND w.store_id = ?",
                    {*id, who.merchantId, who.storeId});
  if (!q.next()) return fail(404, "病房不存在");
  Json room = roomRow(q);
  Json beds = Json::array();
  // The beds are selected by room id alone, because the query above has already tied the room to
  // the caller's institution. The id settles the order if two positions are equal.
  auto b = db.query(std::string(kBedColumns) + "WHERE b.room_id = ? ORDER BY b.position, b.id", {*id});
  while (b.next()) beds.push_back(bedRow(b));
  room["inpatientWardBedModelList"] = beds;
  return ok(room);
}

Response bedPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  const std::string bedNo = queryText(req, "bedNo");
  // Ward and room filters both apply, so a room id together with the id of a different ward finds
  // nothing.
  std::vector<svc::Value> args = {who.merchantId, who.storeId, idFilter(req, "wardId"),
                                  idFilter(req, "roomId"),
                                  bedNo.empty() ? svc::Value(nullptr) : svc::Value(svc::likePattern(bedNo))};
  constexpr const char* kWhere =
      "WHERE w.merchant_id = ?1 AND w.store_id = ?2 AND (?3 IS NULL OR r.ward_id = ?3) "
      "AND (?4 IS NULL OR b.room_id = ?4) AND (?5 IS NULL OR b.bed_no LIKE ?5 ESCAPE '\\') ";
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  auto c = db.query(std::string("SELECT count(*) FROM ward_beds b JOIN ward_rooms r ON r.id = b.room_id "
                                "JOIN wards w ON w.id = r.ward_id ") +
                        kWhere,
                    args);
  c.next();
  const std::int64_t total = c.integer(0);
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  Json list = Json::array();
  // Sorting by room first keeps the beds of one room together, in the order set in the editor.
  auto q = db.query(std::string(kBedColumns) + kWhere + "ORDER BY r.id, b.position, b.id LIMIT ?6 OFFSET ?7",
                    args);
  while (q.next()) list.push_back(bedRow(q));
  return ok(svc::pageResult(std::move(list), total));
}

struct BedForm {
  std::optional<std::int64_t> id;  // absent: a bed added in the editor (it carries a tempId)
  std::string bedNo, remark;
};

// The checked fields of a room save. The order of beds matters: writeBeds turns it into the stored
// positions.
struct RoomForm {
  std::int64_t wardId = 0;
  std::string floor, roomNo, roomType, remark;
  std::vector<BedForm> beds;
};

std::variant<RoomForm, Response> readRoom(svc::Db& db, const Json& body) {
  Fields f(body);
  RoomForm r;
  // Asked ahead of the other fields, so a form without a ward is answered with the request to
  // choose one.
  if (!f.has("wardId") || body["wardId"] == "") return badRequest("请选择病区");
  r.wardId = f.id("wardId", "请选择病区");
  r.floor = f.text("floor", "请选择楼层", kFloorBytes, "楼层格式不正确");
  r.roomNo = trimmedNumber(f.text("roomNo", "请输入病房号", kRoomNoBytes, "病房号过长"));
  // A number of blanks alone is not empty until it is trimmed. The test is skipped after a
  // failure, so that the empty value left by that failure is not reported in its place.
  if (!f.failed() && r.roomNo.empty()) f.fail("请输入病房号");
  r.roomType = f.text("roomType", "请选择房间类型", kFloorBytes, "房间类型不正确");
  r.remark = f.text("remark", nullptr, kRemarkBytes, "备注过长");
  if (auto e = f.error()) return *e;
  // The allowed room types are rows of the dictionary table, so a new type needs a row there and
  // no change here.
  auto type = db.query("SELECT 1 FROM dict_items WHERE family = 'general' AND code = 'BQFJLX' AND value = ?",
                       {r.roomType});
  if (!type.next()) return badRequest("房间类型不正确");
  f.lines(
      "inpatientWardBedModelList",
      [&](Fields& line, std::size_t) {
        BedForm b;
        if (line.has("id")) b.id = line.id("id", "床位不属于该病房");
        b.bedNo = trimmedNumber(line.text("bedNo", "请输入床位号", kBedNoBytes, "床位号过长"));
        if (!line.failed() && b.bedNo.empty()) line.fail("请输入床位号");
        b.remark = line.text("remark", nullptr, kRemarkBytes, "备注过长");
        r.beds.push_back(std::move(b));
      },
      "请先生成床位", "床位过多");
  if (auto e = f.error()) return *e;
  // Compared after trimming, so "01" and "01 " clash while "1" and "01" do not. Found here, a
  // repeat gets a readable answer instead of breaking UNIQUE (room_id, bed_no) during the save.
  std::set<std::string> numbers;
  for (const auto& b : r.beds)
    if (!numbers.insert(b.bedNo).second) return badRequest("床位号重复");
  return r;
}

// One room of a number in a ward.
void checkRoomNo(svc::Db& db, std::int64_t wardId, const std::string& roomNo, std::int64_t roomId) {
  // The room's own id is left out, or saving a room under its unchanged number would refuse
  // itself; a new room passes 0, which no stored room has. The table has no unique key on ward and
  // number, so code that writes ward_rooms must make this check in the same transaction.
  auto q = db.query("SELECT 1 FROM ward_rooms WHERE ward_id = ? AND room_no = ? AND id <> ?",
                    {wardId, roomNo, roomId});
  if (q.next()) refuse("该病区已有病房" + roomNo);
}

// The room's floor is one of its ward's floors.
void checkFloor(const Ward& ward, const std::string& floor) {
  // Floors are compared as exact texts: "3" does not match "3F".
  for (const auto& f : floorsOf(ward.floors))
    if (f == floor) return;
  refuse("楼层不属于该病区");
}

// Writes the room's bed list: beds with an id are the room's own and keep it, beds without one are
// created, and the room's beds the list no longer names go, unless taken. Numbers are moved aside
// first, so that two beds may swap numbers within one save.
void writeBeds(svc::Db& db, std::int64_t roomId, const std::vector<BedForm>& beds) {
  // What the room holds before the save. The steps below depend on their order: check the listed
  // beds, delete the dropped ones, set the kept numbers aside, then write the list.
  std::map<std::int64_t, std::pair<std::string, std::int64_t>> stored;  // id → bed number, status
  {
    auto q = db.query("SELECT id, bed_no, status FROM ward_beds WHERE room_id = ?", {roomId});
    while (q.next()) stored[q.integer(0)] = {q.text(1), q.integer(2)};
  }
  std::set<std::int64_t> kept;
  for (const auto& b : beds) {
    if (!b.id) continue;
    auto it = stored.find(*b.id);
    // An id missing from the room's stored beds is refused, so a save cannot pull in or change a
    // bed of another room.
    if (it == stored.end()) refuse("床位不属于该病房");
    // A taken bed is the one its patient's records name.
    if (it->second.second == 1 && it->second.first != b.bedNo)
      refuse("床位" + it->second.first + "已占用，不能修改床位号");
    kept.insert(*b.id);
  }
  for (const auto& [id, bed] : stored) {
    if (kept.count(id)) continue;
    if (bed.second == 1) refuse("床位" + bed.first + "已占用，不能移除");
    // Deleting before the list is written frees the number, so a new bed may take the number of a
    // bed removed in the same save.
    db.run("DELETE FROM ward_beds WHERE id = ?", {id});
  }
  const std::string now = nowText();
  // Suppose bed 7 is "01", bed 8 is "02" and they swap. Writing "02" to bed 7 directly would break
  // the unique key while bed 8 still has it. Renamed to "#7" and "#8" first, both numbers are free
  // when the loop below writes them.
  for (std::int64_t id : kept) db.run("UPDATE ward_beds SET bed_no = '#' || id WHERE id = ?", {id});
  std::int64_t position = 0;
  for (const auto& b : beds) {
    // Positions are counted anew from 1 on each save, so they follow the order of the list sent
    // and leave no gaps after a removal.
    ++position;
    if (b.id) {
      // Leaves status untouched: editing a room neither takes nor frees a bed. Beds added below
      // start as free.
      db.run("UPDATE ward_beds SET bed_no = ?, remark = ?, position = ?, updated_at = ? WHERE id = ?",
             {b.bedNo, b.remark, position, now, *b.id});
    } else {
      db.run(
          "INSERT INTO ward_beds (room_id, bed_no, status, remark, position, created_at, updated_at) "
          "VALUES (?, ?, 0, ?, ?, ?, ?)",
          {roomId, b.bedNo, b.remark, position, now, now});
    }
  }
}

Response saveRoom(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  if (body->contains("id") && !(*body)["id"].is_null() && (*body)["id"] != "")
    return badRequest("已保存的病房请修改");
  auto form = readRoom(app.store().db(), *body);
  if (auto* e = std::get_if<Response>(&form)) return *e;
  RoomForm& r = std::get<RoomForm>(form);
  // A room that does not exist yet owns no beds, so a bed with an id must belong elsewhere and is
  // refused before the transaction starts.
  for (const auto& b : r.beds)
    if (b.id) return badRequest("床位不属于该病房");
  std::int64_t id = 0;
  if (auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
        const Ward ward = wardOrRefuse(db, who, r.wardId);
        checkFloor(ward, r.floor);
        checkRoomNo(db, r.wardId, r.roomNo, 0);
        const std::string now = nowText();
        db.run(
            "INSERT INTO ward_rooms (ward_id, floor, room_no, room_type, remark, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {r.wardId, r.floor, r.roomNo, r.roomType, r.remark, now, now});
        // Must be read before writeBeds, whose own inserts would replace the last inserted id with
        // that of a bed.
        id = db.lastInsertId();
        writeBeds(db, id, r.beds);
      }))
    return *refused;
  return ok(Json{{"id", id}}, "新增成功");
}

// The room of the caller's institution, with its ward; refuses "病房不存在" (404) otherwise.
std::int64_t roomWardOrRefuse(svc::Db& db, const Identity& who, std::int64_t roomId) {
  // A room row does not name its institution, so ownership is tested through its ward. The ward id
  // is returned so that updateRoom can tell whether the room is moving.
  auto q = db.query(
      "SELECT r.ward_id FROM ward_rooms r JOIN wards w ON w.id = r.ward_id "
      "WHERE r.id = ? AND w.merchant_id = ? AND w.store_id = ?",
      {roomId, who.merchantId, who.storeId});
  if (!q.next()) refuse("病房不存在", 404);
  return q.integer(0);
}

// The first taken bed of the room, by its number; "" when none.
std::string takenBed(svc::Db& db, std::int64_t roomId) {
  // Taking the first by position makes a refusal name the taken bed that stands highest in the
  // editor.
  auto q =
      db.query("SELECT bed_no FROM ward_beds WHERE room_id = ? AND status = 1 ORDER BY position, id LIMIT 1",
               {roomId});
  return q.next() ? q.text(0) : "";
}

Response updateRoom(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  auto id = idOf(*body);
  if (!id) return badRequest("请选择病房");
  auto form = readRoom(app.store().db(), *body);
  if (auto* e = std::get_if<Response>(&form)) return *e;
  const RoomForm& r = std::get<RoomForm>(form);
  return writeTransaction(app.store(), "更新成功", [&](svc::Db& db) {
    // Both the ward the room leaves and the one it enters must belong to the caller's institution.
    const std::int64_t wardBefore = roomWardOrRefuse(db, who, *id);
    const Ward ward = wardOrRefuse(db, who, r.wardId);
    checkFloor(ward, r.floor);
    checkRoomNo(db, r.wardId, r.roomNo, *id);
    // A stay records its ward itself, so moving a room under a patient would leave the two
    // disagreeing. A change of floor within the same ward is allowed with taken beds.
    if (wardBefore != r.wardId) {
      const std::string taken = takenBed(db, *id);
      if (!taken.empty()) refuse("床位" + taken + "已占用，不能更换病区");
    }
    db.run(
        "UPDATE ward_rooms SET ward_id = ?, floor = ?, room_no = ?, room_type = ?, remark = ?, updated_at = "
        "? "
        "WHERE id = ?",
        {r.wardId, r.floor, r.roomNo, r.roomType, r.remark, nowText(), *id});
    writeBeds(db, *id, r.beds);
  });
}

// The body is the list of the room ids to delete (the page sends one); all go or none.
Response deleteRoom(App& app, const Request& req, const Identity& who) {
  Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_array()) return badRequest("请选择病房");
  std::vector<std::int64_t> ids = idList(body);
  // Fewer ids than elements means that some element gave no id; the whole request is then refused
  // instead of deleting the rest.
  if (ids.empty() || ids.size() != body.size()) return badRequest("请选择病房");
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    for (std::int64_t id : ids) {
      roomWardOrRefuse(db, who, id);
      // Checked inside the transaction that deletes, room by room: a taken bed in the third room
      // also keeps the first two.
      const std::string taken = takenBed(db, id);
      if (!taken.empty()) refuse("床位" + taken + "已占用，不能删除病房");
      // Beds go before their room, because ward_beds references ward_rooms without ON DELETE
      // CASCADE.
      db.run("DELETE FROM ward_beds WHERE room_id = ?", {id});
      db.run("DELETE FROM ward_rooms WHERE id = ?", {id});
    }
  });
}

}  // namespace

void wardsRoutes(App& app, svc::Router& r) {
  const std::string p = "/inpatient-api/v1/inpatient";
  // Reading needs Access::User, while the routes that write ask for the access given by
  // wardPages().
  route(r, app, "GET", p + "/ward/page", Access::User, wardPage);
  route(r, app, "GET", p + "/ward/list", Access::User, wardList);
  route(r, app, "POST", p + "/ward/save", wardPages(), saveWard);
  route(r, app, "POST", p + "/ward/update", wardPages(), updateWard);
  // The literal paths before the room id that would take them.
  route(r, app, "GET", p + "/wardRoom/page", Access::User, roomPage);
  route(r, app, "POST", p + "/wardRoom/save", wardPages(), saveRoom);
  route(r, app, "POST", p + "/wardRoom/update", wardPages(), updateRoom);
  route(r, app, "POST", p + "/wardRoom/delete", wardPages(), deleteRoom);
  route(r, app, "GET", p + "/wardRoom/:id", Access::User, roomInfo);
  route(r, app, "GET", p + "/wardBed/page", Access::User, bedPage);
}

}  // namespace business

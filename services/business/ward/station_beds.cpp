// Station area, the nurse's writes: the patient's contact and admission vital signs, the
// responsible staff, and the beds of a stay (the free beds of a ward, an assignment, a change and a
// transfer to another department and ward).
//
// A stay's bed is one state machine with the ward's beds: a bed is free (0) or taken (1) by the one
// stay in hospital lying in it, and the stay's bedStatus follows ("1" 待分床, "2" 已分床; "3" 待换床
// is offered an assignment like "1", and nothing here sets it). Every move runs in one write
// transaction, and a bed is taken only by an update that finds it free, so of two assignments of one
// bed at once the second finds it taken and is refused naming it. The operator of every bed and
// staff entry is the caller; the staff named must be the institution's doctors and nurses, with the
// names the store gives them.
#include <cmath>
#include <optional>
#include <string>

#include "fields.h"
#include "helpers.h"
#include "inpatient/admission_parts.h"
#include "inpatient/inpatient.h"
#include "rules.h"
#include "ward/ward.h"

namespace business {

namespace {

using svc::ok;

// The stay's bed status (text codes), as numbers for the life cycle: "该患者已分床，不能分配床位".
const Lifecycle& stayBeds() {
  static const Lifecycle table("患者", {{1, "待分床"}, {2, "已分床"}, {3, "待换床"}, {4, "已结床"}},
                               {{"分配床位", {1, 3}, 2}, {"更换床位", {2}, 2}, {"转科换区", {1, 2, 3}, 1}});
  return table;
}

struct Stay {
  std::int64_t id = 0, deptId = 0;
  std::optional<std::int64_t> wardId, bedId;
  std::int64_t bedStatus = 1;
};

// The caller's stay in hospital; anything else is refused.
Stay stayInHospital(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT dept_id, ward_id, bed_id, inpatient_status, bed_status FROM admissions "
      "WHERE id = ? AND merchant_id = ? AND store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next() || q.integer(3) == admission::kPending) refuse("住院登记不存在", 404);
  if (q.integer(3) != admission::kInHospital) refuse("该患者已出院，不能操作");
  Stay s;
  s.id = id;
  s.deptId = q.integer(0);
  if (!q.isNull(1)) s.wardId = q.integer(1);
  if (!q.isNull(2)) s.bedId = q.integer(2);
  s.bedStatus = std::stoll(q.text(4));
  return s;
}

std::string userName(svc::Db& db, std::int64_t userId) {
  auto q = db.query("SELECT real_name FROM users WHERE id = ?", {userId});
  return q.next() ? q.text(0) : "";
}

// ---- staff ----

struct Person {
  std::optional<std::int64_t> id;
  std::string name;
};

// The four responsible people, in the columns' order: 主任医师, 主治医师, 责任护士, 管床护士.
struct Staff {
  Person people[4];
};

struct StaffField {
  const char* key;
  const char* label;
  const char* job;
};
constexpr StaffField kStaffFields[4] = {
    {"chiefDoctorId", "主任医师", kDoctorJob},
    {"attendingDoctorId", "主治医师", kDoctorJob},
    {"primaryNurseId", "责任护士", kNurseJob},
    {"headNurseId", "管床护士", kNurseJob},
};

// The ids of a staff record (names are the store's); with `required`, all four.
Staff readStaff(Fields& f, const Json& body, bool required) {
  Staff s;
  for (std::size_t i = 0; i < 4; ++i) {
    const StaffField& k = kStaffFields[i];
    if (f.has(k.key) && body[k.key] != "") {
      s.people[i].id = f.id(k.key, (std::string(k.label) + "不正确").c_str());
    } else if (required) {
      f.fail(std::string("请选择") + k.label);
    }
  }
  return s;
}

// Each person named must be staff of the institution with the field's job; their names come from
// the store.
void checkStaff(svc::Db& db, const Identity& who, Staff& s) {
  for (std::size_t i = 0; i < 4; ++i) {
    Person& p = s.people[i];
    if (!p.id) continue;
    const StaffField& k = kStaffFields[i];
    if (!staffWithJob(db, who, *p.id, k.job))
      refuse(std::string(k.label) + "须为本机构的" + (k.job == kNurseJob ? "护士" : "医生"));
    p.name = userName(db, *p.id);
  }
}

svc::Value idValue(const std::optional<std::int64_t>& id) {
  return id ? svc::Value(*id) : svc::Value(nullptr);
}
std::optional<std::int64_t> idAt(const svc::Query& q, int col) {
  return q.isNull(col) ? std::nullopt : std::optional<std::int64_t>(q.integer(col));
}

// A new current staff entry, the previous one kept as history; nothing when the current entry
// already names the same people in the same department (saving the panel again adds no history).
void recordStaff(svc::Db& db, const Identity& who, std::int64_t stayId, std::int64_t deptId, const Staff& s,
                 bool always) {
  if (!always) {
    auto q = db.query(
        "SELECT dept_id, chief_doctor_id, attending_doctor_id, primary_nurse_id, head_nurse_id "
        "FROM admission_staff WHERE admission_id = ? AND is_current = 1",
        {stayId});
    const bool none = !s.people[0].id && !s.people[1].id && !s.people[2].id && !s.people[3].id;
    if (!q.next()) {
      if (none) return;
    } else if (idAt(q, 0) == deptId && idAt(q, 1) == s.people[0].id && idAt(q, 2) == s.people[1].id &&
               idAt(q, 3) == s.people[2].id && idAt(q, 4) == s.people[3].id) {
      return;
    }
  }
  db.run("UPDATE admission_staff SET is_current = 0 WHERE admission_id = ? AND is_current = 1", {stayId});
  db.run(
      "INSERT INTO admission_staff (admission_id, dept_id, chief_doctor_id, chief_doctor_name, "
      "attending_doctor_id, attending_doctor_name, primary_nurse_id, primary_nurse_name, head_nurse_id, "
      "head_nurse_name, is_current, created_by, created_name, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
      {stayId, deptId, idValue(s.people[0].id), s.people[0].name, idValue(s.people[1].id), s.people[1].name,
       idValue(s.people[2].id), s.people[2].name, idValue(s.people[3].id), s.people[3].name, who.userId,
       userName(db, who.userId), nowText()});
}

// ---- beds ----

struct Bed {
  std::int64_t id = 0, wardId = 0;
  std::string bedNo, roomNo, floor, building;
  // "A301病房01床", as the refusals name it
  std::string label() const { return roomNo + "病房" + bedNo + "床"; }
};

// A bed of the caller's institution, in an enabled ward serving the stay's department (and the
// ward the page names, when it names one).
Bed bedForStay(svc::Db& db, const Identity& who, std::int64_t bedId, std::optional<std::int64_t> wardId,
               const Stay& stay) {
  auto q = db.query(
      "SELECT b.id, w.id, b.bed_no, r.room_no, r.floor, w.building, w.status, "
      "EXISTS (SELECT 1 FROM ward_departments d WHERE d.ward_id = w.id AND d.dept_id = ?) "
      "FROM ward_beds b JOIN ward_rooms r ON r.id = b.room_id JOIN wards w ON w.id = r.ward_id "
      "WHERE b.id = ? AND w.merchant_id = ? AND w.store_id = ?",
      {stay.deptId, bedId, who.merchantId, who.storeId});
  if (!q.next()) refuse("床位不存在");
  Bed b{q.integer(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.text(5)};
  if (wardId && *wardId != b.wardId) refuse("床位不属于所选病区");
  if (q.integer(6) != 1) refuse("该病区未启用");
  if (q.integer(7) != 1) refuse("该病区不收治患者所在科室");
  return b;
}

// Takes a free bed; a bed already taken (by another stay, or by an assignment that came first) is
// refused naming it.
void takeBed(svc::Db& db, const Bed& b) {
  auto held = db.query("SELECT 1 FROM admissions WHERE bed_id = ? AND inpatient_status = 1", {b.id});
  if (held.next() || db.run("UPDATE ward_beds SET status = ?, updated_at = ? WHERE id = ? "
                            "AND status IN (SELECT value FROM json_each(?))",
                            {bedLife().to("占用"), nowText(), b.id, bedLife().fromList("占用")}) != 1)
    refuse(b.label() + "已被占用，请重新选择");
}

void freeBed(svc::Db& db, std::int64_t bedId) {
  db.run(R"sql(
      UPDATE ward_beds SET status = ?1, updated_at = ?2
      WHERE id = ?3 AND status IN (SELECT value FROM json_each(?4))
        AND NOT EXISTS (SELECT 1 FROM admissions WHERE bed_id = ?3 AND inpatient_status = 1))sql",
         {bedLife().to("腾空"), nowText(), bedId, bedLife().fromList("腾空")});
}

// A new current bed entry (a transfer's names the ward without a bed), the previous one kept.
void recordBed(svc::Db& db, const Identity& who, std::int64_t stayId, std::int64_t deptId,
               std::int64_t wardId, const Bed* bed, const char* description) {
  db.run("UPDATE admission_beds SET is_current = 0 WHERE admission_id = ? AND is_current = 1", {stayId});
  std::string building = bed ? bed->building : "";
  if (!bed) {
    auto q = db.query("SELECT building FROM wards WHERE id = ?", {wardId});
    if (q.next()) building = q.text(0);
  }
  db.run(
      "INSERT INTO admission_beds (admission_id, dept_id, ward_id, bed_id, building, floor, room_no, bed_no, "
      "description, is_current, created_by, created_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, "
      "?, "
      "?, ?)",
      {stayId, deptId, wardId, bed ? svc::Value(bed->id) : svc::Value(nullptr), building,
       bed ? bed->floor : std::string(), bed ? bed->roomNo : std::string(), bed ? bed->bedNo : std::string(),
       std::string(description), who.userId, userName(db, who.userId), nowText()});
}

// The stay's id of a bed record (admissionId) or a plain body (admissionId, else id).
std::int64_t stayId(Fields& f, const Json& body) {
  if (f.has("admissionId") && body["admissionId"] != "") return f.id("admissionId", "住院编号错误");
  f.fail("请选择患者");
  return 0;
}

std::optional<std::int64_t> optionalId(Fields& f, const Json& body, const char* name, const char* invalid) {
  if (!f.has(name) || body[name] == "") return std::nullopt;
  return f.id(name, invalid);
}

// ---- the patient's data ----

struct Vital {
  const char* key;
  const char* column;
  std::int64_t scale;     // stored in 1/scale of the unit
  std::int64_t min, max;  // in stored units, inclusive
  const char* range;
  const char* places;
};
// The ranges every vital-sign form of the system checks.
constexpr Vital kVitals[] = {
    {"temperature", "temperature", 10, 137, 465, "体温范围：13.7-46.5℃", "体温最多一位小数"},
    {"pulse", "pulse", 1, 60, 160, "脉搏范围：60-160次/分钟", "脉搏须为整数"},
    {"respiration", "respiration", 1, 16, 60, "呼吸范围：16-60次/分钟", "呼吸须为整数"},
    {"weight", "weight", 100, 0, 50000, "体重范围：0-500kg", "体重最多两位小数"},
    {"systolicPressure", "systolic_pressure", 1, 30, 180, "血压范围：30-180mmHg", "血压须为整数"},
    {"diastolicPressure", "diastolic_pressure", 1, 30, 180, "血压范围：30-180mmHg", "血压须为整数"},
};

// A vital sign as sent: absent keeps the stored value (nullopt), null or "" clears it, a number (or
// its plain decimal text) within the range is stored in the column's units.
std::optional<svc::Value> readVital(Fields& f, const Json& ext, const Vital& v) {
  if (!ext.contains(v.key)) return std::nullopt;
  const Json& x = ext[v.key];
  if (x.is_null() || x == "") return svc::Value(nullptr);
  Json amount = f.amount(v.key, v.range);
  if (amount.is_null()) return std::nullopt;  // refused by the reader
  const double value = amount.is_number() ? amount.get<double>() : std::stod(amount.get<std::string>());
  const double scaled = value * static_cast<double>(v.scale);
  const double whole = std::round(scaled);
  if (std::fabs(scaled - whole) > 1e-6) {
    f.fail(v.places);
    return std::nullopt;
  }
  const auto stored = static_cast<std::int64_t>(whole);
  if (stored < v.min || stored > v.max) {
    f.fail(v.range);
    return std::nullopt;
  }
  return svc::Value(stored);
}

struct ContactText {
  const char* key;
  std::size_t most;
  const char* tooLong;
};
constexpr ContactText kContactTexts[] = {
    {"patientAddress", 200, "现住址过长"},
    {"contactName", 64, "联系人姓名过长"},
    {"contactPhone", 32, "联系电话过长"},
    {"contactRelation", 16, "联系人关系不正确"},
};

// updateNursingPatient: the stay's address and contact (each kept when not sent) and the vital
// signs taken at admission.
Response updateNursingPatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  auto id = idOf(*body);
  if (!id) return badRequest("请选择患者");
  Json texts = Json::object();
  for (const ContactText& t : kContactTexts)
    if (f.has(t.key)) texts[t.key] = f.text(t.key, nullptr, t.most, t.tooLong);
  std::optional<svc::Value> vitals[std::size(kVitals)];
  bool anyVital = false;
  if (f.has("inpatientAdmissionExtModel")) {
    const Json& ext = (*body)["inpatientAdmissionExtModel"];
    if (!ext.is_object()) return badRequest("参数类型错误");
    Fields v(ext);
    for (std::size_t i = 0; i < std::size(kVitals); ++i) {
      vitals[i] = readVital(v, ext, kVitals[i]);
      anyVital = anyVital || vitals[i].has_value();
    }
    if (auto e = v.error()) return *e;
  }
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "修改成功", [&](svc::Db& db) {
    stayInHospital(db, who, *id);
    if (!texts.empty()) {
      auto q = db.query("SELECT body FROM admissions WHERE id = ?", {*id});
      q.next();
      Json stored = Json::parse(q.text(0), nullptr, false);
      if (!stored.is_object()) stored = Json::object();
      for (const auto& [key, value] : texts.items()) stored[key] = value;
      db.run("UPDATE admissions SET body = ?, updated_at = ? WHERE id = ?", {stored.dump(), nowText(), *id});
    }
    if (!anyVital) return;
    std::vector<svc::Value> values;
    {
      auto q = db.query(
          "SELECT temperature, pulse, respiration, weight, systolic_pressure, diastolic_pressure "
          "FROM admission_care WHERE admission_id = ?",
          {*id});
      const bool stored = q.next();
      for (std::size_t i = 0; i < std::size(kVitals); ++i) {
        if (vitals[i])
          values.push_back(*vitals[i]);
        else if (stored && !q.isNull(static_cast<int>(i)))
          values.emplace_back(q.integer(static_cast<int>(i)));
        else
          values.emplace_back(nullptr);
      }
    }
    values.insert(values.begin(), *id);
    values.emplace_back(nowText());
    db.run(
        "INSERT INTO admission_care (admission_id, temperature, pulse, respiration, weight, "
        "systolic_pressure, "
        "diastolic_pressure, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (admission_id) DO "
        "UPDATE "
        "SET temperature = excluded.temperature, pulse = excluded.pulse, respiration = excluded.respiration, "
        "weight = excluded.weight, systolic_pressure = excluded.systolic_pressure, diastolic_pressure = "
        "excluded.diastolic_pressure, updated_at = excluded.updated_at",
        values);
  });
}

// updateNursingStaff: a new current staff entry of the stay's department.
Response updateNursingStaff(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = stayId(f, *body);
  Staff staff = readStaff(f, *body, false);
  if (auto e = f.error()) return *e;
  return writeTransaction(app.store(), "保存成功", [&](svc::Db& db) {
    const Stay stay = stayInHospital(db, who, id);
    checkStaff(db, who, staff);
    recordStaff(db, who, id, stay.deptId, staff, false);
  });
}

// getNursingBeds: the free beds of the institution's enabled wards (of one ward when asked), a bed
// number holding the text typed; paged when a page is asked, else every one.
Response getNursingBeds(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) body = Json::object();
  Fields f(*body);
  const auto wardId = optionalId(f, *body, "wardId", "病区不正确");
  const std::string bedNo = f.text("bedNo", nullptr, 16, "床位号过长");
  if (auto e = f.error()) return *e;
  const bool paged =
      (body->contains("pageSize") && (*body)["pageSize"] != "" && !(*body)["pageSize"].is_null());
  auto paging = stationPaging(*body);
  if (auto* e = std::get_if<Response>(&paging)) return *e;
  svc::Paging pg = std::get<svc::Paging>(paging);
  if (!paged) {
    pg.pageNum = 1;
    pg.pageSize = kMostStationPageSize;
  }
  const std::string where =
      "FROM ward_beds b JOIN ward_rooms r ON r.id = b.room_id JOIN wards w ON w.id = r.ward_id "
      "WHERE w.merchant_id = ? AND w.store_id = ? AND w.status = 1 AND b.status = 0 "
      "AND (?3 IS NULL OR w.id = ?3) AND (?4 = '' OR b.bed_no LIKE ?5 ESCAPE '\\') ";
  const std::vector<svc::Value> args = {who.merchantId, who.storeId, idValue(wardId), bedNo,
                                        svc::likePattern(bedNo)};
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  auto count = db.query("SELECT count(*) " + where, args);
  count.next();
  Json list = Json::array();
  std::vector<svc::Value> pageArgs = args;
  pageArgs.emplace_back(pg.pageSize);
  pageArgs.emplace_back(pg.offset());
  auto q =
      db.query("SELECT b.id, w.building, r.floor, r.room_no, r.id, w.id, w.name, b.bed_no, b.remark " +
                   where + "ORDER BY w.id, r.floor, r.room_no, r.id, b.position, b.id LIMIT ?6 OFFSET ?7",
               pageArgs);
  while (q.next())
    list.push_back({{"bedId", q.integer(0)},
                    {"id", q.integer(0)},
                    {"building", q.text(1)},
                    {"floor", q.text(2)},
                    {"roomNo", q.text(3)},
                    {"roomId", q.integer(4)},
                    {"wardId", q.integer(5)},
                    {"wardName", q.text(6)},
                    {"bedNo", q.text(7)},
                    {"bedRemark", q.text(8)},
                    {"description", q.text(8)}});
  return ok(svc::pageResult(std::move(list), count.integer(0)));
}

// assignNursingBed: a free bed of a ward serving the stay's department, with the four responsible
// people; the stay moves to the bed's ward.
Response assignNursingBed(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  const Json staffBody = body->value("inpatientAdmissionStaffModel", Json());
  const Json bedBody = body->value("inpatientBedRecordModel", Json());
  if (!staffBody.is_object()) return badRequest("请完善医护信息");
  if (!bedBody.is_object()) return badRequest("请选择床位");
  Fields fb(bedBody);
  const std::int64_t id = stayId(fb, bedBody);
  std::optional<std::int64_t> bedId = optionalId(fb, bedBody, "bedId", "床位不正确");
  const auto wardId = optionalId(fb, bedBody, "wardId", "病区不正确");
  if (auto e = fb.error()) return *e;
  if (!bedId) return badRequest("请选择床位");
  Fields fs(staffBody);
  Staff staff = readStaff(fs, staffBody, true);
  if (auto e = fs.error()) return *e;
  if (fs.has("admissionId") && svc::asInt(staffBody["admissionId"]) != id)
    return badRequest("医护信息与床位的患者不一致");
  return writeTransaction(app.store(), "床位分配成功", [&](svc::Db& db) {
    const Stay stay = stayInHospital(db, who, id);
    stayBeds().move("分配床位", stay.bedStatus);
    checkStaff(db, who, staff);
    const Bed bed = bedForStay(db, who, *bedId, wardId, stay);
    // A stay waiting to change still lies in its old bed: that one is freed.
    const bool sameBed = stay.bedId && *stay.bedId == bed.id;
    if (!sameBed) takeBed(db, bed);
    db.run("UPDATE admissions SET ward_id = ?, bed_id = ?, bed_status = '2', updated_at = ? WHERE id = ?",
           {bed.wardId, bed.id, nowText(), id});
    if (stay.bedId && !sameBed) freeBed(db, *stay.bedId);
    recordBed(db, who, id, stay.deptId, bed.wardId, &bed, "分配床位");
    recordStaff(db, who, id, stay.deptId, staff, false);
  });
}

// changeNursingBed: the old bed free, the new one taken, a new current bed entry.
Response changeNursingBed(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = stayId(f, *body);
  std::optional<std::int64_t> bedId = optionalId(f, *body, "bedId", "床位不正确");
  const auto wardId = optionalId(f, *body, "wardId", "病区不正确");
  if (auto e = f.error()) return *e;
  if (!bedId) return badRequest("请选择目标床位");
  return writeTransaction(app.store(), "操作成功", [&](svc::Db& db) {
    const Stay stay = stayInHospital(db, who, id);
    stayBeds().move("更换床位", stay.bedStatus);
    if (stay.bedId && *stay.bedId == *bedId) refuse("目标床位与当前床位相同");
    const Bed bed = bedForStay(db, who, *bedId, wardId, stay);
    takeBed(db, bed);
    db.run("UPDATE admissions SET ward_id = ?, bed_id = ?, bed_status = '2', updated_at = ? WHERE id = ?",
           {bed.wardId, bed.id, nowText(), id});
    if (stay.bedId) freeBed(db, *stay.bedId);
    recordBed(db, who, id, stay.deptId, bed.wardId, &bed, "更换床位");
  });
}

// transferNursingPatient: a department of the institution and an enabled ward serving it; the bed
// freed, bedStatus back to 待分床, a staff entry without anyone.
Response transferNursingPatient(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t id = stayId(f, *body);
  const auto deptId = optionalId(f, *body, "deptId", "目标科室不正确");
  const auto wardId = optionalId(f, *body, "wardId", "目标病区不正确");
  if (auto e = f.error()) return *e;
  if (!deptId) return badRequest("请选择目标科室");
  if (!wardId) return badRequest("请选择目标病区");
  if (!app.docs().get("department", who.storeScope(), *deptId)) return badRequest("目标科室不属于当前机构");
  return writeTransaction(app.store(), "转科换区成功", [&](svc::Db& db) {
    const Stay stay = stayInHospital(db, who, id);
    stayBeds().move("转科换区", stay.bedStatus);
    auto q = db.query(
        "SELECT w.status FROM wards w JOIN ward_departments d ON d.ward_id = w.id AND d.dept_id = ? "
        "WHERE w.id = ? AND w.merchant_id = ? AND w.store_id = ?",
        {*deptId, *wardId, who.merchantId, who.storeId});
    if (!q.next()) refuse("目标病区不收治目标科室");
    if (q.integer(0) != 1) refuse("该病区未启用");
    // The stay is cared for by the new department from now on; the admitting one (入院科室) is
    // kept beside it at the first transfer.
    db.run(
        "UPDATE admissions SET body = json_set(body, '$.admissionDeptId', "
        "coalesce(json_extract(body, '$.admissionDeptId'), dept_id)), dept_id = ?, ward_id = ?, "
        "bed_id = NULL, bed_status = '1', updated_at = ? WHERE id = ?",
        {*deptId, *wardId, nowText(), id});
    if (stay.bedId) freeBed(db, *stay.bedId);
    recordBed(db, who, id, *deptId, *wardId, nullptr, "转科换区");
    recordStaff(db, who, id, *deptId, Staff{}, true);
  });
}

}  // namespace

void stationBedsRoutes(App& app, svc::Router& r) {
  const std::string p = "/inpatient-api/v1/inpatient/nursingStation";
  // The nurse's writes open with the nursing station's grant; the free beds are a read sent as a
  // POST for the same page.
  route(r, app, "POST", p + "/update", nursingPages(), updateNursingPatient);
  route(r, app, "POST", p + "/updateStaff", nursingPages(), updateNursingStaff);
  route(r, app, "POST", p + "/getBed", nursingPages(), getNursingBeds);
  route(r, app, "POST", p + "/assignBed", nursingPages(), assignNursingBed);
  route(r, app, "POST", p + "/updateBed", nursingPages(), changeNursingBed);
  route(r, app, "POST", p + "/transfer", nursingPages(), transferNursingPatient);
}

}  // namespace business

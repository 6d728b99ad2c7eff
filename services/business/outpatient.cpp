// Outpatient area: the doctor station's visits and the patient's earlier visits.
//
// The history pane (就诊轨迹) lists the visits of the open registration's patient in this
// institution. A visit begins when the doctor receives a registration (status 1 就诊中, then
// 2 完成), so the history is read from those registrations; waiting (0) and cancelled (3) ones
// were never seen by a doctor and the open registration is the visit on screen, not history.
#include "areas.h"

namespace business {

namespace {

using svc::fail;
using svc::ok;

constexpr std::size_t kTimeBytes = 32;

// "YYYY-MM-DD" or "YYYY-MM-DD HH:mm:ss" with digits where digits belong; "" is no bound. A date
// alone bounds from its first second (a start) or to its last (an end).
std::optional<std::string> timeBound(const std::string& s, bool end) {
  if (s.empty()) return s;
  const std::string full = s.size() == 10 ? s + (end ? " 23:59:59" : " 00:00:00") : s;
  if (full.size() != 19) return std::nullopt;
  for (std::size_t i = 0; i < full.size(); ++i) {
    const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '9';
    if (want == '9' ? (full[i] < '0' || full[i] > '9') : full[i] != want) return std::nullopt;
  }
  return full;
}

// The registrations that were visits, with what a history row shows. This is the seam for the
// stored visit record: once visits are kept, join them here so that `id` becomes the visit's id
// and `caseName` the diagnosis of its record; until then the row carries the registration's id
// and the symptoms written at registration.
const char* const kHistoryFrom =
    "FROM registrations r "
    "WHERE r.merchant_id = ?1 AND r.store_id = ?2 AND r.patient_id = ?3 AND r.id <> ?4 "
    "AND r.status IN (1, 2) "
    "AND (?5 = '' OR coalesce(r.clinic_time, r.created_at) >= ?5) "
    "AND (?6 = '' OR coalesce(r.clinic_time, r.created_at) <= ?6) ";

Response medicalRecordPage(App& app, const Request& req, const Identity& who) {
  auto paging = svc::readPaging(req, 100);
  if (!paging) return badRequest("分页参数错误");
  Fields f = Fields::query(req);
  const std::int64_t registrationId = f.id("registrationId", "请选择患者");
  const std::string start = f.text("startTime", nullptr, kTimeBytes, "时间格式不正确");
  const std::string end = f.text("endTime", nullptr, kTimeBytes, "时间格式不正确");
  if (auto e = f.error()) return *e;
  auto from = timeBound(start, false);
  auto to = timeBound(end, true);
  if (!from || !to) return badRequest("时间格式不正确");

  svc::Db& db = app.store().db();
  std::int64_t patientId = 0;
  {
    auto q =
        db.query("SELECT patient_id FROM registrations WHERE id = ? AND merchant_id = ? AND store_id = ?",
                 {registrationId, who.merchantId, who.storeId});
    if (!q.next()) return fail(404, "挂号记录不存在");
    patientId = q.integer(0);
  }
  std::vector<svc::Value> args = {who.merchantId, who.storeId, patientId, registrationId, *from, *to};
  std::int64_t total = 0;
  {
    auto q = db.query(std::string("SELECT count(*) ") + kHistoryFrom, args);
    q.next();
    total = q.integer(0);
  }
  args.emplace_back(paging->pageSize);
  args.emplace_back(paging->offset());
  Json list = Json::array();
  auto q = db.query(std::string("SELECT r.id, r.initial_diagnosis, coalesce(r.clinic_time, r.created_at), "
                                "r.code, r.status ") +
                        kHistoryFrom +
                        "ORDER BY coalesce(r.clinic_time, r.created_at) DESC, r.id DESC LIMIT ?7 OFFSET ?8",
                    args);
  while (q.next())
    list.push_back(Json{{"id", q.integer(0)},
                        {"registrationId", q.integer(0)},
                        {"caseName", q.text(1)},
                        {"clinicTime", q.text(2)},
                        {"registrationCode", q.text(3)},
                        {"status", q.integer(4)}});
  return ok(svc::pageResult(std::move(list), total));
}

}  // namespace

void outpatientRoutes(App& app, svc::Router& r) {
  const std::string p = "/outpatient-api/v1/outpatient";
  route(r, app, "GET", p + "/medicalRecord/page", Access::User, medicalRecordPage);
}

}  // namespace business

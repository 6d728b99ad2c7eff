// The clinical documents of a stay: the template tree, the documents under the stay's visit code
// and their bodies. Who may write is decided here, never by the page: the creator's role is the
// logged-in user's post, and a signed document, one past review, or one of the other role is
// refused for its body and its deletion. Visit codes and documents of another institution are
// not found.
#include <string>
#include <vector>

#include "helpers.h"
#include "kept_pages.h"
#include "orders/order_parts.h"
#include "records/records.h"
#include "row_text.h"
#include "rules.h"

namespace business {

namespace {

constexpr std::size_t kMostDataEntries = 2000;
constexpr std::size_t kKeyValueBytes = 8192;

// The pages that show the documents panel: they read and write it.
Rule emrPages() {
  return pages({"/doctor-m/clinical-care", "/nurse-m/nursing-station", "/lab/report/outpatient",
                "/checkup/report/outpatient", "/checkup/report/inpatient"});
}

// The role a document of this user is written in: DOCTOR for 医生, NURSE for 护士; any other post
// writes none (reading stays open to it).
std::string roleOf(svc::Db& db, const Identity& who, std::string& name) {
  const std::string job = orders::jobOf(db, who.userId, name);
  if (job == kDoctorJob) return "DOCTOR";
  if (job == "护士") return "NURSE";
  return "";
}

struct VisitStay {
  std::int64_t id = 0, patientId = 0;
  std::optional<std::int64_t> deptId;
};

VisitStay stayOfVisit(svc::Db& db, const Identity& who, const std::string& visitCode) {
  auto q = db.query(
      "SELECT id, patient_id, dept_id FROM admissions WHERE merchant_id = ? AND store_id = ? AND "
      "inpatient_no = "
      "? ORDER BY id DESC LIMIT 1",
      {who.merchantId, who.storeId, visitCode});
  if (visitCode.empty() || !q.next()) refuse("就诊记录不存在", 404);
  VisitStay s{q.integer(0), q.integer(1), std::nullopt};
  if (!q.isNull(2)) s.deptId = q.integer(2);
  return s;
}

// ---- templates ----

struct Template {
  std::int64_t id = 0;
  std::string name, code, url, html;
};

std::optional<Template> templateOf(svc::Db& db, std::int64_t id) {
  auto q = db.query(
      "SELECT t.id, t.template_name, t.template_code, t.template_url, t.doc_html FROM emr_templates t WHERE "
      "t.id = ? AND NOT EXISTS (SELECT 1 FROM emr_templates c WHERE c.parent_id = t.id)",
      {id});
  if (!q.next()) return std::nullopt;
  return Template{q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4)};
}

Response templateTree(App& app, const Request& req, const Identity& who) {
  const std::string visitCode = req.params.at("visitCode");
  const auto category = pathId(req, "cate");
  if (!category) return badRequest("模板分类不正确");
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  return records::refusedRead([&] {
    stayOfVisit(db, who, visitCode);
    // The tree carries every template's body, so its answer is large and the panel asks it at each
    // stay it opens: the text is kept while the database is unchanged.
    thread_local KeptPages kept(2);
    const KeptPages::Stamp stamp = db.version();
    std::string key = "emr-tree:" + std::to_string(*category);
    if (auto page = kept.find(db, key, stamp)) return sharedAnswer(std::move(page));
    // Every node of the category, then the children hung under their parents (depth-first, each
    // level by sort and id).
    struct Node {
      std::int64_t parent;
      Json json;
    };
    std::vector<Node> nodes;
    std::map<std::int64_t, std::size_t> at;
    auto q = db.query(
        "SELECT id, coalesce(parent_id, 0), template_name, template_code, doc_html FROM emr_templates WHERE "
        "category = ? ORDER BY sort, id",
        {*category});
    while (q.next()) {
      at[q.integer(0)] = nodes.size();
      nodes.push_back({q.integer(1),
                       {{"id", q.integer(0)},
                        {"parentId", q.integer(1)},
                        {"templateName", q.text(2)},
                        {"templateCode", q.text(3)},
                        {"docHtml", q.text(4)},
                        {"children", Json::array()}}});
    }
    std::map<std::int64_t, std::vector<std::size_t>> children;
    for (std::size_t i = 0; i < nodes.size(); ++i) children[nodes[i].parent].push_back(i);
    const std::function<Json(std::int64_t, int)> build = [&](std::int64_t parent, int depth) {
      Json out = Json::array();
      if (depth > 16) return out;  // a cycle written beside the server ends here
      for (std::size_t i : children[parent]) {
        Json node = nodes[i].json;
        node["children"] = build(node["id"].get<std::int64_t>(), depth + 1);
        out.push_back(std::move(node));
      }
      return out;
    };
    return keptAnswer(kept, db, std::move(key), stamp, svc::ok(build(0, 0)).body);
  });
}

Response templateDetail(App& app, const Request& req, const Identity&) {
  const auto id = pathId(req);
  if (!id) return badRequest("模板不存在");
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  const auto t = templateOf(db, *id);
  if (!t) return svc::fail(404, "模板不存在");
  return svc::ok(Json{{"id", t->id},
                      {"templateName", t->name},
                      {"templateCode", t->code},
                      {"templateUrl", t->url},
                      {"docHtml", t->html}});
}

// An id the request may leave out (absent, null or ""); anything else that is no id answers invalid.
std::optional<std::int64_t> optionalId(Fields& f, const char* name, const char* invalid) {
  if (f.text(name, nullptr, 32, invalid).empty()) return std::nullopt;
  return f.id(name, invalid);
}

// The age of a "YYYY-MM-DD" birthday on the day `today` ("YYYY-MM-DD ..."), as the pages show an age:
// the exact years, months and days (days borrowed from the length of the current month), of which
// the largest unit present is written ("46岁"; under a year "3月5天"; under a month "12天"). Empty for
// no birthday, one still to come, and the day of birth itself.
std::string ageOn(const std::string& birthday, const std::string& today) {
  if (!calendarDate(birthday) || today.size() < 10) return "";
  const int by = std::stoi(birthday.substr(0, 4)), bm = std::stoi(birthday.substr(5, 2)),
            bd = std::stoi(birthday.substr(8, 2));
  const int ty = std::stoi(today.substr(0, 4)), tm = std::stoi(today.substr(5, 2)),
            td = std::stoi(today.substr(8, 2));
  int years = ty - by, months = tm - bm;
  if (months < 0) {
    --years;
    months += 12;
  }
  int days = td - bd;
  if (days < 0) {
    const bool leap = (ty % 4 == 0 && ty % 100 != 0) || ty % 400 == 0;
    const int length = tm == 2 ? (leap ? 29 : 28) : (tm == 4 || tm == 6 || tm == 9 || tm == 11) ? 30 : 31;
    --months;
    days += length;
    if (months < 0) {
      months = 11;
      --years;
    }
  }
  if (years < 0) return "";
  if (years > 0) return std::to_string(years) + "岁";
  if (months > 0) return std::to_string(months) + "月" + std::to_string(days) + "天";
  if (days > 0) return std::to_string(days) + "天";
  return "";
}

// The prefilled template: its body and the stay's and patient's values under the keys the
// templates mark (patientName, gender, age, inpatientNo, deptName, bedNo, admissionDate,
// diagnosis).
Response initEdit(App& app, const Request& req, const Identity& who) {
  Fields f = Fields::query(req);
  const std::int64_t templateId = f.id("templateId", "缺少模板ID");
  const std::optional<std::int64_t> patientId = optionalId(f, "patientId", "患者不正确");
  const std::optional<std::int64_t> inpatientId = optionalId(f, "inpatientId", "住院记录不正确");
  if (auto e = f.error()) return *e;
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  return records::refusedRead([&] {
    const auto t = templateOf(db, templateId);
    if (!t) refuse("模板不存在", 404);
    Json data = Json::array();
    auto put = [&](const char* key, const std::string& value) {
      data.push_back({{"keyCode", key}, {"keyValue", value}});
    };
    auto gender = [](const svc::Query& q, int col) -> std::string {
      const std::string g = q.isNull(col) ? "" : q.text(col);
      return g == "1" ? "男" : g == "2" ? "女" : "";
    };
    if (inpatientId) {
      auto q = db.query(
          "SELECT p.id, p.name, p.gender, p.birthday, a.inpatient_no, "
          "coalesce(json_extract(d.body, '$.departmentName'), ''), coalesce(b.bed_no, ''), "
          "substr(a.admission_date, 1, 10), coalesce(json_extract(a.body, '$.diagnosis'), "
          "(SELECT group_concat(coalesce(json_extract(value, '$.diagnoseName'), json_extract(value, "
          "'$.hisName')), '，') FROM json_each(a.related_diag_json)), '') "
          "FROM admissions a JOIN patients p ON p.id = a.patient_id "
          "LEFT JOIN docs d ON d.id = a.dept_id AND d.kind = 'department' "
          "LEFT JOIN ward_beds b ON b.id = a.bed_id "
          "WHERE a.id = ? AND a.merchant_id = ? AND a.store_id = ?",
          {*inpatientId, who.merchantId, who.storeId});
      if (!q.next()) refuse("住院登记不存在", 404);
      if (patientId && *patientId != q.integer(0)) refuse("患者与住院记录不符");
      put("patientName", q.text(1));
      put("gender", gender(q, 2));
      put("age", ageOn(q.text(3), nowText()));
      put("inpatientNo", q.text(4));
      put("deptName", q.text(5));
      put("bedNo", q.text(6));
      put("admissionDate", q.text(7));
      put("diagnosis", q.text(8));
    } else if (patientId) {
      auto q = db.query(
          "SELECT name, gender, birthday FROM patients WHERE id = ? AND "
          "merchant_id = ?",
          {*patientId, who.merchantId});
      if (!q.next()) refuse("患者不存在", 404);
      put("patientName", q.text(0));
      put("gender", gender(q, 1));
      put("age", ageOn(q.text(2), nowText()));
    }
    return svc::ok(Json{{"docHtml", t->html}, {"docData", data}, {"templateName", t->name}});
  });
}

// ---- documents ----

constexpr const char* kDocumentSelect =
    "SELECT e.id, e.visit_code, e.patient_id, e.admission_id, e.dept_id, e.template_id, e.template_code, "
    "e.template_name, e.template_url, e.doc_name, e.status, e.doc_signature, e.creator_role, e.author_type, "
    "e.author_name, e.created_at, e.updated_at, h.id FROM emr_documents e LEFT JOIN emr_htmls h ON h.emr_id "
    "= "
    "e.id ";

// A document row as the list reads it, written straight into the answer's text (a stay holds
// hundreds of documents).
void writeDocument(RowText& t, const svc::Query& q) {
  t.beginObject();
  t.integer("id", q.integer(0));
  t.textAt("visitCode", q, 1);
  t.integer("patientId", q.integer(2));
  t.integer("inpatientId", q.integer(3));
  t.integerAt("deptId", q, 4);
  t.integer("templateId", q.integer(5));
  t.textAt("templateCode", q, 6);
  t.textAt("templateName", q, 7);
  t.textAt("templateUrl", q, 8);
  t.textAt("docName", q, 9);
  t.textAt("status", q, 10);
  t.textAt("docSignature", q, 11);
  t.textAt("creatorRole", q, 12);
  t.textAt("authorType", q, 13);
  t.textAt("authorName", q, 14);
  t.textAt("createTime", q, 15);
  t.textAt("updateTime", q, 16);
  t.integerAt("htmlId", q, 17);
  t.endObject();
}

Response listDocuments(App& app, const Request& req, const Identity& who) {
  const std::string visitCode = req.params.at("visitCode");
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  return records::refusedRead([&] {
    const VisitStay stay = stayOfVisit(db, who, visitCode);
    std::string text;
    RowText t(text);
    t.beginArray();
    auto q = db.query(std::string(kDocumentSelect) + "WHERE e.admission_id = ? ORDER BY e.id", {stay.id});
    while (q.next()) writeDocument(t, q);
    t.endArray();
    return svc::okText(text);
  });
}

struct Document {
  std::int64_t id = 0, patientId = 0;
  std::string status, signature, creatorRole;
};

Document documentOrRefuse(svc::Db& db, const Identity& who, std::int64_t id) {
  auto q = db.query(
      "SELECT id, patient_id, status, doc_signature, creator_role FROM emr_documents WHERE id = ? AND "
      "merchant_id = ? AND store_id = ?",
      {id, who.merchantId, who.storeId});
  if (!q.next()) refuse("病历不存在", 404);
  return {q.integer(0), q.integer(1), q.text(2), q.text(3), q.text(4)};
}

// The rule of a write of a document's body or its deletion, checked on what the store holds.
void refuseUnwritable(const Document& d, const std::string& role) {
  if (d.signature == "1") refuse("病历已签名，不能修改");
  if (!d.status.empty() && d.status != "DRAFT" && d.status != "REJECTED") refuse("病历当前状态不能修改");
  if (role.empty() || (!d.creatorRole.empty() && d.creatorRole != role))
    refuse("无权修改其他角色的病历", 403);
}

Response saveDocument(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::string visitCode = f.text("visitCode", "缺少就诊号", 64, "就诊号不正确");
  const std::int64_t patientId = f.id("patientId", "缺少患者ID");
  const std::int64_t templateId = f.id("templateId", "缺少模板ID");
  const std::string status = f.text("status", nullptr, 16);
  const std::string authorType = f.text("authorType", nullptr, 16, "作者类型不正确");
  if (!f.failed() && !status.empty() && status != "DRAFT") f.fail("病历状态不正确");
  if (!f.failed() && !authorType.empty() && authorType != "FORMAL") f.fail("作者类型不正确");
  if (auto e = f.error()) return *e;
  std::int64_t id = 0;
  auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
    const VisitStay stay = stayOfVisit(db, who, visitCode);
    if (stay.patientId != patientId) refuse("患者与就诊记录不符");
    const auto t = templateOf(db, templateId);
    if (!t) refuse("模板不存在", 404);
    // A document starts from its template's body; a template without one makes an empty document.
    if (t->html.empty()) refuse("模板无正文");
    std::string name;
    const std::string role = roleOf(db, who, name);
    if (role.empty()) refuse("无权修改其他角色的病历", 403);
    const std::string now = nowText();
    db.run(
        "INSERT INTO emr_documents (merchant_id, store_id, admission_id, patient_id, dept_id, visit_code, "
        "template_id, template_code, template_name, template_url, doc_name, status, doc_signature, "
        "creator_role, author_type, author_id, author_name, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'DRAFT', '0', ?, 'FORMAL', ?, ?, ?, ?)",
        {who.merchantId, who.storeId, stay.id, stay.patientId,
         stay.deptId ? svc::Value(*stay.deptId) : svc::Value(nullptr), visitCode, t->id, t->code, t->name,
         t->url, t->name, role, who.userId, name, now, now});
    id = db.lastInsertId();
  });
  if (refused) return *refused;
  return svc::ok(id, "保存成功");
}

// The editor's data: a list of {keyCode, keyValue}, sent as the list or as its JSON text.
Json documentData(const Json& sent) {
  if (sent.is_null() || sent == "") return Json::array();
  Json list = sent;
  if (sent.is_string()) {
    if (svc::jsonDeeperThan(sent.get<std::string>(), 8)) refuse("病历数据格式错误");
    list = Json::parse(sent.get<std::string>(), nullptr, false);
  }
  if (!list.is_array() || list.size() > kMostDataEntries) refuse("病历数据格式错误");
  Json out = Json::array();
  for (const auto& e : list) {
    if (!e.is_object() || !e.contains("keyCode") || !e["keyCode"].is_string()) refuse("病历数据格式错误");
    const std::string code = e["keyCode"];
    if (code.empty() || code.size() > 64) refuse("病历数据格式错误");
    const Json& v = e.value("keyValue", Json(""));
    std::string value;
    if (v.is_string())
      value = v.get<std::string>();
    else if (v.is_number())
      value = v.dump();
    else if (!v.is_null())
      refuse("病历数据格式错误");
    if (value.size() > kKeyValueBytes) refuse("病历数据格式错误");
    out.push_back({{"keyCode", code}, {"keyValue", value}});
  }
  return out;
}

Response saveHtml(App& app, const Request& req, const Identity& who) {
  auto body = svc::jsonObjectBody(req);
  if (!body) return badRequest("请求格式错误");
  Fields f(*body);
  const std::int64_t emrId = f.id("emrId", "缺少病历ID");
  const std::optional<std::int64_t> htmlId = optionalId(f, "htmlId", "正文不正确");
  const std::string html = f.text("docHtml", "病历正文不能为空", kEmrHtmlBytes, "病历正文过大");
  if (auto e = f.error()) return *e;
  std::int64_t savedId = 0;
  auto refused = refusedWrite(app.store(), [&](svc::Db& db) {
    const Json data = documentData(body->value("docData", Json()));
    const Document d = documentOrRefuse(db, who, emrId);
    std::string name;
    refuseUnwritable(d, roleOf(db, who, name));
    const std::optional<std::int64_t> stored = [&]() -> std::optional<std::int64_t> {
      auto q = db.query("SELECT id FROM emr_htmls WHERE emr_id = ?", {emrId});
      return q.next() ? std::optional(q.integer(0)) : std::nullopt;
    }();
    if (htmlId && htmlId != stored) refuse("病历正文不存在", 404);
    const std::string now = nowText();
    db.run(
        "INSERT INTO emr_htmls (emr_id, doc_html, doc_data, saved_by, saved_name, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (emr_id) DO UPDATE SET doc_html = excluded.doc_html, "
        "doc_data = excluded.doc_data, saved_by = excluded.saved_by, saved_name = excluded.saved_name, "
        "updated_at = excluded.updated_at",
        {emrId, html, data.dump(), who.userId, name, now, now});
    db.run("UPDATE emr_documents SET updated_at = ? WHERE id = ?", {now, emrId});
    auto saved = db.query("SELECT id FROM emr_htmls WHERE emr_id = ?", {emrId});
    saved.next();
    savedId = saved.integer(0);
  });
  if (refused) return *refused;
  return svc::ok(savedId, "保存成功");
}

Response htmlOf(App& app, const Request& req, const Identity& who) {
  const auto id = pathId(req);
  if (!id) return svc::fail(404, "病历不存在");
  svc::Db& db = app.store().db();
  ReadTransaction read(db);
  return records::refusedRead([&] {
    documentOrRefuse(db, who, *id);
    auto q = db.query("SELECT id, doc_html, doc_data, updated_at FROM emr_htmls WHERE emr_id = ?", {*id});
    if (!q.next()) return svc::ok(nullptr);
    return svc::ok(Json{{"id", q.integer(0)},
                        {"emrId", *id},
                        {"docHtml", q.text(1)},
                        {"docData", Json::parse(q.text(2))},
                        {"updateTime", q.text(3)}});
  });
}

Response deleteDocuments(App& app, const Request& req, const Identity& who) {
  // The body's depth is bounded by the server before any handler runs.
  const Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_array() || body.empty() || body.size() > 100) return badRequest("请选择要删除的病历");
  std::vector<std::int64_t> ids;
  for (const auto& v : body) {
    auto id = svc::asInt(v);
    if (!id || *id <= 0) return badRequest("请选择要删除的病历");
    ids.push_back(*id);
  }
  return writeTransaction(app.store(), "删除成功", [&](svc::Db& db) {
    std::string name;
    const std::string role = roleOf(db, who, name);
    for (std::int64_t id : ids) {
      refuseUnwritable(documentOrRefuse(db, who, id), role);
      db.run("DELETE FROM emr_htmls WHERE emr_id = ?", {id});
      db.run("DELETE FROM emr_documents WHERE id = ?", {id});
    }
  });
}

}  // namespace

void emrRoutes(App& app, svc::Router& r) {
  const std::string p = "/emr-api/v1/emr";
  const Rule panel = emrPages();
  route(r, app, "GET", p + "/template/treeByCate/:visitCode/:cate", panel, templateTree);
  route(r, app, "GET", p + "/template/:id", panel, templateDetail);
  route(r, app, "GET", p + "/edit/init", panel, initEdit);
  route(r, app, "GET", p + "/data/visitCode/:visitCode", panel, listDocuments);
  route(r, app, "POST", p + "/data/save", panel, saveDocument);
  route(r, app, "POST", p + "/data/delete", panel, deleteDocuments);
  route(r, app, "GET", p + "/html/emrId/:id", panel, htmlOf);
  route(r, app, "POST", kEmrHtmlSavePath, panel, saveHtml);
}

}  // namespace business

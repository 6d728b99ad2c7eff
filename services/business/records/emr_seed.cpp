// The clinical documents' demo data (seed/emr.json): the inpatient template tree (category 2) and
// a few documents of a demo stay, a signed one and a rejected one among them (documents are signed
// elsewhere; no call of this server signs).
#include <fstream>
#include <stdexcept>

#include "records/records.h"

namespace business {

namespace {

// The same number goes in the :cate part of the tree route, since templateTree selects nodes by
// this column.
constexpr std::int64_t kInpatientDocuments = 2;

// Inserts one level of the tree and recurses into each node's children, parent first, because a
// child row needs its parent's new id. The top level passes no parent and stores NULL, which
// templateTree reads as 0, the root it builds from. byCode is shared by all levels and collects
// code to id for seedEmr.
void seedNodes(svc::Db& db, const Json& nodes, std::optional<std::int64_t> parent,
               std::map<std::string, std::int64_t>& byCode) {
  // Numbering restarts at 1 under each parent, so the order in the JSON becomes the order among
  // siblings.
  std::int64_t sort = 0;
  for (const auto& n : nodes) {
    db.run(
        "INSERT INTO emr_templates (category, parent_id, template_name, template_code, template_url, "
        "doc_html, "
        "sort) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {kInpatientDocuments, parent ? svc::Value(*parent) : svc::Value(nullptr),
         n.at("templateName").get<std::string>(), n.value("templateCode", ""), n.value("templateUrl", ""),
         n.value("docHtml", ""), ++sort});
    const std::int64_t id = db.lastInsertId();
    // A node without a code is stored with an empty one and stays out of the map, so no document
    // can name it. If a code occurs twice, the later node wins.
    if (n.contains("templateCode")) byCode[n["templateCode"].get<std::string>()] = id;
    seedNodes(db, n.value("children", Json::array()), id, byCode);
  }
}

}  // namespace

// Templates go in first, because each document finds its template through the codes gathered
// there. A missing stay, author or template throws and ends the seeding.
void seedEmr(svc::Db& db, const std::filesystem::path& seedDir, std::int64_t merchantId,
             const std::map<std::string, std::int64_t>& storeIds) {
  std::ifstream in(seedDir / "emr.json");
  // Parsing without exceptions yields a discarded value for bad JSON, and an unopened file yields
  // null; neither is an object, so the one check below covers both.
  Json seed = in ? Json::parse(in, nullptr, false) : Json();
  if (!seed.is_object()) throw std::runtime_error("seed file emr.json is missing or not valid JSON");
  std::map<std::string, std::int64_t> byCode;
  seedNodes(db, seed.value("templates", Json::array()), std::nullopt, byCode);
  const std::string now = nowText();
  for (const auto& d : seed.value("documents", Json::array())) {
    const std::int64_t storeId = storeIds.at(d.at("store").get<std::string>());
    auto stay = db.query(
        "SELECT a.id, a.patient_id, a.dept_id, a.inpatient_no FROM admissions a JOIN patients p ON p.id = "
        "a.patient_id WHERE a.merchant_id = ? AND a.store_id = ? AND p.id_card = ? AND a.inpatient_status = "
        "1",
        {merchantId, storeId, d.at("idCard").get<std::string>()});
    if (!stay.next()) throw std::runtime_error("emr.json: no stay in hospital of " + d["idCard"].dump());
    // A null or empty real name falls back to the username, so the author name is not left blank.
    auto author =
        db.query("SELECT id, coalesce(nullif(real_name, ''), username) FROM users WHERE username = ?",
                 {d.at("author").get<std::string>()});
    if (!author.next()) throw std::runtime_error("emr.json: no user " + d["author"].dump());
    const auto code = byCode.find(d.at("template").get<std::string>());
    if (code == byCode.end()) throw std::runtime_error("emr.json: no template " + d["template"].dump());
    auto t = db.query("SELECT template_name, template_code, doc_html FROM emr_templates WHERE id = ?",
                      {code->second});
    t.next();
    // Status, signature and role come from the seed file, whereas saveDocument always starts an
    // unsigned draft. The template's name serves as both template_name and doc_name.
    db.run(
        "INSERT INTO emr_documents (merchant_id, store_id, admission_id, patient_id, dept_id, visit_code, "
        "template_id, template_code, template_name, doc_name, status, doc_signature, creator_role, "
        "author_id, author_name, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, "
        "?, ?)",
        {merchantId, storeId, stay.integer(0), stay.integer(1),
         stay.isNull(2) ? svc::Value(nullptr) : svc::Value(stay.integer(2)), stay.text(3), code->second,
         t.text(1), t.text(0), t.text(0), d.at("status").get<std::string>(),
         d.at("docSignature").get<std::string>(), d.at("role").get<std::string>(), author.integer(0),
         author.text(1), now, now});
    // Must be read before the body is inserted, as that insert moves the last id on.
    const std::int64_t emrId = db.lastInsertId();
    // The body is the template's HTML followed by the document's own text. The data is an empty
    // JSON list because htmlOf parses this column.
    db.run(
        "INSERT INTO emr_htmls (emr_id, doc_html, doc_data, saved_by, saved_name, created_at, updated_at) "
        "VALUES (?, ?, '[]', ?, ?, ?, ?)",
        {emrId, t.text(2) + d.value("text", ""), author.integer(0), author.text(1), now, now});
  }
}

}  // namespace business

namespace business {

// Adds bulk templates and drafts to one existing demo stay, the lowest id if several match.
void fillEmr(App& app, std::int64_t documents, std::int64_t templates) {
  app.store().write([&](svc::Db& db) {
    auto stay = db.query(
        "SELECT a.id, a.merchant_id, a.store_id, a.patient_id, a.dept_id, a.inpatient_no FROM admissions a "
        "JOIN "
        "patients p ON p.id = a.patient_id WHERE p.id_card = '330106194510108824' AND a.inpatient_status = 1 "
        "ORDER BY a.id LIMIT 1");
    if (!stay.next()) throw std::runtime_error("--fill-emr: the demo stay is missing");
    auto author = db.query("SELECT id, real_name FROM users WHERE username = 'wangjg'");
    author.next();
    const std::string now = nowText();
    const std::string body =
        "<h2>病程记录</h2><p>姓名：<span data-key=\"patientName\"></span></p><p>病情记录：</p>" +
        std::string(2000, ' ');
    // Holds the leaves only: templateOf does not find a node that has children, so groups are no
    // use to documents.
    std::vector<std::int64_t> ids;
    std::int64_t group = 0;
    for (std::int64_t i = 0; i < templates; ++i) {
      // Opens a group at every twentieth template, the first included, so group is set before use.
      // With 45 templates, i = 0, 20 and 40 open groups of 20, 20 and 5, sorted 100, 101 and 102.
      if (i % 20 == 0) {
        db.run("INSERT INTO emr_templates (category, template_name, sort) VALUES (2, ?, ?)",
               {"模板组" + std::to_string(i / 20 + 1), 100 + i / 20});
        group = db.lastInsertId();
      }
      db.run(
          "INSERT INTO emr_templates (category, parent_id, template_name, template_code, doc_html, sort) "
          "VALUES (2, ?, ?, ?, ?, ?)",
          {group, "模板" + std::to_string(i + 1), "T" + std::to_string(i + 1), body, i});
      ids.push_back(db.lastInsertId());
    }
    // Documents take the templates in turn: with 45 templates, i = 47 uses ids[2]. With no
    // templates the loop is skipped, which also keeps the modulo from dividing by zero.
    for (std::int64_t i = 0; i < documents && !ids.empty(); ++i) {
      const std::int64_t templateId = ids[static_cast<std::size_t>(i) % ids.size()];
      db.run(
          "INSERT INTO emr_documents (merchant_id, store_id, admission_id, patient_id, dept_id, visit_code, "
          "template_id, template_code, template_name, doc_name, status, doc_signature, creator_role, "
          "author_id, author_name, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'DRAFT', "
          "'0', "
          "'DOCTOR', ?, ?, ?, ?)",
          {stay.integer(1), stay.integer(2), stay.integer(0), stay.integer(3),
           stay.isNull(4) ? svc::Value(nullptr) : svc::Value(stay.integer(4)), stay.text(5), templateId,
           "T" + std::to_string(i), "病程记录" + std::to_string(i + 1), "病程记录" + std::to_string(i + 1),
           author.integer(0), author.text(1), now, now});
      // The last id is taken while the arguments are built, before this insert runs, so it is
      // still the document's.
      db.run(
          "INSERT INTO emr_htmls (emr_id, doc_html, saved_by, saved_name, created_at, updated_at) VALUES (?, "
          "?, "
          "?, ?, ?, ?)",
          {db.lastInsertId(), body, author.integer(0), author.text(1), now, now});
    }
  });
}

}  // namespace business

// The fee tabs' reads of one stay's fee lines: a page by item (lines of one item at one price summed)
// or line by line, filtered by type, finance class (by name, as the class tree shows it), project
// class and a keyword in the item's name or code; and the three columns of the drill-downs, by type
// and item or by day and receipt, the first row of a column chosen when none (or one no longer
// there) is asked for. Amounts are the stored fen; a line's class is stored as its code and
// answered as the tree's name.
#include "fields.h"
#include "helpers.h"
#include "inpatient/fee_parts.h"
#include "ledger.h"
#include "orders/order_parts.h"
#include "rules.h"

namespace business::fees {

namespace {

using svc::ok;

constexpr std::int64_t kMostPageSize = 500;

// What the lines of a request are: the stay's, under the filters.
struct LineWhere {
  std::string sql = "WHERE f.admission_id = ? ";
  std::vector<svc::Value> args;
  void add(const std::string& clause, svc::Value v) {
    sql += clause;
    args.push_back(std::move(v));
  }
};

std::string likeText(const std::string& s) {
  std::string out = "%";
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

std::string trimmed(std::string s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  s.erase(0, b);
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

// A class filter: the stored code itself or any code the tree names so.
void addClass(LineWhere& w, const char* column, const std::string& value,
              const std::map<std::string, std::string>& names) {
  std::string in = "?";
  std::vector<svc::Value> codes{value};
  for (const auto& [code, name] : names)
    if (name == value && code != value) {
      in += ", ?";
      codes.emplace_back(code);
    }
  w.sql += std::string("AND f.") + column + " IN (" + in + ") ";
  for (auto& c : codes) w.args.push_back(std::move(c));
}

LineWhere whereOf(Fields& f, const Stay& stay, const std::map<std::string, std::string>& names) {
  LineWhere w;
  w.args.emplace_back(stay.id);
  if (f.has("orderType") && f.text("orderType") != "")
    w.add("AND f.item_type = ? ", f.integer("orderType", "类别不正确", 1, 4));
  const std::string finance = trimmed(f.text("financeType", nullptr, 64, "财务分类不正确"));
  if (!finance.empty()) addClass(w, "finance_class", finance, names);
  const std::string project = trimmed(f.text("projectType", nullptr, 64, "项目分类不正确"));
  if (!project.empty()) addClass(w, "project_class", project, names);
  const std::string keyword = trimmed(f.text("keyword", nullptr, 200, "关键词过长"));
  if (!keyword.empty()) {
    // LIKE ignores the case of ASCII letters: a code typed in capitals finds its lower-case one.
    w.sql += "AND (f.item_name LIKE ? ESCAPE '\\' OR f.item_code LIKE ? ESCAPE '\\') ";
    w.args.emplace_back(likeText(keyword));
    w.args.emplace_back(likeText(keyword));
  }
  return w;
}

std::string className(const std::map<std::string, std::string>& names, const std::string& code) {
  auto c = names.find(code);
  return c == names.end() ? code : c->second;
}

const char* statusText(std::int64_t s) { return s == 1 ? "已完成" : s == 2 ? "待退费" : "已退费"; }
const char* modeText(std::int64_t m) { return m == 1 ? "long" : m == 2 ? "temp" : ""; }

// One fee line as the detail tab and the drill-downs' tables read it.
constexpr const char* kLineColumns =
    "f.id, f.item_type, f.finance_class, f.project_class, f.item_code, f.item_name, f.spec, f.batch_no, "
    "f.manufacturer, f.unit, f.quantity, f.unit_price, f.amount, f.status, f.fee_time, f.source, "
    "coalesce(nullif(f.bill_no, ''), o.order_no, ''), coalesce(o.order_mode, 0), coalesce(o.created_name, "
    "''), "
    "coalesce(nullif(u.real_name, ''), u.username, ''), f.common_name ";
constexpr const char* kLineFrom =
    "FROM inpatient_fee_lines f LEFT JOIN medical_orders o ON o.id = f.order_id "
    "LEFT JOIN users u ON u.id = f.user_id ";

// A line of a drill-down's table: what its columns show (a third column may hold a stay's
// hundreds of lines of one item).
Json tableLineJson(const svc::Query& q) {
  return {{"serialNo", std::to_string(q.integer(0))},
          {"itemName", q.text(5)},
          {"spec", q.text(6)},
          {"manufacturer", q.text(8)},
          {"unit", q.text(9)},
          {"quantity", ledger::countJson(q.integer(10))},
          {"price", ledger::priceJson(q.integer(11))},
          {"amount", fenJson(q.integer(12))},
          {"status", statusText(q.integer(13))},
          {"execTime", q.text(14)},
          {"orderType", modeText(q.integer(17))},
          {"doctor", q.text(18)},
          {"executor", q.text(19)},
          {"refundSerialNo", ""}};
}

Json lineJson(const svc::Query& q, const std::map<std::string, std::string>& names) {
  const std::string source = q.text(15);
  const std::string user = q.text(19);
  return {{"id", q.integer(0)},
          {"serialNo", std::to_string(q.integer(0))},
          {"itemType", q.integer(1)},
          {"financeType", className(names, q.text(2))},
          {"projectType", className(names, q.text(3))},
          {"itemCode", q.text(4)},
          {"itemName", q.text(5)},
          {"spec", q.text(6)},
          {"batchNo", q.text(7)},
          {"manufacturer", q.text(8)},
          {"unit", q.text(9)},
          {"quantity", ledger::countJson(q.integer(10))},
          {"price", ledger::priceJson(q.integer(11))},
          {"amount", fenJson(q.integer(12))},
          {"status", statusText(q.integer(13))},
          {"execTime", q.text(14)},
          {"date", q.text(14).substr(0, 10)},
          {"receiptNo", q.text(16)},
          {"orderType", modeText(q.integer(17))},
          {"doctor", q.text(18)},
          {"issuer", q.text(18)},
          {"executor", user},
          {"execNurse", source == "execution" ? user : ""},
          {"dispenseTime", source == "dispensing" ? q.text(14) : ""},
          {"refundSerialNo", ""},
          {"insuranceCode", ""},
          {"insuranceName", q.text(20)}};
}

struct Paging {
  std::int64_t num = 1, size = 10;
};

Paging pagingOf(Fields& f) {
  Paging p;
  if (f.has("pageNum") && f.text("pageNum") != "") p.num = f.integer("pageNum", "页码不正确", 1, 1'000'000);
  if (f.has("pageSize") && f.text("pageSize") != "")
    p.size = f.integer("pageSize", "每页条数不正确", 1, kMostPageSize);
  return p;
}

std::optional<Stay> readStay(App& app, Fields& f, const Identity& who, std::optional<Response>& refused) {
  const std::int64_t id = f.id("admissionId", "请先选择患者");
  if (f.failed()) return std::nullopt;
  try {
    return stayOrRefuse(app.store().db(), who, id);
  } catch (const Refusal& r) {
    refused = r.answer();
    return std::nullopt;
  }
}

// GET fee/page: view "item" sums the lines still charged of one item at one price; "detail" lists
// every line, newest first.
Response feePage(App& app, const Request& req, const Identity& who, svc::Db& db) {
  Fields f = Fields::query(req);
  const std::string view = f.text("view");
  if (view != "" && view != "item" && view != "detail") f.fail("视图不正确");
  const Paging pg = pagingOf(f);
  std::optional<Response> refused;
  auto stay = readStay(app, f, who, refused);
  if (refused) return *refused;
  const auto names = orders::classNames(app);
  LineWhere w = stay ? whereOf(f, *stay, names) : LineWhere{};
  if (auto e = f.error()) return *e;
  std::vector<svc::Value> args = w.args;
  args.emplace_back(pg.size);
  args.emplace_back((pg.num - 1) * pg.size);
  Json list = Json::array();
  std::int64_t total = 0;
  if (view == "detail") {
    auto c = db.query("SELECT count(*) FROM inpatient_fee_lines f " + w.sql, w.args);
    c.next();
    total = c.integer(0);
    auto q = db.query(std::string("SELECT ") + kLineColumns + kLineFrom + w.sql +
                          "ORDER BY f.fee_time DESC, f.id DESC LIMIT ? OFFSET ?",
                      args);
    while (q.next()) list.push_back(lineJson(q, names));
  } else {
    const std::string grouped = "FROM inpatient_fee_lines f " + w.sql +
                                "AND f.status IN (1, 2) GROUP BY f.item_type, f.item_name, f.item_code, "
                                "f.spec, f.manufacturer, f.unit, "
                                "f.unit_price ";
    auto c = db.query("SELECT count(*) FROM (SELECT 1 " + grouped + ")", w.args);
    c.next();
    total = c.integer(0);
    auto q = db.query(
        "SELECT f.item_type, min(f.finance_class), min(f.project_class), f.item_code, f.item_name, f.spec, "
        "f.manufacturer, f.unit, sum(f.quantity), f.unit_price, sum(f.amount), count(DISTINCT "
        "substr(f.fee_time, 1, "
        "10)), min(f.common_name) " +
            grouped + "ORDER BY min(f.fee_time), min(f.id) LIMIT ? OFFSET ?",
        args);
    while (q.next())
      list.push_back({{"itemType", q.integer(0)},
                      {"financeType", className(names, q.text(1))},
                      {"projectType", className(names, q.text(2))},
                      {"itemCode", q.text(3)},
                      {"itemName", q.text(4)},
                      {"spec", q.text(5)},
                      {"manufacturer", q.text(6)},
                      {"unit", q.text(7)},
                      {"quantity", ledger::countJson(q.integer(8))},
                      {"totalQty", ledger::countJson(q.integer(8))},
                      {"price", ledger::priceJson(q.integer(9))},
                      {"amount", fenJson(q.integer(10))},
                      {"execDays", q.integer(11)},
                      {"insuranceCode", ""},
                      {"insuranceName", q.text(12)}});
  }
  return ok(Json{{"list", list}, {"total", total}});
}

// A column of a drill-down: its groups with their count and amount (of the lines still charged),
// in order, and the key chosen (the asked one when it is there, else the first).
struct Column {
  Json groups = Json::array();
  std::string chosen;
};

Column columnOf(svc::Db& db, const std::string& key, const std::string& where,
                const std::vector<svc::Value>& args, const std::string& asked) {
  Column c;
  auto q = db.query("SELECT " + key +
                        ", count(*), coalesce(sum(CASE WHEN f.status IN (1, 2) THEN f.amount END), 0) " +
                        kLineFrom + where + "GROUP BY 1 ORDER BY min(f.fee_time), min(f.id)",
                    args);
  bool found = false;
  while (q.next()) {
    const std::string k = q.text(0);
    if (c.groups.empty()) c.chosen = k;
    if (k == asked) found = true;
    c.groups.push_back({{"key", k}, {"count", q.integer(1)}, {"amount", fenJson(q.integer(2))}});
  }
  if (found) c.chosen = asked;
  return c;
}

// GET fee/groups: by "category" (type, then item name) or "date" (day, then receipt number); the
// lines of the two chosen keys as the third column.
Response feeGroups(App& app, const Request& req, const Identity& who, svc::Db& db) {
  Fields f = Fields::query(req);
  const std::string by = f.text("by");
  if (by != "category" && by != "date") f.fail("分组方式不正确");
  const std::string first = f.text("first", nullptr, 200), second = f.text("second", nullptr, 200);
  std::optional<Response> refused;
  auto stay = readStay(app, f, who, refused);
  if (refused) return *refused;
  if (auto e = f.error()) return *e;
  const bool byDate = by == "date";
  const std::string firstKey = byDate ? "substr(f.fee_time, 1, 10)" : "CAST(f.item_type AS TEXT)";
  const std::string secondKey = byDate ? "coalesce(nullif(f.bill_no, ''), o.order_no, '')" : "f.item_name";
  std::vector<svc::Value> args{stay->id};
  std::string where = "WHERE f.admission_id = ? ";
  Column one = columnOf(db, firstKey, where, args, first);
  Column two;
  Json rows = Json::array();
  if (!one.groups.empty()) {
    where += "AND " + firstKey + " = ? ";
    args.emplace_back(one.chosen);
    two = columnOf(db, secondKey, where, args, second);
    where += "AND " + secondKey + " = ? ";
    args.emplace_back(two.chosen);
    auto q = db.query(std::string("SELECT ") + kLineColumns + kLineFrom + where + "ORDER BY f.fee_time, f.id",
                      args);
    while (q.next()) rows.push_back(tableLineJson(q));
  }
  return ok(Json{{"first", one.groups},
                 {"second", two.groups},
                 {"firstKey", one.chosen},
                 {"secondKey", two.chosen},
                 {"rows", rows}});
}

}  // namespace

void viewRoutes(App& app, svc::Router& r, const std::string& prefix) {
  // Reads of every screen that shows a stay's fees: the settlement frames and the ward's fee tab.
  route(r, app, "GET", prefix + "/fee/page", Access::User, kept<feePage>);
  route(r, app, "GET", prefix + "/fee/groups", Access::User, kept<feeGroups>);
}

}  // namespace business::fees

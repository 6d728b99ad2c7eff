// The case file of the data update: a UTF-8 CSV (its columns and a sample are seed/drg_cases.csv),
// read into cases without storing them; the operator picks the cases to save from it. Only the
// first 5,000 lines are read. A bad file answers the line and column of its first fault.
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "common/multipart.h"
#include "drg/drg.h"
#include "helpers.h"
#include "ledger.h"
#include "rules.h"

namespace business::drg {

namespace {

// Selects the check that cellFault applies to a cell. Required is the only kind that refuses an
// empty cell.
enum class Kind { Text, Required, DateTime, Date, Count, Money, Gender, Codes, Costs };

// The title is compared exactly with the header cell; the field is the key under which the cell
// travels through caseFields.
struct Column {
  const char* title;
  const char* field;
  Kind kind;
};

// The file's columns by their titles; a file may order them as it likes and leave out the
// optional ones.
constexpr std::array<Column, 23> kColumns = {{
    {"住院号", "admissionNo", Kind::Required},
    {"姓名", "name", Kind::Required},
    {"身份证号", "idCard", Kind::Text},
    {"性别", "gender", Kind::Gender},
    {"年龄", "age", Kind::Count},
    {"出生日期", "birthDate", Kind::Date},
    {"入院时间", "admissionTime", Kind::DateTime},
    {"出院时间", "dischargeTime", Kind::DateTime},
    {"住院天数", "lengthOfStay", Kind::Count},
    {"离院方式", "dischargeMethod", Kind::Text},
    {"医保类型", "chsType", Kind::Text},
    {"出院科室编码", "dischargingDeptCode", Kind::Text},
    {"出院科室", "dischargingDeptName", Kind::Text},
    {"主治医师编码", "attendingPhysicianCode", Kind::Text},
    {"主治医师", "attendingPhysicianName", Kind::Text},
    {"总费用", "totalCost", Kind::Money},
    {"结算时间", "billingEndDate", Kind::DateTime},
    {"结算ID", "setlId", Kind::Text},
    {"诊断编码", "diagnosisCodes", Kind::Codes},
    {"诊断名称", "diagnosisNames", Kind::Codes},
    {"手术编码", "operationCodes", Kind::Codes},
    {"手术名称", "operationNames", Kind::Codes},
    {"费用明细", "costItems", Kind::Costs},
}};

// Checks the lead and continuation bytes. This catches files saved in GBK: "中" is D6 D0 there,
// where D6 announces two bytes but D0 is no continuation byte.
bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80             ? 1
                            : (c & 0xE0) == 0xC0 ? 2
                            : (c & 0xF0) == 0xE0 ? 3
                            : (c & 0xF8) == 0xF0 ? 4
                                                 : 0;
    // A length of 0 marks a byte that cannot start a character. The bounds test must precede the
    // loop below, which reads up to len - 1 bytes ahead.
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// RFC 4180 lines: fields in double quotes may hold commas, quotes ("") and line breaks.
class CsvReader {
 public:
  // Keeps a reference, so the text must outlive the reader; a temporary must not be passed.
  explicit CsvReader(const std::string& text) : s_(text) {}
  // The next record, false at the end; `bad` is set for a quote left open.
  bool next(std::vector<std::string>& out, bool& bad) {
    out.clear();
    bad = false;
    // Text that ends in a line break gives no extra empty record, because the position is then
    // already at the end.
    if (pos_ >= s_.size()) return false;
    std::string field;
    bool quoted = false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (quoted) {
        if (c == '"') {
          // Inside quotes a doubled quote is one literal quote: "a""b" in the file reads as a"b. A
          // single one closes the quoted part.
          if (pos_ < s_.size() && s_[pos_] == '"') {
            field += '"';
            ++pos_;
          } else {
            quoted = false;
          }
        } else {
          field += c;
        }
      } else if (c == '"' && field.empty()) {
        // A quote opens a quoted part only while the field is still empty; in ab"c it is kept as
        // an ordinary character.
        quoted = true;
      } else if (c == ',') {
        out.push_back(std::move(field));
        field.clear();
      } else if (c == '\n' || c == '\r') {
        // CR LF is consumed as one line end, while a lone CR or LF also ends the record.
        if (c == '\r' && pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
        break;
      } else {
        field += c;
      }
    }
    if (quoted) bad = true;
    // The last field has no comma after it, so it is added here. A blank line therefore gives one
    // empty cell, which previewCaseFile relies on to skip it.
    out.push_back(std::move(field));
    ++line_;
    return true;
  }
  // Counts records read, with the header as 1. Blank lines count too, but a line break inside
  // quotes does not.
  std::size_t line() const { return line_; }

 private:
  const std::string& s_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
};

// Empty text gives no parts, but empty parts within a text are kept: "a||b" gives "a", "" and "b".
// Codes and names are paired by position, so dropping empty parts would shift the pairs.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const auto at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return out;
}

// The fault of one cell, or "".
std::string cellFault(Kind kind, const std::string& v) {
  switch (kind) {
    case Kind::Required:
      return v.empty() ? "不能为空" : "";
    case Kind::DateTime:
      // A date without a time is accepted as well.
      return v.empty() || calendarDateTime(v) || calendarDate(v) ? ""
                                                                 : "时间格式不正确，应为YYYY-MM-DD HH:mm:ss";
    case Kind::Date:
      return v.empty() || calendarDate(v) ? "" : "日期格式不正确，应为YYYY-MM-DD";
    case Kind::Count:
      return v.empty() || (allDigits(v) && v.size() <= 5) ? "" : "应为整数";
    case Kind::Money:
      return v.empty() || ledger::scaledPrice(Json(v)) ? "" : "金额格式不正确";
    case Kind::Gender:
      return v.empty() || v == "0" || v == "1" || v == "2" || v == "男" || v == "女" || v == "未知"
                 ? ""
                 : "性别应为男、女或未知";
    case Kind::Costs:
      // Each part needs a name, a colon and a valid price: "床位费:120.50|药费:80" passes. A trailing |
      // leaves an empty part without a colon and is a fault, while a wholly empty cell has no
      // parts and passes.
      for (const auto& item : split(v, '|')) {
        const auto colon = item.find(':');
        if (colon == std::string::npos || colon == 0 || !ledger::scaledPrice(Json(item.substr(colon + 1))))
          return "费用明细应为 名称:金额，多项以|分隔";
      }
      return "";
    case Kind::Text:
    case Kind::Codes:
      return v.size() > 4096 ? "内容过长" : "";
  }
  return "";
}

// One line as the case fields readCase knows.
Json caseFields(const std::map<std::string, std::string>& cells) {
  Json c = Json::object();
  for (const auto& [field, v] : cells) {
    if (field == "gender")
      c[field] = v == "男" ? "1" : v == "女" ? "2" : v == "未知" ? "0" : v;
    else if (field.find("Codes") == std::string::npos && field.find("Names") == std::string::npos &&
             field != "costItems" && !v.empty())
      c[field] = v;
  }
  // An optional column may be absent from the file; it then reads as empty and gives an empty
  // list.
  auto at = [&](const char* k) {
    auto it = cells.find(k);
    return it == cells.end() ? std::string() : it->second;
  };
  auto list = [&](const char* codes, const char* names, const char* codeKey, const char* nameKey) {
    Json out = Json::array();
    const auto cs = split(at(codes), '|'), ns = split(at(names), '|');
    // The codes lead, and each name is taken from the same position. Codes "A||C" with names
    // "x|y|z" give A with x and C with z; a missing name becomes "".
    for (std::size_t i = 0; i < cs.size(); ++i)
      if (!cs[i].empty()) out.push_back({{codeKey, cs[i]}, {nameKey, i < ns.size() ? ns[i] : ""}});
    return out;
  };
  c["diagnosisModelList"] = list("diagnosisCodes", "diagnosisNames", "diagnosisCode", "diagnosisName");
  c["operationModelList"] = list("operationCodes", "operationNames", "operationCode", "operationName");
  Json costs = Json::array();
  for (const auto& item : split(at("costItems"), '|')) {
    // The colon is certain to be there, because cellFault has already refused cost items without
    // one.
    const auto colon = item.find(':');
    costs.push_back({{"costName", item.substr(0, colon)}, {"price", item.substr(colon + 1)}});
  }
  c["costItemList"] = costs;
  return c;
}

}  // namespace

// Checks the file from top to bottom and stops at the first fault. It stores nothing: each request
// carries the file again and gets one page of its cases.
Response previewCaseFile(App&, const Request& req, const Identity&) {
  auto parts = svc::parseMultipart(req.header("content-type"), req.body);
  if (!parts) return badRequest("请上传病例文件");
  const svc::FormPart* file = nullptr;
  std::string pageNum = "1", pageSize = "20";
  for (const auto& p : *parts) {
    // The first part named "file" is used, whereas for the paging values the last part wins.
    if (p.name == "file" && !file) file = &p;
    if (p.name == "pageNum") pageNum = p.data;
    if (p.name == "pageSize") pageSize = p.data;
  }
  if (!file || file->data.empty()) return badRequest("请先上传文件");
  // The digit and length checks run before stoll, which would throw on other text or on overflow.
  if (!allDigits(pageNum) || !allDigits(pageSize) || pageNum.size() > 6 || pageSize.size() > 6 ||
      std::stoll(pageNum) < 1 || std::stoll(pageSize) < 1)
    return badRequest("分页参数错误");
  const std::int64_t num = std::stoll(pageNum);
  const std::int64_t size =
      std::min<std::int64_t>(std::stoll(pageSize), static_cast<std::int64_t>(kMostFileCases));
  std::string text = file->data;
  // Spreadsheet programs often put a byte order mark first; left in place, it would become part of
  // the first title, which would then match no column.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (!validUtf8(text)) return badRequest("文件不是UTF-8编码的CSV文件");
  CsvReader csv(text);
  std::vector<std::string> cells;
  bool bad = false;
  if (!csv.next(cells, bad) || bad) return badRequest("第1行：缺少表头");
  // One entry per header cell, so that cell i of a line belongs to columns[i]. An untitled column
  // is held as nullptr and its cells are ignored.
  std::vector<const Column*> columns;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Column* found = nullptr;
    for (const auto& c : kColumns)
      if (cells[i] == c.title) found = &c;
    if (!found && !cells[i].empty())
      return badRequest("第1行第" + std::to_string(i + 1) + "列：未知的列名“" + cells[i] + "”");
    columns.push_back(found);
  }
  for (const char* needed : {"住院号", "姓名", "入院时间"})
    if (std::none_of(columns.begin(), columns.end(),
                     [&](const Column* c) { return c && std::string(c->title) == needed; }))
      return badRequest(std::string("第1行：缺少列“") + needed + "”");
  Json list = Json::array();
  std::int64_t total = 0;
  std::set<std::string> numbers;
  bool truncated = false;
  while (csv.next(cells, bad)) {
    const std::string line = "第" + std::to_string(csv.line()) + "行";
    if (bad) return badRequest(line + "：引号未闭合");
    if (cells.size() == 1 && cells[0].empty()) continue;  // a blank line
    // Tested before the line is read as a case, so a file with exactly kMostFileCases cases is not
    // truncated; only a further line that is not blank sets the flag.
    if (static_cast<std::size_t>(total) == kMostFileCases) {
      truncated = true;
      break;
    }
    if (cells.size() > columns.size())
      return badRequest(line + "第" + std::to_string(columns.size() + 1) + "列：多余的列");
    std::map<std::string, std::string> byField;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (!columns[i]) continue;
      // A line shorter than the header is allowed; its missing cells count as empty, so a missing
      // required cell is still reported.
      const std::string v = i < cells.size() ? cells[i] : "";
      const std::string fault = cellFault(columns[i]->kind, v);
      if (!fault.empty()) {
        std::string message = line;
        message.append("第")
            .append(std::to_string(i + 1))
            .append("列（")
            .append(columns[i]->title)
            .append("）：");
        return badRequest(message.append(fault));
      }
      byField[columns[i]->field] = v;
    }
    // The number is certain to be present: the header must have its column, and an empty cell was
    // refused above.
    if (!numbers.insert(byField["admissionNo"]).second)
      return badRequest(line + "：住院号重复“" + byField["admissionNo"] + "”");
    const Json fields = caseFields(byField);
    Fields f(fields);
    // Runs after the cell checks and tests the case as a whole, so its message can name the line
    // but not a column.
    CaseInput c = readCase(f);
    if (f.failed()) return badRequest(line + "：" + *f.message());
    ++total;
    // Every line is checked and counted, but only the requested page is kept: page 2 of size 20
    // takes cases 21 to 40. A fault beyond the page is therefore still reported.
    if (total > (num - 1) * size && total <= num * size) list.push_back(caseJson(c));
  }
  Json out = svc::pageResult(std::move(list), total);
  out["truncated"] = truncated;
  return svc::ok(out, truncated ? "文件超过5000条，仅读取前5000条" : "操作成功");
}

}  // namespace business::drg

// Stock documents: the stock-in and stock-out documents every stock movement ends in, and the
// document numbers. A document (stock_document) belongs to one institution and one of its
// pharmacies or warehouses; each line (stock_document_line) moves one batch through the ledger, so
// writing a document is the only way later issues (opening stock, transfers, stocktakes, purchase
// returns) change stock. Everything here runs inside the caller's transaction (the Db of
// App::store().write()); a refusal throws and the caller's transaction takes back every row.
//
// Scales: totals are integer fen, unit prices 1/10000 yuan per the record's unit, quantities the
// ledger's base quantity (thousandths of minUnit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ledger.h"

namespace business::documents {

using svc::Json;

// The dictionary code of a movement kind: RKFS for receipts (1001 采购入库 is the purchase
// stock-in), CKFS for issues. Each writer of stock has its own code.
std::string typeCode(ledger::Kind kind);

// A new number of a type: "CG" purchase order, "TH" purchase return, "QC" opening stock, "DB"
// transfer (the editors ask for these before they save), and the server's own "RK" stock-in, "CK"
// stock-out and "PD" stocktake. The type, the day and a serial of that type and day:
// "RK202612160001". Numbers are never issued twice; one that is never saved is a gap.
std::string issueNumber(svc::Db& db, const std::string& type, std::int64_t merchantId);
// Claims an issued number for the document saving it; nullopt when it was the merchant's, of that
// type and not used yet, else the refusal's message.
std::optional<std::string> claimNumber(svc::Db& db, const std::string& type, const std::string& number,
                                       std::int64_t merchantId);

// The amount in fen of a base quantity at a price per unit of the record (1/10000 yuan), rounded
// half up: the purchase line rule, whatever unit the line counts in.
std::int64_t amountFen(const ledger::Units& units, std::int64_t quantity, std::int64_t pricePerUnit);

struct Line {
  // The batch the line moves. A stock-in line may leave it 0 and open newBatch instead (its
  // stockInCode becomes the document's number).
  std::int64_t batchId = 0;
  ledger::NewBatch newBatch;
  std::int64_t sourceId = 0;  // the line that caused it (a purchase order line for 采购入库)
  std::string unit;           // the unit the line is counted and priced in, one of the record's
  std::int64_t quantity = 0;  // base quantity, above 0
  // Prices per unit in 1/10000 yuan. Stock-out lines leave at the batch's prices: these are
  // ignored there.
  std::int64_t purchasePrice = 0, retailPrice = 0, splitPrice = 0;
  // Trace codes a stock-in line adds to its batch, each with what its package holds (base
  // quantity). A code another batch already holds is refused.
  std::vector<std::pair<std::string, std::int64_t>> traceCodes;
};

struct NewDocument {
  ledger::Kind kind = ledger::Kind::Acceptance;  // receipt kinds write a stock-in, issues a stock-out
  std::int64_t merchantId = 0, storeId = 0;
  ledger::Holder holder = ledger::Holder::Pharmacy;
  std::int64_t holderId = 0;
  std::string holderName;
  std::int64_t supplierId = 0;
  std::string supplierName, linkCode, invoiceNo, remark;
  std::int64_t userId = 0;
  std::vector<Line> lines;
};

struct Written {
  std::int64_t id = 0;
  std::string code;                                 // "RK…" or "CK…"
  std::int64_t purchaseTotal = 0, retailTotal = 0;  // fen
  std::vector<std::int64_t> batchIds;               // per line
};

// Writes the document with its lines and one movement per line. Throws ledger::Refused (a batch
// without enough stock, a trace code already held, a line of another institution's batch or a unit
// that is not the record's) and std::invalid_argument for a document without lines.
Written write(svc::Db& db, const NewDocument& doc);

// The name a document shows for a user: the real name, else the login name; "" for none.
std::string userName(svc::Db& db, std::int64_t userId);

// The day of a document's date field or filter: calendarDay() of the field reader. nullopt for
// anything else, for which the caller answers its field's message.
std::optional<std::string> dateOf(const std::string& s);
// A count of a document line (a number or decimal text) in thousandths of its unit; nullopt when it
// is not one or is beyond Fields::kMostCount. Counts share the 1/10000 reader of prices and must not
// use its fourth decimal.
std::optional<std::int64_t> countOf(const Json& v);

// The drug a document line names, as its record stands when the line is written: the line keeps
// it, so a later edit of the record leaves the document as it was.
struct DrugSnapshot {
  std::int64_t goodsId = 0;
  std::string projectCode, projectName, productName, spec, codeTrustSpec, dosageForm, approval, enterprise;
  ledger::Units units;
  bool split = false, chineseMedicine = false;
};

// The rule of a pharmacy's purchase and opening editors: a line's drug record without a spec is
// maintained before the document is saved. nullopt when every line has one, else the refusal that
// names the drugs without (projectName, else productName).
template <typename Line>
std::optional<std::string> missingSpecs(const std::vector<Line>& lines) {
  std::string names;
  for (const DrugSnapshot& l : lines) {
    if (!l.spec.empty()) continue;
    if (!names.empty()) names += "、";
    names += l.projectName.empty() ? l.productName : l.projectName;
  }
  if (names.empty()) return std::nullopt;
  return "以下药材尚未维护规格，请先点击「维护」补全档案：" + names;
}

// The snapshot of a drug record's body of that project type; the units are the caller's to read.
DrugSnapshot snapshotOf(std::int64_t goodsId, const Json& record, const std::string& projectType);

// What a line of a drug without a big package stores as its max_conversion.
enum class NoBigPack { Null, One };

// A column of a line table and the value written to it.
using Column = std::pair<const char*, svc::Value>;

// Inserts a line into `table`: the `head` columns, the snapshot's columns (goods_id, project_code …
// is_chinese_medicine, with min_conversion at least 1) and the `tail` columns.
void insertLine(svc::Db& db, const char* table, const std::vector<Column>& head, const DrugSnapshot& d,
                NoBigPack noBigPack, const std::vector<Column>& tail);

}  // namespace business::documents

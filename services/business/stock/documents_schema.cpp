// The schema steps of the documents area: the stock-in and stock-out documents and their numbers.
#include "stock/stock.h"

namespace business {

SchemaSteps documentsSchema() {
  return {
      // Stock-in and stock-out documents (documents.cpp writes them, with their movements, in the
      // caller's transaction). type is a code of the RKFS (in) or CKFS (out) dictionary; totals are
      // fen, unit prices 1/10000 yuan, quantities the ledger's base quantity. Lines keep the drug
      // record's texts as they were when the document was written. Document numbers: a serial per
      // type and day that only grows, and every number issued (an editor's number is claimed by
      // the save that uses it, so a second save of it is refused; unused numbers are gaps).
      {14, R"(
CREATE TABLE stock_document (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  direction TEXT NOT NULL CHECK (direction IN ('in', 'out')),
  code TEXT NOT NULL UNIQUE,
  type TEXT NOT NULL,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL DEFAULT '',
  supplier_id INTEGER,
  supplier_name TEXT NOT NULL DEFAULT '',
  link_code TEXT NOT NULL DEFAULT '',
  invoice_no TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  user_id INTEGER,
  user_name TEXT NOT NULL DEFAULT '',
  purchase_total INTEGER NOT NULL DEFAULT 0 CHECK (purchase_total >= 0),
  retail_total INTEGER NOT NULL DEFAULT 0 CHECK (retail_total >= 0),
  line_count INTEGER NOT NULL DEFAULT 0 CHECK (line_count >= 0),
  created_at TEXT NOT NULL,
  audited_at TEXT NOT NULL
);
CREATE INDEX stock_document_list ON stock_document (merchant_id, store_id, direction, holder_type, created_at);
CREATE INDEX stock_document_link ON stock_document (link_code);
CREATE TABLE stock_document_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_id INTEGER NOT NULL REFERENCES stock_document (id),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  batch_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  source_id INTEGER,
  unit TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  purchase_price INTEGER NOT NULL CHECK (purchase_price >= 0),
  retail_price INTEGER NOT NULL CHECK (retail_price >= 0),
  split_price INTEGER NOT NULL DEFAULT 0 CHECK (split_price >= 0),
  purchase_total INTEGER NOT NULL CHECK (purchase_total >= 0),
  retail_total INTEGER NOT NULL CHECK (retail_total >= 0),
  batch_no TEXT NOT NULL DEFAULT '',
  production_date TEXT NOT NULL DEFAULT '',
  expiry_date TEXT NOT NULL DEFAULT '',
  project_code TEXT NOT NULL DEFAULT '',
  project_name TEXT NOT NULL DEFAULT '',
  project_type TEXT NOT NULL DEFAULT '',
  spec TEXT NOT NULL DEFAULT '',
  approval TEXT NOT NULL DEFAULT '',
  enterprise TEXT NOT NULL DEFAULT '',
  UNIQUE (document_id, line_no)
);
CREATE INDEX stock_document_line_batch ON stock_document_line (batch_id);
CREATE TABLE document_serial (
  type TEXT NOT NULL,
  day TEXT NOT NULL,
  last INTEGER NOT NULL CHECK (last > 0),
  PRIMARY KEY (type, day)
);
CREATE TABLE document_number (
  number TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  merchant_id INTEGER NOT NULL,
  issued_at TEXT NOT NULL,
  used_at TEXT
);
)"},
  };
}

}  // namespace business

// The schema steps of the stocktakes area: the stocktaking sheets.
#include "stock/stock.h"

namespace business {

SchemaSteps stocktakesSchema() {
  return {
      // Stocktaking sheets ("PD") of one pharmacy or warehouse and their lines, one per counted
      // batch. A line's counts are thousandths of maxUnit, unit and minUnit as typed (null: left
      // empty), counted their sum as the ledger's base quantity. book_quantity and purchase_price
      // are the batch's at the submit (the book the count is held against); link_type (1 盘盈,
      // 2 盘亏) and link_code name the stock-in or stock-out document the passing audit wrote.
      {16, R"(
CREATE TABLE stocktake (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'PD*' AND length(code) <= 32),
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  remark TEXT NOT NULL DEFAULT '',
  submitted_at TEXT,
  audit_user_id INTEGER,
  audit_name TEXT NOT NULL DEFAULT '',
  audit_remark TEXT NOT NULL DEFAULT '',
  audit_time TEXT,
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (status NOT IN (1, 2) OR submitted_at IS NOT NULL),
  CHECK (status NOT IN (2, 3) OR audit_time IS NOT NULL)
);
CREATE INDEX stocktake_list ON stocktake (merchant_id, store_id, holder_type, created_at);
CREATE TABLE stocktake_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  stocktake_id INTEGER NOT NULL REFERENCES stocktake (id) ON DELETE CASCADE,
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  batch_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  max_num INTEGER CHECK (max_num >= 0),
  num INTEGER CHECK (num >= 0),
  min_num INTEGER CHECK (min_num >= 0),
  counted INTEGER NOT NULL CHECK (counted >= 0),
  book_quantity INTEGER CHECK (book_quantity >= 0),
  purchase_price INTEGER CHECK (purchase_price >= 0),
  remark TEXT NOT NULL DEFAULT '',
  trace_codes TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(trace_codes) AND json_type(trace_codes) = 'array'),
  link_type INTEGER CHECK (link_type IN (1, 2)),
  link_code TEXT NOT NULL DEFAULT '',
  CHECK (max_num IS NOT NULL OR num IS NOT NULL OR min_num IS NOT NULL),
  UNIQUE (stocktake_id, line_no),
  UNIQUE (stocktake_id, batch_id)
);
CREATE INDEX stocktake_line_batch ON stocktake_line (batch_id);
)"},
  };
}

}  // namespace business

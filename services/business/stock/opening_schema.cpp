// The schema steps of the opening area: the opening stock sheets.
#include "stock/stock.h"

namespace business {

SchemaSteps openingSchema() {
  return {
      // Opening stock sheets ("QC") of one pharmacy or warehouse, their lines and the packages'
      // trace codes. A line keeps the drug record's texts and units as they were when it was
      // written; its counts are thousandths of maxUnit, count_unit (the record's unit, or the
      // warehouse's chosen one) and minUnit, quantity their sum as the ledger's base quantity; unit
      // prices 1/10000 yuan per count_unit (retail and split per the record's unit and minUnit),
      // amounts fen. A code's num is what its package holds in minimum units; a code is on a sheet
      // once. link_code names the stock-in document the approval wrote.
      {17, R"(
CREATE TABLE opening_sheet (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'QC*' AND length(code) <= 32),
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL DEFAULT '',
  supplier_id INTEGER,
  supplier_name TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  audit_user_id INTEGER,
  audit_name TEXT NOT NULL DEFAULT '',
  audit_remark TEXT NOT NULL DEFAULT '',
  audit_time TEXT,
  link_code TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (status NOT IN (2, 3) OR audit_time IS NOT NULL),
  CHECK (status <> 2 OR link_code <> '')
);
CREATE INDEX opening_sheet_list ON opening_sheet (merchant_id, store_id, holder_type, created_at);
CREATE TABLE opening_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sheet_id INTEGER NOT NULL REFERENCES opening_sheet (id),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  project_code TEXT NOT NULL DEFAULT '',
  project_name TEXT NOT NULL DEFAULT '',
  product_name TEXT NOT NULL DEFAULT '',
  spec TEXT NOT NULL DEFAULT '',
  code_trust_spec TEXT NOT NULL DEFAULT '',
  dosage_form TEXT NOT NULL DEFAULT '',
  approval TEXT NOT NULL DEFAULT '',
  enterprise TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  min_unit TEXT NOT NULL DEFAULT '',
  max_unit TEXT NOT NULL DEFAULT '',
  min_conversion INTEGER NOT NULL DEFAULT 1 CHECK (min_conversion > 0),
  max_conversion INTEGER NOT NULL DEFAULT 1 CHECK (max_conversion > 0),
  split INTEGER NOT NULL DEFAULT 0 CHECK (split IN (0, 1)),
  is_chinese_medicine INTEGER NOT NULL DEFAULT 0 CHECK (is_chinese_medicine IN (0, 1)),
  count_unit TEXT NOT NULL CHECK (count_unit <> ''),
  max_num INTEGER NOT NULL DEFAULT 0 CHECK (max_num >= 0),
  num INTEGER NOT NULL DEFAULT 0 CHECK (num >= 0),
  min_num INTEGER NOT NULL DEFAULT 0 CHECK (min_num >= 0),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  purchase_price INTEGER NOT NULL CHECK (purchase_price >= 0),
  retail_price INTEGER NOT NULL CHECK (retail_price >= 0),
  split_price INTEGER NOT NULL DEFAULT 0 CHECK (split_price >= 0),
  total_price INTEGER NOT NULL CHECK (total_price >= 0),
  batch_no TEXT NOT NULL DEFAULT '',
  start_time TEXT NOT NULL DEFAULT '',
  end_time TEXT NOT NULL DEFAULT '',
  UNIQUE (sheet_id, line_no)
);
CREATE TABLE opening_trace_code (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sheet_id INTEGER NOT NULL REFERENCES opening_sheet (id),
  line_id INTEGER NOT NULL REFERENCES opening_line (id),
  trace_code TEXT NOT NULL CHECK (length(trace_code) BETWEEN 20 AND 64),
  num INTEGER NOT NULL CHECK (num >= 0),
  manual INTEGER NOT NULL DEFAULT 0 CHECK (manual IN (0, 1)),
  created_at TEXT NOT NULL,
  produce_batch_no TEXT NOT NULL DEFAULT '',
  produce_date TEXT NOT NULL DEFAULT '',
  valid_end_date TEXT NOT NULL DEFAULT '',
  package_spec TEXT NOT NULL DEFAULT '',
  prepn_spec TEXT NOT NULL DEFAULT '',
  code_level TEXT NOT NULL DEFAULT '',
  physic_name TEXT NOT NULL DEFAULT '',
  product_ent_name TEXT NOT NULL DEFAULT '',
  prod_name TEXT NOT NULL DEFAULT '',
  prepn_amount TEXT NOT NULL DEFAULT '',
  preparations_unit TEXT NOT NULL DEFAULT '',
  pkg_unit_desc TEXT NOT NULL DEFAULT '',
  least_prepn_amount TEXT NOT NULL DEFAULT '',
  least_pkg_amount TEXT NOT NULL DEFAULT '',
  pkg_amount TEXT NOT NULL DEFAULT '',
  approval_no TEXT NOT NULL DEFAULT '',
  prepn_type_desc TEXT NOT NULL DEFAULT '',
  physic_type_name TEXT NOT NULL DEFAULT '',
  UNIQUE (sheet_id, trace_code)
);
CREATE INDEX opening_trace_code_line ON opening_trace_code (line_id);
)"},
  };
}

}  // namespace business

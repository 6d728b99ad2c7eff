// The schema steps of the purchasing area: the purchase orders, payments and returns.
#include "stock/stock.h"

namespace business {

// The area's migration steps are data, one ordered list, not logic to cut into steps.
// NOLINTNEXTLINE(readability-function-size)
SchemaSteps purchasingSchema() {
  return {
      // Purchase orders, their lines and the trace codes delivered with them. Unit prices are
      // 1/10000 yuan (the goods table's scale), amounts fen, counts thousandths of their unit. A
      // line keeps the drug record's fields as they were when it was written. A trace code is
      // unique among the live ones (未扫码, 已扫码, 已上报入库): a returned package may come back on
      // a later delivery. Payments and returns add their own tables beside these.
      {11, R"(
CREATE TABLE purchase_order (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'CG*' AND length(code) <= 32),
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL DEFAULT '',
  supplier_id INTEGER NOT NULL,
  supplier_name TEXT NOT NULL DEFAULT '',
  contact TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  buyer TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  audit_user_id INTEGER,
  audit_name TEXT NOT NULL DEFAULT '',
  audit_remark TEXT NOT NULL DEFAULT '',
  audit_time TEXT,
  warehousing_status INTEGER NOT NULL DEFAULT 0 CHECK (warehousing_status IN (0, 1, 2)),
  stock_in_user_id INTEGER,
  stock_in_user_name TEXT NOT NULL DEFAULT '',
  stock_in_time TEXT,
  return_status INTEGER NOT NULL DEFAULT 0 CHECK (return_status IN (0, 1)),
  payment_status INTEGER NOT NULL DEFAULT 0 CHECK (payment_status IN (0, 1, 2)),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  payment_price INTEGER NOT NULL DEFAULT 0 CHECK (payment_price >= 0),
  return_price INTEGER NOT NULL DEFAULT 0 CHECK (return_price >= 0),
  bill_code TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (warehousing_status < 2 OR (status = 2 AND stock_in_time IS NOT NULL)),
  CHECK (status NOT IN (2, 3) OR audit_time IS NOT NULL)
);
CREATE INDEX purchase_order_list ON purchase_order (merchant_id, store_id, holder_type, created_at);
CREATE INDEX purchase_order_supplier ON purchase_order (supplier_id, created_at);
CREATE TABLE purchase_order_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES purchase_order (id) ON DELETE CASCADE,
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  project_code TEXT NOT NULL,
  project_name TEXT NOT NULL,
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
  max_conversion INTEGER CHECK (max_conversion > 0),
  split INTEGER NOT NULL DEFAULT 0 CHECK (split IN (0, 1)),
  is_chinese_medicine INTEGER NOT NULL DEFAULT 0 CHECK (is_chinese_medicine IN (0, 1)),
  purchase_unit TEXT NOT NULL CHECK (purchase_unit <> ''),
  num INTEGER NOT NULL CHECK (num > 0),
  purchase_price INTEGER NOT NULL DEFAULT 0 CHECK (purchase_price >= 0),
  retail_price INTEGER NOT NULL DEFAULT 0 CHECK (retail_price >= 0),
  split_price INTEGER NOT NULL DEFAULT 0 CHECK (split_price >= 0),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  batch_no TEXT NOT NULL DEFAULT '',
  start_time TEXT NOT NULL DEFAULT '' CHECK (start_time = '' OR start_time GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  end_time TEXT NOT NULL DEFAULT '' CHECK (end_time = '' OR end_time GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  remark TEXT NOT NULL DEFAULT '',
  bill_code TEXT NOT NULL DEFAULT '',
  check_result INTEGER NOT NULL DEFAULT 1 CHECK (check_result IN (0, 1)),
  stock_in_num INTEGER CHECK (stock_in_num >= 0),
  stock_in_unit TEXT NOT NULL DEFAULT '',
  refunded INTEGER NOT NULL DEFAULT 0 CHECK (refunded >= 0 AND refunded <= coalesce(stock_in_num, 0)),
  UNIQUE (order_id, line_no)
);
CREATE INDEX purchase_order_line_goods ON purchase_order_line (goods_id, batch_no);
CREATE TABLE purchase_trace_code (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES purchase_order (id) ON DELETE CASCADE,
  line_id INTEGER NOT NULL REFERENCES purchase_order_line (id) ON DELETE CASCADE,
  trace_code TEXT NOT NULL CHECK (length(trace_code) BETWEEN 20 AND 64),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  manual INTEGER NOT NULL DEFAULT 0 CHECK (manual IN (0, 1)),
  produce_batch_no TEXT NOT NULL DEFAULT '',
  produce_date TEXT NOT NULL DEFAULT '',
  valid_end_date TEXT NOT NULL DEFAULT '',
  package_spec TEXT NOT NULL DEFAULT '',
  prepn_spec TEXT NOT NULL DEFAULT '',
  physic_name TEXT NOT NULL DEFAULT '',
  prod_name TEXT NOT NULL DEFAULT '',
  product_ent_name TEXT NOT NULL DEFAULT '',
  preparations_unit TEXT NOT NULL DEFAULT '',
  pkg_unit_desc TEXT NOT NULL DEFAULT '',
  code_level INTEGER NOT NULL DEFAULT 1 CHECK (code_level > 0),
  prepn_amount INTEGER NOT NULL DEFAULT 0 CHECK (prepn_amount >= 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX purchase_trace_code_live ON purchase_trace_code (trace_code) WHERE status < 3;
CREATE INDEX purchase_trace_code_line ON purchase_trace_code (line_id, status);
CREATE INDEX purchase_trace_code_order ON purchase_trace_code (order_id, status);
)"},
      // Payments of accepted purchase orders, in fen, each under its own "FK" number; an order's
      // payment_price is the sum of its rows, written in the same transaction. An order has at most
      // one return ("TH"): a later return of the order extends it with lines of its own, each
      // save writing its own stock-out document.
      {15, R"(
CREATE TABLE purchase_payment (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES purchase_order (id),
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'FK*' AND length(code) <= 32),
  amount INTEGER NOT NULL CHECK (amount > 0),
  payment_type TEXT NOT NULL CHECK (payment_type IN ('1', '2', '3', '4', '5')),
  bank_name TEXT NOT NULL DEFAULT '',
  bank_card_number TEXT NOT NULL DEFAULT '',
  payee TEXT NOT NULL CHECK (payee <> ''),
  remark TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX purchase_payment_order ON purchase_payment (order_id, id);
CREATE TABLE purchase_return (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL UNIQUE REFERENCES purchase_order (id),
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'TH*' AND length(code) <= 32),
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  return_time TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '',
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  link_code TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX purchase_return_list ON purchase_return (merchant_id, store_id, holder_type, return_time);
CREATE TABLE purchase_return_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  return_id INTEGER NOT NULL REFERENCES purchase_return (id),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  source_id INTEGER NOT NULL REFERENCES purchase_order_line (id),
  return_num INTEGER NOT NULL CHECK (return_num > 0),
  return_price INTEGER NOT NULL CHECK (return_price >= 0),
  remark TEXT NOT NULL DEFAULT '',
  stock_out_code TEXT NOT NULL,
  UNIQUE (return_id, line_no)
);
CREATE TABLE purchase_return_code (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  return_line_id INTEGER NOT NULL REFERENCES purchase_return_line (id),
  trace_code TEXT NOT NULL
);
CREATE INDEX purchase_return_code_line ON purchase_return_code (return_line_id);
)"},
  };
}

}  // namespace business

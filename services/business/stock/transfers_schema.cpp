// The schema steps of the transfers area: the transfer orders.
#include "stock/stock.h"

namespace business {

SchemaSteps transfersSchema() {
  return {
      // Transfer orders (transfers.cpp) between the stores of a merchant's institutions: mode 1 raised
      // by the receiving institution, 2 by the sending one; status 0 待提交, 1 待确认, 2 待入库,
      // 3 已完成, 4 已驳回, 5 已撤销. A line is one batch of the sending store with its counts in
      // thousandths of maxUnit, unit and minUnit, its base quantity, the part locked on the batch
      // while a sent mode-2 order waits, its price (1/10000 yuan) and amount (fen), and the batch it
      // opened on the receiving side; its packages' codes travel with it, with what each held.
      {18, R"(
CREATE TABLE transfer_order (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'DB*' AND length(code) <= 32),
  mode INTEGER NOT NULL CHECK (mode IN (1, 2)),
  type INTEGER NOT NULL CHECK (type IN (1, 2)),
  out_store_id INTEGER NOT NULL,
  out_store_name TEXT NOT NULL DEFAULT '',
  out_holder_id INTEGER NOT NULL,
  out_holder_name TEXT NOT NULL DEFAULT '',
  in_store_id INTEGER NOT NULL,
  in_store_name TEXT NOT NULL DEFAULT '',
  in_holder_type INTEGER NOT NULL CHECK (in_holder_type IN (1, 2)),
  in_holder_id INTEGER NOT NULL,
  in_holder_name TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 5),
  apply_store_id INTEGER NOT NULL CHECK (apply_store_id IN (out_store_id, in_store_id)),
  apply_user_id INTEGER NOT NULL,
  apply_name TEXT NOT NULL DEFAULT '',
  apply_time TEXT NOT NULL,
  shipped INTEGER NOT NULL DEFAULT 0 CHECK (shipped IN (0, 1)),
  link_out_code TEXT NOT NULL DEFAULT '',
  link_in_code TEXT NOT NULL DEFAULT '',
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (out_store_id <> in_store_id OR type <> in_holder_type OR out_holder_id <> in_holder_id)
);
CREATE INDEX transfer_order_out ON transfer_order (merchant_id, out_store_id, type, id);
CREATE INDEX transfer_order_in ON transfer_order (merchant_id, in_store_id, type, id);
CREATE TABLE transfer_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES transfer_order (id),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  batch_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  max_num INTEGER NOT NULL DEFAULT 0 CHECK (max_num >= 0),
  num INTEGER NOT NULL DEFAULT 0 CHECK (num >= 0),
  min_num INTEGER NOT NULL DEFAULT 0 CHECK (min_num >= 0),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  locked INTEGER NOT NULL DEFAULT 0 CHECK (locked IN (0, quantity)),
  purchase_price INTEGER NOT NULL CHECK (purchase_price >= 0),
  total_price INTEGER NOT NULL CHECK (total_price >= 0),
  remark TEXT NOT NULL DEFAULT '',
  in_batch_id INTEGER REFERENCES inventory_batch (id),
  UNIQUE (order_id, line_no),
  UNIQUE (order_id, batch_id)
);
CREATE TABLE transfer_trace_code (
  line_id INTEGER NOT NULL REFERENCES transfer_line (id),
  trace_code TEXT NOT NULL CHECK (length(trace_code) BETWEEN 20 AND 64),
  num INTEGER CHECK (num >= 0),
  PRIMARY KEY (line_id, trace_code)
);
)"},
  };
}

}  // namespace business

// The schema step of the stay's fee lines: one table of every stay's booked fees.
#include "inpatient/inpatient.h"

namespace business {

SchemaSteps feeLinesSchema() {
  return {
      // A booked fee of a stay: where it comes from (an order's execution, a dispensing, a bill the
      // server numbered), the item as booked (a stock batch or a service, with its names, classes,
      // spec, batch number and maker then), the quantity in thousandths of the counted unit, the
      // unit price in ten-thousandths of a yuan (the ledger's scale) and the amount in fen, rounded
      // half up (feeLineFen). 1 已完成 and 2 待退费 are what the stay has used; 3 已退费 no longer
      // counts. The stay's used_fen follows the lines in the writing transaction.
      {26, R"(
CREATE TABLE inpatient_fee_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  source TEXT NOT NULL CHECK (source IN ('execution', 'dispensing', 'bill')),
  order_id INTEGER,
  execution_id INTEGER,
  bill_no TEXT NOT NULL DEFAULT '' CHECK (length(bill_no) <= 32),
  fee_time TEXT NOT NULL,
  item_kind TEXT NOT NULL CHECK (item_kind IN ('batch', 'service')),
  inventory_id INTEGER REFERENCES inventory_batch (id),
  goods_id INTEGER,
  service_id INTEGER,
  item_name TEXT NOT NULL CHECK (length(item_name) BETWEEN 1 AND 200),
  common_name TEXT NOT NULL DEFAULT '',
  finance_class TEXT NOT NULL DEFAULT '',
  project_class TEXT NOT NULL DEFAULT '',
  spec TEXT NOT NULL DEFAULT '',
  batch_no TEXT NOT NULL DEFAULT '',
  manufacturer TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  unit_price INTEGER NOT NULL CHECK (unit_price >= 0),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (1, 2, 3)),
  user_id INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  CHECK ((item_kind = 'batch' AND inventory_id IS NOT NULL) OR (item_kind = 'service' AND service_id IS NOT NULL)),
  CHECK (source <> 'bill' OR bill_no <> ''),
  CHECK (source <> 'execution' OR execution_id IS NOT NULL)
);
CREATE INDEX inpatient_fee_lines_admission ON inpatient_fee_lines (admission_id, status, id);
CREATE TRIGGER inpatient_fee_lines_insert AFTER INSERT ON inpatient_fee_lines WHEN NEW.status IN (1, 2)
BEGIN UPDATE admissions SET used_fen = used_fen + NEW.amount WHERE id = NEW.admission_id; END;
CREATE TRIGGER inpatient_fee_lines_update AFTER UPDATE OF status, amount, admission_id ON inpatient_fee_lines
BEGIN
  UPDATE admissions SET used_fen = used_fen - OLD.amount WHERE id = OLD.admission_id AND OLD.status IN (1, 2);
  UPDATE admissions SET used_fen = used_fen + NEW.amount WHERE id = NEW.admission_id AND NEW.status IN (1, 2);
END;
CREATE TRIGGER inpatient_fee_lines_delete AFTER DELETE ON inpatient_fee_lines WHEN OLD.status IN (1, 2)
BEGIN UPDATE admissions SET used_fen = used_fen - OLD.amount WHERE id = OLD.admission_id; END;
)"},
  };
}

}  // namespace business

// The schema steps of the settlement office: a stay's settlements, and the bills it books by hand.
#include "inpatient/inpatient.h"

namespace business {

SchemaSteps feesSchema() {
  return {
      // A settlement of a sealed stay (admission_care.settlement_status 2 -> 3): its server-issued
      // number, the amounts in fen as they stood (deposits, used, hand-billed, insurance, discount,
      // self-pay, the supplement the patient pays and the refund paid back), the discharge and
      // application times, the settlement and pay types, and who settled. A recall (3 -> 2) marks it
      // recalled (status 2) with who and when; it is never deleted, and a stay holds at most one
      // settlement in force.
      {36, R"(
CREATE TABLE inpatient_settlements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  settlement_no TEXT NOT NULL UNIQUE CHECK (length(settlement_no) BETWEEN 1 AND 32),
  prepay_fen INTEGER NOT NULL,
  used_fen INTEGER NOT NULL,
  billed_fen INTEGER NOT NULL,
  insurance_fen INTEGER NOT NULL DEFAULT 0,
  discount_fen INTEGER NOT NULL DEFAULT 0,
  self_pay_fen INTEGER NOT NULL,
  supplement_fen INTEGER NOT NULL CHECK (supplement_fen >= 0),
  refund_fen INTEGER NOT NULL CHECK (refund_fen >= 0),
  discharge_time TEXT NOT NULL,
  apply_time TEXT NOT NULL,
  settlement_type TEXT NOT NULL CHECK (length(settlement_type) BETWEEN 1 AND 16),
  pay_type TEXT NOT NULL CHECK (length(pay_type) BETWEEN 1 AND 16),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (1, 2)),
  user_id INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  recalled_by INTEGER,
  recalled_at TEXT,
  CHECK (status = 1 OR recalled_at IS NOT NULL)
);
CREATE UNIQUE INDEX inpatient_settlements_current ON inpatient_settlements (admission_id) WHERE status = 1;
CREATE TRIGGER inpatient_settlements_kept BEFORE DELETE ON inpatient_settlements
BEGIN SELECT RAISE(ABORT, 'settlements are never deleted'); END;
CREATE INDEX inpatient_fee_lines_bill ON inpatient_fee_lines (admission_id, bill_no) WHERE source = 'bill';
)"},
      // The fee tabs filter a stay's lines by type (1 drug, 2 consumable, 3 service) and find them by
      // the item's code: both are set from the drug record or the service when a line is written,
      // whoever writes it, so the lists read them without opening a record's body per line. A stay's
      // thousands of lines are summed by item, type and day from one index that holds what the sums
      // read.
      {37, R"(
ALTER TABLE inpatient_fee_lines ADD COLUMN item_type INTEGER NOT NULL DEFAULT 3 CHECK (item_type IN (1, 2, 3));
ALTER TABLE inpatient_fee_lines ADD COLUMN item_code TEXT NOT NULL DEFAULT '';
CREATE TRIGGER inpatient_fee_lines_item AFTER INSERT ON inpatient_fee_lines
BEGIN
  UPDATE inpatient_fee_lines SET
    item_type = CASE WHEN NEW.item_kind = 'service' THEN 3
      WHEN (SELECT json_extract(g.body, '$.type') FROM goods g WHERE g.id = NEW.goods_id) = '01' THEN 1 ELSE 2 END,
    item_code = coalesce(CASE WHEN NEW.item_kind = 'service'
      THEN (SELECT json_extract(d.body, '$.projectCode') FROM docs d WHERE d.id = NEW.service_id)
      ELSE (SELECT g.project_code FROM goods g WHERE g.id = NEW.goods_id) END, '')
  WHERE id = NEW.id;
END;
UPDATE inpatient_fee_lines SET
  item_type = CASE WHEN item_kind = 'service' THEN 3
    WHEN (SELECT json_extract(g.body, '$.type') FROM goods g WHERE g.id = goods_id) = '01' THEN 1 ELSE 2 END,
  item_code = coalesce(CASE WHEN item_kind = 'service'
    THEN (SELECT json_extract(d.body, '$.projectCode') FROM docs d WHERE d.id = service_id)
    ELSE (SELECT g.project_code FROM goods g WHERE g.id = goods_id) END, '');
CREATE INDEX inpatient_fee_lines_time ON inpatient_fee_lines (admission_id, fee_time, id);
-- The tabs' sums read a stay's lines from this index alone, in the order they group them.
CREATE INDEX inpatient_fee_lines_items ON inpatient_fee_lines (admission_id, item_type, item_name, item_code, spec,
  manufacturer, unit, unit_price, status, quantity, amount, fee_time, finance_class, project_class, common_name);
)"},
  };
}

}  // namespace business

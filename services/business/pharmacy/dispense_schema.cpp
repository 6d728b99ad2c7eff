// The schema steps of the dispense area: the dispense records.
#include "pharmacy/pharmacy.h"

namespace business {

namespace {

// dispense_generation is raised by every write of a detail row of either source, so the details
// list keeps where its deep pages start (a mark every so many rows of a query's order) until a row
// is dispensed, returned or changed.
constexpr const char* kDispenseGeneration = R"sql(
CREATE TABLE dispense_generation (n INTEGER NOT NULL);
INSERT INTO dispense_generation VALUES (0);
CREATE TRIGGER dispense_generation_insert AFTER INSERT ON dispense_details
BEGIN UPDATE dispense_generation SET n = n + 1; END;
CREATE TRIGGER dispense_generation_update AFTER UPDATE ON dispense_details
BEGIN UPDATE dispense_generation SET n = n + 1; END;
CREATE TRIGGER dispense_generation_delete AFTER DELETE ON dispense_details
BEGIN UPDATE dispense_generation SET n = n + 1; END;
CREATE TRIGGER inpatient_dispense_generation_insert AFTER INSERT ON inpatient_dispense_details
BEGIN UPDATE dispense_generation SET n = n + 1; END;
CREATE TRIGGER inpatient_dispense_generation_update AFTER UPDATE ON inpatient_dispense_details
BEGIN UPDATE dispense_generation SET n = n + 1; END;
CREATE TRIGGER inpatient_dispense_generation_delete AFTER DELETE ON inpatient_dispense_details
BEGIN UPDATE dispense_generation SET n = n + 1; END;
)sql";

}  // namespace

// The area's migration steps are data, one ordered list, not logic to cut into steps.
// NOLINTNEXTLINE(readability-function-size)
SchemaSteps dispenseSchema() {
  return {
      // A paid bill's drug groups become one dispense record for the pharmacy, its lines counting the
      // whole quantity in thousandths of the line's unit and as the ledger's base quantity.
      {19, R"(
CREATE TABLE dispense_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  charge_id INTEGER NOT NULL UNIQUE REFERENCES charges (id),
  registration_id INTEGER REFERENCES registrations (id),
  patient_id INTEGER REFERENCES patients (id),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (1, 2, 3, 4)),
  audit_status INTEGER NOT NULL DEFAULT 0 CHECK (audit_status IN (0, 1)),
  deploy_status INTEGER NOT NULL DEFAULT 0 CHECK (deploy_status IN (0, 1)),
  doctor_advice TEXT NOT NULL DEFAULT '',
  dispensed_by INTEGER,
  dispensed_at TEXT,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX dispense_records_list ON dispense_records (merchant_id, store_id, status, created_at);
CREATE TABLE dispense_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  record_id INTEGER NOT NULL REFERENCES dispense_records (id),
  charge_group_id INTEGER NOT NULL UNIQUE REFERENCES charge_groups (id),
  type INTEGER NOT NULL CHECK (type BETWEEN 0 AND 7),
  usage_info TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(usage_info)),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0)
);
CREATE INDEX dispense_groups_record ON dispense_groups (record_id, id);
CREATE TABLE dispense_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  record_id INTEGER NOT NULL REFERENCES dispense_records (id),
  group_id INTEGER NOT NULL REFERENCES dispense_groups (id),
  charge_line_id INTEGER NOT NULL UNIQUE REFERENCES charge_lines (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  inventory_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  project_name TEXT NOT NULL,
  unit TEXT NOT NULL,
  price INTEGER NOT NULL CHECK (price >= 0),
  num INTEGER NOT NULL CHECK (num > 0),
  base_quantity INTEGER NOT NULL CHECK (base_quantity > 0),
  total_price INTEGER NOT NULL CHECK (total_price >= 0),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (0, 1, 2, 3, 8)),
  return_num INTEGER NOT NULL DEFAULT 0 CHECK (return_num >= 0 AND return_num <= num),
  remark TEXT NOT NULL DEFAULT '',
  dispensed_at TEXT
);
CREATE INDEX dispense_lines_record ON dispense_lines (record_id, group_id, id);
CREATE TABLE dispense_operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  record_id INTEGER NOT NULL REFERENCES dispense_records (id),
  user_id INTEGER NOT NULL,
  operation_type INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX dispense_operations_record ON dispense_operations (record_id, id);
)"},
      // The pharmacy's dispensing: one detail row per line dispensed (status 1) or returned (0 待退药
      // until the return is audited, then 2), in thousandths of the line's unit, its base quantity
      // and its amount in fen, with the codes of a return. A return reaches the cashier on its charge
      // line (status 8) with the count the pharmacy took back, which the refund then gives back.
      {21, R"(
CREATE TABLE dispense_details (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  record_id INTEGER NOT NULL REFERENCES dispense_records (id),
  line_id INTEGER NOT NULL REFERENCES dispense_lines (id),
  status INTEGER NOT NULL CHECK (status IN (0, 1, 2)),
  num INTEGER NOT NULL CHECK (num > 0),
  base_quantity INTEGER NOT NULL CHECK (base_quantity >= 0),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  trace_codes TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(trace_codes)),
  audit_status INTEGER NOT NULL DEFAULT 0 CHECK (audit_status IN (0, 1)),
  audited_by INTEGER,
  audited_at TEXT,
  user_id INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX dispense_details_list ON dispense_details (merchant_id, store_id, created_at);
CREATE INDEX dispense_details_line ON dispense_details (line_id, id);
ALTER TABLE charge_lines ADD COLUMN drug_return_num INTEGER NOT NULL DEFAULT 0 CHECK (drug_return_num >= 0);
)"},
      // What the lists' filters and sums read, kept on both sources' detail rows so that a month's
      // counts, per-item sums and page order walk one index and touch no other table: an outpatient
      // row's drug and pharmacy (its line's and its batch's, fixed once written; back-filled here);
      // the inpatient rows gain the upload state and the audit of a return the outpatient ones have.
      // The indexes hold, after the date, the row's id (the lists' order: newest first, the larger id
      // first within one second) and every filtered and summed column; they replace the plain date
      // indexes.
      //
      // dispense_day_totals: the rows of both sources counted and summed per day, visit type, state,
      // upload state, pharmacy and drug, kept by the triggers below in the transaction of every
      // write of a detail row (a bucket that empties goes), so that a month's counts and per-item
      // sums read at most one bucket per day and item.
      {34, R"(
ALTER TABLE dispense_details ADD COLUMN goods_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE dispense_details ADD COLUMN pharmacy_id INTEGER NOT NULL DEFAULT 0;
UPDATE dispense_details SET
  goods_id = (SELECT l.goods_id FROM dispense_lines l WHERE l.id = dispense_details.line_id),
  pharmacy_id = (SELECT b.holder_id FROM dispense_lines l JOIN inventory_batch b ON b.id = l.inventory_id
                 WHERE l.id = dispense_details.line_id);
DROP INDEX dispense_details_list;
CREATE INDEX dispense_details_month ON dispense_details
  (merchant_id, store_id, created_at, id, status, upload_status, pharmacy_id, goods_id, base_quantity, amount);
ALTER TABLE inpatient_dispense_details ADD COLUMN upload_status INTEGER NOT NULL DEFAULT 0
  CHECK (upload_status IN (0, 1));
ALTER TABLE inpatient_dispense_details ADD COLUMN audited_by INTEGER;
ALTER TABLE inpatient_dispense_details ADD COLUMN audited_at TEXT;
DROP INDEX inpatient_dispense_details_list;
CREATE INDEX inpatient_dispense_details_month ON inpatient_dispense_details
  (merchant_id, store_id, created_at, id, status, upload_status, pharmacy_id, goods_id, base_quantity, amount);
CREATE TABLE dispense_day_totals (
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  visit_type TEXT NOT NULL CHECK (visit_type IN ('1', '2')),
  day TEXT NOT NULL,
  status INTEGER NOT NULL,
  upload_status INTEGER NOT NULL,
  pharmacy_id INTEGER NOT NULL,
  goods_id INTEGER NOT NULL,
  row_count INTEGER NOT NULL CHECK (row_count >= 0),
  base_quantity INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (merchant_id, store_id, visit_type, day, status, upload_status, pharmacy_id, goods_id)
) WITHOUT ROWID;
INSERT INTO dispense_day_totals
  SELECT merchant_id, store_id, '1', substr(created_at, 1, 10), status, upload_status, pharmacy_id, goods_id,
    count(*), sum(base_quantity), sum(amount) FROM dispense_details GROUP BY 1, 2, 4, 5, 6, 7, 8;
INSERT INTO dispense_day_totals
  SELECT merchant_id, store_id, '2', substr(created_at, 1, 10), status, upload_status, pharmacy_id, goods_id,
    count(*), sum(base_quantity), sum(amount) FROM inpatient_dispense_details GROUP BY 1, 2, 4, 5, 6, 7, 8;
CREATE TRIGGER dispense_details_day_add AFTER INSERT ON dispense_details BEGIN
  INSERT INTO dispense_day_totals VALUES (NEW.merchant_id, NEW.store_id, '1', substr(NEW.created_at, 1, 10), NEW.status, NEW.upload_status, NEW.pharmacy_id, NEW.goods_id, 1,
    NEW.base_quantity, NEW.amount) ON CONFLICT DO UPDATE SET row_count = row_count + 1,
    base_quantity = base_quantity + excluded.base_quantity, amount = amount + excluded.amount;
END;
CREATE TRIGGER dispense_details_day_move AFTER UPDATE OF merchant_id, store_id, created_at, status, upload_status,
  pharmacy_id, goods_id, base_quantity, amount ON dispense_details BEGIN
  UPDATE dispense_day_totals SET row_count = row_count - 1, base_quantity = base_quantity - OLD.base_quantity,
    amount = amount - OLD.amount WHERE merchant_id = OLD.merchant_id AND store_id = OLD.store_id
    AND visit_type = '1' AND day = substr(OLD.created_at, 1, 10) AND status = OLD.status
    AND upload_status = OLD.upload_status AND pharmacy_id = OLD.pharmacy_id AND goods_id = OLD.goods_id;
  DELETE FROM dispense_day_totals WHERE row_count = 0 AND merchant_id = OLD.merchant_id AND store_id = OLD.store_id
    AND visit_type = '1' AND day = substr(OLD.created_at, 1, 10);
  INSERT INTO dispense_day_totals VALUES (NEW.merchant_id, NEW.store_id, '1', substr(NEW.created_at, 1, 10), NEW.status, NEW.upload_status, NEW.pharmacy_id, NEW.goods_id, 1,
    NEW.base_quantity, NEW.amount) ON CONFLICT DO UPDATE SET row_count = row_count + 1,
    base_quantity = base_quantity + excluded.base_quantity, amount = amount + excluded.amount;
END;
CREATE TRIGGER dispense_details_day_drop AFTER DELETE ON dispense_details BEGIN
  UPDATE dispense_day_totals SET row_count = row_count - 1, base_quantity = base_quantity - OLD.base_quantity,
    amount = amount - OLD.amount WHERE merchant_id = OLD.merchant_id AND store_id = OLD.store_id
    AND visit_type = '1' AND day = substr(OLD.created_at, 1, 10) AND status = OLD.status
    AND upload_status = OLD.upload_status AND pharmacy_id = OLD.pharmacy_id AND goods_id = OLD.goods_id;
  DELETE FROM dispense_day_totals WHERE row_count = 0 AND merchant_id = OLD.merchant_id AND store_id = OLD.store_id
    AND visit_type = '1' AND day = substr(OLD.created_at, 1, 10);
END;
CREATE TRIGGER inpatient_dispense_details_day_add AFTER INSERT ON inpatient_dispense_details BEGIN
  INSERT INTO dispense_day_totals VALUES (NEW.merchant_id, NEW.store_id, '2', substr(NEW.created_at, 1, 10), NEW.status, NEW.upload_status, NEW.pharmacy_id, NEW.goods_id, 1,
    NEW.base_quantity, NEW.amount) ON CONFLICT DO UPDATE SET row_count = row_count + 1,
    base_quantity = base_quantity + excluded.base_quantity, amount = amount + excluded.amount;
END;
CREATE TRIGGER inpatient_dispense_details_day_move AFTER UPDATE OF merchant_id, store_id, created_at, status, upload_status,
  pharmacy_id, goods_id, base_quantity, amount ON inpatient_dispense_details BEGIN
  UPDATE dispense_day_totals SET row_count = row_count - 1, base_quantity = base_quantity - OLD.base_quantity,
    amount = amount - OLD.amount WHERE merchant_id = OLD.merchant_id AND store_id = OLD.store_id
    AND visit_type = '2' AND day = substr(OLD.created_at, 1, 10) AND status = OLD.status
    AND upload_status = OLD.upload_status AND pharmacy_id = OLD.pharmacy_id AND goods_id = OLD.goods_id;
  DELETE FROM dispense_day_totals WHERE row_count = 0 AND merchant_id = OLD.merchant_id AND store_id = OLD.store_id
    AND visit_type = '2' AND day = substr(OLD.created_at, 1, 10);
  INSERT INTO dispense_day_totals VALUES (NEW.merchant_id, NEW.store_id, '2', substr(NEW.created_at, 1, 10), NEW.status, NEW.upload_status, NEW.pharmacy_id, NEW.goods_id, 1,
    NEW.base_quantity, NEW.amount) ON CONFLICT DO UPDATE SET row_count = row_count + 1,
    base_quantity = base_quantity + excluded.base_quantity, amount = amount + excluded.amount;
END;
CREATE TRIGGER inpatient_dispense_details_day_drop AFTER DELETE ON inpatient_dispense_details BEGIN
  UPDATE dispense_day_totals SET row_count = row_count - 1, base_quantity = base_quantity - OLD.base_quantity,
    amount = amount - OLD.amount WHERE merchant_id = OLD.merchant_id AND store_id = OLD.store_id
    AND visit_type = '2' AND day = substr(OLD.created_at, 1, 10) AND status = OLD.status
    AND upload_status = OLD.upload_status AND pharmacy_id = OLD.pharmacy_id AND goods_id = OLD.goods_id;
  DELETE FROM dispense_day_totals WHERE row_count = 0 AND merchant_id = OLD.merchant_id AND store_id = OLD.store_id
    AND visit_type = '2' AND day = substr(OLD.created_at, 1, 10);
END;
)"},
      // The details' kept page marks follow the detail rows' writes: see kDispenseGeneration.
      {41, kDispenseGeneration},
  };
}

}  // namespace business

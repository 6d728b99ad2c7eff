// The schema step of the inpatient pharmacy station: the pharmacist's audit of an order, the
// preparation of an execution with its scanned codes, and the inpatient dispensing details.
#include "pharmacy/pharmacy.h"

namespace business {

SchemaSteps wardPharmacySchema() {
  return {
      // The pharmacist named for the audit of a drug or consumable order (audit_by, audit_name) and
      // when; the acting user is logged with the order's acts, a rejection's reason is the order's
      // reject_remark as for the nurse's.
      //
      // inpatient_dispatch: an execution prepared for the ward (101 to 102), one row each: the
      // pharmacist named, the acting user, the day of the preparation and the packages' codes
      // scanned (a JSON array of {code, splitFlag}).
      //
      // inpatient_dispense_details: one row per execution handed to the ward (status 1 已发药; 0
      // 待退药 and 2 已退药 for a later return, as the outpatient dispense_details), with the
      // stay, its patient, the order, the batch and its drug and pharmacy, the item's names, spec,
      // batch number and maker then, the quantity in thousandths of unit and as the ledger's base
      // quantity, the unit price in ten-thousandths of a yuan, the amount in fen, the codes, the
      // fee line booked for it, the pharmacist named and the acting user. Its first columns are
      // those of dispense_details, so the dispensing details list reads both as one.
      {31, R"(
ALTER TABLE medical_orders ADD COLUMN audit_by INTEGER;
ALTER TABLE medical_orders ADD COLUMN audit_name TEXT NOT NULL DEFAULT '';
ALTER TABLE medical_orders ADD COLUMN audit_time TEXT;
CREATE TABLE inpatient_dispatch (
  execution_id INTEGER PRIMARY KEY REFERENCES order_executions (id),
  dispatcher_id INTEGER NOT NULL,
  dispatcher_name TEXT NOT NULL DEFAULT '',
  actor_id INTEGER NOT NULL,
  dispatch_date TEXT NOT NULL CHECK (dispatch_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  trace_codes TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(trace_codes) AND json_type(trace_codes) = 'array'),
  created_at TEXT NOT NULL
);
CREATE TABLE inpatient_dispense_details (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  status INTEGER NOT NULL CHECK (status IN (0, 1, 2)),
  num INTEGER NOT NULL CHECK (num > 0),
  base_quantity INTEGER NOT NULL CHECK (base_quantity > 0),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  trace_codes TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(trace_codes) AND json_type(trace_codes) = 'array'),
  audit_status INTEGER NOT NULL DEFAULT 0 CHECK (audit_status IN (0, 1)),
  user_id INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  patient_id INTEGER NOT NULL REFERENCES patients (id),
  order_id INTEGER NOT NULL REFERENCES medical_orders (id),
  execution_id INTEGER NOT NULL REFERENCES order_executions (id),
  inventory_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  pharmacy_id INTEGER NOT NULL,
  fee_line_id INTEGER REFERENCES inpatient_fee_lines (id),
  order_type INTEGER NOT NULL CHECK (order_type IN (1, 2)),
  project_name TEXT NOT NULL CHECK (length(project_name) BETWEEN 1 AND 500),
  spec TEXT NOT NULL DEFAULT '',
  batch_no TEXT NOT NULL DEFAULT '',
  manufacturer TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL,
  price INTEGER NOT NULL CHECK (price >= 0),
  dispense_date TEXT NOT NULL CHECK (dispense_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  dispensed_at TEXT NOT NULL,
  dispenser_id INTEGER NOT NULL,
  dispenser_name TEXT NOT NULL DEFAULT ''
);
CREATE INDEX inpatient_dispense_details_list ON inpatient_dispense_details (merchant_id, store_id, created_at);
CREATE INDEX inpatient_dispense_details_execution ON inpatient_dispense_details (execution_id, id);
)"},
  };
}

}  // namespace business

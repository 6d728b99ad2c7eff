// The schema steps of the dispense area: the dispense records.
#include "pharmacy/pharmacy.h"

namespace business {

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
  };
}

}  // namespace business

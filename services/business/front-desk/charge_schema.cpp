// The schema steps of the charge area: the bills, their payments, refunds and trace codes.
#include "front-desk/front_desk.h"

namespace business {

// The area's migration steps are data, one ordered list, not logic to cut into steps.
// NOLINTNEXTLINE(readability-function-size)
SchemaSteps chargeSchema() {
  return {
      // The cashier's bills, numbered from the registrations' serials, amounts in fen. A bill starts
      // 待收费 (1); the charging screens add its lines and payments. Like the registrations, a bill keeps
      // department and staff ids without a foreign key.
      {8, R"(
CREATE TABLE charges (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE,
  patient_id INTEGER NOT NULL REFERENCES patients (id),
  registration_id INTEGER REFERENCES registrations (id),
  source INTEGER NOT NULL CHECK (source IN (1, 2, 3)),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 8),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  payment_price INTEGER NOT NULL DEFAULT 0 CHECK (payment_price >= 0),
  discount_price INTEGER NOT NULL DEFAULT 0 CHECK (discount_price >= 0),
  refund_price INTEGER NOT NULL DEFAULT 0 CHECK (refund_price >= 0),
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX charges_created ON charges (merchant_id, store_id, created_at);
CREATE INDEX charges_registration ON charges (registration_id);
)"},
      // The bills the doctor station writes. A bill's groups (0 services, 1-4 the prescriptions, 5-7
      // the cashier's desk lines) hold its lines: unit price in 1/10000 yuan, num and refunded num in
      // thousandths of the line's unit, amount and paid price in fen, a status per line, and the batch
      // or service it charges.
      {13, R"(
CREATE TABLE charge_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  type INTEGER NOT NULL CHECK (type BETWEEN 0 AND 7),
  visit_block_id INTEGER REFERENCES visit_blocks (id),
  usage_info TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(usage_info)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX charge_groups_block ON charge_groups (charge_id, visit_block_id);
CREATE UNIQUE INDEX charge_groups_services ON charge_groups (charge_id) WHERE type = 0 AND visit_block_id IS NULL;
CREATE TABLE charge_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  group_id INTEGER NOT NULL REFERENCES charge_groups (id),
  visit_line_id INTEGER UNIQUE REFERENCES visit_lines (id),
  project_type INTEGER NOT NULL CHECK (project_type IN (1, 2)),
  goods_id INTEGER REFERENCES goods (id),
  inventory_id INTEGER REFERENCES inventory_batch (id),
  service_id INTEGER,
  project_name TEXT NOT NULL,
  unit TEXT NOT NULL,
  price INTEGER NOT NULL CHECK (price >= 0),
  num INTEGER NOT NULL CHECK (num > 0),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  group_code TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 8),
  paid_price INTEGER CHECK (paid_price >= 0),
  refund_num INTEGER NOT NULL DEFAULT 0 CHECK (refund_num >= 0 AND refund_num <= num),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((project_type = 1 AND inventory_id IS NOT NULL) OR (project_type = 2 AND service_id IS NOT NULL))
);
CREATE INDEX charge_lines_charge ON charge_lines (charge_id, group_id, id);
)"},
      // The cashier's checkout. Bills are rebuilt with their lines so that a desk sale without a visit
      // (source 3) holds no patient, and they gain the checkout: discount in tenths of 折 (10-100, null
      // for none), payment type (1 现金, 2 记账, 3 银联, 4 微信, 5 支付宝, 6 医保), payment time and the
      // amount still
      // due of a bill charged to account (fen). The copies reference one another under their new names
      // and the renames carry those references over, so the copy passes the foreign keys without
      // switching them off. Payments, repayments and refunds are rows of their own under the cashier who
      // took them (the takings read them); a line's paid price is its share of what the bill was paid,
      // in fen, so the shares sum to the payment. Trace codes are collected per charge line, once per
      // bill; status 1 once reported to the insurance.
      {19, R"(
CREATE TABLE charges_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE,
  patient_id INTEGER REFERENCES patients (id),
  registration_id INTEGER REFERENCES registrations (id),
  source INTEGER NOT NULL CHECK (source IN (1, 2, 3)),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 8),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  payment_price INTEGER NOT NULL DEFAULT 0 CHECK (payment_price >= 0),
  discount INTEGER CHECK (discount BETWEEN 10 AND 100),
  discount_price INTEGER NOT NULL DEFAULT 0 CHECK (discount_price >= 0),
  refund_price INTEGER NOT NULL DEFAULT 0 CHECK (refund_price >= 0),
  repayment_price INTEGER NOT NULL DEFAULT 0 CHECK (repayment_price >= 0),
  payment_type INTEGER CHECK (payment_type BETWEEN 1 AND 6),
  payment_time TEXT,
  paid_by INTEGER,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (source = 3 OR patient_id IS NOT NULL)
);
INSERT INTO charges_next (id, merchant_id, store_id, code, patient_id, registration_id, source, status,
  total_price, payment_price, discount_price, refund_price, created_by, created_at, updated_at)
  SELECT id, merchant_id, store_id, code, patient_id, registration_id, source, status, total_price,
  payment_price, discount_price, refund_price, created_by, created_at, updated_at FROM charges;
CREATE TABLE charge_groups_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges_next (id),
  type INTEGER NOT NULL CHECK (type BETWEEN 0 AND 7),
  visit_block_id INTEGER REFERENCES visit_blocks (id),
  usage_info TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(usage_info)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
INSERT INTO charge_groups_next SELECT id, charge_id, type, visit_block_id, usage_info, created_at, updated_at
  FROM charge_groups;
CREATE TABLE charge_lines_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges_next (id),
  group_id INTEGER NOT NULL REFERENCES charge_groups_next (id),
  visit_line_id INTEGER UNIQUE REFERENCES visit_lines (id),
  project_type INTEGER NOT NULL CHECK (project_type IN (1, 2)),
  goods_id INTEGER REFERENCES goods (id),
  inventory_id INTEGER REFERENCES inventory_batch (id),
  service_id INTEGER,
  project_name TEXT NOT NULL,
  unit TEXT NOT NULL,
  price INTEGER NOT NULL CHECK (price >= 0),
  num INTEGER NOT NULL CHECK (num > 0),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  group_code TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 8),
  paid_price INTEGER CHECK (paid_price >= 0),
  refund_num INTEGER NOT NULL DEFAULT 0 CHECK (refund_num >= 0 AND refund_num <= num),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((project_type = 1 AND inventory_id IS NOT NULL) OR (project_type = 2 AND service_id IS NOT NULL))
);
INSERT INTO charge_lines_next SELECT id, charge_id, group_id, visit_line_id, project_type, goods_id,
  inventory_id, service_id, project_name, unit, price, num, amount, group_code, remark, status, paid_price,
  refund_num, created_at, updated_at FROM charge_lines;
DROP TABLE charge_lines;
DROP TABLE charge_groups;
DROP TABLE charges;
ALTER TABLE charges_next RENAME TO charges;
ALTER TABLE charge_groups_next RENAME TO charge_groups;
ALTER TABLE charge_lines_next RENAME TO charge_lines;
CREATE INDEX charges_created ON charges (merchant_id, store_id, created_at);
CREATE INDEX charges_registration ON charges (registration_id);
CREATE UNIQUE INDEX charge_groups_block ON charge_groups (charge_id, visit_block_id);
CREATE UNIQUE INDEX charge_groups_services ON charge_groups (charge_id) WHERE type = 0 AND visit_block_id IS NULL;
CREATE UNIQUE INDEX charge_groups_desk ON charge_groups (charge_id, type) WHERE type BETWEEN 5 AND 7;
CREATE INDEX charge_lines_charge ON charge_lines (charge_id, group_id, id);
CREATE TABLE charge_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  kind TEXT NOT NULL CHECK (kind IN ('payment', 'repayment', 'refund')),
  payment_type INTEGER NOT NULL CHECK (payment_type BETWEEN 1 AND 6),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  cashier_id INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX charge_payments_charge ON charge_payments (charge_id, id);
CREATE INDEX charge_payments_takings ON charge_payments (merchant_id, store_id, cashier_id, created_at);
CREATE TABLE charge_refund_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  payment_id INTEGER NOT NULL REFERENCES charge_payments (id),
  line_id INTEGER NOT NULL REFERENCES charge_lines (id),
  num INTEGER NOT NULL CHECK (num > 0),
  amount INTEGER NOT NULL CHECK (amount >= 0)
);
CREATE INDEX charge_refund_lines_payment ON charge_refund_lines (payment_id);
CREATE TABLE charge_trace_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  line_id INTEGER NOT NULL REFERENCES charge_lines (id),
  trace_code TEXT NOT NULL CHECK (length(trace_code) BETWEEN 1 AND 64),
  split_flag INTEGER NOT NULL DEFAULT 0 CHECK (split_flag IN (0, 1)),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status IN (0, 1)),
  return_flag INTEGER NOT NULL DEFAULT 0 CHECK (return_flag IN (0, 1)),
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  reported_at TEXT,
  UNIQUE (charge_id, trace_code)
);
CREATE INDEX charge_trace_codes_line ON charge_trace_codes (line_id, id);
)"},
  };
}

}  // namespace business

// The schema steps of the codetrust area: the traceability links and the platform stand-in.
#include "stock/stock.h"

namespace business {

SchemaSteps codetrustSchema() {
  return {
      // The institutions' links to the traceability platform (a token is kept but never answered),
      // and the platform's stand-in: its enterprises, the suppliers' ship bills with one row per
      // drug line and per package code, the codes reported as received, and the failure switch
      // that tests and demos turn on to see a refused report.
      {10, R"(
CREATE TABLE codetrust_config (
  store_id INTEGER PRIMARY KEY,
  merchant_id INTEGER NOT NULL,
  deploy_type INTEGER NOT NULL CHECK (deploy_type IN (1, 2)),
  switch_ip TEXT NOT NULL DEFAULT '',
  switch_token TEXT NOT NULL DEFAULT '',
  ref_ent_id TEXT NOT NULL DEFAULT '',
  enterprise_name TEXT NOT NULL DEFAULT '',
  audit_status TEXT NOT NULL CHECK (audit_status IN ('0', '1', '2')),
  auth_status TEXT NOT NULL DEFAULT '0' CHECK (auth_status IN ('0', '1', '2')),
  audit_remark TEXT NOT NULL DEFAULT '',
  submitted_at TEXT NOT NULL,
  reviewed_at TEXT,
  CHECK ((deploy_type = 1 AND switch_ip <> '' AND switch_token <> '')
      OR (deploy_type = 2 AND ref_ent_id <> '' AND enterprise_name <> ''))
);
CREATE TABLE codetrust_enterprise (
  ref_ent_id TEXT PRIMARY KEY,
  name TEXT NOT NULL CHECK (name <> '')
);
CREATE TABLE codetrust_bill (
  bill_code TEXT PRIMARY KEY,
  from_ref_ent_id TEXT NOT NULL REFERENCES codetrust_enterprise (ref_ent_id),
  store_id INTEGER NOT NULL,
  bill_time TEXT NOT NULL,
  upload_time TEXT NOT NULL
);
CREATE INDEX codetrust_bill_store ON codetrust_bill (store_id, bill_time);
CREATE TABLE codetrust_bill_line (
  bill_code TEXT NOT NULL REFERENCES codetrust_bill (bill_code),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  physic_name TEXT NOT NULL,
  prod_name TEXT NOT NULL DEFAULT '',
  prepn_spec TEXT NOT NULL DEFAULT '',
  package_spec TEXT NOT NULL DEFAULT '',
  product_ent_name TEXT NOT NULL DEFAULT '',
  approval_no TEXT NOT NULL DEFAULT '',
  pkg_unit_desc TEXT NOT NULL DEFAULT '',
  preparations_unit TEXT NOT NULL DEFAULT '',
  prepn_amount INTEGER NOT NULL CHECK (prepn_amount > 0),
  produce_batch_no TEXT NOT NULL,
  produce_date TEXT NOT NULL,
  valid_end_date TEXT NOT NULL,
  PRIMARY KEY (bill_code, line_no)
);
CREATE TABLE codetrust_code (
  trace_code TEXT PRIMARY KEY CHECK (length(trace_code) >= 20),
  bill_code TEXT NOT NULL,
  line_no INTEGER NOT NULL,
  FOREIGN KEY (bill_code, line_no) REFERENCES codetrust_bill_line (bill_code, line_no)
);
CREATE INDEX codetrust_code_line ON codetrust_code (bill_code, line_no);
CREATE TABLE codetrust_report (
  trace_code TEXT PRIMARY KEY,
  store_id INTEGER NOT NULL,
  reported_at TEXT NOT NULL
);
CREATE TABLE codetrust_platform (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  failing INTEGER NOT NULL DEFAULT 0 CHECK (failing IN (0, 1)),
  message TEXT NOT NULL DEFAULT ''
);
INSERT INTO codetrust_platform (id) VALUES (1);
)"},
  };
}

}  // namespace business

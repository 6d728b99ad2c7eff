// The schema steps of the DRG grouper: the inpatient cases of an institution with their numbered
// diagnoses and operations and their cost items, the grouping record of each case and its log.
#include "drg/drg.h"

namespace business {

SchemaSteps drgSchema() {
  return {
      // A case (病例) is one inpatient stay as the hospital system or a case file reports it, its
      // admission number unique per institution. Money in fen; the drug and consumable parts of
      // its cost items are kept beside the total so the group analysis sums columns, not items.
      // Each case has one grouping record (the list's row): the group saved for it (weight in
      // ten-thousandths, benchmark and profit in fen, all from the grouper's rules), the group
      // the insurance returned, and the log of forecasts and saves with the acting user.
      {38, R"(
CREATE TABLE drg_cases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  admission_no TEXT NOT NULL CHECK (length(admission_no) BETWEEN 1 AND 64),
  name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 100),
  id_card TEXT NOT NULL DEFAULT '' CHECK (length(id_card) <= 32),
  gender INTEGER NOT NULL DEFAULT 0 CHECK (gender IN (0, 1, 2)),
  birth_date TEXT NOT NULL DEFAULT '',
  age INTEGER CHECK (age BETWEEN 0 AND 150),
  less_age INTEGER CHECK (less_age BETWEEN 0 AND 365),
  neonatal_weight INTEGER CHECK (neonatal_weight BETWEEN 0 AND 20000),
  chs_type TEXT NOT NULL DEFAULT '' CHECK (chs_type IN ('', '310', '390', '999')),
  admission_time TEXT NOT NULL DEFAULT '',
  discharge_time TEXT NOT NULL DEFAULT '',
  length_of_stay INTEGER NOT NULL DEFAULT 0 CHECK (length_of_stay BETWEEN 0 AND 36500),
  discharge_method TEXT NOT NULL DEFAULT '' CHECK (discharge_method IN ('', '1', '2', '3')),
  physician_code TEXT NOT NULL DEFAULT '',
  physician_name TEXT NOT NULL DEFAULT '',
  admitting_dept_code TEXT NOT NULL DEFAULT '',
  discharging_dept TEXT NOT NULL DEFAULT '',
  discharging_dept_code TEXT NOT NULL DEFAULT '',
  discharging_dept_name TEXT NOT NULL DEFAULT '',
  total_fen INTEGER NOT NULL DEFAULT 0 CHECK (total_fen >= 0),
  drug_fen INTEGER NOT NULL DEFAULT 0 CHECK (drug_fen >= 0),
  consumable_fen INTEGER NOT NULL DEFAULT 0 CHECK (consumable_fen >= 0),
  billing_end_date TEXT NOT NULL DEFAULT '',
  setl_id TEXT NOT NULL DEFAULT '',
  saved_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (merchant_id, store_id, admission_no)
);
CREATE INDEX drg_cases_admission ON drg_cases (store_id, admission_time);
CREATE INDEX drg_cases_discharge ON drg_cases (store_id, discharge_time);
CREATE INDEX drg_cases_setl ON drg_cases (store_id, setl_id);
CREATE TABLE drg_case_diagnoses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  case_id INTEGER NOT NULL REFERENCES drg_cases (id) ON DELETE CASCADE,
  num INTEGER NOT NULL CHECK (num >= 1),
  code TEXT NOT NULL CHECK (length(code) BETWEEN 1 AND 64),
  name TEXT NOT NULL CHECK (length(name) <= 200),
  primary_flag INTEGER NOT NULL DEFAULT 0 CHECK (primary_flag IN (0, 1)),
  admission_condition TEXT NOT NULL DEFAULT '' CHECK (admission_condition IN ('', '1', '2', '3', '4'))
);
CREATE INDEX drg_case_diagnoses_case ON drg_case_diagnoses (case_id, num);
CREATE TABLE drg_case_operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  case_id INTEGER NOT NULL REFERENCES drg_cases (id) ON DELETE CASCADE,
  num INTEGER NOT NULL CHECK (num >= 1),
  code TEXT NOT NULL CHECK (length(code) BETWEEN 1 AND 64),
  name TEXT NOT NULL CHECK (length(name) <= 200),
  sign INTEGER NOT NULL DEFAULT 0 CHECK (sign IN (0, 1)),
  surgeon_code TEXT NOT NULL DEFAULT '' CHECK (length(surgeon_code) <= 64)
);
CREATE INDEX drg_case_operations_case ON drg_case_operations (case_id, num);
CREATE TABLE drg_case_costs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  case_id INTEGER NOT NULL REFERENCES drg_cases (id) ON DELETE CASCADE,
  cost_name TEXT NOT NULL CHECK (length(cost_name) BETWEEN 1 AND 100),
  price_fen INTEGER NOT NULL CHECK (price_fen >= 0)
);
CREATE INDEX drg_case_costs_case ON drg_case_costs (case_id, id);
CREATE TABLE drg_groupings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  case_id INTEGER NOT NULL UNIQUE REFERENCES drg_cases (id) ON DELETE CASCADE,
  group_status INTEGER NOT NULL DEFAULT 0 CHECK (group_status IN (0, 1)),
  submit_status INTEGER NOT NULL DEFAULT 0 CHECK (submit_status IN (0, 1)),
  audit_status INTEGER NOT NULL DEFAULT 0 CHECK (audit_status IN (0, 1)),
  drg_code TEXT NOT NULL DEFAULT '',
  drg_name TEXT NOT NULL DEFAULT '',
  drg_type TEXT NOT NULL DEFAULT '',
  weight INTEGER NOT NULL DEFAULT 0 CHECK (weight >= 0),
  benchmark_fen INTEGER NOT NULL DEFAULT 0 CHECK (benchmark_fen >= 0),
  profit_fen INTEGER NOT NULL DEFAULT 0,
  chs_drg_code TEXT NOT NULL DEFAULT '' CHECK (length(chs_drg_code) <= 64),
  chs_drg_name TEXT NOT NULL DEFAULT '' CHECK (length(chs_drg_name) <= 200),
  saved_at TEXT NOT NULL DEFAULT '',
  CHECK (group_status = 0 OR drg_code <> '')
);
CREATE INDEX drg_groupings_code ON drg_groupings (group_status, drg_code);
CREATE TABLE drg_grouping_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  grouping_id INTEGER NOT NULL REFERENCES drg_groupings (id) ON DELETE CASCADE,
  type INTEGER NOT NULL CHECK (type IN (1, 2, 3, 4)),
  status INTEGER NOT NULL CHECK (status IN (0, 1)),
  content TEXT NOT NULL DEFAULT '',
  operator_id INTEGER NOT NULL,
  operator_name TEXT NOT NULL DEFAULT '',
  operate_time TEXT NOT NULL
);
CREATE INDEX drg_grouping_logs_grouping ON drg_grouping_logs (grouping_id, id);
)"},
  };
}

}  // namespace business

// The schema steps of the clinical records: the admission record, diagnoses and operations of a
// stay, and its temperature days.
#include "records/records.h"

namespace business {

// The area's migration steps are data, one ordered list, not logic to cut into steps.
// NOLINTNEXTLINE(readability-function-size)
SchemaSteps recordsSchema() {
  return {
      // The admission record (住院志) is one body per stay, its fields the form's (texts only;
      // the vital signs are the stay's and not kept here). A diagnosis is a typed row: category 1
      // western, 2 Chinese (diagnosis_type 1 disease, 2 syndrome; one disease per stay), stage 2
      // for the ward's, admission condition 1 to 4; the infectious flag and class come from the
      // clinical-diagnosis dictionary by code when it is added, and only an infectious row is
      // reported (report_status 0 -> 1 -> 0). An operation names its staff by user id with the
      // name as the store had it; its level, healing grade and anaesthesia are values of the
      // dictionaries RC029, RC014 and RC013. The saving user is kept beside each row.
      {32, R"(
CREATE TABLE admission_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL UNIQUE REFERENCES admissions (id),
  record_type INTEGER NOT NULL CHECK (record_type IN (1, 2)),
  body TEXT NOT NULL CHECK (length(body) <= 131072 AND json_valid(body) AND json_type(body) = 'object'),
  saved_by INTEGER NOT NULL,
  saved_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE inpatient_diagnoses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  diag_category INTEGER NOT NULL CHECK (diag_category IN (1, 2)),
  diag_stage INTEGER NOT NULL CHECK (diag_stage BETWEEN 1 AND 9),
  diagnosis_type INTEGER CHECK (diagnosis_type IN (1, 2)),
  diagnosis_name TEXT NOT NULL CHECK (length(diagnosis_name) BETWEEN 1 AND 200),
  icd_code TEXT NOT NULL CHECK (length(icd_code) BETWEEN 1 AND 64),
  primary_flag INTEGER NOT NULL DEFAULT 0 CHECK (primary_flag IN (0, 1)),
  admission_condition INTEGER NOT NULL DEFAULT 1 CHECK (admission_condition BETWEEN 1 AND 4),
  infectious_flag INTEGER NOT NULL DEFAULT 0 CHECK (infectious_flag IN (0, 1)),
  infectious_type INTEGER CHECK (infectious_type IN (0, 1, 2)),
  report_status INTEGER NOT NULL DEFAULT 0 CHECK (report_status IN (0, 1)),
  diagnosis_time TEXT NOT NULL,
  saved_by INTEGER NOT NULL,
  saved_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((diag_category = 1 AND diagnosis_type IS NULL) OR (diag_category = 2 AND diagnosis_type IS NOT NULL)),
  CHECK (report_status = 0 OR infectious_flag = 1)
);
CREATE INDEX inpatient_diagnoses_stay ON inpatient_diagnoses (admission_id, diag_category, id);
CREATE UNIQUE INDEX inpatient_diagnoses_one_disease ON inpatient_diagnoses (admission_id)
  WHERE diag_category = 2 AND diagnosis_type = 1;
CREATE TABLE inpatient_operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  operation_date TEXT NOT NULL,
  operation_name TEXT NOT NULL CHECK (length(operation_name) BETWEEN 1 AND 200),
  icd_code TEXT NOT NULL CHECK (length(icd_code) BETWEEN 1 AND 64),
  primary_flag INTEGER NOT NULL DEFAULT 0 CHECK (primary_flag IN (0, 1)),
  operation_level TEXT NOT NULL DEFAULT '' CHECK (length(operation_level) <= 16),
  healing_grade TEXT NOT NULL DEFAULT '' CHECK (length(healing_grade) <= 16),
  anesthesia_type TEXT NOT NULL DEFAULT '' CHECK (length(anesthesia_type) <= 16),
  surgeon_id INTEGER,
  surgeon_name TEXT NOT NULL DEFAULT '',
  assist1_id INTEGER,
  assist1_name TEXT NOT NULL DEFAULT '',
  assist2_id INTEGER,
  assist2_name TEXT NOT NULL DEFAULT '',
  anesthesia_doctor_id INTEGER,
  anesthesia_doctor TEXT NOT NULL DEFAULT '',
  saved_by INTEGER NOT NULL,
  saved_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX inpatient_operations_stay ON inpatient_operations (admission_id, id);
)"},
      // A temperature day of a stay, one per stay and day, never before the admission day. The
      // values are exact: pressures in mmHg, height in cm, weight in hundredths of a kg (bedridden
      // 卧床 is its own flag, with no weight), amounts in thousandths of their unit. The nurse of
      // the shift is named by user id with the store's name, the saving user kept apart. A day's
      // measurements (one per time of the day: temperatures in tenths of a degree, -1 for 不升;
      // no values when the status is not 0 正常) and events (1 入院 ... 7 死亡 at a time of that
      // day, 9 其他 with a remark and no time) go with it.
      {33, R"(
CREATE TABLE temperature_days (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  record_date TEXT NOT NULL CHECK (record_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  systolic_pressure1 INTEGER CHECK (systolic_pressure1 BETWEEN 30 AND 180),
  diastolic_pressure1 INTEGER CHECK (diastolic_pressure1 BETWEEN 30 AND 180),
  systolic_pressure2 INTEGER CHECK (systolic_pressure2 BETWEEN 30 AND 180),
  diastolic_pressure2 INTEGER CHECK (diastolic_pressure2 BETWEEN 30 AND 180),
  height INTEGER CHECK (height BETWEEN 30 AND 250),
  weight INTEGER CHECK (weight BETWEEN 0 AND 50000),
  bedridden INTEGER NOT NULL DEFAULT 0 CHECK (bedridden IN (0, 1) AND (bedridden = 0 OR weight IS NULL)),
  skin_test_drug TEXT NOT NULL DEFAULT '0' CHECK (skin_test_drug IN ('0', '1', '2')),
  skin_test_result TEXT NOT NULL DEFAULT '' CHECK (skin_test_result IN ('', '1', '2')),
  drug_allergy TEXT NOT NULL DEFAULT '' CHECK (length(drug_allergy) <= 500),
  allergy_level TEXT NOT NULL DEFAULT '' CHECK (allergy_level IN ('', '1', '2')),
  special_treatment TEXT NOT NULL DEFAULT '0' CHECK (special_treatment IN ('0', '1', '2')),
  other_remark TEXT NOT NULL DEFAULT '' CHECK (length(other_remark) <= 500),
  amounts TEXT NOT NULL DEFAULT '{}' CHECK (length(amounts) <= 2048 AND json_valid(amounts)
    AND json_type(amounts) = 'object'),
  start_hour INTEGER NOT NULL DEFAULT 0 CHECK (start_hour BETWEEN 0 AND 3),
  execute_nurse_id INTEGER NOT NULL,
  execute_nurse TEXT NOT NULL DEFAULT '',
  saved_by INTEGER NOT NULL,
  saved_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (admission_id, record_date)
);
CREATE TABLE temperature_measurements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  day_id INTEGER NOT NULL REFERENCES temperature_days (id) ON DELETE CASCADE,
  measure_time TEXT NOT NULL,
  measure_status TEXT NOT NULL DEFAULT '0' CHECK (measure_status IN ('0', '1', '2', '3')),
  pulse INTEGER CHECK (pulse BETWEEN 30 AND 200),
  heart_rate INTEGER CHECK (heart_rate BETWEEN 0 AND 300),
  temp_oral INTEGER CHECK (temp_oral = -1 OR temp_oral BETWEEN 340 AND 430),
  temp_axillary INTEGER CHECK (temp_axillary = -1 OR temp_axillary BETWEEN 340 AND 430),
  temp_anal INTEGER CHECK (temp_anal = -1 OR temp_anal BETWEEN 340 AND 430),
  breathing INTEGER CHECK (breathing BETWEEN 8 AND 60),
  pain_score INTEGER CHECK (pain_score BETWEEN 1 AND 10),
  cooling_temp INTEGER CHECK (cooling_temp = -1 OR cooling_temp BETWEEN 0 AND 500),
  cooling_temp_after INTEGER CHECK (cooling_temp_after = -1 OR cooling_temp_after BETWEEN 0 AND 500),
  UNIQUE (day_id, measure_time),
  CHECK (measure_status = '0' OR (pulse IS NULL AND heart_rate IS NULL AND temp_oral IS NULL
    AND temp_axillary IS NULL AND temp_anal IS NULL AND breathing IS NULL AND pain_score IS NULL
    AND cooling_temp IS NULL AND cooling_temp_after IS NULL))
);
CREATE TABLE temperature_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  day_id INTEGER NOT NULL REFERENCES temperature_days (id) ON DELETE CASCADE,
  event_type INTEGER NOT NULL CHECK (event_type IN (1, 2, 3, 4, 5, 6, 7, 9)),
  event_time TEXT,
  remark TEXT NOT NULL DEFAULT '' CHECK (length(remark) <= 200),
  CHECK ((event_type = 9 AND event_time IS NULL) OR (event_type <> 9 AND event_time IS NOT NULL))
);
CREATE INDEX temperature_measurements_day ON temperature_measurements (day_id, measure_time);
CREATE INDEX temperature_events_day ON temperature_events (day_id, event_time);
)"},
      // The clinical documents. A template is a leaf of the tree of its category (2 the inpatient
      // documents; groups are the inner nodes), its body HTML with the fields marked data-key; a
      // leaf without a body is kept (the template is not ready) and creates nothing. A document is
      // one stay's, named by the stay's inpatient number as its visit code, with the template's
      // names as they were when it was created. creator_role is the creator's post (DOCTOR or
      // NURSE, empty for an imported one); the author is the logged-in user. Signing has no call
      // of its own: a signed document (doc_signature '1') and one whose status is not empty,
      // DRAFT or REJECTED are no longer written. A document has at most one body, its data the
      // list of {keyCode, keyValue} the editor read back; the body goes with its document.
      {35, R"(
CREATE TABLE emr_templates (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  category INTEGER NOT NULL CHECK (category BETWEEN 1 AND 9),
  parent_id INTEGER REFERENCES emr_templates (id),
  template_name TEXT NOT NULL DEFAULT '' CHECK (length(template_name) <= 100),
  template_code TEXT NOT NULL DEFAULT '' CHECK (length(template_code) <= 64),
  template_url TEXT NOT NULL DEFAULT '' CHECK (length(template_url) <= 500),
  doc_html TEXT NOT NULL DEFAULT '' CHECK (length(CAST(doc_html AS BLOB)) <= 4194304),
  sort INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX emr_templates_tree ON emr_templates (category, parent_id, sort, id);
CREATE TABLE emr_documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  patient_id INTEGER NOT NULL REFERENCES patients (id),
  dept_id INTEGER,
  visit_code TEXT NOT NULL CHECK (length(visit_code) BETWEEN 1 AND 64),
  template_id INTEGER NOT NULL,
  template_code TEXT NOT NULL DEFAULT '' CHECK (length(template_code) <= 64),
  template_name TEXT NOT NULL DEFAULT '' CHECK (length(template_name) <= 100),
  template_url TEXT NOT NULL DEFAULT '' CHECK (length(template_url) <= 500),
  doc_name TEXT NOT NULL DEFAULT '' CHECK (length(doc_name) <= 100),
  status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (length(status) <= 16),
  doc_signature TEXT NOT NULL DEFAULT '0' CHECK (doc_signature IN ('0', '1')),
  creator_role TEXT NOT NULL DEFAULT '' CHECK (creator_role IN ('', 'DOCTOR', 'NURSE')),
  author_type TEXT NOT NULL DEFAULT 'FORMAL' CHECK (length(author_type) <= 16),
  author_id INTEGER NOT NULL,
  author_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX emr_documents_visit ON emr_documents (merchant_id, store_id, visit_code, id);
CREATE INDEX emr_documents_stay ON emr_documents (admission_id, doc_signature);
CREATE TABLE emr_htmls (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  emr_id INTEGER NOT NULL UNIQUE REFERENCES emr_documents (id) ON DELETE CASCADE,
  doc_html TEXT NOT NULL CHECK (length(CAST(doc_html AS BLOB)) <= 4194304),
  doc_data TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(doc_data) AND json_type(doc_data) = 'array'),
  saved_by INTEGER NOT NULL,
  saved_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)"},
  };
}

}  // namespace business

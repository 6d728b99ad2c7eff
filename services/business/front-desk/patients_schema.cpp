// The schema steps of the patients area: the patient archives.
#include "front-desk/front_desk.h"

namespace business {

SchemaSteps patientsSchema() {
  return {
      // Patient archives: the columns the search, the checks and the lists read, the free texts
      // in the body; one counter issues the archive numbers. Each search index ends with the
      // creation time, so a prefix scan answers the list order without reading rows.
      {5, R"(
CREATE TABLE patient_serial (
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);
CREATE TABLE patients (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  patient_code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 64),
  gender INTEGER CHECK (gender IN (1, 2)),
  birthday TEXT NOT NULL DEFAULT '' CHECK (birthday = '' OR birthday GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  id_type TEXT NOT NULL DEFAULT '',
  id_card TEXT NOT NULL DEFAULT '' CHECK (length(id_card) IN (0, 15, 18)),
  mobile TEXT NOT NULL DEFAULT '',
  mobile_reversed TEXT NOT NULL DEFAULT '',
  insurance_type TEXT NOT NULL DEFAULT '',
  marital_status INTEGER CHECK (marital_status IN (0, 1, 2)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(body))
);
CREATE INDEX patients_created ON patients (merchant_id, store_id, created_at);
CREATE INDEX patients_name ON patients (merchant_id, store_id, name, created_at);
CREATE INDEX patients_mobile ON patients (merchant_id, store_id, mobile, created_at);
CREATE INDEX patients_mobile_reversed ON patients (merchant_id, store_id, mobile_reversed, created_at);
CREATE INDEX patients_id_card ON patients (merchant_id, store_id, id_card, created_at);
CREATE INDEX patients_code ON patients (merchant_id, store_id, patient_code, created_at);
)"},
      // A certificate other than the resident ID card (a passport, a permit) has a number of its own
      // length: the number is bounded by its field (32 bytes) alone. SQLite changes no CHECK in
      // place, so the table is rebuilt under the same name. Registrations, bills and dispense
      // records point at it: their references are deferred to the commit, by which time every row
      // is back under its own id.
      {24, R"(
PRAGMA defer_foreign_keys = ON;
CREATE TABLE patients_hold AS SELECT * FROM patients;
DROP TABLE patients;
CREATE TABLE patients (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  patient_code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 64),
  gender INTEGER CHECK (gender IN (1, 2)),
  birthday TEXT NOT NULL DEFAULT '' CHECK (birthday = '' OR birthday GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  id_type TEXT NOT NULL DEFAULT '',
  id_card TEXT NOT NULL DEFAULT '' CHECK (length(id_card) <= 32),
  mobile TEXT NOT NULL DEFAULT '',
  mobile_reversed TEXT NOT NULL DEFAULT '',
  insurance_type TEXT NOT NULL DEFAULT '',
  marital_status INTEGER CHECK (marital_status IN (0, 1, 2)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(body))
);
INSERT INTO patients SELECT * FROM patients_hold;
DROP TABLE patients_hold;
CREATE INDEX patients_created ON patients (merchant_id, store_id, created_at);
CREATE INDEX patients_name ON patients (merchant_id, store_id, name, created_at);
CREATE INDEX patients_mobile ON patients (merchant_id, store_id, mobile, created_at);
CREATE INDEX patients_mobile_reversed ON patients (merchant_id, store_id, mobile_reversed, created_at);
CREATE INDEX patients_id_card ON patients (merchant_id, store_id, id_card, created_at);
CREATE INDEX patients_code ON patients (merchant_id, store_id, patient_code, created_at);
-- The newest-first read of a short search tests the searched fields of each archive it passes: an
-- index holding them answers it without reading the rows.
CREATE INDEX patients_searched ON patients (merchant_id, store_id, created_at, id, name, mobile, mobile_reversed,
  id_card, patient_code);
-- How many archives of an institution each search text of one or two characters finds (see
-- patients.cpp); counted at start-up for the archives already kept, then with every save.
CREATE TABLE patient_search_counts (
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  key TEXT NOT NULL,
  n INTEGER NOT NULL CHECK (n >= 0),
  PRIMARY KEY (merchant_id, store_id, key)
) WITHOUT ROWID;
)"},
  };
}

}  // namespace business

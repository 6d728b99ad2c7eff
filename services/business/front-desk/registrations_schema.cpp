// The schema steps of the registrations area: the registrations.
#include "front-desk/front_desk.h"

namespace business {

SchemaSteps registrationsSchema() {
  return {
      // Outpatient registrations. Codes come from serials that only grow (an insured registration
      // keeps the code the insurance was given); the fee is fen. Departments and staff may be removed
      // later, so the rows keep their ids without a foreign key (the saves check them; the lists show a
      // removed one's name empty).
      {8, R"(
CREATE TABLE visit_serials (
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);
CREATE TABLE registrations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE CHECK (length(code) BETWEEN 1 AND 32),
  patient_id INTEGER NOT NULL REFERENCES patients (id),
  department_id INTEGER,
  doctor_id INTEGER NOT NULL,
  clinic_type TEXT NOT NULL CHECK (clinic_type IN ('普通门诊', '急诊', '专家门诊', '免费门诊')),
  registration_fee INTEGER NOT NULL DEFAULT 0 CHECK (registration_fee >= 0),
  appointment_time TEXT NOT NULL DEFAULT '',
  clinic_status TEXT NOT NULL DEFAULT '',
  payment_type TEXT NOT NULL DEFAULT '',
  visit_status INTEGER NOT NULL DEFAULT 1 CHECK (visit_status IN (1, 2)),
  initial_diagnosis TEXT NOT NULL DEFAULT '',
  source INTEGER NOT NULL CHECK (source IN (1, 2, 3)),
  type INTEGER NOT NULL CHECK (type IN (1, 2)),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status IN (0, 1, 2, 3)),
  agent TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(agent)),
  mdtrt_cert_type TEXT NOT NULL DEFAULT '',
  mdtrt_cert_no TEXT NOT NULL DEFAULT '',
  clinic_time TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX registrations_created ON registrations (merchant_id, store_id, created_at);
CREATE INDEX registrations_patient ON registrations (patient_id, created_at);
CREATE INDEX registrations_doctor ON registrations (doctor_id, created_at);
)"},
  };
}

}  // namespace business

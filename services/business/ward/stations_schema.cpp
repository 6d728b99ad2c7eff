// The schema step of the station area: what the ward workstations keep of a stay beside the
// admission office's record.
#include "ward/ward.h"

namespace business {

SchemaSteps stationsSchema() {
  return {
      // The responsible staff of a stay, one entry per change: the chief doctor (主任医师), the
      // attending doctor (主治医师), the primary nurse (责任护士) and the head nurse (管床护士),
      // each an id of the institution's staff with the name it had then; a transfer leaves an entry
      // without anyone. One entry is current.
      //
      // The beds of a stay, one entry per assignment, change or transfer: the department, ward and
      // bed, with the building, floor, room and bed number as they read then. One entry is current.
      //
      // The ward's record of a stay: its nurse level (the text of the nursing order that set it),
      // its settlement state (1 未封账, 2 待结算, 3 已结算; a stay without a row is 1), the
      // insurance's medical category, and the vital signs taken at admission: temperature in
      // tenths of a degree, weight in hundredths of a kilogram, the rest as counted.
      {27, R"(
CREATE TABLE admission_staff (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  dept_id INTEGER,
  chief_doctor_id INTEGER,
  chief_doctor_name TEXT NOT NULL DEFAULT '' CHECK (length(chief_doctor_name) <= 64),
  attending_doctor_id INTEGER,
  attending_doctor_name TEXT NOT NULL DEFAULT '' CHECK (length(attending_doctor_name) <= 64),
  primary_nurse_id INTEGER,
  primary_nurse_name TEXT NOT NULL DEFAULT '' CHECK (length(primary_nurse_name) <= 64),
  head_nurse_id INTEGER,
  head_nurse_name TEXT NOT NULL DEFAULT '' CHECK (length(head_nurse_name) <= 64),
  is_current INTEGER NOT NULL DEFAULT 1 CHECK (is_current IN (0, 1)),
  created_by INTEGER NOT NULL,
  created_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX admission_staff_stay ON admission_staff (admission_id, id);
CREATE UNIQUE INDEX admission_staff_current ON admission_staff (admission_id) WHERE is_current = 1;
CREATE INDEX admission_staff_chief ON admission_staff (chief_doctor_id, admission_id) WHERE is_current = 1;
CREATE TABLE admission_beds (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  dept_id INTEGER,
  ward_id INTEGER REFERENCES wards (id),
  bed_id INTEGER REFERENCES ward_beds (id) ON DELETE SET NULL,
  building TEXT NOT NULL DEFAULT '' CHECK (length(building) <= 64),
  floor TEXT NOT NULL DEFAULT '' CHECK (length(floor) <= 16),
  room_no TEXT NOT NULL DEFAULT '' CHECK (length(room_no) <= 32),
  bed_no TEXT NOT NULL DEFAULT '' CHECK (length(bed_no) <= 16),
  description TEXT NOT NULL DEFAULT '' CHECK (length(description) <= 200),
  is_current INTEGER NOT NULL DEFAULT 1 CHECK (is_current IN (0, 1)),
  created_by INTEGER NOT NULL,
  created_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX admission_beds_stay ON admission_beds (admission_id, id);
CREATE UNIQUE INDEX admission_beds_current ON admission_beds (admission_id) WHERE is_current = 1;
CREATE TABLE admission_care (
  admission_id INTEGER PRIMARY KEY REFERENCES admissions (id),
  nurse_level TEXT NOT NULL DEFAULT '' CHECK (length(nurse_level) <= 64),
  settlement_status INTEGER NOT NULL DEFAULT 1 CHECK (settlement_status IN (1, 2, 3)),
  medical_category TEXT NOT NULL DEFAULT '' CHECK (length(medical_category) <= 16),
  temperature INTEGER CHECK (temperature BETWEEN 0 AND 500),
  pulse INTEGER CHECK (pulse BETWEEN 0 AND 400),
  respiration INTEGER CHECK (respiration BETWEEN 0 AND 200),
  systolic_pressure INTEGER CHECK (systolic_pressure BETWEEN 0 AND 400),
  diastolic_pressure INTEGER CHECK (diastolic_pressure BETWEEN 0 AND 400),
  weight INTEGER CHECK (weight BETWEEN 0 AND 100000),
  updated_at TEXT NOT NULL
) WITHOUT ROWID;
)"},
  };
}

}  // namespace business

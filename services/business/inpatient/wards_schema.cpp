// The schema steps of the ward area: wards, the departments each serves, rooms and beds.
#include "inpatient/inpatient.h"

namespace business {

SchemaSteps wardsSchema() {
  return {
      // A ward of an institution, its floors as the JSON array of their texts; the departments it
      // serves are rows of their own (departments are records of the document table, checked by the
      // saves). A room lies on one of its ward's floors; a bed's number is unique in its room, and a
      // bed is taken (1) while a stay lies in it. How many beds a ward or room has is counted.
      {26, R"(
CREATE TABLE wards (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 64),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (0, 1)),
  building TEXT NOT NULL CHECK (length(building) BETWEEN 1 AND 64),
  floors TEXT NOT NULL CHECK (json_valid(floors) AND json_type(floors) = 'array' AND json_array_length(floors) > 0),
  remark TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX wards_store ON wards (merchant_id, store_id, status, id);
CREATE TABLE ward_departments (
  ward_id INTEGER NOT NULL REFERENCES wards (id) ON DELETE CASCADE,
  dept_id INTEGER NOT NULL,
  PRIMARY KEY (ward_id, dept_id)
) WITHOUT ROWID;
CREATE INDEX ward_departments_dept ON ward_departments (dept_id, ward_id);
CREATE TABLE ward_rooms (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ward_id INTEGER NOT NULL REFERENCES wards (id),
  floor TEXT NOT NULL CHECK (length(floor) BETWEEN 1 AND 16),
  room_no TEXT NOT NULL CHECK (length(room_no) BETWEEN 1 AND 32),
  room_type TEXT NOT NULL CHECK (length(room_type) BETWEEN 1 AND 16),
  remark TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX ward_rooms_ward ON ward_rooms (ward_id, id);
CREATE TABLE ward_beds (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  room_id INTEGER NOT NULL REFERENCES ward_rooms (id),
  bed_no TEXT NOT NULL CHECK (length(bed_no) BETWEEN 1 AND 16),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status IN (0, 1)),
  remark TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (room_id, bed_no)
);
CREATE INDEX ward_beds_room ON ward_beds (room_id, position, id);
)"},
  };
}

}  // namespace business

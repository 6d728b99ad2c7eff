// The schema steps of the outpatient area: the doctor station's visits.
#include "outpatient/outpatient.h"

namespace business {

SchemaSteps outpatientSchema() {
  return {
      // The doctor station's visits. A visit is one per registration; its record is the client's
      // shape (caseContent), its blocks and lines are typed: what a line orders (a batch of a drug, or a
      // service), its count in thousandths of its unit, and its status (1 open; 2 已收费, 3 已退费,
      // 4 已关闭, 0 已退单 once the cashier's calls set them).
      {13, R"(
CREATE TABLE outpatient_visits (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  registration_id INTEGER NOT NULL UNIQUE REFERENCES registrations (id),
  code TEXT NOT NULL UNIQUE CHECK (length(code) BETWEEN 1 AND 32),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (0, 1, 2)),
  clinic_time TEXT NOT NULL,
  doctor_id INTEGER,
  department_id INTEGER,
  case_type INTEGER NOT NULL DEFAULT 1 CHECK (case_type IN (1, 2)),
  visit_status INTEGER NOT NULL DEFAULT 1 CHECK (visit_status IN (1, 2)),
  insurance_type TEXT NOT NULL DEFAULT '',
  insurance_type_name TEXT NOT NULL DEFAULT '',
  case_content TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(case_content) AND json_type(case_content) = 'object'),
  doctor_advice TEXT NOT NULL DEFAULT '',
  submitted_at TEXT,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX outpatient_visits_scope ON outpatient_visits (merchant_id, store_id, clinic_time);
CREATE TABLE visit_blocks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_id INTEGER NOT NULL REFERENCES outpatient_visits (id),
  kind TEXT NOT NULL CHECK (kind IN ('check', 'inspect', 'treat', 'operate', 'other', 'western', 'infusion',
                                     'chinese', 'external')),
  position INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 4),
  pharmacy_id INTEGER,
  sub_type TEXT NOT NULL DEFAULT '',
  sub_type_name TEXT NOT NULL DEFAULT '',
  dose_count INTEGER NOT NULL DEFAULT 1 CHECK (dose_count >= 1),
  extend_content TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(extend_content)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX visit_blocks_visit ON visit_blocks (visit_id, kind, position);
CREATE TABLE visit_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  block_id INTEGER NOT NULL REFERENCES visit_blocks (id),
  position INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 4),
  project_type INTEGER NOT NULL CHECK (project_type IN (1, 2)),
  goods_id INTEGER REFERENCES goods (id),
  inventory_id INTEGER REFERENCES inventory_batch (id),
  service_id INTEGER,
  count INTEGER NOT NULL CHECK (count > 0),
  count_unit TEXT NOT NULL,
  days INTEGER NOT NULL DEFAULT 1 CHECK (days >= 1),
  typed_price INTEGER CHECK (typed_price >= 0),
  group_code TEXT NOT NULL DEFAULT '',
  chs_pay_type TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(body)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((project_type = 1 AND goods_id IS NOT NULL AND inventory_id IS NOT NULL)
      OR (project_type = 2 AND service_id IS NOT NULL))
);
CREATE INDEX visit_lines_block ON visit_lines (block_id, position);
)"},
  };
}

}  // namespace business

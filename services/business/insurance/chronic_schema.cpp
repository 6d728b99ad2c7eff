// The schema steps of the chronic area: the chronic-disease drug service's records.
#include "insurance/insurance.h"

namespace business {

SchemaSteps chronicSchema() {
  return {
      // The chronic-disease drug service: prescriptions of the medical type 14, the sales reported
      // after their settlement and the trace codes of the packages sold.
      {20, R"(
CREATE TABLE chronic_prescriptions (
  id INTEGER PRIMARY KEY,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  rx_no TEXT NOT NULL CHECK (rx_no <> ''),
  person_id TEXT NOT NULL CHECK (person_id <> ''),
  diag_code TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL CHECK (status IN (0, 1)),
  body TEXT NOT NULL CHECK (json_valid(body)),
  updated_at TEXT NOT NULL,
  UNIQUE (store_id, rx_no)
);
CREATE TABLE chronic_sales (
  id INTEGER PRIMARY KEY,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  setl_id TEXT NOT NULL CHECK (setl_id <> ''),
  msgid TEXT NOT NULL DEFAULT '',
  psn_no TEXT NOT NULL DEFAULT '',
  his_id TEXT NOT NULL DEFAULT '',
  line_count INTEGER NOT NULL CHECK (line_count > 0),
  body TEXT NOT NULL CHECK (json_valid(body)),
  created_at TEXT NOT NULL,
  UNIQUE (store_id, setl_id)
);
CREATE TABLE chronic_traces (
  id INTEGER PRIMARY KEY,
  store_id INTEGER NOT NULL,
  trace_code TEXT NOT NULL CHECK (trace_code <> ''),
  msgid TEXT NOT NULL DEFAULT '',
  feedetl_sn INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE (store_id, trace_code)
);
)"},
  };
}

}  // namespace business

// The schema steps of the chs area: the insurance settlements.
#include "insurance/insurance.h"

namespace business {

SchemaSteps chsSchema() {
  return {
      // An insurance settlement keeps the body as the insurance answered it beside its typed columns;
      // its revocation is written onto it.
      {19, R"(
CREATE TABLE chs_settlements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  setl_id TEXT NOT NULL CHECK (length(setl_id) BETWEEN 1 AND 64),
  status INTEGER NOT NULL CHECK (status IN (1, 2)),
  med_type TEXT NOT NULL DEFAULT '',
  psn_no TEXT NOT NULL DEFAULT '',
  mdtrt_id TEXT NOT NULL DEFAULT '',
  chrg_bchno TEXT NOT NULL DEFAULT '',
  medfee_sumamt INTEGER NOT NULL DEFAULT 0 CHECK (medfee_sumamt >= 0),
  fund_pay_sumamt INTEGER NOT NULL DEFAULT 0 CHECK (fund_pay_sumamt >= 0),
  psn_part_amt INTEGER NOT NULL DEFAULT 0 CHECK (psn_part_amt >= 0),
  acct_pay INTEGER NOT NULL DEFAULT 0 CHECK (acct_pay >= 0),
  psn_cash_pay INTEGER NOT NULL DEFAULT 0 CHECK (psn_cash_pay >= 0),
  balc INTEGER NOT NULL DEFAULT 0 CHECK (balc >= 0),
  setl_time TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL CHECK (json_valid(body)),
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  revoke_setl_id TEXT,
  revoke_body TEXT CHECK (revoke_body IS NULL OR json_valid(revoke_body)),
  revoked_by INTEGER,
  revoked_at TEXT,
  UNIQUE (charge_id, setl_id),
  CHECK ((status = 1) = (revoked_at IS NULL))
);
CREATE INDEX chs_settlements_list ON chs_settlements (merchant_id, store_id, created_at);
CREATE UNIQUE INDEX chs_settlements_effective ON chs_settlements (charge_id) WHERE status = 1;
)"},
  };
}

}  // namespace business

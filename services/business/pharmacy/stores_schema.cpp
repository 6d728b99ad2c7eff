// The schema steps of the stores area: the pharmacy and warehouse codes.
#include "pharmacy/pharmacy.h"

namespace business {

SchemaSteps storesSchema() {
  return {
      // The codes of pharmacies and warehouses come from serials that only grow (the seeded stores
      // take 1001 onwards).
      {7, R"(
CREATE TABLE store_code_serials (
  kind TEXT PRIMARY KEY,
  last INTEGER NOT NULL
);
INSERT INTO store_code_serials (kind, last) VALUES ('pharmacy', 1000), ('warehouse', 1000);
)"},
  };
}

}  // namespace business

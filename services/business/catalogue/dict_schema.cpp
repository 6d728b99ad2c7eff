// The schema steps of the dict area: the dictionary items.
#include "catalogue/catalogue.h"

namespace business {

SchemaSteps dictSchema() {
  return {
      // The dictionaries' items.
      {1, R"(
CREATE TABLE dict_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  family TEXT NOT NULL,
  code TEXT NOT NULL,
  value TEXT NOT NULL,
  text TEXT NOT NULL,
  numeric INTEGER NOT NULL
);
CREATE INDEX dict_items_code ON dict_items (family, code, id);
)"},
  };
}

}  // namespace business

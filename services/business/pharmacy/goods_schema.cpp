// The schema steps of the goods area: the drug records.
#include "pharmacy/pharmacy.h"

namespace business {

SchemaSteps goodsSchema() {
  return {
      // Insurance codes matched to goods records, kept apart until goods records live in this store.
      {2, R"(
CREATE TABLE goods_codes (
  merchant_id INTEGER NOT NULL,
  goods_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  chs_name TEXT NOT NULL,
  chs_code TEXT NOT NULL,
  class_ab TEXT NOT NULL,
  base_code TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (merchant_id, goods_id)
);
)"},
      // Drug records get a table of their own (stock batches refer to it), and their insurance match
      // lives on the record: the old match table pointed at records that did not exist.
      // Columns after created_at/updated_at are the unit model the stock ledger counts with, copied
      // from the body on every write: conversions as whole numbers (max_conversion NULL without a
      // big package), prices in ten-thousandths of a yuan (split_price NULL when not set).
      {6, R"(
DROP TABLE goods_codes;
CREATE TABLE goods (
  id INTEGER PRIMARY KEY,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  project_code TEXT NOT NULL UNIQUE,
  project_name TEXT NOT NULL,
  product_name TEXT NOT NULL DEFAULT '',
  pinyin TEXT NOT NULL DEFAULT '',
  barcode TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (0, 1)),
  body TEXT NOT NULL CHECK (json_valid(body)),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  finance_type TEXT NOT NULL DEFAULT '',
  project_type TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  min_unit TEXT NOT NULL DEFAULT '',
  max_unit TEXT NOT NULL DEFAULT '',
  min_conversion INTEGER NOT NULL DEFAULT 1 CHECK (min_conversion > 0),
  max_conversion INTEGER CHECK (max_conversion > 0),
  split INTEGER NOT NULL DEFAULT 0 CHECK (split IN (0, 1)),
  retail_price INTEGER NOT NULL DEFAULT 0 CHECK (retail_price >= 0),
  split_price INTEGER CHECK (split_price >= 0)
);
CREATE INDEX goods_scope ON goods (merchant_id, store_id, id);
CREATE INDEX goods_pinyin ON goods (merchant_id, store_id, pinyin);
CREATE INDEX goods_barcode ON goods (merchant_id, store_id, barcode);
CREATE INDEX goods_code ON goods (merchant_id, store_id, project_code);
CREATE TABLE goods_code_counter (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  last INTEGER NOT NULL
);
)"},
  };
}

}  // namespace business

// The schema steps of the stock area: the warning stock and the current-stock index.
#include "stock/stock.h"

namespace business {

SchemaSteps stockSchema() {
  return {
      // The warning stock of a drug on one side of an institution (pharmacies 1, warehouses 2), as
      // one base quantity of the ledger's scale; and the current-stock pages' index: their order (by
      // drug, the first to expire first) and, with the filtered and summed columns behind it, the
      // count and cost of a page without reading the batch rows.
      {12, R"(
CREATE TABLE stock_warning (
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  updated_by INTEGER,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (store_id, holder_type, goods_id)
);
CREATE INDEX inventory_batch_store_goods ON inventory_batch (store_id, holder_type, goods_id, expiry_date, id,
  holder_id, status, quantity, purchase_price, merchant_id);
)"},
  };
}

}  // namespace business

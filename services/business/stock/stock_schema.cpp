// The schema steps of the stock area: the warning stock and the current-stock index.
#include <string>
#include <utility>

#include "stock/stock.h"

namespace business {

namespace {

// The counter that stock pages keep a keyword's sum against, and a trigger per write of each table
// the sum reads: every insert, update and delete of a batch, a drug record or a trace code raises it.
std::string generationSchema() {
  std::string sql =
      "CREATE TABLE stock_generation (n INTEGER NOT NULL);\nINSERT INTO stock_generation VALUES (0);\n";
  for (const auto& [table, name] :
       {std::pair{"inventory_batch", "batch"}, {"goods", "goods"}, {"inventory_trace_code", "code"}})
    for (const auto& [write, op] :
         {std::pair{"INSERT", "insert"}, {"UPDATE", "update"}, {"DELETE", "delete"}})
      sql += std::string("CREATE TRIGGER stock_generation_") + name + "_" + op + " AFTER " + write + " ON " +
             table + " BEGIN UPDATE stock_generation SET n = n + 1; END;\n";
  return sql;
}

}  // namespace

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
      // The current-stock pages without scanning batches. stock_total keeps, per institution, side,
      // store, batch status and project class, how many batches hold stock and their cost (each
      // batch's purchase price per unit times its stock in units, rounded half up to 1/10000 yuan,
      // as the page sums it), kept by triggers whichever code writes a batch or a record's class or
      // packing. With it the page's count and cost are a few rows whatever the filters; its rows
      // come in page order from the indexes below: by store (the store filter), by project class,
      // and, for a keyword, from the records the code, barcode, initials and name indexes find
      // (upper-case codes and the records whose names are longer than the short-name index holds).
      {24, R"(
CREATE TABLE stock_total (
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL,
  holder_id INTEGER NOT NULL,
  status INTEGER NOT NULL,
  project_type TEXT NOT NULL,
  batches INTEGER NOT NULL,
  cost INTEGER NOT NULL,
  PRIMARY KEY (merchant_id, store_id, holder_type, holder_id, status, project_type)
) WITHOUT ROWID;
CREATE VIEW stock_batch_cost AS SELECT b.id AS batch_id, b.merchant_id, b.store_id, b.holder_type,
  b.holder_id, b.status, g.project_type,
  (b.purchase_price * b.quantity + g.min_conversion * 1000 / 2) / (g.min_conversion * 1000) AS cost
FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.quantity > 0;
INSERT INTO stock_total SELECT merchant_id, store_id, holder_type, holder_id, status, project_type, count(*),
  sum(cost) FROM stock_batch_cost GROUP BY 1, 2, 3, 4, 5, 6;
CREATE TRIGGER stock_total_insert AFTER INSERT ON inventory_batch WHEN new.quantity > 0 BEGIN
  INSERT INTO stock_total SELECT new.merchant_id, new.store_id, new.holder_type, new.holder_id, new.status,
    g.project_type, 1, (new.purchase_price * new.quantity + g.min_conversion * 1000 / 2) / (g.min_conversion * 1000)
  FROM goods g WHERE g.id = new.goods_id
  ON CONFLICT DO UPDATE SET batches = batches + excluded.batches, cost = cost + excluded.cost;
END;
CREATE TRIGGER stock_total_quantity AFTER UPDATE OF quantity, purchase_price ON inventory_batch
WHEN new.merchant_id = old.merchant_id AND new.store_id = old.store_id AND new.holder_type = old.holder_type
  AND new.holder_id = old.holder_id AND new.status = old.status AND new.goods_id = old.goods_id
  AND (old.quantity > 0 OR new.quantity > 0) BEGIN
  INSERT INTO stock_total SELECT new.merchant_id, new.store_id, new.holder_type, new.holder_id, new.status,
    g.project_type, (new.quantity > 0) - (old.quantity > 0),
    CASE WHEN new.quantity > 0 THEN (new.purchase_price * new.quantity + g.min_conversion * 1000 / 2) / (g.min_conversion * 1000) ELSE 0 END -
    CASE WHEN old.quantity > 0 THEN (old.purchase_price * old.quantity + g.min_conversion * 1000 / 2) / (g.min_conversion * 1000) ELSE 0 END
  FROM goods g WHERE g.id = new.goods_id
  ON CONFLICT DO UPDATE SET batches = batches + excluded.batches, cost = cost + excluded.cost;
END;
CREATE TRIGGER stock_total_move AFTER UPDATE OF merchant_id, store_id, holder_type, holder_id, status, goods_id
ON inventory_batch BEGIN
  INSERT INTO stock_total SELECT old.merchant_id, old.store_id, old.holder_type, old.holder_id, old.status,
    g.project_type, -1, -((old.purchase_price * old.quantity + g.min_conversion * 1000 / 2) / (g.min_conversion * 1000))
  FROM goods g WHERE g.id = old.goods_id AND old.quantity > 0
  ON CONFLICT DO UPDATE SET batches = batches + excluded.batches, cost = cost + excluded.cost;
  INSERT INTO stock_total SELECT new.merchant_id, new.store_id, new.holder_type, new.holder_id, new.status,
    g.project_type, 1, (new.purchase_price * new.quantity + g.min_conversion * 1000 / 2) / (g.min_conversion * 1000)
  FROM goods g WHERE g.id = new.goods_id AND new.quantity > 0
  ON CONFLICT DO UPDATE SET batches = batches + excluded.batches, cost = cost + excluded.cost;
END;
CREATE TRIGGER stock_total_delete AFTER DELETE ON inventory_batch WHEN old.quantity > 0 BEGIN
  INSERT INTO stock_total SELECT old.merchant_id, old.store_id, old.holder_type, old.holder_id, old.status,
    g.project_type, -1, -((old.purchase_price * old.quantity + g.min_conversion * 1000 / 2) / (g.min_conversion * 1000))
  FROM goods g WHERE g.id = old.goods_id
  ON CONFLICT DO UPDATE SET batches = batches + excluded.batches, cost = cost + excluded.cost;
END;
CREATE TRIGGER stock_total_goods BEFORE UPDATE OF project_type, min_conversion ON goods
WHEN new.project_type IS NOT old.project_type OR new.min_conversion IS NOT old.min_conversion BEGIN
  INSERT INTO stock_total SELECT merchant_id, store_id, holder_type, holder_id, status, project_type, -count(*),
    -sum(cost) FROM stock_batch_cost WHERE batch_id IN (SELECT id FROM inventory_batch WHERE goods_id = old.id)
  GROUP BY 1, 2, 3, 4, 5, 6
  ON CONFLICT DO UPDATE SET batches = batches + excluded.batches, cost = cost + excluded.cost;
END;
CREATE TRIGGER stock_total_goods_after AFTER UPDATE OF project_type, min_conversion ON goods
WHEN new.project_type IS NOT old.project_type OR new.min_conversion IS NOT old.min_conversion BEGIN
  INSERT INTO stock_total SELECT merchant_id, store_id, holder_type, holder_id, status, project_type, count(*),
    sum(cost) FROM stock_batch_cost WHERE batch_id IN (SELECT id FROM inventory_batch WHERE goods_id = new.id)
  GROUP BY 1, 2, 3, 4, 5, 6
  ON CONFLICT DO UPDATE SET batches = batches + excluded.batches, cost = cost + excluded.cost;
END;
CREATE INDEX inventory_batch_holder_goods ON inventory_batch (store_id, holder_type, holder_id, goods_id,
  expiry_date, id, status, quantity, merchant_id);
CREATE INDEX goods_project_type ON goods (merchant_id, store_id, project_type, id);
CREATE INDEX goods_code_upper ON goods (merchant_id, store_id, upper(project_code));
CREATE INDEX goods_long_name ON goods (merchant_id, store_id) WHERE length(project_name) > 24 OR
  length(product_name) > 24;
)"},
      // One number raised by every write a keyword's count and cost can follow (a batch, a drug
      // record, a trace code), so the pages keep a keyword's sum until it changes.
      {25, generationSchema()},
  };
}

}  // namespace business

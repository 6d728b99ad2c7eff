// The schema steps of the stock area: the warning stock and the current-stock index.
#include <functional>
#include <string>
#include <tuple>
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

// The kept figures of one table keyed by KEY (columns of a batch alias, "new" or "old", and of its
// record "g"), each batch's cost as the page sums it.
std::string keptTriggers(const std::string& table, const std::string& columns,
                         const std::function<std::string(const char*)>& key) {
  auto cost = [](const char* b) {
    return std::string("(") + b + ".purchase_price * " + b + ".quantity + g.min_conversion * 1000 / 2) / " +
           "(g.min_conversion * 1000)";
  };
  const std::string upsert =
      " ON CONFLICT DO UPDATE SET batches = batches + excluded.batches, cost = cost + excluded.cost;\n";
  std::string positions = "1";
  for (std::size_t i = 0, n = 2; i < columns.size(); ++i)
    if (columns[i] == ',') positions += ", " + std::to_string(n++);
  const std::string into = "INSERT INTO " + table + " (" + columns + ", batches, cost) SELECT ";
  std::string sql;
  sql += "CREATE TRIGGER " + table + "_insert AFTER INSERT ON inventory_batch WHEN new.quantity > 0 BEGIN\n" +
         into + key("new") + ", 1, " + cost("new") + " FROM goods g WHERE g.id = new.goods_id" + upsert +
         "END;\n";
  sql += "CREATE TRIGGER " + table +
         "_quantity AFTER UPDATE OF quantity, purchase_price ON inventory_batch\n"
         "WHEN new.merchant_id = old.merchant_id AND new.store_id = old.store_id AND new.holder_type = "
         "old.holder_type AND new.holder_id = old.holder_id AND new.status = old.status AND new.goods_id = "
         "old.goods_id AND (old.quantity > 0 OR new.quantity > 0) BEGIN\n" +
         into + key("new") + ", (new.quantity > 0) - (old.quantity > 0), CASE WHEN new.quantity > 0 THEN " +
         cost("new") + " ELSE 0 END - CASE WHEN old.quantity > 0 THEN " + cost("old") +
         " ELSE 0 END FROM goods g WHERE g.id = new.goods_id" + upsert + "END;\n";
  sql += "CREATE TRIGGER " + table +
         "_move AFTER UPDATE OF merchant_id, store_id, holder_type, holder_id, status, goods_id ON "
         "inventory_batch BEGIN\n" +
         into + key("old") + ", -1, -" + cost("old") +
         " FROM goods g WHERE g.id = old.goods_id AND old.quantity > 0" + upsert + into + key("new") +
         ", 1, " + cost("new") + " FROM goods g WHERE g.id = new.goods_id AND new.quantity > 0" + upsert +
         "END;\n";
  sql += "CREATE TRIGGER " + table + "_delete AFTER DELETE ON inventory_batch WHEN old.quantity > 0 BEGIN\n" +
         into + key("old") + ", -1, -" + cost("old") + " FROM goods g WHERE g.id = old.goods_id" + upsert +
         "END;\n";
  // A record's new class or packing: its batches leave their rows before and join them after.
  for (const auto& [when, sign, rec] : {std::tuple{"BEFORE", "-", "old"}, {"AFTER", "", "new"}}) {
    const std::string first = std::string(when) == "BEFORE" ? "before" : "after";
    sql += "CREATE TRIGGER " + table + "_goods_";
    sql += first + " " + when;
    sql +=
        " UPDATE OF project_type, min_conversion ON goods\n"
        "WHEN new.project_type IS NOT old.project_type OR new.min_conversion IS NOT old.min_conversion "
        "BEGIN\n";
    sql += into + key("b") + ", " + sign + "count(*), " + sign + "sum(" + cost("b");
    sql +=
        std::string(") FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.goods_id = ") + rec;
    sql += ".id AND b.quantity > 0 GROUP BY ";
    sql += positions;
    sql += upsert;
    sql += "END;\n";
  }
  return sql;
}

std::string goodsTotalSchema() {
  std::string sql;
  for (const char* op : {"insert", "update", "delete"})
    for (const char* name : {"batch", "goods", "code"})
      sql += std::string("DROP TRIGGER stock_generation_") + name + "_" + op + ";\n";
  sql += "DROP TABLE stock_generation;\n";
  // Raised by every write of a drug record: the records a keyword names are kept until one.
  sql += "CREATE TABLE goods_generation (n INTEGER NOT NULL);\nINSERT INTO goods_generation VALUES (0);\n";
  for (const auto& [write, op] :
       {std::pair{"INSERT", "insert"}, {"UPDATE", "update"}, {"DELETE", "delete"}}) {
    sql += std::string("CREATE TRIGGER goods_generation_") + op + " AFTER " + write;
    sql += " ON goods BEGIN UPDATE goods_generation SET n = n + 1; END;\n";
  }
  sql += R"(CREATE TABLE stock_goods_total (
  goods_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL,
  holder_id INTEGER NOT NULL,
  status INTEGER NOT NULL,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  batches INTEGER NOT NULL,
  cost INTEGER NOT NULL,
  PRIMARY KEY (goods_id, holder_type, holder_id, status, merchant_id, store_id)
) WITHOUT ROWID;
CREATE TABLE stock_block_total (
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL,
  block INTEGER NOT NULL,
  holder_id INTEGER NOT NULL,
  status INTEGER NOT NULL,
  project_type TEXT NOT NULL,
  batches INTEGER NOT NULL,
  cost INTEGER NOT NULL,
  PRIMARY KEY (merchant_id, store_id, holder_type, block, holder_id, status, project_type)
) WITHOUT ROWID;
INSERT INTO stock_goods_total SELECT b.goods_id, b.holder_type, b.holder_id, b.status, b.merchant_id,
  b.store_id, count(*), sum(c.cost) FROM stock_batch_cost c JOIN inventory_batch b ON b.id = c.batch_id
  GROUP BY 1, 2, 3, 4, 5, 6;
INSERT INTO stock_block_total SELECT b.merchant_id, b.store_id, b.holder_type, b.goods_id >> 8, b.holder_id,
  b.status, c.project_type, count(*), sum(c.cost) FROM stock_batch_cost c JOIN inventory_batch b ON
  b.id = c.batch_id GROUP BY 1, 2, 3, 4, 5, 6, 7;
)";
  sql += keptTriggers("stock_goods_total", "goods_id, holder_type, holder_id, status, merchant_id, store_id",
                      [](const char* b) {
                        const std::string x = b;
                        return x + ".goods_id, " + x + ".holder_type, " + x + ".holder_id, " + x +
                               ".status, " + x + ".merchant_id, " + x + ".store_id";
                      });
  sql += keptTriggers("stock_block_total",
                      "merchant_id, store_id, holder_type, block, holder_id, status, project_type",
                      [](const char* b) {
                        const std::string x = b;
                        return x + ".merchant_id, " + x + ".store_id, " + x + ".holder_type, " + x +
                               ".goods_id >> 8, " + x + ".holder_id, " + x + ".status, g.project_type";
                      });
  // Each change of a record's kept figures in order, so a keyword's kept sums follow the writes by
  // what they touched; the last kChanges are kept.
  sql += R"(CREATE TABLE stock_goods_change (
  seq INTEGER PRIMARY KEY,
  goods_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL,
  holder_id INTEGER NOT NULL,
  status INTEGER NOT NULL,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  batches INTEGER NOT NULL,
  cost INTEGER NOT NULL
);
CREATE TRIGGER stock_goods_change_insert AFTER INSERT ON stock_goods_total BEGIN
  INSERT INTO stock_goods_change (goods_id, holder_type, holder_id, status, merchant_id, store_id, batches, cost)
  VALUES (new.goods_id, new.holder_type, new.holder_id, new.status, new.merchant_id, new.store_id, new.batches,
    new.cost);
END;
CREATE TRIGGER stock_goods_change_update AFTER UPDATE ON stock_goods_total BEGIN
  INSERT INTO stock_goods_change (goods_id, holder_type, holder_id, status, merchant_id, store_id, batches, cost)
  VALUES (new.goods_id, new.holder_type, new.holder_id, new.status, new.merchant_id, new.store_id,
    new.batches - old.batches, new.cost - old.cost);
END;
CREATE TRIGGER stock_goods_change_prune AFTER INSERT ON stock_goods_change BEGIN
  DELETE FROM stock_goods_change WHERE seq <= new.seq - 100000;
END;
)";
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
      // The keyword search's count, cost and deep pages from kept figures instead of answers a write
      // throws away. stock_goods_total keeps, per drug record, side, store and batch status, how
      // many batches hold stock and their cost, as stock_total sums them; a keyword's count and cost
      // are its records' rows, and a page of its batches starts at the record the running count
      // reaches. stock_block_total keeps the same per 256 record ids (goods_id >> 8) and project
      // class, so a page deep in a list without a keyword seeks its first record through a few
      // hundred rows instead of walking every batch before it. Both are kept by triggers in the
      // transaction of whichever write changes a batch or a record's class or packing. The counter
      // the thrown-away answers were kept against goes with its triggers; goods_generation, raised
      // by drug record writes only, says when the records a keyword names must be found again.
      {39, goodsTotalSchema()},
  };
}

}  // namespace business

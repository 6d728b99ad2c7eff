// The business database's schema: the steps of the service's root (the common store's documents,
// the named trees, the stock ledger) and the one ordered list of every area's steps.
#include <algorithm>
#include <stdexcept>

#include "admin/admin.h"
#include "auth/auth.h"
#include "catalogue/catalogue.h"
#include "drg/drg.h"
#include "front-desk/front_desk.h"
#include "inpatient/inpatient.h"
#include "insurance/insurance.h"
#include "orders/orders.h"
#include "outpatient/outpatient.h"
#include "pharmacy/pharmacy.h"
#include "records/records.h"
#include "schema.h"
#include "stock/stock.h"
#include "ward/ward.h"

namespace business {

namespace {

SchemaSteps rootSchema() {
  return {
      // The plain records as JSON documents (the common store's own tables), and the named trees
      // of the store (menu, roles, images, merchant, ...).
      {1, svc::DocStore::schema() + R"(
CREATE TABLE trees (
  name TEXT PRIMARY KEY,
  body TEXT NOT NULL
);
)"},
      // The stock ledger (ledger.cpp alone writes quantity and locked): batches per drug and store,
      // quantities in the drug's smallest unit, prices in ten-thousandths of a yuan; each change is a
      // movement whose sign its kind fixes.
      {7, R"(
CREATE TABLE inventory_batch (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  batch_no TEXT NOT NULL,
  production_date TEXT NOT NULL DEFAULT '',
  expiry_date TEXT NOT NULL DEFAULT '',
  purchase_price INTEGER NOT NULL CHECK (purchase_price >= 0),
  retail_price INTEGER NOT NULL CHECK (retail_price >= 0),
  split_price INTEGER NOT NULL DEFAULT 0 CHECK (split_price >= 0),
  quantity INTEGER NOT NULL DEFAULT 0 CHECK (quantity >= 0),
  locked INTEGER NOT NULL DEFAULT 0 CHECK (locked >= 0 AND locked <= quantity),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (0, 1)),
  supplier_name TEXT NOT NULL DEFAULT '',
  stock_in_code TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX inventory_batch_goods ON inventory_batch (goods_id, holder_type, holder_id, expiry_date);
CREATE INDEX inventory_batch_holder ON inventory_batch (holder_type, holder_id, quantity);
CREATE TABLE inventory_trace_code (
  trace_code TEXT PRIMARY KEY,
  batch_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  num INTEGER NOT NULL CHECK (num >= 0),
  created_at TEXT NOT NULL
);
CREATE INDEX inventory_trace_code_batch ON inventory_trace_code (batch_id);
CREATE TABLE stock_movement (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  batch_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  kind TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  balance INTEGER NOT NULL CHECK (balance >= 0),
  document_type TEXT NOT NULL DEFAULT '',
  document_no TEXT NOT NULL DEFAULT '',
  document_line INTEGER,
  user_id INTEGER,
  created_at TEXT NOT NULL,
  CHECK ((kind IN ('opening', 'acceptance', 'transferIn', 'stocktakeProfit', 'deskSaleReturn',
                   'dispensingReturn') AND quantity > 0)
      OR (kind IN ('transferOut', 'stocktakeLoss', 'purchaseReturn', 'deskSale', 'dispensing') AND quantity < 0))
);
CREATE INDEX stock_movement_batch ON stock_movement (batch_id, id);
CREATE INDEX stock_movement_document ON stock_movement (document_type, document_no);
)"},
      // Stock quantities become thousandths of the smallest unit (ledger::kQuantityScale), so a
      // Chinese-medicine store's decimal grams are kept exactly: every stored count is rescaled.
      // quantity and locked change in one statement, so locked <= quantity holds throughout.
      {9, R"(
UPDATE inventory_batch SET quantity = quantity * 1000, locked = locked * 1000;
UPDATE stock_movement SET quantity = quantity * 1000, balance = balance * 1000;
UPDATE inventory_trace_code SET num = num * 1000;
)"},
  };
}

}  // namespace

std::vector<std::string> migrations() {
  // The areas in the order their steps of one version run: an area's tables come after those they
  // read or refer to (the ledger before the stores, registrations before bills, bills before the
  // dispense records and settlements made of them).
  static constexpr SchemaSteps (*kAreas[])() = {
      rootSchema,       authSchema,       institutionsSchema, rolesSchema,        dictSchema,
      patientsSchema,   goodsSchema,      storesSchema,       inventorySchema,    registrationsSchema,
      outpatientSchema, chargeSchema,     dispenseSchema,     chsSchema,          chronicSchema,
      codetrustSchema,  purchasingSchema, stockSchema,        documentsSchema,    stocktakesSchema,
      openingSchema,    transfersSchema,  cashierSchema,      wardsSchema,        admissionsSchema,
      feeLinesSchema,   stationsSchema,   ordersSchema,       wardPharmacySchema, retailOrdersSchema,
      recordsSchema,    feesSchema,       drgSchema,
  };
  std::vector<std::string> scripts;
  for (auto area : kAreas)
    for (auto& step : area()) {
      if (step.version < 1) throw std::logic_error("schema step without a version");
      if (scripts.size() < static_cast<std::size_t>(step.version))
        scripts.resize(static_cast<std::size_t>(step.version));
      scripts[static_cast<std::size_t>(step.version) - 1] += step.script;
    }
  // A version no area adds to would be recorded as applied without a change: a numbering slip.
  for (std::size_t v = 0; v < scripts.size(); ++v)
    if (scripts[v].empty())
      throw std::logic_error("schema version " + std::to_string(v + 1) + " has no step");
  return scripts;
}

}  // namespace business

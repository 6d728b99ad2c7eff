// The schema steps of the cashier area: the cashiers' settlements.
#include "front-desk/front_desk.h"

namespace business {

SchemaSteps cashierSchema() {
  return {
      // A cashier's settlement closes their open takings: the payments, repayments and refunds they
      // booked and no settlement holds yet (a payment row joins at most one settlement). Each row
      // keeps the amount it counted with (a line refunded whole within the same takings counts with
      // neither its payment nor its refund), and the settlement its summary per settlement type
      // (1 药品零售, 2 划价收费) in fen, as it stood when it was closed.
      {22, R"(
CREATE TABLE cashier_settlements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  cashier_id INTEGER NOT NULL,
  uuid TEXT NOT NULL UNIQUE CHECK (length(uuid) BETWEEN 1 AND 64),
  settled_at TEXT NOT NULL
);
CREATE INDEX cashier_settlements_list ON cashier_settlements (merchant_id, store_id, settled_at);
CREATE TABLE cashier_settlement_payments (
  settlement_id INTEGER NOT NULL REFERENCES cashier_settlements (id),
  payment_id INTEGER NOT NULL UNIQUE REFERENCES charge_payments (id),
  counted_amount INTEGER NOT NULL CHECK (counted_amount >= 0)
);
CREATE INDEX cashier_settlement_payments_settlement ON cashier_settlement_payments (settlement_id);
CREATE TABLE cashier_settlement_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  settlement_id INTEGER NOT NULL REFERENCES cashier_settlements (id),
  account_type INTEGER NOT NULL CHECK (account_type IN (1, 2)),
  account_price INTEGER NOT NULL,
  account_count INTEGER NOT NULL CHECK (account_count >= 0),
  cash INTEGER NOT NULL DEFAULT 0 CHECK (cash >= 0),
  member INTEGER NOT NULL DEFAULT 0 CHECK (member >= 0),
  union_pay INTEGER NOT NULL DEFAULT 0 CHECK (union_pay >= 0),
  we_chat INTEGER NOT NULL DEFAULT 0 CHECK (we_chat >= 0),
  ali_pay INTEGER NOT NULL DEFAULT 0 CHECK (ali_pay >= 0),
  medical INTEGER NOT NULL DEFAULT 0 CHECK (medical >= 0),
  book_keep INTEGER NOT NULL DEFAULT 0 CHECK (book_keep >= 0),
  refund_price INTEGER NOT NULL DEFAULT 0 CHECK (refund_price >= 0),
  discount_price INTEGER NOT NULL DEFAULT 0 CHECK (discount_price >= 0),
  UNIQUE (settlement_id, account_type)
);
CREATE INDEX charge_payments_open ON charge_payments (merchant_id, store_id, cashier_id, id);
)"},
  };
}

}  // namespace business

// The schema steps of the auth area: the users, their institutions and sessions, and the QR confirmations.
#include "auth/auth.h"

namespace business {

SchemaSteps authSchema() {
  return {
      // Users, their institutions and log-in sessions, and the captchas, SMS codes, QR tickets and
      // failure counts of the log-ins.
      {1, R"(
CREATE TABLE users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  username TEXT NOT NULL UNIQUE,
  mobile TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  pwd_reset_time TEXT,
  role TEXT NOT NULL,
  nick_name TEXT NOT NULL DEFAULT '',
  real_name TEXT NOT NULL DEFAULT '',
  his_code TEXT NOT NULL DEFAULT '',
  chs_code TEXT NOT NULL DEFAULT '',
  profile TEXT NOT NULL DEFAULT '{}',
  settings TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE user_stores (
  user_id INTEGER NOT NULL REFERENCES users (id),
  store_id INTEGER NOT NULL,
  dept_id INTEGER,
  PRIMARY KEY (user_id, store_id)
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE captchas (
  uuid TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  issued_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sms_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mobile TEXT NOT NULL,
  purpose TEXT NOT NULL,
  code TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX sms_codes_mobile ON sms_codes (mobile, purpose);
CREATE TABLE qr_tickets (
  uuid TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  user_id INTEGER,
  expires_at INTEGER NOT NULL
);
CREATE TABLE login_failures (
  username TEXT PRIMARY KEY,
  count INTEGER NOT NULL
);
)"},
      // Captchas, QR tickets and failure counts live in the server's memory now; the confirm tool,
      // a separate process, leaves its confirmation here for the running server's poll.
      {3, R"(
DROP TABLE captchas;
DROP TABLE qr_tickets;
DROP TABLE login_failures;
CREATE TABLE qr_confirmations (
  uuid TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  confirmed_at INTEGER NOT NULL
);
)"},
  };
}

}  // namespace business

#include <algorithm>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "areas.h"
#include "common/crypto.h"

namespace business {

namespace {

// The screen whose users may read the institutions' identity card numbers; others get them masked.
const char* const kInstitutionPage = "/sys-m/institution/institution-m";

std::vector<std::string> migrations() {
  return {
      svc::DocStore::schema() + R"(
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
CREATE TABLE dict_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  family TEXT NOT NULL,
  code TEXT NOT NULL,
  value TEXT NOT NULL,
  text TEXT NOT NULL,
  numeric INTEGER NOT NULL
);
CREATE INDEX dict_items_code ON dict_items (family, code, id);
CREATE TABLE trees (
  name TEXT PRIMARY KEY,
  body TEXT NOT NULL
);
)",
      // Insurance codes matched to goods records, kept apart until goods records live in this store.
      R"(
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
)",
      // Captchas, QR tickets and failure counts live in the server's memory now; the confirm tool,
      // a separate process, leaves its confirmation here for the running server's poll.
      R"(
DROP TABLE captchas;
DROP TABLE qr_tickets;
DROP TABLE login_failures;
CREATE TABLE qr_confirmations (
  uuid TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  confirmed_at INTEGER NOT NULL
);
)",
      // Who belongs to an institution or department is the user_stores table alone; the member lists
      // once stored with those records are derived from it on read now.
      R"(
UPDATE docs SET body = json_remove(body, '$.userList', '$.deptMemberNumber')
WHERE kind IN ('store', 'department') AND json_valid(body);
)",
      // Patient archives: the columns the search, the checks and the lists read, the free texts
      // in the body; one counter issues the archive numbers. Each search index ends with the
      // creation time, so a prefix scan answers the list order without reading rows.
      R"(
CREATE TABLE patient_serial (
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);
CREATE TABLE patients (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  patient_code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 64),
  gender INTEGER CHECK (gender IN (1, 2)),
  birthday TEXT NOT NULL DEFAULT '' CHECK (birthday = '' OR birthday GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  id_type TEXT NOT NULL DEFAULT '',
  id_card TEXT NOT NULL DEFAULT '' CHECK (length(id_card) IN (0, 15, 18)),
  mobile TEXT NOT NULL DEFAULT '',
  mobile_reversed TEXT NOT NULL DEFAULT '',
  insurance_type TEXT NOT NULL DEFAULT '',
  marital_status INTEGER CHECK (marital_status IN (0, 1, 2)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(body))
);
CREATE INDEX patients_created ON patients (merchant_id, store_id, created_at);
CREATE INDEX patients_name ON patients (merchant_id, store_id, name, created_at);
CREATE INDEX patients_mobile ON patients (merchant_id, store_id, mobile, created_at);
CREATE INDEX patients_mobile_reversed ON patients (merchant_id, store_id, mobile_reversed, created_at);
CREATE INDEX patients_id_card ON patients (merchant_id, store_id, id_card, created_at);
CREATE INDEX patients_code ON patients (merchant_id, store_id, patient_code, created_at);
)",
      // Drug records get a table of their own (stock batches refer to it), and their insurance match
      // lives on the record: the old match table pointed at records that did not exist.
      // Columns after created_at/updated_at are the unit model the stock ledger counts with, copied
      // from the body on every write: conversions as whole numbers (max_conversion NULL without a
      // big package), prices in ten-thousandths of a yuan (split_price NULL when not set).
      R"(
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
)",
      // The stock ledger (ledger.cpp alone writes quantity and locked): batches per drug and store,
      // quantities in the drug's smallest unit, prices in ten-thousandths of a yuan; each change is a
      // movement whose sign its kind fixes. The codes of pharmacies and warehouses come from serials
      // that only grow (the seeded stores take 1001 onwards). The stock pickers search drug names by
      // any part, kept by triggers whichever code writes a record: a trigram index for three
      // characters or more, and for one or two an index of single characters (the first 24 of each
      // name, spaced, so that a phrase of them is a part of the name).
      R"(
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
CREATE TABLE store_code_serials (
  kind TEXT PRIMARY KEY,
  last INTEGER NOT NULL
);
INSERT INTO store_code_serials (kind, last) VALUES ('pharmacy', 1000), ('warehouse', 1000);
CREATE VIRTUAL TABLE goods_name_search USING fts5(project_name, product_name, tokenize = 'trigram');
INSERT INTO goods_name_search (rowid, project_name, product_name) SELECT id, project_name, product_name FROM goods;
CREATE TRIGGER goods_name_search_insert AFTER INSERT ON goods BEGIN
  INSERT INTO goods_name_search (rowid, project_name, product_name) VALUES (new.id, new.project_name, new.product_name);
END;
CREATE TRIGGER goods_name_search_update AFTER UPDATE OF project_name, product_name ON goods BEGIN
  UPDATE goods_name_search SET project_name = new.project_name, product_name = new.product_name WHERE rowid = new.id;
END;
CREATE TRIGGER goods_name_search_delete AFTER DELETE ON goods BEGIN
  DELETE FROM goods_name_search WHERE rowid = old.id;
END;
CREATE VIEW goods_name_characters AS SELECT id,
  substr(project_name, 1, 1) || ' ' || substr(project_name, 2, 1) || ' ' || substr(project_name, 3, 1) || ' ' || substr(project_name, 4, 1) || ' ' ||
  substr(project_name, 5, 1) || ' ' || substr(project_name, 6, 1) || ' ' || substr(project_name, 7, 1) || ' ' || substr(project_name, 8, 1) || ' ' ||
  substr(project_name, 9, 1) || ' ' || substr(project_name, 10, 1) || ' ' || substr(project_name, 11, 1) || ' ' || substr(project_name, 12, 1) || ' ' ||
  substr(project_name, 13, 1) || ' ' || substr(project_name, 14, 1) || ' ' || substr(project_name, 15, 1) || ' ' || substr(project_name, 16, 1) || ' ' ||
  substr(project_name, 17, 1) || ' ' || substr(project_name, 18, 1) || ' ' || substr(project_name, 19, 1) || ' ' || substr(project_name, 20, 1) || ' ' ||
  substr(project_name, 21, 1) || ' ' || substr(project_name, 22, 1) || ' ' || substr(project_name, 23, 1) || ' ' || substr(project_name, 24, 1) || ' ' || char(57344) || ' ' ||
  substr(product_name, 1, 1) || ' ' || substr(product_name, 2, 1) || ' ' || substr(product_name, 3, 1) || ' ' || substr(product_name, 4, 1) || ' ' ||
  substr(product_name, 5, 1) || ' ' || substr(product_name, 6, 1) || ' ' || substr(product_name, 7, 1) || ' ' || substr(product_name, 8, 1) || ' ' ||
  substr(product_name, 9, 1) || ' ' || substr(product_name, 10, 1) || ' ' || substr(product_name, 11, 1) || ' ' || substr(product_name, 12, 1) || ' ' ||
  substr(product_name, 13, 1) || ' ' || substr(product_name, 14, 1) || ' ' || substr(product_name, 15, 1) || ' ' || substr(product_name, 16, 1) || ' ' ||
  substr(product_name, 17, 1) || ' ' || substr(product_name, 18, 1) || ' ' || substr(product_name, 19, 1) || ' ' || substr(product_name, 20, 1) || ' ' ||
  substr(product_name, 21, 1) || ' ' || substr(product_name, 22, 1) || ' ' || substr(product_name, 23, 1) || ' ' || substr(product_name, 24, 1) AS characters
FROM goods;
CREATE VIRTUAL TABLE goods_name_chars USING fts5(characters, tokenize = 'unicode61');
INSERT INTO goods_name_chars (rowid, characters) SELECT id, characters FROM goods_name_characters;
CREATE TRIGGER goods_name_chars_insert AFTER INSERT ON goods BEGIN
  INSERT INTO goods_name_chars (rowid, characters) SELECT id, characters FROM goods_name_characters WHERE id = new.id;
END;
CREATE TRIGGER goods_name_chars_update AFTER UPDATE OF project_name, product_name ON goods BEGIN
  UPDATE goods_name_chars SET characters = (SELECT characters FROM goods_name_characters WHERE id = new.id)
  WHERE rowid = new.id;
END;
CREATE TRIGGER goods_name_chars_delete AFTER DELETE ON goods BEGIN
  DELETE FROM goods_name_chars WHERE rowid = old.id;
END;
)",
      // Outpatient registrations and the cashier's bills. Codes come from serials that only grow
      // (an insured registration keeps the code the insurance was given); the fee and the bill's
      // amounts are fen. A bill starts 待收费 (1); the charging screens add its lines and payments.
      // Departments and staff may be removed later, so the rows keep their ids without a foreign key
      // (the saves check them; the lists show a removed one's name empty).
      R"(
CREATE TABLE visit_serials (
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);
CREATE TABLE registrations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE CHECK (length(code) BETWEEN 1 AND 32),
  patient_id INTEGER NOT NULL REFERENCES patients (id),
  department_id INTEGER,
  doctor_id INTEGER NOT NULL,
  clinic_type TEXT NOT NULL CHECK (clinic_type IN ('普通门诊', '急诊', '专家门诊', '免费门诊')),
  registration_fee INTEGER NOT NULL DEFAULT 0 CHECK (registration_fee >= 0),
  appointment_time TEXT NOT NULL DEFAULT '',
  clinic_status TEXT NOT NULL DEFAULT '',
  payment_type TEXT NOT NULL DEFAULT '',
  visit_status INTEGER NOT NULL DEFAULT 1 CHECK (visit_status IN (1, 2)),
  initial_diagnosis TEXT NOT NULL DEFAULT '',
  source INTEGER NOT NULL CHECK (source IN (1, 2, 3)),
  type INTEGER NOT NULL CHECK (type IN (1, 2)),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status IN (0, 1, 2, 3)),
  agent TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(agent)),
  mdtrt_cert_type TEXT NOT NULL DEFAULT '',
  mdtrt_cert_no TEXT NOT NULL DEFAULT '',
  clinic_time TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX registrations_created ON registrations (merchant_id, store_id, created_at);
CREATE INDEX registrations_patient ON registrations (patient_id, created_at);
CREATE INDEX registrations_doctor ON registrations (doctor_id, created_at);
CREATE TABLE charges (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE,
  patient_id INTEGER NOT NULL REFERENCES patients (id),
  registration_id INTEGER REFERENCES registrations (id),
  source INTEGER NOT NULL CHECK (source IN (1, 2, 3)),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 8),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  payment_price INTEGER NOT NULL DEFAULT 0 CHECK (payment_price >= 0),
  discount_price INTEGER NOT NULL DEFAULT 0 CHECK (discount_price >= 0),
  refund_price INTEGER NOT NULL DEFAULT 0 CHECK (refund_price >= 0),
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX charges_created ON charges (merchant_id, store_id, created_at);
CREATE INDEX charges_registration ON charges (registration_id);
)",
      // Stock quantities become thousandths of the smallest unit (ledger::kQuantityScale), so a
      // Chinese-medicine store's decimal grams are kept exactly: every stored count is rescaled.
      // quantity and locked change in one statement, so locked <= quantity holds throughout.
      R"(
UPDATE inventory_batch SET quantity = quantity * 1000, locked = locked * 1000;
UPDATE stock_movement SET quantity = quantity * 1000, balance = balance * 1000;
UPDATE inventory_trace_code SET num = num * 1000;
)",
      // The institutions' links to the traceability platform (a token is kept but never answered),
      // and the platform's stand-in: its enterprises, the suppliers' ship bills with one row per
      // drug line and per package code, the codes reported as received, and the failure switch
      // that tests and demos turn on to see a refused report.
      R"(
CREATE TABLE codetrust_config (
  store_id INTEGER PRIMARY KEY,
  merchant_id INTEGER NOT NULL,
  deploy_type INTEGER NOT NULL CHECK (deploy_type IN (1, 2)),
  switch_ip TEXT NOT NULL DEFAULT '',
  switch_token TEXT NOT NULL DEFAULT '',
  ref_ent_id TEXT NOT NULL DEFAULT '',
  enterprise_name TEXT NOT NULL DEFAULT '',
  audit_status TEXT NOT NULL CHECK (audit_status IN ('0', '1', '2')),
  auth_status TEXT NOT NULL DEFAULT '0' CHECK (auth_status IN ('0', '1', '2')),
  audit_remark TEXT NOT NULL DEFAULT '',
  submitted_at TEXT NOT NULL,
  reviewed_at TEXT,
  CHECK ((deploy_type = 1 AND switch_ip <> '' AND switch_token <> '')
      OR (deploy_type = 2 AND ref_ent_id <> '' AND enterprise_name <> ''))
);
CREATE TABLE codetrust_enterprise (
  ref_ent_id TEXT PRIMARY KEY,
  name TEXT NOT NULL CHECK (name <> '')
);
CREATE TABLE codetrust_bill (
  bill_code TEXT PRIMARY KEY,
  from_ref_ent_id TEXT NOT NULL REFERENCES codetrust_enterprise (ref_ent_id),
  store_id INTEGER NOT NULL,
  bill_time TEXT NOT NULL,
  upload_time TEXT NOT NULL
);
CREATE INDEX codetrust_bill_store ON codetrust_bill (store_id, bill_time);
CREATE TABLE codetrust_bill_line (
  bill_code TEXT NOT NULL REFERENCES codetrust_bill (bill_code),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  physic_name TEXT NOT NULL,
  prod_name TEXT NOT NULL DEFAULT '',
  prepn_spec TEXT NOT NULL DEFAULT '',
  package_spec TEXT NOT NULL DEFAULT '',
  product_ent_name TEXT NOT NULL DEFAULT '',
  approval_no TEXT NOT NULL DEFAULT '',
  pkg_unit_desc TEXT NOT NULL DEFAULT '',
  preparations_unit TEXT NOT NULL DEFAULT '',
  prepn_amount INTEGER NOT NULL CHECK (prepn_amount > 0),
  produce_batch_no TEXT NOT NULL,
  produce_date TEXT NOT NULL,
  valid_end_date TEXT NOT NULL,
  PRIMARY KEY (bill_code, line_no)
);
CREATE TABLE codetrust_code (
  trace_code TEXT PRIMARY KEY CHECK (length(trace_code) >= 20),
  bill_code TEXT NOT NULL,
  line_no INTEGER NOT NULL,
  FOREIGN KEY (bill_code, line_no) REFERENCES codetrust_bill_line (bill_code, line_no)
);
CREATE INDEX codetrust_code_line ON codetrust_code (bill_code, line_no);
CREATE TABLE codetrust_report (
  trace_code TEXT PRIMARY KEY,
  store_id INTEGER NOT NULL,
  reported_at TEXT NOT NULL
);
CREATE TABLE codetrust_platform (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  failing INTEGER NOT NULL DEFAULT 0 CHECK (failing IN (0, 1)),
  message TEXT NOT NULL DEFAULT ''
);
INSERT INTO codetrust_platform (id) VALUES (1);
)",
      // Purchase orders, their lines and the trace codes delivered with them. Unit prices are
      // 1/10000 yuan (the goods table's scale), amounts fen, counts thousandths of their unit. A
      // line keeps the drug record's fields as they were when it was written. A trace code is
      // unique among the live ones (未扫码, 已扫码, 已上报入库): a returned package may come back on
      // a later delivery. Payments and returns add their own tables beside these.
      R"(
CREATE TABLE purchase_order (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'CG*' AND length(code) <= 32),
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL DEFAULT '',
  supplier_id INTEGER NOT NULL,
  supplier_name TEXT NOT NULL DEFAULT '',
  contact TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  buyer TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  audit_user_id INTEGER,
  audit_name TEXT NOT NULL DEFAULT '',
  audit_remark TEXT NOT NULL DEFAULT '',
  audit_time TEXT,
  warehousing_status INTEGER NOT NULL DEFAULT 0 CHECK (warehousing_status IN (0, 1, 2)),
  stock_in_user_id INTEGER,
  stock_in_user_name TEXT NOT NULL DEFAULT '',
  stock_in_time TEXT,
  return_status INTEGER NOT NULL DEFAULT 0 CHECK (return_status IN (0, 1)),
  payment_status INTEGER NOT NULL DEFAULT 0 CHECK (payment_status IN (0, 1, 2)),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  payment_price INTEGER NOT NULL DEFAULT 0 CHECK (payment_price >= 0),
  return_price INTEGER NOT NULL DEFAULT 0 CHECK (return_price >= 0),
  bill_code TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (warehousing_status < 2 OR (status = 2 AND stock_in_time IS NOT NULL)),
  CHECK (status NOT IN (2, 3) OR audit_time IS NOT NULL)
);
CREATE INDEX purchase_order_list ON purchase_order (merchant_id, store_id, holder_type, created_at);
CREATE INDEX purchase_order_supplier ON purchase_order (supplier_id, created_at);
CREATE TABLE purchase_order_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES purchase_order (id) ON DELETE CASCADE,
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  project_code TEXT NOT NULL,
  project_name TEXT NOT NULL,
  product_name TEXT NOT NULL DEFAULT '',
  spec TEXT NOT NULL DEFAULT '',
  code_trust_spec TEXT NOT NULL DEFAULT '',
  dosage_form TEXT NOT NULL DEFAULT '',
  approval TEXT NOT NULL DEFAULT '',
  enterprise TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  min_unit TEXT NOT NULL DEFAULT '',
  max_unit TEXT NOT NULL DEFAULT '',
  min_conversion INTEGER NOT NULL DEFAULT 1 CHECK (min_conversion > 0),
  max_conversion INTEGER CHECK (max_conversion > 0),
  split INTEGER NOT NULL DEFAULT 0 CHECK (split IN (0, 1)),
  is_chinese_medicine INTEGER NOT NULL DEFAULT 0 CHECK (is_chinese_medicine IN (0, 1)),
  purchase_unit TEXT NOT NULL CHECK (purchase_unit <> ''),
  num INTEGER NOT NULL CHECK (num > 0),
  purchase_price INTEGER NOT NULL DEFAULT 0 CHECK (purchase_price >= 0),
  retail_price INTEGER NOT NULL DEFAULT 0 CHECK (retail_price >= 0),
  split_price INTEGER NOT NULL DEFAULT 0 CHECK (split_price >= 0),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  batch_no TEXT NOT NULL DEFAULT '',
  start_time TEXT NOT NULL DEFAULT '' CHECK (start_time = '' OR start_time GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  end_time TEXT NOT NULL DEFAULT '' CHECK (end_time = '' OR end_time GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  remark TEXT NOT NULL DEFAULT '',
  bill_code TEXT NOT NULL DEFAULT '',
  check_result INTEGER NOT NULL DEFAULT 1 CHECK (check_result IN (0, 1)),
  stock_in_num INTEGER CHECK (stock_in_num >= 0),
  stock_in_unit TEXT NOT NULL DEFAULT '',
  refunded INTEGER NOT NULL DEFAULT 0 CHECK (refunded >= 0 AND refunded <= coalesce(stock_in_num, 0)),
  UNIQUE (order_id, line_no)
);
CREATE INDEX purchase_order_line_goods ON purchase_order_line (goods_id, batch_no);
CREATE TABLE purchase_trace_code (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES purchase_order (id) ON DELETE CASCADE,
  line_id INTEGER NOT NULL REFERENCES purchase_order_line (id) ON DELETE CASCADE,
  trace_code TEXT NOT NULL CHECK (length(trace_code) BETWEEN 20 AND 64),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  manual INTEGER NOT NULL DEFAULT 0 CHECK (manual IN (0, 1)),
  produce_batch_no TEXT NOT NULL DEFAULT '',
  produce_date TEXT NOT NULL DEFAULT '',
  valid_end_date TEXT NOT NULL DEFAULT '',
  package_spec TEXT NOT NULL DEFAULT '',
  prepn_spec TEXT NOT NULL DEFAULT '',
  physic_name TEXT NOT NULL DEFAULT '',
  prod_name TEXT NOT NULL DEFAULT '',
  product_ent_name TEXT NOT NULL DEFAULT '',
  preparations_unit TEXT NOT NULL DEFAULT '',
  pkg_unit_desc TEXT NOT NULL DEFAULT '',
  code_level INTEGER NOT NULL DEFAULT 1 CHECK (code_level > 0),
  prepn_amount INTEGER NOT NULL DEFAULT 0 CHECK (prepn_amount >= 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX purchase_trace_code_live ON purchase_trace_code (trace_code) WHERE status < 3;
CREATE INDEX purchase_trace_code_line ON purchase_trace_code (line_id, status);
CREATE INDEX purchase_trace_code_order ON purchase_trace_code (order_id, status);
)",
      // The warning stock of a drug on one side of an institution (pharmacies 1, warehouses 2), as
      // one base quantity of the ledger's scale; and the current-stock pages' index: their order (by
      // drug, the first to expire first) and, with the filtered and summed columns behind it, the
      // count and cost of a page without reading the batch rows.
      R"(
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
)",
      // The doctor station's visits and the bills it writes. A visit is one per registration; its
      // record is the client's shape (caseContent), its blocks and lines are typed: what a line
      // orders (a batch of a drug, or a service), its count in thousandths of its unit, and its
      // status (1 open; 2 已收费, 3 已退费, 4 已关闭, 0 已退单 once the cashier's calls set them).
      // A bill's groups (0 services, 1-4 the prescriptions, 5-7 the cashier's desk lines) hold its
      // lines: unit price in 1/10000 yuan, num and refunded num in thousandths of the line's unit,
      // amount and paid price in fen, a status per line, and the batch or service it charges.
      R"(
CREATE TABLE outpatient_visits (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  registration_id INTEGER NOT NULL UNIQUE REFERENCES registrations (id),
  code TEXT NOT NULL UNIQUE CHECK (length(code) BETWEEN 1 AND 32),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (0, 1, 2)),
  clinic_time TEXT NOT NULL,
  doctor_id INTEGER,
  department_id INTEGER,
  case_type INTEGER NOT NULL DEFAULT 1 CHECK (case_type IN (1, 2)),
  visit_status INTEGER NOT NULL DEFAULT 1 CHECK (visit_status IN (1, 2)),
  insurance_type TEXT NOT NULL DEFAULT '',
  insurance_type_name TEXT NOT NULL DEFAULT '',
  case_content TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(case_content) AND json_type(case_content) = 'object'),
  doctor_advice TEXT NOT NULL DEFAULT '',
  submitted_at TEXT,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX outpatient_visits_scope ON outpatient_visits (merchant_id, store_id, clinic_time);
CREATE TABLE visit_blocks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  visit_id INTEGER NOT NULL REFERENCES outpatient_visits (id),
  kind TEXT NOT NULL CHECK (kind IN ('check', 'inspect', 'treat', 'operate', 'other', 'western', 'infusion',
                                     'chinese', 'external')),
  position INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 4),
  pharmacy_id INTEGER,
  sub_type TEXT NOT NULL DEFAULT '',
  sub_type_name TEXT NOT NULL DEFAULT '',
  dose_count INTEGER NOT NULL DEFAULT 1 CHECK (dose_count >= 1),
  extend_content TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(extend_content)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX visit_blocks_visit ON visit_blocks (visit_id, kind, position);
CREATE TABLE visit_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  block_id INTEGER NOT NULL REFERENCES visit_blocks (id),
  position INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 4),
  project_type INTEGER NOT NULL CHECK (project_type IN (1, 2)),
  goods_id INTEGER REFERENCES goods (id),
  inventory_id INTEGER REFERENCES inventory_batch (id),
  service_id INTEGER,
  count INTEGER NOT NULL CHECK (count > 0),
  count_unit TEXT NOT NULL,
  days INTEGER NOT NULL DEFAULT 1 CHECK (days >= 1),
  typed_price INTEGER CHECK (typed_price >= 0),
  group_code TEXT NOT NULL DEFAULT '',
  chs_pay_type TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(body)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((project_type = 1 AND goods_id IS NOT NULL AND inventory_id IS NOT NULL)
      OR (project_type = 2 AND service_id IS NOT NULL))
);
CREATE INDEX visit_lines_block ON visit_lines (block_id, position);
CREATE TABLE charge_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  type INTEGER NOT NULL CHECK (type BETWEEN 0 AND 7),
  visit_block_id INTEGER REFERENCES visit_blocks (id),
  usage_info TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(usage_info)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE UNIQUE INDEX charge_groups_block ON charge_groups (charge_id, visit_block_id);
CREATE UNIQUE INDEX charge_groups_services ON charge_groups (charge_id) WHERE type = 0 AND visit_block_id IS NULL;
CREATE TABLE charge_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  group_id INTEGER NOT NULL REFERENCES charge_groups (id),
  visit_line_id INTEGER UNIQUE REFERENCES visit_lines (id),
  project_type INTEGER NOT NULL CHECK (project_type IN (1, 2)),
  goods_id INTEGER REFERENCES goods (id),
  inventory_id INTEGER REFERENCES inventory_batch (id),
  service_id INTEGER,
  project_name TEXT NOT NULL,
  unit TEXT NOT NULL,
  price INTEGER NOT NULL CHECK (price >= 0),
  num INTEGER NOT NULL CHECK (num > 0),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  group_code TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 8),
  paid_price INTEGER CHECK (paid_price >= 0),
  refund_num INTEGER NOT NULL DEFAULT 0 CHECK (refund_num >= 0 AND refund_num <= num),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((project_type = 1 AND inventory_id IS NOT NULL) OR (project_type = 2 AND service_id IS NOT NULL))
);
CREATE INDEX charge_lines_charge ON charge_lines (charge_id, group_id, id);
)",
      // Stock-in and stock-out documents (documents.cpp writes them, with their movements, in the
      // caller's transaction). type is a code of the RKFS (in) or CKFS (out) dictionary; totals are
      // fen, unit prices 1/10000 yuan, quantities the ledger's base quantity. Lines keep the drug
      // record's texts as they were when the document was written. Document numbers: a serial per
      // type and day that only grows, and every number issued (an editor's number is claimed by
      // the save that uses it, so a second save of it is refused; unused numbers are gaps).
      R"(
CREATE TABLE stock_document (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  direction TEXT NOT NULL CHECK (direction IN ('in', 'out')),
  code TEXT NOT NULL UNIQUE,
  type TEXT NOT NULL,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL DEFAULT '',
  supplier_id INTEGER,
  supplier_name TEXT NOT NULL DEFAULT '',
  link_code TEXT NOT NULL DEFAULT '',
  invoice_no TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  user_id INTEGER,
  user_name TEXT NOT NULL DEFAULT '',
  purchase_total INTEGER NOT NULL DEFAULT 0 CHECK (purchase_total >= 0),
  retail_total INTEGER NOT NULL DEFAULT 0 CHECK (retail_total >= 0),
  line_count INTEGER NOT NULL DEFAULT 0 CHECK (line_count >= 0),
  created_at TEXT NOT NULL,
  audited_at TEXT NOT NULL
);
CREATE INDEX stock_document_list ON stock_document (merchant_id, store_id, direction, holder_type, created_at);
CREATE INDEX stock_document_link ON stock_document (link_code);
CREATE TABLE stock_document_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document_id INTEGER NOT NULL REFERENCES stock_document (id),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  batch_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  source_id INTEGER,
  unit TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  purchase_price INTEGER NOT NULL CHECK (purchase_price >= 0),
  retail_price INTEGER NOT NULL CHECK (retail_price >= 0),
  split_price INTEGER NOT NULL DEFAULT 0 CHECK (split_price >= 0),
  purchase_total INTEGER NOT NULL CHECK (purchase_total >= 0),
  retail_total INTEGER NOT NULL CHECK (retail_total >= 0),
  batch_no TEXT NOT NULL DEFAULT '',
  production_date TEXT NOT NULL DEFAULT '',
  expiry_date TEXT NOT NULL DEFAULT '',
  project_code TEXT NOT NULL DEFAULT '',
  project_name TEXT NOT NULL DEFAULT '',
  project_type TEXT NOT NULL DEFAULT '',
  spec TEXT NOT NULL DEFAULT '',
  approval TEXT NOT NULL DEFAULT '',
  enterprise TEXT NOT NULL DEFAULT '',
  UNIQUE (document_id, line_no)
);
CREATE INDEX stock_document_line_batch ON stock_document_line (batch_id);
CREATE TABLE document_serial (
  type TEXT NOT NULL,
  day TEXT NOT NULL,
  last INTEGER NOT NULL CHECK (last > 0),
  PRIMARY KEY (type, day)
);
CREATE TABLE document_number (
  number TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  merchant_id INTEGER NOT NULL,
  issued_at TEXT NOT NULL,
  used_at TEXT
);
)",
      // Payments of accepted purchase orders, in fen, each under its own "FK" number; an order's
      // payment_price is the sum of its rows, written in the same transaction. An order has at most
      // one return ("TH"): a later return of the order extends it with lines of its own, each
      // save writing its own stock-out document.
      R"(
CREATE TABLE purchase_payment (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES purchase_order (id),
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'FK*' AND length(code) <= 32),
  amount INTEGER NOT NULL CHECK (amount > 0),
  payment_type TEXT NOT NULL CHECK (payment_type IN ('1', '2', '3', '4', '5')),
  bank_name TEXT NOT NULL DEFAULT '',
  bank_card_number TEXT NOT NULL DEFAULT '',
  payee TEXT NOT NULL CHECK (payee <> ''),
  remark TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX purchase_payment_order ON purchase_payment (order_id, id);
CREATE TABLE purchase_return (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL UNIQUE REFERENCES purchase_order (id),
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'TH*' AND length(code) <= 32),
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  return_time TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '',
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  link_code TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX purchase_return_list ON purchase_return (merchant_id, store_id, holder_type, return_time);
CREATE TABLE purchase_return_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  return_id INTEGER NOT NULL REFERENCES purchase_return (id),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  source_id INTEGER NOT NULL REFERENCES purchase_order_line (id),
  return_num INTEGER NOT NULL CHECK (return_num > 0),
  return_price INTEGER NOT NULL CHECK (return_price >= 0),
  remark TEXT NOT NULL DEFAULT '',
  stock_out_code TEXT NOT NULL,
  UNIQUE (return_id, line_no)
);
CREATE TABLE purchase_return_code (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  return_line_id INTEGER NOT NULL REFERENCES purchase_return_line (id),
  trace_code TEXT NOT NULL
);
CREATE INDEX purchase_return_code_line ON purchase_return_code (return_line_id);
)",
      // Stocktaking sheets ("PD") of one pharmacy or warehouse and their lines, one per counted
      // batch. A line's counts are thousandths of maxUnit, unit and minUnit as typed (null: left
      // empty), counted their sum as the ledger's base quantity. book_quantity and purchase_price
      // are the batch's at the submit (the book the count is held against); link_type (1 盘盈,
      // 2 盘亏) and link_code name the stock-in or stock-out document the passing audit wrote.
      R"(
CREATE TABLE stocktake (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'PD*' AND length(code) <= 32),
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  remark TEXT NOT NULL DEFAULT '',
  submitted_at TEXT,
  audit_user_id INTEGER,
  audit_name TEXT NOT NULL DEFAULT '',
  audit_remark TEXT NOT NULL DEFAULT '',
  audit_time TEXT,
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (status NOT IN (1, 2) OR submitted_at IS NOT NULL),
  CHECK (status NOT IN (2, 3) OR audit_time IS NOT NULL)
);
CREATE INDEX stocktake_list ON stocktake (merchant_id, store_id, holder_type, created_at);
CREATE TABLE stocktake_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  stocktake_id INTEGER NOT NULL REFERENCES stocktake (id) ON DELETE CASCADE,
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  batch_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  max_num INTEGER CHECK (max_num >= 0),
  num INTEGER CHECK (num >= 0),
  min_num INTEGER CHECK (min_num >= 0),
  counted INTEGER NOT NULL CHECK (counted >= 0),
  book_quantity INTEGER CHECK (book_quantity >= 0),
  purchase_price INTEGER CHECK (purchase_price >= 0),
  remark TEXT NOT NULL DEFAULT '',
  trace_codes TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(trace_codes) AND json_type(trace_codes) = 'array'),
  link_type INTEGER CHECK (link_type IN (1, 2)),
  link_code TEXT NOT NULL DEFAULT '',
  CHECK (max_num IS NOT NULL OR num IS NOT NULL OR min_num IS NOT NULL),
  UNIQUE (stocktake_id, line_no),
  UNIQUE (stocktake_id, batch_id)
);
CREATE INDEX stocktake_line_batch ON stocktake_line (batch_id);
)",
      // Opening stock sheets ("QC") of one pharmacy or warehouse, their lines and the packages'
      // trace codes. A line keeps the drug record's texts and units as they were when it was
      // written; its counts are thousandths of maxUnit, count_unit (the record's unit, or the
      // warehouse's chosen one) and minUnit, quantity their sum as the ledger's base quantity; unit
      // prices 1/10000 yuan per count_unit (retail and split per the record's unit and minUnit),
      // amounts fen. A code's num is what its package holds in minimum units; a code is on a sheet
      // once. link_code names the stock-in document the approval wrote.
      R"(
CREATE TABLE opening_sheet (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'QC*' AND length(code) <= 32),
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  holder_type INTEGER NOT NULL CHECK (holder_type IN (1, 2)),
  holder_id INTEGER NOT NULL,
  holder_name TEXT NOT NULL DEFAULT '',
  supplier_id INTEGER,
  supplier_name TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  audit_user_id INTEGER,
  audit_name TEXT NOT NULL DEFAULT '',
  audit_remark TEXT NOT NULL DEFAULT '',
  audit_time TEXT,
  link_code TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_by_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (status NOT IN (2, 3) OR audit_time IS NOT NULL),
  CHECK (status <> 2 OR link_code <> '')
);
CREATE INDEX opening_sheet_list ON opening_sheet (merchant_id, store_id, holder_type, created_at);
CREATE TABLE opening_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sheet_id INTEGER NOT NULL REFERENCES opening_sheet (id),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  project_code TEXT NOT NULL DEFAULT '',
  project_name TEXT NOT NULL DEFAULT '',
  product_name TEXT NOT NULL DEFAULT '',
  spec TEXT NOT NULL DEFAULT '',
  code_trust_spec TEXT NOT NULL DEFAULT '',
  dosage_form TEXT NOT NULL DEFAULT '',
  approval TEXT NOT NULL DEFAULT '',
  enterprise TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  min_unit TEXT NOT NULL DEFAULT '',
  max_unit TEXT NOT NULL DEFAULT '',
  min_conversion INTEGER NOT NULL DEFAULT 1 CHECK (min_conversion > 0),
  max_conversion INTEGER NOT NULL DEFAULT 1 CHECK (max_conversion > 0),
  split INTEGER NOT NULL DEFAULT 0 CHECK (split IN (0, 1)),
  is_chinese_medicine INTEGER NOT NULL DEFAULT 0 CHECK (is_chinese_medicine IN (0, 1)),
  count_unit TEXT NOT NULL CHECK (count_unit <> ''),
  max_num INTEGER NOT NULL DEFAULT 0 CHECK (max_num >= 0),
  num INTEGER NOT NULL DEFAULT 0 CHECK (num >= 0),
  min_num INTEGER NOT NULL DEFAULT 0 CHECK (min_num >= 0),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  purchase_price INTEGER NOT NULL CHECK (purchase_price >= 0),
  retail_price INTEGER NOT NULL CHECK (retail_price >= 0),
  split_price INTEGER NOT NULL DEFAULT 0 CHECK (split_price >= 0),
  total_price INTEGER NOT NULL CHECK (total_price >= 0),
  batch_no TEXT NOT NULL DEFAULT '',
  start_time TEXT NOT NULL DEFAULT '',
  end_time TEXT NOT NULL DEFAULT '',
  UNIQUE (sheet_id, line_no)
);
CREATE TABLE opening_trace_code (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sheet_id INTEGER NOT NULL REFERENCES opening_sheet (id),
  line_id INTEGER NOT NULL REFERENCES opening_line (id),
  trace_code TEXT NOT NULL CHECK (length(trace_code) BETWEEN 20 AND 64),
  num INTEGER NOT NULL CHECK (num >= 0),
  manual INTEGER NOT NULL DEFAULT 0 CHECK (manual IN (0, 1)),
  created_at TEXT NOT NULL,
  produce_batch_no TEXT NOT NULL DEFAULT '',
  produce_date TEXT NOT NULL DEFAULT '',
  valid_end_date TEXT NOT NULL DEFAULT '',
  package_spec TEXT NOT NULL DEFAULT '',
  prepn_spec TEXT NOT NULL DEFAULT '',
  code_level TEXT NOT NULL DEFAULT '',
  physic_name TEXT NOT NULL DEFAULT '',
  product_ent_name TEXT NOT NULL DEFAULT '',
  prod_name TEXT NOT NULL DEFAULT '',
  prepn_amount TEXT NOT NULL DEFAULT '',
  preparations_unit TEXT NOT NULL DEFAULT '',
  pkg_unit_desc TEXT NOT NULL DEFAULT '',
  least_prepn_amount TEXT NOT NULL DEFAULT '',
  least_pkg_amount TEXT NOT NULL DEFAULT '',
  pkg_amount TEXT NOT NULL DEFAULT '',
  approval_no TEXT NOT NULL DEFAULT '',
  prepn_type_desc TEXT NOT NULL DEFAULT '',
  physic_type_name TEXT NOT NULL DEFAULT '',
  UNIQUE (sheet_id, trace_code)
);
CREATE INDEX opening_trace_code_line ON opening_trace_code (line_id);
)",
      // Transfer orders (transfers.cpp) between the stores of a merchant's institutions: mode 1 raised
      // by the receiving institution, 2 by the sending one; status 0 待提交, 1 待确认, 2 待入库,
      // 3 已完成, 4 已驳回, 5 已撤销. A line is one batch of the sending store with its counts in
      // thousandths of maxUnit, unit and minUnit, its base quantity, the part locked on the batch
      // while a sent mode-2 order waits, its price (1/10000 yuan) and amount (fen), and the batch it
      // opened on the receiving side; its packages' codes travel with it, with what each held.
      R"(
CREATE TABLE transfer_order (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE CHECK (code GLOB 'DB*' AND length(code) <= 32),
  mode INTEGER NOT NULL CHECK (mode IN (1, 2)),
  type INTEGER NOT NULL CHECK (type IN (1, 2)),
  out_store_id INTEGER NOT NULL,
  out_store_name TEXT NOT NULL DEFAULT '',
  out_holder_id INTEGER NOT NULL,
  out_holder_name TEXT NOT NULL DEFAULT '',
  in_store_id INTEGER NOT NULL,
  in_store_name TEXT NOT NULL DEFAULT '',
  in_holder_type INTEGER NOT NULL CHECK (in_holder_type IN (1, 2)),
  in_holder_id INTEGER NOT NULL,
  in_holder_name TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 5),
  apply_store_id INTEGER NOT NULL CHECK (apply_store_id IN (out_store_id, in_store_id)),
  apply_user_id INTEGER NOT NULL,
  apply_name TEXT NOT NULL DEFAULT '',
  apply_time TEXT NOT NULL,
  shipped INTEGER NOT NULL DEFAULT 0 CHECK (shipped IN (0, 1)),
  link_out_code TEXT NOT NULL DEFAULT '',
  link_in_code TEXT NOT NULL DEFAULT '',
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (out_store_id <> in_store_id OR type <> in_holder_type OR out_holder_id <> in_holder_id)
);
CREATE INDEX transfer_order_out ON transfer_order (merchant_id, out_store_id, type, id);
CREATE INDEX transfer_order_in ON transfer_order (merchant_id, in_store_id, type, id);
CREATE TABLE transfer_line (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES transfer_order (id),
  line_no INTEGER NOT NULL CHECK (line_no > 0),
  batch_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  max_num INTEGER NOT NULL DEFAULT 0 CHECK (max_num >= 0),
  num INTEGER NOT NULL DEFAULT 0 CHECK (num >= 0),
  min_num INTEGER NOT NULL DEFAULT 0 CHECK (min_num >= 0),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  locked INTEGER NOT NULL DEFAULT 0 CHECK (locked IN (0, quantity)),
  purchase_price INTEGER NOT NULL CHECK (purchase_price >= 0),
  total_price INTEGER NOT NULL CHECK (total_price >= 0),
  remark TEXT NOT NULL DEFAULT '',
  in_batch_id INTEGER REFERENCES inventory_batch (id),
  UNIQUE (order_id, line_no),
  UNIQUE (order_id, batch_id)
);
CREATE TABLE transfer_trace_code (
  line_id INTEGER NOT NULL REFERENCES transfer_line (id),
  trace_code TEXT NOT NULL CHECK (length(trace_code) BETWEEN 20 AND 64),
  num INTEGER CHECK (num >= 0),
  PRIMARY KEY (line_id, trace_code)
);
)",
      // The cashier's checkout. Bills are rebuilt with their lines so that a desk sale without a
      // visit (source 3) holds no patient, and they gain the checkout: discount in tenths of 折
      // (10-100, null for none), payment type (1 现金, 2 记账, 3 银联, 4 微信, 5 支付宝, 6 医保), payment
      // time and the amount still due of a bill charged to account (fen). The copies reference one
      // another under their new names and the renames carry those references over, so the copy
      // passes the foreign keys without switching them off. Payments, repayments and refunds are
      // rows of their own under the cashier who took them (the takings read them); a line's paid
      // price is its share of what the bill was paid, in fen, so the shares sum to the payment.
      // Trace codes are collected per charge line, once per bill; status 1 once reported to the
      // insurance. A paid bill's drug groups become one dispense record for the pharmacy, its
      // lines counting the whole quantity in thousandths of the line's unit and as the ledger's
      // base quantity. An insurance settlement keeps the body as the insurance answered it beside
      // its typed columns; its revocation is written onto it.
      R"(
CREATE TABLE charges_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  code TEXT NOT NULL UNIQUE,
  patient_id INTEGER REFERENCES patients (id),
  registration_id INTEGER REFERENCES registrations (id),
  source INTEGER NOT NULL CHECK (source IN (1, 2, 3)),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 8),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0),
  payment_price INTEGER NOT NULL DEFAULT 0 CHECK (payment_price >= 0),
  discount INTEGER CHECK (discount BETWEEN 10 AND 100),
  discount_price INTEGER NOT NULL DEFAULT 0 CHECK (discount_price >= 0),
  refund_price INTEGER NOT NULL DEFAULT 0 CHECK (refund_price >= 0),
  repayment_price INTEGER NOT NULL DEFAULT 0 CHECK (repayment_price >= 0),
  payment_type INTEGER CHECK (payment_type BETWEEN 1 AND 6),
  payment_time TEXT,
  paid_by INTEGER,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (source = 3 OR patient_id IS NOT NULL)
);
INSERT INTO charges_next (id, merchant_id, store_id, code, patient_id, registration_id, source, status,
  total_price, payment_price, discount_price, refund_price, created_by, created_at, updated_at)
  SELECT id, merchant_id, store_id, code, patient_id, registration_id, source, status, total_price,
  payment_price, discount_price, refund_price, created_by, created_at, updated_at FROM charges;
CREATE TABLE charge_groups_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges_next (id),
  type INTEGER NOT NULL CHECK (type BETWEEN 0 AND 7),
  visit_block_id INTEGER REFERENCES visit_blocks (id),
  usage_info TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(usage_info)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
INSERT INTO charge_groups_next SELECT id, charge_id, type, visit_block_id, usage_info, created_at, updated_at
  FROM charge_groups;
CREATE TABLE charge_lines_next (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges_next (id),
  group_id INTEGER NOT NULL REFERENCES charge_groups_next (id),
  visit_line_id INTEGER UNIQUE REFERENCES visit_lines (id),
  project_type INTEGER NOT NULL CHECK (project_type IN (1, 2)),
  goods_id INTEGER REFERENCES goods (id),
  inventory_id INTEGER REFERENCES inventory_batch (id),
  service_id INTEGER,
  project_name TEXT NOT NULL,
  unit TEXT NOT NULL,
  price INTEGER NOT NULL CHECK (price >= 0),
  num INTEGER NOT NULL CHECK (num > 0),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  group_code TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 1 CHECK (status BETWEEN 0 AND 8),
  paid_price INTEGER CHECK (paid_price >= 0),
  refund_num INTEGER NOT NULL DEFAULT 0 CHECK (refund_num >= 0 AND refund_num <= num),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((project_type = 1 AND inventory_id IS NOT NULL) OR (project_type = 2 AND service_id IS NOT NULL))
);
INSERT INTO charge_lines_next SELECT id, charge_id, group_id, visit_line_id, project_type, goods_id,
  inventory_id, service_id, project_name, unit, price, num, amount, group_code, remark, status, paid_price,
  refund_num, created_at, updated_at FROM charge_lines;
DROP TABLE charge_lines;
DROP TABLE charge_groups;
DROP TABLE charges;
ALTER TABLE charges_next RENAME TO charges;
ALTER TABLE charge_groups_next RENAME TO charge_groups;
ALTER TABLE charge_lines_next RENAME TO charge_lines;
CREATE INDEX charges_created ON charges (merchant_id, store_id, created_at);
CREATE INDEX charges_registration ON charges (registration_id);
CREATE UNIQUE INDEX charge_groups_block ON charge_groups (charge_id, visit_block_id);
CREATE UNIQUE INDEX charge_groups_services ON charge_groups (charge_id) WHERE type = 0 AND visit_block_id IS NULL;
CREATE UNIQUE INDEX charge_groups_desk ON charge_groups (charge_id, type) WHERE type BETWEEN 5 AND 7;
CREATE INDEX charge_lines_charge ON charge_lines (charge_id, group_id, id);
CREATE TABLE charge_payments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  kind TEXT NOT NULL CHECK (kind IN ('payment', 'repayment', 'refund')),
  payment_type INTEGER NOT NULL CHECK (payment_type BETWEEN 1 AND 6),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  cashier_id INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX charge_payments_charge ON charge_payments (charge_id, id);
CREATE INDEX charge_payments_takings ON charge_payments (merchant_id, store_id, cashier_id, created_at);
CREATE TABLE charge_refund_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  payment_id INTEGER NOT NULL REFERENCES charge_payments (id),
  line_id INTEGER NOT NULL REFERENCES charge_lines (id),
  num INTEGER NOT NULL CHECK (num > 0),
  amount INTEGER NOT NULL CHECK (amount >= 0)
);
CREATE INDEX charge_refund_lines_payment ON charge_refund_lines (payment_id);
CREATE TABLE charge_trace_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  charge_id INTEGER NOT NULL REFERENCES charges (id),
  line_id INTEGER NOT NULL REFERENCES charge_lines (id),
  trace_code TEXT NOT NULL CHECK (length(trace_code) BETWEEN 1 AND 64),
  split_flag INTEGER NOT NULL DEFAULT 0 CHECK (split_flag IN (0, 1)),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status IN (0, 1)),
  return_flag INTEGER NOT NULL DEFAULT 0 CHECK (return_flag IN (0, 1)),
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  reported_at TEXT,
  UNIQUE (charge_id, trace_code)
);
CREATE INDEX charge_trace_codes_line ON charge_trace_codes (line_id, id);
CREATE TABLE dispense_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  charge_id INTEGER NOT NULL UNIQUE REFERENCES charges (id),
  registration_id INTEGER REFERENCES registrations (id),
  patient_id INTEGER REFERENCES patients (id),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (1, 2, 3, 4)),
  audit_status INTEGER NOT NULL DEFAULT 0 CHECK (audit_status IN (0, 1)),
  deploy_status INTEGER NOT NULL DEFAULT 0 CHECK (deploy_status IN (0, 1)),
  doctor_advice TEXT NOT NULL DEFAULT '',
  dispensed_by INTEGER,
  dispensed_at TEXT,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX dispense_records_list ON dispense_records (merchant_id, store_id, status, created_at);
CREATE TABLE dispense_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  record_id INTEGER NOT NULL REFERENCES dispense_records (id),
  charge_group_id INTEGER NOT NULL UNIQUE REFERENCES charge_groups (id),
  type INTEGER NOT NULL CHECK (type BETWEEN 0 AND 7),
  usage_info TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(usage_info)),
  total_price INTEGER NOT NULL DEFAULT 0 CHECK (total_price >= 0)
);
CREATE INDEX dispense_groups_record ON dispense_groups (record_id, id);
CREATE TABLE dispense_lines (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  record_id INTEGER NOT NULL REFERENCES dispense_records (id),
  group_id INTEGER NOT NULL REFERENCES dispense_groups (id),
  charge_line_id INTEGER NOT NULL UNIQUE REFERENCES charge_lines (id),
  goods_id INTEGER NOT NULL REFERENCES goods (id),
  inventory_id INTEGER NOT NULL REFERENCES inventory_batch (id),
  project_name TEXT NOT NULL,
  unit TEXT NOT NULL,
  price INTEGER NOT NULL CHECK (price >= 0),
  num INTEGER NOT NULL CHECK (num > 0),
  base_quantity INTEGER NOT NULL CHECK (base_quantity > 0),
  total_price INTEGER NOT NULL CHECK (total_price >= 0),
  status INTEGER NOT NULL DEFAULT 1 CHECK (status IN (0, 1, 2, 3, 8)),
  return_num INTEGER NOT NULL DEFAULT 0 CHECK (return_num >= 0 AND return_num <= num),
  remark TEXT NOT NULL DEFAULT '',
  dispensed_at TEXT
);
CREATE INDEX dispense_lines_record ON dispense_lines (record_id, group_id, id);
CREATE TABLE dispense_operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  record_id INTEGER NOT NULL REFERENCES dispense_records (id),
  user_id INTEGER NOT NULL,
  operation_type INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE INDEX dispense_operations_record ON dispense_operations (record_id, id);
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
)",
      // The chronic-disease drug service: prescriptions of the medical type 14, the sales reported
      // after their settlement and the trace codes of the packages sold.
      R"(
CREATE TABLE chronic_prescriptions (
  id INTEGER PRIMARY KEY,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  rx_no TEXT NOT NULL CHECK (rx_no <> ''),
  person_id TEXT NOT NULL CHECK (person_id <> ''),
  diag_code TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL CHECK (status IN (0, 1)),
  body TEXT NOT NULL CHECK (json_valid(body)),
  updated_at TEXT NOT NULL,
  UNIQUE (store_id, rx_no)
);
CREATE TABLE chronic_sales (
  id INTEGER PRIMARY KEY,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  setl_id TEXT NOT NULL CHECK (setl_id <> ''),
  msgid TEXT NOT NULL DEFAULT '',
  psn_no TEXT NOT NULL DEFAULT '',
  his_id TEXT NOT NULL DEFAULT '',
  line_count INTEGER NOT NULL CHECK (line_count > 0),
  body TEXT NOT NULL CHECK (json_valid(body)),
  created_at TEXT NOT NULL,
  UNIQUE (store_id, setl_id)
);
CREATE TABLE chronic_traces (
  id INTEGER PRIMARY KEY,
  store_id INTEGER NOT NULL,
  trace_code TEXT NOT NULL CHECK (trace_code <> ''),
  msgid TEXT NOT NULL DEFAULT '',
  feedetl_sn INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE (store_id, trace_code)
);
)",
      // The pharmacy's dispensing: one detail row per line dispensed (status 1) or returned (0 待退药
      // until the return is audited, then 2), in thousandths of the line's unit, its base quantity
      // and its amount in fen, with the codes of a return. A return reaches the cashier on its charge
      // line (status 8) with the count the pharmacy took back, which the refund then gives back.
      R"(
CREATE TABLE dispense_details (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  record_id INTEGER NOT NULL REFERENCES dispense_records (id),
  line_id INTEGER NOT NULL REFERENCES dispense_lines (id),
  status INTEGER NOT NULL CHECK (status IN (0, 1, 2)),
  num INTEGER NOT NULL CHECK (num > 0),
  base_quantity INTEGER NOT NULL CHECK (base_quantity >= 0),
  amount INTEGER NOT NULL CHECK (amount >= 0),
  trace_codes TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(trace_codes)),
  audit_status INTEGER NOT NULL DEFAULT 0 CHECK (audit_status IN (0, 1)),
  audited_by INTEGER,
  audited_at TEXT,
  user_id INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX dispense_details_list ON dispense_details (merchant_id, store_id, created_at);
CREATE INDEX dispense_details_line ON dispense_details (line_id, id);
ALTER TABLE charge_lines ADD COLUMN drug_return_num INTEGER NOT NULL DEFAULT 0 CHECK (drug_return_num >= 0);
)",
      // A cashier's settlement closes their open takings: the payments, repayments and refunds they
      // booked and no settlement holds yet (a payment row joins at most one settlement). Each row
      // keeps the amount it counted with (a line refunded whole within the same takings counts with
      // neither its payment nor its refund), and the settlement its summary per settlement type
      // (1 药品零售, 2 划价收费) in fen, as it stood when it was closed.
      R"(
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
)",
  };
}

}  // namespace

bool Identity::hasStore(std::int64_t id) const {
  for (auto s : storeIds)
    if (s == id) return true;
  return false;
}

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string textOf(const Json& doc, const char* name) {
  if (!doc.is_object()) return "";
  auto it = doc.find(name);
  return it == doc.end() ? "" : svc::asText(*it);
}

std::string maskedText(const std::string& s) {
  constexpr std::size_t kKept = 4;
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (s.empty()) return s;
  if (!ascii || s.size() <= 2 * kKept) return std::string(ascii ? s.size() : 4, '*');
  return s.substr(0, kKept) + std::string(s.size() - 2 * kKept, '*') + s.substr(s.size() - kKept);
}

bool contains(const Json& doc, const char* field, const std::string& needle) {
  if (!doc.contains(field)) return false;
  return svc::asText(doc[field]).find(needle) != std::string::npos;
}

Response pageOf(const Json& rows, const svc::Paging& p) {
  Json list = Json::array();
  auto total = static_cast<std::int64_t>(rows.size());
  for (std::int64_t i = p.offset(); i < total && i < p.offset() + p.pageSize; ++i) list.push_back(rows[i]);
  return svc::ok(Json{{"list", list}, {"total", total}});
}

std::optional<std::int64_t> idOf(const Json& body, const char* name) {
  if (!body.contains(name)) return std::nullopt;
  return svc::asInt(body[name]);
}

std::vector<std::int64_t> idList(const Json& v) {
  std::vector<std::int64_t> out;
  if (!v.is_array()) return out;
  for (const auto& x : v)
    if (auto id = svc::asInt(x)) out.push_back(*id);
  return out;
}

std::optional<std::int64_t> queryId(const Request& req, const char* name) {
  return svc::asInt(Json(req.queryValue(name)));
}

std::optional<std::vector<std::int64_t>> askedStores(const Request& req, const Identity& who) {
  std::string asked = req.queryValue("merchantStoreId");
  if (asked.empty()) return who.storeIds;
  auto id = svc::asInt(Json(asked));
  if (!id || !who.hasStore(*id)) return std::nullopt;
  return std::vector<std::int64_t>{*id};
}

bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<std::int64_t> pathId(const Request& req, const char* name) {
  auto it = req.params.find(name);
  if (it == req.params.end() || !allDigits(it->second) || it->second.size() > 18) return std::nullopt;
  return std::stoll(it->second);
}

bool isMobile(const std::string& s) {
  if (s.size() != 11 || s[0] != '1') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

App::App(Config config)
    : config_(std::move(config)),
      store_((config_.dataDir / "business.db").string(), migrations()),
      docs_(store_),
      fileKey_(svc::randomHex(32)) {}

void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Access access,
           AreaHandler handler) {
  if (access == Access::Open)
    throw std::logic_error("an open route takes no identity: " + method + " " + path);
  r.add(method, path, [&app, access, handler](Request& req) -> Response {
    auto who = app.identify(req);
    if (auto* err = std::get_if<Response>(&who)) return *err;
    const Identity& id = std::get<Identity>(who);
    if (access == Access::Admin && !id.admin()) return svc::fail(403, "仅管理员可操作");
    return handler(app, req, id);
  });
}

void route(svc::Router& r, App& app, const std::string& method, const std::string& path, Access access,
           OpenAreaHandler handler) {
  if (access != Access::Open)
    throw std::logic_error("a guarded route needs an identity: " + method + " " + path);
  r.add(method, path, [&app, handler](Request& req) { return handler(app, req); });
}

void App::routes(svc::Router& router) {
  for (const char* name : {"grants", "catalogue"}) {
    std::ifstream in(config_.seedDir / (std::string(name) + ".json"));
    Json j = in ? Json::parse(in, nullptr, false) : Json();
    if (!j.is_object())
      throw std::runtime_error(std::string("seed file ") + name + ".json is missing or not valid JSON");
    fixed_[name] = std::move(j);
  }
  router.add("GET", "/health", [](Request&) { return svc::ok(Json{{"status", "up"}}); });
  static constexpr void (*kAreas[])(App&, svc::Router&) = {
      authRoutes,       rolesRoutes,         organisationRoutes, institutionsRoutes, departmentsRoutes,
      staffRoutes,      partnersRoutes,      servicesRoutes,     catalogueRoutes,    dictRoutes,
      filesRoutes,      goodsRoutes,         storesRoutes,       inventoryRoutes,    patientsRoutes,
      chsRoutes,        registrationsRoutes, chargeRoutes,       outpatientRoutes,   documentsRoutes,
      purchasingRoutes, codetrustRoutes,     stockRoutes,        dispenseRoutes,     openingRoutes,
      transfersRoutes,  stocktakesRoutes,    chronicRoutes,      cashierRoutes,
  };
  for (auto area : kAreas) area(*this, router);
}

const Json& App::fixed(const std::string& name) const {
  static const Json empty = Json::object();
  auto it = fixed_.find(name);
  return it == fixed_.end() ? empty : it->second;
}

Json App::tree(const std::string& name, Json fallback) {
  auto q = store_.db().query("SELECT body FROM trees WHERE name = ?", {name});
  if (!q.next()) return fallback;
  Json j = Json::parse(q.text(0), nullptr, false);
  return j.is_discarded() || j.type() != fallback.type() ? fallback : j;
}

std::vector<std::int64_t> App::userStores(std::int64_t userId) {
  std::vector<std::int64_t> out;
  auto q =
      store_.db().query("SELECT store_id FROM user_stores WHERE user_id = ? ORDER BY store_id", {userId});
  while (q.next()) out.push_back(q.integer(0));
  return out;
}

std::variant<Identity, Response> App::identify(const Request& req) {
  const Response expired = svc::fail(401, "登录已过期，请重新登录");
  std::string auth = req.header("authorization");
  const std::string prefix = "Bearer ";
  if (auth.size() <= prefix.size() || auth.compare(0, prefix.size(), prefix) != 0) return expired;
  std::string token = auth.substr(prefix.size());
  Identity who;
  {
    // One statement for the session, the user and the institutions: this runs on every call.
    auto q = store_.db().query(
        "SELECT u.id, u.merchant_id, u.role, "
        "(SELECT group_concat(store_id) FROM (SELECT store_id FROM user_stores WHERE user_id = u.id "
        "ORDER BY store_id)) FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.token_hash = ? AND s.expires_at > ?",
        {svc::sha256Hex(token), nowSeconds()});
    if (!q.next()) return expired;
    who.userId = q.integer(0);
    who.merchantId = q.integer(1);
    who.role = q.text(2);
    std::string stores = q.text(3);
    for (std::size_t pos = 0; pos < stores.size();) {
      std::size_t comma = stores.find(',', pos);
      if (comma == std::string::npos) comma = stores.size();
      who.storeIds.push_back(std::stoll(stores.substr(pos, comma - pos)));
      pos = comma + 1;
    }
  }
  std::string storeHeader = req.header("store-id");
  if (!storeHeader.empty()) {
    auto id = svc::asInt(Json(storeHeader));
    if (!id || !who.hasStore(*id)) return svc::fail(403, "无权访问该机构");
    who.storeId = *id;
  } else if (!who.storeIds.empty()) {
    who.storeId = who.storeIds.front();
  }
  return who;
}

std::string App::issueToken(std::int64_t userId) {
  std::string token = svc::randomHex(32);
  store_.write([&](svc::Db& db) {
    db.run("DELETE FROM sessions WHERE expires_at <= ?", {nowSeconds()});
    db.run("INSERT INTO sessions (token_hash, user_id, expires_at) VALUES (?, ?, ?)",
           {svc::sha256Hex(token), userId, nowSeconds() + config_.tokenTtlSeconds});
  });
  return token;
}

Json App::storeList(const Identity& who) {
  const bool idCards = mayOpen(who, kInstitutionPage);
  Json out = Json::array();
  for (auto id : who.storeIds) {
    auto s = docs_.get("store", who.merchantScope(), id);
    if (!s) continue;
    if (!idCards && s->contains("idCard")) (*s)["idCard"] = maskedText(textOf(*s, "idCard"));
    // The payment and invoice secrets serve the server's own calls; no screen reads them.
    for (const char* secret :
         {"alipayPrivateKey", "wechatAppSecret", "wechatApiKey", "invoicePassword", "oneCodeSecret"})
      s->erase(secret);
    out.push_back(std::move(*s));
  }
  signFileLinks(*this, out);
  return out;
}

Json App::loginUser(std::int64_t userId, const std::string& token) {
  auto q = store_.db().query(
      "SELECT merchant_id, username, mobile, pwd_reset_time, nick_name, real_name, his_code, chs_code, "
      "profile, role "
      "FROM users WHERE id = ?",
      {userId});
  if (!q.next()) return nullptr;
  std::int64_t merchantId = q.integer(0);
  Json profile = Json::parse(q.text(8), nullptr, false);
  if (!profile.is_object()) profile = Json::object();
  // The caller as a later request's token names them, for what the answer may show.
  Identity who;
  who.userId = userId;
  who.merchantId = merchantId;
  who.role = q.text(9);
  who.storeIds = userStores(userId);

  Json deptMap = Json::object();
  std::int64_t firstDept = 0;
  std::string firstDeptName;
  {
    auto d = store_.db().query(
        "SELECT store_id, dept_id FROM user_stores WHERE user_id = ? ORDER BY store_id", {userId});
    while (d.next()) {
      if (d.isNull(1)) continue;
      auto dept = docs_.get("department", {merchantId, d.integer(0)}, d.integer(1));
      if (!dept) continue;
      std::string name = textOf(*dept, "departmentName");
      deptMap[std::to_string(d.integer(0))] = name;
      if (!firstDept) {
        firstDept = d.integer(1);
        firstDeptName = name;
      }
    }
  }
  Json info = {
      {"id", userId},
      {"userId", userId},
      {"userName", profile.contains("userName") ? textOf(profile, "userName") : q.text(5)},
      {"mobile", q.text(2)},
      {"chsCode", q.text(7)},
      {"deptId", firstDept ? Json(firstDept) : Json(nullptr)},
      {"departmentName", firstDeptName},
      {"deptName", firstDeptName},
      {"merchantDeptName", firstDeptName},
      {"jobName", textOf(profile, "jobName")},
      {"postName", textOf(profile, "jobName")},
      {"jobTitle", textOf(profile, "jobTitle")},
      {"storeDeptMap", deptMap},
  };
  return Json{
      {"token", token},
      {"tokenName", "Authorization"},
      {"tokenPrefix", "Bearer"},
      {"userId", userId},
      {"merchantId", merchantId},
      {"userName", q.text(1)},
      {"nickName", q.text(4)},
      {"realName", q.text(5)},
      {"mobile", q.text(2)},
      {"pwdResetTime", q.isNull(3) ? Json(nullptr) : Json(q.text(3))},
      {"hisCode", q.text(6)},
      {"chsCode", q.text(7)},
      {"storeList", storeList(who)},
      {"userInfo", info},
  };
}

}  // namespace business

// The schema steps of the admission area: the stays in hospital, their deposit records and the
// statistics the admission list shows beside its rows.
#include "inpatient/inpatient.h"

namespace business {

namespace {

// admission_generation follows only what decides which stays a filter holds and their order (the
// columns the list tests or sorts by, and an archive's name); a stay's deposit and used sums are
// logged in admission_money_change instead, one row a change, so the kept statistics move by what
// a deposit or a fee line touched. The last 100,000 changes are kept.
constexpr const char* kMoneyChanges = R"sql(
DROP TRIGGER admission_generation_update;
CREATE TRIGGER admission_generation_update AFTER UPDATE ON admissions
WHEN OLD.merchant_id IS NOT NEW.merchant_id OR OLD.store_id IS NOT NEW.store_id
  OR OLD.inpatient_no IS NOT NEW.inpatient_no OR OLD.patient_id IS NOT NEW.patient_id
  OR OLD.gender IS NOT NEW.gender OR OLD.dept_id IS NOT NEW.dept_id OR OLD.ward_id IS NOT NEW.ward_id
  OR OLD.payment_type IS NOT NEW.payment_type OR OLD.admission_date IS NOT NEW.admission_date
  OR OLD.discharge_date IS NOT NEW.discharge_date OR OLD.inpatient_status IS NOT NEW.inpatient_status
BEGIN UPDATE admission_generation SET n = n + 1; END;
CREATE TABLE admission_money_change (
  seq INTEGER PRIMARY KEY,
  admission_id INTEGER NOT NULL,
  prepay_fen INTEGER NOT NULL,
  used_fen INTEGER NOT NULL
);
CREATE TRIGGER admission_money_change AFTER UPDATE OF prepay_fen, used_fen ON admissions
WHEN OLD.prepay_fen IS NOT NEW.prepay_fen OR OLD.used_fen IS NOT NEW.used_fen
BEGIN
  INSERT INTO admission_money_change (admission_id, prepay_fen, used_fen)
  VALUES (NEW.id, NEW.prepay_fen - OLD.prepay_fen, NEW.used_fen - OLD.used_fen);
END;
CREATE TRIGGER admission_money_change_prune AFTER INSERT ON admission_money_change
BEGIN DELETE FROM admission_money_change WHERE seq <= NEW.seq - 100000; END;
)sql";

}  // namespace

SchemaSteps admissionsSchema() {
  return {
      // A stay in hospital (0 待确认, 1 在院, 2 出院) of a patient of the institution, in a ward
      // serving its department; the inpatient number is issued once, by the first save, from a
      // serial that only grows. A patient has at most one stay in hospital at a time. bed_status is
      // the ward's text code ("1" 待分床 ... "4" 已结床). The free texts of the dialog (contact,
      // birth place, the patient's copies it may edit) stay in the body.
      //
      // Deposit records are appended only, in fen: a receipt (0) above zero, a refund (1) below.
      // prepay_fen and used_fen are the sums of the stay's records and of its booked fee lines,
      // kept by triggers in the writing transaction, so the list's statistics read them per group
      // (admission_totals, kept alike) instead of summing every record of every stay; the account
      // itself is summed from the records on every read. gender is the patient's, kept with the
      // archive, for the same statistics.
      {26, R"(
CREATE TABLE admissions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  inpatient_no TEXT UNIQUE CHECK (inpatient_no IS NULL OR length(inpatient_no) BETWEEN 1 AND 32),
  patient_id INTEGER NOT NULL REFERENCES patients (id),
  gender INTEGER CHECK (gender IN (1, 2)),
  dept_id INTEGER NOT NULL,
  ward_id INTEGER REFERENCES wards (id),
  bed_id INTEGER REFERENCES ward_beds (id) ON DELETE SET NULL,
  payment_type TEXT NOT NULL CHECK (length(payment_type) BETWEEN 1 AND 16),
  admission_date TEXT NOT NULL CHECK (admission_date GLOB
    '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
  discharge_date TEXT CHECK (discharge_date IS NULL OR discharge_date GLOB
    '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
  admission_status TEXT NOT NULL CHECK (length(admission_status) BETWEEN 1 AND 16),
  admission_type TEXT NOT NULL CHECK (length(admission_type) BETWEEN 1 AND 16),
  outpatient_dept_id INTEGER,
  outpatient_doctor_id INTEGER,
  inpatient_status INTEGER NOT NULL CHECK (inpatient_status IN (0, 1, 2)),
  in_status TEXT NOT NULL DEFAULT '0' CHECK (length(in_status) <= 4),
  bed_status TEXT NOT NULL DEFAULT '1' CHECK (bed_status IN ('1', '2', '3', '4')),
  infectious_flag INTEGER NOT NULL DEFAULT 0 CHECK (infectious_flag IN (0, 1)),
  print_carry INTEGER NOT NULL DEFAULT 0 CHECK (print_carry IN (0, 1)),
  diagnosis_type TEXT NOT NULL DEFAULT '1' CHECK (diagnosis_type IN ('1', '2', '3')),
  related_diag_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(related_diag_json)
    AND json_type(related_diag_json) = 'array'),
  prepay_fen INTEGER NOT NULL DEFAULT 0,
  used_fen INTEGER NOT NULL DEFAULT 0,
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(body)),
  CHECK (inpatient_status = 0 OR inpatient_no IS NOT NULL),
  CHECK (inpatient_status = 2 OR discharge_date IS NULL)
);
CREATE INDEX admissions_date ON admissions (merchant_id, store_id, admission_date, id);
CREATE INDEX admissions_patient ON admissions (patient_id, inpatient_status);
CREATE INDEX admissions_ward ON admissions (ward_id, inpatient_status);
CREATE UNIQUE INDEX admissions_one_stay ON admissions (patient_id) WHERE inpatient_status = 1;
CREATE TABLE prepay_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  amount INTEGER NOT NULL,
  change_type INTEGER NOT NULL CHECK (change_type IN (0, 1)),
  pay_type TEXT NOT NULL DEFAULT '' CHECK (length(pay_type) <= 16),
  print_receipt INTEGER NOT NULL DEFAULT 0 CHECK (print_receipt IN (0, 1)),
  user_id INTEGER NOT NULL,
  user_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  CHECK ((change_type = 0 AND amount > 0) OR (change_type = 1 AND amount < 0))
);
CREATE INDEX prepay_records_admission ON prepay_records (admission_id, id);
CREATE TRIGGER prepay_records_kept BEFORE UPDATE ON prepay_records
BEGIN SELECT RAISE(ABORT, 'deposit records are never changed'); END;
CREATE TRIGGER prepay_records_kept_delete BEFORE DELETE ON prepay_records
BEGIN SELECT RAISE(ABORT, 'deposit records are never deleted'); END;
CREATE TRIGGER prepay_records_sum AFTER INSERT ON prepay_records
BEGIN UPDATE admissions SET prepay_fen = prepay_fen + NEW.amount WHERE id = NEW.admission_id; END;
CREATE TRIGGER admissions_gender AFTER UPDATE OF gender ON patients
BEGIN UPDATE admissions SET gender = NEW.gender WHERE patient_id = NEW.id AND gender IS NOT NEW.gender; END;
CREATE TABLE admission_totals (
  merchant_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  dept_id INTEGER NOT NULL,
  ward_id INTEGER NOT NULL,
  inpatient_status INTEGER NOT NULL,
  payment_type TEXT NOT NULL,
  gender INTEGER NOT NULL,
  n INTEGER NOT NULL,
  prepay_fen INTEGER NOT NULL,
  used_fen INTEGER NOT NULL,
  PRIMARY KEY (merchant_id, store_id, dept_id, ward_id, inpatient_status, payment_type, gender)
) WITHOUT ROWID;
CREATE TRIGGER admission_totals_insert AFTER INSERT ON admissions
BEGIN
  INSERT INTO admission_totals VALUES (NEW.merchant_id, NEW.store_id, NEW.dept_id, coalesce(NEW.ward_id, 0),
    NEW.inpatient_status, NEW.payment_type, coalesce(NEW.gender, 0), 1, NEW.prepay_fen, NEW.used_fen)
  ON CONFLICT DO UPDATE SET n = n + 1, prepay_fen = prepay_fen + excluded.prepay_fen,
    used_fen = used_fen + excluded.used_fen;
END;
CREATE TRIGGER admission_totals_delete AFTER DELETE ON admissions
BEGIN
  UPDATE admission_totals SET n = n - 1, prepay_fen = prepay_fen - OLD.prepay_fen, used_fen = used_fen - OLD.used_fen
  WHERE merchant_id = OLD.merchant_id AND store_id = OLD.store_id AND dept_id = OLD.dept_id
    AND ward_id = coalesce(OLD.ward_id, 0) AND inpatient_status = OLD.inpatient_status
    AND payment_type = OLD.payment_type AND gender = coalesce(OLD.gender, 0);
END;
CREATE TRIGGER admission_totals_update AFTER UPDATE OF dept_id, ward_id, inpatient_status, payment_type, gender,
  prepay_fen, used_fen ON admissions
BEGIN
  UPDATE admission_totals SET n = n - 1, prepay_fen = prepay_fen - OLD.prepay_fen, used_fen = used_fen - OLD.used_fen
  WHERE merchant_id = OLD.merchant_id AND store_id = OLD.store_id AND dept_id = OLD.dept_id
    AND ward_id = coalesce(OLD.ward_id, 0) AND inpatient_status = OLD.inpatient_status
    AND payment_type = OLD.payment_type AND gender = coalesce(OLD.gender, 0);
  INSERT INTO admission_totals VALUES (NEW.merchant_id, NEW.store_id, NEW.dept_id, coalesce(NEW.ward_id, 0),
    NEW.inpatient_status, NEW.payment_type, coalesce(NEW.gender, 0), 1, NEW.prepay_fen, NEW.used_fen)
  ON CONFLICT DO UPDATE SET n = n + 1, prepay_fen = prepay_fen + excluded.prepay_fen,
    used_fen = used_fen + excluded.used_fen;
END;
)"},
      // The list's indexes answer its filters without reading a stay's row: the date order carries
      // every column the filters, the statistics and a keyword's number or archive test read, so a
      // page's ids and a date range's statistics come from the index alone; a status has its own
      // date order (most stays are discharged: the few in hospital are not walked past them); the
      // number's order answers a number typed as a prefix with its statistics. admission_generation
      // is raised by every write of a stay (deposits and fee lines write their stay's kept sums) and
      // of an archive's name: the list keeps a keyword's or a date range's statistics against it.
      {27, R"(
CREATE TABLE admission_generation (n INTEGER NOT NULL);
INSERT INTO admission_generation VALUES (0);
CREATE TRIGGER admission_generation_insert AFTER INSERT ON admissions
BEGIN UPDATE admission_generation SET n = n + 1; END;
CREATE TRIGGER admission_generation_update AFTER UPDATE ON admissions
BEGIN UPDATE admission_generation SET n = n + 1; END;
CREATE TRIGGER admission_generation_delete AFTER DELETE ON admissions
BEGIN UPDATE admission_generation SET n = n + 1; END;
CREATE TRIGGER admission_generation_name AFTER UPDATE OF name ON patients
BEGIN UPDATE admission_generation SET n = n + 1; END;
DROP INDEX admissions_date;
CREATE INDEX admissions_date ON admissions (merchant_id, store_id, admission_date, id, inpatient_status, dept_id,
  ward_id, payment_type, gender, prepay_fen, used_fen, patient_id, inpatient_no);
CREATE INDEX admissions_status ON admissions (merchant_id, store_id, inpatient_status, admission_date, id, dept_id,
  ward_id, payment_type);
CREATE INDEX admissions_number ON admissions (merchant_id, store_id, inpatient_no, inpatient_status, dept_id, ward_id,
  payment_type, admission_date, gender, prepay_fen, used_fen);
)"},
      // A deposit or a fee line no longer throws the list's kept statistics away: see kMoneyChanges.
      {40, kMoneyChanges},
  };
}

}  // namespace business

// The schema step of the order area: the medical orders of the stays.
#include "orders/orders.h"

namespace business {

// The area's migration steps are data, one ordered list, not logic to cut into steps.
// NOLINTNEXTLINE(readability-function-size)
SchemaSteps ordersSchema() {
  return {
      // One medical order of a stay: its type (1 药品, 2 耗材, 3 服务, 4 医嘱), mode (1 长期, 2 临时)
      // and classification (a value of dictionary YZFL, or none), the item it orders (a drug or
      // consumable by its pharmacy batch and drug record, a service of the institution's catalogue,
      // nothing for a free text), the item's names, spec and classes as they were when ordered, the
      // usage as the text of a bounded JSON object, its group and skin test, and its state (0 待提交
      // ... 7 已停止). The count is in thousandths of the counted unit and the unit price in
      // ten-thousandths of a yuan, priced by the server from the batch or the catalogue; a free text
      // orders nothing and counts nothing, and only a drug the patient brings (自备药品) may count 0.
      // order_source is 1 when a doctor wrote it, 2 otherwise; the creator is the logged-in user.
      // A stay's orders are read in the order they were written (a thousand for a long stay), the
      // pharmacy's and the nurses' queues by state.
      {27, R"(
CREATE TABLE medical_orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  order_no TEXT NOT NULL UNIQUE CHECK (length(order_no) BETWEEN 1 AND 32),
  order_type INTEGER NOT NULL CHECK (order_type IN (1, 2, 3, 4)),
  order_mode INTEGER NOT NULL CHECK (order_mode IN (1, 2)),
  order_sub_type TEXT NOT NULL DEFAULT '' CHECK (length(order_sub_type) <= 16),
  inventory_id INTEGER REFERENCES inventory_batch (id),
  goods_id INTEGER REFERENCES goods (id),
  service_id INTEGER,
  pharmacy_id INTEGER,
  executive_dept_id INTEGER,
  order_name TEXT NOT NULL CHECK (length(order_name) BETWEEN 1 AND 500),
  spec TEXT NOT NULL DEFAULT '' CHECK (length(spec) <= 200),
  finance_type TEXT NOT NULL DEFAULT '' CHECK (length(finance_type) <= 64),
  finance_type_name TEXT NOT NULL DEFAULT '' CHECK (length(finance_type_name) <= 64),
  project_type TEXT NOT NULL DEFAULT '' CHECK (length(project_type) <= 64),
  project_type_name TEXT NOT NULL DEFAULT '' CHECK (length(project_type_name) <= 64),
  administration TEXT NOT NULL DEFAULT '{}' CHECK (length(administration) <= 4096
    AND json_valid(administration) AND json_type(administration) = 'object'),
  approach TEXT NOT NULL DEFAULT '' CHECK (length(approach) <= 64),
  group_no INTEGER,
  skin INTEGER NOT NULL DEFAULT 0 CHECK (skin IN (0, 1)),
  skin_result INTEGER CHECK (skin_result IN (1, 2)),
  entrust TEXT NOT NULL DEFAULT '' CHECK (length(entrust) <= 500),
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 7),
  count INTEGER NOT NULL CHECK (count >= 0),
  count_unit TEXT NOT NULL DEFAULT '' CHECK (length(count_unit) <= 32),
  unit_price INTEGER NOT NULL CHECK (unit_price >= 0),
  order_source INTEGER NOT NULL CHECK (order_source IN (1, 2)),
  start_time TEXT,
  stop_time TEXT,
  submit_by INTEGER,
  submit_name TEXT NOT NULL DEFAULT '',
  created_by INTEGER NOT NULL,
  created_name TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((order_type IN (1, 2) AND inventory_id IS NOT NULL AND goods_id IS NOT NULL AND service_id IS NULL)
      OR (order_type = 3 AND service_id IS NOT NULL AND inventory_id IS NULL AND goods_id IS NULL)
      OR (order_type = 4 AND inventory_id IS NULL AND goods_id IS NULL AND service_id IS NULL)),
  CHECK ((order_type = 4 AND count = 0 AND unit_price = 0)
      OR (order_type <> 4 AND count_unit <> '' AND (count > 0 OR (order_type = 1 AND entrust = '自备药品'))))
);
CREATE INDEX medical_orders_stay ON medical_orders (admission_id, id);
CREATE INDEX medical_orders_status ON medical_orders (status, admission_id);
)"},
      // The life cycle of an order. Beside the state: the nurse who checked or rejected it and
      // when, with the rejection's reason (remark of the detail); the first processing time and
      // the nurse named for it; the person named for the stop (stop_time is the stop's time); the
      // void (an order voided keeps its state, is in no list and never executes: void_time set);
      // the skin test's time and nurse. submit_by and submit_name are the person named for the
      // submit. A group number is the id of a row of medical_order_groups, issued once.
      // medical_order_acts keeps every transition with its actor, the logged-in user, and the
      // person named beside it (a deleted order's acts stay: no reference to the order).
      // An execution is one day of a long-term order (one a day from its start day until it is
      // stopped, made when its day is first listed) or the one of a temporary order: 100 待处理
      // until a nurse processes it, then 101 待调配 for drugs and consumables or 105 已完成; a
      // stop or a void cancels the ones still at 100 (cancelled_at), which are then in no list. The
      // quantity is the order's count then, in thousandths of count_unit. The day's list reads a
      // stay's executions by day and state.
      {28, R"(
ALTER TABLE medical_orders ADD COLUMN verify_by INTEGER;
ALTER TABLE medical_orders ADD COLUMN verify_name TEXT NOT NULL DEFAULT '';
ALTER TABLE medical_orders ADD COLUMN verify_time TEXT;
ALTER TABLE medical_orders ADD COLUMN reject_remark TEXT NOT NULL DEFAULT '' CHECK (length(reject_remark) <= 800);
ALTER TABLE medical_orders ADD COLUMN first_process_time TEXT;
ALTER TABLE medical_orders ADD COLUMN first_process_by INTEGER;
ALTER TABLE medical_orders ADD COLUMN first_process_name TEXT NOT NULL DEFAULT '';
ALTER TABLE medical_orders ADD COLUMN stop_by INTEGER;
ALTER TABLE medical_orders ADD COLUMN stop_name TEXT NOT NULL DEFAULT '';
ALTER TABLE medical_orders ADD COLUMN void_time TEXT;
ALTER TABLE medical_orders ADD COLUMN void_by INTEGER;
ALTER TABLE medical_orders ADD COLUMN void_name TEXT NOT NULL DEFAULT '';
ALTER TABLE medical_orders ADD COLUMN skin_time TEXT;
ALTER TABLE medical_orders ADD COLUMN skin_by INTEGER;
ALTER TABLE medical_orders ADD COLUMN skin_name TEXT NOT NULL DEFAULT '';
CREATE INDEX medical_orders_group ON medical_orders (group_no) WHERE group_no IS NOT NULL;
CREATE TABLE medical_order_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  created_by INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE medical_order_acts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL,
  act TEXT NOT NULL CHECK (length(act) BETWEEN 1 AND 16),
  from_status INTEGER NOT NULL CHECK (from_status BETWEEN 0 AND 7),
  to_status INTEGER NOT NULL CHECK (to_status BETWEEN 0 AND 7),
  actor_id INTEGER NOT NULL,
  actor_name TEXT NOT NULL DEFAULT '',
  named_id INTEGER,
  named_name TEXT NOT NULL DEFAULT '',
  act_time TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '' CHECK (length(remark) <= 800),
  created_at TEXT NOT NULL
);
CREATE INDEX medical_order_acts_order ON medical_order_acts (order_id, id);
CREATE TABLE order_executions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  order_id INTEGER NOT NULL REFERENCES medical_orders (id),
  admission_id INTEGER NOT NULL REFERENCES admissions (id),
  execute_date TEXT NOT NULL CHECK (execute_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  status INTEGER NOT NULL DEFAULT 100 CHECK (status BETWEEN 100 AND 105),
  quantity INTEGER NOT NULL CHECK (quantity >= 0),
  count_unit TEXT NOT NULL DEFAULT '',
  process_time TEXT,
  process_by INTEGER,
  process_name TEXT NOT NULL DEFAULT '',
  process_actor INTEGER,
  cancelled_at TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (order_id, execute_date),
  CHECK ((status = 100) = (process_time IS NULL)),
  CHECK (cancelled_at IS NULL OR status = 100)
);
CREATE INDEX order_executions_day ON order_executions (admission_id, execute_date, status);
)"},
      // order_stay_generation rises with every write of a stay's orders and every removal of one
      // of its executions: the day's list makes the missing executions of a stay when it first
      // lists a day, and once it found none missing it asks again only after the stay's
      // generation moved (or the date did). The day's list reads a stay's executions of a day in
      // the order of their orders (one each), and the fee line booked for an execution by it.
      {29, R"(
CREATE TABLE order_stay_generation (admission_id INTEGER PRIMARY KEY, n INTEGER NOT NULL);
CREATE TRIGGER order_stay_generation_insert AFTER INSERT ON medical_orders BEGIN
  INSERT OR IGNORE INTO order_stay_generation VALUES (new.admission_id, 0);
  UPDATE order_stay_generation SET n = n + 1 WHERE admission_id = new.admission_id;
END;
CREATE TRIGGER order_stay_generation_update AFTER UPDATE ON medical_orders BEGIN
  INSERT OR IGNORE INTO order_stay_generation VALUES (new.admission_id, 0);
  UPDATE order_stay_generation SET n = n + 1 WHERE admission_id IN (old.admission_id, new.admission_id);
END;
CREATE TRIGGER order_stay_generation_delete AFTER DELETE ON medical_orders BEGIN
  UPDATE order_stay_generation SET n = n + 1 WHERE admission_id = old.admission_id;
END;
CREATE TRIGGER order_stay_generation_execution AFTER DELETE ON order_executions BEGIN
  UPDATE order_stay_generation SET n = n + 1 WHERE admission_id = old.admission_id;
END;
DROP INDEX order_executions_day;
CREATE INDEX order_executions_stay_day ON order_executions (admission_id, execute_date, order_id);
CREATE INDEX inpatient_fee_lines_execution ON inpatient_fee_lines (execution_id, id) WHERE source = 'execution';
)"},
  };
}

}  // namespace business

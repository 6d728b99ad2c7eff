// The schema steps of the institutions area: the merchant's, institutions' and departments' stored
// records and the owners of their private pictures.
#include "admin/admin.h"

namespace business {

SchemaSteps institutionsSchema() {
  return {
      // Who belongs to an institution or department is the user_stores table alone; the member lists
      // once stored with those records are derived from it on read now.
      {4, R"(
UPDATE docs SET body = json_remove(body, '$.userList', '$.deptMemberNumber')
WHERE kind IN ('store', 'department') AND json_valid(body);
)"},
      // One merchant record per merchant, in place of the one named tree all merchants shared: the
      // record kept so far was the first merchant's (the only one a database held then). And the
      // merchant each private picture (identity cards, the merchant folder) was uploaded by; one
      // uploaded before is the first merchant's for the same reason.
      {23, R"(
CREATE TABLE merchants (
  id INTEGER PRIMARY KEY,
  body TEXT NOT NULL
);
INSERT INTO merchants (id, body)
SELECT coalesce((SELECT min(merchant_id) FROM users), 1), body FROM trees WHERE name = 'merchant';
DELETE FROM trees WHERE name = 'merchant';
CREATE TABLE private_files (
  folder TEXT NOT NULL,
  name TEXT NOT NULL,
  merchant_id INTEGER NOT NULL,
  PRIMARY KEY (folder, name)
);
)"},
  };
}

}  // namespace business

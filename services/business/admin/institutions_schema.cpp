// The schema steps of the institutions area: the institutions' and departments' stored records.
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
  };
}

}  // namespace business

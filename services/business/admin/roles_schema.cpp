// The schema steps of the roles area: what tells the kept grants that they are stale.
#include "admin/admin.h"

namespace business {

SchemaSteps rolesSchema() {
  return {
      // grant_generation rises with every write of a role record (its grant among its members) and
      // of the menu tree and the seeded roles' menus, whichever process writes them: the server keeps
      // the pages each role may open (App::mayOpen) and rereads them once the generation moved.
      {29, R"(
CREATE TABLE grant_generation (n INTEGER NOT NULL);
INSERT INTO grant_generation VALUES (0);
CREATE TRIGGER grant_generation_role_insert AFTER INSERT ON docs WHEN new.kind = 'role'
BEGIN UPDATE grant_generation SET n = n + 1; END;
CREATE TRIGGER grant_generation_role_update AFTER UPDATE ON docs WHEN old.kind = 'role' OR new.kind = 'role'
BEGIN UPDATE grant_generation SET n = n + 1; END;
CREATE TRIGGER grant_generation_role_delete AFTER DELETE ON docs WHEN old.kind = 'role'
BEGIN UPDATE grant_generation SET n = n + 1; END;
CREATE TRIGGER grant_generation_tree_insert AFTER INSERT ON trees WHEN new.name IN ('menu', 'roles')
BEGIN UPDATE grant_generation SET n = n + 1; END;
CREATE TRIGGER grant_generation_tree_update AFTER UPDATE ON trees
WHEN old.name IN ('menu', 'roles') OR new.name IN ('menu', 'roles')
BEGIN UPDATE grant_generation SET n = n + 1; END;
CREATE TRIGGER grant_generation_tree_delete AFTER DELETE ON trees WHEN old.name IN ('menu', 'roles')
BEGIN UPDATE grant_generation SET n = n + 1; END;
)"},
  };
}

}  // namespace business

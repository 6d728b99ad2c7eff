// The business database's schema, owned by the areas: each area lists its migration steps, each
// numbered by the schema version it brings the database to, beside its handlers; several areas may
// add to one version. schema.cpp joins them in one ordered list for svc::Store, which applies the
// versions a database lacks, each in one transaction, and records the version reached. A released
// version never changes, so a database made by an older build opens and upgrades: a new table or
// column is a step of the next version.
#pragma once

#include <string>
#include <vector>

namespace business {

struct SchemaStep {
  int version = 0;
  std::string script;
};
using SchemaSteps = std::vector<SchemaStep>;

// The script of each version in order (scripts[i] brings version i to i + 1): the steps of one
// version joined in the order of the area list. A version without a step is a start-up error.
std::vector<std::string> migrations();

}  // namespace business

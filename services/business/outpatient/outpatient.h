// The doctor station's area.
#pragma once

#include "business.h"
#include "schema.h"

namespace business {

void outpatientRoutes(App& app, svc::Router& r);  // the doctor station's visits and their history

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps outpatientSchema();

}  // namespace business

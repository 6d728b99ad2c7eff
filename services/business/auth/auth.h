// The auth area: log-ins and the account of the logged-in user.
#pragma once

#include "business.h"
#include "schema.h"

namespace business {

void authRoutes(App& app, svc::Router& r);  // captchas, log-ins, logout, account changes

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps authSchema();

}  // namespace business

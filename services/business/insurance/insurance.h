// The insurance areas: rule check, diagnoses and settlements, and the chronic-disease drug service.
#pragma once

#include <filesystem>

#include "business.h"
#include "schema.h"

namespace business {

void chsRoutes(App& app, svc::Router& r);      // insurance rule check, diagnoses, settlements
void chronicRoutes(App& app, svc::Router& r);  // the chronic-disease drug service's calls

// The insurance catalogue and rules of the demo data.
void seedChs(svc::DocStore& docs, svc::Db& db, const std::filesystem::path& seedDir);

// The areas' steps of the schema (schema.cpp lists them in order).
SchemaSteps chsSchema();
SchemaSteps chronicSchema();

}  // namespace business

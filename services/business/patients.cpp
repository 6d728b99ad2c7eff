// Patients area: the patient archives of the institution.
#include "areas.h"

namespace business {

void patientsRoutes(App&, svc::Router&) {}

}  // namespace business

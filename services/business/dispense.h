// The dispense records that a paid bill creates: the charge area calls this inside the payment's
// transaction; the dispense area lists, audits, dispenses and takes returns of them.
#pragma once

#include "business.h"

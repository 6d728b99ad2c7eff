// A machine reader of captcha pictures, as an attacker would write one in an afternoon: it measures
// how much the drawing resists a reader that knows the font.
#pragma once

#include <string>

#include "common/image.h"

namespace svctest {

// Separates the picture into shapes of one colour (neighbouring pixels whose channels differ by at
// most `tolerance`; 0 means exactly one colour), keeps the digit-sized ones and matches each
// against the 5x7 font under a few turns and shears. Answers the digits left to right.
std::string colourRead(const svc::Image& img, int tolerance);

}  // namespace svctest

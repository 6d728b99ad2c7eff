// A machine reader of captcha pictures, as an attacker would write one in an afternoon: it measures
// how much the drawing resists a reader that knows the font.
#pragma once

#include <string>
#include <vector>

#include "common/image.h"

namespace svctest {

// Separates the picture into shapes of one colour (neighbouring pixels whose channels differ by at
// most `tolerance`; 0 means exactly one colour), keeps the digit-sized ones and matches each
// against the 5x7 font under a few turns and shears. Answers the digits left to right.
std::string colourRead(const svc::Image& img, int tolerance);

// Keeps the pixels darker than `darkness` (the sum of the three channels), opens that mask once
// with a 3x3 square (thin lines and specks go), then cuts it into digits two ways: the picture's
// four fixed cells, and the joined shapes of the mask (a shape as wide as several digits split
// evenly). Each piece is matched against the font under turns and shears, over its own scale.
// Answers the reading of each cut ("" for a cut without four pieces); a picture counts as read
// when either is right, which makes the reader stronger than one guess.
std::vector<std::string> darkRead(const svc::Image& img, int darkness);

}  // namespace svctest

// A one-page PDF of text lines, Chinese included, with no embedded font: the text uses the
// standard simplified-Chinese CID font that every PDF viewer supplies.
#pragma once

#include <string>
#include <vector>

namespace assistant {

std::string textPdf(const std::string& title, const std::vector<std::string>& lines);

}  // namespace assistant

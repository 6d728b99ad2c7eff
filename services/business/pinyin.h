// Pinyin initials of Chinese names, for the "拼音简码" searches of the drug records.
#pragma once

#include <string>

namespace business {

// The upper-case pinyin initial of each Chinese character of a UTF-8 text, with ASCII letters
// (upper-cased) and digits kept as they are; anything else is left out. Only the first-level
// characters of GB2312 have a known initial (they are ordered by their reading); a rarer character
// adds nothing, so a name such as 黄芪 reads "H" and its seed gives the whole initials instead.
std::string pinyinInitials(const std::string& text);

}  // namespace business

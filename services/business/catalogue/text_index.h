// The searched texts of many rows in one buffer, so that a search is one pass of memmem over it in
// place of a find per field and row: the catalogue's lists search thousands of rows per request,
// and most of their names start with the same few UTF-8 lead bytes, which a plain find stops at.
#pragma once

#include <string.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace business {

class TextIndex {
 public:
  // Rows are numbered in the order they are added.
  void add(std::initializer_list<std::string_view> fields) {
    starts_.push_back(text_.size());
    for (auto field : fields) {
      text_.append(field);
      text_.push_back(kSeparator);
    }
  }
  std::size_t size() const { return starts_.size(); }

  // Whether forEachHit answers for the needle: a needle holding the separator could match across
  // two fields, so its caller searches field by field instead.
  static bool searchable(std::string_view needle) {
    return !needle.empty() && needle.find(kSeparator) == std::string_view::npos;
  }

  // Calls hit(row) once per row of which a field holds the needle, in row order. The needle is
  // searchable().
  template <class Hit>
  void forEachHit(std::string_view needle, Hit&& hit) const {
    const char* base = text_.data();
    std::size_t pos = 0;
    while (pos < text_.size()) {
      const void* at = ::memmem(base + pos, text_.size() - pos, needle.data(), needle.size());
      if (at == nullptr) return;
      const auto offset = static_cast<std::size_t>(static_cast<const char*>(at) - base);
      const auto row = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                                starts_.begin()) -
                       1;
      hit(row);
      pos = row + 1 < starts_.size() ? starts_[row + 1] : text_.size();
    }
  }

 private:
  static constexpr char kSeparator = '\0';
  std::string text_;
  std::vector<std::size_t> starts_;
};

}  // namespace business

// The names of the stemming languages: for each Language its full name, its three-letter and its
// two-letter code, all upper case. The full name is the language's text form in a definition
// (SNOWBALL(PORTUGUESE)); the parser accepts any of the three.
#pragma once

#include <string_view>

#include "engine/sql/ast/filter.h"

namespace tolvane::sql {

struct LanguageNames {
  std::string_view name;
  std::string_view code3;
  std::string_view code2;
};

inline constexpr std::size_t kLanguageCount = 17;

const LanguageNames& language_names(Language language);
// The full name: "ARABIC" ... "TURKISH".
std::string_view language_name(Language language);

}  // namespace tolvane::sql

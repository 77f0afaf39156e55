// DefineAnalyzerStatement: DEFINE ANALYZER name [TOKENIZERS ...] [FILTERS ...] [COMMENT ...].
#pragma once

#include <optional>
#include <vector>

#include "engine/sql/ast/filter.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/ast/tokenizer.h"

namespace tolvane::sql {

struct DefineAnalyzerStatement {
  Ident name;
  // An absent list and a present but empty one are different values and compare unequal; the same
  // holds for the filters. The order of the entries counts in the comparison too.
  std::optional<std::vector<Tokenizer>> tokenizers;
  std::optional<std::vector<Filter>> filters;
  std::optional<Strand> comment;
  bool operator==(const DefineAnalyzerStatement&) const = default;
};

}  // namespace tolvane::sql

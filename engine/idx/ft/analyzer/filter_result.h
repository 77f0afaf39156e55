// FilterResult: what one analyzer filter makes of one token: drop it (Ignore), keep it as one
// term (Term), or replace it by a list of terms, possibly empty (Terms). A term is the token's own
// text (Unchanged, nothing copied) or a new text (NewTerm).
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace tolvane::idx {

struct Unchanged {
  bool operator==(const Unchanged&) const = default;
};
struct NewTerm {
  std::string text;
  bool operator==(const NewTerm&) const = default;
};
using TermValue = std::variant<Unchanged, NewTerm>;

namespace filter_result {
struct Ignore {
  bool operator==(const Ignore&) const = default;
};
struct Term {
  TermValue value;
  bool operator==(const Term&) const = default;
};
struct Terms {
  std::vector<TermValue> values;
  bool operator==(const Terms&) const = default;
};
}  // namespace filter_result

struct FilterResult : std::variant<filter_result::Ignore, filter_result::Term, filter_result::Terms> {
  using Ignore = filter_result::Ignore;
  using Term = filter_result::Term;
  using Terms = filter_result::Terms;
  using variant::variant;
  bool operator==(const FilterResult&) const = default;
};

}  // namespace tolvane::idx

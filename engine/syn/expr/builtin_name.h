// The names of the built-in functions and the math constants.
//
//   string::len  STRING::ENDSWITH  string::semver::inc::major  count  rand  rand::uuid
//   math::PI  MATH::pi                         (a constant, not a function)
//
// The names form a tree of groups ("string", "string::semver", "string::semver::inc" ...); each
// word matches without regard to case and as a prefix, with no test of where the word in the
// input ends ("string::lengthy" reads "string::len" and leaves "gthy"), and "::" is exactly two
// colons. The value is the canonical text ("string::endsWith"), never the text as written.
//
// Errors:
//   no group and no bare name matches             recoverable Plain at the input
//   a group's "::" followed by an identifier      failure PathNotMember with the group's path
//     that is none of its members
//   a group's "::" followed by no identifier      failure Expectation "a identifier"
//
// Recognition allocates nothing: names are static texts, constants plain values.
#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "engine/sql/value/constant.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

struct BuiltinMatch {
  struct Name {
    std::string_view name;
    bool operator==(const Name&) const = default;
  };
  std::variant<Name, sql::Constant> value;
  bool operator==(const BuiltinMatch&) const = default;
};

Outcome<BuiltinMatch> builtin_name(Input in);
// False only where builtin_name surely misses recoverably: no name begins with the first character.
bool builtin_name_may_start(Input in);

// Every function name and every constant word of the tree ("math::PI"), in table order.
std::vector<std::string_view> builtin_function_names();
std::vector<std::string_view> builtin_constant_names();

}  // namespace tolvane::syn

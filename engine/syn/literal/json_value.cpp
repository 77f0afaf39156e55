// The JSON value: the restricted value syntax of the JSON entry, JSON arrays and objects and token
// claims. No parameters, paths or operators: "1 + 1" is 1, with the rest at "+". The keywords need
// no ending ("truex" is true followed by "x", which the caller then refuses).
#include <array>
#include <string_view>
#include <utility>

#include "engine/sql/value/value.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

// ASCII letters folded to lower case, nothing else.
bool ascii_prefix_no_case(Input in, std::string_view lower_word) {
  if (in.size() < lower_word.size()) return false;
  for (std::size_t i = 0; i < lower_word.size(); ++i) {
    char c = in[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

Outcome<sql::Value> json_keyword(Input in) {
  if (ascii_prefix_no_case(in, "null")) return success(in.substr(4), sql::Value(sql::Value::Null{}));
  if (ascii_prefix_no_case(in, "true")) return success(in.substr(4), sql::Value(true));
  if (ascii_prefix_no_case(in, "false")) return success(in.substr(5), sql::Value(false));
  return plain(in);
}

}  // namespace

Outcome<sql::Value> json_value(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Value> {
    auto [rest, value] = PARSE(alt(i, json_keyword, datetime_value, geometry_value, uuid_value, number_value,
                                   json_object_value, json_array_value, thing_value, strand_value));
    return success(optional_space(rest), std::move(value));
  });
}

}  // namespace tolvane::syn

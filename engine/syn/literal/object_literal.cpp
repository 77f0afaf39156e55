/*
 * Reads brace-enclosed members into an object for two grammars that share object_key, store and
 * object_of. The object literal commits step by step: a miss before the first colon leaves the
 * brace to other alternatives, while later misses end the parse. The JSON reader adds no such
 * commitment and hands recoverable misses back. Both gather members in a plain list in text order
 * and build the sorted object once, at the end.
 */
#include "engine/syn/literal/object_literal.h"

#include "engine/sql/value/object.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/ident_chars.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

// Characters other than the quote and NUL, between two `quote`s; two quotes are the empty key.
Outcome<std::string> quoted_key(Input in, char quote) {
  if (!in.starts_with(quote)) return plain(in);
  const Input content = in.substr(1);
  // The view below is given its length of 2, because one built from a C string would stop at the
  // NUL it has to hold.
  const char stops[2] = {quote, '\0'};
  const std::size_t end = content.find_first_of(std::string_view(stops, 2));
  if (end == std::string_view::npos) return plain(content.substr(content.size()));
  if (content[end] != quote) return plain(content.substr(end));
  return success(content.substr(end + 1), std::string(content.substr(0, end)));
}

// Digits are word characters too, so 123 is read as the key "123", not as a number.
Outcome<std::string> word_key(Input in) {
  auto [rest, word] = PARSE(word_chars(in));
  return success(rest, std::string(word));
}


// The members in the text's order; the object sorts them once, when the literal is closed.
using Members = sql::Object::Entries::container_type;

// Repeated keys are kept at this stage; object_of settles them.
void store(Members& members, std::pair<std::string, sql::Value> member) { members.push_back(std::move(member)); }

// A key given twice: the later value wins.
sql::Object object_of(Members members) {
  // "Later" means later in the list, so callers must append in the order of the text: { a: 1, a: 2
  // } gives a = 2.
  return sql::Object{sql::Object::Entries::from_unsorted(std::move(members), sql::Object::Entries::Repeated::kLaterWins)};
}

}  // namespace

Outcome<std::string> object_key(Input in) {
  return alt(
      in, word_key, [](Input i) { return quoted_key(i, '\''); }, [](Input i) { return quoted_key(i, '"'); });
}

Outcome<std::pair<std::string, sql::Value>> object_entry(Input in, ValueRule value) {
  auto [after_key, key] = PARSE(object_key(in));
  const Input colon = optional_space(after_key);
  if (!colon.starts_with(':')) return recoverable(ParseError::Expectation{colon, "`:`"});
  // Once the colon is read this can only be a member, so a missing value becomes a failure: "{ a:
  // }" ends the parse at column 6.
  auto [rest, v] = PARSE(cut(value(optional_space(colon.substr(1)))));
  return success(rest, std::pair<std::string, sql::Value>(std::move(key), std::move(v)));
}

Outcome<sql::Object> object_literal_of(Input in, ValueRule value) {
  auto [after_open, opened] = PARSE(open_brace(in));
  Members members;
  auto first = object_entry(after_open, value);
  // No first member means an empty object or no object at all. The closing brace is therefore
  // tried from after_open, and its miss stays recoverable so that a block can still be read there.
  if (!first.has_value()) {
    if (first.error().is_failure()) return pass(std::move(first).error());
    auto [rest, brace] = PARSE(close_brace(after_open));
    (void)brace;
    return success(rest, sql::Object{});
  }
  store(members, std::move(first->value));
  Input at = first->rest;
  for (;;) {
    auto sep = comma_sep(at);
    if (!sep.has_value()) {
      auto close = close_brace(at);
      // The error carries both the opening brace and the place where the closing one was expected:
      // column 8 in "{ a: 1 b: 2 }".
      if (!close.has_value()) return failure(ParseError::UnclosedDelimiter{opened, close.error().error.position()});
      return success(close->rest, object_of(std::move(members)));
    }
    // Trying the brace before the next member is what allows a trailing comma.
    if (auto close = close_brace(sep->rest); close.has_value()) return success(close->rest, object_of(std::move(members)));
    // After a first member and a comma the braces are known to be an object, so a bad member is
    // now a failure.
    auto [rest, member] = PARSE(cut(object_entry(sep->rest, value)));
    store(members, std::move(member));
    at = rest;
  }
}

// Tried by several alternatives of the value grammar at the same brace (geometry, object, record-id
// key), so memoised per parse.
Outcome<sql::Object> object_literal(Input in) {
  // The memo sits here and not in object_literal_of, whose result also depends on the value rule
  // it is given.
  static const MemoRule kRule{"object_literal"};
  return memoised(kRule, in, [](Input i) { return object_literal_of(i, binary_expression); });
}

Outcome<std::pair<std::string, sql::Value>> json_object_entry(Input in, ValueRule value) {
  auto [after_key, key] = PARSE(object_key(in));
  const Input colon = optional_space(after_key);
  if (!colon.starts_with(':')) return plain(colon);
  auto [rest, v] = PARSE(value(optional_space(colon.substr(1))));
  return success(rest, std::pair<std::string, sql::Value>(std::move(key), std::move(v)));
}

Outcome<sql::Object> json_object_of(Input in, ValueRule value) {
  if (!in.starts_with('{')) return plain(in);
  Input at = optional_space(in.substr(1));
  sql::Object object;
  auto entry = [value](Input i) { return json_object_entry(i, value); };
  // opt turns a recoverable miss into "no members" at the same place. In "{ a: }" the check for
  // "}" then meets the "a", so the miss is reported at column 3.
  auto members = opt(at, [&](Input i) { return separated_list1(i, entry, comma_sep); });
  if (!members.has_value()) return pass(std::move(members).error());
  if (members->value) {
    Members list;
    list.reserve(members->value->size());
    for (auto& m : *members->value) store(list, std::move(m));
    object = object_of(std::move(list));
  }
  at = optional_space(members->rest);
  // The comma is optional whether or not members were read, which admits "{,}". Only one is taken:
  // "{ a: 1,, }" is refused at column 8, the second comma.
  if (at.starts_with(',')) at = optional_space(at.substr(1));
  if (!at.starts_with('}')) return plain(at);
  return success(at.substr(1), std::move(object));
}

Outcome<sql::Object> json_object(Input in) { return json_object_of(in, json_value); }

}  // namespace tolvane::syn

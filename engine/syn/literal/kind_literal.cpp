/*
 * Parses a type descriptor such as int | string or set<int, 5> into an sql::Kind. kind_descriptor
 * is the entry: it takes one nesting level, then tries any, a list of alternatives and option in
 * turn. The brackets of set and array call back into it, so nested element kinds recurse through
 * that one entry. Two sorts of miss steer control: a recoverable one lets the next alternative try
 * or an optional part be absent, while a failure, made by cut or a missing closer, ends the parse.
 * Each rule hands on the unread input, and white space skipped in search of an absent part is
 * given back.
 */
#include "engine/syn/literal/kind_literal.h"

#include <array>
#include <string_view>
#include <utility>

#include "engine/sql/value/kind.h"
#include "engine/syn/frame/choice.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/delimiter.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/number_literal.h"

namespace tolvane::syn {
namespace {

// The Kind is built in the result from its alternative (moving a finished Kind through a temporary
// makes GCC 12 warn that the variant's storage may be uninitialised).
template <class A>
Outcome<sql::Kind> kind_success(Input rest, A&& alternative) {
  return Outcome<sql::Kind>(std::in_place, rest, std::forward<A>(alternative));
}

// A missing closer after its content: the failure UnclosedDelimiter at the place it was sought.
template <class T>
std::unexpected<Fault> unclosed(Input opened, const Outcome<T>& closer) {
  return failure(ParseError::UnclosedDelimiter{opened, closer.error().error.position()});
}

Outcome<Unit> expect_byte(Input in, char c) {
  if (!in.starts_with(c)) return plain(in);
  return success(in.substr(1));
}

// Each instantiation is a plain function of one signature, which is what lets the table below hold
// a different alternative in each row.
template <class K>
sql::Kind make_kind() {
  return sql::Kind(K{});
}

// Rows hold a maker rather than a Kind: Kind is not a literal type.
using KindMaker = sql::Kind (*)();

constexpr std::array<ChoiceRow<KindMaker>, 13> kKindNames = {{
    {"bool", make_kind<sql::Kind::Bool>},
    {"null", make_kind<sql::Kind::Null>},
    {"bytes", make_kind<sql::Kind::Bytes>},
    {"datetime", make_kind<sql::Kind::Datetime>},
    {"decimal", make_kind<sql::Kind::Decimal>},
    {"duration", make_kind<sql::Kind::Duration>},
    {"float", make_kind<sql::Kind::Float>},
    {"int", make_kind<sql::Kind::Int>},
    {"number", make_kind<sql::Kind::Number>},
    {"object", make_kind<sql::Kind::Object>},
    {"point", make_kind<sql::Kind::Point>},
    {"string", make_kind<sql::Kind::String>},
    {"uuid", make_kind<sql::Kind::Uuid>},
}};

// No name here is the beginning of another, so the order of the rows does not affect which one
// matches.
constexpr std::array<std::string_view, 8> kGeometryNames = {
    "feature", "point", "line", "polygon", "multipoint", "multiline", "multipolygon", "collection"};

// The bracketed part of set and array: "<", a whole descriptor, an optional size, ">". Absent (no
// "<", or no kind after it) is nullopt with the input unchanged; a failure passes.
struct ElementPart {
  sql::Kind kind;
  // Empty when no size was written; a comma without a readable size does not get this far, because
  // element_part fails on it.
  std::optional<std::uint64_t> max;
};

Outcome<std::optional<ElementPart>> element_part(Input in) {
  if (!in.starts_with('<')) return success(in, std::optional<ElementPart>());
  const Input opened = in;
  // After the "<" only a kind may stand: a word that is none is pointed at.
  auto inner = cut(kind_descriptor(optional_space(in.substr(1))));
  if (!inner.has_value()) return pass(std::move(inner).error());
  Input at = optional_space(inner->rest);
  std::optional<std::uint64_t> max;
  // The position moves past the comma only once a size is read. With "x" or a number beyond 64
  // bits it stays on the comma, so the check for ">" below fails there: "set<int, x>" is reported
  // at column 8.
  if (at.starts_with(',')) {
    auto size = unsigned_integer(optional_space(at.substr(1)));
    if (size.has_value()) {
      max = size->value;
      at = optional_space(size->rest);
    }
  }
  if (!at.starts_with('>')) return failure(ParseError::UnclosedDelimiter{opened, at});
  return success(at.substr(1), std::optional<ElementPart>(ElementPart{std::move(inner->value), max}));
}

// A list of names after "(": name { , name } [ , ] ")", all under cut.
template <class Name>
auto paren_list(Input in, Name&& name) -> Outcome<std::vector<rule_value_t<Name>>> {
  auto [after_open, opened] = PARSE(open_paren(in));
  std::vector<rule_value_t<Name>> names;
  // The first name is required, so "record()" fails at column 8, on the closer.
  auto first = PARSE(cut(name(after_open)));
  names.push_back(std::move(first.value));
  Input at = first.rest;
  for (;;) {
    auto sep = comma_sep(at);
    if (!sep.has_value()) {
      auto close = close_paren(at);
      if (!close.has_value()) return unclosed(opened, close);
      return success(close->rest, std::move(names));
    }
    // The closer is tried before the next name, which is what admits a trailing comma as in
    // "record(a, )".
    if (auto close = close_paren(sep->rest); close.has_value()) return success(close->rest, std::move(names));
    auto next = PARSE(cut(name(sep->rest)));
    names.push_back(std::move(next.value));
    at = next.rest;
  }
}

// "<" directly followed by names joined by pipe_separator and ">" directly after the last. After
// the "<" and after each bar only a name may stand: a word that is none is pointed at.
template <class Name>
auto angle_list(Input in, Name&& name) -> Outcome<std::vector<rule_value_t<Name>>> {
  if (!in.starts_with('<')) return plain(in);
  const Input opened = in;
  // The separator takes the space around a bar, but nothing skips space after "<": "record<
  // person>" fails at column 8, where the name was due.
  auto [rest, names] = PARSE(separated_list1(in.substr(1), [&](Input i) { return cut(name(i)); }, pipe_separator));
  if (!rest.starts_with('>')) return failure(ParseError::UnclosedDelimiter{opened, rest});
  return success(rest.substr(1), std::move(names));
}

Outcome<sql::Kind> any_kind(Input in) {
  auto [rest, word] = PARSE(exact_word(in, "any"));
  (void)word;
  return kind_success(rest, sql::Kind::Any{});
}

Outcome<sql::Kind> option_kind(Input in) {
  auto [after_word, word] = PARSE(exact_word(in, "option"));
  (void)word;
  const Input at = optional_space(after_word);
  // The whole word "option" has matched, so a missing "<" is already a failure: "option" alone
  // fails at column 7. "optional" never gets here, since exact_word refuses it recoverably.
  if (!at.starts_with('<')) return failure(ParseError::Plain{at});
  auto [after_inner, inner] = PARSE(cut(option_inner_kind(at.substr(1))));
  if (!after_inner.starts_with('>')) return failure(ParseError::UnclosedDelimiter{at, after_inner});
  return kind_success(after_inner.substr(1), sql::Kind::Option{Box<sql::Kind>(std::move(inner))});
}

Outcome<sql::Table> record_table(Input in) { return table_name(in); }

}  // namespace

Outcome<Unit> pipe_separator(Input in) {
  const Input at = optional_space(in);
  auto [after, bar] = PARSE(expect_byte(at, '|'));
  (void)bar;
  return success(optional_space(after));
}

Outcome<sql::Kind> basic_kind_name(Input in) {
  auto [rest, make] = PARSE(exact_word_choice<KindMaker>(in, kKindNames));
  return kind_success(rest, make());
}

Outcome<std::string> geometry_kind_name(Input in) {
  for (const std::string_view name : kGeometryNames) {
    if (in.starts_with(name) && ends_word(in, name.size())) return success(in.substr(name.size()), std::string(name));
  }
  return plain(in);
}

// Only the "<" form may follow white space. "geometry (point)" therefore matches neither form, and
// geometry_kind returns a bare geometry with " (point)" unread.
Outcome<std::vector<std::string>> geometry_kind_list(Input in) {
  return alt(
      in, [](Input i) { return paren_list(i, geometry_kind_name); },
      [](Input i) { return angle_list(optional_space(i), geometry_kind_name); });
}

Outcome<sql::Kind> geometry_kind(Input in) {
  auto [after_word, word] = PARSE(exact_word(in, "geometry"));
  (void)word;
  auto [rest, names] = PARSE(opt(after_word, geometry_kind_list));
  return kind_success(rest, sql::Kind::Geometry{names ? std::move(*names) : std::vector<std::string>{}});
}

Outcome<sql::Kind> record_kind(Input in) {
  auto [after_word, word] = PARSE(exact_word(in, "record"));
  (void)word;
  const Input at = optional_space(after_word);
  auto tables = at.starts_with('(') ? paren_list(at, record_table) : angle_list(at, record_table);
  // A recoverable miss means that no list was opened, so the kind is a record without tables and
  // the input resumes right after the word. A failure comes from inside an opened list and must
  // pass, or "record(a" would be taken as a bare record.
  if (!tables.has_value()) {
    if (tables.error().is_failure()) return pass(std::move(tables).error());
    return kind_success(after_word, sql::Kind::Record{});
  }
  return kind_success(tables->rest, sql::Kind::Record{std::move(tables->value)});
}

Outcome<sql::Kind> set_kind(Input in) {
  auto [after_word, word] = PARSE(exact_word(in, "set"));
  (void)word;
  // No space is skipped before the "<", unlike in array_kind: "set <int>" is a set of any, with "
  // <int>" left to the caller.
  auto [rest, part] = PARSE(element_part(after_word));
  if (!part) return kind_success(after_word, sql::Kind::Set{Box<sql::Kind>(sql::Kind(sql::Kind::Any{})), std::nullopt});
  return kind_success(rest, sql::Kind::Set{Box<sql::Kind>(std::move(part->kind)), part->max});
}

Outcome<sql::Kind> array_kind(Input in) {
  auto [after_word, word] = PARSE(exact_word(in, "array"));
  (void)word;
  auto [rest, part] = PARSE(element_part(optional_space(after_word)));
  // Resumes at after_word rather than rest, which has already lost its leading space: "array x"
  // leaves " x".
  if (!part) return kind_success(after_word, sql::Kind::Array{Box<sql::Kind>(sql::Kind(sql::Kind::Any{})), std::nullopt});
  return kind_success(rest, sql::Kind::Array{Box<sql::Kind>(std::move(part->kind)), part->max});
}

// Neither any nor option is listed, so they cannot be members of an either-list; after
// "option<int>" a following "| string" stays unread.
Outcome<sql::Kind> kind_element(Input in) {
  return alt(in, basic_kind_name, geometry_kind, record_kind, array_kind, set_kind);
}

Outcome<sql::Kind> kind_either(Input in) {
  auto [after_first, first] = PARSE(kind_element(in));
  std::vector<sql::Kind> kinds;
  kinds.push_back(std::move(first));
  // Moves forward only after a complete kind, so space that turns out not to lead to a bar stays
  // unread: "int eger" leaves " eger".
  Input rest = after_first;
  for (;;) {
    auto bar = pipe_separator(rest);
    if (!bar.has_value()) {
      if (bar.error().is_failure()) return pass(std::move(bar).error());
      break;
    }
    // After a bar only a kind may stand: a word that is none is pointed at.
    auto [after_next, next] = PARSE(cut(kind_element(bar->rest)));
    kinds.push_back(std::move(next));
    rest = after_next;
  }
  // A lone kind is returned as itself, so "int" is int and Either holds at least two kinds.
  if (kinds.size() == 1) return success_assigned(rest, std::move(kinds.front()));
  return kind_success(rest, sql::Kind::Either{std::move(kinds)});
}

// Since any and option are not tried here, "option<any>" fails at column 8 under the caller's cut.
// Both may still stand deeper, as in "option<set<any>>", because element_part goes through
// kind_descriptor.
Outcome<sql::Kind> option_inner_kind(Input in) {
  return alt(in, kind_either, basic_kind_name, geometry_kind, record_kind, array_kind, set_kind);
}

Outcome<sql::Kind> kind_descriptor(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Kind> {
    auto r = alt(i, any_kind, kind_either, option_kind);
    // Replaces whatever the last alternative reported with a plain miss at the descriptor's start.
    // Failures keep their own position and error.
    if (!r.has_value() && r.error().is_recoverable()) return plain(i);
    return r;
  });
}

}  // namespace tolvane::syn

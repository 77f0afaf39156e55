/*
 * Turns a Value into the simpler forms other code asks for: a truth value, unquoted text, a field
 * path, an ordering or an optional. Most functions pick a case by the alternative the variant
 * holds and end in a catch-all, so a kind without its own branch compiles and takes the fallback:
 * false for truth, the display text for raw text and paths. The two text functions share one rule,
 * because the moving one hands whatever is not a string to as_raw_string. No state is kept between
 * calls.
 */
#include "engine/sql/value_ops/value_utils.h"

#include <cctype>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/sql/text/datetime_format.h"
#include "engine/sql/text/display.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::sql {
namespace {

// The length test comes first, so "false " and "falsey" are rejected early and i stays within
// kFalse as well as s. Only the input is lowered, since kFalse is already lower case.
bool is_false_word(std::string_view s) {
  constexpr std::string_view kFalse = "false";
  if (s.size() != kFalse.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // tolower is undefined for negative arguments other than EOF, and a byte above 0x7F can be
    // negative as a plain char, hence the cast.
    if (std::tolower(static_cast<unsigned char>(s[i])) != kFalse[i]) return false;
  }
  return true;
}

bool number_is_truthy(const Number& n) {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          return x != 0;
        } else if constexpr (std::is_same_v<T, double>) {
          return x != 0.0;  // NaN is not equal to zero, so true
        } else {
          // What is left is the decimal, which is asked for its value, so 0.00 counts as zero
          // whatever its scale.
          return !x.is_zero();
        }
      },
      static_cast<const Number::variant&>(n));
}

// The whole text becomes a single part: a name holding dots or spaces is not split into a longer
// path.
Idiom one_field(std::string name) { return Idiom(std::vector<Part>{Part(Part::Field{Ident{std::move(name)}})}); }

// "2024-01-02 03:04:05.120 UTC": the plain form of a datetime as a field name.
std::string datetime_plain(const Datetime& d) {
  std::string text = datetime_rfc3339(d);  // 2024-01-02T03:04:05[.fff]Z
  if (const auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
  // The Z has to go before the suffix is added: 1970-01-01T00:00:00Z becomes "1970-01-01 00:00:00
  // UTC", not "...00Z UTC".
  if (!text.empty() && text.back() == 'Z') text.pop_back();
  return text + " UTC";
}

}  // namespace

bool Value::is_truthy() const {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          return x;
        } else if constexpr (std::is_same_v<T, Number>) {
          return number_is_truthy(x);
        } else if constexpr (std::is_same_v<T, Strand>) {
          // The text is not read as a number, so "0" is true; just the empty string and the word
          // false, in any letter case, are false.
          return !x.value.empty() && !is_false_word(x.value);
        } else if constexpr (std::is_same_v<T, Duration>) {
          return x.secs != 0 || x.nanos != 0;
        } else if constexpr (std::is_same_v<T, Datetime>) {
          return x.secs > 0;  // every instant before 1970-01-01T00:00:01Z is false
        } else if constexpr (std::is_same_v<T, Uuid> || std::is_same_v<T, Geometry> ||
                             std::is_same_v<T, Thing>) {
          return true;
        } else if constexpr (std::is_same_v<T, Array>) {
          return !x.values.empty();
        } else if constexpr (std::is_same_v<T, Object>) {
          return !x.entries.empty();
        } else {
          return false;  // NONE, NULL, bytes and every unevaluated kind
        }
      },
      variant());
}

// Strings, datetimes and uuids lose their quoting at the top level only. A list goes through
// display, so its strings stay quoted: an array holding a gives ['a'].
std::string Value::as_raw_string() const {
  if (const auto* s = std::get_if<Strand>(&variant())) return s->value;
  if (const auto* d = std::get_if<Datetime>(&variant())) return datetime_rfc3339(*d);
  if (const auto* u = std::get_if<Uuid>(&variant())) return uuid_text(*u);
  return display(*this);
}

std::string value_into_raw_string(Value value) {
  // The parameter is this function's own object, so its text can be moved out without touching the
  // caller's value.
  if (auto* s = std::get_if<Strand>(&value.variant())) return std::move(s->value);
  return value.as_raw_string();
}

Idiom Value::to_idiom() const {
  if (const auto* s = std::get_if<Strand>(&variant())) return one_field(s->value);
  if (const auto* d = std::get_if<Datetime>(&variant())) return one_field(datetime_plain(*d));
  if (const auto* p = std::get_if<Param>(&variant())) return one_field(p->value.value);
  // The one case that can yield several parts, or none when simplify drops them all; the others
  // give exactly one field.
  if (const auto* i = std::get_if<Idiom>(&variant())) return i->simplify();
  if (std::holds_alternative<Box<Future>>(variant())) return one_field("future");
  if (const auto* f = std::get_if<Box<Function>>(&variant())) {
    return std::visit(
        [](const auto& call) -> Idiom {
          using T = std::decay_t<decltype(call)>;
          if constexpr (std::is_same_v<T, Function::Normal>) {
            return one_field(call.name);
          } else if constexpr (std::is_same_v<T, Function::Custom>) {
            // The prefix is joined into the name, so fn::abc is one field and not a path of two.
            return one_field("fn::" + call.name);
          } else {
            return one_field("function");
          }
        },
        static_cast<const Function::variant&>(**f));
  }
  return one_field(display(*this));
}

// Copies the kept parts in their old order and leaves this idiom untouched. For example a[0][WHERE
// true].b[*] becomes a.b, and a path made of nothing but dropped parts becomes empty.
Idiom Idiom::simplify() const {
  std::vector<Part> kept;
  for (const Part& p : parts) {
    if (std::holds_alternative<Part::Field>(p) || std::holds_alternative<Graph>(p) ||
        std::holds_alternative<Value>(p) || std::holds_alternative<Part::Start>(p)) {
      kept.push_back(p);
    }
  }
  return Idiom(std::move(kept));
}

std::weak_ordering value_total_cmp(const Value& a, const Value& b) {
  const auto c = value_partial_cmp(a, b);
  if (c == std::partial_ordering::less) return std::weak_ordering::less;
  if (c == std::partial_ordering::greater) return std::weak_ordering::greater;
  // Reached for equivalent and for unordered alike. An ordered map using this as its order
  // therefore treats two unordered values as the same key.
  return std::weak_ordering::equivalent;
}

std::optional<Value> value_into_option(Value value) {
  if (std::holds_alternative<Value::None>(value.variant())) return std::nullopt;
  return std::optional<Value>(std::move(value));
}

std::string values_comma_display(std::span<const Value> values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += display(values[i]);
  }
  return out;
}

// Works in two steps: a generator is first replaced by the id it produces, then the id is unpacked
// by its stored type, so generated and given ids share one path.
Value value_from_id(Id id) {
  if (const auto* g = std::get_if<Gen>(&id)) {
    // g points into id, and the assignments below end the life of what it points at. The switch
    // has read it by then; nothing after may use g.
    switch (*g) {
      case Gen::Rand: id = id_rand(); break;
      case Gen::Ulid: id = id_ulid(); break;
      case Gen::Uuid: id = id_uuid(); break;
    }
  }
  // The cast to an rvalue makes visit hand over the alternatives as movable, so the text, array or
  // object is moved out of the local id.
  return std::visit(
      [](auto&& x) -> Value {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          return Value(Number(x));
        } else if constexpr (std::is_same_v<T, std::string>) {
          return Value(Strand{std::move(x)});
        } else if constexpr (std::is_same_v<T, Array> || std::is_same_v<T, Object>) {
          return Value(std::move(x));
        } else {
          return Value();  // a generator was replaced above
        }
      },
      static_cast<Id::variant&&>(std::move(id)));
}

}  // namespace tolvane::sql

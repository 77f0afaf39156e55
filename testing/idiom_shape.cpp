/*
 * Flattens parsed paths into one line of text, so that a test can compare a parse result with a
 * plain string. The `shape` overloads recurse into one another: an idiom goes through its parts, a
 * part may lead to a graph step or a computed key, and a graph alias or an idiom key starts again
 * at the idiom. Leaves that are not paths go through the engine's text writer.
 */
#include "testing/idiom_shape.h"

#include "engine/sql/text/display.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/value.h"
#include "testing/literal_cases.h"

namespace tolvane::test {
namespace {

std::string text_of(const auto& x) {
  // A value that cannot be written becomes a marker in the line, so the comparison reports it.
  auto t = sql::to_text(x);
  return t ? *t : std::string("<no text>");
}

std::string key_shape(const sql::Value& v) {
  if (const auto* s = std::get_if<sql::Strand>(&v.variant())) return "v:strand(" + text_of(*s) + ")";
  if (const auto* p = std::get_if<sql::Param>(&v.variant())) return "v:param(" + text_of(*p) + ")";
  if (const auto* i = std::get_if<sql::Idiom>(&v.variant())) return "v:idiom(" + shape(*i) + ")";
  return "v:other(" + text_of(v) + ")";
}

}  // namespace

std::string shape(const sql::Part& part) {
  using P = sql::Part;
  if (std::holds_alternative<P::All>(part)) return "*";
  if (std::holds_alternative<P::Flatten>(part)) return "...";
  if (std::holds_alternative<P::Last>(part)) return "$";
  if (std::holds_alternative<P::First>(part)) return "first";
  if (const auto* f = std::get_if<P::Field>(&part)) return f->name.value;
  if (const auto* i = std::get_if<P::Index>(&part)) return "[" + text_of(i->value) + "]";
  if (const auto* w = std::get_if<P::Where>(&part)) return "where(" + text_of(w->value) + ")";
  if (const auto* g = std::get_if<sql::Graph>(&part)) return shape(*g);
  if (const auto* v = std::get_if<sql::Value>(&part)) return key_shape(*v);
  if (const auto* s = std::get_if<P::Start>(&part)) return "start(" + text_of(s->value) + ")";
  // Each alternative not tested above ends here with its content dropped, so two different ones
  // give the same text.
  return "method";
}

std::string shape(const sql::Graph& g) {
  std::string out = g.dir == sql::Dir::In ? "<-" : g.dir == sql::Dir::Out ? "->" : "<->";
  out += "[";
  // The brackets stay when there are no tables: such an outgoing step prints as `->[]`.
  for (std::size_t i = 0; i < g.what.tables.size(); ++i) out += (i ? "," : "") + g.what.tables[i].value;
  out += "]";
  if (g.cond) out += " where(" + text_of(g.cond->value) + ")";
  if (g.alias) out += " as(" + shape(*g.alias) + ")";
  return out;
}

std::string shape(const std::vector<sql::Part>& parts) {
  std::string out;
  // A field `a` followed by the index 0 gives `a [0]`; an empty list gives an empty string.
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + shape(parts[i]);
  return out;
}

std::string shape(const sql::Idiom& idiom) { return shape(idiom.parts); }

std::string shape(const sql::Value& value) {
  if (const auto* i = std::get_if<sql::Idiom>(&value.variant())) return "idiom " + shape(*i);
  return text_of(value);
}

std::string_view explanation_of(const syn::ParseError& e) {
  if (const auto* h = e.get_if<syn::ParseError::Hint>()) return h->hint;
  if (const auto* h = e.get_if<syn::ParseError::ExpectationHint>()) return h->hint;
  // Other errors give an empty view, which `error_line` takes as nothing to add.
  return {};
}

std::string error_line(const syn::Fault& fault, std::string_view whole) {
  std::string out = (fault.is_failure() ? "fail " : "rec ") + error_message(fault.error, whole);
  if (const std::string_view hint = explanation_of(fault.error); !hint.empty()) out += " ~ " + std::string(hint);
  return out;
}

}  // namespace tolvane::test

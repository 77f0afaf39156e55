/*
 * Builds an analyzer from its definition and runs it over one text or over the leaves of a nested
 * value. A text is tokenized, then its tokens pass through the filter chain; the value walk sends
 * each leaf down that same path. TRY hands the first failure back to the caller.
 */
#include "engine/idx/ft/analyzer/analyzer.h"

#include <utility>

#include "engine/idx/ft/analyzer/tokenizer.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

Result<Analyzer> analyzer_from_definition(sql::DefineAnalyzerStatement definition) {
  Analyzer out;
  out.tokenizers = std::move(definition.tokenizers);
  out.filters = TRY(AnalyzerFilter::from_definition(std::move(definition.filters)));
  return out;
}

Result<Tokens> Analyzer::analyze(std::string text) const {
  if (!tokenizers || text.empty()) return Tokens{std::move(text), {}};
  return apply_filters(tokenize(*tokenizers, std::move(text)), filters);
}

Result<void> Analyzer::collect_value_tokens(sql::Value value, std::vector<Tokens>& out) const {
  // Values still to walk, the next one last: nested values are pushed in reverse so that they
  // come off in document order.
  std::vector<sql::Value> pending;
  pending.push_back(std::move(value));
  // For ['a', ['b'], 'c'] the stack holds c, [b], a; once a is taken, [b] comes off and puts b
  // above c, giving a, b, c.
  while (!pending.empty()) {
    // Moved out first: pop_back destroys the slot, and the pushes below may reallocate `pending`.
    sql::Value v = std::move(pending.back());
    pending.pop_back();
    auto& variant = v.variant();
    if (auto* s = std::get_if<sql::Strand>(&variant)) {
      out.push_back(TRY(analyze(std::move(s->value))));
    } else if (auto* n = std::get_if<sql::Number>(&variant)) {
      out.push_back(TRY(analyze(sql::number_display(*n))));
    } else if (auto* b = std::get_if<bool>(&variant)) {
      out.push_back(TRY(analyze(*b ? "true" : "false")));
    } else if (auto* a = std::get_if<sql::Array>(&variant)) {
      for (auto it = a->values.rbegin(); it != a->values.rend(); ++it) pending.push_back(std::move(*it));
    } else if (auto* o = std::get_if<sql::Object>(&variant)) {
      for (auto it = o->entries.rbegin(); it != o->entries.rend(); ++it) pending.push_back(std::move(it->second));
    }
  }
  return {};
}

}  // namespace tolvane::idx

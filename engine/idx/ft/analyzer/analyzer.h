// Analyzer: the text analyzer of a full-text index or of the search functions, built from its
// DEFINE ANALYZER definition: tokenizers split a text into tokens, then the filters transform the
// tokens one filter after the other. The same analysis runs when a record is indexed and when the
// text of a search is analysed, so both sides produce the same terms. An analyzer is complete once
// built and may then be used from several threads at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/analyzer/analyzer_filter.h"
#include "engine/idx/ft/analyzer/tokens.h"
#include "engine/sql/ast/statements/define/analyzer.h"
#include "engine/sql/ast/tokenizer.h"
#include "engine/sql/fwd.h"

namespace tolvane::idx {

struct Analyzer {
  std::optional<std::vector<sql::Tokenizer>> tokenizers;
  std::optional<std::vector<AnalyzerFilter>> filters;

  // The tokens of `text`. Without tokenizers, or for an empty text, no filter runs and the result
  // holds the text with no tokens.
  Result<Tokens> analyze(std::string text) const;

  // Appends one token list for every text-like leaf of `value`, in document order: a string, a
  // number's text form, "true" or "false"; arrays element by element, objects value by value in
  // key order (keys are not analysed); every other kind adds nothing. The first failure stops the
  // walk, leaving the lists appended before it. Nesting does not consume the caller's stack.
  Result<void> collect_value_tokens(sql::Value value, std::vector<Tokens>& out) const;

  bool operator==(const Analyzer&) const = default;
};

// Keeps the tokenizers, builds the filters; the name and comment are dropped. AnalyzerError only
// when the stemming library lacks a language's stemmer.
Result<Analyzer> analyzer_from_definition(sql::DefineAnalyzerStatement definition);

}  // namespace tolvane::idx

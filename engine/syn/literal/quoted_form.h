// The two-path shape shared by the quoted date-time, UUID and record-id literals:
//
//   prefixed   d'…'  u'…'  r'…'   the prefix (byte for byte, lower case) commits: every error of
//                                 the value and a missing closing quote is a failure
//   plain      '…'                a miss is recoverable, so the text can still be read as a
//                                 quoted text by the caller's later alternatives; the value must
//                                 be the whole text between the quotes, as a text would read them
//                                 (the first quote no backslash takes ends it), so that a record
//                                 id of a quote-holding name never swallows the texts after it
//
// No white space is skipped anywhere.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

struct QuotedForm {
  std::string_view prefix;  // "d'", "d\"", ...
  char prefixed_close;      // the quote after a prefixed value
  char open;                // the quotes of the plain form
  char close;
};

constexpr QuotedForm single_quoted_form(std::string_view prefix) { return {prefix, '\'', '\'', '\''}; }
constexpr QuotedForm double_quoted_form(std::string_view prefix) { return {prefix, '"', '"', '"'}; }

// What the plain path does with a failure of the value reader.
enum class PlainFailure : std::uint8_t { Keep, MakeRecoverable };

// The position of the quote that closes a quoted text whose content starts `content`: the first
// `close` that no backslash takes; npos when there is none.
inline std::size_t plain_text_close(Input content, char close) {
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\\') {
      ++i;
    } else if (content[i] == close) {
      return i;
    }
  }
  return Input::npos;
}

template <class F>
rule_outcome_t<F> quoted_value(Input in, const QuotedForm& form, F&& reader,
                               PlainFailure plain_failure = PlainFailure::Keep) {
  if (in.starts_with(form.prefix)) {
    auto [rest, value] = PARSE(cut(reader(in.substr(form.prefix.size()))));
    if (!rest.starts_with(form.prefixed_close)) return failure(ParseError::Plain{rest});
    return success(rest.substr(1), std::move(value));
  }
  if (!in.starts_with(form.open)) return plain(in);
  const Input content = in.substr(1);
  auto r = reader(content);
  if (!r.has_value()) {
    if (plain_failure == PlainFailure::MakeRecoverable) r.error().severity = Severity::Recoverable;
    return r;
  }
  const std::size_t close = plain_text_close(content, form.close);
  if (close == Input::npos || r->rest.data() != content.data() + close) return plain(r->rest);
  r->rest.remove_prefix(1);
  return r;
}

}  // namespace tolvane::syn

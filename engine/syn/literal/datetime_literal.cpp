#include "engine/syn/literal/datetime_literal.h"

#include "engine/sql/text/datetime_text.h"
#include "engine/sql/value/datetime.h"
#include "engine/syn/frame/grammar.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace datetime_forms {

constexpr QuotedForm kSingle = single_quoted_form("d'");
constexpr QuotedForm kDouble = double_quoted_form("d\"");

// The text grammar's error as a parse error of the same place. A fatal error of the grammar (a
// text shaped like a date-time that names no instant) only stops the grammar's own alternatives:
// here it is recoverable like the others, so '2024-02-30T00:00:00Z' can still be a quoted text.
ParseError from_text_error(Input in, const sql::DatetimeError& e) {
  using Kind = sql::DatetimeError::Kind;
  const std::size_t at = std::min(e.at, in.size());
  switch (e.kind) {
    case Kind::Base:
    case Kind::Invalid: break;
    case Kind::InvalidInteger: {
      std::size_t n = at;
      while (n < in.size() && in[n] >= '0' && in[n] <= '9') ++n;
      const Input digits = in.substr(at, n - at);
      return ParseError::BadInteger{digits, digits.empty() ? IntErrorKind::Empty : IntErrorKind::PosOverflow};
    }
    case Kind::OutOfRange:
      return ParseError::IntegerOutOfRange{in.substr(at, std::min<std::size_t>(2, in.size() - at)),
                                           Bound::included(static_cast<std::uint32_t>(e.lo)),
                                           Bound::included(static_cast<std::uint32_t>(e.hi))};
  }
  return ParseError::Plain{in.substr(at)};
}

Outcome<sql::Datetime> from_text_result(Input in, const sql::DtResult<sql::Datetime>& r) {
  if (!r.has_value()) return recoverable(from_text_error(in, r.error()));
  return success(in.substr(r->end), r->value);
}

}  // namespace datetime_forms
}  // namespace

Outcome<sql::Datetime> datetime_raw(Input in) {
  return datetime_forms::from_text_result(in, sql::datetime_text_with_time(in, 0));
}

Outcome<sql::Datetime> datetime_text(Input in) {
  return datetime_forms::from_text_result(in, sql::datetime_text(in, 0));
}

Outcome<sql::Datetime> quoted_datetime(Input in, const QuotedForm& form) { return quoted_value(in, form, datetime_raw); }

Outcome<sql::Datetime> datetime_literal(Input in) {
  return alt(
      in, [](Input i) { return quoted_datetime(i, datetime_forms::kSingle); },
      [](Input i) { return quoted_datetime(i, datetime_forms::kDouble); });
}

}  // namespace tolvane::syn

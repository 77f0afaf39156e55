// Date-time literals. In query text a date-time is quoted, with or without a leading d, and must
// carry a time and a zone:
//
//   d'2024-01-02T03:04:05Z'   '2024-01-02T03:04:05.25+01:00'   d"…"   "…"
//
// tried in this order; after d' or d" every error is final, in the plain forms it is recoverable
// so the text can still be a quoted text. The unquoted text grammar (sql/datetime_text.h) also
// accepts a date alone; that form is only for converting text to a date-time (parse_datetime).
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/literal/quoted_form.h"

namespace tolvane::syn {

// Outcome<sql::Datetime> datetime_literal(Input in);   (grammar.h): the four quoted forms
// Outcome<sql::Datetime> datetime_text(Input in);      (grammar.h): the unquoted text, three forms

// The text inside the quotes: the form with a fraction of a second, then the one without.
Outcome<sql::Datetime> datetime_raw(Input in);
// One quote style of datetime_literal.
Outcome<sql::Datetime> quoted_datetime(Input in, const QuotedForm& form);

}  // namespace tolvane::syn

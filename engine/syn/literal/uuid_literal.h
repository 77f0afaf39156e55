// UUID literals: the hyphenated text between single or double quotes, with or without a leading u,
// tried as u'…', '…', u"…", "…". After the prefix every error is final; in the plain forms a miss
// is recoverable so the text can still be read as a date-time, a record id or a quoted text.
//
//   e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11   8-4-4-4-12 hexadecimal digits, any letter case; the
//                                          version digit (the third group's first) is 1 to 8
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/literal/quoted_form.h"

namespace tolvane::syn {

Outcome<sql::Uuid> uuid_literal(Input in);
// One quote style of uuid_literal.
Outcome<sql::Uuid> quoted_uuid(Input in, const QuotedForm& form);
// The 36 characters of the hyphenated form; a miss is a recoverable Plain at the element that did
// not match (at the start of a digit group that is too short).
Outcome<sql::Uuid> uuid_raw(Input in);

}  // namespace tolvane::syn

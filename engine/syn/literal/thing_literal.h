// Record-id literals: a table name, ":" and an id, with nothing between them.
//
//   person:1  person:-1           Number ids (an integer followed by a number ending)
//   person:rand()  ulid()  uuid() ids generated when the record is created (exact lower case)
//   person:abc  person:+abc       String "abc"; person:-abc is String "-abc"; person:123abc is
//                                 String "123abc"
//   person:{...}  person:[...]    Object and Array ids
//   r'person:1'  'person:1'       quoted forms (also with double quotes); after r' every error is
//                                 final, in the plain form it is recoverable
//
// The bare form is what the record-id parse entry accepts.
#pragma once

#include <vector>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/literal/quoted_form.h"

namespace tolvane::syn {

// Outcome<sql::Thing> record_id(Input in);   (grammar.h): the bare form
// Any form, its errors naming "a thing".
Outcome<sql::Thing> thing_literal(Input in);
// The bare, single-quoted and double-quoted forms, without the expectation.
Outcome<sql::Thing> thing_forms(Input in);
// One quote style: the prefixed form, else the plainly quoted one.
Outcome<sql::Thing> quoted_record_id(Input in, const QuotedForm& form);
// The id after the colon: a generator, else record_id_key.
Outcome<sql::Id> id_generator(Input in);
// A literal id: integer, +ident, -ident or ident, object, array.
Outcome<sql::Id> record_id_key(Input in);
// The targets of CREATE, DELETE and UPDATE separated by commas; a comma without a target after it
// is left.
Outcome<std::vector<sql::Value>> target_list(Input in);

}  // namespace tolvane::syn

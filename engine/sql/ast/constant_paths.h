// The one-part paths that many steps read or write on every record or on the session object: a
// relation's ends and marker, and the session's fields. Each is built once, on first use, and then
// shared read-only by every thread (the record id's path is id_path() of idiom_paths.h).
#pragma once

#include <string_view>

#include "engine/sql/ast/idiom.h"

namespace tolvane::sql {

// One part from a text: an Index part when the text reads as a base-10 signed 64-bit integer,
// else a Field part holding the text.
Idiom make_constant_path(std::string_view text);

const Idiom& in_path();            // "in": where a relation starts
const Idiom& out_path();           // "out": where a relation ends
const Idiom& marker_path();        // "__": the relation marker
const Idiom& hidden_field_path();  // "__": the same field as the clean and output steps see it
const Idiom& ns_path();            // the session's fields
const Idiom& db_path();
const Idiom& ip_path();
const Idiom& or_path();
const Idiom& sc_path();
const Idiom& sd_path();
const Idiom& tk_path();

}  // namespace tolvane::sql

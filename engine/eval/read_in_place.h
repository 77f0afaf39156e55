// read_in_place: the value a parameter, or a path of fields over one (`$parent.link`), computes
// to, found where the context holds it instead of computed, where computing it would only copy
// what it finds there: the parameter (neither $this nor $self) is held in the context as plain
// data, each step of the path goes into an object that holds the field, and what it reaches is
// plain data. Plainness is judged as the computation judges it at the depth of `judged`, and the
// path read within the nesting frames and the length the computation has room for; anything
// else (a stored parameter, a step into a record id, which reads the record, a field missing) is
// left to the computation.
//
// Statement-local: a plain function over the frame; the value found belongs to the context.
#pragma once

#include "engine/dbs/fwd.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// The value `v` computes to under options of the depth of `judged`, where it is read in place by
// the rules above; null otherwise.
const sql::Value* value_read_in_place(const sql::Value& v, const dbs::Frame& frame, const dbs::Options& judged);

}  // namespace tolvane::eval

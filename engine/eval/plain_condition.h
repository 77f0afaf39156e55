// plain_condition: the truth of the commonest WHERE shapes, `field = value` (or `!=`, `<`, `<=`,
// `>`, `>=`, either way round), read straight from the document instead of through the general
// evaluation, which for this shape copies the options at each level, walks the paths and copies
// both sides before comparing them. The value is a literal, or a parameter or fields over one
// (`$parent.link`), read where the context holds it.
//
// The answer is exactly what computing the condition and testing its truth would give: the shape
// is taken only where that computation cannot fail, call out or read anything but the document's
// own field and the parameter's value in place (a field of one plain name on an object document;
// a scalar or a record id of a number or text id on both sides: a literal, or a parameter or a
// path over one read in place, read_in_place.h; with depth and path frames to spare); anything
// else is left to the caller.
#pragma once

#include <optional>

#include "engine/dbs/fwd.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// Whether `cond` holds for the frame's current document, or nothing when it is not of the plain
// shape and must be computed.
std::optional<bool> plain_condition_holds(const sql::Value& cond, const dbs::Frame& frame);

}  // namespace tolvane::eval

// Changing and comparing documents with patch operations (operation.h):
//
//   apply_patch      applies a JSON Patch document to a document, all or nothing;
//   diff_operations  how one value became another, as add, remove, replace and change operations;
//   changed_fields   of two objects, the entries that differ (NONE for a removed key);
//   merge_object     a MERGE clause: every leaf of an object written into the document, NONE
//                    leaves removing fields.
//
// All are synchronous, touch no storage and walk with lists of pending places instead of
// recursion. Any thread may call them on values it owns.
#pragma once

#include <functional>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/patch/operation.h"

namespace tolvane::sql {

// The operations are read first (InvalidPatch as operations_collect says), then applied in order
// to a copy that replaces `document` only when every one succeeded: a failed test is PatchTest
// with both sides' display texts, an unreadable text patch InvalidPatch with "InvalidInput",
// "MalformedPatch" or "PatternTooLong".
Result<void> apply_patch(Value& document, Value operations);

// Objects key by key (removals of missing keys first, then the keys of `after` in order), arrays
// element by element (then additions past the old length, lowest index first, or removals past
// the new length, highest index first),
// texts as one change holding a text patch, anything else unequal as one replace. Equal values
// give nothing. Paths start with `prefix`. `should_stop` is asked within each text's diff (text_patch_make); once it answers true the operations are still whole and apply,
// only less small, and the caller, whose statement must stop, answers that instead.
Operations diff_operations(const Value& before, const Value& after, Idiom prefix,
                           const std::function<bool()>& should_stop = {});

// A copy of `after` unless both are objects.
Value changed_fields(const Value& before, const Value& after);

// InvalidMerge (with the value) unless `merge` is an object; the document is then unchanged. An
// empty object changes nothing.
Result<void> merge_object(Value& document, Value merge);

}  // namespace tolvane::sql

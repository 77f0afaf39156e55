// Whether computing a value, a block or a statement may write to the store, answered from the
// syntax tree alone: nothing is evaluated and no transaction is needed, so the executor can ask
// before it opens one. The tests err towards writing: a kind that can write counts as writing
// even if at run time it changes nothing.
//
// The walks keep their own list of pending parts instead of recursing, so a tree nested to any
// depth is answered without growing the stack. Pure functions; any thread.
#pragma once

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Statement;

// Literals, record ids, parameters, casts, futures and stored queries never write; collections,
// paths (their filters, value, start and method-argument parts), expressions, built-in calls and
// model calls write through their parts; custom and script calls and the writing sub-queries
// (CREATE, UPDATE, DELETE, RELATE, INSERT, DEFINE, REMOVE) always write.
bool value_writeable(const Value& value);

// True as soon as one entry writes; an empty block does not.
bool block_writeable(const Block& block);

// By kind: CREATE, DEFINE, DELETE, INSERT, KILL, LIVE, RELATE, REMOVE and UPDATE always; a plain
// value, RETURN and LET through their value; FOR through its range, then its block; IF/ELSE
// through each condition and branch, then the ELSE branch; SELECT through its projected
// expressions, its targets and its WHERE condition (no other clause). The rest never. BEGIN,
// CANCEL and COMMIT, which the executor keeps for itself, count as not writing.
bool statement_writeable(const Statement& statement);

}  // namespace tolvane::sql

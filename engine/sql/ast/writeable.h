// Whether computing a value, a block or a statement may write to the store, answered from the
// syntax tree alone: nothing is evaluated and no transaction is needed, so the executor can ask
// before it opens one. The rule is positive: a tree reads only when every part of it is a kind
// known to read and every part that is computed reads too; anything else counts as writing, even
// if at run time it changes nothing.
//
// The walks keep their own list of pending parts instead of recursing, so a tree nested to any
// depth is answered without growing the stack. Pure functions; any thread.
#pragma once

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Statement;

// Literals, tables, parameters, generators and stored queries never write; collections, record ids
// (their key parts), ranges (their bounds), edges, casts, futures, blocks, paths (their filters,
// values, starts, method arguments and graph steps with every clause of theirs), expressions,
// built-in calls and model calls write through their parts; custom and script calls and the
// writing sub-queries (CREATE, UPDATE, DELETE, RELATE, INSERT, DEFINE, REMOVE) always write.
bool value_writeable(const Value& value);

// True as soon as one entry writes; an empty block does not.
bool block_writeable(const Block& block);

// By kind: CREATE, DEFINE, DELETE, INSERT, KILL, LIVE, RELATE, REMOVE and UPDATE always; a plain
// value, LET and THROW through their value; RETURN through its value and FETCH; FOR through its
// range, then its block; IF/ELSE through each condition and branch, then the ELSE branch; SELECT
// through every clause that holds a value or a path (fields, OMIT, targets, WHERE, SPLIT, GROUP,
// ORDER, LIMIT, START, FETCH). ANALYZE, BREAK, CONTINUE, INFO, OPTION, SHOW, SLEEP and USE never.
// BEGIN, CANCEL and COMMIT, which the executor keeps for itself, count as not writing.
bool statement_writeable(const Statement& statement);

}  // namespace tolvane::sql

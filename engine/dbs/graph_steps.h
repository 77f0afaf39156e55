// Graph steps walked a level at a time: a path that ends in graph steps (`->e->b` from a record
// id) reads, for each step, the edge keys of the records the step before reached in walks of the
// store and the records they name in batched reads, instead of one nested SELECT per record. A
// level is taken in parts (graph_read_sizes.h), each part's ranges within half of what the
// statement has left, so a level of any width costs an edge what a narrow one does.
//
// The walk answers only where it is proven to answer what the nested SELECTs answer (the rule is
// built positive): steps without a condition; a read-only transaction; a namespace and database
// selected; permissions not checked for the session; no planner asking for distinct records;
// depth and path frames left for the nested road; every record reached decoding to plain data (no
// future, nesting within the stored form's levels, within half of what the statement has left)
// whose `id` is the record id its key names. The walk holds the ids of two levels and a part's
// keys, where the nested road holds a level's whole records: at a budget the nested road's
// records would pass, the walk still answers. Anything else, a key that does not decode, or a context that is done, answers nothing: the
// caller then takes the nested road, which gives the answer or the failure.
//
// The answer is the one the nested road gives: the ids of the records reached by the last step,
// for each record of a step in the order its edges are read, one level's records in the order the
// level before reached them; a record reached twice is walked twice; an edge whose record is not
// stored is passed by.
//
// Statement-local: plain functions over the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/ast/idiom_base.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {

// The ids `steps` (graph parts only) reach from `from`, or nothing where the walk does not answer.
Result<std::optional<sql::Value>> walk_graph_steps(const Frame& frame, const sql::Thing& from,
                                                   std::span<const sql::Part> steps);

// The walks this thread took so far: for tests that tell which road a path took.
std::uint64_t graph_walks_taken();

// While alive, this thread's paths take no walk: every step is a nested SELECT, as a test's
// reference road.
class NestedSelectForEveryStep {
 public:
  NestedSelectForEveryStep();
  ~NestedSelectForEveryStep();
  NestedSelectForEveryStep(const NestedSelectForEveryStep&) = delete;
  NestedSelectForEveryStep& operator=(const NestedSelectForEveryStep&) = delete;

 private:
  bool outer_;
};

}  // namespace tolvane::dbs

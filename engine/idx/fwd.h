// Forward declarations of the index layer's per-statement records, for headers that only hold or
// pass them (the execution context).
#pragma once

namespace tolvane::idx {

// The index planner's record of one data statement: one QueryExecutor per table it planned.
class StatementPlanner;
// The index executor of one table: its index iterators, full-text and nearest-neighbour state.
class QueryExecutor;
// Per table name, the brute-force nearest-neighbour results collected by an earlier pass.
struct KnnResults;
// The datastore's registry of index tree caches (engine/idx/trees/index_store_registry.h).
class IndexStoreRegistry;
// The tree indexes a rebuild keeps open across its records (engine/idx/rebuild_writers.h).
class RebuildWriters;

}  // namespace tolvane::idx

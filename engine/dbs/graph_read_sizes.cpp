/*
 * Holds a per-thread pointer to the sizes in force, which a scoped override swaps and restores.
 */
#include "engine/dbs/graph_read_sizes.h"

#include "engine/dbs/processor.h"

namespace tolvane::dbs {
namespace {

constexpr GraphReadSizes kShipped{
    .edges_per_page = kScanBatch,
    .edge_page_bytes = kScanPageBytes,
    .records_per_call = 1024,
    .sources_per_part = 1024,
};

thread_local const GraphReadSizes* in_force = &kShipped;

}  // namespace

const GraphReadSizes& graph_read_sizes() { return *in_force; }

GraphReadSizesForTests::GraphReadSizesForTests(const GraphReadSizes& sizes) : outer_(in_force), sizes_(sizes) {
  in_force = &sizes_;
}

// Nested overrides must end in reverse order, or in_force would be left pointing into a destroyed
// object.
GraphReadSizesForTests::~GraphReadSizesForTests() { in_force = outer_; }

}  // namespace tolvane::dbs

// The counts at which the graph reads turn: a read-only transaction's page of a record's edges,
// the records a level walk reads in one call of the store, and the sources it takes in one part
// of a level. Tests shrink them, so that a small graph turns every one of them many times; a
// program runs with the defaults.
//
// Threads: the sizes in force are this thread's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::dbs {

struct GraphReadSizes {
  // The edges of a record one page of a read-only transaction reads, and the bytes of their
  // records it decodes before the rest of the page is read at each one's turn.
  std::uint32_t edges_per_page;
  std::size_t edge_page_bytes;
  // The records of a level a walk reads in one call of the store.
  std::size_t records_per_call;
  // The sources of a level a walk takes in one part, whose edges it reads in one walk of the store.
  std::size_t sources_per_part;
};

// The sizes in force on this thread.
const GraphReadSizes& graph_read_sizes();

// While alive, this thread's graph reads turn at `sizes` instead; for tests only.
class GraphReadSizesForTests {
 public:
  explicit GraphReadSizesForTests(const GraphReadSizes& sizes);
  ~GraphReadSizesForTests();
  GraphReadSizesForTests(const GraphReadSizesForTests&) = delete;
  GraphReadSizesForTests& operator=(const GraphReadSizesForTests&) = delete;

 private:
  const GraphReadSizes* outer_;
  GraphReadSizes sizes_;
};

}  // namespace tolvane::dbs

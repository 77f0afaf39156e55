// The pages of a whole-table read in the stored form, handed to its reader while the read goes on
// (engine/eval/statements/select_stored.h), so that the reader reads the first records while the
// store still reads the rest. Each page is a batch of its own (record_batch.h), in key order; the
// statement's answer then holds the records after the last page. The reader knows every page has
// been sent once the answer has come, which the statement gives only after its last send.
//
// A page ends once it holds kPageRecords records, or once another record of the size the records
// so far took on average would take it past its bytes (page_bytes: kFirstPageBytes for the first,
// growing to kPageBytes); the records are read in steps of as many as the average says fit, so a
// page passes its bytes only by what records longer than the average took.
//
//   auto [tx, rx] = rt::Channel<RecordPage>::unbounded();
//   statement.stored_pages.to = std::make_shared<RecordPageSender>(RecordPageSender{std::move(tx)});
//   ... run it; every page rx takes, then the answer's batch, are the records in order
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/rt/channel.h"

namespace tolvane::sql::stored {

inline constexpr std::uint64_t kPageRecords = 1000;
// Small enough that a table of large records (a room is some kilobytes) comes in many pages, so
// that its reader writes the first while the rest is read, and that the page a reader is writing
// when the answer comes (which it finishes alone before it can share what is left with a helper)
// is short; large enough that the hand-overs stay few. Measured from 32 KiB to the whole table
// (bench/README.md).
inline constexpr std::size_t kPageBytes = 64 * 1024;
// The first page ends sooner, at kFirstPageBytes, and each page after it may hold twice what the
// one before it might, up to kPageBytes: the reader starts on the table's first records while the
// store reads the rest of even a table of a few hundred short records, which would otherwise come
// as one page and the answer, read one after the other.
inline constexpr std::size_t kFirstPageBytes = 16 * 1024;
static_assert(kFirstPageBytes <= kPageBytes);

// Records read first, before a record's size is known: the first page holds at least these.
inline constexpr std::uint32_t kFirstPageStep = 8;

// The bytes page `index` (the first is 0) ends near.
constexpr std::size_t page_bytes(std::uint64_t index) {
  std::size_t bytes = kFirstPageBytes;
  for (std::uint64_t i = 0; i < index && bytes < kPageBytes; ++i) bytes *= 2;
  return bytes < kPageBytes ? bytes : kPageBytes;
}

using RecordPage = std::vector<std::uint8_t>;

struct RecordPageSender {
  rt::Sender<RecordPage> pages;
};

}  // namespace tolvane::sql::stored

// The pages of a whole-table read in the stored form, handed to its reader while the read goes on
// (engine/eval/statements/select_stored.h), so that the reader reads the first records while the
// store still reads the rest. Each page is a batch of its own (record_batch.h), in key order; the
// statement's answer then holds the records after the last page. The reader knows every page has
// been sent once the answer has come, which the statement gives only after its last send.
//
// A page ends once it holds kPageRecords records, or once another record of the size the records
// so far took on average would take it past kPageBytes; the records are read in steps of as many
// as the average says fit, so a page passes kPageBytes only by what records longer than the
// average took.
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

using RecordPage = std::vector<std::uint8_t>;

struct RecordPageSender {
  rt::Sender<RecordPage> pages;
};

}  // namespace tolvane::sql::stored

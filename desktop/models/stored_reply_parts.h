// A reply written from a batch of stored records (engine/sql/stored/record_batch.h) on two
// threads: a large batch is cut into pieces of about equal bytes at record boundaries; the calling
// thread writes them from the front into the reply while a helper thread writes them from the
// back, each into a text of its own, until the two meet; the helper's texts then follow in order.
// Taking pieces from both ends rather than a half each keeps both busy to the end where one core
// runs slower than the other (a virtual machine's often do). A small batch, a process that may run
// on one core only, a statement's memory account open on the calling thread (whose charge the
// helper's allocations would escape), or a thread that cannot be started: the whole batch on the
// calling thread.
//
//   bool ok = write_in_parts(batch, out, &write_records<T>);
//   bool ok = write_in_parts(batches, out, &write_records<T>, true);   // several, after records
//
// `write` writes the records of the piece it is handed, a comma between two and one before the
// first where it is told the piece follows others; false where it declines. The answer is false
// where any piece is declined, and `out` then holds whatever was written before (the caller drops
// it). An exception of the helper's writer is caught on its thread and thrown again on the calling
// one once the helper has ended, as if every piece were written there.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "engine/sql/stored/record_batch.h"

namespace tolvane::desktop::models {

// The writer of one piece's records: `after_others` says a comma goes before its first record.
using RecordsWriter = bool (*)(sql::stored::RecordBatch records, std::string& out, bool after_others);

// Below this many bytes of records a reply is written on one thread: starting, placing and joining
// a thread (near a tenth of a millisecond on a virtual machine) and copying the helper's texts
// cost more than the helper saves. Measured: two rooms of ten cameras (11 kB) 200 us on one
// thread against 290 on two, 16 rooms (90 kB) 440 against 530, 24 rooms (135 kB) 950 against
// 860, 64 rooms (360 kB) 1 840 against 1 330.
inline constexpr std::size_t kTwoThreadsFromBytes = 128 * 1024;

// The pieces a large batch is cut into.
inline constexpr std::size_t kReplyPieces = 16;

// How many threads a batch of `record_bytes` is written in: 2 from kTwoThreadsFromBytes where this
// process may run on two cores or more, else 1.
unsigned reply_threads(std::size_t record_bytes);

bool write_in_parts(sql::stored::RecordBatch records, std::string& out, RecordsWriter write);
// The same for `batches` written one after another as one, their pieces cut across them, with a
// comma before the first record where `after_others` (records were written into `out` before).
bool write_in_parts(std::span<const sql::stored::RecordBatch> batches, std::string& out, RecordsWriter write,
                    bool after_others);

}  // namespace tolvane::desktop::models

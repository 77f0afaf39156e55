// The pages of a whole-table read in the stored form, handed to its reader while the read goes on
// (engine/eval/statements/select_stored.h), so that the reader reads the first records while the
// store still reads the rest. Each page is a batch of its own (record_batch.h), in key order; the
// statement's answer then holds the records after the last page. The reader knows every page has
// been sent once the answer has come, which the statement gives only after its last send.
//
//   auto [tx, rx] = rt::Channel<RecordPage>::unbounded();
//   statement.stored_pages.to = std::make_shared<RecordPageSender>(RecordPageSender{std::move(tx)});
//   ... run it; every page rx takes, then the answer's batch, are the records in order
#pragma once

#include <cstdint>
#include <vector>

#include "engine/rt/channel.h"

namespace tolvane::sql::stored {

using RecordPage = std::vector<std::uint8_t>;

struct RecordPageSender {
  rt::Sender<RecordPage> pages;
};

}  // namespace tolvane::sql::stored

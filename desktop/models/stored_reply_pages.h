// A reply written from the pages of a whole-table read in the stored form
// (engine/sql/stored/record_pages.h) while the store still reads the rest: each page that comes
// before the answer is written into the reply on the calling thread as it comes; once the answer
// is in, the pages still waiting and the answer's batch are written together, on two threads
// where they are large (write_in_parts, stored_reply_parts.h). The text is the one
// to_json_from_stored writes of all the records joined into one batch, byte for byte.
//
//   StoredReplyPages reply(stored_records_writer<RoomModel>(), room);
//   ... reply.take(page) for each page before the answer, reply.take_rest(pages) for those after
//   std::optional<std::string> text = reply.finish(answer);     // nullopt: a record was declined
//   ... else every page (reply.pages()) and the answer joined, for the values' road
//
// Every page is kept until the reply is done, written or not: where a record is declined, in any
// page or the answer, the caller reads them all again as values, and no text is answered, so a
// reader never sees part of a reply. Plain value; one thread at a time (its own helper thread
// aside, inside finish).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/stored_reply_parts.h"
#include "engine/sql/stored/record_pages.h"
#include "engine/sql/value/value.h"

namespace tolvane::desktop::models {

class StoredReplyPages {
 public:
  // `room`: the bytes the reply is thought to take, made once at the first page (0: none made).
  StoredReplyPages(RecordsWriter write, std::size_t room) : write_(write), room_(room) {}

  // A page that came while the store reads on: written now, unless a record was declined before.
  void take(sql::stored::RecordPage page);
  // The pages still waiting once the answer is in, in order: written by finish.
  void take_rest(std::vector<sql::stored::RecordPage> pages);
  // The whole reply, `last` (the answer: a Bytes value holding the records after the pages)
  // written after the pages; nullopt where any record was declined, a page is damaged or `last`
  // is no batch.
  std::optional<std::string> finish(const sql::Value& last);

  // Every page taken, in order.
  const std::vector<sql::stored::RecordPage>& pages() const { return pages_; }
  // The records of the pages written so far.
  std::uint64_t records_written() const { return records_; }

 private:
  RecordsWriter write_;
  std::size_t room_;
  std::vector<sql::stored::RecordPage> pages_;
  std::size_t written_ = 0;  // pages at the front written into text_
  std::uint64_t records_ = 0;
  bool declined_ = false;
  std::string text_;
};

}  // namespace tolvane::desktop::models

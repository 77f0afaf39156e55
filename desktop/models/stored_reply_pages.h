// A reply written from the pages of a whole-table read in the stored form
// (engine/sql/stored/record_pages.h) while the store still reads the rest: each page that comes
// before the answer is written into the reply on the calling thread as it comes; once the answer
// is in, the pages still waiting and the answer's batch are written together, on two threads
// where they are large (write_in_parts, stored_reply_parts.h). The text is the one
// to_json_from_stored writes of all the records joined into one batch, byte for byte. A reply of
// one record (the first or the last of the table) is the text of that record alone; every other
// record is still written, unkept, so that one the writer declines anywhere declines the reply as
// it fails the records' read.
//
//   StoredReplyPages reply(stored_records_writer<RoomModel>(), ReplyRoom{last, per_record});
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

// The records of the table a reply answers.
enum class RepliedRecords { Every, First, Last };

// What the last reply of the same kind took, for the room the next one makes once rather than
// growing through a score of copies: its bytes and its bytes per record (0: no reply yet). A hint
// only: it changes the room, never the text.
struct ReplyRoom {
  std::size_t last_reply = 0;
  std::size_t per_record = 0;

  // Before the records are counted (at the first page): the last reply's size, a sixteenth more.
  std::size_t before_count() const { return last_reply == 0 ? 0 : last_reply + last_reply / 16 + 2; }
  // For `records` records of `record_bytes` stored bytes: a sixteenth more than the last reply's
  // bytes per record, never more than twice the last reply (a few large records make no room for
  // many small ones); before any reply, the stored bytes (a record's text is about their size).
  std::size_t for_records(std::uint64_t records, std::size_t record_bytes) const;
};

class StoredReplyPages {
 public:
  StoredReplyPages(RecordsWriter write, ReplyRoom room, RepliedRecords which = RepliedRecords::Every)
      : write_(write), room_(room), which_(which) {}

  // A page that came while the store reads on: written now (for a reply of every record), unless a
  // record was declined before.
  void take(sql::stored::RecordPage page);
  // The pages still waiting once the answer is in, in order: written by finish.
  void take_rest(std::vector<sql::stored::RecordPage> pages);
  // The whole reply, `last` (the answer: a Bytes value holding the records after the pages)
  // written after the pages; nullopt where any record was declined, a page is damaged or `last`
  // is no batch. A reply of one record from a table of none is "" (records_written() is 0).
  std::optional<std::string> finish(const sql::Value& last);

  // Every page taken, in order.
  const std::vector<sql::stored::RecordPage>& pages() const { return pages_; }
  // The records written so far: once finish has answered, every record of the table.
  std::uint64_t records_written() const { return records_; }

 private:
  std::optional<std::string> finish_one(std::vector<sql::stored::RecordBatch> batches);

  RecordsWriter write_;
  ReplyRoom room_;
  RepliedRecords which_;
  std::vector<sql::stored::RecordPage> pages_;
  std::size_t written_ = 0;  // pages at the front written into text_
  std::uint64_t records_ = 0;
  bool declined_ = false;
  std::string text_;
};

}  // namespace tolvane::desktop::models

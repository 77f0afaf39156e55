// The reply of a command that answers records of one table (every record, the first or the last),
// in the text form, written straight from the records' stored bytes where each record is its own
// answer:
//
//   CommandResult rooms = table_reply<RoomModel>(cell, "get_rooms", RepliedRecords::Every);
//   CommandResult user = table_reply<UserModel>(cell, "get_user", RepliedRecords::First);
//
// The table is read in the stored form page by page; a reply of every record writes each page as
// it comes while the store reads the rest (models::StoredReplyPages). Where the engine answers
// with values, or the writer declines a record (one that is not its own answer, or does not read
// as the record type), the one fallback takes the value road: the stored bytes decoded here, each
// record that is not its own answer read again alone (the table read again as values only where
// the bytes are damaged), then the reply written from those
// values, or the records read (which words the failure). The text is table_reply_by_records's,
// byte for byte: the records read, the one asked for picked, moved to the text form and written.
// An empty table answers [] for every record; asked for one, the command ends without a reply
// (ended_without_reply: there is no record to take, which is no data error).
//
// Each record kind keeps the size of its last reply (ReplyRoom), so that the next reply of that kind
// makes its room once. Threads: any.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client/request.h"
#include "desktop/commands/command_result.h"
#include "desktop/commands/text_form_reply.h"
#include "desktop/datasource/stored_table.h"
#include "desktop/models/stored_reply_pages.h"
#include "engine/sql/value_ops/built_size.h"

namespace tolvane::desktop::commands {

using models::RepliedRecords;

namespace table_reply_detail {

// The last reply of a kind, process-wide: written only after a whole reply. A hint only, so
// relaxed: a reply written meanwhile by another thread changes the room, never the text.
template <class Model>
struct LastReply {
  static inline std::atomic<std::size_t> bytes{0};
  static inline std::atomic<std::size_t> per_record{0};

  static models::ReplyRoom room() {
    return {bytes.load(std::memory_order_relaxed), per_record.load(std::memory_order_relaxed)};
  }
  static void note(std::uint64_t records, std::size_t reply_bytes) {
    if (records == 0) return;
    bytes.store(reply_bytes, std::memory_order_relaxed);
    per_record.store(static_cast<std::size_t>(reply_bytes / records), std::memory_order_relaxed);
  }
};

// The room of a reply of every record of `list`: from the last reply where there was one, else a
// record's text guessed at seven eighths of the first record's size in memory.
template <class Model>
std::size_t value_reply_room(const sql::Array& list) {
  if (list.values.empty()) return 2;
  const models::ReplyRoom last = LastReply<Model>::room();
  if (last.per_record != 0) return last.for_records(list.values.size(), 0);
  constexpr std::uint64_t kMost = std::uint64_t{1} << 30;
  const std::uint64_t each = sql::built_size_up_to(list.values.front(), kMost) * 7 / 8;
  return static_cast<std::size_t>(std::min<std::uint64_t>(each * list.values.size() + 2, kMost));
}

// The reply from the records' values (a list), the value road's.
template <datasource::StoredKind Model>
CommandResult reply_from_values(std::string_view command, RepliedRecords which, sql::Value list) {
  if (which == RepliedRecords::Every) {
    // Plain records are written straight from the engine's value.
    std::string reply;
    if (const auto* records = std::get_if<sql::Array>(&list.variant())) reply.reserve(value_reply_room<Model>(*records));
    if (models::to_json_from_value<std::vector<Model>>(list, reply)) {
      if (const auto* records = std::get_if<sql::Array>(&list.variant()))
        LastReply<Model>::note(records->values.size(), reply.size());
      return reply;
    }
  }
  auto records = datasource::records_of<Model>(std::move(list));
  if (!records) return command_failed(command, records.error());
  if (which == RepliedRecords::Every) return reply_in_text_form(std::move(*records));
  if (records->empty()) return ended_without_reply();
  return reply_in_text_form(std::move(which == RepliedRecords::First ? records->front() : records->back()));
}

}  // namespace table_reply_detail

template <datasource::StoredKind Model>
CommandResult table_reply(datasource::DatasourceCell& cell, std::string_view command, RepliedRecords which) {
  using Last = table_reply_detail::LastReply<Model>;
  models::StoredReplyPages paged(models::stored_records_writer<Model>(), Last::room(), which);
  auto read = datasource::read_table_stored<Model>(cell, paged);
  if (!read) return command_failed(command, read.error());
  std::optional<sql::Value>& stored = *read;
  if (stored && client::detail::is_stored_form(*stored)) {
    if (std::optional<std::string> reply = paged.finish(*stored)) {
      if (which != RepliedRecords::Every && paged.records_written() == 0)
        return ended_without_reply();
      if (which == RepliedRecords::Every) Last::note(paged.records_written(), reply->size());
      return std::move(*reply);
    }
    // Every page and the answer as one batch, as if it had come alone; a damaged one reads the
    // table as values.
    if (!paged.pages().empty()) stored = client::detail::joined_stored(paged.pages(), *stored);
  }
  // Bytes the writer declined are decoded here rather than read from the table once more, and a
  // record that is not its own answer (a future in one, say) is read again alone.
  std::optional<sql::Value> decoded;
  if (stored) {
    auto ds = cell.get();
    if (!ds) return command_failed(command, ds.error());
    decoded = (*ds)->values_of_stored(std::move(*stored));
  }
  auto values = decoded ? datasource::DataResult<sql::Value>(std::move(*decoded))
                        : datasource::read_table_value<Model>(cell);
  if (!values) return command_failed(command, values.error());
  return table_reply_detail::reply_from_values<Model>(command, which, std::move(*values));
}

// The same reply by the records' road alone: every record read into Model, the one asked for
// picked, moved to the text form and written. What table_reply answers, byte for byte, by a road
// that never writes from stored bytes or values (the tests compare the two).
template <datasource::StoredKind Model>
CommandResult table_reply_by_records(datasource::DatasourceCell& cell, std::string_view command, RepliedRecords which) {
  auto records = datasource::read_table<Model>(cell);
  if (!records) return command_failed(command, records.error());
  if (which == RepliedRecords::Every) return reply_in_text_form(std::move(*records));
  if (records->empty()) return ended_without_reply();
  return reply_in_text_form(std::move(which == RepliedRecords::First ? records->front() : records->back()));
}

}  // namespace tolvane::desktop::commands

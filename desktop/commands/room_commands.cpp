#include "desktop/commands/room_commands.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/commands/text_form_reply.h"
#include "client/request.h"
#include "desktop/datasource/stored_table.h"
#include "desktop/models/stored_reply_pages.h"
#include "engine/sql/stored/record_batch.h"
#include "engine/sql/value_ops/built_size.h"

namespace tolvane::desktop::commands {
namespace {

// The size of the last reply and the bytes a room took in it: the next reply makes its room once
// from them instead of growing through a score of copies. A hint only, so relaxed: a reply written
// meanwhile by another thread changes the guess, never the reply.
std::atomic<std::size_t> g_last_reply_bytes{0};
std::atomic<std::size_t> g_reply_bytes_per_room{0};

// Before any reply, a room's text is guessed from the first room's size in memory: a room's text
// takes about four fifths of it, so seven eighths leaves a little room over.
std::size_t first_reply_guess(const sql::Array& rooms) {
  if (rooms.values.empty()) return 2;
  const std::uint64_t each = sql::built_size_up_to(rooms.values.front(), std::uint64_t{1} << 30) * 7 / 8;
  return static_cast<std::size_t>(std::min<std::uint64_t>(each * rooms.values.size() + 2, std::uint64_t{1} << 30));
}

std::size_t reply_room_guess(const sql::Value& list) {
  const auto* rooms = std::get_if<sql::Array>(&list.variant());
  if (rooms == nullptr) return 0;
  const std::size_t each = g_reply_bytes_per_room.load(std::memory_order_relaxed);
  if (each == 0) return first_reply_guess(*rooms);
  // A sixteenth more, so that rooms a little longer than the last ones still fit; never more than
  // twice the last reply, so that a few large rooms do not make a room for many small ones.
  const std::size_t guess = rooms->values.size() * (each + each / 16) + 2;
  return std::min(guess, 2 * g_last_reply_bytes.load(std::memory_order_relaxed) + 2);
}

// The same from the rooms' stored bytes: a room's text is about its stored size.
std::size_t stored_reply_guess(const sql::Value& batch) {
  const auto* bytes = std::get_if<sql::Bytes>(&batch.variant());
  if (bytes == nullptr) return 0;
  const auto rooms = sql::stored::RecordBatch::of(bytes->bytes);
  if (!rooms) return 0;
  const std::size_t count = static_cast<std::size_t>(rooms->count());
  const std::size_t each = g_reply_bytes_per_room.load(std::memory_order_relaxed);
  if (each != 0) return std::min(count * (each + each / 16) + 2, 2 * g_last_reply_bytes.load(std::memory_order_relaxed) + 2);
  return rooms->size() + 2;
}

// The rooms a reply was written from: a list of their values, or a batch of their stored bytes.
std::size_t rooms_in(const sql::Value& rooms) {
  if (const auto* list = std::get_if<sql::Array>(&rooms.variant())) return list->values.size();
  if (const auto* bytes = std::get_if<sql::Bytes>(&rooms.variant())) {
    if (const auto batch = sql::stored::RecordBatch::of(bytes->bytes)) return static_cast<std::size_t>(batch->count());
  }
  return 0;
}
// The rooms of the pages a reply was written from.
std::size_t rooms_in(const std::vector<sql::stored::RecordPage>& pages) {
  std::size_t count = 0;
  for (const sql::stored::RecordPage& page : pages) {
    if (const auto batch = sql::stored::RecordBatch::of(page)) count += static_cast<std::size_t>(batch->count());
  }
  return count;
}

void note_reply_size(std::size_t count, std::size_t bytes) {
  if (count == 0) return;
  g_last_reply_bytes.store(bytes, std::memory_order_relaxed);
  g_reply_bytes_per_room.store(bytes / count, std::memory_order_relaxed);
}
void note_reply_size(const sql::Value& rooms, std::size_t bytes) { note_reply_size(rooms_in(rooms), bytes); }

// Before the rooms are counted, a reply written page by page makes its room from the last reply's
// size, a sixteenth more (none before the first reply: its pages then grow it).
std::size_t last_reply_guess() {
  const std::size_t last = g_last_reply_bytes.load(std::memory_order_relaxed);
  return last == 0 ? 0 : last + last / 16 + 2;
}

}  // namespace

CommandResult save_rooms(datasource::DatasourceCell& cell, std::vector<models::RoomEntity> data) {
  // Each saved as its stored form, made straight from the page's record.
  auto saved = datasource::save_table(cell, std::move(data));
  if (!saved) return command_failed("save_rooms", saved.error());
  return std::string(kNullReply);
}

CommandResult get_rooms(datasource::DatasourceCell& cell) {
  // Rooms the engine answers as their stored bytes are written straight from those, each page as
  // it comes while the store reads the rest; anything else (or bytes the writer does not take)
  // goes the value's road below, which gives the answer.
  models::StoredReplyPages paged(models::stored_records_writer<models::RoomModel>(), last_reply_guess());
  auto read = datasource::read_table_stored<models::RoomModel>(cell, paged);
  if (!read) return command_failed("get_rooms", read.error());
  std::optional<sql::Value>& stored = *read;
  if (stored && paged.pages().empty()) {
    std::string reply;
    reply.reserve(stored_reply_guess(*stored));
    if (models::to_json_from_stored<models::RoomModel>(*stored, reply)) {
      note_reply_size(*stored, reply.size());
      return reply;
    }
  } else if (stored && client::detail::is_stored_form(*stored)) {
    if (std::optional<std::string> reply = paged.finish(*stored)) {
      note_reply_size(rooms_in(paged.pages()) + rooms_in(*stored), reply->size());
      return std::move(*reply);
    }
    // Every page and the answer as one batch, as if it had come alone; a damaged one reads the
    // table as values.
    stored = client::detail::joined_stored(paged.pages(), *stored);
  }
  // Bytes the writer declined are decoded here rather than read from the table once more, where
  // every room is its own answer; others (a future in one, say) are read again as values.
  std::optional<sql::Value> decoded =
      stored ? datasource::LocalDatasource::values_of_stored(std::move(*stored)) : std::nullopt;
  auto value = decoded ? datasource::DataResult<sql::Value>(std::move(*decoded))
                       : datasource::read_table_value<models::RoomModel>(cell);
  if (!value) return command_failed("get_rooms", value.error());
  // Plain stored rooms are written straight from the engine's value; anything else is read into
  // records first, which words the failure.
  std::string reply;
  reply.reserve(reply_room_guess(*value));
  if (models::to_json_from_value<std::vector<models::RoomModel>>(*value, reply)) {
    note_reply_size(*value, reply.size());
    return reply;
  }
  auto rooms = datasource::records_of<models::RoomModel>(std::move(*value));
  if (!rooms) return command_failed("get_rooms", rooms.error());
  return reply_in_text_form(std::move(*rooms));
}

}  // namespace tolvane::desktop::commands

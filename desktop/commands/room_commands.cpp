#include "desktop/commands/room_commands.h"

#include "desktop/commands/text_form_reply.h"
#include "desktop/datasource/stored_table.h"

namespace tolvane::desktop::commands {

CommandResult save_rooms(datasource::DatasourceCell& cell, std::vector<models::RoomEntity> data) {
  // Each saved as its stored form, made straight from the page's record.
  auto saved = datasource::save_table(cell, std::move(data));
  if (!saved) return command_failed("save_rooms", saved.error());
  return std::string(kNullReply);
}

CommandResult get_rooms(datasource::DatasourceCell& cell) {
  auto value = datasource::read_table_value<models::RoomModel>(cell);
  if (!value) return command_failed("get_rooms", value.error());
  // Plain stored rooms are written straight from the engine's value; anything else is read into
  // records first, which words the failure.
  std::string reply;
  if (models::to_json_from_value<std::vector<models::RoomModel>>(*value, reply)) return reply;
  auto rooms = datasource::records_of<models::RoomModel>(std::move(*value));
  if (!rooms) return command_failed("get_rooms", rooms.error());
  return reply_in_text_form(std::move(*rooms));
}

}  // namespace tolvane::desktop::commands

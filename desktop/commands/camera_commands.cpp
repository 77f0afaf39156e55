/*
 * Reads cameras through the datasource cell and turns them into replies. The full list is left to
 * table_reply, while a single camera is read by id, with a failed read becoming a rejection that
 * names the command.
 */
#include "desktop/commands/camera_commands.h"

#include "desktop/commands/table_reply.h"
#include "desktop/commands/text_form_reply.h"
#include "desktop/datasource/stored_table.h"

namespace tolvane::desktop::commands {

CommandResult get_cameras(datasource::DatasourceCell& cell) {
  return table_reply<models::CameraModel>(cell, "get_cameras", RepliedRecords::Every);
}

CommandResult get_camera_by_id(datasource::DatasourceCell& cell, std::string id) {
  auto camera = datasource::read_record<models::CameraModel>(cell, id);
  if (!camera) return command_failed("get_camera_by_id", camera.error());
  return reply_in_text_form(std::move(*camera));
}

}  // namespace tolvane::desktop::commands

#include "desktop/commands/camera_commands.h"

#include "desktop/commands/text_form_reply.h"
#include "desktop/datasource/stored_table.h"

namespace tolvane::desktop::commands {

CommandResult get_cameras(datasource::DatasourceCell& cell) {
  auto cameras = datasource::read_table<models::CameraModel>(cell);
  if (!cameras) return command_failed("get_cameras", cameras.error());
  return reply_in_text_form(std::move(*cameras));
}

CommandResult get_camera_by_id(datasource::DatasourceCell& cell, std::string id) {
  auto camera = datasource::read_record<models::CameraModel>(cell, id);
  if (!camera) return command_failed("get_camera_by_id", camera.error());
  return reply_in_text_form(std::move(*camera));
}

}  // namespace tolvane::desktop::commands

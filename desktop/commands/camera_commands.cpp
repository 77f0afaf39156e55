#include "desktop/commands/camera_commands.h"

#include "desktop/datasource/camera_repository_impl.h"

namespace tolvane::desktop::commands {

using datasource::CameraRepositoryImpl;

CommandResult get_cameras(datasource::DatasourceCell& cell) {
  auto repo = CameraRepositoryImpl::open(cell);
  if (!repo) return command_failed("get_cameras", repo.error());
  auto cameras = repo->get_cameras();
  if (!cameras) return command_failed("get_cameras", cameras.error());
  return models::camera_entities_to_json(*cameras);
}

CommandResult get_camera_by_id(datasource::DatasourceCell& cell, std::string id) {
  auto repo = CameraRepositoryImpl::open(cell);
  if (!repo) return command_failed("get_camera_by_id", repo.error());
  auto camera = repo->get_camera_by_id(id);
  if (!camera) return command_failed("get_camera_by_id", camera.error());
  return models::camera_entity_to_json(*camera);
}

}  // namespace tolvane::desktop::commands

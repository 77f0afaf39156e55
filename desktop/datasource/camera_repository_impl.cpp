/*
 * Reads camera records through a shared datasource and converts them to entities, handing on the
 * error of a step that fails. Callers start with open.
 */
#include "desktop/datasource/camera_repository_impl.h"

namespace tolvane::desktop::datasource {

using models::CameraEntity;
using models::CameraModel;

DataResult<CameraRepositoryImpl> CameraRepositoryImpl::open(DatasourceCell& cell) {
  auto ds = cell.get();
  // Without a datasource no repository is made, so the methods below use ds_ unchecked.
  if (!ds) return data_fail(std::move(ds).error());
  return CameraRepositoryImpl(std::move(*ds));
}

DataResult<std::vector<CameraEntity>> CameraRepositoryImpl::get_cameras() const {
  auto cameras = ds_->select_all<CameraModel>(models::kCameraTable);
  if (!cameras) return data_fail(std::move(cameras).error());
  // An empty list is not treated as an error here.
  return models::camera_models_to_entities(std::move(*cameras));
}

DataResult<CameraEntity> CameraRepositoryImpl::get_camera_by_id(std::string_view id) const {
  auto camera = ds_->select_one<CameraModel>(models::kCameraTable, id);
  if (!camera) return data_fail(std::move(camera).error());
  return models::camera_model_to_entity(std::move(*camera));
}

}  // namespace tolvane::desktop::datasource

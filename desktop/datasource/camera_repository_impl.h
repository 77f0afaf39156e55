// The cameras of table "camera", which the app only reads (the saved cameras live inside their
// rooms' records).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/camera.h"

namespace tolvane::desktop::datasource {

class CameraRepositoryImpl {
 public:
  static DataResult<CameraRepositoryImpl> open(DatasourceCell& cell);

  DataResult<std::vector<models::CameraEntity>> get_cameras() const;
  // The camera whose id part is `id` verbatim; DBOperationError when there is none.
  DataResult<models::CameraEntity> get_camera_by_id(std::string_view id) const;

 private:
  explicit CameraRepositoryImpl(std::shared_ptr<const LocalDatasource> ds) : ds_(std::move(ds)) {}
  std::shared_ptr<const LocalDatasource> ds_;
};

}  // namespace tolvane::desktop::datasource

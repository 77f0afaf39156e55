#include "desktop/datasource/user_repository_impl.h"

#include "desktop/datasource/replace_table.h"

namespace tolvane::desktop::datasource {

using models::AuthModel;
using models::UserEntity;
using models::UserModel;

DataResult<UserRepositoryImpl> UserRepositoryImpl::open(DatasourceCell& cell) {
  auto ds = cell.get();
  if (!ds) return data_fail(std::move(ds).error());
  return UserRepositoryImpl(std::move(*ds));
}

DataResult<UserEntity> UserRepositoryImpl::get_user() const {
  auto users = ds_->select_all<UserModel>(models::kUserTable);
  if (!users) return data_fail(std::move(users).error());
  if (users->empty()) return data_fail(DataError::not_found());
  return models::user_model_to_entity(std::move(users->front()));
}

DataResult<void> UserRepositoryImpl::save_user(UserEntity user) const {
  std::vector<UserEntity> one;
  one.push_back(std::move(user));
  return replace_table<UserModel>(*ds_, models::kUserTable, std::move(one),
                                  [](UserEntity u) { return models::user_entity_to_model(std::move(u)); });
}

DataResult<void> UserRepositoryImpl::save_auth_data(AuthModel auth) const {
  // Only the latest online credential may sign in offline: older records go first.
  std::vector<AuthModel> one;
  one.push_back(std::move(auth));
  return replace_table<AuthModel>(*ds_, kAuthTable, std::move(one), [](AuthModel a) { return a; });
}

DataResult<std::optional<AuthModel>> UserRepositoryImpl::get_auth_data() const {
  auto records = ds_->select_all<AuthModel>(kAuthTable);
  if (!records) return data_fail(std::move(records).error());
  if (records->empty()) return std::optional<AuthModel>();
  return std::optional<AuthModel>(std::move(records->front()));
}

}  // namespace tolvane::desktop::datasource

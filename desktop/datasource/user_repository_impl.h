// The signed-in operator in table "user" and the local sign-in record in table "auth".
//
// The repository only stores and reads: hashing and checking the password belong to the sign-in
// commands (desktop/commands/auth_commands.h).
#pragma once

#include <memory>
#include <optional>

#include "desktop/datasource/datasource_cell.h"
#include "desktop/models/auth.h"
#include "desktop/models/user.h"

namespace tolvane::desktop::datasource {

inline constexpr std::string_view kAuthTable = "auth";

class UserRepositoryImpl {
 public:
  static DataResult<UserRepositoryImpl> open(DatasourceCell& cell);

  // The first record of the selection; DBOperationError when the table holds none.
  DataResult<models::UserEntity> get_user() const;
  DataResult<void> save_user(models::UserEntity user) const;

  // Replaces the stored sign-in record with `auth` (whose password is already the hash string).
  DataResult<void> save_auth_data(models::AuthModel auth) const;
  // The first stored sign-in record, or none when the table is empty.
  DataResult<std::optional<models::AuthModel>> get_auth_data() const;

 private:
  explicit UserRepositoryImpl(std::shared_ptr<const LocalDatasource> ds) : ds_(std::move(ds)) {}
  std::shared_ptr<const LocalDatasource> ds_;
};

}  // namespace tolvane::desktop::datasource

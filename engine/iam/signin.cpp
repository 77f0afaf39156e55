#include "engine/iam/signin.h"

#include <utility>

#include "engine/iam/types/password_hash.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value/value.h"

namespace tolvane::iam {

Result<std::optional<std::string>> signin(dbs::Datastore&, Session&, sql::Object) {
  return fail(err::Unimplemented{"signing in with credentials is not available yet"});
}

Result<sql::DefineUserStatement> define_user_from_creds(sql::Base base, std::string_view user,
                                                       std::string_view password) {
  sql::DefineUserStatement out;
  out.name = sql::Ident{std::string(user)};
  out.base = std::move(base);
  out.hash = hash_password(password);
  if (out.hash.empty()) return fail(err::Internal{"the password could not be hashed"});
  out.code = sql::random_code();
  out.roles = {sql::Ident{std::string(name(Role::Owner))}};
  return out;
}

Auth auth_for_root(Role role) { return Auth{Actor::system_for_root(role)}; }

}  // namespace tolvane::iam

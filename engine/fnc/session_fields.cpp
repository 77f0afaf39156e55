/*
 * Maps a session:: function name to a path and picks that path out of the context's session value.
 * One table serves both the name test and the lookup, so a name added to it is known to both.
 */
#include "engine/fnc/session_fields.h"

#include <array>
#include <utility>

#include "engine/dbs/context.h"
#include "engine/fnc/decode_args.h"
#include "engine/sql/ast/constant_paths.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::fnc {
namespace {

struct SessionField {
  std::string_view name;
  // Holding a function pointer lets the table be constexpr; the path itself is fetched at the time
  // of the call.
  const sql::Idiom& (*path)();
};

constexpr std::array<SessionField, 8> kSessionFields = {{
    {"session::db", sql::db_path},
    {"session::id", sql::id_path},
    {"session::ip", sql::ip_path},
    {"session::ns", sql::ns_path},
    {"session::origin", sql::or_path},
    {"session::sc", sql::sc_path},
    {"session::sd", sql::sd_path},
    {"session::token", sql::tk_path},
}};

const SessionField* session_field_of(std::string_view name) {
  for (const SessionField& f : kSessionFields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace

bool is_session_field(std::string_view name) { return session_field_of(name) != nullptr; }

Result<sql::Value> session_field(const dbs::Context& ctx, std::string_view name, std::vector<sql::Value> args) {
  // The empty type list accepts no arguments. It runs before the lookup, so extra arguments are an
  // error even without a session.
  TRY(decode_args<>(name, std::move(args)));
  const SessionField* field = session_field_of(name);
  const sql::Value* session = ctx.value("session");
  if (field == nullptr || session == nullptr) return sql::Value();
  return sql::value_pick(*session, field->path().parts);
}

}  // namespace tolvane::fnc

// meta::id and the session:: built-ins: the key of a record id, and the fields of the caller's
// session as the query context carries it (the value "session"), NONE where missing.
#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/session_fields.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value/ulid.h"

namespace tolvane::fnc {

// meta::id(record): the key as a value; a generator key (only an unevaluated record id holds one)
// gives a freshly generated text.
Result<sql::Value> meta_id(std::string_view name, Args args) {
  auto [thing] = TRY(decode_args<arg::Record>(name, std::move(args)));
  return std::visit(
      [](auto&& id) -> sql::Value {
        using T = std::decay_t<decltype(id)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          return sql::Value(sql::Number(id));
        } else if constexpr (std::is_same_v<T, std::string>) {
          return sql::Value(sql::Strand{std::move(id)});
        } else if constexpr (std::is_same_v<T, sql::Array> || std::is_same_v<T, sql::Object>) {
          return sql::Value(std::move(id));
        } else {
          sql::Id made = id == sql::Gen::Rand ? sql::id_rand() : id == sql::Gen::Ulid ? sql::id_ulid() : sql::id_uuid();
          return sql::Value(sql::Strand{std::get<std::string>(std::move(made))});
        }
      },
      std::move(static_cast<sql::Id::variant&>(thing.id)));
}

// The session:: rows of the table are reached only without a context; a context-free call has no
// session, so every field is missing.
Result<sql::Value> session_without_context(std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  return sql::Value();
}

Result<sql::Value> session_field(const dbs::Context& ctx, std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFields = {{
      {"session::db", "db"},
      {"session::id", "id"},
      {"session::ip", "ip"},
      {"session::ns", "ns"},
      {"session::origin", "or"},
      {"session::sc", "sc"},
      {"session::sd", "sd"},
      {"session::token", "tk"},
  }};
  const auto* row = std::ranges::find(kFields, name, &std::pair<std::string_view, std::string_view>::first);
  if (row == kFields.end()) return sql::Value();
  const sql::Value* session = ctx.value("session");
  if (session == nullptr) return sql::Value();
  const auto* object = std::get_if<sql::Object>(&session->variant());
  if (object == nullptr) return sql::Value();
  auto it = object->entries.find(std::string(row->second));
  if (it == object->entries.end()) return sql::Value();
  return it->second;
}

}  // namespace tolvane::fnc

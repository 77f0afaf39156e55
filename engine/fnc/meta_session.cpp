// meta::id, and the session:: rows of the table for a call without a context (the fields of a
// session are read in engine/fnc/session_fields.cpp).
#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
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

}  // namespace tolvane::fnc

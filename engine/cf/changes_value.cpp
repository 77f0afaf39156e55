/*
 * Turns one change set into the SQL value that shows it: an object holding the versionstamp as a
 * number and an array of changes. The set is passed by value and moved down through its tables to
 * each mutation, so record values are moved out of it. Each mutation becomes an object with a
 * single key naming the kind of change.
 */
#include "engine/cf/changes_value.h"

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace tolvane::cf {

namespace {

sql::Value object_of(std::string key, sql::Value value) {
  sql::Object object;
  object.entries.emplace(std::move(key), std::move(value));
  return sql::Value(std::move(object));
}

sql::Value int_value(std::int64_t n) { return sql::Value(sql::Number(n)); }

}  // namespace

// Skips the two high bytes of the counter and keeps the two bytes after it, so counter 2 shows as
// 2 * 65536 = 131072. Counters from 2^48 on lose their high bits.
std::uint64_t versionstamp_shown(const kvs::Versionstamp& vs) {
  std::uint64_t stamp = 0;
  for (std::size_t i = 2; i < vs.size(); ++i) stamp = stamp << 8 | vs[i];
  return stamp;
}

sql::Value changes_to_value(VersionedChanges changes) {
  const std::uint64_t stamp = versionstamp_shown(changes.versionstamp);
  sql::Object object;
  object.entries.emplace("changes", database_changes_to_value(std::move(changes.changes)));
  // Keeps the bits as they are, so a stamp of 2^63 or more shows as a negative number.
  object.entries.emplace("versionstamp", int_value(std::bit_cast<std::int64_t>(stamp)));
  return sql::Value(std::move(object));
}

sql::Value database_changes_to_value(DatabaseChanges changes) {
  sql::Array array;
  for (auto& table : changes.tables) {
    // Flattens the tables into one array in their order; the table's own name is not carried over.
    for (auto& mutation : table.mutations) array.values.push_back(table_mutation_to_value(std::move(mutation)));
  }
  return sql::Value(std::move(array));
}

sql::Value table_mutation_to_value(TableMutation mutation) {
  return std::visit(
      [](auto&& m) -> sql::Value {
        using M = std::decay_t<decltype(m)>;
        // With no previous value to tell a creation by, this is shown as an update.
        if constexpr (std::is_same_v<M, TableMutation::RecordSet>) {
          return object_of("update", std::move(m.value));
        } else if constexpr (std::is_same_v<M, TableMutation::RecordDelete>) {
          return object_of("delete", object_of("id", sql::Value(std::move(m.id))));
        } else if constexpr (std::is_same_v<M, TableMutation::TableDefine>) {
          sql::Object define;
          define.entries.emplace("name", sql::Value(sql::Strand{std::move(m.table.name.value)}));
          if (m.table.id) define.entries.emplace("id", int_value(static_cast<std::int64_t>(*m.table.id)));
          return object_of("define_table", sql::Value(std::move(define)));
        } else {
          // The previous value only picks the key and is not shown itself.
          const bool created = std::holds_alternative<sql::Value::None>(m.previous.variant());
          return object_of(created ? "create" : "update", std::move(m.current));
        }
      },
      static_cast<TableMutation::variant&&>(std::move(mutation)));
}

}  // namespace tolvane::cf

// The change-feed records as SHOW CHANGES reads them back: per versionstamp the changes of one
// database, per table the mutations in the order they were made.
//
// TableMutation's kinds are in this fixed order (its stored form depends on it): RecordSet (the
// record's new value), RecordDelete, TableDefine (a table definition), RecordSetWithPrevious (the
// previous and the new value). Plain values; thread-compatible.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/key/kv.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/value/value.h"

namespace tolvane::cf {

namespace arms::mutation {
struct RecordSet {
  sql::Thing id;
  sql::Value value;
  bool operator==(const RecordSet&) const = default;
};
struct RecordDelete {
  sql::Thing id;
  bool operator==(const RecordDelete&) const = default;
};
struct TableDefine {
  sql::DefineTableStatement table;
  bool operator==(const TableDefine&) const = default;
};
struct RecordSetWithPrevious {
  sql::Thing id;
  sql::Value previous;
  sql::Value current;
  bool operator==(const RecordSetWithPrevious&) const = default;
};
}  // namespace arms::mutation

struct TableMutation : std::variant<arms::mutation::RecordSet, arms::mutation::RecordDelete,
                                    arms::mutation::TableDefine, arms::mutation::RecordSetWithPrevious> {
  using RecordSet = arms::mutation::RecordSet;
  using RecordDelete = arms::mutation::RecordDelete;
  using TableDefine = arms::mutation::TableDefine;
  using RecordSetWithPrevious = arms::mutation::RecordSetWithPrevious;
  using variant::variant;
  bool operator==(const TableMutation&) const = default;
};

struct TableMutations {
  std::string table;
  std::vector<TableMutation> mutations;
  bool operator==(const TableMutations&) const = default;
};

struct DatabaseChanges {
  std::vector<TableMutations> tables;
  bool operator==(const DatabaseChanges&) const = default;
};

struct VersionedChanges {
  kvs::Versionstamp versionstamp{};
  DatabaseChanges changes;
  bool operator==(const VersionedChanges&) const = default;
};

}  // namespace tolvane::cf

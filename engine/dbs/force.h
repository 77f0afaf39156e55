// Force: which records the document pipeline reprocesses whether or not they changed, in this
// fixed tag order: All (OPTION FORCE true), None (the default; OPTION FORCE false), Table (the
// tables being defined by DEFINE TABLE over existing records), Index (the indexes being built by
// DEFINE INDEX over existing records). The lists are shared read-only by every copy of the
// options that carries them; so are the writers an index rebuild keeps open across its records.
#pragma once

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

#include "engine/idx/fwd.h"
#include "engine/sql/arm.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {

namespace arms::force {
TOLVANE_UNIT(All);
TOLVANE_UNIT(None);
struct Table {
  std::shared_ptr<const std::vector<sql::DefineTableStatement>> tables;
  bool operator==(const Table&) const = default;  // the same shared list
};
struct Index {
  std::shared_ptr<const std::vector<sql::DefineIndexStatement>> indexes;
  // The listed indexes' tree writers, kept open across the rebuild's records; none: each record
  // opens and finishes its own.
  std::shared_ptr<idx::RebuildWriters> writers;
  bool operator==(const Index&) const = default;  // the same shared list and writers
};
}  // namespace arms::force

struct Force : std::variant<arms::force::All, arms::force::None, arms::force::Table, arms::force::Index> {
  using All = arms::force::All;
  using None = arms::force::None;
  using Table = arms::force::Table;
  using Index = arms::force::Index;
  using variant::variant;
  Force() : variant(None{}) {}
  bool operator==(const Force&) const = default;

  bool is_all() const { return index() == 0; }
  bool is_none() const { return index() == 1; }
};

}  // namespace tolvane::dbs

// Test helper: the definition of an index on table `person`, of a name and a kind, as the index
// readers and their key builders take it.
#pragma once

#include <string>
#include <utility>

#include "engine/sql/ast/statements/define/index.h"

namespace tolvane::test {

inline sql::DefineIndexStatement person_index(std::string name, sql::Index kind) {
  sql::DefineIndexStatement d;
  d.name.value = std::move(name);
  d.what.value = "person";
  d.index = std::move(kind);
  return d;
}

}  // namespace tolvane::test

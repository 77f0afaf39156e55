// Model: a call of a machine-learning model, ml::name<version>(args).
#pragma once

#include <string>
#include <vector>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct Model {
  std::string name;
  std::string version;
  std::vector<Value> args;
  bool operator==(const Model&) const = default;
};

}  // namespace tolvane::sql

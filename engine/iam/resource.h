// Resource: what an action applies to, (id, kind, level); ResourceKind: its 15 kinds in this fixed
// order.
#pragma once

#include <cstdint>
#include <string>

#include "engine/iam/level.h"

namespace tolvane::iam {

enum class ResourceKind : std::uint8_t {
  Any,
  Namespace,
  Database,
  Scope,
  Table,
  Document,
  Option,
  Function,
  Analyzer,
  Parameter,
  Model,
  Event,
  Field,
  Index,
  Actor,
};

struct Resource {
  std::string id;
  ResourceKind kind = ResourceKind::Any;
  Level level;
  bool operator==(const Resource&) const = default;
};

}  // namespace tolvane::iam

// Resource: what an action applies to, (id, kind, level); ResourceKind: its 15 kinds in this fixed
// order. The statement-level checks use the empty id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/iam/types/level.h"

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

inline constexpr std::size_t kResourceKindCount = 15;

// The kind's name: "Any", "Namespace", … "Actor".
std::string_view name(ResourceKind kind);

struct Resource {
  std::string id;
  ResourceKind kind = ResourceKind::Any;
  Level level;
  bool operator==(const Resource&) const = default;

  // The level text, the kind, a colon and the id in double quotes, unescaped:
  // /ns:app/db:main/Table:"".
  std::string to_string() const;
};

}  // namespace tolvane::iam

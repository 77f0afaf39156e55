// Idiom: a path, a list of Part. Only the list itself is declared here, so that value.h can hold an
// Idiom in place; Part and Graph (which hold values) are in idiom.h, which every user of parts
// includes. The special members are defined where Part is complete.
#pragma once

#include <vector>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Idiom {
  std::vector<Part> parts;

  Idiom();
  Idiom(std::vector<Part> parts);  // NOLINT: implicit, an idiom is its list of parts
  Idiom(const Idiom&);
  Idiom(Idiom&&) noexcept;
  Idiom& operator=(const Idiom&);
  Idiom& operator=(Idiom&&) noexcept;
  ~Idiom();

  bool operator==(const Idiom&) const;

  // The same path keeping only the parts that name a place in a result: Field, Graph, Value and
  // Start, in order.
  Idiom simplify() const;
};

}  // namespace tolvane::sql

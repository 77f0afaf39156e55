// Block: a list of block entries ({ ...; ... }). Only the list is declared here so that statements
// holding a block need not see Entry; Entry is in entry.h, where the special members are defined.
#pragma once

#include <vector>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Block {
  std::vector<Entry> entries;

  Block();
  Block(std::vector<Entry> entries);  // NOLINT: implicit, a block is its list of entries
  Block(const Block&);
  Block(Block&&) noexcept;
  Block& operator=(const Block&);
  Block& operator=(Block&&) noexcept;
  ~Block();

  bool operator==(const Block&) const;
};

}  // namespace tolvane::sql

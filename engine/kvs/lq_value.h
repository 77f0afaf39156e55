// LqValue: one live query as the cluster bookkeeping sees it, read from a node live-query entry
// (the node's side) or from a table live-query entry (the table's side).
//
// Plain value; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/kvs/node.h"

namespace tolvane::kvs {

struct LqValue {
  NodeId nd;       // the node serving the live query
  std::string ns;  // namespace
  std::string db;  // database
  std::string tb;  // the watched table
  sql::Uuid lq;    // the live query's id
  friend bool operator==(const LqValue&, const LqValue&) = default;

  // LqValue { nd: <id>, ns: "<ns>", db: "<db>", tb: "<tb>", lq: <id> }
  std::string debug() const;
};

// A live query the mark phase handled, with the failure met reading its table entry, if any.
using ArchivedLq = std::pair<LqValue, std::optional<EngineError>>;

}  // namespace tolvane::kvs

// PendingLiveQuery: a live query registered inside a transaction that the datastore does not know
// yet. The LIVE statement queues it on its transaction; the executor takes it out after the
// statement (inside a block) or at commit and hands it to the datastore, which then tracks it.
// The executor only moves it. Plain value; any thread.
#pragma once

#include <string>

#include "engine/sql/ast/statements/live.h"
#include "engine/sql/value/uuid.h"

namespace tolvane::kvs {

struct PendingLiveQuery {
  std::string ns;
  std::string db;
  sql::LiveStatement live;  // as it was computed
  sql::Uuid id;             // the live query's id
  bool operator==(const PendingLiveQuery&) const = default;
};

}  // namespace tolvane::kvs

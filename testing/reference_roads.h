// The roads a test holds a faster read against: `run` (the test's runner of `text` on `store`, as
// root or as the record user) with a record named by its id found by the table's scan, or with
// every record taken through the document pipeline.
#pragma once

#include <string>

#include "engine/dbs/id_read.h"
#include "engine/dbs/unread_records.h"
#include "testing/query_store.h"

namespace tolvane::test {

template <class Run>
auto run_scanning(Run&& run, QueryStore& store, const std::string& text, bool as_user = false) {
  const dbs::ScanForNamedRecord scan;
  return run(store, text, as_user);
}

template <class Run>
auto run_in_pipeline(Run&& run, QueryStore& store, const std::string& text, bool as_user = false) {
  const dbs::PipelineForEveryRecord reference;
  return run(store, text, as_user);
}

}  // namespace tolvane::test

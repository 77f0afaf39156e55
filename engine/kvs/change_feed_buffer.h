// ChangeFeedBuffer: the changes a transaction made under change feeds, kept until commit.
//
// One entry per (namespace, database, table), in the order the tables were first changed; each
// holds that table's mutations in their stored form (one encoded mutation each, in the order they
// were recorded). The change-feed writer above turns every entry into one change-feed value and
// writes it under a fresh versionstamp of its database at commit; the buffer itself is left as it
// is. Plain value; one owner, no locks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/key/kv.h"

namespace tolvane::kvs {

struct ChangeFeedEntry {
  std::string ns;
  std::string db;
  std::string tb;
  std::vector<Val> mutations;  // each one stored mutation
  bool operator==(const ChangeFeedEntry&) const = default;
};

class ChangeFeedBuffer {
 public:
  // Appends the mutation to the entry of (ns, db, tb), opening the entry on its table's first change.
  void record(std::string_view ns, std::string_view db, std::string_view tb, Val mutation);
  const std::vector<ChangeFeedEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<ChangeFeedEntry> entries_;
};

}  // namespace tolvane::kvs

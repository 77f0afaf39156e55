// StoredLinkProofs: what a pass over a table's stored records proved about the links they hold at
// one path (that every link there leads into one of some tables), kept for the transactions that
// come after it, so that a statement need not read the whole table again to learn it.
//
// Such a proof is a fact about the records alone, so a write of the table's records may make it
// false (a write begun under older definitions, or one an import made, keeps no declared type),
// and it is kept only while none can have:
//   - a transaction's first write of one of the table's records drops the table's proofs, before
//     that write can commit, and while it is open no proof of the table is kept;
//   - when it ends (committed or not) the table's last write is stamped after it;
//   - a proof is kept only when the transaction that made it began after that stamp, so its
//     records are the table's records as they stand;
//   - a proof is used only by a transaction that began after that stamp too (it reads the same
//     records) and has written none of the table's records itself.
// A commit of definitions drops every proof: a table or a field redefined is proven again.
//
// A table is named by the bytes every key of its records begins with (key::key_thing_head); a
// path by the text the caller gives it. Thread-safe: one mutex, held for each call only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/key/kv.h"

namespace tolvane::kvs {

// What was proven: the path and the tables its links may lead to (in a fixed order).
struct LinkProofKey {
  std::string path;
  std::vector<std::string> targets;
  bool operator==(const LinkProofKey&) const = default;
};

// Where the bytes of a record key's table end: the length of its head (key::key_thing_head), or
// none for a key that is not a record's.
std::optional<std::size_t> record_key_head_length(KeyRef key);

class StoredLinkProofs {
 public:
  StoredLinkProofs() = default;
  StoredLinkProofs(const StoredLinkProofs&) = delete;
  StoredLinkProofs& operator=(const StoredLinkProofs&) = delete;

  // A transaction's stamp, taken before its snapshot; each is later than every one before it.
  std::uint64_t begin();

  // The proof kept for the table, readable by a transaction stamped `began` that wrote none of
  // the table's records.
  std::optional<bool> find(std::uint64_t began, KeyRef table, const LinkProofKey& key) const;
  // Keeps a proof made by a transaction stamped `began` that wrote none of the table's records,
  // unless a write of them may have been missed by it.
  void keep(std::uint64_t began, KeyRef table, const LinkProofKey& key, bool holds);

  // A transaction's first write of the table's records, and its end.
  void writing(KeyRef table);
  void written(KeyRef table);
  // A commit of definitions ended.
  void definitions_changed();

  std::size_t size() const;  // the proofs kept (tests)

 private:
  struct Kept {
    LinkProofKey key;
    bool holds = false;
  };
  struct Table {
    std::size_t writers = 0;
    std::uint64_t last_write = 0;
    std::vector<Kept> proofs;
  };

  mutable std::mutex mutex_;
  std::atomic<std::uint64_t> stamp_{0};  // taken by every begin without the mutex
  std::map<Key, Table, std::less<>> tables_;
};

}  // namespace tolvane::kvs

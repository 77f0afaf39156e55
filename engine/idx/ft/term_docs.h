// TermDocs: for every term of a full-text index, the set of the documents holding it, stored
// whole as one id set under the term's "!bc" key; the key is deleted once the set is empty.
//
// A change reads the set (as this writer holds it, else as stored) and keeps it in memory, changed
// or not, so a later change of the same term reads nothing; finish writes each changed set once,
// in its last form (an emptied one is deleted), and nothing else. So an index kept open across many
// documents (a statement, a rebuild) reads and writes a term's set once, not once for each document
// holding the term. A set is kept as its stored bytes, each change made on the one container it
// touches (stored_id_set_edit), while the edits can keep them what the decoded set would write;
// else, or for a set new to the index, it is decoded and kept so from then on. A single write then
// costs a few bytes' change of each of its terms' sets, not a decode and an encode of every
// container of them. A write-out in the middle of a write (write_out) writes only the sets met
// since the last one and keeps of the sets it wrote, up to a cap on what they hold, those met
// most lately (a second chance for one met again), for the next documents: so each write-out
// costs what changed since the last, however many sets the writer has met. Under a cap
// (set_cap), the sets met since the last write-out are counted as they grow and written out so,
// once they pass it, in the middle of a document as between two: a document of many words, each
// held by many documents, holds the cap's worth of sets at once, not a set of each of its words.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/postings.h"
#include "engine/idx/trees/doc_id_bitmap.h"

namespace tolvane::idx {

class TermDocs {
 public:
  explicit TermDocs(std::shared_ptr<const key::IndexKeyNames> names) : names_(std::move(names)) {}

  Result<std::optional<DocIdBitmap>> get_docs(kvs::Transaction& tx, TermId term) const;
  Result<void> set_doc(kvs::Transaction& tx, TermId term, DocId doc);
  // The number of documents left holding the term (0 also when it had no set).
  Result<std::uint64_t> remove_doc(kvs::Transaction& tx, TermId term, DocId doc);
  // Writes the changed sets, deletes the emptied ones, and keeps none of them. Stops at the first
  // failure, leaving what was done to the transaction.
  Result<void> finish(kvs::Transaction& tx);
  // finish in the middle of a write for the sets met since the last one, keeping of all the sets
  // written up to the cap of what they hold, in stored form: a set is read whole, so a writer
  // letting all of them go would have its next documents read every one of them again.
  Result<void> write_out(kvs::Transaction& tx);
  // The most bytes the sets met since the last write-out may hold before a change writes them out,
  // and the most a write-out keeps. Without one (the default) they are written at finish, and a
  // write-out keeps none.
  void set_cap(std::size_t bytes) { cap_ = bytes; }
  // What the sets kept at the last write-out hold, with their place in the writer (a set met since
  // counts again at the next write-out), and what the sets met since hold.
  std::size_t kept_bytes() const { return kept_bytes_; }
  std::size_t met_bytes() const { return met_bytes_; }
  std::size_t held_sets() const { return held_.size(); }

 private:
  Result<std::optional<DocIdBitmap>> stored_docs(kvs::Transaction& tx, TermId term) const;

  std::shared_ptr<const key::IndexKeyNames> names_;
  struct Held {
    std::vector<std::uint8_t> stored;  // the set's stored form, edited in place, while `docs` is none
    std::optional<DocIdBitmap> docs;
    std::size_t docs_bytes = 0;  // the stored size of `docs` when last read or written
    bool changed = false;  // written (an empty set deleted) by finish
    bool met = false;  // in met_: read or changed since the last write-out
    bool again = false;  // met again while kept: a second chance before it is let go
    bool queued = false;  // in kept_order_
    std::size_t counted = 0;  // what it adds to met_bytes_ while met, else to kept_bytes_
  };
  // The term's set as this writer holds it, read from the store the first time: as bytes where
  // they take the edits, else decoded.
  Result<Held*> held(kvs::Transaction& tx, TermId term);
  // The held set decoded, for a change its bytes cannot take.
  static Result<DocIdBitmap*> decoded(Held& held);
  // Writes `held` under `term` if it changed and marks it unchanged; hands back its stored bytes'
  // size (0 for a set deleted).
  Result<std::size_t> write_held(kvs::Transaction& tx, TermId term, Held& held);
  // What a held set holds: its bytes (a decoded one's by its stored size) and its place in held_
  // and in kept_order_.
  static std::size_t held_cost(const Held& held);
  // After a change of `held`, met: counts what it holds now, and writes out the met sets once they
  // pass the cap.
  Result<void> count_change(kvs::Transaction& tx, Held& held);
  // Lets go of kept sets, the least lately met first, until they hold at most `keep_bytes`.
  void let_go(std::size_t keep_bytes);
  // By hash, not in order: a writer meeting a new word with each document keeps many sets (up to
  // its cap, most of them never met again), and every document looks its terms up among them.
  std::unordered_map<TermId, Held> held_;
  std::vector<TermId> met_;  // the sets met since the last write-out, each once
  std::deque<TermId> kept_order_;  // the sets a write-out kept, the earliest kept first
  std::size_t kept_bytes_ = 0;
  std::size_t met_bytes_ = 0;
  std::optional<std::size_t> cap_;
};

}  // namespace tolvane::idx

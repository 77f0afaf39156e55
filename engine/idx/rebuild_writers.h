// RebuildWriters: the tree indexes one rebuild keeps open across its records. DEFINE INDEX builds
// its index through one UPDATE of every record; a full-text or MTREE index opened and finished for
// each record wrote every tree node it changed once per record, and the transaction kept each of
// those versions. Kept open here from the first record on, the index holds its changed nodes in
// its tree stores, and finish writes each of them once, in its last version.
//
// Nothing is written before finish, except when the statement holds over half of its memory
// budget after a record (write_out_near_budget): the writers are then finished and let go, and the
// next record opens them anew, so a rebuild never holds more than its budget allows only for them.
//
// A step on a carried writer runs under a StepGuard: a step that ends any other way than done()
// (an error, a refused allocation unwinding through it) may have left its writer half changed, so
// the rebuild is spoiled and finish writes nothing and fails. The writers are released on every
// exit of finish, and by the destructor when the rebuild is abandoned (they then write nothing).
//
// Owned by the rebuild's forced options (dbs::Force::Index), shared by every copy of them. A
// statement keeps its full-text and MTREE writers in one too (dbs::Context::statement_writers): its
// records share them, so each record's step changes only what its document changes, and the
// changed trees, nodes and term sets are written once, when the statement ends or before anything
// else reads or changes the index's storage (write_out_statement_writers). Used by the one thread
// that runs the transaction; writers are kept only for that transaction.
//
// Inside a transaction block (BEGIN ... COMMIT) the statement writers outlive their statement: the
// executor keeps them on the query's context from statement to statement and writes them once, at
// COMMIT (a CANCEL or a failed block drops them unwritten). Between statements they are held on
// the transaction (kvs/held_writes.h) over their indexes' keys (the index root's range and the
// full-text state): whatever reads or changes those keys by any road (a search, INFO, a rebuild,
// a removal, a scan) has them written out first. A step that uses them again takes them back
// (take_back) before it reads its index, so its own reads do not write them out; from there to the
// statement's end they are written out as within one statement. What they held from earlier
// statements (carried) counts against each later statement's budget in write_out_near_budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/mtree_handle.h"
#include "engine/kvs/held_writes.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/rt/cancel.h"

namespace tolvane::idx {

class RebuildWriters final : public kvs::HeldWrites {
 public:
  class StepGuard {
   public:
    explicit StepGuard(RebuildWriters& writers) : writers_(&writers) {}
    ~StepGuard() {
      if (!done_) writers_->spoiled_ = true;
    }
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;
    void done() { done_ = true; }

   private:
    RebuildWriters* writers_;
    bool done_ = false;
  };

  RebuildWriters() = default;
  RebuildWriters(const RebuildWriters&) = delete;
  RebuildWriters& operator=(const RebuildWriters&) = delete;
  // Lets go of the hold, if any: the writers then write nothing.
  ~RebuildWriters() override;

  // The name a writer is kept under: its index's namespace, database, table and name.
  static std::string identity(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix);

  // Whether writers are kept for `txn`: the transaction of the first writer kept, or any before it.
  bool carries(const kvs::SharedTransaction& txn) const { return txn_ == nullptr || txn_ == &txn; }
  bool spoiled() const { return spoiled_; }

  // The writer kept for index `index` (an identity), or null when none is open.
  FullTextIndex* full_text(std::string_view index);
  MTreeHandle* mtree(std::string_view index);
  // Keeps a writer just opened in `txn` (which carries() must accept) and hands it back.
  FullTextIndex& keep(const kvs::SharedTransaction& txn, std::string index, FullTextIndex writer);
  MTreeHandle& keep(const kvs::SharedTransaction& txn, std::string index, MTreeHandle writer);

  // Writes every kept writer's changes, then lets them all go (also when a write fails). A
  // spoiled rebuild writes nothing: Unreachable.
  Result<void> finish(kvs::SharedTransaction& txn, const rt::Cancellation& cancel);
  // finish, when the memory account open on this thread holds over half of its limit.
  Result<void> write_out_near_budget(kvs::SharedTransaction& txn, const rt::Cancellation& cancel);
  bool holds_writers() const { return !kept_.empty(); }

  // Holds the kept writers on `txn` (which carries() accepts) until something touches their keys,
  // a step takes them back, or the transaction commits; at a statement's end inside a block.
  Result<void> hold(kvs::SharedTransaction& txn);
  bool held() const { return held_on_ != nullptr; }
  // Ends the hold, without writing (a step about to use the writers); `tx` is txn locked.
  Result<void> take_back(kvs::SharedTransaction& txn, const rt::Cancellation& cancel);
  void take_back(kvs::Transaction& tx);
  // What the transaction calls when something meets the hold: finish through `tx`.
  Result<void> write_out(kvs::Transaction& tx) override;

 private:
  struct Kept {
    std::string index;
    std::optional<FullTextIndex> full_text;
    std::optional<MTreeHandle> mtree;
  };
  Kept* find(std::string_view index);
  // finish through the locked transaction, after the hold has ended.
  Result<void> finish_in(kvs::Transaction& tx);

  const kvs::SharedTransaction* txn_ = nullptr;
  kvs::SharedTransaction* held_on_ = nullptr;
  std::vector<Kept> kept_;
  std::int64_t carried_ = 0;  // bytes the earlier statements' accounts grew by while writers were kept
  bool spoiled_ = false;
};

}  // namespace tolvane::idx

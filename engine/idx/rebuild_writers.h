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
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/mtree_handle.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/rt/cancel.h"

namespace tolvane::idx {

class RebuildWriters {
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

 private:
  struct Kept {
    std::string index;
    std::optional<FullTextIndex> full_text;
    std::optional<MTreeHandle> mtree;
  };
  Kept* find(std::string_view index);

  const kvs::SharedTransaction* txn_ = nullptr;
  std::vector<Kept> kept_;
  bool spoiled_ = false;
};

}  // namespace tolvane::idx

// RebuildWriters: the tree indexes one rebuild keeps open across its records. DEFINE INDEX builds
// its index through one UPDATE of every record; a full-text or MTREE index opened and finished for
// each record wrote every tree node it changed once per record, and the transaction kept each of
// those versions. Kept open here from the first record on, the index holds its changed nodes in
// its tree stores, and finish writes each of them once, in its last version.
//
// Nothing is written before finish, except when what the writers hold passes its share of the
// statement's memory budget after a record (write_out_near_budget): they then write out what
// they hold. A full-text writer goes on from there with an empty hold but for the tree nodes it
// keeps (at most a quarter of the share, counted as held; the changed ones among them written later), so
// the next records do not read and decode again the leaves the last ones changed, its term sets
// up to a sixteenth of the budget (written, counted as held; the sets it meets are written out
// whenever they pass that sixteenth, within a record too), the term ids it resolved (up to a
// sixty-fourth, counted as held), and its postings' waiting list
// (within its own share, counted as held), which goes in only once full; an MTREE
// writer goes on with the nodes it keeps (an eighth of the share; between write-outs it keeps up
// to three quarters of the share of the nodes it reads, counted as held) and the hints of where its documents
// lie (a quarter, counted as held), so the next removals neither search for their holders nor
// decode again the nodes the last ones passed. What they hold is what the statement's account grew by since they were last written out
// (from the least it held since, so memory the statement frees meanwhile is not taken for theirs);
// they may grow by their share past what the last write-out left them: an eighth of the budget,
// or a thirty-second once the statement holds over half of it for all its work. So a statement
// of any number of records writes its index out every share's worth of records, each write-out
// freeing a share and costing what it writes, never once a record.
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
// statements (carried) counts against each later statement's share in write_out_near_budget.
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
  // finish, when what the writers hold passes their share of the limit of the memory account open
  // on this thread (above).
  Result<void> write_out_near_budget(kvs::SharedTransaction& txn, const rt::Cancellation& cancel);
  // The shares of a budget of `limit` bytes: what the writers may hold, and what they may hold
  // once the statement holds over half of it.
  static constexpr std::int64_t share_of(std::uint64_t limit) { return static_cast<std::int64_t>(limit / 8); }
  static constexpr std::int64_t crowded_share_of(std::uint64_t limit) { return static_cast<std::int64_t>(limit / 32); }
  // What a full-text writer's trees may keep across a write-out, of a budget of `limit` bytes:
  // a quarter of the share in force (set again at each write-out).
  static constexpr std::int64_t keep_share_of(std::uint64_t limit) { return share_of(limit) / 4; }
  // What the term sets a full-text writer keeps across a write-out may hold.
  static constexpr std::int64_t term_sets_share_of(std::uint64_t limit) { return static_cast<std::int64_t>(limit / 16); }
  // What the term ids a full-text writer resolved may hold.
  static constexpr std::int64_t term_ids_share_of(std::uint64_t limit) { return static_cast<std::int64_t>(limit / 64); }
  // Tests only: while one lives, the writers write out after every `records` records' steps
  // instead of at their share of the budget, and a full-text writer keeps at most `keep_bytes` of
  // tree nodes, term sets and term ids each across a write-out; so that a test reaches many
  // write-outs with few records. Not nested; the shipping shares otherwise.
  class ShareForTests {
   public:
    ShareForTests(std::size_t records, std::size_t keep_bytes);
    ~ShareForTests();
    ShareForTests(const ShareForTests&) = delete;
    ShareForTests& operator=(const ShareForTests&) = delete;
  };
  // What the writers hold by the measure above (0 when none is kept or no account is open).
  std::int64_t held_bytes() const;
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
  // A write-out near the budget failed, its writers let go: the rebuild is spoiled.
  Result<void> finish_failed(Result<void> failure);

  const kvs::SharedTransaction* txn_ = nullptr;
  kvs::SharedTransaction* held_on_ = nullptr;
  std::vector<Kept> kept_;
  // Where the current account stood when the writers' hold began in it, lowered to the least it
  // held since; none until measured in this account (a statement's first check sets it).
  void start_measure();
  std::optional<std::int64_t> since_;
  std::int64_t carried_ = 0;  // what the writers grew by in earlier statements' accounts
  std::int64_t left_held_ = 0;  // what the last write-out left them holding
  std::size_t steps_ = 0;  // records' steps since the last write-out, for ShareForTests
  bool spoiled_ = false;
};

}  // namespace tolvane::idx

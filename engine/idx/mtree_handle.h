// MTreeHandle: one MTREE index opened inside a transaction, for the document steps of one record,
// statement or rebuild (write, idx/rebuild_writers.h) or one nearest-neighbour search (read), then
// dropped. Opening reads the doc-id state and the tree's state record (a fresh tree of the
// definition's capacity when none is stored) and takes the node cache of the tree's generation
// from the registry; it writes nothing.
//
// A document step removes the old vectors of a record (when it had a doc id), adds the new ones;
// after the last step finish writes the doc ids, every changed node once and, when a node changed,
// the state with its generation raised by one. A handle dropped without finish writes no node.
//
// Every method takes the transaction its caller has locked. One owner at a time; the doc ids a
// search hands out stay readable after the handle is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/docids/doc_ids.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/idx/trees/mtree.h"
#include "engine/key/index_key_names.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

// The index's distance and element type as the tree computes with them.
Distance mtree_distance_of(const sql::Distance& distance);
// Refuses (UnsupportedDistance) a MINKOWSKI order below 1, which makes no distance: order 0 takes
// the 1/0-th root, a fraction breaks the triangle inequality the tree's search relies on.
Result<void> mtree_distance_usable(const sql::Distance& distance);
VectorType mtree_vector_type_of(sql::VectorType type);
// Refuses (InvalidVectorDistance, the vector on both sides, NaN) a vector holding a NaN or an
// infinity: it has no distance to any vector, so the tree never holds one and no search starts
// from one.
Result<void> mtree_vector_measurable(const VectorHandle& v);

class MTreeHandle {
 public:
  static Result<MTreeHandle> open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                                  std::shared_ptr<const key::IndexKeyNames> names, const sql::MTreeParams& params,
                                  TreeStoreMode mode);

  // Takes the record's vectors out of the tree and gives up its doc id; a record without a doc
  // id changes nothing in the tree.
  Result<void> remove_record(kvs::Transaction& tx, const sql::Thing& rid, const std::vector<sql::Value>& values);
  // Puts the record's vectors into the tree under its doc id (the one it has, or a new one); a
  // vector holding a NaN or an infinity is refused, as one of the wrong dimension is.
  Result<void> add_record(kvs::Transaction& tx, const sql::Thing& rid, const std::vector<sql::Value>& values);
  Result<void> finish(kvs::Transaction& tx);
  // finish in the middle of a write, going on: the doc ids and the changed nodes the store lets
  // go are written, and, when a node was, the state with its generation raised by one; the store
  // goes on over a private cache at that generation, keeping what fits its cap, and the hints stay
  // (node ids are never reused, and every hint is checked before it is trusted).
  Result<void> write_out(kvs::Transaction& tx);
  // The most bytes the hints of where removals find their documents may hold, and the nodes
  // the writer keeps decoded after reading them (0, the default for both: none kept).
  void set_hints_cap(std::size_t bytes) { mtree_.hints().set_cap(bytes); }
  void set_keep_cap(std::size_t bytes) { store_.set_keep_cap(bytes); }
  // The most bytes of nodes the writer keeps decoded between write-outs (TreeStore::set_read_cap).
  void set_read_cap(std::size_t bytes) { store_.set_read_cap(bytes); }
  // What the writer carries across a write-out: the nodes its store kept and its hints.
  std::size_t carried_bytes() const { return store_.kept_bytes() + mtree_.hints().bytes(); }

  // The query vector of a search: the array's length must be the dimension, every element a
  // number, none NaN or infinite.
  Result<VectorHandle> query_vector(sql::Array literal) const;
  // The doc ids nearest to the literal's vector (store opened for reading).
  Result<std::vector<std::uint64_t>> knn(kvs::Transaction& tx, sql::Array literal, std::uint64_t k) const;
  // The same search, each doc id with its distance.
  Result<std::vector<RankedDoc>> knn_ranked(kvs::Transaction& tx, sql::Array literal, std::uint64_t k) const;
  std::shared_ptr<const DocIds> shared_doc_ids() const { return doc_ids_; }

  const MTree& mtree() const { return mtree_; }
  const MTreeStore& store() const { return store_; }

 private:
  MTreeHandle(kvs::Key state_key, std::shared_ptr<DocIds> doc_ids, MTree mtree, MTreeStore store,
              std::size_t dimension, VectorType vector_type)
      : state_key_(std::move(state_key)),
        doc_ids_(std::move(doc_ids)),
        mtree_(std::move(mtree)),
        store_(std::move(store)),
        dimension_(dimension),
        vector_type_(vector_type) {}

  Result<VectorHandle> record_vector(const sql::Value& value) const;

  kvs::Key state_key_;
  std::shared_ptr<DocIds> doc_ids_;
  MTree mtree_;
  MTreeStore store_;
  std::size_t dimension_;
  VectorType vector_type_;
};

}  // namespace tolvane::idx

/*
 * Connects a stored M-tree index to one transaction: it turns the definition's settings into the
 * tree's own types, record values into vectors, and records into the doc ids the tree stores.
 * Opening loads the doc ids, the state and the node store; record changes then work on these in
 * memory, and finish or write_out stores them. Both write the state last and only when the store
 * reports written nodes, because the state's generation decides which node cache a later open is
 * given.
 */
#include "engine/idx/mtree_handle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/vector_distance.h"
#include "engine/sql/stored/record_bytes.h"

namespace tolvane::idx {

Distance mtree_distance_of(const sql::Distance& distance) {
  if (const auto* m = std::get_if<sql::Distance::Minkowski>(&distance)) {
    // An integer order is used as it is; any other number loses its fraction in the cast, so 2.5
    // is computed as 2.
    if (const auto* i = std::get_if<std::int64_t>(&m->order)) return Distance::minkowski(*i);
    return Distance::minkowski(static_cast<std::int64_t>(sql::number_as_float(m->order)));
  }
  // The variant's position is cast straight to the kind, so the alternatives of sql::Distance and
  // the enumerators of Distance::Kind must stay in the same order.
  return Distance{static_cast<Distance::Kind>(distance.index()), 0};
}

Result<void> mtree_distance_usable(const sql::Distance& distance) {
  const auto* m = std::get_if<sql::Distance::Minkowski>(&distance);
  if (m == nullptr) return {};
  const double order = sql::number_as_float(m->order);
  // A NaN order fails this comparison as well and is refused below.
  if (order >= 1) return {};
  // The order is only cast for the message. Casting a NaN, an infinity or a value beyond the
  // integer's range is undefined, so those show as 0; -3.7 shows as -3. No upper check is needed
  // because only orders below 1 get here.
  const std::int64_t shown = std::isfinite(order) && order > -1e18 ? static_cast<std::int64_t>(order) : 0;
  return fail(err::UnsupportedDistance{Distance::minkowski(shown)});
}

// Relies on both enums giving the same number to the same element type.
VectorType mtree_vector_type_of(sql::VectorType type) { return static_cast<VectorType>(type); }

Result<MTreeHandle> MTreeHandle::open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                                      std::shared_ptr<const key::IndexKeyNames> names,
                                      const sql::MTreeParams& params, TreeStoreMode mode) {
  auto doc_ids = TRY(DocIds::open(stores, tx, names, params.doc_ids_order, params.doc_ids_cache, mode));
  kvs::Key state_key = TRY(key::index_mtree_node_key(*names, std::nullopt));
  auto stored = TRY(tx.get(state_key));
  // The definition's capacity counts only for a fresh tree; once a state is stored, that state is
  // used as it stands.
  const MState state = stored ? TRY(MState::try_from_val(*stored)) : TRY(MState::fresh(params.capacity));
  // The names are moved here, so each step that reads them has to come earlier.
  MTreeStore store = stores.tree_store<MTreeNode>({key::TreeNodeKind::Vector, std::move(names)}, state.generation,
                                                  params.mtree_cache, mode, tx);
  return MTreeHandle(std::move(state_key), std::make_shared<DocIds>(std::move(doc_ids)),
                     MTree(state, mtree_distance_of(params.distance)), std::move(store), params.dimension,
                     mtree_vector_type_of(params.vector_type));
}

Result<VectorHandle> MTreeHandle::record_vector(const sql::Value& value) const {
  return std::make_shared<const Vector>(TRY(Vector::from_value(vector_type_, dimension_, value)));
}

Result<void> mtree_vector_measurable(const VectorHandle& v) {
  if (v->finite()) return {};
  return fail(err::InvalidVectorDistance{v, v, std::numeric_limits<double>::quiet_NaN()});
}

Result<void> MTreeHandle::remove_record(kvs::Transaction& tx, const sql::Thing& rid,
                                        const std::vector<sql::Value>& values) {
  const kvs::Val doc_key = TRY(sql::stored::thing_key_bytes(rid));
  // Giving up the doc id comes first because it returns the id the vectors were filed under, which
  // every deletion below needs.
  const auto doc = TRY(doc_ids_->remove_doc(tx, doc_key));
  if (!doc) return {};
  // Each insertion of a vector under the doc id left it in one leaf, and a removal ending at the
  // first holder takes one of them: a vector the record holds more than once may lie in as many
  // leaves, so its later removals look through every ball.
  std::vector<VectorHandle> taken;
  for (const sql::Value& value : values) {
    const VectorHandle object = TRY(record_vector(value));
    // Never admitted (add_record refuses it), so not looked for.
    if (!object->finite()) continue;
    // Compares contents, not handles. For a record holding [1, 2] three times, the first removal
    // stops at the first holder and the other two search every ball.
    const bool again = std::any_of(taken.begin(), taken.end(),
                                   [&](const VectorHandle& t) { return vector_compare(*t, *object) == 0; });
    TRY(mtree_.delete_object(tx, store_, object, *doc,
                             again ? MTree::DeleteReach::EveryBall : MTree::DeleteReach::FirstHolder));
    if (!again) taken.push_back(object);
  }
  return {};
}

Result<void> MTreeHandle::add_record(kvs::Transaction& tx, const sql::Thing& rid,
                                     const std::vector<sql::Value>& values) {
  const kvs::Val doc_key = TRY(sql::stored::thing_key_bytes(rid));
  // Resolved once, so all vectors of the record share one doc id. If a later vector is refused,
  // the ones before it are already in the tree in memory and are not taken out here.
  const Resolved doc = TRY(doc_ids_->resolve_doc_id(tx, doc_key));
  for (const sql::Value& value : values) {
    const VectorHandle object = TRY(record_vector(value));
    TRY(mtree_vector_measurable(object));
    // A vector with no finite distance to another the tree may hold would fail a later split.
    TRY(distance_within_range(mtree_.distance(), object));
    TRY(mtree_.insert(tx, store_, object, doc.id));
  }
  return {};
}

Result<void> MTreeHandle::finish(kvs::Transaction& tx) {
  TRY(doc_ids_->finish(tx));
  if (!TRY(store_.finish(tx))) return {};
  // Raised only after nodes were written: a tree stored at generation 4 becomes 5, and a later
  // open asks for the cache of 5, not for nodes cached at 4.
  ++mtree_.state().generation;
  const kvs::Val state = TRY(mtree_.state().try_to_val());
  TRY(tx.set(state_key_, state));
  return {};
}

Result<void> MTreeHandle::write_out(kvs::Transaction& tx) {
  TRY(doc_ids_->write_out(tx));
  // The store needs the new generation before the state takes it, since it goes on working under
  // that number. If no node was written, the state keeps the old one.
  const std::uint64_t raised = mtree_.state().generation + 1;
  if (!TRY(store_.write_out(tx, raised))) return {};
  mtree_.state().generation = raised;
  const kvs::Val state = TRY(mtree_.state().try_to_val());
  TRY(tx.set(state_key_, state));
  return {};
}

Result<VectorHandle> MTreeHandle::query_vector(sql::Array literal) const {
  VectorHandle query = TRY(Vector::from_query_array(vector_type_, dimension_, std::move(literal)));
  TRY(mtree_vector_measurable(query));
  // The same range check that add_record applies, so that a query too has finite distances to the
  // vectors the tree may hold.
  TRY(distance_within_range(mtree_.distance(), query));
  return query;
}

Result<std::vector<std::uint64_t>> MTreeHandle::knn(kvs::Transaction& tx, sql::Array literal, std::uint64_t k) const {
  const VectorHandle query = TRY(query_vector(std::move(literal)));
  return mtree_.knn(tx, store_, query, k);
}

Result<std::vector<RankedDoc>> MTreeHandle::knn_ranked(kvs::Transaction& tx, sql::Array literal,
                                                       std::uint64_t k) const {
  // Goes through the same checks as knn, so both searches refuse the same literals.
  const VectorHandle query = TRY(query_vector(std::move(literal)));
  return mtree_.knn_ranked(tx, store_, query, k);
}

}  // namespace tolvane::idx

/*
 * Encodes the root-level and per-node keys and builds the bounds that list them. Both work from a
 * kind's field table: encode() writes the whole record, while a range writes the fields before the
 * cut and adds a bound byte, or ts + 1 for the heartbeat end. The bounds are half-open, so a
 * suffix is never itself part of the listing.
 */
#include "engine/key/root.h"

namespace tolvane::key {

Result<Key> namespace_id_key_encode(const NamespaceIdentifier& key) { return key.encode(); }

// Root-level range keys hold no names, so they cannot be refused.
Key key_ns_prefix() { return range_begin(Namespace{}).value(); }
Key key_ns_suffix() { return range_end(Namespace{}).value(); }
Key key_us_prefix() { return range_begin(User{}).value(); }
Key key_us_suffix() { return range_end(User{}).value(); }
Key key_nd_prefix() { return range_begin(Node{}).value(); }
Key key_nd_suffix() { return range_end(Node{}).value(); }
Key key_hb_prefix() { return range_begin(Hb{}).value(); }

Key key_hb_suffix(std::uint64_t ts) {
  // Unsigned addition wraps by definition: the maximum time gives the empty range.
  return range_head(Hb{}).u64(ts + 1).finish().value();
}

// Only nd is set: the cut in the field table comes right after it, so the live query's other
// fields never reach the bytes.
Key key_node_lq_prefix(const sql::Uuid& nd) {
  Lq owner;
  owner.nd = nd;
  return range_begin(owner).value();
}
Key key_node_lq_suffix(const sql::Uuid& nd) {
  Lq owner;
  owner.nd = nd;
  return range_end(owner).value();
}

Result<Key> Node::encode() const { return encode_key(*this); }
Result<Key> Hb::encode() const { return encode_key(*this); }
Result<Key> NamespaceIdentifier::encode() const { return encode_key(*this); }
Result<Key> Namespace::encode() const { return encode_key(*this); }
Result<Key> User::encode() const { return encode_key(*this); }
Result<Key> NodeRoot::encode() const { return encode_key(*this); }
Result<Key> Lq::encode() const { return encode_key(*this); }

}  // namespace tolvane::key

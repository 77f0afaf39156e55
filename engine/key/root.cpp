#include "engine/key/root.h"

namespace tolvane::key {
namespace {

constexpr std::string_view kNodeMarker = "!nd";
constexpr std::string_view kHeartbeatMarker = "!hb";
constexpr std::string_view kNamespaceIdMarker = "!ni";
constexpr std::string_view kNamespaceMarker = "!ns";
constexpr std::string_view kUserMarker = "!us";

KeyWriter root(std::string_view marker) {
  KeyWriter w;
  w.byte(kRootByte).marker(marker);
  return w;
}

// Root-level range keys hold no names, so they cannot be refused.
Key root_bound(std::string_view marker, std::uint8_t last) { return std::move(root(marker).byte(last)).finish().value(); }

KeyWriter node_head(const sql::Uuid& nd) {
  KeyWriter w;
  w.byte(kRootByte).byte(kNodeByte).fixed(nd.bytes);
  return w;
}

}  // namespace

Result<Key> Node::encode() const { return root(kNodeMarker).fixed(nd.bytes).finish(); }

Result<Key> Hb::encode() const {
  KeyWriter w;
  w.byte(sep[0]).byte(sep[1]).byte(sep[2]).byte(sep[3]).u64(hb).byte(sep[4]).fixed(nd.bytes);
  return std::move(w).finish();
}

Result<Key> NamespaceIdentifier::encode() const { return root(kNamespaceIdMarker).finish(); }
Result<Key> namespace_id_key_encode(const NamespaceIdentifier& key) { return key.encode(); }

Result<Key> Namespace::encode() const { return root(kNamespaceMarker).name(ns).finish(); }
Result<Key> User::encode() const { return root(kUserMarker).name(user).finish(); }
Result<Key> NodeRoot::encode() const { return node_head(nd).finish(); }

Result<Key> Lq::encode() const {
  KeyWriter w;
  w.byte(sep[0]).byte(sep[1]).fixed(nd.bytes).byte(sep[2]).byte(sep[3]).byte(sep[4]).fixed(lq.bytes);
  w.byte(sep[5]).name(ns).byte(sep[6]).name(db);
  return std::move(w).finish();
}

Key key_ns_prefix() { return root_bound(kNamespaceMarker, kRangeStart); }
Key key_ns_suffix() { return root_bound(kNamespaceMarker, kRangeEnd); }
Key key_us_prefix() { return root_bound(kUserMarker, kRangeStart); }
Key key_us_suffix() { return root_bound(kUserMarker, kRangeEnd); }
Key key_nd_prefix() { return root_bound(kNodeMarker, kRangeStart); }
Key key_nd_suffix() { return root_bound(kNodeMarker, kRangeEnd); }
Key key_hb_prefix() { return root_bound(kHeartbeatMarker, kRangeStart); }

Key key_hb_suffix(std::uint64_t ts) {
  // Unsigned addition wraps by definition: the maximum time gives the empty range.
  return std::move(root(kHeartbeatMarker).u64(ts + 1)).finish().value();
}

Key key_node_lq_prefix(const sql::Uuid& nd) { return std::move(node_head(nd).byte(kRangeStart)).finish().value(); }
Key key_node_lq_suffix(const sql::Uuid& nd) { return std::move(node_head(nd).byte(kRangeEnd)).finish().value(); }

}  // namespace tolvane::key

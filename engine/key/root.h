// The keys at the root of the key space and of one node, and the ranges that list them.
//
//   Root                 "/"                                     nothing stored: head of every key
//   Node                 "/" "!nd" nd(16)                        a node's registration
//   Heartbeat (Hb)       "/" "!hb" hb(u64 BE) "/" nd(16)         a heartbeat of nd at hb; sorts by time
//   NamespaceIdentifier  "/" "!ni"                               the namespace id generator's state
//   Namespace            "/" "!ns" ns 0x00                       a namespace definition
//   User                 "/" "!us" user 0x00                     a root user definition
//   NodeRoot             "/" "$" nd(16)                          nothing stored: head of a node's keys
//   NodeLiveQuery (Lq)   "/" "$" nd(16) "!lq" lq(16) "*" ns 0x00 "*" db 0x00
//                                                                a live query lq run by node nd
//
// Each kind's field table (field_table.h) gives its bytes, decoding and listing range. Hb and Lq
// keep their separator bytes in `sep` (catalogue bytes by default) because their decoders hand
// back what the key held. Records borrow their names. Plain functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/field_table.h"
#include "engine/key/key_writer.h"
#include "engine/sql/value/uuid.h"

namespace tolvane::key {

inline constexpr std::string_view kRootKey = "/";

struct Node {
  static constexpr KeyCategory kCategory = KeyCategory::Node;
  sql::Uuid nd;
  static constexpr auto kFields = field::fields(field::lit("/!nd"), field::cut, field::uuid(&Node::nd));
  Result<Key> encode() const;
};

struct Hb {
  static constexpr KeyCategory kCategory = KeyCategory::Heartbeat;
  std::uint64_t hb = 0;
  sql::Uuid nd;
  // "/" "!" "h" "b" before hb, "/" after it.
  std::array<std::uint8_t, 5> sep = {'/', '!', 'h', 'b', '/'};
  static constexpr auto kFields =
      field::fields(field::sep(&Hb::sep, 0), field::sep(&Hb::sep, 1), field::sep(&Hb::sep, 2),
                    field::sep(&Hb::sep, 3), field::cut, field::u64(&Hb::hb), field::sep(&Hb::sep, 4),
                    field::uuid(&Hb::nd));
  Result<Key> encode() const;
};

struct NamespaceIdentifier {
  static constexpr KeyCategory kCategory = KeyCategory::NamespaceIdentifier;
  static constexpr auto kFields = field::fields(field::lit("/!ni"));
  Result<Key> encode() const;
};
// The four bytes "/!ni": the key the namespace id generator lives under.
Result<Key> namespace_id_key_encode(const NamespaceIdentifier& key);

struct Namespace {
  static constexpr KeyCategory kCategory = KeyCategory::Namespace;
  std::string_view ns;
  static constexpr auto kFields = field::fields(field::lit("/!ns"), field::cut, field::name(&Namespace::ns));
  Result<Key> encode() const;
};

struct User {
  static constexpr KeyCategory kCategory = KeyCategory::User;
  std::string_view user;
  static constexpr auto kFields = field::fields(field::lit("/!us"), field::cut, field::name(&User::user));
  Result<Key> encode() const;
};

struct NodeRoot {
  static constexpr KeyCategory kCategory = KeyCategory::NodeRoot;
  sql::Uuid nd;
  static constexpr auto kFields = field::fields(field::lit("/$"), field::uuid(&NodeRoot::nd));
  Result<Key> encode() const;
};

struct Lq {
  static constexpr KeyCategory kCategory = KeyCategory::NodeLiveQuery;
  sql::Uuid nd;
  sql::Uuid lq;
  std::string_view ns;
  std::string_view db;
  // "/" "$" before nd, "!" "l" "q" before lq, "*" before ns, "*" before db.
  std::array<std::uint8_t, 7> sep = {'/', '$', '!', 'l', 'q', '*', '*'};
  static constexpr auto kFields =
      field::fields(field::sep(&Lq::sep, 0), field::sep(&Lq::sep, 1), field::uuid(&Lq::nd), field::cut,
                    field::sep(&Lq::sep, 2), field::sep(&Lq::sep, 3), field::sep(&Lq::sep, 4),
                    field::uuid(&Lq::lq), field::sep(&Lq::sep, 5), field::name(&Lq::ns),
                    field::sep(&Lq::sep, 6), field::name(&Lq::db));
  Result<Key> encode() const;
};

// --- ranges [prefix, suffix) ---

Key key_ns_prefix();  // "/!ns" 0x00
Key key_ns_suffix();  // "/!ns" 0xFF
Key key_us_prefix();
Key key_us_suffix();
Key key_nd_prefix();
Key key_nd_suffix();
Key key_hb_prefix();  // "/!hb" 0x00
// "/!hb" BE64(ts + 1): the heartbeats at or before ts. ts + 1 wraps at 2^64 to eight 0x00 bytes,
// which lies before every heartbeat key, so the range is then empty.
Key key_hb_suffix(std::uint64_t ts);
Key key_node_lq_prefix(const sql::Uuid& nd);  // "/$" nd 0x00
Key key_node_lq_suffix(const sql::Uuid& nd);  // "/$" nd 0xFF

}  // namespace tolvane::key

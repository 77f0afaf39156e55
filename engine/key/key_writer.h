// KeyWriter: assembles one storage key field by field in the order-preserving key encoding.
//
//   key    := field*                      (nothing before, between or after the fields)
//   field  := byte                        separators and markers ("/", "*", "!tb", 0xB1 ...)
//           | name 0x00                   ns, db, tb, ix and every other definition name
//           | u32 BE | u64 BE             identifier-generator numbers, timestamps, term/doc/node ids
//           | 0x00 | 0x01 u64 BE          an optional node id
//           | raw bytes                   16-byte node and live-query ids, 10-byte versionstamps
//           | Id | 0x00 | 0x01 Id         a record id (ordered Id encoding), optional in index entries
//           | Value* 0x01                 the field values of an index entry
//           | u32 BE                      a Dir (In 0, Out 1, Both 2)
//
// A name must be free of 0x00, which cannot be told from the terminator: it is refused with Encode,
// as is an Id or Value the ordered writer cannot write. The first refusal sticks; finish() then
// answers it. A key is never returned empty. An empty name is written as its terminator alone: no
// other name gives those bytes (a name never holds 0x00), and they sort before every other name of
// the same head, so ranges built with 0x00 / 0xFF still hold it. A definition of an empty name
// shares its bytes with the start key of its listing's range, which is never stored; in the
// definition cache the two are entries of different kinds under one key (kvs/cache.h), so neither
// is ever taken for the other.
//
// The heads below are the common beginnings of the keys of one namespace, database, table or
// index. Names are borrowed for the writer's lifetime. Plain value; one writer per key; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/sql/ast/dir.h"
#include "engine/sql/fwd.h"

namespace tolvane::key {

using Key = kvs::Key;

inline constexpr std::uint8_t kRootByte = '/';
inline constexpr std::uint8_t kLevelByte = '*';   // before ns, db, tb, a record id, index values
inline constexpr std::uint8_t kIndexByte = '+';   // before an index name; id-generator keys
inline constexpr std::uint8_t kNodeByte = '$';    // node-level keys
inline constexpr std::uint8_t kChangeByte = '#';  // before a change-feed versionstamp
inline constexpr std::uint8_t kEdgeByte = '~';    // before the record id of an edge key
inline constexpr std::uint8_t kScopeByte = 0xB1;  // before a scope name
inline constexpr std::uint8_t kRangeStart = 0x00;
inline constexpr std::uint8_t kRangeEnd = 0xFF;

class KeyWriter {
 public:
  KeyWriter();  // room for a typical key, so that writing one allocates once

  KeyWriter& byte(std::uint8_t b);
  KeyWriter& marker(std::string_view bytes);  // constant bytes, e.g. "!tb"
  KeyWriter& name(std::string_view name);
  KeyWriter& u32(std::uint32_t v);
  KeyWriter& u64(std::uint64_t v);
  KeyWriter& opt_u64(std::optional<std::uint64_t> v);
  KeyWriter& fixed(std::span<const std::uint8_t> bytes);
  KeyWriter& id(const sql::Id& id);
  KeyWriter& opt_id(const sql::Id* id);  // null: absent
  KeyWriter& values(std::span<const sql::Value> values);
  KeyWriter& dir(sql::Dir dir);

  // The key, or the first refusal as Encode.
  Result<Key> finish();  // moves the bytes out: call once

 private:
  Key out_;
  std::optional<err::KeyEncodeError> failure_;
};

// "/" "*" ns
KeyWriter namespace_head(std::string_view ns);
// "/" "*" ns "*" db
KeyWriter database_head(std::string_view ns, std::string_view db);
// "/" "*" ns "*" db "*" tb
KeyWriter table_head(std::string_view ns, std::string_view db, std::string_view tb);
// "/" "*" ns "*" db "*" tb "+" ix
KeyWriter index_head(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix);

// The refusal text, for callers and tests that compare it.
err::KeyEncodeError nul_name_error();

}  // namespace tolvane::key

/*
 * Builds both ends of the key ranges that hold user, token and database definitions, one pair of
 * functions per key kind. A prefix function and its suffix partner fill the same key type with the
 * same names through key::with_names, then take key::range_begin or key::range_end of it, so the
 * two ends agree on owner and marker. A name that cannot be encoded comes back as the error of the
 * Result.
 */
#include "engine/kvs/definition_ranges.h"

#include <utility>

#include "engine/key/database.h"
#include "engine/key/namespace.h"

namespace tolvane::kvs {

// clang-format off
Result<Key> namespace_user_key_prefix(std::string_view ns) { return key::range_begin(key::with_names<key::NamespaceUser>(ns)); }
Result<Key> namespace_user_key_suffix(std::string_view ns) { return key::range_end(key::with_names<key::NamespaceUser>(ns)); }
Result<Key> namespace_token_key_prefix(std::string_view ns) { return key::range_begin(key::with_names<key::NamespaceToken>(ns)); }
Result<Key> namespace_token_key_suffix(std::string_view ns) { return key::range_end(key::with_names<key::NamespaceToken>(ns)); }
Result<Key> namespace_database_key_prefix(std::string_view ns) { return key::range_begin(key::with_names<key::DatabaseAlias>(ns)); }
Result<Key> namespace_database_key_suffix(std::string_view ns) { return key::range_end(key::with_names<key::DatabaseAlias>(ns)); }
Result<Key> database_user_key_prefix(std::string_view ns, std::string_view db) { return key::range_begin(key::with_names<key::DatabaseUser>(ns, db)); }
Result<Key> database_user_key_suffix(std::string_view ns, std::string_view db) { return key::range_end(key::with_names<key::DatabaseUser>(ns, db)); }
Result<Key> database_token_key_prefix(std::string_view ns, std::string_view db) { return key::range_begin(key::with_names<key::DatabaseToken>(ns, db)); }
Result<Key> database_token_key_suffix(std::string_view ns, std::string_view db) { return key::range_end(key::with_names<key::DatabaseToken>(ns, db)); }
// For n, d and s the range begins at 2F 2A 6E 00 2A 64 00 B1 73 00 21 74 6B 00, and the suffix
// differs only in its last byte, FF.
Result<Key> scope_token_key_prefix(std::string_view ns, std::string_view db, std::string_view sc) { return key::range_begin(key::with_names<key::ScopeToken>(ns, db, sc)); }
Result<Key> scope_token_key_suffix(std::string_view ns, std::string_view db, std::string_view sc) { return key::range_end(key::with_names<key::ScopeToken>(ns, db, sc)); }
// clang-format on

Key bytes_push(Key key, std::uint8_t byte) {
  // The key came in by value, so a caller that passed an lvalue keeps its own key unchanged.
  key.push_back(byte);
  return key;
}

}  // namespace tolvane::kvs

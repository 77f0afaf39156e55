#include "engine/kvs/definition_ranges.h"

#include <utility>

#include "engine/key/key_writer.h"

namespace tolvane::kvs {
namespace {

constexpr std::string_view kUsers = "!us";
constexpr std::string_view kTokens = "!tk";
constexpr std::string_view kDatabases = "!db";

Result<Key> ns_bound(std::string_view ns, std::string_view marker, std::uint8_t last) {
  return key::namespace_head(ns).marker(marker).byte(last).finish();
}

Result<Key> db_bound(std::string_view ns, std::string_view db, std::string_view marker, std::uint8_t last) {
  return key::database_head(ns, db).marker(marker).byte(last).finish();
}

Result<Key> sc_bound(std::string_view ns, std::string_view db, std::string_view sc, std::uint8_t last) {
  return key::database_head(ns, db).byte(key::kScopeByte).name(sc).marker(kTokens).byte(last).finish();
}

}  // namespace

// clang-format off
Result<Key> namespace_user_key_prefix(std::string_view ns) { return ns_bound(ns, kUsers, key::kRangeStart); }
Result<Key> namespace_user_key_suffix(std::string_view ns) { return ns_bound(ns, kUsers, key::kRangeEnd); }
Result<Key> namespace_token_key_prefix(std::string_view ns) { return ns_bound(ns, kTokens, key::kRangeStart); }
Result<Key> namespace_token_key_suffix(std::string_view ns) { return ns_bound(ns, kTokens, key::kRangeEnd); }
Result<Key> namespace_database_key_prefix(std::string_view ns) { return ns_bound(ns, kDatabases, key::kRangeStart); }
Result<Key> namespace_database_key_suffix(std::string_view ns) { return ns_bound(ns, kDatabases, key::kRangeEnd); }
Result<Key> database_user_key_prefix(std::string_view ns, std::string_view db) { return db_bound(ns, db, kUsers, key::kRangeStart); }
Result<Key> database_user_key_suffix(std::string_view ns, std::string_view db) { return db_bound(ns, db, kUsers, key::kRangeEnd); }
Result<Key> database_token_key_prefix(std::string_view ns, std::string_view db) { return db_bound(ns, db, kTokens, key::kRangeStart); }
Result<Key> database_token_key_suffix(std::string_view ns, std::string_view db) { return db_bound(ns, db, kTokens, key::kRangeEnd); }
Result<Key> scope_token_key_prefix(std::string_view ns, std::string_view db, std::string_view sc) { return sc_bound(ns, db, sc, key::kRangeStart); }
Result<Key> scope_token_key_suffix(std::string_view ns, std::string_view db, std::string_view sc) { return sc_bound(ns, db, sc, key::kRangeEnd); }
// clang-format on

Key bytes_push(Key key, std::uint8_t byte) {
  key.push_back(byte);
  return key;
}

}  // namespace tolvane::kvs

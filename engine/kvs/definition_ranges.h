// The key ranges of the user, token and database listings under the names tests and tools know;
// each is the range of its key kind's field table (engine/key/field_table.h).
//
//   namespace_user_key_prefix      "/*" ns 0x00 "!us" 0x00            suffix: ... "!us" 0xFF
//   namespace_token_key_prefix     "/*" ns 0x00 "!tk" 0x00            suffix: ... "!tk" 0xFF
//   namespace_database_key_prefix  "/*" ns 0x00 "!db" 0x00            suffix: ... "!db" 0xFF
//   database_user_key_prefix       "/*" ns 0x00 "*" db 0x00 "!us" 0x00
//   database_token_key_prefix      "/*" ns 0x00 "*" db 0x00 "!tk" 0x00
//   scope_token_key_prefix         "/*" ns 0x00 "*" db 0x00 0xB1 sc 0x00 "!tk" 0x00
//
// Each range is [prefix, suffix): every definition key continues the marker with a non-empty
// name, whose bytes are never 0xFF. A name the key encoding refuses (empty, or holding 0x00) is
// Encode. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/err/result.h"
#include "engine/key/kv.h"

namespace tolvane::kvs {

Result<Key> namespace_user_key_prefix(std::string_view ns);
Result<Key> namespace_user_key_suffix(std::string_view ns);
Result<Key> namespace_token_key_prefix(std::string_view ns);
Result<Key> namespace_token_key_suffix(std::string_view ns);
Result<Key> namespace_database_key_prefix(std::string_view ns);
Result<Key> namespace_database_key_suffix(std::string_view ns);
Result<Key> database_user_key_prefix(std::string_view ns, std::string_view db);
Result<Key> database_user_key_suffix(std::string_view ns, std::string_view db);
Result<Key> database_token_key_prefix(std::string_view ns, std::string_view db);
Result<Key> database_token_key_suffix(std::string_view ns, std::string_view db);
Result<Key> scope_token_key_prefix(std::string_view ns, std::string_view db, std::string_view sc);
Result<Key> scope_token_key_suffix(std::string_view ns, std::string_view db, std::string_view sc);

// The key with one byte appended: prefix + 0xFF ends a prefix range, last key + 0x00 is the
// smallest key after it.
Key bytes_push(Key key, std::uint8_t byte);

}  // namespace tolvane::kvs

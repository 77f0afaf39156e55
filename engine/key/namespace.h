// The keys of one namespace.
//
//   NamespaceRoot       "/" "*" ns 0x00                    nothing stored: head of the namespace's keys
//   DatabaseIdentifier  "/" "+" ns-id(u32 BE) "!di"        the state of the generator numbering the
//                                                          databases of namespace number ns-id
//   DatabaseAlias       "/" "*" ns 0x00 "!db" db 0x00      a database definition
//   NamespaceToken      "/" "*" ns 0x00 "!tk" tk 0x00      a namespace-level token definition
//   NamespaceUser       "/" "*" ns 0x00 "!us" user 0x00    a namespace-level user definition
//
// Records borrow their names. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/key_writer.h"

namespace tolvane::key {

struct NamespaceRoot {
  static constexpr KeyCategory kCategory = KeyCategory::NamespaceRoot;
  std::string_view ns;
  Result<Key> encode() const;
};

struct DatabaseIdentifier {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseIdentifier;
  std::uint32_t ns = 0;
  Result<Key> encode() const;
};

struct DatabaseAlias {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseAlias;
  std::string_view ns;
  std::string_view db;
  Result<Key> encode() const;
};

struct NamespaceToken {
  static constexpr KeyCategory kCategory = KeyCategory::NamespaceToken;
  std::string_view ns;
  std::string_view tk;
  Result<Key> encode() const;
};

struct NamespaceUser {
  static constexpr KeyCategory kCategory = KeyCategory::NamespaceUser;
  std::string_view ns;
  std::string_view user;
  Result<Key> encode() const;
};

}  // namespace tolvane::key

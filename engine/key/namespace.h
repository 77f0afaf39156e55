// The keys of one namespace.
//
//   NamespaceRoot       "/" "*" ns 0x00                    nothing stored: head of the namespace's keys
//   DatabaseIdentifier  "/" "+" ns-id(u32 BE) "!di"        the state of the generator numbering the
//                                                          databases of namespace number ns-id
//   DatabaseAlias       "/" "*" ns 0x00 "!db" db 0x00      a database definition
//   NamespaceToken      "/" "*" ns 0x00 "!tk" tk 0x00      a namespace-level token definition
//   NamespaceUser       "/" "*" ns 0x00 "!us" user 0x00    a namespace-level user definition
//
// Each kind's field table (field_table.h) gives its bytes, decoding and listing range. Records
// borrow their names. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/field_table.h"

namespace tolvane::key {

struct NamespaceRoot {
  static constexpr KeyCategory kCategory = KeyCategory::NamespaceRoot;
  std::string_view ns;
  static constexpr auto kFields = field::fields(field::ns_head(&NamespaceRoot::ns));
  Result<Key> encode() const;
};

struct DatabaseIdentifier {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseIdentifier;
  std::uint32_t ns = 0;
  static constexpr auto kFields = field::fields(field::lit("/+"), field::u32(&DatabaseIdentifier::ns), field::lit("!di"));
  Result<Key> encode() const;
};

struct DatabaseAlias {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseAlias;
  std::string_view ns;
  std::string_view db;
  static constexpr auto kFields =
      field::fields(field::ns_head(&DatabaseAlias::ns), field::lit("!db"), field::cut, field::name(&DatabaseAlias::db));
  Result<Key> encode() const;
};

struct NamespaceToken {
  static constexpr KeyCategory kCategory = KeyCategory::NamespaceToken;
  std::string_view ns;
  std::string_view tk;
  static constexpr auto kFields = field::fields(field::ns_head(&NamespaceToken::ns), field::lit("!tk"), field::cut,
                                                field::name(&NamespaceToken::tk));
  Result<Key> encode() const;
};

struct NamespaceUser {
  static constexpr KeyCategory kCategory = KeyCategory::NamespaceUser;
  std::string_view ns;
  std::string_view user;
  static constexpr auto kFields = field::fields(field::ns_head(&NamespaceUser::ns), field::lit("!us"), field::cut,
                                                field::name(&NamespaceUser::user));
  Result<Key> encode() const;
};

}  // namespace tolvane::key

#include "engine/key/namespace.h"

namespace tolvane::key {

Result<Key> NamespaceRoot::encode() const { return namespace_head(ns).finish(); }

Result<Key> DatabaseIdentifier::encode() const {
  KeyWriter w;
  w.byte(kRootByte).byte(kIndexByte).u32(ns).marker("!di");
  return std::move(w).finish();
}

Result<Key> DatabaseAlias::encode() const { return namespace_head(ns).marker("!db").name(db).finish(); }
Result<Key> NamespaceToken::encode() const { return namespace_head(ns).marker("!tk").name(tk).finish(); }
Result<Key> NamespaceUser::encode() const { return namespace_head(ns).marker("!us").name(user).finish(); }

}  // namespace tolvane::key

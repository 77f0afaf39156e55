/*
 * Encodes the namespace-level key records by handing each to encode_key; the layouts themselves
 * are the kFields tables in the header.
 */
#include "engine/key/namespace.h"

namespace tolvane::key {

Result<Key> NamespaceRoot::encode() const { return encode_key(*this); }
Result<Key> DatabaseIdentifier::encode() const { return encode_key(*this); }
Result<Key> DatabaseAlias::encode() const { return encode_key(*this); }
Result<Key> NamespaceToken::encode() const { return encode_key(*this); }
Result<Key> NamespaceUser::encode() const { return encode_key(*this); }

}  // namespace tolvane::key

// TermDocs: for every term of a full-text index, the set of the documents holding it, stored
// whole as one id set under the term's "!bc" key; the key is deleted once the set is empty.
//
// A change reads the set (as this writer changed it, else as stored) and keeps it changed in
// memory; finish writes each changed set once, in its last form (an emptied one is deleted). So an
// index kept open across many documents (a rebuild) writes a term's set once, not once for each
// document holding the term. A change that changes nothing keeps nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "engine/err/result.h"
#include "engine/idx/ft/postings.h"
#include "engine/idx/trees/doc_id_bitmap.h"

namespace tolvane::idx {

class TermDocs {
 public:
  explicit TermDocs(std::shared_ptr<const key::IndexKeyNames> names) : names_(std::move(names)) {}

  Result<std::optional<DocIdBitmap>> get_docs(kvs::Transaction& tx, TermId term) const;
  Result<void> set_doc(kvs::Transaction& tx, TermId term, DocId doc);
  // The number of documents left holding the term (0 also when it had no set).
  Result<std::uint64_t> remove_doc(kvs::Transaction& tx, TermId term, DocId doc);
  // Writes the changed sets, deletes the emptied ones, and keeps none of them. Stops at the first
  // failure, leaving what was done to the transaction.
  Result<void> finish(kvs::Transaction& tx);

 private:
  Result<std::optional<DocIdBitmap>> stored_docs(kvs::Transaction& tx, TermId term) const;

  std::shared_ptr<const key::IndexKeyNames> names_;
  std::map<TermId, DocIdBitmap> changed_;  // an empty set is deleted by finish
};

}  // namespace tolvane::idx

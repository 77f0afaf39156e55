// TermDocs: for every term of a full-text index, the set of the documents holding it, stored
// whole as one id set under the term's "!bc" key; the key is deleted once the set is empty.
//
// A change reads the set (as this writer holds it, else as stored) and keeps it in memory, changed
// or not, so a later change of the same term reads nothing; finish writes each changed set once,
// in its last form (an emptied one is deleted), and nothing else. So an index kept open across many
// documents (a statement, a rebuild) reads and writes a term's set once, not once for each document
// holding the term.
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
  struct Held {
    DocIdBitmap docs;
    bool changed = false;  // written (an empty set deleted) by finish
  };
  std::map<TermId, Held> held_;
};

}  // namespace tolvane::idx

// TermDocs: for every term of a full-text index, the set of the documents holding it, stored
// whole as one id set under the term's "!bc" key; the key is deleted once the set is empty. Each
// change reads and rewrites the whole set, and writes nothing when the set did not change.
#pragma once

#include <cstdint>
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
  Result<void> set_doc(kvs::Transaction& tx, TermId term, DocId doc) const;
  // The number of documents left holding the term (0 also when it had no set).
  Result<std::uint64_t> remove_doc(kvs::Transaction& tx, TermId term, DocId doc) const;

 private:
  std::shared_ptr<const key::IndexKeyNames> names_;
};

}  // namespace tolvane::idx

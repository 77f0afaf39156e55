// The existence step of SELECT: a record id whose record is not stored yields no row. A stored
// NULL and a plain value without record id pass.
#include "engine/doc/document.h"

namespace tolvane::doc {

Result<void> Document::empty(const Frame&, const Stm&) {
  if (id && std::holds_alternative<sql::Value::None>(current.value().variant())) return fail(err::Ignore{});
  return {};
}

}  // namespace tolvane::doc

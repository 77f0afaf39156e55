// SelectStatement: SELECT with all its clauses, in declaration order.
#pragma once

#include <memory>
#include <optional>

#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/explain.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/ast/idioms.h"
#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/ast/split.h"
#include "engine/sql/ast/start.h"
#include "engine/sql/ast/timeout.h"
#include "engine/sql/value/values.h"
#include "engine/sql/ast/version.h"
#include "engine/sql/ast/with.h"

namespace tolvane::sql {

namespace stored {
struct RecordPageSender;
}

// Where a whole-table read in the stored form hands its records over page by page
// (engine/sql/stored/record_pages.h); it does not change what the statement means, so two
// statements are equal whatever theirs are.
struct StoredPages {
  std::shared_ptr<stored::RecordPageSender> to;
  bool operator==(const StoredPages&) const { return true; }
};

struct SelectStatement {
  Fields expr;
  std::optional<Idioms> omit;
  bool only = false;
  Values what;
  std::optional<With> with;
  std::optional<Cond> cond;
  std::optional<Splits> split;
  std::optional<Groups> group;
  std::optional<Orders> order;
  std::optional<Limit> limit;
  std::optional<Start> start;
  std::optional<Fetchs> fetch;
  std::optional<Version> version;
  std::optional<Timeout> timeout;
  bool parallel = false;
  std::optional<Explain> explain;
  // Set only by a reader that writes its reply from stored records (never by a query text, never
  // stored or printed): a whole-table SELECT may then answer each record's stored bytes, see
  // eval/statements/select_stored.h.
  bool stored_form = false;
  // Set only with stored_form, by a reader that reads the records as they come.
  StoredPages stored_pages;
  bool operator==(const SelectStatement&) const = default;
};

}  // namespace tolvane::sql

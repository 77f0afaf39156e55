// Output: the RETURN clause of the writing statements: None, Null, Diff, After, Before or a
// projection (Fields), in this order.
#pragma once

#include <variant>

#include "engine/sql/arm.h"
#include "engine/sql/ast/field.h"

namespace tolvane::sql {

namespace arms::output {
TOLVANE_UNIT(None);
TOLVANE_UNIT(Null);
TOLVANE_UNIT(Diff);
TOLVANE_UNIT(After);
TOLVANE_UNIT(Before);
}  // namespace arms::output

struct Output : std::variant<arms::output::None, arms::output::Null, arms::output::Diff,
                             arms::output::After, arms::output::Before, Fields> {
  using None = arms::output::None;
  using Null = arms::output::Null;
  using Diff = arms::output::Diff;
  using After = arms::output::After;
  using Before = arms::output::Before;
  using variant::variant;
  bool operator==(const Output&) const = default;
};

}  // namespace tolvane::sql

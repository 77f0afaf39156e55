// The two fixed SELECTs through which the path read and the fetch walk reach records.
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::sql {

SelectStatement record_select_statement(Value what) {
  SelectStatement s;
  s.expr.fields.push_back(Field(Field::All{}));
  s.expr.single = false;
  s.what.values.push_back(std::move(what));
  return s;
}

SelectStatement edge_select_statement(const Thing& from, const Graph& step) {
  SelectStatement s = record_select_statement(Value(Edges{step.dir, from, step.what}));
  s.cond = step.cond;
  return s;
}

}  // namespace tolvane::sql

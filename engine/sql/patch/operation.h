// Operation: one JSON Patch operation, as PATCH data clauses carry them and RETURN DIFF reports
// them. The seven kinds are in this fixed order (their tags are 0 to 6):
//   0 Add "add", 1 Remove "remove", 2 Replace "replace", 3 Change "change" (a text patch for a
//   string), 4 Copy "copy", 5 Move "move", 6 Test "test".
//
// The object form of an operation has the keys "op", "path", "value" and "from"; paths are in the
// pointer text form of pointer.h.
//
// Ownership: an operation owns its paths and its value outright and shares nothing, so releasing
// an Operations list (its destructor) releases exactly what its operations hold. Pure functions;
// any thread may call them.
#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

namespace arms::operation {
struct Add {
  Idiom path;
  Value value;
  bool operator==(const Add&) const = default;
};
struct Remove {
  Idiom path;
  bool operator==(const Remove&) const = default;
};
struct Replace {
  Idiom path;
  Value value;
  bool operator==(const Replace&) const = default;
};
struct Change {
  Idiom path;
  Value value;  // a text patch, applied to a string only
  bool operator==(const Change&) const = default;
};
struct Copy {
  Idiom path;
  Idiom from;
  bool operator==(const Copy&) const = default;
};
struct Move {
  Idiom path;
  Idiom from;
  bool operator==(const Move&) const = default;
};
struct Test {
  Idiom path;
  Value value;
  bool operator==(const Test&) const = default;
};
}  // namespace arms::operation

struct Operation : std::variant<arms::operation::Add, arms::operation::Remove,
                                arms::operation::Replace, arms::operation::Change,
                                arms::operation::Copy, arms::operation::Move,
                                arms::operation::Test> {
  using Add = arms::operation::Add;
  using Remove = arms::operation::Remove;
  using Replace = arms::operation::Replace;
  using Change = arms::operation::Change;
  using Copy = arms::operation::Copy;
  using Move = arms::operation::Move;
  using Test = arms::operation::Test;

  using variant::variant;
  bool operator==(const Operation&) const = default;

  // The "op" text of the kind ("add", "remove", ...).
  std::string_view op() const;
  // The place the operation works on.
  const Idiom& path() const;
};

using Operations = std::vector<Operation>;

// One operation read from its object form (the object is only borrowed). InvalidPatch with
// "'op' key missing", "'path' key missing", "unknown op '...'", "'value' key missing" or
// "'from' key missing", checked in that order. Keys other than the four are ignored, and so are
// "value" and "from" where the kind has no use for them.
Result<Operation> patch_operations_parse(const Object& object);

// The object form: "op" and "path", then "value" (add, replace, change, test) or "from" (copy,
// move). Cannot fail.
Object operation_to_object(Operation operation);

// A whole patch document: an array of operation objects, read in order; the first failure ends
// it. InvalidPatch "Operations must be an array" for anything but an array, "Operation must be an
// object" for an element that is not an object.
Result<Operations> operations_collect(const Value& operations);

// An array of the object forms, in list order.
Value operations_to_value(Operations operations);

}  // namespace tolvane::sql

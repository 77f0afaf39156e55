/*
 * Converts patch operations between their object form and the typed variant, singly or as a whole
 * list. Reading checks that an object has its keys, turns its paths from pointer text into idioms
 * and then picks the kind by name; writing goes the other way and moves the values out of the
 * operations. A failure while reading comes back as InvalidPatch, and a list is returned only if
 * all its elements could be read.
 */
#include "engine/sql/patch/operation.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/sql/patch/pointer.h"
#include "engine/sql/value_ops/value_utils.h"

namespace tolvane::sql {
namespace {

std::unexpected<EngineError> invalid(std::string message) {
  return fail(err::InvalidPatch{std::move(message)});
}

// Borrows from the object; null means the key is absent. A key that is present counts whatever
// value it holds.
const Value* entry(const Object& object, const char* key) {
  const auto it = object.entries.find(key);
  return it == object.entries.end() ? nullptr : &it->second;
}

Value text(std::string_view s) { return Value(Strand{std::string(s)}); }

}  // namespace

std::string_view Operation::op() const {
  // Indexed by the variant's tag, so the names must stay in the order of its alternatives.
  static constexpr std::string_view kOps[] = {"add", "remove", "replace", "change",
                                              "copy", "move", "test"};
  return kOps[index()];
}

const Idiom& Operation::path() const {
  // The spelled-out return type matters: with a deduced one the lambda would return a copy of the
  // path, and the reference handed out would dangle.
  return std::visit([](const auto& o) -> const Idiom& { return o.path; },
                    static_cast<const Operation::variant&>(*this));
}

Result<Operation> patch_operations_parse(const Object& object) {
  const Value* op = entry(object, "op");
  if (op == nullptr) return invalid("'op' key missing");
  const Value* path_value = entry(object, "path");
  if (path_value == nullptr) return invalid("'path' key missing");
  Idiom path = pointer_to_idiom(*path_value);
  std::optional<Idiom> from;
  if (const Value* f = entry(object, "from")) from = pointer_to_idiom(*f);
  std::optional<Value> value;
  // Copied because the object is only borrowed. Whether it is needed is decided once the kind is
  // known, so an unknown op is reported ahead of a missing value.
  if (const Value* v = entry(object, "value")) value = *v;
  const std::string name = value_into_raw_string(*op);

  // K appears in no parameter and cannot be deduced, hence the explicit operator() calls below. At
  // most one of them runs, so `path` is moved from once. K is filled by position: its path has to
  // be the first member.
  const auto with_value = [&]<class K>() -> Result<Operation> {
    if (!value) return invalid("'value' key missing");
    return Operation(K{std::move(path), std::move(*value)});
  };
  const auto with_from = [&]<class K>() -> Result<Operation> {
    if (!from) return invalid("'from' key missing");
    return Operation(K{std::move(path), std::move(*from)});
  };
  if (name == "add") return with_value.template operator()<Operation::Add>();
  if (name == "remove") return Operation(Operation::Remove{std::move(path)});
  if (name == "replace") return with_value.template operator()<Operation::Replace>();
  if (name == "change") return with_value.template operator()<Operation::Change>();
  if (name == "copy") return with_from.template operator()<Operation::Copy>();
  if (name == "move") return with_from.template operator()<Operation::Move>();
  if (name == "test") return with_value.template operator()<Operation::Test>();
  return invalid("unknown op '" + name + "'");
}

Object operation_to_object(Operation operation) {
  Object out;
  out.entries.emplace("op", text(operation.op()));
  out.entries.emplace("path", text(idiom_to_pointer(operation.path())));
  std::visit(
      [&](auto& o) {
        using T = std::decay_t<decltype(o)>;
        // Remove has neither key. Any other kind falls to the second branch, so a new one without
        // a `value` member fails to compile until it is handled here.
        if constexpr (std::is_same_v<T, Operation::Copy> || std::is_same_v<T, Operation::Move>) {
          out.entries.emplace("from", text(idiom_to_pointer(o.from)));
        } else if constexpr (!std::is_same_v<T, Operation::Remove>) {
          out.entries.emplace("value", std::move(o.value));
        }
      },
      static_cast<Operation::variant&>(operation));
  return out;
}

Result<Operations> operations_collect(const Value& operations) {
  const auto* array = std::get_if<Array>(&operations.variant());
  if (array == nullptr) return invalid("Operations must be an array");
  Operations out;
  out.reserve(array->values.size());
  for (const Value& element : array->values) {
    const auto* object = std::get_if<Object>(&element.variant());
    if (object == nullptr) return invalid("Operation must be an object");
    // TRY hands the first failure straight to the caller, dropping the operations read so far.
    out.push_back(TRY(patch_operations_parse(*object)));
  }
  return out;
}

Value operations_to_value(Operations operations) {
  Array out;
  out.values.reserve(operations.size());
  for (Operation& operation : operations) out.values.emplace_back(operation_to_object(std::move(operation)));
  return Value(std::move(out));
}

}  // namespace tolvane::sql

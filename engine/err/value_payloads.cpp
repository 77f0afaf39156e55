// The members of the error payloads that hold a Value, Thing or Idiom: the one place that needs
// the complete value types.
#include "engine/err/engine_error.h"

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::err {


// Each use defines the five special members of one payload; the last semicolon is inside, so the
// uses carry none. The noexcept moves let std::vector move elements when it grows, but a member
// move that did throw would end the process.
#define TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(N) \
  N::N(const N&) = default;                  \
  N::N(N&&) noexcept = default;              \
  N& N::operator=(const N&) = default;       \
  N& N::operator=(N&&) noexcept = default;   \
  N::~N() = default;

// Each name needs matching declarations in its class: a payload that declares these members but is
// left out here fails to link once they are used, and one listed without the declarations fails to
// compile.
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(RetryWithId)
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(InvalidContent)
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(InvalidMerge)
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(IndexExists)
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(FieldCheck)
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(FieldValue)
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(FieldReadonly)
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(CoerceTo)
TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS(ConvertTo)
#undef TOLVANE_ERR_VALUE_PAYLOAD_MEMBERS

RetryWithId::RetryWithId(sql::Thing thing) : thing(std::move(thing)) {}
// Parameter and member share a name: outside the parentheses it means the member, inside them the
// parameter, which is moved from and must not be read afterwards.
InvalidContent::InvalidContent(sql::Value value) : value(std::move(value)) {}
InvalidMerge::InvalidMerge(sql::Value value) : value(std::move(value)) {}
IndexExists::IndexExists(sql::Thing thing, std::string index, std::string value)
    : thing(std::move(thing)), index(std::move(index)), value(std::move(value)) {}
FieldCheck::FieldCheck(std::string thing, std::string value, sql::Idiom field, std::string check)
    : thing(std::move(thing)), value(std::move(value)), field(std::move(field)), check(std::move(check)) {}
FieldValue::FieldValue(std::string thing, std::string value, sql::Idiom field, std::string check)
    : thing(std::move(thing)), value(std::move(value)), field(std::move(field)), check(std::move(check)) {}
FieldReadonly::FieldReadonly(std::string thing, sql::Idiom field) : thing(std::move(thing)), field(std::move(field)) {}
CoerceTo::CoerceTo(sql::Value from, std::string into) : from(std::move(from)), into(std::move(into)) {}
ConvertTo::ConvertTo(sql::Value from, std::string into) : from(std::move(from)), into(std::move(into)) {}

bool operator==(const RetryWithId& a, const RetryWithId& b) { return a.thing == b.thing; }
bool operator==(const InvalidContent& a, const InvalidContent& b) { return a.value == b.value; }
bool operator==(const InvalidMerge& a, const InvalidMerge& b) { return a.value == b.value; }
// The value is compared as text here, so equality depends on how it was rendered, whereas
// InvalidContent compares the values themselves.
bool operator==(const IndexExists& a, const IndexExists& b) {
  return a.thing == b.thing && a.index == b.index && a.value == b.value;
}
// A member added to a payload must join its comparison by hand, or two errors that differ only
// there would compare equal.
bool operator==(const FieldCheck& a, const FieldCheck& b) {
  return a.thing == b.thing && a.value == b.value && a.field == b.field && a.check == b.check;
}
bool operator==(const FieldValue& a, const FieldValue& b) {
  return a.thing == b.thing && a.value == b.value && a.field == b.field && a.check == b.check;
}
bool operator==(const FieldReadonly& a, const FieldReadonly& b) { return a.thing == b.thing && a.field == b.field; }
bool operator==(const CoerceTo& a, const CoerceTo& b) { return a.from == b.from && a.into == b.into; }
// ConvertTo has the same members as CoerceTo but is a type of its own, so no overload here
// compares one with the other.
bool operator==(const ConvertTo& a, const ConvertTo& b) { return a.from == b.from && a.into == b.into; }

}  // namespace tolvane::err

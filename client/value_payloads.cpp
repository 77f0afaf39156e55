// The members of the client error payloads that hold a Value or Thing: the one client file that
// needs the complete value types.
#include "client/error.h"

#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::client::cerr {


// Defaulted here, where the value headers are included, because generating these bodies needs the
// complete member types. The class of each N has to declare all five, with noexcept on the same
// two moves, or the definitions do not compile.
#define TOLVANE_CLIENT_VALUE_PAYLOAD_MEMBERS(N) \
  N::N(const N&) = default;                     \
  N::N(N&&) noexcept = default;                 \
  N& N::operator=(const N&) = default;          \
  N& N::operator=(N&&) noexcept = default;      \
  N::~N() = default;
// The member argument names both the field and the constructor parameter: with value, the
// initializer becomes value(std::move(value)), which moves the by-value parameter into the field
// of the same name. The expansion ends in a function body, so uses take no semicolon.
#define TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(N, T, member)                         \
  TOLVANE_CLIENT_VALUE_PAYLOAD_MEMBERS(N)                                        \
  N::N(T member) : member(std::move(member)) {}                                  \
  bool operator==(const N& a, const N& b) { return a.member == b.member; }

TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(InvalidBindings, sql::Value, value)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(RangeOnRecordId, sql::Thing, thing)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(RangeOnObject, sql::Value, object)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(RangeOnArray, sql::Value, array)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(RangeOnEdges, sql::Value, edges)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(LiveOnObject, sql::Value, object)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(LiveOnArray, sql::Value, array)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(LiveOnEdges, sql::Value, edges)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(InsertOnObject, sql::Value, object)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(InsertOnArray, sql::Value, array)
TOLVANE_CLIENT_VALUE_TUPLE_MEMBERS(InsertOnEdges, sql::Value, edges)

TOLVANE_CLIENT_VALUE_PAYLOAD_MEMBERS(FromValue)
FromValue::FromValue(sql::Value value, std::string error) : value(std::move(value)), error(std::move(error)) {}
bool operator==(const FromValue& a, const FromValue& b) { return a.value == b.value && a.error == b.error; }

// Two fields do not fit the one-member macro, so the constructor and the comparison are written
// out.
TOLVANE_CLIENT_VALUE_PAYLOAD_MEMBERS(ToJsonString)
ToJsonString::ToJsonString(sql::Value value, std::string error) : value(std::move(value)), error(std::move(error)) {}
// Equal values with different error texts compare unequal; the texts are read only once the values
// match.
bool operator==(const ToJsonString& a, const ToJsonString& b) { return a.value == b.value && a.error == b.error; }

}  // namespace tolvane::client::cerr

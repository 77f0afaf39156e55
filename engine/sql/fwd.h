// Forward declarations of the value types, for headers that only hold or pass them.
#pragma once

namespace tolvane::sql {

struct Value;
struct Thing;
struct Idiom;

}  // namespace tolvane::sql
